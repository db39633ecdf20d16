// The main window offscreen: tabs, verbs, showing windows, closing them, closing and
// reopening the task, Exit, and the end of the run from a signal.
#include "db/connection.h"
#include "db/current_connection.h"
#include "db/recordset.h"
#include "foundation/app_context.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/ini_store.h"
#include "foundation/startup.h"
#include "foundation/tags.h"
#include "tasks/activity_log.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/window_kinds.h"
#include "tests/tasks/mdi_test_windows.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <csignal>
#include <gtest/gtest.h>

namespace {

class MdiWindowTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        db_ = db::CreateOdbcConnection();
        ASSERT_TRUE(db_->open(SqliteConnectionString(dataPath(QStringLiteral("local.db3"))), {}, {}));
        ASSERT_TRUE(db_->execute(QString::fromLatin1(kActivityTableSql)));
        App().localDb = db_.get();
        App().connector = &connector;
        // A document kind as the SQL window folder registers its own: auto-saved, its task file
        // read when it exists, found again by its file when the task reopens.
        WindowKind kind;
        kind.tipo = kTestSqlKind;
        kind.open = [this](const QString& fileName) -> CommandWindow* {
            auto* window = new TestSqlWindow;
            window->caption = nextCaption;
            mdi->AddChild(window);
            window->Init(fileName);
            window->SetTagValue(kTagAutoSave, QStringLiteral("1"));
            if (QFileInfo::exists(TaskPath(fileName))) SendToWindow(*window, kVerbFileRead);
            return window;
        };
        kind.restore = [](const WindowRestoreRequest& request) -> RestorableWindow* {
            return dynamic_cast<RestorableWindow*>(&openDocument(request.fileName));
        };
        kind.restoredByFileName = true;
        Kinds().add(std::move(kind));
        navigator.onOpenSqlWindow = [](const QString& fileName) { openDocument(fileName); };
        App().navigator = &navigator;
        openTask();
    }
    void TearDown() override {
        mdi.reset();
        App() = AppContext{};
        db_->close();
        DataFolderTest::TearDown();
    }

    // What opening a task does with the main window.
    void openTask() {
        SelectTask(10000001);
        AttachActivityLogger(QStringLiteral("Facturas"));
        if (!mdi) {
            mdi = std::make_unique<MdiWindow>();
            mdi->SetEndProgram([this] { ++ended; });
        }
        mdi->SetTaskName(QStringLiteral("Facturas"));
        mdi->ShowMainWindow();
        mdi->OpenTaskWindows();
    }

    static CommandWindow& openDocument(const QString& fileName) {
        return OpenDocumentWindow(kTestSqlKind, fileName, true, QStringLiteral("The test window"));
    }
    TestSqlWindow& open(const QString& fileName) { return dynamic_cast<TestSqlWindow&>(openDocument(fileName)); }
    TestSqlWindow* tab(int position) const { return dynamic_cast<TestSqlWindow*>(mdi->TabChild(position)); }
    QString section(int index, const QString& key = QStringLiteral("FileName")) const {
        return ReadTaskKey(OpenWindowSection(index), key);
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qlonglong activityCount(const QString& action) {
        auto rs = db_->openRecordset(QStringLiteral("select count(*) from activity where action = '") + action +
                                     QStringLiteral("'"));
        rs->moveFirst();
        return rs->value(0).toLongLong();
    }
    static void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(widget, &event);
    }

    std::unique_ptr<db::Connection> db_;
    std::unique_ptr<MdiWindow> mdi;
    QString nextCaption;
    int ended = 0;
    FakeConnector connector;
    FakeNavigator navigator;
};

TEST_F(MdiWindowTest, OpeningAFileTwiceBringsTheFirstWindowBackWithOneTab) {
    TestSqlWindow& first = open(QStringLiteral("Queries-1.txt"));
    open(QStringLiteral("Queries-2.txt"));
    TestSqlWindow& again = open(QStringLiteral("Queries-1.txt"));

    EXPECT_EQ(&again, &first);
    EXPECT_EQ(mdi->TabCount(), 2);
    EXPECT_EQ(mdi->Area()->subWindowList().size(), 2);
    EXPECT_EQ(mdi->SelectedTabPosition(), 1) << "the window brought back has its tab selected";
    EXPECT_EQ(mdi->Area()->currentSubWindow(), first.SubWindow());
    EXPECT_TRUE(first.SubWindow()->isMaximized());
    EXPECT_FALSE(WindowCommands().tabClickSuppressed);
}

TEST_F(MdiWindowTest, TabsShowTheShortCaptionAndTheWholeCaptionAsToolTip) {
    nextCaption = QStringLiteral("Queries-1.txt - SCOTT@ABCDEFGHIJKL more words");
    TestSqlWindow& window = open(QStringLiteral("Queries-1.txt"));
    EXPECT_EQ(mdi->TabStrip()->tabText(0), QStringLiteral("Queries-1.txt - SCOTT@...HIJKL"));
    EXPECT_EQ(mdi->TabStrip()->tabToolTip(0), nextCaption);

    window.setWindowTitle(QStringLiteral("Other"));
    EXPECT_EQ(mdi->TabStrip()->tabText(0), QStringLiteral("Other"));
}

TEST_F(MdiWindowTest, ClickingATabShowsItsWindowButASelectionByTheProgramDoesNot) {
    TestSqlWindow& one = open(QStringLiteral("Queries-1.txt"));
    TestSqlWindow& two = open(QStringLiteral("Queries-2.txt"));
    ASSERT_EQ(mdi->Area()->currentSubWindow(), two.SubWindow());

    mdi->TabStrip()->setCurrentIndex(0);  // as a click does
    EXPECT_EQ(mdi->Area()->currentSubWindow(), one.SubWindow());

    WindowCommands().tabClickSuppressed = true;
    mdi->TabStrip()->setCurrentIndex(1);
    EXPECT_EQ(mdi->Area()->currentSubWindow(), one.SubWindow()) << "a suppressed click shows nothing";
    EXPECT_FALSE(WindowCommands().tabClickSuppressed) << "it is suppressed once";
}

TEST_F(MdiWindowTest, BringUpRestoresAMinimizedWindowAndNothingHappensWhileRestoring) {
    TestSqlWindow& one = open(QStringLiteral("Queries-1.txt"));
    open(QStringLiteral("Queries-2.txt"));
    one.SubWindow()->showMinimized();
    mdi->BringUp(&one);
    EXPECT_FALSE(one.SubWindow()->isMinimized());
    EXPECT_EQ(mdi->Area()->currentSubWindow(), one.SubWindow());
}

TEST_F(MdiWindowTest, TheCloseBoxForgetsTheSectionAndTheProgramCloseWritesIt) {
    TestSqlWindow& one = open(QStringLiteral("Queries-1.txt"));
    TestSqlWindow& two = open(QStringLiteral("Queries-2.txt"));
    TestSqlWindow& three = open(QStringLiteral("Queries-3.txt"));
    ASSERT_EQ(three.TaskOpenWindowIndex(), 3);
    // Sections as a previous close of the task left them.
    for (TestSqlWindow* w : {&one, &two, &three}) SaveWindowState(*w);
    ASSERT_EQ(section(2), QStringLiteral("Queries-2.txt"));

    two.SubWindow()->close();  // the close box
    settle();
    EXPECT_TRUE(section(2, QStringLiteral("Tipo")).isEmpty()) << "its section goes at once";
    EXPECT_EQ(mdi->TabCount(), 2);
    EXPECT_EQ(three.TaskOpenWindowIndex(), 2) << "the index follows the tab position";
    EXPECT_EQ(mdi->TabStrip()->count(), 2);

    EXPECT_TRUE(three.UnloadByProgram());
    EXPECT_EQ(section(2), QStringLiteral("Queries-3.txt")) << "the program close saves under the current position";
    EXPECT_EQ(mdi->TabCount(), 1);
}

TEST_F(MdiWindowTest, ClosingAndReopeningTheTaskBringsTheWindowsBackInTheirTabs) {
    open(QStringLiteral("Queries-1.txt"));
    TestSqlWindow& two = open(QStringLiteral("Queries-2.txt"));
    open(QStringLiteral("SQL-Utils.txt"));
    open(QStringLiteral("Sessions.txt"));
    two.editor->setPlainText(QStringLiteral("select * from emp"));
    // Closed by the user while the task is open: it must not come back.
    mdi->TabChild(3)->SubWindow()->close();
    settle();
    mdi->TabStrip()->setCurrentIndex(1);  // the user clicks the tab of Queries-2

    ASSERT_TRUE(mdi->CloseTask());
    settle();
    EXPECT_FALSE(mdi->isVisible());
    EXPECT_TRUE(mdi->Area()->subWindowList().isEmpty());
    EXPECT_EQ(ReadTaskKey(QStringLiteral("State"), QStringLiteral("Selected Tab")), QStringLiteral("2"));
    EXPECT_EQ(section(1), QStringLiteral("Queries-1.txt"));
    EXPECT_EQ(section(2), QStringLiteral("Queries-2.txt"));
    EXPECT_EQ(section(3), QStringLiteral("Sessions.txt")) << "sections renumber without gaps";
    EXPECT_TRUE(section(4, QStringLiteral("Tipo")).isEmpty());
    EXPECT_EQ(ReadBytes(TaskPath(QStringLiteral("Queries-2.txt"))), QByteArray("select * from emp"))
        << "an auto-saved SQL window writes its file when the task closes";
    EXPECT_EQ(activityCount(QStringLiteral("Close")), 1);

    openTask();

    ASSERT_EQ(mdi->TabCount(), 3);
    EXPECT_EQ(tab(1)->fileName(), QStringLiteral("Queries-1.txt"));
    EXPECT_EQ(tab(2)->fileName(), QStringLiteral("Queries-2.txt"));
    EXPECT_EQ(tab(3)->fileName(), QStringLiteral("Sessions.txt"));
    EXPECT_EQ(tab(2)->editor->toPlainText(), QStringLiteral("select * from emp"));
    EXPECT_EQ(tab(2)->restores, QStringList{QStringLiteral("Open Window 2")});
    EXPECT_EQ(mdi->SelectedTabPosition(), 2);
    EXPECT_TRUE(tab(2)->SubWindow()->isVisible());
    EXPECT_FALSE(tab(1)->SubWindow()->isVisible()) << "the other windows wait hidden for their tab";
    EXPECT_FALSE(tab(2)->Modified());

    // A hidden window shows when its tab is clicked.
    mdi->TabStrip()->setCurrentIndex(0);
    EXPECT_TRUE(tab(1)->SubWindow()->isVisible());
}

TEST_F(MdiWindowTest, AModifiedWindowWithoutAutoSaveAsksAndACancelKeepsItOpen) {
    TestSqlWindow& window = open(QStringLiteral("Queries-1.txt"));
    window.SetTagValue(kTagAutoSave, QStringLiteral("0"));
    window.editor->setPlainText(QStringLiteral("changed"));
    dialogs.answers = {MsgAnswer::Cancel};

    window.SubWindow()->close();
    settle();
    EXPECT_FALSE(window.IsUnloaded());
    EXPECT_EQ(mdi->TabCount(), 1);
    EXPECT_EQ(dialogs.last().buttons, MsgButtons::YesNoCancel);

    // Closing the task then keeps it open: a window refused to go.
    dialogs.answers = {MsgAnswer::Cancel};
    EXPECT_FALSE(mdi->CloseTask());
    EXPECT_TRUE(mdi->isVisible());

    dialogs.answers = {MsgAnswer::No};
    window.SubWindow()->close();
    settle();
    EXPECT_EQ(mdi->TabCount(), 0);
    EXPECT_FALSE(QFile::exists(TaskPath(QStringLiteral("Queries-1.txt"))));
}

TEST_F(MdiWindowTest, CtrlWClosesTheActiveWindowAndCtrlShiftWDoesNothing) {
    open(QStringLiteral("Queries-1.txt"));
    TestSqlWindow& two = open(QStringLiteral("Queries-2.txt"));
    SaveWindowState(two);

    press(two.editor, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(two.IsUnloaded());

    press(two.editor, Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_EQ(mdi->TabCount(), 1);
    EXPECT_TRUE(section(2, QStringLiteral("Tipo")).isEmpty()) << "the user closed it";
}

TEST_F(MdiWindowTest, CtrlOneOpensTheSqlWindowSharedByAllTasks) {
    TestSqlWindow& one = open(QStringLiteral("Queries-1.txt"));
    press(one.editor, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("sql ..\\Global SQLWindow-1.txt")});
    ASSERT_EQ(mdi->TabCount(), 2);
    EXPECT_EQ(tab(2)->fileName(), QStringLiteral("..\\Global SQLWindow-1.txt"));
    tab(2)->editor->setPlainText(QStringLiteral("shared"));
    ASSERT_TRUE(mdi->CloseTask());
    EXPECT_EQ(ReadBytes(TasksFolder() + QStringLiteral("/Global SQLWindow-1.txt")), QByteArray("shared"));
}

TEST_F(MdiWindowTest, ExitReturnsToTheSelectorInANormalRun) {
    QWidget selector;
    mdi->SetTaskSelector(&selector);
    open(QStringLiteral("Queries-1.txt"));

    mdi->findChild<QAction*>(QStringLiteral("FileExit"))->trigger();
    settle();
    EXPECT_FALSE(mdi->isVisible());
    EXPECT_TRUE(selector.isVisible());
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(section(1), QStringLiteral("Queries-1.txt"));

    openTask();
    settle();
    EXPECT_FALSE(selector.isVisible()) << "activating the main window hides the selector";
    EXPECT_EQ(mdi->TabCount(), 1);
}

TEST_F(MdiWindowTest, ExitEndsARunOpenedFromTheCommandLine) {
    App().openedFromCommandLine = true;
    open(QStringLiteral("Queries-1.txt"));
    mdi->findChild<QAction*>(QStringLiteral("Opt(6)"))->setChecked(true);

    mdi->findChild<QAction*>(QStringLiteral("FileExit"))->trigger();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(mdi->isVisible());
    EXPECT_EQ(section(1), QStringLiteral("Queries-1.txt"));
    EXPECT_EQ(IniRead(QStringLiteral("MDI"), QStringLiteral("Show LineCol"), App().optionsFile), QStringLiteral("x"))
        << "the main window saved its entries";
}

class MdiSignalTest : public MdiWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(MdiSignalTest, ATerminationSignalClosesTheTaskAsExitDoes) {
    mdi->WatchSessionEnd();
    TestSqlWindow& window = open(QStringLiteral("Queries-1.txt"));
    open(QStringLiteral("Queries-2.txt"));
    window.editor->setPlainText(QStringLiteral("unsaved work"));
    window.SetTagValue(kTagAutoSave, QStringLiteral("0"));  // would ask

    std::raise(GetParam());
    QElapsedTimer timer;
    timer.start();
    while (ended == 0 && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 50);

    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(mdi->isVisible());
    EXPECT_EQ(section(1), QStringLiteral("Queries-1.txt"));
    EXPECT_EQ(section(2), QStringLiteral("Queries-2.txt"));
    EXPECT_EQ(ReadBytes(TaskPath(QStringLiteral("Queries-1.txt"))), QByteArray("unsaved work"));
    EXPECT_EQ(activityCount(QStringLiteral("Close")), 1);
    EXPECT_TRUE(dialogs.shown.empty()) << "nobody is asked anything";
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, MdiSignalTest, ::testing::Values(SIGTERM, SIGINT));

TEST_F(MdiWindowTest, ClickingTheSelectedTabShowsItsHiddenWindow) {
    open(QStringLiteral("Queries-1.txt"));
    ASSERT_TRUE(mdi->CloseTask());
    WriteTaskKey(QStringLiteral("State"), QStringLiteral("Selected Tab"), QStringLiteral("7"));
    openTask();
    ASSERT_EQ(mdi->TabCount(), 1);
    EXPECT_FALSE(tab(1)->SubWindow()->isVisible()) << "a saved tab past the last one shows nothing";
    const QRect rect = mdi->TabStrip()->tabRect(0);
    QMouseEvent click(QEvent::MouseButtonPress, rect.center(), mdi->TabStrip()->mapToGlobal(rect.center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(mdi->TabStrip(), &click);
    EXPECT_TRUE(tab(1)->SubWindow()->isVisible());
}

TEST_F(MdiWindowTest, ConnectionVerbsRefreshTheCaptionAndTheColourBars) {
    connector.onServerColour = [](const QString& server) { return server == QLatin1String("DESA") ? 0x00FF00 : -1; };
    CurrentConnection().server = QStringLiteral("DESA");
    SendToAllWindows(kVerbSetConectado, QStringLiteral("DESA"), nullptr);
    EXPECT_EQ(mdi->windowTitle(), QStringLiteral("Facturas - DESA"));
    EXPECT_EQ(mdi->findChild<QLabel*>(QStringLiteral("TareaLb"))->text(), QStringLiteral("Facturas"));
    for (const char* bar : {"ServerConnectedColorLb(0)", "ServerConnectedColorLb(1)"})
        EXPECT_EQ(mdi->findChild<QLabel*>(QLatin1String(bar))->palette().color(QPalette::Window), QColor(0, 255, 0));

    CurrentConnection().server = QStringLiteral("PROD");
    SendToAllWindows(kVerbSetConectado, QStringLiteral("PROD"), nullptr);
    EXPECT_EQ(mdi->ConnectionColour(), 0xFF2020) << "a server without a slot";

    CurrentConnection().server.clear();
    SendToAllWindows(kVerbSetDesConectado, QStringLiteral("PROD"), nullptr);
    EXPECT_EQ(mdi->ConnectionColour(), 0xC0C0C0);
    EXPECT_EQ(mdi->windowTitle(), QStringLiteral("Facturas - "));
}

TEST_F(MdiWindowTest, CommonSetupAndRestoredEntriesReachTheWindow) {
    CurrentConnection().server = QStringLiteral("DESA");
    auto* window = new TestSqlWindow;
    auto* lineCol = new QAction(QStringLiteral("Show &Line&&Col"), window);
    lineCol->setObjectName(QStringLiteral("Opt(6)"));
    lineCol->setProperty("tag", QStringLiteral("Auto=ini"));
    window->addAction(lineCol);
    auto* fromServer = new QLabel(window);
    fromServer->setObjectName(QStringLiteral("FromServer"));
    auto* fileName = new QLabel(QStringLiteral("old"), window);
    fileName->setObjectName(QStringLiteral("FileName"));
    window->SetTagValue(QStringLiteral("Opt"), QStringLiteral("LinCol"));
    mdi->AddChild(window);

    EXPECT_TRUE(lineCol->isVisible());
    EXPECT_EQ(fromServer->text(), QStringLiteral("DESA"));
    EXPECT_TRUE(fileName->text().isEmpty());

    IniWrite(QStringLiteral("Test"), QStringLiteral("Show LineCol"), QStringLiteral("x"), App().optionsFile);
    RestoreWindowQt(window, QStringLiteral("Test"), App().optionsFile);
    EXPECT_TRUE(lineCol->isChecked());
    EXPECT_TRUE(window->verbs.contains(kVerbShowLineCol));
}

TEST_F(MdiWindowTest, HelpersFindWindowsAndControlsByCaptionTagAndName) {
    TestSqlWindow& one = open(QStringLiteral("Queries-1.txt"));
    open(QStringLiteral("Queries-2.txt"));
    auto* button = new QLabel(QStringLiteral("&Refresh"), &one);
    button->setProperty("tag", QStringLiteral("Groups=Edit Tools"));
    auto* named = new QLabel(&one);
    named->setProperty("tag", QStringLiteral("Name=Server Text"));
    button->show();
    named->show();

    EXPECT_TRUE(BringUpWindowsCaptioned(QStringLiteral("queries-1")));
    EXPECT_EQ(mdi->Area()->currentSubWindow(), one.SubWindow());
    EXPECT_FALSE(BringUpWindowsCaptioned(QStringLiteral("QUERIES")));
    EXPECT_EQ(FindControl(&one, QStringLiteral(" server text ")), named);
    EXPECT_EQ(FindControl(&one, QStringLiteral("Refresh")), button);
    one.SetTagValue(QStringLiteral("Kind"), QStringLiteral("first"));
    EXPECT_EQ(FindWindowByTag(QStringLiteral("Kind"), QStringLiteral("first")), &one);

    ShowGroup(&one, QStringLiteral("tools"), false);
    EXPECT_TRUE(button->isHidden());
    EXPECT_FALSE(named->isHidden());
}

}  // namespace
