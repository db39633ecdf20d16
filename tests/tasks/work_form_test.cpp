// The task notes window offscreen, inside a real main window, over a real local.db3: notes and
// items kept across closing the task, adding, dragging, arranging and opening items, dropped
// files, the menus, and the recent-activity grid.
#include "printing/grid_print_widget.h"
#include "db/connection.h"
#include "db/current_connection.h"
#include "grid/result_grid_widget.h"
#include "connect/server_registry.h"
#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "foundation/startup.h"
#include "tasks/activity_log.h"
#include "tasks/board_item_widget.h"
#include "tasks/mdi_window.h"
#include "tasks/options.h"
#include "tasks/task_store.h"
#include "tasks/window_kinds.h"
#include "tasks/work_activity.h"
#include "tasks/work_form.h"
#include "tests/tasks/mdi_test_windows.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>
#include <QTextEdit>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The task every test runs in. SetUp and openNotes make it current with SelectTask, and the
// archive test checks that it drops out of the task list.
constexpr int kTask = 10000015;

// Each test gets its own data folder with a local.db3 that holds the activity table, the recording
// navigator and desktop installed in App(), a task named "Facturas", and a shown 1200x800 main
// window. The helpers below open the notes window, reach its menu actions by object name and drive
// it with synthetic mouse events.
class WorkFormTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // The server name shows in the main window title, which the tests expect to begin with
        // "Facturas - prod".
        CurrentConnection().server = QStringLiteral("prod");
        CurrentConnection().explicitTransactions = false;
        db_ = db::CreateOdbcConnection();
        // The connection string points ODBC at the SQLite file in this test's data folder. If the
        // file cannot be opened, the assertion stops SetUp and prints the driver's error.
        ASSERT_TRUE(db_->open(SqliteConnectionString(dataPath("local.db3")), {}, {}))
            << db_->errorText().toStdString();
        // The activity table must exist before the notes window opens, because its recent-activity
        // grid and AddActivity read and write it.
        ASSERT_TRUE(db_->execute(QString::fromLatin1(kActivityTableSql)));
        // App() only borrows the connection. db_ keeps owning it until TearDown closes it, after
        // App() has been cleared.
        App().localDb = db_.get();

        // The windows the navigator is asked for open as test windows, found again by their file.
        Kinds().add(WindowKind{kTestSqlKind, [this](const QString& fileName) -> CommandWindow* { return testWindow(fileName); }, {}});
        // Each request to open a SQL, all-objects or file window becomes a real test window inside
        // the main window, so FindWindowAnswering can find it afterwards by its file name.
        // onOpenFileWindow reports success.
        navigator.onOpenSqlWindow = [](const QString& fileName) { openDocument(fileName); };
        navigator.onOpenAllObjects = [](const QString& fileName) { openDocument(fileName); };
        navigator.onOpenFileWindow = [](const QString& path) {
            openDocument(path);
            return true;
        };
        // Object-code requests are kept in codes as (type, owner, name, line), so tests can
        // compare them as WorkObject lists. Returning true tells the caller the request worked.
        navigator.onShowObjectCode = [this](const QString& type, const QString& owner, const QString& name, int line) {
            codes.push_back({type, owner, name, line});
            return true;
        };
        // Both pointers refer to fixture members. These outlive the main window because TearDown
        // destroys the main window first.
        App().navigator = &navigator;
        App().desktop = &desktop;

        SelectTask(kTask);
        // The name written here is what the task label and the main window title show.
        IniWrite("Task", "Name", "Facturas", TaskContentsFile());
        mdi = std::make_unique<MdiWindow>();
        // The end-of-program action is given an empty function, so whatever the main window would
        // run to end the program does nothing in these tests.
        mdi->SetEndProgram([] {});
        // The window size bounds the task board. StoredItemsAreKeptWithinTheShownBoard needs the
        // board wider than 8400 and taller than 4400 twips, that is 560 by about 294 pixels at 15
        // twips per pixel.
        mdi->resize(1200, 800);
        mdi->ShowMainWindow();
    }
    void TearDown() override {
        // The main window and its children go first, with their deferred deletions flushed, while
        // App() still points at the navigator, desktop and database. Only then is App() reset and
        // the connection closed.
        mdi.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        App() = AppContext{};
        db_->close();
        DataFolderTest::TearDown();
    }

    // This is static and capture-free so the navigator hooks can call it. Opening by kTestSqlKind
    // routes window creation through testWindow, as registered in SetUp.
    static CommandWindow& openDocument(const QString& fileName) {
        return OpenDocumentWindow(kTestSqlKind, fileName, true, QStringLiteral("The test window"));
    }
    TestSqlWindow* testWindow(const QString& fileName) {
        // The window joins the main window before Init loads fileName, so it opens as one of the
        // main window's children.
        auto* window = new TestSqlWindow;
        mdi->AddChild(window);
        window->Init(fileName);
        return window;
    }

    // The task is selected and the main window shown again so the notes can be reopened after a
    // test has closed or archived the task. notes is a QPointer, so it turns null once the window
    // is deleted.
    WorkForm& openNotes() {
        SelectTask(kTask);
        mdi->ShowMainWindow();
        notes = CreateWorkForm(*mdi);
        EXPECT_TRUE(notes);
        return *notes;
    }
    void closeTask() {
        // Flushing deferred deletions completes the notes window's deletion. A test can then check
        // that notes is null and read what closing saved.
        ASSERT_TRUE(mdi->CloseTask());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QAction* entry(const char* name) const {
        // Actions are found by object name among the notes window's children, so an entry can be
        // triggered whether or not its menu is open. A missing name fails the test and reports
        // that name.
        QAction* action = notes->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_TRUE(action) << name;
        return action;
    }
    // Each stored item is a line under [Content], keyed by the item's number. The line holds four
    // numbers and then the caption, the first two numbers being its top-left in twips, e.g.
    // "200,300,10,10,EMP (TABLE, SCOTT)".
    QString content(int key) const { return IniRead("Content", QString::number(key), TaskContentsFile()); }
    QString caption(int number) const {
        const BoardItem* item = notes->Board().Item(number);
        // Line breaks are dropped so captions compare against the one-line text a test added. A
        // freed or unknown number gives an empty string.
        return item ? WithoutLineBreaks(item->caption) : QString();
    }
    int addItem(const QString& text) {
        // The number comes back by looking the caption up on the board, not from AddItemString.
        notes->AddItemString(text);
        return notes->Board().FindCaption(text);
    }
    static void mouse(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
                      Qt::MouseButtons held) {
        // The event carries both local and global positions and is sent synchronously, so its
        // effect is visible when this returns. button is the button that changed and held is the
        // set down afterwards: the button in both on a press, NoButton held on a release, and
        // NoButton with the button held on a move.
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    void click(QWidget* widget, const QPoint& at = {5, 5}, Qt::MouseButton button = Qt::LeftButton) {
        // A click is a press and release at the same point with no move between them, so no drag
        // threshold is ever crossed.
        mouse(widget, QEvent::MouseButtonPress, at, button, button);
        mouse(widget, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    QString taskLabel() const { return mdi->findChild<QLabel*>("TareaLb")->text(); }
    // What was asked of another feature by one verb of its fake ("desc", "open"...), without the verb.
    static QStringList asked(const QStringList& calls, const QString& verb) {
        QStringList found;
        for (const QString& call : calls)
            if (call.startsWith(verb + QLatin1Char(' '))) found << call.mid(verb.size() + 1);
        return found;
    }
    // navigated reads the navigator's log and launched reads the desktop's, e.g. launched("run")
    // yields entries like "xdg-open ... in <task folder>".
    QStringList navigated(const QString& verb) const { return asked(navigator.calls, verb); }
    QStringList launched(const QString& verb) const { return asked(desktop.calls, verb); }

    std::unique_ptr<db::Connection> db_;
    std::unique_ptr<MdiWindow> mdi;
    // notes turns null once the WorkForm is deleted, which is how tests see that closing or
    // archiving the task destroyed it.
    QPointer<WorkForm> notes;
    // Filled only by the onShowObjectCode hook, in call order.
    std::vector<WorkObject> codes;
    FakeNavigator navigator;
    FakeDesktop desktop;
};

TEST_F(WorkFormTest, NotesAndItemsComeBackAfterClosingTheTask) {
    // The notes are written with CRLF line ends and accented letters. The editor must show them
    // with plain \n and with the letters unchanged.
    WriteBytes(TaskPath("Notes.txt"), "primera línea\r\nsegunda, año\r\n");
    // A stored fast-connection group of 3 must reach the server registry when the task loads.
    IniWrite("State", "FastConnGroup", "3", TaskContentsFile());
    WorkForm& form = openNotes();

    EXPECT_EQ(form.Notes()->toPlainText(), "primera línea\nsegunda, año\n");
    EXPECT_EQ(taskLabel(), "Facturas");
    EXPECT_TRUE(mdi->windowTitle().startsWith("Facturas - prod")) << mdi->windowTitle().toStdString();
    EXPECT_TRUE(ActivityLog().loggerAttached);
    EXPECT_EQ(CurrentTask().taskName, "Facturas");
    EXPECT_EQ(WindowCommands().taskNotesWindow, &form);
    EXPECT_EQ(Registry().group, 3);

    form.Notes()->setPlainText("uno\ndos");
    addItem("EMP (TABLE, SCOTT)");
    addItem("plan.odt (File)");
    // Closing the task saves everything. The notes go back with CRLF line ends (no trailing one,
    // since the text had none), each item gets a [Content] line, and the splitter position is
    // stored under WorkForm/Split.
    closeTask();

    EXPECT_FALSE(notes);
    EXPECT_EQ(ReadBytes(TaskPath("Notes.txt")), "uno\r\ndos");
    // The first item lands at (200, 300) twips. Its fourth number, 900, is the 60-pixel button
    // height times 15.
    EXPECT_TRUE(content(1).startsWith("200,300,")) << content(1).toStdString();
    EXPECT_TRUE(content(1).endsWith(",900,EMP (TABLE, SCOTT)")) << content(1).toStdString();
    EXPECT_TRUE(content(2).endsWith(",900,plan.odt (File)"));
    const int split = IniRead("WorkForm", "Split", TaskContentsFile()).toInt();
    EXPECT_GE(split, 55);
    EXPECT_LE(split, 65);
    EXPECT_FALSE(ActivityLog().loggerAttached);
    EXPECT_EQ(WindowCommands().taskNotesWindow, nullptr);

    // Reopening the same task must rebuild the notes and both items from what closing stored.
    WorkForm& again = openNotes();
    EXPECT_EQ(again.Notes()->toPlainText(), "uno\ndos");
    ASSERT_EQ(again.Board().Count(), 2);
    EXPECT_EQ(again.Board().Item(1)->rect.topLeft(), QPoint(200, 300));
    ASSERT_TRUE(again.ItemButton(2));
    // Button text breaks the caption before its parenthesis, so "plan.odt (File)" shows as two
    // lines.
    EXPECT_EQ(again.ItemButton(2)->text(), "plan.odt \n(File)");
    EXPECT_TRUE(again.ItemButton(2)->isVisible());
}

// Items come back against the board the window is shown with; only one beyond it is pulled in.
TEST_F(WorkFormTest, StoredItemsAreKeptWithinTheShownBoard) {
    // Item 1 sits well inside the board. Item 2's x of 90000 twips is far beyond the board's right
    // edge.
    IniWrite("Content", "1", "8000,4000,10,10,EMP (TABLE, SCOTT)", TaskContentsFile());
    IniWrite("Content", "2", "90000,300,10,10,far (File)", TaskContentsFile());
    WorkForm& form = openNotes();
    const QSize board = form.BoardSize();
    // Item 2 is pulled to width − 400. Item 1's x of 8000 is kept only if it is not past that
    // spot, hence the 8400 precondition. Item 2's y of 300 is left alone.
    ASSERT_GT(board.width(), 8400);
    ASSERT_GT(board.height(), 4400);
    EXPECT_EQ(form.Board().Item(1)->rect.topLeft(), QPoint(8000, 4000));
    EXPECT_EQ(form.Board().Item(2)->rect.topLeft(), QPoint(board.width() - 400, 300));
}

TEST_F(WorkFormTest, OnlyClosingTheTaskUnloadsIt) {
    WorkForm& form = openNotes();
    // Closing the notes sub-window must not delete the form or unload the task, and must show no
    // dialog.
    form.SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(notes);
    EXPECT_FALSE(form.IsUnloaded());
    EXPECT_TRUE(dialogs.shown.empty());
}

// A window that failed to load saves nothing on its way out: the task's items stay as stored.
TEST_F(WorkFormTest, AFailedLoadIsReportedAndLeavesTheTaskAlone) {
    // A directory named Notes.txt makes reading the notes file fail. The stored item below must
    // survive untouched.
    ASSERT_TRUE(QDir().mkpath(TaskPath("Notes.txt")));
    IniWrite("Content", "1", "200,300,10,10,EMP (TABLE, SCOTT)", TaskContentsFile());
    SelectTask(kTask);
    // On failure CreateWorkForm returns null, and no sub-window is left in the main window.
    EXPECT_EQ(CreateWorkForm(*mdi), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(dialogs.shown.size(), 2u);  // the file error, then the window's
    // The window's own dialog names where it failed, "Load Task", on its first line, and repeats
    // the file error.
    EXPECT_TRUE(dialogs.shown.back().text.startsWith("Pos: Load Task\n")) << dialogs.shown.back().text.toStdString();
    EXPECT_TRUE(dialogs.shown.back().text.contains("Error reading file Notes.txt"));
    EXPECT_FALSE(mdi->HasChildWindows());
    EXPECT_FALSE(ActivityLog().loggerAttached);
    EXPECT_EQ(content(1), "200,300,10,10,EMP (TABLE, SCOTT)");
}

TEST_F(WorkFormTest, OtherWindowsAddReferencesAndFindTheTask) {
    WorkForm& form = openNotes();
    SetCommandArgument("EMP (TABLE, SCOTT)");
    // Sending kVerbAdd twice with the same argument leaves one item, because a reference already
    // on the board is not added again. The form is still marked modified.
    SendToWindow(form, kVerbAdd);
    SetCommandArgument("EMP (TABLE, SCOTT)");
    SendToWindow(form, kVerbAdd);
    ASSERT_EQ(form.Board().Count(), 1);
    EXPECT_TRUE(form.Modified());
    BoardItemWidget* button = form.ItemButton(1);
    ASSERT_TRUE(button);
    // The first item appears at (13, 20) pixels and is 60 pixels tall. The position is its 200,300
    // twips divided by 15 and cut to whole pixels.
    EXPECT_EQ(button->geometry(), QRect(13, 20, button->width(), 60));
    EXPECT_EQ(button->text(), "EMP \n(TABLE, SCOTT)");

    SetCommandArgument("Facturas");
    // kVerbId is answered by matching the argument against the task name, so "Facturas" finds this
    // form and a file name does not.
    ASSERT_TRUE(FindWindowAnswering(kVerbId, mdi.get()));
    EXPECT_EQ(TargetWindow(), &form);
    SetCommandArgument("Queries-1.txt");
    EXPECT_FALSE(FindWindowAnswering(kVerbId, mdi.get()));
    // An unknown verb changes nothing on the board.
    SendToWindow(form, "SQLW!");
    EXPECT_EQ(form.Board().Count(), 1);
}

TEST_F(WorkFormTest, DraggingMovesAnItemAndAClickOpensIt) {
    WorkForm& form = openNotes();
    const int n = addItem("report.xls (File)");
    BoardItemWidget* button = form.ItemButton(n);
    ASSERT_TRUE(button);
    const QPoint start = button->pos();

    mouse(button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    mouse(button, QEvent::MouseMove, {8, 7}, Qt::NoButton, Qt::LeftButton);  // 45 twips: not yet
    EXPECT_EQ(button->pos(), start);
    // The move to (35, 25) is 30 by 20 pixels from the press. The button moves by that much, and
    // the board stores the offset times 15 in twips.
    mouse(button, QEvent::MouseMove, {35, 25}, Qt::NoButton, Qt::LeftButton);
    mouse(button, QEvent::MouseButtonRelease, {35, 25}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(button->pos(), start + QPoint(30, 20));
    EXPECT_EQ(form.Board().Item(n)->rect.topLeft(), (start + QPoint(30, 20)) * 15);
    // A release that ends a drag opens nothing.
    EXPECT_TRUE(launched("open").isEmpty());

    // This press and release are 3 pixels apart on each axis, which stays below the drag
    // threshold. It counts as a click and opens the file.
    mouse(button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    mouse(button, QEvent::MouseMove, {8, 8}, Qt::NoButton, Qt::LeftButton);
    mouse(button, QEvent::MouseButtonRelease, {8, 8}, Qt::LeftButton, Qt::NoButton);
    // A caption with only "(File)" names a file in the task folder. The desktop opens it with the
    // task folder as its working folder.
    EXPECT_EQ(launched("open"), QStringList{TaskPath("report.xls") + " in " + TaskFolder()});
    EXPECT_EQ(button->pos(), start + QPoint(30, 20));

    closeTask();
    // The dragged position is what closing saves. For a start of (13, 20) pixels that is 43×15 and
    // 40×15, so the line begins "645,600,".
    EXPECT_TRUE(content(1).startsWith(QStringLiteral("%1,%2,").arg((start.x() + 30) * 15).arg((start.y() + 20) * 15)));
}

TEST_F(WorkFormTest, ArrangeItemsPutsEveryItemBackInPlace) {
    WorkForm& form = openNotes();
    for (const char* c : {"A (File)", "B (File)", "C (File)"}) addItem(QString::fromLatin1(c));
    std::vector<QPoint> placed;
    // Positions are taken right after adding, before any drag.
    for (const BoardItem& item : form.Board().Items()) placed.push_back(item.rect.topLeft());
    BoardItemWidget* first = form.ItemButton(1);
    mouse(first, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    // A 200-by-150-pixel drag moves the first item well off its place.
    mouse(first, QEvent::MouseMove, {205, 155}, Qt::NoButton, Qt::LeftButton);
    mouse(first, QEvent::MouseButtonRelease, {205, 155}, Qt::LeftButton, Qt::NoButton);
    ASSERT_NE(form.Board().Item(1)->rect.topLeft(), placed[0]);

    // Arranging puts all three items back on exactly the positions they were added at, and moves
    // the first button back to (13, 20).
    entry("ArrangeItemsMnu")->trigger();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(form.Board().Items()[i].rect.topLeft(), placed[i]) << i;
    EXPECT_EQ(first->pos(), QPoint(13, 20));
}

TEST_F(WorkFormTest, DroppedFilesBecomeTaskFiles) {
    WorkForm& form = openNotes();
    const QString outside = dataPath("plan.odt");
    WriteBytes(outside, "v1");
    QMimeData mime;
    // Only plan.odt exists on disk. other.odt is in the same drop but is never written.
    mime.setUrls({QUrl::fromLocalFile(outside), QUrl::fromLocalFile(dataPath("other.odt"))});
    QWidget* board = form.BoardFrame();
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(board, &enter);
    // The board accepts a drag that carries file URLs.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(board, &drop);

    // Dropping copies the existing file into the task folder and adds it as a task file. The
    // missing file is skipped.
    EXPECT_EQ(ReadBytes(TaskPath("plan.odt")), "v1");
    EXPECT_FALSE(QFile::exists(TaskPath("other.odt")));
    ASSERT_EQ(form.Board().Count(), 1);
    EXPECT_EQ(caption(1), "plan.odt (File)");

    QMimeData missing;
    missing.setUrls({QUrl::fromLocalFile(dataPath("gone.odt"))});
    QDragEnterEvent enterMissing(QPoint(50, 50), Qt::CopyAction, &missing, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(board, &enterMissing);
    QDropEvent dropMissing(QPointF(50, 50), Qt::CopyAction, &missing, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(board, &dropMissing);
    // A drop whose only file is missing shows the general error and adds nothing.
    EXPECT_TRUE(dialogs.last().text.startsWith("Ha ocurrido un error.")) << dialogs.last().text.toStdString();
    EXPECT_EQ(form.Board().Count(), 1);
}

TEST_F(WorkFormTest, TaskMenuRenamesExploresAndArchives) {
    WorkForm& form = openNotes();
    QMenu* taskMenu = form.findChild<QMenu*>("TaskMenu");
    // A right click on the empty board opens the task menu.
    click(form.BoardFrame(), {100, 100}, Qt::RightButton);
    EXPECT_TRUE(taskMenu->isVisible());
    taskMenu->hide();

    // The queued text answers the rename prompt. The second rename has no text and is cancelled,
    // which leaves the name as it was.
    dialogs.texts.push_back("Facturas 2024");
    entry("RenameMnu")->trigger();
    EXPECT_EQ(dialogs.last("askText").title, "Edit Name");
    EXPECT_EQ(dialogs.last("askText").text, "Enter task name");
    EXPECT_EQ(IniRead("Task", "Name", TaskContentsFile()), "Facturas 2024");
    EXPECT_EQ(taskLabel(), "Facturas 2024");
    EXPECT_TRUE(mdi->windowTitle().startsWith("Facturas 2024 - prod")) << mdi->windowTitle().toStdString();
    entry("RenameMnu")->trigger();  // cancelled
    EXPECT_EQ(form.TaskName(), "Facturas 2024");

    // Before the explorer option is set, exploring runs xdg-open on the task folder. Once it is
    // set, [Path] in the command is replaced by the quoted folder. Both commands run in the task
    // folder.
    entry("ExplorePathMnu")->trigger();
    CurrentOptions().explorer = QStringLiteral("nautilus --browser [Path]");
    entry("ExplorePathMnu")->trigger();
    const QString quoted = "\"" + TaskFolder() + "\"";
    EXPECT_EQ(launched("run"), (QStringList{"xdg-open " + quoted + " in " + TaskFolder(),
                                           "nautilus --browser " + quoted + " in " + TaskFolder()}));

    // Answering No leaves the task unarchived and the main window shown.
    dialogs.answers.push_back(MsgAnswer::No);
    entry("ArchiveMnu")->trigger();
    EXPECT_EQ(dialogs.last().title, "Archive task");
    EXPECT_EQ(dialogs.last().text, "OK to archive task Facturas 2024 ?");
    EXPECT_TRUE(IniRead("Task", "Archived", TaskContentsFile()).isEmpty());
    EXPECT_TRUE(mdi->isVisible());

    // Archiving saves the notes first, marks the task archived, hides the main window and deletes
    // the form. The task then drops out of the list that LoadTaskList(true) returns.
    form.Notes()->setPlainText("kept");
    dialogs.answers.push_back(MsgAnswer::Yes);
    entry("ArchiveMnu")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(IniRead("Task", "Archived", TaskContentsFile()).isEmpty());
    EXPECT_FALSE(mdi->isVisible());
    EXPECT_FALSE(notes);
    EXPECT_EQ(ReadBytes(TaskPath("Notes.txt")), "kept");
    for (const TaskListEntry& task : LoadTaskList(true)) EXPECT_NE(task.id, kTask);
}

TEST_F(WorkFormTest, ItemMenuOpensEditsAndMovesItemsThroughTheClipboard) {
    WorkForm& form = openNotes();
    const int table = addItem("EMP (TABLE, SCOTT)");
    const int file = addItem("a.xls (File)");

    // A right click on an item selects it and opens the item menu. For a file item the
    // referenced-by entry is disabled; for a table it is enabled.
    click(form.ItemButton(file), {5, 5}, Qt::RightButton);
    QMenu* itemMenu = form.findChild<QMenu*>("ItemMenu");
    EXPECT_TRUE(itemMenu->isVisible());
    EXPECT_EQ(form.SelectedItem(), file);
    EXPECT_FALSE(entry("ReferencedByMnu")->isEnabled());
    itemMenu->hide();
    click(form.ItemButton(table), {5, 5}, Qt::RightButton);
    itemMenu->hide();
    EXPECT_TRUE(entry("ReferencedByMnu")->isEnabled());

    // The entries act on the selected item, the table. Its caption "EMP (TABLE, SCOTT)" splits
    // into name EMP and owner SCOTT, so describe asks for SCOTT.EMP and referenced-by asks for EMP
    // alone.
    entry("DescribeMnu")->trigger();
    entry("ReferencedByMnu")->trigger();
    EXPECT_EQ(navigated("desc"), QStringList{"SCOTT.EMP"});
    EXPECT_EQ(navigated("refs"), QStringList{"EMP"});

    entry("ViewDataMnu")->trigger();
    // External edit also asks the navigator for the table's data, so both entries log "data
    // SCOTT.EMP".
    entry("ExternalEditMnu")->trigger();
    EXPECT_EQ(navigated("data"), (QStringList{"SCOTT.EMP", "SCOTT.EMP"}));

    // Copy puts the caption on the clipboard. Cut removes the item, and paste adds it back from
    // the clipboard.
    entry("CopyMnu")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "EMP (TABLE, SCOTT)");
    entry("CutMnu")->trigger();
    EXPECT_EQ(form.Board().Item(table), nullptr);
    EXPECT_TRUE(entry("PasteMnu")->isEnabled());
    entry("PasteMnu")->trigger();
    EXPECT_EQ(caption(table), "EMP (TABLE, SCOTT)");  // the freed number is taken again

    form.SelectItem(file);
    // Editing the reference replaces the whole caption, including a folder after the kind.
    dialogs.texts.push_back("b.txt (File, /home/ana)");
    entry("EditReferenceMnu")->trigger();
    EXPECT_EQ(dialogs.last("askText").title, "Reference");
    EXPECT_EQ(dialogs.last("askText").text, "Text:");
    EXPECT_EQ(form.ItemButton(file)->text(), "b.txt \n(File, /home/ana)");

    // Delete removes the selected file item and its button, leaving the table.
    entry("DeleteMnu")->trigger();
    EXPECT_EQ(form.Board().Count(), 1);
    EXPECT_EQ(form.ItemButton(file), nullptr);
}

TEST_F(WorkFormTest, EachKindOfItemOpensItsWay) {
    WorkForm& form = openNotes();
    WriteBytes(TaskPath("todo.txt"), "x");
    const int package = addItem("PK_INV (PACKAGE BODY, HR)");
    const int sql = addItem("Consultas (SQL, Queries-3.txt)");
    const int exe = addItem(ItemCaption(ExeDocReference("/opt/my tools/Tool.exe")));
    const int doc = addItem(ItemCaption(ExeDocReference("/home/ana/plan.odt")));
    const int text = addItem("todo.txt (File)");
    const int objects = addItem("Todo (Objects, /data/AllObj-5.txt)");
    for (int n : {package, sql, exe, doc, text, objects}) form.OpenItemNumber(n, 0);

    EXPECT_EQ(codes, (std::vector<WorkObject>{{"PACKAGE BODY", "HR", "PK_INV", 0}}));
    // The exe path contains a space, so it is run quoted. The document is opened unquoted.
    EXPECT_EQ(launched("run"), QStringList{"\"/opt/my tools/Tool.exe\" in " + TaskFolder()});
    EXPECT_EQ(launched("open"), QStringList{"/home/ana/plan.odt in " + TaskFolder()});
    EXPECT_EQ(navigated("sql"), QStringList{"Queries-3.txt"});
    EXPECT_EQ(navigated("file"), QStringList{TaskPath("todo.txt")});
    EXPECT_EQ(navigated("allobjects"), QStringList{"/data/AllObj-5.txt"});
    // The windows the navigator opened answer kVerbId by file name, and no step showed a dialog.
    SetCommandArgument("Queries-3.txt");
    EXPECT_TRUE(FindWindowAnswering(kVerbId, mdi.get()));
    SetCommandArgument(TaskPath("todo.txt"));
    EXPECT_TRUE(FindWindowAnswering(kVerbId, mdi.get()));
    EXPECT_TRUE(dialogs.shown.empty());

    // Without a navigator, opening a stored-code item reports an error naming "Item" as where it
    // failed.
    App().navigator = nullptr;
    form.OpenItemNumber(package, 0);
    EXPECT_TRUE(dialogs.last().text.startsWith("Pos: Item\n")) << dialogs.last().text.toStdString();
}

TEST_F(WorkFormTest, NewMenuAddsReferencesAndOpensWindows) {
    WorkForm& form = openNotes();
    // The file picker starts in the task folder. A file outside it keeps its folder in the
    // caption; a file inside it is captioned with "(File)" alone.
    dialogs.texts.push_back("/home/ana/docs/budget.pdf");
    entry("AddFileReferenceMnu")->trigger();
    EXPECT_EQ(dialogs.last("open").title, "Open");
    EXPECT_EQ(dialogs.last("open").text, TaskFolder());
    dialogs.texts.push_back(TaskPath("notes.sql"));
    entry("AddFileReferenceMnu")->trigger();
    // An executable path is asked for as free text and stored as an Exe reference with the full
    // path.
    dialogs.texts.push_back("/opt/tools/Tool.EXE");
    entry("AddExeDocReferenceMnu")->trigger();
    EXPECT_EQ(dialogs.last("askText").title, "Add Item");
    EXPECT_EQ(dialogs.last("askText").text, "Executable or Document Path:");
    // With no queued answer the picker is cancelled and nothing is added, leaving three items.
    entry("AddFileReferenceMnu")->trigger();  // cancelled
    ASSERT_EQ(form.Board().Count(), 3);
    EXPECT_EQ(caption(1), "budget.pdf (File, /home/ana/docs)");
    EXPECT_EQ(caption(2), "notes.sql (File)");
    EXPECT_EQ(caption(3), "File (Exe, /opt/tools/Tool.EXE)");

    // Each search opens a new numbered all-objects file through the navigator.
    entry("SearchAllObjectsMnu")->trigger();
    entry("SearchAllObjectsMnu")->trigger();
    EXPECT_EQ(navigated("allobjects"), (QStringList{"AllObj-2.txt", "AllObj-3.txt"}));
    entry("PackageMnu")->trigger();
    entry("TriggerMnu")->trigger();
    // The Package and Trigger entries ask for new stored code of that kind.
    EXPECT_EQ(navigated("new"), (QStringList{"Package", "Trigger"}));

    QMenu* windows = form.findChild<QMenu*>("WindowsMenu");
    // The windows menu is filled when it is about to show. Its window entries carry the
    // windowEntry property, and the list includes the notes window and the all-objects window
    // opened above.
    emit windows->aboutToShow();
    QStringList listed;
    for (QAction* a : windows->actions())
        if (a->property("windowEntry").toBool() && !a->isSeparator()) listed.append(a->text());
    EXPECT_TRUE(listed.contains("Task Notes"));
    EXPECT_TRUE(listed.contains("AllObj-3.txt"));
}

TEST_F(WorkFormTest, RecentActivityGridShowsOpenedAndCompiledObjects) {
    WorkForm& form = openNotes();
    const QDateTime t0(QDate(2024, 3, 5), QTime(9, 0));
    // All four rows belong to this task. The row inserted directly below belongs to task 1.
    ASSERT_TRUE(form.AddActivity(t0, "Open", "TABLE SCOTT.EMP", "", "prod", "", ""));
    ASSERT_TRUE(form.AddActivity(t0.addSecs(60), "COMPILE", "PACKAGE BODY SCOTT.PK_INV", "", "prod", "a", "b"));
    ASSERT_TRUE(form.AddActivity(t0.addSecs(120), "Open", "TABLE SCOTT.EMP", "", "prod", "", ""));
    ASSERT_TRUE(form.AddActivity(t0.addSecs(180), "Exec", "select 1 from dual", "", "prod", "", ""));
    ASSERT_TRUE(db_->execute("insert into activity(fecha, action, object, server, taskid) values "
                             "('2024-03-05 10:00:00', 'Open', 'VIEW SCOTT.OTHER', 'prod', 1)"));
    // Adding activity leaves the grid stale until the form is activated.
    EXPECT_FALSE(form.RecentIsFresh());

    // Activation refreshes a stale grid.
    openDocument("Queries-1.txt");
    // Activating another window and then the form refreshes the grid.
    mdi->ShowChild(&form);
    EXPECT_TRUE(form.RecentIsFresh());
    ResultGrid* grid = form.ActivityGrid();
    // Two rows remain. The two opens of SCOTT.EMP make one row with the later time, 09:02, and it
    // comes first as the newest. The Exec statement and task 1's row are not listed, and COMPILE
    // shows as Compile.
    ASSERT_EQ(grid->rowCount(), 2);
    const int object = grid->columnIndex("object");
    EXPECT_EQ(grid->cellText(0, object), "TABLE SCOTT.EMP");
    EXPECT_EQ(grid->cellText(0, grid->columnIndex("fecha")), "2024-03-05 09:02:00");
    EXPECT_EQ(grid->cellText(1, object), "PACKAGE BODY SCOTT.PK_INV");
    EXPECT_EQ(grid->cellText(1, grid->columnIndex("action")), "Compile");
    // Its printer knows the grid but is never shown here.
    EXPECT_EQ(form.ActivityPrinter()->Grid(), grid);
    EXPECT_FALSE(form.ActivityPrinter()->isVisibleTo(&form));

    QTableView* view = grid->view();
    const QPoint cell = view->visualRect(view->model()->index(1, object)).center();
    mouse(view->viewport(), QEvent::MouseButtonPress, cell, Qt::LeftButton, Qt::LeftButton);
    mouse(view->viewport(), QEvent::MouseButtonRelease, cell, Qt::LeftButton, Qt::NoButton);
    mouse(view->viewport(), QEvent::MouseButtonDblClick, cell, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(codes, (std::vector<WorkObject>{{"PACKAGE BODY", "SCOTT", "PK_INV", 0}}));
}

TEST_F(WorkFormTest, AGridThatCannotBeReadShowsTheGeneralError) {
    WorkForm& form = openNotes();
    ASSERT_TRUE(form.AddActivity(QDateTime::currentDateTime(), "Open", "TABLE SCOTT.EMP", "", "prod", "", ""));
    // With the connection closed, reading the grid fails. The general error is shown and the grid
    // stays stale.
    db_->close();
    form.RefreshRecent();
    EXPECT_TRUE(dialogs.last().text.startsWith("Ha ocurrido un error.")) << dialogs.last().text.toStdString();
    EXPECT_FALSE(form.RecentIsFresh());
}

}  // namespace
