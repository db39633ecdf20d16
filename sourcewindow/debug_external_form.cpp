/*
 * Builds the external debugger window: a code editor filled with the debuggee setup text, a log
 * view, and buttons that send debugger commands through a session. The session runs statements
 * with ExecuteSql and reads each reply's first row. Every reply replaces the log, and a failed
 * reply is also shown in an error box. A single window is kept in a static QPointer, which
 * DebugWindow refills by opening the registered window kind whenever the window is missing or
 * unloaded.
 */
#include "sourcewindow/debug_external_form.h"
#include "db/query.h"
#include "db/recordset.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/window_kinds.h"
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVariant>

namespace {
const QString kWhat = QStringLiteral("The debugger");

void executeOnCurrent(const QString& statement) { ExecuteSql(statement); }

std::pair<QVariant, QVariant> firstRow(const QString& query) {
    const RecordsetRef rows = GetRecordset(query, false);
    // No recordset, no rows, or fewer than two fields all give a pair of null QVariants.
    if (!rows || rows->eof() || rows->fieldCount() < 2) return {};
    return {rows->value(0), rows->value(1)};
}

// The function-local static QPointer is created on first use and becomes null by itself when the
// window is destroyed.
QPointer<DebugExternalForm>& theWindow() {
    static QPointer<DebugExternalForm> window;
    return window;
}
}  // namespace

DebugExternalForm::DebugExternalForm(QWidget* parent) : ChildWindow(parent), session_(executeOnCurrent, firstRow) {
    setObjectName(QStringLiteral("DebugExternalForm"));
    setWindowTitle(kDebugExternalCaption);

    CodeTb = new QPlainTextEdit(this);
    CodeTb->setObjectName(QStringLiteral("CodeTb"));
    // Line ends are unified to LF before the setup text is shown.
    CodeTb->setPlainText(QString(kDebugeeSetup).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    LogTB = new QPlainTextEdit(this);
    LogTB->setObjectName(QStringLiteral("LogTB"));
    LogTB->setLineWrapMode(QPlainTextEdit::NoWrap);

    // Creates the button, stores it in the member passed by reference and returns it, so the
    // caller can connect its click.
    const auto button = [this](QPushButton*& slot, const char* name, const QString& caption) {
        slot = new QPushButton(caption, this);
        slot->setObjectName(QLatin1String(name));
        return slot;
    };
    // These buttons only send a fixed command. The lambda copies the command string, so each
    // button keeps its own.
    const auto commandButton = [&](QPushButton*& slot, const char* name, const QString& caption, const QString& command) {
        connect(button(slot, name, caption), &QPushButton::clicked, this, [this, command] { SendCommand(command); });
    };
    connect(button(RunCmd, "RunCmd", QStringLiteral("Connect with running debugee")), &QPushButton::clicked, this,
            [this] { ConnectWithDebugee(); });
    connect(button(IsRunning, "IsRunning", QStringLiteral("Is running?")), &QPushButton::clicked, this,
            [this] { AskIsRunning(); });
    commandButton(Step, "Step", QStringLiteral("Step"), QStringLiteral("step"));
    commandButton(Stepinto, "Stepinto", QStringLiteral("Step Into"), QStringLiteral("step_into"));
    commandButton(StepOver, "StepOver", QStringLiteral("Step Over"), QStringLiteral("step_over"));
    commandButton(StepOut, "StepOut", QStringLiteral("Step Out"), QStringLiteral("step_out"));
    commandButton(Cont, "Cont", QStringLiteral("Continue"), QStringLiteral("continue"));
    commandButton(detach, "detach", QStringLiteral("detach"), QStringLiteral("detach"));
    // Command1 only re-enables the connect button.
    connect(button(Command1, "Command1", QStringLiteral("Command1")), &QPushButton::clicked, this,
            [this] { RunCmd->setEnabled(true); });

    auto* layout = new QGridLayout(this);
    layout->addWidget(CodeTb, 0, 0, 1, 4);
    const QList<QPushButton*> buttons = {RunCmd, IsRunning, Command1, Step, Stepinto, StepOver, StepOut, Cont, detach};
    // The nine buttons go four to a row on rows 1 to 3: RunCmd at (1,0), Cont at (2,3) and detach
    // alone at (3,0). The log goes on row 4.
    for (int i = 0; i < buttons.size(); ++i) layout->addWidget(buttons[i], 1 + i / 4, i % 4);
    layout->addWidget(LogTB, 4, 0, 1, 4);
    // Extra height is shared 1 to 3 between the code row and the log row.
    layout->setRowStretch(0, 1);
    layout->setRowStretch(4, 3);
}

bool DebugExternalForm::SendCommand(const QString& command) {
    const DebugReply reply = session_.send(command);
    LogTB->setPlainText(QString(reply.log).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    // The message starts with "VURD_DEBUG." and the command, so a failed step shows
    // "VURD_DEBUG.step, " followed by the error description.
    if (!reply.ok)
        CurrentDialogs().message(reply.error.source, QStringLiteral("VURD_DEBUG.") + command + QStringLiteral(", ") +
                                                         reply.error.description,
                                 MsgIcon::Critical);
    return reply.ok;
}

void DebugExternalForm::SetBreakpoint(const QString& type, const QString& owner, const QString& name, int linenum) {
    SendCommand(BreakpointCommand(type, owner, name, linenum));
}

void DebugExternalForm::ConnectWithDebugee() {
    if (!SendCommand(QStringLiteral("is_running"))) return;
    // Already attached: the log is all that changes.
    if (session_.runningCode() != 0) return;
    // The connect button is disabled only after start_debugger succeeds.
    if (SendCommand(QStringLiteral("start_debugger('VURD')"))) RunCmd->setEnabled(false);
}

void DebugExternalForm::AskIsRunning() {
    // After a successful query the connect button is enabled exactly when the running code is 0.
    // After a failed query it keeps its state.
    if (SendCommand(QStringLiteral("is_running"))) RunCmd->setEnabled(session_.runningCode() == 0);
}

void RegisterDebugWindowKind() {
    WindowKind kind;
    kind.tipo = kTipoDebugExternal;
    // The kind opens a new frame child each time and does not read its string argument.
    kind.open = [](const QString&) -> CommandWindow* { return &NewFrameChild<DebugExternalForm>(); };
    Kinds().add(std::move(kind));
}

DebugExternalForm& DebugWindow(bool show) {
    QPointer<DebugExternalForm>& window = theWindow();
    // A window that is unloaded but not yet destroyed is replaced by a newly opened one as well.
    if (!window || window->IsUnloaded()) {
        CommandWindow& made = OpenWindowOfKind(kTipoDebugExternal, QString(), kWhat);
        window = qobject_cast<DebugExternalForm*>(made.commandObject());
        // When the opened window is not a DebugExternalForm, the pointer stays null and
        // RaiseWindowUnavailable is called with "The debugger".
        if (!window) RaiseWindowUnavailable(kWhat);
    }
    if (show) ShowChild(*window);
    return *window;
}
