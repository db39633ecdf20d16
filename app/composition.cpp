/*
 * Builds the program's feature objects once, in a Parts block, and binds them into the AppContext
 * on install. On uninstall it clears only the context pointers that still point at them. The
 * editor windows are made lazily: editorWindows() uses the weakly linked entry when the program
 * links it, otherwise it looks the entry up in a separately opened feature library, then installs
 * the new part into the context that install stored. The navigator bound into the context calls
 * that same getter, so the first navigation request is what opens the library. install must run
 * before editorWindows(), which otherwise throws.
 */
#include "app/composition.h"
#include "app/editor_windows.h"
#include "connect/connect_feature_qt.h"
#include "connect/synchronized_servers.h"
#include "db/data_server.h"
#include "dictionary/completion_cache.h"
#include "dictionary/table_columns.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/feature_library.h"
#include "foundation/system_desktop.h"
#include "printing/grid_print_widget.h"
#include "tasks/options.h"
#include "tasks/tasks_feature_qt.h"

// Defined where the part is linked into the program (the tests); else null, and its library
// is opened.
extern "C" EditorWindows* kelvora_editor_windows() __attribute__((weak));

namespace {
// The program's navigator. Every window it opens is an editor window: their library is opened
// on the first call.
class ProgramNavigator : public Navigator {
public:
    // Holds a getter rather than a Navigator, so building it inside Parts, before install, loads
    // nothing. Each call goes through the getter, which may open the library and throws
    // RaisedError when it cannot.
    explicit ProgramNavigator(std::function<Navigator&()> windows) : windows_(std::move(windows)) {}
    void openSqlWindow(const QString& fileName) override { windows_().openSqlWindow(fileName); }
    void showInSqlWindow(const QString& fileName, const QString& text, bool run, bool colour) override {
        windows_().showInSqlWindow(fileName, text, run, colour);
    }
    void appendToSqlWindow(const QString& fileName, const QString& text) override {
        windows_().appendToSqlWindow(fileName, text);
    }
    void viewTableData(const QString& name, const QString& owner) override { windows_().viewTableData(name, owner); }
    void showActivity() override { windows_().showActivity(); }
    void showSqlOptions() override { windows_().showSqlOptions(); }
    bool showObjectCode(const QString& type, const QString& owner, const QString& name, int line) override {
        return windows_().showObjectCode(type, owner, name, line);
    }
    void newStoredCode(const QString& kind) override { windows_().newStoredCode(kind); }
    void openAllObjects(const QString& fileName) override { windows_().openAllObjects(fileName); }
    bool openFileWindow(const QString& path) override { return windows_().openFileWindow(path); }
    void describeTable(const QString& name, const QString& owner) override { windows_().describeTable(name, owner); }
    void describeTableAskedBy(const QString& name, CommandWindow& asking, std::function<bool()> hasSelection,
                              std::function<void(const QString& text)> insert) override {
        windows_().describeTableAskedBy(name, asking, std::move(hasSelection), std::move(insert));
    }
    // The table's script comes from the dictionary: no window is needed for it.
    std::optional<QString> tableCreateDDL(const QString& name, const QString& owner) override {
        return TableCreateDDL(name, owner);
    }
    void referencedBy(const QString& name, const QString& type = QString()) override { windows_().referencedBy(name, type); }
    void listObjectsLike(const QString& pattern) override { windows_().listObjectsLike(pattern); }
    void viewCode(const QString& identifier, const QString& statement) override { windows_().viewCode(identifier, statement); }
    void viewCodeAskedBy(const QString& identifier, const QString& statement, CommandWindow& asking,
                         std::function<bool()> hasSelection, std::function<void(const QString& text)> insert) override {
        windows_().viewCodeAskedBy(identifier, statement, asking, std::move(hasSelection), std::move(insert));
    }
    void columnOf(const QString& identifier) override { windows_().columnOf(identifier); }

private:
    std::function<Navigator&()> windows_;
};
}  // namespace

// Parts is constructed inside make_unique before parts_ is assigned. The navigator's lambda
// therefore only captures owner and must not be called during construction; it first runs on a
// navigation request after install.
struct Composition::Parts {
    explicit Parts(Composition& owner) : navigator([&owner]() -> Navigator& { return owner.editorWindows().navigator(); }) {}
    ConnectFeature connect;
    SynchronizedServersFeature synchronized;
    TasksFeature tasks;
    // The lambda reads winDiff from the current options when SystemDesktop calls it, not once
    // here, so it sees values changed later in the Options window.
    SystemDesktop desktop{[] { return CurrentOptions().winDiff; }};
    ProgramNavigator navigator;
    DataServerBatches remoteBatches;
    CompletionDdlWatch completionWatch;
    // Null until the first editorWindows() call succeeds. After that it stays set until the
    // Composition is destroyed; uninstall does not release it.
    std::unique_ptr<EditorWindows> editorWindows;
    // Set by install and cleared by uninstall. editorWindows() refuses to load the library while
    // it is null.
    AppContext* app = nullptr;
};

Composition::Composition() : parts_(std::make_unique<Parts>(*this)) {}
Composition::~Composition() = default;

void Composition::install(AppContext& app) {
    parts_->app = &app;
    app.connector = &parts_->connect;
    app.navigator = &parts_->navigator;
    app.desktop = &parts_->desktop;
    // Returns false while the library is not loaded, so asking whether server output is on never
    // opens it.
    parts_->remoteBatches.serverOutputOn = [this] { return parts_->editorWindows && parts_->editorWindows->serverOutputOn(); };
    ContextPart(app.session).remote = &parts_->remoteBatches;
    parts_->synchronized.install(app);
    parts_->tasks.install(app);
    app.statementObservers.push_back(&parts_->completionWatch);
    // Printing comes with the editor windows' library: a grid printed before any task opens it.
    SetPrintingOpener([this] { editorWindows(); });
}

void Composition::uninstall(AppContext& app) {
    // Each pointer is cleared only when it still points at this composition's object, so a binding
    // that something else made since install is left as it is.
    if (app.connector == &parts_->connect) app.connector = nullptr;
    if (app.navigator == &parts_->navigator) app.navigator = nullptr;
    if (app.desktop == &parts_->desktop) app.desktop = nullptr;
    if (app.session && app.session->remote == &parts_->remoteBatches) app.session->remote = nullptr;
    parts_->synchronized.uninstall(app);
    parts_->tasks.uninstall(app);
    // Only a part that is already loaded is uninstalled; uninstalling never opens the library.
    if (parts_->editorWindows) parts_->editorWindows->uninstall(app);
    std::erase(app.statementObservers, &parts_->completionWatch);
    // Cleared so that printing cannot reach editorWindows() through a composition that is no
    // longer installed.
    SetPrintingOpener(nullptr);
    parts_->app = nullptr;
}

EditorWindows& Composition::editorWindows() {
    if (parts_->editorWindows) return *parts_->editorWindows;
    // Error 429 before install or after uninstall, since there is no context to install the
    // windows into.
    if (!parts_->app) throw RaisedError(429, QStringLiteral("Main"), QStringLiteral("The editor windows are not installed"));
    using Entry = EditorWindows* (*)();
    // The weak symbol's address is null unless the part is linked into the program itself, as in
    // the tests.
    Entry entry = kelvora_editor_windows;
    if (!entry) {
        QString error;
        // On failure FeatureEntry fills error, and that text is appended to the raised message.
        entry = reinterpret_cast<Entry>(FeatureEntry(QStringLiteral("kelvora-editor-windows"), "kelvora_editor_windows", &error));
        if (!entry) throw RaisedError(429, QStringLiteral("Main"), QStringLiteral("The editor windows cannot be loaded: ") + error);
    }
    // The unique_ptr owns the part before install runs, so a throwing install deletes it.
    // editorWindows is only assigned afterwards, so a failed attempt leaves it null and the next
    // call tries again.
    std::unique_ptr<EditorWindows> windows(entry());
    windows->install(*parts_->app);
    parts_->editorWindows = std::move(windows);
    return *parts_->editorWindows;
}

EditorWindows* Composition::loadedEditorWindows() const { return parts_->editorWindows.get(); }
