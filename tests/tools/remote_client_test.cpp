// The program's remote client as a user meets it: connecting to web-script and batch data
// servers through the Connect window's path, and a SQL window whose server is slow to answer
// or never does. The servers here are loopback peers that answer what each test scripts.
#include "connect/connection_open.h"
#include "connect/server_registry.h"
#include "db/app_container.h"
#include "db/current_connection.h"
#include "db/data_server.h"
#include "db/query.h"
#include "db/remote_call.h"
#include "db/session.h"
#include "db/session_settings.h"
#include "editor/editor_buffer.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "sqlwindow/sql_window.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/tasks_feature_qt.h"
#include "tests/http_peer.h"
#include "tests/task_window_fixture.h"
#include "tests/test_doubles.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// What a web script answers to the statements of the program's connection: its test and the
// version-control probe (a table it does not have).
void AnswerTheConnection(HttpPeer& peer) {
    // Queued in order: the v$instance row for the connection test, then a 500 for the
    // version-control probe.
    peer.answerOk("INSTANCE_NAME:str,HOST_NAME:str,VERSION:str,STATUS:str\ndemo\x01host\x01SQLite 3\x01OPEN\x1b");
    peer.answer({"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 14\r\n\r\nno such table."});
}

// install() wires the tasks and SQL-window features and the fakes into App(). It also sets batches
// as the session's remote, where the batch client is looked up.
class RemoteClientTest : public TaskWindowTest {
protected:
    void install() override {
        tasks.install(App());
        sql.install(App());
        App().navigator = &navigator;
        App().container = &container;
        CurrentSessionSettings().remote = &batches;
    }
    // As the Connect window does it: the server text, "user:database" and the password typed.
    bool connect(const QString& serverText, const QString& user, const QString& password) {
        Registry().userText = user;
        Registry().pwd = password;
        Registry().useOdbc = false;
        return ConnectServer(serverText);
    }
    // Writes the read timeout, in seconds as text, under Connection in the options file. Tests
    // call it before connecting.
    void setReadTimeout(const char* seconds) {
        IniWrite(QStringLiteral("Connection"), kRemoteReadTimeoutKey, QLatin1String(seconds), App().optionsFile);
    }
    // Each shown dialog becomes "title|text" plus a newline, so a test can search for "|" + error
    // to find text at the start of a dialog.
    QString shownTexts() const {
        QString all;
        for (const auto& shown : dialogs.shown) all += shown.title + QLatin1Char('|') + shown.text + QLatin1Char('\n');
        return all;
    }
    DataForm& sqlWindow(const QString& text) {
        auto& window = *qobject_cast<DataForm*>(OpenSqlWindow(QStringLiteral("Queries-1.txt"), true).commandObject());
        window.SetTexto(text);
        return window;
    }
    // Counts while a call waits: the window thread's events are processed.
    void startTicking() {
        QObject::connect(&ticker, &QTimer::timeout, [this] { ++ticks; });
        ticker.start(10);
    }

    TasksFeature tasks;
    SqlWindowFeature sql;
    FakeNavigator navigator;
    AppContainer container;
    DataServerBatches batches;
    QTimer ticker;
    int ticks = 0;
};

TEST_F(RemoteClientTest, AWebScriptConnectionSendsItsLoginWithEveryRequest) {
    HttpPeer peer;
    AnswerTheConnection(peer);
    // The third answer is for the query itself.
    peer.answerOk("N:int\n42\x1b");
    ASSERT_TRUE(connect(peer.address(), QStringLiteral("scott:ventas.php"), QStringLiteral("tiger"))) << qPrintable(shownTexts());
    const ConnectionRecord& cc = CurrentConnection();
    EXPECT_TRUE(cc.remote);
    EXPECT_TRUE(cc.httpMode);
    EXPECT_EQ(cc.httpUrl, peer.address() + QStringLiteral("/ventas.php"));
    EXPECT_EQ(cc.dataServer, nullptr);
    EXPECT_TRUE(cc.remoteConnectString.isEmpty());
    EXPECT_EQ(cc.server, peer.address() + QStringLiteral("/ventas.php"));

    const RecordsetRef rs = GetRecordset(QStringLiteral("select n from t"), false);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->valueAt(0, 0), QVariant(qlonglong(42)));
    const std::vector<std::string> requests = peer.requests();
    // Three requests: v$instance, the probe, and the select.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].find("?q=select%20*%20from%20v$instance HTTP/1.1\r\n"), std::string::npos) << requests[0];
    EXPECT_NE(requests[2].find("?q=select%20n%20from%20t HTTP/1.1\r\n"), std::string::npos) << requests[2];
    for (const std::string& request : requests) {
        // The same Authorization line and the client header go with every request, the probe
        // included.
        EXPECT_NE(request.find("\r\nAuthorization: Basic c2NvdHQ6dGlnZXI=\r\n"), std::string::npos) << request;
        EXPECT_NE(request.find("\r\nX-Kelvora-Client: 1\r\n"), std::string::npos) << request;
    }

    // Disconnecting forgets the password.
    Disconnect();
    EXPECT_TRUE(CurrentConnection().httpPassword.isEmpty());
}

TEST_F(RemoteClientTest, AScriptThatRefusesTheLoginLeavesTheProgramNotConnectedAndSaysWhy) {
    HttpPeer peer;
    const std::string why = "database demo needs its password: give it in the Connect window's password box";
    // The 401's text comes back prefixed "HTTP 401: ", and the typed password must not appear in
    // any shown text.
    peer.answer({"HTTP/1.1 401 Unauthorized\r\nContent-Length: " + std::to_string(why.size()) + "\r\n\r\n" + why});
    EXPECT_FALSE(connect(peer.address(), QStringLiteral("scott:demo.php"), QStringLiteral("wrong-pw")));
    EXPECT_FALSE(CurrentConnection().remote);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("HTTP 401: ") + QString::fromStdString(why))) << qPrintable(shownTexts());
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("wrong-pw")));
}

TEST_F(RemoteClientTest, F9OnAServerThatNeverAnswersKeepsTheWindowWorkingThenReportsTheTimeout) {
    setReadTimeout("1");
    // Only the connection's two answers are queued, so the query gets none and must time out after
    // the 1 s set above.
    HttpPeer peer;
    AnswerTheConnection(peer);
    ASSERT_TRUE(connect(peer.address(), QStringLiteral("scott:ventas.php"), QString())) << qPrintable(shownTexts());
    const QString statement = QStringLiteral("select * from t");
    DataForm& window = sqlWindow(statement);
    startTicking();
    // Typed while the server keeps quiet: the text stays as typed around the statement.
    QTimer::singleShot(200, &ticker, [&] {
        window.editor().setSelection(0, 0);
        type(window.Editor(), QStringLiteral("--x\n"));
    });
    dialogs.shown.clear();
    QElapsedTimer clock;
    clock.start();
    window.Entry(QStringLiteral("ExecuteQ"))->trigger();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_GE(ticks, 10) << "the window thread waited without processing its events";
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("request timed out: 127.0.0.1:%1 sent no answer within 1 s").arg(peer.port())))
        << qPrintable(shownTexts());
    // The statement's separator line is the run's own.
    EXPECT_EQ(window.editor().text(), QStringLiteral("--x\r\n") + statement + QStringLiteral("\r\n--*--"));
    // The three waits are the connection's two statements, then the query.
    ASSERT_EQ(dialogs.waits.size(), 3u) << "the connection's two statements, then the query";
}

TEST_F(RemoteClientTest, EscDuringF9EndsTheWaitAndTheWindowSaysTheServerMayStillRunIt) {
    HttpPeer peer;
    AnswerTheConnection(peer);
    ASSERT_TRUE(connect(peer.address(), QStringLiteral("scott:ventas.php"), QString())) << qPrintable(shownTexts());
    DataForm& window = sqlWindow(QStringLiteral("select * from t"));
    // With no timeout set, Esc is pressed at 200 ms through the wait dialog's cancel callback.
    QTimer::singleShot(200, &ticker, [&] {
        ASSERT_TRUE(dialogs.waitCancel);
        dialogs.waitCancel();
    });
    dialogs.shown.clear();
    QElapsedTimer clock;
    clock.start();
    window.Entry(QStringLiteral("ExecuteQ"))->trigger();
    EXPECT_LT(clock.elapsed(), 5000) << "the default read timeout is minutes";
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Cancelled before the server answered"))) << qPrintable(shownTexts());
    // The connection stays: the next statement is answered.
    peer.answerOk("N:int\n1\x1b");
    EXPECT_EQ(GetRecordset(QStringLiteral("select 1"), false)->recordCount(), 1);
}

TEST_F(RemoteClientTest, EscStopsAScriptThatIgnoresErrorsAtTheStatementItWaitsFor) {
    setReadTimeout("5");  // a script that went on would wait this long for its next statement
    HttpPeer peer;
    AnswerTheConnection(peer);
    ASSERT_TRUE(connect(peer.address(), QStringLiteral("scott:ventas.php"), QString())) << qPrintable(shownTexts());
    // Two updates split by "--*--" with errors ignored. The cancel at 200 ms ends the first
    // update's wait, and three requests show the second was never sent despite ignoring errors.
    DataForm& window = sqlWindow(QStringLiteral("update a set x = 1\r\n--*--\r\nupdate b set y = 2\r\n--*--"));
    window.Entry(QStringLiteral("IgnoreErrorsMnu"))->setChecked(true);
    window.editor().setSelection(0, 0);
    QTimer::singleShot(200, &ticker, [&] {
        if (dialogs.waitCancel) dialogs.waitCancel();
    });
    window.Entry(QStringLiteral("ExecuteScriptMnu"))->trigger();
    const std::vector<std::string> requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u) << "the connection's two statements and the first update only";
    EXPECT_NE(requests[2].find("?q=update%20a%20set"), std::string::npos) << requests[2];
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Cancelled by the user!"))) << qPrintable(shownTexts());
}

TEST_F(RemoteClientTest, TheBatchClientUsesTheTimeoutsAndReportsWhatTheServerRefused) {
    setReadTimeout("1");
    const std::string busy = "no worker free";
    const struct {
        const char* name;
        std::optional<HttpPeer::Answer> answer;
        // A user text without ".php" goes the batch way: one POST /setting with the client header.
        // Each case ends it differently: no answer within 1 s, a 503, or a 200 promising 500 bytes
        // but sending only 4.
        QString error;  // %1: the peer's port
    } cases[] = {
        {"silent", std::nullopt, QStringLiteral("request timed out: 127.0.0.1:%1 sent no answer within 1 s")},
        {"busy",
         HttpPeer::Answer{"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Length: 14\r\n\r\n" + busy},
         QStringLiteral("HTTP 503: no worker free")},
        {"cut short", HttpPeer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\nKVSA"},
         QStringLiteral("The data server at 127.0.0.1:%1 closed the connection before its whole answer came")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpPeer peer;
        // The silent case queues nothing, so the peer never answers.
        if (c.answer) peer.answer(*c.answer);
        dialogs.shown.clear();
        EXPECT_FALSE(connect(peer.address(), QStringLiteral("demo:demo"), QStringLiteral("pw")));
        const QString error = c.error.contains(QStringLiteral("%1")) ? c.error.arg(peer.port()) : c.error;
        // The "|" before the error and the "\r\n" after it require the error to begin the dialog's
        // text as a line of its own.
        EXPECT_TRUE(shownTexts().contains(QLatin1Char('|') + error + QStringLiteral("\r\n"))) << qPrintable(shownTexts());
        const std::vector<std::string> requests = peer.requests();
        ASSERT_EQ(requests.size(), 1u);
        // rfind at position 0 finds a match only at the start, so the request must begin with the
        // POST line.
        EXPECT_EQ(requests[0].rfind("POST /setting HTTP/1.1\r\n", 0), 0u) << requests[0];
        EXPECT_NE(requests[0].find("\r\nX-Kelvora-Client: 1\r\n"), std::string::npos) << requests[0];
    }
}

}  // namespace
