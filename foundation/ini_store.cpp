#include "foundation/ini_store.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/safe_save.h"
#include "foundation/encoding.h"
#include "foundation/ini_document.h"
#include "foundation/ini_line.h"
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>

namespace {
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// What identifies one version of a file on disk: a file replaced by rename (as our writes do)
// gets another inode, one rewritten in place another size or nanosecond time stamp. Only two
// in-place writes of the same size within one clock tick of the file system (a few ms) would
// go unseen: rare enough for settings files, and IniForgetCache covers tests.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

struct CachedFile {
    FileStamp stamp;
    IniDocument doc;
    bool bom = false;
    bool tooLarge = false;
    bool pending = false;   // changed inside an IniWriteBatch, not yet written
    mode_t forcedMode = 0;  // mode every rewrite gives the file (0: keep the old one)
};

std::mutex cacheMutex;
// By the path as given; every use checks the disk first, so two spellings of one path stay
// correct. Entries live until IniForgetCache: settings files are few and small.
QHash<QString, std::shared_ptr<CachedFile>> cache;
QString currentIniFile;
int batchDepth = 0;

bool statRegularFile(const QString& path, struct stat* st) {
    if (path.isEmpty()) return false;
    return ::stat(QFile::encodeName(path).constData(), st) == 0 && S_ISREG(st->st_mode);
}

// The parsed copy of the file as it is now on disk; null when it is missing or unreadable
// (*exists then tells which).
std::shared_ptr<CachedFile> loadLocked(const QString& path, bool* exists = nullptr) {
    const auto it = cache.constFind(path);
    if (it != cache.constEnd() && (*it)->pending) return *it;  // our edits, about to be written
    struct stat st {};
    const bool found = statRegularFile(path, &st);
    if (exists) *exists = found;
    if (!found) {
        cache.remove(path);
        return nullptr;
    }
    if (it != cache.constEnd() && (*it)->stamp == FileStamp::of(st)) return *it;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || ::fstat(file.handle(), &st) != 0) {
        cache.remove(path);
        return nullptr;
    }
    auto loaded = std::make_shared<CachedFile>();
    loaded->stamp = FileStamp::of(st);
    loaded->tooLarge = st.st_size > kIniMaxFileSize;
    if (!loaded->tooLarge) {
        const QByteArray bytes = file.read(kIniMaxFileSize + 1);
        loaded->bom = bytes.startsWith(kUtf8Bom);
        loaded->doc = IniDocument::parse(DecodeText(bytes));
    }
    cache.insert(path, loaded);
    return loaded;
}

// Mode: forcedMode when given, else the old file's bits, else what a new file gets under the umask.
bool saveAtomically(const QString& path, const CachedFile& content, QString* reason) {
    QByteArray bytes = EncodeText(content.doc.serialize());
    if (content.bom) bytes.prepend(kUtf8Bom);
    return SaveFileSafely(path, bytes, reason, content.forcedMode);
}

// Files that could not be written, told to the user once the store's lock is released (the
// box runs an event loop that may read settings).
QStringList& failedWrites() {
    static QStringList failed;
    return failed;
}

void reportFailedWrites() {
    // A box belongs to the window thread: a failure met elsewhere waits for its next write.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) return;
    QStringList failed;
    {
        const std::lock_guard lock(cacheMutex);
        failed.swap(failedWrites());
    }
    for (const QString& text : failed) CurrentDialogs().message(QString(), text, MsgIcon::Critical);
}

// Writes the copy to its file. A file that cannot be written keeps its old content; the copy
// is then dropped so the next read sees the disk again.
void writeLocked(const QString& path, const std::shared_ptr<CachedFile>& target) {
    target->pending = false;
    struct stat st {};
    QString reason;
    if (!saveAtomically(path, *target, &reason)) {
        cache.remove(path);
        const QString text = QStringLiteral("Settings could not be saved to %1: %2.\nThe file keeps its previous content.")
                                 .arg(path, reason);
        if (!failedWrites().contains(text)) failedWrites().append(text);
        return;
    }
    if (!statRegularFile(path, &st)) {
        cache.remove(path);
        return;
    }
    target->stamp = FileStamp::of(st);
    cache.insert(path, target);
}

// A file left alone because it could not be read or is too large is told once a run: each
// later write would say the same.
void refuseLocked(const QString& path, const QString& why) {
    static QStringList told;
    if (told.contains(path)) return;
    told.append(path);
    failedWrites().append(QStringLiteral("Settings could not be saved to %1: %2.\nThe file was left as it is.")
                              .arg(path, why));
}

template <typename Edit>
void editFileLocked(const QString& path, Edit edit, mode_t forcedMode) {
    bool exists = false;
    std::shared_ptr<CachedFile> target = loadLocked(path, &exists);
    if (target && target->tooLarge) return refuseLocked(path, QStringLiteral("it is too large for a settings file"));
    // Unreadable: replacing it would lose what it holds.
    if (!target && exists) return refuseLocked(path, QStringLiteral("it cannot be read"));
    if (!target) target = std::make_shared<CachedFile>();
    if (!edit(target->doc)) return;
    if (forcedMode != 0) target->forcedMode = forcedMode;
    if (batchDepth > 0) {
        target->pending = true;
        cache.insert(path, target);
        return;
    }
    writeLocked(path, target);
}

// Applies edit to the file's parsed copy; writes the file when it changed, or leaves that to
// the end of the batch.
template <typename Edit>
void editFile(const QString& path, Edit edit, mode_t forcedMode = 0) {
    {
        const std::lock_guard lock(cacheMutex);
        editFileLocked(path, edit, forcedMode);
    }
    reportFailedWrites();
}

// An empty key deletes the section, an empty value the key.
bool applyWrite(IniDocument& doc, const QString& section, const QString& key, const QString& value) {
    if (key.isEmpty()) return doc.removeSection(section);
    if (value.isEmpty()) return doc.removeKey(section, key);
    return doc.setValue(section, key, value);
}

// The names, each followed by NUL, as an 8192-character buffer receives them: when they do
// not fit with the closing NUL, the text is cut two characters before the buffer's end.
QString keyListText(const QStringList& names) {
    QString text;
    for (const QString& name : names) {
        text += name;
        text += QChar(u'\0');
        if (text.size() >= kIniKeyListLimit) break;
    }
    if (text.size() + 1 > kIniKeyListLimit) text.truncate(kIniKeyListLimit - 2);
    return text;
}

QString firstLine(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') return text.left(i);
    }
    return text;
}

QString listKey(const QString& listName, int position) {
    return listName + QLatin1Char('_') + QString::number(position);
}

QString userSettingsFolder() {
    const QString configured = qEnvironmentVariable("KELVORA_CONFIG");
    if (!configured.isEmpty()) return configured;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Kelvora");
}

// Creates the missing folders of path, each private to the user.
void ensurePrivateFolder(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    for (qsizetype i = 1; i <= encoded.size(); ++i) {
        if (i < encoded.size() && encoded[i] != '/') continue;
        const QByteArray prefix = encoded.left(i);
        struct stat st {};
        if (::stat(prefix.constData(), &st) != 0) ::mkdir(prefix.constData(), 0700);
    }
}
}  // namespace

QString IniRead(const QString& section, const QString& key, const QString& file) {
    const std::lock_guard lock(cacheMutex);
    const std::shared_ptr<CachedFile> cached = loadLocked(file);
    if (!cached || cached->tooLarge) return {};
    if (key.isEmpty()) return keyListText(cached->doc.keyNames(section));
    return IniValue(cached->doc.rawValue(section, key));
}

void IniWrite(const QString& section, const QString& key, const QString& value, const QString& file) {
    editFile(file, [&](IniDocument& doc) { return applyWrite(doc, section, key, value); });
}

QStringList IniSectionKeys(const QString& section, const QString& file) {
    QStringList names;
    for (const QString& name : IniRead(section, QString(), file).split(QChar(u'\0'))) {
        if (name.isEmpty()) break;
        names.append(name);
    }
    return names;
}

QStringList IniSectionNames(const QString& file) {
    const std::lock_guard lock(cacheMutex);
    const std::shared_ptr<CachedFile> cached = loadLocked(file);
    if (!cached || cached->tooLarge) return {};
    return cached->doc.sectionNames();
}

QString CurrentIniFile() {
    if (currentIniFile.isEmpty()) currentIniFile = App().optionsFile;
    return currentIniFile;
}

void SetCurrentIniFile(const QString& file) { currentIniFile = file; }
void ClearCurrentIniFile() { currentIniFile.clear(); }

QString IniReadCurrent(const QString& section, const QString& key) { return IniRead(section, key, CurrentIniFile()); }

void IniWriteCurrent(const QString& section, const QString& key, const QString& value) {
    IniWrite(section, key, value, CurrentIniFile());
}

int IniReadYesNo(const QString& section, const QString& key) {
    const QString value = IniReadCurrent(section, key);
    if (IsYesWord(value)) return -1;
    return int(std::clamp<long long>(LeadingNumber(value), std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max()));
}

void IniWriteYesNo(const QString& section, const QString& key, bool flag) {
    IniWriteCurrent(section, key, flag ? QStringLiteral("si") : QStringLiteral("no"));
}

void IniWriteList(const QString& section, const QString& listName, const QStringList& items) {
    // One rewrite for the whole list instead of one per item.
    editFile(CurrentIniFile(), [&](IniDocument& doc) {
        bool changed = false;
        int position = 1;
        for (const QString& item : items) {
            changed |= doc.setValue(section, listKey(listName, position++),
                                    QLatin1Char('"') + firstLine(item) + QLatin1Char('"'));
        }
        for (; doc.hasKey(section, listKey(listName, position)); ++position)
            changed |= doc.removeKey(section, listKey(listName, position));
        return changed;
    });
}

QStringList IniReadList(const QString& section, const QString& listName) {
    QStringList items;
    for (int position = 1;; ++position) {
        QString item = IniReadCurrent(section, listKey(listName, position));
        if (item.isEmpty()) break;
        items.append(std::move(item));
    }
    return items;
}

long long LeadingNumber(const QString& text) {
    // Blanks, tabs and line feeds are skipped wherever they stand, as Val did.
    std::string s;
    s.reserve(std::min<qsizetype>(text.size(), 400));
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n') continue;
        if (c.unicode() > 0x7F || s.size() >= 400) break;
        s.push_back(char(c.unicode()));
    }
    constexpr auto kMax = double(std::numeric_limits<long long>::max());
    constexpr auto kMin = double(std::numeric_limits<long long>::min());

    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        unsigned long long v = 0;
        for (size_t i = 2; i < s.size(); ++i) {
            const char c = char(std::tolower(static_cast<unsigned char>(s[i])));
            const int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : base;
            if (d >= base) break;
            v = v * unsigned(base) + unsigned(d);
        }
        // Hex and octal literals fill a 16-bit, then a 32-bit integer: &HFFFF is -1.
        if (v <= 0xFFFF) return static_cast<int16_t>(v);
        if (v <= 0xFFFFFFFF) return static_cast<int32_t>(v);
        return static_cast<long long>(v);
    }

    // Sign, digits, fraction, exponent (E or D): the longest prefix that forms a number.
    size_t i = 0;
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) number.push_back(s[i++]);
    bool digits = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) number.push_back(s[i++]), digits = true;
    if (i < s.size() && s[i] == '.') {
        number.push_back(s[i++]);
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) number.push_back(s[i++]), digits = true;
    }
    if (!digits) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent.push_back(s[j++]);
        const size_t exponentDigits = j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) exponent.push_back(s[j++]);
        if (j > exponentDigits) number += exponent;
    }
    // Conversion to an integer rounds half to even, as the old runtime did.
    const double value = std::nearbyint(std::strtod(number.c_str(), nullptr));
    if (std::isnan(value)) return 0;
    if (value >= kMax) return std::numeric_limits<long long>::max();
    if (value <= kMin) return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}

bool IsYesWord(const QString& text) {
    static const QStringList yes = {QStringLiteral("si"), QStringLiteral("on"), QStringLiteral("true"),
                                    QStringLiteral("yes"), QStringLiteral("x")};
    return yes.contains(text.trimmed(), Qt::CaseInsensitive);
}

void IniForgetCache() {
    const std::lock_guard lock(cacheMutex);
    cache.removeIf([](const auto& entry) { return !entry.value()->pending; });
}

IniWriteBatch::IniWriteBatch() {
    const std::lock_guard lock(cacheMutex);
    ++batchDepth;
}

IniWriteBatch::~IniWriteBatch() {
    {
        const std::lock_guard lock(cacheMutex);
        if (--batchDepth > 0) return;
        std::vector<std::pair<QString, std::shared_ptr<CachedFile>>> pending;
        for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
            if (it.value()->pending) pending.emplace_back(it.key(), it.value());
        }
        // In the same order every run, whatever the hash's.
        std::sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [path, target] : pending) writeLocked(path, target);
    }
    reportFailedWrites();
}

QString UserSettingsFile() { return userSettingsFolder() + QStringLiteral("/UserSettings.ini"); }

QString UserSettingsRead(const QString& section, const QString& key) { return IniRead(section, key, UserSettingsFile()); }

void UserSettingsSave(const QString& section, const QString& key, const QString& value) {
    const QString file = UserSettingsFile();
    if (!key.isEmpty() && !value.isEmpty()) ensurePrivateFolder(userSettingsFolder());
    editFile(file, [&](IniDocument& doc) { return applyWrite(doc, section, key, value); }, 0600);
}
