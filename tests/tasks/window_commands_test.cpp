// The window-command registry and the logic behind the main window: verbs, tab captions and
// positions, opening task windows, the Tools commands, the control keys and task closing.
#include "tasks/mdi_control_keys.h"
#include "tasks/mdi_tabs.h"
#include "tasks/mdi_task_close.h"
#include "tasks/tools_commands.h"
#include "tests/tasks/window_commands_fakes.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class WindowCommandsTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        SelectTask(10000001);
    }
    void TearDown() override {
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
};

// ---- the registry ----

TEST_F(WindowCommandsTest, FindWindowAnsweringTakesTheFirstAnswerAndSkipsTheExceptedWindow) {
    FakeWindow sender(QStringLiteral("sender"), QStringLiteral("a.txt"));
    FakeWindow other(QStringLiteral("other"), QStringLiteral("b.txt"));
    FakeWindow first(QStringLiteral("first"), QStringLiteral("a.txt"));
    FakeWindow second(QStringLiteral("second"), QStringLiteral("a.txt"));

    SetCommandArgument(QStringLiteral("A.TXT"));
    ASSERT_TRUE(FindWindowAnswering(kVerbId, &sender));
    EXPECT_EQ(TargetWindow(), &first);
    EXPECT_TRUE(sender.verbs.isEmpty());
    EXPECT_TRUE(second.verbs.isEmpty()) << "the search stops at the first answer";
    // Each window saw the sender as TargetWindow, and a cleared answer.
    ASSERT_EQ(other.senders.size(), 1u);
    EXPECT_EQ(other.senders[0], &sender);

    SetCommandArgument(QStringLiteral("c.txt"));
    EXPECT_FALSE(FindWindowAnswering(kVerbId, &sender));
    EXPECT_EQ(TargetWindow(), &sender) << "without an answer TargetWindow stays the excepted window";
}

TEST_F(WindowCommandsTest, AStaleAnswerIsNotTakenForANewOne) {
    FakeWindow silent(QStringLiteral("silent"));
    SetCommandAnswer(true);
    SetCommandArgument(QStringLiteral("x"));
    EXPECT_FALSE(FindWindowAnswering(kVerbId, nullptr));
}

TEST_F(WindowCommandsTest, SendToAllWindowsReachesEveryOtherWindowDespiteFailuresAndKeepsTargetWindow) {
    FakeWindow sender(QStringLiteral("sender"));
    FakeWindow failing(QStringLiteral("failing"));
    FakeWindow last(QStringLiteral("last"));
    FakeWindow previousTarget(QStringLiteral("target"));
    failing.onVerb = [](const QString&) { throw RaisedError(5, QStringLiteral("x"), QStringLiteral("broken")); };
    SetTargetWindow(&previousTarget);

    SendToAllWindows(kVerbFileChanged, QStringLiteral("/TMP/A.TXT"), &sender);

    EXPECT_TRUE(sender.verbs.isEmpty());
    EXPECT_EQ(failing.verbs, QStringList{kVerbFileChanged});
    EXPECT_EQ(last.verbs, QStringList{kVerbFileChanged});
    EXPECT_EQ(last.arguments, QStringList{QStringLiteral("/TMP/A.TXT")});
    EXPECT_EQ(last.senders.at(0), &sender);
    EXPECT_EQ(TargetWindow(), &previousTarget);
}

TEST_F(WindowCommandsTest, AskAllWindowsStopsAtTheFirstObjection) {
    FakeWindow agrees(QStringLiteral("agrees"));
    FakeWindow objects(QStringLiteral("objects"));
    FakeWindow never(QStringLiteral("never"));
    objects.onVerb = [](const QString&) { SetCommandAnswer(false); };

    EXPECT_FALSE(AskAllWindows(QStringLiteral("May Close"), QStringLiteral("arg"), nullptr));
    EXPECT_EQ(TargetWindow(), &objects);
    EXPECT_TRUE(never.verbs.isEmpty());

    objects.onVerb = nullptr;
    EXPECT_TRUE(AskAllWindows(QStringLiteral("May Close"), QStringLiteral("arg"), nullptr));
}

TEST_F(WindowCommandsTest, AWindowUnloadedWhileAVerbRunsIsNotReachedAnyMore) {
    FakeWindow closer(QStringLiteral("closer"));
    auto victim = std::make_unique<FakeWindow>(QStringLiteral("victim"));
    std::unique_ptr<FakeWindow> opened;
    closer.onVerb = [&](const QString&) {
        victim.reset();
        opened = std::make_unique<FakeWindow>(QStringLiteral("opened"));
    };
    SetTargetWindow(victim.get());

    SendToAllWindows(QStringLiteral("Info"), QString(), nullptr);

    EXPECT_EQ(closer.verbs.size(), 1);
    EXPECT_TRUE(opened->verbs.isEmpty()) << "a window opened meanwhile was not loaded when the verb went out";
    EXPECT_EQ(TargetWindow(), nullptr) << "TargetWindow never points at a window that is gone";
}

TEST_F(WindowCommandsTest, AnEmptyVerbIsIgnored) {
    FakeWindow window;
    SendToWindow(window, QString());
    EXPECT_TRUE(window.verbs.isEmpty());
}

// ---- tabs ----

TEST(TabCaption, FollowsTheCaptionRule) {
    const struct {
        const char* caption;
        const char* tab;
    } cases[] = {
        {"Queries-1.txt - SCOTT@ABCDEFGHIJKL more words", "Queries-1.txt - SCOTT@...HIJKL"},
        {"Queries-1.txt - SCOTT@DESA more words", "Queries-1.txt - SCOTT@DESA"},
        {"Queries-1.txt - SCOTT@SIXLET", "Queries-1.txt - SCOTT@SIXLET"},
        {"Queries-1.txt - SCOTT@SEVENLT", "Queries-1.txt - SCOTT@...VENLT"},
        {"Task Notes", "Task Notes"},
        {"a@b@c d", "a@b@c"},
        {"user@ server", "user@"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TabCaption(QString::fromUtf8(c.caption)), QString::fromUtf8(c.tab)) << c.caption;
    const QString seventy(70, QLatin1Char('x'));
    EXPECT_EQ(TabCaption(seventy), QString(55, QLatin1Char('x')) + QStringLiteral("..."));
    EXPECT_EQ(TabCaption(QString(60, QLatin1Char('y'))), QString(60, QLatin1Char('y')));
}

TEST(MdiTabList, RegistrationAddsOnceSelectsUnlessRestoringAndRemovalRenumbers) {
    FakeWindow a, b, c;
    MdiTabList tabs;

    TabRegistration r = tabs.Register(a, 0, false);
    EXPECT_TRUE(r.added);
    EXPECT_TRUE(r.select);
    EXPECT_EQ(a.TaskOpenWindowIndex(), 1);
    r = tabs.Register(b, 1, true);
    EXPECT_EQ(r.position, 2);
    EXPECT_FALSE(r.select) << "restoring leaves the selection alone";
    tabs.Register(c, 1, true);
    r = tabs.Register(a, 1, false);
    EXPECT_FALSE(r.added);
    EXPECT_FALSE(r.select) << "the tab is selected already";

    b.SetTaskOpenWindowIndex(99);
    EXPECT_EQ(tabs.Remove(a), 1);
    EXPECT_EQ(tabs.Count(), 2);
    EXPECT_EQ(b.TaskOpenWindowIndex(), 1);
    EXPECT_EQ(c.TaskOpenWindowIndex(), 2);
    EXPECT_EQ(tabs.At(1), &b);
    EXPECT_EQ(tabs.Remove(a), 0);
}

// ---- opening task windows ----

TEST_F(WindowCommandsTest, OpenSqlWindowReusesTheWindowOfTheFileAndReadsOnlyAnExistingFile) {
    FakeMdiHost host;
    FakeOpeners openers;
    WriteTaskFile(QStringLiteral("Queries-1.txt"), QStringLiteral("select 1 from dual"));

    CommandWindow& first = OpenSqlWindow(QStringLiteral("Queries-1.txt"), true);
    ASSERT_EQ(openers.windows.size(), 1u);
    FakeWindow& window = *openers.windows[0];
    EXPECT_EQ(&first, &window);
    EXPECT_EQ(TargetWindow(), &window);
    EXPECT_EQ(GetTagValue(kTagAutoSave, window.tag), QStringLiteral("1"));
    EXPECT_TRUE(window.verbs.contains(kVerbFileRead));
    EXPECT_EQ(window.text, QStringLiteral("select 1 from dual"));
    EXPECT_EQ(host.shown.size(), 1u);
    EXPECT_TRUE(host.verbs.isEmpty()) << "the main window is not asked who shows a file";

    CommandWindow& again = OpenSqlWindow(QStringLiteral("queries-1.txt"), true);
    EXPECT_EQ(&again, &window);
    EXPECT_EQ(openers.windows.size(), 1u);
    EXPECT_EQ(host.shown.size(), 2u);

    OpenSqlWindow(QStringLiteral("Queries-2.txt"), false);
    ASSERT_EQ(openers.windows.size(), 2u);
    EXPECT_FALSE(openers.windows[1]->verbs.contains(kVerbFileRead)) << "no file yet: nothing to read";
    EXPECT_EQ(host.shown.size(), 2u) << "not shown when not asked";
}

TEST_F(WindowCommandsTest, UniqueWindowFileSkipsTheNamesOfOpenWindows) {
    FakeWindow two(QStringLiteral("2"), QStringLiteral("Queries-2.txt"));
    FakeWindow three(QStringLiteral("3"), QStringLiteral("Queries-3.txt"));
    EXPECT_EQ(UniqueWindowFile(QStringLiteral("Queries"), QStringLiteral("txt")), QStringLiteral("Queries-4.txt"));
    EXPECT_EQ(UniqueWindowFile(QStringLiteral("AllObj"), QStringLiteral("txt")), QStringLiteral("AllObj-2.txt"));
}

TEST_F(WindowCommandsTest, OpenFileWindowReportsAMissingFileAndReusesAnOpenOne) {
    FakeMdiHost host;
    const QString missing = dataPath(QStringLiteral("nothere.sql"));
    EXPECT_FALSE(OpenFileWindow(missing));
    const auto box = dialogs.last();
    EXPECT_TRUE(box.text.contains(QStringLiteral("Pos: Edit File")));
    EXPECT_TRUE(box.text.contains(QStringLiteral("No se halló el Archivo ") + missing));

    FakeWindow open(QStringLiteral("src"), missing);
    EXPECT_TRUE(OpenFileWindow(missing));
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0], &open);

    const size_t boxes = dialogs.shown.size();
    EXPECT_FALSE(OpenFileWindow(QString()));
    EXPECT_EQ(dialogs.shown.size(), boxes);
}

// ---- Tools commands and the toolbar ----

TEST(ToolsTexts, SessionsAndLocksTextsKeepTheirBytes) {
    const QString sessions = SessionsQueryTxt();
    EXPECT_TRUE(sessions.startsWith(QStringLiteral("-- SESIONES - Oracle 10G\r\nselect logon_time, SID, serial#, username, status\r\n")));
    EXPECT_TRUE(sessions.contains(QStringLiteral("\r\n, blocking_session bloqueado_por, lockwait \r\n")));
    EXPECT_TRUE(sessions.contains(QStringLiteral("\r\n,osuser ,machine ,program  \r\nfrom v$session sesion  \r\n")));
    EXPECT_TRUE(sessions.contains(QStringLiteral("\r\n w  SID = xxx\r\n")));
    EXPECT_TRUE(sessions.contains(QStringLiteral("select 'Alter system kill session ''' ||  SID  ||','|| SERIAL# ||''';'\r\n")));
    EXPECT_TRUE(sessions.endsWith(QStringLiteral("order by oc.sid\r\n--*--\r\n")));
    EXPECT_EQ(sessions.count(QStringLiteral("\r\n")), 32);
    EXPECT_EQ(sessions.count(QLatin1Char('\n')), 32) << "no bare line feeds";
    EXPECT_EQ(sessions.size(), 1095);

    const QString locks = LocksSessionsTxt();
    EXPECT_TRUE(locks.startsWith(QStringLiteral("-- LOCKS Oracle 10g\r\nselect obj#,owner#,name\r\n")));
    EXPECT_TRUE(locks.contains(QStringLiteral(",LOCK_TYPE,BLOCKING_OTHERS ,MODE_HELD ,MODE_REQUESTED \r\n")));
    EXPECT_TRUE(locks.endsWith(QStringLiteral("and sesion.sid(+)= lk.session_id\r\nand username is NOT NULL\r\n")));
    EXPECT_EQ(locks.count(QStringLiteral("\r\n")), 12);
    EXPECT_EQ(locks.size(), 516);
}

TEST_F(WindowCommandsTest, SearchSourceBuildsTheQueryExecutesItAndKeepsTheSearch) {
    FakeMdiHost host;
    FakeOpeners openers;
    dialogs.texts.push_back(QStringLiteral("o'brien"));

    ToolsCommand(kToolSearchSource);

    ASSERT_EQ(openers.windows.size(), 1u);
    const FakeWindow& window = *openers.windows[0];
    EXPECT_EQ(window.fileName, QStringLiteral("SearchSource.txt"));
    const QString condition = QStringLiteral("UPPER(TEXT) like '%O''BRIEN%'");
    EXPECT_EQ(window.text, QStringLiteral("Select * From DBA_Source Where\r\n") + condition + QStringLiteral("\r\n--or ") +
                               condition + QStringLiteral("\r\n--or ") + condition + QStringLiteral("\r\n\r\n--*--"));
    EXPECT_EQ(window.executed, 1);
    EXPECT_FALSE(window.verbs.contains(kVerbColorate));
    const auto ask = dialogs.last(QStringLiteral("askText"));
    EXPECT_EQ(ask.title, QStringLiteral("Buscar en DBA SOURCE"));
    EXPECT_EQ(ask.text, QStringLiteral("Buscar"));
    EXPECT_EQ(Tools().lastSearch, QStringLiteral("o'brien"));

    // Cancelled: nothing more is added or run.
    ToolsCommand(kToolSearchSource);
    EXPECT_EQ(window.executed, 1);
    EXPECT_FALSE(dialogs.busy);
}

TEST_F(WindowCommandsTest, SessionsAndLocksCommandsAddColourAndRunTheirTexts) {
    FakeMdiHost host;
    FakeOpeners openers;
    ToolsCommand(kToolSessions);
    ToolsCommand(kToolLocks);
    ToolsCommand(kToolSqlWindow, 2);

    ASSERT_EQ(openers.windows.size(), 3u);
    const struct {
        const char* file;
        QString text;
    } expected[] = {{"Sessions.txt", SessionsQueryTxt()}, {"Locks.txt", LocksSessionsTxt()}};
    for (size_t i = 0; i < 2; ++i) {
        const FakeWindow& w = *openers.windows[i];
        EXPECT_EQ(w.fileName, QString::fromLatin1(expected[i].file));
        EXPECT_EQ(w.text, expected[i].text);
        EXPECT_TRUE(w.verbs.contains(kVerbColorate));
        EXPECT_EQ(w.executed, 1);
    }
    EXPECT_EQ(openers.windows[2]->fileName, QStringLiteral("Queries-3.txt"));
    EXPECT_EQ(openers.windows[2]->executed, 0);
}

TEST_F(WindowCommandsTest, AToolWhoseWindowIsMissingIsReportedOnceAsToolsDo) {
    FakeMdiHost host;
    ToolsCommand(kToolLocksTree);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Pos: ToolsDo")));
    EXPECT_FALSE(dialogs.busy);
}

TEST_F(WindowCommandsTest, ObjectsLikeTakesTheFirstClipboardLineInUpperCase) {
    FakeMdiHost host;
    FakeNavigator navigator;
    App().navigator = &navigator;
    host.clipboard = QStringLiteral("emp%\r\nsecond line");
    ToolsCommand(kToolObjectsLike);
    EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("like EMP%")});
    App().navigator = nullptr;
}

TEST_F(WindowCommandsTest, ToolbarButtonsOpenTheirWindowsAndReportErrorsUnderTheirKey) {
    FakeMdiHost host;
    FakeOpeners openers;
    FakeWindow notes(QStringLiteral("notes"));
    WindowCommands().taskNotesWindow = &notes;

    ToolbarClick(QStringLiteral("Queries"));
    ToolbarClick(QStringLiteral("Queries"), QStringLiteral("Queries-4"));
    ToolbarClick(QStringLiteral("SQLUtils"), QStringLiteral("Updates"));
    ToolbarClick(QStringLiteral("Notas"));
    ToolbarClick(QStringLiteral("Switch"));
    ASSERT_EQ(openers.windows.size(), 3u);
    EXPECT_EQ(openers.windows[0]->fileName, QStringLiteral("Queries-1.txt"));
    EXPECT_EQ(openers.windows[1]->fileName, QStringLiteral("Queries-4.txt"));
    EXPECT_EQ(openers.windows[2]->fileName, QStringLiteral("SQL-Utils.txt"));
    EXPECT_EQ(host.shown.back(), &notes);
    EXPECT_EQ(host.switches, 1);

    ToolbarClick(QStringLiteral("SearchObjects"));
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Pos: SearchObjects")));
}

// ---- control keys ----

TEST_F(WindowCommandsTest, ControlKeysActOnlyWithCtrlAlone) {
    FakeMdiHost host;
    FakeOpeners openers;
    std::vector<int> pressed;
    FakeConnector connector;
    connector.onPressFastConnect = [&](int button) { pressed.push_back(button); };
    App().connector = &connector;
    FakeWindow active(QStringLiteral("active"));
    host.active = &active;

    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool used;
    } cases[] = {
        {Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_W, Qt::NoModifier, false},
        {Qt::Key_Tab, Qt::ControlModifier, false},
        {Qt::Key_Control, Qt::ControlModifier, false},
        {Qt::Key_X, Qt::ControlModifier, false},
        {Qt::Key_F5, Qt::ControlModifier, true},
        {Qt::Key_F8, Qt::ControlModifier, true},
        {Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, true},
        {Qt::Key_W, Qt::ControlModifier, true},
    };
    for (const auto& c : cases) EXPECT_EQ(WsCtrlKey(c.key, c.modifiers), c.used) << c.key;

    EXPECT_EQ(pressed, (std::vector<int>{0, 3}));
    ASSERT_EQ(openers.windows.size(), 1u);
    EXPECT_EQ(openers.windows[0]->fileName, QStringLiteral("..\\Global SQLWindow-1.txt"));
    ASSERT_EQ(host.closed.size(), 1u);
    EXPECT_EQ(host.closed[0], &active);
    App().connector = nullptr;
}

TEST(GlobalSqlWindowFile, LivesInTheTasksFolder) {
    SelectTask(10000005);
    EXPECT_EQ(QDir::cleanPath(TaskPath(QString::fromLatin1(kGlobalSqlWindowFile))),
              QDir::cleanPath(TasksFolder() + QStringLiteral("/Global SQLWindow-1.txt")));
}

// ---- closing and switching tasks ----

class FakeFrame : public TaskFrame {
public:
    void ShowMainWindow() override { visible = true; }
    void RegisterTab(RestorableWindow&) override {}
    int SelectedTabPosition() const override { return 1; }
    int TabCount() const override { return 0; }
    RestorableWindow* TabWindow(int) const override { return nullptr; }
    void UnloadTab(int) override {}
    void UnloadRemainingWindows() override {
        if (!refuse) children = 0;
    }
    void HideMainWindow() override { visible = false; }
    void ShowTaskSelector() override { ++selectorShown; }
    void EndProgram() override { ++ended; }
    bool HasChildWindows() const override { return children > 0; }
    bool TaskIsOpen() const override { return visible; }

    bool visible = true;
    bool refuse = false;
    int children = 1;
    int selectorShown = 0;
    int ended = 0;
};

TEST_F(WindowCommandsTest, ExitReturnsToTheSelectorInANormalRunAndEndsACommandLineRun) {
    FakeFrame normal;
    EXPECT_FALSE(MainQueryUnload(normal, false)) << "the main window stays loaded, hidden";
    EXPECT_FALSE(normal.visible);
    EXPECT_EQ(normal.selectorShown, 1);
    EXPECT_EQ(normal.ended, 0);

    FakeFrame commandLine;
    EXPECT_TRUE(MainQueryUnload(commandLine, true));
    EXPECT_EQ(commandLine.selectorShown, 0);
    EXPECT_EQ(commandLine.ended, 1);
}

TEST_F(WindowCommandsTest, AWindowThatRefusesToCloseKeepsTheTaskOpen) {
    FakeFrame frame;
    frame.refuse = true;
    EXPECT_FALSE(MainQueryUnload(frame, true));
    EXPECT_TRUE(frame.visible);
    EXPECT_EQ(frame.ended, 0);
    EXPECT_FALSE(SwitchTasks(frame));
    EXPECT_EQ(frame.selectorShown, 0);
}

TEST_F(WindowCommandsTest, EndSessionEndsEvenWhenAWindowRefusesAndAsksNothing) {
    FakeFrame frame;
    frame.refuse = true;
    EndSession(frame);
    EXPECT_EQ(frame.ended, 1);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(&CurrentDialogs(), &dialogs) << "the boxes come back after the session ended";

    FakeFrame noTask;
    noTask.visible = false;
    EndSession(noTask);
    EXPECT_EQ(noTask.ended, 1);
}

}  // namespace
