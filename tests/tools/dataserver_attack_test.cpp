// kelvora-dataserver tried as someone would who wants more than it offers, on a real server
// process on the loopback: files beside the served ones, slow and many connections, long
// statements and huge answers, forged requests, guessed passwords. Each case also checks that
// the server goes on serving.
#include "db/data_server_protocol.h"
#include "db/recordset.h"
#include "db/sqlite_connection.h"
#include "foundation/startup.h"
#include "tests/tools/dataserver_support.h"
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace dataserver_test;

namespace {

// The password in demo.pw. The same text makes up kLogin and the default Basic header, and
// TheAccessLog test checks that it never reaches the log.
const std::string kPassword = "s3cret-pw";
// A batch request without this header gets 403 (see RequestsAPageCouldForgeAreRefused); web()
// sends it by default.
const std::string kClient = "X-Kelvora-Client: 1\r\n";
// The batch login names database demo and its password, separated by a semicolon.
const QString kLogin = QStringLiteral("(Direct)demo;s3cret-pw");

// Each test gets its own folder with two databases and a password file. Each test starts the
// server itself, so it can add options.
class AttackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        demo_ = dir_.filePath(QStringLiteral("demo.db3"));
        other_ = dir_.filePath(QStringLiteral("other.db3"));
        // demo is the served database, with 3 rows that rowsOfT checks afterwards to confirm that
        // no write got through.
        run(demo_, {"create table t(id integer primary key, name text)", "insert into t values(1, 'a'), (2, 'b'), (3, 'c')"});
        // other is never served. Its row holds the word "secret", so any read that reaches it
        // would show in the answers or in the log.
        run(other_, {"create table s(secret text)", "insert into s values('the other file''s secret')"});
        passwordFile_ = dir_.filePath(QStringLiteral("demo.pw"));
        QFile file(passwordFile_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(kPassword) + "\n");
    }

    // Runs statements directly through SQLite, without the server. A failing ASSERT here only
    // leaves this helper, not the test.
    static void run(const QString& file, std::initializer_list<const char*> statements) {
        db::SqliteConnection connection;
        ASSERT_TRUE(connection.open(SqliteConnectionString(file), {}, {}));
        for (const char* sql : statements) ASSERT_TRUE(connection.execute(QString::fromUtf8(sql))) << sql;
    }
    // Counts the rows of t from the file itself. The result is -1 when the query fails or does not
    // give exactly one row.
    qlonglong rowsOfT() const {
        db::SqliteConnection connection;
        EXPECT_TRUE(connection.open(SqliteConnectionString(demo_), {}, {}));
        const auto rs = connection.openRecordset(QStringLiteral("select count(*) from t"));
        return rs && rs->recordCount() == 1 ? rs->valueAt(0, 0).toLongLong() : -1;
    }

    // Every server serves demo under its password file; the extra arguments are appended, e.g.
    // {"--timeout", "3"} in the slow-client test.
    void start(const QStringList& more = {}) {
        server_.start(QStringList{QStringLiteral("--database"), QStringLiteral("demo=") + demo_, QStringLiteral("--password"),
                                  QStringLiteral("demo=") + passwordFile_} +
                      more);
    }
    int port() const { return server_.port(); }

    // The default extra headers carry the client header and the correct Basic credentials. Tests
    // that pass other headers can send a wrong password or leave the client header out.
    std::string web(const std::string& statement, const std::string& extra = kClient + Basic(kPassword)) const {
        return WebGet(port(), "demo", statement, extra);
    }
    // Builds the raw HTTP text without sending it, so tests can send it over Exchange or over a
    // kept-open RawHttp.
    std::string batch(const std::vector<QString>& commands, const QString& login = kLogin, const std::string& extra = kClient) const {
        dataserver::BatchRequest request;
        request.connectString = login;
        for (std::size_t i = 0; i < commands.size(); ++i)
            request.commands.push_back({QStringLiteral("Cmd_%1").arg(i), commands[i]});
        const QByteArray body = dataserver::Encode(request);
        // Only one blank line is added after extra, so extra must end each header it carries with
        // "\r\n". An empty extra sends no client header.
        return "POST /batch HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
               "\r\nContent-Type: application/x-kelvora-batch\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
               "\r\n" + body.toStdString();
    }
    // The batch answer of the server; a description "HTTP n" when it is not one.
    dataserver::BatchAnswer runBatch(const std::vector<QString>& commands, const QString& login = kLogin) const {
        // The exchange may take up to 60000 ms, which covers the long-running statements some
        // tests send.
        const HttpAnswer answer = Exchange(port(), batch(commands, login), 60000);
        const auto decoded = dataserver::DecodeBatchAnswer(QByteArray::fromStdString(answer.body));
        // A non-200 status or a body that does not decode turns into a description such as "HTTP
        // 403" with no recordsets, so tests can check the description for both kinds of failure.
        if (answer.status != 200 || !decoded) return {QStringLiteral("HTTP %1").arg(answer.status), {}};
        return *decoded;
    }

    QTemporaryDir dir_;
    QString demo_;
    QString other_;
    QString passwordFile_;
    ServerProcess server_;
};

}  // namespace

// Every statement that reaches outside demo, or that changes how the file is kept, must fail on
// both routes and leave no file behind.
TEST_F(AttackTest, NoStatementReachesAFileBesideTheServedOne) {
    ASSERT_NO_FATAL_FAILURE(start());
    const QString copy = dir_.filePath(QStringLiteral("copy.db3"));
    const QString created = dir_.filePath(QStringLiteral("new.db3"));
    // says is expected in the web answer, and also in the batch answer unless batchSays is given.
    struct Case {
        QString statement;
        const char* says;
        // A batch runs in a transaction, where VACUUM stops before it would attach its copy.
        const char* batchSays = nullptr;
    } cases[] = {
        {QStringLiteral("attach database '%1' as x").arg(other_), "ATTACH is not allowed"},
        {QStringLiteral("attach database 'file:%1?mode=ro' as x").arg(other_), "ATTACH is not allowed"},
        {QStringLiteral("attach database '' || '%1' as x").arg(other_), "ATTACH is not allowed"},
        {QStringLiteral("attach database '%1' as n").arg(created), "ATTACH is not allowed"},
        {QStringLiteral("vacuum into '%1'").arg(copy), "VACUUM INTO is refused", "cannot VACUUM from within a transaction"},
        {QStringLiteral("detach database main"), "DETACH is not allowed"},
        {QStringLiteral("select load_extension('%1')").arg(dir_.filePath(QStringLiteral("x.so"))), "load_extension is not allowed"},
        {QStringLiteral("pragma journal_mode = wal"), "PRAGMA journal_mode = wal is not allowed"},
        {QStringLiteral("pragma writable_schema = on"), "PRAGMA writable_schema"},
        {QStringLiteral("pragma temp_store_directory = '%1'").arg(dir_.path()), "PRAGMA temp_store_directory"},
        {QStringLiteral("pragma user_version = 7"), "PRAGMA user_version = 7 is not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement.toStdString());
        // In a batch, after a query that worked: the batch fails whole.
        const dataserver::BatchAnswer answer = runBatch({QStringLiteral("select * from t"), c.statement,
                                                         QStringLiteral("select * from x.s")});
        // The third command reads x.s, which would return the other file's secret if the ATTACH
        // had worked. Because of the refused statement, the batch must fail whole, without even
        // the first select's recordset.
        EXPECT_TRUE(answer.description.contains(QLatin1String(c.batchSays ? c.batchSays : c.says))) << answer.description.toStdString();
        EXPECT_TRUE(answer.recordsets.empty());
        // Through the web script, with the password and the client header.
        const HttpAnswer webAnswer = Exchange(port(), web(c.statement.toStdString()));
        // On the web route, a refused statement is answered with 403.
        EXPECT_EQ(webAnswer.status, 403);
        EXPECT_NE(webAnswer.body.find(c.says), std::string::npos) << webAnswer.body;
    }
    // Neither a VACUUM INTO copy nor an attached new file may have been created.
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(created));
    EXPECT_FALSE(QFileInfo::exists(demo_ + QStringLiteral("-wal")));
    // The log must not repeat anything from the other file.
    EXPECT_FALSE(server_.log().contains(QStringLiteral("secret")));

    // What stays within the served file still works: reading the catalog, its pragmas, VACUUM.
    const dataserver::BatchAnswer fine = runBatch(
        {QStringLiteral("pragma table_info(t)"), QStringLiteral("select * from pragma_index_list('t')"), QStringLiteral("pragma user_version")});
    EXPECT_TRUE(fine.description.isEmpty()) << fine.description.toStdString();
    EXPECT_EQ(fine.recordsets.size(), 3u);
    // Plain VACUUM without INTO succeeds on the web route, and the 3 rows are still there
    // afterwards.
    EXPECT_EQ(Exchange(port(), web("vacuum")).status, 200);
    EXPECT_EQ(rowsOfT(), 3);
}

TEST_F(AttackTest, SixteenSlowClientsDoNotKeepANormalRequestWaiting) {
    // With a 3 s request timeout, every slow client should be cut off well within the 5 s loop
    // below.
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--timeout"), QStringLiteral("3")}));
    std::vector<std::unique_ptr<RawHttp>> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<RawHttp>(port()));
        // The header is left open, with no terminating blank line, so none of the 16 requests ever
        // completes.
        ASSERT_TRUE(slow.back()->send("GET /demo.php?q=select%201 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    }
    QElapsedTimer timer;
    timer.start();
    // Half of them go on sending a byte now and then: the time is the whole request's.
    bool answered = false;
    while (timer.elapsed() < 5000) {
        if (!answered) {
            const HttpAnswer normal = Exchange(port(), web("select count(*) from t"));
            EXPECT_EQ(normal.status, 200);
            EXPECT_EQ(normal.body, std::string("count(*):int\n3\x1b"));
            // An answer within 2500 ms shows that the normal request did not wait for the 3 s
            // timeouts of the slow ones.
            EXPECT_LT(timer.elapsed(), 2500) << "the normal request waited for the slow ones";
            answered = true;
        }
        // Clients 0, 2, ..., 14 get one byte every 250 ms. They must still get 408, because the
        // timeout counts from the start of the request, not from its last byte.
        for (std::size_t i = 0; i < slow.size(); i += 2) slow[i]->send("x");
        QThread::msleep(250);
    }
    for (auto& client : slow) {
        // All 16 clients, including the ones that kept sending bytes, must have got 408 and a
        // closed connection.
        const HttpAnswer answer = client->read(3000);
        EXPECT_EQ(answer.status, 408);
        EXPECT_NE(answer.body.find("did not arrive whole within 3 s"), std::string::npos) << answer.body;
        EXPECT_TRUE(client->closedByServer());
    }
    // The server must still answer normally afterwards.
    EXPECT_EQ(Exchange(port(), web("select 1 as x")).status, 200);
}

TEST_F(AttackTest, MoreConnectionsThanTheServerTakesAreToldToComeBack) {
    // Only two connections are allowed at once.
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--max-connections"), QStringLiteral("2")}));
    auto first = std::make_unique<RawHttp>(port());
    // This second connection never sends anything but still takes the second slot.
    auto second = std::make_unique<RawHttp>(port());
    ASSERT_TRUE(first->send(web("select 1 as a")));
    EXPECT_EQ(first->read().status, 200);  // and it stays open
    // The third connection is refused with 503 and Retry-After 5.
    const HttpAnswer refused = Exchange(port(), web("select 2 as b"));
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.header("retry-after"), "5");
    EXPECT_NE(refused.body.find("as many connections as it takes"), std::string::npos) << refused.body;
    // The connections it serves are served meanwhile.
    ASSERT_TRUE(first->send(web("select 3 as c")));
    EXPECT_EQ(first->read().body, std::string("c:int\n3\x1b"));
    // Closing both connections frees the slots. The loop retries for up to 5 s because the server
    // may notice the closed connections later.
    first.reset();
    second.reset();
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    while (status != 200 && timer.elapsed() < 5000) status = Exchange(port(), web("select 4 as d")).status;
    EXPECT_EQ(status, 200);
}

TEST_F(AttackTest, ALongStatementIsStoppedAtTheLimitAndWhenTheClientLeaves) {
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--max-seconds"), QStringLiteral("1")}));
    // The recursive query has no end condition, so it only stops when the server stops it.
    const QString endless = QStringLiteral(
        "select count(*) from (with recursive c(x) as (select 1 union all select x + 1 from c) select x from c)");
    QElapsedTimer timer;
    timer.start();
    const HttpAnswer answer = Exchange(port(), web(endless.toStdString()));
    EXPECT_EQ(answer.status, 500);
    EXPECT_NE(answer.body.find("stopped after 1 s"), std::string::npos) << answer.body;
    // In a batch, the description names the second command, Cmd 1, as the one that was stopped.
    const dataserver::BatchAnswer batchAnswer = runBatch({QStringLiteral("select 1"), endless});
    EXPECT_TRUE(batchAnswer.description.startsWith(QStringLiteral("Cmd 1: The statement was stopped after 1 s")))
        << batchAnswer.description.toStdString();
    // Both stops together must take well under 10 s, consistent with the 1 s limit.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(server_.waitForLog(QStringLiteral("outcome=stopped")));
    EXPECT_EQ(Exchange(port(), web("select count(*) from t")).status, 200);

    ASSERT_NO_FATAL_FAILURE(server_.stop());
    ASSERT_NO_FATAL_FAILURE(start());  // 30 s
    {
        // The client sends the endless query and closes after 300 ms, long before the 30 s default
        // limit; the server must notice and log outcome=gone within 5 s.
        RawHttp leaving(port());
        ASSERT_TRUE(leaving.send(web(endless.toStdString())));
        QThread::msleep(300);
    }
    EXPECT_TRUE(server_.waitForLog(QStringLiteral("outcome=gone"), 5000)) << qPrintable(server_.log());
}

TEST_F(AttackTest, AHundredMegabyteAnswerIsSentWithoutHoldingIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    // One request is served first so that the memory baseline already includes a served answer.
    ASSERT_EQ(Exchange(port(), web("select * from t")).status, 200);
    // VmHWM is the process's peak resident memory in kB, so only growth above this baseline
    // counts.
    const qint64 before = server_.memoryKb("VmHWM");
    ASSERT_GT(before, 0);
    // A hundred thousand rows of a thousand characters: sent in chunks as it is made.
    const HttpAnswer answer = Exchange(port(),
                                       web("with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000)"
                                           " select x, printf('%.1000c', 'y') as v from c"),
                                       120000);
    ASSERT_EQ(answer.status, 200);
    // 100000 rows of at least 1000 characters each give more than 100,000,000 bytes.
    EXPECT_GT(answer.body.size(), std::size_t(100000000));
    EXPECT_TRUE(answer.whole);
    // Each row ends with \x1b (compare "3\x1b" in the count answers), so 100000 of them means no
    // row was lost.
    EXPECT_EQ(std::count(answer.body.begin(), answer.body.end(), '\x1b'), 100000);
    // One value that large is refused before it is made.
    const HttpAnswer blob = Exchange(port(), web("select zeroblob(100000000)"));
    EXPECT_EQ(blob.status, 500);
    EXPECT_NE(blob.body.find("A value is larger than this server sends"), std::string::npos) << blob.body;
    // Peak memory grew by less than 64 MiB (64 * 1024 kB) while more than 100 MB was sent, so the
    // answer was never held whole.
    EXPECT_LT(server_.memoryKb("VmHWM") - before, 64 * 1024);
}

TEST_F(AttackTest, ASlowClientHoldsNoLockAndOneThatStopsReadingIsDroppedAtTheWriteTime) {
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--timeout"), QStringLiteral("2")}));
    // Twenty megabytes read from the table, far more than the sockets' buffers hold, asked and
    // never read.
    RawHttp stalled(port());
    // 200000 rows of about 100 characters each make about 20 MB. The join keeps reading table t
    // while the answer is being made.
    ASSERT_TRUE(stalled.send(web("with recursive c(x) as (select 1 union all select x + 1 from c where x < 200000)"
                                 " select x, printf('%.100c', 'y') as v, t.name from c join t on t.id = 1")));
    // The statement ends without waiting for it: the database takes a write meanwhile.
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    // The insert is retried every 50 ms for up to 1.5 s. Its success shows that the unread answer
    // holds no lock on demo.
    while ((status = Exchange(port(), web("insert into t(name) values('written')")).status) != 200 && timer.elapsed() < 1500)
        QThread::msleep(50);
    EXPECT_EQ(status, 200);
    // 3 rows plus the inserted one give 4.
    EXPECT_EQ(rowsOfT(), 4);
    // What it did not take stops mattering at the write time: the connection is dropped.
    EXPECT_TRUE(server_.waitForLog(QStringLiteral("outcome=gone"), 10000)) << qPrintable(server_.log());
    EXPECT_TRUE(stalled.closedByServer(10000));
    // A client that reads late, within the write time, gets all of it, kept for it meanwhile.
    RawHttp late(port());
    ASSERT_TRUE(late.send(web("with recursive c(x) as (select 1 union all select x + 1 from c where x < 200000)"
                              " select x, printf('%.100c', 'y') as v, t.name from c join t on t.id = 1")));
    // The 1 s pause before reading is under the 2 s write timeout, so the connection must stay
    // open and receive all 200000 rows.
    QThread::msleep(1000);
    const HttpAnswer answer = late.read(20000);
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.whole);
    EXPECT_EQ(std::count(answer.body.begin(), answer.body.end(), '\x1b'), 200000);
}

TEST_F(AttackTest, ABatchAnswerOverTheLimitIsRefusedBeforeItIsHeld) {
    // A batch's recordset is held while it is made (column by column, as the answer's format
    // wants): up to about twice the answer.
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--max-answer"), QStringLiteral("16M")}));
    ASSERT_TRUE(runBatch({QStringLiteral("select * from t")}).description.isEmpty());
    // The baseline is taken after one small batch, so only growth caused by the large batches
    // counts.
    const qint64 before = server_.memoryKb("VmHWM");
    dataserver::BatchAnswer answer = runBatch(
        {QStringLiteral("select * from t"), QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000)"
                                                           " select x, printf('%.1000c', 'y') as v from c")});
    // The second command, Cmd 1, would make about 100 MB, well over the 16 MiB limit, and is
    // refused.
    EXPECT_TRUE(answer.description.startsWith(QStringLiteral("Cmd 1: the answer is larger than this server sends (16777216 bytes")))
        << answer.description.toStdString();
    answer = runBatch({QStringLiteral("select zeroblob(100000000)")});
    // The single large value hits the per-value limit named in the message, which is smaller than
    // the 16 MiB answer limit.
    EXPECT_TRUE(answer.description.contains(QStringLiteral("A value is larger than this server sends (4194304 bytes")))
        << answer.description.toStdString();
    // Growth under 64 MiB shows that the refused 100 MB recordset was never built whole.
    EXPECT_LT(server_.memoryKb("VmHWM") - before, 64 * 1024);
    // Under the limit, a batch of several megabytes comes back whole.
    answer = runBatch({QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 10000)"
                                      " select x, printf('%.1000c', 'y') as v from c"),
                       QStringLiteral("select count(*) from t")});
    ASSERT_TRUE(answer.description.isEmpty()) << answer.description.toStdString();
    ASSERT_EQ(answer.recordsets.size(), 2u);
    EXPECT_GT(answer.recordsets[0].size(), 10000000);
}

TEST_F(AttackTest, FourHundredThousandSemicolonsAreHandledAtOnce) {
    ASSERT_NO_FATAL_FAILURE(start());
    // 400000 semicolons are appended to or placed inside each command.
    const QString semicolons(400000, QLatin1Char(';'));
    struct Case {
        QString command;
        bool runs;
    } cases[] = {
        {QStringLiteral("select 1") + semicolons, true},
        {QStringLiteral("select '") + semicolons + QStringLiteral("' as s"), true},
        {QStringLiteral("select 1") + semicolons + QStringLiteral(" select 2"), false},
        {QStringLiteral("create trigger tr after insert on t begin") + semicolons + QStringLiteral(" end"), false},
    };
    for (const Case& c : cases) {
        QElapsedTimer timer;
        timer.start();
        const dataserver::BatchAnswer answer = runBatch({c.command});
        // Each command must be handled in under a second; the trace shows only the first 60
        // characters of the command.
        EXPECT_LT(timer.elapsed(), 1000) << c.command.left(60).toStdString();
        // Trailing semicolons, and semicolons inside a string literal, still leave a single
        // statement that runs. A second statement after the semicolons, or a trigger body holding
        // only semicolons, must fail.
        EXPECT_EQ(answer.description.isEmpty(), c.runs) << answer.description.toStdString();
    }
}

TEST_F(AttackTest, TwoBatchesOnOneConnectionAreBothAnswered) {
    ASSERT_NO_FATAL_FAILURE(start());
    RawHttp http(port());
    // Both batches go over the same open connection, so the second one is only answered if the
    // connection stays usable after the first.
    for (const char* query : {"select count(*) from t", "select max(id) from t"}) {
        ASSERT_TRUE(http.send(batch({QString::fromLatin1(query)})));
        const HttpAnswer answer = http.read();
        ASSERT_EQ(answer.status, 200);
        const auto decoded = dataserver::DecodeBatchAnswer(QByteArray::fromStdString(answer.body));
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->description.isEmpty());
        EXPECT_EQ(decoded->recordsets.size(), 1u);
    }
}

TEST_F(AttackTest, RequestsAPageCouldForgeAreRefused) {
    // Adds a host name that the server accepts beside the local ones.
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--allow-host"), QStringLiteral("kelvora.example")}));
    const std::string plain = "select count(*) from t";
    const std::string request = web(plain);
    struct Case {
        std::string request;
        int status;
    } cases[] = {
        // A site whose name now points here (DNS rebinding) names itself as the Host.
        {"GET /demo.php?q=" + Escaped(plain) + " HTTP/1.1\r\nHost: evil.example:" + std::to_string(port()) + "\r\n" + Basic(kPassword) + "\r\n", 421},
        {"GET http://evil.example/demo.php?q=" + Escaped(plain) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Basic(kPassword) + "\r\n", 421},
        {"GET /demo.php?q=1 HTTP/1.1\r\n" + Basic(kPassword) + "\r\n", 400},
        {"GET /demo.php?q=" + Escaped(plain) + " HTTP/1.1\r\nHost: localhost\r\n" + Basic(kPassword) + "\r\n", 200},
        {"GET /demo.php?q=" + Escaped(plain) + " HTTP/1.1\r\nHost: KELVORA.example.:80\r\n" + Basic(kPassword) + "\r\n", 200},
        // The batch protocol is our program's only.
        {batch({QStringLiteral("delete from t")}, kLogin, ""), 403},
        {"POST /setting HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", 403},
        // Framing that two readers could take two ways.
        {"POST /batch HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n" + kClient + "\r\n0\r\n\r\n", 400},
        {"POST /batch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n" + kClient + "\r\nab", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 80));
        const HttpAnswer answer = Exchange(port(), c.request);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        // Every refused request must be answered with an explaining body, not an empty one.
        if (c.status != 200) {
            EXPECT_FALSE(answer.body.empty());
        }
    }
    // The forged delete never ran, so t still has 3 rows.
    EXPECT_EQ(rowsOfT(), 3);
}

TEST_F(AttackTest, WrongPasswordsMakeTheirAddressWait) {
    ASSERT_NO_FATAL_FAILURE(start());
    const QString wrong = QStringLiteral("(Direct)demo;guess");
    // Three wrong tries on each route, six in all, all from 127.0.0.1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runBatch({QStringLiteral("select 1")}, wrong).description, QStringLiteral("Login refused: unknown database or wrong password"));
        EXPECT_EQ(Exchange(port(), web("select 1", kClient + Basic("guess"))).status, 401);
    }
    // Now even the right password waits, on both routes, without a worker waiting.
    QElapsedTimer timer;
    timer.start();
    // Now the correct password is refused too, with the pause message on the batch route and 401
    // on the web route.
    const QString paused = runBatch({QStringLiteral("select 1")}).description;
    EXPECT_TRUE(paused.startsWith(QStringLiteral("Login refused: too many wrong passwords from this address; try again in")))
        << paused.toStdString();
    const HttpAnswer web401 = Exchange(port(), web("select 1"));
    EXPECT_EQ(web401.status, 401);
    EXPECT_NE(web401.body.find("Too many wrong passwords"), std::string::npos) << web401.body;
    // Both refusals must arrive within 500 ms, so the pause does not hold the request open.
    EXPECT_LT(timer.elapsed(), 500);
    // After 1100 ms the pause has passed and the correct password is accepted again.
    QThread::msleep(1100);
    EXPECT_TRUE(runBatch({QStringLiteral("select 1")}).description.isEmpty());
}

TEST_F(AttackTest, TheAccessLogTellsWhoWhatAndHowButNoSecret) {
    ASSERT_NO_FATAL_FAILURE(start());
    // rows=0 because no row is named secret-literal.
    EXPECT_EQ(Exchange(port(), web("select name from t where name = 'secret-literal'")).status, 200);
    EXPECT_EQ(Exchange(port(), web("select 1", kClient + Basic("wrong-pw"))).status, 401);
    EXPECT_TRUE(runBatch({QStringLiteral("select * from t")}).description.isEmpty());
    // A batch with a wrong password still gets HTTP 200, because the refusal travels in the
    // description; the log records it as status=200 outcome=password.
    EXPECT_FALSE(runBatch({QStringLiteral("select 1")}, QStringLiteral("(Direct)demo;other-wrong-pw")).description.isEmpty());
    // Each line is written once its answer is out: in any order.
    for (const char* expected : {"route=web db=demo status=200 outcome=ok rows=0", "route=web db=demo status=401 outcome=password",
                                 "route=batch db=demo status=200 outcome=ok rows=3", "route=batch db=demo status=200 outcome=password"}) {
        EXPECT_TRUE(server_.waitForLog(QLatin1String(expected))) << expected << "\n" << qPrintable(server_.log());
    }
    const QString log = server_.log();
    EXPECT_TRUE(log.contains(QStringLiteral("client=127.0.0.1:")));
    // By default, neither the password, the wrong password nor the query's literal reaches the
    // log.
    for (const char* secret : {"s3cret-pw", "wrong-pw", "secret-literal"}) EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;

    ASSERT_NO_FATAL_FAILURE(server_.stop());
    // With --log-statements, the statement text, including its literal, is logged, but the
    // password still is not.
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--log-statements")}));
    EXPECT_EQ(Exchange(port(), web("select name from t where name = 'secret-literal'")).status, 200);
    EXPECT_TRUE(server_.waitForLog(QStringLiteral("statement=\"select name from t where name = 'secret-literal'\"")));
    EXPECT_FALSE(server_.log().contains(QStringLiteral("s3cret-pw")));
}

TEST_F(AttackTest, AReadOnlyDatabaseTakesNoWrite) {
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--read-only"), QStringLiteral("demo")}));
    const HttpAnswer answer = Exchange(port(), web("delete from t"));
    EXPECT_EQ(answer.status, 500);
    // The answer carries SQLite's readonly error for the delete.
    EXPECT_NE(answer.body.find("readonly"), std::string::npos) << answer.body;
    // The batch insert fails as well; the count check that follows shows t still has 3 rows.
    EXPECT_FALSE(runBatch({QStringLiteral("insert into t values(4, 'd')")}).description.isEmpty());
    EXPECT_EQ(Exchange(port(), web("select count(*) from t")).body, std::string("count(*):int\n3\x1b"));
    EXPECT_EQ(rowsOfT(), 3);
}

TEST_F(AttackTest, AServerOtherMachinesReachWillNotServeADatabaseWithoutAPassword) {
    // The program is located in the folder given by the environment.
    const QString program = QDir(qEnvironmentVariable("KELVORA_TEST_TOOLS_DIR")).filePath(QStringLiteral("kelvora-dataserver"));
    const QStringList served{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--host"), QStringLiteral("0.0.0.0"),
                             QStringLiteral("--database"), QStringLiteral("demo=") + demo_};
    QProcess refused;
    refused.start(program, served);
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_TRUE(refused.readAllStandardError().contains("database demo has no password and 0.0.0.0 is reached from other machines"));

    // Started with a password, or with --insecure, the server listens; the warning appears only in
    // the --insecure run.
    for (const QStringList& more : {QStringList{QStringLiteral("--password"), QStringLiteral("demo=") + passwordFile_},
                                    QStringList{QStringLiteral("--insecure")}}) {
        QProcess started;
        started.setProcessChannelMode(QProcess::MergedChannels);
        started.start(program, served + more);
        QByteArray output;
        while (!output.contains("listening") && started.waitForReadyRead(10000)) output += started.readAll();
        EXPECT_TRUE(output.contains("kelvora-dataserver listening on 0.0.0.0:")) << output.constData();
        EXPECT_EQ(output.contains("warning: database demo is served without a password"), more.contains(QStringLiteral("--insecure")));
        // terminate() sends SIGTERM on Unix; the check below requires a normal exit after it.
        started.terminate();
        EXPECT_TRUE(started.waitForFinished(10000));
        EXPECT_EQ(started.exitStatus(), QProcess::NormalExit) << "stopped by its signal, not killed";
    }
}

namespace {
// Help and version on standard output; an argument it does not take is named on standard
// error with a pointer at the help, and nothing listens.
TEST(DataServerArguments, HelpVersionAndRefusedArguments) {
    const QString program = QDir(qEnvironmentVariable("KELVORA_TEST_TOOLS_DIR")).filePath(QStringLiteral("kelvora-dataserver"));
    const struct {
        QStringList args;
        int status;
        const char* out;  // the start of standard output
        const char* err;  // part of standard error
    } cases[] = {
        {{QStringLiteral("--help")}, 0, "usage: kelvora-dataserver --database NAME=FILE", ""},
        {{QStringLiteral("-h")}, 0, "usage: kelvora-dataserver --database NAME=FILE", ""},
        {{QStringLiteral("--version")}, 0, "kelvora-dataserver " KELVORA_VERSION "\n", ""},
        {{QStringLiteral("--frob")}, 2, "", "kelvora-dataserver: unknown option --frob; see kelvora-dataserver --help"},
        {{QStringLiteral("stray")}, 2, "", "unexpected argument stray; see kelvora-dataserver --help"},
        {{QStringLiteral("--port")}, 2, "", "--port needs a value; see kelvora-dataserver --help"},
        {{}, 2, "", "no database to serve: give --database NAME=FILE; see kelvora-dataserver --help"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QProcess p;
        p.start(program, c.args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), c.status);
        const QByteArray out = p.readAllStandardOutput();
        // Status 0 requires standard output to start with the expected text and standard error to
        // be empty. A nonzero status requires empty standard output and the expected message on
        // standard error.
        EXPECT_TRUE(c.status == 0 ? out.startsWith(c.out) : out.isEmpty()) << out.constData();
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(c.status == 0 ? err.isEmpty() : err.contains(c.err)) << err.constData();
    }
}
}  // namespace
