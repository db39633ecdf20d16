// "Execute on All Sync Servers" (Ctrl+Shift+F9) in a SQL window, pressed as a user does: the
// statement under the cursor runs on the demo database and on a synchronized SQLite server,
// and the grid shows what happened on each.
#include "connect/demo_database.h"
#include "connect/server_registry.h"
#include "connect/synchronized_servers.h"
#include "db/current_connection.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/sql_window.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/tasks_feature_qt.h"
#include "tests/sqlwindow/sql_window_fixture.h"
#include "tests/task_window_fixture.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

class SqlWindowSyncTest : public SqlWindowFixture {
protected:
    // This adds the synchronized servers feature after the base features, and logs in as "demo"
    // for the servers it opens.
    void install() override {
        SqlWindowFixture::install();
        servers.install(App());
        ConnectState& s = Registry();
        s.userText = QStringLiteral("demo");
        s.pwd = QStringLiteral("demo");
    }
    // The main window must be active and the editor focused for the real key press to reach the
    // window's shortcut. settle() then lets the run finish.
    void pressCtrlShiftF9(DataForm& window) {
        mdi->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mdi.get()));
        window.Texto->setFocus();
        QTest::keyClick(window.Texto, Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
        settle();
    }

    SynchronizedServersFeature servers;
};

TEST_F(SqlWindowSyncTest, CtrlShiftF9ShowsTheOutcomeOfEachServerInTheGrid) {
    connectDemo();
    // Kept to check that running on every server switches back to the connection in use.
    const QString startDescriptor = CurrentConnection().descriptor;
    const QString file = dataPath(QStringLiteral("test.db3"));
    QString why;
    // This builds a second demo database, which slot 0 of group 0 then points at as the
    // synchronized server.
    ASSERT_TRUE(CreateDemoDatabase(file, &why)) << qPrintable(why);
    const QString test = QStringLiteral("DRIVER=SQLite3 ODBC Driver,Database=") + file;
    Registry().table.slotList[0] = FastConnSlot{test, 1, -1};
    SetFastConnGroup(0);

    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    const QString query = QStringLiteral("select NOMBRE from GEN_PAIS_01\r\n--*--\r\n");
    window.SetTexto(query + QStringLiteral("create table SYNC_T (x integer)\r\n"));
    // Caret 3 lies in the select, so the grid first holds the countries.
    window.editor().setSelection(3, 0);
    window.ExecuteActual();
    window.WaitForFetch();
    const int countries = window.Grid()->rowCount();
    ASSERT_GT(countries, 0);

    // Declined: nothing runs and the grid keeps its rows.
    window.editor().setSelection(int(query.size()) + 3, 0);
    // The queued No answers the confirmation box, which shows the statement.
    dialogs.answers.push_back(MsgAnswer::No);
    pressCtrlShiftF9(window);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("All Sincronized Servers"));
    // The box shows the statement without its trailing CR LF.
    EXPECT_EQ(dialogs.last().text, QStringLiteral("create table SYNC_T (x integer)")) << "as typed, no trailing break";
    EXPECT_EQ(window.Grid()->rowCount(), countries);

    dialogs.answers.push_back(MsgAnswer::Yes);
    pressCtrlShiftF9(window);
    // The demo, shown as "SQLITE:" elsewhere, goes by its file.
    EXPECT_EQ(column(*window.Grid(), QStringLiteral("Server")),
              (QStringList{QStringLiteral("SQLITE:") + dataPath(QStringLiteral("demo.db3")), test}));
    EXPECT_EQ(column(*window.Grid(), QStringLiteral("Result")), (QStringList{"ok", "ok"}));
    EXPECT_EQ(window.RowsCaption(), QStringLiteral("2 Rows"));
    EXPECT_EQ(CurrentConnection().descriptor, startDescriptor);
    // The caption still begins with the starting connection's label.
    EXPECT_TRUE(window.windowTitle().startsWith(CurrentConnection().label)) << qPrintable(window.windowTitle());

    // Work of the user's not yet committed: refused before the question, in the error box.
    window.SetTexto(query + QStringLiteral("insert into GEN_PAIS_01 values (9, 'Perú', 'PE')\r\n"));
    window.editor().setSelection(int(query.size()) + 3, 0);
    // The insert is run first, so the window holds uncommitted work when the keys are pressed.
    window.ExecuteActual();
    dialogs.shown.clear();
    pressCtrlShiftF9(window);
    // Only one box appears, and no answer is queued, so the refusal comes before any question.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("holds changes that are not committed yet")))
        << qPrintable(dialogs.last().text);
}

TEST_F(SqlWindowSyncTest, AFailureIsShownInTheErrorBox) {
    // With no synchronized servers set, the run fails. The error box starts with the generic
    // prefix, followed by the cause.
    App().synchronizedServers = nullptr;
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    window.SetTexto(QStringLiteral("create table SYNC_T (x integer)\r\n"));
    pressCtrlShiftF9(window);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Ha ocurrido un error."))) << qPrintable(dialogs.last().text);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Execution on synchronized servers is not available")))
        << qPrintable(dialogs.last().text);
}

// The servers take text: a statement with variables is refused before anything is asked or run.
TEST_F(SqlWindowSyncTest, AStatementWithVariablesIsRefused) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    window.SetTexto(QStringLiteral("delete from GEN_PAIS_01 where ID_GENPAIS01 = :id\r\n"));
    pressCtrlShiftF9(window);
    // The ":id" variable is refused with a single box, before any question.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("sends the text only"))) << qPrintable(dialogs.last().text);
    window.SetTexto(QStringLiteral("select count(*) as N from GEN_PAIS_01"));
    // The window still runs an ordinary query afterwards, and the demo counts 4 countries.
    runAt(window, 3);
    EXPECT_EQ(column(*window.Grid(), QStringLiteral("N")), QStringList{QStringLiteral("4")});
}

}  // namespace
