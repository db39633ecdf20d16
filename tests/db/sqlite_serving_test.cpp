// A SQLite connection served to a network client: confined to its file by the engine, one
// statement at a time, limited in what a value may take and how long it may run; and the
// program's own connections, which have none of that, behave as before.
#include "db/recordset.h"
#include "db/sqlite_connection.h"
#include "foundation/startup.h"
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace db;

namespace {

// Fixture for connections opened under SqliteServing. Each test gets a fresh temporary directory
// holding two databases, file_ and other_, each with table t of two rows. The directory is deleted
// with the fixture.
class ServedSqliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("served.db3"));
        other_ = dir_.filePath(QStringLiteral("other.db3"));
        // Both databases are built through an unserved connection, so the setup is free of the
        // serving rules. other_ gives ATTACH a real database to reach.
        for (const QString& file : {file_, other_}) {
            SqliteConnection own;
            ASSERT_TRUE(own.open(SqliteConnectionString(file), {}, {}));
            ASSERT_TRUE(own.execute(QStringLiteral("create table t(id integer primary key, name text)")));
            ASSERT_TRUE(own.execute(QStringLiteral("insert into t values(1, 'a'), (2, 'b')")));
        }
    }

    // serve is called before open, so the open already runs under the serving rules, as the
    // missing-file case below also does.
    std::unique_ptr<SqliteConnection> served(SqliteServing serving = {}) {
        auto c = std::make_unique<SqliteConnection>();
        c->serve(std::move(serving));
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void.
        EXPECT_TRUE(c->open(SqliteConnectionString(file_), {}, {})) << c->errorText().toStdString();
        return c;
    }
    // Empty when the statement ran; else the error, its native code first.
    static QString outcome(Connection& c, const QString& sql) {
        if (c.openRecordset(sql)) return {};
        const DbError& e = c.errors().front();
        // Masking with 0xff keeps SQLite's primary result code from an extended one:
        // SQLITE_IOERR_READ (266) becomes 10, SQLITE_IOERR. A refusal thus reads like "23 ATTACH
        // is not allowed", with 23 being SQLITE_AUTH.
        return QString::number(e.nativeCode & 0xff) + QLatin1Char(' ') + e.description;
    }

    QTemporaryDir dir_;
    QString file_;
    QString other_;
};

}  // namespace

TEST_F(ServedSqliteTest, TheEngineRefusesWhatReachesBeyondTheFile) {
    auto c = served();
    // The code and a space, matching the start of what outcome builds.
    const QString refused = QString::number(SQLITE_AUTH) + QLatin1Char(' ');
    struct Case {
        QString sql;
        QString outcome;  // a prefix of it; empty: runs
    } cases[] = {
        {QStringLiteral("attach database '%1' as x").arg(other_), refused + QStringLiteral("ATTACH is not allowed")},
        {QStringLiteral("attach database ('%1') as x").arg(other_), refused + QStringLiteral("ATTACH is not allowed")},
        {QStringLiteral("vacuum into '%1'").arg(dir_.filePath(QStringLiteral("copy.db3"))), refused + QStringLiteral("ATTACH")},
        {QStringLiteral("detach database main"), refused + QStringLiteral("DETACH is not allowed")},
        {QStringLiteral("select load_extension('x')"), refused + QStringLiteral("load_extension is not allowed")},
        {QStringLiteral("select LOAD_EXTENSION('x', 'y')"), refused + QStringLiteral("load_extension is not allowed")},
        {QStringLiteral("pragma journal_mode = wal"), refused + QStringLiteral("PRAGMA journal_mode = wal is not allowed")},
        {QStringLiteral("pragma main.locking_mode = exclusive"), refused + QStringLiteral("PRAGMA locking_mode")},
        {QStringLiteral("pragma wal_checkpoint"), refused + QStringLiteral("PRAGMA wal_checkpoint")},
        {QStringLiteral("pragma hard_heap_limit = 1"), refused + QStringLiteral("PRAGMA hard_heap_limit")},
        {QStringLiteral("pragma writable_schema = 1"), refused + QStringLiteral("PRAGMA writable_schema")},
        {QStringLiteral("pragma schema_version = 1"), refused + QStringLiteral("PRAGMA schema_version")},
        {QStringLiteral("select 1; select 2"), refused + QStringLiteral("One statement at a time")},
        {QStringLiteral("select 1; -- the end\n;; /* really */ "), QString()},
        {QStringLiteral("pragma table_info(t)"), QString()},
        {QStringLiteral("select * from pragma_table_info('t')"), QString()},
        {QStringLiteral("pragma journal_mode"), QString()},
        {QStringLiteral("pragma foreign_keys = on"), QString()},
        {QStringLiteral("pragma integrity_check"), QString()},
        {QStringLiteral("vacuum"), QString()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql.toStdString());
        const QString got = outcome(*c, k.sql);
        if (k.outcome.isEmpty()) {
            EXPECT_EQ(got, QString());
        } else {
            // Only a prefix is compared, since the engine's message may carry more text after it.
            EXPECT_TRUE(got.startsWith(k.outcome)) << got.toStdString();
        }
    }
    // The refused statements left nothing behind: no copy from VACUUM INTO, and no -wal file,
    // since journal_mode never changed.
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("copy.db3"))));
    EXPECT_FALSE(QFileInfo::exists(file_ + QStringLiteral("-wal")));
    // A refusal does not stay behind for the next statement.
    EXPECT_EQ(outcome(*c, QStringLiteral("select count(*) from t")), QString());
    // The same through execute, and a text of two statements runs neither.
    EXPECT_FALSE(c->execute(QStringLiteral("insert into t values(3, 'c'); insert into t values(4, 'd')")));
    // The unmasked code is compared here, so execute must report plain SQLITE_AUTH.
    EXPECT_EQ(c->errors().front().nativeCode, SQLITE_AUTH);
    // A count of 2 shows that neither insert of the two-statement text ran.
    EXPECT_EQ(c->openRecordset(QStringLiteral("select count(*) from t"))->valueAt(0, 0).toInt(), 2);
}

// The same statements on an unserved connection: ATTACH reaches other_, and both execute and
// openRecordset accept several statements in one text.
TEST_F(ServedSqliteTest, TheProgramsOwnConnectionsKeepEveryStatement) {
    SqliteConnection own;
    ASSERT_TRUE(own.open(SqliteConnectionString(file_), {}, {}));
    EXPECT_TRUE(own.execute(QStringLiteral("attach database '%1' as x").arg(other_))) << own.errorText().toStdString();
    EXPECT_EQ(own.openRecordset(QStringLiteral("select count(*) from x.t"))->valueAt(0, 0).toInt(), 2);
    EXPECT_TRUE(own.execute(QStringLiteral("insert into t values(3, 'c'); insert into t values(4, 'd')")));
    EXPECT_TRUE(own.openRecordset(QStringLiteral("select 1; select 2")));
}

// The refuseWrites text becomes the error's description. The CTE-led UPDATE and the REPLACE show
// that a write is caught whatever word opens the statement.
TEST_F(ServedSqliteTest, WritesAreRefusedWhenAskedOrWhenTheFileIsReadOnly) {
    SqliteServing reading;
    reading.refuseWrites = QStringLiteral("only reads here");
    auto c = served(reading);
    for (const char* write : {"insert into t values(3, 'c')", "delete from t", "create table u(x)",
                              "with w as (select 1) update t set name = 'x'", "replace into t values(1, 'z')"}) {
        SCOPED_TRACE(write);
        EXPECT_EQ(outcome(*c, QString::fromLatin1(write)), QString::number(SQLITE_AUTH) + QStringLiteral(" only reads here"));
    }
    EXPECT_EQ(outcome(*c, QStringLiteral("select * from t")), QString());

    SqliteServing readOnly;
    readOnly.readOnlyFile = true;
    // Reassigning c destroys the earlier served connection before the read-only one is used.
    c = served(readOnly);
    // With readOnlyFile, the refusal comes from the engine's own read-only error rather than from
    // a refuseWrites text; reads still succeed.
    EXPECT_TRUE(outcome(*c, QStringLiteral("delete from t")).contains(QStringLiteral("readonly"))) << outcome(*c, QStringLiteral("delete from t")).toStdString();
    EXPECT_EQ(c->openRecordset(QStringLiteral("select count(*) from t"))->valueAt(0, 0).toInt(), 2);

    // A served file is never made.
    SqliteConnection missing;
    missing.serve({});
    // A served open of a file that doesn't exist fails and, as the next line checks, does not
    // create it.
    EXPECT_FALSE(missing.open(SqliteConnectionString(dir_.filePath(QStringLiteral("missing.db3"))), {}, {}));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("missing.db3"))));
}

TEST_F(ServedSqliteTest, AValueOverTheBoundAndAStatementTooLongAreStopped) {
    SqliteServing limits;
    limits.maxValueBytes = 1000;
    limits.maxStatementBytes = 200;
    int asked = 0;
    std::chrono::steady_clock::time_point stopAt = std::chrono::steady_clock::time_point::max();
    // Counts each poll and asks to stop once the clock passes stopAt. stopAt starts at the
    // maximum, so nothing is stopped until it is set below. asked and stopAt are captured by
    // reference and declared before c, so they outlive it.
    limits.stop = [&] {
        ++asked;
        return std::chrono::steady_clock::now() >= stopAt;
    };
    auto c = served(limits);
    // A value of exactly maxValueBytes (1000) passes; 1001 is one over and gives SQLITE_TOOBIG.
    EXPECT_EQ(outcome(*c, QStringLiteral("select zeroblob(1000)")), QString());
    EXPECT_TRUE(outcome(*c, QStringLiteral("select zeroblob(1001)")).startsWith(QString::number(SQLITE_TOOBIG)));
    EXPECT_TRUE(outcome(*c, QStringLiteral("select randomblob(2000)")).startsWith(QString::number(SQLITE_TOOBIG)));
    // The text is "select '" (8 bytes), 300 x's and a closing quote: 309 bytes, over
    // maxStatementBytes of 200.
    EXPECT_FALSE(c->openRecordset(QStringLiteral("select '%1'").arg(QString(300, u'x'))));

    // The recursive CTE has no bound and never ends by itself, so only the stop callback, 200 ms
    // from now, can end it.
    stopAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(c->openRecordset(QStringLiteral("select count(*) from (with recursive r(x) as (select 1 union all select x + 1 from r)"
                                                 " select x from r)")));
    // The interrupt is the last error recorded, checked by its primary code.
    EXPECT_EQ(c->errors().back().nativeCode & 0xff, SQLITE_INTERRUPT);
    // A loose bound so a slow machine doesn't fail the test. asked above zero shows the engine did
    // poll stop.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_GT(asked, 0);
}
