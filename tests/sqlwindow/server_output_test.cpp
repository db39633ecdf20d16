// Server output against the scripted server: the exact statements sent and when the output
// table is made sure of.
#include "sqlwindow/server_output.h"

#include "db/current_connection.h"
#include "db/scripted_connection.h"
#include "foundation/app_context.h"
#include "sqlwindow/sql_options.h"
#include "tests/test_support.h"

#include <functional>

using db::ScriptedConnection;

namespace {

// Probes for the output table: `rownum<1` returns no rows, so the statement only checks that the
// table exists. The tests answer it with ORA-00942 to make the table look missing.
const QString kSelectOutputTable = QStringLiteral("select * from TEMP_VURD$ where rownum<1");
// Sent only after the probe has failed. Expected lists that stop after the probe mean the table
// was found.
const QString kCreateOutputTable = QStringLiteral("Create TABLE TEMP_VURD$(orden number(6), linea varchar2(2000))");
// The buffer size is 10 × 1024 × 1024 = 10485760 bytes.
const QString kEnable = QStringLiteral("Begin  DBMS_OUTPUT.ENABLE (10485760); end;");
// Sent last by a successful fetch. A failure here is ignored: no dialog, and the rows are still
// returned.
const QString kDeleteOutput = QStringLiteral("Delete from TEMP_VURD$");

// Every test starts with a fresh scripted connection installed as the current one, so no statement
// reaches a real server. TearDown replaces the global AppContext with a default one so options and
// state do not leak between tests.
class ServerOutputTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        use(std::make_unique<ScriptedConnection>());
    }
    void TearDown() override {
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
    // Moves ownership of the server into the current connection and marks it connected. It keeps
    // only a non-owning pointer for `server()` and `sent()`, which stays valid while that
    // connection remains installed.
    template <typename Server>
    Server& use(std::unique_ptr<Server> server) {
        // The reference is taken before the move, because `server` is empty afterwards.
        Server& s = *server;
        CurrentConnection().connection = std::move(server);
        CurrentConnection().connected = true;
        server_ = &s;
        return s;
    }
    ScriptedConnection& server() { return *server_; }
    // The statements the current scripted connection has received, in the order they were sent.
    QStringList sent() const { return server_->statements(); }

private:
    ScriptedConnection* server_ = nullptr;
};

// ---- output table and buffer ----

TEST_F(ServerOutputTest, EnsureOutputTableCreatesTheTableOnlyWhenItIsMissing) {
    // Each case sets whether the probe fails and whether the create fails, then lists the expected
    // return value and statements.
    struct Case {
        const char* name;
        bool missing, cannotCreate, result;
        QStringList statements;
    };
    const Case cases[] = {
        {"present", false, false, true, {kSelectOutputTable}},
        {"missing", true, false, true, {kSelectOutputTable, kCreateOutputTable}},
        {"no privilege", true, true, false, {kSelectOutputTable, kCreateOutputTable}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection per case, so `sent()` holds only that case's statements.
        ScriptedConnection& s = use(std::make_unique<ScriptedConnection>());
        if (c.missing) s.answerError(kSelectOutputTable, QStringLiteral("ORA-00942: table or view does not exist"));
        if (c.cannotCreate) s.answerError(kCreateOutputTable, QStringLiteral("ORA-01031: insufficient privileges"));
        // The dialog log is shared across cases, so it is cleared before each one.
        dialogs.shown.clear();
        EXPECT_EQ(EnsureOutputTable(), c.result);
        EXPECT_EQ(sent(), c.statements);
        // Only a failed create shows a box: a warning naming the error and the table.
        if (c.cannotCreate) {
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.last().text,
                      QStringLiteral("Error ORA-01031: insufficient privileges\r\ncreando tabla TEMP_VURD$"));
            EXPECT_EQ(dialogs.last().icon, MsgIcon::Warning);
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
        }
    }
}

TEST_F(ServerOutputTest, EnableServerOutputAsksForTenMegabytesAndReportsAFailure) {
    EnableServerOutput();
    EXPECT_EQ(sent(), QStringList{kEnable});
    EXPECT_TRUE(dialogs.shown.empty());

    // The same connection is scripted to fail the enable block. The second call then shows one
    // box, which starts with the step name and ends with the server's message.
    server().answerError(kEnable, QStringLiteral("ORA-06550: DBMS_OUTPUT must be declared"));
    EnableServerOutput();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Pos: enabling DBMS_OUTPUT")));
    EXPECT_TRUE(dialogs.last().text.endsWith(QStringLiteral("ORA-06550: DBMS_OUTPUT must be declared")));
}

// With defaults the switch is off, so output is not readable. Turning it on makes it readable.
// SQLite, or Oracle over a remote connection, each turn it off again.
TEST_F(ServerOutputTest, OutputIsReadOnlyOnDirectConnectionsWithTheSwitchOn) {
    EXPECT_FALSE(ServerOutputReadable());
    SqlOptions().serverOutputOn = true;
    EXPECT_TRUE(ServerOutputReadable());
    CurrentConnection().engine = ServerEngine::Sqlite;
    EXPECT_FALSE(ServerOutputReadable());
    // The engine is set back to Oracle so that only `remote` decides the last check.
    CurrentConnection().engine = ServerEngine::Oracle;
    CurrentConnection().remote = true;
    EXPECT_FALSE(ServerOutputReadable());
}

// The table is made sure of as soon as the switch is on over an open direct connection: when it
// is ticked on one, and when a connection opens (reconnections too) with it ticked.
TEST_F(ServerOutputTest, TheSwitchAndEachNewConnectionPrepareTheOutputTable) {
    // `switchOn` is the state before `step` runs. For "unticked" the switch is on and gets turned
    // off.
    struct Case {
        const char* name;
        std::function<void()> step;
        bool remote, sqlite, switchOn;
        QStringList statements;
    };
    const Case cases[] = {
        {"ticked on a direct connection", [] { SetServerOutput(true); }, false, false, false,
         {kSelectOutputTable, kCreateOutputTable}},
        {"ticked on a remote connection", [] { SetServerOutput(true); }, true, false, false, {}},
        {"ticked on SQLite", [] { SetServerOutput(true); }, false, true, false, {}},
        {"unticked", [] { SetServerOutput(false); }, false, false, true, {}},
        {"connected with the switch on", [] { ServerOutputConnected(); }, false, false, true,
         {kSelectOutputTable, kCreateOutputTable}},
        {"connected with the switch off", [] { ServerOutputConnected(); }, false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedConnection& s = use(std::make_unique<ScriptedConnection>());
        // The probe always fails, so an ensured table shows as probe plus create. An empty list
        // means nothing was even probed.
        s.answerError(kSelectOutputTable, QStringLiteral("ORA-00942: table or view does not exist"));
        CurrentConnection().remote = c.remote;
        CurrentConnection().engine = c.sqlite ? ServerEngine::Sqlite : ServerEngine::Oracle;
        SqlOptions().serverOutputOn = c.switchOn;
        c.step();
        EXPECT_EQ(sent(), c.statements);
    }
    // Checked once after the loop, since no case makes the create fail.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ServerOutputTest, AFailedReadBackIsNotTriedAgainUntilTheSwitchOrTheConnectionChanges) {
    SetServerOutput(true);
    // Only the drain block fails; the switch is on over the default direct connection.
    server().answerError(ServerOutputDrainBlock(), QStringLiteral("ORA-00942: table or view does not exist"));
    ASSERT_TRUE(ServerOutputReadable());
    EXPECT_FALSE(FetchServerOutput());
    // After one failed fetch, output is reported unreadable, so the error box is not repeated on
    // every run.
    EXPECT_FALSE(ServerOutputReadable()) << "one box is enough";

    // Ticking the switch again re-arms reading. The next fetch fails again and sets the latch once
    // more, so the reconnect below re-arms it on its own.
    SetServerOutput(true);
    EXPECT_TRUE(ServerOutputReadable());
    EXPECT_FALSE(FetchServerOutput());
    ServerOutputConnected();
    EXPECT_TRUE(ServerOutputReadable());
}

TEST_F(ServerOutputTest, FetchServerOutputDrainsReadsAndEmptiesTheTable) {
    // Scripted result shaped like the read query: a numeric LINE column and a 2000-character
    // DBMS_OUTPUT column, with the rows "hola" and "mundo".
    db::Recordset lines;
    lines.appendField(QStringLiteral("LINE"), db::Type::Double);
    lines.appendField(QStringLiteral("DBMS_OUTPUT"), db::Type::VarChar, 2000);
    for (const char* text : {"hola", "mundo"}) {
        lines.addNew();
        lines.setValue(0, lines.recordCount());
        lines.setValue(1, QString::fromUtf8(text));
        lines.update();
    }
    // Accepting the changes leaves the two rows as plain data to hand back.
    lines.acceptChanges();
    server().answerQuery(QString::fromLatin1(kServerOutputQuery), lines);
    server().answerError(kDeleteOutput, QStringLiteral("ORA-00054: resource busy"));

    const RecordsetRef fetched = FetchServerOutput();
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->recordCount(), 2);
    EXPECT_EQ(fetched->valueAt(1, 1).toString(), QStringLiteral("mundo"));
    // The order is: drain the buffer into the table, read it, then empty it.
    EXPECT_EQ(sent(), (QStringList{ServerOutputDrainBlock(), QString::fromLatin1(kServerOutputQuery), kDeleteOutput}));
    EXPECT_TRUE(dialogs.shown.empty()) << "emptying the table is best effort";

    // A failing drain gives a null result and a critical box. The box says the command itself
    // succeeded and quotes the server's error.
    server().answerError(ServerOutputDrainBlock(), QStringLiteral("ORA-00942: table or view does not exist"));
    EXPECT_FALSE(FetchServerOutput());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().text,
              QStringLiteral("Command executed OK. ERROR retrieving DBMS_OUTPUT ORA-00942: table or view does not exist"));
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Critical);
}

}  // namespace
