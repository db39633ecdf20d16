// The sessions-and-locks window offscreen, in the main window of an open task, against the
// scripted server: the Tools entry opens and loads it, the tree shows who blocks whom, errors
// leave the last result, and the task keeps the rows.
#include "browser/browser_feature_qt.h"
#include "browser/locks_tree.h"
#include "browser/locks_window.h"
#include "db/recordset.h"
#include "db/scripted_connection.h"
#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "grid/result_grid_widget.h"
#include "tasks/mdi_window.h"
#include "tasks/task_store.h"
#include "tasks/tasks_feature_qt.h"
#include "tasks/tools_commands.h"
#include "tasks/window_state.h"
#include "tests/dictionary/dictionary_rows.h"
#include "tests/task_window_fixture.h"
#include "tests/test_doubles.h"
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QTableView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A shared null, used for the LOCKWAIT column of every generated row.
const QVariant Null;

// The values follow the column order of sessions(). The logon second is sid % 60 and the serial is
// 100 + sid, so SID 42 gives 08:00:42 and serial 142, which appear as "42,142" in the tree texts.
QVariantList session(int inst, int sid, const char* user, const char* status, QVariant blockingInst = {},
                     QVariant blockingSid = {}, QVariant sql = {}) {
    return {QDateTime(QDate(2026, 12, 13), QTime(8, 0, sid % 60)), inst, sid, 100 + sid, user, status,
            blockingInst, blockingSid, Null, sql, "oracle", "host1", "sqlplus"};
}

db::Recordset sessions(std::initializer_list<QVariantList> rows) {
    // The columns are listed in the order of the sessions query, typed Integer here where the tree
    // test uses Double.
    return Rows({{"LOGON_TIME", db::Type::DBTimeStamp},
                 {"INST_ID", db::Type::Integer},
                 {"SID", db::Type::Integer},
                 {"SERIAL#", db::Type::Integer},
                 {"USERNAME", db::Type::VarChar},
                 {"STATUS", db::Type::VarChar},
                 {"BLOCKING_INSTANCE", db::Type::Integer},
                 {"BLOQUEANDO_A_SID", db::Type::Integer},
                 {"LOCKWAIT", db::Type::VarChar},
                 {"SQL", db::Type::VarChar},
                 {"OSUSER", db::Type::VarChar},
                 {"MACHINE", db::Type::VarChar},
                 {"PROGRAM", db::Type::VarChar}},
                rows);
}

// The tree as indented texts; a collapsed node is marked with "+".
void outline(QTreeWidgetItem* item, int depth, QStringList& out) {
    // The " +" mark is added only to an item that has children and is collapsed, so leaves never
    // show it.
    out << QString(depth * 2, QLatin1Char(' ')) + item->text(0) +
               (item->childCount() && !item->isExpanded() ? QStringLiteral(" +") : QString());
    for (int i = 0; i < item->childCount(); ++i) outline(item->child(i), depth + 1, out);
}

QStringList outline(const QTreeWidget& tree) {
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) outline(tree.topLevelItem(i), 0, out);
    return out;
}

class LocksWindowTest : public TaskWindowTest {
protected:
    // Both features are installed into the application context, and the fake navigator is set
    // before any window opens.
    void install() override {
        tasks.install(App());
        browser.install(App());
        App().navigator = &navigator;
    }

    QList<LocksFrm*> locksWindows() const {
        QList<LocksFrm*> windows;
        // Only sub-windows whose widget is a LocksFrm that has not been unloaded are counted, so a
        // closed form still in the list is skipped.
        for (QMdiSubWindow* sub : mdi->Area()->subWindowList())
            if (auto* form = qobject_cast<LocksFrm*>(sub->widget()); form && !form->IsUnloaded()) windows << form;
        return windows;
    }

    // The scripted server answering the sessions query with rows.
    db::ScriptedConnection* serveSessions(const db::Recordset& rows) {
        db::ScriptedConnection* server = connectScripted();
        // The connection answers the sessions query text with these rows; later answers for the
        // same text queue behind them.
        server->answerQuery(SessionsTreeQuery(), rows);
        return server;
    }

    // The Tools command is run and events are settled, and then exactly one window is expected.
    // The helper throws when there is none, so it never returns a reference to nothing.
    LocksFrm& openFromTools() {
        ToolsCommand(kToolLocksTree);
        settle();
        const QList<LocksFrm*> windows = locksWindows();
        EXPECT_EQ(windows.size(), 1);
        if (windows.isEmpty()) throw std::runtime_error("no sessions-and-locks window");
        return *windows.back();
    }

    TasksFeature tasks;
    BrowserFeature browser;
    FakeNavigator navigator;
};

TEST_F(LocksWindowTest, ToolsEntrySendsTheSessionsQueryAndShowsWhoBlocksWhom) {
    db::ScriptedConnection* server =
        serveSessions(sessions({session(1, 42, "SCOTT", "ACTIVE", 2, 17, "update emp set sal = 1"),
                                session(1, 17, "HR", "INACTIVE"), session(2, 17, "HR", "INACTIVE"),
                                session(2, 42, "APP", "ACTIVE")}));
    // Calls made while connecting are dropped, so statements() holds only what opening the window
    // sent.
    server->clearCalls();
    LocksFrm& window = openFromTools();
    EXPECT_EQ(server->statements(), QStringList{SessionsTreeQuery()});
    EXPECT_TRUE(window.isVisible());
    // The grid keeps all four rows, while the tree moves instance 2's SID 17 under SCOTT. That
    // leaves only instance 1's SID 17 under Inactive.
    EXPECT_EQ(window.List->rowCount(), 4);
    // The blocker of SID 42 on instance 1 is SID 17 of instance 2, not the one of instance 1.
    EXPECT_EQ(outline(*window.Tree), QStringList({"Active",
                                                  "  2026-12-13 08:00:42 SCOTT 42,142 update emp set sal = 1 +",
                                                  "    2026-12-13 08:00:17 HR 17,117 ",
                                                  "  2026-12-13 08:00:42 APP 42,142 ",
                                                  "Inactive +",
                                                  "  2026-12-13 08:00:17 HR 17,117 "}));
    // Each tree item keeps its session key in Qt::UserRole, and that is what finds the item again
    // from a grid row.
    EXPECT_EQ(window.Tree->topLevelItem(0)->child(0)->child(0)->data(0, Qt::UserRole), QStringLiteral("I2-Sess.17"));
    EXPECT_TRUE(dialogs.shown.empty()) << qPrintable(dialogs.last().text);

    // The screenshot is taken only when the screenshot environment variable is set, after growing
    // the area and expanding every node.
    if (!qEnvironmentVariableIsEmpty("KELVORA_SCREENSHOT_DIR")) {
        mdi->resize(1100, 620);
        window.Tree->expandAll();
        settle();
        SaveScreenshotIfAsked(mdi.get(), QStringLiteral("sessions-tree"));
    }
}

// Grid row 2 is instance 2's SID 17, which hangs under I1-Sess.42. Row 1 is instance 1's SID 17,
// which stays under the Inactive group.
TEST_F(LocksWindowTest, EnterOrADoubleClickOnARowShowsItsSessionInTheTree) {
    serveSessions(sessions({session(1, 42, "SCOTT", "ACTIVE", 2, 17), session(1, 17, "HR", "INACTIVE"),
                            session(2, 17, "HR", "INACTIVE")}));
    LocksFrm& window = openFromTools();
    QTableView* view = window.List->view();
    const auto enter = [&](int row) {
        // Column 1 is chosen before Enter is typed, so the key goes to a real cell of the chosen
        // row.
        ASSERT_TRUE(window.List->setCurrentCell(row, 1));
        type(view, QStringLiteral("\n"));
    };
    const auto doubleClick = [&](int row) {
        const QRect cell = view->visualRect(window.List->model()->index(row, 1));
        // A synthetic double-click is sent at the centre of the cell to the viewport, which is the
        // widget that receives mouse events in a table view.
        QMouseEvent click(QEvent::MouseButtonDblClick, cell.center(), view->viewport()->mapToGlobal(cell.center()),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &click);
    };
    const struct {
        const char* how;
        std::function<void(int)> activate;
        int row;
        QString key;
        QString parent;  // collapsed until the session is shown
    } cases[] = {
        // The blocker hangs under the session it blocks.
        {"Enter", enter, 2, QStringLiteral("I2-Sess.17"), QStringLiteral("I1-Sess.42")},
        {"double-click", doubleClick, 1, QStringLiteral("I1-Sess.17"), kLocksInactiveKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Collapsing first means the expanded parents seen afterwards can come only from the
        // activation.
        window.Tree->collapseAll();
        c.activate(c.row);
        QTreeWidgetItem* current = window.Tree->currentItem();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->data(0, Qt::UserRole).toString(), c.key);
        ASSERT_NE(current->parent(), nullptr);
        EXPECT_EQ(current->parent()->data(0, Qt::UserRole).toString(), c.parent);
        // Every ancestor up to the root must be open, so the selected item is visible.
        for (QTreeWidgetItem* up = current->parent(); up; up = up->parent()) EXPECT_TRUE(up->isExpanded());
        EXPECT_EQ(window.List->currentRow(), c.row) << "the grid stays on the row";
    }
    EXPECT_TRUE(dialogs.shown.empty()) << qPrintable(dialogs.last().text);
}

TEST_F(LocksWindowTest, NoUserSessionsLeaveOnlyTheStateGroups) {
    serveSessions(sessions({}));
    LocksFrm& window = openFromTools();
    EXPECT_EQ(outline(*window.Tree), QStringList({"Active", "Inactive"}));
    EXPECT_EQ(window.List->rowCount(), 0);
}

// The first answer serves the opening. The queued answers then serve the cases in order: two rows,
// an error, and a row whose blocker is missing.
TEST_F(LocksWindowTest, ExecuteQueryReloadsAndFailuresKeepTheLastResult) {
    struct Case {
        const char* name;
        QString message;  // empty: no box
        int rows;
        QStringList tree;
    };
    // The server answers the query in turn: the opening, then one answer per case.
    db::ScriptedConnection* server = serveSessions(sessions({session(1, 5, "SCOTT", "ACTIVE")}));
    server->answerQuery(SessionsTreeQuery(), sessions({session(1, 5, "SCOTT", "ACTIVE"), session(1, 6, "HR", "ACTIVE")}));
    // The error leaves the two-row result of the previous case in both the grid and the tree.
    server->answerError(SessionsTreeQuery(), QStringLiteral("ORA-00942: table or view does not exist"));
    // The blocker has no user name, so the query did not list it.
    server->answerQuery(SessionsTreeQuery(), sessions({session(1, 7, "SCOTT", "ACTIVE", 1, 3)}));
    const Case cases[] = {
        {"F9 runs the query again", QString(), 2,
         {"Active", "  2026-12-13 08:00:05 SCOTT 5,105 ", "  2026-12-13 08:00:06 HR 6,106 ", "Inactive"}},
        {"a query error leaves grid and tree", QStringLiteral("ORA-00942: table or view does not exist"), 2,
         {"Active", "  2026-12-13 08:00:05 SCOTT 5,105 ", "  2026-12-13 08:00:06 HR 6,106 ", "Inactive"}},
        {"a blocker that is not listed stops the tree after the grid", QStringLiteral("I1-Sess.3"), 1,
         {"Active", "  2026-12-13 08:00:07 SCOTT 7,107 ", "Inactive"}},
    };
    LocksFrm& window = openFromTools();
    for (const Case& c : cases) {
        // Dialogs and recorded calls are cleared on each pass, so every check sees only its own
        // query.
        dialogs.shown.clear();
        server->clearCalls();
        window.Entry(QStringLiteral("ExecuteMnu"))->trigger();
        settle();
        EXPECT_EQ(server->statements(), QStringList{SessionsTreeQuery()}) << c.name;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.shown.empty()) << c.name;
        } else {
            EXPECT_TRUE(dialogs.last().text.contains(c.message)) << c.name << ": " << qPrintable(dialogs.last().text);
            EXPECT_EQ(dialogs.last().icon, MsgIcon::Critical) << c.name;
        }
        EXPECT_EQ(window.List->rowCount(), c.rows) << c.name;
        EXPECT_EQ(outline(*window.Tree), c.tree) << c.name;
    }
    // The Execute entry answers to F9.
    EXPECT_EQ(window.Entry(QStringLiteral("ExecuteMnu"))->shortcut(), QKeySequence(Qt::Key_F9));
}

TEST_F(LocksWindowTest, TheTaskKeepsTheRowsForTheNextQuery) {
    serveSessions(sessions({session(1, 5, "SCOTT", "ACTIVE"), session(1, 6, "HR", "INACTIVE")}));
    LocksFrm& window = openFromTools();
    const QString caption = window.windowTitle();
    // Closing the task writes each open window to a numbered section, and sections 1 to 10 are
    // searched for the one of type kTipoLocks.
    closeTask();

    int found = 0;
    for (int i = 1; i <= 10; ++i) {
        const QString section = OpenWindowSection(i);
        if (ReadTaskKey(section, QStringLiteral("Tipo")) != kTipoLocks) continue;
        found = i;
        EXPECT_EQ(ReadTaskKey(section, QStringLiteral("Caption")), caption);
        // The saved rows go to a file named after the section with ".rst.dat" added.
        EXPECT_EQ(ReadTaskKey(section, QStringLiteral("Data")), section + QStringLiteral(".rst.dat"));
    }
    ASSERT_GT(found, 0);

    openTask();
    settle();
    const QList<LocksFrm*> windows = locksWindows();
    ASSERT_EQ(windows.size(), 1);
    LocksFrm& again = *windows.front();
    // The reopened window gets back the saved recordset with its two rows.
    ASSERT_TRUE(again.TolmaQ.rst);
    EXPECT_EQ(again.TolmaQ.rst->recordCount(), 2);
    // Grid and tree wait for the next query.
    EXPECT_EQ(again.List->rowCount(), 0);
    // The restored rows are not drawn; the grid and the tree stay empty until the next query runs.
    EXPECT_EQ(again.Tree->topLevelItemCount(), 0);
}

TEST_F(LocksWindowTest, AnEmptyResultSavesNoRows) {
    serveSessions(sessions({}));
    openFromTools();
    closeTask();
    bool found = false;
    for (int i = 1; i <= 10; ++i) {
        const QString section = OpenWindowSection(i);
        if (ReadTaskKey(section, QStringLiteral("Tipo")) != kTipoLocks) continue;
        found = true;
        // An empty result still saves the window, but with an empty Data key and so no rows file.
        EXPECT_EQ(ReadTaskKey(section, QStringLiteral("Data")), QString());
    }
    EXPECT_TRUE(found);
}

TEST_F(LocksWindowTest, TheSplitBetweenTreeAndGridIsKeptForTheNextWindow) {
    serveSessions(sessions({}));
    LocksFrm& first = openFromTools();
    first.resize(800, 600);
    // The Locks section of Options.ini has no Split value until the first window closes.
    ASSERT_EQ(IniRead(QStringLiteral("Locks"), QStringLiteral("Split"), App().optionsFile), QString());
    first.close();
    settle();
    // Closing writes the bar's place back to the window's section of Options.ini.
    const QString kept = IniRead(QStringLiteral("Locks"), QStringLiteral("Split"), App().optionsFile);
    ASSERT_FALSE(kept.isEmpty());
    // A bar moved up by the user, as the next window finds it.
    IniWrite(QStringLiteral("Locks"), QStringLiteral("Split"), QStringLiteral("30"), App().optionsFile);
    LocksFrm& second = openFromTools();
    second.resize(800, 600);
    settle();
    EXPECT_LT(second.Split->y(), second.height() / 2);
    EXPECT_LE(second.Tree->geometry().bottom(), second.Split->y());
    EXPECT_GE(second.List->y(), second.Split->geometry().bottom());
    EXPECT_EQ(second.Tree->width(), second.width());
    EXPECT_EQ(second.List->width(), second.width());
}

}  // namespace
