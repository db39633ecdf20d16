// Session services: the inactivity alert, transactions per engine and disconnecting, against
// real SQLite files (statement-driven transactions) and the scripted server (the rest).
#include "db/current_connection.h"
#include "db/query.h"
#include "db/scripted_connection.h"
#include "db/session.h"
#include "db/session_settings.h"
#include "foundation/startup.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

namespace {

// Drives the session services through the shared current connection record. Each test installs
// either a scripted server connection or a real SQLite file into CurrentConnection(), moves the
// fixture clock, and queues dialog answers. It then calls GetRecordset, ExecuteSql,
// StartTransaction, CommitWork, RollbackWork or Disconnect, and checks the statements sent, the
// dialogs shown and the state left in the record. Scripted connections start with lastActivity at
// kMorning and now starts there too, so idle time is simply now minus kMorning. Reconnections go
// through the fixture's FakeConnector, whose onConnect each test may replace.
const QDateTime kMorning(QDate(2024, 3, 4), QTime(8, 0));

class SessionTest : public DataFolderTest {
protected:
    // The session clock becomes a lambda that reads the now field through this. Later assignments
    // to now therefore move time for the code under test without touching the settings again. The
    // fixture's connector is installed so that reconnections reach onConnect.
    void SetUp() override {
        DataFolderTest::SetUp();
        CurrentSessionSettings().now = [this] { return now; };
        App().connector = &connector;
    }
    // Resetting App() to a default AppContext drops the pointer to this fixture's connector before
    // the fixture, and the connector with it, is destroyed.
    void TearDown() override {
        App() = AppContext{};
        DataFolderTest::TearDown();
    }

    // An Oracle-like current connection on the scripted server, last used at kMorning.
    db::ScriptedConnection& UseScripted() {
        // The reference is taken before the unique_ptr moves into the record, so tests can read
        // statements() and sent() from the connection the record now owns. It stays valid only
        // while the record keeps that connection; the next UseScripted replaces it.
        auto server = std::make_unique<db::ScriptedConnection>();
        db::ScriptedConnection& ref = *server;
        // With both retaining attributes, commit and rollback open the next transaction
        // themselves. That is why TransactionCallsPerEngine expects no begin after them on this
        // path.
        server->setAttributes(db::Xact::CommitRetaining | db::Xact::AbortRetaining);
        ConnectionRecord& cc = CurrentConnection();
        cc.connection = std::move(server);
        // A non-empty descriptor on an engine other than SQLite is what allows the inactivity
        // alert. The same text is what the connector receives when the user accepts a
        // reconnection.
        cc.descriptor = QStringLiteral("MSDAORA.1;DESA;scott;x");
        cc.server = QStringLiteral("DESA");
        cc.connected = true;
        // Every idle time is measured from here, so now = kMorning.addSecs(n) means n idle
        // seconds.
        cc.lastActivity = kMorning;
        return ref;
    }

    // An SQLite file as the current connection with statement-driven transactions, the way
    // opening leaves it: BEGIN TRANSACTION already sent.
    void UseSqlite() {
        file = dataPath(QStringLiteral("work.db3"));
        ConnectionRecord& cc = CurrentConnection();
        cc.connection = db::CreateOdbcConnection();
        cc.connectionString = SqliteConnectionString(file);
        // ASSERT_ inside a void helper returns only from the helper. The calling test keeps
        // running after a failure here, and its own checks then fail.
        ASSERT_TRUE(cc.connection->open(cc.connectionString, QString(), QString())) << cc.connection->errorText().toStdString();
        ASSERT_TRUE(cc.connection->execute(QStringLiteral("create table t(id integer primary key, name text)")));
        // explicitTransactions makes the session send BEGIN TRANSACTION, COMMIT and ROLLBACK as
        // statements instead of calling the connection's transaction methods.
        cc.explicitTransactions = true;
        cc.engine = ServerEngine::Sqlite;
        cc.descriptor = QStringLiteral("SQLITE;SQLITE:x;;");
        cc.connected = true;
        // This leaves a transaction open, so rows a test executes later stay invisible to
        // IdsOnDisk until CommitWork.
        StartTransaction();
    }

    // The ids in the file as another connection sees them.
    QStringList IdsOnDisk() {
        // A separate connection on the same file sees only committed rows, which is how the tests
        // tell a commit from a rollback.
        auto other = db::CreateOdbcConnection();
        EXPECT_TRUE(other->open(SqliteConnectionString(file), QString(), QString()));
        auto rst = other->openRecordset(QStringLiteral("select id from t order by id"));
        QStringList ids;
        // A null recordset yields an empty list, so a failed open shows up as a mismatch with the
        // expected ids.
        for (; rst && !rst->eof(); rst->moveNext()) ids << rst->value(0).toString();
        return ids;
    }

    QDateTime now = kMorning;
    QString file;
    FakeConnector connector;
};

// ---- inactivity ----

TEST_F(SessionTest, InactivityAlertStartsAfterAQuarterOfADay) {
    // The cases straddle the threshold: exactly 6 hours gives no alert and one minute more does. 6
    // h 1 min shows "6" while 9 h 31 min shows "10", so the hours in the text are rounded to the
    // nearest hour.
    struct Case {
        qint64 idleSeconds;
        bool alert;
        QString hours;
    } cases[] = {
        {6 * 3600, false, {}},
        {6 * 3600 + 60, true, QStringLiteral("6")},
        {9 * 3600 + 31 * 60, true, QStringLiteral("10")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idleSeconds);
        // Clearing shown makes the size check count only this case's dialogs. UseScripted gives
        // each case a fresh connection with lastActivity at kMorning.
        dialogs.shown.clear();
        UseScripted();
        now = kMorning.addSecs(c.idleSeconds);
        // Cancel keeps the query on the current connection, so GetRecordset succeeds whether or
        // not the alert appeared.
        dialogs.answers = {MsgAnswer::Cancel};
        ASSERT_TRUE(GetRecordset(QStringLiteral("select 1 from dual"), false));
        if (!c.alert) {
            EXPECT_TRUE(dialogs.shown.empty());
            continue;
        }
        ASSERT_EQ(dialogs.shown.size(), 1u);
        const auto box = dialogs.last();
        EXPECT_EQ(box.title, QStringLiteral("Alerta de Inactividad"));
        EXPECT_EQ(box.text, QStringLiteral("Han pasado ") + c.hours +
                                QStringLiteral(" hs desde la ultima actividad.\r\n¿Desea intentar una reconexión?"));
        EXPECT_EQ(box.icon, MsgIcon::Warning);
        EXPECT_EQ(box.buttons, MsgButtons::OkCancel);
    }
}

// Cancel means no reconnection. The statement reaches the same scripted server and lastActivity
// moves to now. The second query then finds only one hour idle, so the dialog count stays at one.
TEST_F(SessionTest, CancellingTheAlertRunsOnTheSameConnectionAndRestartsTheClock) {
    db::ScriptedConnection& server = UseScripted();
    bool reconnected = false;
    // Assigning and returning in one expression makes reconnected true only if the session
    // actually calls the connector.
    connector.onConnect = [&](const QString&) { return reconnected = true; };
    now = kMorning.addSecs(7 * 3600);
    dialogs.answers = {MsgAnswer::Cancel};
    GetRecordset(QStringLiteral("select 1 from dual"), false);
    EXPECT_FALSE(reconnected);
    EXPECT_EQ(server.statements(), QStringList{QStringLiteral("select 1 from dual")});
    EXPECT_EQ(CurrentConnection().lastActivity, now);

    // The clock restarted: a query an hour later asks nothing.
    now = now.addSecs(3600);
    GetRecordset(QStringLiteral("select 2 from dual"), false);
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(SessionTest, AcceptingTheAlertReconnectsAndRunsOnTheNewConnection) {
    db::ScriptedConnection& old = UseScripted();
    // fresh stays null if the connector is never called, which the ASSERT_NE below catches before
    // fresh is dereferenced.
    db::ScriptedConnection* fresh = nullptr;
    QString asked;
    // Replacing the record's connection inside onConnect stands in for what a real reconnection
    // leaves behind. The query must then run on that new connection.
    connector.onConnect = [&](const QString& descriptor) {
        asked = descriptor;
        auto server = std::make_unique<db::ScriptedConnection>();
        fresh = server.get();
        CurrentConnection().connection = std::move(server);
        return true;
    };
    // One day idle is far past the six-hour threshold, so the alert always appears here.
    now = kMorning.addDays(1);
    dialogs.answers = {MsgAnswer::Ok};
    GetRecordset(QStringLiteral("select 1 from dual"), false);
    EXPECT_EQ(asked, QStringLiteral("MSDAORA.1;DESA;scott;x"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->statements(), QStringList{QStringLiteral("select 1 from dual")});
    (void)old;
}

// A connector returning false makes GetRecordset throw RaisedError with the reconnection message.
// The query is not sent to the old connection either.
TEST_F(SessionTest, FailedReconnectionRaisesAndRunsNothing) {
    db::ScriptedConnection& server = UseScripted();
    connector.onConnect = [](const QString&) { return false; };
    now = kMorning.addDays(1);
    dialogs.answers = {MsgAnswer::Ok};
    try {
        GetRecordset(QStringLiteral("select 1 from dual"), false);
        // Reached only if GetRecordset returned normally instead of throwing.
        FAIL() << "no error raised";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.info().description, QStringLiteral("Error reconectando"));
    }
    EXPECT_TRUE(server.statements().isEmpty());
}

// Either an empty descriptor or the SQLite engine suppresses the alert even after two idle days.
// lastActivity still moves to now in both variants.
TEST_F(SessionTest, NoAlertWithoutDescriptorOrOnADatabaseFile) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        UseScripted();
        if (variant == 0)
            CurrentConnection().descriptor.clear();
        else
            CurrentConnection().engine = ServerEngine::Sqlite;
        now = kMorning.addDays(2);
        GetRecordset(QStringLiteral("select 1 from dual"), false);
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_EQ(CurrentConnection().lastActivity, now);
    }
}

// ExecuteSql five hours in does not refresh lastActivity. The query at seven hours therefore still
// counts seven idle hours from kMorning and raises the alert.
TEST_F(SessionTest, ExecutedStatementsDoNotRestartTheClock) {
    UseScripted();
    now = kMorning.addSecs(5 * 3600);
    ExecuteSql(QStringLiteral("update emp set sal=1"));
    now = kMorning.addSecs(7 * 3600);
    dialogs.answers = {MsgAnswer::Cancel};
    GetRecordset(QStringLiteral("select 1 from dual"), false);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Alerta de Inactividad"));
}

// ---- transactions ----

TEST_F(SessionTest, TransactionCallsPerEngine) {
    // Oracle-like: the layer's transactions, the retaining attributes start the next one.
    db::ScriptedConnection& server = UseScripted();
    StartTransaction();
    CommitWork();
    RollbackWork();
    // On this path the scripted server logs each layer call by its bracketed name. Because of the
    // retaining attributes, no further begin follows commit or rollback.
    EXPECT_EQ(server.sent(), (QStringList{QStringLiteral("<begin>"), QStringLiteral("<commit>"), QStringLiteral("<rollback>")}));

    // Statement-driven: every end opens the next transaction.
    db::ScriptedConnection& sqlite = UseScripted();
    // With explicitTransactions, each COMMIT and ROLLBACK is followed by a new BEGIN TRANSACTION.
    // Three calls therefore send five statements, and a transaction is left open.
    CurrentConnection().explicitTransactions = true;
    StartTransaction();
    CommitWork();
    RollbackWork();
    EXPECT_EQ(sqlite.sent(), (QStringList{QStringLiteral("BEGIN TRANSACTION"), QStringLiteral("COMMIT"),
                                          QStringLiteral("BEGIN TRANSACTION"), QStringLiteral("ROLLBACK"),
                                          QStringLiteral("BEGIN TRANSACTION")}));

    // Remote data servers commit on their own.
    db::ScriptedConnection& remote = UseScripted();
    // remote makes CommitWork and RollbackWork send nothing at all, on either path.
    CurrentConnection().remote = true;
    CommitWork();
    RollbackWork();
    EXPECT_TRUE(remote.sent().isEmpty());
}

TEST_F(SessionTest, TransactionLeftOpenIsRolledBackAtStart) {
    UseSqlite();
    ConnectionRecord& cc = CurrentConnection();
    // This row belongs to the transaction UseSqlite opened and is never committed. The restart
    // below drops it, so only id 2 reaches the file.
    ExecuteSql(QStringLiteral("insert into t values(1, 'left open')"));
    // A second start finds the transaction still open: it is dropped and a new one begun.
    ASSERT_NO_THROW(StartTransaction());
    ExecuteSql(QStringLiteral("insert into t values(2, 'kept')"));
    CommitWork();
    EXPECT_EQ(IdsOnDisk(), QStringList{QStringLiteral("2")});
    // Dropping the stale transaction must not close the connection.
    EXPECT_TRUE(cc.connection->isOpen());
}

// A BEGIN failure other than finding a transaction already open is raised with the number, source
// and description the connection gave. Nothing further is sent after it.
TEST_F(SessionTest, OtherBeginErrorsAreRaisedAsTheyCame) {
    db::ScriptedConnection& server = UseScripted();
    CurrentConnection().explicitTransactions = true;
    // answerError makes the scripted server fail that exact statement with the given text, number
    // and source.
    server.answerError(QStringLiteral("BEGIN TRANSACTION"), QStringLiteral("database is locked"), 5, QStringLiteral("SQLite"));
    try {
        StartTransaction();
        FAIL() << "no error raised";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.info().number, 5);
        EXPECT_EQ(e.info().source, QStringLiteral("SQLite"));
        EXPECT_EQ(e.info().description, QStringLiteral("database is locked"));
    }
    EXPECT_EQ(server.sent(), QStringList{QStringLiteral("BEGIN TRANSACTION")});
}

// Each CommitWork or RollbackWork ends the current transaction and opens the next. Insert 2 is
// dropped on its own while 1 and 3 survive.
TEST_F(SessionTest, CommitKeepsAndRollbackDropsOnStatementDrivenEngines) {
    UseSqlite();
    ExecuteSql(QStringLiteral("insert into t values(1, 'a')"));
    CommitWork();
    ExecuteSql(QStringLiteral("insert into t values(2, 'b')"));
    RollbackWork();
    ExecuteSql(QStringLiteral("insert into t values(3, 'c')"));
    CommitWork();
    EXPECT_EQ(IdsOnDisk(), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
}

// ---- disconnecting ----

TEST_F(SessionTest, DisconnectRollsBackAndIsHarmlessTwice) {
    // Disconnect rolls back the open transaction before closing, so the uncommitted row never
    // reaches the file. It then empties the record's connection and clears connected.
    UseSqlite();
    ExecuteSql(QStringLiteral("insert into t values(1, 'uncommitted')"));
    EXPECT_TRUE(Disconnect());
    EXPECT_EQ(CurrentConnection().connection, nullptr);
    EXPECT_FALSE(CurrentConnection().connected);
    EXPECT_TRUE(IdsOnDisk().isEmpty());
    EXPECT_TRUE(Disconnect()) << "a second disconnect finds nothing to close and still succeeds";
    EXPECT_EQ(CurrentConnection().connection, nullptr);
}

// A rollback that fails while disconnecting is not raised. Disconnect still returns true and
// releases the connection.
TEST_F(SessionTest, DisconnectIgnoresAFailingRollback) {
    db::ScriptedConnection& server = UseScripted();
    server.answerError(QStringLiteral("<rollback>"), QStringLiteral("ORA-03113: end-of-file on communication channel"));
    EXPECT_TRUE(Disconnect());
    EXPECT_EQ(CurrentConnection().connection, nullptr);
}

// With no connection installed, CommitWork throws RaisedError numbered db::Error::ConnectionClosed
// instead of returning a status.
TEST_F(SessionTest, CommitWithoutConnectionRaisesTheClosedError) {
    try {
        CommitWork();
        FAIL() << "no error raised";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.info().number, db::Error::ConnectionClosed);
    }
}

}  // namespace

namespace {

// A SQLite server text opens the engine's own connection only when it names a Database item.
TEST(NewConnection, SqliteTextsNamingADatabaseOpenSqlite) {
    // With false as the second argument, NewConnection never gives the SQLite connection for any
    // of these texts. With true it does so only when an item at the start or after ';' is named
    // Database, ignoring case and blanks around the name, and is followed by '='. A comma is not a
    // separator, MyDatabase is a different name, and a name without '=' does not count.
    const struct {
        const char16_t* text;
        bool sqlite;
    } cases[] = {
        {u"DRIVER=SQLite3;Database=/tmp/a.db3", true},
        {u"Database=/x", true},
        {u"  database = /x", true},
        {u"DSN=x; DATABASE\t=\t/y", true},
        {u"Databa\u017fe=/x", true},  // the long s is an s, as the case-blind match always took it
        {u"DSN=x,Database=/y", false},
        {u"MyDatabase=/x", false},
        {u"Database /x", false},
        {u"", false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // dbmsName() is the only property used to tell which connection NewConnection built.
        EXPECT_EQ(NewConnection(text, true)->dbmsName() == QStringLiteral("SQLite"), c.sqlite) << text.toStdString();
        EXPECT_NE(NewConnection(text, false)->dbmsName(), QStringLiteral("SQLite")) << text.toStdString();
    }
}

}  // namespace
