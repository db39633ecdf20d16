// The Macros window offscreen, in the main window of an open task: its text kept in step with
// MacroText while it is open, statements of a SQL window on the demo SQLite database using an
// edited macro at once, macros.txt and the font written when it closes, and the single instance
// recreated with its task.
#include "connect/connection_open.h"
#include "connect/demo_database.h"
#include "db/current_connection.h"
#include "db/scramble.h"
#include "db/session.h"
#include "db/sqlite_connection.h"
#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "foundation/startup.h"
#include "foundation/text_helpers.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/abbreviations.h"
#include "sqlwindow/macro_text.h"
#include "sqlwindow/macros_window.h"
#include "sqlwindow/sql_window.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/activity_log.h"
#include "tasks/mdi_window.h"
#include "tasks/options_form.h"
#include "tasks/task_store.h"
#include "tasks/tasks_feature_qt.h"
#include "tests/task_window_fixture.h"
#include "tests/test_support.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

// Each test runs in the main window of an open task, with the tasks and SQL window features
// installed so that their menus and windows exist.
class MacrosWindowTest : public TaskWindowTest {
protected:
    void install() override {
        tasks.install(App());
        sql.install(App());
    }

    // Every caller dereferences the result without checking it, so the SQL window on Queries-1.txt
    // must come back as a DataForm.
    DataForm& sqlWindow() { return *qobject_cast<DataForm*>(OpenSqlWindow(QStringLiteral("Queries-1.txt"), true).commandObject()); }

    // The Macros window as the SQL window's Command menu opens it.
    GenTextForm* macrosFromMenu() {
        // Null when the SQL window has no MacrosMnu entry, which makes the callers' ASSERT_NE
        // fail.
        QAction* entry = sqlWindow().Entry(QStringLiteral("MacrosMnu"));
        if (!entry) return nullptr;
        entry->trigger();
        // The menu shows the Macros window as a sub-window, so it is read back as the active one.
        // The result is null if no sub-window is active or if that sub-window is not a
        // GenTextForm.
        return qobject_cast<GenTextForm*>(mdi->Area()->activeSubWindow() ? mdi->Area()->activeSubWindow()->widget() : nullptr);
    }

    // Replaces the whole text of the box as the user would.
    static void retype(GenTextForm& window, const QString& text) {
        // Focus and select-all make the typed text replace the box's content, as a user's edit
        // would. The state checks count this as an edit, unlike a write by SetMacroValue.
        window.Tb->setFocus();
        window.Tb->selectAll();
        type(window.Tb, text);
    }
    static void closeBox(GenTextForm& window) {
        // The close goes through the sub-window, as a user's close does. The settle lets the close
        // handlers run before anything is checked.
        window.SubWindow()->close();
        settle();
    }

    TasksFeature tasks;
    SqlWindowFeature sql;
};

// The state goes from closed, to in step once the box is loaded, to edited after typing, and back
// to in step when a lookup reads the box into MacroText.
TEST_F(MacrosWindowTest, StateFollowsLoadingEditsLookupsAndClosing) {
    App().macroText = QStringLiteral("pais = 1\r\n");
    EXPECT_EQ(MacroWindowState(), kMacroWindowClosed);

    GenTextForm* window = macrosFromMenu();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(sqlWindow().Entry(QStringLiteral("MacrosMnu"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Macros"));
    EXPECT_EQ(window->macroViewText(), QStringLiteral("pais = 1\r\n"));
    EXPECT_EQ(MacroWindowState(), kMacroWindowInStep);

    // The typed "\n" becomes "\r\n" once the text reaches MacroText.
    retype(*window, QStringLiteral("pais = 2\n"));
    EXPECT_EQ(MacroWindowState(), kMacroWindowEdited);
    EXPECT_EQ(App().macroText, QStringLiteral("pais = 1\r\n")) << "edits wait for the next lookup";

    // A lookup takes the pending edit in first, so it sees 2 rather than the 1 still stored.
    EXPECT_EQ(MacroValue(QStringLiteral("pais")), QStringLiteral("2"));
    EXPECT_EQ(App().macroText, QStringLiteral("pais = 2\r\n"));
    EXPECT_EQ(MacroWindowState(), kMacroWindowInStep);

    // Asked again while open: the same window.
    EXPECT_EQ(macrosFromMenu(), window);
    // Two tabs: the SQL window and the single Macros window.
    EXPECT_EQ(mdi->TabCount(), 2);

    retype(*window, QStringLiteral("pais = 3\n"));
    // The edit is left unread before closing, and the close still stores it.
    closeBox(*window);
    EXPECT_EQ(MacroWindowState(), kMacroWindowClosed);
    EXPECT_EQ(App().macroText, QStringLiteral("pais = 3\r\n")) << "closing takes the edits";
    EXPECT_EQ(MacroValue(QStringLiteral("pais")), QStringLiteral("3")) << "no window: MacroText as it is";
}

// [pais] is looked up when the statement runs, so the unread edit in the open box (2) picks the
// row with ID 2.
TEST_F(MacrosWindowTest, AStatementUsesTheEditedMacroWhileTheWindowStaysOpen) {
    connectDemo();
    App().macroText = QStringLiteral("pais = 1\r\n");
    GenTextForm* macros = macrosFromMenu();
    ASSERT_NE(macros, nullptr);
    retype(*macros, QStringLiteral("pais = 2\n"));

    DataForm& window = sqlWindow();
    const QString typed = QStringLiteral("select NOMBRE from GEN_PAIS_01 where ID_GENPAIS01 = [pais]");
    window.SetTexto(typed);
    window.ExecuteActual();
    window.WaitForFetch();
    ASSERT_EQ(window.Grid()->rowCount(), 1) << qPrintable(window.RowsCaption());
    EXPECT_EQ(window.Grid()->cellText(0, 0), QStringLiteral("España"));
    EXPECT_TRUE(window.editor().text().startsWith(typed)) << "the editor keeps the macro's name";
    EXPECT_FALSE(macros->IsUnloaded());
    EXPECT_EQ(MacroWindowState(), kMacroWindowInStep);
    EXPECT_EQ(App().macroText, QStringLiteral("pais = 2\r\n"));
}

// With no window open, SetMacroValue changes MacroText only.
TEST_F(MacrosWindowTest, SetMacroValueShowsTheNewTextAndKeepsPendingEdits) {
    App().macroText = QStringLiteral("a = 1\r\n");
    SetMacroValue(QStringLiteral("Curr_ID"), QStringLiteral("4"));
    EXPECT_EQ(MacroWindowState(), kMacroWindowClosed) << "no window is opened for it";
    EXPECT_EQ(mdi->TabCount(), 0);

    GenTextForm* window = macrosFromMenu();
    ASSERT_NE(window, nullptr);
    retype(*window, QStringLiteral("a = 2\nCurr_ID = 4\n"));
    // The pending "a = 2" is taken in before Curr_ID is replaced, so both changes show in
    // MacroText and in the box.
    SetMacroValue(QStringLiteral("Curr_ID"), QStringLiteral("5"));
    EXPECT_EQ(App().macroText, QStringLiteral("a = 2\r\nCurr_ID = 5\r\n"));
    EXPECT_EQ(window->macroViewText(), App().macroText);
    EXPECT_EQ(MacroWindowState(), kMacroWindowInStep) << "the program's write is not an edit";
}

TEST_F(MacrosWindowTest, ClosingAfterAnEditWritesMacrosTxtAndTheFont) {
    // The font list may be empty offscreen; the font steps are then skipped.
    const QStringList families = QFontDatabase::families();
    App().macroText = QStringLiteral("a = 1");
    GenTextForm* window = macrosFromMenu();
    ASSERT_NE(window, nullptr);
    // A positive index means the window holds a slot among the task's open windows, whose section
    // is read below.
    ASSERT_GT(window->TaskOpenWindowIndex(), 0);
    retype(*window, QStringLiteral("a = 1\nb = 2"));
    if (!families.isEmpty()) {
        // This is the answer the font dialog gives: family, size and style.
        dialogs.texts = {families.first() + QStringLiteral(", 14, Bold")};
        ASSERT_TRUE(FontCommandFor(window, window->Tb));
    }
    // Saving before the close writes the window's section, so the check below can see the user's
    // close remove Tipo again.
    SaveWindowState(*window);
    const QString section = OpenWindowSection(window->TaskOpenWindowIndex());

    closeBox(*window);
    // The text had no final line break, so the file has none either: "a = 1\nb = 2" is written as
    // "a = 1\r\nb = 2".
    EXPECT_EQ(ReadBytes(dataPath(QStringLiteral("macros.txt"))), QByteArray("a = 1\r\nb = 2"));
    EXPECT_EQ(App().macroText, QStringLiteral("a = 1\r\nb = 2"));
    EXPECT_TRUE(ReadTaskKey(section, QStringLiteral("Tipo")).isEmpty()) << "the user's close forgets the window";

    // The next window has the font back and shows MacroText, not an older macros.txt.
    WriteBytes(dataPath(QStringLiteral("macros.txt")), "stale = 0\r\n");
    // macros.txt now holds stale content, yet the new window shows MacroText as it stands.
    GenTextForm* again = macrosFromMenu();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->macroViewText(), QStringLiteral("a = 1\r\nb = 2"));
    EXPECT_EQ(MacroWindowState(), kMacroWindowInStep);
    if (!families.isEmpty()) {
        EXPECT_EQ(again->Tb->font().family(), families.first());
        EXPECT_EQ(again->Tb->font().pointSize(), 14);
        EXPECT_TRUE(again->Tb->font().bold());
    }
}

// Closing the task takes in the unread edit, writes macros.txt and records the window with only
// Tipo and Caption. Opening the task recreates it from MacroText.
TEST_F(MacrosWindowTest, TheTaskRecreatesTheSingleInstanceWithMacroText) {
    App().macroText = QStringLiteral("a = 1\r\n");
    sqlWindow();
    GenTextForm* window = macrosFromMenu();
    ASSERT_NE(window, nullptr);
    retype(*window, QStringLiteral("a = 2\n"));

    ASSERT_TRUE(mdi->CloseTask());
    settle();
    EXPECT_EQ(MacroWindowState(), kMacroWindowClosed);
    EXPECT_EQ(App().macroText, QStringLiteral("a = 2\r\n"));
    EXPECT_EQ(ReadBytes(dataPath(QStringLiteral("macros.txt"))), QByteArray("a = 2\r\n"));
    // Slot 2, because the Macros window was opened after the SQL window.
    const QString section = OpenWindowSection(2);
    EXPECT_EQ(ReadTaskKey(section, QStringLiteral("Tipo")), kTipoGenTextForm);
    EXPECT_EQ(ReadTaskKey(section, QStringLiteral("Caption")), QStringLiteral("Macros"));
    EXPECT_EQ(IniSectionKeys(section, TaskContentsFile()).size(), 2) << "nothing beyond Tipo and Caption";

    // Changed while the task was closed: the recreated window shows it.
    SetMacroValue(QStringLiteral("b"), QStringLiteral("3"));
    // "b = 3" was added while no window existed, so the recreated box shows it after "a = 2".
    openTask();
    auto* recreated = qobject_cast<GenTextForm*>(mdi->TabChild(2));
    ASSERT_NE(recreated, nullptr);
    EXPECT_EQ(recreated->macroViewText(), QStringLiteral("a = 2\r\nb = 3"));
    EXPECT_EQ(MacroWindowState(), kMacroWindowInStep);
    // ShowMacrosWindow returns the recreated window instead of opening a second one.
    EXPECT_EQ(&ShowMacrosWindow(), recreated) << "one instance";
    EXPECT_EQ(mdi->TabCount(), 2);
}

}  // namespace
