#include "foundation/text_helpers.h"
#include "foundation/dialogs.h"
#include "foundation/encoding.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/safe_save.h"
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {
// The old runtime's numbers, so reports read as they always did.
constexpr int kPathFileAccessError = 75;
constexpr int kDeviceIoError = 57;

QString& LastPath() {
    static QString path;
    return path;
}

// Reported as the rest of the program reports file trouble: pending error, then the file box.
bool FileFailure(int number, const QString& source, const QString& description) {
    SetPendingError({number, source, description});
    CheckFileError();
    return false;
}

bool IsSlash(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

bool IsRootFolder(const QString& folder) {
    if (folder.size() == 1) return IsSlash(folder[0]);
    return folder.size() == 3 && folder[0].isLetter() && folder[1] == QLatin1Char(':') && IsSlash(folder[2]);
}

bool IsTokenSeparator(QChar c) { return c.isSpace() || c == QLatin1Char(';') || c == QLatin1Char(','); }
}  // namespace

QString LastFilePath() { return LastPath(); }

namespace {
// The bytes of a whole file: empty for a missing or empty one. False (reported) on failure.
bool ReadFileBytes(const QString& path, const QString& source, QByteArray& bytes) {
    LastPath() = path;
    bytes.clear();
    const QFileInfo info(path);
    if (!info.exists()) return true;
    if (info.isDir()) return FileFailure(kPathFileAccessError, source, QString::fromLocal8Bit(std::strerror(EISDIR)));
    if (info.size() == 0) return true;
    if (info.size() > kMaxTextFileBytes)
        return FileFailure(kPathFileAccessError, source,
                           QStringLiteral("File too large to read (%1 bytes; the limit is 512 MB)").arg(info.size()));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return FileFailure(kPathFileAccessError, source, file.errorString());
    // One more byte than the limit tells a file that grew past it since the size check.
    bytes = file.read(kMaxTextFileBytes + 1);
    if (file.error() != QFileDevice::NoError) return FileFailure(kDeviceIoError, source, file.errorString());
    if (bytes.size() > kMaxTextFileBytes)
        return FileFailure(kPathFileAccessError, source, QStringLiteral("File too large to read (over 512 MB)"));
    return true;
}

bool WriteFileBytes(const QString& path, const QString& source, const QByteArray& bytes) {
    LastPath() = path;
    QString reason;
    if (!SaveFileSafely(path, bytes, &reason))
        return FileFailure(kDeviceIoError, source, reason + QStringLiteral(" (the file keeps its previous content)"));
    return true;
}
}  // namespace

bool ReadTextFile(const QString& path, QString& text) {
    text.clear();
    QByteArray bytes;
    if (!ReadFileBytes(path, QStringLiteral("ReadTextFile"), bytes)) return false;
    if (!bytes.isEmpty()) text = DecodeText(bytes);
    return true;
}

bool WriteTextFile(const QString& path, const QString& text) {
    return WriteFileBytes(path, QStringLiteral("WriteTextFile"), EncodeText(text));
}

bool ReadTextDocument(const QString& path, TextDocument& document, LineEnds noLineEnds) {
    document = TextDocument{};
    document.format.lineEnds = noLineEnds;
    QByteArray bytes;
    if (!ReadFileBytes(path, QStringLiteral("ReadTextFile"), bytes)) return false;
    DecodedText decoded = DecodeTextFile(bytes, noLineEnds);
    if (!decoded.isText) {
        document.notTextReason = decoded.notTextReason;
        return true;
    }
    document.text = std::move(decoded.text);
    document.format = decoded.format;
    return true;
}

bool WriteTextDocument(const QString& path, const QString& text, const TextFormat& format, TextFormat* written) {
    return WriteFileBytes(path, QStringLiteral("WriteTextFile"), EncodeTextFile(text, format, written));
}

bool WriteTextDocumentInKind(const QString& path, const QString& text, LineEnds noLineEnds) {
    TextDocument existing;
    if (!ReadTextDocument(path, existing, noLineEnds)) return false;
    if (!existing.isText())
        return FileFailure(kPathFileAccessError, QStringLiteral("WriteTextFile"),
                           QStringLiteral("Not a text file (") + existing.notTextReason +
                               QStringLiteral("): it was left as it is"));
    return WriteTextDocument(path, text, existing.format);
}

QString SplitPath(QString& path) {
    qsizetype at = path.size() - 1;
    while (at >= 0 && !IsSlash(path[at]) && path[at] != QLatin1Char(':')) --at;
    const QString name = path.mid(at + 1);
    QString folder = path.left(at + 1);
    if (!folder.isEmpty() && IsSlash(folder.back()) && !IsRootFolder(folder)) folder.chop(1);
    path = folder;
    return name;
}

QString FolderOf(const QString& path) {
    QString folder = path;
    SplitPath(folder);
    return folder;
}

QString FileTitle(const QString& path) {
    QString folder = path;
    const QString name = SplitPath(folder);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString FileExtension(const QString& name) {
    const QString tail = name.right(4);
    const qsizetype dot = tail.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : tail.mid(dot + 1);
}

QString TempFileName(const QString& folder, const QString& suffix) {
    const int hundredths = QTime::currentTime().msecsSinceStartOfDay() / 10;
    return PathJoin(folder, QString::number(hundredths) + suffix);
}

QString TakeUntil(QString& text, const QString& separator) {
    // An empty separator counts as absent, so a caller looping until the text is empty ends.
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator, 0, Qt::CaseInsensitive);
    if (at < 0) {
        QString all = text;
        text.clear();
        return all;
    }
    const QString before = text.left(at);
    text = text.mid(at + separator.size());
    return before;
}

QString TakeAfter(QString& text, const QString& separator) {
    // The last occurrence, so "a.b.txt" gives "txt".
    const qsizetype at = separator.isEmpty() ? -1 : text.lastIndexOf(separator, -1, Qt::CaseInsensitive);
    if (at < 0) return {};
    const QString after = text.mid(at + separator.size());
    text = text.left(at);
    return after;
}

QString TakeItem(QString& text) { return TakeUntil(text, QStringLiteral(",")).trimmed(); }

QString TakeWord(QString& text) {
    text = text.trimmed();
    QString word;
    if (text.startsWith(QLatin1Char('"'))) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), 1);
        word = close < 0 ? text.mid(1) : text.mid(1, close - 1);
        text = close < 0 ? QString() : text.mid(close + 1).trimmed();
        return word;
    }
    qsizetype end = 0;
    while (end < text.size() && !text[end].isSpace()) ++end;
    word = text.left(end);
    text = text.mid(end).trimmed();
    return word;
}

QString NextToken(QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && IsTokenSeparator(text[i])) ++i;
    const qsizetype start = i;
    if (i < n && text[i] == QLatin1Char('\'')) {
        const qsizetype close = text.indexOf(QLatin1Char('\''), i + 1);
        i = close < 0 ? n : close + 1;
    } else {
        while (i < n && !IsTokenSeparator(text[i])) ++i;
    }
    const QString token = text.mid(start, i - start);
    while (i < n && IsTokenSeparator(text[i])) ++i;
    text = text.mid(i);
    return token;
}

QString ListItem(int n, const QString& list) {
    const QStringList items = list.split(QLatin1Char(','));
    if (n < 0 || n >= items.size()) return {};
    return items[n].trimmed();
}

int ListPosition(const QString& text, const QString& list) {
    const QString wanted = text.trimmed();
    const QStringList items = list.split(QLatin1Char(','));
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].trimmed().compare(wanted, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return 0;
}

QString JoinComma(const QString& a, const QString& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return a + QStringLiteral(", ") + b;
}

QString JoinBlank(const QString& a, const QString& b) {
    return (a.trimmed() + QLatin1Char(' ') + b.trimmed()).trimmed();
}

QString JoinCaption(const QString& base, const QString& name) {
    return name.isEmpty() ? base : base + QStringLiteral(" - ") + name;
}

QString Capitalize(const QString& text) { return text.left(1).toUpper() + text.mid(1).toLower(); }

QString DoubleSingleQuotes(QString text) { return text.replace(QLatin1Char('\''), QStringLiteral("''")); }

namespace {
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool AsciiWord(QLatin1String word) {
    if (word.isEmpty()) return false;
    for (const char c : word)
        if (uchar(c) >= 0x80) return false;
    return true;
}

// 1 when the word is at i, 0 when it is not, -1 when a character on the way is not ASCII: it
// might fold to one of the word's letters ("\u017f" to "s"), and Qt decides. Folding keeps
// lengths, so every place a match may start is looked at.
int AsciiMatchAt(const char16_t* d, qsizetype i, QLatin1String word) {
    const char* w = word.data();
    for (qsizetype k = 0; k < word.size(); ++k) {
        const char16_t c = d[i + k];
        if (c >= 0x80) return -1;
        if (AsciiLower(c) != AsciiLower(char16_t(uchar(w[k])))) return 0;
    }
    return 1;
}
}  // namespace

qsizetype IndexOfCaseless(const QString& text, QLatin1String word, qsizetype from) {
    if (from < 0 || !AsciiWord(word)) return text.indexOf(word, from, Qt::CaseInsensitive);
    const char16_t* d = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t first = AsciiLower(char16_t(uchar(word.data()[0])));
    const char16_t firstUpper = first >= u'a' && first <= u'z' ? char16_t(first - 32) : first;
    const qsizetype last = text.size() - word.size();
    for (qsizetype i = from; i <= last; ++i) {
        const char16_t c = d[i];
        if (c != first && c != firstUpper) {
            if (c >= 0x80) return text.indexOf(word, from, Qt::CaseInsensitive);
            continue;
        }
        const int match = AsciiMatchAt(d, i, word);
        if (match > 0) return i;
        if (match < 0) return text.indexOf(word, from, Qt::CaseInsensitive);
    }
    return -1;
}

qsizetype LastIndexOfCaseless(const QString& text, QLatin1String word) {
    if (!AsciiWord(word)) return text.lastIndexOf(word, -1, Qt::CaseInsensitive);
    const char16_t* d = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = text.size() - word.size(); i >= 0; --i) {
        const int match = AsciiMatchAt(d, i, word);
        if (match > 0) return i;
        if (match < 0) return text.lastIndexOf(word, -1, Qt::CaseInsensitive);
    }
    return -1;
}

bool ReplaceSameLength(QString& text, const QString& find, const QString& by) {
    if (find.size() != by.size()) {
        // The false answer tells the caller; a box that cannot be shown is dropped.
        IgnoringFailure([] {
            CurrentDialogs().message(QStringLiteral("ReplaceChar"), QStringLiteral("Error"), MsgIcon::None,
                                     MsgButtons::Ok);
        });
        return false;
    }
    if (!find.isEmpty()) text.replace(find, by, Qt::CaseInsensitive);
    return true;
}

short LowWord(int value) {
    return static_cast<short>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu));
}
