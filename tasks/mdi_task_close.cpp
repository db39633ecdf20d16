#include "tasks/mdi_task_close.h"
#include "foundation/dialogs.h"
#include <QtGlobal>

namespace {
// Nobody may be there to answer: questions take the answer that keeps the user's work, file
// dialogs are cancelled, and what would have been shown goes to the log.
class UnattendedDialogs : public SilentDialogs {
public:
    MsgAnswer message(const QString& title, const QString& text, MsgIcon, MsgButtons buttons,
                      std::optional<MsgAnswer>) override {
        qWarning("%s: %s", qUtf8Printable(title), qUtf8Printable(text));
        switch (buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return MsgAnswer::Yes;
        case MsgButtons::RetryCancel: return MsgAnswer::Cancel;
        case MsgButtons::AbortRetryIgnore: return MsgAnswer::Ignore;
        case MsgButtons::Ok:
        case MsgButtons::OkCancel: break;
        }
        return MsgAnswer::Ok;
    }
};

class DialogsScope {
public:
    explicit DialogsScope(Dialogs& dialogs) : previous_(&CurrentDialogs()) { SetDialogs(&dialogs); }
    ~DialogsScope() { SetDialogs(previous_); }
    DialogsScope(const DialogsScope&) = delete;
    DialogsScope& operator=(const DialogsScope&) = delete;

private:
    Dialogs* previous_;
};
}  // namespace

bool CloseTask(TaskFrame& frame) {
    UnloadTask(frame);
    if (frame.HasChildWindows()) return false;
    frame.HideMainWindow();
    return true;
}

bool SwitchTasks(TaskFrame& frame) {
    if (!CloseTask(frame)) return false;
    frame.ShowTaskSelector();
    return true;
}

bool MainQueryUnload(TaskFrame& frame, bool openedFromCommandLine) {
    if (!openedFromCommandLine) {
        SwitchTasks(frame);
        return false;
    }
    if (!CloseTask(frame)) return false;
    frame.EndProgram();
    return true;
}

void EndSession(TaskFrame& frame) {
    static bool ending = false;
    if (ending) return;
    ending = true;
    {
        UnattendedDialogs unattended;
        const DialogsScope scope(unattended);
        if (frame.TaskIsOpen()) CloseTask(frame);
    }
    frame.EndProgram();
    ending = false;
}
