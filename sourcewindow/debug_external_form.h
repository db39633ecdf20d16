#pragma once
// DebugExternalForm, "Debug External Session": the buttons that step a program running in
// another session through the server's debug package, and the package's answer to the last
// command. One such window per run; breakpoints come from the source window.
#include "sourcewindow/debug_session.h"
#include "tasks/child_window.h"

class QPlainTextEdit;
class QPushButton;

inline const QString kTipoDebugExternal = QStringLiteral("DebugExternalForm");
inline const QString kDebugExternalCaption = QStringLiteral("Debug External Session");

class DebugExternalForm : public ChildWindow {
    Q_OBJECT
public:
    explicit DebugExternalForm(QWidget* parent = nullptr);

    // Sends a command; on failure the error box and the error text in the log. True when sent.
    bool SendCommand(const QString& command);
    void SetBreakpoint(const QString& type, const QString& owner, const QString& name, int linenum);
    // "Connect with running debugee" and "Is running?".
    void ConnectWithDebugee();
    void AskIsRunning();

    // Controls, named as the window's design names them.
    QPlainTextEdit* CodeTb = nullptr;
    QPushButton* RunCmd = nullptr;
    QPushButton* IsRunning = nullptr;
    QPushButton* Step = nullptr;
    QPushButton* Stepinto = nullptr;
    QPushButton* StepOver = nullptr;
    QPushButton* StepOut = nullptr;
    QPushButton* Cont = nullptr;
    QPushButton* detach = nullptr;
    QPushButton* Command1 = nullptr;
    QPlainTextEdit* LogTB = nullptr;

private:
    DebugSession session_;
};

// The window kind; the window keeps no task section.
void RegisterDebugWindowKind();
// The run's debug window, made when there is none; shown when show is set.
DebugExternalForm& DebugWindow(bool show);
