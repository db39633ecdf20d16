#pragma once
// The connections of kelvora-dataserver. One thread waits on every connection at once and
// reads its next request until it is whole, so that a slow or silent client holds no worker:
// a request that has not come whole within the request time is answered 408. Whole requests
// go to a fixed set of workers, which run them through the HTTP library's request handling
// and write the answer; a kept-alive connection then goes back to waiting. A connection over
// the server's bound, or a whole request that finds the workers' queue full, is answered 503.
#include "tools/dataserver_answer.h"
#include "tools/dataserver_guard.h"
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>
#include <httplib.h>

namespace dataserver {

struct FrontOptions {
    int workers = 8;
    int maxConnections = 64;
    std::size_t maxRequestBytes = std::size_t(1) << 20;
    // A request must come whole within this many seconds of the connection being ready for
    // it; a client that takes nothing of its answer for this long is dropped too.
    int requestSeconds = 10;
    int keepAliveRequests = 100;
    // Host names besides the listening address a request may name (see HostAllowed).
    std::vector<std::string> allowedHosts;
};

// The request a worker runs: what the handlers know of it and what they tell the access log.
class RequestContext {
public:
    using Clock = std::chrono::steady_clock;
    RequestContext(int fd, std::string clientAddress, const std::atomic<bool>& serverStopping)
        : fd_(fd), clientAddress_(std::move(clientAddress)), serverStopping_(serverStopping) {}

    const std::string& clientAddress() const { return clientAddress_; }
    AccessRecord log;
    bool closeAfter = false;  // the answer said Connection: close

    // Why a running statement was stopped.
    enum class Stop { None, TimeLimit, ClientGone, ServerStopping };
    // From now on a statement may run this long.
    void limitRunTime(std::chrono::milliseconds limit) { runDeadline_ = Clock::now() + limit; }
    // Asked often while a statement runs: true when it is to stop (stopReason() tells why).
    bool shouldStop();
    Stop stopReason() const { return stop_; }

    // An answer its handler sends itself, head and body, as it is made: what the HTTP library
    // writes after it is dropped. Nothing off a worker's connection.
    AnswerWriter* takeAnswer();
    bool answerTaken() const { return answerTaken_; }
    // The taken answer went whole (its last chunk included): the connection may serve the next
    // request. Until then a taken answer is cut, and its connection closed after it.
    void answerEnded() { answerWhole_ = true; }
    bool answerWhole() const { return answerWhole_; }
    // The head's line that says whether the connection stays open after the answer.
    std::string connectionHeader(bool requestSaysClose) const;

    // Set by the worker: the connection, and whether it closes after this request (else how
    // long it is kept and for how many more).
    void useConnection(AnswerWriter* writer, bool closesAfter, int keepAliveSeconds, int keepAliveRequests) {
        writer_ = writer;
        closesAfter_ = closesAfter;
        keepAliveSeconds_ = keepAliveSeconds;
        keepAliveRequests_ = keepAliveRequests;
    }

private:
    bool clientGone() const;
    AnswerWriter* writer_ = nullptr;
    bool answerTaken_ = false;
    bool answerWhole_ = false;
    bool closesAfter_ = true;  // the connection closes after this request, whatever it asks
    int keepAliveSeconds_ = 0;
    int keepAliveRequests_ = 0;
    int fd_;
    std::string clientAddress_;
    const std::atomic<bool>& serverStopping_;
    Clock::time_point runDeadline_ = Clock::time_point::max();
    Clock::time_point nextLook_{};
    Stop stop_ = Stop::None;
};

// The request the calling thread is running; nothing off a worker.
RequestContext* CurrentRequest();

class Front : public httplib::Server {
public:
    explicit Front(FrontOptions options);
    ~Front() override;

private:
    class Impl;
    friend class Impl;
    // The library hands each accepted socket here, on its listening thread.
    bool process_and_close_socket(socket_t sock) override;
    bool runRequest(httplib::Stream& stream, bool closeConnection, bool& connectionClosed);
    std::unique_ptr<Impl> impl_;
};

}  // namespace dataserver
