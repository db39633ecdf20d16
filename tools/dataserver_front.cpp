/*
 * Serves HTTP connections with one poller thread and a pool of worker threads, the library used
 * only to parse and answer one request at a time. The library hands each accepted socket to adopt.
 * The poller reads the bytes into Conn::in until a whole request is framed, and then queues the
 * connection for the workers. The front answers refusals itself: too large, malformed, timed out,
 * or busy. A worker runs the library on a RequestStream that reads the buffered bytes and writes
 * to the socket, then passes the connection back to the poller through inbox_, either kept alive
 * or lingering until the client closes.
 */
#include "tools/dataserver_front.h"
#include "tools/dataserver_http.h"
#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

namespace dataserver {
namespace {

using Clock = std::chrono::steady_clock;

// Set by serve only around runRequest, so a handler on a worker thread reaches its own
// RequestContext; null on every other thread and between requests.
thread_local RequestContext* tCurrent = nullptr;

// A client that was answered before its request was read may still be sending it: its last
// bytes are read and dropped for this long, so that closing does not reset the connection
// under the answer.
constexpr auto kLinger = std::chrono::seconds(2);
// Connections answered 503 at once, over the bound, before the server just closes new ones.
constexpr int kRefusalBudget = 64;
// Sent as Retry-After with every 503 the front gives itself.
constexpr int kRetryAfterSeconds = 5;

// Leaves ip empty and port untouched for a family other than IPv4 or IPv6, since text starts
// zeroed.
void AddressOf(const sockaddr_storage& a, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
    // An IPv4 client of a dual-stack socket is the IPv4 address it is.
    if (ip.rfind("::ffff:", 0) == 0 && ip.find('.') != std::string::npos) ip.erase(0, 7);
}

// The route a request line names, for the log: web (a script), batch, setting, or its path.
std::string RouteOf(std::string_view requestLine) {
    // The target lies between the first and second space, cut at a query or fragment: "GET
    // /app/x.php?a=1 HTTP/1.1" gives "/app/x.php", so "web"; a line with no space gives "-".
    const std::size_t start = requestLine.find(' ');
    if (start == std::string_view::npos) return "-";
    std::string_view target = requestLine.substr(start + 1);
    target = target.substr(0, target.find_first_of(" ?#"));
    // Needs more than four characters, so a bare ".php" is returned as its path, not "web".
    if (target.size() > 4 && target.substr(target.size() - 4) == ".php") return "web";
    if (target == "/batch") return "batch";
    if (target == "/setting") return "setting";
    return std::string(target);
}

// Owned through a unique_ptr by one place at a time: inbox_, the poller's conns_, work_, or the
// worker serving it.
struct Conn {
    int fd = -1;
    std::string peerIp;
    int peerPort = 0;
    std::string localIp;
    int localPort = 0;
    std::string in;             // received and not handled yet
    // examine restarts its search three bytes before this, so a blank line split across two reads
    // is still found.
    std::size_t searched = 0;   // how much of it holds no blank line
    std::optional<RequestFrame> frame;
    bool continued = false;     // "100 Continue" said for this request
    // Such a connection is counted in closing_, not open_, and its incoming bytes are dropped.
    bool lingering = false;     // answered; reading what is left until the client closes
    // Set by serve when the connection is kept alive; the poller clears it after one look, so
    // pipelined bytes are framed without new input.
    bool waiting = false;       // back from a worker: what it holds is looked at once
    // Requests answered on this connection; serve closes it once this reaches keepAliveRequests.
    int served = 0;
    // The end of the request time, of the keep-alive wait, or of the linger time; the poller never
    // sleeps past the earliest one.
    Clock::time_point deadline;

    std::string client() const { return peerIp + ':' + std::to_string(peerPort); }
    // The whole buffer when no CRLF has arrived yet.
    std::string_view requestLine() const { return std::string_view(in).substr(0, in.find("\r\n")); }
};

// The stream the library reads one request from (the bytes already received, never the
// socket) and writes its answer to (the socket, each write waiting at most the write time).
// A handler that sends its answer itself writes through it too; what the library writes
// after that is dropped.
class RequestStream : public httplib::Stream, public AnswerWriter {
public:
    // request views the front of c.in, so c.in must not change while the stream is in use; serve
    // builds the stream only after editing the head.
    RequestStream(const Conn& c, std::string_view request, int writeSeconds)
        : c_(c), request_(request), writeMs_(writeSeconds * 1000) {}

    // The library sees only the framed bytes of this request; pipelined bytes after them stay
    // unread.
    bool is_readable() const override { return at_ < request_.size(); }
    // Each call may block up to the write time; an interrupted poll starts again with the full
    // timeout. Hangup or error counts as not writable.
    bool is_writable() const override {
        pollfd p{c_.fd, POLLOUT, 0};
        int r = 0;
        do r = ::poll(&p, 1, writeMs_);
        while (r < 0 && errno == EINTR);
        return r > 0 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
    }
    // Returns 0 once every framed byte has been read.
    ssize_t read(char* ptr, size_t size) override {
        const std::size_t n = std::min(size, request_.size() - at_);
        std::memcpy(ptr, request_.data() + at_, n);
        at_ += n;
        return ssize_t(n);
    }
    // Once a handler has taken the answer, the library's own writes are reported as done and sent
    // nowhere.
    ssize_t write(const char* ptr, size_t size) override {
        if (context_ && context_->answerTaken()) return ssize_t(size);
        return sendSome(ptr, size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = c_.peerIp;
        port = c_.peerPort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = c_.localIp;
        port = c_.localPort;
    }
    socket_t socket() const override { return c_.fd; }
    long long written() const { return written_; }
    void answersFor(const RequestContext* context) { context_ = context; }

    // One non-blocking sendmsg over at most four parts: it returns the bytes the socket took
    // (possibly fewer than offered), 0 when the send buffer is full, and -1 on any other error,
    // without waiting.
    long long offer(const std::string_view* parts, int count) override {
        iovec io[4];
        count = std::min(count, 4);
        for (int i = 0; i < count; ++i) io[i] = iovec{const_cast<char*>(parts[i].data()), parts[i].size()};
        msghdr m{};
        m.msg_iov = io;
        m.msg_iovlen = std::size_t(count);
        for (;;) {
            const ssize_t n = ::sendmsg(c_.fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                written_ += n;
                return n;
            }
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        }
    }
    // False at the first send that fails; what went before it is already on the wire.
    bool sendAll(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t n = sendSome(bytes.data(), bytes.size());
            if (n <= 0) return false;
            bytes.remove_prefix(std::size_t(n));
        }
        return true;
    }

private:
    // Waits for writability before every attempt, so a full send buffer costs at most the write
    // time per try rather than failing; it may send fewer bytes than asked.
    ssize_t sendSome(const char* ptr, size_t size) {
        for (;;) {
            if (!is_writable()) return -1;
            const ssize_t n = ::send(c_.fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                written_ += n;
                return n;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        }
    }

    const Conn& c_;
    std::string_view request_;
    std::size_t at_ = 0;
    int writeMs_;
    long long written_ = 0;
    // Set by answersFor; while null, write always sends.
    const RequestContext* context_ = nullptr;
};

}  // namespace

RequestContext* CurrentRequest() { return tCurrent; }

// Null when the context was never given a writer; once taken, RequestStream::write drops the
// library's output.
AnswerWriter* RequestContext::takeAnswer() {
    if (!writer_) return nullptr;
    answerTaken_ = true;
    return writer_;
}

// With keepAliveSeconds_ 30 and keepAliveRequests_ 100 this gives "Keep-Alive: timeout=30,
// max=100\r\n".
std::string RequestContext::connectionHeader(bool requestSaysClose) const {
    if (closesAfter_ || requestSaysClose) return "Connection: close\r\n";
    return "Keep-Alive: timeout=" + std::to_string(keepAliveSeconds_) + ", max=" + std::to_string(keepAliveRequests_) + "\r\n";
}

// A zero-timeout poll: a client that has shut its sending side counts as gone, even if it still
// reads.
bool RequestContext::clientGone() const {
    pollfd p{fd_, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

// The first reason found is kept, so later calls return at once. The server stopping is checked
// first, then the run deadline. The client is polled at most every 100 ms, about ten system calls
// for a second of steps.
bool RequestContext::shouldStop() {
    if (stop_ != Stop::None) return true;
    const Clock::time_point now = Clock::now();
    if (serverStopping_) stop_ = Stop::ServerStopping;
    else if (now >= runDeadline_) stop_ = Stop::TimeLimit;
    else if (now >= nextLook_) {
        // A system call: not at every step.
        nextLook_ = now + std::chrono::milliseconds(100);
        if (clientGone()) stop_ = Stop::ClientGone;
    }
    return stop_ != Stop::None;
}

class Front::Impl {
public:
    Impl(Front& front, FrontOptions options) : front_(front), options_(std::move(options)) {}
    // Front's destructor calls shutdown first; stopping_.exchange makes this second call do
    // nothing.
    ~Impl() { shutdown(); }

    // The library's task queue: it hands over each accepted socket at once.
    class AdoptingQueue : public httplib::TaskQueue {
    public:
        explicit AdoptingQueue(Impl& impl) : impl_(impl) {}
        // Runs the task at once on the accepting thread; the task ends in adopt, which only
        // registers the socket, so accepting is not held up.
        void enqueue(std::function<void()> fn) override { fn(); }
        // A stop from the library stops the poller and workers too.
        void shutdown() override { impl_.shutdown(); }

    private:
        Impl& impl_;
    };

    // Called from new_task_queue; started_ keeps a second call from making another poller and
    // pool.
    void start() {
        if (started_) return;
        started_ = true;
        // A counter the poller polls alongside the sockets; writing to it ends the poller's wait
        // early.
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        poller_ = std::thread([this] { pollLoop(); });
        for (int i = 0; i < options_.workers; ++i) workers_.emplace_back([this] { workLoop(); });
    }

    // The poller closes its own connections when it leaves pollLoop. Connections still queued for
    // workers, or handed back after the poller left, are closed here once every thread has joined.
    void shutdown() {
        if (!started_ || stopping_.exchange(true)) return;
        wake();
        workReady_.notify_all();
        poller_.join();
        for (std::thread& t : workers_) t.join();
        for (auto& [conn, frame] : work_) ::close(conn->fd);
        work_.clear();
        for (auto& conn : inbox_) ::close(conn->fd);
        inbox_.clear();
        ::close(wakeFd_);
    }

    // Runs on the accepting thread; the deadline set here bounds how long the first request may
    // take to arrive whole.
    void adopt(int fd) {
        if (stopping_) {
            ::close(fd);
            return;
        }
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        sockaddr_storage a{};
        socklen_t length = sizeof a;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) AddressOf(a, c->peerIp, c->peerPort);
        length = sizeof a;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) AddressOf(a, c->localIp, c->localPort);
        const Clock::time_point now = Clock::now();
        c->deadline = now + std::chrono::seconds(options_.requestSeconds);
        // With maxConnections 100, a new connection while 100 are open gets a 503 as long as fewer
        // than 64 are lingering; past that it is closed without a word.
        if (open_ >= options_.maxConnections) {
            if (closing_ >= kRefusalBudget) {
                ::close(fd);
                return;
            }
            c->lingering = true;  // counted as closing from the start
            ++closing_;
            // linger inside reply finds lingering already set, so the counters are not moved
            // twice.
            reply(*c, 503, "Service Unavailable",
                  "The server is serving as many connections as it takes (" + std::to_string(options_.maxConnections) +
                      "): try again in a moment",
                  "busy", now);
        } else {
            ++open_;
        }
        toPoller(std::move(c));
    }

    bool stopping() const { return stopping_; }

private:
    // The result is ignored: a write fails only when the counter is already far above zero, and
    // then a wake-up is pending anyway.
    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }

    // The accepting thread and the workers hand connections over through here; only the poller
    // moves them into conns_, at the top of each round.
    void toPoller(std::unique_ptr<Conn> c) {
        {
            std::lock_guard<std::mutex> lock(inboxMutex_);
            inbox_.push_back(std::move(c));
        }
        wake();
    }

    // Each connection is in exactly one of open_ or closing_, so exactly one is lowered.
    void closeConn(Conn& c) {
        ::close(c.fd);
        if (c.lingering) --closing_;
        else --open_;
    }

    // Answered: the connection only waits for the client to close it.
    void linger(Conn& c, Clock::time_point now) {
        // Moves the connection from open_ to closing_ once, however often it is called.
        if (!c.lingering) {
            c.lingering = true;
            --open_;
            ++closing_;
        }
        c.in.clear();
        c.frame.reset();
        // onExpired closes a lingering connection outright when this passes.
        c.deadline = now + kLinger;
    }

    // An answer the front gives itself, the connection then closed.
    void reply(Conn& c, int status, const char* reason, const std::string& text, const char* outcome, Clock::time_point now) {
        // For a 503 this yields the status line, the text headers, Connection: close and
        // "Retry-After: 5" before the blank line and the text.
        std::string r = "HTTP/1.1 " + std::to_string(status) + ' ' + reason +
                        "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(text.size()) +
                        "\r\nConnection: close\r\n";
        if (status == 503) r += "Retry-After: " + std::to_string(kRetryAfterSeconds) + "\r\n";
        r += "\r\n" + text;
        // The send buffer of a connection that has not been answered yet takes this at once.
        const ssize_t sent = ::send(c.fd, r.data(), r.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(c.fd, SHUT_WR);
        // No worker serves this connection, so its access line is written here; the write side is
        // already shut, so the client sees the answer end while linger drains its rest.
        AccessRecord log;
        log.client = c.client();
        log.route = c.in.empty() ? "-" : RouteOf(c.requestLine());
        log.database = "-";
        log.status = status;
        log.outcome = outcome;
        log.bytes = sent > 0 ? sent : 0;
        WriteAccessLine(log);
        linger(c, now);
    }

    enum class Next { Wait, Dispatch, Close };

    std::string tooLarge() const {
        return "The request is larger than the server takes (" + std::to_string(options_.maxRequestBytes) + " bytes)";
    }

    // What came on the connection: read, and then looked at.
    Next onReadable(Conn& c, Clock::time_point now) {
        // Reads until the socket has nothing more; a lingering connection's bytes are read only to
        // be dropped.
        char buffer[64 * 1024];
        bool ended = false;
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                if (!c.lingering) c.in.append(buffer, std::size_t(n));
                // More than a whole request can hold: framing it tells why it is refused.
                if (c.in.size() > options_.maxRequestBytes + kMaxHeadBytes) break;
                continue;
            }
            // 0 means the client closed; EAGAIN ends this read; any other error closes the
            // connection without an answer.
            if (n == 0) ended = true;
            else if (errno == EINTR) continue;
            else if (errno != EAGAIN && errno != EWOULDBLOCK) return Next::Close;
            break;
        }
        // A lingering connection waits only for the client's close, or for its linger time.
        if (c.lingering) return ended ? Next::Close : Next::Wait;
        return examine(c, ended, now);
    }

    // Whether what the connection holds is a whole request (ended: nothing more will come).
    Next examine(Conn& c, bool ended, Clock::time_point now) {
        if (!c.frame) {
            // The head may not exceed the smaller of the two limits. With maxRequestBytes 1000 and
            // a larger kMaxHeadBytes, bound is 1004, so a blank line ending past byte 1004 is not
            // taken and 1004 buffered bytes draw a 413.
            const std::size_t bound = std::min(kMaxHeadBytes, options_.maxRequestBytes) + 4;
            // Only the new bytes are searched: a head that comes a byte at a time costs no more.
            const std::size_t end = c.in.find("\r\n\r\n", c.searched > 3 ? c.searched - 3 : 0);
            if (end == std::string::npos || end + 4 > bound) {
                c.searched = c.in.size();
                if (c.in.size() >= bound) {
                    reply(c, 413, "Payload Too Large", tooLarge(), "too-large", now);
                    return Next::Wait;
                }
                return ended ? Next::Close : Next::Wait;
            }
            // Framed once per request; the frame is kept until serve has answered it, so later
            // reads only check the body length.
            c.frame = FrameRequest(c.in, options_.maxRequestBytes);
        }
        const RequestFrame& f = *c.frame;
        if (f.state == RequestFrame::State::Bad) {
            reply(c, 400, "Bad Request", "The request was refused: " + f.why, "bad", now);
            return Next::Wait;
        }
        if (f.state == RequestFrame::State::TooLarge) {
            reply(c, 413, "Payload Too Large", tooLarge(), "too-large", now);
            return Next::Wait;
        }
        // Bytes beyond this request, a pipelined next one, stay in c.in for after it is served.
        if (c.in.size() >= f.headBytes + f.bodyBytes) return Next::Dispatch;
        // Sent only while the body is still short and only once per request, so a client waiting
        // for it sends the rest.
        if (f.expectsContinue && !c.continued) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            ::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            c.continued = true;
        }
        return ended ? Next::Close : Next::Wait;
    }

    // An unfinished request draws 408; a connection with nothing buffered is closed silently.
    Next onExpired(Conn& c, Clock::time_point now) {
        if (c.lingering) return Next::Close;
        // An idle kept-alive connection, or one that never said anything: closed without a word.
        if (c.in.empty()) return Next::Close;
        reply(c, 408, "Request Timeout",
              "The request did not arrive whole within " + std::to_string(options_.requestSeconds) + " s", "timeout", now);
        return Next::Wait;
    }

    // A whole request to the workers; false when their queue is full (the client was told).
    bool dispatch(std::unique_ptr<Conn>& c, Clock::time_point now) {
        // With eight workers at most 32 requests wait; the 33rd gets a 503 from the poller, and
        // its connection lingers there.
        std::unique_lock<std::mutex> lock(workMutex_);
        if (work_.size() >= std::size_t(options_.workers) * 4) {
            lock.unlock();
            reply(*c, 503, "Service Unavailable", "Every worker of the server is busy: try again in a moment", "busy", now);
            return false;
        }
        // Copied because the frame goes with the connection into work_, while c->frame is read by
        // serve from the moved Conn.
        RequestFrame frame = *c->frame;
        work_.emplace_back(std::move(c), std::move(frame));
        lock.unlock();
        workReady_.notify_one();
        return true;
    }

    // Each round polls the wake counter and every connection, for at most a second or until the
    // earliest deadline. Then it handles each connection once: read, expire, close, or dispatch.
    void pollLoop() {
        std::vector<pollfd> fds;
        while (!stopping_) {
            {
                std::lock_guard<std::mutex> lock(inboxMutex_);
                for (auto& c : inbox_) conns_.push_back(std::move(c));
                inbox_.clear();
            }
            Clock::time_point now = Clock::now();
            Clock::time_point next = now + std::chrono::seconds(1);
            // fds[i + 1] belongs to conns_[i]; conns_ is not reordered until erase_if after the
            // scan, so the pairing holds.
            fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
            for (const auto& c : conns_) {
                fds.push_back(pollfd{c->fd, POLLIN | POLLRDHUP, 0});
                next = std::min(next, c->deadline);
            }
            // Rounded up so poll does not return just before a deadline; a passed deadline gives
            // 0.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
            if (::poll(fds.data(), fds.size(), int(std::max<long long>(wait, 0))) < 0 && errno != EINTR) continue;
            // Reading resets the counter, so the next poll blocks again.
            if (fds[0].revents & POLLIN) {
                std::uint64_t value = 0;
                [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &value, sizeof value);
            }
            now = Clock::now();
            for (std::size_t i = 0; i < conns_.size(); ++i) {
                Conn& c = *conns_[i];
                Next next = Next::Wait;
                // Any event, hangup and error included, goes to onReadable, where recv reports it.
                if (fds[i + 1].revents) next = onReadable(c, now);
                // Back from a worker with the next request in already (sent together with the last).
                else if (c.waiting && !c.lingering && !c.in.empty()) next = examine(c, false, now);
                c.waiting = false;
                // Checked only after reading, so a request completed by this read is dispatched
                // even at its deadline.
                if (next == Next::Wait && now >= c.deadline) next = onExpired(c, now);
                if (next == Next::Close) {
                    closeConn(c);
                    conns_[i].reset();
                } else if (next == Next::Dispatch) {
                    // A dispatched slot is left null and removed below; a refused dispatch keeps
                    // its connection here, lingering.
                    dispatch(conns_[i], now);
                }
            }
            std::erase_if(conns_, [](const std::unique_ptr<Conn>& c) { return !c; });
        }
        for (auto& c : conns_) closeConn(*c);
        conns_.clear();
    }

    // Returns on stop even with work queued; shutdown closes what is left.
    void workLoop() {
        for (;;) {
            std::unique_ptr<Conn> c;
            RequestFrame frame;
            {
                std::unique_lock<std::mutex> lock(workMutex_);
                workReady_.wait(lock, [this] { return stopping_ || !work_.empty(); });
                if (stopping_) return;
                c = std::move(work_.front().first);
                frame = std::move(work_.front().second);
                work_.pop_front();
            }
            serve(std::move(c), frame);
        }
    }

    // Runs on a worker thread, which owns the connection until toPoller hands it back.
    void serve(std::unique_ptr<Conn> c, RequestFrame frame) {
        // expectLine and expectLineBytes locate the Expect line in c->in; the head shrinks by the
        // same amount, so used below still spans exactly this request.
        if (frame.expectsContinue) {
            // Said already, by the front: the library would say it again.
            c->in.erase(frame.expectLine, frame.expectLineBytes);
            frame.headBytes -= frame.expectLineBytes;
        }
        const std::size_t used = frame.headBytes + frame.bodyBytes;
        RequestStream stream(*c, std::string_view(c->in).substr(0, used), options_.requestSeconds);
        // Given stopping_, so shouldStop sees a server stop during a long handler.
        RequestContext context(c->fd, c->peerIp, stopping_);
        context.log.client = c->client();
        context.log.route = RouteOf(c->requestLine());
        context.log.database = "-";
        const Clock::time_point started = Clock::now();
        // With keepAliveRequests 100, a connection that has served 99 answers its 100th with
        // Connection: close.
        const bool closeConnection = stopping_ || c->served + 1 >= options_.keepAliveRequests;
        stream.answersFor(&context);
        context.useConnection(&stream, closeConnection, options_.requestSeconds, options_.keepAliveRequests);
        bool closed = false;
        // Cleared right after the library returns, so a later request on this thread cannot see
        // this context.
        tCurrent = &context;
        const bool answered = front_.runRequest(stream, closeConnection, closed);
        tCurrent = nullptr;
        // Includes what a handler sent itself through takeAnswer, since offer and sendSome both
        // count into written_.
        context.log.bytes = stream.written();
        context.log.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        WriteAccessLine(context.log);
        ++c->served;
        // Pipelined bytes move to the front; waiting below makes the poller frame them without new
        // input.
        c->in.erase(0, used);
        c->frame.reset();
        c->searched = 0;
        c->continued = false;
        const Clock::time_point now = Clock::now();
        // A cut answer says so by its end: the connection closes without its last chunk.
        const bool cut = context.answerTaken() && !context.answerWhole();
        // Kept alive only when the answer went out whole and neither side asked to close;
        // otherwise the write side is shut and the connection lingers.
        if (answered && !cut && !closed && !closeConnection && !context.closeAfter && !stopping_) {
            c->deadline = now + std::chrono::seconds(options_.requestSeconds);
            c->waiting = true;
        } else {
            ::shutdown(c->fd, SHUT_WR);
            linger(*c, now);
        }
        // Back to the poller in either case; the wake-up makes it pick the connection up at once.
        toPoller(std::move(c));
    }

    Front& front_;
    FrontOptions options_;
    // Read by the poller, the workers, the accepting thread and every RequestContext.
    std::atomic<bool> stopping_{false};
    bool started_ = false;
    int wakeFd_ = -1;
    std::thread poller_;
    std::vector<std::thread> workers_;

    std::mutex inboxMutex_;
    std::vector<std::unique_ptr<Conn>> inbox_;
    // Touched only on the poller thread, so it needs no lock.
    std::vector<std::unique_ptr<Conn>> conns_;  // the poller's own

    std::mutex workMutex_;
    std::condition_variable workReady_;
    std::deque<std::pair<std::unique_ptr<Conn>, RequestFrame>> work_;

    // Changed from the accepting thread, the poller and the workers, hence atomic.
    std::atomic<int> open_{0};     // counted against maxConnections
    std::atomic<int> closing_{0};  // answered and lingering
};

// The library's own limits are set from the same options as the front's. new_task_queue starts the
// poller and workers when the library first asks for its queue.
Front::Front(FrontOptions options) : impl_(std::make_unique<Impl>(*this, options)) {
    set_keep_alive_max_count(std::size_t(options.keepAliveRequests));
    set_keep_alive_timeout(options.requestSeconds);
    set_payload_max_length(options.maxRequestBytes);
    new_task_queue = [this] {
        impl_->start();
        return new Impl::AdoptingQueue(*impl_);
    };
    // Runs inside process_request on the worker, so CurrentRequest is this request's context;
    // closeAfter keeps serve from holding a connection the answer said it closes.
    set_logger([](const httplib::Request&, const httplib::Response& res) {
        if (RequestContext* context = CurrentRequest()) {
            context->log.status = res.status;
            context->closeAfter = res.get_header_value("Connection") == "close";
        }
    });
    // Every request names this server: a page whose site name was pointed at this machine
    // names its own, and is refused before anything runs.
    set_pre_routing_handler([allowed = options.allowedHosts](const httplib::Request& req, httplib::Response& res) {
        const auto refuse = [&res](int status, const std::string& text) {
            res.status = status;
            res.set_content(text, "text/plain; charset=utf-8");
            if (RequestContext* context = CurrentRequest()) context->log.outcome = "host";
            return HandlerResponse::Handled;
        };
        // No Host or several Host headers are both refused, before any route runs.
        if (req.get_header_value_count("Host") != 1) return refuse(400, "The request must name its Host once");
        const std::string header = req.get_header_value("Host");
        const std::optional<std::string> host = HostName(header);
        if (!host || !HostAllowed(*host, allowed, req.local_addr))
            return refuse(421, "This server does not answer for the host " + header +
                                   ": connect to its address, or start it with --allow-host for that name");
        // A target in absolute form names a host too, and it must pass the same check.
        if (const auto authority = TargetAuthority(req.target)) {
            const std::optional<std::string> named = HostName(*authority);
            if (!named || !HostAllowed(*named, allowed, req.local_addr))
                return refuse(421, "This server does not answer for the host " + std::string(*authority));
        }
        // Unhandled lets routing go on to the registered handlers.
        return HandlerResponse::Unhandled;
    });
    // Every refusal carries a plain text that says why.
    set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        // A handler that already gave a body keeps it; only bare statuses get a text.
        if (!res.body.empty() || res.content_length_ > 0) return;
        std::string text;
        switch (res.status) {
        case 400: text = "The request could not be read"; break;
        case 404: text = "No such route: " + req.path; break;
        case 413: text = "The request is larger than the server takes"; break;
        case 414: text = "The request line is too long (a web-script statement travels in it)"; break;
        default: text = "The request was refused (HTTP " + std::to_string(res.status) + ")"; break;
        }
        res.set_content(text, "text/plain; charset=utf-8");
    });
    // The library would put the exception's text in a header: the log gets it, the client not.
    set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr failure) {
        // Stays "unknown" when the thrown value is not a std::exception.
        std::string what = "unknown";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        // Only a generic text goes to the client; the reason goes to the access log outcome.
        res.status = 500;
        res.set_content("The server failed to answer the request", "text/plain; charset=utf-8");
        if (RequestContext* context = CurrentRequest()) context->log.outcome = "error:" + what;
    });
}

// Stops the threads while impl_ and the library are still whole; Impl's own destructor then finds
// nothing to do.
Front::~Front() { impl_->shutdown(); }

// Returns at once; the connection lives on in the front, which closes the socket itself.
bool Front::process_and_close_socket(socket_t sock) {
    impl_->adopt(sock);
    return true;
}

// The library parses and answers one request from the stream; connectionClosed tells whether it
// ended the connection.
bool Front::runRequest(httplib::Stream& stream, bool closeConnection, bool& connectionClosed) {
    return process_request(stream, closeConnection, connectionClosed, {});
}

}  // namespace dataserver
