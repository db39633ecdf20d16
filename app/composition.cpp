#include "app/composition.h"
#include "browser/browser_feature_qt.h"
#include "browser/table_window.h"
#include "connect/connect_feature_qt.h"
#include "db/data_server.h"
#include "connect/synchronized_servers.h"
#include "dictionary/completion_cache.h"
#include "dictionary/table_columns.h"
#include "foundation/app_context.h"
#include "foundation/system_desktop.h"
#include "sourcewindow/source_feature_qt.h"
#include "sqlwindow/generic_list_form.h"
#include "sqlwindow/sql_options.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/options.h"
#include "tasks/tasks_feature_qt.h"

namespace {
// Windows of features this build does not have yet raise "... is not available", which the
// callers report.
class ProgramNavigator : public Navigator {
public:
    ProgramNavigator(SqlWindowFeature& sql, SourceWindowFeature& source, BrowserFeature& browser)
        : sql_(sql), source_(source), browser_(browser) {}
    void openSqlWindow(const QString& fileName) override { sql_.openSqlWindow(fileName); }
    void showInSqlWindow(const QString& fileName, const QString& text, bool run, bool colour) override {
        sql_.showInSqlWindow(fileName, text, run, colour);
    }
    void appendToSqlWindow(const QString& fileName, const QString& text) override {
        sql_.appendToSqlWindow(fileName, text);
    }
    void viewTableData(const QString& name, const QString& owner) override { sql_.viewTableData(name, owner); }
    void showActivity() override { sql_.showActivity(); }
    void showSqlOptions() override { sql_.showSqlOptions(); }
    bool showObjectCode(const QString& type, const QString& owner, const QString& name, int line) override {
        return source_.showObjectCode(type, owner, name, line);
    }
    void newStoredCode(const QString& kind) override { source_.newStoredCode(kind); }
    void openAllObjects(const QString& fileName) override { browser_.openAllObjects(fileName); }
    bool openFileWindow(const QString& path) override { return source_.openFileWindow(path); }
    void describeTable(const QString& name, const QString& owner) override { browser_.describeTable(name, owner); }
    void describeTableAskedBy(const QString& name, CommandWindow& asking, std::function<bool()> hasSelection,
                              std::function<void(const QString& text)> insert) override {
        RememberAskingSqlWindow(asking, std::move(hasSelection), std::move(insert));
        browser_.describeTable(name, QString());
    }
    // The table's script comes from the dictionary: the table window is not needed for it.
    std::optional<QString> tableCreateDDL(const QString& name, const QString& owner) override {
        return TableCreateDDL(name, owner);
    }
    void referencedBy(const QString& name, const QString& type = QString()) override { sql_.referencedBy(name, type); }
    void listObjectsLike(const QString& pattern) override { sql_.listObjectsLike(pattern); }
    void viewCode(const QString& identifier, const QString& statement) override { sql_.viewCode(identifier, statement); }
    void viewCodeAskedBy(const QString& identifier, const QString& statement, CommandWindow& asking,
                         std::function<bool()> hasSelection, std::function<void(const QString& text)> insert) override {
        if (sql_.viewCode(identifier, statement)) RememberAskingSqlWindow(asking, std::move(hasSelection), std::move(insert));
    }
    void columnOf(const QString& identifier) override { sql_.columnOf(identifier); }

private:
    [[noreturn]] static void unavailable(const QString& what) { RaiseFeatureUnavailable(what); }
    SqlWindowFeature& sql_;
    SourceWindowFeature& source_;
    BrowserFeature& browser_;
};
}  // namespace

struct Composition::Parts {
    ConnectFeature connect;
    SynchronizedServersFeature synchronized;
    TasksFeature tasks;
    SqlWindowFeature sql;
    SourceWindowFeature source;
    BrowserFeature browser;
    SystemDesktop desktop{[] { return CurrentOptions().winDiff; }};
    ProgramNavigator navigator{sql, source, browser};
    DataServerBatches remoteBatches;
    CompletionDdlWatch completionWatch;
};

Composition::Composition() : parts_(std::make_unique<Parts>()) {}
Composition::~Composition() = default;

void Composition::install(AppContext& app) {
    app.connector = &parts_->connect;
    app.navigator = &parts_->navigator;
    app.desktop = &parts_->desktop;
    parts_->remoteBatches.serverOutputOn = [] { return SqlOptions().serverOutputOn; };
    ContextPart(app.session).remote = &parts_->remoteBatches;
    parts_->synchronized.install(app);
    parts_->tasks.install(app);
    parts_->sql.install(app);
    parts_->source.install(app);
    parts_->browser.install(app);
    app.statementObservers.push_back(&parts_->completionWatch);
    // "Desc Table" on a name several tables match asks which through the object lists' chooser.
    SetTableChooser(ListChooser());
}

void Composition::uninstall(AppContext& app) {
    if (app.connector == &parts_->connect) app.connector = nullptr;
    if (app.navigator == &parts_->navigator) app.navigator = nullptr;
    if (app.desktop == &parts_->desktop) app.desktop = nullptr;
    if (app.session && app.session->remote == &parts_->remoteBatches) app.session->remote = nullptr;
    parts_->synchronized.uninstall(app);
    parts_->tasks.uninstall(app);
    parts_->sql.uninstall(app);
    parts_->source.uninstall(app);
    parts_->browser.uninstall(app);
    std::erase(app.statementObservers, &parts_->completionWatch);
}
