#pragma once
// The run history: every statement run from a window or from kelvora-sql, with its server,
// user, task, time, duration and rows or error, in table run_history of local.db3 with a
// full-text index over the statements. Runs are queued and written in one transaction per
// batch; the oldest are dropped past a limit.
#include "foundation/features.h"
#include <QDateTime>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace db { class Connection; }

inline constexpr long long kDefaultHistoryLimit = 200000;
// [SQL Options] History Limit of an Options.ini; the default when unset or not a positive number.
long long HistoryLimitIn(const QString& optionsFile);

struct HistoryEntry {
    long long id = 0;
    QDateTime when;
    QString statement;
    QString server;
    QString user;
    long long taskId = 0;
    QString taskName;
    double milliseconds = 0;
    long long rows = -1;  // -1: no count
    bool failed = false;
    QString error;
};

struct HistoryQuery {
    // Words of the statement, in any order; the last one is a prefix unless the text ends in a
    // blank (it is being typed).
    QString words;
    QString server;        // empty: every server
    long long taskId = 0;  // 0: every task
    bool errorsOnly = false;
    QDateTime since;  // invalid: no bound
    QDateTime until;
    int limit = 500;
};

// The statement as the history stores it: the password of a CONNECT user/password line and
// of every IDENTIFIED BY (and the old one after REPLACE) replaced by asterisks. The rest of
// the text keeps its layout, so that it can be run again.
QString MaskStatementSecrets(const QString& statement);

// A date bound as typed: YYYY-MM-DD with an optional HH:MM[:SS]; a date alone is the whole day
// (from its start, or up to its end). Invalid when it is not such a text.
QDateTime HistoryDate(const QString& text, bool endOfDay);
// The statement without the "--Run #" lines a run wrote below it: the history keeps what was
// run, not its outcomes (a script run again would otherwise store every earlier outcome too).
QString WithoutRunLines(const QString& statement);
// A statement on one line: each run of blanks and line breaks becomes one blank.
QString OneLineStatement(const QString& statement);

// The FTS5 query for the words typed; empty when they hold nothing to search for.
QString HistoryMatchText(const QString& words);

// Creates the table, its index and triggers when missing; false on failure (errorText()).
bool CreateHistoryTables(db::Connection& db);

// The matches, newest first. Reads only: any connection to the file will do (a search thread
// has its own).
std::vector<HistoryEntry> SearchHistory(db::Connection& db, const HistoryQuery& query, QString* error = nullptr);

class RunHistory : public RunHistorySink {
public:
    // Who runs: the open task's number and name, asked at each record.
    using TaskProvider = std::function<std::pair<long long, QString>()>;

    RunHistory(db::Connection& db, long long limit = kDefaultHistoryLimit, TaskProvider task = {});
    ~RunHistory() override;  // flushes

    void record(const StatementRun& run) override;
    // The same for a run recorded elsewhere at utcMs (UTC milliseconds).
    void recordAt(const StatementRun& run, qint64 utcMs);
    // Writes what is queued, in one transaction, then drops the oldest past the limit. A
    // failure keeps nothing of the batch and says why (errorText); the runs are not retried.
    bool flush() override;
    // Told when the queue stops being empty (a window thread schedules flush with it).
    void onPending(std::function<void()> callback) { onPending_ = std::move(callback); }
    void setLimit(long long limit) { limit_ = limit; }
    // Forgets what is queued (its store is gone).
    void discard() {
        queue_.clear();
        times_.clear();
    }
    size_t queued() const { return queue_.size(); }
    QString errorText() const { return error_; }

private:
    db::Connection& db_;
    long long limit_;
    TaskProvider task_;
    std::vector<HistoryEntry> queue_;
    std::vector<qint64> times_;  // when each queued run was recorded, UTC milliseconds
    std::function<void()> onPending_;
    QString error_;
    bool ready_ = false;
};

// A run history written on a thread of its own through a connection of its own (kelvora-sql):
// a run pays for one queue push, and the writing overlaps the statements that follow.
class BackgroundRunHistory : public RunHistorySink {
public:
    // Gives the connection to local.db3 (its tables made), or null with the reason.
    using Opener = std::function<std::unique_ptr<db::Connection>(QString* error)>;

    // open: called first on the writing thread, so that the statements start meanwhile; a
    // store it cannot give drops the runs and fails every flush (errorText, opened()). gather:
    // how long the writer waits after a first run for more to write in the same transaction.
    explicit BackgroundRunHistory(Opener open, long long limit = kDefaultHistoryLimit,
                                  std::chrono::milliseconds gather = std::chrono::milliseconds(2));
    // db: open on local.db3, used by the writing thread alone from now on.
    explicit BackgroundRunHistory(std::unique_ptr<db::Connection> db, long long limit = kDefaultHistoryLimit,
                                  std::chrono::milliseconds gather = std::chrono::milliseconds(2));
    // Writes what is queued, then ends the thread.
    ~BackgroundRunHistory() override;
    void record(const StatementRun& run) override;
    // Writes every run recorded so far at once (without gathering more) and waits for it; false
    // when a write failed or the store could not be opened (errorText).
    bool flush() override;
    QString errorText() const;
    // False once the opener gave no store (known after the first flush at the latest).
    bool opened() const;

private:
    void work();
    Opener open_;
    long long limit_;
    std::unique_ptr<db::Connection> db_;
    std::unique_ptr<RunHistory> history_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::vector<std::pair<StatementRun, qint64>> pending_;
    quint64 recordedCount_ = 0;
    quint64 writtenCount_ = 0;
    bool stop_ = false;
    bool flushing_ = false;
    bool openDone_ = false;
    bool openFailed_ = false;
    std::chrono::milliseconds gather_;
    QString error_;
    std::thread thread_;
};
