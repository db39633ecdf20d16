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

TEST_F(WindowCommandsTest, OpenDocumentWindowReusesTheWindowThatAnswersForItsArgument) {
    FakeMdiHost host;
    FakeOpeners openers;
    const QString what = QStringLiteral("The test window");

    CommandWindow& first = OpenDocumentWindow(kTestDocKind, QStringLiteral("Queries-1.txt"), true, what);
    ASSERT_EQ(openers.windows.size(), 1u);
    FakeWindow& window = *openers.windows[0];
    EXPECT_EQ(&first, &window);
    EXPECT_EQ(window.fileName, QStringLiteral("Queries-1.txt"));
    EXPECT_EQ(TargetWindow(), &window);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0], &window);
    EXPECT_TRUE(host.verbs.isEmpty()) << "the main window is not asked who shows a file";

    SetTargetWindow(nullptr);
    CommandWindow& again = OpenDocumentWindow(kTestDocKind, QStringLiteral("queries-1.txt"), true, what);
    EXPECT_EQ(&again, &window);
    EXPECT_EQ(TargetWindow(), &window);
    EXPECT_EQ(openers.windows.size(), 1u);
    EXPECT_EQ(host.shown.size(), 2u);

    OpenDocumentWindow(kTestDocKind, QStringLiteral("Queries-2.txt"), false, what);
    ASSERT_EQ(openers.windows.size(), 2u);
    EXPECT_EQ(TargetWindow(), openers.windows[1].get());
    EXPECT_EQ(host.shown.size(), 2u) << "not shown when not asked";
    OpenDocumentWindow(kTestDocKind, QStringLiteral("Queries-2.txt"), false, what);
    EXPECT_EQ(host.shown.size(), 2u) << "a window found again is not shown when not asked either";

    EXPECT_EQ(WindowAnsweringId(QStringLiteral("QUERIES-1.TXT")), &window);
    EXPECT_EQ(WindowAnsweringId(QStringLiteral("Queries-3.txt")), nullptr);

    // A kind nobody registered: nothing opens and the error names what was asked for.
    try {
        OpenDocumentWindow(QStringLiteral("NoSuchKind"), QStringLiteral("Queries-3.txt"), true, what);
        ADD_FAILURE() << "no error";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.info().description, QStringLiteral("The test window is not available"));
    }
    EXPECT_EQ(openers.windows.size(), 2u);
    EXPECT_EQ(host.shown.size(), 2u);
}

TEST_F(WindowCommandsTest, UniqueWindowFileSkipsTheNamesOfOpenWindows) {
    FakeWindow two(QStringLiteral("2"), QStringLiteral("Queries-2.txt"));
    FakeWindow three(QStringLiteral("3"), QStringLiteral("Queries-3.txt"));
    EXPECT_EQ(UniqueWindowFile(QStringLiteral("Queries"), QStringLiteral("txt")), QStringLiteral("Queries-4.txt"));
    EXPECT_EQ(UniqueWindowFile(QStringLiteral("AllObj"), QStringLiteral("txt")), QStringLiteral("AllObj-2.txt"));
}

// ---- Tools commands and the toolbar ----

TEST_F(WindowCommandsTest, ToolsEntriesRunWhatTheKindsContributedWithTheWindowNumber) {
    FakeMdiHost host;
    QStringList ran;
    for (int index : {kToolSqlWindow, kToolSessions}) {
        Kinds().addCommand(ToolsCommandKey(index), [this, &ran, index](const QString& entry) {
            ran << QString::number(index) + QLatin1Char(':') + entry;
            EXPECT_TRUE(dialogs.busy) << "the hourglass shows while the command runs";
        });
    }
    ToolsCommand(kToolSqlWindow, 2);
    ToolsCommand(kToolSessions);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("0:2"), QStringLiteral("6:0")}));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(dialogs.busy);

    // A contributed command that fails is reported once, under ToolsDo.
    Kinds().addCommand(ToolsCommandKey(kToolLocks),
                       [](const QString&) { throw RaisedError(5, QStringLiteral("x"), QStringLiteral("broken")); });
    ToolsCommand(kToolLocks);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Pos: ToolsDo")));
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("broken")));
    EXPECT_FALSE(dialogs.busy);
}

TEST_F(WindowCommandsTest, AToolWhoseWindowIsMissingIsReportedOnceAsToolsDo) {
    FakeMdiHost host;
    const struct {
        int index;
        const char* what;
    } cases[] = {
        {kToolSqlWindow, "The SQL window"},
        {kToolSearchSource, "The SQL window"},
        {kToolExplainConstraint, "The constraint window"},
        {kToolSessions, "The SQL window"},
        {kToolLocks, "The SQL window"},
        {kToolLocksTree, "The sessions-and-locks window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        dialogs.shown.clear();
        ToolsCommand(c.index);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Pos: ToolsDo")));
        EXPECT_TRUE(dialogs.shown[0].text.endsWith(QString::fromLatin1(c.what) + QStringLiteral(" is not available")))
            << qPrintable(dialogs.shown[0].text);
        EXPECT_FALSE(dialogs.busy);
    }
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

TEST_F(WindowCommandsTest, ToolbarButtonsRunTheirCommandsAndReportErrorsUnderTheirKey) {
    FakeMdiHost host;
    FakeWindow notes(QStringLiteral("notes"));
    WindowCommands().taskNotesWindow = &notes;
    QStringList ran;
    Kinds().addCommand(ToolbarCommandKey(QStringLiteral("Queries")),
                       [&ran](const QString& entry) { ran << QStringLiteral("Queries:") + entry; });

    ToolbarClick(QStringLiteral("Queries"));
    ToolbarClick(QStringLiteral("Queries"), QStringLiteral("Queries-4"));
    ToolbarClick(QStringLiteral("Notas"));
    ToolbarClick(QStringLiteral("Switch"));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("Queries:"), QStringLiteral("Queries:Queries-4")}));
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), &notes);
    EXPECT_EQ(host.switches, 1);
    EXPECT_TRUE(dialogs.shown.empty());

    // A button nobody contributed, and the navigator's buttons without a navigator.
    ToolbarClick(QStringLiteral("SQLUtils"), QStringLiteral("Updates"));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Pos: SQLUtils")));
    EXPECT_TRUE(dialogs.last().text.endsWith(QStringLiteral("The SQL window is not available")));
    ToolbarClick(QStringLiteral("SearchObjects"));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Pos: SearchObjects")));
    EXPECT_TRUE(dialogs.last().text.endsWith(QStringLiteral("The all-objects window is not available")));

    // The navigator's buttons.
    FakeNavigator navigator;
    App().navigator = &navigator;
    ToolbarClick(QStringLiteral("SearchObjects"));
    ToolbarClick(QStringLiteral("Actividad"));
    ToolbarClick(QStringLiteral("New"), QStringLiteral("Package"));
    ToolbarClick(QStringLiteral("New"));
    EXPECT_EQ(navigator.calls, (QStringList{QStringLiteral("allobjects AllObj-0.txt"), QStringLiteral("activity"),
                                            QStringLiteral("new Package")}));
    EXPECT_EQ(dialogs.shown.size(), 2u);
    App().navigator = nullptr;
}

// ---- control keys ----

TEST_F(WindowCommandsTest, ControlKeysActOnlyWithCtrlAlone) {
    FakeMdiHost host;
    std::vector<int> pressed;
    FakeConnector connector;
    connector.onPressFastConnect = [&](int button) { pressed.push_back(button); };
    App().connector = &connector;
    FakeNavigator navigator;
    App().navigator = &navigator;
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
    EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("sql ..\\Global SQLWindow-1.txt")});
    ASSERT_EQ(host.closed.size(), 1u);
    EXPECT_EQ(host.closed[0], &active);
    App().connector = nullptr;
    App().navigator = nullptr;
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
