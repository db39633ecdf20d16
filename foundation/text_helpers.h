#pragma once
// File names, whole-file text and the consuming string routines: each Take* returns the next
// piece and shortens the variable it was given, so callers loop until the text is empty.
#include "foundation/encoding.h"
#include <QString>
#include <QStringList>

// The line end of the files the program writes and of the texts it builds.
inline const QString kCrLf = QStringLiteral("\r\n");
// The line that separates the statements of a SQL window or script.
inline const QString kStatementSeparator = QStringLiteral("--*--");

// Text files: UTF-8 out; read as UTF-8, or Windows-1252 when not valid UTF-8. A missing or
// empty file reads as empty text and success. Failures are reported with CheckFileError and
// return false. The last path handed to either is remembered for that report.
inline constexpr qint64 kMaxTextFileBytes = 512LL * 1024 * 1024;
bool ReadTextFile(const QString& path, QString& text);
// Writes exactly the text (no line break added), atomically.
bool WriteTextFile(const QString& path, const QString& text);
QString LastFilePath();

// Files the user brings (scripts, documents opened into a window), read and written back in
// kind. A file that is not text reads successfully with notTextReason set and an empty text:
// the caller refuses it in its own words and never writes over it. Read failures are
// reported as ReadTextFile reports them and return false.
struct TextDocument {
    QString text;  // line ends as in the file
    TextFormat format;
    QString notTextReason;
    bool isText() const { return notTextReason.isEmpty(); }
};
bool ReadTextDocument(const QString& path, TextDocument& document, LineEnds noLineEnds);
// Writes the text in the given format, atomically. written: as EncodeTextFile.
bool WriteTextDocument(const QString& path, const QString& text, const TextFormat& format,
                       TextFormat* written = nullptr);
// Writes the text over the file at path in that file's format; a missing or empty file gets
// UTF-8 and noLineEnds. A file that is not text is left as it is: reported, false.
bool WriteTextDocumentInKind(const QString& path, const QString& text, LineEnds noLineEnds);

// Paths: "/" joins; stored names with "\" are accepted, so both split.
// Returns the file name (after the last "/", "\" or ":") and leaves the folder in path,
// without its trailing separator unless the folder is a root ("/", "C:\").
QString SplitPath(QString& path);
QString FolderOf(const QString& path);
// The file name without folder and without what follows its last ".".
QString FileTitle(const QString& path);
// What follows a "." among the last four characters: extensions of up to three characters.
QString FileExtension(const QString& name);
// folder + the hundredths of a second since midnight + suffix.
QString TempFileName(const QString& folder, const QString& suffix);

// Separators and list items are compared without regard to case.
// The text before the first separator; path keeps what follows it (empty when none).
QString TakeUntil(QString& text, const QString& separator);
// The text after the last separator, leaving what precedes it; "" and unchanged when none.
QString TakeAfter(QString& text, const QString& separator);
QString TakeItem(QString& text);
// The next blank-separated word, or a "double-quoted" one without its quotes.
QString TakeWord(QString& text);
// The next token separated by blanks, ";" or ","; a 'quoted' token keeps its quotes.
QString NextToken(QString& text);
QString ListItem(int n, const QString& list);
// Position from 0 in a comma-separated list; 0 also when absent.
int ListPosition(const QString& text, const QString& list);
QString JoinComma(const QString& a, const QString& b);
QString JoinBlank(const QString& a, const QString& b);
QString JoinCaption(const QString& base, const QString& name);
QString Capitalize(const QString& text);
// Each single quote doubled, so that the text can stand inside a '...' SQL literal.
QString DoubleSingleQuotes(QString text);
// Equal words without regard to case ("table" and "TABLE").
inline bool SameText(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }
// text.indexOf(word, from, Qt::CaseInsensitive) and text.lastIndexOf(word, -1,
// Qt::CaseInsensitive) for an ASCII word: an ASCII text is compared without folding
// each character (statements are searched so at every run); any other text goes to Qt.
qsizetype IndexOfCaseless(const QString& text, QLatin1String word, qsizetype from = 0);
qsizetype LastIndexOfCaseless(const QString& text, QLatin1String word);
// Replaces in place only when find and by have the same length; otherwise shows a box and
// returns false.
bool ReplaceSameLength(QString& text, const QString& find, const QString& by);

template <typename T> T Min(T a, T b) { return b < a ? b : a; }
template <typename T> T Max(T a, T b) { return a < b ? b : a; }
template <typename T> T Clamp(T value, T low, T high) { return value < low ? low : (value > high ? high : value); }
inline void Increment(int& v) { ++v; }
inline void Decrement(int& v) { --v; }
// The low 16 bits of a 32-bit value as a signed 16-bit number.
short LowWord(int value);
