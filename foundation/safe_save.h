#pragma once
// The one way the program replaces a file that holds the user's work. The bytes go to a
// temporary file in the same folder; that file is flushed to the disk and renamed over the
// old one, and the folder is flushed so that the rename lasts. A crash at any moment leaves
// either the old file or the new one, whole; a failure (disk full, folder read-only) leaves
// the old one untouched and removes the temporary file. Temporary files left by a killed run
// are removed by a later save of the same file once an hour old.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <sys/types.h>

class SafeSaveFile : public QIODevice {
public:
    explicit SafeSaveFile(const QString& path);
    ~SafeSaveFile() override;  // an uncommitted temporary file is removed
    SafeSaveFile(const SafeSaveFile&) = delete;
    SafeSaveFile& operator=(const SafeSaveFile&) = delete;

    // Creates the temporary file. mode: the new file's permission bits; 0 keeps those of the
    // file replaced, or gives a new file what the umask allows.
    bool create(mode_t mode = 0);
    // Replaces the file by what was written. False (old file kept) on any failure.
    bool commit();
    // Drops what was written; the old file stays.
    void cancel();

    QString path() const { return path_; }
    // Why the save failed ("No space left on device"); empty while nothing failed.
    QString reason() const { return reason_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool fail(int error);
    void dropTemporary();

    QString path_;  // the file replaced (a symbolic link's target)
    QByteArray temporary_;
    QString reason_;
    int fd_ = -1;
    int injectedWriteError_ = 0;
    bool firstWrite_ = true;
};

// The whole file at once; false with the reason on failure, the old content kept.
bool SaveFileSafely(const QString& path, const QByteArray& bytes, QString* reason, mode_t mode = 0);
// A copy of from that replaces to the same way.
bool CopyFileSafely(const QString& from, const QString& to, QString* reason);

// Hooks for tests, also taken from the environment at the first save of a run:
//   KELVORA_TEST_KILL_AT=n           the process kills itself (SIGKILL) at the nth step of
//                                    saving, counted over the run (five steps a file)
//   KELVORA_TEST_FAIL_SAVE=n:ENOSPC  the nth save of the run fails with that error (ENOSPC,
//                                    EDQUOT and EIO when writing; EACCES and EROFS when creating)
namespace safe_save_testing {
// The saves from the next one on, counted from 1: the nth fails with error (0: none fails).
void FailSave(int nth, int error);
// Steps passed and saves started in this run.
int StepsPassed();
int SavesStarted();
}  // namespace safe_save_testing
