// The all-objects window offscreen in an open task: the list query its filters send to the
// scripted server, the demo SQLite database listed and its rows opened in the real source and
// SQL windows, the row commands, and the list kept in the task.
#include "browser/all_objects_window.h"
#include "browser/browser_feature_qt.h"
#include "connect/connection_open.h"
#include "connect/demo_database.h"
#include "db/current_connection.h"
#include "db/recordset.h"
#include "db/scramble.h"
#include "db/scripted_connection.h"
#include "dictionary/object_identity.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "grid/result_grid_widget.h"
#include "sourcewindow/source_feature_qt.h"
#include "sourcewindow/source_window.h"
#include "sqlwindow/sql_window.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/task_store.h"
#include "tasks/tasks_feature_qt.h"
#include "tasks/window_state.h"
#include "tests/task_window_fixture.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QTableView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Builds an in-memory recordset in which every field is a VarChar of 4000. Each row is added,
// filled by position and updated, and all changes are accepted at the end so the set starts
// unmodified. A row shorter than the field list gets no value from the row for its trailing
// fields, which lets callers leave out Enabled, Comments and the rest.
db::Recordset Rows(const QStringList& fields, const QList<QVariantList>& rows) {
    db::Recordset rs;
    for (const QString& field : fields) rs.appendField(field, db::Type::VarChar, 4000);
    for (const QVariantList& row : rows) {
        rs.addNew();
        for (int i = 0; i < row.size(); ++i) rs.setValue(i, row[i]);
        rs.update();
    }
    rs.acceptChanges();
    return rs;
}

// The list as the views form answers it.
db::Recordset ObjectRows(const QList<QVariantList>& rows) {
    // Callers give values by position in this order: the fifth value is status, the eighth
    // TriggerType and the ninth ObjID.
    return Rows({QStringLiteral("Selected"), QStringLiteral("object_name"), QStringLiteral("object_type"), QStringLiteral("owner"),
                 QStringLiteral("status"), QStringLiteral("Enabled"), QStringLiteral("Comments"), QStringLiteral("TriggerType"),
                 QStringLiteral("ObjID")},
                rows);
}

// The program's navigator: code to the source window, data to the SQL window; the windows
// this build lacks answer "not available". Every call is recorded.
class TestNavigator : public Navigator {
public:
    // The three feature references must outlive the navigator; the fixture declares the features
    // before it.
    TestNavigator(SqlWindowFeature& sql, SourceWindowFeature& source, BrowserFeature& browser)
        : sql_(sql), source_(source), browser_(browser) {}
    // Each entry is a verb followed by its arguments, for example "code VIEW .VEN_PEDI_V1", where
    // an empty owner leaves the name right after the dot. openSqlWindow, openAllObjects and the
    // unavailable calls other than describe and references record nothing.
    QStringList calls;
    void openSqlWindow(const QString& f) override { sql_.openSqlWindow(f); }
    void showInSqlWindow(const QString& f, const QString& text, bool run, bool colour) override {
        calls << QStringLiteral("show ") + f;
        sql_.showInSqlWindow(f, text, run, colour);
    }
    void appendToSqlWindow(const QString& f, const QString& text) override {
        calls << QStringLiteral("append ") + f + QLatin1Char(' ') + text;
        sql_.appendToSqlWindow(f, text);
    }
    void viewTableData(const QString& name, const QString& owner) override {
        calls << QStringLiteral("data ") + owner + QLatin1Char('.') + name;
        sql_.viewTableData(name, owner);
    }
    void showActivity() override {}
    void openAllObjects(const QString& f) override { browser_.openAllObjects(f); }
    bool openFileWindow(const QString&) override { return false; }
    // The call is recorded first, then forwarded; the source window's result is returned
    // unchanged.
    bool showObjectCode(const QString& type, const QString& owner, const QString& name, int line) override {
        calls << QStringLiteral("code ") + type + QLatin1Char(' ') + owner + QLatin1Char('.') + name;
        return source_.showObjectCode(type, owner, name, line);
    }
    void newStoredCode(const QString&) override {}
    void describeTable(const QString& name, const QString& owner) override {
        // The call is recorded before the feature is reported unavailable, so a test can see where
        // the row was routed even though only a box follows.
        calls << QStringLiteral("describe ") + owner + QLatin1Char('.') + name;
        RaiseFeatureUnavailable(QStringLiteral("The table window"));
    }
    std::optional<QString> tableCreateDDL(const QString&, const QString&) override {
        RaiseFeatureUnavailable(QStringLiteral("The table window"));
    }
    void referencedBy(const QString& name, const QString& = QString()) override {
        calls << QStringLiteral("references ") + name;
        RaiseFeatureUnavailable(QStringLiteral("The references list"));
    }
    void listObjectsLike(const QString&) override { RaiseFeatureUnavailable(QStringLiteral("The object search")); }
    void viewCode(const QString&, const QString&) override { RaiseFeatureUnavailable(QStringLiteral("The object lists")); }
    void viewCodeAskedBy(const QString&, const QString&, CommandWindow&, std::function<bool()>,
                         std::function<void(const QString&)>) override {
        RaiseFeatureUnavailable(QStringLiteral("The object lists"));
    }
    void columnOf(const QString&) override { RaiseFeatureUnavailable(QStringLiteral("The object lists")); }
    void describeTableAskedBy(const QString& name, CommandWindow&, std::function<bool()>, std::function<void(const QString&)>) override {
        // The asked-by variant forwards with an empty owner, so it is recorded as "describe
        // .name".
        describeTable(name, QString());
    }
    void showSqlOptions() override {}

private:
    SqlWindowFeature& sql_;
    SourceWindowFeature& source_;
    BrowserFeature& browser_;
};

class AllObjectsTest : public TaskWindowTest {
protected:
    // Each feature installs itself into the shared App() context. The navigator pointer is set
    // last so that row commands go through TestNavigator.
    void install() override {
        tasks.install(App());
        sql.install(App());
        source.install(App());
        browser.install(App());
        App().navigator = &navigator;
    }

    // Opens the window by file name, AllObj-0.txt by default. Asking again for a name that is
    // already open returns the same window.
    AllObjects& window(const QString& file = QStringLiteral("AllObj-0.txt")) { return OpenAllObjectsWindow(file); }

    // The grid row showing an object; -1 when none does.
    static int rowOf(AllObjects& w, const QString& name) {
        const int column = w.List->columnIndex(QStringLiteral("object_name"));
        // Only Record rows are searched, so group rows are skipped, and names are compared without
        // regard to case.
        for (int row = 0; row < w.List->rowCount(); ++row)
            if (w.List->rowKind(row) == GridRowKind::Record && w.List->cellText(row, column).compare(name, Qt::CaseInsensitive) == 0)
                return row;
        return -1;
    }
    static void select(AllObjects& w, const QString& name) {
        const int row = rowOf(w, name);
        ASSERT_GE(row, 0) << qPrintable(name);
        ASSERT_TRUE(w.List->setCurrentCell(row, w.List->columnIndex(QStringLiteral("object_name"))));
    }
    // Returns the object names of record rows in grid order, so tests can compare both the
    // contents and the order of the list.
    static QStringList names(AllObjects& w) {
        QStringList list;
        const int column = w.List->columnIndex(QStringLiteral("object_name"));
        for (int row = 0; row < w.List->rowCount(); ++row)
            if (w.List->rowKind(row) == GridRowKind::Record) list << w.List->cellText(row, column);
        return list;
    }

    TasksFeature tasks;
    SqlWindowFeature sql;
    SourceWindowFeature source;
    BrowserFeature browser;
    // Declared after the three features it refers to, so they are constructed before it and
    // destroyed after it.
    TestNavigator navigator{sql, source, browser};
};

TEST_F(AllObjectsTest, FiltersSendTheirListQuery) {
    db::ScriptedConnection* server = connectScripted();
    AllObjects& w = window();
    // Each case sets some filters, names a fragment the sent statement must contain, and says
    // whether the statement reaches the synonym table.
    struct Case {
        const char* what;
        std::function<void(AllObjects&)> set;
        QString expectedPart;
        bool synonyms;
    };
    const std::vector<Case> cases = {
        {"names", [](AllObjects& a) { a.ProcName->setCurrentText(QStringLiteral("emp;dept")); },
         QStringLiteral("(object_name like '%EMP%' or object_name like '%DEPT%')"), false},
        {"today", [](AllObjects& a) { a.OptDias[0]->click(); }, QStringLiteral("(LAST_DDL_TIME>trunc(sysdate))"), false},
        {"invalid with synonyms ticked",
         [](AllObjects& a) {
             a.ProcName->setCurrentText(QStringLiteral("x"));
             a.SynonymsCheck->setChecked(true);
             a.Valid[1]->setChecked(true);
         },
         QStringLiteral("(A.STATUS = 'INVALID')"), false},
        {"both with synonyms",
         [](AllObjects& a) {
             a.ProcName->setCurrentText(QStringLiteral("x"));
             a.SynonymsCheck->setChecked(true);
         },
         QStringLiteral("\r\n UNION ALL\r\n select Owner Selected, SYNONYM_NAME object_name"), true},
    };
    // Each round starts from default filters and an empty call log. The "today" case is not run by
    // hand, because clicking the date option runs the list itself.
    for (const Case& c : cases) {
        ObjectListFilters defaults;
        w.SetFilters(defaults);
        server->clearCalls();
        c.set(w);
        if (c.what != std::string("today")) w.RunQuery();
        ASSERT_FALSE(server->statements().isEmpty()) << c.what;
        const QString sent = server->statements().last();
        ObjectListFilters expected = w.Filters();
        // The sent text must equal what ObjectListQuery builds from the window's own filters for
        // the Views form and the DBA prefix, so the window adds nothing of its own.
        EXPECT_EQ(sent, ObjectListQuery(expected, ObjectListForm::Views, QStringLiteral("DBA"), true)) << c.what;
        EXPECT_TRUE(sent.contains(c.expectedPart)) << c.what << "\n" << qPrintable(sent);
        EXPECT_EQ(sent.contains(QStringLiteral("SYNONYM")), c.synonyms) << c.what;
        // The default type filter of package bodies, tables and views stays in every statement.
        EXPECT_TRUE(sent.contains(QStringLiteral("object_type = 'PACKAGE BODY' or object_type = 'TABLE' or object_type = 'VIEW'")));
    }
    // "Hoy" emptied the name filter and ran at once.
    w.SetFilters(ObjectListFilters{});
    w.ProcName->setCurrentText(QStringLiteral("emp"));
    w.OptDias[0]->click();
    EXPECT_EQ(w.ProcName->currentText(), QString());

    // Only synonyms ticked: the synonym part alone.
    ObjectListFilters only;
    only.types.fill(false);
    only.synonyms = true;
    // "emp*" ends up as '%EMP%%': the text is upper-cased, wrapped in %, and its '*' turned into
    // another %.
    only.names = QStringLiteral("emp*");
    w.SetFilters(only);
    // With every type off, both group boxes show unchecked.
    EXPECT_EQ(w.ProgCH->checkState(), Qt::Unchecked);
    EXPECT_EQ(w.TableCH->checkState(), Qt::Unchecked);
    server->clearCalls();
    w.RunQuery();
    EXPECT_EQ(server->statements(), QStringList{ObjectListQuery(w.Filters(), ObjectListForm::Views, QStringLiteral("DBA"), true)});
    EXPECT_TRUE(server->statements().value(0).startsWith(QStringLiteral("select Owner Selected, SYNONYM_NAME")));
    EXPECT_TRUE(server->statements().value(0).endsWith(QStringLiteral("where (SYNONYM_NAME like '%EMP%%')")));

    // With the sys.obj$ option the base tables are read.
    CurrentDictionaryOptions().useSysObj = true;
    w.SetFilters(ObjectListFilters{});
    w.ProcName->setCurrentText(QStringLiteral("p"));
    server->clearCalls();
    w.RunQuery();
    EXPECT_TRUE(server->statements().value(0).startsWith(QStringLiteral("select u.name Selected, o.name object_name")));
    EXPECT_TRUE(server->statements().value(0).contains(QStringLiteral("(o.Type#  = 11 or o.Type#  = 2 or o.Type#  = 4)")));
}

TEST_F(AllObjectsTest, NoNameFilterAsksFirstAndErrorsKeepTheRows) {
    db::ScriptedConnection* server = connectScripted();
    // Any statement that mentions DBA_objects gets a single EMP row back.
    server->answerQuery(QRegularExpression(QStringLiteral(".*DBA_objects.*"), QRegularExpression::DotMatchesEverythingOption),
                        ObjectRows({{QString(), QStringLiteral("EMP"), QStringLiteral("TABLE"), QStringLiteral("HR"), QStringLiteral("VALID")}}));
    AllObjects& w = window();
    // The queued No answers the question about the missing name filter, so the list stops before
    // anything is sent.
    dialogs.answers.push_back(MsgAnswer::No);
    w.RunQuery();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Sin filtro por nombre. \u00BFEsta seguro?"));
    EXPECT_TRUE(server->statements().isEmpty());
    dialogs.answers.push_back(MsgAnswer::Yes);
    // After Yes the list runs, shows the count of 1, and records the server it came from.
    w.RunQuery();
    EXPECT_EQ(w.LbCant->text(), QStringLiteral("1 objects"));
    EXPECT_EQ(w.FromServer(), QStringLiteral("ORCL"));

    w.ProcName->setCurrentText(QStringLiteral("emp"));
    // The error is scripted for the exact statement the current filters produce. Its box is titled
    // with the error's source, and the earlier rows and count stay in place.
    server->answerError(ObjectListQuery(w.Filters(), ObjectListForm::Views, QStringLiteral("DBA"), true),
                        QStringLiteral("ORA-00942: table or view does not exist"), -1, QStringLiteral("Oracle"));
    w.RunQuery();
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Oracle"));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("ORA-00942")));
    EXPECT_EQ(w.LbCant->text(), QStringLiteral("1 objects"));
    EXPECT_EQ(names(w), QStringList{QStringLiteral("EMP")});
}

TEST_F(AllObjectsTest, SetRstMarksGroupsAndShowsTriggerTypes) {
    AllObjects& w = window();
    // A null recordset throws instead of clearing the list.
    EXPECT_THROW(w.SetRst(nullptr), std::exception);
    w.SetRst(std::make_shared<db::Recordset>(ObjectRows({
        {QStringLiteral("HR"), QStringLiteral("ZED"), QStringLiteral("VIEW"), QStringLiteral("HR"), QStringLiteral("VALID")},
        {QStringLiteral("HR"), QStringLiteral("T1"), QStringLiteral("TRIGGER"), QStringLiteral("HR"), QStringLiteral("VALID"),
         QStringLiteral("ENABLED"), QString(), QStringLiteral("INSERT BEFORE EACH ROW")},
        {QStringLiteral("HR"), QStringLiteral("B"), QStringLiteral("VIEW"), QStringLiteral("HR"), QStringLiteral("VALID")},
    })));
    // Three rows are given: two views and one trigger. Here the grid groups them by type and sorts
    // the names within each group, so T1 comes before B and ZED. The mark column is captioned "x"
    // and holds " " when a row is unmarked. TriggerType is hidden, and a trigger's value for it is
    // shown in Comments instead.
    EXPECT_EQ(w.LbCant->text(), QStringLiteral("3 objects"));
    const int mark = w.List->columnIndex(QStringLiteral("Selected"));
    EXPECT_EQ(w.List->columnCaption(mark), QStringLiteral("x"));
    EXPECT_EQ(w.List->columnCaption(w.List->columnIndex(QStringLiteral("object_name"))), QStringLiteral("object_name"));
    EXPECT_FALSE(w.List->isColumnVisible(w.List->columnIndex(QStringLiteral("TriggerType"))));
    EXPECT_EQ(names(w), (QStringList{QStringLiteral("T1"), QStringLiteral("B"), QStringLiteral("ZED")}));
    const int trigger = rowOf(w, QStringLiteral("T1"));
    EXPECT_EQ(w.List->cellText(trigger, mark), QStringLiteral(" "));
    EXPECT_EQ(w.List->cellText(trigger, w.List->columnIndex(QStringLiteral("Comments"))), QStringLiteral("INSERT BEFORE EACH ROW"));
    // A left click on the mark, or just past it, toggles it; one further right does not.
    const QTableView* view = w.List->view();
    // click maps a point on the trigger's row from viewport coordinates into List coordinates. It
    // then emits clicked with the hit-test result, as a real left click would.
    const auto click = [&](int x) {
        const QPoint inViewport(x, view->rowViewportPosition(trigger) + 2);
        const QPoint pos = view->viewport()->mapTo(w.List, inViewport);
        emit w.List->clicked(w.List->HitTest(pos), Qt::LeftButton);
    };
    const int markLeft = view->columnViewportPosition(mark);
    // A click 2 px inside the mark toggles it on, 5 px past its right edge toggles it off again,
    // and 40 px past leaves it alone.
    click(markLeft + 2);
    EXPECT_EQ(w.List->cellText(trigger, mark), QStringLiteral("x"));
    click(markLeft + w.List->columnWidth(mark) + 5);
    EXPECT_EQ(w.List->cellText(trigger, mark), QStringLiteral(" "));
    click(markLeft + w.List->columnWidth(mark) + 40);
    EXPECT_EQ(w.List->cellText(trigger, mark), QStringLiteral(" "));
}

TEST_F(AllObjectsTest, DemoDatabaseListedAndOpened) {
    connectDemo();
    AllObjects& w = window();
    w.RunQuery();  // SQLite: no question without a name filter
    EXPECT_TRUE(dialogs.shown.empty() || !dialogs.last().text.startsWith(QStringLiteral("Sin filtro")));
    const QStringList listed = names(w);
    // The demo database is expected to list tables, a second table, a view and an index among its
    // objects.
    for (const char* name : {"GEN_PAIS_01", "VEN_CLIE_01", "VEN_PEDI_02", "VEN_PEDI_V1", "VEN_PEDI_01_IX1"})
        EXPECT_TRUE(listed.contains(QString::fromLatin1(name))) << name;

    // The text "pedi_v" narrows the list to the one view.
    w.ProcName->setCurrentText(QStringLiteral("pedi_v"));
    w.RunQuery();
    EXPECT_EQ(names(w), QStringList{QStringLiteral("VEN_PEDI_V1")});

    // A view row opens its code in a source window.
    select(w, QStringLiteral("VEN_PEDI_V1"));
    w.OpenRow();
    settle();
    // The demo rows have no owner, so the recorded call has nothing before the dot.
    EXPECT_EQ(navigator.calls.value(0), QStringLiteral("code VIEW .VEN_PEDI_V1"));
    auto* code = qobject_cast<TextForm*>(TargetWindow() ? TargetWindow()->commandObject() : nullptr);
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->Text().contains(QStringLiteral("VEN_PEDI_01"), Qt::CaseInsensitive)) << qPrintable(code->Text());

    // Its data in the SQL window, fifty rows.
    select(w, QStringLiteral("VEN_PEDI_V1"));
    // Mode 3 opens the row's data in the SQL window Queries-1.txt, with a query limited to 50
    // rows.
    w.OpenRowMode(3);
    settle();
    EXPECT_EQ(navigator.calls.last(), QStringLiteral("data .VEN_PEDI_V1"));
    auto* data = qobject_cast<DataForm*>(WindowAnsweringId(QStringLiteral("Queries-1.txt"))->commandObject());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->Editor()->buffer().text().contains(QStringLiteral("LIMIT 50"), Qt::CaseInsensitive));
    data->WaitForFetch();  // the connection serves one statement at a time

    // A table describes in the table window, which this build lacks.
    w.ProcName->setCurrentText(QStringLiteral("GEN_PAIS"));
    w.RunQuery();
    select(w, QStringLiteral("GEN_PAIS_01"));
    // The dialog log is cleared so that the last box is the one raised by the describe call.
    dialogs.shown.clear();
    w.OpenRow();
    EXPECT_EQ(navigator.calls.last(), QStringLiteral("describe .GEN_PAIS_01"));
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.last().text.endsWith(QStringLiteral("The table window is not available")));
}

TEST_F(AllObjectsTest, DropAsksForEachMarkedRowAndRunsAgain) {
    connectDemo();
    // Dropping must be enabled in the dictionary options for DropMarked to reach its questions.
    CurrentDictionaryOptions().dropEnabled = true;
    AllObjects& w = window();
    w.ProcName->setCurrentText(QStringLiteral("VEN_PEDI"));
    w.RunQuery();
    const QStringList before = names(w);
    for (const char* name : {"VEN_PEDI_V1", "VEN_PEDI_02", "VEN_PEDI_01_IX1"}) w.ToggleMark(rowOf(w, QString::fromLatin1(name)));
    dialogs.shown.clear();
    // Three No answers: one question is asked per marked row, and nothing is dropped or reread.
    dialogs.answers = {MsgAnswer::No, MsgAnswer::No, MsgAnswer::No};
    w.DropMarked();
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(names(w), before);

    dialogs.shown.clear();
    // Only the first object asked about is dropped.
    dialogs.answers = {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::No};
    w.DropMarked();
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Drop "))) << qPrintable(dialogs.shown[0].text);
    // The first asked was dropped and the list read again, without marks.
    EXPECT_EQ(names(w).size(), before.size() - 1);
    const int mark = w.List->columnIndex(QStringLiteral("Selected"));
    for (int row = 0; row < w.List->rowCount(); ++row)
        if (w.List->rowKind(row) == GridRowKind::Record) {
            EXPECT_EQ(w.List->cellText(row, mark), QStringLiteral(" "));
        }

    // No mark: the current row is the one.
    select(w, names(w).first());
    dialogs.shown.clear();
    dialogs.answers = {MsgAnswer::No};
    w.DropMarked();
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(AllObjectsTest, RowCommandsOnTheScriptedServer) {
    db::ScriptedConnection* server = connectScripted();
    AllObjects& w = window();
    // The rows are a package body marked INVALID, an enabled trigger, and a table whose Comments
    // cell is "staff".
    w.SetRst(std::make_shared<db::Recordset>(ObjectRows({
        {QString(), QStringLiteral("PK"), QStringLiteral("PACKAGE BODY"), QStringLiteral("HR"), QStringLiteral("INVALID")},
        {QString(), QStringLiteral("TRG"), QStringLiteral("TRIGGER"), QStringLiteral("HR"), QStringLiteral("VALID"), QStringLiteral("ENABLED")},
        {QString(), QStringLiteral("EMP"), QStringLiteral("TABLE"), QStringLiteral("HR"), QStringLiteral("VALID"), QString(),
         QStringLiteral("staff")},
    })));
    select(w, QStringLiteral("PK"));
    // For a package body the statement compiles the body. The row's status cell becomes
    // "Compiled." without the list being read again.
    w.Compile();
    EXPECT_EQ(server->statements().last(), QStringLiteral("ALTER PACKAGE HR.PK COMPILE BODY"));
    EXPECT_EQ(w.List->cellText(rowOf(w, QStringLiteral("PK")), w.List->columnIndex(QStringLiteral("status"))), QStringLiteral("Compiled."));

    select(w, QStringLiteral("TRG"));
    // Disabling sends ALTER TRIGGER ... DISABLE and updates the row's Enabled cell in place.
    w.SetTriggerEnabled(false);
    EXPECT_EQ(server->statements().last(), QStringLiteral("ALTER TRIGGER HR.TRG DISABLE"));
    EXPECT_EQ(w.List->cellText(rowOf(w, QStringLiteral("TRG")), w.List->columnIndex(QStringLiteral("Enabled"))), QStringLiteral("Disabled"));

    // Other types are refused without a statement.
    select(w, QStringLiteral("EMP"));
    server->clearCalls();
    w.Compile();
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Can't compile a TABLE"))) << qPrintable(dialogs.last().text);
    w.SetTriggerEnabled(true);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Can't Enable a TABLE")));
    // The refused types sent nothing to the server.
    EXPECT_TRUE(server->statements().isEmpty());

    // The synonym (a table's named by its first 11 characters) and the comment go to every
    // synchronized server; only the synonym asks first.
    FakeSynchronizedServers servers;
    // FakeSynchronizedServers records "ask" for statements run after a question and "run" for
    // those run directly. The pointer is cleared once the calls are checked.
    App().synchronizedServers = &servers;
    w.CreatePublicSynonym();
    // The queued input text " the staff " is trimmed before it goes into the statement and into
    // the Comments cell.
    dialogs.texts.push_back(QStringLiteral(" the staff "));
    dialogs.shown.clear();
    w.EditComment();
    // The only box shown is the comment's input, titled for all synchronized servers and using the
    // statement's head as its prompt.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("All Sincronized Servers"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("COMMENT ON TABLE HR.EMP"));
    EXPECT_EQ(servers.calls, (QStringList{QStringLiteral("ask CREATE PUBLIC SYNONYM EMP for HR.EMP"),
                                          QStringLiteral("run COMMENT ON TABLE HR.EMP is 'the staff'")}));
    EXPECT_EQ(w.List->cellText(rowOf(w, QStringLiteral("EMP")), w.List->columnIndex(QStringLiteral("Comments"))),
              QStringLiteral("the staff"));
    App().synchronizedServers = nullptr;

    // The references list answers "not available" too.
    w.ReferencedBy();
    // The references call is recorded before the feature is reported unavailable.
    EXPECT_EQ(navigator.calls.last(), QStringLiteral("references EMP"));

    // Query... hands the list query, without the mark column and formatted, to a SQL window;
    // asked again, it is found there and not appended twice.
    w.ProcName->setCurrentText(QStringLiteral("emp"));
    w.ShowQuery();
    EXPECT_EQ(navigator.calls.last(), QStringLiteral("show Queries-1.txt"));
    auto* data = qobject_cast<DataForm*>(WindowAnsweringId(QStringLiteral("Queries-1.txt"))->commandObject());
    ASSERT_NE(data, nullptr);
    const QString shown = data->Editor()->buffer().text();
    // The shown text is laid out with CRLF and tabs and starts at object_name, leaving out the
    // Selected column.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Select\r\n\t A.object_name\r\n\t, A.object_type\r\n"))) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("\r\nfrom\r\n\tDBA_objects A\r\n\t,DBA_TAB_comments C")));
    EXPECT_TRUE(shown.contains(QStringLiteral("object_name like '%EMP%'")));
    w.ShowQuery();
    // The second request finds the query already in the window and leaves the buffer unchanged.
    EXPECT_EQ(data->Editor()->buffer().text(), shown);
}

TEST_F(AllObjectsTest, CodeCreateForAllAsksPastTenRows) {
    db::ScriptedConnection* server = connectScripted();
    // The first RunQuery records the server the list came from. SetRst then replaces the rows with
    // eleven procedures.
    server->answerQuery(QRegularExpression(QStringLiteral("(?s).*DBA_objects.*")),
                        ObjectRows({{QString(), QStringLiteral("S0"), QStringLiteral("SEQUENCE"), QStringLiteral("HR")}}));
    AllObjects& w = window();
    w.ProcName->setCurrentText(QStringLiteral("s"));
    w.RunQuery();
    QList<QVariantList> many;
    for (int i = 0; i < 11; ++i) many.append({QString(), QStringLiteral("P%1").arg(i), QStringLiteral("PROCEDURE"), QStringLiteral("HR")});
    w.SetRst(std::make_shared<db::Recordset>(ObjectRows(many)));
    // Eleven rows are more than ten, so a question titled "Export All" comes first, and Cancel
    // stops the export.
    dialogs.answers.push_back(MsgAnswer::Cancel);
    w.CodeCreateForAll();
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Export All"));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Get DML for 11 objects?"));
    EXPECT_FALSE(navigator.calls.contains(QStringLiteral("show Extract All")));
    dialogs.answers.push_back(MsgAnswer::Ok);
    server->clearCalls();
    // After Ok, the extract window is shown and one source request is sent per row, eleven in all.
    w.CodeCreateForAll();
    EXPECT_EQ(navigator.calls.last(), QStringLiteral("show Extract All"));
    // Every row's source was asked for.
    QStringList asked;
    for (const QString& sql : server->statements())
        if (sql.contains(QStringLiteral("_source"), Qt::CaseInsensitive)) asked << sql;
    EXPECT_EQ(asked.size(), 11) << qPrintable(server->statements().join(QStringLiteral("\n---\n")));
}

// Code CREATE for all lets events run between objects: what the user does meanwhile changes
// neither what is exported nor how often, and closing the window stops it.
TEST_F(AllObjectsTest, CodeCreateForAllExportsTheListItStartedWith) {
    db::ScriptedConnection* server = connectScripted();
    // A refresh during the export lists another object.
    server->answerQuery(QRegularExpression(QStringLiteral("(?s).*DBA_objects.*")),
                        ObjectRows({{QString(), QStringLiteral("OTHER"), QStringLiteral("PROCEDURE"), QStringLiteral("HR")}}));
    // Every source request gets one procedure text back, so each export step has something to
    // extract.
    server->answerQuery(QRegularExpression(QStringLiteral("(?s)Select text from DBA_source.*")),
                        Rows({QStringLiteral("text")}, {{QStringLiteral("PROCEDURE p IS BEGIN NULL; END;")}}));
    QList<QVariantList> three;
    for (int i = 0; i < 3; ++i) three.append({QString(), QStringLiteral("P%1").arg(i), QStringLiteral("PROCEDURE"), QStringLiteral("HR")});
    const QStringList all = {QStringLiteral("P0"), QStringLiteral("P1"), QStringLiteral("P2")};
    // meanwhile is what the user does during the export. exported lists the names whose source
    // must be requested, and shown is how many times the extract window must be shown.
    struct Case {
        const char* what;
        std::function<void(AllObjects&)> meanwhile;
        QStringList exported;
        qsizetype shown;
    };
    const std::vector<Case> cases = {
        {"F9", [](AllObjects& w) { w.Refresh(); }, all, 1},
        {"the command again", [](AllObjects& w) { w.CodeCreateForAll(); }, all, 1},
        {"closing the window",
         [](AllObjects& w) {
             w.SubWindow()->close();
             settle();
         },
         {}, 0},
    };
    // Each case opens a new window (AllObj-2, -3 and -4), so a window closed in one case is not
    // reused in the next.
    int file = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AllObjects& w = window(QStringLiteral("AllObj-%1.txt").arg(file++));
        w.ProcName->setCurrentText(QStringLiteral("p"));
        w.SetRst(std::make_shared<db::Recordset>(ObjectRows(three)));
        navigator.calls.clear();
        server->clearCalls();
        dialogs.shown.clear();
        // The QPointer lets the timer skip its action when the window has already been destroyed.
        const QPointer<AllObjects> alive(&w);
        // The zero-delay timer fires only when the event loop runs, which happens while
        // CodeCreateForAll lets events through between objects.
        QTimer::singleShot(0, qApp, [&c, alive] {
            if (alive) c.meanwhile(*alive);
        });
        w.CodeCreateForAll();
        settle();
        QStringList exported;
        for (const QString& sql : server->statements())
            if (sql.contains(QStringLiteral("_source"))) exported << sql.section(QLatin1Char('\''), 1, 1);
        EXPECT_EQ(exported, c.exported);
        EXPECT_EQ(navigator.calls.count(QStringLiteral("show Extract All")), c.shown);
        EXPECT_TRUE(dialogs.shown.empty()) << qPrintable(dialogs.last().text);
    }
}

TEST_F(AllObjectsTest, SynonymsAloneWithInvalidOrADateSendNothing) {
    db::ScriptedConnection* server = connectScripted();
    server->answerQuery(QRegularExpression(QStringLiteral("(?s).*DBA_SYNONYMS.*")),
                        ObjectRows({{QString(), QStringLiteral("EMP"), QStringLiteral("SYNONYM"), QStringLiteral("PUBLIC")}}));
    AllObjects& w = window();
    ObjectListFilters only;
    only.types.fill(false);
    only.synonyms = true;
    only.names = QStringLiteral("emp");
    // Only synonyms are listed, and the first run finds EMP as a public synonym.
    w.SetFilters(only);
    w.RunQuery();
    ASSERT_EQ(names(w), QStringList{QStringLiteral("EMP")});
    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"Invalid, then F9",
         [&] {
             w.Valid[1]->setChecked(true);
             w.Refresh();
         }},
        {"Invalid, Query...", [&] { w.ShowQuery(); }},
        // Choosing a date runs the list at once.
        {"Hoy", [&] {
             w.Valid[2]->setChecked(true);
             w.OptDias[0]->click();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->clearCalls();
        navigator.calls.clear();
        dialogs.shown.clear();
        c.run();
        // Nothing may be sent to the server or to the navigator, and only the information box is
        // shown.
        EXPECT_TRUE(server->statements().isEmpty()) << qPrintable(server->statements().join(QStringLiteral("\n---\n")));
        EXPECT_TRUE(navigator.calls.isEmpty()) << qPrintable(navigator.calls.join(QLatin1Char('\n')));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.last().text, NothingToListText());
        EXPECT_EQ(dialogs.last().icon, MsgIcon::Information);
        EXPECT_EQ(names(w), QStringList{QStringLiteral("EMP")}) << "the last list stays";
    }
}

TEST_F(AllObjectsTest, ListFromAnotherServerIsLookedUpAgain) {
    // connectScripted names this server PROD; the row it returns carries ObjID 10.
    db::ScriptedConnection* first = connectScripted(QStringLiteral("PROD"));
    first->answerQuery(QRegularExpression(QStringLiteral(".*DBA_objects.*"), QRegularExpression::DotMatchesEverythingOption),
                       ObjectRows({{QString(), QStringLiteral("P1"), QStringLiteral("PROCEDURE"), QStringLiteral("HR"), QStringLiteral("VALID"),
                                    QString(), QString(), QString(), QStringLiteral("10")}}));
    AllObjects& w = window();
    w.ProcName->setCurrentText(QStringLiteral("p1"));
    w.RunQuery();
    // After switching to TEST, OpenRow first looks the row up by owner, name and type with
    // ObjectLookupQuery. When that lookup gets no answer, a box names both servers and nothing is
    // opened.
    db::ScriptedConnection* second = connectScripted(QStringLiteral("TEST"));
    select(w, QStringLiteral("P1"));
    w.OpenRow();
    EXPECT_EQ(second->statements().value(0), ObjectLookupQuery(QStringLiteral("HR"), QStringLiteral("P1"), QStringLiteral("PROCEDURE")));
    EXPECT_EQ(dialogs.last().text, ObjectNotFoundText(QStringLiteral("PROD"), QStringLiteral("TEST")));
    EXPECT_TRUE(navigator.calls.isEmpty());

    second->answerQuery(ObjectLookupQuery(QStringLiteral("HR"), QStringLiteral("P1"), QStringLiteral("PROCEDURE")),
                        Rows({QStringLiteral("ObjID"), QStringLiteral("status")}, {{QStringLiteral("77"), QStringLiteral("INVALID")}}));
    // Once the lookup answers, the row's ObjID cell takes the new value 77, and the code opens.
    w.OpenRow();
    EXPECT_EQ(w.List->cellText(rowOf(w, QStringLiteral("P1")), w.List->columnIndex(QStringLiteral("ObjID"))), QStringLiteral("77"));
    EXPECT_EQ(navigator.calls.value(0), QStringLiteral("code PROCEDURE HR.P1"));

    // Code CREATE for all refuses a list of another server.
    w.CodeCreateForAll();
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Esta conecatado a otro servidor. Refresque la lista")));
}

// After a switch to another SQLite database the row is looked up in that database's own
// catalogue, not with Oracle's dictionary query.
TEST_F(AllObjectsTest, ListFromAnotherSqliteDatabaseIsLookedUpInItsCatalogue) {
    connectDemo();
    AllObjects& w = window();
    w.ProcName->setCurrentText(QStringLiteral("VEN_PEDI_"));
    w.RunQuery();
    ASSERT_TRUE(names(w).contains(QStringLiteral("VEN_PEDI_V1")));
    // Keeps the demo server's name from before the switch, for the expected not-found text.
    const QString first = CurrentConnection().server;

    const QString other = dataPath(QStringLiteral("other.db3"));
    QString why;
    // A second database file is built in the same way as the demo.
    ASSERT_TRUE(CreateDemoDatabase(other, &why)) << qPrintable(why);
    ASSERT_TRUE(ConnectByDescriptor(QStringLiteral("SQLITE;") + DemoServerText(other) + QStringLiteral(";demo;") +
                                    Scramble(QStringLiteral("demo"))));
    // The view is dropped from the new database so that looking it up there finds nothing.
    ASSERT_TRUE(CurrentConnection().connection->execute(QStringLiteral("drop view VEN_PEDI_V1")));
    // Every local file shows as "SQLITE:": this one is told apart as another server would be.
    CurrentConnection().server = QStringLiteral("SQLITE:other");

    dialogs.shown.clear();
    select(w, QStringLiteral("VEN_PEDI_V1"));
    w.OpenRow();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().text, ObjectNotFoundText(first, CurrentConnection().server));
    EXPECT_TRUE(navigator.calls.isEmpty()) << qPrintable(navigator.calls.join(u'\n'));

    // A table that exists in both files is still found, and it is routed to describe.
    dialogs.shown.clear();
    select(w, QStringLiteral("VEN_PEDI_01"));
    w.OpenRow();
    EXPECT_EQ(navigator.calls.value(0), QStringLiteral("describe .VEN_PEDI_01"));
}

TEST_F(AllObjectsTest, TaskKeepsTheListAndTheFilters) {
    connectDemo();
    // Uses a file name other than the default, with a name filter, the sequences box and status
    // option 0 set before the list runs.
    AllObjects& w = window(QStringLiteral("AllObj-2.txt"));
    w.ProcName->setCurrentText(QStringLiteral("VEN_"));
    w.SeqsCheck->setChecked(true);
    w.Valid[0]->setChecked(true);
    w.RunQuery();
    const QStringList listed = names(w);
    ASSERT_FALSE(listed.isEmpty());
    // Closing and reopening the task must restore the window from its file with the same rows,
    // count and filters.
    closeTask();
    openTask();
    settle();
    CommandWindow* found = WindowAnsweringId(QStringLiteral("AllObj-2.txt"));
    ASSERT_NE(found, nullptr);
    auto* again = qobject_cast<AllObjects*>(found->commandObject());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(names(*again), listed);
    EXPECT_EQ(again->LbCant->text(), QString::number(listed.size()) + QStringLiteral(" objects"));
    EXPECT_TRUE(again->SeqsCheck->isChecked());
    EXPECT_TRUE(again->Valid[0]->isChecked());
    EXPECT_EQ(again->ProcName->currentText(), QStringLiteral("VEN_"));
}

TEST_F(AllObjectsTest, GridKeysRouteToTheNameFilterOrOpenTheRow) {
    connectDemo();
    AllObjects& w = window();
    w.ProcName->setCurrentText(QStringLiteral("VEN_PEDI"));
    w.RunQuery();
    // press sends a key event straight to the grid's view, so the grid's own key handling decides
    // where it goes.
    const auto press = [&w](int key, const QString& text = QString()) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w.List->view(), &event);
    };
    // A letter goes on in the name filter.
    w.ProcName->setCurrentText(QString());
    press(Qt::Key_K, QStringLiteral("k"));
    EXPECT_EQ(w.ProcName->currentText(), QStringLiteral("k"));
    // Enter opens the current row: a view shows its code.
    select(w, QStringLiteral("VEN_PEDI_V1"));
    press(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(navigator.calls.value(0), QStringLiteral("code VIEW .VEN_PEDI_V1"));
    // Up on the first row leaves the grid for the name filter.
    mdi->activateWindow();
    window();  // back in front of the source window
    settle();
    select(w, names(w).first());
    w.List->setFocus();
    press(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), w.ProcName);
}

TEST_F(AllObjectsTest, GroupBoxesFollowTheirBoxes) {
    AllObjects& w = window();
    // The program group box starts partially checked, and the table group box starts fully
    // checked.
    EXPECT_EQ(w.ProgCH->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(w.TableCH->checkState(), Qt::Checked);
    // Clicking the partially checked box ticks Filtro[0] and [4] but not [2], so the box stays
    // partial until [2] is ticked as well.
    w.ProgCH->click();  // grey -> ticked
    EXPECT_TRUE(w.Filtro[0]->isChecked());
    EXPECT_TRUE(w.Filtro[4]->isChecked());
    EXPECT_FALSE(w.Filtro[2]->isChecked());
    EXPECT_EQ(w.ProgCH->checkState(), Qt::PartiallyChecked);
    w.Filtro[2]->setChecked(true);
    EXPECT_EQ(w.ProgCH->checkState(), Qt::Checked);
    // Clicking the table box unticks Filtro[5] and [6]; ticking [6] alone then makes the box
    // partial again.
    w.TableCH->click();
    EXPECT_FALSE(w.Filtro[5]->isChecked());
    EXPECT_FALSE(w.Filtro[6]->isChecked());
    w.Filtro[6]->setChecked(true);
    EXPECT_EQ(w.TableCH->checkState(), Qt::PartiallyChecked);
}

TEST_F(AllObjectsTest, OneWindowPerName) {
    AllObjects& first = window(QStringLiteral("AllObj-0.txt"));
    // Asking again for a file name that is already open returns the same window.
    EXPECT_EQ(&window(QStringLiteral("AllObj-0.txt")), &first);
    // UniqueWindowFile gives "AllObj-2.txt" while AllObj-0 is open, and "AllObj-3.txt" once
    // AllObj-2 is open too.
    EXPECT_EQ(UniqueWindowFile(QStringLiteral("AllObj"), QStringLiteral("txt")), QStringLiteral("AllObj-2.txt"));
    window(QStringLiteral("AllObj-2.txt"));
    EXPECT_EQ(UniqueWindowFile(QStringLiteral("AllObj"), QStringLiteral("txt")), QStringLiteral("AllObj-3.txt"));
    EXPECT_TRUE(first.windowTitle().startsWith(QStringLiteral("All Objects @")));
}

}  // namespace
