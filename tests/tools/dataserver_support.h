#pragma once
// What the data server's tests share: the built kelvora-dataserver started on a free port of
// the loopback (its access log kept in a file), and a bare HTTP connection to it that sends
// exactly the bytes a test writes and reads answers as they come.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace dataserver_test {

// kelvora-dataserver on a free port of the loopback; killed when the object goes.
class ServerProcess {
public:
    ServerProcess() { logFile_ = logDir_.filePath(QStringLiteral("access.log")); }
    ~ServerProcess() { stop(); }

    // Starts it and waits for its "listening" line.
    void start(const QStringList& arguments) {
        const QString dir = qEnvironmentVariable("KELVORA_TEST_TOOLS_DIR");
        ASSERT_FALSE(dir.isEmpty()) << "KELVORA_TEST_TOOLS_DIR is not set";
        process_.setProgram(QDir(dir).filePath(QStringLiteral("kelvora-dataserver")));
        process_.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
        process_.setStandardErrorFile(logFile_);
        process_.start();
        ASSERT_TRUE(process_.waitForStarted(10000)) << qPrintable(process_.errorString());
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {}
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        ASSERT_TRUE(line.startsWith(QStringLiteral("kelvora-dataserver listening on 127.0.0.1:")))
            << qPrintable(line) << qPrintable(log());
        port_ = line.section(QLatin1Char(':'), -1).toInt();
        ASSERT_GT(port_, 0);
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }
    int port() const { return port_; }
    QString address() const { return QStringLiteral("http://127.0.0.1:") + QString::number(port_); }
    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }
    // Standard error so far: the access log and any warning.
    QString log() const {
        QFile file(logFile_);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Waits until the log holds text; false when it does not within the time.
    bool waitForLog(const QString& text, int ms = 10000) const {
        QElapsedTimer timer;
        timer.start();
        while (!log().contains(text)) {
            if (timer.elapsed() > ms) return false;
            QThread::msleep(20);
        }
        return true;
    }
    // A field of /proc/<pid>/status in kB (VmHWM: the most memory it has held; VmRSS: now).
    qint64 memoryKb(const char* field) const {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }

private:
    QProcess process_;
    QTemporaryDir logDir_;
    QString logFile_;
    int port_ = 0;
};

struct HttpAnswer {
    int status = 0;  // 0: no answer came
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    // By its length or its last chunk; a chunked answer whose connection closed before its
    // last chunk is not (its body holds what came).
    bool whole = false;
    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// One TCP connection to the server.
class RawHttp {
public:
    explicit RawHttp(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawHttp() { close(); }
    RawHttp(const RawHttp&) = delete;
    RawHttp& operator=(const RawHttp&) = delete;

    bool connected() const { return connected_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool send(const std::string& bytes) {
        return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // The next answer (by its Content-Length, or its chunks); status 0 when none came whole in
    // time, except a chunked answer cut by the server's close, which has whole false.
    HttpAnswer read(int ms = 10000) {
        HttpAnswer answer;
        std::size_t head = std::string::npos;
        std::size_t length = 0;
        bool chunked = false;
        std::size_t at = 0;  // the next chunk's size line, in in_
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            if (head == std::string::npos) head = in_.find("\r\n\r\n");
            if (head != std::string::npos && answer.status == 0) {
                parseHead(in_.substr(0, head), answer);
                chunked = answer.header("transfer-encoding") == "chunked";
                length = std::stoull(answer.header("content-length").empty() ? "0" : answer.header("content-length"));
                at = head + 4;
            }
            if (head != std::string::npos && chunked) {
                // Whole chunks, as they come.
                for (;;) {
                    const std::size_t line = in_.find("\r\n", at);
                    if (line == std::string::npos) break;
                    const std::size_t size = std::stoull(in_.substr(at, line - at), nullptr, 16);
                    if (size == 0 && in_.size() >= line + 4) {
                        in_.erase(0, line + 4);
                        answer.whole = true;
                        return answer;
                    }
                    if (size == 0 || in_.size() < line + 2 + size + 2) break;
                    answer.body.append(in_, line + 2, size);
                    at = line + 2 + size + 2;
                }
            } else if (head != std::string::npos && in_.size() >= head + 4 + length) {
                answer.body = in_.substr(head + 4, length);
                in_.erase(0, head + 4 + length);
                answer.whole = true;
                return answer;
            }
            if (!fill(int(ms - timer.elapsed()))) {
                if (!chunked || !eof_) return HttpAnswer{};
                in_.clear();
                return answer;
            }
        }
    }
    // Whether the server closed the connection (after what it sent) within the time.
    bool closedByServer(int ms = 5000) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            if (!fill(int(ms - timer.elapsed()))) return eof_;
        }
        return false;
    }

private:
    bool fill(int ms) {
        if (eof_ || ms <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        in_.append(buffer, std::size_t(n));
        return true;
    }
    static void parseHead(const std::string& head, HttpAnswer& answer) {
        std::size_t at = head.find("\r\n");
        const std::string status = head.substr(0, at);
        answer.status = status.size() > 12 ? std::atoi(status.c_str() + 9) : -1;
        while (at != std::string::npos && at < head.size()) {
            const std::size_t next = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
                answer.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
            }
            at = next;
        }
    }
    int fd_ = -1;
    bool connected_ = false;
    bool eof_ = false;
    std::string in_;
};

// Percent-escapes a statement for "?q=" (as the program's client does, and more).
inline std::string Escaped(const std::string& statement) {
    return QByteArray::fromStdString(statement).toPercentEncoding().toStdString();
}

// "Authorization: Basic ..." for a password (the user part is not looked at).
inline std::string Basic(const std::string& password) {
    return "Authorization: Basic " + QByteArray::fromStdString("someone:" + password).toBase64().toStdString() + "\r\n";
}

// A web-script GET of a statement; extra: header lines, each ended by CR LF.
inline std::string WebGet(int port, const std::string& database, const std::string& statement, const std::string& extra = {}) {
    return "GET /" + database + ".php?q=" + Escaped(statement) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\n" + extra + "\r\n";
}

// One request on a connection of its own.
inline HttpAnswer Exchange(int port, const std::string& request, int ms = 20000) {
    RawHttp http(port);
    EXPECT_TRUE(http.connected());
    if (!http.send(request)) return {};
    return http.read(ms);
}

}  // namespace dataserver_test
