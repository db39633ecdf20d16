/*
 * Keeps an answer in memory up to kInMemory bytes, then moves it into a temporary file with no
 * name and keeps writing there by offset; SpoolDevice lets any QIODevice writer fill such a spool.
 * SendSpool hands a finished spool to httplib as the response body. ChunkedSender frames the body
 * as chunks and offers them to an AnswerWriter without waiting; whatever the connection refuses is
 * parked in its own spool, in order, and finish() sends that rest while waiting for the client.
 * WriteShortestDouble tries a short path for numbers with few decimals before falling back to
 * std::to_chars.
 */
#include "tools/dataserver_answer.h"
#include <QDir>
#include <charconv>
#include <cmath>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <httplib.h>
#include <limits>
#include <unistd.h>
#include <vector>

namespace dataserver {

AnswerSpool::AnswerSpool(std::uint64_t limit) : limit_(limit) {}

AnswerSpool::~AnswerSpool() {
    // The file was made nameless or unlinked at once, so closing its only descriptor frees its
    // space.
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
    // The memory is moved out and freed so that the file holds the only copy. size_ goes back to 0
    // because append then writes the held bytes at offset 0 and counts them again.
    const std::string held = std::move(memory_);
    memory_.clear();
    memory_.shrink_to_fit();
    size_ = 0;
    return append(held);
}

bool AnswerSpool::append(std::string_view bytes) {
    if (overLimit_ || !failure_.empty()) return false;
    // size_ never passes limit_, so the subtraction cannot wrap. With a limit of 100 and a size of
    // 90, appending 11 bytes sets overLimit_, and every later append is refused.
    if (bytes.size() > limit_ - size_) {
        overLimit_ = true;
        return false;
    }
    // The first append that would take memory past 1 MiB moves everything to the file. For
    // example, with 1,048,000 bytes held and 1,000 more arriving, toFile writes the held bytes and
    // writeAt puts the new ones after them.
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
    // Only bytes that have already been appended may be written over. Comparing against size_ - at
    // avoids an overflow: with a size of 10, 3 bytes at offset 8 are refused because 3 > 2.
    if (at > size_ || bytes.size() > size_ - at) return false;
    if (fd_ < 0) {
        memory_.replace(std::size_t(at), bytes.size(), bytes);
        return true;
    }
    return writeAt(at, bytes);
}

bool AnswerSpool::writeAt(std::uint64_t at, std::string_view bytes) {
    // pwrite may take fewer bytes than asked or be interrupted, so the loop retries on EINTR. A
    // zero or failing write sets failure_, which makes every later append return false.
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
    // The count is cut at the end of the answer. In a file, a pread that returns 0 before n bytes
    // means the file is shorter than size_, and that is reported as -1.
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

void AnswerSpool::clear() {
    // The descriptor stays open and the file is not truncated. Later writes start again at offset
    // 0, and reads stop at size_, so old bytes past it are never read back.
    memory_.clear();
    size_ = 0;
}

qint64 SpoolDevice::writeData(const char* data, qint64 n) {
    if (!spool_.append(std::string_view(data, std::size_t(n)))) {
        // The error string tells the over-limit case apart from a file failure. Returning -1 makes
        // the QIODevice write fail.
        setErrorString(QString::fromStdString(spool_.overLimit() ? std::string("the answer is over its limit") : spool_.failure()));
        return -1;
    }
    return n;
}

namespace {

// The digits of a number that is the nearest double to digits * 10^exponent, with at most 15
// significant digits and up to four decimals; false for any other.
bool FewDecimals(double value, std::uint64_t* digits, int* exponent) {
    static const double kPowers[] = {1, 10, 100, 1000, 10000};
    const double magnitude = std::fabs(value);
    // This test also turns away 0, infinities and NaN, because a comparison with NaN is false.
    if (!(magnitude >= 1e-4 && magnitude < 1e15)) return false;
    // Tries 0 to 4 decimals. For 12.5, k=0 rounds to 12, which does not divide back to 12.5; k=1
    // gives 125, and 125/10 == 12.5, so digits=125 and exponent=-1. For 1200, k=0 gives 1200,
    // which is stripped to digits=12 and exponent=2.
    for (int k = 0; k <= 4; ++k) {
        const double scaled = magnitude * kPowers[k];
        if (scaled >= 1e15) return false;
        const double whole = std::nearbyint(scaled);
        // Both exact, and the division rounds correctly: this is the double nearest the decimal.
        if (whole / kPowers[k] != magnitude) continue;
        auto n = std::uint64_t(whole);
        int e = -k;
        while (n % 10 == 0) {
            n /= 10;
            ++e;
        }
        *digits = n;
        *exponent = e;
        return true;
    }
    return false;
}

}  // namespace

// Fifteen significant digits or fewer name one double only, so the digits found are the
// shortest that read back as it; what is left is the choice between the fixed and the
// exponent form: the shorter, the fixed one when they are as long.
char* WriteShortestDouble(char* to, double value) {
    std::uint64_t digits = 0;
    int exponent = 0;
    // Anything FewDecimals turns away gets std::to_chars' own shortest form.
    if (!FewDecimals(value, &digits, &exponent)) return std::to_chars(to, to + kMaxDoubleChars, value).ptr;
    char text[24];
    const auto textEnd = std::to_chars(text, text + sizeof text, digits).ptr;
    const int n = int(textEnd - text);
    // scientific is the decimal exponent of the first digit. For 125e-1: fixed "12.5" is 4
    // characters and "1.25e+01" is 8, so the fixed form wins. For 1e14: fixed is 15 characters and
    // "1e+14" is 5. For 1e-4: "0.0001" is 6 characters and "1e-04" is 5.
    const int scientific = n - 1 + exponent;
    const int fixedLength = exponent >= 0 ? n + exponent : scientific >= 0 ? n + 1 : 1 + 1 + (-scientific - 1) + n;
    const int exponentDigits = std::abs(scientific) >= 100 ? 3 : 2;
    const int scientificLength = n + (n > 1 ? 1 : 0) + 2 + exponentDigits;
    const auto copy = [&to](const char* from, int count) {
        std::memcpy(to, from, std::size_t(count));
        to += count;
    };
    const auto zeros = [&to](int count) {
        std::memset(to, '0', std::size_t(count));
        to += count;
    };
    // FewDecimals works on the magnitude, so the sign is written here, before either form.
    if (value < 0) *to++ = '-';
    if (fixedLength <= scientificLength) {
        if (exponent >= 0) {
            copy(text, n);
            zeros(exponent);
        } else if (scientific >= 0) {
            copy(text, scientific + 1);
            *to++ = '.';
            copy(text + scientific + 1, n - scientific - 1);
        } else {
            copy("0.", 2);
            zeros(-scientific - 1);
            copy(text, n);
        }
        return to;
    }
    *to++ = text[0];
    if (n > 1) {
        *to++ = '.';
        copy(text + 1, n - 1);
    }
    copy(scientific < 0 ? "e-" : "e+", 2);
    const int shown = std::abs(scientific);
    if (shown < 10) *to++ = '0';
    return std::to_chars(to, to + 4, shown).ptr;
}

void AppendShortestDouble(std::string& out, double value) {
    char buffer[kMaxDoubleChars];
    out.append(buffer, WriteShortestDouble(buffer, value));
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
    // The provider holds the spool through the shared_ptr, so it outlives the handler while
    // httplib reads it. Each call copies at most 64 KiB, and a failed read returns false, which
    // ends the response.
    res.set_content_provider(size, contentType, [spool](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::vector<char> block(std::min<std::size_t>(length, kBlock));
        const long long n = spool->read(offset, block.data(), block.size());
        if (n <= 0) return false;
        return sink.write(block.data(), std::size_t(n));
    });
}

// The spool of waiting bytes has no limit of its own; only the file can fail it.
ChunkedSender::ChunkedSender(AnswerWriter& writer) : writer_(writer), spool_(std::numeric_limits<std::uint64_t>::max()) {}

bool ChunkedSender::raw(std::string_view bytes) { return send(&bytes, 1); }

bool ChunkedSender::chunk(std::string_view bytes) {
    // An empty chunk would be the terminating "0\r\n\r\n", so it is never sent here.
    if (bytes.empty()) return failure_.empty();
    char size[24];
    // The size is written in hex, followed by CRLF, with two bytes of the buffer kept for them.
    // For 300 bytes this gives "12c\r\n", the bytes, then "\r\n".
    char* end = std::to_chars(size, size + sizeof size - 2, bytes.size(), 16).ptr;
    *end++ = '\r';
    *end++ = '\n';
    const std::string_view parts[] = {std::string_view(size, std::size_t(end - size)), bytes, "\r\n"};
    return send(parts, 3);
}

bool ChunkedSender::send(const std::string_view* parts, int count) {
    if (!failure_.empty()) return false;
    // While earlier bytes still wait, new ones queue behind them to keep their order, and then as
    // much as the client takes now is sent.
    if (waiting() > 0) {
        for (int i = 0; i < count; ++i)
            if (!spool_.append(parts[i])) {
                failure_ = spool_.failure();
                spoolFailed_ = true;
                return false;
            }
        return drain(false);
    }
    const long long taken = writer_.offer(parts, count);
    if (taken < 0) {
        failure_ = "the client's connection failed";
        return false;
    }
    // What the connection did not take waits, in order.
    auto skip = std::uint64_t(taken);
    spool_.clear();
    spoolSent_ = 0;
    for (int i = 0; i < count; ++i) {
        std::string_view rest = parts[i];
        const std::size_t n = std::size_t(std::min<std::uint64_t>(skip, rest.size()));
        rest.remove_prefix(n);
        skip -= n;
        if (!rest.empty() && !spool_.append(rest)) {
            failure_ = spool_.failure();
            spoolFailed_ = true;
            return false;
        }
    }
    return true;
}

bool ChunkedSender::drain(bool wait) {
    char block[kBlock];
    // Sends from spoolSent_ in 64 KiB blocks. Without waiting it stops as soon as the connection
    // takes less than it was offered and keeps the offset for next time. sendAll takes the whole
    // block, so taken stays n.
    while (waiting() > 0) {
        const long long n = spool_.read(spoolSent_, block, std::size_t(std::min<std::uint64_t>(sizeof block, waiting())));
        if (n <= 0) {
            failure_ = "the answer could not be read back";
            spoolFailed_ = true;
            return false;
        }
        const std::string_view part(block, std::size_t(n));
        long long taken = n;
        if (wait && !writer_.sendAll(part)) {
            failure_ = "the client did not take the answer";
            return false;
        }
        if (!wait && (taken = writer_.offer(&part, 1)) < 0) {
            failure_ = "the client's connection failed";
            return false;
        }
        spoolSent_ += std::uint64_t(taken);
        if (taken < n) return true;
    }
    // Once everything has gone, the spool is emptied and reused from offset 0.
    spool_.clear();
    spoolSent_ = 0;
    return true;
}

bool ChunkedSender::finish() {
    // A failure recorded earlier stops the answer before the last chunk, so an incomplete body is
    // never ended as if it were whole.
    if (!failure_.empty() || !drain(true)) return false;
    if (!writer_.sendAll("0\r\n\r\n")) {
        failure_ = "the client did not take the answer";
        return false;
    }
    return true;
}

}  // namespace dataserver
