// kelvora-dataserver's web script, reached over HTTP as the program's web-script connections
// reach it: a small SQLite database made here, the server started on a free port. Answers are
// read as they come off the socket, so that status, headers and framing are seen as sent.
#include "db/connection.h"
#include "db/remote_http.h"
#include "db/sqlite_connection.h"
#include "foundation/error.h"
#include "foundation/startup.h"
#include "tests/tools/dataserver_support.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace db;
using namespace dataserver_test;

namespace {

// It holds a colon and a space. Basic() carries both inside its base64 after the "someone:" user
// part, and the last check of the password test looks for this exact text in the log.
const std::string kPassword = "pa:ss word";
// A whole header line ending in CR LF, as WebGet's extra expects. get() sends it by default, and
// the header test shows that without it a writing statement is refused with 403.
const std::string kClient = "X-Kelvora-Client: 1\r\n";

// Each test gets a fresh temporary directory holding demo.db3 with three people rows. It starts
// the server itself, through start() or startWithPassword(), because the options differ from test
// to test.
class WebScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("demo.db3"));
        // Row 1 has a leap-day datetime. Row 2's name holds "&", "+" and "%" for escaping and its
        // two date columns are null. Row 3 has a null name and a negative fractional height.
        run({"create table people(id integer primary key, name text, height real, born date, seen datetime)",
             "insert into people values(1, 'Ana', 1.75, '1990-05-17', '2024-02-29 23:59:58')",
             "insert into people values(2, 'Luis & Co + 100%', 2, null, null)",
             "insert into people values(3, null, -0.125, '2001-01-02', '2001-01-02 00:00:01')"});
    }

    // Opens a connection of its own on the same file the server serves, so what it writes is what
    // the server later reads.
    void run(std::initializer_list<const char*> statements) {
        SqliteConnection connection;
        ASSERT_TRUE(connection.open(SqliteConnectionString(file_), {}, {}));
        for (const char* sql : statements) ASSERT_TRUE(connection.execute(QString::fromUtf8(sql))) << sql;
    }
    // Reads the file directly, not over HTTP, so it shows what the server really kept. It gives -1
    // when the statement does not yield exactly one record.
    qlonglong count(const char* sql) {
        SqliteConnection connection;
        EXPECT_TRUE(connection.open(SqliteConnectionString(file_), {}, {}));
        const auto rs = connection.openRecordset(QString::fromUtf8(sql));
        return rs && rs->recordCount() == 1 ? rs->valueAt(0, 0).toLongLong() : -1;
    }

    // The database is always served under the name "demo", added after the caller's options.
    // ServerProcess itself asks for port 0 and reads the real port back.
    void start(QStringList more = {}) {
        more << QStringLiteral("--database") << QStringLiteral("demo=") + file_;
        server_.start(more);
    }
    // The password file holds kPassword and a trailing newline.
    void startWithPassword(QStringList more = {}) {
        const QString passwordFile = dir_.filePath(QStringLiteral("demo.pw"));
        QFile file(passwordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(kPassword) + "\n");
        file.close();
        start(more << QStringLiteral("--password") << QStringLiteral("demo=") + passwordFile);
    }

    // A new connection for each call. database picks the "/<name>.php" path, so "other" asks for
    // /other.php.
    HttpAnswer get(const std::string& statement, const std::string& extra = kClient, const std::string& database = "demo") {
        return Exchange(server_.port(), WebGet(server_.port(), database, statement, extra));
    }
    // The answer of a statement that must succeed, as the program reads it.
    std::shared_ptr<Recordset> rows(const std::string& statement, const std::string& extra = kClient) {
        // The status is only EXPECTed, so a failing answer's body is still handed to
        // ParseHttpAnswer and shown by the later checks.
        const HttpAnswer answer = get(statement, extra);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return ParseHttpAnswer(QString::fromUtf8(answer.body));
    }

    QTemporaryDir dir_;
    QString file_;
    ServerProcess server_;
};

}  // namespace

TEST_F(WebScriptTest, RowsAndTypesComeBack) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The CR LF line breaks inside the statement are percent-encoded by Escaped and must reach
    // SQLite as written.
    const auto rs = rows("select id, name, height, born, seen\r\nfrom people\r\norder by id");
    ASSERT_EQ(rs->fieldCount(), 5);
    EXPECT_EQ(rs->field(0).type, Type::Integer);
    // Field types come from the answer's head line as ParseHttpAnswer reads it: integer and date
    // columns keep their own types, and the text column is Variant.
    EXPECT_EQ(rs->field(1).type, Type::Variant);
    EXPECT_EQ(rs->field(2).type, Type::Variant);  // real numbers travel as text, decimals kept
    EXPECT_EQ(rs->field(3).type, Type::Date);
    EXPECT_EQ(rs->field(4).type, Type::Date);
    ASSERT_EQ(rs->recordCount(), 3);
    EXPECT_EQ(rs->valueAt(0, 0), QVariant(qlonglong(1)));
    EXPECT_EQ(rs->valueAt(0, 1).toString(), QStringLiteral("Ana"));
    EXPECT_EQ(rs->valueAt(0, 2).toString(), QStringLiteral("1.75"));
    EXPECT_EQ(rs->valueAt(0, 3).toDate(), QDate(1990, 5, 17));
    EXPECT_EQ(rs->valueAt(0, 4).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
    EXPECT_EQ(rs->valueAt(2, 4).toDateTime(), QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1)));
    EXPECT_EQ(rs->valueAt(1, 1).toString(), QStringLiteral("Luis & Co + 100%"));
    // The real column's 2 comes back as the text "2".
    EXPECT_EQ(rs->valueAt(1, 2).toString(), QStringLiteral("2"));
    // A null date is an invalid QVariant, while row 3's null name (next checks) reads as an empty
    // string.
    EXPECT_FALSE(rs->valueAt(1, 3).isValid());
    EXPECT_EQ(rs->valueAt(2, 1).toString(), QString());
    EXPECT_EQ(rs->valueAt(2, 2).toString(), QStringLiteral("-0.125"));
}

// x runs from 0 to 146100, which is 146101 days from 1600-01-01: 400 years of 146097 days plus
// four. x % 86400 seconds spreads the times across the day. With the three edge rows the test
// expects 146104 records.
TEST_F(WebScriptTest, DatesAreWrittenAsTheyWereStoredOverTheWholeCalendar) {
    // Every day of four hundred years (each leap rule), the first and last days there are, and
    // times of day: the answer writes each as the database holds it.
    run({"create table days(d date, t datetime)",
         "insert into days with recursive c(x) as (select 0 union all select x + 1 from c where x < 146100)"
         " select date('1600-01-01', '+' || x || ' days'), datetime('1600-01-01', '+' || x || ' days', '+' || (x % 86400) || ' seconds')"
         " from c",
         "insert into days values('0001-01-01', '0001-01-01 00:00:00'), ('0999-12-31', '1000-01-01 00:00:01'),"
         " ('9999-12-31', '9999-12-31 23:59:59')"});
    ASSERT_NO_FATAL_FAILURE(start());
    // Appending '' turns d and t into plain text, so each record carries the typed value and its
    // stored text side by side for comparison.
    const HttpAnswer answer = get("select d, t, d || '' as dt, t || '' as tt from days");
    ASSERT_EQ(answer.status, 200);
    const std::string& body = answer.body;
    // Skips the head line: everything up to the first newline, as in "a:int\n1\x1b".
    std::size_t at = body.find('\n') + 1;
    long long records = 0, wrong = 0;
    std::string firstWrong;
    while (at < body.size()) {
        // Each record ends at an ESC byte, and its values are split at SOH bytes inside it.
        const std::size_t end = body.find('\x1b', at);
        ASSERT_NE(end, std::string::npos);
        std::vector<std::string> values;
        for (std::size_t from = at;;) {
            const std::size_t soh = body.find('\x01', from);
            // An SOH past the record's end belongs to the next record, so the last value runs up
            // to the ESC.
            if (soh == std::string::npos || soh > end) {
                values.push_back(body.substr(from, end - from));
                break;
            }
            values.push_back(body.substr(from, soh - from));
            from = soh + 1;
        }
        ASSERT_EQ(values.size(), 4u);
        if (values[0] != values[2] || values[1] != values[3]) {
            // Every mismatch is counted, but only the first is kept for the failure message.
            if (!wrong++) firstWrong = values[0] + " " + values[1] + " / " + values[2] + " " + values[3];
        }
        ++records;
        at = end + 1;
    }
    EXPECT_EQ(records, 146101 + 3);
    EXPECT_EQ(wrong, 0) << firstWrong;
}

TEST_F(WebScriptTest, AValueHoldingASeparatorIsAnErrorNeverOtherRecords) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Other control characters travel as they are.
    const auto rs = rows("select 'a' || char(2) || char(9) || char(10) || 'b' as t, 1 as n");
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->valueAt(0, 0).toString(), QStringLiteral("a\x02\t\nb"));
    // Each statement puts SOH or ESC into column t in a different spot: the last column, the first
    // column, a long value, and the third record after two good ones.
    for (const char* statement : {"select 1 as n, 'a' || char(27) || 'b' as t", "select 'x' || char(1) as t, 2 as n",
                                  "select 'long enough to be read by words ' || char(1) || ' and more' as t",
                                  "select n, case when n = 3 then char(27) else 'ok' end as t from (select 1 as n union all"
                                  " select 2 union all select 3)"}) {
        SCOPED_TRACE(statement);
        const HttpAnswer answer = get(statement);
        EXPECT_EQ(answer.status, 500);
        EXPECT_NE(answer.body.find("A value of the column t holds the character 1 or 27"), std::string::npos) << answer.body;
    }
    // Turns the client's raised error into its description. "(nothing raised)" then fails the
    // startsWith check.
    const QString error = [&] {
        try {
            HttpQuery(server_.address() + QStringLiteral("/demo.php"), QStringLiteral("select char(27) as t"));
        } catch (const RaisedError& e) {
            return e.info().description;
        }
        return QStringLiteral("(nothing raised)");
    }();
    EXPECT_TRUE(error.startsWith(QStringLiteral("HTTP 500: A value of the column t holds"))) << error.toStdString();
    EXPECT_TRUE(server_.waitForLog(QStringLiteral("outcome=unsendable")));
}

TEST_F(WebScriptTest, TheProgramsClientReadsALongResultWhole) {
    // The client sends the whole URL as the target; a long answer is sent in chunks as it is
    // made, and read whole.
    ASSERT_NO_FATAL_FAILURE(start());
    const auto rs = HttpQuery(server_.address() + QStringLiteral("/demo.php"),
                              QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000)"
                                             " select x, 'row ' || x as s from c"));
    ASSERT_EQ(rs->recordCount(), 20000);
    qint64 wrong = 0;
    // Counts each record whose x or text is off; the bool of each comparison adds 0 or 1.
    for (qint64 r = 0; r < rs->recordCount(); ++r)
        wrong += rs->valueAt(r, 0) != QVariant(qlonglong(r + 1)) || rs->valueAt(r, 1).toString() != QStringLiteral("row %1").arg(r + 1);
    EXPECT_EQ(wrong, 0);

    // 30000 rows of 100 z's make 3,000,000 bytes. Add 138,894 digits and 60,000 separators and the
    // body is 3,198,894 bytes, above 3 << 20 = 3,145,728. The ESC count equals the row count, so
    // the head line holds none.
    const HttpAnswer big = get("with recursive c(x) as (select 1 union all select x + 1 from c where x < 30000)"
                               " select x, printf('%.100c', 'z') from c");
    ASSERT_EQ(big.status, 200);
    EXPECT_TRUE(big.whole);
    EXPECT_EQ(big.header("transfer-encoding"), "chunked");
    EXPECT_GT(big.body.size(), std::size_t(3) << 20);
    EXPECT_EQ(std::count(big.body.begin(), big.body.end(), '\x1b'), 30000);
}

TEST_F(WebScriptTest, AnAnswerThatFailsAfterItsFirstBytesLeftIsCutNeverWhole) {
    // Each fails after more than the first piece of the answer was made: the head went, so the
    // failure can only end the answer without its last chunk, and the client raises it.
    const std::string rows = "with recursive c(x) as (select 1 union all select x + 1 from c where x < 40000) ";
    // Every case fails only after more than 256 KiB has gone out. Case one breaks at row 30000,
    // after about 3 MB. Case two hits the 1M limit, since 40000 rows of 100 bytes make 4 MB. Case
    // three sends 2999 rows of 1000 z's, then starts a recursion with no end that only the
    // one-second limit stops.
    const struct {
        const char* name;
        QStringList options;
        std::string statement;
        const char* outcome;
    } cases[] = {
        {"a separator in a late value", {},
         rows + "select x, case when x = 30000 then 'a' || char(27) else printf('%.100c', 'z') end as t from c", "unsendable"},
        {"past the answer's limit", {QStringLiteral("--max-answer"), QStringLiteral("1M")},
         rows + "select x, printf('%.100c', 'z') as t from c", "too-large"},
        {"the run time over", {QStringLiteral("--max-seconds"), QStringLiteral("1")},
         rows + "select x, case when x < 3000 then printf('%.1000c', 'z') else (with recursive d(y) as (select 1 union all "
                "select y + 1 from d) select count(*) from d) end as t from c",
         "stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, with that case's options. It is stopped at the end of the
        // loop so the next start() launches a fresh process on a new port.
        ASSERT_NO_FATAL_FAILURE(start(c.options));
        RawHttp http(server_.port());
        ASSERT_TRUE(http.send(WebGet(server_.port(), "demo", c.statement, kClient)));
        // A chunked answer cut by the server's close still has status 200, with whole false and
        // the body that came so far.
        const HttpAnswer answer = http.read(20000);
        EXPECT_EQ(answer.status, 200);
        EXPECT_FALSE(answer.whole);
        EXPECT_GT(answer.body.size(), std::size_t(256 * 1024));
        EXPECT_TRUE(server_.waitForLog(QStringLiteral("outcome=%1").arg(QLatin1String(c.outcome)))) << qPrintable(server_.log());
        const QString error = [&] {
            try {
                HttpQuery(server_.address() + QStringLiteral("/demo.php"), QString::fromStdString(c.statement), qsizetype(1) << 30);
            } catch (const RaisedError& e) {
                return e.info().description;
            }
            return QStringLiteral("(nothing raised)");
        }();
        EXPECT_TRUE(error.contains(QStringLiteral("closed the connection before its whole answer came"))) << error.toStdString();
        server_.stop();
    }
    // Failures while the answer is held still answer with their status.
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--max-answer"), QStringLiteral("64K")}));
    const HttpAnswer over = get(rows + "select x, printf('%.100c', 'z') as t from c");
    EXPECT_EQ(over.status, 500);
    EXPECT_NE(over.body.find("The answer is larger than this server sends (65536 bytes"), std::string::npos) << over.body;
}

TEST_F(WebScriptTest, AStreamedAnswerLeavesItsConnectionReadyForTheNext) {
    ASSERT_NO_FATAL_FAILURE(start());
    RawHttp http(server_.port());
    const std::string many = "with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000)"
                             " select x, printf('%.100c', 'z') as t from c";
    // The same connection twice. read() erases the input exactly through the final zero chunk, so
    // the second answer must start cleanly at its own status line.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(http.send(WebGet(server_.port(), "demo", many, kClient)));
        const HttpAnswer answer = http.read();
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(answer.whole);
        EXPECT_EQ(std::count(answer.body.begin(), answer.body.end(), '\x1b'), 20000);
    }
    // A part of it asked for is that part.
    ASSERT_TRUE(http.send(WebGet(server_.port(), "demo", many, kClient + "Range: bytes=12-15\r\n")));
    const HttpAnswer part = http.read();
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, std::string("1\x01zz"));
    // After a streamed and a partial answer on this connection, a small answer is still framed by
    // its Content-Length.
    ASSERT_TRUE(http.send(WebGet(server_.port(), "demo", "select 1 as a", kClient)));
    const HttpAnswer small = http.read();
    EXPECT_EQ(small.body, std::string("a:int\n1\x1b"));
    EXPECT_EQ(small.header("content-length"), std::to_string(small.body.size()));
}

TEST_F(WebScriptTest, StatementCharactersArriveAsWritten) {
    ASSERT_NO_FATAL_FAILURE(start());
    // "&", "%" before hex digits, "#", "=", "+", a tab and non-ASCII text reach the database unchanged.
    const QString text = QStringLiteral("año #1=2 & %41 + %ZZ\t100%");
    // This goes through the program's own client, HttpQuery, not Escaped, so its encoding of
    // "%41", "%ZZ" and "#" is what is being tested.
    const auto echo = HttpQuery(server_.address() + QStringLiteral("/demo.php"), QStringLiteral("select '%1' as t").arg(text));
    ASSERT_EQ(echo->recordCount(), 1);
    EXPECT_EQ(echo->valueAt(0, 0).toString(), text);

    // In LIKE, '%' is a wildcard, so the pattern matches only row 2's "Luis & Co + 100%". The
    // count of 1 shows the "+" did not arrive as a space.
    const auto rs = rows("select count(*) as n from people where name like '%Co + 100%%'");
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->valueAt(0, 0), QVariant(qlonglong(1)));
}

TEST_F(WebScriptTest, ChangesAreKeptAndFailuresAreErrorsWithTheirMessage) {
    ASSERT_NO_FATAL_FAILURE(start());
    // A statement that returns no rows answers 200 with an empty body.
    HttpAnswer answer = get("update people set height = 1.8 where id = 1");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "");
    const auto rs = rows("select height from people where id = 1");
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->valueAt(0, 0).toString(), QStringLiteral("1.8"));

    struct Case {
        const char* statement;
        int status;
        const char* says;
    } cases[] = {
        {"select x from nowhere", 500, "no such table: nowhere"},
        {"select 1; delete from people", 403, "One statement at a time"},
        {"insert into people values(1, 'again', 0, null, null)", 500, "UNIQUE constraint failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        answer = get(c.statement);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_NE(answer.body.find(c.says), std::string::npos) << answer.body;
        // Every failing status carries a plain UTF-8 text body.
        EXPECT_EQ(answer.header("content-type"), "text/plain; charset=utf-8");
    }
    EXPECT_EQ(count("select count(*) from people"), 3);
}

TEST_F(WebScriptTest, OnlyTheGivenDatabasesAreServed) {
    ASSERT_NO_FATAL_FAILURE(start());
    const HttpAnswer answer = get("select 1", kClient, "other");
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.body, "Unknown database: other");
}

TEST_F(WebScriptTest, InstanceQueryDescribesTheDatabase) {
    ASSERT_NO_FATAL_FAILURE(start());
    // v$instance is answered by the server, not by the SQLite file. INSTANCE_NAME is the name the
    // database was served under: "demo".
    const auto rs = rows("select * from v$instance");
    ASSERT_EQ(rs->recordCount(), 1);
    ASSERT_GE(rs->fieldIndex(QStringLiteral("INSTANCE_NAME")), 0);
    EXPECT_EQ(rs->value(QStringLiteral("INSTANCE_NAME")).toString(), QStringLiteral("demo"));
    EXPECT_TRUE(rs->value(QStringLiteral("VERSION")).toString().startsWith(QStringLiteral("SQLite 3.")));
    EXPECT_FALSE(rs->value(QStringLiteral("HOST_NAME")).toString().isEmpty());
}

TEST_F(WebScriptTest, RequestOverTheBoundIsRefusedAndServingGoesOn) {
    ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--max-request"), QStringLiteral("2000")}));
    // 3000 x's make the request larger than the 2000 bytes set with --max-request, so the answer
    // is 413.
    HttpAnswer answer = get("select '" + std::string(3000, 'x') + "' as t");
    EXPECT_EQ(answer.status, 413);
    EXPECT_NE(answer.body.find("larger than the server takes (2000 bytes)"), std::string::npos) << answer.body;

    ASSERT_NO_FATAL_FAILURE(server_.stop());
    // The new process gets a new port, and start() reads it again, so get() follows it.
    ASSERT_NO_FATAL_FAILURE(start());
    // Past the HTTP library's own bound on the request line.
    answer = get("select '" + std::string(9000, 'x') + "' as t");
    EXPECT_EQ(answer.status, 414);
    EXPECT_NE(answer.body.find("too long"), std::string::npos) << answer.body;

    const auto rs = rows("select count(*) as n from people");
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->valueAt(0, 0), QVariant(qlonglong(3)));
}

TEST_F(WebScriptTest, ADatabaseWithAPasswordRunsNothingWithoutIt) {
    ASSERT_NO_FATAL_FAILURE(startWithPassword());
    const std::string remove = "delete from people where id = 3";
    struct Case {
        std::string headers;
        int status;
        const char* says;
    } cases[] = {
        {kClient, 401, "Database demo needs its password: give it in the Connect window's password box"},
        {kClient + Basic("wrong"), 401, "Wrong password for database demo"},
        {kClient + "Authorization: Bearer " + kPassword + "\r\n", 401, "Wrong password for database demo"},
        {kClient + "Authorization: Basic %%%\r\n", 401, "Wrong password for database demo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        const HttpAnswer answer = get(remove, c.headers);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.says);
        // Every 401 names Basic in its WWW-Authenticate header.
        EXPECT_NE(answer.header("www-authenticate").find("Basic"), std::string::npos);
    }
    // None of the refused deletes ran.
    EXPECT_EQ(count("select count(*) from people"), 3);
    // The password the Connect window sends, the user part whatever it is.
    EXPECT_EQ(get(remove, kClient + Basic(kPassword)).status, 200);
    EXPECT_EQ(count("select count(*) from people"), 2);
    // The access log must not hold the password text.
    EXPECT_FALSE(server_.log().contains(QString::fromStdString(kPassword)));
}

TEST_F(WebScriptTest, AStatementThatWritesNeedsTheClientHeaderOneThatReadsDoesNot) {
    // A page in a browser can make it send a GET, never with a header of ours.
    ASSERT_NO_FATAL_FAILURE(startWithPassword());
    // The right password alone is not enough: without the client header a delete answers 403.
    HttpAnswer answer = get("delete from people where id = 3", Basic(kPassword));
    EXPECT_EQ(answer.status, 403);
    EXPECT_NE(answer.body.find("X-Kelvora-Client"), std::string::npos) << answer.body;
    EXPECT_EQ(count("select count(*) from people"), 3);
    // An insert, a create, a drop and an update behind a WITH clause are all refused. The two
    // counts below show none of them took effect.
    for (const char* write : {"insert into people(id) values(9)", "create table t(x)", "drop table people",
                              "with x as (select 1) update people set name = 'x'"}) {
        SCOPED_TRACE(write);
        EXPECT_EQ(get(write, Basic(kPassword)).status, 403);
    }
    EXPECT_EQ(count("select count(*) from people where name = 'x' or id = 9"), 0);
    EXPECT_EQ(count("select count(*) from sqlite_master where name = 't'"), 0);

    // A select passes without the client header.
    answer = get("select count(*) from people", Basic(kPassword));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, std::string("count(*):int\n3\x1b"));
}

TEST_F(WebScriptTest, TwoRequestsOnOneConnectionAreBothAnswered) {
    ASSERT_NO_FATAL_FAILURE(start());
    RawHttp http(server_.port());
    ASSERT_TRUE(http.send(WebGet(server_.port(), "demo", "select 1 as a", kClient)));
    HttpAnswer first = http.read();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, std::string("a:int\n1\x1b"));
    EXPECT_EQ(first.header("content-length"), std::to_string(first.body.size()));
    // A small answer is framed by Content-Length and has no Connection header, so the connection
    // stays open for the next request.
    EXPECT_EQ(first.header("connection"), "");
    ASSERT_TRUE(http.send(WebGet(server_.port(), "demo", "select 2 as b", kClient)));
    EXPECT_EQ(http.read().body, std::string("b:int\n2\x1b"));

    // Sent together: answered in order.
    ASSERT_TRUE(http.send(WebGet(server_.port(), "demo", "select 3 as c", kClient) +
                          WebGet(server_.port(), "demo", "select 4 as d", kClient + "Connection: close\r\n")));
    EXPECT_EQ(http.read().body, std::string("c:int\n3\x1b"));
    const HttpAnswer last = http.read();
    EXPECT_EQ(last.body, std::string("d:int\n4\x1b"));
    // The second request asked for Connection: close. The server says close and then closes, and
    // closedByServer sees the end of the stream.
    EXPECT_EQ(last.header("connection"), "close");
    EXPECT_TRUE(http.closedByServer());
}
