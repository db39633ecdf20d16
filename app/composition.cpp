#include "app/composition.h"
#include "connect/connect_feature_qt.h"
#include "foundation/app_context.h"
#include "foundation/system_desktop.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/tasks_feature_qt.h"

namespace {
// Windows of features this build does not have yet raise "... is not available", which the
// callers report.
class ProgramNavigator : public Navigator {
public:
    explicit ProgramNavigator(SqlWindowFeature& sql) : sql_(sql) {}
    void openSqlWindow(const QString& fileName) override { sql_.openSqlWindow(fileName); }
    void showInSqlWindow(const QString& fileName, const QString& text, bool run, bool colour) override {
        sql_.showInSqlWindow(fileName, text, run, colour);
    }
    void viewTableData(const QString& name, const QString& owner) override { sql_.viewTableData(name, owner); }
    void showActivity() override { sql_.showActivity(); }
    void showSqlOptions() override { sql_.showSqlOptions(); }
    bool showObjectCode(const QString&, const QString&, const QString&, int) override {
        unavailable(QStringLiteral("The source window"));
    }
    void newStoredCode(const QString&) override { unavailable(QStringLiteral("The source window")); }
    void openAllObjects(const QString&) override { unavailable(QStringLiteral("The all-objects window")); }
    bool openFileWindow(const QString&) override { unavailable(QStringLiteral("The source window")); }
    void describeTable(const QString&, const QString&) override { unavailable(QStringLiteral("The table window")); }
    std::optional<QString> tableCreateDDL(const QString&, const QString&) override {
        unavailable(QStringLiteral("The table window"));
    }
    void referencedBy(const QString&) override { unavailable(QStringLiteral("The references list")); }
    void listObjectsLike(const QString&) override { unavailable(QStringLiteral("The object search")); }

private:
    [[noreturn]] static void unavailable(const QString& what) { RaiseFeatureUnavailable(what); }
    SqlWindowFeature& sql_;
};
}  // namespace

struct Composition::Parts {
    ConnectFeature connect;
    TasksFeature tasks;
    SqlWindowFeature sql;
    SystemDesktop desktop;
    ProgramNavigator navigator{sql};
};

Composition::Composition() : parts_(std::make_unique<Parts>()) {}
Composition::~Composition() = default;

void Composition::install(AppContext& app) {
    app.connector = &parts_->connect;
    app.navigator = &parts_->navigator;
    app.desktop = &parts_->desktop;
    parts_->tasks.install(app);
    parts_->sql.install(app);
}

void Composition::uninstall(AppContext& app) {
    if (app.connector == &parts_->connect) app.connector = nullptr;
    if (app.navigator == &parts_->navigator) app.navigator = nullptr;
    if (app.desktop == &parts_->desktop) app.desktop = nullptr;
    parts_->tasks.uninstall(app);
    parts_->sql.uninstall(app);
}
