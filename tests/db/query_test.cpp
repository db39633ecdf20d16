// The query helpers and the shared statement builder, on real SQLite files through the ODBC
// driver; remote data servers through recording hooks.
#include "db/app_container.h"
#include "db/current_connection.h"
#include "db/query.h"
#include "db/session.h"
#include "db/session_settings.h"
#include "db/sql_one.h"
#include "foundation/messages.h"
#include "tests/test_doubles.h"
#include "foundation/startup.h"
#include "tests/test_support.h"

namespace {


// Each test gets its own data folder, with fake activity and connector hooks installed in the
// global App context. Connect fills in the global current-connection record in place, so every
// helper under test sees the same connection.
class QueryTest : public DataFolderTest {
protected:
    // The base SetUp runs before dataPath is asked for the file. App receives the addresses of
    // this fixture's activity and connector, so they are valid only while the fixture lives.
    void SetUp() override {
        DataFolderTest::SetUp();
        App().activity = &activity;
        App().connector = &connector;
        file = dataPath(QStringLiteral("work.db3"));
    }
    void TearDown() override {
        // Replacing App with a default context drops the pointers to this fixture's fakes before
        // they are destroyed, and it happens before the base TearDown runs.
        App() = AppContext{};
        DataFolderTest::TearDown();
    }

    // Opens the SQLite file as the current connection, with statement-driven transactions.
    void Connect() {
        // ASSERT_TRUE inside this void helper only returns from Connect. A caller that carries on
        // after a failed open therefore fails on its own later checks, with errorText printed
        // here.
        ConnectionRecord& cc = CurrentConnection();
        cc.connection = db::CreateOdbcConnection();
        cc.connectionString = SqliteConnectionString(file);
        ASSERT_TRUE(cc.connection->open(cc.connectionString, QString(), QString())) << cc.connection->errorText().toStdString();
        cc.explicitTransactions = true;
        cc.engine = ServerEngine::Sqlite;
        // This label later appears in SqlExec's activity rows and in its error dialog title, for
        // example "SQLExec@SQLITE:work".
        cc.server = QStringLiteral("SQLITE:work");
        cc.connected = true;
    }

    // The table and its three rows are written before StartTransaction, so they are already on
    // disk. Anything a test does afterwards stays in the open transaction until it is committed or
    // rolled back. Row 2 has a null sal, and rows 1 and 2 share dept A.
    void ConnectWithData() {
        Connect();
        for (const char* sql : {"create table emp(id integer primary key, name text, dept text, sal real)",
                                "insert into emp values(1, 'ana', 'A', 100)", "insert into emp values(2, 'bob', 'A', null)",
                                "insert into emp values(3, 'carla', 'B', 300)"})
            ASSERT_TRUE(CurrentConnection().connection->execute(QString::fromUtf8(sql)));
        StartTransaction();
    }

    // A second, independent connection sees only what has reached the file. Comparing its ids
    // therefore shows whether the current connection's work was committed. The ids come back as
    // text in ascending order.
    QStringList IdsOnDisk() {
        auto other = db::CreateOdbcConnection();
        EXPECT_TRUE(other->open(SqliteConnectionString(file), QString(), QString()));
        auto rst = other->openRecordset(QStringLiteral("select id from emp order by id"));
        QStringList ids;
        // If openRecordset returned null, the loop never runs and the list stays empty.
        for (; rst && !rst->eof(); rst->moveNext()) ids << rst->value(0).toString();
        return ids;
    }

    QString file;
    // Collects the activity rows that SqlExec logs.
    FakeActivity activity;
    // Its onShowConnectWindow hook runs in place of the connect window.
    FakeConnector connector;
};

// ---- opening recordsets ----

TEST_F(QueryTest, LockTypeFollowsUpdatableUnlessTheQueryAggregates) {
    // The cases give the rule. A plain select gets Optimistic when updatable and BatchOptimistic
    // when not. An aggregate or a GROUP BY gives ReadOnly either way, whatever the letter case.
    // isConnected follows the updatable flag even when the lock is ReadOnly.
    ConnectWithData();
    struct Case {
        const char* sql;
        bool updatable;
        db::LockType lock;
    } cases[] = {
        {"select * from emp", true, db::LockType::Optimistic},
        {"select * from emp", false, db::LockType::BatchOptimistic},
        {"select count(*) from emp", true, db::LockType::ReadOnly},
        {"select dept, SUM(sal) from emp GROUP BY dept", true, db::LockType::ReadOnly},
        {"select dept from emp group by dept", false, db::LockType::ReadOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const RecordsetRef rst = GetRecordset(QString::fromUtf8(c.sql), c.updatable);
        ASSERT_TRUE(rst);
        EXPECT_EQ(rst->lockType(), c.lock);
        EXPECT_EQ(rst->isConnected(), c.updatable);
    }
}

TEST_F(QueryTest, UpdatableRecordsetWritesThroughTheOpenTransaction) {
    // The recordset writes through the transaction that ConnectWithData opened, so rolling back
    // brings row 2 back on disk.
    ConnectWithData();
    const RecordsetRef rst = GetRecordset(QStringLiteral("select * from emp order by id"), true);
    ASSERT_TRUE(rst->find(QStringLiteral("id=2")));
    ASSERT_TRUE(rst->deleteRecord());
    RollbackWork();
    EXPECT_EQ(IdsOnDisk(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

TEST_F(QueryTest, ATypedCommitOrRollbackOpensTheNextTransaction) {
    // Each round deletes row 3, sends a typed end, then reinserts row 3 in what must be a new
    // transaction, since RollbackWork only succeeds if one is open. After "commit\r\n" the delete
    // is on disk and the reinsert is rolled back, leaving 2 ids. After "ROLLBACK" the delete is
    // undone and the reinsert is ignored, leaving 3. Each round ends by committing row 3, so the
    // next case starts from the same three rows.
    ConnectWithData();
    // As the SQL window sends them: each line of a SQLite statement ends with a line break.
    const struct {
        const char* text;
        bool commits;
    } ends[] = {{"commit\r\n", true}, {"ROLLBACK", false}, {"end transaction", true}, {"rollback\r\n", false}};
    for (const auto& end : ends) {
        SCOPED_TRACE(end.text);
        ExecuteSql(QStringLiteral("delete from emp where id = 3"));
        ExecuteSql(QString::fromUtf8(end.text));
        ExecuteSql(QStringLiteral("insert or ignore into emp (id, name) values (3, 'carla')"));
        ASSERT_NO_THROW(RollbackWork()) << "a transaction was open again";
        EXPECT_EQ(IdsOnDisk().size(), end.commits ? 2 : 3);
        ExecuteSql(QStringLiteral("insert or ignore into emp (id, name) values (3, 'carla')"));
        CommitWork();
    }
}

TEST_F(QueryTest, ReadOnlyResultOutlivesTheConnection) {
    // A read-only recordset is opened disconnected, so its rows stay readable after Disconnect,
    // and moveLast reaches row 3.
    ConnectWithData();
    const RecordsetRef rst = GetRecordset(QStringLiteral("select name from emp order by id"), false);
    Disconnect();
    ASSERT_TRUE(rst->moveLast());
    EXPECT_EQ(rst->value(0).toString(), QStringLiteral("carla"));
}

TEST_F(QueryTest, ErrorsAreRaisedToTheCaller) {
    // Failures escape as RaisedError rather than a false result. Once the connection is gone, the
    // error number is ConnectionClosed, the case for which OpenQuery prompts to connect.
    ConnectWithData();
    EXPECT_THROW(GetRecordset(QStringLiteral("select * from nowhere"), false), RaisedError);
    EXPECT_THROW(ExecuteSql(QStringLiteral("update nowhere set x=1")), RaisedError);
    Disconnect();
    try {
        GetRecordset(QStringLiteral("select * from emp"), false);
        // FAIL makes the case fail if GetRecordset returns without throwing.
        FAIL() << "no error raised";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.info().number, db::Error::ConnectionClosed);
    }
}

TEST_F(QueryTest, ContainerCopyIsIndependentAndNeverWritesBack) {
    // CopyRecordset gives a disconnected copy. Its edits, renaming the first row and deleting the
    // last, stay in the copy, so committing leaves both the source recordset and the file with all
    // three original rows.
    ConnectWithData();
    const RecordsetRef rst = GetRecordset(QStringLiteral("select * from emp order by id"), true);
    const std::unique_ptr<db::Recordset> copy = AppContainer().CopyRecordset(*rst);
    EXPECT_FALSE(copy->isConnected());
    ASSERT_TRUE(copy->setValue(QStringLiteral("name"), QStringLiteral("changed")));
    ASSERT_TRUE(copy->update());
    ASSERT_TRUE(copy->moveLast());
    ASSERT_TRUE(copy->deleteRecord());
    CommitWork();

    EXPECT_EQ(rst->value(QStringLiteral("name")).toString(), QStringLiteral("ana"));
    EXPECT_EQ(rst->recordCount(), 3);
    EXPECT_FALSE(rst->hasPendingChanges());
    EXPECT_EQ(IdsOnDisk(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // The copy keeps its own pending edits after the source is gone.
    Disconnect();
    EXPECT_EQ(copy->recordCount(), 2);
    EXPECT_TRUE(copy->hasPendingChanges());
}

// ---- OpenQuery and the closed connection ----

TEST_F(QueryTest, ClosedConnectionOffersToConnectAndRetries) {
    // The connect hook checks that busy is suppressed while the window is up, then connects.
    // OpenQuery's retry after the Yes answer therefore finds an open connection and returns all
    // three rows. Afterwards suppression is lifted, the busy flag is back on and no error is left
    // pending.
    ConnectWithData();
    Disconnect();
    connector.onShowConnectWindow = [this] {
        EXPECT_TRUE(BusySuppressed());
        Connect();
    };
    dialogs.answers = {MsgAnswer::Yes};
    RecordsetRef target;
    ASSERT_TRUE(OpenQuery(QStringLiteral("select * from emp"), target));
    EXPECT_EQ(target->recordCount(), 3);
    const auto prompt = dialogs.last();
    EXPECT_EQ(prompt.title, QStringLiteral("Not Connected!"));
    EXPECT_EQ(prompt.text, QStringLiteral("Connect to Server?"));
    EXPECT_EQ(prompt.icon, MsgIcon::Warning);
    EXPECT_EQ(prompt.buttons, MsgButtons::YesNo);
    EXPECT_FALSE(BusySuppressed());
    EXPECT_TRUE(dialogs.busy);
    EXPECT_FALSE(PendingError().isSet());
}

TEST_F(QueryTest, RetryAfterConnectingRaisesItsOwnError) {
    // Nothing connects the record in this test and no connect hook is set, so the retry after Yes
    // still fails. That second error is thrown to the caller, and busy suppression is lifted
    // anyway.
    dialogs.answers = {MsgAnswer::Yes};
    RecordsetRef target;
    EXPECT_THROW(OpenQuery(QStringLiteral("select 1"), target), RaisedError);
    EXPECT_FALSE(BusySuppressed());
}

TEST_F(QueryTest, DeclinedOrOtherErrorsShowTheDescriptionAndYieldFalse) {
    // Declining to connect.
    dialogs.answers = {MsgAnswer::No};
    // After No, two dialogs have been shown: the connect prompt and then the closed-connection
    // description. OpenQuery gives false and leaves no error pending.
    RecordsetRef target;
    EXPECT_FALSE(OpenQuery(QStringLiteral("select 1"), target));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("The connection is closed or not valid for this operation"));
    EXPECT_FALSE(PendingError().isSet());

    // Any other error: no prompt, just the description.
    dialogs.shown.clear();
    // With a live connection, an error other than a closed connection skips the prompt. Exactly
    // one dialog appears, whose text names the missing table, and target is still empty.
    ConnectWithData();
    EXPECT_FALSE(OpenQuery(QStringLiteral("select * from nowhere"), target));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("nowhere")));
    EXPECT_FALSE(target);
}

// ---- executing ----

TEST_F(QueryTest, TypedCommitOnStatementDrivenEngineOpensTheNextTransaction) {
    // ExecuteSql returns the affected row count. The typed "Commit", in mixed case, makes row 1's
    // delete permanent and opens a new transaction. Row 2's delete can then be rolled back,
    // leaving ids 2 and 3.
    ConnectWithData();
    EXPECT_EQ(ExecuteSql(QStringLiteral("delete from emp where id=1")), 1);
    ExecuteSql(QStringLiteral("Commit"));
    EXPECT_EQ(ExecuteSql(QStringLiteral("delete from emp where id=2")), 1);
    // Without the new transaction this rollback would find none and fail.
    ASSERT_NO_THROW(RollbackWork());
    EXPECT_EQ(IdsOnDisk(), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
}

TEST_F(QueryTest, ExecuteAsUserRunsOnASecondConnection) {
    // ExecuteAsUser opens its own connection with the given user and password and commits there,
    // so rolling back the current transaction does not remove id 9.
    ConnectWithData();
    EXPECT_EQ(ExecuteAsUser(QStringLiteral("insert into emp values(9, 'zed', 'C', 1)"), QStringLiteral("compiler"),
                            QStringLiteral("secret")),
              1);
    // Committed by the second connection, whatever the current one does.
    RollbackWork();
    EXPECT_EQ(IdsOnDisk(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("9")}));

    // The second connection is built from the current record's connectionString, so an unknown
    // driver makes it fail. The error description starts with a fixed prefix, and the size check
    // requires further text after it.
    CurrentConnection().connectionString = QStringLiteral("DRIVER=No Such Driver;");
    try {
        ExecuteAsUser(QStringLiteral("select 1"), QStringLiteral("compiler"), QStringLiteral("secret"));
        FAIL() << "no error raised";
    } catch (const RaisedError& e) {
        EXPECT_TRUE(e.info().description.startsWith(QStringLiteral("Error conectado PARA COMPILAR Control de Versiones ")));
        EXPECT_GT(e.info().description.size(), 52);
    }
}

TEST_F(QueryTest, RemoteStatementsGoToTheDataServer) {
    // A remote record with no RemoteBatches hook installed makes ExecuteSql throw.
    ConnectionRecord& cc = CurrentConnection();
    cc.remote = true;
    cc.databaseName = QStringLiteral("ventas");
    cc.remoteConnectString = QStringLiteral("(Direct)scott:ventas;tiger");
    // Without remote support the failure is explicit.
    EXPECT_THROW(ExecuteSql(QStringLiteral("delete from t")), RaisedError);

    // The recording hook keeps each batch text passed to run. For send it keeps only the statement
    // length joined to the connect string, and it returns answer as the reply.
    struct Remote : RemoteBatches {
        QStringList batches;
        QStringList direct;
        QString answer;
        std::shared_ptr<db::Recordset> run(const QString& text) override {
            batches << text;
            return std::make_shared<db::Recordset>();
        }
        QString send(const QString& statement, const QString& connectString) override {
            direct << QString::number(statement.size()) + QLatin1Char('@') + connectString;
            return answer;
        }
    } remote;
    CurrentSessionSettings().remote = &remote;
    const QStringList& batches = remote.batches;
    const QStringList& direct = remote.direct;
    QString& answer = remote.answer;
    // These lengths mark the boundary. 60000 characters still go through run as a batch, while
    // 60001 go through send with remoteConnectString, recorded as "60001@…". Remote statements
    // return -1 instead of a row count.
    const QString longest(60000, u'x');
    const QString tooLong(60001, u'x');
    EXPECT_EQ(ExecuteSql(longest), -1);
    EXPECT_EQ(ExecuteSql(tooLong), -1);
    EXPECT_EQ(ExecuteAsUser(QStringLiteral("alter package p compile"), QStringLiteral("dev"), QStringLiteral("pw")), -1);
    // Of the two ExecuteAsUser calls, one reaches run as a batch. The other reaches send with a
    // "(Direct)" connect string built from the user, the database name and the password; 23 is
    // that statement's length.
    cc.versionControlEnabled = true;
    ExecuteAsUser(QStringLiteral("alter package p compile"), QStringLiteral("dev"), QStringLiteral("pw"));
    EXPECT_EQ(batches, (QStringList{longest, QStringLiteral("alter package p compile")}));
    EXPECT_EQ(direct, (QStringList{QStringLiteral("60001@(Direct)scott:ventas;tiger"), QStringLiteral("23@(Direct)dev:ventas;pw")}));

    // Values for "?" markers would have to be pasted into a batch's text: refused, nothing sent.
    const std::vector<db::Parameter> values{{QStringLiteral("id"), db::Type::BigInt, db::ParameterDirection::Input, 0, 7}};
    EXPECT_THROW(ExecuteSql(QStringLiteral("delete from t where id = ?"), values), RaisedError);
    EXPECT_THROW(GetRecordset(QStringLiteral("select * from t where id = ?"), false, values), RaisedError);
    EXPECT_EQ(batches.size(), 2);

    // An empty reply from send counted as success above. A non-empty reply becomes the RaisedError
    // description word for word.
    answer = QStringLiteral("ORA-00942: table or view does not exist");
    try {
        ExecuteSql(tooLong);
        FAIL() << "no error raised";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.info().description, answer);
    }
}

// ---- the shared statement builder ----

TEST_F(QueryTest, StatementBuilder) {
    // Each appended line starts a new line with one space: the dictionary texts are compared
    // to the letter.
    QString statement = QStringLiteral("Select * from t");
    SqlAppend(statement, QStringLiteral("where a=1"));
    SqlAppend(statement, QStringLiteral("order by 1"));
    EXPECT_EQ(statement, QStringLiteral("Select * from t\r\n where a=1\r\n order by 1"));

    QString target;
    // SqlJoin puts the operator between pieces only when target already has text, so the first
    // call leaves just "x=1".
    SqlJoin(target, QStringLiteral("or"), QStringLiteral("x=1"));
    SqlJoin(target, QStringLiteral("or"), QStringLiteral("y=2"));
    EXPECT_EQ(target, QStringLiteral("x=1 or y=2"));
}

TEST_F(QueryTest, SharedRecordsetReading) {
    // The appended where clause keeps rows 1 and 2 of dept A. SqlValue takes an index or a field
    // name in any letter case and returns text, so 100 comes back as "100" and a null as an empty
    // string. SqlField exposes that null as an invalid value. Once SqlNext has returned false at
    // the end, reading or moving again throws.
    ConnectWithData();
    QString statement = QStringLiteral("select name, sal from emp");
    SqlAppend(statement, QStringLiteral("where dept='A'"));
    SqlAppend(statement, QStringLiteral("order by id"));
    ASSERT_TRUE(SqlOpen(statement));
    EXPECT_EQ(SqlValue(0), QStringLiteral("ana"));
    EXPECT_EQ(SqlValue(QStringLiteral("SAL")), QStringLiteral("100"));
    EXPECT_TRUE(SqlNext());
    EXPECT_EQ(SqlValue(QStringLiteral("sal")), QString());  // null
    EXPECT_FALSE(SqlField(1).isValid());
    EXPECT_FALSE(SqlNext());
    EXPECT_THROW(SqlValue(0), RaisedError);
    EXPECT_THROW(SqlNext(), RaisedError);

    // A window keeps the recordset it took; closing releases only the shared reference.
    const RecordsetRef kept = SqlOne().rst;
    SqlClose();
    EXPECT_FALSE(SqlOne().rst);
    EXPECT_EQ(kept->recordCount(), 2);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(QueryTest, OpenWithoutCloseWarnsAndStillRuns) {
    // A second SqlOpen without SqlClose shows one informational "Warning" dialog but still
    // replaces the result, so SqlValue reads row 3.
    ConnectWithData();
    ASSERT_TRUE(SqlOpen(QStringLiteral("select name from emp where id=1")));
    ASSERT_TRUE(SqlOpen(QStringLiteral("select name from emp where id=3")));
    EXPECT_EQ(SqlValue(0), QStringLiteral("carla"));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Warning"));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("SQL Open w/o Close"));
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Information);
    SqlClose();

    // An empty result is still an open result; a failed open leaves nothing to close.
    ASSERT_TRUE(SqlOpen(QStringLiteral("select name from emp where id=99")));
    EXPECT_TRUE(SqlOne().rst->eof());
    SqlClose();
    EXPECT_FALSE(SqlOpen(QStringLiteral("select * from nowhere")));
    EXPECT_FALSE(SqlOne().open);
}

TEST_F(QueryTest, SqlExecLogsSuccessAndReportsFailureWithTheStatement) {
    // Each call logs one activity row in the form "Exec|statement|error text|server", with an
    // empty error field on success.
    ConnectWithData();
    EXPECT_TRUE(SqlExec(QStringLiteral("delete from emp where id=3")));
    EXPECT_EQ(activity.rows, QStringList{QStringLiteral("Exec|delete from emp where id=3||SQLITE:work")});
    EXPECT_TRUE(dialogs.shown.empty());

    // The statement is 426 characters: 25 before the run, 400 n and a closing quote. The dialog
    // text therefore holds only its first 300 characters, then a fixed message and a blank line,
    // then the error naming the table. The logged row carries the full statement and the exact
    // dialog text.
    const QString statement = QStringLiteral("update nowhere set name='") + QString(400, u'n') + QStringLiteral("'");
    EXPECT_FALSE(SqlExec(statement));
    ASSERT_EQ(activity.rows.size(), 2);
    const QString shown = dialogs.last().text;
    const QString header = statement.left(300) + QStringLiteral("\r\nHa ocurrido un error.\r\n\r\n");
    EXPECT_EQ(dialogs.last().title, QStringLiteral("SQLExec@SQLITE:work"));
    ASSERT_TRUE(shown.startsWith(header)) << shown.toStdString();
    EXPECT_TRUE(shown.mid(header.size()).contains(QStringLiteral("nowhere")));
    EXPECT_EQ(activity.rows[1], QStringLiteral("Exec|") + statement + QLatin1Char('|') + shown + QStringLiteral("|SQLITE:work"));
}

}  // namespace
