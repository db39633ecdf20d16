#include "db/values.h"
#include "db/field_types.h"
#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <cstring>

namespace db {

namespace {

template <typename Char>
bool DecimalText(const Char* p, qsizetype n) {
    qsizetype i = 0;
    if (i < n && (p[i] == '-' || p[i] == '+')) ++i;
    bool digit = false, point = false;
    for (; i < n; ++i) {
        if (p[i] >= '0' && p[i] <= '9') {
            digit = true;
        } else if (p[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// The parts of a decimal text: sign, whole digits without leading zeros, fraction digits
// without trailing zeros.
struct DecimalParts {
    bool negative = false;
    QByteArrayView whole;
    QByteArrayView fraction;
};

DecimalParts Split(QByteArrayView t) {
    DecimalParts d;
    if (!t.isEmpty() && (t.front() == '-' || t.front() == '+')) {
        d.negative = t.front() == '-';
        t = t.sliced(1);
    }
    const qsizetype point = t.indexOf('.');
    QByteArrayView whole = point < 0 ? t : t.first(point);
    QByteArrayView fraction = point < 0 ? QByteArrayView() : t.sliced(point + 1);
    while (!whole.isEmpty() && whole.front() == '0') whole = whole.sliced(1);
    while (!fraction.isEmpty() && fraction.back() == '0') fraction.chop(1);
    d.whole = whole;
    d.fraction = fraction;
    if (whole.isEmpty() && fraction.isEmpty()) d.negative = false;  // -0 is 0
    return d;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int CompareMagnitude(const DecimalParts& a, const DecimalParts& b) {
    if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -1 : 1;
    if (const int c = std::memcmp(a.whole.data(), b.whole.data(), size_t(a.whole.size()))) return Sign(c);
    const qsizetype n = std::min(a.fraction.size(), b.fraction.size());
    if (const int c = n ? std::memcmp(a.fraction.data(), b.fraction.data(), size_t(n)) : 0) return Sign(c);
    return a.fraction.size() == b.fraction.size() ? 0 : (a.fraction.size() < b.fraction.size() ? -1 : 1);
}

template <typename T>
int Three(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

// An integer against a double, exactly (a double beyond 2^53 is not rounded to the integer).
int CompareIntDouble(qint64 i, double d) {
    if (std::isnan(d)) return 1;
    if (d >= 9223372036854775808.0) return -1;
    if (d < -9223372036854775808.0) return 1;
    const double whole = std::trunc(d);
    const qint64 w = qint64(whole);
    if (i != w) return i < w ? -1 : 1;
    const double fraction = d - whole;
    return fraction > 0 ? -1 : (fraction < 0 ? 1 : 0);
}

int CompareDoubles(double a, double b) {
    // NaN sorts first among numbers and equals itself: a total order for sorting.
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    return Three(a, b);
}

bool IsIntegerValue(int type) {
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::Bool ||
           type == QMetaType::Short || type == QMetaType::UShort || type == QMetaType::Char || type == QMetaType::SChar ||
           type == QMetaType::UChar || type == QMetaType::Long;
}

enum Rank { RankNull, RankNumber, RankDate, RankTime, RankText, RankBytes, RankOther };

Rank RankOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return RankNull;
    const int t = v.typeId();
    if (IsIntegerValue(t) || t == QMetaType::ULongLong || t == QMetaType::ULong || t == QMetaType::Double ||
        t == QMetaType::Float)
        return RankNumber;
    if (t == QMetaType::QDate || t == QMetaType::QDateTime) return RankDate;
    if (t == QMetaType::QTime) return RankTime;
    if (t == QMetaType::QString) return RankText;
    if (t == QMetaType::QByteArray) return RankBytes;
    return RankOther;
}

int CompareNumbers(const QVariant& a, const QVariant& b) {
    const int ta = a.typeId(), tb = b.typeId();
    const bool ia = IsIntegerValue(ta), ib = IsIntegerValue(tb);
    const bool ua = ta == QMetaType::ULongLong || ta == QMetaType::ULong;
    const bool ub = tb == QMetaType::ULongLong || tb == QMetaType::ULong;
    if (ua || ub) {
        // Unsigned beyond the signed range: larger than any signed integer.
        const bool bigA = ua && a.toULongLong() > quint64(INT64_MAX), bigB = ub && b.toULongLong() > quint64(INT64_MAX);
        if (bigA || bigB) {
            if (bigA && bigB) return Three(a.toULongLong(), b.toULongLong());
            const QVariant& other = bigA ? b : a;
            const int sign = bigA ? 1 : -1;
            if (other.typeId() == QMetaType::Double || other.typeId() == QMetaType::Float)
                return sign * -CompareDoubles(other.toDouble(), double(bigA ? a.toULongLong() : b.toULongLong()));
            return sign;
        }
    }
    const bool intA = ia || ua, intB = ib || ub;
    if (intA && intB) return Three(a.toLongLong(), b.toLongLong());
    if (intA) return CompareIntDouble(a.toLongLong(), b.toDouble());
    if (intB) return -CompareIntDouble(b.toLongLong(), a.toDouble());
    return CompareDoubles(a.toDouble(), b.toDouble());
}

}  // namespace

bool IsDecimalText(QByteArrayView text) { return DecimalText(text.data(), text.size()); }

bool IsDecimalText(QStringView text) { return DecimalText(text.utf16(), text.size()); }

int CompareDecimalText(QByteArrayView a, QByteArrayView b) {
    const DecimalParts x = Split(a), y = Split(b);
    if (x.negative != y.negative) return x.negative ? -1 : 1;
    const int c = CompareMagnitude(x, y);
    return x.negative ? -c : c;
}

QString ExactNumberText(double value) {
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    const double m = std::fabs(value);
    if (m == 0) return QStringLiteral("0");
    if (m >= 1e-6 && m < 1e21) return QString::number(value, 'f', QLocale::FloatingPointShortest);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString DecimalTextOf(double value) {
    if (!std::isfinite(value)) return {};
    if (value == 0) return QStringLiteral("0");
    // The shortest digits and their exponent, then the point put in place.
    const QString e = QString::number(std::fabs(value), 'e', QLocale::FloatingPointShortest);
    const qsizetype at = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(at);
    digits.remove(QLatin1Char('.'));
    const int exponent = e.mid(at + 1).toInt();
    QString text;
    if (exponent < 0) {
        text = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else if (exponent + 1 >= digits.size()) {
        text = digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
    } else {
        text = digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
    }
    return value < 0 ? QLatin1Char('-') + text : text;
}

QString ExactNumberText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    const int t = value.typeId();
    if (t == QMetaType::Bool) return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (IsIntegerValue(t)) return QString::number(value.toLongLong());
    if (t == QMetaType::ULongLong || t == QMetaType::ULong) return QString::number(value.toULongLong());
    if (t == QMetaType::Double || t == QMetaType::Float) return ExactNumberText(value.toDouble());
    if (t == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (IsDecimalText(QStringView(text))) return text;
    }
    return {};
}

QString DateTimeCellText(int type, int64_t value) {
    int64_t day = value / kMicrosPerDay, micros = value % kMicrosPerDay;
    if (micros < 0) {
        micros += kMicrosPerDay;
        --day;
    }
    const QString date = QDate::fromJulianDay(day).toString(QStringLiteral("yyyy-MM-dd"));
    if (type == Type::DBDate) return date;
    const int64_t seconds = micros / 1000000, fraction = micros % 1000000;
    QString time = QStringLiteral("%1:%2:%3")
                       .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                       .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (fraction % 1000 == 0 && fraction != 0) time += QStringLiteral(".%1").arg(fraction / 1000, 3, 10, QLatin1Char('0'));
    else if (fraction != 0) time += QStringLiteral(".%1").arg(fraction, 6, 10, QLatin1Char('0'));
    return type == Type::DBTime ? time : date + QLatin1Char(' ') + time;
}

bool IsNumberValue(const QVariant& value) { return RankOf(value) == RankNumber; }

int CompareValues(const QVariant& a, const QVariant& b) {
    const Rank ra = RankOf(a), rb = RankOf(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
    case RankNull: return 0;
    case RankNumber: return CompareNumbers(a, b);
    case RankDate: {
        const QDateTime x = a.typeId() == QMetaType::QDate ? a.toDate().startOfDay() : a.toDateTime();
        const QDateTime y = b.typeId() == QMetaType::QDate ? b.toDate().startOfDay() : b.toDateTime();
        return Three(x, y);
    }
    case RankTime: return Three(a.toTime(), b.toTime());
    case RankText: {
        const QString x = a.toString(), y = b.toString();
        const int c = x.compare(y, Qt::CaseInsensitive);
        return Sign(c);
    }
    case RankBytes: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        const qsizetype n = std::min(x.size(), y.size());
        if (const int c = n ? std::memcmp(x.constData(), y.constData(), size_t(n)) : 0) return Sign(c);
        return Three(x.size(), y.size());
    }
    case RankOther: return Sign(a.toString().compare(b.toString(), Qt::CaseInsensitive));
    }
    return 0;
}

}  // namespace db
