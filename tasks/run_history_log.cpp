#include "tasks/run_history_log.h"
#include "db/connection.h"
#include "db/run_history.h"
#include "foundation/app_context.h"
#include "foundation/messages.h"
#include "tasks/task_store.h"

namespace {
// Long enough to gather a script's runs into one write, short enough to find them at once.
constexpr int kFlushDelayMs = 300;
}

RunHistoryLog::RunHistoryLog() {
    timer_.setSingleShot(true);
    timer_.setInterval(kFlushDelayMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { flush(); });
}

RunHistoryLog::~RunHistoryLog() { flush(); }

RunHistory* RunHistoryLog::bind() {
    db::Connection* db = App().localDb;
    if (db != bound_) {
        // The old store may be gone already: whoever closes it flushes first.
        if (history_) history_->discard();
        history_.reset();
        bound_ = db;
        if (db) {
            history_ = std::make_unique<RunHistory>(*db, HistoryLimitIn(App().optionsFile), [] {
                return std::make_pair(qlonglong(CurrentTaskId()), CurrentTask().taskName);
            });
            history_->onPending([this] { timer_.start(); });
        }
    }
    return history_.get();
}

void RunHistoryLog::record(const StatementRun& run) {
    if (RunHistory* history = bind()) history->record(run);
}

bool RunHistoryLog::flush() {
    timer_.stop();
    RunHistory* history = bind();
    if (!history) return false;
    if (history->flush()) return true;
    // Told once a run: the statements themselves ran, and a box per batch would bury the user.
    if (!failureShown_) {
        failureShown_ = true;
        ReportError(QStringLiteral("Run History"), {5, QStringLiteral("local.db3"), history->errorText()});
    }
    return false;
}
