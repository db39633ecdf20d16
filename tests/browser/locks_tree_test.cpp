// The sessions tree from rows of the sessions query: state groups, blockers moved under the
// sessions they block, cluster instances, and the failures that stop the build.
#include "browser/locks_tree.h"
#include "db/recordset.h"
#include "tests/dictionary/dictionary_rows.h"
#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// A session row from the fields the tree reads: instance, SID, status, blocker's instance and SID.
SessionRow session(const char* inst, const char* sid, const char* status, const char* blockingInst = "",
                   const char* blockingSid = "") {
    // Only the instance, SID, status and blocker fields vary between cases. The logon time, serial
    // and user name are fixed, and the empty defaults for the blocker's instance and SID mark a
    // session that nobody blocks.
    SessionRow row;
    row.logonTime = QStringLiteral("2026-12-13 08:00:00");
    row.instId = QString::fromLatin1(inst);
    row.sid = QString::fromLatin1(sid);
    row.serial = QStringLiteral("7");
    row.username = QStringLiteral("SCOTT");
    row.status = QString::fromLatin1(status);
    row.blockingInstance = QString::fromLatin1(blockingInst);
    row.blockingSid = QString::fromLatin1(blockingSid);
    return row;
}

// The tree as indented keys, depth first, children in display order.
void outline(const LocksTree& tree, const QString& key, int depth, QStringList& out) {
    // Each step looks the key up again through find. If a child key has no node, the ASSERT_NE
    // fails and returns from this call only, so the outline is cut short at that point and the
    // missing key is printed.
    const LocksTreeNode* node = tree.find(key);
    ASSERT_NE(node, nullptr) << key.toStdString();
    // Each level indents by two spaces. A blocker two levels under a group, at depth 2, is written
    // as "    I1-Sess.21".
    out << QString(depth * 2, QLatin1Char(' ')) + key;
    for (const QString& child : node->children) outline(tree, child, depth + 1, out);
}

// Roots are the nodes with an empty parent, taken in the order of tree.nodes. The expected lists
// therefore also check that the Active group comes before the Inactive group.
QStringList outline(const LocksTree& tree) {
    QStringList out;
    for (const LocksTreeNode& node : tree.nodes)
        if (node.parent.isEmpty()) outline(tree, node.key, 0, out);
    return out;
}

// One table row per scenario. The name labels failures, the rows feed BuildLocksTree, and expected
// is the outline the tree must give.
struct TreeCase {
    const char* name;
    std::vector<SessionRow> rows;
    QStringList expected;
};

// Session keys read as "I<instance>-Sess.<SID>". The instance is part of the key, so the same SID
// on two instances gives two separate nodes.
TEST(LocksTree, GroupsSessionsByStateAndHangsBlockersUnderTheSessionsTheyBlock) {
    // Only an INACTIVE status in any letter case goes to Inactive, so KILLED lands under Active.
    // In the two-blocked case, 42 first hangs under 40 and is then moved under 41, the later row.
    // In the two-instance case, 1/50 names instance 2 as its blocker, so I2-Sess.51 becomes its
    // child and I1-Sess.51 stays a root session.
    const TreeCase cases[] = {
        {"no user sessions", {}, {"Active", "Inactive"}},
        {"state decides the group, INACTIVE in any case",
         {session("1", "10", "ACTIVE"), session("1", "11", "inactive"), session("1", "12", "KILLED"),
          session("1", "13", "INACTIVE")},
         {"Active", "  I1-Sess.10", "  I1-Sess.12", "Inactive", "  I1-Sess.11", "  I1-Sess.13"}},
        {"a blocked session lists its blocker, even an inactive one, as child",
         {session("1", "20", "ACTIVE", "1", "21"), session("1", "21", "INACTIVE")},
         {"Active", "  I1-Sess.20", "    I1-Sess.21", "Inactive"}},
        {"a chain of blockers nests, each under the one it blocks",
         {session("1", "30", "ACTIVE", "1", "31"), session("1", "31", "ACTIVE", "1", "32"), session("1", "32", "ACTIVE")},
         {"Active", "  I1-Sess.30", "    I1-Sess.31", "      I1-Sess.32", "Inactive"}},
        {"a blocker of two sessions ends under the last of them",
         {session("1", "40", "ACTIVE", "1", "42"), session("1", "41", "ACTIVE", "1", "42"), session("1", "42", "ACTIVE")},
         {"Active", "  I1-Sess.40", "  I1-Sess.41", "    I1-Sess.42", "Inactive"}},
        {"two instances: the same SID twice, the blocker found on its own instance",
         {session("1", "50", "ACTIVE", "2", "51"), session("1", "51", "ACTIVE"), session("2", "51", "ACTIVE"),
          session("2", "50", "INACTIVE")},
         {"Active", "  I1-Sess.50", "    I2-Sess.51", "  I1-Sess.51", "Inactive", "  I2-Sess.50"}},
    };
    // Each case builds a fresh tree. An empty error string means the whole build went through.
    for (const TreeCase& c : cases) {
        const LocksTree tree = BuildLocksTree(c.rows);
        EXPECT_EQ(tree.error, QString()) << c.name;
        EXPECT_EQ(outline(tree), c.expected) << c.name;
    }
}

// Building stops at the first bad link, and the nodes placed before it keep their place. With 60
// blocked by the unlisted 99, 61 is never moved under 60. With 80 and 81 blocking each other, 81
// goes under 80, and the move of 80 under 81 is refused because it would close a loop.
TEST(LocksTree, StopsAtTheFirstFailureKeepingWhatWasBuilt) {
    const TreeCase cases[] = {
        // The blocker has no user name, so the query did not list it.
        {"blocker not listed",
         {session("1", "60", "ACTIVE", "1", "99"), session("1", "61", "ACTIVE", "1", "60")},
         {"Active", "  I1-Sess.60", "  I1-Sess.61", "Inactive"}},
        {"blocker on another instance than the one listed",
         {session("1", "70", "ACTIVE", "2", "71"), session("1", "71", "ACTIVE")},
         {"Active", "  I1-Sess.70", "  I1-Sess.71", "Inactive"}},
        {"sessions blocking each other",
         {session("1", "80", "ACTIVE", "1", "81"), session("1", "81", "ACTIVE", "1", "80")},
         {"Active", "  I1-Sess.80", "    I1-Sess.81", "Inactive"}},
        {"a session blocking itself", {session("1", "85", "ACTIVE", "1", "85")}, {"Active", "  I1-Sess.85", "Inactive"}},
        {"the same session twice", {session("1", "90", "ACTIVE"), session("1", "90", "INACTIVE")},
         {"Active", "  I1-Sess.90", "Inactive"}},
    };
    for (const TreeCase& c : cases) {
        const LocksTree tree = BuildLocksTree(c.rows);
        // Only the fact of a failure is checked here, not the wording of the message.
        EXPECT_FALSE(tree.error.isEmpty()) << c.name;
        EXPECT_EQ(outline(tree), c.expected) << c.name;
    }
}

TEST(LocksTree, SessionNodesReadTheRowsAsTheGridShowsThem) {
    // A default QVariant stands for the database nulls in the second row.
    const QVariant null;
    const db::Recordset rows = Rows({{"LOGON_TIME", db::Type::DBTimeStamp},
                                     {"INST_ID", db::Type::Double},
                                     {"SID", db::Type::Double},
                                     {"SERIAL#", db::Type::Double},
                                     {"USERNAME", db::Type::VarChar},
                                     {"STATUS", db::Type::VarChar},
                                     {"BLOCKING_INSTANCE", db::Type::Double},
                                     {"BLOQUEANDO_A_SID", db::Type::Double},
                                     {"LOCKWAIT", db::Type::VarChar},
                                     {"SQL", db::Type::VarChar}},
                                    {{QDateTime(QDate(2026, 12, 13), QTime(8, 15, 30)), 1.0, 42.0, 1234.0, "SCOTT", "ACTIVE",
                                      2.0, 17.0, "00000000AB", "update emp set sal = 1"},
                                     {QDateTime(QDate(2026, 12, 13), QTime(9, 0, 5)), 2.0, 17.0, 88.0, "HR", "INACTIVE", null,
                                      null, null, null}});
    const std::vector<SessionRow> sessions = SessionRowsOf(rows);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].blockingInstance, QStringLiteral("2"));
    // A null blocking SID reads as an empty string, so HR's row counts as not blocked.
    EXPECT_EQ(sessions[1].blockingSid, QString());

    const LocksTree tree = BuildLocksTree(sessions);
    EXPECT_EQ(tree.error, QString());
    const LocksTreeNode* blocked = tree.find(QStringLiteral("I1-Sess.42"));
    const LocksTreeNode* blocker = tree.find(QStringLiteral("I2-Sess.17"));
    ASSERT_TRUE(blocked && blocker);
    EXPECT_EQ(blocked->text, QStringLiteral("2026-12-13 08:15:30 SCOTT 42,1234 update emp set sal = 1"));
    EXPECT_EQ(blocker->text, QStringLiteral("2026-12-13 09:00:05 HR 17,88 "));
    // SCOTT's row points at instance 2 and SID 17, so HR's node is moved under SCOTT's node.
    EXPECT_EQ(blocker->parent, QStringLiteral("I1-Sess.42"));
}

TEST(LocksTree, ARowsetWithoutAColumnOfTheQueryIsRefused) {
    // The rowset has only SID and STATUS, so every other column the query returns is absent.
    const db::Recordset rows = Rows({{"SID", db::Type::Double}, {"STATUS", db::Type::VarChar}}, {{1.0, "ACTIVE"}});
    EXPECT_THROW(SessionRowsOf(rows), std::exception);
}

TEST(LocksTree, TheSessionsQueryIsSentLineByLine) {
    // The text is compared exactly, including the "\r\n " that starts each line. The window tests
    // register their scripted answers under this same string, so any change to the query must
    // match there.
    EXPECT_EQ(SessionsTreeQuery(),
              QStringLiteral("\r\n select logon_time, inst_id, SID, serial#, username, status"
                             "\r\n , blocking_instance, blocking_session bloqueando_a_sid, lockwait"
                             "\r\n ,( select sql_text from v$sqlarea sqlarea where sqlarea.sql_id = "
                             "nvl(sesion.sql_id, prev_sql_id)) as sql"
                             "\r\n ,osuser ,machine ,program"
                             "\r\n from SYS.GV_$SESSION sesion"
                             "\r\n Where sesion.username Is Not Null"
                             "\r\n order by bloqueando_a_sid,logon_time, status"));
}

}  // namespace
