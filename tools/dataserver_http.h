#pragma once
// The pieces of HTTP kelvora-dataserver reads itself, before the HTTP library sees a request:
// where a request's head ends and how long its body is (so that a connection holds a worker
// only once its whole request is in), the Host a request names, and a Basic login.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataserver {

// What the bytes received so far on a connection make of its next request.
struct RequestFrame {
    enum class State {
        Partial,   // more bytes are needed
        Whole,     // head and body are in: headBytes + bodyBytes of them
        Bad,       // not a request the server takes; why says it
        TooLarge,  // the head or head and body pass the bound
    };
    State state = State::Partial;
    std::size_t headBytes = 0;  // up to and including the blank line
    std::size_t bodyBytes = 0;  // Content-Length
    // "Expect: 100-continue": the server says to go on, and the line is dropped from the head
    // (the library would say it again, after the body).
    bool expectsContinue = false;
    std::size_t expectLine = 0;  // where that line starts, and its length with its CR LF
    std::size_t expectLineBytes = 0;
    std::string why;
};

// received: the bytes of the connection not yet handled. maxRequestBytes bounds head and body
// together; a head alone is never longer than kMaxHeadBytes.
RequestFrame FrameRequest(std::string_view received, std::size_t maxRequestBytes);
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;

// The host of a Host header or of an absolute request target's authority, in lower case:
// "[::1]:8080" gives "::1", "Example.COM.:80" gives "example.com". Nothing when it is empty or
// malformed.
std::optional<std::string> HostName(std::string_view authority);
// The authority of an absolute-form target ("http://host:port/path?..." gives "host:port");
// nothing for an origin-form target ("/path").
std::optional<std::string_view> TargetAuthority(std::string_view target);
// Whether a request naming host may be served on a connection that came in on localAddress:
// the names in allowed, that address itself, and "localhost" when it is a loopback address.
// A page of another site that got its name pointed at this machine names its own host.
bool HostAllowed(const std::string& host, const std::vector<std::string>& allowed, std::string_view localAddress);
bool IsLoopbackAddress(std::string_view address);

// The password of an "Authorization: Basic base64(user:password)" header; nothing when the
// header is not one.
std::optional<std::string> BasicPassword(std::string_view authorization);

// Text for one field of the access log: no control characters, no quotes, and no blanks unless
// kept (a quoted field); what is left out is written as %XX.
std::string LogField(std::string_view text, std::size_t maxBytes = 200, bool keepBlanks = false);

}  // namespace dataserver
