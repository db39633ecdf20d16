#pragma once
// A loopback HTTP peer for the tests of the remote client. It takes connections one after
// another, keeps each request (head and body), and answers each with the next scripted
// answer; with none left it says nothing and holds the connection open until it goes, as a
// server that hangs does.
#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class HttpPeer {
public:
    struct Answer {
        std::string bytes;
        // Close once the bytes went; otherwise hold the connection open.
        bool close = true;
    };

    HttpPeer() {
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpPeer() {
        const uint64_t one = 1;
        if (::write(stop_, &one, sizeof one) < 0) {}
        if (thread_.joinable()) thread_.join();
        for (const int fd : held_) ::close(fd);
        ::close(listener_);
        ::close(stop_);
    }
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    int port() const { return port_; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    void answer(Answer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(std::move(answer));
    }
    // A 200 answer with a length, closing the connection.
    void answerOk(const std::string& body) {
        answer({"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n" + body});
    }
    // Every request so far, head and body.
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    int connections() const { return connections_.load(); }

private:
    // False when the peer is stopping.
    bool waitReadable(int fd) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {}
        return !(fds[1].revents & POLLIN);
    }

    void serve() {
        while (waitReadable(listener_)) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++connections_;
            std::string request;
            char buffer[4096];
            size_t wanted = std::string::npos;
            while (request.size() < wanted && waitReadable(client)) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, size_t(n));
                const size_t end = request.find("\r\n\r\n");
                if (wanted == std::string::npos && end != std::string::npos) {
                    size_t body = 0;
                    const size_t at = request.find("Content-Length: ");
                    if (at != std::string::npos && at < end) body = std::stoul(request.substr(at + 16));
                    wanted = end + 4 + body;
                }
            }
            Answer answer{{}, false};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
                if (!answers_.empty()) {
                    answer = std::move(answers_.front());
                    answers_.pop_front();
                }
            }
            size_t sent = 0;
            while (sent < answer.bytes.size()) {
                const ssize_t n = ::send(client, answer.bytes.data() + sent, answer.bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            if (answer.close)
                ::close(client);
            else
                held_.push_back(client);
        }
    }

    int listener_ = -1;
    int stop_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<std::string> requests_;
    std::vector<int> held_;  // the serving thread's until it ends
    std::atomic<int> connections_{0};
};
