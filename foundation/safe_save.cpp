#include "foundation/safe_save.h"
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Hooks {
    std::atomic<int> steps{0};
    std::atomic<int> saves{0};
    int killAt = 0;
    std::atomic<int> failAt{0};
    std::atomic<int> failError{0};
};

int ErrorNamed(const QByteArray& name) {
    static const struct {
        const char* name;
        int number;
    } known[] = {{"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EIO", EIO}, {"EACCES", EACCES}, {"EROFS", EROFS}};
    for (const auto& k : known)
        if (name == k.name) return k.number;
    return 0;
}

Hooks& hooks() {
    static Hooks* h = [] {
        auto* made = new Hooks;
        made->killAt = qEnvironmentVariableIntValue("KELVORA_TEST_KILL_AT");
        const QByteArray fail = qgetenv("KELVORA_TEST_FAIL_SAVE");
        if (const qsizetype colon = fail.indexOf(':'); colon > 0) {
            made->failAt = fail.left(colon).toInt();
            made->failError = ErrorNamed(fail.mid(colon + 1));
        }
        return made;
    }();
    return *h;
}

// One step of a save passed: where a kill test may end the process.
void step() {
    Hooks& h = hooks();
    if (++h.steps == h.killAt && h.killAt > 0) ::kill(::getpid(), SIGKILL);
}

bool writeAll(int fd, const char* data, qint64 size, int* error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

mode_t newFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// The folder of a file's encoded path.
QByteArray folderOf(const QByteArray& file) {
    const qsizetype slash = file.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : file.left(slash);
}

// Temporary files of this name left by a run that ended during a save. Only old ones: a fresh
// one may belong to another instance saving at this moment. A plain read of the folder: a
// wildcard filter compiled a pattern at every save. Links are never followed or removed.
void removeStaleTemporaries(const QByteArray& file) {
    const QByteArray prefix = '.' + file.mid(file.lastIndexOf('/') + 1) + ".saving-";
    constexpr size_t kRandomPart = 6;  // mkostemp's XXXXXX
    DIR* const dir = ::opendir(folderOf(file).constData());
    if (!dir) return;
    const time_t limit = ::time(nullptr) - 3600;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strlen(entry->d_name) != size_t(prefix.size()) + kRandomPart ||
            std::memcmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0)
            continue;
        struct stat litter {};
        if (::fstatat(::dirfd(dir), entry->d_name, &litter, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(litter.st_mode) &&
            litter.st_mtime < limit)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// A failed folder flush (some file systems refuse it on folders) does not undo the rename.
void syncFolder(const QByteArray& file) {
    const int fd = ::open(folderOf(file).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

SafeSaveFile::SafeSaveFile(const QString& path) : path_(path) {
    // A link stays a link: its target is what gets replaced.
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists()) path_ = info.canonicalFilePath();
}

SafeSaveFile::~SafeSaveFile() { dropTemporary(); }

bool SafeSaveFile::fail(int error) {
    reason_ = QString::fromLocal8Bit(std::strerror(error));
    setErrorString(reason_);
    dropTemporary();
    return false;
}

void SafeSaveFile::dropTemporary() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.isEmpty()) ::unlink(temporary_.constData());
    temporary_.clear();
}

bool SafeSaveFile::create(mode_t mode) {
    cancel();
    reason_.clear();
    Hooks& h = hooks();
    const int number = ++h.saves;
    int injected = number == h.failAt ? h.failError.load() : 0;
    if (injected == EACCES || injected == EROFS) return fail(injected);
    injectedWriteError_ = injected;

    const QByteArray target = QFile::encodeName(path_);
    struct stat old {};
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) return fail(EISDIR);
    // Hidden, and named after the file it will become, so that litter left by a crash is
    // recognisable and never taken for a file of the task.
    const qsizetype slash = target.lastIndexOf('/');
    temporary_ = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".saving-XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        return fail(error);
    }
    const mode_t bits = mode != 0 ? mode : existed ? (old.st_mode & 07777) : newFileMode();
    ::fchmod(fd_, bits);
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    firstWrite_ = true;
    step();
    return true;
}

qint64 SafeSaveFile::writeData(const char* data, qint64 size) {
    if (fd_ < 0) return -1;
    int error = 0;
    if (injectedWriteError_ != 0) {
        // What a full disk does: part of the bytes land, then the write is refused.
        writeAll(fd_, data, size / 2, &error);
        fail(injectedWriteError_);
        return -1;
    }
    if (firstWrite_) {
        // A kill test's "half written" step falls between the two halves of the first write.
        firstWrite_ = false;
        const qint64 half = size / 2;
        if (!writeAll(fd_, data, half, &error)) return fail(error), -1;
        step();
        if (!writeAll(fd_, data + half, size - half, &error)) return fail(error), -1;
        return size;
    }
    if (!writeAll(fd_, data, size, &error)) return fail(error), -1;
    return size;
}

bool SafeSaveFile::commit() {
    if (fd_ < 0) {
        if (reason_.isEmpty()) reason_ = QStringLiteral("The file was not created");
        return false;
    }
    if (firstWrite_) {
        // Nothing written: an empty file. The step count stays the same for every file.
        if (injectedWriteError_ != 0) return fail(injectedWriteError_);
        firstWrite_ = false;
        step();
    }
    step();
    if (::fsync(fd_) != 0) return fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(errno);
    step();
    const QByteArray target = QFile::encodeName(path_);
    if (::rename(temporary_.constData(), target.constData()) != 0) return fail(errno);
    temporary_.clear();
    QIODevice::close();
    step();
    syncFolder(target);
    removeStaleTemporaries(target);
    return true;
}

void SafeSaveFile::cancel() {
    dropTemporary();
    if (isOpen()) QIODevice::close();
}

bool SaveFileSafely(const QString& path, const QByteArray& bytes, QString* reason, mode_t mode) {
    SafeSaveFile file(path);
    const bool saved = file.create(mode) && (bytes.isEmpty() || file.write(bytes) == bytes.size()) && file.commit();
    if (!saved && reason) *reason = file.reason();
    return saved;
}

bool CopyFileSafely(const QString& from, const QString& to, QString* reason) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        if (reason) *reason = source.errorString();
        return false;
    }
    SafeSaveFile file(to);
    if (!file.create()) {
        if (reason) *reason = file.reason();
        return false;
    }
    constexpr qint64 kChunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (source.error() != QFileDevice::NoError) {
            if (reason) *reason = source.errorString();
            return false;
        }
        if (file.write(chunk) != chunk.size()) {
            if (reason) *reason = file.reason();
            return false;
        }
    }
    if (!file.commit()) {
        if (reason) *reason = file.reason();
        return false;
    }
    return true;
}

namespace safe_save_testing {
void FailSave(int nth, int error) {
    Hooks& h = hooks();
    h.failAt = nth > 0 ? h.saves + nth : 0;
    h.failError = error;
}
int StepsPassed() { return hooks().steps; }
int SavesStarted() { return hooks().saves; }
}  // namespace safe_save_testing
