#pragma once
// Text files are written as UTF-8; files that are not valid UTF-8 were made on the old
// platform's ANSI code page and are read as Windows-1252.
#include <QByteArray>
#include <QString>

QString DecodeText(const QByteArray& bytes);
QByteArray EncodeText(const QString& text);
bool IsValidUtf8(const QByteArray& bytes);
QString DecodeWindows1252(const QByteArray& bytes);

// How a text file the user brings (a script, a document) is laid out, so that writing it back
// keeps what it was.
enum class TextEncoding { Utf8, Utf8WithBom, Windows1252 };
enum class LineEnds { CrLf, Lf };
struct TextFormat {
    TextEncoding encoding = TextEncoding::Utf8;
    LineEnds lineEnds = LineEnds::CrLf;
    bool operator==(const TextFormat&) const = default;
};

// The one decision on a file's bytes: text or not, in which encoding, with which line ends.
// Text has no NUL and no control byte but tab, CR, LF and FF, and is UTF-8 or else
// Windows-1252 without the five codes that code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D). Line ends: CR LF when any line ends so, else LF when any does; bytes without
// either take noLineEnds. Pure ASCII counts as UTF-8.
struct DecodedText {
    bool isText = false;
    QString notTextReason;  // when not text: what gave it away, as "it holds a NUL byte at offset 16"
    QString text;           // when text: decoded, line ends as in the bytes, without a BOM
    TextFormat format;
};
DecodedText DecodeTextFile(const QByteArray& bytes, LineEnds noLineEnds);

// The text in a file's format: CR LF becomes LF for an LF file, a bare LF becomes CR LF for a
// CR LF one, then the encoding (a BOM in front when the file had one). A character that
// Windows-1252 cannot hold makes the whole text UTF-8: the encoding changes, nothing is lost.
// written (when given) gets the format the bytes are in.
QByteArray EncodeTextFile(const QString& text, const TextFormat& format, TextFormat* written = nullptr);
