// The object list window offscreen, in the main window of an open task, filled by the object
// searches from the scripted server: grouping, the double-click by list kind, the query and the
// extracted code handed to a SQL window, and the rows kept across closing and reopening the task.
#include "db/current_connection.h"
#include "db/scripted_connection.h"
#include "foundation/app_context.h"
#include "foundation/text_helpers.h"
#include "foundation/window_commands.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/generic_list_form.h"
#include "sqlwindow/object_list_window.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/task_store.h"
#include "tasks/tasks_feature_qt.h"
#include "tasks/window_state.h"
#include "tests/dictionary/dictionary_rows.h"
#include "tests/task_window_fixture.h"
#include "tests/test_doubles.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QTableView>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

// These patterns match the statements the scripted server answers. DotMatchesEverythingOption lets
// .* run across the line breaks of multi-line statements.
const QRegularExpression kReferences(QStringLiteral("Select null as ObjID.*"), QRegularExpression::DotMatchesEverythingOption);
const QRegularExpression kObjectsLike(QStringLiteral("Select object_name,object_type.*"),
                                      QRegularExpression::DotMatchesEverythingOption);

// Three rows owned by HR, each with a null OBJID: the EMP_PKG body, the EMP_PKG spec and one
// trigger.
db::Recordset ReferenceRows() {
    return Rows({{"OBJID", db::Type::VarChar},
                 {"OBJECT_NAME", db::Type::VarChar},
                 {"OBJECT_TYPE", db::Type::VarChar},
                 {"OWNER", db::Type::VarChar},
                 {"STATUS", db::Type::VarChar}},
                {{QVariant(), "EMP_PKG", "PACKAGE BODY", "HR", "N/A"},
                 {QVariant(), "EMP_PKG", "PACKAGE", "HR", "N/A"},
                 {QVariant(), "AUDIT_EMP", "TRIGGER", "HR", "N/A"}});
}

// A window opened by the navigator: the verbs it was sent.
struct OpenedWindow : CommandWindow {
    // Each verb is stored with the command argument current when it arrives, joined by a space,
    // for example "Find EMP_PKG".
    QStringList verbs;
    void handleVerb(const QString& verb) override { verbs << verb + QLatin1Char(' ') + CommandArgument(); }
};

class ObjectListWindowTest : public TaskWindowTest {
protected:
    void install() override {
        tasks.install(App());
        sql.install(App());
        // The fake navigator records requests instead of acting on them. Asking it for object code
        // makes the test's window the target, so the verb that follows lands in that window's
        // list.
        App().navigator = &navigator;
        navigator.onShowObjectCode = [this](const QString&, const QString&, const QString&, int) {
            SetTargetWindow(&opened);
            return true;
        };
    }
    // The target is cleared before the base teardown, so no later command is sent to the member
    // window once the fixture is gone.
    void TearDown() override {
        SetTargetWindow(nullptr);
        TaskWindowTest::TearDown();
    }
    // Null when no sub-window is active or when the active one is not an object list.
    ObjListForm* activeList() const {
        QMdiSubWindow* sub = mdi->Area()->activeSubWindow();
        return sub ? qobject_cast<ObjListForm*>(sub->widget()) : nullptr;
    }
    // Every object list under the main window, including unloaded ones that have not yet been
    // destroyed.
    QList<ObjListForm*> lists() const { return mdi->findChildren<ObjListForm*>(); }

    TasksFeature tasks;
    SqlWindowFeature sql;
    FakeNavigator navigator;
    OpenedWindow opened;
};

TEST_F(ObjectListWindowTest, ReferencesAreGroupedAndADoubleClickOpensTheRowAndFindsItsName) {
    db::ScriptedConnection* server = connectScripted();
    server->answerQuery(kReferences, ReferenceRows());
    sql.referencedBy(QStringLiteral("employees"));
    settle();
    ObjListForm* list = activeList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("employees is referenced by..."));
    // Kind "O" is what lets a double-click ask for the object's code. A restored list lacks it,
    // and its activation then does nothing.
    EXPECT_EQ(list->listKind(), QStringLiteral("O"));
    // Rows are grouped by type and then by owner, and sorted by name inside each group.
    ASSERT_EQ(list->List->groupBy().size(), 2u);
    EXPECT_EQ(list->List->columnKey(list->List->groupBy()[0].column).toUpper(), QStringLiteral("OBJECT_TYPE"));
    EXPECT_EQ(list->List->columnKey(list->List->groupBy()[1].column).toUpper(), QStringLiteral("OWNER"));
    ASSERT_EQ(list->List->sortKeys().size(), 1u);
    EXPECT_EQ(list->List->columnKey(list->List->sortKeys()[0].column).toUpper(), QStringLiteral("OBJECT_NAME"));

    // The first data row of the grid (under its group rows).
    int row = 0;
    while (row < list->List->rowCount() && list->List->recordAt(row) < 0) ++row;
    // Group header rows have a negative record, so the loop above stops at the first real record.
    ASSERT_LT(row, list->List->rowCount());
    const qint64 record = list->List->recordAt(row);
    ASSERT_TRUE(list->List->setCurrentCell(row, 1));
    // Activating the row asks the navigator for the object's code and then sends Find with the
    // object's name to the window that opened.
    ListActivate(*list);
    // The expected name and type come from the record itself, because grouping and sorting decide
    // which object comes first.
    const QString name = list->rst()->valueAt(record, 1).toString();
    const QString type = list->rst()->valueAt(record, 2).toString();
    EXPECT_EQ(navigator.calls, QStringList{"code " + type + " HR." + name});
    EXPECT_EQ(opened.verbs, QStringList{"Find " + name});

    // The list's query goes to a SQL window, not run.
    navigator.calls.clear();
    // showQuery sends the list's own query, as recorded by TolmaQ, to Queries-1.txt in a SQL
    // window and does not run it.
    list->showQuery();
    EXPECT_EQ(navigator.calls, QStringList{"show Queries-1.txt " + list->TolmaQ.CurrentQuery()});
}

TEST_F(ObjectListWindowTest, ExtractAllCodeJoinsTheCreateTextsWithOneSeparatorLine) {
    db::ScriptedConnection* server = connectScripted();
    server->answerQuery(kObjectsLike, Rows({{"OBJECT_NAME", db::Type::VarChar},
                                            {"OBJECT_TYPE", db::Type::VarChar},
                                            {"OWNER", db::Type::VarChar},
                                            {"STATUS", db::Type::VarChar},
                                            {"OBJID", db::Type::Integer}},
                                           {{"EMP_PKG", "PACKAGE", "HR", "VALID", 1}, {"EMP_PKG", "PACKAGE", "SALES", "VALID", 2}}));
    // Every text lookup gets the same two source lines, so both extracted texts are built from
    // them.
    server->answerQuery(QRegularExpression(QStringLiteral("Select text from .*"), QRegularExpression::DotMatchesEverythingOption),
                        Rows({{"TEXT", db::Type::VarChar}}, {{"package emp_pkg is\n"}, {"end;\n"}}));
    sql.listObjectsLike(QStringLiteral("EMP_PKG"));
    settle();
    ObjListForm* list = activeList();
    ASSERT_NE(list, nullptr) << "two package specs: the list is shown";
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Objects like 'EMP_PKG%'"));
    navigator.calls.clear();
    // Extracting the code of both rows ends in a single show call carrying all the text.
    list->extractAllCode();
    ASSERT_EQ(navigator.calls.size(), 1);
    const QString shown = navigator.calls[0];
    ASSERT_TRUE(shown.startsWith(QStringLiteral("show SQL-Utils.txt ")));
    // 19 is the length of "show SQL-Utils.txt ". The rest is split at the separator line, which
    // has a CRLF on each side.
    const QStringList texts = shown.mid(19).split(kCrLf + kStatementSeparator + kCrLf);
    ASSERT_EQ(texts.size(), 2);
    // Each object's text begins with CREATE OR REPLACE, ahead of the source lines that were
    // fetched.
    for (const QString& text : texts) EXPECT_TRUE(text.startsWith(QStringLiteral("CREATE OR REPLACE"))) << text.toStdString();
}

TEST_F(ObjectListWindowTest, NoMatchClosesTheListAndTheTaskBringsBackRowsButNotTheKind) {
    db::ScriptedConnection* server = connectScripted();
    // No answer is scripted, so the search finds nothing.
    sql.listObjectsLike(QStringLiteral("NOTHING"));
    settle();
    // The list is either never left among the children or is already unloaded.
    EXPECT_TRUE(lists().isEmpty() || lists().front()->IsUnloaded());
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Object \"NOTHING\"\r\n not found."));

    server->answerQuery(kReferences, ReferenceRows());
    sql.referencedBy(QStringLiteral("employees"));
    settle();
    ASSERT_NE(activeList(), nullptr);
    // The list was opened last, so the tab count is also the number of its slot.
    const int tab = mdi->TabCount();

    ASSERT_TRUE(mdi->CloseTask());
    settle();
    const QString section = OpenWindowSection(tab);
    EXPECT_EQ(ReadTaskKey(section, QStringLiteral("Tipo")), kTipoObjListForm);
    EXPECT_EQ(ReadTaskKey(section, QStringLiteral("Caption")), QStringLiteral("employees is referenced by..."));
    // The rows are saved to a file named after the window's section.
    EXPECT_EQ(ReadTaskKey(section, QStringLiteral("Data")), section + QStringLiteral(".rst.dat"));

    openTask();
    auto* restored = qobject_cast<ObjListForm*>(mdi->TabChild(tab));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->windowTitle(), QStringLiteral("employees is referenced by..."));
    ASSERT_TRUE(restored->rst());
    // The three reference rows come back from that file.
    EXPECT_EQ(restored->rst()->recordCount(), 3);
    navigator.calls.clear();
    restored->List->setCurrentCell(restored->List->rowOfRecord(0), 1);
    ListActivate(*restored);
    // Without the kind, activating a row asks the navigator for nothing.
    EXPECT_TRUE(navigator.calls.isEmpty()) << "the kind is not restored";
}

// The chooser: Enter answers with the current row and hides it; Esc leaves it without an answer.
TEST_F(ObjectListWindowTest, TheChooserAnswersOnEnterAndNotOnEsc) {
    // One recordset is shared by the form built on each pass of the loop.
    const auto rows = std::make_shared<db::Recordset>(ReferenceRows());
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        SCOPED_TRACE(key);
        GenericListForm form;
        form.setRst(rows);
        form.show();
        // rowOfRecord finds record 2 (AUDIT_EMP) wherever the view shows it.
        ASSERT_TRUE(form.List->setCurrentCell(form.List->rowOfRecord(2), 1));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(form.List->view(), &press);
        EXPECT_FALSE(form.isVisible());
        // Both keys hide the form. Enter answers with record 2, while Esc leaves -1.
        EXPECT_EQ(form.chosenIndex(), key == Qt::Key_Return ? 2 : -1);
    }
    GenericListForm empty;
    empty.setRst(std::make_shared<db::Recordset>(Rows({{"OBJECT_NAME", db::Type::VarChar}}, {})));
    // Activating an empty list must not produce an answer.
    empty.activate();
    EXPECT_FALSE(empty.answered()) << "an empty list gives no answer";
}

}  // namespace
