// Editing the result grid of a SQL window on the demo SQLite database: rows written inside the
// open transaction, their DML text, commit and rollback, pasted blocks and Set Current.
#include "db/current_connection.h"
#include "db/field_types.h"
#include "db/odbc_connection.h"
#include "db/query.h"
#include "db/recordset.h"
#include "db/session.h"
#include "foundation/app_context.h"
#include "foundation/startup.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/dml_code.h"
#include "sqlwindow/sql_window.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/tasks_feature_qt.h"
#include "tests/sqlwindow/sql_window_fixture.h"
#include "tests/task_window_fixture.h"
#include "tests/test_doubles.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>

namespace {

// Fixture whose helpers run a statement in a SQL window, read rows through the window's connection
// or through a fresh one, and edit grid rows the way a user would.
class GridEditingTest : public SqlWindowFixture {
protected:

    // Runs the text as the window's statement and waits for its rows.
    DataForm& query(const QString& text) {
        // Both the query helper and the tests open the same file name, and the tests then use the
        // window they opened earlier as the one holding the new result.
        DataForm& window = open(QStringLiteral("Queries-1.txt"));
        window.SetTexto(text);
        window.ExecuteActual();
        // Waits for the fetch so the grid and the recordset hold every row before the caller reads
        // them.
        window.WaitForFetch();
        return window;
    }
    // Rows as "a|b|..." through the window's connection: what its transaction sees.
    static QStringList seen(const QString& sql) {
        // Goes through the window's own connection, so rows written but not yet committed in its
        // transaction are visible.
        const RecordsetRef rs = OpenRecordset(CurrentConnection().connection.get(), sql, false);
        QStringList rows;
        for (qint64 r = 0; r < rs->recordCount(); ++r) {
            QStringList cells;
            for (int f = 0; f < rs->fieldCount(); ++f) cells << rs->valueAt(r, f).toString();
            // Cells are joined with '|', so a row such as ('same', 1) reads "same|1".
            rows << cells.join(u'|');
        }
        return rows;
    }
    // The same from another connection: only what was committed.
    QStringList committed(const QString& sql) const {
        // A separate connection to demo.db3 only sees committed data, which is how the tests tell
        // a write apart from a commit.
        auto other = db::CreateOdbcConnection();
        EXPECT_TRUE(other->open(SqliteConnectionString(dataPath(QStringLiteral("demo.db3"))), {}, {}));
        std::unique_ptr<db::Recordset> rs = other->openRecordset(sql, db::RecordsetOptions{});
        QStringList rows;
        // Reads only the first column, and a null recordset gives an empty list.
        for (qint64 r = 0; rs && r < rs->recordCount(); ++r) rows << rs->valueAt(r, 0).toString();
        return rows;
    }
    // As the user does it: into the row, values typed, then another row.
    static void edit(ResultGrid& grid, int row, const std::vector<std::pair<int, QString>>& cells) {
        // Enters the row at the first cell's column before typing, because setCellValue edits the
        // row that is current.
        ASSERT_TRUE(grid.setCurrentCell(row, cells.front().first));
        for (const auto& [column, value] : cells) ASSERT_TRUE(grid.setCellValue(row, column, value)) << column;
        // Moving to another row writes the edited row; row 0 moves to row 1 and every other row to
        // row 0, so the row is always really left.
        ASSERT_TRUE(grid.setCurrentCell(row == 0 ? 1 : 0, 0)) << "leaving the row writes it";
        ASSERT_FALSE(grid.isEditing());
    }
    // Reads the editor of the kSqlUtilsFile window, where the code commands put their text.
    QString sqlUtilsText() { return open(kSqlUtilsFile).editor().text(); }
    // Counts every shown box whose title matches, for tests that expect a set number of errors or
    // questions.
    int boxesTitled(const QString& title) const {
        int n = 0;
        for (const auto& shown : dialogs.shown) n += shown.title == title ? 1 : 0;
        return n;
    }

};

// Ordered by key, so grid rows keep fixed indexes; the row with key 2 is grid row 1.
const QString kProducts = QStringLiteral("select * from INV_PROD_01 order by ID_INVPROD01");
const QString kDescription2 = QStringLiteral("select DESCRIPCION from INV_PROD_01 where ID_INVPROD01 = 2");

TEST_F(GridEditingTest, EditedAndAddedRowsAreWrittenInTheTransactionCodedAndRolledBackOrCommitted) {
    connectDemo();
    DataForm& window = query(kProducts);
    ResultGrid& grid = *window.Grid();
    ASSERT_EQ(grid.rowCount(), 6);
    EXPECT_EQ(window.FromTable(), QStringLiteral("INV_PROD_01"));

    // Columns 1 and 3 are DESCRIPCION and STOCK, as the expected UPDATE shows.
    edit(grid, 1, {{1, QStringLiteral("Martillo de goma")}, {3, QStringLiteral("41")}});
    window.Entry(QStringLiteral("AllowAddNewMnu"))->trigger();
    ASSERT_TRUE(grid.allowAddNew());
    // With adding allowed, the grid shows one row past the six records, which is the new-row line.
    ASSERT_EQ(grid.rowKind(6), GridRowKind::NewRow);
    edit(grid, 6, {{0, QStringLiteral("7")}, {1, QStringLiteral("Llave inglesa")}, {2, QStringLiteral("15.5")},
                   {3, QStringLiteral("20")}});
    EXPECT_EQ(seen(kDescription2), QStringList({QStringLiteral("Martillo de goma")})) << "written in the transaction";
    EXPECT_EQ(seen(QStringLiteral("select count(*) from INV_PROD_01")), QStringList({QStringLiteral("7")}));
    // The other connection still reads the old description, so the edit is written but not
    // committed.
    EXPECT_EQ(committed(kDescription2), QStringList({QStringLiteral("Martillo carpintero")}));

    // Written rows are still modified and new for the generated text.
    window.Entry(QStringLiteral("CodeUpdateMnu"))->trigger();
    const QString code = sqlUtilsText();
    EXPECT_EQ(code.count(QStringLiteral("Update INV_PROD_01")), 1) << qPrintable(code);
    EXPECT_EQ(code.count(QStringLiteral("Insert Into INV_PROD_01")), 1) << qPrintable(code);
    EXPECT_FALSE(code.contains(QStringLiteral("Delete From")));
    // The integer STOCK is written as 41 with no leading space, while the decimal in the INSERT
    // has one, " 15.5".
    EXPECT_TRUE(code.contains(QStringLiteral("Update INV_PROD_01\r\nSet  DESCRIPCION = 'Martillo de goma'\r\n"
                                             ", STOCK = 41\r\nWhere ID_INVPROD01 = 2;")))
        << qPrintable(code);
    EXPECT_TRUE(code.contains(QStringLiteral("values ( 7, 'Llave inglesa',  15.5, 20);"))) << qPrintable(code);

    // Rollback and Commit ask for confirmation; the queued Ok lets them go ahead.
    dialogs.answers = {MsgAnswer::Ok};
    window.Entry(QStringLiteral("RollbackMnu"))->trigger();
    // After the rollback the transaction no longer has the edit or the seventh row, and the
    // recordset drops the added row and its pending marks.
    EXPECT_EQ(seen(kDescription2), QStringList({QStringLiteral("Martillo carpintero")}));
    EXPECT_EQ(seen(QStringLiteral("select count(*) from INV_PROD_01")), QStringList({QStringLiteral("6")}));
    EXPECT_EQ(window.Result()->recordCount(), 6);
    EXPECT_EQ(grid.cellText(1, 1), QStringLiteral("Martillo carpintero")) << "the grid shows the old values";
    EXPECT_FALSE(window.Result()->hasPendingChanges());

    edit(grid, 1, {{1, QStringLiteral("Martillo de goma")}});
    dialogs.answers = {MsgAnswer::Ok};
    window.Entry(QStringLiteral("CommitMnu"))->trigger();
    EXPECT_EQ(committed(kDescription2), QStringList({QStringLiteral("Martillo de goma")}));
    // After the commit the recordset has nothing pending, so a later code command would not write
    // these rows again.
    EXPECT_FALSE(window.Result()->hasPendingChanges()) << "committed values are the new originals";
    EXPECT_EQ(grid.cellText(1, 1), QStringLiteral("Martillo de goma"));
    DataForm& fresh = query(kDescription2);
    EXPECT_EQ(fresh.Grid()->cellText(0, 0), QStringLiteral("Martillo de goma"));
}

TEST_F(GridEditingTest, ARowTheTableRefusesIsReportedAndKeptForCorrection) {
    connectDemo();
    DataForm& window = query(kProducts);
    ResultGrid& grid = *window.Grid();
    ASSERT_TRUE(grid.setCurrentCell(1, 0));
    // Key 1 belongs to row 0, so writing this row breaks the table's key.
    ASSERT_TRUE(grid.setCellValue(1, 0, QStringLiteral("1"))) << "a key another row has";
    dialogs.shown.clear();
    // Leaving fails, a box reports the error, and the grid stays on row 1 still editing.
    EXPECT_FALSE(grid.setCurrentCell(3, 0));
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Pos: update grid"))) << qPrintable(dialogs.last().text);
    EXPECT_EQ(grid.currentRow(), 1);
    EXPECT_TRUE(grid.isEditing()) << "the typed value stays to be corrected";
}

TEST_F(GridEditingTest, RowsDeletedInTheGridComeBackOnRollbackAndGoOnCommit) {
    connectDemo();
    DataForm& window = query(kProducts);
    ResultGrid& grid = *window.Grid();
    // Deleting rows has to be switched on in the grid before deleteSelectedRows can work.
    grid.setAllowDelete(true);
    ASSERT_TRUE(grid.setCurrentCell(4, 0));
    ASSERT_TRUE(grid.deleteSelectedRows());
    EXPECT_EQ(grid.rowCount(), 5);
    // Grid row 4 is deleted in the open transaction at once, before any commit.
    EXPECT_EQ(seen(QStringLiteral("select count(*) from INV_PROD_01")), QStringList({QStringLiteral("5")}));

    dialogs.answers = {MsgAnswer::Ok};
    window.Entry(QStringLiteral("RollbackMnu"))->trigger();
    EXPECT_EQ(seen(QStringLiteral("select count(*) from INV_PROD_01")), QStringList({QStringLiteral("6")}));
    ASSERT_EQ(grid.rowCount(), 6);
    // The rollback puts the deleted row back in its place in the grid with its values as read.
    EXPECT_EQ(grid.cellText(4, 1), QStringLiteral("Taladro percutor")) << "the row is back as it was read";

    ASSERT_TRUE(grid.setCurrentCell(4, 0));
    ASSERT_TRUE(grid.deleteSelectedRows());
    dialogs.answers = {MsgAnswer::Ok};
    window.Entry(QStringLiteral("CommitMnu"))->trigger();
    // The second delete, committed this time, is seen by the separate connection.
    EXPECT_EQ(committed(QStringLiteral("select count(*) from INV_PROD_01")), QStringList({QStringLiteral("5")}));
    EXPECT_EQ(grid.rowCount(), 5);
    EXPECT_FALSE(window.Result()->hasPendingChanges());
}

TEST_F(GridEditingTest, AnEditWhoseRowHasATwinChangesNothingAndStaysToBeFixed) {
    connectDemo();
    // dup has no key column, and two of its rows are identical, so a row-finding condition cannot
    // tell them apart.
    ExecuteSql(QStringLiteral("create table dup (name text, qty integer)"));
    ExecuteSql(QStringLiteral("insert into dup values ('same', 1), ('same', 1), ('other', 2)"));
    CommitWork();
    DataForm& window = query(QStringLiteral("select * from dup"));
    ResultGrid& grid = *window.Grid();
    ASSERT_TRUE(grid.setCurrentCell(0, 1));
    ASSERT_TRUE(grid.setCellValue(0, 1, QStringLiteral("5")));
    dialogs.shown.clear();
    // Leaving the row tries to write it; since both 'same' rows match, nothing is changed and the
    // row cannot be left.
    EXPECT_FALSE(grid.setCurrentCell(2, 1)) << "the row cannot be left";
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Pos: update grid"))) << qPrintable(dialogs.last().text);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("2 rows in dup match this row, so nothing was changed")))
        << qPrintable(dialogs.last().text);
    EXPECT_EQ(seen(QStringLiteral("select name, qty from dup order by rowid")),
              QStringList({QStringLiteral("same|1"), QStringLiteral("same|1"), QStringLiteral("other|2")}));

    // Commit cannot finish the edit: nothing is committed, the edit is still there.
    window.Entry(QStringLiteral("CommitMnu"))->trigger();
    EXPECT_EQ(dialogs.last().text, kGridEditFailed);
    EXPECT_TRUE(grid.isEditing());
    EXPECT_EQ(grid.cellText(0, 1), QStringLiteral("5"));
    EXPECT_EQ(committed(QStringLiteral("select qty from dup order by rowid")),
              QStringList({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2")}));

    // Given up, the row is as read and the others can be edited.
    grid.cancelRowEdit();
    EXPECT_EQ(grid.cellText(0, 1), QStringLiteral("1"));
    // 'other' is unique in dup, so its edit is written normally.
    edit(grid, 2, {{1, QStringLiteral("3")}});
    EXPECT_EQ(seen(QStringLiteral("select qty from dup where name = 'other'")), QStringList({QStringLiteral("3")}));
}

TEST_F(GridEditingTest, RowsWrittenFromTheGridFollowTheTransactionHoweverItEnds) {
    connectDemo();
    ExecuteSql(QStringLiteral("create table note (txt text, n integer)"));
    ExecuteSql(QStringLiteral("insert into note values ('a', 1), ('b', 2)"));
    CommitWork();
    const QString notes = QStringLiteral("select txt, n from note order by n");
    // A COMMIT typed in another SQL window, that window's Commit: the rows are the table's.
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed COMMIT" : "Commit of another window");
        const QString value = typed ? QStringLiteral("typed") : QStringLiteral("button");
        DataForm& window = query(notes);
        ResultGrid& grid = *window.Grid();
        edit(grid, 0, {{0, value}});
        ASSERT_TRUE(window.Result()->hasPendingChanges());
        DataForm& other = open(QStringLiteral("Queries-2.txt"));
        if (typed) {
            other.SetTexto(QStringLiteral("commit"));
            other.ExecuteActual();
        } else {
            dialogs.answers = {MsgAnswer::Ok};
            other.Entry(QStringLiteral("CommitMnu"))->trigger();
        }
        // Either way the edit of this window is committed by the other one, because the two
        // windows share a transaction.
        EXPECT_EQ(committed(notes), (QStringList{value, QStringLiteral("b")}));
        EXPECT_FALSE(window.Result()->hasPendingChanges());
        EXPECT_EQ(grid.model()->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QString()) << "no mark left";
        // This window's RollBack has nothing of it to undo, and the row is found again.
        dialogs.answers = {MsgAnswer::Ok};
        window.Entry(QStringLiteral("RollbackMnu"))->trigger();
        // With nothing of its own left to undo, the rollback leaves the committed value in the
        // grid, and the row is found again for the next edit.
        EXPECT_EQ(grid.cellText(0, 0), value) << "the grid shows what the table holds";
        edit(grid, 0, {{1, QStringLiteral("10")}});
        dialogs.answers = {MsgAnswer::Ok};
        window.Entry(QStringLiteral("CommitMnu"))->trigger();
        EXPECT_EQ(committed(QStringLiteral("select n from note where txt = '") + value + u'\''), QStringList{"10"});
        // Puts n back to 1 and commits, so the edited row sorts first again and the next pass
        // edits it in row 0.
        ExecuteSql(QStringLiteral("update note set n = 1 where n = 10"));
        CommitWork();
    }

    // Rolled back elsewhere, the edit is pending again and is written anew with the next one.
    DataForm& window = query(notes);
    ResultGrid& grid = *window.Grid();
    edit(grid, 1, {{0, QStringLiteral("c")}});
    dialogs.answers = {MsgAnswer::Ok};
    // Rolled back from another window, the write is gone from the table but the recordset marks
    // the row as pending again.
    open(QStringLiteral("Queries-2.txt")).Entry(QStringLiteral("RollbackMnu"))->trigger();
    EXPECT_TRUE(window.Result()->hasPendingChanges());
    EXPECT_EQ(grid.cellText(1, 0), QStringLiteral("c"));
    edit(grid, 1, {{1, QStringLiteral("20")}});
    dialogs.answers = {MsgAnswer::Ok};
    window.Entry(QStringLiteral("CommitMnu"))->trigger();
    // The next commit writes the rolled-back 'c' together with the new n of 20; the first row
    // keeps 'button' from the second pass and n 1.
    EXPECT_EQ(committed(QStringLiteral("select txt || n from note order by rowid")),
              (QStringList{QStringLiteral("button1"), QStringLiteral("c20")}));
}

TEST_F(GridEditingTest, CodeCommandsWithoutRowsWarnAndTheModelCoversEveryRow) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    // A code command in a window with no result rows shows only a warning.
    window.Entry(QStringLiteral("CodeInsertMnu"))->trigger();
    EXPECT_EQ(dialogs.last().title, kCodeDmlTitle);
    EXPECT_EQ(dialogs.last().text, kCodeDmlNoRows);

    query(QStringLiteral("select * from GEN_PAIS_01"));
    window.Entry(QStringLiteral("CodeUpdateAllMnu"))->trigger();
    const QString model = sqlUtilsText();
    EXPECT_TRUE(model.startsWith(QStringLiteral("--MODEL: Update GEN_PAIS_01: \r\n -- set:  NOMBRE CODIGO_ISO")))
        << qPrintable(model);
    // One update block per row of GEN_PAIS_01, with ID_GENPAIS01 as the Where column because it is
    // the first field.
    EXPECT_EQ(model.count(QStringLiteral("update GEN_PAIS_01 set ")), 4);
    EXPECT_TRUE(model.contains(QStringLiteral("\tNOMBRE='España'\r\n\t,CODIGO_ISO='ES'\r\nWhere \r\n\tID_GENPAIS01=2;")));
}

TEST_F(GridEditingTest, PasteInsertingSkipsTheHeaderAndCountsFailedLines) {
    connectDemo();
    DataForm& window = query(QStringLiteral("select * from GEN_PAIS_01"));
    // The header line with its trailing TAB is skipped, the empty line inserts nothing, and 'x'
    // cannot go into the numeric key.
    QApplication::clipboard()->setText(QStringLiteral("ID_GENPAIS01\tNOMBRE\tCODIGO_ISO\t\r\n"
                                                      "5\tPerú\tPE\r\n"
                                                      "\r\n"
                                                      "x\tNinguno\tXX\r\n"
                                                      "6\tBrasil\tBR\r\n"));
    window.Entry(QStringLiteral("PasteInsertMnu"))->trigger();

    // Paste-insert switches on the new-row line and checks its menu entry.
    EXPECT_TRUE(window.Grid()->allowAddNew());
    EXPECT_TRUE(window.Entry(QStringLiteral("AllowAddNewMnu"))->isChecked());
    EXPECT_EQ(seen(QStringLiteral("select ID_GENPAIS01, NOMBRE from GEN_PAIS_01 where ID_GENPAIS01 > 4")),
              QStringList({QStringLiteral("5|Perú"), QStringLiteral("6|Brasil")}));
    EXPECT_EQ(window.Result()->recordCount(), 6);
    // Two new records make six; the grid adds one row for the new-row line.
    EXPECT_EQ(window.Grid()->rowCount(), 7) << "six records and the new-row line";
    ASSERT_EQ(boxesTitled(QStringLiteral("Error")), 1);
    EXPECT_EQ(dialogs.shown[0].text.section(u'\n', 0, 0), QStringLiteral("Pos: ") + kPasteInsertPosition);
    // The failing line is reported as Linea: 2, followed by the line as pasted.
    EXPECT_TRUE(dialogs.shown[0].text.endsWith(QStringLiteral("Linea: 2, ID_GENPAIS01=x\r\nx\tNinguno\tXX")))
        << qPrintable(dialogs.shown[0].text);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("1 Registros dieron error al insertar"));

    // Every tenth failure asks whether to go on; No stops.
    dialogs.shown.clear();
    QString bad;
    // Twelve lines with a non-numeric key all fail.
    for (int i = 0; i < 12; ++i) bad += QStringLiteral("y\tMal\tMM\r\n");
    QApplication::clipboard()->setText(bad);
    window.Entry(QStringLiteral("PasteInsertMnu"))->trigger();
    // After the tenth failure a question is shown; no answer is queued and the paste stops, so the
    // last two lines are never tried and the count is 10.
    EXPECT_EQ(boxesTitled(QStringLiteral("Error")), 10);
    EXPECT_EQ(boxesTitled(kPasteInsertTitle), 1);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("10 Registros dieron error al insertar"));
    EXPECT_EQ(window.Result()->recordCount(), 6);
}

TEST_F(GridEditingTest, PasteOverWritesRowsFromTheCurrentCellAndAsksEveryThirdError) {
    connectDemo();
    DataForm& window = query(QStringLiteral("select * from VEN_PEDI_02 order by ID_VENPEDI02"));
    ResultGrid& grid = *window.Grid();
    // Pasting starts at row 0 and column 3, so each line's two values fill columns 3 and 4 of its
    // row.
    ASSERT_TRUE(grid.setCurrentCell(0, 3));
    // Two good lines, three with a value past the last column, then one more.
    QApplication::clipboard()->setText(QStringLiteral("2\t3\r\n4\t5\r\n1\t1\t1\r\n1\t1\t1\r\n1\t1\t1\r\n9\t9\r\n"));
    window.Entry(QStringLiteral("PasteOverMnu"))->trigger();

    EXPECT_EQ(seen(QStringLiteral("select RELA_VENPEDI01, RELA_INVPROD01 from VEN_PEDI_02 order by ID_VENPEDI02 limit 6")),
              QStringList({QStringLiteral("2|3"), QStringLiteral("4|5"), QStringLiteral("2|3"), QStringLiteral("2|5"),
                           QStringLiteral("3|4"), QStringLiteral("3|6")}));
    // One error box per bad line; after the third the YesNo question kPasteOverQuestion is shown,
    // and the declined answer keeps "9\t9" from being pasted.
    EXPECT_EQ(boxesTitled(QStringLiteral("Error")), 3);
    EXPECT_EQ(dialogs.shown[0].text.section(u'\n', 0, 0), QStringLiteral("Pos: ") + kPasteOverPosition);
    EXPECT_EQ(dialogs.last().text, kPasteOverQuestion) << "declined: the last line is not pasted";
    EXPECT_EQ(dialogs.last().buttons, MsgButtons::YesNo);
    EXPECT_FALSE(grid.isEditing());
}

TEST_F(GridEditingTest, PasteOverSaysHowManyLinesFoundNoRow) {
    connectDemo();
    DataForm& window = query(QStringLiteral("select * from VEN_PEDI_02 order by ID_VENPEDI02"));
    ResultGrid& grid = *window.Grid();
    // Nine rows, so from row 7 only rows 7 and 8 can take lines.
    ASSERT_EQ(grid.rowCount(), 9);
    ASSERT_TRUE(grid.setCurrentCell(7, 1));
    QApplication::clipboard()->setText(QStringLiteral("31\r\n32\r\n33\r\n34\r\n"));
    window.Entry(QStringLiteral("PasteOverMnu"))->trigger();
    EXPECT_EQ(seen(QStringLiteral("select CANTIDAD from VEN_PEDI_02 where ID_VENPEDI02 >= 8 order by 1")),
              QStringList({QStringLiteral("31"), QStringLiteral("32")}));
    // The last two of the four lines found no row, and the message gives that count.
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("2 of the 4 lines were not pasted"))) << qPrintable(dialogs.last().text);

    // With the new-row line the block goes whole: the lines past the rows become new ones.
    window.Entry(QStringLiteral("AllowAddNewMnu"))->trigger();
    ASSERT_TRUE(grid.setCurrentCell(8, 0));
    dialogs.shown.clear();
    // Row 8 takes the first line; the second, with five values from column 0, goes onto the
    // new-row line and becomes a tenth record.
    QApplication::clipboard()->setText(QStringLiteral("9\t7\r\n10\t8\t1.5\t1\t1\r\n"));
    window.Entry(QStringLiteral("PasteOverMnu"))->trigger();
    EXPECT_TRUE(dialogs.shown.empty()) << qPrintable(dialogs.last().text);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from VEN_PEDI_02")), QStringList({QStringLiteral("10")}));
}

TEST_F(GridEditingTest, SetCurrentKeepsTheClickedColumnsValuesAsAMacro) {
    DataForm& empty = open(QStringLiteral("Queries-1.txt"));
    // Without a result, Set Current shows the "No data" box.
    empty.Entry(QStringLiteral("SetCurrentMnu"))->trigger();
    EXPECT_EQ(dialogs.last().title, QStringLiteral("No data"));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("You must select cells from the grid"));

    connectDemo();
    DataForm& window = query(QStringLiteral("select * from VEN_CLIE_01 order by ID_VENCLIE01"));
    ResultGrid& grid = *window.Grid();
    const int rela = grid.columnIndex(QStringLiteral("RELA_GENPAIS01"));
    // The click on the cell picks the column; the current cell then supplies its value, 3.
    emit grid.clicked(GridHit{GridArea::Cell, 2, rela, {}}, Qt::LeftButton);
    ASSERT_TRUE(grid.setCurrentCell(2, rela));
    window.Entry(QStringLiteral("SetCurrentMnu"))->trigger();
    // The macro line Curr_<column> holds the value, and the pending Where uses the column with
    // that macro in brackets.
    EXPECT_TRUE(App().macroText.contains(QStringLiteral("Curr_RELA_GENPAIS01 = 3"))) << qPrintable(App().macroText);
    EXPECT_EQ(PendingWhereText(), QStringLiteral("RELA_GENPAIS01 in ( [Curr_RELA_GENPAIS01] )"));

    // The whole-column form lists the column's distinct values in order and replaces the macro's
    // earlier line instead of adding a second one.
    window.Entry(QStringLiteral("SetCurrentRowMnu"))->trigger();
    EXPECT_TRUE(App().macroText.contains(QStringLiteral("Curr_RELA_GENPAIS01 = 1,2,3,4"))) << qPrintable(App().macroText);
    EXPECT_EQ(App().macroText.count(QStringLiteral("Curr_RELA_GENPAIS01")), 1) << "the macro's line is replaced";
    // It leaves the grid sorted by that column, so rows 0 and 1 both show 1.
    EXPECT_EQ(grid.cellText(0, rela), QStringLiteral("1")) << "the grid shows the rows sorted by the column";
    EXPECT_EQ(grid.cellText(1, rela), QStringLiteral("1"));

    const int email = grid.columnIndex(QStringLiteral("EMAIL"));
    // A header click picks the column with no row, which is enough for the whole-column form.
    emit grid.clicked(GridHit{GridArea::ColumnHeader, -1, email, {}}, Qt::LeftButton);
    window.Entry(QStringLiteral("SetCurrentRowMnu"))->trigger();
    // Empty emails come first as null, followed by the others in order.
    EXPECT_TRUE(App().macroText.contains(QStringLiteral(
        "Curr_EMAIL = null,'compras@norte.example','pedidos@tornillo.example','ventas@papelera.example'")))
        << qPrintable(App().macroText);
    EXPECT_EQ(PendingWhereText(), QStringLiteral("EMAIL in ( [Curr_EMAIL] )"));
}

TEST_F(GridEditingTest, SetCurrentOfTheEntireRowRefusesOver1000Rows) {
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    auto rows = std::make_shared<db::Recordset>();
    rows->appendField(QStringLiteral("N"), db::Type::Integer);
    for (int i = 0; i < 1001; ++i) {
        rows->addNew();
        rows->setValue(0, i % 7);
        rows->update();
    }
    rows->acceptChanges();
    // The recordset is bound straight to the window, with 1001 rows holding the values 0 to 6.
    window.bindResult(rows);
    SetPendingWhereText(QStringLiteral("before"));
    window.Entry(QStringLiteral("SetCurrentRowMnu"))->trigger();
    // Over the limit nothing changes: no macro is written and the pending Where keeps its earlier
    // text.
    EXPECT_TRUE(dialogs.last().text.contains(kSetCurrentTooMany)) << qPrintable(dialogs.last().text);
    EXPECT_FALSE(App().macroText.contains(QStringLiteral("Curr_N")));
    EXPECT_EQ(PendingWhereText(), QStringLiteral("before"));

    rows->setAbsolutePosition(1);
    rows->deleteRecord();
    // After the delete is accepted, the grid is refreshed so the command sees exactly 1000 rows,
    // which are allowed.
    rows->acceptChanges();
    window.Grid()->refresh();
    window.Entry(QStringLiteral("SetCurrentRowMnu"))->trigger();
    EXPECT_TRUE(App().macroText.contains(QStringLiteral("Curr_N = 0,1,2,3,4,5,6"))) << qPrintable(App().macroText);
}

}  // namespace
