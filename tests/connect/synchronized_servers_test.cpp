// Execution on synchronized servers, on real SQLite files: the current server first, then each
// button of the current group marked "Sincronize" (the current server's own button skipped),
// what a failing statement or an unreachable server gives, and the way back to the server the
// run started from.
#include "connect/connection_open.h"
#include "connect/server_registry.h"
#include "connect/synchronized_servers.h"
#include "db/connection.h"
#include "db/current_connection.h"
#include "db/recordset.h"
#include "db/scramble.h"
#include "db/session.h"
#include "db/query.h"
#include "foundation/app_context.h"
#include "foundation/startup.h"
#include "tests/db/connection_state.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

namespace {

// The statement every run executes: one row inserted into the single table that makeServer
// creates.
const QString kInsert = QStringLiteral("insert into GEN_PAIS_01 (NOMBRE) values ('Chile')");

// One button of a group: the server text and whether it is marked to be synchronized.
struct Button {
    QString server;
    bool sincro;
};

// Each test starts from a reset connection state with fixed provider, user and password, because
// each server switch during a run connects with these. The navigator double records what is sent
// to the utilities window.
class SynchronizedServersTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        ResetConnectionState();
        App().userName = QStringLiteral("alice");
        App().navigator = &navigator;
        ConnectState& s = Registry();
        s.provider = QStringLiteral("MSDAORA.1");
        s.userText = QStringLiteral("demo");
        s.pwd = QStringLiteral("demo");
    }
    void TearDown() override {
        ResetConnectionState();
        App() = AppContext{};
        DataFolderTest::TearDown();
    }

    // A small database with one table; through the SQLite library ("SQLITE:") or, when odbc is
    // set, as a connection string for the SQLite ODBC driver (shown under its own text).
    QString makeServer(const QString& name, bool odbc = false) {
        // The file is created with its table and closed before any run. files_ maps the server
        // text the test uses to the file on disk, so rowsOn can count rows without going through
        // the program's current connection.
        const QString file = dataPath(name);
        auto c = db::CreateSqliteConnection();
        EXPECT_TRUE(c->open(SqliteConnectionString(file), {}, {}));
        EXPECT_TRUE(c->execute(QStringLiteral("create table GEN_PAIS_01 (ID_GENPAIS01 integer primary key, NOMBRE text)")));
        c->close();
        files_[odbc ? OdbcServerText(file) : SqliteServerText(file)] = file;
        return odbc ? OdbcServerText(file) : SqliteServerText(file);
    }
    static QString OdbcServerText(const QString& file) {
        return QStringLiteral("DRIVER=SQLite3 ODBC Driver,Database=") + file;
    }
    // Rows of GEN_PAIS_01 as they are on disk.
    qlonglong rowsOn(const QString& server) {
        // A separate connection, so the count reflects what was committed to the file and not what
        // the current connection sees.
        auto c = db::CreateSqliteConnection();
        EXPECT_TRUE(c->open(SqliteConnectionString(files_[server]), {}, {}));
        auto rs = c->openRecordset(QStringLiteral("select count(*) from GEN_PAIS_01"));
        EXPECT_TRUE(rs && !rs->eof()) << qPrintable(server);
        // -1 marks a count that could not be read; the EXPECT above reports it.
        const qlonglong rows = rs && !rs->eof() ? rs->value(0).toLongLong() : -1;
        c->close();
        return rows;
    }

    // The buttons of a group, which becomes the current one.
    static void setGroup(int group, const std::vector<Button>& buttons) {
        // Button i of a group is slot group × kFastConnButtons + i. Buttons not listed keep their
        // earlier servers and marks.
        FastConnTable& table = Registry().table;
        for (size_t i = 0; i < buttons.size(); ++i) {
            table.slotList[size_t(group) * kFastConnButtons + i].server = buttons[i].server;
            table.slotList[size_t(group) * kFastConnButtons + i].sincro = buttons[i].sincro ? 1 : 0;
        }
        // Setting the group last makes these buttons the current group's, which is the only group
        // a run looks at.
        SetFastConnGroup(group);
    }
    static void connectTo(const QString& server) { ASSERT_TRUE(ConnectServer(server)) << qPrintable(server); }

    static QStringList column(db::Recordset& table, const QString& field) {
        QStringList values;
        // Walks the whole recordset from the first row, so the values come back in row order.
        for (table.moveFirst(); !table.eof(); table.moveNext()) values << table.value(field).toString();
        return values;
    }
    RecordsetRef run(const QString& statement, MsgAnswer answer = MsgAnswer::Yes) {
        // The answer is queued before the run because executeOnAll, asked to confirm, takes the
        // answer to its question from this queue.
        dialogs.answers.push_back(answer);
        return feature.executeOnAll(statement, true);
    }

    FakeNavigator navigator;
    SynchronizedServersFeature feature;
    std::map<QString, QString> files_;
};

TEST_F(SynchronizedServersTest, RunsOnTheCurrentServerThenOnEachSynchronizedOneAndComesBack) {
    const QString current = makeServer(QStringLiteral("desa.db3"));
    const QString test = makeServer(QStringLiteral("test.db3"), true);
    const QString stage = makeServer(QStringLiteral("stage.db3"), true);
    const QString unmarked = makeServer(QStringLiteral("aux.db3"));
    const QString otherGroup = makeServer(QStringLiteral("other.db3"));
    // Group 0 has a marked server, but that group is not current when the run starts, so its
    // server must stay untouched.
    setGroup(0, {{otherGroup, true}});
    // The current server's own button is marked too: it must not run there twice.
    setGroup(3, {{test, true}, {current, true}, {unmarked, false}, {stage, true}, {QStringLiteral("PROD"), false}});
    connectTo(current);
    const QString startDescriptor = CurrentConnection().descriptor;

    // One run, confirmed with the queued Yes. It returns a recordset with one row per server that
    // was reached.
    const RecordsetRef table = run(kInsert);

    ASSERT_NE(table, nullptr);
    EXPECT_EQ(dialogs.shown.front().title, QStringLiteral("All Sincronized Servers"));
    EXPECT_EQ(dialogs.shown.front().text, kInsert);
    EXPECT_EQ(dialogs.shown.front().buttons, MsgButtons::YesNo);
    // A successful run shows only the question dialog.
    EXPECT_EQ(dialogs.shown.size(), 1u) << qPrintable(dialogs.last().text);
    ASSERT_EQ(table->fieldCount(), 3);
    EXPECT_EQ(table->field(0).name, QStringLiteral("Date"));
    // The result table has three fields: Date, then Server (size 300), then Result (size 1000).
    EXPECT_EQ(table->field(1).definedSize, 300);
    EXPECT_EQ(table->field(2).definedSize, 1000);
    // An SQLite file through the library, shown as "SQLITE:" elsewhere, goes by its file.
    EXPECT_EQ(column(*table, QStringLiteral("Server")),
              (QStringList{QStringLiteral("SQLITE:") + files_[current], test, stage}));
    // Rows come in order: the current server first, then the marked buttons of the current group
    // in button order. The current server's own button and the unmarked ones are left out.
    EXPECT_EQ(column(*table, QStringLiteral("Result")), (QStringList{"ok", "ok", "ok"}));
    for (table->moveFirst(); !table->eof(); table->moveNext())
        EXPECT_TRUE(table->value(QStringLiteral("Date")).toDateTime().isValid());
    // The rows are built as the run's report, so the table carries no pending edits.
    EXPECT_EQ(table->status(), db::RecordStatus::Unchanged) << "the rows are the result, not edits";

    // Each marked server holds the row once, after the switches back and forth.
    EXPECT_EQ(rowsOn(current), 1);
    EXPECT_EQ(rowsOn(test), 1);
    EXPECT_EQ(rowsOn(stage), 1);
    EXPECT_EQ(rowsOn(unmarked), 0);
    EXPECT_EQ(rowsOn(otherGroup), 0) << "only the current group's buttons";

    EXPECT_TRUE(CurrentConnection().connected);
    // After switching through the other servers, the run reconnects to the server it started from,
    // with the same descriptor.
    EXPECT_EQ(CurrentConnection().descriptor, startDescriptor);
    // Only what ran on the current server is recorded, in the utilities window.
    EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("append SQL-Utils.txt ") + kInsert + QLatin1Char(';')});
}

TEST_F(SynchronizedServersTest, AFailingStatementIsReportedInItsRowAndAnUnreachableServerGetsNone) {
    const QString current = makeServer(QStringLiteral("desa.db3"), true);
    const QString stage = makeServer(QStringLiteral("stage.db3"), true);
    const QString failing = makeServer(QStringLiteral("test.db3"));
    // A server text for a file in a folder that does not exist, so connecting to it fails.
    const QString missing = SqliteServerText(dataPath(QStringLiteral("no/such/folder/x.db3")));
    {
        auto c = db::CreateSqliteConnection();
        ASSERT_TRUE(c->open(SqliteConnectionString(files_[failing]), {}, {}));
        // Dropping the table makes the statement fail on this server, while the connection itself
        // still opens.
        ASSERT_TRUE(c->execute(QStringLiteral("drop table GEN_PAIS_01")));
    }
    setGroup(0, {{current, true}, {missing, true}, {failing, true}, {stage, true}});
    connectTo(current);
    const QString startDescriptor = CurrentConnection().descriptor;

    const RecordsetRef table = run(kInsert);

    ASSERT_NE(table, nullptr);
    // The unreachable server has no row at all, while the failing one keeps its row.
    EXPECT_EQ(column(*table, QStringLiteral("Server")), (QStringList{current, QStringLiteral("SQLITE:") + files_[failing], stage}));
    const QStringList results = column(*table, QStringLiteral("Result"));
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0], QStringLiteral("ok"));
    // A failed statement's Result starts with the statement, a CRLF and a fixed message, followed
    // by the database's own error text.
    EXPECT_TRUE(results[1].startsWith(kInsert + QStringLiteral("\r\nHa ocurrido un error."))) << qPrintable(results[1]);
    EXPECT_TRUE(results[1].contains(QStringLiteral("no such table"), Qt::CaseInsensitive)) << qPrintable(results[1]);
    EXPECT_EQ(results[2], QStringLiteral("ok"));
    EXPECT_EQ(rowsOn(current), 1);
    EXPECT_EQ(rowsOn(stage), 1);
    // Both failures were shown as they happened.
    QStringList titles;
    for (const auto& shown : dialogs.shown) titles << shown.title;
    // The statement failure and the connection failure were each shown in a dialog as they
    // happened.
    EXPECT_TRUE(titles.contains(QStringLiteral("SQLExec@SQLITE:"))) << qPrintable(titles.join(QLatin1Char('|')));
    EXPECT_TRUE(titles.contains(QStringLiteral("Connecting to ") + missing + QStringLiteral(" as demo")))
        << qPrintable(titles.join(QLatin1Char('|')));
    // Failures along the way do not stop the run from returning to the starting server.
    EXPECT_EQ(CurrentConnection().descriptor, startDescriptor);
}

TEST_F(SynchronizedServersTest, DecliningTheQuestionRunsNothing) {
    const QString current = makeServer(QStringLiteral("desa.db3"));
    const QString test = makeServer(QStringLiteral("test.db3"));
    setGroup(0, {{test, true}});
    connectTo(current);
    const db::Connection* connection = CurrentConnection().connection.get();

    // Answering No to the question returns no table.
    EXPECT_EQ(run(kInsert, MsgAnswer::No), nullptr);

    EXPECT_EQ(rowsOn(current), 0);
    EXPECT_EQ(rowsOn(test), 0);
    // The same connection object is still current, so nothing was switched or reopened.
    EXPECT_EQ(CurrentConnection().connection.get(), connection);
    EXPECT_TRUE(navigator.calls.isEmpty());
}

TEST_F(SynchronizedServersTest, WithoutSynchronizedButtonsOnlyTheCurrentServerRuns) {
    const QString current = makeServer(QStringLiteral("desa.db3"));
    setGroup(0, {{current, true}, {makeServer(QStringLiteral("test.db3")), false}});
    connectTo(current);
    const db::Connection* connection = CurrentConnection().connection.get();

    // Unasked, as the all-objects window's comment edit runs it.
    const RecordsetRef table = feature.executeOnAll(kInsert, false);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(column(*table, QStringLiteral("Result")), QStringList{"ok"});
    EXPECT_EQ(rowsOn(current), 1);
    EXPECT_TRUE(dialogs.shown.empty());

    // A failure there is its one row, and it is not recorded.
    navigator.calls.clear();
    // A statement that fails on the current server still gives one row with the error in Result.
    const RecordsetRef failed = feature.executeOnAll(QStringLiteral("insert into NOWHERE values (1)"), false);
    ASSERT_NE(failed, nullptr);
    const QStringList results = column(*failed, QStringLiteral("Result"));
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].contains(QStringLiteral("no such table"), Qt::CaseInsensitive)) << qPrintable(results[0]);
    // A failed statement is not appended to the utilities window.
    EXPECT_TRUE(navigator.calls.isEmpty());
    // Nothing was switched: the connection, and whatever is pending on it, stays.
    EXPECT_EQ(CurrentConnection().connection.get(), connection);
}

TEST_F(SynchronizedServersTest, UncommittedWorkOnTheStartingServerStopsTheRunBeforeAnything) {
    const QString current = makeServer(QStringLiteral("desa.db3"));
    const QString test = makeServer(QStringLiteral("test.db3"));
    setGroup(0, {{test, true}});
    connectTo(current);
    // This insert is left uncommitted on the current connection.
    ExecuteSql(QStringLiteral("insert into GEN_PAIS_01 (NOMBRE) values ('pending')"));

    // Neither asked nor run, here or elsewhere, and the pending row is neither committed nor lost.
    try {
        run(kInsert);
        ADD_FAILURE() << "the run started";
    } catch (const RaisedError& error) {
        EXPECT_TRUE(error.info().description.startsWith(QStringLiteral("SQLITE:") + files_[current] +
                                                        QStringLiteral(" holds changes that are not committed yet")))
            << qPrintable(error.info().description);
    }
    EXPECT_TRUE(dialogs.shown.empty());
    bool visited = false;
    // forEachOtherServer makes the same check before switching, so the step is never called.
    EXPECT_THROW(feature.forEachOtherServer([&] { visited = true; }), RaisedError);
    EXPECT_FALSE(visited);
    EXPECT_EQ(rowsOn(current), 0);
    EXPECT_EQ(rowsOn(test), 0);
    // The pending row is still visible on the current connection, so it was not rolled back by a
    // switch.
    auto seen = CurrentConnection().connection->openRecordset(QStringLiteral("select count(*) from GEN_PAIS_01"));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->value(0).toInt(), 1);

    // Once the user has committed, the run goes.
    CommitWork();
    // The earlier run threw before taking its queued answer, so the queue is emptied before a new
    // one is pushed.
    dialogs.answers.clear();
    const RecordsetRef table = run(kInsert);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(column(*table, QStringLiteral("Result")), (QStringList{"ok", "ok"}));
    EXPECT_EQ(rowsOn(current), 2);
    // The current file now holds the committed pending row plus the new one; the other server
    // holds only the new one.
    EXPECT_EQ(rowsOn(test), 1);
}

TEST_F(SynchronizedServersTest, EachOtherServerInTurnThenBack) {
    const QString current = makeServer(QStringLiteral("desa.db3"), true);
    const QString test = makeServer(QStringLiteral("test.db3"), true);
    const QString stage = makeServer(QStringLiteral("stage.db3"), true);
    setGroup(0, {{stage, true}, {current, true}, {test, true}});
    connectTo(current);
    const QString startDescriptor = CurrentConnection().descriptor;

    QStringList visited;
    // The step runs once with each other marked server as the current connection, in button order,
    // skipping the server the run started on.
    feature.forEachOtherServer([&] { visited << CurrentConnection().server; });
    EXPECT_EQ(visited, (QStringList{stage, test}));
    EXPECT_EQ(CurrentConnection().descriptor, startDescriptor);

    // A step that fails still leaves the program on its server.
    EXPECT_THROW(feature.forEachOtherServer([] { throw RaisedError(5, QStringLiteral("test"), QStringLiteral("boom")); }),
                 RaisedError);
    EXPECT_TRUE(CurrentConnection().connected);
    EXPECT_EQ(CurrentConnection().descriptor, startDescriptor);
}

TEST_F(SynchronizedServersTest, ARunStartedWithoutAConnectionEndsWithoutOne) {
    const QString test = makeServer(QStringLiteral("test.db3"), true);
    setGroup(0, {{test, true}});

    // The run starts with no connection. Its first row is for that empty current server, with a
    // blank Server field.
    const RecordsetRef table = run(kInsert);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(column(*table, QStringLiteral("Server")), (QStringList{QString(), test}));
    EXPECT_EQ(rowsOn(test), 1);
    // After visiting the marked servers, the run disconnects again rather than staying on the last
    // server.
    EXPECT_FALSE(CurrentConnection().connected) << "not left on a server the user did not choose";
    EXPECT_EQ(CurrentConnection().label, QStringLiteral("(not connected)"));
}

}  // namespace
