/*
 * Runs the Tools menu entries and the toolbar buttons. Most of them go by key to a command that
 * some window kind contributed, through RunFrameCommand. The object search takes the first
 * clipboard line itself, and a few buttons call the navigator or the main window directly.
 * ToolsCommand reports any error once, under "ToolsDo", after the hourglass is off; ToolbarClick
 * reports errors under the button's key.
 */
#include "tasks/tools_commands.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include "foundation/window_commands.h"
#include "tasks/mdi_windows.h"
#include "tasks/window_kinds.h"

namespace {
// When no main window is registered, RaiseWindowUnavailable is called before Mdi().host is
// dereferenced.
MdiHost& host() {
    if (!Mdi().host) RaiseWindowUnavailable(QStringLiteral("The main window"));
    return *Mdi().host;
}

// Returns the text up to the first CR or LF, or the whole text when it has neither: "emp%\r\nx"
// gives "emp%", and an empty text gives an empty one.
QString firstLine(const QString& text) {
    qsizetype end = 0;
    while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n')) ++end;
    return text.left(end);
}

// What a Tools entry opens, for the message when its feature is not part of the run.
QString toolWindow(int index) {
    // Every index not listed here, including kToolSqlWindow and the sessions entries, is named as
    // the SQL window.
    switch (index) {
    case kToolExplainConstraint: return QStringLiteral("The constraint window");
    case kToolLocksTree: return QStringLiteral("The sessions-and-locks window");
    case kToolHistory: return QStringLiteral("The History window");
    default: return QStringLiteral("The SQL window");
    }
}

void runTool(int index, int number) {
    // Upper-cases the clipboard's first line, so "emp%" searches for "EMP%".
    if (index == kToolObjectsLike) {
        NavigatorFor(QStringLiteral("The object search")).listObjectsLike(firstLine(host().ClipboardText()).toUpper());
        return;
    }
    // Runs "Tools <index>" with the window number as its entry text.
    RunFrameCommand(ToolsCommandKey(index), QString::number(number), toolWindow(index));
}
}  // namespace

ToolsState& Tools() { return ContextPart(App().tools); }

void ToolsCommand(int index, int sqlWindowNumber) {
    // The error is held outside the try, so BusyOff runs before the report is shown.
    ErrorInfo error;
    BusyOn();
    try {
        runTool(index, sqlWindowNumber);
    } catch (const std::exception& e) {
        error = ErrorFromException(e, QStringLiteral("Tools"));
    }
    BusyOff();
    if (error.isSet()) ReportError(QStringLiteral("ToolsDo"), error);
}

// The five buttons named below are handled here; any other goes to "Toolbar <button>". "New" with
// an empty entry does nothing.
void ToolbarClick(const QString& button, const QString& entry) {
    try {
        if (button == QLatin1String("Notas")) {
            if (CommandWindow* notes = WindowCommands().taskNotesWindow) ShowChild(*notes);
        } else if (button == QLatin1String("SearchObjects")) {
            NavigatorFor(QStringLiteral("The all-objects window")).openAllObjects(QStringLiteral("AllObj-0.txt"));
        } else if (button == QLatin1String("New")) {
            if (!entry.isEmpty()) NavigatorFor(QStringLiteral("The source window")).newStoredCode(entry);
        } else if (button == QLatin1String("Actividad")) {
            NavigatorFor(QStringLiteral("The activity window")).showActivity();
        } else if (button == QLatin1String("Switch")) {
            host().SwitchTasks();
        } else {
            RunFrameCommand(ToolbarCommandKey(button), entry, QStringLiteral("The SQL window"));
        }
    } catch (const std::exception& e) {
        ReportError(button, ErrorFromException(e, QStringLiteral("Tools")));
    }
}
