// The completion list in a real SQL window: its keys reach the list before the window's own
// (Tab indents, Esc stops a script there), and the window offers its abbreviations and macros.
#include "editor/completion_popup_qt.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "sqlwindow/sql_window.h"
#include "tasks/mdi_window.h"
#include "tests/sqlwindow/sql_window_fixture.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SqlWindowCompletionTest : public SqlWindowFixture {
protected:
    // Opens a window, activates the main window and waits until it is active, then focuses the
    // editor so key clicks reach it.
    DataForm& focused() {
        DataForm& window = open(QStringLiteral("Queries-1.txt"));
        mdi->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(mdi.get()));
        window.Texto->setFocus();
        return window;
    }
    // Replaces the editor text and puts the caret at its end, with an empty selection.
    static void type(DataForm& window, const QString& text) {
        window.Texto->setProgramText(text);
        window.Texto->buffer().setSelection(int(text.size()), 0);
    }
    // The editor's completion popup child, or nullptr if there is none.
    static CompletionPopup* popupOf(DataForm& window) { return window.Texto->findChild<CompletionPopup*>(); }
};

TEST_F(SqlWindowCompletionTest, TheListTakesTabEnterAndEscBeforeTheWindow) {
    DataForm& window = focused();
    CompletionPopup* popup = popupOf(window);
    ASSERT_NE(popup, nullptr);
    // Defines the macro "sucursal", which the list then offers after "[su".
    App().macroText = QStringLiteral("sucursal = 12\r\n");
    struct Case {
        const char* typed;
        Qt::Key key;
        const char* after;
    };
    const Case cases[] = {
        {"sel", Qt::Key_Tab, "select"},
        {"select * from x where y = [su", Qt::Key_Return, "select * from x where y = [sucursal]"},
        {"sel", Qt::Key_Escape, "sel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(window, QString::fromUtf8(c.typed));
        // Ctrl+Space opens the list before each case's key is sent.
        QTest::keyClick(window.Texto, Qt::Key_Space, Qt::ControlModifier);
        ASSERT_TRUE(popup->isOpen());
        // With the list open, Tab and Enter insert the choice and Esc only closes the list. In
        // every case the list is closed afterwards.
        QTest::keyClick(window.Texto, c.key);
        EXPECT_FALSE(popup->isOpen());
        EXPECT_EQ(window.Texto->buffer().text(), QString::fromUtf8(c.after));
    }
    // Without a list Tab is the window's again: it indents.
    type(window, QStringLiteral("sel"));
    // Selects the whole word so that Tab, with no list open, indents it and changes the text.
    window.Texto->buffer().setSelection(0, 3);
    QTest::keyClick(window.Texto, Qt::Key_Tab);
    EXPECT_NE(window.Texto->buffer().text(), QStringLiteral("sel"));
}

TEST_F(SqlWindowCompletionTest, TheOptionsMenuHasTheCompletionEntries) {
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    // The options menu is looked up by object name, and each completion entry by its action name.
    QMenu* options = window.MenuBar->findChild<QMenu*>(QStringLiteral("OptionsMenu"));
    ASSERT_NE(options, nullptr);
    for (const char* name : {"CompleteMnu", "AutoCompleteMnu", "RefreshCompletionMnu"})
        EXPECT_NE(options->findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
}

}  // namespace
