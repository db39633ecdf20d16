// Values outside a column of their own kind: the order mixed columns sort by, decimal text
// compared by value, and numbers written with every digit.
#include "db/values.h"
#include "db/field_types.h"
#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace db;

// The array is the expected order, and the double loop checks every pair both ways and each value
// against itself, so CompareValues must return exactly -1, 0 or 1. Booleans sort as 0 and 1 among
// the numbers: false falls between -9007199254740992.0 and 0.5, and true between 0.5 and 2. Near
// 2^53 (9007199254740992) and 2^63, converting the integer to a double would make the neighbouring
// pair equal. Those pairs pass only if integers and doubles are compared exactly.
TEST(Values, MixedValuesHaveOneTotalOrder) {
    // Each value is less than every value after it.
    const QVariant ascending[] = {
        QVariant(),
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::infinity(),
        qlonglong(-9007199254740993LL),
        -9007199254740992.0,
        false,
        0.5,
        true,
        qlonglong(2),
        9007199254740992.0,
        qlonglong(9007199254740993LL),
        qlonglong(std::numeric_limits<qint64>::max()),
        9223372036854775808.0,
        QDate(2024, 1, 2),
        QDateTime(QDate(2024, 1, 2), QTime(10, 30)),
        QTime(10, 30),
        QStringLiteral("A"),
        QStringLiteral("b"),
        QByteArray("\x00", 1),
        QByteArray("\x00\x01", 2),
    };
    const int n = int(std::size(ascending));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // The expected result is the sign of i - j. For example, i = 3 and j = 5 expects -1,
            // never some other negative number.
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(CompareValues(ascending[i], ascending[j]), expected) << i << " against " << j;
        }
    }
    // Equal values of different types are equal; text without regard to case.
    EXPECT_EQ(CompareValues(qlonglong(2), 2.0), 0);
    EXPECT_EQ(CompareValues(true, qlonglong(1)), 0);
    // A date equals the same day's midnight, yet sorts before that day at 10:30 in the list above.
    EXPECT_EQ(CompareValues(QDate(2024, 1, 2), QDateTime(QDate(2024, 1, 2), QTime(0, 0))), 0);
    // The case folding has to reach beyond ASCII, so ñ and Ñ match.
    EXPECT_EQ(CompareValues(QStringLiteral("Año"), QStringLiteral("aÑO")), 0);
}

TEST(Values, DecimalTextComparesByValue) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.50", "1.5", 0},
        {"-0", "0.000", 0},
        {"007", "7", 0},
        {".5", "0.5", 0},
        {"+2", "2", 0},
        {"12345678901234567890.1234567891", "12345678901234567890.123456789", 1},
        {"99", "100", -1},
        {"-100", "-99", -1},
        {"-0.0000000001", "0", -1},
        {"9.9", "10", -1},
    };
    // Each pair is checked in both directions, so a 0 case must be 0 both ways. The long pair
    // differs only in its 30th significant digit, which is past what a double holds, so it cannot
    // be compared through a double.
    for (const auto& c : cases) {
        EXPECT_EQ(CompareDecimalText(c.a, c.b), c.order) << c.a << " " << c.b;
        EXPECT_EQ(CompareDecimalText(c.b, c.a), -c.order) << c.b << " " << c.a;
    }
    // A leading sign is accepted, and so is a point with digits on one side only. Exponents,
    // spaces, commas, hex and a second point are rejected.
    for (const char* good : {"1", "-1.5", ".5", "5.", "+0.25"}) EXPECT_TRUE(IsDecimalText(QByteArrayView(good))) << good;
    for (const char* bad : {"", "-", ".", "1e5", "1.2.3", " 1", "1,5", "0x10", "abc"})
        EXPECT_FALSE(IsDecimalText(QByteArrayView(bad))) << bad;
}

TEST(Values, NumbersAreWrittenWithEveryDigit) {
    const struct {
        QVariant value;
        const char* exact;    // ExactNumberText
        const char* decimal;  // DecimalTextOf, for doubles
    } cases[] = {
        {1234567890123456.0, "1234567890123456", "1234567890123456"},
        {qlonglong(9007199254740993LL), "9007199254740993", nullptr},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
        {-2.5, "-2.5", "-2.5"},
        {1e20, "100000000000000000000", "100000000000000000000"},
        {1e-7, "1e-07", "0.0000001"},
        {1.5e300, "1.5e+300", nullptr},
        {QStringLiteral("12345678901234567890.1234567890"), "12345678901234567890.1234567890", nullptr},
        {QStringLiteral("abc"), "", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExactNumberText(c.value), QString::fromLatin1(c.exact)) << c.exact;
        // Only doubles are given a decimal form. Each one must read back to the identical double.
        if (c.decimal) {
            const QString text = DecimalTextOf(c.value.toDouble());
            EXPECT_EQ(text, QString::fromLatin1(c.decimal));
            EXPECT_EQ(text.toDouble(), c.value.toDouble()) << "reads back the same";
        }
    }
    // 1.5e300 is 15 × 10^299, so its text is "15" followed by 299 zeros: 301 characters, where
    // ExactNumberText gave "1.5e+300".
    const QString huge = DecimalTextOf(1.5e300);
    EXPECT_EQ(huge.size(), 301);
    EXPECT_TRUE(huge.startsWith(QStringLiteral("15000")));
    EXPECT_EQ(huge.toDouble(), 1.5e300);
}

TEST(Values, DateCellsAsTheTextTheyAreStoredIn) {
    // Cells hold microseconds. A date is its Julian day times kMicrosPerDay, and 10:30:05 is 37805
    // s, or 37,805,000,000 µs.
    const int64_t day = QDate(2024, 1, 2).toJulianDay() * kMicrosPerDay;
    const int64_t time = (int64_t(10) * 3600 + 30 * 60 + 5) * 1000000;
    EXPECT_EQ(DateTimeCellText(Type::DBDate, day), QStringLiteral("2024-01-02"));
    EXPECT_EQ(DateTimeCellText(Type::DBTimeStamp, day + time), QStringLiteral("2024-01-02 10:30:05"));
    // 250000 µs is written as ".250", while 1 µs below needs all six digits. No fraction is
    // written when it is zero.
    EXPECT_EQ(DateTimeCellText(Type::DBTimeStamp, day + time + 250000), QStringLiteral("2024-01-02 10:30:05.250"));
    EXPECT_EQ(DateTimeCellText(Type::DBTime, time + 1), QStringLiteral("10:30:05.000001"));
}
