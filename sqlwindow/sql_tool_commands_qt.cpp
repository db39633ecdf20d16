// The Tools and toolbar commands that open SQL windows, contributed to the frame.
#include "db/current_connection.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "sqlwindow/sql_tools.h"
#include "sqlwindow/sql_window.h"
#include "tasks/tools_commands.h"
#include "tasks/window_kinds.h"

namespace {
QString taskFile(const QString& name) { return name + QStringLiteral(".txt"); }

void searchSource() {
    // The box starts with the last search. Cancelling keeps the stored search, and an empty answer
    // is stored but runs nothing.
    QString search = Tools().lastSearch;
    if (!AskText(QStringLiteral("Buscar en DBA SOURCE"), QStringLiteral("Buscar"), search)) return;
    Tools().lastSearch = search;
    if (search.isEmpty()) return;
    AddToSqlWindow(QStringLiteral("SearchSource.txt"), BuildSearchSourceText(search), false, true);
}

// Adds text to the task's SQL window file and runs it; an engine without one says so, as the
// sessions-and-locks window does, and opens nothing.
void addToolText(const QString& file, const QString& what, const QString& text) {
    // An empty text means the engine has no such window, and the message uses the dialect's own
    // not-available wording.
    if (text.isEmpty()) {
        CurrentDialogs().message(what, CurrentDialect().notAvailableText(what), MsgIcon::Information);
        return;
    }
    AddToSqlWindow(file, text, true, true);
}

void sqlUtils(const QString& entry) {
    // Unknown entries do nothing.
    if (entry.isEmpty() || entry == QLatin1String("Updates")) {
        OpenSqlWindow(QStringLiteral("SQL-Utils.txt"), true);
    } else if (entry == QLatin1String("Search Source")) {
        OpenSqlWindow(QStringLiteral("SearchSource.txt"), true);
        // The window is opened first; the Search Source command then asks for the text and adds
        // the statement.
        ToolsCommand(kToolSearchSource);
    } else if (entry == QLatin1String("Sessions")) {
        ToolsCommand(kToolSessions);
    } else if (entry == QLatin1String("Locks")) {
        ToolsCommand(kToolLocks);
    } else if (entry == QLatin1String("LocksTree")) {
        ToolsCommand(kToolLocksTree);
    }
}
}  // namespace

void RegisterSqlToolCommands() {
    WindowKinds& kinds = Kinds();
    // The Tools menu passes the SQL window number as the entry: "Queries-" + (n + 1).
    kinds.addCommand(ToolsCommandKey(kToolSqlWindow), [](const QString& number) {
        // Entry "0" opens "Queries-1.txt". A non-numeric entry also converts to 0 and opens the
        // same file.
        OpenSqlWindow(taskFile(QStringLiteral("Queries-") + QString::number(number.toInt() + 1)), true);
    });
    kinds.addCommand(ToolsCommandKey(kToolSearchSource), [](const QString&) { searchSource(); });
    kinds.addCommand(ToolsCommandKey(kToolSessions), [](const QString&) {
        addToolText(QStringLiteral("Sessions.txt"), QStringLiteral("DB Sessions"), SessionsWindowText(CurrentDialect()));
    });
    // On a non-Oracle engine with no current connection, the locks text is empty, so the
    // not-available message is shown.
    kinds.addCommand(ToolsCommandKey(kToolLocks), [](const QString&) {
        addToolText(QStringLiteral("Locks.txt"), QStringLiteral("DB Locks"),
                    LocksWindowText(CurrentDialect(), CurrentConnection().connection.get()));
    });
    kinds.addCommand(ToolbarCommandKey(QStringLiteral("Queries")), [](const QString& entry) {
        // The toolbar entry is the file's base name: "Queries-3" opens "Queries-3.txt", and an
        // empty entry opens the first window.
        OpenSqlWindow(taskFile(entry.isEmpty() ? QStringLiteral("Queries-1") : entry), true);
    });
    kinds.addCommand(ToolbarCommandKey(QStringLiteral("SQLUtils")), sqlUtils);
}
