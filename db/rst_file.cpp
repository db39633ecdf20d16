/*
 * Saves a recordset to a binary file and reads it back. WriteRecordset writes, in order, a header,
 * the field descriptions, sort and lock type, one status byte a row, each column, then the
 * original values of edited rows and an end marker. ReadRecordset reads the same parts in the same
 * order through Reader, checking every count against the bytes left, and fills the recordset only
 * once every part has passed. SaveRecordsetFile writes through SafeSaveFile and commits only after
 * a full write, and LoadRecordsetFile maps the file (or reads it whole) and hands its bytes to
 * ReadRecordset.
 */
#include "db/rst_file.h"
#include "db/recordset.h"
#include <QBuffer>
#include <QFile>
#include "foundation/safe_save.h"
#include <cstring>

namespace db {

namespace {

// The file must start with kMagic and end with kEndMagic; a wrong start is reported as not a saved
// result set, a wrong end as damage.
constexpr char kMagic[8] = {'K', 'V', 'R', 'S', 'T', 'D', 'A', 'T'};
constexpr char kEndMagic[8] = {'K', 'V', 'R', 'S', 'T', 'E', 'N', 'D'};
const QString kSource = QStringLiteral("Recordset file");

// The byte written before each value of a Variant column; these numbers are what the file holds,
// so each tag must keep its value.
enum Tag : uint8_t { TagNull = 0, TagBool, TagInt, TagDouble, TagString, TagBytes, TagDateTime, TagDate, TagTime };

// Buffered little-endian writer; large arrays go straight to the device.
class Writer {
public:
    explicit Writer(QIODevice& out) : out_(out) { buffer_.reserve(kFlushAt); }
    // The destructor does not flush: callers must call flush() and check its result, or the bytes
    // still buffered are lost.
    ~Writer() = default;

    template <typename T>
    void put(T v) {
        // The value's bytes are copied as they lie in memory, which is only meaningful for
        // trivially copyable types.
        static_assert(std::is_trivially_copyable_v<T>);
        const char* p = reinterpret_cast<const char*>(&v);
        buffer_.insert(buffer_.end(), p, p + sizeof(T));
        if (buffer_.size() >= kFlushAt) flush();
    }
    void raw(const void* data, size_t bytes) {
        // A block of kFlushAt bytes or more is written without copying, after the buffer is
        // flushed so that the bytes keep their order.
        if (bytes >= kFlushAt) {
            flush();
            write(static_cast<const char*>(data), bytes);
            return;
        }
        const char* p = static_cast<const char*>(data);
        buffer_.insert(buffer_.end(), p, p + bytes);
        if (buffer_.size() >= kFlushAt) flush();
    }
    void text(const QString& s) {
        const QByteArray b = s.toUtf8();
        put<quint32>(quint32(b.size()));
        raw(b.constData(), size_t(b.size()));
    }
    // Returns ok_, which stays false after any failed write, so one check after the last flush
    // reports a failure from any earlier write.
    bool flush() {
        if (!buffer_.empty()) write(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok_;
    }
    bool ok() const { return ok_; }

private:
    static constexpr size_t kFlushAt = size_t(1) << 20;
    // QIODevice::write may take fewer bytes than asked, so this loops; a result of 0 or -1 sets
    // ok_ false, and every later write is then skipped.
    void write(const char* data, size_t bytes) {
        while (ok_ && bytes > 0) {
            const qint64 n = out_.write(data, qint64(bytes));
            if (n <= 0) {
                ok_ = false;
                return;
            }
            data += n;
            bytes -= size_t(n);
        }
    }
    QIODevice& out_;
    std::vector<char> buffer_;
    bool ok_ = true;
};

// Reader over the whole file: every length is checked against what is left before anything
// is allocated, so a damaged file gives an error and never a huge allocation or a crash.
class Reader {
public:
    explicit Reader(QByteArrayView data) : data_(data) {}

    size_t remaining() const { return size_t(data_.size()) - pos_; }
    size_t position() const { return pos_; }
    bool failed() const { return failed_; }

    template <typename T>
    T get() {
        // On failure this returns a zero value without moving, so callers read on and check
        // failed() once after a group of reads.
        T v{};
        if (!need(sizeof(T))) return v;
        std::memcpy(&v, data_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    bool raw(void* to, size_t bytes) {
        if (!need(bytes)) return false;
        if (bytes) std::memcpy(to, data_.data() + pos_, bytes);
        pos_ += bytes;
        return true;
    }
    QByteArrayView view(size_t bytes) {
        if (!need(bytes)) return {};
        // The view points into data_ without copying; every value taken from it is copied
        // (fromUtf8, toByteArray), which matters because LoadRecordsetFile unmaps the file
        // afterwards.
        const QByteArrayView v = data_.sliced(qsizetype(pos_), qsizetype(bytes));
        pos_ += bytes;
        return v;
    }
    QString text() {
        const quint32 n = get<quint32>();
        const QByteArrayView v = view(n);
        return failed_ ? QString() : QString::fromUtf8(v);
    }
    // A count of items of at least itemBytes each that must fit in what is left.
    bool fits(uint64_t count, size_t itemBytes) {
        if (failed_) return false;
        // Comparing count with remaining() / itemBytes avoids overflowing count * itemBytes: with
        // 100 bytes left and 8-byte items, 12 fit (96 bytes) and 13 fail.
        if (itemBytes == 0 || count <= remaining() / itemBytes) return true;
        failed_ = true;
        return false;
    }
    void fail() { failed_ = true; }

private:
    // failed_ is sticky: after one short read every later read fails too.
    bool need(size_t bytes) {
        if (failed_ || bytes > remaining()) {
            failed_ = true;
            return false;
        }
        return true;
    }
    QByteArrayView data_;
    size_t pos_ = 0;
    bool failed_ = false;
};

void PutVariant(Writer& w, const QVariant& v) {
    // An invalid and a null value are both written as TagNull and come back as an invalid
    // QVariant.
    if (!v.isValid() || v.isNull()) {
        w.put<uint8_t>(TagNull);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        w.put<uint8_t>(TagBool);
        w.put<uint8_t>(v.toBool() ? 1 : 0);
        break;
    // All four integer types become one int64 and are read back as qlonglong, so the exact type is
    // not kept.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        w.put<uint8_t>(TagInt);
        w.put<int64_t>(v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        w.put<uint8_t>(TagDouble);
        w.put<double>(v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        w.put<uint8_t>(TagBytes);
        w.put<uint64_t>(uint64_t(b.size()));
        w.raw(b.constData(), size_t(b.size()));
        break;
    }
    case QMetaType::QDateTime:
        w.put<uint8_t>(TagDateTime);
        // Only the date and time parts are passed to EncodeDateTime; the time zone is not written.
        w.put<int64_t>(EncodeDateTime(v.toDateTime().date(), v.toDateTime().time()));
        break;
    case QMetaType::QDate:
        w.put<uint8_t>(TagDate);
        w.put<int64_t>(v.toDate().toJulianDay());
        break;
    case QMetaType::QTime:
        w.put<uint8_t>(TagTime);
        w.put<int32_t>(v.toTime().msecsSinceStartOfDay());
        break;
    // Any other type is saved as its text and read back as a QString.
    default:
        w.put<uint8_t>(TagString);
        w.text(v.toString());
        break;
    }
}

QVariant GetVariant(Reader& r) {
    // An unknown tag fails the reader; the default values returned after a failure are discarded
    // because callers check failed().
    switch (r.get<uint8_t>()) {
    case TagNull: return {};
    case TagBool: return r.get<uint8_t>() != 0;
    case TagInt: return qlonglong(r.get<int64_t>());
    case TagDouble: return r.get<double>();
    case TagString: return r.text();
    case TagBytes: {
        const uint64_t n = r.get<uint64_t>();
        // fits(n, 1) ensures n is no larger than the bytes left, so the cast to size_t cannot cut
        // it.
        if (!r.fits(n, 1)) return {};
        return r.view(size_t(n)).toByteArray();
    }
    case TagDateTime: return DecodeDateTime(r.get<int64_t>());
    case TagDate: return QDate::fromJulianDay(r.get<int64_t>());
    case TagTime: return QTime::fromMSecsSinceStartOfDay(r.get<int32_t>());
    default: r.fail(); return {};
    }
}

// Layout: a kind byte, a null bitmap of (n + 63) / 64 words (100 rows take 2 words, 16 bytes),
// then the values; no row count is written, the reader takes n from the file's row count.
void PutColumn(Writer& w, const ColumnStore& c) {
    const size_t n = c.size();
    w.put<uint8_t>(uint8_t(c.kind()));
    const size_t words = (n + 63) / 64;
    w.raw(c.nullBits().data(), words * 8);
    switch (c.kind()) {
    case StorageKind::Int:
    case StorageKind::DateTime: w.raw(c.ints().data(), n * 8); break;
    case StorageKind::Double: w.raw(c.doubles().data(), n * 8); break;
    case StorageKind::Text:
    case StorageKind::Decimal:
    case StorageKind::Bytes:
        // Text-like kinds: n end offsets, the arena size (last end, or 0 with no rows), then the
        // arena; cells "abc", "" and "defgh" give ends 3, 3, 8 and an 8-byte arena.
        w.raw(c.ends().data(), n * 8);
        w.put<uint64_t>(n ? c.ends()[n - 1] : 0);
        w.raw(c.arena().data(), n ? size_t(c.ends()[n - 1]) : 0);
        break;
    case StorageKind::Variant:
        // One tagged value per row, with no length before them.
        for (size_t i = 0; i < n; ++i) PutVariant(w, c.variantAt(i));
        break;
    }
}

// The column takes the kind the file gives (a field's values may be kept in another kind than
// its type's: mixed values, or exact decimals saved before they had a kind of their own).
bool GetColumn(Reader& r, ColumnStore& c, size_t n) {
    const uint8_t kind = r.get<uint8_t>();
    // Any kind byte outside the range from Int to Decimal fails the read.
    if (kind < uint8_t(StorageKind::Int) || kind > uint8_t(StorageKind::Decimal)) {
        r.fail();
        return false;
    }
    c = ColumnStore(StorageKind(kind));
    const size_t words = (n + 63) / 64;
    // Each array's length is checked with fits before it is allocated, so a damaged count cannot
    // cause a huge allocation.
    if (!r.fits(words, 8)) return false;
    PodArray<uint64_t> nulls(words);
    r.raw(nulls.data(), words * 8);
    switch (c.kind()) {
    case StorageKind::Int:
    case StorageKind::DateTime: {
        if (!r.fits(n, 8)) return false;
        PodArray<int64_t> values(n);
        r.raw(values.data(), n * 8);
        c.adoptInts(std::move(values), std::move(nulls), n);
        break;
    }
    case StorageKind::Double: {
        if (!r.fits(n, 8)) return false;
        PodArray<double> values(n);
        r.raw(values.data(), n * 8);
        c.adoptDoubles(std::move(values), std::move(nulls), n);
        break;
    }
    case StorageKind::Text:
    case StorageKind::Decimal:
    case StorageKind::Bytes: {
        if (!r.fits(n, 8)) return false;
        PodArray<uint64_t> ends(n);
        r.raw(ends.data(), n * 8);
        const uint64_t arenaSize = r.get<uint64_t>();
        if (!r.fits(arenaSize, 1)) return false;
        uint64_t previous = 0;
        for (uint64_t e : ends) {
            // Ends must never fall and never pass arenaSize, and the last must equal it, so every
            // cell lies inside the arena: arenaSize 8 with ends 3, 2 fails.
            if (e < previous || e > arenaSize) {
                r.fail();
                return false;
            }
            previous = e;
        }
        if (previous != arenaSize) {
            r.fail();
            return false;
        }
        PodArray<char> arena(static_cast<size_t>(arenaSize));
        r.raw(arena.data(), size_t(arenaSize));
        c.adoptBytes(std::move(ends), std::move(arena), std::move(nulls), n);
        break;
    }
    case StorageKind::Variant: {
        // Each value takes at least its tag byte, so n above the bytes left fails before reserve.
        if (!r.fits(n, 1)) return false;
        ColumnStore built(StorageKind::Variant);
        built.reserve(n);
        // The loop stops at the first failed value; the result then reports the failure.
        for (size_t i = 0; i < n && !r.failed(); ++i) built.appendVariant(GetVariant(r));
        c = std::move(built);
        break;
    }
    }
    return !r.failed();
}

// A field's values are kept in its type's kind, or mixed, dates as text; a number in any
// number kind (files saved before exact decimals had a kind of their own hold them as doubles).
bool KindSuits(const Field& field, StorageKind kind) {
    const StorageKind own = StorageKindFor(field.type, field.precision, field.numericScale);
    // A column kept as mixed values suits every field.
    if (kind == own || kind == StorageKind::Variant) return true;
    // Dates kept as text, and text of a field of variant type kept as text.
    if ((own == StorageKind::DateTime || own == StorageKind::Variant) && kind == StorageKind::Text) return true;
    const auto number = [](StorageKind k) {
        return k == StorageKind::Int || k == StorageKind::Double || k == StorageKind::Decimal;
    };
    // Int, Double and Decimal are taken for one another only when the field's type is a floating
    // type.
    return number(own) && number(kind) && IsFloatingType(field.type);
}

// The column without removed rows and with edited text cells folded back into the arena.
ColumnStore Compacted(const ColumnStore& c, const std::vector<size_t>& rows) {
    // Copies the listed rows in list order; WriteRecordset passes the remaining rows, or the
    // positions of original values.
    ColumnStore out(c.kind());
    out.reserve(rows.size());
    for (size_t row : rows) out.appendFrom(c, row);
    return out;
}

DbError FileError(const QString& description) {
    return DbError{Error::Generic, kSource, description, QStringLiteral("HY000"), 0};
}

}  // namespace

bool WriteRecordset(const Recordset& rs, QIODevice& out, QString* error) {
    Writer w(out);
    w.raw(kMagic, sizeof kMagic);
    // Format 1 while every column is kept as its field's type was before format 2.
    quint32 version = 1;
    for (int f = 0; f < rs.fieldCount(); ++f) {
        const Field& field = rs.field(f);
        const StorageKind kind = rs.column(f).kind();
        if (kind == StorageKind::Decimal || kind != StorageKindFor(field.type, field.precision, field.numericScale))
            version = kRstFormatVersion;
    }
    w.put<quint32>(version);
    // Flags word: always 0 here, and the reader reads past it.
    w.put<quint32>(0);
    w.put<quint32>(quint32(rs.fieldCount()));
    for (const Field& f : rs.fields()) {
        w.text(f.name);
        w.put<int32_t>(f.type);
        w.put<int64_t>(f.definedSize);
        w.put<int32_t>(f.precision);
        w.put<int32_t>(f.numericScale);
        // Bit 1 is keyColumn and bit 2 nullable, as the reader decodes them.
        w.put<uint8_t>(uint8_t((f.keyColumn ? 1 : 0) | (f.nullable ? 2 : 0)));
        w.text(f.baseSchema);
        w.text(f.baseTable);
        w.text(f.baseColumn);
    }
    w.text(rs.sort());
    w.put<uint8_t>(uint8_t(rs.lockType()));

    // Rows that still exist, and the original values of those that have them.
    std::vector<size_t> rows;
    rows.reserve(rs.physicalRowCount());
    bool removed = false;
    for (size_t r = 0; r < rs.physicalRowCount(); ++r) {
        if (rs.isRemoved(r)) removed = true;
        else rows.push_back(r);
    }
    std::vector<size_t> originalRows, originalAt;
    // originalRows holds positions in the file's row order and originalAt the matching index into
    // the original columns; since i only grows, the positions rise strictly, as the reader
    // requires.
    for (size_t i = 0; i < rows.size(); ++i) {
        const qint64 o = rs.originalIndex(rows[i]);
        if (o >= 0) {
            originalRows.push_back(i);
            originalAt.push_back(size_t(o));
        }
    }
    w.put<uint64_t>(rows.size());
    for (size_t r : rows) w.put<uint8_t>(uint8_t(rs.physicalStatus(r)));
    for (int f = 0; f < rs.fieldCount(); ++f) {
        const ColumnStore& c = rs.column(f);
        // Compacted only when rows were removed or cells replaced; otherwise the column already
        // holds exactly the rows written.
        if (removed || c.hasReplacedCells()) PutColumn(w, Compacted(c, rows));
        else PutColumn(w, c);
    }
    w.put<uint64_t>(originalRows.size());
    for (size_t r : originalRows) w.put<uint64_t>(r);
    // Original columns are always compacted to the originals of the rows kept, in the order of
    // originalRows.
    for (int f = 0; f < rs.fieldCount(); ++f) PutColumn(w, Compacted(rs.originalColumn(f), originalAt));
    w.raw(kEndMagic, sizeof kEndMagic);
    // Only the last flush is checked; as write failures are sticky, one anywhere above shows here
    // with the device's error text.
    if (!w.flush()) {
        if (error) *error = out.errorString();
        return false;
    }
    return true;
}

std::unique_ptr<Recordset> ReadRecordset(QByteArrayView data, QString* error) {
    // Reports the position reached, which does not move on a failed read.
    auto damaged = [&](const Reader& r) -> std::unique_ptr<Recordset> {
        if (error) *error = QStringLiteral("The file is truncated or damaged (at byte %1)").arg(r.position());
        return nullptr;
    };
    Reader r(data);
    char magic[8] = {};
    if (!r.raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) {
        if (error) *error = QStringLiteral("The file is not a saved result set");
        return nullptr;
    }
    const quint32 version = r.get<quint32>();
    r.get<quint32>();  // flags, none yet
    if (r.failed()) return damaged(r);
    // Version 0 and versions above kRstFormatVersion get their own message rather than the damage
    // one.
    if (version == 0 || version > kRstFormatVersion) {
        if (error) *error = QStringLiteral("The file was saved in format %1, which this version cannot read").arg(version);
        return nullptr;
    }
    auto rs = std::make_unique<Recordset>();
    const quint32 fieldCount = r.get<quint32>();
    // The smallest field is 37 bytes: four empty texts at 4 bytes each (16), type 4, defined size
    // 8, precision 4, scale 4 and the flags byte 1.
    if (!r.fits(fieldCount, 37)) return damaged(r);  // the smallest field takes 37 bytes
    for (quint32 i = 0; i < fieldCount; ++i) {
        Field f;
        f.name = r.text();
        f.type = r.get<int32_t>();
        f.definedSize = r.get<int64_t>();
        f.precision = r.get<int32_t>();
        f.numericScale = r.get<int32_t>();
        const uint8_t flags = r.get<uint8_t>();
        f.keyColumn = flags & 1;
        f.nullable = flags & 2;
        f.baseSchema = r.text();
        f.baseTable = r.text();
        f.baseColumn = r.text();
        if (r.failed()) return damaged(r);
        rs->appendField(f);
    }
    const QString sort = r.text();
    const uint8_t lock = r.get<uint8_t>();
    // The lock type byte must lie from 1 to 4.
    if (r.failed() || lock < 1 || lock > 4) return damaged(r);

    const uint64_t rowCount = r.get<uint64_t>();
    // Each row has a one-byte status, so rowCount cannot pass the bytes left and bounds the
    // statuses vector.
    if (!r.fits(rowCount, 1)) return damaged(r);
    std::vector<RecordStatus> statuses(static_cast<size_t>(rowCount));
    for (RecordStatus& s : statuses) {
        const uint8_t v = r.get<uint8_t>();
        if (v > uint8_t(RecordStatus::Deleted)) return damaged(r);
        s = RecordStatus(v);
    }
    std::vector<ColumnStore> columns, originals;
    for (int f = 0; f < rs->fieldCount(); ++f) {
        columns.emplace_back();
        // Each column must hold rowCount rows in a kind KindSuits accepts for its field.
        if (!GetColumn(r, columns.back(), size_t(rowCount)) || !KindSuits(rs->field(f), columns.back().kind())) return damaged(r);
    }
    const uint64_t originalCount = r.get<uint64_t>();
    // Each original row index takes 8 bytes, and there cannot be more originals than rows.
    if (!r.fits(originalCount, 8) || originalCount > rowCount) return damaged(r);
    std::unordered_map<size_t, size_t> originalIndex;
    uint64_t previous = 0;
    for (uint64_t i = 0; i < originalCount; ++i) {
        const uint64_t row = r.get<uint64_t>();
        // Indexes must rise strictly and stay below rowCount, so no row appears twice; the map
        // takes each file row to its position in the original columns.
        if (r.failed() || row >= rowCount || (i > 0 && row <= previous)) return damaged(r);
        originalIndex[size_t(row)] = size_t(i);
        previous = row;
    }
    for (int f = 0; f < rs->fieldCount(); ++f) {
        originals.emplace_back();
        if (!GetColumn(r, originals.back(), size_t(originalCount))) return damaged(r);
        // An original column must have the same kind as the current column of its field.
        if (originals.back().kind() != columns[size_t(f)].kind()) return damaged(r);
    }
    char end[8] = {};
    // A file cut short fails here at the latest.
    if (!r.raw(end, sizeof end) || std::memcmp(end, kEndMagic, sizeof end) != 0) return damaged(r);

    // The recordset gets its rows only after every check passed, so a failure returns nullptr and
    // never a partly restored result.
    rs->restoreRows(std::move(statuses), std::move(columns), std::move(originals), std::move(originalIndex));
    rs->setLockType(LockType(lock));
    if (!sort.isEmpty()) rs->setSort(sort);
    return rs;
}

bool SaveRecordsetFile(const Recordset& rs, const QString& path, DbError* error) {
    SafeSaveFile file(path);
    QString problem;
    if (!file.create()) {
        problem = file.reason();
    } else if (!WriteRecordset(rs, file, &problem)) {
        // On a failed write, the save file's own reason, when it has one, replaces the device
        // error, and cancel keeps the file from being committed.
        if (!file.reason().isEmpty()) problem = file.reason();
        file.cancel();
    } else if (!file.commit()) {
        problem = file.reason();
    }
    if (problem.isEmpty()) return true;
    if (error) *error = FileError(QStringLiteral("%1 could not be saved: %2").arg(path, problem));
    return false;
}

std::unique_ptr<Recordset> LoadRecordsetFile(const QString& path, DbError* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = FileError(QStringLiteral("%1 could not be opened: %2").arg(path, file.errorString()));
        return nullptr;
    }
    QString problem;
    std::unique_ptr<Recordset> rs;
    const qint64 size = file.size();
    // An empty file is not mapped; readAll then gives empty data, which ReadRecordset reports as
    // not a saved result set.
    if (uchar* mapped = size > 0 ? file.map(0, size) : nullptr) {
        rs = ReadRecordset(QByteArrayView(reinterpret_cast<const char*>(mapped), size), &problem);
        file.unmap(mapped);
    } else {
        const QByteArray all = file.readAll();
        rs = ReadRecordset(all, &problem);
    }
    // error is set only when reading failed; problem then holds ReadRecordset's message.
    if (!rs && error) *error = FileError(QStringLiteral("%1: %2").arg(path, problem));
    return rs;
}

}  // namespace db
