/*
 * Reads the parts of HTTP the server checks itself, straight from the bytes a connection has
 * received, with no state of its own. FrameRequest scans the head line by line for the lines that
 * decide framing and classifies the bytes as partial, whole, bad or too large. HostName,
 * TargetAuthority and HostAllowed turn the host a request names into a lower-case name and check
 * it against what the server takes, while BasicPassword and LogField serve the login and the
 * access log.
 */
#include "tools/dataserver_http.h"
#include <QByteArray>
#include <algorithm>
#include <cctype>

namespace dataserver {
namespace {

// Only spaces and tabs are trimmed, the blanks allowed around a header value.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Case-insensitive by ASCII; each char goes through uchar first, as std::tolower takes only values
// an unsigned char can hold.
bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(uchar(x)) == std::tolower(uchar(y)); });
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(uchar(c)));
    return out;
}

// Empty text is not a number, so an empty Content-Length value is refused.
bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

RequestFrame Refused(RequestFrame::State state, std::string why) {
    RequestFrame f;
    f.state = state;
    f.why = std::move(why);
    return f;
}

}  // namespace

RequestFrame FrameRequest(std::string_view received, std::size_t maxRequestBytes) {
    // The blank line is looked for in the first headBound + 4 bytes only: with the default 1 MiB
    // bound, a head may be 64 KiB plus its closing CR LF CR LF.
    const std::size_t headBound = std::min(kMaxHeadBytes, maxRequestBytes);
    const std::size_t end = received.substr(0, headBound + 4).find("\r\n\r\n");
    if (end == std::string_view::npos) {
        // Without a blank line, bytes already at that length can never make a head within the
        // bound; shorter, the frame stays Partial and the caller waits for more.
        if (received.size() >= headBound + 4) return Refused(RequestFrame::State::TooLarge, "the request's head is too long");
        return {};
    }
    RequestFrame f;
    f.headBytes = end + 4;
    if (f.headBytes > maxRequestBytes) return Refused(RequestFrame::State::TooLarge, "the request's head is too long");
    bool haveLength = false;
    // Header lines, after the request line.
    std::size_t at = received.find("\r\n");
    // Each turn reads the line after at, until the final blank line: for "GET / HTTP/1.1\r\nHost:
    // a\r\n\r\n", at starts at 14, headBytes is 27, the loop reads "Host: a" from 16, at becomes
    // 23, and 25 < 25 ends it.
    while (at + 2 < f.headBytes - 2) {
        const std::size_t start = at + 2;
        const std::size_t next = received.find("\r\n", start);
        const std::string_view line = received.substr(start, next - start);
        at = next;
        if (line.front() == ' ' || line.front() == '\t') return Refused(RequestFrame::State::Bad, "a header line is folded");
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return Refused(RequestFrame::State::Bad, "a header line has no name");
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = Trimmed(line.substr(colon + 1));
        if (SameWord(name, "Content-Length")) {
            // Two lengths could frame the body two ways.
            if (haveLength) return Refused(RequestFrame::State::Bad, "the request has more than one Content-Length");
            // At most 15 digits keeps the value under 10^15, so stoull cannot overflow; a sign or
            // an inner blank is refused as well.
            if (!AllDigits(value) || value.size() > 15) return Refused(RequestFrame::State::Bad, "the Content-Length is not a number");
            haveLength = true;
            f.bodyBytes = std::size_t(std::stoull(std::string(value)));
        } else if (SameWord(name, "Transfer-Encoding")) {
            // Any Transfer-Encoding is refused, whatever its value, so Content-Length alone frames
            // the body.
            return Refused(RequestFrame::State::Bad, "send the request body with a Content-Length, not in chunks");
        } else if (SameWord(name, "Expect") && SameWord(value, "100-continue")) {
            if (f.expectsContinue) return Refused(RequestFrame::State::Bad, "the request says Expect twice");
            f.expectsContinue = true;
            // The offset is into received and the length includes CR LF, so the caller can cut the
            // line out whole.
            f.expectLine = start;
            f.expectLineBytes = line.size() + 2;
        }
    }
    // A subtraction, so a huge Content-Length cannot overflow a sum; headBytes is already within
    // maxRequestBytes, so it cannot wrap. With a bound of 1024 and a 200-byte head, a body over
    // 824 bytes is too large.
    if (f.bodyBytes > maxRequestBytes - f.headBytes) return Refused(RequestFrame::State::TooLarge, "the request is too large");
    // Without Content-Length the body is 0 bytes; bytes past head and body (a next request) stay
    // in received, uncounted.
    if (received.size() >= f.headBytes + f.bodyBytes) f.state = RequestFrame::State::Whole;
    return f;
}

std::optional<std::string> HostName(std::string_view authority) {
    // Anything up to the last '@' is user information and is dropped.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host;
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        rest = authority.substr(close + 1);
        // A bracketed literal may hold only hex digits, ':' and '.'.
        if (!std::all_of(host.begin(), host.end(), [](char c) { return std::isxdigit(uchar(c)) || c == ':' || c == '.'; }))
            return std::nullopt;
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
        if (!std::all_of(host.begin(), host.end(), [](char c) { return std::isalnum(uchar(c)) || c == '-' || c == '.' || c == '_'; }))
            return std::nullopt;
    }
    // What follows the host must be nothing or ':' and digits: "host:" and "host:x" give nothing;
    // the port's value itself is not bounded.
    if (!rest.empty() && (rest.front() != ':' || !AllDigits(rest.substr(1)))) return std::nullopt;
    // One trailing dot is dropped, so "a.com." matches "a.com"; a host of only "." becomes empty
    // and gives nothing.
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (host.empty()) return std::nullopt;
    return Lower(host);
}

std::optional<std::string_view> TargetAuthority(std::string_view target) {
    const std::size_t scheme = target.find("://");
    if (scheme == std::string_view::npos || target.substr(0, scheme).find('/') != std::string_view::npos) return std::nullopt;
    const std::string_view after = target.substr(scheme + 3);
    return after.substr(0, after.find_first_of("/?#"));
}

bool IsLoopbackAddress(std::string_view address) {
    if (address.substr(0, 7) == "::ffff:") address.remove_prefix(7);
    return address == "::1" || SameWord(address, "localhost") || address.substr(0, 4) == "127.";
}

bool HostAllowed(const std::string& host, const std::vector<std::string>& allowed, std::string_view localAddress) {
    if (localAddress.substr(0, 7) == "::ffff:") localAddress.remove_prefix(7);
    // host comes lower-case from HostName, so the address is lowered to compare.
    if (host == Lower(localAddress)) return true;
    if (host == "localhost" && IsLoopbackAddress(localAddress)) return true;
    // Each allowed name goes through HostName at every call, so "Example.com:80" allows
    // "example.com"; a name HostName rejects matches nothing.
    for (const std::string& name : allowed)
        if (HostName(name) == host) return true;
    return false;
}

std::optional<std::string> BasicPassword(std::string_view authorization) {
    authorization = Trimmed(authorization);
    const std::size_t blank = authorization.find(' ');
    if (blank == std::string_view::npos || !SameWord(authorization.substr(0, blank), "Basic")) return std::nullopt;
    const std::string_view encoded = Trimmed(authorization.substr(blank + 1));
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(encoded.data(), qsizetype(encoded.size())),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Invalid base64 gives nothing rather than a partly decoded value.
    if (!decoded) return std::nullopt;
    const qsizetype colon = decoded.decoded.indexOf(':');
    if (colon < 0) return std::nullopt;
    // The user part, up to the first colon, is not used; the password keeps any later colons, so
    // "u:a:b" gives "a:b".
    return decoded.decoded.mid(colon + 1).toStdString();
}

std::string LogField(std::string_view text, std::size_t maxBytes, bool keepBlanks) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text.substr(0, maxBytes)) {
        const auto u = uchar(c);
        // '%' is escaped too, so every %XX in the log stands for one byte; bytes from 0x80 up pass
        // unchanged. "a b\n" gives "a%20b%0A".
        if ((u < 0x20 || (u == 0x20 && !keepBlanks)) || u == 0x7f || c == '"' || c == '%' || c == '\\') {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    // The cut is counted in input bytes, so an escaped field can grow to three times maxBytes,
    // plus the "...".
    if (text.size() > maxBytes) out += "...";
    // An empty field is written "-" so every key keeps a value.
    if (out.empty()) return std::string(1, '-');
    return out;
}

}  // namespace dataserver
