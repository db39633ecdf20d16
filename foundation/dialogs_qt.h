#pragma once
// The Dialogs seam on real windows: message boxes, the generic input form, the common file,
// font, colour and printer dialogs, the busy pointer and the message window.
#include "foundation/dialogs.h"
#include <QFont>
#include <memory>
#include <optional>

class MessageWindow;
class WaitWatch;
class QColorDialog;
class QWidget;

class QtDialogs : public Dialogs {
public:
    QtDialogs();
    ~QtDialogs() override;
    QtDialogs(const QtDialogs&) = delete;
    QtDialogs& operator=(const QtDialogs&) = delete;

    MsgAnswer message(const QString& title, const QString& text, MsgIcon icon, MsgButtons buttons,
                      std::optional<MsgAnswer> defaultAnswer) override;
    bool askText(const QString& title, const QString& label, QString& value, bool multiline) override;
    QString openFileName(const QString& title, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& fileName, const QString& filter) override;
    bool chooseFont(QString& description) override;
    bool chooseColour(unsigned& rgb, const ColourDialogRequest& request) override;
    bool askFind(FindDialogValues& values) override;
    bool askReplace(FindDialogValues& values) override;
    bool setUpPrinter(QPrinter& printer) override;
    void setBusyPointer(bool busy) override;
    void showMessageWindow(const QString& text) override;
    void hideMessageWindow() override;
    void beginWait(const QString& text, std::function<void()> cancel) override;
    void endWait() override;

    // Made on first use; owned here.
    MessageWindow& messageWindow();
    // The wait going on, if any.
    WaitWatch* wait() const { return wait_.get(); }

private:
    std::unique_ptr<MessageWindow> messageWindow_;
    std::unique_ptr<WaitWatch> wait_;
    bool busy_ = false;
};

// The title boxes get when the caller gives none.
inline QString DefaultDialogTitle() { return QStringLiteral("Kelvora"); }

// "Courier New, 10, Bold": name, size rounded half up, then Bold, Italic, Under, Strike.
QString QtFontDescription(const QFont& font);
// The description applied over base: name, size, then only the styles it names.
QFont QtFontFromDescription(const QString& description, const QFont& base = QFont());

// A colour dialog that is not fully open: basic and custom colours, and a button that shows
// the parts that define a custom colour.
void CompactColourDialog(QColorDialog& dialog);

// The printer dialog behind QtDialogs::setUpPrinter. It comes with the library that links the
// printer support (set when that library is opened); until then no printer is set up.
using PrinterDialog = bool (*)(QPrinter& printer, QWidget* owner);
void SetPrinterDialog(PrinterDialog dialog);

// A system colour: 0x80000000 with the index of a desktop colour in the low byte.
inline constexpr long long kSystemColourFlag = 0x80000000LL;
// The RGB value (0xRRGGBB) the colour dialog starts on for a colour: a plain 0xRRGGBB colour
// as it is, a system colour as the desktop paints it now; nothing for any other value.
std::optional<unsigned> ColourDialogPreset(long long colour);
// The colour dialog over owner, preset with the initial colour (ColourDialogPreset), fully
// open when full. The chosen 0xRRGGBB colour, or -1 when cancelled.
int PickColour(long long initialColour, QWidget* owner, bool full);

// The window dialogs should sit over: the active window, if any.
QWidget* DialogOwner();
