#pragma once
// Every message box, question, input box and common dialog goes through this seam. The Qt
// implementation (dialogs_qt) shows real windows; ScriptedDialogs answers from a script and
// records what was shown, for tests.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QObject;
class QPrinter;

enum class MsgIcon { None, Critical, Warning, Information, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// How the colour dialog opens.
struct ColourDialogRequest {
    // The colour passed in is where the dialog starts; otherwise it starts on its own default.
    bool preset = true;
    // The part that defines custom colours is shown at once instead of behind a button.
    bool fullOpen = false;
    // The window the dialog belongs to; nullptr: the active window.
    QObject* owner = nullptr;
};

// What the find and replace dialogs show and give back. The replace dialog alone shows the
// replacement and the confirm flag; history is the list under the search text, shown only.
struct FindDialogValues {
    QString text;
    QStringList history;
    bool wholeText = false;
    bool matchCase = false;
    QString replacement;
    bool confirm = false;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // An empty title means the application's default title. defaultAnswer names the button that
    // Enter presses when it is one of the box's buttons; without it the box chooses.
    virtual MsgAnswer message(const QString& title, const QString& text, MsgIcon icon,
                              MsgButtons buttons = MsgButtons::Ok,
                              std::optional<MsgAnswer> defaultAnswer = std::nullopt) = 0;
    // The generic input dialog; true and the edited value on OK.
    virtual bool askText(const QString& title, const QString& label, QString& value, bool multiline) = 0;
    // Empty text when cancelled. filter uses Qt's "Text (*.txt);;All (*)" form.
    virtual QString openFileName(const QString& title, const QString& folder, const QString& filter) = 0;
    virtual QString saveFileName(const QString& title, const QString& fileName, const QString& filter) = 0;
    // Font as a description "Name, 10, Bold"; colour as 0xRRGGBB. False when cancelled.
    virtual bool chooseFont(QString& description) = 0;
    virtual bool chooseColour(unsigned& rgb, const ColourDialogRequest& request) = 0;
    // The find ("Buscar") and replace ("Reemplazar") dialogs: true and the values as the user
    // left them on OK.
    virtual bool askFind(FindDialogValues& values) = 0;
    virtual bool askReplace(FindDialogValues& values) = 0;
    // The printer dialog over printer: the user's choice is written into it. False when
    // cancelled (the printer is then unchanged).
    virtual bool setUpPrinter(QPrinter& printer) = 0;
    // Busy pointer on or off.
    virtual void setBusyPointer(bool busy) = 0;
    // The non-modal message window.
    virtual void showMessageWindow(const QString& text) = 0;
    virtual void hideMessageWindow() = 0;
    // A wait the user may end, such as a call to a remote server. Until endWait the busy
    // pointer shows, Esc in a window open when it began calls cancel instead of its own
    // command, those windows do not close (the waiting caller returns into them), and after a
    // moment a small window shows text with a Cancel button. Other windows keep working.
    // Waits do not nest. Without windows nothing shows.
    virtual void beginWait(const QString& text, std::function<void()> cancel) {
        (void)text;
        (void)cancel;
    }
    virtual void endWait() {}
};

// Shows nothing and declines every question (Cancel/No; Ok for a box with only Ok). The
// default before a real implementation is installed, and the base of unattended ones.
class SilentDialogs : public Dialogs {
public:
    MsgAnswer message(const QString&, const QString&, MsgIcon, MsgButtons buttons, std::optional<MsgAnswer>) override {
        return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
    }
    bool askText(const QString&, const QString&, QString&, bool) override { return false; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    bool chooseFont(QString&) override { return false; }
    bool chooseColour(unsigned&, const ColourDialogRequest&) override { return false; }
    bool askFind(FindDialogValues&) override { return false; }
    bool askReplace(FindDialogValues&) override { return false; }
    bool setUpPrinter(QPrinter&) override { return false; }
    void setBusyPointer(bool) override {}
    void showMessageWindow(const QString&) override {}
    void hideMessageWindow() override {}
};

Dialogs& CurrentDialogs();
// Installs an implementation (not owned); nullptr restores the default, a SilentDialogs.
void SetDialogs(Dialogs* dialogs);

// For tests: answers come from queues, everything shown is recorded.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString kind;  // "message", "askText", "open", "save", "font", "colour", "find", "replace", "printer", "messageWindow"
        QString title;
        QString text;
        MsgIcon icon = MsgIcon::None;
        MsgButtons buttons = MsgButtons::Ok;
        std::optional<MsgAnswer> defaultAnswer = std::nullopt;
        // A colour dialog: the colour it started on (none: its default) and whether fully open.
        std::optional<unsigned> colourPreset = std::nullopt;
        bool fullOpen = false;
        // A find or replace dialog: the values it was shown with.
        std::optional<FindDialogValues> find = std::nullopt;
    };
    std::vector<Shown> shown;
    std::deque<MsgAnswer> answers;      // empty: the box's default button, else Ok for Ok boxes, else Cancel
    std::deque<QString> texts;          // askText / file / font answers; empty: cancelled
    std::deque<unsigned> colours;
    // Find and replace dialogs: a value answers OK with it (its history is not read back),
    // nullopt or an empty queue answers Cancel.
    std::deque<std::optional<FindDialogValues>> findAnswers;
    // The printer dialog: true answers OK (with the printer as it was set up), false or an
    // empty queue Cancel.
    std::deque<bool> printerAnswers;
    bool busy = false;
    std::vector<bool> busyCalls;  // every setBusyPointer, in order
    bool messageWindowVisible = false;
    // Every wait begun, by its text; waitCancel is the cancel of the one going on (empty when
    // none): a test calls it where the user would press Esc.
    std::vector<QString> waits;
    std::function<void()> waitCancel;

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
    void setBusyPointer(bool on) override {
        busy = on;
        busyCalls.push_back(on);
    }
    void showMessageWindow(const QString& text) override;
    void hideMessageWindow() override { messageWindowVisible = false; }
    void beginWait(const QString& text, std::function<void()> cancel) override {
        waits.push_back(text);
        waitCancel = std::move(cancel);
    }
    void endWait() override { waitCancel = nullptr; }

    // The last shown item of a kind, or an empty record.
    Shown last(const QString& kind = QStringLiteral("message")) const;

private:
    bool askFindDialog(const QString& kind, const QString& title, FindDialogValues& values);
};
