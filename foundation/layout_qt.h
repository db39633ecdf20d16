#pragma once
// The layout engine applied to real widgets. A widget's tag is its dynamic property "tag"
// (QString); geometry is read and written in twips, 15 to the pixel.
#include "foundation/layout.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

inline constexpr int kTwipsPerPixel = 15;
inline int PixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }
int TwipsToPixels(int twips);

// The kind the engine gives a widget, from its class.
ControlKind LayoutKindOf(const QWidget* widget);
// The window's controls in control order: its child widgets in creation order, descending into
// group boxes and plain frames; widgets placed by a QLayout and Qt's own helpers are left out.
QList<QWidget*> LayoutControls(QWidget* window);
// The engine's view of the window and of the given controls.
LayoutForm ReadLayoutForm(QWidget* window, const QList<QWidget*>& controls);

// Runs LayoutWindow on the window and writes back the window size (when clamped), the
// controls' geometry and every changed tag. Returns false when the layout did not run.
bool LayoutWindowQt(QWidget* window);

// Records the window's current inner size as PrevSize (call it at the designed size) and lays
// the window out on every later resize.
void InstallTagLayout(QWidget* window);

// The bar a Splitter drags: a raised horizontal line named "Split".
class QFrame;
QFrame* NewSplitBar(QWidget* window);

// A horizontal splitter: the bar between an upper and a lower widget, all children of the
// window. It repositions the parts on every resize of the window and follows the left button
// dragged over the bar; the position is kept as the window's tag Split.
class Splitter : public QObject {
public:
    Splitter(QWidget* window, QWidget* upper, QWidget* bar, QWidget* lower);

    void setup(const QString& section, int defaultPercent, const QString& contentsFile);
    void save(const QString& section, const QString& contentsFile) const;
    // What a resize of the window does: position the bar, then lay the parts out.
    void relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LayoutForm form() const;
    SplitterParts parts() const;
    void apply(const LayoutForm& form, const SplitterParts& parts);

    QPointer<QWidget> window_;
    QPointer<QWidget> upper_;
    QPointer<QWidget> bar_;
    QPointer<QWidget> lower_;
};
