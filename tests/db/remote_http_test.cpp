// The web-script client: the statement's escaping, the answer format, and whole exchanges with
// a raw TCP peer started here, so that the bytes on the wire are the ones checked.
#include "db/remote_http.h"
#include "db/rst_file.h"
#include "db/session.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/ini_store.h"
#include "tests/http_peer.h"
#include "tests/test_support.h"
#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace db;

namespace {

// A peer on a free loopback port that takes one connection, keeps what it was sent up to the
// end of the headers, answers with fixed bytes and closes.
class RawPeer {
public:
    // Binds to port 0 (the zeroed address), so the system picks a free loopback port, and
    // getsockname reads that port back. The serving thread starts only once bind, listen and
    // getsockname have all succeeded. On failure port_ stays 0, no thread runs, and request()
    // returns an empty string.
    explicit RawPeer(std::string answer) : answer_(std::move(answer)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // A backlog of 1 is enough, as serve() accepts exactly one connection.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no loopback port";
            return;
        }
        port_ = ntohs(address.sin_port);
        // The thread uses this object's members, so the destructor joins it before anything is
        // torn down.
        thread_ = std::thread([this] { serve(); });
    }
    // Joining here makes a test that never calls request() still wait for the exchange to end
    // before the listener is closed.
    ~RawPeer() {
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path)); }
    // Waits for the exchange to end.
    std::string request() {
        // The join is what makes request_ safe to read without a lock, since only the serving
        // thread writes it. Later calls find the thread already joined and return the same text.
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    void serve() {
        // Only the first connection is ever served; a second client would wait in the backlog
        // unanswered.
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        char buffer[4096];
        // Reads until the blank line that ends the headers, or until the client closes or fails. A
        // request body is not awaited, but bytes that arrived in the same read stay in request_.
        while (request_.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request_.append(buffer, size_t(n));
        }
        // The client may hang up before the whole answer went: that is the point of a long one.
        size_t sent = 0;
        // MSG_NOSIGNAL turns a write to a socket the client already closed into an error return,
        // instead of a signal that would end the test process.
        while (sent < answer_.size()) {
            const ssize_t n = ::send(client, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        ::close(client);
    }

    // Sent byte for byte; built from a std::string with an explicit length, it can hold a NUL.
    std::string answer_;
    int listener_ = -1;
    int port_ = 0;
    // Written only by serve(), and read by request() after the join.
    std::string request_;
    std::thread thread_;
};

// A loopback port nobody listens on.
int ClosedPort() {
    // Binds to port 0 to learn a free port number, then closes the socket so that nothing listens
    // there. A connection to the returned port is then refused.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

// A null value converts to an empty string, so a missing text and an empty text look the same
// through this helper.
QString Text(const Recordset& rs, qint64 row, int field) { return rs.valueAt(row, field).toString(); }

// The description of what call raised; "(nothing raised)" when it returned.
QString Raised(const std::function<void()>& call) {
    // Only RaisedError is caught. Any other exception leaves the helper and fails the test as an
    // error.
    try {
        call();
    } catch (const RaisedError& e) {
        return e.info().description;
    }
    return QStringLiteral("(nothing raised)");
}

}  // namespace

// From the table: a space becomes %20, + becomes %2B, % becomes %25 and # becomes %23. A CR LF
// pair or a lone LF becomes a single space. The characters ' & ? $ = and the comma go out
// unchanged. For example, "1++2" is sent as "1%2B%2B2".
TEST(HttpStatementEscape, EscapesWhatServersWouldMisread) {
    const struct {
        const char* statement;
        const char* sent;
    } cases[] = {
        {"select a + b from t", "select%20a%20%2B%20b%20from%20t"},
        {"select 1\r\nfrom dual", "select%201%20from%20dual"},
        {"select 1\nfrom dual", "select%201%20from%20dual"},
        {"x like '%ABC%' and y='&?'", "x%20like%20'%25ABC%25'%20and%20y='&?'"},
        {"select name from sys.user$ where user#=5", "select%20name%20from%20sys.user$%20where%20user%23=5"},
        {"1++2", "1%2B%2B2"},
    };
    // The statement streamed after the check names the case that failed.
    for (const auto& c : cases) EXPECT_EQ(EscapeHttpStatement(QString::fromUtf8(c.statement)), QString::fromUtf8(c.sent)) << c.statement;
}

// Body format as the cases show it: a first line of comma-separated NAME:type pairs ending in LF,
// then records ended by ESC, whose fields are separated by \x01. The type int maps to Integer, str
// to Variant and date to Date.
TEST(HttpAnswer, ColumnLineGivesIntegerVariantAndDateFieldsAndRecordsFillThem) {
    const QString body = QStringLiteral("ID:int,NAME:str,BORN:date\n"
                                        "1\x01" "Ana\x01" "2024-01-31 10:20:30\x1b"
                                        "2\x01\x01\x1b"
                                        "-3\x01" "a,b:c\x01" "1999-12-31\x1b"
                                        "x\x01\x01" "2020-01-02T03:04:05\x1b"
                                        "4\x01\x01" "2021-02-30\x1b");
    const auto rs = ParseHttpAnswer(body);
    ASSERT_EQ(rs->fieldCount(), 3);
    EXPECT_EQ(rs->field(0).name, QStringLiteral("ID"));
    EXPECT_EQ(rs->field(0).type, Type::Integer);
    EXPECT_EQ(rs->field(1).type, Type::Variant);
    EXPECT_EQ(rs->field(2).type, Type::Date);
    ASSERT_EQ(rs->recordCount(), 5);
    // One-based: the recordset opens on its first row.
    EXPECT_EQ(rs->absolutePosition(), 1);  // on the first row
    EXPECT_EQ(rs->valueAt(0, 0), QVariant(qlonglong(1)));
    EXPECT_EQ(rs->valueAt(0, 1), QVariant(QStringLiteral("Ana")));
    EXPECT_EQ(rs->valueAt(0, 2).toDateTime(), QDateTime(QDate(2024, 1, 31), QTime(10, 20, 30)));
    // Missing and empty values: text stays empty text, a number or a date has none.
    EXPECT_EQ(rs->valueAt(1, 1), QVariant(QString()));
    EXPECT_FALSE(rs->valueAt(1, 2).isValid());
    // A leading minus sign is read as a negative integer.
    EXPECT_EQ(rs->valueAt(2, 0), QVariant(qlonglong(-3)));
    // Commas and colons inside a value stay, because only the column line is split on them.
    EXPECT_EQ(Text(*rs, 2, 1), QStringLiteral("a,b:c"));
    EXPECT_EQ(rs->valueAt(2, 2).toDate(), QDate(1999, 12, 31));
    // Other forms go through the recordset's own conversions; what does not convert is null.
    EXPECT_FALSE(rs->valueAt(3, 0).isValid());
    EXPECT_EQ(rs->valueAt(3, 2).toDateTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    // February 30 does not exist, so the value is null, not a shifted date.
    EXPECT_FALSE(rs->valueAt(4, 2).isValid());
}

// The loop covers 1600 to 1999, which is one full 400-year Gregorian cycle of 146097 days. It
// therefore passes through every leap rule: years divisible by 4, the century exceptions and the
// 400-year exception.
TEST(HttpAnswer, DatesAreTheCalendarsOverEveryLeapRuleAndImpossibleOnesAreNull) {
    // Every day of four hundred years from 1600, with a time of day, and the first and last
    // days there are.
    QByteArray body = "D:date\n";
    std::vector<QDateTime> expected;
    for (QDate day(1600, 1, 1); day <= QDate(1999, 12, 31); day = day.addDays(1)) {
        // The time is taken from the Julian day number modulo 86400 seconds, so the times vary
        // across the whole day. For 1600-01-01 (Julian day 2305448), 2305448 % 86400 = 59048 s,
        // which is 16:24:08. The product stays below 86,400,000, which fits an int.
        const QTime time = QTime::fromMSecsSinceStartOfDay(int(day.toJulianDay() % 86400) * 1000);
        expected.emplace_back(day, time);
        body += day.toString(Qt::ISODate).toLatin1() + ' ' + time.toString(Qt::ISODate).toLatin1() + '\x1b';
    }
    // The "yyyy" format pads to four digits, so year 1 is sent as "0001-01-01". These dates are
    // the extremes: the first day, an early leap day in year 4, and the last day.
    for (const QDate day : {QDate(1, 1, 1), QDate(1, 2, 28), QDate(4, 2, 29), QDate(400, 12, 31), QDate(9999, 12, 31)}) {
        expected.emplace_back(day, QTime(0, 0));
        body += day.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + '\x1b';
    }
    // 146097 days from the loop plus the 5 extreme dates give 146102 valid rows.
    const qsizetype valid = qsizetype(expected.size());
    // The 11 strings cover year zero, February 29 in 1900 and 2100 (centuries not divisible by
    // 400) and in 2001, April 31, months 13 and 0, day 0, hour 24, minute 60 and second 60. That
    // count of 11 is why the expected total below adds 11.
    for (const char* impossible : {"0000-01-01", "1900-02-29", "2100-02-29", "2001-02-29", "2000-04-31", "2000-13-01", "2000-00-10",
                                   "2000-01-00", "2000-01-01 24:00:00", "2000-01-01 23:60:00", "2000-01-01 23:59:60"})
        body += QByteArray(impossible) + '\x1b';
    const auto rs = ParseHttpAnswer(QByteArrayView(body));
    ASSERT_EQ(rs->recordCount(), valid + 11);
    qsizetype wrong = 0;
    // Mismatches are counted rather than checked row by row, so a fault yields one failure line
    // instead of thousands. The bool comparison adds 0 or 1.
    for (qsizetype r = 0; r < valid; ++r) wrong += rs->valueAt(r, 0).toDateTime() != expected[size_t(r)];
    EXPECT_EQ(wrong, 0);
    for (qsizetype r = valid; r < rs->recordCount(); ++r) EXPECT_FALSE(rs->valueAt(r, 0).isValid()) << r - valid;
}

// An empty body still gives an open recordset, positioned at its end.
TEST(HttpAnswer, EdgeBodies) {
    // Empty: an open recordset with nothing in it.
    auto rs = ParseHttpAnswer(QString());
    EXPECT_EQ(rs->fieldCount(), 0);
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_TRUE(rs->eof());

    // A socket error text: its only line is the column line.
    rs = ParseHttpAnswer(QStringLiteral("connection refused"));
    ASSERT_EQ(rs->fieldCount(), 1);
    EXPECT_EQ(rs->field(0).name, QStringLiteral("connection refused"));
    EXPECT_EQ(rs->field(0).type, Type::Integer);
    EXPECT_EQ(rs->recordCount(), 0);

    // Records only separated (no ESC after the last) are all kept; empty one-column records count.
    rs = ParseHttpAnswer(QStringLiteral("N:int\n1\x1b" "2"));
    EXPECT_EQ(rs->recordCount(), 2);
    rs = ParseHttpAnswer(QStringLiteral("S:str\n\x1b\x1b"));
    EXPECT_EQ(rs->recordCount(), 2);

    // A cut answer loses the record it cut into, never shows half of it.
    rs = ParseHttpAnswer(QStringLiteral("N:int,S:str\n1\x01one\x1b" "2\x01tw"), true);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(Text(*rs, 0, 1), QStringLiteral("one"));
}

// The same body is parsed directly, then wrapped in a chunked response and fed through the reader
// and builder at many split points, and every route must give identical rows.
TEST(HttpAnswer, ReadsOfAnySizeGiveTheSameRows) {
    // Text with the characters data servers send as they are: non-ASCII of two, three and four
    // bytes, empty texts, missing values, blanks around numbers, and a record cut short.
    const QByteArray body("ID:int,NAME:str,BORN:date,NOTE:str\n"
                          "1\x01" "a\xC3\xB1o\x01" "2024-01-31 10:20:30\x01" "\xE2\x82\xAC \xF0\x9F\x98\x80\x1b"
                          "\x01\x01\x01\x1b"
                          " 22 \x01" "x,y:z\x01" "1999-12-31\x1b"
                          "-3\x01\x1b"
                          "4\x01" "tab\there\x01" "2021-02-30\x01" "last");
    // A chunked response has no length for the whole body, so its end is known only from the
    // zero-size chunk.
    const char chunked[] = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    QByteArray response(chunked);
    // Chunks that end inside characters and separators.
    for (qsizetype at = 0; at < body.size(); at += 7) {
        const QByteArray part = body.mid(at, 7);
        response += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    // The zero-size chunk and its blank line end the chunked body.
    response += "0\r\n\r\n";

    // Row 1 is "\x01\x01\x01": four empty fields. Row 2's " 22 " is read with its blanks trimmed.
    // Row 3 has only two values, so its later fields are null. Row 4 ends without ESC and is kept,
    // since the read was not cut.
    const auto check = [](const Recordset& rs) {
        ASSERT_EQ(rs.fieldCount(), 4);
        ASSERT_EQ(rs.recordCount(), 5);
        EXPECT_EQ(rs.valueAt(0, 1), QVariant(QStringLiteral("a\u00F1o")));
        EXPECT_EQ(rs.valueAt(0, 2).toDateTime(), QDateTime(QDate(2024, 1, 31), QTime(10, 20, 30)));
        EXPECT_EQ(rs.valueAt(0, 3), QVariant(QStringLiteral("\u20AC \U0001F600")));
        // Empty: text stays empty text, a number or a date has none.
        EXPECT_FALSE(rs.valueAt(1, 0).isValid());
        EXPECT_EQ(rs.valueAt(1, 1).typeId(), QMetaType::QString);
        EXPECT_TRUE(rs.valueAt(1, 1).toString().isEmpty());
        EXPECT_FALSE(rs.valueAt(1, 2).isValid());
        EXPECT_EQ(rs.valueAt(2, 0), QVariant(qlonglong(22)));
        EXPECT_EQ(rs.valueAt(2, 1), QVariant(QStringLiteral("x,y:z")));
        EXPECT_EQ(rs.valueAt(2, 2).toDate(), QDate(1999, 12, 31));
        // Values the record does not have are null.
        EXPECT_EQ(rs.valueAt(3, 0), QVariant(qlonglong(-3)));
        EXPECT_FALSE(rs.valueAt(3, 2).isValid());
        EXPECT_FALSE(rs.valueAt(3, 3).isValid());
        EXPECT_EQ(rs.valueAt(4, 1), QVariant(QStringLiteral("tab\there")));
        EXPECT_FALSE(rs.valueAt(4, 2).isValid());
        EXPECT_EQ(rs.valueAt(4, 3), QVariant(QStringLiteral("last")));
    };
    // This is the reference parse of the raw body, with no HTTP framing.
    check(*ParseHttpAnswer(body));
    // The response split in two at every byte, and read a few bytes at a time.
    std::vector<std::vector<qsizetype>> splits;
    // Every single split point first, then cut lists every 1, 2, 3, 5 and 64 bytes across the
    // whole response, head and chunk lines included.
    for (qsizetype at = 1; at < response.size(); ++at) splits.push_back({at});
    for (const qsizetype step : {1, 2, 3, 5, 64}) {
        std::vector<qsizetype> cuts;
        for (qsizetype at = step; at < response.size(); at += step) cuts.push_back(at);
        splits.push_back(cuts);
    }
    // The records read either kept in the text or dropped from it as the query does.
    for (const bool dropping : {false, true}) {
        for (const std::vector<qsizetype>& cuts : splits) {
            SCOPED_TRACE("first cut at " + std::to_string(cuts.front()) + " of " + std::to_string(cuts.size()) +
                         (dropping ? ", read records dropped" : ""));
            // false means headers are not kept; the bound is the normal answer size limit.
            HttpResponseReader reader(false, kHttpAnswerMaxChars);
            HttpAnswerBuilder builder;
            qsizetype from = 0;
            qsizetype dropped = 0;
            for (qsizetype i = 0; i <= qsizetype(cuts.size()); ++i) {
                const qsizetype to = i < qsizetype(cuts.size()) ? cuts[size_t(i)] : response.size();
                reader.add(QByteArrayView(response).sliced(from, to - from));
                // bodyStart() turns non-negative once the head is found. Each feed passes all body
                // bytes the reader still holds, not only the newly added ones.
                if (reader.bodyStart() >= 0) {
                    builder.feed(QByteArrayView(reader.bytes()).sliced(reader.bodyStart()));
                    // When dropping, release() reports how many leading body bytes the builder has
                    // consumed. The reader discards exactly that many, and dropped keeps the
                    // running total.
                    if (dropping) {
                        const qsizetype done = builder.release();
                        reader.dropBody(done);
                        dropped += done;
                    }
                }
                from = to;
            }
            // The final chunk was seen, so the framing must report the body complete.
            ASSERT_TRUE(reader.framing().complete());
            const bool cut = reader.cut();
            const QByteArray kept = reader.takeBytes();
            // The reader's remaining bytes must be exactly the body minus what was dropped, so
            // nothing is lost or repeated between the builder and the reader.
            ASSERT_EQ(kept, body.sliced(dropped));
            check(*builder.finish(kept, cut));
            // Stops at the first failing split to avoid thousands of repeated failures.
            if (HasFailure()) return;
        }
    }
}

// A field of str type is Variant, so it accepts a value of another type and keeps that type.
TEST(HttpAnswer, TextOfVariantFieldsTakesOtherValuesAndIsSavedAsItIs) {
    auto rs = ParseHttpAnswer(QByteArray("N:int,S:str\n1\x01one\x1b" "2\x01\xC3\xB1\x1b"));
    ASSERT_EQ(rs->recordCount(), 2);
    // A value of another type keeps its type, as a field of variant type holds it.
    rs->moveFirst();
    // setValue followed by update commits the change; originalValueAt still returns the parsed
    // text.
    ASSERT_TRUE(rs->setValue(1, QVariant(qlonglong(42))));
    ASSERT_TRUE(rs->update());
    EXPECT_EQ(rs->valueAt(0, 1).typeId(), QMetaType::LongLong);
    EXPECT_EQ(rs->valueAt(0, 1), QVariant(qlonglong(42)));
    EXPECT_EQ(rs->originalValueAt(0, 1), QVariant(QStringLiteral("one")));
    EXPECT_EQ(rs->valueAt(1, 1), QVariant(QStringLiteral("\u00F1")));

    // Saved and read back, edited or not.
    for (const bool edited : {false, true}) {
        // The edited case reuses rs with its integer in a text column. The other case parses
        // afresh. Both go through the rst writer and reader in memory.
        auto answer = edited ? rs : ParseHttpAnswer(QByteArray("N:int,S:str\n1\x01one\x1b" "2\x01\xC3\xB1\x1b"));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QString error;
        ASSERT_TRUE(WriteRecordset(*answer, buffer, &error)) << error.toStdString();
        const std::unique_ptr<Recordset> back = ReadRecordset(buffer.data(), &error);
        ASSERT_TRUE(back) << error.toStdString();
        ASSERT_EQ(back->recordCount(), 2);
        EXPECT_EQ(back->field(1).type, Type::Variant);
        // Both the value and its type id must survive the round trip, so 42 must not come back as
        // the text "42".
        for (qint64 row = 0; row < 2; ++row) {
            EXPECT_EQ(back->valueAt(row, 1), answer->valueAt(row, 1)) << row;
            EXPECT_EQ(back->valueAt(row, 1).typeId(), answer->valueAt(row, 1).typeId()) << row;
        }
    }
}

// HostOf keeps any port but drops the scheme, path and query, and works when there is no scheme.
TEST(HttpAddress, HostOfAndResolve) {
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"http://dbhost/app/demo.php", "dbhost"},
        {"http://127.0.0.1:8080/demo.php?q=x", "127.0.0.1:8080"},
        {"dbhost/demo.php", "dbhost"},
        {"http://dbhost", "dbhost"},
    };
    for (const auto& c : cases) EXPECT_EQ(HostOf(QLatin1String(c.url)), QLatin1String(c.host)) << c.url;

    // A numeric address is returned as it is. A name that does not resolve gives an empty string;
    // the .invalid domain is reserved never to resolve.
    EXPECT_EQ(ResolveHost(QStringLiteral("10.1.2.3")), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(ResolveHost(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ResolveHost(QStringLiteral("no-such-host.invalid")), QString());
    // Number 0 gives the same text as an unresolved host.
    EXPECT_EQ(SocketErrorText(0), QStringLiteral("host not found"));
}

// Numbers absent from the mapping, such as 10062 and -1 here, all give "unknown error".
TEST(HttpAddress, SocketErrorTexts) {
    const struct {
        int number;
        const char* text;
    } cases[] = {
        {10004, "interrupted function call"}, {10060, "request timed out"},   {10061, "connection refused"},
        {10065, "host is unreachable"},       {10093, "winsock is not loaded - call WSAStartup"},
        {11001, "host not found"},            {10062, "unknown error"},       {-1, "unknown error"},
    };
    for (const auto& c : cases) EXPECT_EQ(SocketErrorText(c.number), QLatin1String(c.text)) << c.number;
}

// The expected request line carries the absolute URL, not just the path. A range of 0, 0 is sent
// as "bytes=0-". The Host header includes the port. The request asks the server to close, and the
// returned text is the body only.
TEST(HttpExchange, SendsTheRequestLinesAndDropsTheHeaders) {
    RawPeer peer("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nN:int\n7\x1b");
    const QString url = peer.url("/demo.php?q=select%201");
    EXPECT_EQ(HttpRequest(HttpMethod::Get, url, 0, 0, false), QStringLiteral("N:int\n7\x1b"));
    const std::string expected = "GET " + url.toStdString() + " HTTP/1.1\r\n" + "Range: bytes=0-\r\n" +
                                 "Host: 127.0.0.1:" + std::to_string(peer.port()) + "\r\n" + "Accept: */*\r\n" +
                                 "User-Agent: Kelvora/1.0\r\n" + "X-Kelvora-Client: 1\r\n" + "Connection: close\r\n\r\n";
    EXPECT_EQ(peer.request(), expected);
}

TEST(HttpExchange, RangeHeadAndKeptHeaders) {
    // The answer to HEAD ends with its head: what follows it is no part of it.
    RawPeer peer("HTTP/1.1 206 Partial\r\n\r\nbody");
    // The range 5, 10 is sent as "bytes=5-10". With headers kept, a HEAD answer returns only its
    // head; the "body" bytes after it are ignored.
    EXPECT_EQ(HttpRequest(HttpMethod::Head, peer.url("/f"), 5, 10, true), QStringLiteral("HTTP/1.1 206 Partial\r\n\r\n"));
    const std::string request = peer.request();
    EXPECT_EQ(request.rfind("HEAD http://127.0.0.1:", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nRange: bytes=5-10\r\n"), std::string::npos) << request;
}

TEST(HttpExchange, AnswerWithoutBlankLineKeptWholeAndCutAtNul) {
    {
        // With no blank line there is no head, so everything, status line included, comes back as
        // body.
        RawPeer peer("HTTP/1.1 200 OK\r\nN:int\n1");
        EXPECT_EQ(HttpRequest(HttpMethod::Get, peer.url("/x.php"), 0, 0, false), QStringLiteral("HTTP/1.1 200 OK\r\nN:int\n1"));
    }
    {
        // The explicit length 26 (19 for the head plus 7 for "abc\0def") keeps the NUL inside the
        // string; the returned text stops before it.
        RawPeer peer(std::string("HTTP/1.1 200 OK\r\n\r\nabc\0def", 26));
        EXPECT_EQ(HttpRequest(HttpMethod::Get, peer.url("/x.php"), 0, 0, false), QStringLiteral("abc"));
    }
}

// The response starts with a UTF-8 byte order mark before the status line, and \xC2 is a lead byte
// whose continuation is missing. Reads of 1 to 4 bytes split every multi-byte sequence at each
// possible point.
TEST(HttpExchange, TextIsTheSameWhereverTheReadsSplitIt) {
    // A bad byte at the end of a read must not take the next read's first character with it:
    // here that is the ESC between two records. Characters and a leading mark split too.
    const QByteArray response("\xEF\xBB\xBFHTTP/1.1 200 OK\r\n\r\nN:str\n\xC3\xB1\xC2\x1b" "2\x1b\xF0\x9F\x98\x80\x1b");
    HttpResponseReader whole(false, kHttpAnswerMaxChars);
    whole.add(response);
    const QString expected = whole.take();
    // The lone \xC2 becomes U+FFFD, and the ESC after it survives as a record end. That keeps
    // three records.
    EXPECT_EQ(expected, QStringLiteral("N:str\n\u00F1\uFFFD\x1b" "2\x1b\U0001F600\x1b"));
    for (qsizetype step = 1; step <= 4; ++step) {
        HttpResponseReader reader(false, kHttpAnswerMaxChars);
        for (qsizetype at = 0; at < response.size(); at += step)
            reader.add(QByteArrayView(response).sliced(at, qMin(step, response.size() - at)));
        const QString text = reader.take();
        EXPECT_EQ(text, expected) << "reads of " << step << " bytes";
        EXPECT_EQ(ParseHttpAnswer(text)->recordCount(), 3);
    }
}

// The kept bytes must equal the UTF-8 encoding of the decoded text: the same bytes for valid
// input, and the replacement character's bytes for overlong forms, surrogates, code points past
// U+10FFFF, stray bytes and a cut sequence.
TEST(HttpExchange, KeptBytesAreTheTextTheDecoderMakes) {
    // Valid UTF-8 is kept as it came; anything else as the decoder replaces it.
    const char* bodies[] = {
        "plain", "\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80", "\xEF\xBF\xBE\xEF\xBB\xBF in the middle",
        "overlong \xC0\xAF and \xE0\x80\xAF", "surrogate \xED\xA0\x80", "past the end \xF4\x90\x80\x80", "\xFF\xFE bytes",
        "lone \x80 continuation", "cut \xE2\x82",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        HttpResponseReader reader(false, kHttpAnswerMaxChars);
        reader.add(QByteArray("HTTP/1.1 200 OK\r\n\r\n") + body);
        const QByteArray kept = reader.takeBytes();
        EXPECT_EQ(QString::fromUtf8(kept), QString::fromUtf8(body));
        EXPECT_EQ(kept, QString::fromUtf8(body).toUtf8());
    }
}

// The body is 10 emoji: 40 bytes, or 20 UTF-16 units. The bound is 19 + 7 = 26 and the head takes
// 19 of it, leaving 7 units. Three emoji use 6 units; the fourth needs units 7 and 8, so it is
// left out entirely. That gives 3 emoji in both modes.
TEST(HttpExchange, TheBoundNeverCutsACharacterInTwo) {
    // Characters of two UTF-16 units each: a bound of an odd number falls inside one. The head
    // counts towards the bound, kept or not.
    std::string body;
    for (int i = 0; i < 10; ++i) body += "\xF0\x9F\x98\x80";
    for (const bool keepHeaders : {false, true}) {
        HttpResponseReader reader(keepHeaders, 19 + 7);
        reader.add(QByteArray::fromStdString("HTTP/1.1 200 OK\r\n\r\n" + body));
        EXPECT_TRUE(reader.full());
        EXPECT_TRUE(reader.cut());
        const QString text = reader.take();
        // With headers kept, the first 19 characters are the head itself.
        const QString emoji = keepHeaders ? text.mid(19) : text;
        EXPECT_EQ(emoji, QStringLiteral("\U0001F600\U0001F600\U0001F600")) << keepHeaders;
    }
}

TEST(HttpExchange, LongAnswerIsCutAtTheBound) {
    // Ten-byte records are added until the answer reaches 10 MiB, which is well past the bound.
    std::string answer = "HTTP/1.1 200 OK\r\n\r\nN:int\n";
    while (answer.size() < 10u << 20) answer += "123456789\x1b";
    RawPeer peer(answer);
    const QString text = HttpRequest(HttpMethod::Get, peer.url("/x.php"), 0, 0, true);
    // Headers are kept here, and the answer is pure ASCII, so the text is exactly the first
    // kHttpAnswerMaxChars characters of the raw answer.
    EXPECT_EQ(text.size(), kHttpAnswerMaxChars);
    EXPECT_EQ(text, QString::fromLatin1(answer.data(), kHttpAnswerMaxChars));
    // Joins the first peer's thread before a second peer is started.
    peer.request();

    // Through the query, only whole records come back.
    RawPeer again(answer);
    const auto rs = HttpQuery(again.url("/x.php"), QStringLiteral("select n from t"));
    // The 19-character head and the 6-character column line "N:int\n" come off the bound, and the
    // integer division drops the partly read record. For example, with a bound of 1000 this gives
    // (1000 - 25) / 10 = 97 whole records.
    const qint64 whole = (kHttpAnswerMaxChars - 19 - 6) / 10;
    EXPECT_EQ(rs->recordCount(), whole);
    // Records split between two reads come back whole.
    qint64 wrong = 0;
    for (qint64 r = 0; r < rs->recordCount(); ++r) wrong += rs->valueAt(r, 0) != QVariant(qlonglong(123456789));
    EXPECT_EQ(wrong, 0);
}

TEST(HttpExchange, UnreachableServersRaiseTheSocketErrorText) {
    // The query must raise, unlike the direct parse in EdgeBodies, where such a text became a
    // column name.
    const QString url = QStringLiteral("http://127.0.0.1:%1/demo.php").arg(ClosedPort());
    EXPECT_EQ(Raised([&] { HttpRequest(HttpMethod::Get, url, 0, 0, false); }), QStringLiteral("connection refused"));
    // Never a recordset whose column is the error.
    EXPECT_EQ(Raised([&] { HttpQuery(url, QStringLiteral("select 1")); }), QStringLiteral("connection refused"));
    // Name resolution failure raises the same text that SocketErrorText(0) gives.
    EXPECT_EQ(Raised([] { HttpQuery(QStringLiteral("http://no-such-host.invalid/demo.php"), QStringLiteral("select 1")); }),
              QStringLiteral("host not found"));
}

TEST(HttpExchange, QuerySendsTheEscapedStatement) {
    RawPeer peer("HTTP/1.1 200 OK\r\n\r\nA:int,B:str\n1\x01x y\x1b");
    // Besides the escaping, the CR LF inside the statement must arrive as a single %20.
    const auto rs = HttpQuery(peer.url("/demo.php"), QStringLiteral("select 1+1 as a,\r\n'x y' as b"));
    EXPECT_EQ(peer.request().substr(0, peer.request().find(" HTTP/1.1")),
              "GET " + peer.url("/demo.php").toStdString() + "?q=select%201%2B1%20as%20a,%20'x%20y'%20as%20b");
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(Text(*rs, 0, 1), QStringLiteral("x y"));
}

// Each case is read in steps of 1 to 4 bytes and then every 7 more. A status of 0 means there was
// no status line. Chunked encoding wins over Content-Length, a 204 has no body whatever its length
// says, and two disagreeing lengths are malformed.
TEST(HttpFraming, BodiesEndByLengthChunksOrCloseWhereverTheReadsSplitThem) {
    const struct {
        const char* name;
        std::string response;
        const char* body;
        int status;
        bool complete;  // nothing more is to be read
        bool shortOfLength;
        bool malformed;
    } cases[] = {
        {"length, bytes after it ignored", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", "hello", 200, true, false, false},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nX-T: 1\r\n\r\n",
         "hello world", 200, true, false, false},
        {"chunks over a length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         "abc", 200, true, false, false},
        {"up to the close", "HTTP/1.1 200 OK\r\n\r\nabc", "abc", 200, false, false, false},
        {"no body after 204", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", "", 204, true, false, false},
        {"no blank line: all body", "N:int\r\n1", "N:int\r\n1", 0, false, false, false},
        {"a mark before the status line", "\xEF\xBB\xBFHTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nx", "x", 404, true, false, false},
        {"less than its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "abc", 200, false, true, false},
        {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", "ab", 200, false, true, false},
        {"a chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab", "", 200, false, true, true},
        {"lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", "", 200, false, true, true},
    };
    for (const auto& c : cases) {
        // The step goes 1, 2, 3, 4, then 11, 18 and so on, up to the whole response in one read.
        for (size_t step = 1; step <= c.response.size(); step += step < 4 ? 1 : 7) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(step));
            HttpFraming framing;
            QByteArray head;
            QByteArray body;
            for (size_t at = 0; at < c.response.size(); at += step)
                framing.add(QByteArrayView(c.response.data() + at, qsizetype(std::min(step, c.response.size() - at))), &head,
                            &body);
            // complete() is checked before finish(), which flushes what is left into the body.
            EXPECT_EQ(framing.complete(), c.complete);
            framing.finish(&body);
            EXPECT_EQ(body, QByteArray(c.body));
            EXPECT_EQ(framing.status(), c.status);
            EXPECT_EQ(framing.shortOfItsLength(), c.shortOfLength);
            EXPECT_EQ(framing.malformed(), c.malformed);
        }
    }
    // A HEAD answer ends with its head, whatever length it announces.
    HttpFraming head(true);
    QByteArray h, b;
    head.add("HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n", &h, &b);
    EXPECT_TRUE(head.complete());
}

TEST(HttpExchange, AnAnswerWithALengthOrLastChunkEndsTheExchangeWhileTheServerKeepsTheConnection) {
    // A server that keeps connections alive closes nothing: the framing says where the answer ends.
    HttpPeer peer;
    // Content-Length 8 is exactly "N:int\n7\x1b", so the exchange can end without the server
    // closing the connection.
    peer.answer({"HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nN:int\n7\x1b", false});
    peer.answer({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nN:int\n\r\n2\r\n8\x1b\r\n0\r\n\r\n", false});
    // The first timeout is for connecting and the second for reading; the 30 s read limit only
    // bounds the test if the framing failed to end the exchange.
    const HttpCaller caller{{}, {}, RemoteTimeouts{5000, 30000}};
    EXPECT_EQ(HttpRequest(HttpMethod::Get, peer.address() + QStringLiteral("/a.php"), 0, 0, false, kHttpAnswerMaxChars, caller),
              QStringLiteral("N:int\n7\x1b"));
    EXPECT_EQ(HttpRequest(HttpMethod::Get, peer.address() + QStringLiteral("/a.php"), 0, 0, false, kHttpAnswerMaxChars, caller),
              QStringLiteral("N:int\n8\x1b"));
}

// A non-2xx status raises "HTTP <status>: <body>" with a trailing LF trimmed. An empty body gives
// the reason phrase. A short body or a bad chunk size raises as well, rather than giving fewer
// rows.
TEST(HttpExchange, FailedAnswersAreRaisedNeverReadAsRecordsets) {
    const struct {
        std::string answer;
        const char* error;
    } cases[] = {
        {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 79\r\n\r\n"
         "database demo needs its password: give it in the Connect window's password box\n",
         "HTTP 401: database demo needs its password: give it in the Connect window's password box"},
        {"HTTP/1.1 403 Forbidden\r\nTransfer-Encoding: chunked\r\n\r\n1A\r\nonly read-only statements\n\r\n0\r\n\r\n",
         "HTTP 403: only read-only statements"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "HTTP 404: Not Found"},
        // A server's answer in the old error form is an error all the same.
        {"HTTP/1.1 500 Internal Server Error\r\n\r\nERROR:str\nno such table: x\x1b", "HTTP 500: ERROR:str\nno such table: x\x1b"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nN:int\n1\x1b", "closed the connection before its whole answer came"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nnot a size\r\n", "is not HTTP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        HttpPeer peer;
        peer.answer({c.answer});
        const QString error = Raised([&] { HttpQuery(peer.address() + QStringLiteral("/demo.php"), QStringLiteral("select 1")); });
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
    }
}

// The chunk sizes split the records: "1\x1b2\x1b" is 4 bytes, then "3\x1b4" is 3, then the fourth
// record's ESC comes alone in a 1-byte chunk.
TEST(HttpExchange, AChunkedAnswerCutAnywhereIsAnErrorNeverAShorterRecordset) {
    // A server that fails after its head went closes the connection before the last chunk.
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string columns = "6\r\nN:int\n\r\n";
    const std::string two = "4\r\n1\x1b" "2\x1b\r\n";
    const std::string chunks = columns + two + "3\r\n3\x1b" "4\r\n" "1\r\n\x1b\r\n" "0\r\n\r\n";
    // Every cut, for the framing alone.
    for (size_t cut = 0; cut < chunks.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes of the chunks");
        HttpFraming framing;
        QByteArray h, b;
        framing.add(QByteArrayView(head + chunks.substr(0, cut)), &h, &b);
        framing.finish(&b);
        EXPECT_FALSE(framing.complete());
        EXPECT_TRUE(framing.shortOfItsLength());
    }
    // And through the query, where the cut falls in a record, at its end, in the chunk framing.
    const struct {
        const char* name;
        std::string sent;
    } cases[] = {
        {"in a record, in a chunk", columns + two + "3\r\n3"},
        {"in a record, after its chunk", columns + two + "3\r\n3\x1b" "4\r\n"},
        {"at a record's end, in a chunk", columns + two + "3\r\n3\x1b"},
        {"at a record's end, after its chunk", columns + two},
        {"in a chunk's size line", columns + two + "3"},
        {"after the column line", columns},
        {"before the last chunk's blank line", chunks.substr(0, chunks.size() - 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpPeer peer;
        peer.answer({head + c.sent});
        const QString error = Raised([&] { HttpQuery(peer.address() + QStringLiteral("/demo.php"), QStringLiteral("select 1")); });
        EXPECT_TRUE(error.contains(QStringLiteral("closed the connection before its whole answer came"))) << error.toStdString();
    }
    HttpPeer whole;
    whole.answer({head + chunks});
    // The uncut answer yields 4 records, the last one joined across two chunks.
    EXPECT_EQ(HttpQuery(whole.address() + QStringLiteral("/demo.php"), QStringLiteral("select 1"))->recordCount(), 4);
}

TEST(HttpExchange, EveryWebScriptRequestCarriesTheClientMarkAndTheLoginWhenThereIsAPassword) {
    HttpPeer peer;
    peer.answerOk("N:int\n1\x1b");
    peer.answerOk("N:int\n1\x1b");
    const QString url = peer.address() + QStringLiteral("/demo.php");
    // The password holds a colon and a non-ASCII letter. The login is encoded as user:password in
    // UTF-8, then Base64.
    EXPECT_EQ(HttpQuery(WebScriptTarget{url, QStringLiteral("scott"), QStringLiteral("tíger:1")}, QStringLiteral("select 1"))
                  ->recordCount(),
              1);
    // An empty password sends no Authorization header at all.
    EXPECT_EQ(HttpQuery(WebScriptTarget{url, QStringLiteral("scott"), QString()}, QStringLiteral("select 1"))->recordCount(), 1);
    const std::vector<std::string> requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string login = "Authorization: Basic " + QByteArray("scott:t\xC3\xADger:1").toBase64().toStdString() + "\r\n";
    EXPECT_NE(requests[0].find(login), std::string::npos) << requests[0];
    EXPECT_EQ(requests[1].find("Authorization:"), std::string::npos) << requests[1];
    // Every request carries the client header, whether it has a login or not.
    for (const std::string& request : requests) EXPECT_NE(request.find("\r\nX-Kelvora-Client: 1\r\n"), std::string::npos) << request;
}

TEST(RemoteTimeoutSettings, SecondsFromTheOptionsElseTheDefaults) {
    const struct {
        const char* value;
        int ms;
    } cases[] = {{"", kDefaultRemoteReadSeconds * 1000}, {"7", 7000}, {" 12 ", 12000}, {"0", kDefaultRemoteReadSeconds * 1000},
                 {"-3", kDefaultRemoteReadSeconds * 1000}, {"soon", kDefaultRemoteReadSeconds * 1000}};
    QTemporaryDir dir;
    // The options file points into a temporary folder, and it is cleared at the end so later tests
    // do not read this file.
    App().optionsFile = dir.filePath(QStringLiteral("Options.ini"));
    for (const auto& c : cases) {
        IniWrite(QStringLiteral("Connection"), kRemoteReadTimeoutKey, QLatin1String(c.value), App().optionsFile);
        EXPECT_EQ(ReadRemoteTimeouts().readMs, c.ms) << c.value;
    }
    // The read key here leaves the connect timeout at its default.
    EXPECT_EQ(ReadRemoteTimeouts().connectMs, kDefaultRemoteConnectSeconds * 1000);
    App().optionsFile.clear();
}

namespace {

// Remote calls made on the window thread, as the program makes them.
class RemoteWaitTest : public DataFolderTest {
protected:
    // Counts while a call waits: the window thread's events are processed.
    void startTicking() {
        // ticks rises only when the event loop runs, so a count during a blocking call shows that
        // events were processed.
        QObject::connect(&ticker_, &QTimer::timeout, [this] { ++ticks; });
        ticker_.start(10);
    }
    // Runs action once the call has waited for ms.
    void after(int ms, std::function<void()> action) { QTimer::singleShot(ms, &ticker_, std::move(action)); }

    int ticks = 0;

private:
    QTimer ticker_;
};

}  // namespace

TEST_F(RemoteWaitTest, AServerThatSaysNothingTimesOutWhileTheWindowThreadKeepsRunning) {
    // A 1 s read timeout keeps each case short.
    IniWrite(QStringLiteral("Connection"), kRemoteReadTimeoutKey, QStringLiteral("1"), App().optionsFile);
    const struct {
        const char* name;
        std::optional<HttpPeer::Answer> answer;
        const char* error;
    } cases[] = {
        {"nothing at all", std::nullopt, "sent no answer within 1 s"},
        {"a head, then nothing", HttpPeer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nN:int\n", false},
         "stopped answering for 1 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpPeer peer;
        if (c.answer) peer.answer(*c.answer);
        ticks = 0;
        dialogs.waits.clear();
        startTicking();
        QElapsedTimer clock;
        clock.start();
        const QString error = Raised([&] { HttpQuery(peer.address() + QStringLiteral("/demo.php"), QStringLiteral("select 1")); });
        EXPECT_EQ(error, QStringLiteral("request timed out: 127.0.0.1:%1 %2").arg(peer.port()).arg(QLatin1String(c.error)));
        EXPECT_LT(clock.elapsed(), 10000);
        // At a 10 ms interval, 10 ticks need about 100 ms of processed events during the wait.
        EXPECT_GE(ticks, 10) << "the window thread waited without processing its events";
        // Exactly one wait dialog is shown, and it names the server's host and port.
        ASSERT_EQ(dialogs.waits.size(), 1u);
        EXPECT_TRUE(dialogs.waits[0].contains(QStringLiteral("127.0.0.1:%1").arg(peer.port()))) << dialogs.waits[0].toStdString();
        // The test expects the dialog's cancel hook to be unset once the call has returned.
        EXPECT_FALSE(dialogs.waitCancel) << "the wait ended with the call";
    }
}

TEST_F(RemoteWaitTest, EscOrDisconnectingEndsTheWaitAtOnce) {
    const struct {
        const char* name;
        // Each case ends the wait with either the dialog's cancel hook or a Disconnect() call.
        std::function<void(ScriptedDialogs&)> end;
    } cases[] = {
        {"Esc", [](ScriptedDialogs& d) { d.waitCancel(); }},
        {"disconnecting", [](ScriptedDialogs&) { Disconnect(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpPeer peer;
        startTicking();
        // 100 ms in, while the silent peer keeps the query waiting.
        after(100, [&] { c.end(dialogs); });
        QElapsedTimer clock;
        clock.start();
        int number = 0;
        try {
            HttpQuery(peer.address() + QStringLiteral("/demo.php"), QStringLiteral("update t set x = 1"));
        } catch (const RaisedError& e) {
            number = e.info().number;
            // The description must warn that the statement may still run on the server, because
            // the request was already sent.
            EXPECT_TRUE(e.info().description.contains(QStringLiteral("may still run there"))) << e.what();
        }
        EXPECT_EQ(number, int(db::Error::Cancelled));
        // The default read timeout is minutes.
        EXPECT_LT(clock.elapsed(), 5000);
        // One connection shows the request did reach the peer before the wait was ended.
        EXPECT_EQ(peer.connections(), 1);
    }
}

TEST_F(RemoteWaitTest, ACallStartedFromAnEventDuringTheWaitIsRefused) {
    HttpPeer waiting;
    HttpPeer other;
    other.answerOk("N:int\n1\x1b");
    QString refusal;
    // A timer event fires during the first query's wait and tries a second query.
    after(50, [&] {
        refusal = Raised([&] { HttpQuery(other.address() + QStringLiteral("/demo.php"), QStringLiteral("select 1")); });
    });
    after(150, [&] { dialogs.waitCancel(); });
    Raised([&] { HttpQuery(waiting.address() + QStringLiteral("/demo.php"), QStringLiteral("select 1")); });
    EXPECT_TRUE(refusal.contains(QStringLiteral("still waiting"))) << refusal.toStdString();
    // The refused call never opened a connection.
    EXPECT_EQ(other.connections(), 0);
    // Once the wait is over, calls go again.
    EXPECT_EQ(HttpQuery(other.address() + QStringLiteral("/demo.php"), QStringLiteral("select 1"))->recordCount(), 1);
}

TEST_F(RemoteWaitTest, AConnectionNobodyTakesEndsAtTheConnectTimeout) {
    // A listener that accepts nothing, its queue full: the next connection gets no answer.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // Backlog 0, with nothing ever accepted. The four non-blocking connects fill the queue without
    // stalling the test, so the caller's connect gets no answer.
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(s, reinterpret_cast<sockaddr*>(&address), length);
        fillers.push_back(s);
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/demo.php").arg(ntohs(address.sin_port));
    // 700 ms to connect, and 60 s to read, which this case never reaches.
    const HttpCaller caller{{}, {}, RemoteTimeouts{700, 60000}};
    QElapsedTimer clock;
    clock.start();
    // The error names the host, the port and the connect limit in milliseconds.
    EXPECT_EQ(Raised([&] { HttpRequest(HttpMethod::Get, url, 0, 0, false, kHttpAnswerMaxChars, caller); }),
              QStringLiteral("request timed out: 127.0.0.1:%1 took no connection within 700 ms").arg(ntohs(address.sin_port)));
    EXPECT_LT(clock.elapsed(), 10000);
    // The filler sockets and the listener are closed by hand, as the test opened them outside any
    // wrapper.
    for (const int s : fillers) ::close(s);
    ::close(listener);
}
