#include "tasks/task_list_reader.h"
#include "foundation/encoding.h"
#include "foundation/ini_line.h"
#include "foundation/ini_store.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool sameName(QStringView a, QLatin1StringView lowerName) { return a.toString().toLower() == lowerName; }

bool readWhole(int fd, off_t size, QByteArray* bytes) {
    bytes->resize(qsizetype(size));
    qsizetype done = 0;
    while (done < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
        if (n < 0) return false;
        if (n == 0) break;  // shrank meanwhile
        done += n;
    }
    bytes->truncate(done);
    return true;
}
}  // namespace

void ScanTaskSection(const QString& text, QString* name, QString* archived) {
    bool inTask = false;
    bool haveName = false;
    bool haveArchived = false;
    qsizetype pos = 0;
    QStringView line;
    while (!(haveName && haveArchived) && NextIniLine(text, pos, line)) {
        if (!inTask) {
            // Keys outside [Task] are not parsed at all.
            QStringView header;
            if (ParseIniHeader(line, header)) inTask = sameName(header, QLatin1StringView("task"));
            continue;
        }
        const IniLine parsed = ParseIniLine(line);
        if (parsed.kind == IniLine::Kind::Header) return;  // only the first [Task] is read
        if (parsed.kind != IniLine::Kind::Key) continue;
        if (!haveName && sameName(parsed.name, QLatin1StringView("name"))) {
            *name = IniValue(parsed.value);
            haveName = true;
        } else if (!haveArchived && sameName(parsed.name, QLatin1StringView("archived"))) {
            *archived = IniValue(parsed.value);
            haveArchived = true;
        }
    }
}

TaskHeader ReadTaskHeader(const QByteArray& path) { return ReadTaskHeaderAt(AT_FDCWD, path); }

TaskHeader ReadTaskHeaderAt(int folder, const QByteArray& path) {
    TaskHeader header;
    // O_NONBLOCK: a FIFO under that name must not block the listing. Opening first and asking
    // the handle saves a second path look-up per task.
    const int fd = ::openat(folder, path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0) {
        // Unreadable but there: its time still tells when the task was last used.
        if (::fstatat(folder, path.constData(), &st, 0) == 0 && S_ISREG(st.st_mode)) {
            header.exists = true;
            header.modified = st.st_mtim;
        }
        return header;
    }
    QByteArray bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        header.exists = true;
        header.modified = st.st_mtim;
        ok = st.st_size > 0 && st.st_size <= kIniMaxFileSize && readWhole(fd, st.st_size, &bytes);
    }
    ::close(fd);
    if (ok) ScanTaskSection(DecodeText(bytes), &header.name, &header.archived);
    return header;
}
