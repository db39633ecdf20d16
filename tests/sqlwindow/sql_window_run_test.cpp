// The SQL window while the user goes on working: text typed while a query's rows come in the
// background.
#include "db/scripted_connection.h"
#include "editor/sql_editor_widget.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/sql_window.h"
#include "tests/sqlwindow/sql_window_fixture.h"

#include <QRegularExpression>
#include <QTest>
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
}

}  // namespace
