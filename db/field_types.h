#pragma once
// Field type codes. The rules of the rest of the program (literals, totals, paste conversion)
// are written against these numeric codes, so fields carry them as plain ints.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstdint>

namespace db {

namespace Type {
enum : int {
    Empty = 0,
    SmallInt = 2,
    Integer = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    BSTR = 8,
    Boolean = 11,
    Variant = 12,
    Decimal = 14,
    TinyInt = 16,
    UnsignedTinyInt = 17,
    UnsignedSmallInt = 18,
    UnsignedInt = 19,
    BigInt = 20,
    UnsignedBigInt = 21,
    FileTime = 64,
    Guid = 72,
    Binary = 128,
    Char = 129,
    WChar = 130,
    Numeric = 131,
    DBDate = 133,
    DBTime = 134,
    DBTimeStamp = 135,
    VarNumeric = 139,
    VarChar = 200,
    LongVarChar = 201,
    VarWChar = 202,
    LongVarWChar = 203,
    VarBinary = 204,
    LongVarBinary = 205,
};
}  // namespace Type

// How a column keeps its values in memory (and in .rst.dat files).
enum class StorageKind : uint8_t {
    Int = 1,       // integers, booleans, exact numerics without a fraction up to 18 digits
    Double = 2,    // floating numerics, currency, exact numerics of up to 15 digits
    DateTime = 3,  // microseconds: julian day * 86400e6 + time of day (dates and times too)
    Text = 4,      // UTF-8
    Bytes = 5,     // binary
    Variant = 6,   // anything: fields of variant type, and columns whose values are of mixed types
    Decimal = 7,   // exact numerics a double cannot hold, as their decimal text (ASCII)
};

StorageKind StorageKindFor(int type, int precision, int numericScale);
// Kinds whose cells are bytes in the column's arena.
inline bool IsByteKind(StorageKind kind) {
    return kind == StorageKind::Text || kind == StorageKind::Bytes || kind == StorageKind::Decimal;
}

bool IsIntegerType(int type);
bool IsFloatingType(int type);  // single, double, currency, decimal, numeric, varnumeric
bool IsDateType(int type);      // date, filetime, dbdate, dbtime, dbtimestamp
bool IsTextType(int type);
bool IsBinaryType(int type);
bool IsLongType(int type);      // long text and long binary: never compared in WHERE clauses

// Dates and times as StorageKind::DateTime keeps them.
constexpr int64_t kMicrosPerDay = int64_t(86400) * 1000000;
inline int64_t EncodeDateTime(const QDate& date, const QTime& time, int extraMicros = 0) {
    const int64_t day = date.isValid() ? date.toJulianDay() : 0;
    const int64_t ms = time.isValid() ? time.msecsSinceStartOfDay() : 0;
    return day * kMicrosPerDay + ms * 1000 + extraMicros;
}
inline QDate DecodeDate(int64_t value) { return QDate::fromJulianDay(value / kMicrosPerDay); }
inline QTime DecodeTime(int64_t value) { return QTime::fromMSecsSinceStartOfDay(int((value % kMicrosPerDay) / 1000)); }
inline QDateTime DecodeDateTime(int64_t value) { return QDateTime(DecodeDate(value), DecodeTime(value)); }

}  // namespace db
