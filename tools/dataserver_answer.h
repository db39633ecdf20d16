#pragma once
// An answer as kelvora-dataserver makes it: in memory while small, then in a temporary file
// that has no name (gone with the process), so that a large answer never sits in memory whole
// and its length is known before the first byte is sent.
#include <QIODevice>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace httplib {
struct Response;
}

namespace dataserver {

class AnswerSpool {
public:
    // limit: the most bytes the answer may hold.
    explicit AnswerSpool(std::uint64_t limit);
    ~AnswerSpool();
    AnswerSpool(const AnswerSpool&) = delete;
    AnswerSpool& operator=(const AnswerSpool&) = delete;

    // False when the answer would pass its limit (overLimit()) or the file cannot be written
    // (failure()); nothing more is taken after that.
    bool append(std::string_view bytes);
    // Bytes already appended, written over (a length put before what it measures).
    bool overwrite(std::uint64_t at, std::string_view bytes);
    std::uint64_t size() const { return size_; }
    std::uint64_t limit() const { return limit_; }
    bool overLimit() const { return overLimit_; }
    const std::string& failure() const { return failure_; }
    // Up to n bytes from at; fewer only at the end; -1 when the file cannot be read.
    long long read(std::uint64_t at, char* to, std::size_t n) const;

    // Kept in memory up to this many bytes.
    static constexpr std::size_t kInMemory = std::size_t(1) << 20;

private:
    bool toFile();
    bool writeAt(std::uint64_t at, std::string_view bytes);
    std::uint64_t limit_;
    std::uint64_t size_ = 0;
    std::string memory_;
    int fd_ = -1;
    bool overLimit_ = false;
    std::string failure_;
};

// A device that appends to a spool, for writers that take one.
class SpoolDevice : public QIODevice {
public:
    explicit SpoolDevice(AnswerSpool& spool) : spool_(spool) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 n) override;

private:
    AnswerSpool& spool_;
};

// The shortest text that reads back as the same number, as std::to_chars writes it, appended
// to out. Numbers of a few decimals (prices, measures) are written without its general search.
void AppendShortestDouble(std::string& out, double value);

// The spool as the body of the response, with its length, read from it block by block as the
// client takes it.
void SendSpool(httplib::Response& res, std::shared_ptr<AnswerSpool> spool, const char* contentType);

}  // namespace dataserver
