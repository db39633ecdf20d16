#include "tasks/tasks_feature_qt.h"
#include "foundation/app_context.h"
#include "tasks/task_store.h"

bool OpenTaskSettings::taskOpen() const { return CurrentTaskId() != 0; }

QString OpenTaskSettings::read(const QString& section, const QString& key) const {
    return taskOpen() ? ReadTaskKey(section, key) : QString();
}

void OpenTaskSettings::write(const QString& section, const QString& key, const QString& value) {
    if (taskOpen()) WriteTaskKey(section, key, value);
}

void TasksFeature::install(AppContext& app) {
    app.taskSettings = &settings_;
    app.activity = &activity_;
    app.runHistory = &history_;
    app.controlKeys = &keys_;
}

void TasksFeature::uninstall(AppContext& app) {
    if (app.taskSettings == &settings_) app.taskSettings = nullptr;
    if (app.activity == &activity_) app.activity = nullptr;
    if (app.runHistory == &history_) {
        history_.flush();
        app.runHistory = nullptr;
    }
    if (app.controlKeys == &keys_) app.controlKeys = nullptr;
}
