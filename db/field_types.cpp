/*
 * Sorts the numeric field type codes into families (integer, floating, date, text, binary, long)
 * and picks from a code, precision and scale how a column keeps its values in memory.
 * StorageKindFor tries the families in a fixed order, so an exact numeric is decided before the
 * floating test, which also lists those types, could send it to Double.
 */
#include "db/field_types.h"

namespace db {

bool IsIntegerType(int type) {
    switch (type) {
    case Type::SmallInt:
    case Type::Integer:
    case Type::Boolean:
    case Type::TinyInt:
    case Type::UnsignedTinyInt:
    case Type::UnsignedSmallInt:
    case Type::UnsignedInt:
    case Type::BigInt:
    case Type::UnsignedBigInt: return true;
    default: return false;
    }
}

bool IsFloatingType(int type) {
    switch (type) {
    case Type::Single:
    case Type::Double:
    case Type::Currency:
    case Type::Decimal:
    case Type::Numeric:
    case Type::VarNumeric: return true;
    default: return false;
    }
}

bool IsDateType(int type) {
    switch (type) {
    case Type::Date:
    case Type::FileTime:
    case Type::DBDate:
    case Type::DBTime:
    case Type::DBTimeStamp: return true;
    default: return false;
    }
}

bool IsTextType(int type) {
    switch (type) {
    case Type::BSTR:
    case Type::Guid:
    case Type::Char:
    case Type::WChar:
    case Type::VarChar:
    case Type::LongVarChar:
    case Type::VarWChar:
    case Type::LongVarWChar: return true;
    default: return false;
    }
}

bool IsBinaryType(int type) {
    return type == Type::Binary || type == Type::VarBinary || type == Type::LongVarBinary;
}

bool IsLongType(int type) {
    return type == Type::LongVarChar || type == Type::LongVarWChar || type == Type::LongVarBinary;
}

// Worked cases for exact numerics: precision 10, scale 0 gives Int; precision 12, scale 2 gives
// Double; precision 16, scale 2 or precision 0 (unknown) gives Decimal. Booleans count as integers
// and become Int.
StorageKind StorageKindFor(int type, int precision, int numericScale) {
    if (IsIntegerType(type)) return StorageKind::Int;
    if (type == Type::Decimal || type == Type::Numeric || type == Type::VarNumeric) {
        // Whole numbers that fit 64 bits stay integers and what a double holds exactly (15
        // digits) a double; the rest, or an unknown precision, keep their decimal text.
        if (numericScale == 0 && precision > 0 && precision <= 18) return StorageKind::Int;
        return precision > 0 && precision <= 15 ? StorageKind::Double : StorageKind::Decimal;
    }
    if (IsFloatingType(type)) return StorageKind::Double;
    if (IsDateType(type)) return StorageKind::DateTime;
    if (IsBinaryType(type)) return StorageKind::Bytes;
    // Codes in no family end here as Text; Guid and every text code land here as well.
    if (type == Type::Variant || type == Type::Empty) return StorageKind::Variant;
    return StorageKind::Text;
}

}  // namespace db
