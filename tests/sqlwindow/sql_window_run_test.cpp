// The SQL window while the user goes on working: keys pressed after a failed run, text typed
// while a query's rows come in the background, and telling windows on one server apart.
#include "db/current_connection.h"
#include "db/scripted_connection.h"
#include "editor/sql_editor_widget.h"
#include "foundation/dialogs_qt.h"
#include "foundation/text_helpers.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/sql_window.h"
#include "tasks/mdi_window.h"
#include "tests/sqlwindow/sql_window_fixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class SqlWindowRunTest : public SqlWindowFixture {
protected:
    // The window active in the main window and its editor focused, as a user leaves it.
    void focusEditor(DataForm& window) {
        mdi->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mdi.get()));
        window.Texto->setFocus();
    }
    static void press(DataForm& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.Texto, key, modifiers);
    }
};

// F9, Enter on the error box, the text corrected, F9 again, with the real boxes: the failed run
// ended, and the second one runs at once.
TEST_F(SqlWindowRunTest, AfterTheErrorBoxOfAFailedQueryF9RunsAgain) {
    QtDialogs boxes;
    SetDialogs(&boxes);
    const auto scripted = qScopeGuard([this] { SetDialogs(&dialogs); });
    QStringList shown;
    QTimer enter;
    QObject::connect(&enter, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->text();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    enter.start(10);

    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    focusEditor(window);
    type(window.Texto, QStringLiteral("select nope from VEN_CLIE_01"));
    press(window, Qt::Key_F9);
    WaitForFetches();
    settle();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("nope"))) << qPrintable(shown[0]);
    EXPECT_FALSE(window.Fetching());
    EXPECT_EQ(window.RowsCaption(), kNoRows) << "not \"Fetching...\" any more";
    EXPECT_FALSE(window.CancelFetchBtn->isEnabled());

    window.editor().setSelection(7, 4);
    type(window.Texto, QStringLiteral("NOMBRE"));
    press(window, Qt::Key_F9);
    WaitForFetches();
    settle();
    EXPECT_EQ(shown.size(), 1) << qPrintable(shown.join(QLatin1Char('\n')));
    EXPECT_EQ(window.Grid()->rowCount(), 5);
    EXPECT_TRUE(window.RowsCaption().endsWith(QStringLiteral("5 Rows"))) << qPrintable(window.RowsCaption());
}

// The statement fails after text was typed above it: the prepared text and the error comment
// go where the statement is now, counted in characters whatever the bytes typed.
TEST_F(SqlWindowRunTest, TextTypedAboveARunningQueryKeepsItsEndInPlace) {
    db::ScriptedConnection* server = connectScripted();
    const QString message = QStringLiteral("ORA-00904: ") + QString(400, QLatin1Char('x'));
    server->answerError(QRegularExpression(QStringLiteral("select case when .*"), QRegularExpression::DotMatchesEverythingOption),
                        message);
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    const QString first = QStringLiteral("select 1 from dual\r\n--*--\r\n");
    const QString statement = QStringLiteral("select case when año = x then 1 end from t");
    window.SetTexto(first + statement + QStringLiteral(";\r\n--*--\r\n"));
    focusEditor(window);
    window.editor().setSelection(int(first.size()) + 5, 0);
    press(window, Qt::Key_F9);
    ASSERT_TRUE(window.Fetching());

    window.editor().setSelection(0, 0);
    type(window.Texto, QStringLiteral("-- ñandú €\n"));
    WaitForFetches();
    EXPECT_EQ(window.editor().text(), QStringLiteral("-- ñandú €\r\n") + first + statement + QStringLiteral("\r\n/*\r\n") + message +
                                          QStringLiteral("\r\n*/\r\n--*--\r\n"));
    EXPECT_EQ(window.RowsCaption(), kNoRows);
}

// Two windows on the demo database: their tabs differ, each starting with its file.
TEST_F(SqlWindowRunTest, TabsOfWindowsOnOneServerDiffer) {
    connectDemo();
    DataForm& first = open(QStringLiteral("Queries-1.txt"));
    DataForm& second = open(QStringLiteral("Queries-2.txt"));
    settle();
    EXPECT_EQ(second.windowTitle(), CurrentConnection().label + QStringLiteral(" - Queries-2")) << "the caption stays";
    QTabBar* tabs = mdi->TabStrip();
    const int a = tabs->count() - 2;
    const int b = tabs->count() - 1;
    EXPECT_EQ(tabs->tabText(a), QStringLiteral("Queries-1 - demo@...LITE:"));
    EXPECT_EQ(tabs->tabText(b), QStringLiteral("Queries-2 - demo@...LITE:"));
    EXPECT_EQ(tabs->tabToolTip(b), second.windowTitle());

    // A new name follows into the tab.
    first.SetFileName(QStringLiteral("cierre.sql"));
    first.RefreshCaption();
    EXPECT_EQ(tabs->tabText(a), QStringLiteral("cierre - demo@...LITE:"));
}

}  // namespace
