/*
 * Keeps one column's cells in flat arrays chosen by StorageKind, with a bitmap giving the null
 * state of each row. Appends grow the arrays in step with the bitmap, so every array holds one
 * entry per row. Text, Decimal and Bytes cells live end to end in one arena and are found through
 * running end offsets; a cell edited anywhere but the last row goes to a side map that bytesAt
 * checks first. The adopt methods swap in whole arrays from the file codec.
 */
#include "db/column_store.h"
#include <cstring>
#include <iterator>

namespace db {

void ColumnStore::reserve(size_t rows) {
    // One 64-bit null word per 64 rows, rounded up: 100 rows need 2 words.
    nulls_.reserve((rows + 63) / 64);
    switch (kind_) {
    case StorageKind::Int:
    case StorageKind::DateTime: ints_.reserve(rows); break;
    case StorageKind::Double: doubles_.reserve(rows); break;
    case StorageKind::Text:
    case StorageKind::Decimal:
    case StorageKind::Bytes: ends_.reserve(rows); break;
    case StorageKind::Variant: variants_.reserve(rows); break;
    }
}

void ColumnStore::reserveBytes(size_t bytes) { arena_.reserve(bytes); }

void ColumnStore::truncate(size_t rows) {
    // Only shrinks; a count at or above the current size changes nothing.
    if (rows >= size_) return;
    ints_.resize(std::min(ints_.size(), rows));
    doubles_.resize(std::min(doubles_.size(), rows));
    variants_.resize(std::min(variants_.size(), rows));
    if (ends_.size() > rows) {
        ends_.resize(rows);
        // The arena is cut at the end offset of the last kept row, which drops the bytes of every
        // later row.
        arena_.resize(rows == 0 ? 0 : ends_.back());
    }
    // Edited cells past the new end would otherwise come back if rows were appended again.
    for (auto it = replaced_.begin(); it != replaced_.end();) it = it->first >= rows ? replaced_.erase(it) : std::next(it);
    nulls_.resize((rows + 63) / 64);
    // Clears the bits past the last kept row so appended rows start as non-null: for 70 rows the
    // second word keeps only its low 6 bits.
    if (rows & 63) nulls_.back() &= (uint64_t(1) << (rows & 63)) - 1;
    size_ = rows;
}

void ColumnStore::append(ColumnStore&& other) {
    if (other.size_ == 0) return;
    // An empty column with no edited cells takes the other's arrays whole, with no copying.
    if (size_ == 0 && replaced_.empty()) {
        *this = std::move(other);
        other = ColumnStore(kind_);
        return;
    }
    const size_t offset = size_;
    // Null bits: the other's words shifted into place after the last row.
    const unsigned shift = unsigned(offset & 63);
    // Trims to the words this column's rows fill, so the other's bits start right after its last
    // row.
    nulls_.resize((offset + 63) / 64);
    if (shift == 0) {
        nulls_.append(other.nulls_.data(), other.nulls_.size());
    } else {
        // For offset 70 (shift 6), each word's low 58 bits fill the top of the current last word
        // and its high 6 bits start a new word.
        for (uint64_t word : other.nulls_) {
            nulls_.back() |= word << shift;
            nulls_.push_back(word >> (64 - shift));
        }
    }
    // The loop can leave one more word than the combined rows need; this drops it.
    nulls_.resize((offset + other.size_ + 63) / 64);
    ints_.append(other.ints_.data(), other.ints_.size());
    doubles_.append(other.doubles_.data(), other.doubles_.size());
    variants_.insert(variants_.end(), std::make_move_iterator(other.variants_.begin()), std::make_move_iterator(other.variants_.end()));
    if (!other.ends_.empty()) {
        const uint64_t base = arena_.size();
        // Growth stays geometric: reserving the exact new size here made every block copy
        // all the ends already stored.
        const size_t from = ends_.size();
        ends_.append(other.ends_.data(), other.ends_.size());
        // The other's end offsets counted from its own arena start, so each is moved up by this
        // arena's old length.
        for (size_t i = from; i < ends_.size(); ++i) ends_[i] += base;
        arena_.append(other.arena_.data(), other.arena_.size());
    }
    // Edited cells keep their place by moving their row keys up by the rows already here.
    for (auto& [row, value] : other.replaced_) replaced_[row + offset] = std::move(value);
    size_ += other.size_;
    // The other is left as a valid empty column of its own kind.
    other = ColumnStore(other.kind_);
}

void ColumnStore::shrinkToFit() {
    nulls_.shrink_to_fit();
    ints_.shrink_to_fit();
    doubles_.shrink_to_fit();
    ends_.shrink_to_fit();
    arena_.shrink_to_fit();
    variants_.shrink_to_fit();
}

QByteArrayView ColumnStore::bytesAt(size_t row) const {
    if (!replaced_.empty()) {
        auto it = replaced_.find(row);
        if (it != replaced_.end()) return QByteArrayView(it->second);
    }
    // Row 0 starts at 0; every other row starts where the previous one ended.
    const uint64_t begin = row == 0 ? 0 : ends_[row - 1];
    return QByteArrayView(arena_.data() + begin, qsizetype(ends_[row] - begin));
}

void ColumnStore::pushNullBit(bool null) {
    // A new null word is added whenever the row count reaches a multiple of 64.
    if ((size_ & 63) == 0) nulls_.push_back(0);
    if (null) nulls_[size_ >> 6] |= uint64_t(1) << (size_ & 63);
    ++size_;
}

void ColumnStore::setNullBit(size_t row, bool null) {
    const uint64_t bit = uint64_t(1) << (row & 63);
    if (null)
        nulls_[row >> 6] |= bit;
    else
        nulls_[row >> 6] &= ~bit;
}

void ColumnStore::appendNull() {
    switch (kind_) {
    case StorageKind::Int:
    case StorageKind::DateTime: ints_.push_back(0); break;
    case StorageKind::Double: doubles_.push_back(0); break;
    case StorageKind::Text:
    case StorageKind::Decimal:
    // A null text cell is an empty slice at the arena's end, so the offsets stay one per row.
    case StorageKind::Bytes: ends_.push_back(arena_.size()); break;
    case StorageKind::Variant: variants_.emplace_back(); break;
    }
    pushNullBit(true);
}

void ColumnStore::appendInt(int64_t value) {
    ints_.push_back(value);
    pushNullBit(false);
}

void ColumnStore::appendDouble(double value) {
    doubles_.push_back(value);
    pushNullBit(false);
}

void ColumnStore::appendBytes(const char* data, size_t length) {
    arena_.append(data, length);
    ends_.push_back(arena_.size());
    pushNullBit(false);
}

void ColumnStore::appendVariant(const QVariant& value) {
    variants_.push_back(value);
    // Both an invalid QVariant and a null one count as null.
    pushNullBit(!value.isValid() || value.isNull());
}

void ColumnStore::appendFrom(const ColumnStore& other, size_t row) {
    // Nulls are copied through appendNull so the target's value arrays still gain an entry.
    if (other.isNull(row)) {
        appendNull();
        return;
    }
    switch (kind_) {
    case StorageKind::Int:
    case StorageKind::DateTime: appendInt(other.intAt(row)); break;
    case StorageKind::Double: appendDouble(other.doubleAt(row)); break;
    case StorageKind::Text:
    case StorageKind::Decimal:
    case StorageKind::Bytes: {
        const QByteArrayView v = other.bytesAt(row);
        appendBytes(v.data(), size_t(v.size()));
        break;
    }
    case StorageKind::Variant: appendVariant(other.variantAt(row)); break;
    }
}

void ColumnStore::setNull(size_t row) {
    switch (kind_) {
    case StorageKind::Int:
    case StorageKind::DateTime: ints_[row] = 0; break;
    case StorageKind::Double: doubles_[row] = 0; break;
    case StorageKind::Text:
    case StorageKind::Decimal:
    case StorageKind::Bytes: setBytes(row, QByteArrayView()); break;
    case StorageKind::Variant: variants_[row] = QVariant(); break;
    }
    setNullBit(row, true);
}

void ColumnStore::setInt(size_t row, int64_t value) {
    ints_[row] = value;
    setNullBit(row, false);
}

void ColumnStore::setDouble(size_t row, double value) {
    doubles_[row] = value;
    setNullBit(row, false);
}

void ColumnStore::setBytes(size_t row, QByteArrayView value) {
    // In-place rewriting is only possible for the last row: cutting the arena back to its start
    // loses no other row's bytes. An earlier row goes to replaced_, which also keeps the row's
    // later edits there.
    if (row + 1 == size_ && !replaced_.count(row)) {
        // The last row (a row being built) is rewritten in place.
        const uint64_t begin = row == 0 ? 0 : ends_[row - 1];
        arena_.resize(begin);
        arena_.append(value.data(), size_t(value.size()));
        ends_[row] = arena_.size();
    } else {
        // The arena bytes of the old value stay where they are; bytesAt finds this copy first.
        replaced_[row] = value.toByteArray();
    }
    setNullBit(row, false);
}

void ColumnStore::setVariant(size_t row, const QVariant& value) {
    variants_[row] = value;
    setNullBit(row, !value.isValid() || value.isNull());
}

void ColumnStore::setFrom(size_t row, const ColumnStore& other, size_t otherRow) {
    if (other.isNull(otherRow)) {
        setNull(row);
        return;
    }
    switch (kind_) {
    case StorageKind::Int:
    case StorageKind::DateTime: setInt(row, other.intAt(otherRow)); break;
    case StorageKind::Double: setDouble(row, other.doubleAt(otherRow)); break;
    case StorageKind::Text:
    case StorageKind::Decimal:
    case StorageKind::Bytes: setBytes(row, other.bytesAt(otherRow)); break;
    case StorageKind::Variant: setVariant(row, other.variantAt(otherRow)); break;
    }
}

// Two nulls are the same cell; a null and a value never are.
bool ColumnStore::sameCell(size_t row, const ColumnStore& other, size_t otherRow) const {
    const bool n1 = isNull(row), n2 = other.isNull(otherRow);
    if (n1 || n2) return n1 == n2;
    switch (kind_) {
    case StorageKind::Int:
    case StorageKind::DateTime: return intAt(row) == other.intAt(otherRow);
    case StorageKind::Double: {
        const double a = doubleAt(row), b = other.doubleAt(otherRow);
        // Equal bits make a NaN match the same NaN, and == makes 0.0 match -0.0.
        return std::memcmp(&a, &b, sizeof a) == 0 || a == b;
    }
    case StorageKind::Text:
    case StorageKind::Decimal:
    case StorageKind::Bytes: return bytesAt(row) == other.bytesAt(otherRow);
    case StorageKind::Variant: return variantAt(row) == other.variantAt(otherRow);
    }
    return false;
}

size_t ColumnStore::memoryUsage() const {
    // Counts capacity, not size, so reserved room is included; each array slot is 8 bytes.
    size_t bytes = nulls_.capacity() * 8 + ints_.capacity() * 8 + doubles_.capacity() * 8 +
                   ends_.capacity() * 8 + arena_.capacity() + variants_.capacity() * sizeof(QVariant);
    // Each edited cell adds its key, its byte capacity and a flat 32 bytes.
    for (const auto& [row, value] : replaced_) bytes += sizeof(row) + size_t(value.capacity()) + 32;
    return bytes;
}

void ColumnStore::adoptBytes(PodArray<uint64_t> ends, PodArray<char> arena, PodArray<uint64_t> nulls,
                             size_t rows) {
    ends_ = std::move(ends);
    arena_ = std::move(arena);
    nulls_ = std::move(nulls);
    // The adopted arena is the only source of text afterwards, so earlier edits are dropped.
    replaced_.clear();
    size_ = rows;
}

void ColumnStore::adoptInts(PodArray<int64_t> values, PodArray<uint64_t> nulls, size_t rows) {
    // The null words must cover every row, (rows + 63) / 64 of them, since isNull indexes them
    // directly.
    ints_ = std::move(values);
    nulls_ = std::move(nulls);
    size_ = rows;
}

void ColumnStore::adoptDoubles(PodArray<double> values, PodArray<uint64_t> nulls, size_t rows) {
    doubles_ = std::move(values);
    nulls_ = std::move(nulls);
    size_ = rows;
}

}  // namespace db
