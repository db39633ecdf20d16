// What kelvora-dataserver reads of a request before the HTTP library does, from bytes as a
// client may send them: the framing of the request as it arrives, the Host it names and a
// Basic login. A request framed whole stays framed the same when more bytes follow; nothing
// framed reaches past what arrived; a log field never breaks its line.
#include "fuzz/fuzz_support.h"
#include "tools/dataserver_http.h"
#include <algorithm>
#include <cctype>

using namespace dataserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const std::size_t maxRequest = 64 + std::size_t(in.byte()) * 64;
    const std::string bytes = in.rest().toStdString();

    const RequestFrame whole = FrameRequest(bytes, maxRequest);
    if (whole.state == RequestFrame::State::Whole) {
        FUZZ_CHECK(whole.headBytes >= 4 && whole.headBytes + whole.bodyBytes <= bytes.size());
        FUZZ_CHECK(whole.headBytes + whole.bodyBytes <= maxRequest);
        FUZZ_CHECK(bytes.compare(whole.headBytes - 4, 4, "\r\n\r\n") == 0);
        FUZZ_CHECK(bytes.substr(0, whole.headBytes - 2).find("\r\n\r\n") == std::string::npos);
        if (whole.expectsContinue) {
            FUZZ_CHECK(whole.expectLine > 0 && whole.expectLine + whole.expectLineBytes <= whole.headBytes);
            FUZZ_CHECK(bytes.compare(whole.expectLine + whole.expectLineBytes - 2, 2, "\r\n") == 0);
        }
        // The prefix that holds the request frames it the same; a shorter one waits for more.
        const RequestFrame exact = FrameRequest(std::string_view(bytes).substr(0, whole.headBytes + whole.bodyBytes), maxRequest);
        FUZZ_CHECK(exact.state == RequestFrame::State::Whole && exact.headBytes == whole.headBytes && exact.bodyBytes == whole.bodyBytes);
        if (whole.bodyBytes > 0) {
            const RequestFrame shorter = FrameRequest(std::string_view(bytes).substr(0, whole.headBytes + whole.bodyBytes - 1), maxRequest);
            FUZZ_CHECK(shorter.state == RequestFrame::State::Partial);
        }
    }
    if (whole.state == RequestFrame::State::Bad || whole.state == RequestFrame::State::TooLarge) FUZZ_CHECK(!whole.why.empty());

    for (const std::optional<std::string>& host : {HostName(bytes), TargetAuthority(bytes) ? HostName(*TargetAuthority(bytes))
                                                                                           : std::optional<std::string>()}) {
        if (!host) continue;
        FUZZ_CHECK(!host->empty());
        FUZZ_CHECK(std::none_of(host->begin(), host->end(), [](char c) {
            return std::isupper(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@';
        }));
        FUZZ_CHECK(HostAllowed(*host, {}, *host) || host->rfind("::ffff:", 0) == 0);
    }
    BasicPassword(bytes);
    const std::string field = LogField(bytes);
    FUZZ_CHECK(std::none_of(field.begin(), field.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '"'; }));
    return 0;
}
