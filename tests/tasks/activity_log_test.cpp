/*
 * Tests the activity log writer against a real SQLite file. Each test starts with an empty
 * activity table, task 15 selected and a logger attached. rows() reads every column back in insert
 * order, with fecha cast to text alongside its storage type, so tests can check both the value and
 * how it is stored. The cases cover stored columns, action capitalisation, length cuts, date
 * comparison, password masking in LogSession, writes through the installed sink and at task close,
 * and how failures are reported as dialogs.
 */
#include "db/connection.h"
#include "db/recordset.h"
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "foundation/startup.h"
#include "tasks/activity_log.h"
#include "tasks/task_store.h"
#include "tasks/tasks_feature_qt.h"
#include "tests/test_support.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A real local.db3 through the SQLite3 ODBC driver, with the open task 15 as logger.
class ActivityLogTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        db_ = db::CreateOdbcConnection();
        ASSERT_TRUE(db_->open(SqliteConnectionString(dataPath(QStringLiteral("local.db3"))), {}, {}))
            << db_->errorText().toStdString();
        ASSERT_TRUE(db_->execute(QString::fromLatin1(kActivityTableSql)));
        App().localDb = db_.get();
        SelectTask(15);
        AttachActivityLogger(QStringLiteral("RD 15 fix invoices"));
    }
    void TearDown() override {
        // App() is reset before closing so nothing is left pointing at the closed connection.
        App() = AppContext{};
        db_->close();
        DataFolderTest::TearDown();
    }

    struct Row {
        // fechaType receives typeof(fecha), letting a test tell a stored text date from a number.
        QString fecha, fechaType, action, object, result, server, taskname, filename, filenameprev;
        qlonglong taskid = 0;
    };
    std::vector<Row> rows(const QString& where = QString()) {
        auto rs = db_->openRecordset(
            QStringLiteral("select cast(fecha as text) as f, typeof(fecha) as t, action, object, result, server, "
                           "taskid, taskname, filename, filenameprev from activity ") +
            where + QStringLiteral(" order by rowid"));
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function returning a value;
        // a failed query yields an empty vector.
        EXPECT_TRUE(rs) << db_->errorText().toStdString();
        std::vector<Row> out;
        if (!rs) return out;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            // taskid is column 6 but the last Row member, so indexes 7, 8 and 9 fill taskname,
            // filename and filenameprev before it.
            out.push_back({rs->value(0).toString(), rs->value(1).toString(), rs->value(2).toString(),
                           rs->value(3).toString(), rs->value(4).toString(), rs->value(5).toString(),
                           rs->value(7).toString(), rs->value(8).toString(), rs->value(9).toString(),
                           rs->value(6).toLongLong()});
        }
        return out;
    }

    std::unique_ptr<db::Connection> db_;
};

TEST_F(ActivityLogTest, AddActivityStoresEveryColumn) {
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9, 450));
    ASSERT_TRUE(AddActivity(when, QStringLiteral("COMPILE"), QStringLiteral("PACKAGE BODY SCOTT.PK_AÑO"),
                            QStringLiteral("2 Errors"), QStringLiteral("prod"), QStringLiteral("PK_INV.pkb"),
                            QStringLiteral("PK_INV.prev.pkb")));
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), 1u);
    const Row& r = got[0];
    // The 450 ms are dropped: fecha is kept as text to the second.
    EXPECT_EQ(r.fecha, QStringLiteral("2024-03-05 14:07:09"));
    EXPECT_EQ(r.fechaType, QStringLiteral("text"));
    EXPECT_EQ(r.action, QStringLiteral("Compile"));
    EXPECT_EQ(r.object, QStringLiteral("PACKAGE BODY SCOTT.PK_AÑO"));
    EXPECT_EQ(r.result, QStringLiteral("2 Errors"));
    EXPECT_EQ(r.server, QStringLiteral("prod"));
    EXPECT_EQ(r.taskid, 15);
    EXPECT_EQ(r.taskname, QStringLiteral("RD 15 fix invoices"));
    EXPECT_EQ(r.filename, QStringLiteral("PK_INV.pkb"));
    EXPECT_EQ(r.filenameprev, QStringLiteral("PK_INV.prev.pkb"));
    // A successful add is expected to clear recentIsFresh.
    EXPECT_FALSE(ActivityLog().recentIsFresh);
}

TEST_F(ActivityLogTest, ActionIsCapitalisedAndTextsAreCutToTheirSizes) {
    const struct {
        const char* action;
        const char* stored;
    } actions[] = {{"COMPILE", "Compile"}, {"compile", "Compile"}, {"cache Discarded", "Cache discarded"}, {"", ""}};
    for (const auto& a : actions)
        AddActivity(QDateTime::currentDateTime(), QString::fromLatin1(a.action), {}, {}, {}, {}, {});
    // Each text is longer than its limit: action 60 to 50, object 40000 to 32760, result 1500 to
    // 1000, server 400 to 300, and both file names 300 to 250.
    AddActivity(QDateTime::currentDateTime(), QString(60, QLatin1Char('a')), QString(40000, QLatin1Char('o')),
                QString(1500, QLatin1Char('r')), QString(400, QLatin1Char('s')), QString(300, QLatin1Char('f')),
                QString(300, QLatin1Char('p')));
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), 5u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got[i].action, QString::fromLatin1(actions[i].stored));
    const Row& cut = got[4];
    EXPECT_EQ(cut.action.size(), 50);
    EXPECT_EQ(cut.object.size(), 32760);
    EXPECT_EQ(cut.result.size(), 1000);
    EXPECT_EQ(cut.server.size(), 300);
    EXPECT_EQ(cut.filename.size(), 250);
    EXPECT_EQ(cut.filenameprev.size(), 250);
}

TEST_F(ActivityLogTest, FechaComparesWithSqliteDates) {
    const QDateTime now = QDateTime::currentDateTime();
    AddActivity(now.addDays(-3), QStringLiteral("Open"), QStringLiteral("old"), {}, {}, {}, {});
    AddActivity(now, QStringLiteral("Open"), QStringLiteral("recent"), {}, {}, {}, {});
    AddActivity(now.addDays(-10), QStringLiteral("Open"), QStringLiteral("older"), {}, {}, {}, {});
    // date('now','-1 day') is midnight one day back, so the rows 3 and 10 days old fall before it
    // and only "recent" matches.
    const std::vector<Row> recent = rows(QStringLiteral("where fecha > date('now','-1 day')"));
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].object, QStringLiteral("recent"));
    // And they sort by time as text.
    auto rs = db_->openRecordset(QStringLiteral("select object from activity order by fecha desc"));
    ASSERT_TRUE(rs);
    rs->moveFirst();
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("recent"));
    rs->moveLast();
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("older"));
}

TEST_F(ActivityLogTest, PasswordsNeverReachTheLog) {
    // The expected texts show the masking: a leading space, whitespace runs collapsed, quotes
    // removed, "by" lowercased, and each word after "by" or "replace" turned into ten asterisks.
    const struct {
        const char* statement;
        const char* stored;
    } cases[] = {
        {"CREATE USER bob IDENTIFIED BY secret", " CREATE USER bob IDENTIFIED by **********"},
        {"create user bob identified by secret default tablespace users",
         " create user bob identified by ********** default tablespace users"},
        {"alter user bob\r\n  identified\r\n by\r\nS3cret;", " alter user bob identified by **********"},
        {"Alter User \"Bob\" Identified By \"pass word\" account unlock",
         " Alter User Bob Identified by ********** account unlock"},
        {"grant connect to scott identified by tiger", " grant connect to scott identified by **********"},
        {"alter user bob identified by new1 replace old1",
         " alter user bob identified by ********** replace **********"},
        {"ALTER USER bob IDENTIFIED\tBY\tsecret", " ALTER USER bob IDENTIFIED by **********"},
        {"create database link l connect to u identified by pw using 'db'",
         " create database link l connect to u identified by ********** using 'db'"},
        {"create role auditor identified by pw", " create role auditor identified by **********"},
        // Without "identified" the text is kept as it is, line breaks and all.
        {"select user from dual\r\nwhere 1 = 1 order by 1", "select user from dual\r\nwhere 1 = 1 order by 1"},
    };
    for (const auto& c : cases) {
        LogSession(QStringLiteral("Exec"), QString::fromLatin1(c.statement), QString(), QStringLiteral("prod"),
                   QString());
        // The masked text must match both lastLoggedStatement and the stored row.
        EXPECT_EQ(ActivityLog().lastLoggedStatement, QString::fromLatin1(c.stored)) << c.statement;
    }
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].object, QString::fromLatin1(cases[i].stored));
        // The check is case-insensitive, so "s3cret" also catches "S3cret".
        for (const char* password : {"secret", "s3cret", "pass word", "tiger", "old1", "new1", " pw"})
            EXPECT_FALSE(got[i].object.contains(QLatin1String(password), Qt::CaseInsensitive)) << cases[i].statement;
    }
}

TEST_F(ActivityLogTest, LogSessionCutsLongStatements) {
    // LogSession cuts to 31000 characters, below the 32760 that AddActivity keeps for object.
    LogSession(QStringLiteral("Exec"), QString(40000, QLatin1Char('x')), {}, {}, {});
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].object.size(), 31000);
}

TEST_F(ActivityLogTest, RowsWrittenThroughTheActivitySinkAndAtTaskClose) {
    TasksFeature tasks;
    // Installing the feature must set App().activity, the sink LogActivity writes through.
    tasks.install(App());
    ASSERT_TRUE(App().activity);
    LogActivity(QStringLiteral("Connect"), QStringLiteral("CONNECT prod as scott"), QStringLiteral("connected"),
                QStringLiteral("prod"), QString());
    const QString failure = QStringLiteral("Ha ocurrido un error.\r\n\r\nODBC\r\nORA-00942\r\nselect * from nope");
    LogActivity(QStringLiteral("Exec"), QStringLiteral("select * from nope"), failure, QStringLiteral("prod"), QString());
    // Expected to add a Close row whose texts are all empty.
    LogTaskClose();

    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].action, QStringLiteral("Connect"));
    EXPECT_EQ(got[0].object, QStringLiteral("CONNECT prod as scott"));
    EXPECT_EQ(got[0].result, QStringLiteral("connected"));
    EXPECT_EQ(got[0].server, QStringLiteral("prod"));
    EXPECT_EQ(got[0].filename, QString());
    EXPECT_EQ(got[0].filenameprev, QString());
    EXPECT_EQ(got[1].action, QStringLiteral("Exec"));
    EXPECT_EQ(got[1].object, QStringLiteral("select * from nope"));
    // The multi-line failure text is stored whole, CRLFs included.
    EXPECT_EQ(got[1].result, failure);
    EXPECT_EQ(got[2].action, QStringLiteral("Close"));
    for (const QString& empty : {got[2].object, got[2].result, got[2].server, got[2].filename, got[2].filenameprev})
        EXPECT_EQ(empty, QString());
    for (const Row& r : got) {
        EXPECT_EQ(r.taskid, 15);
        EXPECT_EQ(r.taskname, QStringLiteral("RD 15 fix invoices"));
        // Every row written this way also stores fecha as text to the second.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                        .match(r.fecha)
                        .hasMatch());
    }
    // Successful writes show no dialog.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ActivityLogTest, FailuresAreReportedUnderAddActivityLog) {
    const auto attempt = [] {
        return AddActivity(QDateTime::currentDateTime(), QStringLiteral("Open"), QStringLiteral("x"), {}, {}, {}, {});
    };
    // No task open: nobody logs.
    DetachActivityLogger();
    EXPECT_FALSE(attempt());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Pos: Add Activity Log")));

    // The insert itself fails.
    AttachActivityLogger(QStringLiteral("t"));
    ASSERT_TRUE(db_->execute(QStringLiteral("drop table activity")));
    // Set beforehand so the test can see that a failed insert, unlike a successful one, leaves the
    // flag untouched.
    ActivityLog().recentIsFresh = true;
    EXPECT_FALSE(attempt());
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(dialogs.shown[1].text.startsWith(QStringLiteral("Pos: Add Activity Log")));
    // The report includes the database error, which names the dropped table.
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("activity"))) << dialogs.shown[1].text.toStdString();
    EXPECT_TRUE(ActivityLog().recentIsFresh);

    // No local database at all: LogSession goes on after the report.
    App().localDb = nullptr;
    LogSession(QStringLiteral("Exec"), QStringLiteral("select 1 from dual"), {}, {}, {});
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_TRUE(dialogs.shown[2].text.startsWith(QStringLiteral("Pos: Add Activity Log")));
    EXPECT_EQ(ActivityLog().lastLoggedStatement, QStringLiteral("select 1 from dual"));
}

}  // namespace
