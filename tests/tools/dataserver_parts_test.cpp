// The pieces of kelvora-dataserver that need no server running: how a request is framed before
// the HTTP library reads it, which Host names it answers, Basic logins, the pause after wrong
// passwords, the answer kept as it is made and the batch answer written piece by piece.
#include "db/data_server_protocol.h"
#include "tools/dataserver_answer.h"
#include "tools/dataserver_guard.h"
#include "tools/dataserver_http.h"
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <gtest/gtest.h>

using namespace dataserver;

// Every case is framed with a 1024-byte limit. A head without its blank line is Partial. The first
// Whole case stops at byte 36: a 25-byte request line, a 9-byte Host line and a 2-byte blank line.
// Bytes after the head or body, such as a pipelined next request, are left out of the counts.
// Duplicate, non-numeric or negative lengths, chunked transfer, folded lines and lines without a
// colon are Bad. A length or request line over the limit is TooLarge.
TEST(FrameRequest, TellsWhetherTheRequestIsWholeAndRefusesAmbiguousFraming) {
    using State = RequestFrame::State;
    const std::string head = "POST /batch HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\n";
    struct Case {
        std::string received;
        State state;
        std::size_t headBytes;
        std::size_t bodyBytes;
    } cases[] = {
        {"GET /x.php?q=1 HTTP/1.1\r\nHost: h\r\n", State::Partial, 0, 0},
        {"GET /x.php?q=1 HTTP/1.1\r\nHost: h\r\n\r\n", State::Whole, 36, 0},
        {"GET /x.php?q=1 HTTP/1.1\r\n\r\nGET /next", State::Whole, 27, 0},
        {head + "abc", State::Partial, head.size(), 5},
        {head + "abcde", State::Whole, head.size(), 5},
        {head + "abcdeGET / HTTP/1.1", State::Whole, head.size(), 5},
        {"POST / HTTP/1.1\r\ncontent-length:  3 \r\n\r\nabc", State::Whole, 40, 3},
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", State::Bad, 0, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 3x\r\n\r\nabc", State::Bad, 0, 0},
        {"POST / HTTP/1.1\r\nContent-Length: -3\r\n\r\n", State::Bad, 0, 0},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", State::Bad, 0, 0},
        {"GET / HTTP/1.1\r\nHost: h\r\n folded\r\n\r\n", State::Bad, 0, 0},
        {"GET / HTTP/1.1\r\nno colon\r\n\r\n", State::Bad, 0, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", State::TooLarge, 0, 0},
        {"GET /" + std::string(2000, 'a') + " HTTP/1.1\r\n\r\n", State::TooLarge, 0, 0},
        {"GET /" + std::string(2000, 'a'), State::TooLarge, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received.substr(0, 60));
        const RequestFrame f = FrameRequest(c.received, 1024);
        EXPECT_EQ(int(f.state), int(c.state)) << f.why;
        // Byte counts are only meaningful for Whole and Partial frames.
        if (c.state == State::Whole || c.state == State::Partial) {
            EXPECT_EQ(f.headBytes, c.headBytes);
            EXPECT_EQ(f.bodyBytes, c.bodyBytes);
        }
        // Every refusal must carry a reason.
        if (c.state == State::Bad || c.state == State::TooLarge) {
            EXPECT_FALSE(f.why.empty());
        }
    }
}

TEST(FrameRequest, FindsTheExpectLineToDrop) {
    const std::string request = "POST /batch HTTP/1.1\r\nHost: h\r\nExpect: 100-Continue\r\nContent-Length: 2\r\n\r\n";
    // The body has not arrived yet, so the frame is Partial but already reports the Expect line.
    RequestFrame f = FrameRequest(request, 1024);
    EXPECT_EQ(int(f.state), int(RequestFrame::State::Partial));
    ASSERT_TRUE(f.expectsContinue);
    // The offset and length cover the whole line including its CRLF, so a caller can cut it out of
    // the buffer.
    EXPECT_EQ(request.substr(f.expectLine, f.expectLineBytes), "Expect: 100-Continue\r\n");
    f = FrameRequest(request + "ab", 1024);
    EXPECT_EQ(int(f.state), int(RequestFrame::State::Whole));
}

TEST(HostNames, OnlyTheServersOwnNamesAreAnswered) {
    struct Case {
        const char* header;
        std::optional<std::string> host;
    } names[] = {
        {"127.0.0.1:8080", "127.0.0.1"}, {"[::1]:8080", "::1"}, {"[::1]", "::1"}, {"Example.COM.", "example.com"},
        {"db.example:80", "db.example"}, {"", std::nullopt}, {"a b", std::nullopt}, {"host:port", std::nullopt},
        {"[::1", std::nullopt}, {"[::1]x", std::nullopt}, {"evil.example\r\nX: y", std::nullopt}, {":80", std::nullopt},
    };
    // The port is removed, IPv6 brackets are removed, the name is lowercased and a trailing dot is
    // dropped. Empty names, spaces, non-numeric ports, unbalanced brackets, text after the
    // bracket, CRLF and a bare port are all refused.
    for (const Case& c : names) EXPECT_EQ(HostName(c.header), c.host) << c.header;

    // An absolute-form target yields its authority. A path whose query merely contains a URL
    // yields nothing.
    EXPECT_EQ(TargetAuthority("http://evil.example:1/demo.php?q=1"), std::string_view("evil.example:1"));
    EXPECT_EQ(TargetAuthority("/demo.php?q=http://x/"), std::nullopt);

    const std::vector<std::string> allowed{"Kelvora.example"};
    struct Allowed {
        const char* host;
        const char* local;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", true}, {"localhost", "127.0.0.1", true}, {"localhost", "::ffff:127.0.0.1", true},
        {"localhost", "192.168.1.5", false}, {"192.168.1.5", "192.168.1.5", true}, {"kelvora.example", "192.168.1.5", true},
        {"evil.example", "127.0.0.1", false}, {"127.0.0.2", "127.0.0.1", false}, {"::1", "::1", true},
    };
    for (const Allowed& c : cases) EXPECT_EQ(HostAllowed(c.host, allowed, c.local), c.allowed) << c.host << " on " << c.local;
}

TEST(BasicLogin, ThePasswordIsWhatFollowsTheFirstColon) {
    const auto header = [](const char* userAndPassword) {
        return "Basic " + QByteArray(userAndPassword).toBase64().toStdString();
    };
    EXPECT_EQ(BasicPassword(header("demo:pw")), "pw");
    // Only the first colon separates user from password, so "p:w d" comes back whole.
    EXPECT_EQ(BasicPassword(header("demo:p:w d")), "p:w d");
    EXPECT_EQ(BasicPassword(header(":")), "");
    // The scheme is matched regardless of case, and surrounding spaces are ignored.
    EXPECT_EQ(BasicPassword("  basic   " + QByteArray("u:x").toBase64().toStdString() + " "), "x");
    EXPECT_EQ(BasicPassword(header("no colon")), std::nullopt);
    EXPECT_EQ(BasicPassword("Bearer abc"), std::nullopt);
    // Text that is not valid base64 gives no password.
    EXPECT_EQ(BasicPassword("Basic !!!"), std::nullopt);
    EXPECT_EQ(BasicPassword(""), std::nullopt);
    EXPECT_TRUE(SamePassword("pw", "pw"));
    // The comparison is exact, so a trailing space makes two passwords differ.
    EXPECT_FALSE(SamePassword("pw", "pw "));
    EXPECT_FALSE(SamePassword("", "pw"));
}

TEST(LoginPause, WrongPasswordsMakeOnlyTheirAddressWaitLongerEachTime) {
    LoginPause::Clock::time_point now{};
    // The clock is injected so the test can move time forward without waiting.
    LoginPause pause([&now] { return now; });
    for (int i = 0; i < LoginPause::kFreeFailures; ++i) pause.failed("10.0.0.1");
    EXPECT_EQ(pause.secondsToWait("10.0.0.1"), 0);
    std::vector<int> waits;
    // After the free failures, each further failure doubles the wait from 1 second up to a cap of
    // 60. Time is advanced by each wait before the next failure.
    for (int i = 0; i < 9; ++i) {
        pause.failed("10.0.0.1");
        waits.push_back(pause.secondsToWait("10.0.0.1"));
        now += std::chrono::seconds(waits.back());
    }
    EXPECT_EQ(waits, (std::vector<int>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    pause.failed("10.0.0.1");
    // Failures are counted per address, so another address waits nothing.
    EXPECT_EQ(pause.secondsToWait("10.0.0.2"), 0);
    now += std::chrono::milliseconds(59500);
    // 0.5 seconds of the 60-second wait remain, and the partial second is reported as 1.
    EXPECT_EQ(pause.secondsToWait("10.0.0.1"), 1);
    // A right password, or a quarter of an hour, forgets them.
    pause.succeeded("10.0.0.1");
    EXPECT_EQ(pause.secondsToWait("10.0.0.1"), 0);
    // One failure past the free ones gives the first 1-second wait.
    for (int i = 0; i <= LoginPause::kFreeFailures; ++i) pause.failed("10.0.0.3");
    EXPECT_EQ(pause.secondsToWait("10.0.0.3"), 1);
    now += LoginPause::kMemory + std::chrono::seconds(1);
    pause.failed("10.0.0.3");
    // Once `kMemory` has passed, earlier failures are forgotten and this one counts as new.
    EXPECT_EQ(pause.secondsToWait("10.0.0.3"), 0);
}

TEST(AnswerSpool, KeepsALargeAnswerOnDiskAndReadsBackWhatWasWritten) {
    // The spool's limit is 8 MiB.
    AnswerSpool spool(std::uint64_t(8) << 20);
    std::string expected;
    // Pieces of varying length, up to 4999 letters after the number, are appended until the spool
    // holds three times `kInMemory`.
    for (int i = 0; spool.size() < AnswerSpool::kInMemory * 3; ++i) {
        const std::string piece = std::to_string(i) + std::string(std::size_t(i % 5000), char('a' + i % 26));
        ASSERT_TRUE(spool.append(piece));
        expected += piece;
    }
    ASSERT_TRUE(spool.overwrite(10, "LENGTH"));
    expected.replace(10, 6, "LENGTH");
    // An overwrite running past the end is refused: 3 bytes from size - 2.
    EXPECT_FALSE(spool.overwrite(spool.size() - 2, "xyz"));
    std::string back(expected.size(), '\0');
    for (std::size_t at = 0; at < back.size();) {
        // Reads are taken in chunks of at most 70000 bytes. Each read must make progress, or the
        // loop would never end.
        const long long n = spool.read(at, back.data() + at, 70000);
        ASSERT_GT(n, 0);
        at += std::size_t(n);
    }
    EXPECT_TRUE(back == expected);
    char one = 0;
    // Reading at the end returns 0 bytes.
    EXPECT_EQ(spool.read(spool.size(), &one, 1), 0);

    AnswerSpool small(10);
    // Reaching the limit exactly is allowed, but one more byte is refused, sets `overLimit()` and
    // leaves the size at 10.
    EXPECT_TRUE(small.append("0123456789"));
    EXPECT_FALSE(small.append("x"));
    EXPECT_TRUE(small.overLimit());
    EXPECT_EQ(small.size(), 10u);
}

TEST(AnswerNumbers, DoublesAreWrittenAsTheShortestTextThatReadsBack) {
    const auto expected = [](double value) {
        char buffer[64];
        // `std::to_chars` without a precision gives the shortest text that reads back to the same
        // double, which serves as the reference.
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    };
    const auto written = [](double value) {
        // A leading "x" checks that `AppendShortestDouble` appends to the string instead of
        // replacing it.
        std::string out = "x";
        AppendShortestDouble(out, value);
        return out.substr(1);
    };
    std::vector<double> values = {0.25, 3086.25, -2.5, 1e-4, 0.00012, 0.1 + 0.2, 1e8, 123456789012345.0, 999999999999999.0,
                                  1e15, 1e20, 1e-5, 0.0, -0.0, 5e-324, 1.7976931348623157e308, 100, 120, 0.5e-3, 2.0 / 3,
                                  std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // Prices, measures and their neighbours, and bit patterns of every kind.
    for (long long i = -300000; i <= 300000; i += 7) {
        values.push_back(double(i) * 0.25);
        values.push_back(double(i) / 1000);
        values.push_back(double(i) * 1e6);
        values.push_back(std::nextafter(double(i) / 100, 1e300));
    }
    // A xorshift generator with shifts 13, 7 and 17 yields raw bit patterns. Reinterpreted as
    // doubles, these include NaNs, subnormals and extremes. Each step also adds a 14-digit integer
    // divided by a power of two up to 2^19.
    std::uint64_t bits = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 200000; ++i) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        values.push_back(double(bits % 100000000000000ull) / double(std::uint64_t(1) << (bits % 20)));
    }
    int wrong = 0;
    for (const double value : values) {
        if (written(value) == expected(value)) continue;
        // Only the first five mismatches are reported, to keep the output short.
        if (++wrong <= 5) ADD_FAILURE() << "wrote " << written(value) << " for " << expected(value);
    }
    EXPECT_EQ(wrong, 0);
}

TEST(BatchAnswerPieces, MakeTheBytesOfTheWholeAnswer) {
    const std::vector<QByteArray> recordsets{QByteArray("first"), QByteArray("2"), QByteArray(70000, 'x')};
    // A head holding the count, then each recordset after its length, must give exactly the bytes
    // of `Encode`. The 70000-byte recordset needs more than 16 bits of length.
    QByteArray pieces = BatchAnswerHead(quint32(recordsets.size()));
    for (const QByteArray& r : recordsets) pieces += RecordsetLength(quint32(r.size())) + r;
    EXPECT_EQ(pieces, Encode(BatchAnswer{QString(), recordsets}));
    const auto decoded = DecodeBatchAnswer(pieces);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->recordsets, recordsets);
}

TEST(AccessLog, AFieldCannotForgeALine) {
    EXPECT_EQ(LogField("demo"), "demo");
    // Space, CR, LF and double quote are percent-encoded so a field cannot start a new log line.
    // The "=" is kept.
    EXPECT_EQ(LogField("a b\r\nstatus=200 \"x\""), "a%20b%0D%0Astatus=200%20%22x%22");
    // With these arguments the space and the single quote are kept, but the line feed is still
    // encoded.
    EXPECT_EQ(LogField("select 'a'\n", 200, true), "select 'a'%0A");
    EXPECT_EQ(LogField(""), "-");
    // An empty field logs as "-". A limit of 4 keeps four characters and appends "...".
    EXPECT_EQ(LogField(std::string(10, 'x'), 4), "xxxx...");
}
