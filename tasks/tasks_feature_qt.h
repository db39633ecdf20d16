#pragma once
// The frame's side of the composition: the open task's settings, the activity log and the
// control keys, bound into the application context for the other folders.
#include "foundation/features.h"
#include "tasks/activity_log.h"
#include "tasks/mdi_control_keys.h"
#include "tasks/run_history_log.h"

struct AppContext;

class OpenTaskSettings : public TaskSettings {
public:
    bool taskOpen() const override;
    QString read(const QString& section, const QString& key) const override;
    void write(const QString& section, const QString& key, const QString& value) override;
};

class TasksFeature {
public:
    void install(AppContext& app);
    void uninstall(AppContext& app);

private:
    OpenTaskSettings settings_;
    ActivityLogSink activity_;
    RunHistoryLog history_;
    FrameControlKeys keys_;
};
