// The History window offscreen in an open task: statements run in a SQL window found as the
// words are typed, filtered, and put back into the SQL window at its cursor or copied.
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "foundation/text_helpers.h"
#include "editor/sql_editor_widget.h"
#include "sqlwindow/history_window.h"
#include "tasks/mdi_window.h"
#include "tests/sqlwindow/sql_window_fixture.h"
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class HistoryWindowTest : public SqlWindowFixture {
protected:
    // The search thread answers through the event loop.
    static bool answered(HistoryForm& window) {
        QElapsedTimer waited;
        waited.start();
        while (window.Searching() && waited.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        return !window.Searching();
    }
    static QStringList statements(HistoryForm& window) {
        QStringList out;
        for (int i = 0; i < window.List->topLevelItemCount(); ++i) out << window.List->topLevelItem(i)->text(5);
        return out;
    }
    static void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(widget, &event);
    }
};

TEST_F(HistoryWindowTest, FindsWhatRanAsItIsTypedAndPutsItBackAtTheCursor) {
    openTask();
    connectDemo();
    DataForm& sql = open(QStringLiteral("Queries-1.txt"));
    sql.SetTexto(QStringLiteral("select NOMBRE from GEN_PAIS_01\r\n--*--\r\nselect * from VEN_CLIE_01\r\n--*--\r\n"
                                "select * from nothing_here\r\n"));
    runAt(sql, 0);
    runAt(sql, int(sql.editor().text().indexOf(QStringLiteral("VEN_CLIE"))));
    runAt(sql, int(sql.editor().text().indexOf(QStringLiteral("nothing"))));

    // Ctrl+H in the SQL window.
    QAction* entry = sql.Entry(QStringLiteral("ToolMenu(9)"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    entry->trigger();
    settle();
    HistoryForm* window = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* h = qobject_cast<HistoryForm*>(w)) window = h;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(answered(*window));
    EXPECT_EQ(statements(*window), (QStringList{"select * from nothing_here", "select * from VEN_CLIE_01",
                                                "select NOMBRE from GEN_PAIS_01"}));

    type(window->SearchTxt, QStringLiteral("pai"));
    window->Search();  // without waiting for the pause in typing
    ASSERT_TRUE(answered(*window));
    EXPECT_EQ(statements(*window), QStringList{"select NOMBRE from GEN_PAIS_01"});
    EXPECT_EQ(window->Preview->buffer().text(), QStringLiteral("select NOMBRE from GEN_PAIS_01"));

    // Filters: errors only; a server nobody used; a bad date says how to write one.
    window->SearchTxt->clear();
    window->ErrorsChk->setChecked(true);
    ASSERT_TRUE(answered(*window));
    ASSERT_EQ(window->RowCount(), 1);
    EXPECT_FALSE(window->List->topLevelItem(0)->text(4).isEmpty());
    window->ErrorsChk->setChecked(false);
    window->ServerTxt->setText(QStringLiteral("nowhere"));
    window->Search();
    ASSERT_TRUE(answered(*window));
    EXPECT_EQ(window->RowCount(), 0);
    window->ServerTxt->clear();
    window->SinceTxt->setText(QStringLiteral("last week"));
    window->Search();
    EXPECT_TRUE(window->StatusLb->text().contains(QStringLiteral("YYYY-MM-DD")));
    window->SinceTxt->clear();
    window->TaskChk->setChecked(true);
    ASSERT_TRUE(answered(*window));
    EXPECT_EQ(window->RowCount(), 3);

    // Enter on a row: into the SQL window at its cursor.
    window->List->setCurrentItem(window->List->topLevelItem(2));
    sql.editor().setSelection(0, 0);
    window->InsertChosen();
    EXPECT_TRUE(sql.editor().text().startsWith(QStringLiteral("select NOMBRE from GEN_PAIS_01\r\nselect NOMBRE")))
        << sql.editor().text().left(80).toStdString();
    // In the middle of a line it goes on a line of its own.
    const int middle = int(sql.editor().text().indexOf(QStringLiteral("* from VEN_CLIE_01")));
    sql.editor().setSelection(middle, 0);
    window->InsertChosen();
    EXPECT_TRUE(sql.editor().text().contains(QStringLiteral("select \r\nselect NOMBRE from GEN_PAIS_01\r\n* from VEN_CLIE_01")));
    window->List->setCurrentItem(window->List->topLevelItem(1));
    window->CopyChosen();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("select * from VEN_CLIE_01"));
}

}  // namespace
