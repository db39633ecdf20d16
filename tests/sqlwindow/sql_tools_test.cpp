// The texts the Tools commands put into SQL windows.
#include "sqlwindow/sql_tools.h"
#include "db/dialect.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Written as they stand in the documents users know, with line feeds; the program's own texts
// use CR LF and keep the blanks at the line ends.
const char kSessions[] = R"(-- SESIONES - Oracle 10G
select logon_time, SID, serial#, username, status
, blocking_session bloqueado_por, lockwait 
,( select sql_text from v$sqlarea sqlarea where 
sqlarea.sql_id = sesion.sql_id) as sql 
,osuser ,machine ,program  
from v$session sesion  
where sesion.username is not null 
--and  STATUS  = 'ACTIVE' 
order by bloqueado_por,logon_time, status
--*--
select * from V$SESSTAT natural join v$STATNAME
 w  SID = xxx
 and  NAME in ('session logical reads' , 'CPU used by this session' , 'DB time' , 'user I/O wait time' , 'db block gets', 'db block changes' )
--*--
-- KILL SESIONES de mas de 5 minutos
select 'Alter system kill session ''' ||  SID  ||','|| SERIAL# ||''';'
 from sys.v_$SESSION VS
where STATUS  = 'ACTIVE' 
and  USERNAME  is not null
and  USERNAME  <> USER
and logon_time < sysdate - 5/24/60
--*--
-- OPEN CURSORS
select oc.user_name, sql_text,OC.sid, serial#, 
username,osuser,machine,terminal,status
,schemaname,program,type,logon_time
 from sys.v_$SESSION VS, 
sys.V_$OPEN_CURSOR OC
where Oc.sid=VS.sid(+)
order by oc.sid
--*--
)";

// Compared byte for byte after CR LF conversion, so the trailing blanks on some lines matter.
const char kLocks[] = R"(-- LOCKS Oracle 10g
select obj#,owner#,name
,lk.session_id,serial#,logon_time,username,sesion.status
,LOCK_TYPE,BLOCKING_OTHERS ,MODE_HELD ,MODE_REQUESTED 
,( select sql_text from v$sqlarea sqlarea where sqlarea.sql_id = sesion.sql_id) as sql_text
,blocking_session bloqueando_a_sid,lockwait 
,program,osuser,machine,terminal,sesion.status
,schemaname,sesion.type
from SYS.DBA_LOCK LK,sys.obj$ so,sys.v_$SESSION sesion
where so.obj#(+)= lock_id1
and sesion.sid(+)= lk.session_id
and username is NOT NULL
)";

// Turns each line feed into CR LF. The raw texts contain no CR, so no line end is doubled.
QString withCrLf(const char* text) { return QString::fromUtf8(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")); }

TEST(ToolsTexts, SessionsAndLocksTextsKeepTheirBytes) {
    EXPECT_EQ(SessionsQueryTxt(), withCrLf(kSessions));
    EXPECT_EQ(LocksSessionsTxt(), withCrLf(kLocks));
}

// Each engine's own texts; an engine without sessions says so once, in the dialect's words,
// instead of a window of Oracle queries that fail.
TEST(ToolsTexts, SessionsAndLocksTextsFollowTheEngine) {
    // Oracle gets exactly the fixed texts; the locks text is built with a null second argument.
    const auto oracle = db::MakeDialect(ServerEngine::Oracle);
    EXPECT_EQ(SessionsWindowText(*oracle), SessionsQueryTxt());
    EXPECT_EQ(LocksWindowText(*oracle, nullptr), LocksSessionsTxt());

    const auto postgres = db::MakeDialect(ServerEngine::Postgres);
    const QString sessions = SessionsWindowText(*postgres);
    // PostgreSQL has its own sessions text: a header, a query on pg_stat_activity and at least one
    // separator.
    EXPECT_TRUE(sessions.startsWith(QStringLiteral("-- SESSIONS - PostgreSQL\r\n"))) << sessions.toStdString();
    EXPECT_TRUE(sessions.contains(QStringLiteral("from pg_stat_activity")));
    EXPECT_TRUE(sessions.contains(QStringLiteral("\r\n--*--\r\n")));
    // The pattern matches a line feed preceded by anything but CR, so any bare LF fails the check.
    EXPECT_FALSE(sessions.contains(QRegularExpression(QStringLiteral("[^\r]\n")))) << "lines end in CR LF";
    EXPECT_TRUE(SessionsWindowText(*db::MakeDialect(ServerEngine::MariaDb)).contains(QStringLiteral("information_schema.processlist")));

    // Engines without a sessions or locks text return empty strings for both.
    for (const ServerEngine engine : {ServerEngine::Sqlite, ServerEngine::Other}) {
        const auto dialect = db::MakeDialect(engine);
        EXPECT_TRUE(SessionsWindowText(*dialect).isEmpty()) << EngineName(engine).toStdString();
        EXPECT_TRUE(LocksWindowText(*dialect, nullptr).isEmpty()) << EngineName(engine).toStdString();
    }
}

}  // namespace
