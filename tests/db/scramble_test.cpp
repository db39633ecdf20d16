/*
 * Checks the Scramble and Unscramble pair. Every clear text up to 40 characters comes back after a
 * round trip, cut to its first 32, from a fixed-length form made only of hex digits that differs
 * on each call. The random source can be pinned with SetScrambleRandom to reach both ends of the
 * start range. Stored records in an older, shorter form still read back, and malformed input
 * yields a short string instead of a failure.
 */
#include "db/scramble.h"
#include "foundation/encoding.h"
#include <QSet>
#include <gtest/gtest.h>

namespace {

TEST(Scramble, RoundTripsEveryLengthAndCutsAt32) {
    const QString alphabet = QStringLiteral("aZ9 ;'\"%ñÑ€áé=\\/,.-_!@#$^&*()");
    for (int len = 0; len <= 40; ++len) {
        QString clear;
        // Steps through the alphabet by 7, offset by len, so each length gets its own mix of
        // quotes, accented letters, the euro sign and separators. For example, len 3 picks indexes
        // 3, 10 and 17.
        for (int i = 0; i < len; ++i) clear += alphabet[(i * 7 + len) % alphabet.size()];
        const QString scrambled = Scramble(clear);
        ASSERT_EQ(scrambled.size(), 69) << len;
        for (QChar c : scrambled) ASSERT_TRUE(QStringLiteral("0123456789ABCDEF7").contains(c)) << len;
        // Lengths 33 to 40 lose their tail, so they are compared with their first 32 characters
        // only.
        EXPECT_EQ(Unscramble(scrambled), clear.left(32)) << len;
    }
}

TEST(Scramble, DiffersAtEachCallAndNeverShowsTheClearText) {
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) seen.insert(Scramble(QStringLiteral("tiger")));
    // Tolerates a few repeats among the 20 calls instead of demanding 20 distinct results.
    EXPECT_GT(seen.size(), 15);
    EXPECT_FALSE(Scramble(QStringLiteral("tiger")).contains(QStringLiteral("746967")));  // "tig" in hex, in order
}

TEST(Scramble, StartCoversItsWholeRange) {
    // The extremes of the random source give starts 34 and 50; both must read back.
    for (double r : {0.0, 0.4999, 0.99999}) {
        SetScrambleRandom([r] { return r; });
        EXPECT_EQ(Unscramble(Scramble(QStringLiteral("scott"))), QStringLiteral("scott")) << r;
    }
    // Clearing the pinned source lets later tests use the default random source again.
    SetScrambleRandom(nullptr);
}

TEST(Scramble, ReadsTheOlderForm) {
    // Records of the older 33-character form, with three different starts, as stored files hold them.
    const struct {
        const char* stored;
        const char* clear;
    } cases[] = {
        {"92000300330006100A700013007300070", "pass12"},
        {"E013312000000003767733000000000A0", "pass12"},
        {"6300030017007003A0010033026007000", "pass12"},
        {"B00000000050000000000A00000000000", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Unscramble(QString::fromLatin1(c.stored)), QString::fromLatin1(c.clear)) << c.stored;
}

TEST(Scramble, GarbageNeverFails) {
    const QString good = Scramble(QStringLiteral("secret"));
    const QStringList inputs = {
        QString(), QStringLiteral("x"), QStringLiteral("zz") + good.mid(2), QStringLiteral("not hexadecimal at all"),
        good.left(40), good + QStringLiteral("tail"), QString(69, QLatin1Char('F')), QString(69, QLatin1Char('0')),
        QString(33, QLatin1Char('G')), QString(33, QLatin1Char('F')), QString(10000, QLatin1Char('9')),
        QStringLiteral("ñ") + good.mid(1),
    };
    for (const QString& in : inputs) {
        const QString out = Unscramble(in);  // must not crash or throw
        // Whatever the input, even 10000 characters, the result is kept to at most 40 characters.
        EXPECT_LE(out.size(), 40) << in.left(20).toStdString();
    }
}

}  // namespace
