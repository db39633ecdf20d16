// Opening the current connection: connection strings per engine kind, real SQLite files
// through "SQLITE:" and through an ODBC data source, the version-control probe, the main
// window's bars, failures and bad input.
#include "connect/connect_feature_qt.h"
#include "connect/connect_form.h"
#include "connect/connection_open.h"
#include "db/current_connection.h"
#include "db/query.h"
#include "connect/saved_passwords.h"
#include "db/scramble.h"
#include "db/scripted_connection.h"
#include "connect/server_registry.h"
#include "db/session.h"
#include "db/session_settings.h"
#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "foundation/startup.h"
#include "tasks/mdi_window.h"
#include "tasks/options.h"
#include "tasks/task_store.h"
#include "tasks/tasks_feature_qt.h"
#include "foundation/window_commands.h"
#include "tests/db/connection_state.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

namespace {

// What the ODBC layer was given by the last open.
struct OpenLog {
    // The complete ODBC connection string handed to open(), after the server text was turned into
    // items; the tests compare it with the expected string for each engine kind.
    QString connectionString;
    QString user;
    QString password;
};

// Copies the arguments of each open into the shared log and then defers to the scripted open, so a
// test sees exactly what the connect code built while scripted answers and failures still apply.
class RecordingConnection : public db::ScriptedConnection {
public:
    explicit RecordingConnection(OpenLog& log) : log_(log) {}
    bool open(const QString& connectionString, const QString& user, const QString& password) override {
        log_ = {connectionString, user, password};
        return ScriptedConnection::open(connectionString, user, password);
    }

private:
    // Refers to the fixture's opened member, which lives for the whole test; each new connection
    // built by useScripted overwrites the same log.
    OpenLog& log_;
};

// A window that only records the verbs it is sent.
class VerbRecorder : public CommandWindow {
public:
    // Registration lasts exactly as long as the object, so the window list never keeps a recorder
    // that has gone out of scope.
    VerbRecorder() { RegisterCommandWindow(*this); }
    ~VerbRecorder() override { UnregisterCommandWindow(*this); }
    // Each verb is stored with the current command argument after a colon, e.g.
    // "SetConectado:prod"; an empty argument leaves a trailing colon, as in "SetDesConectado:".
    void handleVerb(const QString& verb) override { verbs << verb + QLatin1Char(':') + CommandArgument(); }
    QStringList verbs;
};

// Builds the one-row answer to the version-control probe with the two columns it reads, flag first
// and server second; VersionControlRows(1, "VCSRV") is the enabled case and a null QVariant in
// either place gives a null column.
db::Recordset VersionControlRows(const QVariant& enabled, const QVariant& server) {
    db::Recordset rows;
    rows.appendField(QStringLiteral("SYSDESA14_ENABLED"), db::Type::Integer);
    rows.appendField(QStringLiteral("SYSDESA14_SERVERNAME"), db::Type::VarChar, 60);
    rows.addNew();
    rows.setValue(0, enabled);
    rows.setValue(1, server);
    rows.update();
    rows.acceptChanges();
    return rows;
}

// The scripted server answers only this exact text, and the tests check whether it appears in the
// sent list, so it must match the probe the connect code issues character for character.
const QString kProbe = QStringLiteral("select * from zorpa.sys_Desa_14_tab_config");

// Every test starts from cleared connection state with the connector, tasks and activity log
// installed and default registry values for provider, user and password, which tests override
// before connecting.
class ConnectionOpenTest : public DataFolderTest {
protected:
    // The connection state is reset before the app context is filled in, so nothing left from an
    // earlier test survives; tests that do not call useScripted go through the real driver
    // manager.
    void SetUp() override {
        DataFolderTest::SetUp();
        reset();
        App().userName = QStringLiteral("alice");
        App().connector = &connect;
        tasks.install(App());
        App().activity = &activity;
        SelectTask(10000001);
        ConnectState& s = Registry();
        s.provider = QStringLiteral("MSDAORA.1");
        s.userText = QStringLiteral("scott");
        s.pwd = QStringLiteral("tiger");
    }
    // Disconnect runs first so the current connection is released while the window, the connection
    // state and the fixture's log are still in place.
    void TearDown() override {
        Disconnect();
        mdi.reset();
        reset();
        DataFolderTest::TearDown();
    }
    static void reset() { ResetConnectionState(); }

    // Every later open goes to a scripted server prepared by setup.
    void useScripted(std::function<void(db::ScriptedConnection&)> setup = {}) {
        // Stores a factory that every later open calls: each call makes a fresh recorder logging
        // into opened and runs setup on it before returning, so scripted answers such as the
        // probe's exist before the first query. Calling it again replaces the factory.
        CurrentSessionSettings().createConnection = [this, setup]() -> std::unique_ptr<db::Connection> {
            auto server = std::make_unique<RecordingConnection>(opened);
            if (setup) setup(*server);
            return server;
        };
    }
    // Yields null when there is no current connection or when it was opened through the real
    // driver manager rather than the scripted factory.
    db::ScriptedConnection* server() const {
        return dynamic_cast<db::ScriptedConnection*>(CurrentConnection().connection.get());
    }

    // Builds the file with a direct ODBC connection that bypasses the factory and the current
    // connection, leaving two rows, Norte and Sur, which is why the count checks expect 2.
    QString makeSqliteFile(const QString& name) {
        const QString file = dataPath(name);
        auto c = db::CreateOdbcConnection();
        EXPECT_TRUE(c->open(SqliteConnectionString(file), {}, {}));
        EXPECT_TRUE(c->execute(QStringLiteral("create table VEN_CLIE_01 (ID_VENCLIE01 integer primary key, NOMBRE text)")));
        EXPECT_TRUE(c->execute(QStringLiteral("insert into VEN_CLIE_01 values (1, 'Norte'), (2, 'Sur')")));
        c->close();
        return file;
    }
    // Reads through a second, separate connection, so it shows only what has reached the file on
    // disk; names come back ordered by ID, and the list stays empty if no recordset opens.
    static QStringList namesOnDisk(const QString& file) {
        auto c = db::CreateOdbcConnection();
        EXPECT_TRUE(c->open(SqliteConnectionString(file), {}, {}));
        auto rs = c->openRecordset(QStringLiteral("select NOMBRE from VEN_CLIE_01 order by ID_VENCLIE01"));
        QStringList names;
        for (; rs && !rs->eof(); rs->moveNext()) names << rs->value(0).toString();
        return names;
    }
    // Runs the query on the program's current connection and reads the first column of the first
    // row, so it suits only single-value queries such as count(*).
    static qlonglong count(const QString& query) {
        RecordsetRef rs = GetRecordset(query, false);
        rs->moveFirst();
        return rs->value(0).toLongLong();
    }
    // The most recently shown dialog, used to check the title and text of a failure message.
    QString lastMessageTitle() const { return dialogs.last().title; }
    QString lastMessageText() const { return dialogs.last().text; }

    OpenLog opened;
    ConnectFeature connect;
    TasksFeature tasks;
    FakeActivity activity;
    // An alias for the fake activity's rows, one entry per logged connect.
    const QStringList& logged = activity.rows;
    // Created only by the test of the main window's bars; TearDown resets it after the disconnect.
    std::unique_ptr<MdiWindow> mdi;
};

// Each case sets the provider and ODBC flag, connects, and checks the string, the credentials and
// the four-field descriptor provider;server;user;scrambled password. An "SQLITE:" prefix makes the
// descriptor provider SQLITE whatever the registry says, and commas in the server text become
// semicolons.
TEST_F(ConnectionOpenTest, EachEngineKindGivesItsConnectionString) {
    struct Case {
        const char* provider;
        bool useOdbc;
        const char* server;
        const char* connectionString;
        const char* descriptorProvider;
    };
    const Case cases[] = {
        {"MSDAORA.1", false, "DESA", "DRIVER={Oracle 21 ODBC driver};DBQ=DESA", "MSDAORA.1"},
        {"OraOLEDB.Oracle", false, "PROD", "DRIVER={Oracle 21 ODBC driver};DBQ=PROD", "OraOLEDB.Oracle"},
        {"MSDAORA.1", true, "DESA", "DSN=DESA", ""},
        {"PostgreSQL Unicode", false, "db.example", "DRIVER={PostgreSQL Unicode};Server=db.example", "PostgreSQL Unicode"},
        {"MSDAORA.1", false, "DRIVER=SQLite3 ODBC Driver,Database=/tmp/a.db", "DRIVER=SQLite3 ODBC Driver;Database=/tmp/a.db",
         "MSDAORA.1"},
        {"MSDAORA.1", false, "SQLITE:DRIVER=SQLite3 ODBC Driver,Database=/tmp/a.db,Timeout=1000",
         "DRIVER=SQLite3 ODBC Driver;Database=/tmp/a.db;Timeout=1000", "SQLITE"},
        {"MSDAORA.1", true, "SQLITE:LocalDsn", "DSN=LocalDsn", "SQLITE"},
    };
    // One factory serves all cases, since none needs a scripted answer; the probe then has no
    // answer and must still not stop the connect.
    useScripted();
    for (const Case& c : cases) {
        Registry().provider = QString::fromLatin1(c.provider);
        Registry().useOdbc = c.useOdbc;
        ASSERT_TRUE(ConnectServer(QString::fromLatin1(c.server))) << c.server << dialogs.last().text.toStdString();
        EXPECT_EQ(opened.connectionString, QString::fromLatin1(c.connectionString)) << c.server;
        EXPECT_EQ(opened.user, QStringLiteral("scott"));
        EXPECT_EQ(opened.password, QStringLiteral("tiger"));
        const QStringList descriptor = CurrentConnection().descriptor.split(QLatin1Char(';'));
        ASSERT_EQ(descriptor.size(), 4);
        EXPECT_EQ(descriptor[0], QString::fromLatin1(c.descriptorProvider)) << c.server;
        EXPECT_EQ(descriptor[1], QString::fromLatin1(c.server));
        EXPECT_EQ(Unscramble(descriptor[3]), QStringLiteral("tiger"));

        // With explicit transactions the program sends BEGIN TRANSACTION itself instead of the
        // "<begin>" marker and skips the version-control probe; every other engine kind gets the
        // marker and the probe.
        const bool sqlite = QString::fromLatin1(c.descriptorProvider) == QStringLiteral("SQLITE");
        EXPECT_EQ(CurrentConnection().explicitTransactions, sqlite);
        const QStringList sent = server()->sent();
        EXPECT_EQ(sent.contains(QStringLiteral("BEGIN TRANSACTION")), sqlite) << c.server;
        EXPECT_EQ(sent.contains(QStringLiteral("<begin>")), !sqlite) << c.server;
        EXPECT_EQ(sent.contains(kProbe), !sqlite) << "the probe is skipped with explicit transactions";
    }

    // A driver name written to the options file under the connection section replaces the default
    // name inside DRIVER={...} on the next connect.
    IniWrite(kConnectionSection, QStringLiteral("Oracle ODBC Driver"), QStringLiteral("Oracle 19 ODBC driver"),
             App().optionsFile);
    Registry().provider = QStringLiteral("MSDAORA.1");
    Registry().useOdbc = false;
    ASSERT_TRUE(ConnectServer(QStringLiteral("DESA")));
    EXPECT_EQ(opened.connectionString, QStringLiteral("DRIVER={Oracle 19 ODBC driver};DBQ=DESA"));
}

// "X_" is sent as "SOC$_X" and stored that way in descriptor field 2, while the user and label
// shown move the underscore to the front: "_X" and "_X@DESA".
TEST_F(ConnectionOpenTest, AUserEndingInAnUnderscoreIsSentAsASocUserAndShownWithout) {
    useScripted();
    Registry().userText = QStringLiteral("X_");
    ASSERT_TRUE(ConnectServer(QStringLiteral("DESA")));
    EXPECT_EQ(opened.user, QStringLiteral("SOC$_X"));
    EXPECT_EQ(CurrentConnection().descriptor.section(QLatin1Char(';'), 2, 2), QStringLiteral("SOC$_X"));
    EXPECT_EQ(CurrentConnection().user, QStringLiteral("_X"));
    EXPECT_EQ(CurrentConnection().label, QStringLiteral("_X@DESA"));
}

// There is no useScripted here, so this goes through the real driver manager to the file made by
// makeSqliteFile.
TEST_F(ConnectionOpenTest, SqliteFileThroughTheSqlitePrefix) {
    const QString file = makeSqliteFile(QStringLiteral("ventas.db3"));
    Registry().userText = QStringLiteral("demo");
    Registry().pwd = QStringLiteral("x");
    const QString serverText = SqliteServerText(file);
    ASSERT_TRUE(ConnectServer(serverText)) << lastMessageText().toStdString();

    const ConnectionRecord& cc = CurrentConnection();
    // The shown server is only the prefix, and the label is built from it as user@server.
    EXPECT_EQ(cc.server, QStringLiteral("SQLITE:"));
    EXPECT_EQ(cc.label, QStringLiteral("demo@SQLITE:"));
    EXPECT_EQ(App().connectionLabel, cc.label);
    EXPECT_TRUE(cc.explicitTransactions);
    EXPECT_EQ(cc.connectionString, QStringLiteral("DRIVER=SQLite3 ODBC Driver;Database=") + file);
    // The label still holds its starting text because the probe is never sent on an
    // explicit-transaction connection.
    EXPECT_EQ(Registry().versionLabel, QStringLiteral("Version control")) << "no version-control probe";
    EXPECT_EQ(count(QStringLiteral("select count(*) from VEN_CLIE_01")), 2);

    // The transaction is the program's own: nothing reaches the file before the commit.
    ExecuteSql(QStringLiteral("insert into VEN_CLIE_01 values (3, 'Este')"));
    // The row inserted through the program is invisible to the separate connection until
    // CommitWork, and visible after it.
    EXPECT_EQ(namesOnDisk(file), QStringList({"Norte", "Sur"}));
    CommitWork();
    EXPECT_EQ(namesOnDisk(file), QStringList({"Norte", "Sur", "Este"}));

    // The descriptor is also stored under the task key State/Connection, which is what a later
    // reconnection reads.
    EXPECT_EQ(ReadTaskKey(QStringLiteral("State"), QStringLiteral("Connection")), cc.descriptor);
    EXPECT_TRUE(cc.descriptor.startsWith(QStringLiteral("SQLITE;") + serverText + QStringLiteral(";demo;")));
    // A single activity row records the connect, naming the shown server and the user.
    EXPECT_EQ(logged, QStringList{QStringLiteral("Connect|CONNECT SQLITE: as demo|connected|SQLITE:")});
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ConnectionOpenTest, OdbcDataSourceNamedInTheUsersOdbcIni) {
    const QString file = makeSqliteFile(QStringLiteral("dsn.db3"));
    const QString ini = dataPath(QStringLiteral("odbc.ini"));
    // The data source is defined in a private ini file, and ODBCINI points the driver manager at
    // it; the old value is kept for restoring at the end.
    WriteBytes(ini, "[KelvoraVentas]\nDriver=SQLite3 ODBC Driver\nDatabase=" + file.toUtf8() + "\n");
    const QByteArray previous = qgetenv("ODBCINI");
    qputenv("ODBCINI", ini.toUtf8());

    Registry().useOdbc = true;
    const bool connected = ConnectServer(QStringLiteral("KelvoraVentas"));
    // EXPECT rather than ASSERT lets the test reach the end, where ODBCINI is put back, even when
    // the connect fails.
    EXPECT_TRUE(connected) << lastMessageText().toStdString();
    if (connected) {
        const ConnectionRecord& cc = CurrentConnection();
        EXPECT_EQ(cc.connectionString, QStringLiteral("DSN=KelvoraVentas"));
        EXPECT_EQ(cc.server, QStringLiteral("KelvoraVentas"));
        EXPECT_EQ(cc.label, QStringLiteral("scott@KelvoraVentas"));
        EXPECT_FALSE(cc.explicitTransactions);
        EXPECT_EQ(count(QStringLiteral("select count(*) from VEN_CLIE_01")), 2);
        // The probe found no configuration table and said nothing.
        EXPECT_EQ(Registry().versionLabel, QStringLiteral("Version Control DISABLED"));
        EXPECT_TRUE(dialogs.shown.empty());
    }
    Disconnect();
    // An environment variable that was unset before is unset again rather than left set to an
    // empty value.
    if (previous.isNull())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", previous);
}

// Labels differ by cause: a failed query or an empty result gives "DISABLED", while a row with
// flag 0 or null gives "Disabled". A non-null server column is appended as " - Server: ...", and
// only an enabled flag sets versionControlEnabled and adds " |VC|" to the connection label.
TEST_F(ConnectionOpenTest, VersionControlProbe) {
    struct Case {
        const char* name;
        std::function<void(db::ScriptedConnection&)> script;
        const char* label;
        bool enabled;
        const char* connectionLabel;
    };
    const Case cases[] = {
        {"enabled",
         [](db::ScriptedConnection& s) { s.answerQuery(kProbe, VersionControlRows(1, QStringLiteral("VCSRV"))); },
         "Version Control ENABLED - Server: VCSRV", true, "scott@DESA |VC|"},
        {"disabled", [](db::ScriptedConnection& s) { s.answerQuery(kProbe, VersionControlRows(0, QVariant())); },
         "Version Control Disabled", false, "scott@DESA"},
        {"null flag", [](db::ScriptedConnection& s) { s.answerQuery(kProbe, VersionControlRows(QVariant(), QStringLiteral("X"))); },
         "Version Control Disabled - Server: X", false, "scott@DESA"},
        {"missing table",
         [](db::ScriptedConnection& s) { s.answerError(kProbe, QStringLiteral("ORA-00942: table or view does not exist")); },
         "Version Control DISABLED", false, "scott@DESA"},
        {"no rows",
         [](db::ScriptedConnection& s) {
             db::Recordset empty;
             empty.appendField(QStringLiteral("SYSDESA14_ENABLED"), db::Type::Integer);
             s.answerQuery(kProbe, empty);
         },
         "Version Control DISABLED", false, "scott@DESA"},
    };
    for (const Case& c : cases) {
        useScripted(c.script);
        // Cleared on each pass so the check for no dialogs applies to this case alone.
        dialogs.shown.clear();
        ASSERT_TRUE(ConnectServer(QStringLiteral("DESA"))) << c.name;
        EXPECT_EQ(Registry().versionLabel, QString::fromLatin1(c.label)) << c.name;
        EXPECT_EQ(CurrentConnection().versionControlEnabled, c.enabled) << c.name;
        EXPECT_EQ(CurrentConnection().label, QString::fromLatin1(c.connectionLabel)) << c.name;
        // Even the missing-table case must leave the server's error list empty and show no dialog.
        EXPECT_TRUE(server()->errors().empty()) << c.name;
        EXPECT_TRUE(dialogs.shown.empty()) << c.name;
    }

    // Switched off by the administrator: later connections leave it off.
    SwitchOffVersionControl();
    useScripted(cases[0].script);
    ASSERT_TRUE(ConnectServer(QStringLiteral("DESA")));
    EXPECT_FALSE(CurrentConnection().versionControlEnabled);
    EXPECT_EQ(CurrentConnection().label, QStringLiteral("scott@DESA"));
}

TEST_F(ConnectionOpenTest, MainWindowBarsFollowTheServerAndAFailureLeavesThePreviousDescriptor) {
    mdi = std::make_unique<MdiWindow>();
    VerbRecorder recorder;
    // Slot 17 is given a server name and colour, so connecting to OTHERGROUP finds a slot outside
    // the current group.
    Registry().table.slotList[17].server = QStringLiteral("OTHERGROUP");  // group 3
    Registry().table.slotList[17].colour = StoredColourOfRgb(0x336699);
    useScripted();

    ASSERT_TRUE(ConnectServer(QStringLiteral("prod")));
    // Lower-case "prod" still finds the PROD slot of the current group.
    EXPECT_EQ(mdi->ConnectionColour(), 0xFF8000) << "slot PROD of the current group";
    ASSERT_TRUE(ConnectServer(QStringLiteral("OTHERGROUP")));
    EXPECT_EQ(mdi->ConnectionColour(), 0x336699) << "a slot of another group";
    ASSERT_TRUE(ConnectServer(QStringLiteral("ELSEWHERE")));
    EXPECT_EQ(mdi->ConnectionColour(), 0xFF2020) << "no slot";
    EXPECT_EQ(mdi->windowTitle(), QStringLiteral(" - ELSEWHERE"));
    // Each connect first sends SetDesConectado with the previous server, empty on the very first
    // connect, and then SetConectado with the new one.
    EXPECT_EQ(recorder.verbs, QStringList({"SetDesConectado:", "SetConectado:prod", "SetDesConectado:prod",
                                           "SetConectado:OTHERGROUP", "SetDesConectado:OTHERGROUP",
                                           "SetConectado:ELSEWHERE"}));

    // Kept so the checks after the failed connect can show that the failure does not replace the
    // stored descriptor.
    const QString good = CurrentConnection().descriptor;
    recorder.verbs.clear();
    useScripted([](db::ScriptedConnection& s) {
        s.failOpen({db::Error::Generic, QStringLiteral("Scripted server"), QStringLiteral("ORA-12154: could not resolve"),
                    QString(), 12154});
    });
    // A failed open clears the label, server and connection and resets colour and title, but sends
    // only SetDesConectado and keeps the last good descriptor in memory and in the task key.
    EXPECT_FALSE(ConnectServer(QStringLiteral("PROD")));
    const ConnectionRecord& cc = CurrentConnection();
    EXPECT_EQ(cc.label, QStringLiteral("(not connected)"));
    EXPECT_EQ(App().connectionLabel, QStringLiteral("(not connected)"));
    EXPECT_TRUE(cc.server.isEmpty());
    EXPECT_FALSE(cc.connection);
    EXPECT_EQ(mdi->ConnectionColour(), 0xC0C0C0);
    EXPECT_EQ(mdi->windowTitle(), QStringLiteral(" - "));
    EXPECT_EQ(recorder.verbs, QStringList{QStringLiteral("SetDesConectado:ELSEWHERE")});
    EXPECT_EQ(cc.descriptor, good) << "reconnection still has the last good one";
    EXPECT_EQ(ReadTaskKey(QStringLiteral("State"), QStringLiteral("Connection")), good);
    EXPECT_EQ(lastMessageTitle(), QStringLiteral("Connecting to PROD as scott"));
    const std::string text = lastMessageText().toStdString();
    // rfind with position 0 succeeds only at the start, so this checks that the text begins with
    // the driver's message followed by CRLF.
    EXPECT_EQ(text.rfind("ORA-12154: could not resolve\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nSource: Scripted server, Prov: MSDAORA.1"), std::string::npos) << text;
}

TEST_F(ConnectionOpenTest, BadInputIsReportedAndTheProgramStaysUsable) {
    // An empty descriptor is rejected before any open, with its own title and text.
    EXPECT_FALSE(ConnectByDescriptor(QString()));
    EXPECT_EQ(lastMessageTitle(), QStringLiteral("Connect To"));
    EXPECT_EQ(lastMessageText(), QStringLiteral("No hay informacion de la conexión"));

    // A descriptor with only two of its four fields fails, and the title is built with an empty
    // user.
    EXPECT_FALSE(ConnectByDescriptor(QStringLiteral("MSDAORA.1;DESA")));
    EXPECT_EQ(lastMessageTitle(), QStringLiteral("Connecting to DESA as "));
    EXPECT_TRUE(lastMessageText().contains(QStringLiteral("four fields"))) << lastMessageText().toStdString();

    // A URL server fails with the driver's "host not found" message at the start of the text.
    EXPECT_FALSE(ConnectServer(QStringLiteral("http://srv.example/ventas.php")));
    EXPECT_TRUE(lastMessageText().startsWith(QStringLiteral("host not found\r\n"))) << lastMessageText().toStdString();

    // The real driver manager from here on.
    const QString longServer(10000, QLatin1Char('S'));
    EXPECT_FALSE(ConnectServer(longServer));
    // Only the start of the title is checked, since the 10000-character server makes the full
    // title very long.
    EXPECT_TRUE(lastMessageTitle().startsWith(QStringLiteral("Connecting to SSS")));
    EXPECT_TRUE(lastMessageText().contains(QStringLiteral("The ODBC driver \"Oracle 21 ODBC driver\" is not installed.")))
        << lastMessageText().toStdString();

    EXPECT_FALSE(ConnectServer(QStringLiteral("DRIVER={No Such Driver},Database=x")));
    EXPECT_TRUE(lastMessageText().contains(QStringLiteral("The ODBC driver \"No Such Driver\" is not installed.")));
    EXPECT_EQ(CurrentConnection().label, QStringLiteral("(not connected)"));

    // A password that is not hexadecimal unscrambles to nothing useful; SQLite does not mind.
    const QString file = makeSqliteFile(QStringLiteral("after.db3"));
    ASSERT_TRUE(ConnectByDescriptor(QStringLiteral("SQLITE;") + SqliteServerText(file) +
                                    QStringLiteral(";demo;NOT-HEX!")))
        << lastMessageText().toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from VEN_CLIE_01")), 2);
}

// Neither the PWD item in the server text nor the registry password may appear in any dialog title
// or text; the title shows the item with a run of asterisks instead.
TEST_F(ConnectionOpenTest, PasswordsNeverReachMessagesTheLogOrCaptions) {
    Registry().pwd = QStringLiteral("s3cretpw");
    EXPECT_FALSE(ConnectServer(QStringLiteral("DRIVER={No Such Driver},PWD=hunter2,Database=x")));
    for (const auto& shown : dialogs.shown) {
        EXPECT_FALSE(shown.title.contains(QStringLiteral("hunter2")) || shown.text.contains(QStringLiteral("hunter2")));
        EXPECT_FALSE(shown.title.contains(QStringLiteral("s3cretpw")) || shown.text.contains(QStringLiteral("s3cretpw")));
    }
    EXPECT_TRUE(lastMessageTitle().contains(QStringLiteral("PWD=**********")));

    // Opened as a full connection string: the shown server keeps the items but not the password.
    const QString file = makeSqliteFile(QStringLiteral("full.db3"));
    // When the server text is a full connection string, the shown server keeps every item but
    // masks the PWD value, and neither the label nor the single activity row holds either
    // password.
    ASSERT_TRUE(ConnectServer(QStringLiteral("DRIVER=SQLite3 ODBC Driver,Database=") + file + QStringLiteral(",PWD=hunter2")))
        << lastMessageText().toStdString();
    const ConnectionRecord& cc = CurrentConnection();
    EXPECT_EQ(cc.server, QStringLiteral("DRIVER=SQLite3 ODBC Driver,Database=") + file + QStringLiteral(",PWD=**********"));
    EXPECT_FALSE(cc.label.contains(QStringLiteral("hunter2")));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_FALSE(logged.first().contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(logged.first().contains(QStringLiteral("s3cretpw")));

    // A braced value is masked as a whole, so the semicolon inside {a;b} does not end the item.
    EXPECT_EQ(HidePasswords(QStringLiteral("DSN=x;Password={a;b};UID=u")), QStringLiteral("DSN=x;Password=**********;UID=u"));
    // Spaces around the equals sign are kept, and a comma separates items just as a semicolon
    // does.
    EXPECT_EQ(HidePasswords(QStringLiteral("pwd = abc,uid=u")), QStringLiteral("pwd = **********,uid=u"));
    // Texts without the item's name are passed over unread; any spelling of it is still found.
    const struct {
        const char16_t* text;
        const char16_t* shown;
    } cases[] = {
        {u"SQLITE:/tmp/a.db3", u"SQLITE:/tmp/a.db3"},
        {u"Database=pwdfile.db3;UID=u", u"Database=pwdfile.db3;UID=u"},
        {u"DSN=x;PwD=abc", u"DSN=x;PwD=**********"},
        {u"DSN=x,PASSWORD = {a}", u"DSN=x,PASSWORD = **********"},
        {u"DSN=x;Pa\u017f\u017fword=abc", u"DSN=x;Pa\u017f\u017fword=**********"},
    };
    // Each case prints its input on failure, so a mismatch shows which spelling was not handled.
    for (const auto& c : cases)
        EXPECT_EQ(HidePasswords(QString::fromUtf16(c.text)), QString::fromUtf16(c.shown)) << QString::fromUtf16(c.text).toStdString();
}

}  // namespace
