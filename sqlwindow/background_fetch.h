#pragma once
// Runs one query on a worker thread and hands its rows to the GUI thread in blocks. The worker
// only fetches: it queues each streamed block and posts a wake-up; the GUI thread drains the
// queue (blocksArrived), and once the worker is done joins it and reports finished. The
// connection is used by the worker alone while it runs; cancel() may be called at any time.
#include "db/connection.h"
#include "db/recordset.h"
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class BackgroundFetch : public QObject {
    Q_OBJECT
public:
    // What the worker left when it ended.
    struct Outcome {
        // The recordset openRecordset returned (fields and the fetch's end, no rows); null on
        // failure, with the errors the worker read from the connection.
        std::unique_ptr<db::Recordset> result;
        std::vector<db::DbError> errors;
    };

    explicit BackgroundFetch(QObject* parent = nullptr);
    // Cancels and waits: no thread outlives the object.
    ~BackgroundFetch() override;

    // Starts the worker; false when one is still running. The connection must outlive the
    // fetch (stop() before closing it).
    bool start(db::Connection* connection, const QString& sql, db::RecordsetOptions options);
    bool running() const { return thread_.joinable(); }
    // Asks the worker to stop; the rows so far are still delivered.
    void cancel();
    // Cancels, waits for the worker and delivers what it left (blocksArrived, finished) before
    // returning. Nothing when no fetch runs.
    void stop();
    // Waits for the worker to end by itself, then delivers as stop() does.
    void wait();
    // Rows handed over to the GUI thread so far.
    qint64 rowsDelivered() const { return delivered_; }

    // The blocks that arrived since the last call, in order (GUI thread).
    std::vector<db::Recordset> takeBlocks();
    // After finished: what the worker left (GUI thread).
    Outcome takeOutcome() { return std::move(outcome_); }

signals:
    // Blocks are waiting: takeBlocks().
    void blocksArrived();
    // The worker ended and was joined; the blocks are all taken or announced; takeOutcome().
    void finished();

private:
    void post();   // worker: asks the GUI thread to drain
    void drain();     // GUI thread
    void complete();  // GUI thread, the worker done: the last blocks, join, finished

    std::thread thread_;
    std::mutex mutex_;
    std::deque<db::Recordset> queue_;
    bool done_ = false;        // under mutex_
    std::condition_variable doneChanged_;
    Outcome pendingOutcome_;   // under mutex_, set by the worker as it ends
    Outcome outcome_;          // GUI thread
    std::atomic<bool> posted_{false};
    std::atomic<bool> cancelled_{false};
    db::Connection* connection_ = nullptr;
    qint64 delivered_ = 0;
    int user_ = 0;  // as a user of the current connection
    bool draining_ = false;
};
