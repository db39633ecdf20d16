#include "foundation/encoding.h"

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five undefined codes, kept as C1 controls.
const char16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
}  // namespace

bool IsValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) { ++i; continue; }
        int len;
        char32_t cp;
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

QString DecodeWindows1252(const QByteArray& bytes) {
    QString out;
    out.resize(bytes.size());
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        char16_t u = c;
        if (c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80] != 0) u = kCp1252High[c - 0x80];
        d[i] = QChar(u);
    }
    return out;
}

QString DecodeText(const QByteArray& bytes) {
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    if (IsValidUtf8(body)) return QString::fromUtf8(body);
    return DecodeWindows1252(body);
}

QByteArray EncodeText(const QString& text) { return text.toUtf8(); }

namespace {
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

bool IsUndefinedIn1252(unsigned char c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

// Control bytes no text file holds: all but tab, LF, FF and CR.
bool IsForeignControl(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || c == 0x7F;
}

QString Hex(unsigned char c) { return QStringLiteral("0x") + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0')); }

// Windows-1252 of a character; -1 when the code page has none.
int To1252(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    // The undefined codes decode to themselves, so they go back as they came.
    if (u <= 0xFF) return IsUndefinedIn1252(static_cast<unsigned char>(u)) ? int(u) : -1;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u) return 0x80 + i;
    return -1;
}

bool Encode1252(const QString& text, QByteArray& out) {
    out.resize(text.size());
    char* d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = To1252(text[i].unicode());
        if (b < 0) return false;
        d[i] = static_cast<char>(b);
    }
    return true;
}
}  // namespace

DecodedText DecodeTextFile(const QByteArray& bytes, LineEnds noLineEnds) {
    DecodedText out;
    const bool bom = bytes.startsWith(kUtf8Bom);
    const QByteArray body = bom ? bytes.mid(kUtf8Bom.size()) : bytes;
    const auto* p = reinterpret_cast<const unsigned char*>(body.constData());
    const qsizetype base = bom ? kUtf8Bom.size() : 0;
    bool crLf = false;
    bool lf = false;
    unsigned char high = 0;  // any byte past ASCII sets its top bit
    for (qsizetype i = 0; i < body.size(); ++i) {
        const unsigned char c = p[i];
        // Most bytes are printable: one test for them.
        if (c >= 0x20 && c != 0x7F) {
            high |= c;
        } else if (c == '\n') {
            if (i > 0 && p[i - 1] == '\r') crLf = true;
            else lf = true;
        } else if (IsForeignControl(c)) {
            out.notTextReason = (c == 0 ? QStringLiteral("it holds a NUL byte at offset %1")
                                        : QStringLiteral("it holds the control byte ") + Hex(c) + QStringLiteral(" at offset %1"))
                                    .arg(base + i);
            return out;
        }
    }
    // Plain ASCII is UTF-8 without checking it.
    if (high < 0x80 || IsValidUtf8(body)) {
        out.format.encoding = bom ? TextEncoding::Utf8WithBom : TextEncoding::Utf8;
        out.text = high < 0x80 ? QString::fromLatin1(body) : QString::fromUtf8(body);
    } else {
        for (qsizetype i = 0; i < body.size(); ++i) {
            if (IsUndefinedIn1252(p[i])) {
                out.notTextReason = QStringLiteral("it is neither UTF-8 nor Windows-1252 text (byte %1 at offset %2)")
                                        .arg(Hex(p[i]))
                                        .arg(base + i);
                return out;
            }
        }
        out.format.encoding = TextEncoding::Windows1252;
        out.text = DecodeWindows1252(body);
    }
    out.format.lineEnds = crLf ? LineEnds::CrLf : lf ? LineEnds::Lf : noLineEnds;
    out.isText = true;
    return out;
}

QByteArray EncodeTextFile(const QString& text, const TextFormat& format, TextFormat* written) {
    QString laid = text;
    if (format.lineEnds == LineEnds::Lf) {
        laid.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    } else {
        // Bare LFs get their CR; a text already in CR LF form (the editors' own) is not copied.
        const QChar* d = text.constData();
        qsizetype bare = 0;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (d[i] == QLatin1Char('\n') && (i == 0 || d[i - 1] != QLatin1Char('\r'))) ++bare;
        if (bare > 0) {
            laid = QString(text.size() + bare, Qt::Uninitialized);
            QChar* out = laid.data();
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (d[i] == QLatin1Char('\n') && (i == 0 || d[i - 1] != QLatin1Char('\r'))) *out++ = QLatin1Char('\r');
                *out++ = d[i];
            }
        }
    }
    TextFormat used = format;
    QByteArray bytes;
    if (format.encoding != TextEncoding::Windows1252 || !Encode1252(laid, bytes)) {
        if (used.encoding == TextEncoding::Windows1252) used.encoding = TextEncoding::Utf8;
        bytes = laid.toUtf8();
        if (used.encoding == TextEncoding::Utf8WithBom) bytes.prepend(kUtf8Bom);
    }
    if (written) *written = used;
    return bytes;
}
