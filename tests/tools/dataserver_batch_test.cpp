// Remote connections through kelvora-dataserver's batch protocol, on this machine: the program
// connects as a user does, runs queries and batches, and a SQL window works on the result.
// A second, in-process server records what the program sends.
#include "connect/connection_open.h"
#include "connect/demo_database.h"
#include "connect/server_registry.h"
#include "db/app_container.h"
#include "db/current_connection.h"
#include "db/data_server.h"
#include "db/query.h"
#include "db/recordset.h"
#include "db/rst_file.h"
#include "db/session_settings.h"
#include "dictionary/catalog_lookup.h"
#include "dictionary/object_search.h"
#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "foundation/startup.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/dml_code.h"
#include "sqlwindow/sql_window.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/tasks_feature_qt.h"
#include "tests/task_window_fixture.h"
#include "tests/test_doubles.h"
#include "tests/tools/dataserver_support.h"

#include <QAction>
#include <QBuffer>
#include <QProcess>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace {

const QString kPassword = QStringLiteral("s3cret-pw");

// Answers every batch with empty results and an engine of its choice, keeping what it got.
class RecordingServer {
public:
    // The constructor binds to a free loopback port before it starts the listening thread, so
    // `port_`, and with it `address()`, is valid as soon as construction returns.
    explicit RecordingServer(QString engine) : engine_(std::move(engine)) {
        server_.Post(dataserver::kBatchPath, [this](const httplib::Request& req, httplib::Response& res) {
            // If the body does not decode, the batch is not recorded and the answer carries no
            // recordsets.
            const auto request = dataserver::DecodeBatchRequest(QByteArray(req.body.data(), qsizetype(req.body.size())));
            dataserver::BatchAnswer answer;
            if (request) {
                // Handlers run on the server's thread while `take()` runs on the test thread, so
                // both guard `requests_` with the same mutex.
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(*request);
                // Each command gets one empty recordset. A batch of three commands gets three
                // results, and an empty batch, such as the login check, gets none.
                for (std::size_t i = 0; i < request->commands.size(); ++i) answer.recordsets.push_back(emptyResult());
            }
            const QByteArray body = dataserver::Encode(answer);
            res.set_content(body.constData(), std::size_t(body.size()), dataserver::kContentType);
        });
        server_.Post(dataserver::kSettingPath, [this](const httplib::Request&, httplib::Response& res) {
            // The setting answer carries an empty first field and the engine given to the
            // constructor. With "ORACLE" the client treats the connection as one with a dual test
            // query and no explicit transactions.
            const QByteArray body = dataserver::Encode(dataserver::SettingAnswer{QString(), engine_});
            res.set_content(body.constData(), std::size_t(body.size()), dataserver::kContentType);
        });
        // Binding here, not in the thread, avoids a race between the first request and the port
        // being known.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~RecordingServer() {
        // `stop()` makes `listen_after_bind` return, so the join cannot block forever.
        server_.stop();
        thread_.join();
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:") + QString::number(port_); }
    // The commands of every batch since the last call, one list per batch.
    std::vector<std::vector<dataserver::Command>> take(QString* connectString = nullptr) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::vector<dataserver::Command>> out;
        for (const auto& r : requests_) {
            out.push_back(r.commands);
            if (connectString) *connectString = r.connectString;
        }
        requests_.clear();
        return out;
    }

private:
    // Serialises a default Recordset into memory with `WriteRecordset`, giving the bytes of a
    // result with no rows.
    static QByteArray emptyResult() {
        db::Recordset rs;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        db::WriteRecordset(rs, buffer);
        return buffer.data();
    }
    QString engine_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<dataserver::BatchRequest> requests_;
};

// Each test wires the SQL window and task features to one app context and points the session's
// remote settings at `batches`.
class DataServerBatchTest : public TaskWindowTest {
protected:
    void install() override {
        tasks.install(App());
        sql.install(App());
        App().navigator = &navigator;
        App().container = &container;
        // The lambda reads `serverOutput` at call time, so a test can switch it on between two
        // calls and change what the next batch contains.
        batches.serverOutputOn = [this] { return serverOutput; };
        CurrentSessionSettings().remote = &batches;
    }

    // A copy of the demo database with a one-row dual, served as "demo" with kPassword.
    void startServer(const QStringList& more = {}) {
        // The database is created in the test data directory and `count()` later opens the same
        // file directly.
        database = dataPath(QStringLiteral("served.db3"));
        QString why;
        ASSERT_TRUE(CreateDemoDatabase(database, &why)) << qPrintable(why);
        // The demo database has no dual. This adds a one-row one so the "Select 1 from dual"
        // queries below return a row on SQLite. `count()` returns 0 for a statement, and its own
        // expectation reports a failure.
        ASSERT_EQ(count(QStringLiteral("create table dual(dummy text); insert into dual values('X')")), 0);
        const QString passwordFile = dataPath(QStringLiteral("demo.pw"));
        // The password file holds the password followed by a newline.
        WriteBytes(passwordFile, kPassword.toUtf8() + "\n");
        // Both the database and its password file are given as "demo=path" pairs, and any extra
        // options are appended after them.
        server.start(QStringList{QStringLiteral("--database"), QStringLiteral("demo=") + database, QStringLiteral("--password"),
                                 QStringLiteral("demo=") + passwordFile} +
                     more);
    }
    // As the Connect window does it: the server text, "user:database" and the password typed.
    bool connect(const QString& serverText, const QString& user, const QString& password) {
        // Sets the registry fields the Connect window would fill, then goes through the same
        // `ConnectServer` path, so settings and dialogs behave as for a user.
        Registry().userText = user;
        Registry().pwd = password;
        Registry().useOdbc = false;
        return ConnectServer(serverText);
    }
    // Runs sql on the served file directly: the count of its first row, or 0 for a statement.
    qlonglong count(const QString& sql) {
        // Opens a fresh direct SQLite connection on every call. Its results therefore reflect what
        // the server left in the file, not anything held by the client.
        auto direct = db::CreateSqliteConnection();
        EXPECT_TRUE(direct->open(SqliteConnectionString(database), {}, {}));
        // Anything not starting with lowercase "select" is executed as a statement and yields 0. A
        // select must return exactly one row, and -1 comes back when it returns no recordset.
        if (!sql.startsWith(QStringLiteral("select"))) {
            EXPECT_TRUE(direct->execute(sql)) << qPrintable(direct->errorText());
            return 0;
        }
        auto rs = direct->openRecordset(sql);
        EXPECT_TRUE(rs && rs->recordCount() == 1) << qPrintable(direct->errorText());
        return rs ? rs->valueAt(0, 0).toLongLong() : -1;
    }
    // Only a `RaisedError` is caught. When nothing is raised, the placeholder text makes
    // `contains()` checks fail with a readable message. Other exception types pass through.
    static QString raised(const std::function<void()>& call) {
        try {
            call();
        } catch (const RaisedError& e) {
            return e.info().description;
        }
        return QStringLiteral("(nothing raised)");
    }
    static QString firstValue(const RecordsetRef& rs) {
        return rs && rs->recordCount() > 0 ? rs->valueAt(0, 0).toString() : QStringLiteral("(no rows)");
    }
    // Each dialog becomes "title|text" on its own line, so a test can match a title and its text
    // together.
    QString shownTexts() const {
        QString all;
        for (const auto& shown : dialogs.shown) all += shown.title + QLatin1Char('|') + shown.text + QLatin1Char('\n');
        return all;
    }

    TasksFeature tasks;
    SqlWindowFeature sql;
    FakeNavigator navigator;
    AppContainer container;
    DataServerBatches batches;
    bool serverOutput = false;
    dataserver_test::ServerProcess server;
    QString database;
};

const QString kProducts = QStringLiteral("select count(*) from INV_PROD_01");

TEST_F(DataServerBatchTest, ConnectsAsTheUserAndRunsQueriesAndBatchesInOneUnit) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_TRUE(connect(server.address(), QStringLiteral("demo:demo"), kPassword)) << qPrintable(shownTexts());
    // The fields are checked right after connecting, before any query can change them.
    const ConnectionRecord& cc = CurrentConnection();
    EXPECT_TRUE(cc.remote);
    EXPECT_FALSE(cc.httpMode);
    EXPECT_EQ(cc.databaseName, QStringLiteral("demo"));
    EXPECT_TRUE(cc.explicitTransactions) << "the server's engine is SQLite";
    // For a batch-protocol server the connection's server text is the engine name and the
    // database, "SQLITE:demo".
    EXPECT_EQ(cc.server, QStringLiteral("SQLITE:demo"));
    EXPECT_EQ(cc.user, QStringLiteral("demo"));
    EXPECT_EQ(UserSettingsRead(QStringLiteral("Apl"), QStringLiteral("ConexionInestable")), QStringLiteral("0"));
    // The typed password must not reach the user settings file or the task's contents file.
    EXPECT_FALSE(ReadBytes(UserSettingsFile()).contains(kPassword.toUtf8()));
    EXPECT_FALSE(ReadBytes(dataPath(QStringLiteral("Tasks/10000001/_contents.ini"))).contains(kPassword.toUtf8()));

    // The demo table starts with six rows.
    EXPECT_EQ(firstValue(GetRecordset(kProducts, true)), QStringLiteral("6"));
    // The insert is done before the select of the same batch, and kept.
    const RecordsetRef after = GetRecordset(
        QStringLiteral("insert into INV_PROD_01 values (7, 'Llave', 15.5, 20);\r\nDO AFTER:\r\n") + kProducts, false);
    // The select after "DO AFTER:" sees seven rows, so the insert ran first within the same batch.
    // The direct count of 7 shows it was kept in the file.
    EXPECT_EQ(firstValue(after), QStringLiteral("7"));
    EXPECT_EQ(count(kProducts), 7);
    // The trailing semicolon does not stop the query, and dual's single row gives 1.
    EXPECT_EQ(firstValue(GetRecordset(QStringLiteral("Select 1 from dual;"), false)), QStringLiteral("1"));

    // A failing command raises its description, and its batch leaves nothing behind.
    EXPECT_TRUE(raised([] { GetRecordset(QStringLiteral("select * from no_such_table"), false); })
                    .contains(QStringLiteral("no such table")));
    // The delete of row 7 and a failing insert share one batch.
    const QString failed = raised([] {
        ExecuteSql(QStringLiteral("delete from INV_PROD_01 where ID_INVPROD01 = 7\r\nDO AFTER:\r\ninsert into nope values(1)"));
    });
    EXPECT_TRUE(failed.contains(QStringLiteral("nope"))) << qPrintable(failed);
    // The count stays at 7 because the failing insert also undid the delete that came before it.
    EXPECT_EQ(count(kProducts), 7);

    // Longer statements go straight to the server, as the connection's user.
    const QString longUpdate = QStringLiteral("update INV_PROD_01 set DESCRIPCION = '") + QString(60000, u'x') +
                               QStringLiteral("' where ID_INVPROD01 = 7");
    // A 60000-character update is sent as-is. The direct read of its length, 60000, proves it
    // reached the file.
    EXPECT_EQ(ExecuteSql(longUpdate), -1);
    EXPECT_EQ(count(QStringLiteral("select length(DESCRIPCION) from INV_PROD_01 where ID_INVPROD01 = 7")), 60000);
    // The same long statement with an unknown column raises an error that names that column.
    EXPECT_TRUE(raised([&] { ExecuteSql(longUpdate + QStringLiteral(" and nope = 1")); }).contains(QStringLiteral("nope")));
}

// The SQLite catalogue reads a served database through the server's queries, as the SQL window
// does: object lists, a table's definition and DDL, a view's text.
TEST_F(DataServerBatchTest, TheCatalogueReadsAServedDatabase) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_TRUE(connect(server.address(), QStringLiteral("demo:demo"), kPassword)) << qPrintable(shownTexts());
    // A remote connection has no local connection object, so every catalogue read below has to
    // travel through the server.
    ASSERT_FALSE(CurrentConnection().connection) << "no connection of its own here";

    QStringList tables;
    // With the type "TABLE" and the pattern "INV_%", only INV_PROD_01 matches in the demo
    // database.
    for (const db::CatalogObject& o : ServerObjects(QStringLiteral("TABLE"), QStringLiteral("INV_%"))) tables << o.name;
    EXPECT_EQ(tables, QStringList{QStringLiteral("INV_PROD_01")});

    const CatalogAccess access = CurrentCatalog(QStringLiteral("Desc Table"));
    const auto table = access.catalog.table(access.connection, QString(), QStringLiteral("INV_PROD_01"));
    ASSERT_TRUE(table);
    ASSERT_FALSE(table->columns.empty());
    EXPECT_EQ(table->columns[0].name, QStringLiteral("ID_INVPROD01"));
    // `keyPosition` 1 marks ID_INVPROD01 as the first primary-key column.
    EXPECT_EQ(table->columns[0].keyPosition, 1);
    EXPECT_TRUE(access.catalog.tableDdl(access.connection, QString(), QStringLiteral("INV_PROD_01"))
                    .startsWith(QStringLiteral("CREATE TABLE")));
    const auto view = access.catalog.source(access.connection, QStringLiteral("VIEW"), QString(), QStringLiteral("VEN_PEDI_V1"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->contains(QStringLiteral("VEN_PEDI_01"), Qt::CaseInsensitive)) << qPrintable(*view);
    // A name with a quote goes to the server as a literal, not as SQL.
    EXPECT_FALSE(access.catalog.table(access.connection, QString(), QStringLiteral("x' or '1'='1")));

    // The reader only reads: a compile, which needs the server's transaction, says so.
    const QString refused = raised([&] {
        // Replacing the view would need a transaction on the server, so the call raises instead of
        // running.
        access.catalog.compile(access.connection, QStringLiteral("VIEW"), QString(), QStringLiteral("VEN_PEDI_V1"),
                               QStringLiteral("create view VEN_PEDI_V1 as select 1 as uno"));
    });
    EXPECT_TRUE(refused.contains(QStringLiteral("not available through a data server"))) << qPrintable(refused);
    // The stored view still refers to VEN_PEDI_01, showing the refused compile changed nothing.
    EXPECT_EQ(count(QStringLiteral("select count(*) from sqlite_master where name = 'VEN_PEDI_V1' and sql like '%VEN_PEDI_01%'")), 1);
}

TEST_F(DataServerBatchTest, UnknownDatabasesAndWrongPasswordsAreRefusedWithoutShowingThePassword) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    // The cases are: a wrong password, an unknown database for the same user, and a login naming
    // no database.
    struct Case {
        const char* user;
        QString password;
    } cases[] = {{"demo:demo", QStringLiteral("wrong-password")}, {"demo:other", kPassword}, {"other", kPassword}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // Clearing before each case keeps one case's dialogs from satisfying the next case's
        // checks.
        dialogs.shown.clear();
        EXPECT_FALSE(connect(server.address(), QString::fromLatin1(c.user), c.password));
        EXPECT_FALSE(CurrentConnection().remote);
        // A refused login leaves neither the remote flag nor a stored connect string behind.
        EXPECT_TRUE(CurrentConnection().remoteConnectString.isEmpty());
        ASSERT_FALSE(dialogs.shown.empty());
        EXPECT_TRUE(shownTexts().contains(QStringLiteral("Login refused")) || shownTexts().contains(QStringLiteral("Unknown database")))
            << qPrintable(shownTexts());
        // Neither the wrong nor the right password may appear in what the user is shown.
        EXPECT_FALSE(shownTexts().contains(c.password)) << qPrintable(shownTexts());
    }
    // The data-server object says the same to a caller that gives its own connect string.
    DataServer direct(server.address());
    QString description;
    // A caller passing its own "(Direct)user:database;password" string gets a null recordset and
    // the refusal in `description`, not a raised error.
    EXPECT_EQ(direct.GetRecordset(description, kProducts, QStringLiteral("(Direct)demo:demo;nope")), nullptr);
    EXPECT_TRUE(description.startsWith(QStringLiteral("Login refused"))) << qPrintable(description);
    const RecordsetRef rs = direct.GetRecordset(description, kProducts, QStringLiteral("(Direct)demo:demo;") + kPassword);
    // On success `description` is left empty.
    EXPECT_TRUE(description.isEmpty()) << qPrintable(description);
    EXPECT_EQ(firstValue(rs), QStringLiteral("6"));
}

TEST_F(DataServerBatchTest, ARequestOverTheServersBoundIsRefusedAndTheServerGoesOn) {
    // The server is limited to requests of 4096 bytes.
    ASSERT_NO_FATAL_FAILURE(startServer({QStringLiteral("--max-request"), QStringLiteral("4096")}));
    DataServer direct(server.address());
    // This login string names only the user, with no ":database" part.
    const QString login = QStringLiteral("(Direct)demo;") + kPassword;
    QString description;
    // The text alone is over 8000 characters, so the encoded batch is well past the 4096-byte
    // bound.
    const QString big = QStringLiteral("select '") + QString(8000, u'y') + QStringLiteral("'");
    const QString refusal = raised([&] { direct.GetRecordset(description, big, login); });
    // Either the HTTP status or the client's own failure wording is accepted, since the refusal
    // can surface either way.
    EXPECT_TRUE(refusal.contains(QStringLiteral("413")) || refusal.contains(QStringLiteral("could not be")))
        << qPrintable(refusal);
    // The server process stays up, and a normal query on the same object still returns six rows.
    EXPECT_TRUE(server.running());
    EXPECT_EQ(firstValue(direct.GetRecordset(description, kProducts, login)), QStringLiteral("6")) << qPrintable(description);
}

TEST_F(DataServerBatchTest, TheServerGetsNamedCommandsWithoutTheirFinalSemicolonButBlocksKeepIt) {
    RecordingServer recorder(QStringLiteral("ORACLE"));
    ASSERT_TRUE(connect(recorder.address(), QStringLiteral("scott:orcl"), QStringLiteral("tiger")))
        << qPrintable(shownTexts());
    using dataserver::Command;
    // Builds a command named "Cmd_0", the name a single-command batch carries.
    const auto cmd0 = [](const char* text) { return Command{QStringLiteral("Cmd_0"), QString::fromLatin1(text)}; };
    QString connectString;
    auto opening = recorder.take(&connectString);
    // The client turns user "scott:orcl" and password "tiger" into "(Direct)scott:orcl;tiger".
    EXPECT_EQ(connectString, QStringLiteral("(Direct)scott:orcl;tiger"));
    // The login check, then the test query of an engine that is not SQLite-like.
    ASSERT_GE(opening.size(), 2u);
    // The first batch has no commands and serves only as the login check. The second holds the
    // test query for an engine that is not SQLite-like.
    EXPECT_TRUE(opening[0].empty());
    EXPECT_EQ(opening[1], std::vector<Command>{cmd0("Select 1 from dual")});
    EXPECT_FALSE(CurrentConnection().explicitTransactions);
    // For this engine the server text is the address plus "/orcl", not "ENGINE:database" as with
    // SQLite.
    EXPECT_EQ(CurrentConnection().server, recorder.address() + QStringLiteral("/orcl"));

    // The trailing semicolon is removed before sending, as sent[0] shows.
    GetRecordset(QStringLiteral("Select 1 from dual;"), false);
    // A block keeps its final semicolon and gets a trailing newline, as sent[1] shows.
    ExecuteSql(QStringLiteral("Begin\r\n  null;\r\nend;"));
    // With server output on, the block is preceded by the enable block and followed by the output
    // query. Together with an unchecked third command, the batch has four.
    serverOutput = true;
    ExecuteSql(QStringLiteral("Begin dbms_output.put_line('x'); end;"));
    const auto sent = recorder.take();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], std::vector<Command>{cmd0("Select 1 from dual")});
    EXPECT_EQ(sent[1], std::vector<Command>{cmd0("Begin\r\n  null;\r\nend;\n")});
    ASSERT_EQ(sent[2].size(), 4u);
    EXPECT_EQ(sent[2][0].text, ServerOutputEnableBlock());
    EXPECT_EQ(sent[2][1], cmd0("Begin dbms_output.put_line('x'); end;\n"));
    EXPECT_EQ(sent[2][3].text, QString::fromLatin1(kServerOutputQuery));
}

TEST_F(DataServerBatchTest, ExplainPlanOnARemoteConnectionIsOneBatchWithThePlanQueryAfterIt) {
    RecordingServer recorder(QStringLiteral("ORACLE"));
    ASSERT_TRUE(connect(recorder.address(), QStringLiteral("scott:orcl"), QStringLiteral("tiger")))
        << qPrintable(shownTexts());
    // Drops the opening batches so only the explain-plan traffic is counted.
    recorder.take();
    DataForm& window = *qobject_cast<DataForm*>(OpenSqlWindow(QStringLiteral("Queries-1.txt"), true).commandObject());
    window.SetTexto(QStringLiteral("select * from emp"));
    // One batch carries two commands: Cmd_0 is the explain statement wrapping the query, and Cmd_1
    // is the query reading the plan.
    window.ExplainPlan();
    const auto sent = recorder.take();
    ASSERT_EQ(sent.size(), 1u) << qPrintable(shownTexts());
    ASSERT_EQ(sent[0].size(), 2u);
    EXPECT_EQ(sent[0][0].name, QStringLiteral("Cmd_0"));
    EXPECT_TRUE(sent[0][0].text.startsWith(QStringLiteral("Explain plan set statement_id = '"))) << qPrintable(sent[0][0].text);
    EXPECT_TRUE(sent[0][0].text.contains(QStringLiteral("select * from emp")));
    EXPECT_EQ(sent[0][1].name, QStringLiteral("Cmd_1"));
    EXPECT_TRUE(sent[0][1].text.startsWith(QStringLiteral("select lpad("))) << qPrintable(sent[0][1].text);
    // The plan is written into the editor under an "Explain Plan" marker line.
    EXPECT_TRUE(window.editor().text().contains(QStringLiteral("--/ Explain Plan /--")));
}

TEST_F(DataServerBatchTest, AScriptServerThatCannotBeReachedFailsToConnectWithTheReason) {
    // Nothing listens on port 1: the connection fails, it is not a result saying so.
    EXPECT_FALSE(connect(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("scott:ventas.php"), QStringLiteral("tiger")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Connecting to http://127.0.0.1:1/ventas.php as scott|connection refused\r\n")))
        << qPrintable(shownTexts());
    // A failed script connection sets neither the remote nor the HTTP flag.
    EXPECT_FALSE(CurrentConnection().remote);
    EXPECT_FALSE(CurrentConnection().httpMode);
}

TEST_F(DataServerBatchTest, AWebScriptConnectionToTheServerOpensWithItsPasswordAndQueries) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    // A plain SQLite file has no dual: the web script's own instance query is the test.
    ASSERT_EQ(count(QStringLiteral("drop table dual")), 0);
    // A path ending in ".php" on the server's address makes this a web-script connection instead
    // of a batch one.
    const QString script = server.address() + QStringLiteral("/demo.php");
    EXPECT_FALSE(connect(script, QStringLiteral("scott"), QStringLiteral("wrong")));
    // The server's 401 answer and its text reach the user's dialog.
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("HTTP 401: Wrong password for database demo"))) << qPrintable(shownTexts());
    // Cleared so that any dialog from the next, correct attempt shows in the assertion message on
    // its own.
    dialogs.shown.clear();
    ASSERT_TRUE(connect(script, QStringLiteral("scott"), kPassword)) << qPrintable(shownTexts());
    EXPECT_TRUE(CurrentConnection().httpMode);
    const RecordsetRef rs = GetRecordset(QStringLiteral("select count(*) from INV_PROD_01"), false);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->valueAt(0, 0).toLongLong(), 6);
}

TEST_F(DataServerBatchTest, ASqlWindowOnTheRemoteConnectionQueriesAndCommitWritesTheUpdates) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_TRUE(connect(server.address(), QStringLiteral("demo:demo"), kPassword)) << qPrintable(shownTexts());
    DataForm& window = *qobject_cast<DataForm*>(OpenSqlWindow(QStringLiteral("Queries-1.txt"), true).commandObject());
    window.SetTexto(QStringLiteral("select * from INV_PROD_01 order by ID_INVPROD01"));
    // The fetch runs asynchronously, so the grid is read only after `WaitForFetch`.
    window.ExecuteActual();
    window.WaitForFetch();
    ResultGrid& grid = *window.Grid();
    ASSERT_EQ(grid.rowCount(), 6) << qPrintable(shownTexts());

    // Cell (1, 1) is the second row's DESCRIPCION column, judging by the update expected below.
    ASSERT_TRUE(grid.setCurrentCell(1, 1));
    ASSERT_TRUE(grid.setCellValue(1, 1, QStringLiteral("Martillo de goma")));
    dialogs.shown.clear();
    window.Entry(QStringLiteral("CommitMnu"))->trigger();
    // On a remote connection the commit asks no question.
    EXPECT_TRUE(dialogs.shown.empty()) << "no question on a remote connection: " << qPrintable(shownTexts());
    // The commit writes its update statements into the window of `kSqlUtilsFile`, which is read
    // here.
    const QString code = qobject_cast<DataForm*>(OpenSqlWindow(kSqlUtilsFile, true).commandObject())->editor().text();
    EXPECT_TRUE(code.contains(QStringLiteral("Update INV_PROD_01\r\nSet  DESCRIPCION = 'Martillo de goma'\r\n")))
        << qPrintable(code);
    // Only the edited row gets an update statement.
    EXPECT_EQ(code.count(QStringLiteral("Update INV_PROD_01")), 1) << "only the changed row: " << qPrintable(code);
    EXPECT_EQ(window.Result()->filter(), db::Filter{}) << "the filter is removed";
    EXPECT_EQ(grid.rowCount(), 6);
    // The file is unchanged, so the commit only wrote the statements and did not run them.
    EXPECT_EQ(count(QStringLiteral("select count(*) from INV_PROD_01 where DESCRIPCION = 'Martillo de goma'")), 0)
        << "the statements are for the user to run";
}

}  // namespace
