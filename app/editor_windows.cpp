/*
 * Implements the EditorWindows part that the exported entry hands out: one object holding the SQL,
 * source and browser features, a navigator, and the SQL options. The navigator sends each request
 * to the feature that owns that kind of window. install binds all three features into the context
 * and also sets the table chooser and the print jobs; uninstall undoes only the three features.
 * Each call to the entry makes a new object, owned by the caller.
 */
#include "app/editor_windows.h"
#include "browser/browser_feature_qt.h"
#include "browser/table_window.h"
#include "dictionary/table_columns.h"
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "printing/printer_qt.h"
#include "sourcewindow/source_feature_qt.h"
#include "sqlwindow/generic_list_form.h"
#include "sqlwindow/sql_options.h"
#include "sqlwindow/sql_options_form.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include <memory>

namespace {
class ProgramNavigator : public Navigator {
public:
    // Holds references into features owned by ProgramEditorWindows. There they are declared before
    // navigator_, so they are constructed before it and destroyed after it.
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
        // The asking window is remembered before the table is described, so the result can be
        // inserted back into it. The owner is passed empty.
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
        // The asker is remembered only when viewCode returns true, so a failed lookup leaves no
        // pending asking window.
        if (sql_.viewCode(identifier, statement)) RememberAskingSqlWindow(asking, std::move(hasSelection), std::move(insert));
    }
    void columnOf(const QString& identifier) override { sql_.columnOf(identifier); }

private:
    SqlWindowFeature& sql_;
    SourceWindowFeature& source_;
    BrowserFeature& browser_;
};

class ProgramEditorWindows : public EditorWindows {
public:
    void install(AppContext& app) override {
        sql_.install(app);
        source_.install(app);
        browser_.install(app);
        // "Desc Table" on a name several tables match asks which through the object lists' chooser.
        SetTableChooser(ListChooser());
        kelvora_install_print_jobs();
    }
    // Neither the table chooser nor the print jobs that install set up are reset here.
    void uninstall(AppContext& app) override {
        sql_.uninstall(app);
        source_.uninstall(app);
        browser_.uninstall(app);
    }
    Navigator& navigator() override { return navigator_; }
    void loadSqlOptions() override {
        // A second call keeps the existing options object, so only the first frame builds it.
        if (!sqlOptions_) sqlOptions_ = std::make_unique<SQLOptions>();
    }
    void unloadSqlOptions() override {
        // Unload saves but keeps the object; dropSqlOptions deletes it. After a drop, unloading
        // does nothing.
        if (sqlOptions_) sqlOptions_->Unload();
    }
    void dropSqlOptions() override { sqlOptions_.reset(); }
    // Reads through SqlOptions(), not through the sqlOptions_ member.
    bool serverOutputOn() const override { return SqlOptions().serverOutputOn; }

private:
    SqlWindowFeature sql_;
    SourceWindowFeature source_;
    BrowserFeature browser_;
    // Declared after the three features so that its references bind to members that are already
    // constructed.
    ProgramNavigator navigator_{sql_, source_, browser_};
    std::unique_ptr<SQLOptions> sqlOptions_;
};
}  // namespace

// Returns a new object on every call. Composition wraps it in a unique_ptr immediately.
EditorWindows* kelvora_editor_windows() { return new ProgramEditorWindows; }
