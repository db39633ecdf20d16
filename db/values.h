#pragma once
// Rules for values that do not sit in a column of their own kind: exact decimal text, the
// text of a double that reads back the same, and one total order over values of any type.
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <cstdint>

namespace db {

// A plain decimal number: an optional sign, digits with at most one period, at least one digit
// (no blanks, no exponent). The form exact numerics keep when a double cannot hold them.
bool IsDecimalText(QByteArrayView text);
bool IsDecimalText(QStringView text);
// Compares two decimal texts by value ("1.50" equals "1.5", "-0" equals "0").
int CompareDecimalText(QByteArrayView a, QByteArrayView b);

// The shortest text that reads back as the same double, with a period whatever the locale:
// plain digits for ordinary magnitudes (1234567890123456, 0.1), exponent form only for the very
// large or small (1e+300). Infinity and NaN as "inf", "-inf", "nan".
QString ExactNumberText(double value);
// A finite double as plain decimal text (no exponent) with the fewest digits that read back the
// same: 1e-7 is "0.0000001". Empty for infinity and NaN.
QString DecimalTextOf(double value);
// A number's text with every digit: integers as integers, doubles as ExactNumberText, decimal
// text as it is. Empty when the value is not a number.
QString ExactNumberText(const QVariant& value);

// A date, time or date and time (a DateTime cell of the field type) as text: "YYYY-MM-DD",
// "HH:MM:SS", "YYYY-MM-DD HH:MM:SS", with ".fff" or ".ffffff" when there is a fraction.
QString DateTimeCellText(int type, int64_t value);

// One order over values of any type, as mixed columns sort: null, then numbers (integers and
// doubles compared exactly, booleans as 0 and 1), then dates and times, then text (without
// regard to case), then binary. Equal values compare 0, whatever their types.
int CompareValues(const QVariant& a, const QVariant& b);
bool IsNumberValue(const QVariant& value);

// A value that holds nothing: not set, or a null of any type.
inline bool IsNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }
// Both null, or both not null and equal as QVariants (a write-back's "unchanged").
inline bool SameValue(const QVariant& a, const QVariant& b) {
    const bool na = IsNullValue(a), nb = IsNullValue(b);
    return na || nb ? na == nb : a == b;
}

}  // namespace db
