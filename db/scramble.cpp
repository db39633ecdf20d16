#include "db/scramble.h"
#include "foundation/encoding.h"
#include <QList>
#include <QRandomGenerator>
#include <cmath>

namespace {
// Any values serve while Scramble and Unscramble agree; (32 * kMul) ^ kLenMask fits a byte.
constexpr int kMul = 7;
constexpr int kLenMask = 0x5A;
constexpr int kStartMask = 0xC3;
constexpr int kOldStartMask = 0x9;
constexpr int kRecord = 67;
constexpr int kOldRecord = 31;

std::function<double()>& randomSource() {
    static std::function<double()> source;
    return source;
}

double random01() {
    if (randomSource()) return randomSource()();
    return QRandomGenerator::global()->generateDouble();
}

QString hex2(int byte) { return QStringLiteral("%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

// -1 when the two characters at i are not a hexadecimal byte.
int hexByte(const QString& s, qsizetype i) {
    if (i + 2 > s.size()) return -1;
    bool ok = false;
    const int v = s.mid(i, 2).toInt(&ok, 16);
    return ok ? v : -1;
}

// Characters as 8-bit codes of the old code page; what it cannot hold becomes "?".
int charCode(QChar c) {
    const ushort u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (int b = 0x80; b < 0xA0; ++b) {
        const QString decoded = DecodeWindows1252(QByteArray(1, static_cast<char>(b)));
        if (decoded[0] == c) return b;
    }
    return '?';
}

QString fromCodes(const QList<int>& codes) {
    QByteArray bytes;
    for (int c : codes) bytes.append(static_cast<char>(c));
    return DecodeWindows1252(bytes);
}

// Reads n (from the first byte pair) and then n character codes of a record.
QString readRecord(const QString& record, int multiplier) {
    const int first = hexByte(record, 0);
    if (first < 0) return {};
    const int n = static_cast<int>(std::lround(static_cast<double>(first ^ kLenMask) / multiplier));
    QList<int> codes;
    for (int i = 0; i < n; ++i) {
        const int code = hexByte(record, 2 + 2 * i);
        if (code < 0) break;
        codes.append(code);
    }
    return fromCodes(codes);
}

// Position p_1 = s, p_(i+1) = ((s + p_i) mod m) + 1, all 1-based.
QString unpermute(const QString& text, int start, int modulus) {
    QString record(modulus, QLatin1Char(' '));
    int p = start;
    for (int i = 0; i < modulus; ++i) {
        if (p < 1 || p > text.size()) return {};
        record[i] = text[p - 1];
        p = ((start + p) % modulus) + 1;
    }
    return record;
}
}  // namespace

void SetScrambleRandom(std::function<double()> random) { randomSource() = std::move(random); }

QString Scramble(const QString& text) {
    const QString clear = text.left(32);
    const int n = static_cast<int>(clear.size());
    QString record = hex2((n * kMul) ^ kLenMask);
    for (int i = 0; i < 32; ++i)
        record += hex2(i < n ? charCode(clear[i]) : static_cast<int>(std::lround(random01() * 255)) & 0xFF);
    record += QLatin1Char('7');
    // Nearest integer with halves to even, from 34 to 50.
    const int start = static_cast<int>(std::nearbyint(random01() * kRecord / 4.0 + kRecord / 2.0));
    QString out(kRecord, QLatin1Char(' '));
    int p = start;
    for (int i = 0; i < kRecord; ++i) {
        out[p - 1] = record[i];
        p = ((p + start) % kRecord) + 1;
    }
    return hex2(start ^ kStartMask) + out;
}

QString Unscramble(const QString& text) {
    if (text.isEmpty()) return {};
    if (text.size() == 33) {
        bool ok = false;
        const int digit = text.left(1).toInt(&ok, 16);
        if (!ok) return {};
        const int start = (digit ^ kOldStartMask) + 8;
        const QString body = text.mid(1);
        QString record = unpermute(body, start, kOldRecord);
        if (record.isEmpty()) return {};
        record += body[kOldRecord];
        return readRecord(record, 16);
    }
    const int startByte = hexByte(text, 0);
    if (startByte < 0) return {};
    const int start = startByte ^ kStartMask;
    const QString body = text.mid(2);
    if (body.size() < kRecord || start < 1 || start > kRecord) return {};
    return readRecord(unpermute(body, start, kRecord), kMul);
}

namespace {
constexpr int kPiece = 32;           // characters Scramble keeps
constexpr int kScrambledPiece = 69;  // length of one scrambled piece
}  // namespace

QString ScrambleText(const QString& text) {
    if (text.size() <= kPiece) return Scramble(text);
    QString out;
    for (qsizetype at = 0; at < text.size(); at += kPiece) out += Scramble(text.mid(at, kPiece));
    return out;
}

QString UnscrambleText(const QString& scrambled) {
    if (scrambled.size() <= kScrambledPiece || scrambled.size() % kScrambledPiece != 0) return Unscramble(scrambled);
    QString out;
    for (qsizetype at = 0; at < scrambled.size(); at += kScrambledPiece) out += Unscramble(scrambled.mid(at, kScrambledPiece));
    return out;
}
