#include "app/application.h"
#include "app/editor_windows.h"
#include "db/app_container.h"
#include "connect/connect_form.h"
#include "db/connection.h"
#include "connect/connection_open.h"
#include "connect/server_registry.h"
#include "db/session.h"
#include "db/sqlite_connection.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/features.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/startup.h"
#include "foundation/text_helpers.h"
#include "tasks/activity_log.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/options_form.h"
#include "tasks/select_task_form.h"
#include "tasks/task_selector.h"
#include "tasks/task_store.h"
#include "tasks/work_form.h"
#include <QCoreApplication>
#include <QFileInfo>

namespace {
const QString kMacrosFile = QStringLiteral("macros.txt");
}

Application::Application() = default;

Application::~Application() { finish(); }

bool Application::openLocalDb() {
    localDb_ = db::CreateLocalDatabaseConnection();
    const QString connect = SqliteConnectionString(DataPath(QStringLiteral("local.db3")));
    if (!localDb_->open(connect, {}, {})) {
        CurrentDialogs().message(QStringLiteral("local.db3"), localDb_->errorText(), MsgIcon::Critical);
        localDb_.reset();
        return false;
    }
    App().localDb = localDb_.get();
    return true;
}

int Application::start(const QString& applicationFolder, const QStringList& arguments) {
    try {
        PrepareDataFolder(applicationFolder);
        firstStart_ = !QFileInfo::exists(App().optionsFile);
        // A macros.txt that could not be read must not be replaced by the empty text it left.
        const QFileInfo macros(DataPath(kMacrosFile));
        macrosAtStart_ = App().macroText;
        macrosUnreadable_ = macros.exists() && (macros.isDir() || macros.size() > 0) && macrosAtStart_.isEmpty();
        if (!openLocalDb()) return 2;
        if (!localDb_->execute(QString::fromLatin1(kActivityTableSql)))
            throw RaisedError(5, QStringLiteral("local.db3"), localDb_->errorText());
        container_ = CreateAppContainer();
        if (!container_) throw RaisedError(429, QStringLiteral("Main"), QStringLiteral("Cannot create the application container"));
        App().container = container_.get();
        composition_.install(App());
        loadWindows();
        const CommandLine line = ParseCommandLine(JoinArguments(arguments));
        if (line.taskNumber != 0) openCommandLineTask(line.taskNumber, line.name);
        if (!App().openedFromCommandLine) selector_->ShowSelector();
    } catch (const std::exception& e) {
        const ErrorInfo error = ErrorFromException(e, QStringLiteral("Main"));
        CurrentDialogs().message(error.source, error.description, MsgIcon::Critical);
        finish();
        return 1;
    }
    return 0;
}

void Application::loadWindows() {
    // Only the selector is built now. The options run on their stored values until the Options
    // window is first opened; the SQL options and the Connect window come with the task's frame
    // (mainWindow), before any window of a task can read them. Each restores its controls from
    // Options.ini when it is built.
    LoadStoredOptions();
    selector_ = std::make_unique<SelectTaskForm>();
    selector_->SetMainWindowProvider([this] { return mainWindow(); });
    selector_->SetEndProgram([this] { endProgram(); });
}

MdiWindow* Application::mainWindow() {
    if (!main_) {
        // The frame holds editor windows: their library comes now, with the SQL options.
        composition_.editorWindows().loadSqlOptions();
        ConnectForm* connect = LoadConnectWindow(firstStart_);
        main_ = std::make_unique<MdiWindow>();
        main_->SetTaskSelector(selector_.get());
        main_->SetConnectWindow(connect);
        main_->SetEndProgram([this] { endProgram(); });
        main_->WatchSessionEnd();
    }
    return main_.get();
}

void Application::openCommandLineTask(int taskNumber, const QString& name) {
    const bool isNew = SelectCommandLineTask(taskNumber, name);
    if (isNew) selector_->LoadTareas(true);
    selector_->OpenTask(taskNumber, isNew);
    App().openedFromCommandLine = true;
}

void Application::writeMacros() {
    if (ShouldWriteMacros(macrosUnreadable_, macrosAtStart_, App().macroText))
        WriteTextFile(DataPath(kMacrosFile), App().macroText);  // a failure is reported by the writer
}

void Application::endProgram() {
    if (ended_) return;
    ended_ = true;
    BusyOn();
    writeMacros();
    UnloadOptionsWindow(true);
    if (EditorWindows* windows = composition_.loadedEditorWindows()) windows->unloadSqlOptions();
    UnloadConnectWindow();
    Disconnect();
    BusyOff();
    if (localDb_) {
        if (App().runHistory) App().runHistory->flush();
        App().localDb = nullptr;
        localDb_->close();
        localDb_.reset();
    }
    // exit, not quit: quit first asks every window to close, and the notes window refuses.
    QCoreApplication::exit(0);
}

Options* Application::options() { return &LoadOptionsWindow(); }

QWidget* Application::firstWindow() const {
    if (App().openedFromCommandLine && main_) return main_.get();
    return selector_.get();
}

QWidget* Application::window(const QString& name) {
    if (name == QStringLiteral("selector")) return selector_.get();
    if (name == QStringLiteral("options")) return options();
    if (name == QStringLiteral("main")) return mainWindow();
    return firstWindow();
}

void Application::finish() {
    main_.reset();
    composition_.uninstall(App());
    selector_.reset();
    if (EditorWindows* windows = composition_.loadedEditorWindows()) windows->dropSqlOptions();
    UnloadOptionsWindow(false);
    UnloadConnectWindow();
    Disconnect();
    App().container = nullptr;
    container_.reset();
    // Its worker stops before the program's objects go.
    App().completion.reset();
    if (localDb_) {
        if (App().runHistory) App().runHistory->flush();
        App().localDb = nullptr;
        localDb_->close();
        localDb_.reset();
    }
}
