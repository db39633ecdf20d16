#include "db/connection.h"
#include "db/recordset.h"
#include "db/run_history.h"
#include "db/sqlite_connection.h"
#include "foundation/startup.h"
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>

namespace {

TEST(RunHistoryMask, PasswordsGoAndTheLayoutStays) {
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {
        {"create user scott identified by tiger", "create user scott identified by **********"},
        {"CREATE USER a\r\n  IDENTIFIED  BY \"pa ss\" default tablespace users",
         "CREATE USER a\r\n  IDENTIFIED  BY ********** default tablespace users"},
        {"alter user a identified by new1 replace old1;", "alter user a identified by ********** replace **********;"},
        {"alter user a identified by values 'S:ABC'", "alter user a identified by values **********"},
        {"grant connect to b identified by pw", "grant connect to b identified by **********"},
        {"connect scott/tiger@orcl", "connect scott/**********@orcl"},
        {"select 1 from dual\r\nCONN sys/\"se cret\" as sysdba", "select 1 from dual\r\nCONN sys/********** as sysdba"},
        {"create user a IdEnTiFiEd by pw", "create user a IdEnTiFiEd by **********"},
        {"-- año\nconnect a/b", "-- año\nconnect a/**********"},
        {"create user \"ñu\" identified by pw", "create user \"ñu\" identified by **********"},
        // Nothing secret: unchanged, "order by" and division included.
        {"select a/b from t order by a", "select a/b from t order by a"},
        {"CONNECT demo as scott", "CONNECT demo as scott"},
        {"select identifie, con, n from identifie", "select identifie, con, n from identifie"},
        {"select 'Año' from t where a = 'i' or b = 'c'", "select 'Año' from t where a = 'i' or b = 'c'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskStatementSecrets(QString::fromUtf8(c.text)), QString::fromUtf8(c.stored)) << c.text;
}

TEST(RunHistoryMatch, WordsBecomePhrasesAndTheLastIsAPrefixWhileTyped) {
    const struct {
        const char* words;
        const char* match;
    } cases[] = {
        {"venclie", "\"venclie\"*"},
        {"select venclie ", "\"select\" \"venclie\""},
        {"rela_ven", "\"rela_ven\"*"},
        {"say \"hi\"", "\"say\" \"\"\"hi\"\"\"*"},
        {"= * ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HistoryMatchText(QString::fromUtf8(c.words)), QString::fromUtf8(c.match)) << c.words;
}

class RunHistoryStore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(open(db)); }
    bool open(std::unique_ptr<db::Connection>& c) {
        c = db::CreateSqliteConnection();
        return c->open(SqliteConnectionString(dir.filePath(QStringLiteral("local.db3"))), {}, {});
    }
    static StatementRun Run(const char* text, const char* server = "SQLITE:demo", long long rows = -1,
                            const char* error = nullptr) {
        StatementRun r;
        r.statement = QString::fromUtf8(text);
        r.server = QString::fromUtf8(server);
        r.user = QStringLiteral("scott");
        r.seconds = 0.25;
        r.rows = rows;
        r.failed = error != nullptr;
        r.error = error ? QString::fromUtf8(error) : QString();
        return r;
    }
    QStringList texts(const HistoryQuery& q) {
        QString error;
        QStringList out;
        for (const HistoryEntry& e : SearchHistory(*db, q, &error)) out << e.statement;
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return out;
    }
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> db;
};

TEST_F(RunHistoryStore, SearchesByWordsServerTaskErrorsAndDate) {
    long long task = 7;
    RunHistory history(*db, kDefaultHistoryLimit, [&] { return std::make_pair(task, QStringLiteral("Ventas")); });
    history.record(Run("select * from RELA_VENCLIE01", "SQLITE:demo", 3));
    history.record(Run("update clientes set año = 1", "SQLITE:demo", 2));
    task = 8;
    history.record(Run("select * from clientes", "SQLITE:other", 0));
    history.record(Run("select * from nope", "SQLITE:demo", -1, "no such table: nope"));
    ASSERT_TRUE(history.flush()) << history.errorText().toStdString();

    const auto q = [](const char* words) {
        HistoryQuery h;
        h.words = QString::fromUtf8(words);
        return h;
    };
    // Newest first; the word found inside an identifier and as a prefix while typed.
    EXPECT_EQ(texts(q("clientes ")), (QStringList{"select * from clientes", "update clientes set año = 1"}));
    EXPECT_EQ(texts(q("VENCLIE01")), QStringList{"select * from RELA_VENCLIE01"});
    EXPECT_EQ(texts(q("clien")).size(), 2);
    EXPECT_EQ(texts(q("ano")), QStringList{"update clientes set año = 1"});  // accents folded
    EXPECT_TRUE(texts(q("delete")).isEmpty());
    HistoryQuery h = q("select");
    h.server = QStringLiteral("SQLITE:demo");
    EXPECT_EQ(texts(h), (QStringList{"select * from nope", "select * from RELA_VENCLIE01"}));
    h = q("");
    h.taskId = 7;
    EXPECT_EQ(texts(h).size(), 2);
    h = q("");
    h.errorsOnly = true;
    const std::vector<HistoryEntry> errors = SearchHistory(*db, h);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error, QStringLiteral("no such table: nope"));
    EXPECT_EQ(errors[0].taskName, QStringLiteral("Ventas"));
    EXPECT_EQ(errors[0].taskId, 8);
    EXPECT_EQ(errors[0].user, QStringLiteral("scott"));
    EXPECT_DOUBLE_EQ(errors[0].milliseconds, 250.0);
    EXPECT_TRUE(errors[0].failed);
    h = q("");
    h.since = QDateTime::currentDateTime().addSecs(3600);
    EXPECT_TRUE(texts(h).isEmpty());
    h.since = QDateTime::currentDateTime().addSecs(-3600);
    h.until = QDateTime::currentDateTime().addSecs(3600);
    EXPECT_EQ(texts(h).size(), 4);
    // Rows: a count of 0 is kept apart from no count at all.
    const std::vector<HistoryEntry> all = SearchHistory(*db, q(""));
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].rows, -1);
    EXPECT_EQ(all[1].rows, 0);
    EXPECT_FALSE(all[1].failed);
}

TEST_F(RunHistoryStore, KeepsTheNewestUpToTheLimitAndSurvivesReopening) {
    {
        RunHistory history(*db, 3);
        for (int i = 1; i <= 5; ++i) history.record(Run(QStringLiteral("select %1 from dual").arg(i).toUtf8().constData()));
        ASSERT_TRUE(history.flush());
        history.record(Run("select 6 from dual"));
    }  // the last one is written when the history goes
    db->close();
    ASSERT_TRUE(open(db));
    HistoryQuery all;
    EXPECT_EQ(texts(all), (QStringList{"select 6 from dual", "select 5 from dual", "select 4 from dual"}));
    // The index forgot the dropped ones too.
    all.words = QStringLiteral("dual");
    EXPECT_EQ(texts(all).size(), 3);
    all.words = QStringLiteral("1 ");
    EXPECT_TRUE(texts(all).isEmpty());
}

// The history is a log written at every run: its commits wait for no disk (write-ahead log,
// synchronous NORMAL), and its tables come in one transaction, whole or not at all.
TEST_F(RunHistoryStore, TheStoreIsAWriteAheadLogMadeInOneTransaction) {
    const auto journal = [](db::Connection& c) {
        auto rs = c.openRecordset(QStringLiteral("pragma journal_mode"));
        return rs && !rs->eof() ? rs->value(0).toString().toLower() : QString();
    };
    ASSERT_TRUE(CreateHistoryTables(*db)) << db->errorText().toStdString();
    EXPECT_EQ(journal(*db), QStringLiteral("wal"));
    {
        RunHistory history(*db);
        history.record(Run("select 1 from dual"));
        ASSERT_TRUE(history.flush()) << history.errorText().toStdString();
    }
    // Another connection (the History window's search) reads what was written.
    std::unique_ptr<db::Connection> reader;
    ASSERT_TRUE(open(reader));
    EXPECT_EQ(journal(*reader), QStringLiteral("wal"));
    EXPECT_EQ(SearchHistory(*reader, HistoryQuery{}).size(), 1u);

    // A name already taken by something else: nothing of the schema is left half made.
    QTemporaryDir other;
    auto taken = db::CreateSqliteConnection();
    ASSERT_TRUE(taken->open(SqliteConnectionString(other.filePath(QStringLiteral("local.db3"))), {}, {}));
    ASSERT_TRUE(taken->execute(QStringLiteral("create table run_history_fecha(x)")));
    EXPECT_FALSE(CreateHistoryTables(*taken));
    EXPECT_TRUE(taken->errorText().contains(QStringLiteral("run_history_fecha"))) << taken->errorText().toStdString();
    auto rs = taken->openRecordset(QStringLiteral("select count(*) from sqlite_master where name like 'run_history%'"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(0).toInt(), 1);  // the table that was there before
    EXPECT_FALSE(taken->inTransaction());

    // Inside a transaction someone else holds, the tables are made all the same.
    QTemporaryDir third;
    auto busy = db::CreateSqliteConnection();
    ASSERT_TRUE(busy->open(SqliteConnectionString(third.filePath(QStringLiteral("local.db3"))), {}, {}));
    ASSERT_TRUE(busy->beginTransaction());
    EXPECT_TRUE(CreateHistoryTables(*busy)) << busy->errorText().toStdString();
    EXPECT_TRUE(busy->commit());
}

// Every column of every run as it was recorded, in a batch long enough to be written in inserts
// of every size: nothing of one run is left over in the next (its rows, its error, its texts).
TEST_F(RunHistoryStore, EveryColumnOfEveryRunIsStoredAsRecorded) {
    const int count = 163;
    QStringList want;
    {
        int asked = 0;
        RunHistory history(*db, kDefaultHistoryLimit, [&asked] {
            ++asked;
            return asked % 4 == 0 ? std::make_pair(0LL, QString()) : std::make_pair(asked * 3LL, QStringLiteral("Pedidos %1").arg(asked));
        });
        for (int i = 1; i <= count; ++i) {
            StatementRun r;
            r.statement = i % 13 == 0 ? QStringLiteral("select 'año %1' from dual").arg(i) : QStringLiteral("select %1 from dual").arg(i);
            r.server = i % 11 == 0 ? QString() : QStringLiteral("SQLITE:s%1").arg(i % 3);
            r.user = i % 2 ? QStringLiteral("scott") : QStringLiteral("");
            r.seconds = i / 8.0;
            r.rows = i % 5 == 0 ? -1 : i * 10;
            r.failed = i % 7 == 0;
            r.error = r.failed && i % 14 != 0 ? QStringLiteral("ORA-%1: it failed").arg(i) : QString();
            history.recordAt(r, QDateTime(QDate(2026, 12, 14), QTime(10, 0)).toMSecsSinceEpoch() + i);
            // A null text is written as an empty one, a failure without a message as "Error".
            const QString task = i % 4 == 0 ? QStringLiteral("integer:0|text:") : QStringLiteral("integer:%1|text:Pedidos %2").arg(i * 3).arg(i);
            want << QStringLiteral("%1|text:%2|text:%3|%4|real:%5|%6|%7")
                        .arg(r.statement, r.server, r.user, task, QString::number(i * 125))
                        .arg(r.rows < 0 ? QStringLiteral("null:") : QStringLiteral("integer:%1").arg(r.rows))
                        .arg(!r.failed ? QStringLiteral("null:") : QStringLiteral("text:") + (r.error.isEmpty() ? QStringLiteral("Error") : r.error));
        }
        ASSERT_TRUE(history.flush()) << history.errorText().toStdString();
    }
    auto rs = db->openRecordset(QStringLiteral(
        "select statement || '|' || typeof(server) || ':' || coalesce(server, '') || '|' || typeof(username) || ':' || "
        "coalesce(username, '') || '|' || typeof(taskid) || ':' || coalesce(taskid, '') || '|' || typeof(taskname) || ':' || "
        "coalesce(taskname, '') || '|' || typeof(ms) || ':' || coalesce(cast(ms as integer), '') || '|' || typeof(rows) || "
        "':' || coalesce(rows, '') || '|' || typeof(error) || ':' || coalesce(error, ''), fecha from run_history order by id"));
    ASSERT_TRUE(rs) << db->errorText().toStdString();
    ASSERT_EQ(rs->recordCount(), count);
    for (qint64 r = 0; r < count; ++r) {
        EXPECT_EQ(rs->valueAt(r, 0).toString(), want[r]);
        EXPECT_EQ(rs->valueAt(r, 1).toString(), QStringLiteral("2026-12-14 10:00:00.%1").arg(r + 1, 3, 10, QLatin1Char('0')));
    }
}

// The time of a run is written as local time to the millisecond, padded, whatever the date.
TEST_F(RunHistoryStore, KeepsTheTimeOfEachRunToTheMillisecond) {
    const QDateTime times[] = {
        QDateTime(QDate(2026, 12, 14), QTime(4, 5, 6, 7)),
        QDateTime(QDate(1999, 1, 2), QTime(23, 59, 59, 999)),
        QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0, 0)),
        QDateTime(QDate(987, 7, 8), QTime(12, 30, 0, 50)),
    };
    {
        RunHistory history(*db);
        for (const QDateTime& t : times) history.recordAt(Run("select 1"), t.toMSecsSinceEpoch());
    }
    HistoryQuery all;
    const std::vector<HistoryEntry> found = SearchHistory(*db, all);
    ASSERT_EQ(found.size(), std::size(times));
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].when, times[std::size(times) - 1 - i]) << i;
}

TEST_F(RunHistoryStore, TellsWhenItCannotWrite) {
    RunHistory history(*db);
    int told = 0;
    history.onPending([&] { ++told; });
    history.record(Run("select 1"));
    history.record(Run("select 2"));
    EXPECT_EQ(told, 1);  // once per batch, not per run
    db->close();
    EXPECT_FALSE(history.flush());
    EXPECT_FALSE(history.errorText().isEmpty());
    EXPECT_EQ(history.queued(), 0u);
}

TEST_F(RunHistoryStore, StoresTheStatementWithoutTheRunLinesWrittenBelowIt) {
    {
        RunHistory history(*db);
        history.record(Run("insert into t values(1, '--Run #9 stays')\r\n--Run #1 @SQLITE:demo 2026-12-12 10:00:00 - 1 row(s)\r\n"
                           "--Run #2 @SQLITE:demo 2026-12-13 10:00:00 - 1 row(s)\r\n"));
        history.record(Run("select 1\n  --Run #3 @s 2026-12-13 10:00:00 - OK\nfrom dual"));
    }
    EXPECT_EQ(texts(HistoryQuery{}), (QStringList{"select 1\nfrom dual", "insert into t values(1, '--Run #9 stays')"}));
}

TEST_F(RunHistoryStore, AHistoryWritingOnItsOwnThreadKeepsEveryRunInOrderAndTellsAFailure) {
    std::unique_ptr<db::Connection> own;
    ASSERT_TRUE(open(own));
    {
        BackgroundRunHistory history(std::move(own), 1000);
        for (int i = 1; i <= 1200; ++i) history.record(Run(QStringLiteral("select %1 from dual").arg(i).toUtf8().constData()));
        EXPECT_TRUE(history.flush());
        HistoryQuery newest;
        newest.limit = 2000;
        const QStringList written = texts(newest);  // read while the writer's thread still lives
        ASSERT_EQ(written.size(), 1000);
        EXPECT_EQ(written.front(), "select 1200 from dual");
        EXPECT_EQ(written.back(), "select 201 from dual");
        history.record(Run("select 'last' from dual"));
    }  // the last one is written when the history goes
    HistoryQuery q;
    q.words = QStringLiteral("last");
    EXPECT_EQ(texts(q), QStringList{"select 'last' from dual"});

    // A file whose run_history is not a table takes no run: the failure is told, not swallowed.
    QTemporaryDir other;
    auto broken = db::CreateSqliteConnection();
    ASSERT_TRUE(broken->open(SqliteConnectionString(other.filePath(QStringLiteral("local.db3"))), {}, {}));
    ASSERT_TRUE(broken->execute(QStringLiteral("create view run_history as select 1 as id")));
    BackgroundRunHistory history(std::move(broken));
    history.record(Run("select 1 from dual"));
    EXPECT_FALSE(history.flush());
    EXPECT_FALSE(history.errorText().isEmpty());
}

// The store opened on the writer's thread: one it cannot get fails every flush with the reason,
// also when nothing was recorded, and the runs recorded meanwhile go nowhere.
TEST_F(RunHistoryStore, AStoreThatCannotBeOpenedFailsEveryFlush) {
    for (int runs : {0, 3}) {
        BackgroundRunHistory history([](QString* error) -> std::unique_ptr<db::Connection> {
            *error = QStringLiteral("unable to open database file");
            return nullptr;
        });
        for (int i = 0; i < runs; ++i) history.record(Run("select 1 from dual"));
        EXPECT_FALSE(history.flush()) << runs;
        EXPECT_FALSE(history.opened());
        EXPECT_EQ(history.errorText(), QStringLiteral("unable to open database file"));
    }
    // Opened there, the runs are written as with a connection given.
    const QString file = dir.filePath(QStringLiteral("local.db3"));
    {
        BackgroundRunHistory history([file](QString* error) -> std::unique_ptr<db::Connection> {
            auto c = db::CreateLocalDatabaseConnection();
            if (c->open(SqliteConnectionString(file), {}, {}) && CreateHistoryTables(*c)) return c;
            *error = c->errorText();
            return nullptr;
        });
        history.record(Run("select 'opened' from dual"));
        EXPECT_TRUE(history.flush()) << history.errorText().toStdString();
        EXPECT_TRUE(history.opened());
    }
    EXPECT_EQ(texts(HistoryQuery{}), QStringList{"select 'opened' from dual"});
}

// A program that ends asks for what it recorded: the writer stops gathering and writes at once.
TEST_F(RunHistoryStore, FlushWritesAtOnceInsteadOfGathering) {
    std::unique_ptr<db::Connection> own;
    ASSERT_TRUE(open(own));
    BackgroundRunHistory history(std::move(own), 1000, std::chrono::minutes(2));
    history.record(Run("select 'ends' from dual"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(history.flush()) << history.errorText().toStdString();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));  // not the two minutes
    EXPECT_EQ(texts(HistoryQuery{}), QStringList{"select 'ends' from dual"});
}

TEST_F(RunHistoryStore, StoresNoPassword) {
    {
        RunHistory history(*db);
        history.record(Run("create user x identified by s3cret"));
    }
    HistoryQuery q;
    q.words = QStringLiteral("s3cret");
    EXPECT_TRUE(texts(q).isEmpty());
    EXPECT_EQ(texts(HistoryQuery{}), QStringList{"create user x identified by **********"});
}

// The full-text index is fed at search time, up to a mark: what it holds must match the table
// exactly whatever happens in between (a 'delete' of a run it never held corrupts it).
class RunHistoryIndex : public RunHistoryStore {
protected:
    // The index checked against the table itself, once a search brought it up to date.
    bool indexWhole() {
        words("any");
        const bool ok = db->execute(
            QStringLiteral("insert into run_history_fts(run_history_fts, rank) values ('integrity-check', 1)"));
        EXPECT_TRUE(ok) << db->errorText().toStdString();
        return ok;
    }
    long long scalar(const char* sql) {
        auto rs = db->openRecordset(QString::fromUtf8(sql));
        EXPECT_TRUE(rs && !rs->eof()) << sql << ": " << db->errorText().toStdString();
        return rs && !rs->eof() ? rs->value(0).toLongLong() : -1;
    }
    QStringList words(const char* text) {
        HistoryQuery q;
        q.words = QString::fromUtf8(text);
        q.limit = 100000;
        return texts(q);
    }
    void record(RunHistory& history, int from, int to, const char* word = "dual") {
        for (int i = from; i <= to; ++i)
            history.record(Run(QStringLiteral("select %1 from %2").arg(i).arg(QString::fromUtf8(word)).toUtf8().constData()));
        ASSERT_TRUE(history.flush()) << history.errorText().toStdString();
    }
};

TEST_F(RunHistoryIndex, RunsAreIndexedWhenSearchedAndTheIndexForgetsOnlyWhatItHeld) {
    RunHistory history(*db, 5);
    // Written but never searched: the trim drops runs the index never held.
    record(history, 1, 8);
    EXPECT_EQ(scalar("select count(*) from run_history_fts where run_history_fts match 'dual'"), 0);
    EXPECT_EQ(words("dual").size(), 5);
    EXPECT_EQ(words("3 ").size(), 0);
    EXPECT_EQ(words("8 "), QStringList{"select 8 from dual"});
    indexWhole();
    // Indexed runs dropped by the trim leave the index with them; newer runs join it.
    record(history, 9, 11, "tabla");
    indexWhole();
    EXPECT_EQ(words("dual"), (QStringList{"select 8 from dual", "select 7 from dual"}));
    EXPECT_EQ(words("tabla").size(), 3);
    indexWhole();
    // The newest runs deleted (ids are reused then): the mark comes down with them, and the
    // runs that take the freed ids are found.
    ASSERT_TRUE(db->execute(QStringLiteral("delete from run_history where id > 8")));
    EXPECT_EQ(scalar("select indexed from run_history_state"), 8);
    indexWhole();
    ASSERT_TRUE(db->execute(QStringLiteral("delete from run_history")));
    EXPECT_EQ(scalar("select indexed from run_history_state"), 0);
    record(history, 1, 2, "vuelta");
    EXPECT_EQ(words("vuelta"), (QStringList{"select 2 from vuelta", "select 1 from vuelta"}));
    EXPECT_TRUE(words("dual").isEmpty());
    indexWhole();
}

// A local.db3 written by the version that indexed at every insert (by trigger) is brought up to
// date in one transaction and searches as before; the new runs join it.
TEST_F(RunHistoryIndex, AFileIndexedByTheOlderTriggerSearchesAsBefore) {
    const char* const older[] = {
        "pragma journal_mode = wal",
        "create table if not exists run_history(id integer primary key, fecha text not null, server text, "
        "username text, taskid integer, taskname text, ms real, rows integer, error text, statement text not null)",
        "create virtual table if not exists run_history_fts using fts5(statement, content='run_history', content_rowid='id')",
        "create trigger if not exists run_history_ai after insert on run_history begin "
        "insert into run_history_fts(rowid, statement) values (new.id, new.statement); end",
        "create trigger if not exists run_history_ad after delete on run_history begin "
        "insert into run_history_fts(run_history_fts, rowid, statement) values ('delete', old.id, old.statement); end",
        "create index if not exists run_history_server on run_history(server, id)",
        "create index if not exists run_history_fecha on run_history(fecha)",
        "create index if not exists run_history_errors on run_history(id) where error is not null",
        "insert into run_history(fecha, statement, server) values ('2026-12-01 10:00:00.000', 'select * from clientes', 'SQLITE:a'), "
        "('2026-12-02 10:00:00.000', 'update clientes set año = 1', 'SQLITE:a'), "
        "('2026-12-03 10:00:00.000', 'select 1 from dual', 'SQLITE:b')",
    };
    for (const char* sql : older) ASSERT_TRUE(db->execute(QString::fromUtf8(sql))) << sql << db->errorText().toStdString();
    db->close();
    ASSERT_TRUE(open(db));
    EXPECT_EQ(words("clientes"), (QStringList{"update clientes set año = 1", "select * from clientes"}));
    EXPECT_EQ(words("ano"), QStringList{"update clientes set año = 1"});
    EXPECT_EQ(scalar("select count(*) from sqlite_master where name = 'run_history_ai'"), 0);
    EXPECT_EQ(scalar("select indexed from run_history_state"), 3);
    indexWhole();  // nothing indexed twice
    {
        RunHistory history(*db, 3);
        history.record(Run("select nombre from clientes"));
    }  // the oldest, indexed by the trigger, is dropped
    EXPECT_EQ(words("clientes"), (QStringList{"select nombre from clientes", "update clientes set año = 1"}));
    indexWhole();

    // The older version writing to the file again (its trigger back): the index is made again.
    ASSERT_TRUE(db->execute(QString::fromUtf8(older[3])));
    ASSERT_TRUE(db->execute(QStringLiteral("insert into run_history(fecha, statement) values ('2026-12-05 10:00:00.000', 'select 2 from clientes')")));
    EXPECT_EQ(words("clientes").size(), 3);
    EXPECT_EQ(scalar("select count(*) from sqlite_master where name = 'run_history_ai'"), 0);
    indexWhole();
}

// local.db3's write-ahead log stays when its connection closes (no wait for the disk at the end
// of a run); every run is there for the next connection, and for one open all the while (the
// program's windows and kelvora-sql share the file). A user's database keeps the library's way.
TEST_F(RunHistoryIndex, RunsWrittenWithoutCopyingTheLogBackAreSeenByEveryConnection) {
    const QString file = dir.filePath(QStringLiteral("local.db3"));
    db = db::CreateLocalDatabaseConnection();  // the program's windows
    ASSERT_TRUE(db->open(SqliteConnectionString(file), {}, {}));
    ASSERT_TRUE(CreateHistoryTables(*db));
    for (int run = 0; run < 2; ++run) {  // two kelvora-sql runs, one after the other
        auto own = db::CreateLocalDatabaseConnection();
        ASSERT_TRUE(own->open(SqliteConnectionString(file), {}, {}));
        BackgroundRunHistory history(std::move(own));
        for (int i = 1; i <= 300; ++i)
            history.record(Run(QStringLiteral("select %1 from vez%2").arg(i).arg(run).toUtf8().constData()));
        ASSERT_TRUE(history.flush()) << history.errorText().toStdString();
    }
    EXPECT_EQ(words("vez0").size(), 300);
    EXPECT_EQ(words("vez1").size(), 300);
    {
        RunHistory windows(*db);
        windows.record(Run("select 'window' from dual"));
    }
    db->close();
    ASSERT_GT(QFileInfo(file + QStringLiteral("-wal")).size(), 0);  // left for the next one
    ASSERT_TRUE(open(db));
    EXPECT_EQ(words("vez0").size(), 300);
    EXPECT_EQ(words("window"), QStringList{"select 'window' from dual"});
    EXPECT_EQ(scalar("select count(*) from run_history"), 601);
    indexWhole();
    db->close();  // an ordinary connection, the last one: copied back as before
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
}

}  // namespace
