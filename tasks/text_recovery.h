#pragma once
// Unsaved editor text kept in the task folder, so that a run that ends without closing its task
// (killed, crashed, the power gone) loses at most the last few seconds of typing.
//
// Each run that works in a task has a recovery session there: a lock file the run holds while
// it lives, and one file per window whose text is unsaved, all in the folder "_recovery" of the
// task folder. A window's file goes when its text is saved or the window closes, the session
// when the task closes. Files whose session lock nobody holds were left by a run that did not
// get that far: they are what the task offers to restore when it opens. A session's lock is
// held by the kernel for the run, so a run that still lives (another instance on the same task)
// never has its files offered, and a killed one always has.
//
// The files are written on a thread of their own, from a copy of the text, so a big text never
// holds up typing; each write replaces the file whole (safe_save).
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

inline const QString kRecoveryFolder = QStringLiteral("_recovery");

// One window's unsaved text and what tells which window it belongs to.
struct RecoveredText {
    QString tipo;        // the window kind (Tipo)
    QString key;         // how the window is found again: its file, its object; empty: no way
    QString caption;     // the window's caption when the text was kept
    QString fileName;    // the window's file, as its kind opens it again
    QString fromServer;  // the server the text came from
    QDateTime saved;     // when the text was kept
    QString text;
    QString path;        // the recovery file it was read from
};

// The file's bytes: a header of key=value lines, an empty line, then the text in UTF-8.
QByteArray EncodeRecoveredText(const RecoveredText& recovered);
// Nothing when the bytes are not a recovery file, or a cut one.
std::optional<RecoveredText> DecodeRecoveredText(const QByteArray& bytes);

// A run's session in one task folder.
class RecoverySession {
public:
    explicit RecoverySession(const QString& taskFolder);
    ~RecoverySession();  // lets go of the lock; the files stay (end() removes them)
    RecoverySession(const RecoverySession&) = delete;
    RecoverySession& operator=(const RecoverySession&) = delete;

    QString taskFolder() const { return taskFolder_; }
    QString id() const { return id_; }
    // The file of the session's window number n.
    QString pathFor(int number) const;
    // The folder and the lock, made on first use. False with the reason when they cannot be.
    bool begin(QString* reason);
    // Removes the session's lock and, when no file of the session is left, the folder if it is
    // empty. Files of the session still there (a window that refused to close) keep the lock.
    void end();
    bool ended() const;

private:
    QString lockPath() const;
    QString taskFolder_;
    QString id_;
    mutable std::mutex mutex_;
    int lockFd_ = -1;
};

// The texts runs left behind in a task folder: files of sessions other than own whose lock
// nobody holds, oldest first. Files that cannot be read as recovery files are left alone and
// named in unreadable.
std::vector<RecoveredText> LeftBehindTexts(const QString& taskFolder, const QString& ownSession,
                                           QStringList* unreadable = nullptr);
// Lock files of sessions that nobody holds and that have no text left, and the folder when it
// is empty after that.
void RemoveDeadSessions(const QString& taskFolder, const QString& ownSession);

// Writes and removes recovery files on a thread of its own, in the order asked; a newer request
// for a file replaces one still waiting. report runs on that thread after each request.
class RecoveryWriter {
public:
    struct Outcome {
        QString path;
        bool removed = false;  // a removal (else a write)
        bool ok = true;
        QString reason;        // why not
        QString caption;       // the window's, for what is told
    };
    using Report = std::function<void(const Outcome&)>;

    explicit RecoveryWriter(Report report = {});
    ~RecoveryWriter();  // what is queued is done first
    RecoveryWriter(const RecoveryWriter&) = delete;
    RecoveryWriter& operator=(const RecoveryWriter&) = delete;

    void write(std::shared_ptr<RecoverySession> session, const QString& path, RecoveredText recovered);
    void remove(const QString& path);
    // Returns once everything asked before is done.
    void flush();
    // Writes done so far (tests).
    int writesDone() const;
    // Tests: while held, the thread takes no new request.
    void hold(bool held);

private:
    struct Job {
        QString path;
        bool remove = false;
        std::shared_ptr<RecoverySession> session;
        RecoveredText recovered;
    };
    void run();
    Outcome perform(Job& job);

    Report report_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    std::thread thread_;
    bool busy_ = false;
    bool held_ = false;
    bool stop_ = false;
    int writes_ = 0;
};

// The run's recovery: its session in the open task and its writer.
struct TextRecoveryState {
    // Quiet time after the last change before the text is kept, and the longest a change waits
    // while typing goes on.
    int delayMs = 3000;
    int maxDelayMs = 15000;
    std::shared_ptr<RecoverySession> session;
    std::unique_ptr<RecoveryWriter> writer;
    int nextNumber = 1;
    // A failed write was told; the next success clears it.
    bool failureTold = false;
    ~TextRecoveryState();
};
TextRecoveryState& TextRecovery();
// The session of the task open now (made when missing, or when the task changed).
std::shared_ptr<RecoverySession> CurrentRecoverySession();
// The writer of the run, made on first use; report goes to the window thread.
RecoveryWriter& RecoveryFiles();
// The open task closed: what is queued is written or removed, then the session ends.
void EndTextRecovery();
