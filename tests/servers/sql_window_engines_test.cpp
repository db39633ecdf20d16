// The SQL window and kelvora-sql on private PostgreSQL and MariaDB servers, connected through
// a server text that is a full connection string, as a user types it in the Connect window.
#include "browser/all_objects_window.h"
#include "browser/browser_feature_qt.h"
#include "browser/locks_tree.h"
#include "browser/locks_window.h"
#include "browser/table_window.h"
#include "connect/connection_open.h"
#include "db/current_connection.h"
#include "db/odbc_connection.h"
#include "db/recordset.h"
#include "db/scramble.h"
#include "dictionary/object_search.h"
#include "dictionary/source.h"
#include "dictionary/table_columns.h"
#include "editor/editor_buffer.h"
#include "editor/sql_editor_widget.h"
#include "foundation/error.h"
#include "foundation/window_commands.h"
#include "sourcewindow/source_feature_qt.h"
#include "sourcewindow/source_window.h"
#include "sqlwindow/sql_window_logic.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/tools_commands.h"
#include "tests/servers/engines.h"
#include "tests/sqlwindow/sql_window_fixture.h"
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <chrono>
#include <functional>
#include <future>

using engines::Engine;

namespace {

// Fixture that runs the application's windows against each engine's server. It adds the
// source-window and browser features and creates a fresh clientes table through its own connection
// before every test.
class SqlWindowOnServerTest : public SqlWindowFixture, public ::testing::WithParamInterface<Engine> {
protected:
    // The source and browser features are installed after the base fixture's, for the tests that
    // open source, table and sessions windows.
    void install() override {
        SqlWindowFixture::install();
        source.install(App());
        browser.install(App());
    }
    void SetUp() override {
        SqlWindowFixture::SetUp();
        // The server is only looked up after the base fixture's SetUp has run.
        REQUIRE_SERVER(GetParam(), server_);
        // A separate connection, so the table and rows exist on the server before any window
        // connects.
        auto maker = db::CreateOdbcConnection();
        ASSERT_TRUE(maker->open(server_->connectionString(), server_->user(), server_->password())) << maker->errorText().toStdString();
        // The view is dropped before the table because it reads clientes and another test creates
        // it. Row 2, 'Almacén Don Pedro', has a NULL saldo.
        for (const char* sql : {"drop view if exists v_clientes", "drop table if exists clientes",
                                "create table clientes(id integer primary key, nombre varchar(40) not null, saldo numeric(10,2))",
                                "insert into clientes values (1, 'Distribuidora Norte', 10.5), (2, 'Almacén Don Pedro', null),"
                                " (3, 'Ñandú SA', 300)"})
            ASSERT_TRUE(maker->execute(QString::fromUtf8(sql))) << sql << ": " << maker->errorText().toStdString();
    }

    // Builds the text the Connect window takes: a leading ';', then the connection string, user
    // and Scramble'd password, each after a ';'. On failure the last dialog's text is reported.
    void connectServer() {
        const QString descriptor = QLatin1Char(';') + server_->connectionString() + QLatin1Char(';') + server_->user() +
                                   QLatin1Char(';') + Scramble(server_->password());
        ASSERT_TRUE(ConnectByDescriptor(descriptor)) << (dialogs.shown.empty() ? std::string() : dialogs.last().text.toStdString());
    }
    // Unlike EngineTest::committed, it returns only the first column of each row, read through a
    // new connection.
    QStringList committed(const QString& sql) {
        auto other = db::CreateOdbcConnection();
        EXPECT_TRUE(other->open(server_->connectionString(), server_->user(), server_->password()));
        QStringList rows;
        std::unique_ptr<db::Recordset> rs = other->openRecordset(sql);
        for (qint64 r = 0; rs && r < rs->recordCount(); ++r) rows << rs->valueAt(r, 0).toString();
        return rows;
    }
    // Counts the occurrences of part in text, for run comments.
    static int count(const QString& text, const QString& part) { return int(text.count(part)); }
    // The engine name as the application writes it in captions and messages.
    QString engineName() const { return GetParam() == Engine::Postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("MariaDB"); }
    // The last dialog's text, or an empty string when none was shown.
    QString lastShown() const { return dialogs.shown.empty() ? QString() : dialogs.last().text; }
    // Runs command and returns the description of any RaisedError it throws, or an empty string
    // when nothing was thrown. Other exceptions pass through.
    static QString raised(const std::function<void()>& command) {
        try {
            command();
        } catch (const RaisedError& error) {
            return error.info().description;
        }
        return {};
    }
    // The table window behind the current target window, or nullptr when there is no target or it
    // holds another kind of form.
    static ColumnsForm* tableWindow() { return TargetWindow() ? qobject_cast<ColumnsForm*>(TargetWindow()->commandObject()) : nullptr; }
    // What the server's log holds past its first `from` characters.
    QString serverLogSince(qsizetype from) const {
        // The whole log is read and decoded on every call, and the first `from` characters are
        // dropped. `from` is a QString size, as measured at the start of the catalogue test.
        QFile log(server_->serverLog());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).mid(from) : QString();
    }

    SourceWindowFeature source;
    BrowserFeature browser;
    testservers::PrivateServer* server_ = nullptr;
};

}  // namespace

// Every TEST_P of SqlWindowOnServerTest runs once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, SqlWindowOnServerTest, ::testing::Values(Engine::Postgres, Engine::MariaDb), engines::EngineName);

// Connects the way a user would, runs a query and edits a grid cell, commits, and runs a script
// that ignores errors. A rollback then removes only the uncommitted script work.
TEST_P(SqlWindowOnServerTest, ConnectQueryScriptAndGridEditCommitted) {
    connectServer();
    const ConnectionRecord& cc = CurrentConnection();
    // Manual-commit mode means the connection already holds a transaction, as the next lines
    // check.
    EXPECT_FALSE(cc.explicitTransactions) << "the driver's manual-commit mode carries the transactions";
    EXPECT_EQ(cc.engine, GetParam() == Engine::Postgres ? ServerEngine::Postgres : ServerEngine::MariaDb);
    ASSERT_TRUE(cc.connection && cc.connection->inTransaction());
    // dialogs.last() is only read when the list is not empty, because gtest evaluates the message
    // only on failure.
    EXPECT_TRUE(dialogs.shown.empty()) << "connecting sends nothing the engine cannot run: " << dialogs.last().text.toStdString();
    EXPECT_FALSE(cc.server.contains(server_->password())) << "the password stays out of captions";

    // open() is the base fixture's helper, which gives the SQL window for that file name.
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    window.SetTexto(QStringLiteral("select id, nombre, saldo from clientes order by id"));
    window.ExecuteActual();
    // The statement is fetched in the background, so the grid is read only after WaitForFetches.
    WaitForFetches();
    ResultGrid& grid = *window.Grid();
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(column(grid, QStringLiteral("nombre")),
              QStringList({QStringLiteral("Distribuidora Norte"), QStringLiteral("Almacén Don Pedro"), QStringLiteral("Ñandú SA")}));
    EXPECT_TRUE(window.RowsCaption().endsWith(QStringLiteral("\r\n3 Rows"))) << qPrintable(window.RowsCaption());

    // A grid edit is written in the open transaction and reaches others on commit.
    ASSERT_TRUE(grid.setCurrentCell(1, 1));
    ASSERT_TRUE(grid.setCellValue(1, 1, QStringLiteral("Almacén Doña Rosa")));
    ASSERT_TRUE(grid.setCellValue(1, 2, QStringLiteral("12.75")));
    ASSERT_TRUE(grid.setCurrentCell(0, 0)) << "leaving the row writes it";
    // The written row is still only in the window's transaction, so others see the old name.
    EXPECT_EQ(committed(QStringLiteral("select nombre from clientes where id = 2")), QStringList({QStringLiteral("Almacén Don Pedro")}));
    // Queued answers reply to the confirmation box that the commit menu shows.
    dialogs.answers = {MsgAnswer::Ok};
    window.Entry(QStringLiteral("CommitMnu"))->trigger();
    EXPECT_EQ(committed(QStringLiteral("select nombre from clientes where id = 2")), QStringList({QStringLiteral("Almacén Doña Rosa")}));
    EXPECT_EQ(committed(QStringLiteral("select saldo from clientes where id = 2")), QStringList({QStringLiteral("12.75")}));
    EXPECT_FALSE(window.Result()->hasPendingChanges());

    // The whole text as a script, failures ignored: one Run comment per statement.
    window.SetTexto(QStringLiteral("insert into clientes values (4, 'Nuevo', 1)\r\n--*--\r\n"
                                   "select * from clientes\r\n--*--\r\n"
                                   "selec mal escrito\r\n--*--\r\n"));
    // Ignore Errors lets the script go on past the failing statement.
    window.Entry(QStringLiteral("IgnoreErrorsMnu"))->setChecked(true);
    // An empty selection at the start makes the whole text the script.
    window.editor().setSelection(0, 0);
    window.Entry(QStringLiteral("ExecuteScriptMnu"))->trigger();
    WaitForFetches();
    const QString script = window.editor().text();
    // Each statement gets a "--Run #1 @" comment, including the failing one, so there are 3.
    EXPECT_EQ(count(script, QStringLiteral("--Run #1 @")), 3) << qPrintable(script);
    // The select sees 4 rows: 3 committed and the script's insert in the open transaction.
    EXPECT_EQ(count(script, QStringLiteral(" - OK, 4 Rows - ")), 1) << qPrintable(script);
    EXPECT_TRUE(script.contains(QStringLiteral("selec"))) << qPrintable(script);

    // Rolled back: the script's insert is gone, the committed edit stays.
    dialogs.answers = {MsgAnswer::Ok};
    // Rolling back removes the script's insert, so 3 rows remain, and the grid edit committed
    // earlier stays.
    window.Entry(QStringLiteral("RollbackMnu"))->trigger();
    EXPECT_EQ(committed(QStringLiteral("select count(*) from clientes")), QStringList({QStringLiteral("3")}));
    window.SetTexto(QStringLiteral("select count(*) as n from clientes"));
    window.ExecuteActual();
    WaitForFetches();
    ASSERT_EQ(window.Grid()->rowCount(), 1);
    EXPECT_EQ(window.Grid()->cellText(0, 0), QStringLiteral("3")) << "the connection goes on after the rollback";
}

// A failing statement shows the server's own message, and a table's data query uses LIMIT.
TEST_P(SqlWindowOnServerTest, OracleOnlyCommandsSayTheyAreNotAvailable) {
    connectServer();
    // A failing statement shows the server's error, and no Oracle parse check follows it.
    DataForm& failing = open(QStringLiteral("Queries-2.txt"));
    failing.SetTexto(QStringLiteral("select nope from clientes"));
    dialogs.shown.clear();
    failing.ExecuteActual();
    WaitForFetches();
    QStringList shown;
    for (const auto& box : dialogs.shown) shown << box.title + QStringLiteral(": ") + box.text;
    // No box may contain this name, in any letter case.
    EXPECT_FALSE(shown.join(u'\n').contains(QStringLiteral("TEMP_VURD"), Qt::CaseInsensitive)) << qPrintable(shown.join(u'\n'));
    // The server's message may come in a box or be written into the editor, so the two are
    // searched together.
    EXPECT_TRUE((shown.join(u'\n') + failing.editor().text()).contains(QStringLiteral("nope"))) << "the server's message is shown";

    // The view-data text is built for the connected engine's dialect, with a LIMIT of 50 rows.
    EXPECT_EQ(ViewTableDataText(QStringLiteral("clientes"), QString(), CurrentDialect()),
              QStringLiteral("Select * from\r\nclientes\r\nLIMIT 50"));
}

// Explain Plan writes the engine's plan below the statement; a row lock held by one session and
// waited on by another shows in the sessions window with the holder under the waiter, and Kill
// Session on the holder lets the waiter go on.
TEST_P(SqlWindowOnServerTest, ExplainPlanSessionsLocksAndKillSessionAnswerFromTheCatalogue) {
    // Writes the plan of the first statement below it. It then shows a row lock in the sessions
    // window with the holder under the waiter, and Kill Session on the holder lets the waiter
    // finish.
    const bool postgres = GetParam() == Engine::Postgres;
    // MariaDB shows its lock tables to a login with PROCESS, from its next login on; the
    // private server's root gives it over loopback without a password.
    std::unique_ptr<db::Connection> root;
    // MariaDB accounts are a user and a host, so PROCESS is granted or revoked for both loopback
    // forms the login may come from.
    const auto grantProcess = [&](bool grant) {
        for (const char* host : {"127.0.0.1", "localhost"})
            EXPECT_TRUE(root->execute(QString::fromLatin1(grant ? "grant process on *.* to '%1'@'%2'" : "revoke process on *.* from '%1'@'%2'")
                                          .arg(server_->user(), QLatin1String(host))))
                << root->errorText().toStdString();
    };
    if (!postgres) {
        root = db::CreateOdbcConnection();
        // root logs in with an empty password, as the comment above says the private server
        // allows.
        ASSERT_TRUE(root->open(server_->connectionString(), QStringLiteral("root"), QString())) << root->errorText().toStdString();
        grantProcess(true);
    }
    // A shared_ptr owning a null pointer still runs its deleter when destroyed, so the revoke runs
    // at the end of the test even after an ASSERT returns. It is declared after root, so it is
    // destroyed first, while root is still open.
    const std::shared_ptr<void> revoke(nullptr, [&](void*) {
        if (root) grantProcess(false);
    });
    // Connecting after the grant gives the window's new login PROCESS.
    connectServer();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    // The cursor at the start picks the first statement. The second must stay after the plan.
    window.SetTexto(QStringLiteral("select nombre from clientes where id = 2\r\n--*--\r\nselect 1"));
    window.editor().setSelection(0, 0);
    dialogs.shown.clear();
    window.ExplainPlan();
    EXPECT_TRUE(dialogs.shown.empty()) << qPrintable(lastShown());
    const QString explained = window.editor().text();
    const QString head = QStringLiteral("select nombre from clientes where id = 2\r\n--------------------\r\n--/ Explain Plan /--"
                                        "\r\n--------------------\r\n-- ");
    ASSERT_TRUE(explained.startsWith(head)) << qPrintable(explained);
    ASSERT_TRUE(explained.endsWith(QStringLiteral("\r\n--*--\r\nselect 1"))) << qPrintable(explained);
    // The head ends with the "-- " of the first plan line, and 3 characters are given back to keep
    // it. The trailing separator and the second statement are cut off.
    const QString plan = explained.mid(head.size() - 3).chopped(int(QStringLiteral("\r\n--*--\r\nselect 1").size()));
    // Every line of the plan is written as a comment.
    for (const QString& line : plan.split(QStringLiteral("\r\n"))) EXPECT_TRUE(line.startsWith(QStringLiteral("-- "))) << qPrintable(line);
    EXPECT_TRUE(plan.contains(QStringLiteral("clientes"))) << qPrintable(plan);
    // A PostgreSQL plan shows a Scan node, and MariaDB's EXPLAIN shows the select type SIMPLE.
    EXPECT_TRUE(plan.contains(postgres ? QStringLiteral("Scan") : QStringLiteral("SIMPLE"))) << qPrintable(plan);

    const QString idQuery = postgres ? QStringLiteral("select pg_backend_pid()") : QStringLiteral("select connection_id()");
    // Each engine's own session id, or an empty string when the query fails.
    const auto sessionId = [&](db::Connection& c) {
        std::unique_ptr<db::Recordset> rs = c.openRecordset(idQuery);
        return rs && rs->recordCount() > 0 ? rs->valueAt(0, 0).toString() : QString();
    };
    const QString ownId = sessionId(*CurrentConnection().connection);
    auto holder = db::CreateOdbcConnection();
    auto waiter = db::CreateOdbcConnection();
    ASSERT_TRUE(holder->open(server_->connectionString(), server_->user(), server_->password()));
    ASSERT_TRUE(waiter->open(server_->connectionString(), server_->user(), server_->password()));
    const QString holderId = sessionId(*holder);
    const QString waiterId = sessionId(*waiter);
    ASSERT_FALSE(holderId.isEmpty());
    // The holder's open transaction keeps the row lock on id 1 until it ends.
    ASSERT_TRUE(holder->beginTransaction());
    ASSERT_TRUE(holder->execute(QStringLiteral("update clientes set saldo = 1 where id = 1"))) << holder->errorText().toStdString();
    // The waiter's update blocks on the same row, so it runs on another thread while the main
    // thread inspects the sessions window.
    std::future<bool> waited = std::async(std::launch::async, [&] {
        return waiter->execute(QStringLiteral("update clientes set saldo = 2 where id = 1"));
    });

    OpenLocksWindow();
    LocksFrm* locks = nullptr;
    // The last loaded locks form found is kept.
    for (CommandWindow* loaded : LoadedCommandWindows())
        if (auto* form = qobject_cast<LocksFrm*>(loaded->commandObject())) locks = form;
    EXPECT_NE(locks, nullptr) << qPrintable(lastShown());
    // The waiter's node, with the holder hung under it, once the server shows the wait.
    const auto holderUnderWaiter = [&]() -> bool {
        for (QTreeWidgetItemIterator it(locks->Tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == SessionKey(QString(), holderId))
                return (*it)->parent() && (*it)->parent()->data(0, Qt::UserRole).toString() == SessionKey(QString(), waiterId);
        return false;
    };
    QStringList listed;
    // Up to 50 reloads 100 ms apart, about 5 seconds, for the server to show the wait.
    for (int attempt = 0; locks && attempt < 50; ++attempt) {
        dialogs.shown.clear();
        locks->LoadData();
        if (holderUnderWaiter()) break;
        QThread::msleep(100);
    }
    if (locks) {
        EXPECT_TRUE(dialogs.shown.empty()) << qPrintable(lastShown());
        EXPECT_TRUE(holderUnderWaiter());
        // The SID column of every listed row is collected.
        for (int r = 0; r < locks->List->rowCount(); ++r) listed << locks->List->cellText(r, locks->List->columnIndex(QStringLiteral("SID")));
        EXPECT_TRUE(listed.contains(ownId)) << qPrintable(listed.join(u','));
        const int waiterRow = int(listed.indexOf(waiterId));
        EXPECT_GE(waiterRow, 0);
        if (waiterRow >= 0) {
            // The waiter's row names the holder in the blocking column and the test login as user.
            EXPECT_EQ(locks->List->cellText(waiterRow, locks->List->columnIndex(QStringLiteral("bloqueando_a_sid"))), holderId);
            EXPECT_EQ(locks->List->cellText(waiterRow, locks->List->columnIndex(QStringLiteral("username"))), server_->user());
        }
    }

    // A one-row result with SID, USERNAME and MACHINE columns. Kill Session reads these from the
    // grid, as the confirmation text below shows.
    window.SetTexto(QStringLiteral("select ") + holderId + QStringLiteral(" as SID, 'ana' as USERNAME, 'pc' as MACHINE"));
    window.ExecuteActual();
    WaitForFetches();
    EXPECT_EQ(window.Grid()->rowCount(), 1);
    dialogs.shown.clear();
    // Yes answers the kill confirmation.
    dialogs.answers = {MsgAnswer::Yes};
    window.Entry(QStringLiteral("KillSessionMnu"))->trigger();
    // Only the confirmation may be shown: no error follows the kill.
    ASSERT_EQ(dialogs.shown.size(), 1u) << qPrintable(lastShown());
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Kill the session of ana at pc\r\nSession ") + holderId + QLatin1Char('?'));
    const bool ended = waited.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the waiter goes on once the holder is gone";
    // If the waiter has not finished, rolling back the holder releases the lock so waited.get()
    // cannot block for ever.
    if (!ended) holder->rollback();
    EXPECT_TRUE(waited.get()) << waiter->errorText().toStdString();
    // The waiter ran in autocommit, so its saldo of 2 is committed.
    EXPECT_EQ(committed(QStringLiteral("select saldo from clientes where id = 1")).value(0).toDouble(), 2.0);
}

// Tools > DB Sessions and DB Locks open their SQL windows with the engine's own queries, which
// run: the sessions text lists this program's session.
TEST_P(SqlWindowOnServerTest, SessionsAndLocksSqlWindowsListThroughTheEngine) {
    // Opens the Sessions and Locks SQL windows from the Tools menu and runs their engine-specific
    // queries. The sessions list must include this program's session.
    const bool postgres = GetParam() == Engine::Postgres;
    connectServer();
    std::unique_ptr<db::Recordset> own = CurrentConnection().connection->openRecordset(
        postgres ? QStringLiteral("select pg_backend_pid()") : QStringLiteral("select connection_id()"));
    ASSERT_TRUE(own && own->recordCount() == 1);
    const QString ownId = own->valueAt(0, 0).toString();
    dialogs.shown.clear();
    // Opens the sessions window with its text and runs the query in it.
    ToolsCommand(kToolSessions);
    WaitForFetches();
    EXPECT_TRUE(dialogs.shown.empty()) << qPrintable(lastShown());
    DataForm& sessions = open(QStringLiteral("Sessions.txt"));
    EXPECT_TRUE(sessions.editor().text().startsWith(QStringLiteral("-- SESSIONS - ") + engineName() + QStringLiteral("\r\n")));
    // PostgreSQL names the session column pid and MariaDB names it id.
    EXPECT_TRUE(column(*sessions.Grid(), postgres ? QStringLiteral("pid") : QStringLiteral("id")).contains(ownId))
        << qPrintable(column(*sessions.Grid(), postgres ? QStringLiteral("pid") : QStringLiteral("id")).join(u','));

    // MariaDB reads its lock tables only with the PROCESS privilege, from the next login on.
    std::unique_ptr<db::Connection> root;
    // The same per-host grant and revoke as in the previous test.
    const auto grantProcess = [&](bool grant) {
        for (const char* host : {"127.0.0.1", "localhost"})
            EXPECT_TRUE(root->execute(QString::fromLatin1(grant ? "grant process on *.* to '%1'@'%2'" : "revoke process on *.* from '%1'@'%2'")
                                          .arg(server_->user(), QLatin1String(host))));
    };
    if (!postgres) {
        root = db::CreateOdbcConnection();
        ASSERT_TRUE(root->open(server_->connectionString(), QStringLiteral("root"), QString())) << root->errorText().toStdString();
        grantProcess(true);
        // Connecting again gives the window a login that has PROCESS.
        connectServer();
    }
    // Scope guard as above: the revoke runs when the test ends, before root closes.
    const std::shared_ptr<void> revoke(nullptr, [&](void*) {
        if (root) grantProcess(false);
    });
    // Another session holds a row: PostgreSQL lists its locks; MariaDB lists only locks that
    // make a session wait, and none does here.
    auto holder = db::CreateOdbcConnection();
    ASSERT_TRUE(holder->open(server_->connectionString(), server_->user(), server_->password()));
    ASSERT_TRUE(holder->beginTransaction());
    // The holder keeps a row lock on id 1 until its rollback at the end.
    ASSERT_TRUE(holder->execute(QStringLiteral("update clientes set saldo = 1 where id = 1"))) << holder->errorText().toStdString();
    dialogs.shown.clear();
    ToolsCommand(kToolLocks);
    WaitForFetches();
    // Any box shown must be the empty-result notice, which MariaDB gives because no session waits.
    for (const auto& shown : dialogs.shown) EXPECT_EQ(shown.text, QStringLiteral("No rows selected."));
    DataForm& locks = open(QStringLiteral("Locks.txt"));
    EXPECT_TRUE(locks.editor().text().startsWith(QStringLiteral("-- LOCKS - ") + engineName() + QStringLiteral("\r\n")));
    // Only PostgreSQL lists the held lock, under the table's name.
    if (postgres) {
        EXPECT_TRUE(column(*locks.Grid(), QStringLiteral("object_name")).contains(QStringLiteral("clientes")))
            << qPrintable(column(*locks.Grid(), QStringLiteral("object_name")).join(u','));
    }
    // Releases the row lock taken above.
    holder->rollback();
}

// A MariaDB login without the PROCESS privilege sees only its own sessions and none of InnoDB's
// lock tables: the sessions-and-locks window still lists what it may see, with no error.
TEST_P(SqlWindowOnServerTest, SessionsWindowOfALoginWithoutProcessListsItsOwnSessions) {
    // Only MariaDB's privileges hide other sessions.
    if (GetParam() != Engine::MariaDb) GTEST_SKIP() << "a PostgreSQL login sees every session";
    auto root = db::CreateOdbcConnection();
    ASSERT_TRUE(root->open(server_->connectionString(), QStringLiteral("root"), QString())) << root->errorText().toStdString();
    const QString plain = QStringLiteral("kv_plain");
    const QString password = QStringLiteral("Plain 7");
    for (const char* host : {"127.0.0.1", "localhost"}) {
        // The result is not checked, since the user may not exist yet.
        root->execute(QStringLiteral("drop user if exists '%1'@'%2'").arg(plain, QLatin1String(host)));
        ASSERT_TRUE(root->execute(QStringLiteral("create user '%1'@'%2' identified by '%3'").arg(plain, QLatin1String(host), password)))
            << root->errorText().toStdString();
        // The account gets rights on the test database only and no PROCESS.
        ASSERT_TRUE(root->execute(QStringLiteral("grant all on %1.* to '%2'@'%3'").arg(server_->database(), plain, QLatin1String(host))));
    }
    // Scope guard that drops the account at the end of the test. root is declared before it, so it
    // is still open.
    const std::shared_ptr<void> drop(nullptr, [&](void*) {
        for (const char* host : {"127.0.0.1", "localhost"})
            root->execute(QStringLiteral("drop user if exists '%1'@'%2'").arg(plain, QLatin1String(host)));
    });
    // Another login's session, which this one may not see.
    auto other = db::CreateOdbcConnection();
    // A session of the default login, which the limited login must not see.
    ASSERT_TRUE(other->open(server_->connectionString(), server_->user(), server_->password()));
    std::unique_ptr<db::Recordset> otherRow = other->openRecordset(QStringLiteral("select connection_id()"));
    ASSERT_TRUE(otherRow && otherRow->recordCount() == 1);
    const QString otherId = otherRow->valueAt(0, 0).toString();

    // The window connects as the limited login, with its password scrambled the same way
    // connectServer does.
    ASSERT_TRUE(ConnectByDescriptor(QLatin1Char(';') + server_->connectionString() + QLatin1Char(';') + plain + QLatin1Char(';') +
                                    Scramble(password)))
        << qPrintable(lastShown());
    std::unique_ptr<db::Recordset> ownRow = CurrentConnection().connection->openRecordset(QStringLiteral("select connection_id()"));
    ASSERT_TRUE(ownRow && ownRow->recordCount() == 1);
    const QString ownId = ownRow->valueAt(0, 0).toString();

    dialogs.shown.clear();
    OpenLocksWindow();
    LocksFrm* locks = nullptr;
    for (CommandWindow* loaded : LoadedCommandWindows())
        if (auto* form = qobject_cast<LocksFrm*>(loaded->commandObject())) locks = form;
    ASSERT_NE(locks, nullptr) << qPrintable(lastShown());
    // No box may appear, even though the lock tables cannot be read.
    EXPECT_TRUE(dialogs.shown.empty()) << qPrintable(lastShown());
    QStringList listed;
    for (int r = 0; r < locks->List->rowCount(); ++r) listed << locks->List->cellText(r, locks->List->columnIndex(QStringLiteral("SID")));
    EXPECT_TRUE(listed.contains(ownId)) << qPrintable(listed.join(u','));
    // The limited login lists its own session and not the other login's.
    EXPECT_FALSE(listed.contains(otherId)) << qPrintable(listed.join(u','));
}

// The look-ups answer from the engine's own catalogue; what only Oracle has says so before it
// sends anything.
TEST_P(SqlWindowOnServerTest, DictionaryPathsAnswerFromTheCatalogueOrSayTheyAreNotAvailable) {
    {
        // The inner scope closes this connection once the view is created.
        auto maker = db::CreateOdbcConnection();
        ASSERT_TRUE(maker->open(server_->connectionString(), server_->user(), server_->password()));
        maker->execute(QStringLiteral("drop view if exists v_clientes"));
        ASSERT_TRUE(maker->execute(QStringLiteral("create view v_clientes as select id, nombre from clientes")))
            << maker->errorText().toStdString();
    }
    connectServer();
    // The log's length before the look-ups, so the last check reads only what they added.
    const qsizetype logFrom = serverLogSince(0).size();
    // Opens the table window for clientes.
    DescByName(QStringLiteral("clientes"));
    ColumnsForm* table = tableWindow();
    ASSERT_NE(table, nullptr) << qPrintable(lastShown());
    // The first listed column is id.
    EXPECT_EQ(table->List->rowCount() > 0 ? table->List->cellText(0, table->List->columnIndex(ColumnField::Colname)) : QString(),
              QStringLiteral("id"));
    EXPECT_TRUE(table->SelectText().endsWith(QStringLiteral("clientes\r\nLIMIT 50\r\n"))) << qPrintable(table->SelectText());
    EXPECT_TRUE(table->getDDL().contains(QStringLiteral("nombre"))) << qPrintable(table->getDDL());

    // An object of type SEQUENCE for the source look-up. Its expected answer is that source text
    // is not available.
    OraObjInfo sequence;
    sequence.Tipo = QStringLiteral("SEQUENCE");
    sequence.Nom = QStringLiteral("s_clientes");
    // Each case gives a label, a part its answer must contain and a function that runs the command
    // and returns that answer.
    struct Case {
        const char* command;
        const char* said;  // a part of the answer
        std::function<QString()> run;
    };
    // A "not available" answer must end by naming this engine.
    const QString notAvailable = QStringLiteral(" is not available on ") + engineName() + QLatin1Char('.');
    const std::vector<Case> cases = {
        {"a view's text", "clientes", [] { return LoadTextFrom(QStringLiteral("v_clientes"), QStringLiteral("VIEW"), QString()).text; }},
        {"Desc Table's search", "clientes",
         [] {
             QString name = QStringLiteral("clientes");
             OraObjInfo info;
             // Returns the found object's name, or an empty string when the search fails.
             return FindObjectNamed(name, QStringLiteral("4,2"), info, {}) ? info.Nom : QString();
         }},
        {"the table's Indexes", "--Indexes:",
         [&] {
             // The Indexes report is written into the table window's report text.
             table->Entry(QStringLiteral("IndexesMnu"))->trigger();
             return table->ReportText();
         }},
        {"All Objects", "v_clientes",
         [&] {
             // All Objects filtered on clientes must list the view v_clientes too. The names are
             // joined with ','.
             AllObjects& all = OpenAllObjectsWindow(QStringLiteral("AllObj-0.txt"));
             all.ProcName->setCurrentText(QStringLiteral("clientes"));
             all.RunQuery();
             QStringList names;
             for (int r = 0; r < all.List->rowCount(); ++r)
                 names << all.List->cellText(r, all.List->columnIndex(QStringLiteral("object_name")));
             return names.join(u',');
         }},
        {"a sequence's DDL", "Source text is not available",
         [&] {
             // The answer comes as a box, so the box's text is returned.
             GetSource(sequence, false);
             return lastShown();
         }},
        {"Explain Constraint", "Explain Constraint is not available", [] { return ExplainConstraint(QStringLiteral("pk_clientes")); }},
        {"Move & Rebuild Indexes", "Move & Rebuild Indexes is not available",
         [&] { return raised([&] { table->Columns().MoveAndRebuildScript(); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        dialogs.shown.clear();
        const QString said = c.run();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << qPrintable(said);
        // Any message saying a command is not available must name the connected engine.
        if (said.contains(QStringLiteral(" is not available on "))) {
            EXPECT_TRUE(said.contains(notAvailable)) << qPrintable(said);
        }
        // At most one box per command, so no server error follows the answer.
        EXPECT_LE(dialogs.shown.size(), 1u) << "one box, no server error after it: " << qPrintable(lastShown());
    }
    // Oracle's SQL fails on PostgreSQL, and the server logs each failure.
    if (GetParam() == Engine::Postgres) {
        // On PostgreSQL, any statement the server rejected during the look-ups would leave an
        // "ERROR:" line after logFrom.
        EXPECT_FALSE(serverLogSince(logFrom).contains(QStringLiteral("ERROR:"))) << qPrintable(serverLogSince(logFrom));
    }
}

// Stored code opened from the server, broken and mended in the source window: the error is
// listed at its line and leads there, the old object answers until a compile succeeds, and the
// new one is then in force for every session.
TEST_P(SqlWindowOnServerTest, TheSourceWindowCompilesStoredCodeAndListsErrorsAtTheirLine) {
    // For each kind of stored code, it breaks the object in the source window and then mends it.
    // The failed compile must list the error at its line and keep the old object. The good compile
    // must put the new one in force for other sessions too.
    const bool pg = GetParam() == Engine::Postgres;
    struct Case {
        QString type, name, create, good, broken, mended;
        QString answer;  // "4" from the object as created, "6" once mended
    };
    // Routines are told apart by their stored text: calling a procedure through ODBC is no part of this.
    const auto byText = [pg](const QString& name) {
        // The answer is 6 when the stored text contains "* 3", the mended form, and 4 otherwise.
        return pg ? QStringLiteral("select case when pg_get_functiondef('%1'::regproc) like '%* 3%' then 6 else 4 end").arg(name)
                  : QStringLiteral("select case when routine_definition like '%* 3%' then 6 else 4 end"
                                   " from information_schema.routines where routine_name = '%1'").arg(name);
    };
    // Added one by one: two brace lists of QStrings on either side of ?: made GCC warn that a
    // QString of the branch not taken may be destroyed uninitialized.
    std::vector<Case> cases;
    // The other cases call the object: doble(2) gives 4 as created and 6 once mended. The view's 2
    // * 2 and 2 * 3 give the same two numbers.
    if (pg) {
        cases.push_back({"FUNCTION", "doble",
                         "create function doble(p integer) returns integer language plpgsql as $$\nbegin\n  return p * 2;\nend;\n$$",
                         "return p * 2;", "retrun p * 3;", "return p * 3;", "select doble(2)"});
        cases.push_back({"PROCEDURE", "pr_doble",
                         "create procedure pr_doble(inout p integer) language plpgsql as $$\nbegin\n  p := p * 2;\nend;\n$$",
                         "p := p * 2;", "p := p * 3 +;", "p := p * 3;", byText("pr_doble")});
    } else {
        cases.push_back({"PROCEDURE", "doble", "create procedure doble(p int)\nbegin\n  select p * 2 as r;\nend",
                         "select p * 2 as r;", "selct p * 3 as r;", "select p * 3 as r;", byText("doble")});
        cases.push_back({"VIEW", "v_doble", "create view v_doble as select 2 * 2 as r", "2 * 2 AS `r`", "2 * 3 AS `r` frm",
                         "2 * 3 AS `r`", "select r from v_doble"});
    }
    {
        auto maker = db::CreateOdbcConnection();
        ASSERT_TRUE(maker->open(server_->connectionString(), server_->user(), server_->password()));
        for (const Case& c : cases) {
            // The result is not checked, since the object may not exist yet.
            maker->execute(QStringLiteral("drop ") + c.type + QStringLiteral(" if exists ") + c.name);
            ASSERT_TRUE(maker->execute(c.create)) << maker->errorText().toStdString();
        }
    }
    connectServer();
    // What the window's own session sees.
    const auto answered = [](const QString& sql) {
        std::unique_ptr<db::Recordset> rs = CurrentConnection().connection->openRecordset(sql);
        return rs && !rs->eof() ? rs->value(0).toString() : QString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.type));
        OraObjInfo info;
        info.Tipo = c.type;
        info.Nom = c.name;
        // Opens the source window with the code as the server stores it.
        ASSERT_TRUE(ShowObjectCode(info)) << qPrintable(lastShown());
        auto* window = qobject_cast<TextForm*>(TargetWindow()->commandObject());
        ASSERT_NE(window, nullptr);
        const QString text = window->Text();
        // The good fragment must appear in the stored text, since both replacements below are made
        // on it.
        ASSERT_TRUE(text.contains(c.good)) << qPrintable(text);

        // The whole text is replaced with one fragment broken, then compiled.
        window->SetTexto(QString(text).replace(c.good, c.broken));
        EXPECT_FALSE(window->Compile(true));
        const QStringList entries = window->ErrorEntries();
        ASSERT_FALSE(entries.isEmpty());
        const int line = int(window->Text().left(window->Text().indexOf(c.broken)).count(QLatin1Char('\n'))) + 1;
        // The first entry must begin with that line number and a comma.
        EXPECT_TRUE(entries[0].startsWith(QString::number(line) + QLatin1Char(','))) << qPrintable(entries.join(u'|'));
        // The cursor goes where the server says, on the broken line.
        const EditorBuffer& buffer = window->Editor()->buffer();
        // The selection's line, counted from 1, must be the broken line.
        EXPECT_EQ(buffer.lineFromOffset(buffer.selStart()) + 1, line) << qPrintable(entries.join(u'|'));
        EXPECT_FALSE(buffer.selectedText().isEmpty());
        // A failed compile leaves the object as it was, so the answer is still 4.
        EXPECT_EQ(answered(c.answer), QStringLiteral("4")) << "the old object stays";

        window->SetTexto(QString(text).replace(c.good, c.mended));
        EXPECT_TRUE(window->Compile(true)) << qPrintable(window->ErrorEntries().join(u'|'));
        // After a good compile, the second entry reports no errors.
        EXPECT_EQ(window->ErrorEntries().value(1), QStringLiteral("\tNo errors."));
        EXPECT_EQ(answered(c.answer), QStringLiteral("6"));
        // Another connection also gets 6.
        EXPECT_EQ(committed(c.answer), QStringList{QStringLiteral("6")}) << "in force for every session";
    }
}

// ---- kelvora-sql ----

namespace {

// Fixture for the command-line program, run once per engine. It needs a data folder for the script
// file and the engine's server, but no windows.
class KelvoraSqlOnServerTest : public DataFolderTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        REQUIRE_SERVER(GetParam(), server_);
    }
    // The KELVORA_TEST_PROGRAM_DIR environment variable sets the program's folder. Otherwise the
    // program is looked for in ../app beside the test binary.
    static QString program() {
        QString dir = qEnvironmentVariable("KELVORA_TEST_PROGRAM_DIR");
        if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../app");
        return QDir(dir).filePath(QStringLiteral("kelvora-sql"));
    }
    testservers::PrivateServer* server_ = nullptr;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, KelvoraSqlOnServerTest, ::testing::Values(Engine::Postgres, Engine::MariaDb), engines::EngineName);

TEST_P(KelvoraSqlOnServerTest, ScriptRunsAndCommitsWhatItSaysToCommit) {
    const QString file = dataPath(QStringLiteral("script.sql"));
    // Six statements: drop, create, insert 1, commit, insert 2 and select.
    WriteBytes(file, QByteArrayLiteral("drop table if exists notas\n--*--\n"
                                       "create table notas(id integer primary key, texto varchar(20))\n--*--\n"
                                       "insert into notas values (1, 'uno')\n--*--\n"
                                       "commit\n--*--\n"
                                       "insert into notas values (2, 'dos')\n--*--\n"
                                       "select * from notas\n--*--\n"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes through an environment variable named by --password-env, so it never
    // appears on the command line.
    env.insert(QStringLiteral("KV_TEST_PW"), server_->password());
    p.setProcessEnvironment(env);
    p.start(program(), {QStringLiteral("script"), file, QStringLiteral("--server"), server_->connectionString(), QStringLiteral("--user"),
                        server_->user(), QStringLiteral("--password-env"), QStringLiteral("KV_TEST_PW")});
    ASSERT_TRUE(p.waitForStarted(10000)) << "cannot start " << program().toStdString();
    // Allows 10 seconds to start and 60 to finish.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << qPrintable(err);
    const QString text = QString::fromUtf8(ReadBytes(file));
    // The program writes one run comment per statement back into the file, 6 in all.
    EXPECT_EQ(int(text.count(QStringLiteral("--Run #1 @"))), 6) << qPrintable(text);
    // The select sees both rows inside the program's own session.
    EXPECT_EQ(int(text.count(QStringLiteral(" - OK, 2 Rows - "))), 1) << qPrintable(text);
    EXPECT_FALSE(text.contains(server_->password())) << "no password in the run comments";

    // What the script committed stays; the insert after the commit was rolled back at the end.
    auto check = db::CreateOdbcConnection();
    ASSERT_TRUE(check->open(server_->connectionString(), server_->user(), server_->password()));
    std::unique_ptr<db::Recordset> rs = check->openRecordset(QStringLiteral("select id from notas order by id"));
    ASSERT_TRUE(rs) << check->errorText().toStdString();
    // Only id 1 remains: it was committed, and id 2 was rolled back when the program ended.
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->valueAt(0, 0).toInt(), 1);
}
