#include "tools/dataserver_answer.h"
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>
#include <vector>

namespace dataserver {

AnswerSpool::AnswerSpool(std::uint64_t limit) : limit_(limit) {}

AnswerSpool::~AnswerSpool() {
    if (fd_ >= 0) ::close(fd_);
}

bool AnswerSpool::toFile() {
    const QByteArray dir = QFile::encodeName(QDir::tempPath());
    fd_ = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // A file system without nameless files: a named one, removed at once.
        QByteArray name = dir + "/kelvora-dataserver-XXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0) ::unlink(name.constData());
    }
    if (fd_ < 0) {
        failure_ = std::string("the answer cannot be kept in ") + dir.toStdString() + ": " + std::strerror(errno);
        return false;
    }
    const std::string held = std::move(memory_);
    memory_.clear();
    memory_.shrink_to_fit();
    size_ = 0;
    return append(held);
}

bool AnswerSpool::append(std::string_view bytes) {
    if (overLimit_ || !failure_.empty()) return false;
    if (bytes.size() > limit_ - size_) {
        overLimit_ = true;
        return false;
    }
    if (fd_ < 0 && memory_.size() + bytes.size() <= kInMemory) {
        memory_.append(bytes);
        size_ += bytes.size();
        return true;
    }
    if (fd_ < 0 && !toFile()) return false;
    if (!writeAt(size_, bytes)) return false;
    size_ += bytes.size();
    return true;
}

bool AnswerSpool::overwrite(std::uint64_t at, std::string_view bytes) {
    if (at > size_ || bytes.size() > size_ - at) return false;
    if (fd_ < 0) {
        memory_.replace(std::size_t(at), bytes.size(), bytes);
        return true;
    }
    return writeAt(at, bytes);
}

bool AnswerSpool::writeAt(std::uint64_t at, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure_ = std::string("the answer could not be kept: ") + std::strerror(errno);
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
        at += std::uint64_t(n);
    }
    return true;
}

long long AnswerSpool::read(std::uint64_t at, char* to, std::size_t n) const {
    if (at >= size_) return 0;
    n = std::size_t(std::min<std::uint64_t>(n, size_ - at));
    if (fd_ < 0) {
        std::memcpy(to, memory_.data() + at, n);
        return (long long)n;
    }
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, to + done, n - done, off_t(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return -1;
        done += std::size_t(got);
    }
    return (long long)done;
}

qint64 SpoolDevice::writeData(const char* data, qint64 n) {
    if (!spool_.append(std::string_view(data, std::size_t(n)))) {
        setErrorString(QString::fromStdString(spool_.overLimit() ? std::string("the answer is over its limit") : spool_.failure()));
        return -1;
    }
    return n;
}

namespace {
// What is read from the spool and written to the client at a time.
constexpr std::size_t kBlock = 64 * 1024;
}  // namespace

void SendSpool(httplib::Response& res, std::shared_ptr<AnswerSpool> spool, const char* contentType) {
    const auto size = std::size_t(spool->size());
    if (size <= kBlock) {
        // Small: one copy is simpler than a provider.
        std::string body(size, '\0');
        spool->read(0, body.data(), size);
        res.set_content(std::move(body), contentType);
        return;
    }
    res.set_content_provider(size, contentType, [spool](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::vector<char> block(std::min<std::size_t>(length, kBlock));
        const long long n = spool->read(offset, block.data(), block.size());
        if (n <= 0) return false;
        return sink.write(block.data(), std::size_t(n));
    });
}

}  // namespace dataserver
