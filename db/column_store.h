#pragma once
// The values of one field for every row, kept by kind in contiguous arrays: a null bitmap, one
// 8-byte slot per row for numbers and dates, and one byte arena with end offsets for text and
// binary. A million-row result then costs about its own size, not an object per cell.
#include "db/field_types.h"
#include "db/pod_array.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace db {

class ColumnStore {
public:
    explicit ColumnStore(StorageKind kind = StorageKind::Text) : kind_(kind) {}

    StorageKind kind() const { return kind_; }
    size_t size() const { return size_; }
    void reserve(size_t rows);
    void reserveBytes(size_t bytes);  // Text and Bytes: room in the arena
    void shrinkToFit();
    // Keeps the first rows only.
    void truncate(size_t rows);
    // Appends every row of a column of the same kind; an empty column takes the other's
    // arrays as they are.
    void append(ColumnStore&& other);

    bool isNull(size_t row) const { return (nulls_[row >> 6] >> (row & 63)) & 1; }
    int64_t intAt(size_t row) const { return ints_[row]; }  // Int and DateTime
    double doubleAt(size_t row) const { return doubles_[row]; }
    QByteArrayView bytesAt(size_t row) const;  // Text and Bytes
    const QVariant& variantAt(size_t row) const { return variants_[row]; }

    void appendNull();
    void appendInt(int64_t value);
    void appendDouble(double value);
    void appendBytes(const char* data, size_t length);
    void appendVariant(const QVariant& value);
    // Copies one raw cell of a column of the same kind.
    void appendFrom(const ColumnStore& other, size_t row);

    void setNull(size_t row);
    void setInt(size_t row, int64_t value);
    void setDouble(size_t row, double value);
    void setBytes(size_t row, QByteArrayView value);
    void setVariant(size_t row, const QVariant& value);
    void setFrom(size_t row, const ColumnStore& other, size_t otherRow);

    bool sameCell(size_t row, const ColumnStore& other, size_t otherRow) const;
    size_t memoryUsage() const;

    // Raw access for the file codec.
    const PodArray<uint64_t>& nullBits() const { return nulls_; }
    const PodArray<int64_t>& ints() const { return ints_; }
    const PodArray<double>& doubles() const { return doubles_; }
    const PodArray<uint64_t>& ends() const { return ends_; }
    const PodArray<char>& arena() const { return arena_; }
    bool hasReplacedCells() const { return !replaced_.empty(); }
    void adoptBytes(PodArray<uint64_t> ends, PodArray<char> arena, PodArray<uint64_t> nulls, size_t rows);
    void adoptInts(PodArray<int64_t> values, PodArray<uint64_t> nulls, size_t rows);
    void adoptDoubles(PodArray<double> values, PodArray<uint64_t> nulls, size_t rows);

private:
    void pushNullBit(bool null);
    void setNullBit(size_t row, bool null);

    StorageKind kind_;
    size_t size_ = 0;
    PodArray<uint64_t> nulls_;  // one bit per row, set = null
    PodArray<int64_t> ints_;
    PodArray<double> doubles_;
    PodArray<uint64_t> ends_;  // end of each row's bytes in arena_
    PodArray<char> arena_;
    // Text and Bytes cells edited after they were appended; the arena stays append-only.
    std::unordered_map<size_t, QByteArray> replaced_;
    std::vector<QVariant> variants_;
};

}  // namespace db
