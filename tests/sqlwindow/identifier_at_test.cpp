// The identifier of the focused control, offscreen: an editor's word, a text box, a grid cell
// with the object its row names.
#include "editor/editor_buffer.h"
#include "editor/sql_editor_widget.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/identifier_at_qt.h"
#include "tests/dictionary/dictionary_rows.h"
#include "tests/test_support.h"

#include <QLineEdit>
#include <QTableView>

namespace {

class IdentifierAtTest : public DataFolderTest {};

// A null control gives an empty text instead of failing.
TEST_F(IdentifierAtTest, EditorAndTextBox) {
    EXPECT_TRUE(IdentifierAt(nullptr).text.isEmpty());

    SqlEditorWidget editor;
    editor.buffer().setText(QStringLiteral("select * from \"hr\".emp_año where x"));
    // Offset 22 falls inside the name: "select * from " takes 14 characters and the quoted "hr"
    // with its dot takes 5, so emp_año runs from 19 to 25. The whole qualified name comes back,
    // quotes included, and so does the accented letter.
    editor.buffer().setSelection(22, 0);
    EXPECT_EQ(IdentifierAt(&editor).text, QStringLiteral("\"hr\".emp_año"));
    EXPECT_EQ(IdentifierAt(editor.viewport()).text, QStringLiteral("\"hr\".emp_año")) << "the editor's inner widget";

    // With no selection, the whole text of the box counts, with the surrounding spaces and the
    // double quotes taken off.
    QLineEdit box(QStringLiteral("  \"Emp\"  "));
    EXPECT_EQ(IdentifierAt(&box).text, QStringLiteral("Emp"));
    box.setText(QStringLiteral("hr.emp x"));
    // A selection narrows the text to the selected characters: offsets 3 to 5 of "hr.emp x" are
    // "emp".
    box.setSelection(3, 3);
    EXPECT_EQ(IdentifierAt(&box).text, QStringLiteral("emp"));
    // A text box names no object, so only the text part is filled.
    EXPECT_TRUE(IdentifierAt(&box).object.Nom.isEmpty());
}

TEST_F(IdentifierAtTest, AGridCellAndTheObjectOfItsRow) {
    ResultGrid grid;
    grid.setRecordset(std::make_shared<db::Recordset>(Rows({{"OWNER", db::Type::VarChar},
                                                            {"NAME", db::Type::VarChar},
                                                            {"TYPE", db::Type::VarChar},
                                                            {"LINE", db::Type::Integer},
                                                            {"TEXT", db::Type::VarChar}},
                                                           {{"HR", "EMP_PKG", "PACKAGE BODY", 12, " x := y; "},
                                                            {"HR", "P2", "PROCEDURE", 3, QVariant()}})));
    // Column 4 is TEXT. The other columns of the same record fill the object part, so the cell
    // text comes with its owner, name, type and line.
    ASSERT_TRUE(grid.setCurrentCell(grid.rowOfRecord(0), 4));
    const ControlIdentifier first = IdentifierAt(grid.view());
    // The cell text is trimmed.
    EXPECT_EQ(first.text, QStringLiteral("x := y;"));
    EXPECT_EQ(first.object.owner, QStringLiteral("HR"));
    EXPECT_EQ(first.object.Nom, QStringLiteral("EMP_PKG"));
    EXPECT_EQ(first.object.Tipo, QStringLiteral("PACKAGE BODY"));
    EXPECT_EQ(first.object.line, 12);

    ASSERT_TRUE(grid.setCurrentCell(grid.rowOfRecord(1), 4));
    // Asking the grid rather than its view gives the same current cell.
    const ControlIdentifier second = IdentifierAt(&grid);
    EXPECT_TRUE(second.text.isEmpty()) << "a null cell";
    EXPECT_EQ(second.object.Nom, QStringLiteral("P2"));
}

}  // namespace
