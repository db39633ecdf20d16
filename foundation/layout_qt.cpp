#include "foundation/layout_qt.h"

#include "foundation/tags.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTextEdit>
#include <QToolBar>
#include <QWidget>
#include <cmath>

namespace {

const char* const kTagProperty = "tag";
const char* const kFilterName = "kelvora_tag_layout";

QString TagOf(const QWidget* widget) { return widget->property(kTagProperty).toString(); }

bool IsLine(const QWidget* widget) {
    const auto* frame = qobject_cast<const QFrame*>(widget);
    return frame && (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine);
}

bool IsPlainFrame(const QWidget* widget) {
    return widget->metaObject() == &QFrame::staticMetaObject || qobject_cast<const QGroupBox*>(widget);
}

bool PlacedByLayout(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    return parent && parent->layout() && parent->layout()->indexOf(widget) >= 0;
}

void CollectControls(QWidget* container, QList<QWidget*>& controls) {
    for (QObject* child : container->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow() || PlacedByLayout(widget)) continue;
        if (widget->objectName().startsWith(QLatin1String("qt_"))) continue;
        controls.append(widget);
        if (IsPlainFrame(widget) && !IsLine(widget)) CollectControls(widget, controls);
    }
}

// What is placed on screen: the sub-window frame of an MDI child, else the window itself. Its
// client geometry is the window's placement, as saved and restored with the window.
QWidget* PlacementOf(QWidget* window) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) return sub;
    return window;
}

LayoutState StateOf(const QWidget* window) {
    if (window->isMinimized()) return LayoutState::Minimized;
    if (window->isMaximized() || window->isFullScreen()) return LayoutState::Maximized;
    return LayoutState::Normal;
}

LayoutControl ReadControl(const QWidget* widget) {
    LayoutControl control;
    control.kind = LayoutKindOf(widget);
    const QVariant tag = widget->property(kTagProperty);
    control.tagReadable = !tag.isValid() || tag.canConvert<QString>();
    control.tag = tag.toString();
    const QRect r = widget->geometry();
    control.left = PixelsToTwips(r.x());
    control.top = PixelsToTwips(r.y());
    control.width = PixelsToTwips(r.width());
    control.height = PixelsToTwips(r.height());
    if (control.kind == ControlKind::Line) {
        // A line frame stands for its centre line.
        if (static_cast<const QFrame*>(widget)->frameShape() == QFrame::HLine) {
            control.x1 = control.left;
            control.x2 = control.left + control.width;
            control.y1 = control.y2 = control.top + control.height / 2;
        } else {
            control.y1 = control.top;
            control.y2 = control.top + control.height;
            control.x1 = control.x2 = control.left + control.width / 2;
        }
    }
    return control;
}

QRect LineGeometry(const QWidget* widget, const LayoutControl& c) {
    const QRect r = widget->geometry();
    if (static_cast<const QFrame*>(widget)->frameShape() == QFrame::HLine) {
        const int y = (c.y1 + c.y2) / 2;
        return {TwipsToPixels(std::min(c.x1, c.x2)), TwipsToPixels(y) - r.height() / 2,
                TwipsToPixels(std::abs(c.x2 - c.x1)), r.height()};
    }
    const int x = (c.x1 + c.x2) / 2;
    return {TwipsToPixels(x) - r.width() / 2, TwipsToPixels(std::min(c.y1, c.y2)), r.width(),
            TwipsToPixels(std::abs(c.y2 - c.y1))};
}

void WriteControl(QWidget* widget, const LayoutControl& before, const LayoutControl& after) {
    if (after.tag != before.tag) widget->setProperty(kTagProperty, after.tag);
    if (after.kind == ControlKind::Line) {
        if (after.x1 != before.x1 || after.y1 != before.y1 || after.x2 != before.x2 || after.y2 != before.y2)
            widget->setGeometry(LineGeometry(widget, after));
        return;
    }
    if (after.left == before.left && after.top == before.top && after.width == before.width &&
        after.height == before.height)
        return;
    widget->setGeometry(TwipsToPixels(after.left), TwipsToPixels(after.top), TwipsToPixels(after.width),
                        TwipsToPixels(after.height));
}

class TagLayoutFilter : public QObject {
public:
    explicit TagLayoutFilter(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QLatin1String(kFilterName));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Resize) LayoutWindowQt(window_);
        return false;
    }

private:
    QWidget* window_;
};

SplitterPane ReadPane(const QWidget* widget) {
    const QRect r = widget->geometry();
    return {PixelsToTwips(r.x()), PixelsToTwips(r.y()), PixelsToTwips(r.width()), PixelsToTwips(r.height()),
            !widget->isHidden()};
}

void WritePane(QWidget* widget, const SplitterPane& pane) {
    widget->setGeometry(TwipsToPixels(pane.left), TwipsToPixels(pane.top), TwipsToPixels(pane.width),
                        TwipsToPixels(pane.height));
    if (widget->isHidden() == pane.visible) widget->setVisible(pane.visible);
}

}  // namespace

int TwipsToPixels(int twips) { return static_cast<int>(std::lround(twips / double(kTwipsPerPixel))); }

ControlKind LayoutKindOf(const QWidget* widget) {
    if (qobject_cast<const QLabel*>(widget)) return ControlKind::Label;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
        qobject_cast<const QTextEdit*>(widget))
        return ControlKind::TextBox;
    if (qobject_cast<const QAbstractItemView*>(widget)) return ControlKind::ListBox;
    if (qobject_cast<const QRadioButton*>(widget)) return ControlKind::OptionButton;
    if (IsLine(widget)) return ControlKind::Line;
    if (IsPlainFrame(widget)) return ControlKind::Frame;
    if (qobject_cast<const QMenuBar*>(widget)) return ControlKind::Menu;
    if (qobject_cast<const QToolBar*>(widget)) return ControlKind::Toolbar;
    return ControlKind::Other;
}

QList<QWidget*> LayoutControls(QWidget* window) {
    QList<QWidget*> controls;
    CollectControls(window, controls);
    return controls;
}

LayoutForm ReadLayoutForm(QWidget* window, const QList<QWidget*>& controls) {
    LayoutForm form;
    QWidget* placed = PlacementOf(window);
    const QRect outer = placed->geometry();
    form.left = PixelsToTwips(outer.x());
    form.top = PixelsToTwips(outer.y());
    form.outerWidth = PixelsToTwips(outer.width());
    form.outerHeight = PixelsToTwips(outer.height());
    form.innerWidth = PixelsToTwips(window->width());
    form.innerHeight = PixelsToTwips(window->height());
    form.state = StateOf(placed);
    form.tag = TagOf(window);
    if (const QScreen* screen = window->screen()) {
        form.screenWidth = PixelsToTwips(screen->geometry().width());
        form.screenHeight = PixelsToTwips(screen->geometry().height());
    }
    form.controls.reserve(controls.size());
    for (const QWidget* widget : controls) form.controls.push_back(ReadControl(widget));
    return form;
}

bool LayoutWindowQt(QWidget* window) {
    const QList<QWidget*> widgets = LayoutControls(window);
    const LayoutForm before = ReadLayoutForm(window, widgets);
    LayoutForm after = before;
    const bool ran = LayoutWindow(after, [window](const LayoutForm& form) {
        PlacementOf(window)->resize(TwipsToPixels(form.outerWidth), TwipsToPixels(form.outerHeight));
    });
    if (!ran) return false;
    window->setProperty(kTagProperty, after.tag);
    for (qsizetype i = 0; i < widgets.size(); ++i)
        WriteControl(widgets.at(i), before.controls.at(i), after.controls.at(i));
    return true;
}

void InstallTagLayout(QWidget* window) {
    window->setProperty(kTagProperty, SetTagNumbers(QStringLiteral("PrevSize"),
                                                    {PixelsToTwips(window->width()), PixelsToTwips(window->height())},
                                                    TagOf(window)));
    if (window->findChild<QObject*>(QLatin1String(kFilterName), Qt::FindDirectChildrenOnly)) return;
    window->installEventFilter(new TagLayoutFilter(window));
}

Splitter::Splitter(QWidget* window, QWidget* upper, QWidget* bar, QWidget* lower)
    : QObject(window), window_(window), upper_(upper), bar_(bar), lower_(lower) {
    bar->setCursor(Qt::SplitVCursor);
    window->installEventFilter(this);
    bar->installEventFilter(this);
}

LayoutForm Splitter::form() const {
    LayoutForm f;
    f.innerWidth = PixelsToTwips(window_->width());
    f.innerHeight = PixelsToTwips(window_->height());
    f.state = StateOf(PlacementOf(window_));
    f.tag = TagOf(window_);
    return f;
}

SplitterParts Splitter::parts() const { return {ReadPane(upper_), ReadPane(bar_), ReadPane(lower_)}; }

void Splitter::apply(const LayoutForm& form, const SplitterParts& parts) {
    window_->setProperty(kTagProperty, form.tag);
    WritePane(upper_, parts.upper);
    WritePane(bar_, parts.bar);
    WritePane(lower_, parts.lower);
}

void Splitter::setup(const QString& section, int defaultPercent, const QString& contentsFile) {
    LayoutForm f = form();
    SplitterParts p = parts();
    SplitterSetup(f, section, p, defaultPercent, contentsFile);
    apply(f, p);
}

void Splitter::save(const QString& section, const QString& contentsFile) const {
    SplitterSave(form(), parts(), section, contentsFile);
}

void Splitter::relayout() {
    LayoutForm f = form();
    SplitterParts p = parts();
    SplitterPosition(f, p);
    SplitterLayout(f, p);
    apply(f, p);
}

bool Splitter::eventFilter(QObject* watched, QEvent* event) {
    if (!window_ || !upper_ || !bar_ || !lower_) return false;
    if (watched == window_ && event->type() == QEvent::Resize) {
        relayout();
    } else if (watched == bar_ && event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        LayoutForm f = form();
        SplitterParts p = parts();
        if (SplitterDrag(mouse->buttons(), PixelsToTwips(qRound(mouse->position().y())), f, p)) apply(f, p);
    }
    return false;
}

QFrame* NewSplitBar(QWidget* window) {
    auto* bar = new QFrame(window);
    bar->setObjectName(QStringLiteral("Split"));
    bar->setFrameShape(QFrame::HLine);
    bar->setFrameShadow(QFrame::Raised);
    return bar;
}
