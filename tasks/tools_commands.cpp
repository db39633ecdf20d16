#include "tasks/tools_commands.h"
#include "tasks/window_kinds.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "tasks/mdi_windows.h"
#include "foundation/window_commands.h"

namespace {
// Kept line by line: the blanks at some line ends belong to the texts.
const char* const kSessionsQueryLines[] = {
    "-- SESIONES - Oracle 10G",
    "select logon_time, SID, serial#, username, status",
    ", blocking_session bloqueado_por, lockwait ",
    ",( select sql_text from v$sqlarea sqlarea where ",
    "sqlarea.sql_id = sesion.sql_id) as sql ",
    ",osuser ,machine ,program  ",
    "from v$session sesion  ",
    "where sesion.username is not null ",
    "--and  STATUS  = 'ACTIVE' ",
    "order by bloqueado_por,logon_time, status",
    "--*--",
    "select * from V$SESSTAT natural join v$STATNAME",
    " w  SID = xxx",
    " and  NAME in ('session logical reads' , 'CPU used by this session' , 'DB time' , 'user I/O wait time' , 'db block gets', 'db block changes' )",
    "--*--",
    "-- KILL SESIONES de mas de 5 minutos",
    "select 'Alter system kill session ''' ||  SID  ||','|| SERIAL# ||''';'",
    " from sys.v_$SESSION VS",
    "where STATUS  = 'ACTIVE' ",
    "and  USERNAME  is not null",
    "and  USERNAME  <> USER",
    "and logon_time < sysdate - 5/24/60",
    "--*--",
    "-- OPEN CURSORS",
    "select oc.user_name, sql_text,OC.sid, serial#, ",
    "username,osuser,machine,terminal,status",
    ",schemaname,program,type,logon_time",
    " from sys.v_$SESSION VS, ",
    "sys.V_$OPEN_CURSOR OC",
    "where Oc.sid=VS.sid(+)",
    "order by oc.sid",
    "--*--",
};
const char* const kLocksSessionsLines[] = {
    "-- LOCKS Oracle 10g",
    "select obj#,owner#,name",
    ",lk.session_id,serial#,logon_time,username,sesion.status",
    ",LOCK_TYPE,BLOCKING_OTHERS ,MODE_HELD ,MODE_REQUESTED ",
    ",( select sql_text from v$sqlarea sqlarea where sqlarea.sql_id = sesion.sql_id) as sql_text",
    ",blocking_session bloqueando_a_sid,lockwait ",
    ",program,osuser,machine,terminal,sesion.status",
    ",schemaname,sesion.type",
    "from SYS.DBA_LOCK LK,sys.obj$ so,sys.v_$SESSION sesion",
    "where so.obj#(+)= lock_id1",
    "and sesion.sid(+)= lk.session_id",
    "and username is NOT NULL",
};

template <size_t N>
QString joinLines(const char* const (&lines)[N]) {
    QString text;
    for (const char* line : lines) text += QString::fromUtf8(line) + kCrLf;
    return text;
}

MdiHost& host() {
    if (!Mdi().host) RaiseWindowUnavailable(QStringLiteral("The main window"));
    return *Mdi().host;
}

QString firstLine(const QString& text) {
    qsizetype end = 0;
    while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n')) ++end;
    return text.left(end);
}

void runTool(int index, int number) {
    switch (index) {
    case kToolSqlWindow:
        OpenSqlWindow(QStringLiteral("Queries-") + QString::number(number + 1) + QStringLiteral(".txt"), true);
        break;
    case kToolSearchSource: {
        QString search = Tools().lastSearch;
        if (!AskText(QStringLiteral("Buscar en DBA SOURCE"), QStringLiteral("Buscar"), search)) break;
        Tools().lastSearch = search;
        if (search.isEmpty()) break;
        AddToSqlWindow(QStringLiteral("SearchSource.txt"), BuildSearchSourceText(search), false, true);
        break;
    }
    case kToolObjectsLike:
        NavigatorFor(QStringLiteral("The object search")).listObjectsLike(firstLine(host().ClipboardText()).toUpper());
        break;
    case kToolExplainConstraint:
        RunFrameCommand(ToolsCommandKey(index), QString(), QStringLiteral("The constraint window"));
        break;
    case kToolSessions:
        AddToSqlWindow(QStringLiteral("Sessions.txt"), SessionsQueryTxt(), true, true);
        break;
    case kToolLocks:
        AddToSqlWindow(QStringLiteral("Locks.txt"), LocksSessionsTxt(), true, true);
        break;
    case kToolLocksTree:
        RunFrameCommand(ToolsCommandKey(index), QString(), QStringLiteral("The sessions-and-locks window"));
        break;
    default:
        break;
    }
}

}  // namespace

const QString& SessionsQueryTxt() {
    static const QString text = joinLines(kSessionsQueryLines);
    return text;
}

const QString& LocksSessionsTxt() {
    static const QString text = joinLines(kLocksSessionsLines);
    return text;
}

QString BuildSearchSourceText(const QString& search) {
    // The text is run at once: a quote in the search must stay inside the literal.
    const QString condition =
        QStringLiteral("UPPER(TEXT) like '%") + DoubleSingleQuotes(search.toUpper()) + QStringLiteral("%'");
    return QStringLiteral("Select * From DBA_Source Where") + kCrLf + condition + kCrLf + QStringLiteral("--or ") + condition +
           kCrLf + QStringLiteral("--or ") + condition + kCrLf + kCrLf + kStatementSeparator;
}

ToolsState& Tools() {
    return ContextPart(App().tools);
}

void ToolsCommand(int index, int sqlWindowNumber) {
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

void ToolbarClick(const QString& button, const QString& entry) {
    try {
        if (button == QLatin1String("Notas")) {
            if (CommandWindow* notes = WindowCommands().taskNotesWindow) ShowChild(*notes);
        } else if (button == QLatin1String("Queries")) {
            OpenSqlWindow((entry.isEmpty() ? QStringLiteral("Queries-1") : entry) + QStringLiteral(".txt"), true);
        } else if (button == QLatin1String("SearchObjects")) {
            OpenAllObjectsWindow(QStringLiteral("AllObj-0.txt"));
        } else if (button == QLatin1String("New")) {
            if (!entry.isEmpty()) NavigatorFor(QStringLiteral("The source window")).newStoredCode(entry);
        } else if (button == QLatin1String("SQLUtils")) {
            if (entry.isEmpty() || entry == QLatin1String("Updates")) {
                OpenSqlWindow(QStringLiteral("SQL-Utils.txt"), true);
            } else if (entry == QLatin1String("Search Source")) {
                OpenSqlWindow(QStringLiteral("SearchSource.txt"), true);
                ToolsCommand(kToolSearchSource);
            } else if (entry == QLatin1String("Sessions")) {
                ToolsCommand(kToolSessions);
            } else if (entry == QLatin1String("Locks")) {
                ToolsCommand(kToolLocks);
            } else if (entry == QLatin1String("LocksTree")) {
                ToolsCommand(kToolLocksTree);
            }
        } else if (button == QLatin1String("Actividad")) {
            NavigatorFor(QStringLiteral("The activity window")).showActivity();
        } else if (button == QLatin1String("Switch")) {
            host().SwitchTasks();
        }
    } catch (const std::exception& e) {
        ReportError(button, ErrorFromException(e, QStringLiteral("Tools")));
    }
}
