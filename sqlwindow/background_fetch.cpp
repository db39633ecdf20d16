#include "sqlwindow/background_fetch.h"
#include "db/session.h"
#include <QMetaObject>
#include <QScopedValueRollback>
#include <chrono>

BackgroundFetch::BackgroundFetch(QObject* parent) : QObject(parent) {}

BackgroundFetch::~BackgroundFetch() {
    // Nobody listens any more: only the thread has to end.
    blockSignals(true);
    stop();
}

bool BackgroundFetch::start(db::Connection* connection, const QString& sql, db::RecordsetOptions options) {
    if (running() || !connection) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.clear();
        done_ = false;
        pendingOutcome_ = Outcome{};
    }
    outcome_ = Outcome{};
    cancelled_ = false;
    delivered_ = 0;
    connection_ = connection;
    // Disconnecting stops the fetch before the connection object goes.
    user_ = AddConnectionUser([this] { stop(); });
    thread_ = std::thread([this, connection, sql, options = std::move(options)]() mutable {
        options.sink = [this](db::Recordset&& block) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                queue_.push_back(std::move(block));
            }
            post();
            return !cancelled_.load();
        };
        Outcome out;
        if (cancelled_) {
            out.errors = {db::CancelledError()};
        } else {
            out.result = connection->openRecordset(sql, options);
            // Errors are kept per thread: only this one can read them.
            if (!out.result) out.errors = connection->errors();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pendingOutcome_ = std::move(out);
            done_ = true;
        }
        doneChanged_.notify_all();
        post();
    });
    return true;
}

void BackgroundFetch::cancel() {
    if (!running()) return;
    cancelled_ = true;
    if (connection_) connection_->cancel();
}

void BackgroundFetch::stop() {
    if (!running()) return;
    cancelled_ = true;
    {
        // A cancel that reaches the connection before its statement started is lost: ask
        // again until the worker is done.
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            lock.unlock();
            if (connection_) connection_->cancel();
            lock.lock();
            doneChanged_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; });
        }
    }
    complete();
}

void BackgroundFetch::wait() {
    if (!running()) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        doneChanged_.wait(lock, [this] { return done_; });
    }
    complete();
}

void BackgroundFetch::post() {
    if (!posted_.exchange(true)) QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
}

std::vector<db::Recordset> BackgroundFetch::takeBlocks() {
    std::vector<db::Recordset> blocks;
    std::lock_guard<std::mutex> lock(mutex_);
    blocks.reserve(queue_.size());
    for (db::Recordset& block : queue_) {
        delivered_ += block.recordCount();
        blocks.push_back(std::move(block));
    }
    queue_.clear();
    return blocks;
}

void BackgroundFetch::drain() {
    if (draining_) return;
    const QScopedValueRollback<bool> guard(draining_, true);
    posted_ = false;
    bool blocks = false;
    bool done = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        blocks = !queue_.empty();
        done = done_;
    }
    if (blocks) emit blocksArrived();
    if (done) complete();
}

void BackgroundFetch::complete() {
    if (!running()) return;
    bool blocks = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        blocks = !queue_.empty();
    }
    if (blocks) emit blocksArrived();
    thread_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outcome_ = std::move(pendingOutcome_);
        // Blocks the listener did not take are dropped with the fetch.
        queue_.clear();
    }
    connection_ = nullptr;
    RemoveConnectionUser(user_);
    user_ = 0;
    emit finished();
}
