// The texts the Tools commands put into SQL windows.
#include "sqlwindow/sql_tools.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolsTexts, SessionsAndLocksTextsKeepTheirBytes) {
    const QString sessions = SessionsQueryTxt();
    EXPECT_TRUE(sessions.startsWith(QStringLiteral("-- SESIONES - Oracle 10G\r\nselect logon_time, SID, serial#, username, status\r\n")));
    EXPECT_TRUE(sessions.contains(QStringLiteral("\r\n, blocking_session bloqueado_por, lockwait \r\n")));
    EXPECT_TRUE(sessions.contains(QStringLiteral("\r\n,osuser ,machine ,program  \r\nfrom v$session sesion  \r\n")));
    EXPECT_TRUE(sessions.contains(QStringLiteral("\r\n w  SID = xxx\r\n")));
    EXPECT_TRUE(sessions.contains(QStringLiteral("select 'Alter system kill session ''' ||  SID  ||','|| SERIAL# ||''';'\r\n")));
    EXPECT_TRUE(sessions.endsWith(QStringLiteral("order by oc.sid\r\n--*--\r\n")));
    EXPECT_EQ(sessions.count(QStringLiteral("\r\n")), 32);
    EXPECT_EQ(sessions.count(QLatin1Char('\n')), 32) << "no bare line feeds";
    EXPECT_EQ(sessions.size(), 1095);

    const QString locks = LocksSessionsTxt();
    EXPECT_TRUE(locks.startsWith(QStringLiteral("-- LOCKS Oracle 10g\r\nselect obj#,owner#,name\r\n")));
    EXPECT_TRUE(locks.contains(QStringLiteral(",LOCK_TYPE,BLOCKING_OTHERS ,MODE_HELD ,MODE_REQUESTED \r\n")));
    EXPECT_TRUE(locks.endsWith(QStringLiteral("and sesion.sid(+)= lk.session_id\r\nand username is NOT NULL\r\n")));
    EXPECT_EQ(locks.count(QStringLiteral("\r\n")), 12);
    EXPECT_EQ(locks.size(), 516);
}

}  // namespace
