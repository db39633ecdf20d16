#pragma once
// An answer as kelvora-dataserver makes it: in memory while small, then in a temporary file
// that has no name (gone with the process), so that a large answer never sits in memory whole:
// a batch answer, whose length is known before its first byte is sent, or what a slow client
// has not taken yet of a streamed one.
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
    // Drops what it holds: the memory, or the file, is written again from its start.
    void clear();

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
// The same written at to (room for kMaxDoubleChars); returns where it ends.
char* WriteShortestDouble(char* to, double value);
inline constexpr std::size_t kMaxDoubleChars = 32;

// The spool as the body of the response, with its length, read from it block by block as the
// client takes it.
void SendSpool(httplib::Response& res, std::shared_ptr<AnswerSpool> spool, const char* contentType);

// The client's connection, for an answer its handler sends itself as it is made.
class AnswerWriter {
public:
    virtual ~AnswerWriter() = default;
    // How many bytes of the parts, in order, the connection takes now without waiting (0 when
    // its buffer is full); -1 when it failed.
    virtual long long offer(const std::string_view* parts, int count) = 0;
    // All of bytes, waiting at most the write time for each part the client takes; false when
    // it took nothing for that long or the connection failed.
    virtual bool sendAll(std::string_view bytes) = 0;
};

// A body sent in chunks (Transfer-Encoding: chunked) as it is made. While the statement runs
// nothing waits for the client: what it does not take at once waits in a spool (memory, then a
// nameless file) and goes as it makes room, so that a slow client holds neither the statement
// nor the database's read lock open; the rest goes, waiting for the client, once it ended.
class ChunkedSender {
public:
    explicit ChunkedSender(AnswerWriter& writer);
    // Bytes sent as they are (the head of the answer).
    bool raw(std::string_view bytes);
    // One chunk of the body; nothing for empty bytes.
    bool chunk(std::string_view bytes);
    // What waits and the last chunk, waiting for the client: the answer is whole when true.
    bool finish();
    // Why the answer could not go on (the connection or the spool failed).
    const std::string& failure() const { return failure_; }
    // The failure was the spool's, not the connection's.
    bool spoolFailed() const { return spoolFailed_; }
    // Bytes waiting for the client now.
    std::uint64_t waiting() const { return spool_.size() - spoolSent_; }

private:
    bool send(const std::string_view* parts, int count);
    // Sends what the spool holds: as far as the client takes it now, or (wait) all of it,
    // waiting for the client.
    bool drain(bool wait);
    AnswerWriter& writer_;
    AnswerSpool spool_;
    std::uint64_t spoolSent_ = 0;
    std::string failure_;
    bool spoolFailed_ = false;
};

}  // namespace dataserver
