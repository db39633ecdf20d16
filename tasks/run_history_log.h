#pragma once
// The program's run history: the runs of every window, written into the local database the
// activity log uses, a moment after they come (one transaction per batch), each with the open
// task. Limit: [SQL Options] History Limit in Options.ini.
#include "foundation/features.h"
#include <QTimer>
#include <memory>

namespace db { class Connection; }
class RunHistory;

class RunHistoryLog : public RunHistorySink {
public:
    RunHistoryLog();
    ~RunHistoryLog() override;
    void record(const StatementRun& run) override;
    bool flush() override;

private:
    RunHistory* bind();
    std::unique_ptr<RunHistory> history_;
    db::Connection* bound_ = nullptr;
    QTimer timer_;
    bool failureShown_ = false;
};
