// Relation navigation: the statements and rewrites it writes, the position stack, and the SQL
// window's commands on the demo database (its tables follow the RELA_/ID_ convention).
#include "db/recordset.h"
#include "editor/editing_commands.h"
#include "editor/editor_buffer.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/abbreviations.h"
#include "sqlwindow/macros_window.h"
#include "sqlwindow/relation_navigation.h"
#include "sqlwindow/sql_window.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/tasks_feature_qt.h"
#include "tests/sqlwindow/sql_window_fixture.h"
#include "tests/task_window_fixture.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using RelationNavigationTest = DataFolderTest;

TEST_F(RelationNavigationTest, TheStatementOfAReferenceValue) {
    // Registers the site rename ABC_DEFG_HIJ to ABC_DEFG_HIJN in the options file. The
    // RELA_ABCDEFGHIJ case below uses it.
    IniWrite(kRelationTablesSection, QStringLiteral("ABC_DEFG_HIJ"), QStringLiteral("ABC_DEFG_HIJN"), App().optionsFile);
    // The code after "RELA_" is split 3, 4 and the rest: GENPAIS01 becomes GEN_PAIS_01, and the
    // key is "ID_" followed by the code. NOMBRE has no such prefix: dropping 5 characters leaves
    // "E", giving "E__", and the key stays "NOMBRE".
    const struct {
        const char* caption;
        const char* value;
        const char* statement;
    } cases[] = {
        {"RELA_GENPAIS01", "2", "Select * from GEN_PAIS_01 where ID_GENPAIS01=2"},
        // A text key, quotes and all, goes in as it is.
        {"RELA_VENCLIE01", "O'Brien", "Select * from VEN_CLIE_01 where ID_VENCLIE01=O'Brien"},
        {"rela_genpais01", "7", "Select * from gen_pais_01 where ID_genpais01=7"},
        // The code's rest after its first 7 characters is all kept, then the site's rename.
        {"RELA_ABCDEFGHIJ", "5", "Select * from ABC_DEFG_HIJN where ID_ABCDEFGHIJ=5"},
        {"RELA_ABCDEFGXY", "5", "Select * from ABC_DEFG_XY where ID_ABCDEFGXY=5"},
        // Not a reference: still a statement, which the server then refuses.
        {"NOMBRE", "x", "Select * from E__ where NOMBRE=x"},
    };
    // The caption in the message names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(NavigationStatement(QString::fromUtf8(c.caption), QString::fromUtf8(c.value)), QString::fromUtf8(c.statement))
            << c.caption;
    // The rename is found whatever the case of the name given.
    EXPECT_EQ(SiteTableName(QStringLiteral("abc_defg_hij")), QStringLiteral("ABC_DEFG_HIJN")) << "any case";
}

TEST_F(RelationNavigationTest, ThePositionStack) {
    PlainEditorBuffer editor;
    QString text;
    for (int i = 0; i < 300; ++i) text += QStringLiteral("line %1\r\n").arg(i);
    editor.setText(text);
    PositionHistory positions;

    editor.setSelection(0, 0);
    // Offset 0 is refused and leaves the stack empty.
    EXPECT_FALSE(RememberNavigationPosition(positions, editor)) << "offset 0 is not pushed";
    EXPECT_TRUE(positions.entries().empty());

    // Pushes 101 positions at offsets 3, 6 and so on up to 303, each scrolled to line i.
    for (int i = 1; i <= 101; ++i) {
        editor.setSelection(i * 3, 0);
        editor.scrollToLine(i);
        EXPECT_TRUE(RememberNavigationPosition(positions, editor));
        // The stack grows to 100 entries. The 101st push trims it to 60, dropping 100 + 1 - 60 =
        // 41 of the oldest entries.
        ASSERT_EQ(positions.entries().size(), size_t(i <= 100 ? i : 60)) << i;
    }
    // The 41 oldest went: the oldest left is the 42nd push, the newest the 101st.
    EXPECT_EQ(positions.entries().front().position, 42 * 3);
    EXPECT_EQ(positions.entries().back().position, 101 * 3);

    // With the caret and the scroll moved elsewhere, going back restores both from the newest
    // entry and pops that entry, so 60 entries become 59.
    editor.setSelection(5, 0);
    editor.scrollToLine(200);
    ASSERT_TRUE(positions.goBack(editor));
    EXPECT_EQ(editor.selStart(), 101 * 3);
    EXPECT_EQ(editor.firstVisibleLine(), 101);
    EXPECT_EQ(positions.entries().size(), 59u);

    PositionHistory empty;
    // Going back on an empty stack reports false and touches nothing.
    EXPECT_FALSE(empty.goBack(editor));
    EXPECT_EQ(editor.selStart(), 101 * 3) << "an empty stack leaves the caret";
}

// A statement always starts on a new line. A CRLF is added only when the text does not already end
// with one, and the caret always ends at the end of the text, whatever it was before.
TEST_F(RelationNavigationTest, TheTextWrittenIntoTheEditor) {
    const struct {
        const char* text;
        const char* appended;
    } cases[] = {
        {"select 1", "select 1\r\nS"},
        {"select 1\r\n", "select 1\r\nS"},
        {"select 1\r\n--*--", "select 1\r\n--*--\r\nS"},
        {"", "\r\nS"},
    };
    for (const auto& c : cases) {
        PlainEditorBuffer editor;
        editor.setText(QString::fromUtf8(c.text));
        editor.setSelection(0, 0);
        AppendNavigationStatement(editor, QStringLiteral("S"));
        EXPECT_EQ(editor.text(), QString::fromUtf8(c.appended)) << c.text;
        EXPECT_EQ(editor.selStart(), editor.length()) << c.text;
    }

    PlainEditorBuffer editor;
    editor.setText(QStringLiteral("select * from T\r\n--*--"));
    editor.setSelection(15, 0);
    // At offset 15, the end of "select * from T", the text gets " Where " plus the condition plus
    // a CRLF, ahead of the CRLF already there. The caret goes to 15 + 7 + 17 + 2 = 41, the start
    // of the blank line.
    InsertWhereText(editor, QStringLiteral("A in ( [Curr_A] )"));
    EXPECT_EQ(editor.text(), QStringLiteral("select * from T Where A in ( [Curr_A] )\r\n\r\n--*--"));
    EXPECT_EQ(editor.selStart(), 41);
}

TEST_F(RelationNavigationTest, TheDetailMarkerBecomesTheMasterCondition) {
    // The master has two rows, with ID_VENCLIE01 values 5 and 6. Although moveLast leaves the
    // second row current, every rewrite below expects 5. ID_VENCLIE01 becomes RELA_VENCLIE01,
    // while ID_OTRO never appears.
    db::Recordset master;
    master.appendField(QStringLiteral("NOMBRE"), db::Type::VarChar, 20);
    master.appendField(QStringLiteral("ID_VENCLIE01"), db::Type::Integer);
    master.appendField(QStringLiteral("ID_OTRO"), db::Type::Integer);
    for (int id : {5, 6}) {
        master.addNew();
        master.setValue(0, QStringLiteral("n"));
        master.setValue(1, id);
        master.setValue(2, 99);
        master.update();
    }
    master.moveLast();
    // Neither recordset gives a condition: noRows has the key column but no row, and noKey has a
    // row but no ID_ column. Like a null recordset, each still replaces the marker with "w " and
    // reports a rewrite.
    db::Recordset noRows;
    noRows.appendField(QStringLiteral("ID_VENCLIE01"), db::Type::Integer);
    db::Recordset noKey;
    noKey.appendField(QStringLiteral("NOMBRE"), db::Type::VarChar, 20);
    noKey.addNew();
    noKey.setValue(0, QStringLiteral("n"));
    noKey.update();

    const struct {
        const char* text;
        const db::Recordset* rows;
        const char* rewritten;  // nullptr: no marker, the text stays
    } cases[] = {
        {"* VEN_PEDI_01\r\nwdet", &master, "* VEN_PEDI_01\r\nw RELA_VENCLIE01=5"},
        {"* VEN_PEDI_01 w is det", &master, "* VEN_PEDI_01 w RELA_VENCLIE01=5"},
        {"* VEN_PEDI_01 W ES DET", &master, "* VEN_PEDI_01 w RELA_VENCLIE01=5"},
        {"* VEN_PEDI_01 w det", &master, "* VEN_PEDI_01 w RELA_VENCLIE01=5"},
        // The first marker of the list that occurs is the one replaced, at every occurrence.
        {"* T w det and wdet or WDet", &master, "* T w det and w RELA_VENCLIE01=5 or w RELA_VENCLIE01=5"},
        {"* VEN_PEDI_01 w det", &noRows, "* VEN_PEDI_01 w "},
        {"* VEN_PEDI_01 w det", nullptr, "* VEN_PEDI_01 w "},
        {"* VEN_PEDI_01 wdet", &noKey, "* VEN_PEDI_01 w "},
        {"* VEN_PEDI_01 where x = 1", &master, nullptr},
        // Only a whole word the server would read: literals, quoted names, comments and longer
        // words keep what the user typed.
        {"insert into T values ('view details', 'wdet')", &master, nullptr},
        {"select NEWDETAIL, \"w det\", DETW_DET from T", &master, nullptr},
        {"* T -- w det of the client\r\nwdet", &master, "* T -- w det of the client\r\nw RELA_VENCLIE01=5"},
        {"* T /* wdet\r\n */ w det", &master, "* T /* wdet\r\n */ w RELA_VENCLIE01=5"},
        {"* T where N = 'it''s wdet' and\r\nwdet", &master, "* T where N = 'it''s wdet' and\r\nw RELA_VENCLIE01=5"},
        {"* T (wdet)", &master, "* T (w RELA_VENCLIE01=5)"},
        {"* T 'unclosed wdet", &master, nullptr},
    };
    // The call returns true exactly when the text was rewritten. Otherwise the text must come back
    // untouched.
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(RewriteDetailMarker(text, c.rows), c.rewritten != nullptr) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.rewritten ? c.rewritten : c.text)) << c.text;
    }
}

// ---- the SQL window ----

class NavigationWindowTest : public SqlWindowFixture {
protected:

};

TEST_F(NavigationWindowTest, ToTheReferencedRowAndBack) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));

    // NavigateMnu with no grid cell shows one "No data" message and leaves the editor empty.
    dialogs.shown.clear();
    window.Entry(QStringLiteral("NavigateMnu"))->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("No data"));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("You must select cells from the grid"));
    EXPECT_EQ(window.editor().text(), QString());

    const QString first = QStringLiteral("select ID_VENCLIE01, NOMBRE, RELA_GENPAIS01 from VEN_CLIE_01 where ID_VENCLIE01 = 2");
    window.SetTexto(first);
    runAt(window, 10);
    ASSERT_EQ(window.Grid()->rowCount(), 1);
    // The current cell is the RELA_GENPAIS01 of client 2, whose value is 2.
    ASSERT_TRUE(window.Grid()->setCurrentCell(0, window.Grid()->columnIndex(QStringLiteral("RELA_GENPAIS01"))));
    // Caret 10 is the position that navigating pushes onto the stack.
    window.editor().setSelection(10, 0);
    window.editor().scrollToLine(0);

    window.Entry(QStringLiteral("NavigateMnu"))->trigger();
    WaitForFetches();
    // The generated statement goes after a separator line and is followed by one.
    const QString navigated = first + QStringLiteral("\r\n--*--\r\nSelect * from GEN_PAIS_01 where ID_GENPAIS01=2\r\n--*--");
    EXPECT_EQ(window.editor().text(), navigated);
    EXPECT_EQ(column(*window.Grid(), QStringLiteral("NOMBRE")), QStringList{QStringLiteral("España")});
    ASSERT_EQ(window.Poss->count(), 1);
    // The position list shows the pushed caret, 10, as the item's UserRole data.
    EXPECT_EQ(window.Poss->item(0)->data(Qt::UserRole).toInt(), 10);

    // Going back pops the entry, restores caret 10, keeps the text and reruns the statement at the
    // caret, which shows client 2 again.
    window.Entry(QStringLiteral("NavigateBackMnu"))->trigger();
    WaitForFetches();
    EXPECT_EQ(window.Poss->count(), 0);
    EXPECT_EQ(window.editor().selStart(), 10);
    EXPECT_EQ(window.editor().text(), navigated);
    EXPECT_EQ(column(*window.Grid(), QStringLiteral("NOMBRE")), QStringList{QStringLiteral("Ferretería El Tornillo")});

    // With nothing left to go back to, the statement at the caret runs again.
    window.Entry(QStringLiteral("NavigateBackMnu"))->trigger();
    // Once the stack is empty, going back again only reruns the statement at the caret.
    WaitForFetches();
    EXPECT_EQ(window.editor().selStart(), 10);
    EXPECT_EQ(window.Grid()->rowCount(), 1);
}

TEST_F(NavigationWindowTest, ADetailQueryTakesTheMasterRowShownAndShowsTheCondition) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    const QString master = QStringLiteral("select * from VEN_CLIE_01 where ID_VENCLIE01 = 1\r\n--*--\r\n");
    // SQLite is sent no "--" lines: the editor keeps them all the same.
    window.SetTexto(master + QStringLiteral("* VEN_PEDI_01\r\n-- the orders of the client shown\r\nwdet\r\n--*--\r\n"));
    // The master statement runs first, so its grid holds client 1.
    runAt(window, 5);
    ASSERT_EQ(window.Grid()->rowCount(), 1);

    // Offset master.size() + 3 lies in the "* VEN_PEDI_01" line. Running that statement rewrites
    // "wdet" from client 1, and that client's orders are 1 and 3.
    runAt(window, int(master.size()) + 3);
    EXPECT_EQ(window.editor().text(),
              master + QStringLiteral("* VEN_PEDI_01\r\n-- the orders of the client shown\r\nw RELA_VENCLIE01=1\r\n--*--\r\n"));
    EXPECT_EQ(column(*window.Grid(), QStringLiteral("ID_VENPEDI01")), QStringList({QStringLiteral("1"), QStringLiteral("3")}));
}

// Ctrl+W is the window's "Where [Curr_..." here, not the frame's close: pressed as a user does,
// through the shortcuts.
TEST_F(NavigationWindowTest, CtrlWWritesThePendingWhereAndItsMacroGivesTheRows) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    const QString query = QStringLiteral("select NOMBRE from GEN_PAIS_01");
    window.SetTexto(query + QStringLiteral("\r\n--*--\r\n"));
    // A pending Where for ID_GENPAIS01 and a macro value of "2, 3" are set up before Ctrl+W is
    // pressed.
    SetPendingWhereText(PendingWhereFor(QStringLiteral("ID_GENPAIS01")));
    SetMacroValue(QStringLiteral("Curr_ID_GENPAIS01"), QStringLiteral("2, 3"));

    mdi->activateWindow();
    // The main window has to be active for the key press to reach the shortcuts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(mdi.get()));
    window.Texto->setFocus();
    // The caret sits at the end of the query line, where the Where text goes.
    window.editor().setSelection(int(query.size()), 0);
    QTest::keyClick(window.Texto, Qt::Key_W, Qt::ControlModifier);
    settle();

    const QString where = query + QStringLiteral(" Where ID_GENPAIS01 in ( [Curr_ID_GENPAIS01] )\r\n");
    EXPECT_EQ(window.editor().text(), where + QStringLiteral("\r\n--*--\r\n"));
    EXPECT_FALSE(window.IsUnloaded());
    EXPECT_EQ(mdi->TabCount(), 1);
    EXPECT_TRUE(window.Texto->hasFocus());

    // Running the statement expands the macro to "2, 3", which gives Spain and Chile.
    runAt(window, 3);
    EXPECT_EQ(column(*window.Grid(), QStringLiteral("NOMBRE")), QStringList({QStringLiteral("España"), QStringLiteral("Chile")}));
    EXPECT_EQ(window.editor().text(), where + QStringLiteral("\r\n--*--\r\n")) << "the macro name stays in the text";

    // In another window Ctrl+W still closes the active window.
    QPointer<GenTextForm> macros = &ShowMacrosWindow();
    settle();
    macros->Tb->setFocus();
    // Ctrl+W pressed in the Macros box closes that window. That leaves one tab, the untouched SQL
    // window.
    QTest::keyClick(macros->Tb, Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(!macros || macros->IsUnloaded());
    EXPECT_EQ(mdi->TabCount(), 1);
    EXPECT_FALSE(window.IsUnloaded());
    EXPECT_EQ(window.editor().text(), where + QStringLiteral("\r\n--*--\r\n"));
}

// Ctrl+Y and Ctrl+T are Set Current in the editor too, where the editor itself would redo and
// swap lines.
TEST_F(NavigationWindowTest, CtrlYAndCtrlTSetTheCurrentValuesFromTheEditor) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    const QString text = QStringLiteral("select ID_GENPAIS01, NOMBRE from GEN_PAIS_01 order by 1\r\n--*--\r\nline a\r\nline b");
    window.SetTexto(text);
    runAt(window, 3);
    // Four countries, ordered by ID.
    ASSERT_EQ(window.Grid()->rowCount(), 4);
    // Row 1 of the ID_GENPAIS01 column holds 2.
    ASSERT_TRUE(window.Grid()->setCurrentCell(1, window.Grid()->columnIndex(QStringLiteral("ID_GENPAIS01"))));

    mdi->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mdi.get()));
    window.Texto->setFocus();
    // Something to redo, and a caret on the last line, whose swap would show.
    window.editor().setSelection(window.editor().length(), 0);
    // Typing and then undoing leaves something to redo without changing the text.
    type(window.Texto, QStringLiteral("x"));
    window.Texto->undo();
    ASSERT_EQ(window.editor().text(), text);

    // Ctrl+Y sets the current value from the current cell (2) and does not redo.
    QTest::keyClick(window.Texto, Qt::Key_Y, Qt::ControlModifier);
    settle();
    EXPECT_EQ(MacroValue(QStringLiteral("Curr_ID_GENPAIS01")), std::optional<QString>(QStringLiteral("2")));
    EXPECT_EQ(window.editor().text(), text) << "nothing redone";

    // Ctrl+T sets the value to the whole column, joined by commas with no spaces. It does not swap
    // lines, and focus stays in the editor.
    QTest::keyClick(window.Texto, Qt::Key_T, Qt::ControlModifier);
    settle();
    EXPECT_EQ(MacroValue(QStringLiteral("Curr_ID_GENPAIS01")), std::optional<QString>(QStringLiteral("1,2,3,4")));
    EXPECT_EQ(window.editor().text(), text) << "no lines swapped";
    EXPECT_TRUE(window.Texto->hasFocus());
}

}  // namespace
