#pragma once
// What the fuzz targets share: the input taken apart into parameters and text, and a check
// that stops the run with a message when a promise of the code under test is broken (the
// fuzzer keeps the input; the replay test fails).
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                 \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

// Takes leading bytes as small parameters; what is left is the text under test.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // 0 once the input is used up.
    uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    bool flag() { return byte() & 1; }
    // The bytes up to the next NUL (which is dropped), or all that is left.
    QByteArray part() {
        size_t n = 0;
        while (n < size_ && data_[n] != 0) ++n;
        QByteArray out(reinterpret_cast<const char*>(data_), qsizetype(n));
        const size_t used = n < size_ ? n + 1 : n;
        data_ += used;
        size_ -= used;
        return out;
    }
    QByteArray rest() {
        QByteArray out(reinterpret_cast<const char*>(data_), qsizetype(size_));
        data_ += size_;
        size_ = 0;
        return out;
    }
    QString textPart() { return QString::fromUtf8(part()); }
    QString text() { return QString::fromUtf8(rest()); }
    size_t left() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
};
