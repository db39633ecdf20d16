// The completion cache on a SQLite file and on the scripted Oracle server: read in the
// background, kept in local.db3 across runs, read again after DDL, one object added on demand,
// and the user's statements never held up by a read.
#include "db/current_connection.h"
#include "db/recordset.h"
#include "db/scripted_connection.h"
#include "db/session.h"
#include "db/session_settings.h"
#include "dictionary/completion_cache.h"
#include "dictionary/completion_store.h"
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "foundation/startup.h"
#include "tests/dictionary/dictionary_rows.h"
#include "tests/test_support.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <thread>

using namespace db;

namespace {

// Generous: the reads take milliseconds; a loaded machine may take far longer.
constexpr int kWaitMs = 20000;

// WaitFor pumps Qt events for up to 20 ms between checks, so signals sent from the background read
// reach this thread. It returns false once ms have passed without done() holding, and true at once
// if done() already holds.
template <typename Predicate>
bool WaitFor(Predicate done, int ms = kWaitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A null snapshot counts as not having the table. The name is looked up with no owner, and the
// tests pass it in either case.
bool HasTable(const std::shared_ptr<const CompletionDictionary>& d, const char* name) {
    return d && d->find({}, QString::fromUtf8(name));
}

// local.db3 is where the cache keeps dictionaries between runs. shop.db3 is the user's file, and
// its one table is made by a connection that is closed before the program's own connection opens.
class CompletionCacheSqlite : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        local_ = CreateSqliteConnection();
        ASSERT_TRUE(local_->open(SqliteConnectionString(dataPath(QStringLiteral("local.db3"))), {}, {}));
        // App().localDb points at local_. TearDown resets the cache first, before clearing that
        // pointer and closing the connection.
        App().localDb = local_.get();
        file_ = dataPath(QStringLiteral("shop.db3"));
        auto setup = CreateSqliteConnection();
        ASSERT_TRUE(setup->open(SqliteConnectionString(file_), {}, {}));
        ASSERT_TRUE(setup->execute(QStringLiteral("create table clientes(id integer primary key, nombre varchar(40))")));
        setup->close();
        connect();
    }
    void TearDown() override {
        App().completion.reset();
        Disconnect();
        App().localDb = nullptr;
        local_->close();
        DataFolderTest::TearDown();
    }
    // Connected as the program connects to a SQLite file: its statements inside a transaction.
    void connect() {
        ConnectionRecord& cc = CurrentConnection();
        cc.connectionString = SqliteConnectionString(file_);
        cc.connection = CreateSqliteConnection();
        ASSERT_TRUE(cc.connection->open(cc.connectionString, {}, {}));
        cc.explicitTransactions = true;
        cc.engine = ServerEngine::Sqlite;
        // StartTransaction leaves the user's connection inside a transaction, as the program runs
        // it, while the cache reads.
        ChooseDialect(cc);
        cc.server = QStringLiteral("SQLITE:");  // as the program names every SQLite file
        cc.user = QStringLiteral("demo");
        cc.descriptor = QStringLiteral("SQLITE;") + cc.server + QStringLiteral(";demo;");
        cc.connected = true;
        StartTransaction();
    }
    // The snapshot once a read has published one that satisfies done.
    std::shared_ptr<const CompletionDictionary> readUntil(const std::function<bool(const CompletionDictionary&)>& done) {
        std::shared_ptr<const CompletionDictionary> d;
        WaitFor([&] {
            d = Completions().current();
            return d && done(*d);
        });
        return d;
    }
    void run(const QString& sql) { ASSERT_TRUE(CurrentConnection().connection->execute(sql)) << qPrintable(CurrentConnection().connection->errorText()); }

    std::unique_ptr<Connection> local_;
    QString file_;
};

// The first call only starts a read. The first updated signal marks the published snapshot, whose
// column 1, nombre, keeps its declared type text.
TEST_F(CompletionCacheSqlite, NothingAtFirstThenTheReadIsPublishedAndKeptInLocalDb) {
    int updates = 0;
    QObject::connect(&Completions(), &CompletionCache::updated, [&] { ++updates; });
    EXPECT_EQ(Completions().current(), nullptr) << "the first call never waits for the server";
    ASSERT_TRUE(WaitFor([&] { return updates > 0; }));
    const auto d = Completions().current();
    ASSERT_TRUE(HasTable(d, "CLIENTES"));
    ASSERT_TRUE(d->columnsOf({}, QStringLiteral("clientes")));
    EXPECT_EQ(d->columnsOf({}, QStringLiteral("clientes"))->at(1).type, QStringLiteral("varchar(40)"));
    // Storing in local.db3 is checked with its own wait. The store is looked up by connection
    // string and user.
    EXPECT_TRUE(WaitFor([&] { return HasTable(LoadCompletionDictionary(*local_, CurrentConnection().connectionString, QStringLiteral("demo")), "clientes"); }));
    EXPECT_EQ(Completions().lastError(), QString());
}

TEST_F(CompletionCacheSqlite, ANewRunHasTheKeptCopyAtOnce) {
    Completions().current();
    ASSERT_TRUE(WaitFor([&] { return HasTable(LoadCompletionDictionary(*local_, CurrentConnection().connectionString, QStringLiteral("demo")), "clientes"); }));
    App().completion.reset();  // the program ends; the next one starts on the same local.db3
    // Completions() after the reset gives a new cache, which must return the copy kept in
    // local.db3 on its first call.
    const auto kept = Completions().current();
    ASSERT_TRUE(HasTable(kept, "clientes")) << "no wait on the first call of the new run";
    ASSERT_TRUE(kept->columnsOf({}, QStringLiteral("clientes")));

    // Another user of the same server has a dictionary of their own; so has another file.
    CurrentConnection().user = QStringLiteral("other");
    // The kept copy is found only for the same user and connection string; changing either one
    // gives null.
    EXPECT_EQ(Completions().current(), nullptr);
    CurrentConnection().user = QStringLiteral("demo");
    CurrentConnection().connectionString = SqliteConnectionString(dataPath(QStringLiteral("other.db3")));
    EXPECT_EQ(Completions().current(), nullptr);
}

TEST_F(CompletionCacheSqlite, DdlRunFromTheProgramIsReadOnceCommitted) {
    ASSERT_TRUE(HasTable(readUntil([](const CompletionDictionary& d) { return d.objectCount() > 0; }), "clientes"));
    CompletionDdlWatch watch;
    App().statementObservers.push_back(&watch);
    const QString ddl = QStringLiteral("create table pedidos(id integer, id_cliente integer)");
    run(ddl);
    // The DDL is reported through RecordRun, where the watch registered in statementObservers sees
    // it. The new table and both its columns must appear in a snapshot published after the COMMIT.
    RecordRun(StatementRun{ddl, CurrentConnection().server, CurrentConnection().user, 0.01, -1, false, {}});
    run(QStringLiteral("COMMIT"));
    const auto d = readUntil([](const CompletionDictionary& d) { return d.find({}, QStringLiteral("pedidos")) != nullptr; });
    ASSERT_TRUE(HasTable(d, "pedidos"));
    ASSERT_TRUE(d->columnsOf({}, QStringLiteral("pedidos")));
    EXPECT_EQ(d->columnsOf({}, QStringLiteral("pedidos"))->size(), 2u);
}

TEST_F(CompletionCacheSqlite, WantAddsATablesColumnsToANewSnapshot) {
    const auto first = readUntil([](const CompletionDictionary& d) { return d.objectCount() > 0; });
    ASSERT_TRUE(first);
    // Made by another program: nothing here knows of it until asked.
    auto other = CreateSqliteConnection();
    ASSERT_TRUE(other->open(SqliteConnectionString(file_), {}, {}));
    ASSERT_TRUE(other->execute(QStringLiteral("create table later(a text, b blob)")));
    other->close();
    // want reads just this table's columns and publishes them in a new snapshot. The pointer held
    // in first is checked to stay unchanged.
    Completions().want({}, QStringLiteral("later"));
    const auto d = readUntil([](const CompletionDictionary& d) { return d.columnsOf({}, QStringLiteral("later")) != nullptr; });
    ASSERT_TRUE(d);
    EXPECT_EQ(d->columnsOf({}, QStringLiteral("later"))->size(), 2u);
    EXPECT_EQ(first->columnsOf({}, QStringLiteral("later")), nullptr) << "a snapshot handed out never changes";
}

TEST_F(CompletionCacheSqlite, TheUsersStatementsRunWhileTheDictionaryIsRead) {
    {
        auto setup = CreateSqliteConnection();
        ASSERT_TRUE(setup->open(SqliteConnectionString(file_), {}, {}));
        ASSERT_TRUE(setup->execute(QStringLiteral("begin")));
        // 1500 tables of five columns each make the read long enough to overlap the loop below.
        for (int t = 0; t < 1500; ++t)
            ASSERT_TRUE(setup->execute(QStringLiteral("create table t%1(a int, b text, c real, d blob, e numeric(10,2))").arg(t)));
        ASSERT_TRUE(setup->execute(QStringLiteral("commit")));
    }
    std::atomic<bool> published{false};
    QObject::connect(&Completions(), &CompletionCache::updated, [&] { published = true; });
    EXPECT_EQ(Completions().current(), nullptr);
    int ran = 0;
    // The loop runs at least 20 times and goes on until a snapshot is published or the read
    // reports an error. Each turn inserts, queries, commits and begins again on the user's
    // connection.
    for (; ran < 20 || (!published && Completions().lastError().isEmpty()); ++ran) {
        run(QStringLiteral("insert into clientes(nombre) values ('n%1')").arg(ran));
        auto rs = CurrentConnection().connection->openRecordset(QStringLiteral("select count(*) from clientes"));
        ASSERT_TRUE(rs) << qPrintable(CurrentConnection().connection->errorText());
        run(QStringLiteral("COMMIT"));
        run(QStringLiteral("BEGIN TRANSACTION"));
        // A user's pace, however quick: between statements the file is free a moment.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // This guard stops the test if the read never finishes instead of spinning forever.
        ASSERT_LT(ran, 100000) << "the read never ended";
    }
    ASSERT_EQ(Completions().lastError(), QString());
    ASSERT_TRUE(Completions().current());
    // 1501 is the 1500 tables made above plus clientes.
    EXPECT_EQ(Completions().current()->objectCount(), 1501u);
}

TEST_F(CompletionCacheSqlite, AReadGivesWayToAWriterHoldingTheFileAndTriesAgain) {
    auto writer = CreateSqliteConnection();
    ASSERT_TRUE(writer->open(SqliteConnectionString(file_), {}, {}));
    // The exclusive transaction holds the file, so the background read started next finds it
    // locked.
    ASSERT_TRUE(writer->execute(QStringLiteral("begin exclusive")));
    ASSERT_TRUE(writer->execute(QStringLiteral("create table during(a int)")));
    EXPECT_EQ(Completions().current(), nullptr);
    // Longer than the file's busy timeout: the first attempt fails on the lock.
    WaitFor([] { return false; }, 1600);
    ASSERT_TRUE(writer->execute(QStringLiteral("commit")));
    // After the commit, a later attempt must see the table made during the lock, and the failed
    // attempt must leave no error behind.
    EXPECT_TRUE(HasTable(readUntil([](const CompletionDictionary& d) { return d.objectCount() > 0; }), "during"));
    EXPECT_EQ(Completions().lastError(), QString());
}

// With a remote connection or no connection, current() stays null, and refresh and want start
// nothing and set no error.
TEST_F(CompletionCacheSqlite, NothingIsReadWithoutALocalConnection) {
    CurrentConnection().remote = true;
    EXPECT_EQ(Completions().current(), nullptr);
    CurrentConnection().remote = false;
    CurrentConnection().connected = false;
    EXPECT_EQ(Completions().current(), nullptr);
    Completions().refresh();
    Completions().want({}, QStringLiteral("clientes"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Completions().lastError(), QString());
}

TEST_F(CompletionCacheSqlite, AFailedReadIsToldAndNotRetriedUntilRefresh) {
    // The folder does not exist, so the read fails. current() must then stay null without starting
    // another read.
    CurrentConnection().connectionString = QStringLiteral("Database=") + dataPath(QStringLiteral("no/such/folder/x.db3"));
    EXPECT_EQ(Completions().current(), nullptr);
    ASSERT_TRUE(WaitFor([] { return !Completions().lastError().isEmpty(); }));
    EXPECT_EQ(Completions().current(), nullptr);
    // Put right, the command reads again.
    CurrentConnection().connectionString = SqliteConnectionString(file_);
    Completions().refresh();
    EXPECT_TRUE(HasTable(readUntil([](const CompletionDictionary& d) { return d.objectCount() > 0; }), "clientes"));
    EXPECT_EQ(Completions().lastError(), QString());
}

// A scripted server whose queries wait while the gate is shut: a read held in the middle.
class GatedConnection : public ScriptedConnection {
public:
    // The gate and counter are the fixture's own atomics, held by reference. Each query that
    // arrives while the gate is shut adds one to held_ and sleeps in 2 ms steps until the gate
    // opens.
    GatedConnection(std::atomic<bool>& open, std::atomic<int>& held) : open_(open), held_(held) {}
    std::unique_ptr<Recordset> openRecordset(const QString& sql, const RecordsetOptions& options = {}) override {
        if (!open_) {
            ++held_;
            while (!open_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return ScriptedConnection::openRecordset(sql, options);
    }

private:
    std::atomic<bool>& open_;
    std::atomic<int>& held_;  // queries that waited at the gate
};

// Oracle through the scripted server: the worker's connection is made by the session's factory.
class CompletionCacheOracle : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // Each connection made raises made_ and lists EMP plus T<made_>, so a snapshot shows which
        // read made it: the first read gives T1. Every column query answers with one NUMBER column
        // of precision 10 and scale 0.
        CurrentSessionSettings().createConnection = [this]() -> std::unique_ptr<Connection> {
            ++made_;
            auto s = std::make_unique<GatedConnection>(gate_, held_);
            s->answerQuery(QStringLiteral("select user from dual"), Rows({{"USER", Type::VarChar}}, {{"SCOTT"}}));
            s->answerQuery(QRegularExpression(QStringLiteral("select owner, object_name, object_type from DBA_objects .*")),
                           Rows({{"OWNER", Type::VarChar}, {"OBJECT_NAME", Type::VarChar}, {"OBJECT_TYPE", Type::VarChar}},
                                {{"SCOTT", "EMP", "TABLE"}, {"SCOTT", QStringLiteral("T%1").arg(made_.load()), "TABLE"}}));
            s->answerQuery(QRegularExpression(QStringLiteral(".* from DBA_tab_columns where owner = \\? and table_name = \\? .*")),
                           Rows({{"TABLE_NAME", Type::VarChar}, {"COLUMN_NAME", Type::VarChar}, {"DATA_TYPE", Type::VarChar},
                                 {"DATA_LENGTH", Type::Numeric}, {"DATA_PRECISION", Type::Numeric}, {"DATA_SCALE", Type::Numeric},
                                 {"CHAR_LENGTH", Type::Numeric}, {"CHAR_USED", Type::VarChar}},
                                {{"CLIENTES", "ID", "NUMBER", 22, 10, 0, 0, QVariant()}}));
            return s;
        };
        ConnectionRecord& cc = CurrentConnection();
        // This connection for the user has no scripted answers. Only connections from the factory
        // answer queries.
        cc.connection = std::make_unique<ScriptedConnection>();
        cc.connectionString = QStringLiteral("DRIVER={Oracle};DBQ=ORCL;");
        cc.engine = ServerEngine::Oracle;
        ChooseDialect(cc);
        cc.server = QStringLiteral("ORCL");
        cc.user = QStringLiteral("scott");
        cc.descriptor = QStringLiteral("MSDAORA.1;ORCL;scott;x");
        cc.connected = true;
    }
    void TearDown() override {
        App().completion.reset();
        DataFolderTest::TearDown();
    }
    std::atomic<int> made_{0};
    std::atomic<bool> gate_{true};
    std::atomic<int> held_{0};
};

// The first read gives updates 1 and made_ 1. Shutting the gate holds the second read, started by
// the DDL. The drop, the package compile and the refresh that arrive meanwhile must merge into one
// more read, for made_ 3 and updates 3. The 200 ms wait then confirms that no fourth read follows.
TEST_F(CompletionCacheOracle, DdlRefreshesAtOnceAndRequestsMeanwhileJoinTheWaitingRead) {
    int updates = 0;
    QObject::connect(&Completions(), &CompletionCache::updated, [&] { ++updates; });
    EXPECT_EQ(Completions().current(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return updates == 1; }));
    EXPECT_TRUE(HasTable(Completions().current(), "T1"));

    // Oracle commits DDL itself: no commit is waited for. While one read runs, every request
    // joins the one read that waits for it.
    gate_ = false;
    // The DDL is still recognised behind a leading comment.
    Completions().statementRan(QStringLiteral("/* new */ CREATE TABLE x(a number)"));
    ASSERT_TRUE(WaitFor([&] { return held_ > 0; })) << "the second read runs";
    EXPECT_EQ(made_.load(), 2);
    Completions().statementRan(QStringLiteral("drop table y"));
    Completions().statementRan(QStringLiteral("ALTER PACKAGE pkg COMPILE"));
    Completions().refresh();
    gate_ = true;
    ASSERT_TRUE(WaitFor([&] { return updates == 3; }));
    EXPECT_EQ(made_.load(), 3) << "one read running, one waiting";
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(updates, 3);

    // Neither a query nor a session setting changes the dictionary.
    Completions().statementRan(QStringLiteral("select * from emp"));
    Completions().statementRan(QStringLiteral("alter session set nls_date_format = 'YYYY'"));
    EXPECT_EQ(made_.load(), 3);
}

// VENTAS is not the connected user. Two requests that differ only in case must make one read, for
// made_ 2, the first full read plus this one.
TEST_F(CompletionCacheOracle, WantReadsAnotherOwnersTableOnce) {
    ASSERT_TRUE(WaitFor([] { return Completions().current() != nullptr; }));
    Completions().want(QStringLiteral("VENTAS"), QStringLiteral("CLIENTES"));
    Completions().want(QStringLiteral("ventas"), QStringLiteral("clientes"));
    std::shared_ptr<const CompletionDictionary> d;
    ASSERT_TRUE(WaitFor([&] {
        d = Completions().current();
        return d->columnsOf(QStringLiteral("VENTAS"), QStringLiteral("CLIENTES")) != nullptr;
    }));
    ASSERT_EQ(d->columnsOf(QStringLiteral("VENTAS"), QStringLiteral("CLIENTES"))->size(), 1u);
    // Precision 10 and scale 0 from the scripted row come out as NUMBER(10).
    EXPECT_EQ(d->columnsOf(QStringLiteral("VENTAS"), QStringLiteral("CLIENTES"))->at(0).type, QStringLiteral("NUMBER(10)"));
    EXPECT_EQ(made_.load(), 2) << "the same object asked twice is read once";
}

}  // namespace
