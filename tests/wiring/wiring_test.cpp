// The program's composition, built as main builds it: every interface bound, every menu,
// toolbar and Tools command of every window reaching a handler, and the calls between features
// working end to end on SQLite.
#include "app/application.h"
#include "browser/all_objects_window.h"
#include "browser/locks_window.h"
#include "browser/table_window.h"
#include "connect/demo_database.h"
#include "connect/saved_passwords.h"
#include "connect/server_registry.h"
#include "db/current_connection.h"
#include "db/recordset.h"
#include "db/run_history.h"
#include "db/scramble.h"
#include "db/scripted_connection.h"
#include "db/session.h"
#include "db/session_settings.h"
#include "dictionary/completion_cache.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "foundation/safe_save.h"
#include "grid/result_grid_widget.h"
#include "printing/printer_qt.h"
#include "sourcewindow/source_window.h"
#include "sqlwindow/macros_window.h"
#include "sqlwindow/sql_window.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/select_task_form.h"
#include "tasks/task_store.h"
#include "tasks/text_recovery_qt.h"
#include "tasks/work_form.h"
#include "tests/dictionary/dictionary_rows.h"
#include "tests/test_support.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <cerrno>
#include <map>

namespace {

// An entry nobody listens to does nothing when chosen.
class ActionPeek : public QAction {
public:
    using QObject::receivers;
};
int listeners(QAction* action) {
    auto* peek = static_cast<ActionPeek*>(action);
    return peek->receivers(SIGNAL(triggered(bool))) + peek->receivers(SIGNAL(toggled(bool)));
}

// Entries that end the task or the program, or that leave the window under test: they are
// reached by other tests.
bool leavesTheTask(const QString& key) {
    static const QStringList keys = {QStringLiteral("MDI/FileExit"), QStringLiteral("MDI/Switch")};
    return keys.contains(key);
}

class WiringTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        qputenv("KELVORA_NO_KEYCHAIN", "1");
        // Modal windows (Options, Connect) are closed as soon as they show.
        QObject::connect(&modalCloser_, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        modalCloser_.start(20);
        ASSERT_EQ(app_.start(QStringLiteral("/usr/bin"), {QStringLiteral("15"), QStringLiteral("wiring")}), 0)
            << (dialogs.shown.empty() ? "" : dialogs.shown.back().text.toStdString());
        ASSERT_NE(app_.mainWindow(), nullptr);
        // "Print &Text" entries print into a file, never on a printer of the machine.
        CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
        CurrentPrinter().setOutputFileName(dataPath(QStringLiteral("wiring.pdf")));
    }
    void TearDown() override {
        modalCloser_.stop();
        app_.finish();
        qunsetenv("KELVORA_NO_KEYCHAIN");
        DataFolderTest::TearDown();
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    // Triggers every entry of a window's menus and toolbars (drop-down entries too) and
    // returns, by "window/entry", what each one said was not available.
    std::map<QString, QString> triggerAll(QWidget* window, const QString& windowName) {
        std::map<QString, QString> unavailable;
        QList<QAction*> actions;
        // A child window's menus are its own.
        const auto own = [window](QWidget* widget) {
            for (QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
                if (qobject_cast<QMdiSubWindow*>(w)) return false;
            return true;
        };
        for (QMenuBar* bar : window->findChildren<QMenuBar*>())
            for (QAction* top : own(bar) ? bar->actions() : QList<QAction*>{})
                if (QMenu* menu = top->menu()) actions += menu->actions();
        for (QToolBar* toolbar : window->findChildren<QToolBar*>())
            for (QAction* action : own(toolbar) ? toolbar->actions() : QList<QAction*>{}) {
                actions << action;
                if (QMenu* menu = action->menu()) actions += menu->actions();
            }
        for (QAction* action : actions) {
            const QString key = windowName + QLatin1Char('/') + action->objectName();
            if (action->isSeparator() || (action->menu() && action->objectName().isEmpty()) || leavesTheTask(key)) continue;
            if (!action->menu()) {
                EXPECT_GT(listeners(action), 0) << qPrintable(key) << " reaches no handler";
            }
            const size_t before = dialogs.shown.size();
            action->trigger();
            settle();
            for (size_t i = before; i < dialogs.shown.size(); ++i) {
                // The box ends with "<number> - <what> is not available".
                QString text = dialogs.shown[i].text.section(QLatin1Char('\n'), -1);
                text = text.section(QStringLiteral(" - "), 1);
                if (text.endsWith(QStringLiteral(" is not available"))) unavailable[key] = text.chopped(17);
            }
        }
        return unavailable;
    }

    static std::string describe(const std::map<QString, QString>& map) {
        std::string text;
        for (const auto& [key, what] : map) text += key.toStdString() + " -> " + what.toStdString() + "\n";
        return text;
    }

    QString makeSqliteServer(const QString& name) {
        const QString file = dataPath(name);
        QString why;
        EXPECT_TRUE(CreateDemoDatabase(file, &why)) << qPrintable(why);
        return DemoServerText(file);
    }

    DataForm& sqlWindow(const QString& fileName) {
        return *qobject_cast<DataForm*>(OpenSqlWindow(fileName, true).commandObject());
    }

    QTimer modalCloser_;
    Application app_;
};

TEST_F(WiringTest, EveryInterfaceIsBound) {
    const AppContext& app = App();
    EXPECT_NE(app.connector, nullptr);
    EXPECT_NE(app.navigator, nullptr);
    EXPECT_NE(app.activity, nullptr);
    EXPECT_NE(app.runHistory, nullptr);
    EXPECT_NE(app.taskSettings, nullptr);
    EXPECT_NE(app.controlKeys, nullptr);
    EXPECT_NE(app.desktop, nullptr);
    EXPECT_FALSE(app.connectionObservers.empty()) << "server output prepares each new connection";
    EXPECT_FALSE(app.statementObservers.empty()) << "completion reads the dictionary again after DDL";
    EXPECT_NE(app.storedCode, nullptr);
    EXPECT_NE(app.session ? app.session->remote : nullptr, nullptr) << "remote data servers";
    EXPECT_NE(app.synchronizedServers, nullptr);
}

TEST_F(WiringTest, EveryCommandOfEveryWindowReachesAHandler) {
    std::map<QString, QString> unavailable = triggerAll(app_.mainWindow(), QStringLiteral("MDI"));
    auto* notes = qobject_cast<WorkForm*>(WindowCommands().taskNotesWindow ? WindowCommands().taskNotesWindow->commandObject() : nullptr);
    ASSERT_NE(notes, nullptr);
    // The item menu acts on a table item.
    notes->AddItemString(QStringLiteral("GEN_PAIS_01 (Table, main)"));
    notes->SelectItem(notes->Board().FindCaption(QStringLiteral("GEN_PAIS_01 (Table, main)")));
    unavailable.merge(triggerAll(notes, QStringLiteral("Notes")));
    unavailable.merge(triggerAll(&sqlWindow(QStringLiteral("Queries-1.txt")), QStringLiteral("DataForm")));
    // The frame's "Search DB" button has opened the all-objects window.
    CommandWindow* allObjects = WindowAnsweringId(QStringLiteral("AllObj-0.txt"));
    ASSERT_NE(allObjects, nullptr);
    // Its row commands act on a table row.
    auto* objects = qobject_cast<AllObjects*>(allObjects->commandObject());
    ASSERT_NE(objects, nullptr);
    auto rows = std::make_shared<db::Recordset>();
    for (const char* field : {"Selected", "object_name", "object_type", "owner", "status", "Comments", "TriggerType"})
        rows->appendField(QString::fromLatin1(field), db::Type::VarChar, 100);
    rows->addNew();
    rows->setValue(1, QStringLiteral("GEN_PAIS_01"));
    rows->setValue(2, QStringLiteral("TABLE"));
    rows->setValue(3, QStringLiteral("main"));
    rows->update();
    objects->SetRst(rows);
    objects->List->setCurrentCell(objects->List->rowOfRecord(0), 1);
    unavailable.merge(triggerAll(objects, QStringLiteral("AllObjects")));
    // A source window on a word the Item menu can work on.
    TextForm& source = NewSourceWindow();
    source.SetTexto(QStringLiteral("PROCEDURE p IS BEGIN NULL; END;"));
    source.Editor()->buffer().setSelection(12, 0);
    unavailable.merge(triggerAll(&source, QStringLiteral("TextForm")));
    // The SQL window's Command menu has opened the Macros window.
    ASSERT_NE(MacroWindowView(), nullptr);
    unavailable.merge(triggerAll(&ShowMacrosWindow(), QStringLiteral("GenTextForm")));
    // The Tools entry "Locks Tree" has opened the sessions-and-locks window.
    LocksFrm* locks = nullptr;
    for (CommandWindow* window : LoadedCommandWindows())
        if (auto* form = qobject_cast<LocksFrm*>(window->commandObject())) locks = form;
    ASSERT_NE(locks, nullptr);
    unavailable.merge(triggerAll(locks, QStringLiteral("LocksFrm")));
    // Every feature is part of the program: no entry answers "<what> is not available".
    EXPECT_TRUE(unavailable.empty()) << "not available now:\n" << describe(unavailable);
}

TEST_F(WiringTest, ConnectLineInASqlWindowConnectsAndTheFrameFollows) {
    const QString first = makeSqliteServer(QStringLiteral("first.db3"));
    ASSERT_TRUE(App().connector->connectByDescriptor(QStringLiteral("SQLITE;") + first + QStringLiteral(";demo;") +
                                                     Scramble(QStringLiteral("demo"))));
    // The second server as a user writes an ODBC connection string, in a fast-connect slot
    // with a colour of its own.
    makeSqliteServer(QStringLiteral("second.db3"));
    const QString second = QStringLiteral("DRIVER=SQLite3 ODBC Driver,Database=") + dataPath(QStringLiteral("second.db3"));
    Registry().table.slotList[0].server = second;
    Registry().table.slotList[0].colour = StoredColourOfRgb(0x3060C0);
    // Connected once from the Connect window with "Keep password" on, so its password is saved.
    Registry().keepPwd = true;
    ASSERT_TRUE(App().connector->tryConnect(second, QStringLiteral("demo"), QStringLiteral("demo")));
    ASSERT_TRUE(App().connector->connectByDescriptor(QStringLiteral("SQLITE;") + first + QStringLiteral(";demo;") +
                                                     Scramble(QStringLiteral("demo"))));
    const QString firstLabel = CurrentConnection().label;

    DataForm& window = sqlWindow(QStringLiteral("Queries-1.txt"));
    window.SetTexto(QStringLiteral("connect \"") + second + QStringLiteral("\" as demo"));
    window.ExecuteFirst();
    settle();
    EXPECT_TRUE(CurrentConnection().connected);
    EXPECT_EQ(CurrentConnection().server, second);
    EXPECT_NE(CurrentConnection().label, firstLabel);
    EXPECT_TRUE(window.windowTitle().startsWith(CurrentConnection().label)) << qPrintable(window.windowTitle());
    EXPECT_EQ(app_.mainWindow()->ConnectionColour(), 0x3060C0);
    EXPECT_EQ(ReadTaskKey(QStringLiteral("State"), QStringLiteral("Connection")), CurrentConnection().descriptor);
}

TEST_F(WiringTest, ATableCreatedInTheSqlWindowReachesCompletionOnceCommitted) {
    const QString server = makeSqliteServer(QStringLiteral("demo.db3"));
    ASSERT_TRUE(App().connector->connectByDescriptor(QStringLiteral("SQLITE;") + server + QStringLiteral(";demo;") +
                                                     Scramble(QStringLiteral("demo"))));
    std::shared_ptr<const CompletionDictionary> d;
    const auto waitFor = [&](const char* table) {
        QElapsedTimer timer;
        timer.start();
        while (!(d = Completions().current()) || !d->find({}, QString::fromUtf8(table))) {
            if (timer.elapsed() > 20000) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    };
    ASSERT_TRUE(waitFor("GEN_PAIS_01")) << "the demo's dictionary is read on first use";
    DataForm& window = sqlWindow(QStringLiteral("Queries-1.txt"));
    window.SetTexto(QStringLiteral("create table completion_probe(id_probe integer, nombre text)\r\n--*--\r\ncommit\r\n"));
    window.Texto->buffer().setSelection(0, 0);
    window.ExecuteFirst();
    settle();
    window.Texto->buffer().setSelection(window.Texto->buffer().text().indexOf(QStringLiteral("commit")), 0);
    window.Entry(QStringLiteral("ExecuteQ"))->trigger();
    window.WaitForFetch();
    ASSERT_TRUE(waitFor("completion_probe"));
    ASSERT_TRUE(d->columnsOf({}, QStringLiteral("completion_probe")));
    EXPECT_EQ(d->columnsOf({}, QStringLiteral("completion_probe"))->size(), 2u);
}

TEST_F(WiringTest, AStatementRunWithF9LandsInTheHistoryWithItsTask) {
    const QString server = makeSqliteServer(QStringLiteral("demo.db3"));
    ASSERT_TRUE(App().connector->connectByDescriptor(QStringLiteral("SQLITE;") + server + QStringLiteral(";demo;") +
                                                     Scramble(QStringLiteral("demo"))));
    DataForm& window = sqlWindow(QStringLiteral("Queries-1.txt"));
    window.SetTexto(QStringLiteral("select NOMBRE from GEN_PAIS_01\r\n--*--\r\nselect * from no_such_table\r\n"));
    window.Texto->buffer().setSelection(0, 0);
    QAction* execute = window.Entry(QStringLiteral("ExecuteQ"));
    ASSERT_NE(execute, nullptr);
    ASSERT_EQ(execute->shortcut(), QKeySequence(Qt::Key_F9));
    execute->trigger();
    window.WaitForFetch();
    settle();
    window.Texto->buffer().setSelection(window.Texto->buffer().text().indexOf(QStringLiteral("no_such")), 0);
    execute->trigger();
    window.WaitForFetch();
    settle();
    ASSERT_NE(App().runHistory, nullptr);
    ASSERT_TRUE(App().runHistory->flush());

    HistoryQuery query;
    query.words = QStringLiteral("gen_pais");
    const std::vector<HistoryEntry> found = SearchHistory(*App().localDb, query);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].statement, QStringLiteral("select NOMBRE from GEN_PAIS_01"));
    EXPECT_EQ(found[0].server, CurrentConnection().server);
    EXPECT_EQ(found[0].taskId, 15);
    EXPECT_EQ(found[0].taskName, CurrentTask().taskName);
    EXPECT_GT(found[0].rows, 0);
    EXPECT_FALSE(found[0].failed);
    query.words.clear();
    query.errorsOnly = true;
    const std::vector<HistoryEntry> failed = SearchHistory(*App().localDb, query);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(failed[0].statement.contains(QStringLiteral("no_such_table")));
    EXPECT_TRUE(failed[0].error.contains(QStringLiteral("no such table"), Qt::CaseInsensitive)) << failed[0].error.toStdString();
}

// Records what the program asks of the connect feature and passes it on.
class ConnectorSpy : public Connector {
public:
    explicit ConnectorSpy(Connector& real) : real_(real) {}
    bool connectByDescriptor(const QString& descriptor) override {
        calls << QStringLiteral("descriptor");
        return real_.connectByDescriptor(descriptor);
    }
    bool tryConnect(const QString& server, const QString& user, const QString& password) override {
        calls << QStringLiteral("try");
        return real_.tryConnect(server, user, password);
    }
    bool connectServer(const QString& server) override { return real_.connectServer(server); }
    void disconnect() override { real_.disconnect(); }
    void showConnectWindow() override { real_.showConnectWindow(); }
    void connectOpenedTask() override {
        calls << QStringLiteral("opened task");
        real_.connectOpenedTask();
    }
    void pressFastConnect(int button) override { real_.pressFastConnect(button); }
    int serverColour(const QString& server) override { return real_.serverColour(server); }
    QString connectWindowUser() const override { return real_.connectWindowUser(); }
    QStringList calls;

private:
    Connector& real_;
};

// Opening a task from the selector connects through the connect feature's one path: the
// task's stored connection, else the Connect window's initial connection.
TEST_F(WiringTest, OpeningATaskConnectsThroughTheConnectFeature) {
    ASSERT_NE(App().connector, nullptr);
    Connector* real = App().connector;
    ConnectorSpy spy(*real);
    App().connector = &spy;
    struct Restore {
        Connector* real;
        ~Restore() { App().connector = real; }
    } restore{real};
    const QString stored = makeSqliteServer(QStringLiteral("stored.db3"));
    const QString initial = makeSqliteServer(QStringLiteral("initial.db3"));
    const QString storedDescriptor =
        QStringLiteral("SQLITE;") + stored + QStringLiteral(";demo;") + Scramble(QStringLiteral("demo"));
    SelectTask(16);
    WriteTaskKey(QStringLiteral("Task"), QStringLiteral("Name"), QStringLiteral("stored"));
    WriteTaskKey(QStringLiteral("State"), QStringLiteral("Connection"), storedDescriptor);
    SelectTask(17);
    WriteTaskKey(QStringLiteral("Task"), QStringLiteral("Name"), QStringLiteral("initial"));

    ASSERT_TRUE(app_.mainWindow()->SwitchTasks());
    ASSERT_TRUE(app_.selector()->OpenTask(16, false));
    EXPECT_TRUE(CurrentConnection().connected);
    EXPECT_EQ(CurrentConnection().descriptor, storedDescriptor);
    EXPECT_EQ(spy.calls, QStringList{QStringLiteral("opened task")});

    // No stored connection: the initial one, with its saved password and Auto Reconnect.
    ConnectState& registry = Registry();
    registry.initialConnection = true;
    registry.autoConnServer = initial;
    registry.autoConnUser = QStringLiteral("demo");
    registry.autoReconnect = true;
    StorePassword(initial, QStringLiteral("demo"), QStringLiteral("demo"));
    spy.calls.clear();
    ASSERT_TRUE(app_.mainWindow()->SwitchTasks());
    Disconnect();
    ASSERT_TRUE(app_.selector()->OpenTask(17, false));
    EXPECT_TRUE(CurrentConnection().connected);
    EXPECT_TRUE(CurrentConnection().descriptor.contains(QStringLiteral("initial.db3"))) << qPrintable(CurrentConnection().descriptor);
    EXPECT_EQ(spy.calls, QStringList{QStringLiteral("opened task")});
    EXPECT_EQ(dialogs.last(QStringLiteral("messageWindow")).text,
              QStringLiteral("Connecting ") + initial + QStringLiteral(" as demo..."));
}

TEST_F(WiringTest, ViewDataOnATableItemOfTheNotesOpensItsRows) {
    const QString server = makeSqliteServer(QStringLiteral("demo.db3"));
    ASSERT_TRUE(App().connector->connectByDescriptor(QStringLiteral("SQLITE;") + server + QStringLiteral(";demo;") +
                                                     Scramble(QStringLiteral("demo"))));
    auto* notes = qobject_cast<WorkForm*>(WindowCommands().taskNotesWindow->commandObject());
    ASSERT_NE(notes, nullptr);
    // Queries-1 ran a statement a moment ago (its state was saved then), and holds a line the
    // user typed since and has not saved.
    DataForm& typed = sqlWindow(QStringLiteral("Queries-1.txt"));
    typed.SetTexto(QStringLiteral("select 1\r\n"));
    typed.ExecuteFirst();
    typed.Texto->setFocus();
    for (const QChar c : QStringLiteral("select 'mine' from GEN_PAIS_01")) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(typed.Texto, &key);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(typed.Texto, &enter);
    ASSERT_EQ(typed.SavedMark(), kMarkModified);
    notes->AddItemString(QStringLiteral("GEN_PAIS_01 (Table, main)"));
    const int item = notes->Board().FindCaption(QStringLiteral("GEN_PAIS_01 (Table, main)"));
    ASSERT_GT(item, 0);
    notes->SelectItem(item);
    const size_t before = dialogs.shown.size();
    QAction* viewData = notes->findChild<QAction*>(QStringLiteral("ViewDataMnu"));
    ASSERT_NE(viewData, nullptr);
    viewData->trigger();
    settle();
    for (size_t i = before; i < dialogs.shown.size(); ++i) ADD_FAILURE() << dialogs.shown[i].text.toStdString();
    CommandWindow& found = OpenSqlWindow(QStringLiteral("Queries-1.txt"), false);
    auto* window = qobject_cast<DataForm*>(found.commandObject());
    ASSERT_NE(window, nullptr);
    window->WaitForFetch();  // the rows arrive in the background
    EXPECT_GT(window->Grid()->rowCount(), 0);
    EXPECT_TRUE(window->Texto->buffer().text().contains(QStringLiteral("GEN_PAIS_01"), Qt::CaseInsensitive));
    // Closing the window as the user does must not drop the typed line.
    ASSERT_NE(window->SubWindow(), nullptr);
    window->SubWindow()->close();
    settle();
    EXPECT_TRUE(ReadBytes(TaskPath(QStringLiteral("Queries-1.txt"))).contains("select 'mine'"));
}

// The SQL window and the table window meet through the navigator: View Code on a statement
// opens its FROM table, whose columns go back into that SQL window with Enter, and the table
// window's "&Triggers" lists only the table's triggers.
TEST_F(WiringTest, TheTableWindowOfAStatementAnswersTheSqlWindow) {
    auto connection = std::make_unique<db::ScriptedConnection>();
    db::ScriptedConnection& oracle = *connection;
    CurrentConnection().connection = std::move(connection);
    CurrentConnection().connected = true;
    CurrentConnection().server = QStringLiteral("ORCL");
    CurrentConnection().user = QStringLiteral("SCOTT");
    const auto whole = [](const char* pattern) {
        return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::DotMatchesEverythingOption |
                                                                    QRegularExpression::CaseInsensitiveOption);
    };
    oracle.answerQuery(whole("Select OBJECT_ID ObjID,object_name,object_type,owner,status from \\w+_objects.*'ABC_DEFG_01'.*"),
                       Rows({{"OBJID", db::Type::Integer}, {"OBJECT_NAME", db::Type::VarChar}, {"OBJECT_TYPE", db::Type::VarChar},
                             {"OWNER", db::Type::VarChar}, {"STATUS", db::Type::VarChar}},
                            {{4711, "ABC_DEFG_01", "TABLE", "SCOTT", "VALID"}}));
    oracle.answerQuery(whole("Select object_id ObjID, object_type from \\w+_objects.*'ABC_DEFG_01'.*"),
                       Rows({{"OBJID", db::Type::Integer}, {"OBJECT_TYPE", db::Type::VarChar}}, {{4711, "TABLE"}}));
    oracle.answerQuery(whole("Select c.name, c.type# type .*c.obj# = 4711.*"),
                       Rows({{"NAME", db::Type::VarChar}, {"TYPE", db::Type::Integer}, {"PRECISION", db::Type::Integer},
                             {"SCALE", db::Type::Integer}, {"LENGTH", db::Type::Integer}, {"NULL$", db::Type::Integer},
                             {"COLID", db::Type::Integer}, {"COMENTARIO", db::Type::VarChar}},
                            {{"ID_ABCDEFG01", 2, 10, 0, 22, 1, 1, QVariant()}, {"NAME", 1, QVariant(), QVariant(), 30, 1, 2, QVariant()}}));

    // The caret after the statement, on no word: the statement's table is looked up.
    DataForm& sql = sqlWindow(QStringLiteral("Queries-1.txt"));
    sql.SetTexto(QStringLiteral("select * from ABC_DEFG_01 "));
    sql.Texto->buffer().setSelection(int(sql.Texto->buffer().text().size()), 0);
    sql.findChild<QAction*>(QStringLiteral("ViewCodeMnu"))->trigger();
    settle();
    ColumnsForm* table = nullptr;
    for (CommandWindow* window : LoadedCommandWindows())
        if (auto* form = qobject_cast<ColumnsForm*>(window->commandObject())) table = form;
    ASSERT_NE(table, nullptr) << (dialogs.shown.empty() ? "" : dialogs.shown.back().text.toStdString());
    ASSERT_TRUE(table->List->setCurrentCell(table->List->rowOfRecord(1), table->List->columnIndex(ColumnField::Colname)));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(table->List->view(), &enter);
    // At the caret, where the look-up started.
    EXPECT_TRUE(sql.Texto->buffer().text().startsWith(QStringLiteral("select * from ABC_DEFG_01  name\r\n")))
        << qPrintable(sql.Texto->buffer().text());

    oracle.clearCalls();
    table->Entry(QStringLiteral("TriggersMnu"))->trigger();
    settle();
    const QStringList sent = oracle.statements().filter(QStringLiteral("_dependencies"));
    ASSERT_EQ(sent.size(), 1) << qPrintable(oracle.statements().join(QStringLiteral("\n---\n")));
    EXPECT_TRUE(sent[0].endsWith(QStringLiteral("and type = 'TRIGGER'"))) << qPrintable(sent[0]);
    QStringList captions;
    for (QMdiSubWindow* sub : app_.mainWindow()->Area()->subWindowList()) captions << sub->widget()->windowTitle();
    EXPECT_TRUE(captions.contains(QStringLiteral("Triggers referencing ABC_DEFG_01"))) << qPrintable(captions.join(QLatin1Char('|')));
}

// A script the program writes into a SQL window (the table window's "Code CREATE TABLE") is the
// window's text as much as typed text: closing the task writes it to the window's file without a
// question, and it is there when the task opens again.
TEST_F(WiringTest, AGeneratedScriptIsWrittenWhenTheTaskClosesAndComesBack) {
    const QString server = makeSqliteServer(QStringLiteral("demo.db3"));
    ASSERT_TRUE(App().connector->connectByDescriptor(QStringLiteral("SQLITE;") + server + QStringLiteral(";demo;") +
                                                     Scramble(QStringLiteral("demo"))));
    App().navigator->describeTable(QStringLiteral("VEN_CLIE_01"), QStringLiteral("main"));
    settle();
    QAction* code = nullptr;
    for (CommandWindow* window : LoadedCommandWindows())
        if (QObject* object = window->commandObject(); object && object->objectName() == QStringLiteral("ColumnsForm"))
            code = object->findChild<QAction*>(QStringLiteral("CodeCreateMnu"));
    ASSERT_NE(code, nullptr);
    code->trigger();
    settle();
    auto* utils = qobject_cast<DataForm*>(WindowAnsweringId(QStringLiteral("SQL-Utils.txt"))->commandObject());
    ASSERT_NE(utils, nullptr);
    const QString script = utils->Texto->buffer().text();
    ASSERT_TRUE(script.contains(QStringLiteral("CREATE TABLE VEN_CLIE_01"))) << qPrintable(script);

    const size_t shown = dialogs.shown.size();
    ASSERT_TRUE(app_.mainWindow()->SwitchTasks());
    EXPECT_EQ(dialogs.shown.size(), shown) << "a window that saves itself asks nothing: " << dialogs.last().text.toStdString();
    EXPECT_EQ(QString::fromUtf8(ReadBytes(TaskPath(QStringLiteral("SQL-Utils.txt")))), script);

    ASSERT_TRUE(app_.selector()->OpenTask(15, false));
    auto* again = qobject_cast<DataForm*>(WindowAnsweringId(QStringLiteral("SQL-Utils.txt"))->commandObject());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Texto->buffer().text(), script);
    EXPECT_EQ(again->SavedMark(), kMarkSaved);
}

// Runs events until done() holds; false after five seconds.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 5000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QString RecoveryFolder() { return TaskPath(kRecoveryFolder); }

// The texts kept in the open task's recovery folder, by file.
std::map<QString, RecoveredText> KeptTexts() {
    RecoveryFiles().flush();
    std::map<QString, RecoveredText> kept;
    const QDir folder(RecoveryFolder());
    for (const QString& name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files))
        if (auto text = DecodeRecoveredText(ReadBytes(folder.filePath(name)))) kept[name] = *text;
    return kept;
}

void TypeInto(QWidget* editor, const QString& text) {
    editor->setFocus();
    for (const QChar c : text) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &key);
    }
}

// While a window's text is unsaved it is kept in the task's recovery folder a moment after the
// typing pauses, written by a thread of its own from a copy of the text, and only when it
// changed; once saved, or once the task closes, nothing is left there.
TEST_F(WiringTest, UnsavedTextIsKeptInTheTaskWhileItIsUnsaved) {
    TextRecovery().delayMs = 20;
    const QString sourceFile = dataPath(QStringLiteral("proc.sql"));
    WriteBytes(sourceFile, "create procedure p as begin null; end;\r\n");
    ASSERT_TRUE(OpenSourceFile(sourceFile));
    auto* source = qobject_cast<TextForm*>(WindowAnsweringId(sourceFile)->commandObject());
    ASSERT_NE(source, nullptr);
    DataForm& sql = sqlWindow(QStringLiteral("Queries-1.txt"));
    struct Case {
        ChildWindow* window;
        SqlEditorWidget* editor;
        QString tipo;
        QString key;
    } cases[] = {
        {&sql, sql.Texto, QStringLiteral("DataForm"), QStringLiteral("Queries-1.txt")},
        {source, source->Texto, QStringLiteral("TextForm"), sourceFile},
    };
    for (const Case& c : cases) {
        TypeInto(c.editor, QStringLiteral("-- typed "));
        ASSERT_TRUE(WaitFor([&] {
            for (const auto& [name, text] : KeptTexts())
                if (text.key == c.key && text.text == c.editor->buffer().text()) return true;
            return false;
        })) << c.tipo.toStdString();
        const QString path = UnsavedTextWatchOf(*c.window)->path();
        const RecoveredText kept = KeptTexts().at(QFileInfo(path).fileName());
        EXPECT_EQ(kept.tipo, c.tipo);
        EXPECT_EQ(kept.caption, c.window->Caption());
        EXPECT_LE(kept.saved.secsTo(QDateTime::currentDateTime()), 5);
    }
    EXPECT_EQ(KeptTexts().size(), 2u);

    // Nothing changed: looking again writes nothing.
    UnsavedTextWatch* watch = UnsavedTextWatchOf(sql);
    const int writes = RecoveryFiles().writesDone();
    watch->check();
    settle();
    RecoveryFiles().flush();
    EXPECT_EQ(RecoveryFiles().writesDone(), writes);

    // A package of 20,000 lines: the look takes a copy and the thread writes it; the window
    // thread never waits for the file.
    QString big;
    for (int line = 0; line < 20000; ++line) big += QStringLiteral("  v_total := v_total + %1; -- line of a long package\r\n").arg(line);
    sql.SetTexto(big);
    RecoveryFiles().hold(true);
    TypeInto(sql.Texto, QStringLiteral("x"));
    watch->check();
    EXPECT_NE(DecodeRecoveredText(ReadBytes(watch->path()))->text, sql.Texto->buffer().text()) << "written while held";
    RecoveryFiles().hold(false);
    RecoveryFiles().flush();
    EXPECT_EQ(DecodeRecoveredText(ReadBytes(watch->path()))->text, sql.Texto->buffer().text());

    // Saved: its file goes. Closed with the task: nothing is left, not even the folder.
    sql.Entry(QStringLiteral("FileMenu(2)"))->trigger();
    ASSERT_EQ(sql.SavedMark(), kMarkSaved);
    EXPECT_TRUE(WaitFor([&] { return KeptTexts().size() == 1; }));
    ASSERT_TRUE(app_.mainWindow()->SwitchTasks());
    RecoveryFiles().flush();
    EXPECT_FALSE(QFileInfo::exists(RecoveryFolder())) << QDir(RecoveryFolder()).entryList(QDir::Files).join(u' ').toStdString();
}

// A text that cannot be kept (the task folder full, or no folder can be made there) is told, once
// while it goes on failing, and told again after a write that worked.
TEST_F(WiringTest, AKeptTextThatCannotBeWrittenIsToldOnce) {
    TextRecovery().delayMs = 20;
    DataForm& window = sqlWindow(QStringLiteral("Queries-1.txt"));
    const auto told = [this] {
        int boxes = 0;
        for (const auto& shown : dialogs.shown) boxes += shown.title == QStringLiteral("Recovery");
        return boxes;
    };
    // Something that is not a folder where the folder should be.
    WriteBytes(RecoveryFolder(), "in the way");
    const int writes = RecoveryFiles().writesDone();
    for (const QString& typed : {QStringLiteral("select 1"), QStringLiteral(" from dual")}) {
        TypeInto(window.Texto, typed);
        UnsavedTextWatchOf(window)->check();  // the pause in typing
        RecoveryFiles().flush();
        settle();
        EXPECT_EQ(told(), 1);
    }
    EXPECT_EQ(RecoveryFiles().writesDone(), writes);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("could not be kept"))) << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.contains(window.Caption())) << dialogs.last().text.toStdString();
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Warning);

    QFile::remove(RecoveryFolder());
    TypeInto(window.Texto, QStringLiteral(" where 1 = 1"));
    ASSERT_TRUE(WaitFor([] { return KeptTexts().size() == 1; }));
    settle();
    safe_save_testing::FailSave(1, ENOSPC);
    TypeInto(window.Texto, QStringLiteral(" and 2 = 2"));
    ASSERT_TRUE(WaitFor([&] { return told() == 2; }));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("No space left on device"))) << dialogs.last().text.toStdString();
    EXPECT_TRUE(KeptTexts().begin()->second.text.endsWith(QStringLiteral(" where 1 = 1"))) << "the text kept before stays";
}

// What a run killed while a text was unsaved leaves behind (its file, its session's lock held by
// nobody) is offered when the task opens: restored into its window, discarded, or kept for the
// next opening.
TEST_F(WiringTest, TextsARunLeftBehindAreOfferedWhenTheTaskOpens) {
    TextRecovery().delayMs = 20;
    DataForm& window = sqlWindow(QStringLiteral("Queries-1.txt"));
    const QString caption = window.Caption();
    TypeInto(window.Texto, QStringLiteral("select 'lost' from GEN_PAIS_01"));
    ASSERT_TRUE(WaitFor([] { return KeptTexts().size() == 1; }));
    const QString lost = window.Texto->buffer().text();
    const QByteArray left = ReadBytes(UnsavedTextWatchOf(window)->path());
    const QString saved = QStringLiteral("select 'saved' from GEN_PAIS_01");
    const QString gone = RecoveryFolder() + QStringLiteral("/20240305140709-dead00-1.txt");

    const struct {
        MsgAnswer answer;
        QString text;     // in the window afterwards
        bool leftThere;   // the file of the run that is gone
    } cases[] = {
        {MsgAnswer::Yes, lost, false},
        {MsgAnswer::No, saved, false},
        {MsgAnswer::Cancel, saved, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        ASSERT_TRUE(app_.mainWindow()->SwitchTasks());
        WriteBytes(TaskPath(QStringLiteral("Queries-1.txt")), saved.toUtf8());
        QDir().mkpath(RecoveryFolder());
        WriteBytes(gone, left);
        dialogs.answers = {c.answer};
        const size_t before = dialogs.shown.size();
        ASSERT_TRUE(app_.selector()->OpenTask(15, false));
        ASSERT_EQ(dialogs.shown.size(), before + 1);
        EXPECT_EQ(dialogs.last().title, QStringLiteral("Recovered Text"));
        EXPECT_TRUE(dialogs.last().text.contains(caption)) << dialogs.last().text.toStdString();
        EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("was kept at ") + QDate::currentDate().toString(Qt::ISODate)))
            << dialogs.last().text.toStdString();
        EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("It begins:\r\nselect 'lost' from GEN_PAIS_01\r\n")))
            << dialogs.last().text.toStdString();
        EXPECT_EQ(dialogs.last().defaultAnswer, MsgAnswer::Yes);
        auto* shown = qobject_cast<DataForm*>(WindowAnsweringId(QStringLiteral("Queries-1.txt"))->commandObject());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->Texto->buffer().text(), c.text);
        RecoveryFiles().flush();
        EXPECT_EQ(QFileInfo::exists(gone), c.leftThere);
        if (c.answer == MsgAnswer::Yes) {
            // Unsaved again, and kept by this run until it is saved.
            EXPECT_EQ(shown->SavedMark(), kMarkModified);
            EXPECT_EQ(DecodeRecoveredText(ReadBytes(UnsavedTextWatchOf(*shown)->path()))->text, lost);
            ASSERT_TRUE(app_.mainWindow()->SwitchTasks());
            EXPECT_EQ(QString::fromUtf8(ReadBytes(TaskPath(QStringLiteral("Queries-1.txt")))), lost);
            ASSERT_TRUE(app_.selector()->OpenTask(15, false));
        }
    }
    // Cancelled last: asked again at the next opening.
    dialogs.answers = {MsgAnswer::No};
    ASSERT_TRUE(app_.mainWindow()->SwitchTasks());
    WriteBytes(TaskPath(QStringLiteral("Queries-1.txt")), saved.toUtf8());
    const size_t before = dialogs.shown.size();
    ASSERT_TRUE(app_.selector()->OpenTask(15, false));
    EXPECT_EQ(dialogs.shown.size(), before + 1);
    RecoveryFiles().flush();
    EXPECT_FALSE(QFileInfo::exists(RecoveryFolder()));

    // The text of a window that is not open comes back in a new one of its kind, which shows
    // the file it was kept from.
    ASSERT_TRUE(app_.mainWindow()->SwitchTasks());
    RecoveredText file;
    file.tipo = QStringLiteral("TextForm");
    file.fileName = dataPath(QStringLiteral("notes.sql"));
    file.key = file.fileName;
    file.fromServer = QStringLiteral("File:") + file.fileName;
    file.caption = file.fileName;
    file.saved = QDateTime::currentDateTime();
    file.text = QStringLiteral("select 1 from dual\r\n");
    QDir().mkpath(RecoveryFolder());
    WriteBytes(gone, EncodeRecoveredText(file));
    dialogs.answers = {MsgAnswer::Yes};
    ASSERT_TRUE(app_.selector()->OpenTask(15, false));
    CommandWindow* made = WindowAnsweringId(file.fileName);
    ASSERT_NE(made, nullptr);
    auto* source = qobject_cast<TextForm*>(made->commandObject());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Text(), file.text);
    EXPECT_TRUE(source->TextModified());
    EXPECT_EQ(source->SavedText(), kSourceModified);
    EXPECT_GT(app_.mainWindow()->TabCount(), 0);
    EXPECT_EQ(app_.mainWindow()->TabChild(app_.mainWindow()->SelectedTabPosition()), source);
}

}  // namespace
