#pragma once
// The Dialogs seam on real windows: message boxes, the generic input form, the common file,
// font and colour dialogs, the busy pointer and the message window.
#include "foundation/dialogs.h"
#include <QFont>
#include <memory>

class MessageWindow;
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
    bool chooseColour(unsigned& rgb) override;
    void setBusyPointer(bool busy) override;
    void showMessageWindow(const QString& text) override;
    void hideMessageWindow() override;

    // Made on first use; owned here.
    MessageWindow& messageWindow();

private:
    std::unique_ptr<MessageWindow> messageWindow_;
    bool busy_ = false;
};

// The title boxes get when the caller gives none.
inline QString DefaultDialogTitle() { return QStringLiteral("Kelvora"); }

// "Courier New, 10, Bold": name, size rounded half up, then Bold, Italic, Under, Strike.
QString QtFontDescription(const QFont& font);
// The description applied over base: name, size, then only the styles it names.
QFont QtFontFromDescription(const QString& description, const QFont& base = QFont());

// The window dialogs should sit over: the active window, if any.
QWidget* DialogOwner();
