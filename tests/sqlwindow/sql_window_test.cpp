// The SQL window offscreen, in the main window of an open task, on the demo SQLite database
// through the real ODBC driver: typing, running, failing, scripts, closing and reopening the
// task; the grid's insertions, the auxiliary slots, the activity window and the Tools commands.
#include "connect/connection_open.h"
#include "db/current_connection.h"
#include "connect/demo_database.h"
#include "db/recordset.h"
#include "grid/result_grid_widget.h"
#include "db/scramble.h"
#include "db/scripted_connection.h"
#include "db/session.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/layout_qt.h"
#include "foundation/messages.h"
#include "foundation/startup.h"
#include "foundation/text_helpers.h"
#include "foundation/tags.h"
#include "printing/grid_print_widget.h"
#include "sqlwindow/server_output.h"
#include "sqlwindow/sql_options.h"
#include "sqlwindow/sql_tools.h"
#include "sqlwindow/sql_window.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/activity_log.h"
#include "tasks/mdi_control_keys.h"
#include "tasks/mdi_window.h"
#include "tasks/task_store.h"
#include "tasks/tasks_feature_qt.h"
#include "tasks/tools_commands.h"
#include "tasks/window_kinds.h"
#include "tests/sqlwindow/recording_sql_window.h"
#include "tests/test_doubles.h"
#include "tests/task_window_fixture.h"
#include "tests/test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <functional>
#include "db/sqlite_connection.h"
#include "foundation/ini_store.h"
#include <gtest/gtest.h>

namespace {

// A query's rows arrive in the background: the checks after a run need them all.
void WaitForFetches() {
    // Walking every application widget also reaches windows the test holds no reference to, such
    // as those opened by Tools commands, the toolbar or the navigator, so one call covers them
    // all.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* window = qobject_cast<DataForm*>(widget)) window->WaitForFetch();
}

// The SQL window's side of the navigator is the real one; the rest is recorded.
struct SqlNavigator : FakeNavigator {
    // The feature is held by reference. In the fixture `sql` is declared before `navigator`, so it
    // is built first and outlives it.
    explicit SqlNavigator(SqlWindowFeature& sql) : sql(sql) {}
    // Each override first records the call through FakeNavigator, then hands it to the real
    // feature. Tests can read `navigator.calls` and still get real SQL windows opened.
    void openSqlWindow(const QString& fileName) override {
        FakeNavigator::openSqlWindow(fileName);
        sql.openSqlWindow(fileName);
    }
    void showInSqlWindow(const QString& fileName, const QString& text, bool run, bool colour) override {
        FakeNavigator::showInSqlWindow(fileName, text, run, colour);
        sql.showInSqlWindow(fileName, text, run, colour);
    }
    void viewTableData(const QString& name, const QString& owner) override {
        FakeNavigator::viewTableData(name, owner);
        sql.viewTableData(name, owner);
    }
    void showActivity() override {
        FakeNavigator::showActivity();
        sql.showActivity();
    }
    SqlWindowFeature& sql;
};

// `install()` puts the tasks and SQL window features into `App()` and then points
// `App().navigator` at the forwarding navigator. Navigator requests from a SQL window are
// therefore both recorded and acted on.
class SqlWindowTest : public TaskWindowTest {
protected:
    void install() override {
        tasks.install(App());
        sql.install(App());
        App().navigator = &navigator;
    }

    // The second argument true asks for the window to be shown. The opening test below shows this
    // makes it the current subwindow. The result is cast and dereferenced, so the registered kind
    // must produce a DataForm.
    DataForm& open(const QString& fileName) {
        return *qobject_cast<DataForm*>(OpenSqlWindow(fileName, true).commandObject());
    }
    // This is null when the tab at that position holds something other than a DataForm. The tests
    // call the first window position 1.
    DataForm* tab(int position) const { return qobject_cast<DataForm*>(mdi->TabChild(position)); }
    // SQL windows that record their verbs and runs, opened as the registered kind opens them.
    void recordSqlWindows() {
        // The registered kind is copied so that every other field stays as registered. Only its
        // `open` callback is replaced, and the kind is added back.
        WindowKind kind = *Kinds().find(kTipoDataForm);
        kind.open = [this](const QString& fileName) -> CommandWindow* {
            // The recording window joins the MDI area before `Init` gets the file name. It is
            // returned as the CommandWindow that `OpenSqlWindow` hands to its caller.
            auto* window = new RecordingDataForm;
            mdi->AddChild(window);
            window->Init(fileName);
            return window;
        };
        Kinds().add(std::move(kind));
    }
    // `dynamic_cast` gives null for a window opened before `recordSqlWindows` or of another kind.
    // Callers check for null before using it.
    RecordingDataForm* recorded(int position) const { return dynamic_cast<RecordingDataForm*>(mdi->TabChild(position)); }

    // This counts the occurrences of `what` in `text`. Qt's count is a qsizetype, so it is
    // narrowed to int for the comparisons.
    static int count(const QString& text, const QString& what) { return int(text.count(what)); }
    // This reads one field's text for every row, top to bottom. Field 1 is the second column of
    // the select, e.g. NOMBRE in "select ID_VENCLIE01, NOMBRE".
    static QStringList column(const ResultGrid& grid, int field) {
        QStringList values;
        for (int row = 0; row < grid.rowCount(); ++row) values << grid.cellText(row, field);
        return values;
    }

    TasksFeature tasks;
    SqlWindowFeature sql;
    // This must come after `sql`, since its initializer binds the reference to that member.
    SqlNavigator navigator{sql};
};

// Every step of this test works on one window and one text. Each section starts from what the
// previous one left behind, so the order of the sections matters.
TEST_F(SqlWindowTest, TypeRunFailScriptThenCloseAndReopenTheTask) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    // The title is the connection label, " - ", and the file name without ".txt".
    EXPECT_EQ(window.windowTitle(), CurrentConnection().label + QStringLiteral(" - Queries-1"));
    EXPECT_TRUE(CurrentConnection().label.startsWith(QStringLiteral("demo@SQLITE:")));
    // A file that does not exist yet opens with the new mark. Typing changes it to modified.
    EXPECT_EQ(window.SavedMark(), kMarkNew);

    // Two statements, the first with text that is not ASCII before the one to run.
    window.Texto->setFocus();
    // The "\n" in the typed text becomes CRLF in the buffer, as the next assertion checks. The
    // "--*--" line is the separator that splits the text into statements.
    type(window.Texto, QStringLiteral("select NOMBRE from GEN_PAIS_01 where NOMBRE <> 'España' order by 1\n"
                                      "--*--\n"
                                      "select ID_VENCLIE01, NOMBRE from VEN_CLIE_01\n"
                                      "where RELA_GENPAIS01 = 1 order by 1"));
    EXPECT_EQ(window.SavedMark(), kMarkModified);
    EditorBuffer& text = window.editor();
    ASSERT_TRUE(text.text().contains(QStringLiteral("order by 1") + kCrLf + QStringLiteral("--*--") + kCrLf)) << qPrintable(text.text());
    // A zero-length selection inside the second statement puts the cursor there. ExecuteQ runs the
    // statement around the cursor, and the two client rows below prove that the second statement
    // ran, not the first.
    text.setSelection(text.text().indexOf(QStringLiteral("VEN_CLIE_01")), 0);

    window.Entry(QStringLiteral("ExecuteQ"))->trigger();
    WaitForFetches();
    ASSERT_EQ(window.Grid()->rowCount(), 2) << "the second statement ran: clients of country 1";
    EXPECT_EQ(column(*window.Grid(), 1), QStringList({QStringLiteral("Distribuidora Norte"), QStringLiteral("Almacén Don Pedro")}));
    // The caption's last line, after its CRLF, carries the row count.
    EXPECT_TRUE(window.RowsCaption().endsWith(QStringLiteral("\r\n2 Rows"))) << qPrintable(window.RowsCaption());
    EXPECT_TRUE(text.text().endsWith(QStringLiteral("order by 1\r\n--*--"))) << "the last statement got its separator";
    EXPECT_EQ(window.FromTable(), QStringLiteral("VEN_CLIE_01"));
    EXPECT_TRUE(dialogs.shown.empty()) << "a query with rows shows no box";

    // A failing UPDATE writes the error into the text as a comment after the statement.
    text.setSelection(text.length(), 0);
    // Setting NOMBRE to null is refused by the demo table, so the run fails. The error text is
    // checked for "NOT NULL" below.
    type(window.Texto, QStringLiteral("\nupdate VEN_CLIE_01 set NOMBRE = null where ID_VENCLIE01 = 1"));
    window.Entry(QStringLiteral("ExecuteQ"))->trigger();
    WaitForFetches();
    const QString afterFailure = text.text();
    const qsizetype update = afterFailure.indexOf(QStringLiteral("update VEN_CLIE_01"));
    const qsizetype comment = afterFailure.indexOf(QStringLiteral("\r\n/*\r\n"), update);
    ASSERT_GE(comment, 0) << qPrintable(afterFailure);
    // No separator lies between the update and its error comment. So the comment belongs to the
    // same statement and would run with it if the statement were run again.
    EXPECT_FALSE(afterFailure.mid(update, comment - update).contains(QStringLiteral("--*--")))
        << "the comment follows the update, inside its statement";
    EXPECT_TRUE(afterFailure.mid(comment).contains(QStringLiteral("NOT NULL"), Qt::CaseInsensitive));
    EXPECT_TRUE(afterFailure.endsWith(QStringLiteral("*/\r\n--*--"))) << qPrintable(afterFailure);
    EXPECT_EQ(window.Grid()->rowCount(), 0) << "a run starts from an empty result";
    EXPECT_EQ(window.RowsCaption(), kNoRows);

    // The whole text as a script, failures ignored: one Run comment per statement.
    window.Entry(QStringLiteral("IgnoreErrorsMnu"))->setChecked(true);
    // With the cursor at the start, the script covers all three statements. Each one gets a Run
    // comment, as the counts below show.
    text.setSelection(0, 0);
    window.Entry(QStringLiteral("ExecuteScriptMnu"))->trigger();
    const QString script = text.text();
    EXPECT_EQ(count(script, QStringLiteral("--Run #1 @SQLITE:")), 3) << qPrintable(script);
    // GEN_PAIS_01 has four rows (see the test below), and the first statement excludes España, so
    // 4 - 1 = 3.
    EXPECT_EQ(count(script, QStringLiteral(" - OK, 3 Rows - ")), 1) << "countries but Spain";
    EXPECT_EQ(count(script, QStringLiteral(" - OK, 2 Rows - ")), 1);
    // Three separators: the one typed with the text, the one appended after the second statement
    // by the first run, and the one after the failed update. The script adds none of its own.
    EXPECT_EQ(count(script, QStringLiteral("--*--")), 3);

    EXPECT_EQ(window.Grid()->rowCount(), 0) << "the script ended on the failing update";

    // Close the task and open it again: text, cursor and rows come back.
    const int cursor = script.indexOf(QStringLiteral("RELA_GENPAIS01"));
    text.setSelection(cursor, 0);
    window.Entry(QStringLiteral("ExecuteQ"))->trigger();
    WaitForFetches();
    ASSERT_EQ(window.Grid()->rowCount(), 2);
    // A successful select writes nothing into the text. The text is still exactly the script's
    // result, and the file is compared against that below.
    ASSERT_EQ(text.text(), script);
    // Closing the task writes the editor text to the query file. It also names a rows file in the
    // window's section under "Data".
    ASSERT_TRUE(mdi->CloseTask());
    settle();
    // The file is read back as UTF-8, so "España" and "Almacén" must round-trip exactly.
    EXPECT_EQ(QString::fromUtf8(ReadBytes(TaskPath(QStringLiteral("Queries-1.txt")))), script);
    EXPECT_EQ(ReadTaskKey(QStringLiteral("Open Window 1"), QStringLiteral("Data")), QStringLiteral("Open Window 1.rst.dat"));

    // Reopening the task rebuilds the window at position 1. Text, cursor, rows and FromTable come
    // back from the file, the section and the rows file.
    openTask();
    DataForm* again = tab(1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->QueryFileName(), QStringLiteral("Queries-1.txt"));
    EXPECT_EQ(again->editor().text(), script);
    EXPECT_EQ(again->editor().selStart(), cursor);
    ASSERT_EQ(again->Grid()->rowCount(), 2);
    EXPECT_EQ(column(*again->Grid(), 1), QStringList({QStringLiteral("Distribuidora Norte"), QStringLiteral("Almacén Don Pedro")}));
    EXPECT_EQ(again->FromTable(), QStringLiteral("VEN_CLIE_01"));
    // A restored window starts as saved, unlike the new mark the window had when first opened.
    EXPECT_EQ(again->SavedMark(), kMarkSaved);
}

// A select that can return no rows shows "No rows selected." The grid keeps the three columns but
// gets no rows, closing the task names no rows file, and the reopened window has an empty grid.
TEST_F(SqlWindowTest, AWindowWithoutRowsSavesNoDataAndRestoresAnEmptyGrid) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-2.txt"));
    window.SetTexto(QStringLiteral("select * from GEN_PAIS_01 where 1 = 0"));
    // The queued Ok answers the "No rows selected." box that this run shows.
    dialogs.answers = {MsgAnswer::Ok};
    window.ExecuteActual();
    WaitForFetches();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("No rows selected."));
    // The columns of GEN_PAIS_01 are laid out even though no row came.
    EXPECT_EQ(window.Grid()->columnCount(), 3);

    ASSERT_TRUE(mdi->CloseTask());
    // With no rows to save, the window's "Data" key stays empty, and the reopened grid shows zero
    // rows.
    EXPECT_TRUE(ReadTaskKey(QStringLiteral("Open Window 1"), QStringLiteral("Data")).isEmpty());
    openTask();
    ASSERT_NE(tab(1), nullptr);
    EXPECT_EQ(tab(1)->Grid()->rowCount(), 0);
}

// After a statement without rows nothing of the earlier query is left: not in the grid, not in
// what the window saves, copies to a slot or reads rows from.
TEST_F(SqlWindowTest, AStatementWithoutRowsLeavesNoRowsOfTheQueryBefore) {
    // The previous query leaves four rows in the grid. Each check after the update shows that none
    // of them survive.
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    window.SetTexto(QStringLiteral("select * from GEN_PAIS_01"));
    window.ExecuteActual();
    WaitForFetches();
    ASSERT_EQ(window.Grid()->rowCount(), 4);

    // This update changes no value but matches one row. The caption reports that count, "1 Rows",
    // while the grid is emptied of both rows and columns.
    window.SetTexto(QStringLiteral("update GEN_PAIS_01 set NOMBRE = NOMBRE where ID_GENPAIS01 = 1"));
    window.ExecuteActual();
    WaitForFetches();
    ASSERT_EQ(dialogs.last().title, QStringLiteral("Execute"));
    // The window holds no result object after a statement without rows. The grid, the slots and
    // saving all see that.
    EXPECT_FALSE(window.Result());
    EXPECT_EQ(window.Grid()->rowCount(), 0);
    EXPECT_EQ(window.Grid()->columnCount(), 0);
    EXPECT_TRUE(window.RowsCaption().endsWith(QStringLiteral("1 Rows"))) << qPrintable(window.RowsCaption());

    dialogs.shown.clear();
    // Sending cells to a SQL window needs a selection in the grid. With an empty grid a message is
    // shown and no SQL-Utils tab is opened.
    window.Entry(QStringLiteral("ToSqlWindowMnu"))->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("You must select cells from the grid"));
    EXPECT_EQ(mdi->TabCount(), 1) << "no SQL-Utils window";

    // With no result, the copy to the first auxiliary slot writes no file. That slot's file is
    // Aux2.rst.dat, as the slots test shows.
    window.ToAux->click();
    EXPECT_FALSE(QFile::exists(TaskPath(QStringLiteral("Aux2.rst.dat"))));

    // Saving the window state names no rows file, because there are no rows to write.
    SaveWindowState(window);
    EXPECT_TRUE(ReadTaskKey(QStringLiteral("Open Window 1"), QStringLiteral("Data")).isEmpty());
}

TEST_F(SqlWindowTest, FileVerbsSavedMarkAndTheCloseBox) {
    // The file is written beforehand with CRLF line ends, so the text read into the editor must
    // match it byte for byte.
    WriteBytes(TaskPath(QStringLiteral("Queries-3.txt")), "select 1\r\n--*--\r\n");
    DataForm& window = open(QStringLiteral("Queries-3.txt"));
    // The window's index, 3, comes from the digit in "Queries-3.txt".
    EXPECT_EQ(window.SQLWindowIndex, 3);
    EXPECT_EQ(window.editor().text(), QStringLiteral("select 1\r\n--*--\r\n"));
    EXPECT_EQ(window.SavedMark(), kMarkSaved) << "read by \"File Read\" when the window opened";

    // Text added by the program keeps the saved mark. A single typed space switches it to
    // modified.
    window.AddMsgText(QStringLiteral("select 2"));
    EXPECT_EQ(window.SavedMark(), kMarkSaved) << "the program's own writes leave the mark";
    window.Texto->setFocus();
    type(window.Texto, QStringLiteral(" "));
    EXPECT_EQ(window.SavedMark(), kMarkModified);

    // The argument is in capitals while the file is "Queries-3.txt". Finding the window anyway
    // shows the match ignores case, and the found window becomes the target.
    SetCommandArgument(QStringLiteral("QUERIES-3.TXT"));
    EXPECT_TRUE(FindWindowAnswering(kVerbId, nullptr));
    EXPECT_EQ(TargetWindow(), &window);

    // The close box of a modified, auto-saved window writes the file and forgets the section.
    const QString typed = window.editor().text();
    // The window's section is written first, so the close box has a section to forget. After the
    // close the "Tipo" key is gone and the file holds the typed text.
    SaveWindowState(window);
    window.SubWindow()->close();
    settle();
    EXPECT_TRUE(ReadTaskKey(QStringLiteral("Open Window 1"), QStringLiteral("Tipo")).isEmpty());
    EXPECT_EQ(QString::fromUtf8(ReadBytes(TaskPath(QStringLiteral("Queries-3.txt")))), typed);
}

// Each insertion is triggered by emitting the grid's signals directly, the same signals a user's
// double-click would raise.
TEST_F(SqlWindowTest, GridInsertionsWriteSqlIntoTheEditor) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    window.SetTexto(QStringLiteral("select ID_GENPAIS01, NOMBRE from GEN_PAIS_01 order by 1"));
    window.ExecuteActual();
    WaitForFetches();
    ASSERT_EQ(window.Grid()->rowCount(), 4);
    EditorBuffer& text = window.editor();
    // The editor holds only "where " with the cursor at its end, position 6. Every insertion below
    // lands there in turn.
    window.SetTexto(QStringLiteral("where "));
    text.setSelection(6, 0);

    ResultGrid* grid = window.Grid();
    // The expected text shows the pieces. The header double-click adds "NOMBRE ", the first value
    // adds " = 'España' ", and the second adds ", 'Uruguay' ". Rows are ordered by id, so row 1 is
    // España and row 3 is Uruguay.
    emit grid->headerDoubleClicked(1);
    emit grid->doubleClicked(GridHit{GridArea::Cell, 1, 1, {}});
    emit grid->doubleClicked(GridHit{GridArea::Cell, 3, 1, {}});
    EXPECT_EQ(text.text(), QStringLiteral("where NOMBRE  = 'España' , 'Uruguay' "));

    // After typing, the next value comes without a joiner.
    window.Texto->setFocus();
    // Typed text after the last insertion resets the joining. The next value is written bare, with
    // no "=" or ",".
    type(window.Texto, QStringLiteral("or ID_GENPAIS01 ="));
    // Row 2 of the ID column holds 3. A number is written without quotes, giving "=3 ".
    emit grid->doubleClicked(GridHit{GridArea::Cell, 2, 0, {}});
    EXPECT_TRUE(text.text().endsWith(QStringLiteral("or ID_GENPAIS01 =3 "))) << qPrintable(text.text());

    // Columns List at the cursor.
    window.SetTexto(QString());
    // The result's column names are written at the cursor one per line, with commas between them
    // and CRLF line ends.
    window.Entry(QStringLiteral("ColumnsListMnu"))->trigger();
    EXPECT_EQ(text.text(), QStringLiteral("ID_GENPAIS01,\r\nNOMBRE\r\n"));

    // Paste Special of numbers copied from a spreadsheet.
    window.SetTexto(QStringLiteral("in ()"));
    // The cursor sits inside the parentheses, at position 4. The two clipboard lines become " 10,
    // 20" there.
    text.setSelection(4, 0);
    QApplication::clipboard()->setText(QStringLiteral("10\n20\n"));
    window.Entry(QStringLiteral("EditMenu(5)"))->trigger();
    EXPECT_EQ(text.text(), QStringLiteral("in ( 10,  20)"));

    // A row that names an object opens it at its line instead.
    window.SetTexto(QStringLiteral("select 'VIEW' as OBJECT_TYPE, 'main' as OWNER, 'VEN_PEDI_V1' as OBJECT_NAME, 7 as LINE"));
    window.ExecuteActual();
    WaitForFetches();
    int line = 0;
    // The hook keeps the line it was asked to open at and answers true. That reports the object as
    // opened, so nothing is written into the editor.
    navigator.onShowObjectCode = [&line](const QString&, const QString&, const QString&, int at) {
        line = at;
        return true;
    };
    window.SetTexto(QString());
    emit grid->doubleClicked(GridHit{GridArea::Cell, 0, 1, {}});
    EXPECT_EQ(navigator.calls.last(), QStringLiteral("code VIEW main.VEN_PEDI_V1"));
    EXPECT_EQ(line, 7);
    EXPECT_TRUE(text.text().isEmpty()) << qPrintable(text.text());
}

// A header pressed, dragged and released well above the grid writes its caption at the cursor:
// the press itself is the header click the drop is timed from.
TEST_F(SqlWindowTest, AHeaderDraggedAboveTheGridInsertsItsCaption) {
    // The result needs two columns so that header section 1 is NOMBRE, the caption the drop is
    // expected to insert.
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    window.SetTexto(QStringLiteral("select ID_GENPAIS01, NOMBRE from GEN_PAIS_01"));
    window.ExecuteActual();
    WaitForFetches();
    ASSERT_EQ(window.Grid()->rowCount(), 4);
    window.SetTexto(QStringLiteral("select "));
    window.editor().setSelection(7, 0);
    // Events are processed so the header and grid have their real geometry before the press and
    // release points are computed.
    settle();

    QHeaderView* header = window.Grid()->view()->horizontalHeader();
    QWidget* viewport = header->viewport();
    const auto drag = [&](int releaseAboveGridTop) {
        // The press lands in the middle of section 1, halfway down the header's viewport.
        const QPoint press(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, viewport->height() / 2);
        // The grid's top edge is mapped into the header viewport's coordinates. The release point
        // lies that many pixels minus the given distance, above the grid.
        const int gridTop = viewport->mapFromGlobal(window.Grid()->mapToGlobal(QPoint(0, 0))).y();
        const QPoint release(press.x(), gridTop - releaseAboveGridTop);
        // The press and release are sent straight to the viewport, with no move events between
        // them. Only the release position decides whether the caption is inserted.
        QMouseEvent down(QEvent::MouseButtonPress, press, viewport->mapToGlobal(press), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, release, viewport->mapToGlobal(release), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(viewport, &up);
    };
    // 300 twips above the grid is too close and inserts nothing. 1000 twips inserts, so the
    // threshold lies between the two.
    drag(TwipsToPixels(300));
    EXPECT_EQ(window.editor().text(), QStringLiteral("select ")) << "not far enough above the grid";
    drag(TwipsToPixels(1000));
    // The caption arrives as " ,NOMBRE " after the existing "select ", giving two blanks before
    // the comma.
    EXPECT_EQ(window.editor().text(), QStringLiteral("select  ,NOMBRE "));
}

TEST_F(SqlWindowTest, LongValuesAreEditedInTheMultiLineInputWindow) {
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    // One VarChar(500) field holding 130 characters is bound directly, with no query and no
    // connection. The window's edit path is tested alone.
    auto rows = std::make_shared<db::Recordset>();
    rows->appendField(QStringLiteral("NOTE"), db::Type::VarChar, 500);
    rows->addNew();
    rows->setValue(0, QString(130, QLatin1Char('x')));
    rows->update();
    window.bindResult(rows);

    dialogs.texts = {QStringLiteral("line one\r\nline two")};
    bool cancel = false;
    // The grid asks before editing, through a cancel flag. For the long value the window sets it
    // and edits the value in its multi-line prompt instead, titled kMultiLineTitle with the field
    // name as prompt.
    emit window.Grid()->beforeEdit(0, 0, &cancel);
    EXPECT_TRUE(cancel) << "the grid's own editor stays closed";
    EXPECT_EQ(dialogs.last(QStringLiteral("askText")).title, kMultiLineTitle);
    EXPECT_EQ(dialogs.last(QStringLiteral("askText")).text, QStringLiteral("NOTE"));
    // The text answered in the prompt reaches the recordset only once the row is updated.
    window.Grid()->updateRow();
    EXPECT_EQ(rows->valueAt(0, 0).toString(), QStringLiteral("line one\r\nline two"));

    // The same cell with a 5-character value is left to the grid's own editor.
    rows->moveFirst();
    rows->setValue(0, QStringLiteral("short"));
    rows->update();
    cancel = false;
    emit window.Grid()->beforeEdit(0, 0, &cancel);
    EXPECT_FALSE(cancel) << "short values are edited in the grid";
}

TEST_F(SqlWindowTest, AuxiliarySlotsKeepACopyOfTheResultInTheirFiles) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    // INV_PROD_01 gives six rows. Each check below tells the slot's copy apart from the main
    // result by that count.
    window.SetTexto(QStringLiteral("select * from INV_PROD_01"));
    window.ExecuteActual();
    WaitForFetches();
    ASSERT_EQ(window.Grid()->rowCount(), 6);

    // One click moves the slot strip from "None" at index 0 to "Aux1" at index 1. It writes the
    // result to Aux2.rst.dat and shows the auxiliary grid with the six rows.
    window.ToAux->click();
    EXPECT_EQ(window.TabStripAux->currentIndex(), 1) << "\"None\" moves to \"Aux1\"";
    EXPECT_TRUE(QFile::exists(TaskPath(QStringLiteral("Aux2.rst.dat"))));
    EXPECT_FALSE(window.GridEXAux->isHidden());
    EXPECT_EQ(window.GridEXAux->rowCount(), 6);
    // Its printer is attached to it and shown with it.
    EXPECT_EQ(window.TolmaGridPrint_Aux->Grid(), window.GridEXAux);
    EXPECT_TRUE(window.TolmaGridPrint_Aux->isVisibleTo(&window));

    // The copy does not follow the main result.
    window.SetTexto(QStringLiteral("select * from GEN_PAIS_01"));
    // A new main query, GEN_PAIS_01 with four rows, leaves the slot grid at six. The slot keeps
    // its own copy.
    window.ExecuteActual();
    WaitForFetches();
    EXPECT_EQ(window.GridEXAux->rowCount(), 6);

    // "None" hides the slot grid and its printer. Aux3 has no file, so it shows no rows, and
    // returning to Aux1 reads its file again.
    window.TabStripAux->setCurrentIndex(0);
    EXPECT_TRUE(window.GridEXAux->isHidden());
    EXPECT_FALSE(window.TolmaGridPrint_Aux->isVisibleTo(&window));
    window.TabStripAux->setCurrentIndex(3);
    EXPECT_EQ(window.GridEXAux->rowCount(), 0) << "Aux3 has no file yet";
    window.TabStripAux->setCurrentIndex(1);
    EXPECT_EQ(window.GridEXAux->rowCount(), 6) << "Aux1 reads Aux2.rst.dat";
}

TEST_F(SqlWindowTest, KillSessionAsksAndSendsTheStatement) {
    // The scripted connection records every statement sent. The checks below can tell whether the
    // kill reached the server.
    db::ScriptedConnection* scripted = connectScripted();

    DataForm& window = open(QStringLiteral("Sessions.txt"));
    // One session row: SID 12, SERIAL# 345, user SCOTT on machine pc-7.
    auto rows = std::make_shared<db::Recordset>();
    rows->appendField(QStringLiteral("SID"), db::Type::Integer);
    rows->appendField(QStringLiteral("SERIAL#"), db::Type::Integer);
    rows->appendField(QStringLiteral("USERNAME"), db::Type::VarChar, 30);
    rows->appendField(QStringLiteral("MACHINE"), db::Type::VarChar, 30);
    rows->addNew();
    rows->setValue(0, 12);
    rows->setValue(1, 345);
    rows->setValue(2, QStringLiteral("SCOTT"));
    rows->setValue(3, QStringLiteral("pc-7"));
    rows->update();
    window.bindResult(rows);

    // The question names the user and machine. It shows the statement built from SID and SERIAL#
    // joined by a comma, '12,345'. Answering No sends nothing.
    dialogs.answers = {MsgAnswer::No};
    window.Entry(QStringLiteral("KillSessionMnu"))->trigger();
    EXPECT_EQ(dialogs.last().title, kKillSessionTitle);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Kill the session of SCOTT at pc-7\r\nALTER SYSTEM KILL SESSION '12,345'?"));
    EXPECT_EQ(dialogs.last().buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs.last().defaultAnswer, std::optional<MsgAnswer>(MsgAnswer::No));
    EXPECT_TRUE(scripted->statements().isEmpty());

    // Enter alone takes the default button: nothing is killed.
    window.Entry(QStringLiteral("KillSessionMnu"))->trigger();
    EXPECT_TRUE(scripted->statements().isEmpty());

    // Only a Yes sends the statement, exactly as shown in the question.
    dialogs.answers = {MsgAnswer::Yes};
    window.Entry(QStringLiteral("KillSessionMnu"))->trigger();
    EXPECT_EQ(scripted->statements(), QStringList{QStringLiteral("ALTER SYSTEM KILL SESSION '12,345'")});

    // A SERIAL# cell edited into something else: a warning, no question, nothing sent.
    auto edited = std::make_shared<db::Recordset>();
    // Every field is VarChar here, so a SERIAL# that is not a number can be stored in the cell.
    for (const char* name : {"SID", "SERIAL#", "USERNAME", "MACHINE"}) edited->appendField(QString::fromLatin1(name), db::Type::VarChar, 30);
    edited->addNew();
    edited->setValue(0, QStringLiteral("12"));
    // A SERIAL# with a quote and more text fails the whole-number check. A warning is shown
    // instead of the question, and no statement is built or sent.
    edited->setValue(1, QStringLiteral("345' immediate --"));
    edited->update();
    window.bindResult(edited);
    scripted->clearCalls();
    dialogs.shown.clear();
    dialogs.answers = {MsgAnswer::Yes};
    window.Entry(QStringLiteral("KillSessionMnu"))->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().title, kKillSessionTitle);
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Warning);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("SID and SERIAL# must be whole numbers.")));
    EXPECT_TRUE(scripted->statements().isEmpty());
}

// "Enable DBMS_Output" ticked after connecting: the output table is created there and then, and
// the output of the next statements reaches the grid. A read-back that fails shows its box once.
TEST_F(SqlWindowTest, ServerOutputTickedAfterConnectingWorksFromTheNextStatement) {
    // The probe is answered with "table does not exist", so ticking the box goes on to create the
    // table. Both statements are sent, probe first.
    const QString probe = QStringLiteral("select * from TEMP_VURD$ where rownum<1");
    const QString create = QStringLiteral("Create TABLE TEMP_VURD$(orden number(6), linea varchar2(2000))");
    const QString outputQuery = QString::fromLatin1(kServerOutputQuery);
    db::ScriptedConnection* scripted = connectScripted();
    scripted->answerError(probe, QStringLiteral("ORA-00942: table or view does not exist"));
    db::Recordset lines;
    lines.appendField(QStringLiteral("LINE"), db::Type::Double);
    lines.appendField(QStringLiteral("DBMS_OUTPUT"), db::Type::VarChar, 2000);
    lines.addNew();
    lines.setValue(0, 1.0);
    lines.setValue(1, QStringLiteral("3 filas"));
    lines.update();
    lines.acceptChanges();
    scripted->answerQuery(outputQuery, lines);

    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    window.DBMSOutputChk->click();
    EXPECT_TRUE(SqlOptions().serverOutputOn);
    EXPECT_EQ(scripted->statements(), (QStringList{probe, create}));

    // After an ordinary statement the window runs the output query and shows its rows. The
    // update's own result is replaced by that one line.
    window.SetTexto(QStringLiteral("update EMP set SAL = SAL where DEPTNO = 10"));
    window.ExecuteActual();
    WaitForFetches();
    EXPECT_TRUE(scripted->statements().contains(outputQuery));
    ASSERT_EQ(window.Grid()->rowCount(), 1);
    EXPECT_EQ(window.Grid()->cellText(0, 1), QStringLiteral("3 filas"));

    // The drain block fails from now on: one box, then the statements run without it.
    scripted->answerError(ServerOutputDrainBlock(), QStringLiteral("ORA-04068: existing state of packages discarded"));
    // This counts only the boxes whose text starts with the read-back failure, ignoring any other
    // box shown meanwhile.
    const auto readBackBoxes = [this] {
        int boxes = 0;
        for (const auto& shown : dialogs.shown)
            boxes += shown.text.startsWith(QStringLiteral("Command executed OK. ERROR retrieving DBMS_OUTPUT")) ? 1 : 0;
        return boxes;
    };
    // Three runs give one box and two drain statements in all. One drain was sent by the earlier
    // successful run, the first of these runs sends one and fails, and the other two skip the
    // drain: 1 + 1 = 2.
    for (int run = 0; run < 3; ++run) {
        window.ExecuteActual();
        WaitForFetches();
    }
    EXPECT_EQ(readBackBoxes(), 1);
    EXPECT_EQ(scripted->statements().count(ServerOutputDrainBlock()), 2);

    // Ticked again: tried again.
    window.DBMSOutputChk->click();
    window.DBMSOutputChk->click();
    window.ExecuteActual();
    WaitForFetches();
    EXPECT_EQ(readBackBoxes(), 2);
}

TEST_F(SqlWindowTest, CommitAndRollbackEntriesAskThenEndTheTransaction) {
    db::ScriptedConnection* scripted = connectScripted();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));

    // Each case gives the menu entry, the remote flag, the answer to queue, what the connection
    // should have sent, and the text of the last box. An empty string means none.
    const struct {
        const char* entry;
        bool remote;
        MsgAnswer answer;
        const char* sent;   // "" when nothing reaches the server
        const char* shown;  // the text of the last box; "" when none
    } cases[] = {
        {"CommitMnu", false, MsgAnswer::Ok, "<commit>", "OK to Commit?"},
        {"CommitMnu", false, MsgAnswer::Cancel, "", "OK to Commit?"},
        {"RollbackMnu", false, MsgAnswer::Ok, "<rollback>", "OK to Rollback?"},
        {"RollbackMnu", false, MsgAnswer::Cancel, "", "OK to Rollback?"},
        // Remote: the pending rows' UPDATE text instead, and this window has no result.
        {"CommitMnu", true, MsgAnswer::Ok, "", "No rows"},
        {"RollbackMnu", true, MsgAnswer::Ok, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.remote ? " remote" : "") + (c.answer == MsgAnswer::Ok ? " Ok" : " Cancel"));
        // Before each case a transaction is begun and the recorded calls and boxes are cleared, so
        // each case sees only its own commit or rollback.
        CurrentConnection().remote = c.remote;
        scripted->beginTransaction();
        scripted->clearCalls();
        dialogs.shown.clear();
        dialogs.answers = {c.answer};
        window.Entry(QString::fromLatin1(c.entry))->trigger();
        // The sent list is compared joined by commas. A case expecting nothing compares against an
        // empty string.
        EXPECT_EQ(scripted->sent().join(QLatin1Char(',')), QString::fromLatin1(c.sent));
        // An empty `shown` literal means the case expects no box at all.
        if (*c.shown)
            EXPECT_TRUE(dialogs.last().text.contains(QString::fromLatin1(c.shown))) << qPrintable(dialogs.last().text);
        else
            EXPECT_TRUE(dialogs.shown.empty());
    }
    // The remote flag lives on the current connection, so it is reset after the loop.
    CurrentConnection().remote = false;
}

TEST_F(SqlWindowTest, TheWindowsMenuTilesSideBySideOrStackedAndLinesUpIcons) {
    DataForm& one = open(QStringLiteral("Queries-1.txt"));
    DataForm& two = open(QStringLiteral("Queries-2.txt"));
    DataForm& three = open(QStringLiteral("Queries-3.txt"));
    settle();
    QMdiArea* area = mdi->Area();
    // The frames are expected to fill the viewport's rectangle.
    const QRect room = area->viewport()->rect();
    // Only visible, not minimized frames are tiled. They are kept in `subWindowList` order, which
    // the geometry checks rely on.
    const auto shown = [area] {
        QList<QMdiSubWindow*> frames;
        for (QMdiSubWindow* sub : area->subWindowList())
            if (sub->isVisible() && !sub->isMinimized()) frames << sub;
        return frames;
    };

    one.Entry(QStringLiteral("TileVMnu"))->trigger();
    QList<QMdiSubWindow*> frames = shown();
    ASSERT_GE(frames.size(), 3);
    int n = int(frames.size());
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // Side by side, each frame is room.width()/n wide and starts i widths from the left. E.g.
        // a 900-pixel room with three frames gives 300 wide at x 0, 300 and 600. Pixels left over
        // by the integer division belong to no frame.
        EXPECT_EQ(frames[i]->geometry(), QRect(room.left() + i * (room.width() / n), room.top(), room.width() / n, room.height()));
    }

    one.Entry(QStringLiteral("TileHMnu"))->trigger();
    frames = shown();
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // Stacked, each frame is room.height()/n high, at i heights from the top, across the full
        // width.
        EXPECT_EQ(frames[i]->geometry(), QRect(room.left(), room.top() + i * (room.height() / n), room.width(), room.height() / n));
    }

    // Arrange Icons moves the minimized windows only.
    three.SubWindow()->showMinimized();
    two.SubWindow()->setGeometry(40, 30, 300, 200);
    one.SubWindow()->setGeometry(70, 60, 320, 210);
    settle();
    three.SubWindow()->move(room.width() / 2, 10);
    one.Entry(QStringLiteral("ArrangeMnu"))->trigger();
    EXPECT_EQ(two.SubWindow()->geometry(), QRect(40, 30, 300, 200));
    EXPECT_EQ(one.SubWindow()->geometry(), QRect(70, 60, 320, 210));
    // The icon is lined up at the viewport's bottom-left corner.
    const QRect icon = three.SubWindow()->geometry();
    EXPECT_EQ(icon.left(), room.left());
    EXPECT_EQ(icon.bottom(), room.bottom());
}

TEST_F(SqlWindowTest, TheActivityWindowRunsOnTheLocalLogAndLogsNothing) {
    connectDemo();
    // The local activity log already holds at least the row written by connecting. That count is
    // the baseline for both comparisons below.
    const qlonglong before = activityRows();
    ASSERT_GE(before, 1) << "the connection was logged";

    // The toolbar button opens the activity window at position 1. It runs on the local database,
    // with its frame shown and a query over the activity table already in the editor.
    ToolbarClick(QStringLiteral("Actividad"));
    DataForm* activity = tab(1);
    ASSERT_NE(activity, nullptr);
    EXPECT_TRUE(activity->LocalSqliteMode);
    EXPECT_EQ(activity->windowTitle(), QStringLiteral("Activity"));
    EXPECT_FALSE(activity->FrameActivity->isHidden());
    EXPECT_TRUE(activity->editor().text().startsWith(QStringLiteral("Select * from activity\r\nwhere taskid=10000001\r\n")));
    ASSERT_GE(activity->Grid()->rowCount(), 1);
    EXPECT_GE(activity->Grid()->columnIndex(QStringLiteral("server")), 0) << "the rows of the activity table";
    // Running the activity window's own query adds no row to the log it reads.
    EXPECT_EQ(activityRows(), before) << "the activity window logs nothing";

    // The button again brings the same window back, its text not doubled.
    const QString text = activity->editor().text();
    // A second click finds the same window. The tab count stays at one and the editor text is not
    // added again.
    ToolbarClick(QStringLiteral("Actividad"));
    EXPECT_EQ(mdi->TabCount(), 1);
    EXPECT_EQ(activity->editor().text(), text);

    // A statement of the demo database is not in the local database.
    DataForm& queries = open(QStringLiteral("Queries-1.txt"));
    queries.SetTexto(QStringLiteral("select * from GEN_PAIS_01"));
    queries.ExecuteActual();
    WaitForFetches();
    EXPECT_EQ(activityRows(), before + 1) << "a statement of an ordinary SQL window is logged";
}

TEST_F(SqlWindowTest, ToolsCommandsOpenTheirWindows) {
    DataForm& three = open(QStringLiteral("Queries-3.txt"));
    // The first Tools entry, from Queries-3, opens Queries-4.txt at position 2.
    three.Entry(QStringLiteral("ToolMenu(0)"))->trigger();
    ASSERT_NE(tab(2), nullptr);
    EXPECT_EQ(tab(2)->QueryFileName(), QStringLiteral("Queries-4.txt"));

    // Ctrl+1: the SQL window shared by every task.
    QKeyEvent ctrl1(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier);
    QApplication::sendEvent(three.Texto, &ctrl1);
    ASSERT_NE(tab(3), nullptr);
    EXPECT_EQ(tab(3)->QueryFileName(), QString::fromLatin1(kGlobalSqlWindowFile));

    // Sessions: the default text, added and run (without a connection the run fails in a box).
    ToolsCommand(kToolSessions);
    DataForm* sessions = tab(4);
    ASSERT_NE(sessions, nullptr);
    EXPECT_EQ(sessions->QueryFileName(), QStringLiteral("Sessions.txt"));
    EXPECT_TRUE(sessions->editor().text().startsWith(QStringLiteral("-- SESIONES - Oracle 10G\r\n")));
    EXPECT_EQ(count(sessions->editor().text(), QStringLiteral("--*--")), 4);

    // Search source: the prompt's text becomes a statement of "SearchSource.txt".
    dialogs.texts = {QStringLiteral("pa_facturas")};
    ToolsCommand(kToolSearchSource);
    WaitForFetches();
    DataForm* search = tab(5);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->QueryFileName(), QStringLiteral("SearchSource.txt"));
    EXPECT_TRUE(search->editor().text().contains(QStringLiteral("\r\nUPPER(TEXT) like '%PA_FACTURAS%'")));
}

TEST_F(SqlWindowTest, OpenSqlWindowReusesTheWindowOfTheFileAndReadsOnlyAnExistingFile) {
    // Windows are recording ones from here on, so the verbs each open sends can be counted.
    recordSqlWindows();
    // The file exists, so opening it sends the read verb once and loads "select 1 from dual". The
    // window is tagged for auto-save and shown as the current subwindow.
    WriteTaskFile(QStringLiteral("Queries-1.txt"), QStringLiteral("select 1 from dual"));

    CommandWindow& first = OpenSqlWindow(QStringLiteral("Queries-1.txt"), true);
    auto* window = dynamic_cast<RecordingDataForm*>(first.commandObject());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(TargetWindow(), &first);
    EXPECT_EQ(GetTagValue(kTagAutoSave, window->Tag()), QStringLiteral("1"));
    EXPECT_EQ(window->verbs.count(kVerbFileRead), 1);
    EXPECT_EQ(window->editor().text(), QStringLiteral("select 1 from dual"));
    EXPECT_EQ(mdi->TabCount(), 1);
    EXPECT_EQ(mdi->Area()->currentSubWindow(), window->SubWindow());

    // The target is cleared and the file asked for again in lower case. The same window comes back
    // as target, its text is not read again, and no second subwindow is made.
    SetTargetWindow(nullptr);
    CommandWindow& again = OpenSqlWindow(QStringLiteral("queries-1.txt"), true);
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(TargetWindow(), &first);
    EXPECT_EQ(window->verbs.count(kVerbFileRead), 1) << "a window found again keeps its text";
    EXPECT_EQ(mdi->Area()->subWindowList().size(), 1);

    // With the second argument false the window is created but not shown. The tab count and the
    // current subwindow stay as they were, yet the new window becomes the target.
    CommandWindow& second = OpenSqlWindow(QStringLiteral("Queries-2.txt"), false);
    auto* other = dynamic_cast<RecordingDataForm*>(second.commandObject());
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, window);
    EXPECT_EQ(TargetWindow(), &second);
    EXPECT_FALSE(other->verbs.contains(kVerbFileRead)) << "no file yet: nothing to read";
    EXPECT_EQ(GetTagValue(kTagAutoSave, other->Tag()), QStringLiteral("1"));
    EXPECT_EQ(mdi->TabCount(), 1) << "not shown when not asked";
    EXPECT_EQ(mdi->Area()->currentSubWindow(), window->SubWindow());
}

TEST_F(SqlWindowTest, SearchSourceBuildsTheQueryExecutesItAndKeepsTheSearch) {
    recordSqlWindows();
    db::ScriptedConnection* scripted = connectScripted();
    // The search text holds an apostrophe. It must be doubled inside the SQL literal.
    dialogs.texts.push_back(QStringLiteral("o'brien"));

    ToolsCommand(kToolSearchSource);
    WaitForFetches();

    ASSERT_EQ(mdi->TabCount(), 1);
    RecordingDataForm* window = recorded(1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->QueryFileName(), QStringLiteral("SearchSource.txt"));
    // "o'brien" becomes O''BRIEN: upper-cased, with the quote doubled, inside the LIKE pattern.
    const QString condition = QStringLiteral("UPPER(TEXT) like '%O''BRIEN%'");
    // The condition appears three times: once live and twice in "--or" comment lines. A blank line
    // and a separator close the statement.
    EXPECT_EQ(window->editor().text(), QStringLiteral("Select * From DBA_Source Where\r\n") + condition +
                                           QStringLiteral("\r\n--or ") + condition + QStringLiteral("\r\n--or ") + condition +
                                           QStringLiteral("\r\n\r\n--*--"));
    // The statement is run once. The text sent starts with the header line and the live condition.
    EXPECT_EQ(window->runs, 1);
    ASSERT_EQ(scripted->statements().size(), 1);
    EXPECT_TRUE(scripted->statements()[0].startsWith(QStringLiteral("Select * From DBA_Source Where\r\n") + condition,
                                                     Qt::CaseInsensitive))
        << qPrintable(scripted->statements()[0]);
    // This command's text is not coloured, unlike the Sessions and Locks texts below.
    EXPECT_FALSE(window->verbs.contains(kVerbColorate));
    const auto ask = dialogs.last(QStringLiteral("askText"));
    EXPECT_EQ(ask.title, QStringLiteral("Buscar en DBA SOURCE"));
    EXPECT_EQ(ask.text, QStringLiteral("Buscar"));
    // The last search keeps the text as typed, with a single quote.
    EXPECT_EQ(Tools().lastSearch, QStringLiteral("o'brien"));

    // Cancelled: nothing more is added or run.
    ToolsCommand(kToolSearchSource);
    WaitForFetches();
    EXPECT_EQ(window->runs, 1);
    EXPECT_EQ(scripted->statements().size(), 1);
    // The dialog fake's busy flag is off again after the cancel.
    EXPECT_FALSE(dialogs.busy);
}

TEST_F(SqlWindowTest, SessionsAndLocksCommandsAddColourAndRunTheirTexts) {
    recordSqlWindows();
    db::ScriptedConnection* scripted = connectScripted();
    // Each query fetches in the background, and the connection takes one at a time.
    ToolsCommand(kToolSessions);
    WaitForFetches();
    ToolsCommand(kToolLocks);
    WaitForFetches();
    // With argument 2 the command opens Queries-3.txt. As checked below it runs nothing.
    ToolsCommand(kToolSqlWindow, 2);

    ASSERT_EQ(mdi->TabCount(), 3);
    const struct {
        const char* file;
        QString text;
    } expected[] = {{"Sessions.txt", SessionsQueryTxt()}, {"Locks.txt", LocksSessionsTxt()}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].file);
        const RecordingDataForm* w = recorded(i + 1);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->QueryFileName(), QString::fromLatin1(expected[i].file));
        // Added as a statement: the window closes it with a separator when the text does not.
        EXPECT_TRUE(const_cast<RecordingDataForm*>(w)->editor().text().startsWith(expected[i].text));
        EXPECT_TRUE(w->verbs.contains(kVerbColorate));
        EXPECT_EQ(w->runs, 1);
    }
    // One statement per command reached the connection.
    EXPECT_EQ(scripted->statements().size(), 2);
    ASSERT_NE(recorded(3), nullptr);
    EXPECT_EQ(recorded(3)->QueryFileName(), QStringLiteral("Queries-3.txt"));
    EXPECT_EQ(recorded(3)->runs, 0);
}

// On SQLite the two commands say once that the engine has no sessions, and open no window of
// Oracle queries that would fail.
TEST_F(SqlWindowTest, SessionsAndLocksCommandsOnSqliteSayTheyAreNotAvailable) {
    recordSqlWindows();
    connectDemo();
    // The tab count before the commands. Neither command may add a tab.
    const int tabs = mdi->TabCount();
    const struct {
        int tool;
        const char* said;
    } cases[] = {{kToolSessions, "DB Sessions is not available on SQLite."}, {kToolLocks, "DB Locks is not available on SQLite."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        dialogs.shown.clear();
        ToolsCommand(c.tool);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.last().text, QString::fromUtf8(c.said));
        EXPECT_EQ(dialogs.last().icon, MsgIcon::Information);
        EXPECT_EQ(mdi->TabCount(), tabs);
    }
}

TEST_F(SqlWindowTest, ToolbarButtonsOpenTheirSqlWindows) {
    recordSqlWindows();
    connectScripted();
    // Four clicks give three tabs: Queries-1.txt, Queries-4.txt and SQL-Utils.txt. So the
    // "Updates" item and the plain SQLUtils click land on the same window.
    ToolbarClick(QStringLiteral("Queries"));
    ToolbarClick(QStringLiteral("Queries"), QStringLiteral("Queries-4"));
    ToolbarClick(QStringLiteral("SQLUtils"), QStringLiteral("Updates"));
    ToolbarClick(QStringLiteral("SQLUtils"));
    ASSERT_EQ(mdi->TabCount(), 3);
    EXPECT_EQ(tab(1)->QueryFileName(), QStringLiteral("Queries-1.txt"));
    EXPECT_EQ(tab(2)->QueryFileName(), QStringLiteral("Queries-4.txt"));
    EXPECT_EQ(tab(3)->QueryFileName(), QStringLiteral("SQL-Utils.txt"));

    // The drop-down's tool entries run the Tools commands.
    ToolbarClick(QStringLiteral("SQLUtils"), QStringLiteral("Sessions"));
    ToolbarClick(QStringLiteral("SQLUtils"), QStringLiteral("Locks"));
    dialogs.texts = {QStringLiteral("pa_facturas")};
    ToolbarClick(QStringLiteral("SQLUtils"), QStringLiteral("Search Source"));
    ASSERT_EQ(mdi->TabCount(), 6);
    EXPECT_EQ(recorded(4)->QueryFileName(), QStringLiteral("Sessions.txt"));
    EXPECT_EQ(recorded(4)->runs, 1);
    EXPECT_EQ(recorded(5)->QueryFileName(), QStringLiteral("Locks.txt"));
    EXPECT_EQ(recorded(5)->runs, 1);
    EXPECT_EQ(recorded(6)->QueryFileName(), QStringLiteral("SearchSource.txt"));
    EXPECT_TRUE(recorded(6)->editor().text().contains(QStringLiteral("\r\nUPPER(TEXT) like '%PA_FACTURAS%'")));
    EXPECT_EQ(recorded(6)->runs, 1);

    // Nobody contributes the locks tree here: reported under ToolsDo.
    const size_t before = dialogs.shown.size();
    ToolbarClick(QStringLiteral("SQLUtils"), QStringLiteral("LocksTree"));
    ASSERT_EQ(dialogs.shown.size(), before + 1);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Pos: ToolsDo")));
    EXPECT_TRUE(dialogs.last().text.endsWith(QStringLiteral("The sessions-and-locks window is not available")));
}

TEST_F(SqlWindowTest, TheWindowsOwnKeysActBeforeTheFrameSeesThem) {
    DataForm& seven = open(QStringLiteral("Queries-7.txt"));
    // The event starts ignored, so the returned flag tells whether a handler accepted it.
    auto send = [](QWidget* target, QEvent::Type type, int key) {
        QKeyEvent event(type, key, Qt::NoModifier);
        event.ignore();
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    // Accepting the override for F8 lets the window's own key handling get F8 before the frame's
    // shortcuts. F2 is left to the frame.
    EXPECT_TRUE(send(seven.Texto, QEvent::ShortcutOverride, Qt::Key_F8)) << "claimed from the frame's shortcuts";
    EXPECT_FALSE(send(seven.Texto, QEvent::ShortcutOverride, Qt::Key_F2));

    // F8 in Queries-7 opens Queries-8.txt at position 2.
    send(seven.Texto, QEvent::KeyPress, Qt::Key_F8);
    ASSERT_NE(tab(2), nullptr);
    EXPECT_EQ(tab(2)->QueryFileName(), QStringLiteral("Queries-8.txt"));

    EXPECT_FALSE(seven.Runner().cancelRequested());
    // Esc is sent to the grid's view, not the editor, and still sets the runner's cancel request.
    send(seven.Grid()->view(), QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_TRUE(seven.Runner().cancelRequested()) << "Esc in the grid stops a script too";
}

TEST_F(SqlWindowTest, ShowInSqlWindowAppendsOnceAndViewTableDataRuns) {
    connectDemo();
    const QString statement = QStringLiteral("select count(*) from VEN_PEDI_01");
    // The first call, with run true, adds the statement to the SQL-Utils window and runs it. The
    // count comes back as one row.
    DataForm* utils = ShowInSqlWindow(kSqlUtilsFile, statement, true, false);
    WaitForFetches();
    ASSERT_NE(utils, nullptr);
    EXPECT_EQ(utils->Grid()->rowCount(), 1);
    // The same statement again, without running, leaves a single occurrence of the table name in
    // the text.
    ShowInSqlWindow(kSqlUtilsFile, statement, false, false);
    WaitForFetches();
    EXPECT_EQ(count(utils->editor().text(), QStringLiteral("VEN_PEDI_01")), 1) << "the same message is not added twice";

    // An empty owner is passed. The data opens in Queries-1.txt at position 2, since SQL-Utils
    // holds position 1, and its six rows are fetched.
    ViewTableData(QStringLiteral("INV_PROD_01"), QString());
    WaitForFetches();
    DataForm* queries = tab(2);
    ASSERT_NE(queries, nullptr);
    EXPECT_EQ(queries->QueryFileName(), QStringLiteral("Queries-1.txt"));
    EXPECT_EQ(queries->Grid()->rowCount(), 6);
    // This window's saved mark is empty.
    EXPECT_TRUE(queries->SavedMark().isEmpty());
}


// A query of 1,000,000 rows on a SQLite file through the real driver: its rows arrive on a
// worker thread while the window goes on.
class BackgroundFetchTest : public SqlWindowTest {
protected:
    // It equals the number of rows the recursive CTE in `connectBig` creates.
    static constexpr qint64 kBigRows = 1000000;

    void connectBig() {
        // The database file is built with the driver itself, before the application connects.
        const QString file = dataPath(QStringLiteral("big.db3"));
        {
            // The braces end the maker's life, and its connection is closed, before the
            // application opens the same file.
            auto maker = db::CreateSqliteConnection();
            ASSERT_TRUE(maker->open(SqliteConnectionString(file), {}, {}));
            // The recursive CTE counts i from 1 to 1,000,000. Each row gets ID i, NAME "row i" and
            // PRICE i * 0.5, so row 1000000 is named "row 1000000".
            ASSERT_TRUE(maker->execute(QStringLiteral(
                "create table big as with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000000) "
                "select i as ID, 'row ' || i as NAME, i * 0.5 as PRICE from n")));
            maker->close();
        }
        // The descriptor joins the engine name, the demo server text for the file, "demo" and the
        // scrambled word with semicolons.
        ASSERT_TRUE(ConnectByDescriptor(QStringLiteral("SQLITE;") + DemoServerText(file) + QStringLiteral(";demo;") +
                                        Scramble(QStringLiteral("demo"))));
    }

    // Runs the event loop until done() or the time is up; the longest gap between two ticks of
    // a 1 ms timer, in ms (what the user would feel as a frozen window).
    static double pumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
        // The loop ends when done() turns true or the timeout passes, checked on each tick.
        QEventLoop loop;
        QTimer tick;
        QElapsedTimer clock, total;
        double longest = 0;
        clock.start();
        total.start();
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            // Each tick measures the time since the previous one in milliseconds, from
            // nanoseconds, and keeps the largest. The first gap also counts the time until the
            // loop starts.
            longest = std::max(longest, double(clock.nsecsElapsed()) / 1e6);
            clock.restart();
            if (done() || total.elapsed() > timeoutMs) loop.quit();
        });
        tick.start(1);
        // When done() is already true the loop never runs, and the result is 0.
        if (!done()) loop.exec();
        return longest;
    }

    static void runBig(DataForm& window) {
        window.SetTexto(QStringLiteral("select * from big"));
        window.ExecuteActual();
    }
    // The same rows at a small cost each, for tests that act while they arrive: the plain
    // million can all come between the grid's first growth and the test's next step.
    static void runSlowBig(DataForm& window) {
        // The condition is true for every row: a 400- or 401-byte zeroblob gives 800 or 802 hex
        // characters. Building and encoding that blob costs each row some work. The ID % 2 changes
        // the size from row to row.
        window.SetTexto(QStringLiteral("select ID, NAME, PRICE from big where length(hex(zeroblob(400 + ID % 2))) > 0"));
        window.ExecuteActual();
    }
    static qint64 captionCount(const DataForm& window) {
        const QString caption = window.RowsCaption();
        // The text after the last CRLF is taken. The +1 skips only the CR and trimmed drops the
        // LF. The first blank-separated word is read as the count, e.g. "…\r\n2 Rows" gives 2. A
        // caption without CRLF is read whole.
        return caption.mid(caption.lastIndexOf(QStringLiteral("\r\n")) + 1).trimmed().section(QLatin1Char(' '), 0, 0).toLongLong();
    }
    // The entries of /proc/self/task are one per thread of the process. This count is only
    // available on Linux.
    static int threads() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }
};

// The grid grows a few times a second while rows stream in; the rows of the last blocks, which
// came too soon after a growth to be shown yet, are in the grid when the fetch ends.
TEST_F(BackgroundFetchTest, WhenTheFetchEndsTheGridHoldsEveryRow) {
    connectBig();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    runBig(window);
    int growths = 0;
    // This counts each time the grid's model reports inserted rows while the rows stream in.
    QObject::connect(window.Grid()->view()->model(), &QAbstractItemModel::rowsInserted, [&] { ++growths; });
    // The million rows get up to 120 seconds, not the default 30.
    pumpUntil([&] { return !window.Fetching(); }, 120000);
    ASSERT_FALSE(window.Fetching());
    EXPECT_EQ(window.Grid()->rowCount(), kBigRows);
    EXPECT_EQ(captionCount(window), kBigRows);
    // The last row, index 999999, must hold the last NAME the CTE made.
    EXPECT_EQ(window.Grid()->cellText(int(kBigRows) - 1, 1), QStringLiteral("row 1000000"));
    std::printf("[ growths ] the grid grew %d times while the rows came\n", growths);
}

TEST_F(BackgroundFetchTest, FirstRowsShowWhileFetchingAndEscKeepsThem) {
    connectBig();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    // The cancel button is off while nothing is fetching.
    EXPECT_FALSE(window.CancelFetchBtn->isEnabled());
    runSlowBig(window);
    // The slow query keeps the fetch going long enough to act on the grid while it grows.
    ASSERT_TRUE(window.Fetching()) << "the run returns while the rows arrive";
    // The first gap is the longest freeze until the first rows appear. The fetch must still be
    // running then.
    const double firstGap = pumpUntil([&] { return window.Grid()->rowCount() > 0 || !window.Fetching(); });
    const int firstRows = window.Grid()->rowCount();
    ASSERT_GT(firstRows, 0);
    ASSERT_TRUE(window.Fetching()) << "the first rows show long before the last one";
    EXPECT_TRUE(window.CancelFetchBtn->isEnabled());
    EXPECT_EQ(window.Grid()->cellText(0, 1), QStringLiteral("row 1"));

    // Scrolled and selected while the grid grows: both stay where the user put them.
    window.Grid()->setCurrentCell(100, 1);
    const double growGap = pumpUntil([&] { return window.Grid()->rowCount() > firstRows + 10000 || !window.Fetching(); });
    ASSERT_TRUE(window.Fetching());
    EXPECT_EQ(window.Grid()->currentRow(), 100);
    EXPECT_TRUE(window.RowsCaption().contains(QStringLiteral("Rows so far"))) << qPrintable(window.RowsCaption());

    // Commands that need the whole result say so; the editor still takes keys.
    dialogs.shown.clear();
    // Sorting during a fetch is refused with kWaitForRows, and the first cell still reads 1.
    // Commit is refused the same way.
    EXPECT_FALSE(window.Grid()->sortBy(0, true));
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.last().text, kWaitForRows);
    EXPECT_EQ(window.Grid()->cellText(0, 0), QStringLiteral("1")) << "not sorted";
    window.Entry(QStringLiteral("CommitMnu"))->trigger();
    EXPECT_EQ(dialogs.last().text, kWaitForRows);
    // Keys typed at the end of the editor are taken while the fetch goes on.
    const int typedAt = window.editor().length();
    window.editor().setSelection(typedAt, 0);
    type(window.Texto, QStringLiteral("\n-- typed meanwhile"));
    EXPECT_TRUE(window.editor().text().endsWith(QStringLiteral("-- typed meanwhile")));

    // Esc: the rows so far stay, and the caption says the result is partial.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Esc goes to the editor. The fetch stops and the rows already fetched stay in the grid.
    QApplication::sendEvent(window.Texto, &esc);
    const double endGap = pumpUntil([&] { return !window.Fetching(); });
    ASSERT_FALSE(window.Fetching());
    const qint64 kept = window.Grid()->rowCount();
    // Fewer than a million but more than the first batch were kept. The caption's count matches
    // the grid.
    EXPECT_GT(kept, firstRows);
    EXPECT_LT(kept, kBigRows);
    EXPECT_TRUE(window.RowsCaption().endsWith(QStringLiteral(" Rows (cancelled)"))) << qPrintable(window.RowsCaption());
    EXPECT_EQ(captionCount(window), kept);
    EXPECT_FALSE(window.CancelFetchBtn->isEnabled());
    // The rows carry IDs 1 to kept in order. Sorting with true puts the largest first, so the
    // first cell reads kept, e.g. 250000.
    EXPECT_TRUE(window.Grid()->sortBy(0, true)) << "the kept rows sort";
    EXPECT_EQ(window.Grid()->cellText(0, 0), QString::number(kept));
    std::printf("[ stall    ] longest event-loop gap: %.1f ms to the first rows, %.1f ms while growing, %.1f ms to the end\n",
                firstGap, growGap, endGap);
}

TEST_F(BackgroundFetchTest, ASecondRunCancelsTheFirstAndTheCancelButtonStopsAFetch) {
    connectBig();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    runBig(window);
    // The first run must be fetching when the second starts. Only then does the second run show
    // that it cancels the first.
    pumpUntil([&] { return window.Grid()->rowCount() > 0; });
    ASSERT_TRUE(window.Fetching());
    window.SetTexto(QStringLiteral("select count(*) as N from big"));
    window.ExecuteActual();
    WaitForFetches();
    ASSERT_EQ(window.Grid()->rowCount(), 1);
    // count(*) sees all 1,000,000 rows. Only a connection freed from the first fetch can answer
    // the second statement.
    EXPECT_EQ(window.Grid()->cellText(0, 0), QString::number(kBigRows)) << "the connection is free for the second run";
    EXPECT_TRUE(window.RowsCaption().endsWith(QStringLiteral("\r\n1 Rows"))) << qPrintable(window.RowsCaption());

    runBig(window);
    pumpUntil([&] { return window.Grid()->rowCount() > 0; });
    // The cancel button ends the fetch like Esc does, and the caption says the result was
    // cancelled.
    window.CancelFetchBtn->click();
    pumpUntil([&] { return !window.Fetching(); });
    EXPECT_TRUE(window.RowsCaption().endsWith(QStringLiteral(" Rows (cancelled)"))) << qPrintable(window.RowsCaption());
}

TEST_F(BackgroundFetchTest, AnotherWindowOnTheConnectionIsToldItIsBusy) {
    connectBig();
    DataForm& fetching = open(QStringLiteral("Queries-1.txt"));
    DataForm& other = open(QStringLiteral("Queries-2.txt"));
    runBig(fetching);
    pumpUntil([&] { return fetching.Grid()->rowCount() > 0; });
    ASSERT_TRUE(fetching.Fetching());
    dialogs.shown.clear();
    // A second window on the same connection tries an update while the first fetches. The busy
    // message is written into its own text.
    other.SetTexto(QStringLiteral("update big set NAME = 'x' where ID = 1"));
    other.ExecuteActual();
    EXPECT_TRUE(other.editor().text().contains(QStringLiteral("The connection is busy with another statement.")))
        << qPrintable(other.editor().text());
    // Stopping the fetch ends it at once: Fetching is false right after the call.
    fetching.Runner().StopFetch();
    EXPECT_FALSE(fetching.Fetching());
}

TEST_F(BackgroundFetchTest, ClosingTheTaskMidFetchSavesTheRowsKeptAndLeavesNoThread) {
    connectBig();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    // The thread count taken before the run. The worker's thread must be gone after the close.
    const int threadsBefore = threads();
    runSlowBig(window);
    pumpUntil([&] { return window.Grid()->rowCount() > 1000; });
    ASSERT_TRUE(window.Fetching());
    ASSERT_TRUE(mdi->CloseTask());
    settle();
    EXPECT_EQ(threads(), threadsBefore) << "the worker ended with the window";

    // The reopened window shows the rows saved at close: more than 1000 and fewer than a million.
    openTask();
    DataForm* restored = tab(1);
    ASSERT_NE(restored, nullptr);
    const qint64 rows = restored->Grid()->rowCount();
    EXPECT_GT(rows, 1000) << "the rows fetched before the close came back";
    EXPECT_LT(rows, kBigRows);
    // IDs start at 1 and rise by one, so a contiguous prefix ends with an ID equal to its count.
    // E.g. 1500 rows end with ID 1500.
    EXPECT_EQ(restored->Grid()->cellText(int(rows - 1), 0), QString::number(rows)) << "in order, none lost";
}

// Disconnecting (or connecting elsewhere) frees the connection object: the worker must be out
// of it first, with the rows it fetched kept.
TEST_F(BackgroundFetchTest, DisconnectingStopsTheFetchBeforeTheConnectionGoes) {
    connectBig();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    // The thread count taken before the run. It must be the same once Disconnect returns.
    const int threadsBefore = threads();
    runBig(window);
    pumpUntil([&] { return window.Grid()->rowCount() > 0; });
    ASSERT_TRUE(window.Fetching());
    // Disconnect returns only after the worker has stopped. The rows fetched so far stay, and the
    // caption marks the result as cancelled.
    EXPECT_TRUE(Disconnect());
    EXPECT_FALSE(window.Fetching()) << "stopped before Disconnect returned";
    EXPECT_EQ(threads(), threadsBefore);
    EXPECT_GT(window.Grid()->rowCount(), 0);
    EXPECT_TRUE(window.RowsCaption().endsWith(QStringLiteral(" Rows (cancelled)"))) << qPrintable(window.RowsCaption());
}

TEST_F(BackgroundFetchTest, TheMemoryLimitStopsTheFetchAndKeepsItsRows) {
    // The limit of 4 is written to the "SQL Options" section of the options file before connecting
    // and opening the window.
    IniWrite(QStringLiteral("SQL Options"), kFetchMemoryLimitKey, QStringLiteral("4"), App().optionsFile);
    connectBig();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    runBig(window);
    WaitForFetches();
    // The fetch ended short of the million rows. The caption names the memory limit and its count
    // matches the grid.
    const qint64 kept = window.Grid()->rowCount();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, kBigRows);
    EXPECT_TRUE(window.RowsCaption().endsWith(QStringLiteral(" Rows (memory limit reached)"))) << qPrintable(window.RowsCaption());
    EXPECT_EQ(captionCount(window), kept);
}

}  // namespace

namespace {

TEST_F(SqlWindowTest, DescTableWithoutAWordDescribesTheStatementsTable) {
    // No connection is made. Describe is checked only through the calls the navigator records.
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    window.SetTexto(QStringLiteral("select * from GEN_PAIS_01 where 1=1"));
    window.Texto->setFocus();
    window.editor().setSelection(7, 0);  // between the blank and "*": no word there
    window.Entry(QStringLiteral("DescTableMnu"))->trigger();
    window.editor().setSelection(16, 0);  // on the table's name
    window.Entry(QStringLiteral("DescTableMnu"))->trigger();
    // The last two navigator calls are compared. With no word at the cursor the table is taken
    // from the statement. On the table's name it is described by name, with an empty owner before
    // the dot.
    EXPECT_EQ(navigator.calls.mid(navigator.calls.size() - 2),
              QStringList({QStringLiteral("desc from statement GEN_PAIS_01"), QStringLiteral("desc .GEN_PAIS_01")}));
}

}  // namespace
