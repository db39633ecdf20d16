/*
 * Supplies the texts the SQL tool commands put into windows. These are fixed Oracle queries for
 * sessions and locks, joined once into cached strings; the engine's own texts through its
 * catalogue otherwise; and the source search statement built from the user's search.
 */
#include "sqlwindow/sql_tools.h"
#include "db/catalog.h"
#include "db/dialect.h"
#include "foundation/text_helpers.h"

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


// N is deduced from the array, so every line is taken. Each line is followed by CR LF, so the text
// ends with a line break.
template <size_t N>
QString joinLines(const char* const (&lines)[N]) {
    QString text;
    for (const char* line : lines) text += QString::fromUtf8(line) + kCrLf;
    return text;
}
}  // namespace

const QString& SessionsQueryTxt() {
    // The text is built on the first call and kept, so callers get a reference that stays valid
    // for the run.
    static const QString text = joinLines(kSessionsQueryLines);
    return text;
}

const QString& LocksSessionsTxt() {
    static const QString text = joinLines(kLocksSessionsLines);
    return text;
}

QString SessionsWindowText(const db::Dialect& dialect) {
    // With Oracle's dictionary the fixed text is used; otherwise the catalogue's text is used. An
    // engine without a catalogue gives an empty text, which callers report as not available.
    if (dialect.oracleDictionary()) return SessionsQueryTxt();
    const db::Catalog* catalog = dialect.catalog();
    return catalog ? catalog->sessionsText() : QString();
}

QString LocksWindowText(const db::Dialect& dialect, db::Connection* connection) {
    if (dialect.oracleDictionary()) return LocksSessionsTxt();
    const db::Catalog* catalog = dialect.catalog();
    // Both a catalogue and a connection are needed; a null connection gives an empty text even
    // when a catalogue exists.
    return catalog && connection ? catalog->locksText(*connection) : QString();
}

QString BuildSearchSourceText(const QString& search) {
    // The text is run at once: a quote in the search must stay inside the literal.
    const QString condition =
        QStringLiteral("UPPER(TEXT) like '%") + DoubleSingleQuotes(search.toUpper()) + QStringLiteral("%'");
    // Example: "abc" gives the select line, then "UPPER(TEXT) like '%ABC%'", then two "--or"
    // copies of that condition commented out for further terms, then a blank line and a separator
    // line.
    return QStringLiteral("Select * From DBA_Source Where") + kCrLf + condition + kCrLf + QStringLiteral("--or ") + condition +
           kCrLf + QStringLiteral("--or ") + condition + kCrLf + kCrLf + kStatementSeparator;
}

