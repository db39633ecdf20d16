// The task selector: the filter and sort rules, the order in which opening a task brings the
// program up, and the window offscreen over real task folders (listing, typing a filter,
// creating, archiving, opening by Enter and double click, Esc, a folder of 5,000 tasks).
#include "printing/grid_print_widget.h"
#include "db/connection.h"
#include "db/current_connection.h"
#include "db/recordset.h"
#include "grid/result_grid_widget.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/ini_store.h"
#include "foundation/startup.h"
#include "tasks/child_window.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/options.h"
#include "tasks/select_task_form.h"
#include "tasks/task_selector.h"
#include "tasks/task_store.h"
#include "tasks/window_kinds.h"
#include "tasks/work_form.h"
#include "foundation/window_commands.h"
#include "tests/grid/cut_captions.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <memory>
#include <utime.h>

namespace {

// The caption is a fixed prefix followed by the build's version macro, so it changes with every
// version without editing the form.
TEST(TaskSelectorRules, CaptionCarriesTheVersion) {
    EXPECT_EQ(SelectorCaption(), QStringLiteral("Kelvora v.") + QStringLiteral(KELVORA_VERSION));
}

TEST(TaskSelectorRules, FilterMatchesFoldedNames) {
    // Each entry carries its name and the folded form from TaskFilterName, which the filter text
    // is matched against.
    std::vector<TaskListEntry> entries;
    int id = 1;
    for (const char* name : {"Facturas de marzo", "Índice de clientes", "O'Brien: cierre", "Plan ábaco", "Otra"}) {
        TaskListEntry e;
        e.id = id++;
        e.name = QString::fromUtf8(name);
        e.ucaseName = TaskFilterName(e.name);
        entries.push_back(e);
    }
    const struct {
        const char* typed;
        int rows;
    } cases[] = {
        {"fact", 1},       // case does not matter
        {"  indice ", 1},  // trimmed; the accent of the name folded away
        {"ÁBACO", 1},      // the typed accent folded too
        {"o'b", 1},        // a quote is text, not the end of it
        {"de", 2},
        {"zz", 0},
    };
    // Each case starts from a fresh recordset over the same entries, so one case's filter cannot
    // narrow the next. "de" counts two rows, "Facturas de marzo" and "Índice de clientes".
    for (const auto& c : cases) {
        const auto rows = TaskListRecordset(entries);
        const auto filter = TaskFilterForKey(QString::fromUtf8(c.typed));
        // TaskFilterForKey gives no value when there is nothing to filter by. The last two checks
        // show this for empty and all-blank text.
        ASSERT_TRUE(filter.has_value()) << c.typed;
        // A filter the recordset rejects fails here, and the filter text is printed so it can be
        // seen.
        ASSERT_TRUE(rows->setFilter(*filter)) << filter->toStdString();
        EXPECT_EQ(rows->recordCount(), c.rows) << c.typed;
    }
    EXPECT_FALSE(TaskFilterForKey(QString()).has_value());
    EXPECT_FALSE(TaskFilterForKey(QStringLiteral("   ")).has_value());
}

TEST(TaskSelectorRules, HeaderClickSortsAscendingThenDescending) {
    // The first argument is the column sorted before, with -1 for none. A new column sorts
    // ascending, and a click on the column already sorted turns descending.
    EXPECT_EQ(HeaderClickSort(-1, 2), (HeaderSort{2, false}));
    EXPECT_EQ(HeaderClickSort(1, 2), (HeaderSort{2, false}));
    EXPECT_EQ(HeaderClickSort(2, 2), (HeaderSort{2, true}));
}

class OpenTaskTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // Each test starts with no task current, so the task id logged by the main step comes from
        // OpenTask itself.
        CurrentTask() = TaskContext{};
    }

    // Every step writes its name; the connection steps follow the given state.
    OpenTaskSteps recording() {
        // Each step only appends its label to log, so a test compares the whole sequence and sees
        // which steps ran and which were skipped.
        OpenTaskSteps s;
        s.showMainWindow = [this] { log << QStringLiteral("main %1").arg(CurrentTaskId()); };
        s.createNotesWindow = [this] { log << QStringLiteral("notes"); };
        s.loadTaskWindows = [this] { log << QStringLiteral("windows"); };
        s.openAllObjectsWindow = [this] { log << QStringLiteral("allobjects"); };
        s.showSavedTab = [this] { log << QStringLiteral("tab"); };
        s.hideSelector = [this] { log << QStringLiteral("hide"); };
        s.connect = [this] { log << QStringLiteral("connect"); };
        s.releaseDrawing = [this] { log << QStringLiteral("release"); };
        return s;
    }

    QStringList log;
};

TEST_F(OpenTaskTest, StepsRunInOrder) {
    // Task 1 is made current first. "main 10000007" then shows OpenTask switched to the task
    // before the main window step ran.
    SelectTask(1);
    EXPECT_TRUE(OpenTask(10000007, false, recording()));
    // An existing task shows its saved tab rather than the all-objects window. Hiding the selector
    // comes before connecting, and releasing the drawing comes last.
    EXPECT_EQ(log, (QStringList{QStringLiteral("main 10000007"), QStringLiteral("notes"), QStringLiteral("windows"),
                                QStringLiteral("tab"), QStringLiteral("hide"), QStringLiteral("connect"),
                                QStringLiteral("release")}));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(OpenTaskTest, NewTaskGetsTheAllObjectsWindowThenConnects) {
    // For a new task (true), "allobjects" takes the place of "tab". Everything else keeps the same
    // order.
    EXPECT_TRUE(OpenTask(15, true, recording()));
    EXPECT_EQ(log, (QStringList{QStringLiteral("main 15"), QStringLiteral("notes"), QStringLiteral("windows"),
                                QStringLiteral("allobjects"), QStringLiteral("hide"), QStringLiteral("connect"),
                                QStringLiteral("release")}));
}

TEST_F(OpenTaskTest, ErrorsAreReportedAndTheDrawingReleased) {
    OpenTaskSteps steps = recording();
    steps.showSavedTab = [this] {
        log << QStringLiteral("tab");
        // Error 380 from the tab strip is swallowed: OpenTask still succeeds and shows no dialog.
        throw RaisedError(380, QStringLiteral("TabStrip"), QStringLiteral("Invalid property value"));
    };
    EXPECT_TRUE(OpenTask(21, false, steps));  // a saved tab that is gone is not an error
    EXPECT_TRUE(dialogs.shown.empty());

    log.clear();
    // This run still has the throwing tab step, but it is never reached. Once loadTaskWindows
    // throws, the remaining steps are skipped, "release" still runs, and OpenTask returns false.
    steps.loadTaskWindows = [this] {
        log << QStringLiteral("windows");
        throw RaisedError(5, QStringLiteral("LoadTaskWindows"), QStringLiteral("broken"));
    };
    EXPECT_FALSE(OpenTask(21, false, steps));
    EXPECT_EQ(log, (QStringList{QStringLiteral("main 21"), QStringLiteral("notes"), QStringLiteral("windows"),
                                QStringLiteral("release")}));
    const auto box = dialogs.last();
    // The message box begins with the "Pos: open task" prefix and carries the error's description.
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Pos: open task"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("broken")));
}

// A restorable child window kind for the task's saved windows.
class SavedWindow : public ChildWindow {
public:
    // The kind name must match the "Tipo" value written to the task's window section and the name
    // registered in EnterAndDoubleClickOpenTheCurrentTask.
    QString Tipo() const override { return QStringLiteral("TestSaved"); }
    // Keeps the section it was restored from, so the test can check which saved window it came
    // from.
    void RestoreState(const QString& section) override { restoredFrom = section; }
    QString restoredFrom;
};

class SelectorTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // Opening a task brings up its notes window, which reads the activity log.
        local_ = db::CreateOdbcConnection();
        // The notes window reads the activity table, so the table must exist in local.db3 before
        // any task opens.
        ASSERT_TRUE(local_->open(SqliteConnectionString(dataPath(QStringLiteral("local.db3"))), {}, {}));
        ASSERT_TRUE(local_->execute(QString::fromLatin1(kActivityTableSql)));
        // App() holds raw pointers to local_ and connector. TearDown clears it before local_ is
        // closed.
        App().localDb = local_.get();
        App().connector = &connector;
    }
    void TearDown() override {
        form.reset();
        // Widgets go first, and the deleteLater deletions they queued run while App() still points
        // at the local database and the connector. Only then is the context reset and the
        // connection closed.
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        App() = AppContext{};
        local_->close();
        DataFolderTest::TearDown();
    }

    // A task folder; daysAgo sets when its _contents.ini was last written.
    void makeTask(int id, const QString& name, int daysAgo = 0, bool archived = false) {
        // The folder comes from TaskFolderName(id), so an id like 10000010 is looked for under
        // "Tasks/10000010".
        const QString folder = dataPath(QStringLiteral("Tasks/") + TaskFolderName(id));
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/_contents.ini");
        QByteArray text = "[Task]\r\nName=" + name.toUtf8() + "\r\n";
        // An Archived line marks the task as archived. An active task has no such key.
        if (archived) text += "Archived=2024-03-05 14:07:09\r\n";
        WriteBytes(file, text);
        // The file's times are moved back daysAgo whole days. For daysAgo 10, that is 864000
        // seconds. The active list puts the newest file first.
        const time_t when = time(nullptr) - time_t(daysAgo) * 86400;
        utimbuf times{when, when};
        utime(QFile::encodeName(file).constData(), &times);
    }

    void load() {
        // The ini cache is dropped so the form reads the files that makeTask has just written.
        IniForgetCache();
        form = std::make_unique<SelectTaskForm>();
        // The main window is created on the first request only. A test can therefore check "main"
        // to see whether any task was opened.
        form->SetMainWindowProvider([this] {
            if (!main) {
                main = std::make_unique<MdiWindow>();
                main->SetTaskSelector(form.get());
                main->SetEndProgram([] {});
            }
            return main.get();
        });
        // Ending the program from the selector only counts calls, which the Esc test reads.
        form->SetEndProgram([this] { ++ended; });
    }

    QList<int> listedIds() const {
        // Rows are mapped through recordAt, so the ids come out in the order shown after sorting
        // and filtering.
        QList<int> ids;
        const auto rows = form->List->recordset();
        const int field = rows->fieldIndex(QStringLiteral("ID"));
        for (int row = 0; row < form->List->rowCount(); ++row)
            ids.append(rows->valueAt(form->List->recordAt(row), field).toInt());
        return ids;
    }
    // Types one key into a widget as the keyboard would.
    static void key(QWidget* target, int code, const QString& text = QString()) {
        // Press and release are sent synchronously, so the form has handled the key by the time
        // this returns.
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &release);
    }
    void type(const QString& text) {
        // The key code is the upper-case character, as letter keys report it, and the event text
        // is the character as typed.
        for (const QChar c : text) key(form->NewTaskTxt, c.toUpper().unicode(), QString(c));
    }
    void selectId(int id) {
        const QList<int> ids = listedIds();
        // A failed assert returns from this helper only. The test goes on with no row selected.
        ASSERT_TRUE(ids.contains(id));
        form->List->setCurrentCell(int(ids.indexOf(id)), 0);
    }
    QString taskKey(int id, const QString& key) const {
        // Reads from the task's [Task] section, and gives empty text when the key is absent. The
        // archive checks rely on that.
        return IniRead(QStringLiteral("Task"), key, dataPath(QStringLiteral("Tasks/") + TaskFolderName(id) + QStringLiteral("/_contents.ini")));
    }

    std::unique_ptr<db::Connection> local_;
    FakeConnector connector;
    std::unique_ptr<SelectTaskForm> form;
    std::unique_ptr<MdiWindow> main;
    int ended = 0;
};

TEST_F(SelectorTest, ListsActiveTasksNewestFirst) {
    makeTask(10000001, QStringLiteral("Facturas"), 10);
    makeTask(10000002, QStringLiteral("Clientes"), 1);
    makeTask(10000003, QStringLiteral("Viejo"), 0, true);
    makeTask(10000004, QStringLiteral("Informe"), 5);
    load();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), SelectorCaption());
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Buscar Tareas:"));
    EXPECT_EQ(form->CrearTareaCmd->text(), QStringLiteral("Crear una Nueva Tarea"));
    EXPECT_EQ(form->TabStrip1->tabText(0), QStringLiteral("Tareas Activas"));
    EXPECT_EQ(form->TabStrip1->tabText(1), QStringLiteral("Archivadas"));
    EXPECT_EQ(form->ArchivarBtn->toolTip(), QStringLiteral("Archivar Tarea"));
    EXPECT_EQ(form->ReactivarBtn->toolTip(), QStringLiteral("Reactivar Tarea"));
    // 10000002 (1 day old) comes first, then 10000004 (5 days) and 10000001 (10 days). The
    // archived 10000003 is left out.
    EXPECT_EQ(listedIds(), (QList<int>{10000002, 10000004, 10000001}));
    EXPECT_EQ(form->CurrentTaskRowId(), 10000002);
    EXPECT_TRUE(form->ArchivarBtn->isEnabled());
    EXPECT_FALSE(form->ReactivarBtn->isEnabled());
    EXPECT_EQ(form->Tipo->text(), QStringLiteral("W"));
    EXPECT_FALSE(form->List->isColumnVisible(form->List->columnIndex(QStringLiteral("UcaseName"))));
    // 10000004 is the largest id among the four folders.
    EXPECT_EQ(CurrentTask().highestTaskId, 10000004);
    EXPECT_EQ(form->GridPrint_ggp->Grid(), form->List);
    EXPECT_EQ(form->GridPrint_ggp->Title(), SelectorCaption());
    EXPECT_EQ(form->GridPrint_ggp->PageTexts(), DefaultPageTexts());
    // The printer's totals are saved before the header clicks, so they can be compared afterwards.
    const QString totals = form->GridPrint_ggp->TotalsList();

    // Header clicks: ascending, then descending on the same column; another column starts over.
    QHeaderView* header = form->List->view()->horizontalHeader();
    const int name = form->List->columnIndex(QStringLiteral("Name"));
    // Name ascending gives Clientes, Facturas, Informe, and a second click reverses it. The ID
    // column then starts over, ascending.
    emit header->sectionClicked(name);
    EXPECT_EQ(listedIds(), (QList<int>{10000002, 10000001, 10000004}));
    emit header->sectionClicked(name);
    EXPECT_EQ(listedIds(), (QList<int>{10000004, 10000001, 10000002}));
    emit header->sectionClicked(form->List->columnIndex(QStringLiteral("ID")));
    EXPECT_EQ(listedIds(), (QList<int>{10000001, 10000002, 10000004}));
    // The selector sorts by itself: its printer is not told of the clicks.
    form->GridPrint_ggp->findChild<QAction*>(QStringLiteral("GridTotalMnu"))->trigger();
    EXPECT_EQ(form->GridPrint_ggp->TotalsList(), totals);

    // The archived tab lists only 10000003 and swaps which button is enabled.
    form->TabStrip1->setCurrentIndex(1);
    EXPECT_EQ(listedIds(), QList<int>{10000003});
    EXPECT_FALSE(form->ArchivarBtn->isEnabled());
    EXPECT_TRUE(form->ReactivarBtn->isEnabled());
    EXPECT_TRUE(form->List->isColumnVisible(form->List->columnIndex(QStringLiteral("FArchivada"))));
}

// An empty list sizes its columns by their field names; the captions shown are longer, and
// "Último Uso" carries the sort arrow.
TEST_F(SelectorTest, NoCaptionIsCutShortEvenOnAnEmptyList) {
    load();
    form->ShowSelector();
    // Both tabs are checked, because the archived tab also shows the FArchivada column.
    for (const int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        form->TabStrip1->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(form->List->rowCount(), 0);
        EXPECT_EQ(CutCaptions(*form->List), QStringList());
    }
}

TEST_F(SelectorTest, TypingFiltersByTheTextBeforeTheKey) {
    makeTask(10000001, QStringLiteral("Abc tarea"), 4);
    makeTask(10000002, QStringLiteral("Xaby"), 3);
    makeTask(10000003, QStringLiteral("Axe"), 2);
    makeTask(10000004, QStringLiteral("Zzz"), 1);
    load();
    // The filter uses the box's text from before the key. For "a" that text is empty, so all four
    // stay.
    type(QStringLiteral("a"));
    EXPECT_EQ(listedIds().size(), 4);  // the box was empty when the key came
    type(QStringLiteral("b"));
    // Filtering by A keeps Axe (2 days), Xaby (3) and "Abc tarea" (4), newest first. Zzz drops
    // out.
    EXPECT_EQ(listedIds(), (QList<int>{10000003, 10000002, 10000001}));
    type(QStringLiteral("c"));
    EXPECT_EQ(listedIds(), (QList<int>{10000002, 10000001}));  // AB, not yet ABC
    EXPECT_EQ(form->NewTaskTxt->text(), QStringLiteral("abc"));

    // Clearing the box filters by what it held; an empty box then changes nothing.
    form->NewTaskTxt->selectAll();
    // With everything selected, Backspace filters by "abc", the text before the key, so only "Abc
    // tarea" remains.
    key(form->NewTaskTxt, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_TRUE(form->NewTaskTxt->text().isEmpty());
    EXPECT_EQ(listedIds(), QList<int>{10000001});
    // "z" arrives while the box is empty, so there is no filter, and the list from "abc" is left
    // as it was.
    type(QStringLiteral("z"));
    EXPECT_EQ(listedIds(), QList<int>{10000001});
    key(form->NewTaskTxt, Qt::Key_Shift);  // keys that type nothing do not filter
    EXPECT_EQ(listedIds(), QList<int>{10000001});

    // Leaving the tab and coming back lists all four active tasks again, even though the box still
    // holds "z".
    form->TabStrip1->setCurrentIndex(1);
    form->TabStrip1->setCurrentIndex(0);
    EXPECT_EQ(listedIds().size(), 4);
}

TEST_F(SelectorTest, CreateNamesTheTaskAndOpensIt) {
    makeTask(10000005, QStringLiteral("Existente"), 3);
    makeTask(10000009, QStringLiteral("Archivada"), 3, true);
    load();
    // The text in the box is not used as the name. The name comes from the answer to the askText
    // dialog.
    form->NewTaskTxt->setText(QStringLiteral("  cierre "));

    // No answer is queued, so the dialog is cancelled: no folder and no main window.
    form->CrearTareaCmd->click();  // cancelled
    EXPECT_EQ(dialogs.last(QStringLiteral("askText")).title, QStringLiteral("Nueva Tarea"));
    EXPECT_EQ(dialogs.last(QStringLiteral("askText")).text, QStringLiteral("Nombre:"));
    // 10000010 is one above 10000009. That id belongs to an archived task, so archived folders
    // count toward the next id.
    EXPECT_FALSE(QFileInfo::exists(dataPath(QStringLiteral("Tasks/10000010"))));
    dialogs.texts = {QString()};
    form->CrearTareaCmd->click();  // empty answer
    EXPECT_FALSE(QFileInfo::exists(dataPath(QStringLiteral("Tasks/10000010"))));
    EXPECT_FALSE(main);

    // The selector is shown first, so that it being hidden after the task opens says something.
    form->ShowSelector();
    dialogs.texts = {QStringLiteral("Cierre mensual")};
    form->CrearTareaCmd->click();
    EXPECT_EQ(taskKey(10000010, QStringLiteral("Name")), QStringLiteral("Cierre mensual"));
    // The new task has just been written, so it lists first, ahead of the 3-day-old one.
    EXPECT_EQ(listedIds().first(), 10000010);
    EXPECT_EQ(CurrentTaskId(), 10000010);
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(SelectorTest, ArchiveAndReactivateTheCurrentRow) {
    makeTask(10000001, QStringLiteral("Uno"), 2);
    makeTask(10000002, QStringLiteral("Dos"), 1);
    load();
    selectId(10000001);
    // Archiving writes the Archived key and lists the active tasks again, leaving only 10000002.
    form->ArchivarBtn->trigger();
    EXPECT_FALSE(taskKey(10000001, QStringLiteral("Archived")).isEmpty());
    EXPECT_EQ(listedIds(), QList<int>{10000002});
    EXPECT_TRUE(form->ListingActive());

    form->TabStrip1->setCurrentIndex(1);
    EXPECT_EQ(listedIds(), QList<int>{10000001});
    // Reactivating clears the key and lists the archived tab again, now empty, without switching
    // tabs.
    form->ReactivarBtn->trigger();
    EXPECT_TRUE(taskKey(10000001, QStringLiteral("Archived")).isEmpty());
    EXPECT_TRUE(listedIds().isEmpty());  // the archived list again, the tab left as it was
    EXPECT_EQ(form->TabStrip1->currentIndex(), 1);
    // With no row current, the button does nothing and shows no dialog.
    form->ReactivarBtn->trigger();  // no current row: nothing
    EXPECT_TRUE(dialogs.shown.empty());
}

// The grid shows the tasks as they are whenever the selector comes back: the task just closed
// on top, an archived one gone from "Tareas Activas".
TEST_F(SelectorTest, TheGridIsCurrentWhenTheSelectorComesBack) {
    makeTask(10000001, QStringLiteral("Uno"), 3);
    makeTask(10000002, QStringLiteral("Dos"), 2);
    makeTask(10000003, QStringLiteral("Tres"), 1);
    load();
    form->ShowSelector();
    EXPECT_EQ(listedIds(), (QList<int>{10000003, 10000002, 10000001}));

    // Switch Tasks: closing the task writes its _contents.ini, so it was used last.
    selectId(10000001);
    // Enter opens the current row. SwitchTasks closes the task, which writes its _contents.ini,
    // and brings the selector back.
    key(form->List->view(), Qt::Key_Return);
    ASSERT_TRUE(main && main->isVisible());
    ASSERT_TRUE(main->SwitchTasks());
    ASSERT_TRUE(form->isVisible());
    // 10000001 now has the newest file, so it moves ahead of 10000003 and 10000002 and becomes the
    // current row.
    EXPECT_EQ(listedIds(), (QList<int>{10000001, 10000003, 10000002}));
    EXPECT_EQ(form->CurrentTaskRowId(), 10000001);

    // Archive from the notes window's Task menu, which switches tasks too.
    selectId(10000002);
    key(form->List->view(), Qt::Key_Return);
    auto* notes = dynamic_cast<WorkForm*>(WindowCommands().taskNotesWindow);
    ASSERT_NE(notes, nullptr);
    // The queued Yes answers the archive confirmation. Archive then switches back to the selector
    // as well.
    dialogs.answers = {MsgAnswer::Yes};
    notes->Archive();
    ASSERT_TRUE(form->isVisible());
    EXPECT_FALSE(taskKey(10000002, QStringLiteral("Archived")).isEmpty());
    EXPECT_EQ(listedIds(), (QList<int>{10000001, 10000003}));
    EXPECT_TRUE(form->ListingActive());

    // The archived list shown when leaving is the one listed again, with the task in it.
    form->TabStrip1->setCurrentIndex(1);
    selectId(10000002);
    ASSERT_TRUE(form->OpenTask(10000002, false));
    ASSERT_TRUE(main->SwitchTasks());
    EXPECT_EQ(listedIds(), QList<int>{10000002});
    EXPECT_FALSE(form->ListingActive());
}

// A task opened from the command line: the selector listed the tasks at start-up but never
// showed; at the first Switch the task just closed is on top.
TEST_F(SelectorTest, AListNeverShownIsReadAgainAfterATaskOpened) {
    makeTask(10000001, QStringLiteral("Uno"), 2);
    makeTask(10000002, QStringLiteral("Dos"), 1);
    load();
    ASSERT_FALSE(form->isVisible());
    // The selector is never shown before the task opens, as when a task is given at start-up.
    ASSERT_TRUE(form->OpenTask(10000001, false));
    ASSERT_TRUE(main && main->SwitchTasks());
    ASSERT_TRUE(form->isVisible());
    // At load, 10000002 was newer. After the switch, 10000001 is on top, so the list was read
    // again rather than kept.
    EXPECT_EQ(listedIds(), (QList<int>{10000001, 10000002}));
}

TEST_F(SelectorTest, EnterAndDoubleClickOpenTheCurrentTask) {
    makeTask(10000001, QStringLiteral("Uno"), 2);
    makeTask(10000002, QStringLiteral("Dos"), 1);
    // The task's saved window comes back when it opens.
    SelectTask(10000001);
    WriteTaskKey(OpenWindowSection(1), QStringLiteral("Tipo"), QStringLiteral("TestSaved"));
    SavedWindow* restored = nullptr;
    // The factory puts the window into the main window and keeps it in "restored", so the test can
    // check which section it was restored from.
    RegisterWindowKind(QStringLiteral("TestSaved"), [&](const WindowRestoreRequest&) -> RestorableWindow* {
        restored = new SavedWindow;
        main->AddChild(restored);
        return restored;
    });
    // The notes window of the task is up, in the visible frame, before the initial connection.
    QStringList opened;
    // Runs when the connector is asked to connect. "notes Uno 1" means the task's notes window and
    // the main frame were both visible before connecting.
    connector.onConnectOpenedTask = [&] {
        if (const auto* notes = dynamic_cast<const WorkForm*>(WindowCommands().taskNotesWindow))
            opened << QStringLiteral("notes %1 %2").arg(notes->TaskName()).arg(notes->isVisible() && main->isVisible() ? 1 : 0);
        opened << QStringLiteral("connect");
    };
    QStringList newTask;
    // A handler for the new-task command is registered here. It must never be called, because both
    // tasks opened in this test already exist.
    Kinds().addCommand(kNewTaskCommand, [&](const QString& entry) { newTask << entry; });
    load();
    form->ShowSelector();

    selectId(10000001);
    key(form->List->view(), Qt::Key_Return);
    EXPECT_EQ(CurrentTaskId(), 10000001);
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(form->isVisible());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->restoredFrom, OpenWindowSection(1));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("notes Uno 1"), QStringLiteral("connect")}));
    // Updates are enabled again once the task is up, so the drawing was released.
    EXPECT_TRUE(main->updatesEnabled());

    // Back to the selector (as switching tasks does), then a double click on the other row.
    main->hide();
    form->ShowSelector();
    selectId(10000002);
    QTableView* view = form->List->view();
    // The double click goes to the centre of column 1 of the current row, in viewport coordinates,
    // as a real click would.
    const QRect cell = view->visualRect(form->List->model()->index(form->List->currentRow(), 1));
    QMouseEvent click(QEvent::MouseButtonDblClick, cell.center(), view->viewport()->mapToGlobal(cell.center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &click);
    EXPECT_EQ(CurrentTaskId(), 10000002);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(newTask.isEmpty()) << "only a new task gets the contributed windows";
}

TEST_F(SelectorTest, ANewTaskOpensWithWhatTheFeaturesContributeForIt) {
    makeTask(10000001, QStringLiteral("Uno"));
    makeTask(10000002, QStringLiteral("Dos"));
    load();
    QStringList newTask;
    // Each call records the entry it received together with the task current at that moment.
    Kinds().addCommand(kNewTaskCommand, [&](const QString& entry) {
        newTask << entry + QStringLiteral(" in ") + QString::number(CurrentTaskId());
    });
    EXPECT_TRUE(form->OpenTask(10000001, true));
    // A new task receives the contributed entry while it is already the current task.
    EXPECT_EQ(newTask, QStringList{QStringLiteral("AllObj-0.txt in 10000001")});

    // Nothing contributed: the task opens all the same.
    Kinds().addCommand(kNewTaskCommand, nullptr);
    main->hide();
    form->ShowSelector();
    EXPECT_TRUE(form->OpenTask(10000002, true));
    EXPECT_EQ(CurrentTaskId(), 10000002);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(newTask.size(), 1);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(SelectorTest, EnterOnAnEmptyListDoesNothingAndEscEndsTheProgram) {
    load();
    form->ShowSelector();
    // With no rows, Enter opens nothing, so no main window is ever asked for.
    key(form->List->view(), Qt::Key_Return);
    EXPECT_FALSE(main);
    EXPECT_EQ(ended, 0);
    // Esc ends the program once, hides the form and writes the "Pos" key under [Tareas] in the
    // options file.
    key(form->List->view(), Qt::Key_Escape);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(IniRead(QStringLiteral("Tareas"), QStringLiteral("Pos"), App().optionsFile).isEmpty());
}

// Which connection a task opens with is the connect feature's one decision, asked once the
// task is current.
TEST_F(SelectorTest, TheConnectFeatureConnectsTheOpenedTask) {
    makeTask(10000001, QStringLiteral("Uno"));
    load();
    int taskWhenAsked = 0;
    connector.onConnectOpenedTask = [&] { taskWhenAsked = CurrentTaskId(); };
    EXPECT_TRUE(form->OpenTask(10000001, false));
    // The connector is asked exactly once, with "task", and the new task is already current when
    // it is asked.
    EXPECT_EQ(connector.calls, QStringList{QStringLiteral("task")});
    EXPECT_EQ(taskWhenAsked, 10000001);
}

TEST_F(SelectorTest, FiveThousandTasksOpenAndFilter) {
    constexpr int kTasks = 5000;
    // Every seventh task has "factura" in its name, and its file's age is i % 300 days, so many
    // files share the same day.
    for (int i = 1; i <= kTasks; ++i)
        makeTask(10000000 + i, QStringLiteral("Tarea %1 %2").arg(i).arg(i % 7 == 0 ? QStringLiteral("factura") : QStringLiteral("cliente")), i % 300);
    QElapsedTimer clock;
    clock.start();
    load();
    form->ShowSelector();
    QCoreApplication::processEvents();
    const qint64 openMs = clock.elapsed();
    // All 5,000 tasks are listed once the selector is shown and pending events have run.
    EXPECT_EQ(form->List->rowCount(), kTasks);

    clock.restart();
    // Each key filters by the text before it, so the final blank filters by "fact". That leaves
    // the 714 tasks whose number is a multiple of 7.
    type(QStringLiteral("fact "));  // filtered on every key, by FACT after the blank
    const qint64 filterMs = clock.elapsed();
    EXPECT_EQ(form->List->rowCount(), kTasks / 7);
    // The timings are only recorded as test properties, not checked against a limit.
    RecordProperty("open_ms", int(openMs));
    RecordProperty("five_keys_ms", int(filterMs));
}

}  // namespace
