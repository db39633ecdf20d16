// "&Reformat SQL" of the source window on a view of the demo database: the whole text in the
// house layout, coloured, a change to keep, and a view that still compiles.
#include "db/current_connection.h"
#include "db/recordset.h"
#include "editor/scintilla_buffer_qt.h"
#include "editor/sql_editor_widget.h"
#include "editor/sql_format.h"
#include "foundation/app_context.h"
#include "sourcewindow/source_feature_qt.h"
#include "sourcewindow/source_window.h"
#include "tasks/mdi_window.h"
#include "tasks/tasks_feature_qt.h"
#include "foundation/window_commands.h"
#include "tests/task_window_fixture.h"
#include "tests/test_doubles.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

// Fixture with the tasks and source window features and a FakeNavigator installed on App(), as in
// the other source window tests.
class SourceReformatTest : public TaskWindowTest {
protected:
    void install() override {
        tasks.install(App());
        source.install(App());
        App().navigator = &navigator;
    }
    // The source window the next command goes to: TargetWindow()'s command object when that is a
    // TextForm, or null when there is no target or it is another kind.
    static TextForm* target() { return TargetWindow() ? qobject_cast<TextForm*>(TargetWindow()->commandObject()) : nullptr; }

    TasksFeature tasks;
    SourceWindowFeature source;
    FakeNavigator navigator;
};

TEST_F(SourceReformatTest, AViewIsReformattedWholeColouredAndStillCompiles) {
    connectDemo();
    OraObjInfo view;
    view.Tipo = QStringLiteral("VIEW");
    view.Nom = QStringLiteral("VEN_PEDI_V1");
    ASSERT_TRUE(ShowObjectCode(view));
    TextForm* window = target();
    ASSERT_NE(window, nullptr);
    QAction* reformat = window->Entry(QStringLiteral("ReformatMnu"));
    // The entry is visible for views.
    ASSERT_TRUE(reformat->isVisible()) << "shown for views";
    const QString typed = window->Text();
    ASSERT_TRUE(typed.startsWith(QStringLiteral("VIEW VEN_PEDI_V1 as select")));
    // The cursor is placed at the end of the text, and after the reformat it is expected at 0.
    window->Editor()->buffer().setSelection(typed.size(), 0);

    reformat->trigger();
    const QString formatted = window->Text();
    // The whole text is run through PrettySQL, not just a selection, even though the cursor was at
    // the end.
    EXPECT_EQ(formatted, PrettySQL(typed));
    EXPECT_TRUE(formatted.startsWith(QStringLiteral("VIEW VEN_PEDI_V1 as \r\nselect\r\n\t P.ID_VENPEDI01\r\n\t, P.FECHA\r\n"))) << qPrintable(formatted);
    EXPECT_EQ(window->Editor()->buffer().selStart(), 0);
    EXPECT_TRUE(window->TextModified());
    // SCI_GETSTYLEAT takes a byte position, so the character index of "from" is converted through
    // the ScintillaBuffer. A style other than 0 there means the new text was coloured.
    const auto& buffer = static_cast<const ScintillaBuffer&>(window->Editor()->buffer());
    const long from = buffer.bytePosition(int(formatted.indexOf(QStringLiteral("from"))));
    EXPECT_NE(window->Editor()->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(from)), 0)
        << "coloured";

    // The reformatted view must still compile, and the view must then answer a query with at least
    // one row.
    ASSERT_TRUE(window->Compile(true)) << window->ErrorEntries().join(QLatin1Char('\n')).toStdString();
    auto rs = CurrentConnection().connection->openRecordset(QStringLiteral("select CLIENTE, TOTAL from VEN_PEDI_V1"));
    ASSERT_TRUE(rs);
    EXPECT_FALSE(rs->eof());
}

}  // namespace
