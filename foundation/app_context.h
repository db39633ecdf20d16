#pragma once
// The application context: everything one run of the program shares, in one object that the
// program's composition (app/) fills and owns. The features' interfaces are bound here, and
// each folder keeps its own state part here (created on first use), so a test starts afresh by
// resetting this one object.
#include <QString>
#include <memory>
#include <vector>

class AppContainer;
class Dialogs;
namespace db { class Connection; }

class Connector;
class Navigator;
class StoredCode;
class SynchronizedServers;
class ActivitySink;
class RunHistorySink;
class TaskSettings;
class ControlKeys;
class Desktop;
class ConnectionObserver;
class StatementObserver;

// State parts, each defined and created by its own folder.
struct ConnectionRecord;
struct ConnectState;
struct SessionSettings;
struct SqlOneState;
struct TaskContext;
struct OptionValues;
struct ActivityLogState;
struct ToolsState;
struct WindowCommandState;
struct WindowStateContext;
struct TextRecoveryState;
struct MdiContext;
class WindowKinds;
struct SqlOptionsState;
struct ErrorInfo;
struct MessageState;
struct DictionaryOptions;
struct MacroWindowContext;
struct SearchState;
struct ResultExportState;
struct SourceCompareState;
struct PrintState;
struct CompletionState;

struct AppContext {
    QString applicationFolder;
    QString userName;
    QString documentsFolder;
    QString dataFolder;
    QString optionsFile;
    QString connectionLabel = QStringLiteral("(not connected)");
    QString joinAliasA = QStringLiteral("A");
    QString joinAliasB = QStringLiteral("B");
    QString macroText;
    AppContainer* container = nullptr;
    db::Connection* localDb = nullptr;
    bool openedFromCommandLine = false;

    // Every box, question and file dialog (none: answered silently).
    Dialogs* dialogs = nullptr;

    // The features' interfaces, bound by the composition. A null one is a feature the run
    // does not have: each caller says what happens then.
    Connector* connector = nullptr;
    Navigator* navigator = nullptr;
    StoredCode* storedCode = nullptr;
    SynchronizedServers* synchronizedServers = nullptr;
    ActivitySink* activity = nullptr;
    RunHistorySink* runHistory = nullptr;
    TaskSettings* taskSettings = nullptr;
    ControlKeys* controlKeys = nullptr;
    Desktop* desktop = nullptr;
    std::vector<ConnectionObserver*> connectionObservers;
    std::vector<StatementObserver*> statementObservers;

    // State parts: reached through their folder's accessor (CurrentConnection(), CurrentTask()...).
    std::shared_ptr<ConnectionRecord> connection;
    std::shared_ptr<ConnectState> connectState;
    std::shared_ptr<SessionSettings> session;
    std::shared_ptr<SqlOneState> sqlOne;
    std::shared_ptr<TaskContext> task;
    std::shared_ptr<OptionValues> options;
    std::shared_ptr<ActivityLogState> activityLog;
    std::shared_ptr<ToolsState> tools;
    std::shared_ptr<WindowCommandState> windowCommands;
    std::shared_ptr<WindowStateContext> windowState;
    std::shared_ptr<TextRecoveryState> textRecovery;
    std::shared_ptr<MdiContext> mdi;
    std::shared_ptr<WindowKinds> kinds;
    std::shared_ptr<SqlOptionsState> sqlOptions;
    std::shared_ptr<ErrorInfo> pendingError;
    std::shared_ptr<MessageState> messages;
    std::shared_ptr<DictionaryOptions> dictionary;
    std::shared_ptr<MacroWindowContext> macroWindow;
    std::shared_ptr<SearchState> search;
    std::shared_ptr<ResultExportState> resultExport;
    std::shared_ptr<SourceCompareState> sourceCompare;
    std::shared_ptr<PrintState> printing;
    std::shared_ptr<CompletionState> completion;
};

AppContext& App();
// For a program that must never make the context (kelvora-dataserver: its threads would share
// parts made lazily without a lock): from then on App() ends the process with a message.
void ForbidAppContext();

// The part a slot holds, made on first use.
template <typename T>
T& ContextPart(std::shared_ptr<T>& slot) {
    if (!slot) slot = std::make_shared<T>();
    return *slot;
}

// The characters the editors treat as word boundaries.
inline const QString& WordSeparators() {
    static const QString s = QStringLiteral(" \t\r\n,;:@()-+/*[]{}%");
    return s;
}
