/*
 * Recording implementations of the features' interfaces, for tests that check what the code under
 * test asks of other features. A test installs one in the app context, runs the code, then reads
 * calls, where each entry is a verb followed by its arguments, or rows for logged activity. When a
 * hook is unset, the method falls back to a fixed answer that differs by method, so a test sets
 * only the hooks its path needs. FakeStoredCode keeps no record of its calls.
 */
#pragma once
// Stand-ins for the features' interfaces, for tests of one folder that must see what it asks of
// the others. Each call is recorded; the answers are the members' functions when set.
#include "foundation/app_context.h"
#include "foundation/features.h"
#include <QStringList>
#include <functional>

// Connect attempts answer false and serverColour answers -1 unless a hook is set.
// connectWindowUser returns whatever windowUser the test stored.
struct FakeConnector : Connector {
    std::function<bool(const QString&)> onConnect;
    std::function<bool(const QString&, const QString&, const QString&)> onTryConnect;
    std::function<void()> onShowConnectWindow;
    std::function<void()> onConnectOpenedTask;
    std::function<void(int)> onPressFastConnect;
    std::function<int(const QString&)> onServerColour;
    QStringList calls;

    bool connectByDescriptor(const QString& descriptor) override {
        calls << QStringLiteral("connect ") + descriptor;
        return onConnect ? onConnect(descriptor) : false;
    }
    bool tryConnect(const QString& server, const QString& user, const QString& password) override {
        // The password reaches the hook but is left out of the log, so calls holds only "try
        // <server> <user>".
        calls << QStringLiteral("try ") + server + QLatin1Char(' ') + user;
        return onTryConnect ? onTryConnect(server, user, password) : false;
    }
    // connectServer has its own hook, declared beside it. When the hook is unset, connecting to a
    // server fails.
    std::function<bool(const QString&)> onConnectServer;
    bool connectServer(const QString& server) override {
        calls << QStringLiteral("server ") + server;
        return onConnectServer ? onConnectServer(server) : false;
    }
    // disconnect only records itself and has no hook.
    void disconnect() override { calls << QStringLiteral("disconnect"); }
    void showConnectWindow() override {
        calls << QStringLiteral("show");
        if (onShowConnectWindow) onShowConnectWindow();
    }
    void connectOpenedTask() override {
        calls << QStringLiteral("task");
        if (onConnectOpenedTask) onConnectOpenedTask();
    }
    void pressFastConnect(int button) override {
        calls << QStringLiteral("fast ") + QString::number(button);
        if (onPressFastConnect) onPressFastConnect(button);
    }
    // serverColour is not recorded in calls.
    int serverColour(const QString& server) override { return onServerColour ? onServerColour(server) : -1; }
    QString windowUser;
    QString connectWindowUser() const override { return windowUser; }
};

// Only five methods have hooks; the rest just record. openFileWindow and showObjectCode answer
// true when unhooked. Logged names come in owner.name order even though most methods take the name
// first: viewTableData("EMP", "SCOTT") logs "data SCOTT.EMP".
struct FakeNavigator : Navigator {
    QStringList calls;
    std::function<bool(const QString&, const QString&, const QString&, int)> onShowObjectCode;
    std::function<void(const QString& fileName)> onOpenSqlWindow;
    std::function<void(const QString& fileName)> onOpenAllObjects;
    std::function<bool(const QString& path)> onOpenFileWindow;
    std::function<void()> onShowSqlOptions;

    void openSqlWindow(const QString& fileName) override {
        calls << QStringLiteral("sql ") + fileName;
        if (onOpenSqlWindow) onOpenSqlWindow(fileName);
    }
    // Only the file and text are logged; run and colour are dropped.
    void showInSqlWindow(const QString& fileName, const QString& text, bool run, bool colour) override {
        calls << QStringLiteral("show ") + fileName + QLatin1Char(' ') + text;
    }
    void appendToSqlWindow(const QString& fileName, const QString& text) override {
        calls << QStringLiteral("append ") + fileName + QLatin1Char(' ') + text;
    }
    void viewTableData(const QString& name, const QString& owner) override {
        calls << QStringLiteral("data ") + owner + QLatin1Char('.') + name;
    }
    void showActivity() override { calls << QStringLiteral("activity"); }
    void openAllObjects(const QString& fileName) override {
        calls << QStringLiteral("allobjects ") + fileName;
        if (onOpenAllObjects) onOpenAllObjects(fileName);
    }
    bool openFileWindow(const QString& path) override {
        calls << QStringLiteral("file ") + path;
        return onOpenFileWindow ? onOpenFileWindow(path) : true;
    }
    bool showObjectCode(const QString& type, const QString& owner, const QString& name, int line) override {
        calls << QStringLiteral("code ") + type + QLatin1Char(' ') + owner + QLatin1Char('.') + name;
        return onShowObjectCode ? onShowObjectCode(type, owner, name, line) : true;
    }
    void newStoredCode(const QString& kind) override { calls << QStringLiteral("new ") + kind; }
    void describeTable(const QString& name, const QString& owner) override {
        calls << QStringLiteral("desc ") + owner + QLatin1Char('.') + name;
    }
    // The window and both callbacks are never used, so nothing they would do runs.
    void describeTableAskedBy(const QString& name, CommandWindow&, std::function<bool()>, std::function<void(const QString&)>) override {
        calls << QStringLiteral("desc from statement ") + name;
    }
    // Answers with tableDDL, which stays nullopt until a test sets it.
    std::optional<QString> tableCreateDDL(const QString& name, const QString& owner) override {
        calls << QStringLiteral("ddl ") + owner + QLatin1Char('.') + name;
        return tableDDL;
    }
    std::optional<QString> tableDDL;
    void referencedBy(const QString& name, const QString& type = QString()) override {
        // The type is appended only when it is given: "refs EMP" or "refs EMP TABLE".
        calls << QStringLiteral("refs ") + name + (type.isEmpty() ? QString() : QLatin1Char(' ') + type);
    }
    void listObjectsLike(const QString& pattern) override { calls << QStringLiteral("like ") + pattern; }
    // The second argument is ignored.
    void viewCode(const QString& identifier, const QString&) override { calls << QStringLiteral("view code ") + identifier; }
    void viewCodeAskedBy(const QString& identifier, const QString& statement, CommandWindow&, std::function<bool()>,
                         std::function<void(const QString&)>) override {
        calls << QStringLiteral("view code from statement ") + identifier + QLatin1Char('|') + statement;
    }
    void columnOf(const QString& identifier) override { calls << QStringLiteral("column of ") + identifier; }
    void showSqlOptions() override {
        calls << QStringLiteral("sqloptions");
        if (onShowSqlOptions) onShowSqlOptions();
    }
};

struct FakeDesktop : Desktop {
    QStringList calls;
    bool shellOpen(const QString& file, const QString& folder) override {
        calls << QStringLiteral("open ") + file + QStringLiteral(" in ") + folder;
        return true;
    }
    bool shellRun(const QString& commandLine, const QString& folder) override {
        calls << QStringLiteral("run ") + commandLine + QStringLiteral(" in ") + folder;
        return true;
    }
    void compareFiles(const QString& left, const QString& right) override {
        calls << QStringLiteral("compare ") + left + QLatin1Char(' ') + right;
    }
};

// Records each statement with whether it asked ("ask ..." / "run ..."); answers with result
// (nothing: the question was declined). forEachOtherServer runs its step otherServers times.
struct FakeSynchronizedServers : SynchronizedServers {
    QStringList calls;
    std::shared_ptr<db::Recordset> result;
    // With the default of 0 the step never runs, though the call is still recorded.
    int otherServers = 0;
    std::shared_ptr<db::Recordset> executeOnAll(const QString& statement, bool ask) override {
        calls << (ask ? QStringLiteral("ask ") : QStringLiteral("run ")) + statement;
        // Every statement gets the same result, which is null until a test sets one.
        return result;
    }
    void forEachOtherServer(const std::function<void()>& step) override {
        calls << QStringLiteral("each");
        for (int i = 0; i < otherServers; ++i) step();
    }
};

// Records nothing. Compiling fails and source reads give nullopt unless a hook answers.
struct FakeStoredCode : StoredCode {
    std::function<bool(const QString&)> onCompile;
    std::function<std::optional<QString>(const QString&, const QString&, const QString&)> onRead;
    bool compileFile(const QString& file) override { return onCompile ? onCompile(file) : false; }
    std::optional<QString> readObjectSource(const QString& type, const QString& owner, const QString& name) override {
        return onRead ? onRead(type, owner, name) : std::nullopt;
    }
};

// Every activity-log entry as "action|text|result|server".
struct FakeActivity : ActivitySink {
    QStringList rows;
    void log(const QString& action, const QString& text, const QString& result, const QString& server,
             const QString& fileName) override {
        rows << action + QLatin1Char('|') + text + QLatin1Char('|') + result + QLatin1Char('|') + server;
    }
};
