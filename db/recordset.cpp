/*
 * Keeps a recordset's rows column by column: each field has a ColumnStore of values and a twin in
 * originals_ that holds copies of rows taken before their first change, found through
 * originalIndex_. statuses_ gives each physical row its state, and Removed marks rows that are
 * gone for good. The cursor pos_ indexes the view, which is the visible rows in sort order;
 * identity_ stands for "every row in physical order" without a list. Edits go to editBuffer_ and
 * are stored by update(), which first writes the row through the connection link when the lock
 * type writes at once; otherwise changes wait for updateBatch(). Every cursor move, filter and
 * sort first finishes any pending edit.
 */
#include "db/recordset.h"
#include "db/values.h"
#include "db/write_back.h"
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace db {

namespace {

// Source name on every error this file records, whether through fail() or a conversion mismatch.
const QString kSource = QStringLiteral("Recordset");

// Text order without regard to case; plain ASCII is compared byte by byte without decoding.
int CompareText(QByteArrayView a, QByteArrayView b) {
    // Only the common length is walked byte by byte; the lengths decide the order once it is
    // equal.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        // The first byte with its high bit set hands the rest of both texts, from that byte on, to
        // a case-insensitive QString compare. The bytes before it are already equal after folding,
        // so only the tails decide.
        if ((ca | cb) & 0x80) {
            const int c = QString::fromUtf8(a.sliced(i)).compare(QString::fromUtf8(b.sliced(i)), Qt::CaseInsensitive);
            return c;
        }
        // ASCII upper case folds to lower case by adding 32: 'A' (65) becomes 'a' (97). "abc"
        // against "ABD" therefore differs first at 'c' against 'd' and gives -1.
        if (ca >= 'A' && ca <= 'Z') ca += 32;
        if (cb >= 'A' && cb <= 'Z') cb += 32;
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // An equal prefix puts the shorter text first: "ab" comes before "abc".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The three-way order used by both rebuildView and appendRows for sorting. A null comes before
// every value, and two nulls are equal.
int CompareCells(const ColumnStore& c, size_t a, size_t b) {
    const bool na = c.isNull(a), nb = c.isNull(b);
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);  // nulls first
    switch (c.kind()) {
    case StorageKind::Int:
    case StorageKind::DateTime: {
        // DateTime cells are stored as encoded integers (see storeCell), so they compare the same
        // way as integer cells.
        const int64_t x = c.intAt(a), y = c.intAt(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case StorageKind::Double: {
        // When either value is NaN, both tests are false and the pair counts as equal.
        const double x = c.doubleAt(a), y = c.doubleAt(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case StorageKind::Text: return CompareText(c.bytesAt(a), c.bytesAt(b));
    case StorageKind::Bytes: {
        const QByteArrayView x = c.bytesAt(a), y = c.bytesAt(b);
        // Bytes compare by memcmp over the shorter length and then by length, so a prefix sorts
        // first.
        const int r = std::memcmp(x.data(), y.data(), size_t(std::min(x.size(), y.size())));
        if (r != 0) return r < 0 ? -1 : 1;
        return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    case StorageKind::Decimal: return CompareDecimalText(c.bytesAt(a), c.bytesAt(b));
    case StorageKind::Variant: return CompareValues(c.variantAt(a), c.variantAt(b));
    }
    return 0;
}

// Reads a value as a double. Text is trimmed and tried in C form first ("1.5"), then in the
// default QLocale, so "1,5" also reads as 1.5 in a locale whose decimal sign is a comma.
std::optional<double> ToDouble(const QVariant& v) {
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        bool ok = false;
        double d = s.toDouble(&ok);  // C form first: "1.5"
        if (!ok) d = QLocale().toDouble(s, &ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    // Dates and times are refused so that a date never becomes a number in a numeric cell.
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QTime)
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// Integer types and bool pass straight through, with true giving 1. Integer text such as " 42 " is
// parsed directly, so its full 64-bit precision is never lost in a double.
std::optional<qint64> ToInteger(const QVariant& v) {
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt ||
        v.typeId() == QMetaType::Bool)
        return v.toLongLong();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 i = v.toString().trimmed().toLongLong(&ok);
        if (ok) return i;
    }
    // A fraction is refused, not rounded: the cell would hold another number than the one typed.
    const std::optional<double> d = ToDouble(v);
    // "2.0" becomes 2, while "2.5", infinity and NaN are refused. The 9.2e18 bound keeps the cast
    // inside the qint64 range, whose maximum is about 9.22e18.
    if (!d || !std::isfinite(*d) || std::fabs(*d) >= 9.2e18 || std::trunc(*d) != *d) return std::nullopt;
    return qint64(*d);
}

// A number as exact decimal text: integers and plain decimal text as they are, doubles in the
// shortest form that reads back the same.
std::optional<QString> ToDecimalText(const QVariant& v) {
    // A bool is refused so that true never becomes a decimal 1.
    if (v.typeId() == QMetaType::Bool) return std::nullopt;
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        QString s = v.toString().trimmed();
        if (s.startsWith(u'+')) s.remove(0, 1);
        if (IsDecimalText(QStringView(s))) return s;
    }
    const int id = v.typeId();
    if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt || id == QMetaType::ULongLong)
        return ExactNumberText(v);
    const std::optional<double> d = ToDouble(v);
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return DecimalTextOf(*d);
}

// A value for a column holding values of mixed types, kept as the type it is; text that reads
// as the field's own kind (a number in a number column, a date in a date column) becomes that,
// as the engines with per-value types store it.
QVariant MixedColumnValue(const Field& field, const QVariant& value) {
    // Only text is reinterpreted here. Values of any other type are stored as they come.
    if (value.typeId() != QMetaType::QString) return value;
    const QString text = value.toString().trimmed();
    // The field's declared kind chooses the reading, not the widened Variant kind its column now
    // has.
    switch (StorageKindFor(field.type, field.precision, field.numericScale)) {
    case StorageKind::Int:
    case StorageKind::Double:
    case StorageKind::Decimal: {
        // A Boolean field keeps its text as text.
        if (field.type == Type::Boolean) break;
        bool ok = false;
        // Integer text wins first: "42" becomes qlonglong 42. "4.5" becomes a double only when
        // IsDecimalText also accepts it.
        const qlonglong i = text.toLongLong(&ok);
        if (ok) return i;
        const double d = text.toDouble(&ok);
        if (ok && std::isfinite(d) && IsDecimalText(QStringView(text))) return d;
        break;
    }
    case StorageKind::DateTime:
        // Because the declared kind here is DateTime, convertValue takes its date branch and never
        // comes back into this function. A null error pointer means a failure simply leaves the
        // text as it is.
        if (std::optional<QVariant> v = Recordset::convertValue(field, value, nullptr); v && v->isValid()) return *v;
        break;
    default: break;
    }
    return value;
}

}  // namespace

// ---- fields ----

bool Recordset::appendField(const Field& field) {
    // Fields can be added only while there are no rows. Each field brings a column and an
    // originals column of the same storage kind, which keeps every index aligned across fields_,
    // columns_ and originals_.
    if (!statuses_.empty()) return fail(Error::ReadOnly, QStringLiteral("Fields can only be appended to an empty recordset"));
    const StorageKind kind = StorageKindFor(field.type, field.precision, field.numericScale);
    fields_.push_back(field);
    columns_.emplace_back(kind);
    originals_.emplace_back(kind);
    // An edit already under way gets a buffer slot for the new field, so editBuffer_ always has
    // one slot per field.
    if (editMode_ != EditMode::None) editBuffer_.resize(fields_.size());
    succeed();
    return true;
}

bool Recordset::appendField(const QString& name, int type, qint64 definedSize, bool nullable) {
    Field f;
    f.name = name;
    f.type = type;
    f.definedSize = definedSize;
    f.nullable = nullable;
    // Numeric types get a precision of 38 and a scale of 10, so StorageKindFor has values to
    // choose the storage kind from.
    if (type == Type::Numeric || type == Type::Decimal || type == Type::VarNumeric) {
        f.precision = 38;
        f.numericScale = 10;
    }
    return appendField(f);
}

// Matching ignores case, and the first match wins. -1 for an unknown name is what setValue(name)
// and setSort test for.
int Recordset::fieldIndex(const QString& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

void Recordset::setKeyColumn(int index, bool key) {
    // An index outside the fields is ignored without an error.
    if (index >= 0 && index < fieldCount()) fields_[size_t(index)].keyColumn = key;
}

// ---- conversions ----

QVariant Recordset::cellValue(const Field& field, const ColumnStore& column, size_t row) {
    // A null cell gives an invalid QVariant, which IsNullValue treats as null when the value is
    // stored again.
    if (column.isNull(row)) return {};
    switch (column.kind()) {
    case StorageKind::Int:
        // Booleans live in an Int column and read back as bool.
        if (field.type == Type::Boolean) return column.intAt(row) != 0;
        return qlonglong(column.intAt(row));
    case StorageKind::Double: return column.doubleAt(row);
    case StorageKind::DateTime: {
        const int64_t v = column.intAt(row);
        // The same encoded integer is decoded as a date, a time or a date-time according to the
        // field's declared type.
        if (field.type == Type::DBDate) return DecodeDate(v);
        if (field.type == Type::DBTime) return DecodeTime(v);
        return DecodeDateTime(v);
    }
    case StorageKind::Text: {
        const QByteArrayView b = column.bytesAt(row);
        return QString::fromUtf8(b.data(), b.size());
    }
    // Decimal cells hold their exact digits as Latin-1 text and are handed out as a QString, never
    // as a double.
    case StorageKind::Decimal: return QString::fromLatin1(column.bytesAt(row));
    case StorageKind::Bytes: return column.bytesAt(row).toByteArray();
    case StorageKind::Variant: return column.variantAt(row);
    }
    return {};
}

std::optional<QVariant> Recordset::convertValue(const Field& field, const QVariant& value, DbError* error) {
    // Converts for the field's declared kind. The overload below takes the column's actual kind,
    // which can differ after widenColumn.
    return convertValue(field, StorageKindFor(field.type, field.precision, field.numericScale), value, error);
}

std::optional<QVariant> Recordset::convertValue(const Field& field, StorageKind kind, const QVariant& value, DbError* error) {
    // Fills error only when the caller passed one, and always gives std::nullopt so that every
    // branch can return it.
    auto mismatch = [&]() -> std::optional<QVariant> {
        if (error) {
            *error = DbError{Error::TypeMismatch, kSource,
                             QStringLiteral("The value %1 does not suit the field %2").arg(value.toString(), field.name),
                             QStringLiteral("22018"), 0};
        }
        return std::nullopt;
    };
    // A null in gives a null out, for every kind.
    if (IsNullValue(value)) return QVariant();
    // Blank text counts as null for the numeric, decimal and date kinds. Text and Bytes columns
    // keep it as it is.
    const bool emptyText = value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty();
    switch (kind) {
    case StorageKind::Int: {
        if (emptyText) return QVariant();
        if (field.type == Type::Boolean) {
            if (value.typeId() == QMetaType::QString) {
                const QString s = value.toString().trimmed().toLower();
                // "true", "1" and "-1" read as true, "false" and "0" as false, and any other text
                // is a mismatch. A non-text value is true when it is a nonzero number.
                if (s == u"true" || s == u"1" || s == u"-1") return true;
                if (s == u"false" || s == u"0") return false;
                return mismatch();
            }
            const std::optional<double> d = ToDouble(value);
            if (!d) return mismatch();
            return *d != 0;
        }
        const std::optional<qint64> i = ToInteger(value);
        if (!i) return mismatch();
        return qlonglong(*i);
    }
    case StorageKind::Double: {
        if (emptyText) return QVariant();
        const std::optional<double> d = ToDouble(value);
        if (!d) return mismatch();
        return *d;
    }
    case StorageKind::DateTime: {
        if (emptyText) return QVariant();
        QDateTime dt;
        if (value.typeId() == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (value.typeId() == QMetaType::QDate)
            dt = value.toDate().startOfDay();
        else if (value.typeId() == QMetaType::QTime)
            dt = QDateTime(QDate(1899, 12, 30), value.toTime());
        else if (value.typeId() == QMetaType::QString)
            dt = ParseDateTimeText(value.toString());
        if (!dt.isValid()) {
            // Text that ParseDateTimeText rejects can still suit a time field in "H:mm:ss" form,
            // such as "9:05:00".
            if (field.type == Type::DBTime && value.typeId() == QMetaType::QString) {
                const QTime t = QTime::fromString(value.toString().trimmed(), QStringLiteral("H:mm:ss"));
                if (t.isValid()) return t;
            }
            return mismatch();
        }
        // The result is narrowed to the part the field keeps, so a date field never carries a
        // time.
        if (field.type == Type::DBDate) return dt.date();
        if (field.type == Type::DBTime) return dt.time();
        return dt;
    }
    case StorageKind::Text:
        if (value.typeId() == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
        // Dates become text in a fixed year-month-day form, whatever the locale.
        if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (value.typeId() == QMetaType::QDate) return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        // A value that QVariant cannot turn into text is a mismatch. Text columns take everything
        // else through toString.
        if (!value.canConvert<QString>()) return mismatch();
        return value.toString();
    case StorageKind::Decimal: {
        if (emptyText) return QVariant();
        const std::optional<QString> text = ToDecimalText(value);
        if (!text) return mismatch();
        return *text;
    }
    case StorageKind::Bytes:
        // Text going into a binary column is stored as its UTF-8 bytes.
        if (value.typeId() == QMetaType::QString) return value.toString().toUtf8();
        if (!value.canConvert<QByteArray>()) return mismatch();
        return value.toByteArray();
    case StorageKind::Variant: return MixedColumnValue(field, value);
    }
    return mismatch();
}

bool Recordset::storeCell(const Field& field, ColumnStore& column, size_t row, const QVariant& input, DbError* error) {
    // Converts for the column's own storage kind, which may be wider than the declared one. On
    // failure error is filled and the cell is left untouched.
    const std::optional<QVariant> value = convertValue(field, column.kind(), input, error);
    if (!value) return false;
    if (IsNullValue(*value)) {
        column.setNull(row);
        return true;
    }
    switch (column.kind()) {
    case StorageKind::Int: column.setInt(row, value->toLongLong()); break;
    case StorageKind::Double: column.setDouble(row, value->toDouble()); break;
    case StorageKind::DateTime:
        // A QDate is stored at midnight. A QTime is stored on Julian day 0. Anything else is
        // stored with both its date and its time.
        if (value->typeId() == QMetaType::QDate)
            column.setInt(row, EncodeDateTime(value->toDate(), QTime(0, 0)));
        else if (value->typeId() == QMetaType::QTime)
            column.setInt(row, EncodeDateTime(QDate::fromJulianDay(0), value->toTime()));
        else
            column.setInt(row, EncodeDateTime(value->toDateTime().date(), value->toDateTime().time()));
        break;
    case StorageKind::Text: column.setBytes(row, value->toString().toUtf8()); break;
    // Decimal text is stored as Latin-1 bytes, which cellValue reads back the same way.
    case StorageKind::Decimal: column.setBytes(row, value->toString().toLatin1()); break;
    case StorageKind::Bytes: column.setBytes(row, value->toByteArray()); break;
    case StorageKind::Variant: column.setVariant(row, *value); break;
    }
    return true;
}

// ---- rows and view ----

bool Recordset::fail(long number, const QString& description) {
    // Records the error and returns false, so callers can write "return fail(...)".
    lastError_ = DbError{number, kSource, description, QString(), 0};
    return false;
}

// With identity_ set, the view is every physical row in order, so its size is the row count and
// its index is the row number.
qint64 Recordset::viewSize() const { return identity_ ? qint64(statuses_.size()) : qint64(view_.size()); }
size_t Recordset::viewAt(qint64 index) const { return identity_ ? size_t(index) : view_[size_t(index)]; }

RecordStatus Recordset::physicalStatus(size_t row) const {
    const uint8_t s = statuses_[row];
    // Removed rows are reported to callers as Deleted. Removed itself never leaves this class.
    return s == Removed ? RecordStatus::Deleted : RecordStatus(s);
}

bool Recordset::isRemoved(size_t row) const { return statuses_[row] == Removed; }

qint64 Recordset::originalIndex(size_t row) const {
    auto it = originalIndex_.find(row);
    // -1 when the row has no snapshot of its values from before it was changed.
    return it == originalIndex_.end() ? -1 : qint64(it->second);
}

// A decimal is compared with a criteria's number as a number, not as its text.
QVariant Recordset::criteriaValue(int field, size_t row) const {
    const ColumnStore& c = columns_[size_t(field)];
    // A decimal's stored text such as "12.50" is read as 12.5, so a criteria of "X = 12.5" matches
    // it.
    if (c.kind() == StorageKind::Decimal && !c.isNull(row)) return c.bytesAt(row).toByteArray().toDouble();
    return cellValue(fields_[size_t(field)], c, row);
}

bool Recordset::visible(size_t row) const {
    const uint8_t s = statuses_[row];
    if (s == Removed) return false;
    // The pending-records filter shows New, Modified and Deleted rows, and ignores any criteria.
    if (filter_.kind == Filter::Kind::PendingRecords) return s != uint8_t(RecordStatus::Unchanged);
    if (s == uint8_t(RecordStatus::Deleted)) return false;
    if (criteria_) {
        // Criteria read each field lazily through criteriaValue, so only the fields the criteria
        // name are converted.
        return criteria_->matches([&](int f) { return criteriaValue(f, row); });
    }
    return true;
}

// Rebuilds the list of visible physical rows from scratch, then sorts it. Every filter or sort
// change, and every accepted or cancelled batch, goes through here.
void Recordset::rebuildView() {
    std::vector<uint32_t> rows;
    rows.reserve(statuses_.size());
    for (size_t r = 0; r < statuses_.size(); ++r)
        if (visible(r)) rows.push_back(uint32_t(r));
    // The list is dropped for identity only when nothing is sorted or filtered and no row is
    // hidden. One deleted or removed row keeps an explicit list.
    if (sortKeys_.empty() && filter_.kind == Filter::Kind::None && rows.size() == statuses_.size()) {
        identity_ = true;
        view_.clear();
        view_.shrink_to_fit();
        return;
    }
    if (!sortKeys_.empty()) {
        // A stable sort keeps the physical order among equal keys. With one descending key over
        // rows holding 5 and 9, the 9 comes first because c > 0 decides.
        std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
            for (const auto& [f, descending] : sortKeys_) {
                const int c = CompareCells(columns_[size_t(f)], a, b);
                if (c != 0) return descending ? c > 0 : c < 0;
            }
            return false;
        });
    }
    identity_ = false;
    view_ = std::move(rows);
}

void Recordset::materializeView() {
    // Turns the identity view into an explicit list before a single entry has to be taken out of
    // it.
    if (!identity_) return;
    view_.resize(statuses_.size());
    for (size_t i = 0; i < view_.size(); ++i) view_[i] = uint32_t(i);
    identity_ = false;
}

void Recordset::removeFromView(size_t row) {
    materializeView();
    // A linear search, because the view is kept in display order, not in row order.
    auto it = std::find(view_.begin(), view_.end(), uint32_t(row));
    if (it != view_.end()) view_.erase(it);
}

void Recordset::commitAppendedRows() {
    // Rows that have already been appended to the columns get an Unchanged status here. Field 0's
    // length stands for all fields.
    const size_t rows = columns_.empty() ? 0 : columns_[0].size();
    const size_t first = statuses_.size();
    statuses_.resize(rows, uint8_t(RecordStatus::Unchanged));
    // An identity view already covers the new rows. An explicit list gets them at its end,
    // unsorted.
    if (!identity_)
        for (size_t r = first; r < rows; ++r) view_.push_back(uint32_t(r));
}

bool Recordset::appendRows(Recordset&& block) {
    // An empty recordset with no fields adopts the block whole, fields included, and reset leaves
    // block as a fresh recordset.
    if (fields_.empty() && statuses_.empty() && !block.hasPendingChanges()) {
        // Nothing yet: the block becomes the recordset.
        *this = std::move(block);
        block = Recordset();
        moveFirst();
        return true;
    }
    // The block must match field for field in count and declared type, hold no pending changes,
    // and have every column as long as its status list.
    if (block.fields_.size() != fields_.size())
        return fail(Error::TypeMismatch, QStringLiteral("The rows to append have %1 fields, not %2").arg(block.fields_.size()).arg(fields_.size()));
    for (size_t f = 0; f < fields_.size(); ++f) {
        if (block.fields_[f].type != fields_[f].type)
            return fail(Error::TypeMismatch, QStringLiteral("The field %1 of the rows to append is of another type").arg(fields_[f].name));
    }
    if (block.hasPendingChanges()) return fail(Error::ReadOnly, QStringLiteral("The rows to append hold pending changes"));
    const size_t first = statuses_.size();
    const size_t added = block.statuses_.size();
    for (const ColumnStore& c : block.columns_) {
        if (c.size() != added) return fail(Error::TypeMismatch, QStringLiteral("The rows to append are incomplete"));
    }
    // A column widened in one part (values of mixed types) is widened in the whole.
    for (size_t f = 0; f < fields_.size(); ++f) {
        const StorageKind kind = CommonKind(block.columns_[f].kind(), columns_[f].kind());
        widenColumn(int(f), kind);
        block.widenColumn(int(f), kind);
    }
    const qint64 oldViewSize = viewSize();
    // Physical rows first..first+added-1 now belong to the block. Row numbers already in use, and
    // bookmarks with them, do not change.
    for (size_t f = 0; f < fields_.size(); ++f) columns_[f].append(std::move(block.columns_[f]));
    if (first == 0) statuses_ = std::move(block.statuses_);
    else statuses_.insert(statuses_.end(), block.statuses_.begin(), block.statuses_.end());
    block = Recordset();

    // A cursor past the end must stay past the end, so that eof() stays true while rows arrive.
    const bool wasPastEnd = deletedCurrent_ < 0 && pos_ >= oldViewSize;
    if (!identity_) {
        std::vector<uint32_t> fresh;
        for (size_t r = first; r < first + added; ++r)
            if (visible(r)) fresh.push_back(uint32_t(r));
        auto less = [&](uint32_t a, uint32_t b) {
            for (const auto& [f, descending] : sortKeys_) {
                const int c = CompareCells(columns_[size_t(f)], a, b);
                if (c != 0) return descending ? c > 0 : c < 0;
            }
            return false;
        };
        // Without sort keys, the new visible rows go to the end of the view.
        if (sortKeys_.empty() || fresh.empty()) {
            view_.insert(view_.end(), fresh.begin(), fresh.end());
        } else {
            std::stable_sort(fresh.begin(), fresh.end(), less);
            // Merged one by one so that the rows already shown keep their order, even where
            // edits have put them out of sort order. pos_ follows its row.
            std::vector<uint32_t> merged;
            merged.reserve(view_.size() + fresh.size());
            size_t j = 0;
            qint64 newPos = pos_;
            // Each existing view row is preceded by the new rows that sort before it. With view
            // rows 0 (5) and 1 (9), pos_ 1 and a new row 2 (7), the merge gives [0, 2, 1] and pos_
            // becomes 2, so the cursor stays on row 1.
            for (size_t i = 0; i <= view_.size(); ++i) {
                if (i < view_.size()) {
                    while (j < fresh.size() && less(fresh[j], view_[i])) merged.push_back(fresh[j++]);
                }
                if (qint64(i) == pos_) newPos = qint64(merged.size());
                if (i < view_.size()) merged.push_back(view_[i]);
            }
            // New rows that sort after every shown row go at the end.
            merged.insert(merged.end(), fresh.begin() + qint64(j), fresh.end());
            view_ = std::move(merged);
            if (pos_ >= 0) pos_ = newPos;
        }
    }
    // The first rows to reach an empty view put the cursor on the first of them, unless an edit or
    // a deleted current row holds the cursor's place.
    if (oldViewSize == 0 && viewSize() > 0 && editMode_ == EditMode::None && deletedCurrent_ < 0) pos_ = 0;
    else if (wasPastEnd) pos_ = viewSize();
    succeed();
    return true;
}

namespace {

// Copies a column into a wider kind, row by row. Dates become their display text, as a variant
// text in a Variant column or as UTF-8 bytes in a Text column. Any other value is boxed as the
// variant cellValue gives for it.
ColumnStore WidenedCopy(const Field& field, const ColumnStore& column, StorageKind kind) {
    ColumnStore out(kind);
    out.reserve(column.size());
    for (size_t row = 0; row < column.size(); ++row) {
        if (column.isNull(row)) {
            out.appendNull();
        } else if (column.kind() == StorageKind::DateTime) {
            const QString text = DateTimeCellText(field.type, column.intAt(row));
            if (kind == StorageKind::Variant) {
                out.appendVariant(text);
            } else {
                const QByteArray bytes = text.toUtf8();
                out.appendBytes(bytes.constData(), size_t(bytes.size()));
            }
        } else {
            out.appendVariant(Recordset::cellValue(field, column, row));
        }
    }
    return out;
}

}  // namespace

// Equal kinds stay as they are, a date with text gives Text, and any other pair, such as Int with
// Double, gives Variant.
StorageKind Recordset::CommonKind(StorageKind a, StorageKind b) {
    if (a == b) return a;
    const auto dateOrText = [](StorageKind k) { return k == StorageKind::DateTime || k == StorageKind::Text; };
    return dateOrText(a) && dateOrText(b) ? StorageKind::Text : StorageKind::Variant;
}

void Recordset::widenColumn(int field, StorageKind kind) {
    ColumnStore& column = columns_[size_t(field)];
    // A Variant column takes every kind, so it is never converted again.
    if (column.kind() == kind || column.kind() == StorageKind::Variant) return;
    // Only dates have a text of their own; anything else widens to values of any type.
    if (kind == StorageKind::Text && column.kind() != StorageKind::DateTime) kind = StorageKind::Variant;
    const Field& f = fields_[size_t(field)];
    column = WidenedCopy(f, column, kind);
    // originals_ is widened along with the column, so restoreOriginal copies between columns of
    // the same kind.
    originals_[size_t(field)] = WidenedCopy(f, originals_[size_t(field)], kind);
}

// Takes the key flags (by position, over the fields both have), the lock type, the connection
// link, the update target and stopped_ from result. Rows and fields stay as they are.
void Recordset::finishFrom(const Recordset& result) {
    for (size_t f = 0; f < fields_.size() && f < result.fields_.size(); ++f) fields_[f].keyColumn = result.fields_[f].keyColumn;
    lockType_ = result.lockType_;
    link_.link = result.link_.link;
    updateSchema_ = result.updateSchema_;
    updateTable_ = result.updateTable_;
    stopped_ = result.stopped_;
}

void Recordset::shrinkToFit() {
    for (ColumnStore& c : columns_) c.shrinkToFit();
    statuses_.shrink_to_fit();
}

// Replaces all rows with the ones given, and clears any edit, written rows and deleted cursor. The
// cursor goes to the first visible row, or to -1 when none is visible.
void Recordset::restoreRows(std::vector<RecordStatus> statuses, std::vector<ColumnStore> columns,
                            std::vector<ColumnStore> originals, std::unordered_map<size_t, size_t> originalIndex) {
    statuses_.resize(statuses.size());
    for (size_t i = 0; i < statuses.size(); ++i) statuses_[i] = uint8_t(statuses[i]);
    columns_ = std::move(columns);
    originals_ = std::move(originals);
    originalIndex_ = std::move(originalIndex);
    written_.clear();
    editMode_ = EditMode::None;
    editBuffer_.clear();
    deletedCurrent_ = -1;
    rebuildView();
    pos_ = viewSize() > 0 ? 0 : -1;
}

size_t Recordset::memoryUsage() const {
    size_t bytes = statuses_.capacity() + view_.capacity() * sizeof(uint32_t);
    for (const ColumnStore& c : columns_) bytes += c.memoryUsage();
    for (const ColumnStore& c : originals_) bytes += c.memoryUsage();
    // Entries of the original-index map are counted at a flat 32 bytes each.
    bytes += originalIndex_.size() * 32;
    return bytes;
}

// ---- cursor ----

qint64 Recordset::recordCount() const { return viewSize(); }

// While the cursor sits on a deleted row, neither bof() nor eof() is true. An empty view makes
// both true.
bool Recordset::bof() const { return deletedCurrent_ < 0 && (pos_ < 0 || viewSize() == 0); }
bool Recordset::eof() const { return deletedCurrent_ < 0 && (pos_ >= viewSize() || viewSize() == 0); }

bool Recordset::hasCurrent() const { return deletedCurrent_ >= 0 || (pos_ >= 0 && pos_ < viewSize()); }

qint64 Recordset::currentPhysical() const {
    // A deleted current row is out of the view, but it is still found through its physical index.
    if (deletedCurrent_ >= 0) return deletedCurrent_;
    if (pos_ < 0 || pos_ >= viewSize()) return -1;
    return qint64(viewAt(pos_));
}

// Every move, find, filter and sort starts here. When the pending edit cannot be stored, the move
// fails and the cursor stays where it was.
bool Recordset::finishEdit() { return editMode_ == EditMode::None || update(); }

bool Recordset::moveFirst() {
    if (!finishEdit()) return false;
    deletedCurrent_ = -1;
    pos_ = viewSize() > 0 ? 0 : -1;
    succeed();
    return true;
}

bool Recordset::moveLast() {
    if (!finishEdit()) return false;
    deletedCurrent_ = -1;
    pos_ = viewSize() - 1;
    succeed();
    return true;
}

bool Recordset::moveNext() {
    if (!finishEdit()) return false;
    if (deletedCurrent_ >= 0) {
        // Deleting took the row out of the view, so the row after it already sits at pos_.
        // Clearing the deleted state is the whole step.
        deletedCurrent_ = -1;  // the next row already sits at pos_
    } else {
        // Moving from EOF fails, but moving from BOF to the first row is allowed.
        if (pos_ >= viewSize()) return fail(Error::NoCurrentRecord, QStringLiteral("Moving past the end of the recordset"));
        ++pos_;
    }
    succeed();
    return true;
}

bool Recordset::movePrevious() {
    if (!finishEdit()) return false;
    if (deletedCurrent_ >= 0) {
        deletedCurrent_ = -1;
        --pos_;
    } else {
        if (pos_ < 0) return fail(Error::NoCurrentRecord, QStringLiteral("Moving before the start of the recordset"));
        --pos_;
    }
    succeed();
    return true;
}

bool Recordset::move(qint64 rows) {
    if (!finishEdit()) return false;
    qint64 start = pos_;
    // After a delete, pos_ already points at the next row, so forward steps count from pos_ - 1. A
    // row deleted at position 3 followed by move(1) lands on position 3.
    if (deletedCurrent_ >= 0 && rows > 0) start = pos_ - 1;
    deletedCurrent_ = -1;
    // The result is clamped to BOF (-1) or EOF (viewSize()) and never fails.
    pos_ = std::clamp(start + rows, qint64(-1), viewSize());
    succeed();
    return true;
}

qint64 Recordset::absolutePosition() const {
    if (deletedCurrent_ >= 0) return Position::Unknown;
    if (viewSize() == 0 || pos_ < 0) return Position::BOF;
    if (pos_ >= viewSize()) return Position::EOF_;
    // Positions are 1-based: pos_ 0 is position 1.
    return pos_ + 1;
}

bool Recordset::setAbsolutePosition(qint64 position) {
    // The range is checked before the pending edit is finished, so a bad position leaves the edit
    // pending.
    if (position < 1 || position > viewSize()) return fail(Error::NoCurrentRecord, QStringLiteral("No record at position %1").arg(position));
    if (!finishEdit()) return false;
    deletedCurrent_ = -1;
    pos_ = position - 1;
    succeed();
    return true;
}

// A bookmark is the physical row index. Sorting and filtering never move physical rows, so a
// bookmark survives both.
Bookmark Recordset::bookmark() const { return currentPhysical(); }

bool Recordset::setBookmark(Bookmark bookmark) {
    // A row counts when the current view shows it (an edited row stays until the next filter).
    qint64 index = -1;
    // The row must exist and also be in the current view. A row hidden by the filter gives an
    // error.
    if (bookmark >= 0 && size_t(bookmark) < statuses_.size()) {
        if (identity_) {
            index = bookmark;
        } else {
            auto it = std::find(view_.begin(), view_.end(), uint32_t(bookmark));
            if (it != view_.end()) index = qint64(it - view_.begin());
        }
    }
    if (index < 0) return fail(Error::NoCurrentRecord, QStringLiteral("The bookmark does not point to a record"));
    if (!finishEdit()) return false;
    deletedCurrent_ = -1;
    pos_ = index;
    succeed();
    return true;
}

// ---- values ----

QVariant Recordset::value(int field) const {
    if (field < 0 || field >= fieldCount()) return {};
    const qint64 row = currentPhysical();
    if (row < 0) return {};
    // A field set during the current edit shows its buffered value. Fields not set still show the
    // stored cell.
    if (editMode_ != EditMode::None && editBuffer_[size_t(field)]) return *editBuffer_[size_t(field)];
    return cellValue(fields_[size_t(field)], columns_[size_t(field)], size_t(row));
}

QVariant Recordset::value(const QString& name) const { return value(fieldIndex(name)); }

QVariant Recordset::originalValue(int field) const {
    if (field < 0 || field >= fieldCount()) return {};
    const qint64 row = currentPhysical();
    if (row < 0) return {};
    const uint8_t s = statuses_[size_t(row)];
    // New rows have no original values.
    if (s == uint8_t(RecordStatus::New)) return {};
    const qint64 o = originalIndex(size_t(row));
    // A snapshot, when there is one, holds the values from before the first change. Without one,
    // the row is unchanged and its current values are its originals.
    if (o >= 0) return cellValue(fields_[size_t(field)], originals_[size_t(field)], size_t(o));
    return cellValue(fields_[size_t(field)], columns_[size_t(field)], size_t(row));
}

RecordStatus Recordset::status() const {
    const qint64 row = currentPhysical();
    return row < 0 ? RecordStatus::Unchanged : physicalStatus(size_t(row));
}

QVariant Recordset::valueAt(qint64 index, int field) const {
    if (index < 0 || index >= viewSize() || field < 0 || field >= fieldCount()) return {};
    const size_t row = viewAt(index);
    // Buffered edits show only on the row being edited.
    if (editMode_ != EditMode::None && qint64(row) == currentPhysical() && editBuffer_[size_t(field)])
        return *editBuffer_[size_t(field)];
    return cellValue(fields_[size_t(field)], columns_[size_t(field)], row);
}

RecordStatus Recordset::statusAt(qint64 index) const {
    if (index < 0 || index >= viewSize()) return RecordStatus::Unchanged;
    return physicalStatus(viewAt(index));
}

QVariant Recordset::originalValueAt(qint64 index, int field) const {
    if (index < 0 || index >= viewSize() || field < 0 || field >= fieldCount()) return {};
    const size_t row = viewAt(index);
    if (statuses_[row] == uint8_t(RecordStatus::New)) return {};
    const qint64 o = originalIndex(row);
    if (o >= 0) return cellValue(fields_[size_t(field)], originals_[size_t(field)], size_t(o));
    return cellValue(fields_[size_t(field)], columns_[size_t(field)], row);
}

Bookmark Recordset::bookmarkAt(qint64 index) const {
    if (index < 0 || index >= viewSize()) return -1;
    return Bookmark(viewAt(index));
}

// ---- editing ----

void Recordset::snapshotOriginal(size_t row) {
    // Only the first snapshot is kept, so after several edits the originals are still the values
    // read from the source.
    if (originalIndex_.count(row)) return;
    const size_t at = originals_.empty() ? 0 : originals_[0].size();
    for (size_t f = 0; f < columns_.size(); ++f) originals_[f].appendFrom(columns_[f], row);
    originalIndex_[row] = at;
}

void Recordset::restoreOriginal(size_t row) {
    auto it = originalIndex_.find(row);
    if (it == originalIndex_.end()) return;
    for (size_t f = 0; f < columns_.size(); ++f) columns_[f].setFrom(row, originals_[f], it->second);
}

void Recordset::dropOriginal(size_t row) {
    originalIndex_.erase(row);
    if (originalIndex_.empty()) {
        // A row's place in originals_ is not reused. The columns are emptied only once no row
        // refers to them.
        for (size_t f = 0; f < originals_.size(); ++f) originals_[f] = ColumnStore(originals_[f].kind());
    }
}

bool Recordset::setValue(int field, const QVariant& value) {
    // Checks run in this order: a read-only lock, a bad field, no current row, and then a deleted
    // row.
    if (lockType_ == LockType::ReadOnly) return fail(Error::ReadOnly, QStringLiteral("The recordset is read-only"));
    if (field < 0 || field >= fieldCount()) return fail(Error::FieldNotFound, QStringLiteral("No field number %1").arg(field));
    if (deletedCurrent_ >= 0 || !hasCurrent()) return fail(Error::NoCurrentRecord, QStringLiteral("There is no current record"));
    if (status() == RecordStatus::Deleted) return fail(Error::NoCurrentRecord, QStringLiteral("The current record is deleted"));
    const Field& f = fields_[size_t(field)];
    // A field of variant type kept as text takes a value of another type as the type it is.
    if (columns_[size_t(field)].kind() == StorageKind::Text && !IsNullValue(value) && value.typeId() != QMetaType::QString &&
        StorageKindFor(f.type, f.precision, f.numericScale) == StorageKind::Variant)
        widenColumn(field, StorageKind::Variant);
    DbError error;
    // The value is converted now, so a type error shows at setValue and never later at update().
    const std::optional<QVariant> converted = convertValue(f, columns_[size_t(field)].kind(), value, &error);
    if (!converted) {
        lastError_ = error;
        return false;
    }
    // The first value set starts an edit with an empty slot for each field. Nothing is stored
    // until update().
    if (editMode_ == EditMode::None) {
        editMode_ = EditMode::InProgress;
        editBuffer_.assign(fields_.size(), std::nullopt);
    }
    editBuffer_[size_t(field)] = *converted;
    succeed();
    return true;
}

bool Recordset::setValue(const QString& name, const QVariant& value) {
    const int f = fieldIndex(name);
    if (f < 0) return fail(Error::FieldNotFound, QStringLiteral("No field named %1").arg(name));
    return setValue(f, value);
}

bool Recordset::addNew() {
    if (lockType_ == LockType::ReadOnly) return fail(Error::ReadOnly, QStringLiteral("The recordset is read-only"));
    if (fields_.empty()) return fail(Error::FieldNotFound, QStringLiteral("The recordset has no fields"));
    // A pending edit is stored first. If that fails, no row is added.
    if (!finishEdit()) return false;
    // The new row is all nulls until update() stores the buffer.
    for (ColumnStore& c : columns_) c.appendNull();
    const size_t row = statuses_.size();
    statuses_.push_back(uint8_t(RecordStatus::New));
    // The row goes to the end of the view even when a sort is set. It moves into its sorted place
    // only on the next rebuild.
    if (!identity_) view_.push_back(uint32_t(row));
    // The pending-records filter shows new rows too, so the row is always in the view.
    deletedCurrent_ = -1;
    pos_ = viewSize() - 1;
    editMode_ = EditMode::Add;
    editBuffer_.assign(fields_.size(), std::nullopt);
    succeed();
    return true;
}

// Connected means that the shared link exists and still holds a connection.
bool Recordset::isConnected() const { return link_.link && link_.link->connection; }

void Recordset::detach() { link_.link.reset(); }

void Recordset::attach(std::shared_ptr<ConnectionLink> link, const QString& schema, const QString& table) {
    link_.link = std::move(link);
    updateSchema_ = schema;
    updateTable_ = table;
}

// Builds and runs the statement for one row. change picks insert, update or delete, and buffer,
// when given, supplies the new values over the stored ones.
bool Recordset::writeRow(size_t row, RecordStatus change, const std::vector<std::optional<QVariant>>* buffer) {
    Connection* connection = isConnected() ? link_.link->connection : nullptr;
    if (!connection) return fail(Error::NotConnected, QStringLiteral("The recordset is not connected"));
    if (updateTable_.isEmpty())
        return fail(Error::NoUpdateTable, QStringLiteral("The rows do not come from a single table that can be updated"));
    // A row already written in this transaction is found by what was written.
    const qint64 o = written_.count(row) ? -1 : originalIndex(row);
    std::vector<QVariant> oldValues(fields_.size()), newValues(fields_.size());
    for (size_t f = 0; f < fields_.size(); ++f) {
        const QVariant current = cellValue(fields_[f], columns_[f], row);
        oldValues[f] = o >= 0 ? cellValue(fields_[f], originals_[f], size_t(o)) : current;
        newValues[f] = buffer && (*buffer)[f] ? *(*buffer)[f] : current;
    }
    const std::optional<RowWrite> w =
        BuildRowWrite(change, updateSchema_, updateTable_, fields_, oldValues, newValues, connection->identifierQuote());
    // No statement means that nothing differs, which counts as success.
    if (!w) return true;  // nothing changed
    if (!w->error.isEmpty()) return fail(Error::NoUpdateTable, w->error);
    std::vector<Parameter> parameters = w->parameters;
    long long rows = -1;
    // Only the first error the connection reports is kept.
    if (!connection->execute(w->sql, parameters, &rows)) {
        const std::vector<DbError>& errors = connection->errors();
        lastError_ = errors.empty() ? DbError{Error::Generic, kSource, QStringLiteral("Writing the row failed"), {}, 0}
                                    : errors.front();
        return false;
    }
    // Rows unknown (-1): the driver does not tell, and the statement touches one row at most.
    if (!w->expectOneRow || rows < 0 || rows == 1) return true;
    // More than one row changed is an error, and the caller has to roll the transaction back.
    if (rows > 1)
        return fail(Error::RowNotUnique, QStringLiteral("%1 rows in %2 were changed instead of one: roll back the transaction")
                                             .arg(rows)
                                             .arg(updateTable_));
    // Nothing was changed: the row is gone, or it has twins.
    RecordsetOptions options;
    options.parameters = w->countParameters;
    // A count query tells a row that is gone (0) from one with twins (more than 1). When the count
    // cannot be read, the connection's errors are cleared and a plain "not written" error is
    // given.
    const std::unique_ptr<Recordset> counted = connection->openRecordset(w->countSql, options);
    if (!counted || counted->fieldCount() == 0 || counted->eof()) {
        connection->clearErrors();
        return fail(Error::RowChanged, QStringLiteral("The row was not written to %1: it was not found alone there, so "
                                                      "nothing was changed")
                                           .arg(updateTable_));
    }
    const qint64 matching = counted->value(0).toLongLong();
    if (matching > 1)
        return fail(Error::RowNotUnique, QStringLiteral("%1 rows in %2 match this row, so nothing was changed: an edit from the "
                                                        "grid must touch exactly one row")
                                             .arg(matching)
                                             .arg(updateTable_));
    return fail(Error::RowChanged, QStringLiteral("The row was not found in %1: it was changed or deleted since it was read")
                                       .arg(updateTable_));
}

bool Recordset::update() {
    if (editMode_ == EditMode::None) {
        succeed();
        return true;
    }
    const qint64 rowIndex = currentPhysical();
    if (rowIndex < 0) return fail(Error::NoCurrentRecord, QStringLiteral("There is no current record"));
    const size_t row = size_t(rowIndex);
    const bool adding = editMode_ == EditMode::Add;
    // A new row always counts as changed. For an existing row, the loop stops at the first
    // buffered value that differs from the stored one.
    bool changed = adding;
    for (size_t f = 0; f < fields_.size() && !changed; ++f) {
        if (!editBuffer_[f]) continue;
        const QVariant current = cellValue(fields_[f], columns_[f], row);
        const QVariant& next = *editBuffer_[f];
        changed = !SameValue(current, next);
    }
    // Optimistic and pessimistic locks on a connected recordset write each row at once. Other lock
    // types keep the change for updateBatch().
    const bool immediate = isConnected() && (lockType_ == LockType::Optimistic || lockType_ == LockType::Pessimistic);
    if (immediate && changed) {
        // A new row inserted earlier in this transaction is updated from then on.
        const bool insert = (adding || statuses_[row] == uint8_t(RecordStatus::New)) && !written_.count(row);
        // A failed write returns with the edit still pending, so the caller can correct it or call
        // cancelUpdate().
        if (!writeRow(row, insert ? RecordStatus::New : RecordStatus::Modified, &editBuffer_))
            return false;  // still editing: fix or cancel
    }
    // The snapshot is taken before the stored cells are overwritten, and only when the row was
    // Unchanged until now.
    if (changed && !adding && statuses_[row] == uint8_t(RecordStatus::Unchanged)) snapshotOriginal(row);
    for (size_t f = 0; f < fields_.size(); ++f) {
        if (!editBuffer_[f]) continue;
        DbError error;
        // The buffer was converted at setValue, so this can fail only when the column's kind has
        // changed since then.
        if (!storeCell(fields_[f], columns_[f], row, *editBuffer_[f], &error)) {
            lastError_ = error;
            return false;
        }
    }
    if (changed && statuses_[row] == uint8_t(RecordStatus::Unchanged)) statuses_[row] = uint8_t(RecordStatus::Modified);
    // Rows written at once are tracked until the transaction ends (see transactionEnded).
    if (immediate && changed) written_.insert(row);
    editMode_ = EditMode::None;
    editBuffer_.clear();
    succeed();
    return true;
}

bool Recordset::cancelUpdate() {
    // Cancelling an added row marks it Removed and puts the cursor on the last row. Its cells stay
    // in the columns.
    if (editMode_ == EditMode::Add) {
        const qint64 row = currentPhysical();
        if (row >= 0) {
            statuses_[size_t(row)] = Removed;
            removeFromView(size_t(row));
        }
        pos_ = viewSize() > 0 ? viewSize() - 1 : -1;
    }
    editMode_ = EditMode::None;
    editBuffer_.clear();
    succeed();
    return true;
}

bool Recordset::deleteRecord() {
    if (lockType_ == LockType::ReadOnly) return fail(Error::ReadOnly, QStringLiteral("The recordset is read-only"));
    // Deleting a row that is being added just cancels the addition.
    if (editMode_ == EditMode::Add) return cancelUpdate();
    if (deletedCurrent_ >= 0 || !hasCurrent()) return fail(Error::NoCurrentRecord, QStringLiteral("There is no current record"));
    editMode_ = EditMode::None;
    editBuffer_.clear();
    const size_t row = size_t(currentPhysical());
    const uint8_t s = statuses_[row];
    if (s == uint8_t(RecordStatus::Deleted)) return fail(Error::NoCurrentRecord, QStringLiteral("The current record is already deleted"));
    const bool immediate = isConnected() && (lockType_ == LockType::Optimistic || lockType_ == LockType::Pessimistic);
    // A new row that has never been written is simply dropped.
    if (s == uint8_t(RecordStatus::New) && !immediate) {
        statuses_[row] = Removed;  // it never reached the source
    } else if (immediate) {
        // When writing at once, a delete statement is sent only for a row that exists on the
        // source: an old row, or a new one already inserted.
        const bool onSource = s != uint8_t(RecordStatus::New) || written_.count(row);
        if (onSource && !writeRow(row, RecordStatus::Deleted, nullptr)) return false;
        // A row inserted and deleted in the same transaction disappears entirely.
        if (s == uint8_t(RecordStatus::New)) {
            statuses_[row] = Removed;  // inserted and deleted in the same transaction
            dropOriginal(row);
            written_.erase(row);
        } else {
            snapshotOriginal(row);
            statuses_[row] = uint8_t(RecordStatus::Deleted);
            written_.insert(row);
        }
    } else {
        snapshotOriginal(row);
        statuses_[row] = uint8_t(RecordStatus::Deleted);
    }
    // In the pending-records filter, a deleted row stays visible as Deleted. Otherwise it leaves
    // the view and the cursor remembers it through deletedCurrent_.
    if (statuses_[row] == Removed || filter_.kind != Filter::Kind::PendingRecords) {
        removeFromView(row);
        deletedCurrent_ = qint64(row);
    }
    succeed();
    return true;
}

bool Recordset::hasPendingChanges() const {
    if (editMode_ != EditMode::None) return true;
    for (uint8_t s : statuses_)
        if (s != uint8_t(RecordStatus::Unchanged) && s != Removed) return true;
    return false;
}

// Writes every pending row not yet written at once. It goes on after a failure, returns the first
// error, and rows that fail keep their status so they can be tried again.
bool Recordset::updateBatch() {
    if (!finishEdit()) return false;
    if (!isConnected()) return fail(Error::NotConnected, QStringLiteral("The recordset is not connected"));
    const Bookmark keep = bookmark();
    DbError firstError;
    bool allWritten = true;
    for (size_t row = 0; row < statuses_.size(); ++row) {
        const uint8_t s = statuses_[row];
        if (s == uint8_t(RecordStatus::Unchanged) || s == Removed || written_.count(row)) continue;
        if (!writeRow(row, RecordStatus(s), nullptr)) {
            if (allWritten) firstError = lastError_;
            allWritten = false;
            continue;
        }
        // A row written as a delete becomes Removed, and any other written row becomes Unchanged.
        statuses_[row] = s == uint8_t(RecordStatus::Deleted) ? uint8_t(Removed) : uint8_t(RecordStatus::Unchanged);
        dropOriginal(row);
    }
    rebuildView();
    deletedCurrent_ = -1;
    // The cursor goes back to the row it was on when that row is still visible, and otherwise to
    // the first row.
    if (keep < 0 || !setBookmark(keep)) pos_ = viewSize() > 0 ? 0 : -1;
    if (!allWritten) {
        lastError_ = firstError;
        return false;
    }
    succeed();
    return true;
}

// Undoes every pending change without touching the source: New rows become Removed, and Modified
// and Deleted rows get their snapshot back.
void Recordset::cancelBatch() {
    editMode_ = EditMode::None;
    editBuffer_.clear();
    for (size_t row = 0; row < statuses_.size(); ++row) {
        const uint8_t s = statuses_[row];
        if (s == uint8_t(RecordStatus::New)) {
            statuses_[row] = Removed;
        } else if (s == uint8_t(RecordStatus::Modified) || s == uint8_t(RecordStatus::Deleted)) {
            restoreOriginal(row);
            statuses_[row] = uint8_t(RecordStatus::Unchanged);
        }
    }
    originalIndex_.clear();
    written_.clear();
    for (size_t f = 0; f < originals_.size(); ++f) originals_[f] = ColumnStore(originals_[f].kind());
    deletedCurrent_ = -1;
    rebuildView();
    pos_ = viewSize() > 0 ? 0 : -1;
    succeed();
}

// Marks every change as done without writing anything, as though the source now held the current
// values.
void Recordset::acceptChanges() {
    // A pending edit is stored first. Its result is not checked.
    finishEdit();
    const Bookmark keep = bookmark();
    for (uint8_t& s : statuses_) {
        if (s == uint8_t(RecordStatus::Deleted))
            s = Removed;
        else if (s != Removed)
            s = uint8_t(RecordStatus::Unchanged);
    }
    originalIndex_.clear();
    written_.clear();
    for (size_t f = 0; f < originals_.size(); ++f) originals_[f] = ColumnStore(originals_[f].kind());
    deletedCurrent_ = -1;
    rebuildView();
    if (keep < 0 || !setBookmark(keep)) pos_ = viewSize() > 0 ? 0 : -1;
    succeed();
}

void Recordset::transactionEnded(TransactionEnd end) {
    // A commit makes the rows written at once final.
    if (end == TransactionEnd::Committed) return acceptWrittenRows();
    // The table holds their values before editing again: the next write finds them by those.
    written_.clear();
}

// Marks as final only the rows written at once during the committed transaction. Rows waiting for
// a batch keep their status and their snapshots.
void Recordset::acceptWrittenRows() {
    if (written_.empty()) return;
    // When the cursor is on a deleted row it has no bookmark to keep, so it goes to the first row.
    const Bookmark keep = deletedCurrent_ >= 0 ? -1 : bookmark();
    for (size_t row : written_) {
        uint8_t& s = statuses_[row];
        if (s == uint8_t(RecordStatus::Deleted))
            s = Removed;
        else if (s != Removed)
            s = uint8_t(RecordStatus::Unchanged);
        dropOriginal(row);
    }
    written_.clear();
    deletedCurrent_ = -1;
    rebuildView();
    if (keep < 0 || !setBookmark(keep)) pos_ = viewSize() > 0 ? 0 : -1;
}

// ---- find, filter, sort ----

bool Recordset::find(const QString& text, qint64 skipRecords, SearchDirection direction) {
    QString error;
    // The criteria is parsed before the pending edit is finished, so a bad text leaves both the
    // edit and the cursor as they were.
    const std::optional<Criteria> criteria = Criteria::parse(text, [this](const QString& n) { return fieldIndex(n); }, &error);
    if (!criteria) return fail(Error::BadCriteria, error);
    if (!finishEdit()) return false;
    const bool forward = direction == SearchDirection::Forward;
    const qint64 n = viewSize();
    qint64 start;
    // After a delete, pos_ already holds the next row, so a backward search starts one above it.
    if (deletedCurrent_ >= 0)
        start = forward ? pos_ : pos_ - 1;
    else if (pos_ < 0)
        start = forward ? 0 : -1;
    else if (pos_ >= n)
        start = forward ? n : n - 1;
    else
        start = pos_;
    deletedCurrent_ = -1;
    // skipRecords moves the start along the search direction. A forward search from position 2
    // that skips 1 starts at 3.
    start += forward ? skipRecords : -skipRecords;
    for (qint64 i = start; forward ? i < n : i >= 0; forward ? ++i : --i) {
        // A start outside the view, such as -1 going forward, is passed over until the scan
        // reaches a real row.
        if (i < 0 || i >= n) continue;
        const size_t row = viewAt(i);
        if (criteria->matches([&](int f) { return criteriaValue(f, row); })) {
            pos_ = i;
            succeed();
            return true;
        }
    }
    // No match leaves the cursor at EOF going forward or at BOF going backward. The result is
    // false, but no error is recorded.
    pos_ = forward ? n : -1;
    succeed();
    return false;
}

bool Recordset::setFilter(const Filter& filter) {
    std::optional<Criteria> criteria;
    Filter effective = filter;
    // Criteria of only blanks means no filter.
    if (filter.kind == Filter::Kind::Criteria && filter.criteria.trimmed().isEmpty()) effective = Filter{};
    if (effective.kind == Filter::Kind::Criteria) {
        QString error;
        criteria = Criteria::parse(effective.criteria, [this](const QString& n) { return fieldIndex(n); }, &error);
        if (!criteria) return fail(Error::BadCriteria, error);
    }
    if (!finishEdit()) return false;
    filter_ = effective;
    criteria_ = std::move(criteria);
    deletedCurrent_ = -1;
    rebuildView();
    // Every filter change puts the cursor on the first visible row.
    pos_ = viewSize() > 0 ? 0 : -1;
    succeed();
    return true;
}

bool Recordset::setFilter(const QString& criteria) {
    // The text form sets criteria, or clears the filter when the text is blank.
    return setFilter(Filter{criteria.trimmed().isEmpty() ? Filter::Kind::None : Filter::Kind::Criteria, criteria});
}

// Splits a sort text at the commas that stand outside [brackets]: "[NVL(A,0)] DESC, B".
static QStringList sortParts(const QString& sort) {
    QStringList parts;
    QString current;
    bool bracket = false;
    for (QChar c : sort) {
        // Brackets do not nest, so the first ']' ends the bracketed part.
        if (c == u'[') bracket = true;
        else if (c == u']') bracket = false;
        if (c == u',' && !bracket) {
            parts.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.append(current);
    return parts;
}

bool Recordset::setSort(const QString& sort) {
    std::vector<std::pair<int, bool>> keys;
    for (QString part : sortParts(sort)) {
        part = part.trimmed();
        if (part.isEmpty()) continue;
        bool descending = false;
        // The direction must follow a space, so a field whose name ends in "DESC" stays a field.
        // "A DESC" sorts A descending.
        if (part.endsWith(QStringLiteral(" DESC"), Qt::CaseInsensitive)) {
            descending = true;
            part.chop(5);
        } else if (part.endsWith(QStringLiteral(" ASC"), Qt::CaseInsensitive)) {
            part.chop(4);
        }
        part = part.trimmed();
        // The brackets are taken off, so "[NVL(A,0)]" looks up a field named NVL(A,0).
        if (part.startsWith(u'[') && part.endsWith(u']')) part = part.mid(1, part.size() - 2);
        const int f = fieldIndex(part);
        // An unknown field fails before any change is made, so the old sort stays.
        if (f < 0) return fail(Error::FieldNotFound, QStringLiteral("Cannot sort by %1: there is no such field").arg(part));
        keys.emplace_back(f, descending);
    }
    if (!finishEdit()) return false;
    // Sorting keeps the current record (a grid stays on its row); without one it goes first.
    const Bookmark keep = deletedCurrent_ >= 0 ? -1 : bookmark();
    sortKeys_ = std::move(keys);
    sortText_ = sort.trimmed();
    deletedCurrent_ = -1;
    rebuildView();
    // The sort keeps the current record when it is still visible, and otherwise goes to the first
    // row.
    if (keep < 0 || !setBookmark(keep)) pos_ = viewSize() > 0 ? 0 : -1;
    succeed();
    return true;
}

}  // namespace db
