// "&Reformat" in a SQL window on the demo database: the statement under the cursor, as it
// would be sent, rewritten in the house layout, coloured, and still runnable.
#include "editor/scintilla_buffer_qt.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/text_helpers.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/abbreviations.h"
#include "sqlwindow/sql_window.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/tasks_feature_qt.h"
#include "tests/sqlwindow/sql_window_fixture.h"
#include "tests/task_window_fixture.h"
#include "tests/test_doubles.h"

#include <QAction>
#include <QApplication>
#include <gtest/gtest.h>

namespace {

class SqlFormatWindowTest : public SqlWindowFixture {
protected:

    static void reformat(DataForm& window) { window.Entry(QStringLiteral("ReformatMnu"))->trigger(); }
    static int styleAt(DataForm& window, int offset) {
        const auto& buffer = static_cast<const ScintillaBuffer&>(window.Texto->buffer());
        return int(window.Texto->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                               static_cast<unsigned long>(buffer.bytePosition(offset))));
    }

};

TEST_F(SqlFormatWindowTest, TheStatementUnderTheCursorIsReplacedByItsPreparedTextFormatted) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    const QString first = QStringLiteral("select 1 from GEN_PAIS_01\r\n--*--\r\n-- countries\r\n");
    // An abbreviation, a comment line inside (dropped on SQLite) and a final semicolon.
    window.SetTexto(first + QStringLiteral("* GEN_PAIS_01\r\n-- but one\r\nwhere NOMBRE <> 'España' and ID_GENPAIS01 > 1;"));
    EditorBuffer& text = window.editor();
    text.setSelection(text.length() - 5, 0);

    reformat(window);
    const QString formatted = QStringLiteral("select\r\n\t* \r\nfrom\r\n\tGEN_PAIS_01 \r\nwhere\r\n\tNOMBRE <> 'España' \r\n\tand ID_GENPAIS01 > 1");
    ASSERT_EQ(text.text(), first + formatted + QStringLiteral("\r\n--*--")) << qPrintable(text.text());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(text.selStart(), int(first.size() + formatted.size())) << "the caret ends after the new text";
    EXPECT_EQ(text.selLength(), 0);
    EXPECT_EQ(window.SavedMark(), kMarkModified);
    const int from = int(first.size() + formatted.indexOf(QStringLiteral("from")));
    EXPECT_NE(styleAt(window, from), 0) << "the new text is coloured";

    // The formatted statement is the one the next command finds, and it runs.
    window.Entry(QStringLiteral("ExecuteQ"))->trigger();
    window.WaitForFetch();
    EXPECT_EQ(window.Grid()->rowCount(), 2) << "Argentina and Chile";
    EXPECT_TRUE(text.text().startsWith(first + formatted));
}

// What goes back into the editor keeps what the user typed: the macro name (not its value) and
// a quoted name whole; the statement still runs with the macro's value.
TEST_F(SqlFormatWindowTest, MacroNamesAndQuotedNamesStayAsTyped) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    SetMacroValue(QStringLiteral("Curr_ID_GENPAIS01"), QStringLiteral("2, 3"));
    window.SetTexto(QStringLiteral("select NOMBRE as \"pais, nombre\" from GEN_PAIS_01 where ID_GENPAIS01 in ( [Curr_ID_GENPAIS01] ) order by 1"));
    EditorBuffer& text = window.editor();
    text.setSelection(3, 0);

    reformat(window);
    const QString formatted = QStringLiteral("select\r\n\tNOMBRE as \"pais, nombre\" \r\nfrom\r\n\tGEN_PAIS_01 \r\nwhere\r\n\t"
                                             "ID_GENPAIS01 in ( [Curr_ID_GENPAIS01] ) \r\norder by 1");
    ASSERT_EQ(text.text(), formatted + QStringLiteral("\r\n--*--")) << qPrintable(text.text());

    window.Entry(QStringLiteral("ExecuteQ"))->trigger();
    window.WaitForFetch();
    EXPECT_EQ(column(*window.Grid(), QStringLiteral("pais, nombre")), QStringList({QStringLiteral("Chile"), QStringLiteral("España")}));
    EXPECT_TRUE(text.text().startsWith(formatted)) << "the run keeps the macro name too";
}

TEST_F(SqlFormatWindowTest, NothingToFormatOrAFailedPreparationLeavesTheStatement) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    EditorBuffer& text = window.editor();

    // The cursor on an empty statement below the last separator.
    const QString blank = QStringLiteral("select 1 from GEN_PAIS_01\r\n--*--\r\n  \r\n");
    window.SetTexto(blank);
    text.setSelection(text.length(), 0);
    reformat(window);
    EXPECT_EQ(text.text(), blank);
    EXPECT_TRUE(dialogs.shown.empty());

    // A table that cannot be inferred: the preparation's message, and the text as typed.
    window.SetTexto(QStringLiteral("w RELA_ABCDEFG01=5"));
    text.setSelection(0, 0);
    reformat(window);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.last().text.contains(
        QStringLiteral("No puedo determinar la tabla 'FROM' en base a al campo llamado: RELA_ABCDEFG01=5")))
        << qPrintable(dialogs.last().text);
    EXPECT_TRUE(text.text().startsWith(QStringLiteral("w RELA_ABCDEFG01=5\r\n"))) << qPrintable(text.text());
}

}  // namespace
