// The table window offscreen, in the main window of an open task: demo SQLite tables opened,
// found again and restored without a connection; the texts of marked columns, a joined select
// across two windows, cell edits through the synchronized servers, and the constraint window,
// against the scripted server.
#include "browser/constraint_form.h"
#include "browser/table_window.h"
#include "db/current_connection.h"
#include "db/recordset.h"
#include "db/scripted_connection.h"
#include "db/session.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "foundation/startup.h"
#include "foundation/text_helpers.h"
#include "grid/result_grid_widget.h"
#include "printing/grid_print_widget.h"
#include "printing/printer_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/tasks_feature_qt.h"
#include "tests/dictionary/dictionary_rows.h"
#include "tests/grid/cut_captions.h"
#include "tests/task_window_fixture.h"
#include "tests/test_doubles.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <Qsci/qsciscintilla.h>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Given as a plain string, not through Whole, so it spells out the full column-dictionary
// statement for object 4711, CRLF breaks and spacing included. serveOrderTable answers this text
// with the three column rows.
const QString kColumnQuery = QStringLiteral(
    "Select c.name, c.type# type \r\n ,c.precision# precision \r\n , c.scale, c.length, c.null$, c.col# ColID, "
    "co.comment$ comentario \r\n From sys.col$ c, sys.com$ co\r\n Where\r\n  c.obj# = 4711\r\n  and c.obj# = "
    "co.obj#(+)\r\n  and c.col# = co.col#(+)\r\n order by c.col#");

// An invalid QVariant that the scripted rows use as a NULL cell. Examples are the empty comment of
// ID_ABCDEFG01 and the missing precision and scale of NAME.
const QVariant Null;

// Wraps a pattern in ^ and $ so that it has to match the whole statement. DotMatchesEverything
// lets .* cross the CRLF breaks of multi-line statements. Case-insensitivity lets a pattern naming
// 'ABC_DEFG_01' also match the lowercase name a test passes to DescribeTable.
QRegularExpression Whole(const QString& pattern) {
    return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"),
                              QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
}

// A synchronized-servers double. Each statement meant for all servers is appended to ran in call
// order and answered with an empty recordset. The walk over the other servers never calls its
// callback, so an edit reaches no connection and the test can compare the exact texts.
class RecordingServers : public SynchronizedServers {
public:
    QStringList ran;
    // The bool argument is ignored; only the statement text is kept.
    std::shared_ptr<db::Recordset> executeOnAll(const QString& statement, bool) override {
        ran << statement;
        return std::make_shared<db::Recordset>();
    }
    void forEachOtherServer(const std::function<void()>&) override {}
};

class TableWindowTest : public TaskWindowTest {
protected:
    // The navigator pointer is set on the application context, so Code Create, View Data and the
    // constraint scripts land in navigator.calls instead of opening editor windows.
    void install() override {
        tasks.install(App());
        RegisterTableWindowKind();
        App().navigator = &navigator;
    }

    // ABC_DEFG_01 of SCOTT (object 4711) on a scripted server: a key, a commented name and a relation.
    db::ScriptedConnection* serveOrderTable(const QString& server = QStringLiteral("ORCL")) {
        // The scripted server answers only the queries registered here. The object lookup yields
        // id 4711 of type TABLE, and the column query for that id yields three columns.
        db::ScriptedConnection* scripted = connectScripted(server, QStringLiteral("SCOTT"));
        // Matches any DBA_objects lookup whose text names ABC_DEFG_01 in any case. This is why
        // DescribeTable("abc_defg_01") also finds object 4711.
        scripted->answerQuery(Whole(QStringLiteral("Select object_id ObjID, object_type from DBA_objects.*'ABC_DEFG_01'.*")),
                              Rows({{"OBJID", db::Type::Integer}, {"OBJECT_TYPE", db::Type::VarChar}}, {{4711, "TABLE"}}));
        // Rows in COLID order 1 to 3: ID_ABCDEFG01, NAME with the comment "it's the name", and
        // RELA_XYZWVUT02. The record indexes used by the tests (0, 1, 2) follow this order.
        scripted->answerQuery(kColumnQuery, Rows({{"NAME", db::Type::VarChar},
                                                  {"TYPE", db::Type::Integer},
                                                  {"PRECISION", db::Type::Integer},
                                                  {"SCALE", db::Type::Integer},
                                                  {"LENGTH", db::Type::Integer},
                                                  {"NULL$", db::Type::Integer},
                                                  {"COLID", db::Type::Integer},
                                                  {"COMENTARIO", db::Type::VarChar}},
                                                 {{"ID_ABCDEFG01", 2, 10, 0, 22, 1, 1, Null},
                                                  {"NAME", 1, Null, Null, 30, 1, 2, "it's the name"},
                                                  {"RELA_XYZWVUT02", 2, 10, 0, 22, 1, 3, Null}}));
        // Returned so a test can add answers, such as the constraint queries, to the same server
        // or inspect the statements it received.
        return scripted;
    }

    // Counts only the table windows in the MDI area that are not unloaded, so a window that is
    // closing but not yet destroyed is left out. Tests compare the size to see whether a describe
    // reused, opened or closed a window.
    QList<ColumnsForm*> tableWindows() const {
        QList<ColumnsForm*> windows;
        for (QMdiSubWindow* sub : mdi->Area()->subWindowList())
            if (auto* form = qobject_cast<ColumnsForm*>(sub->widget()); form && !form->IsUnloaded()) windows << form;
        return windows;
    }
    // The window the last command targeted, if it is a table window, and null otherwise.
    // ASSERT_NE(target(), nullptr) therefore catches a describe that opened nothing.
    static ColumnsForm* target() { return TargetWindow() ? qobject_cast<ColumnsForm*>(TargetWindow()->commandObject()) : nullptr; }
    // Reads the Colname cell of each record row in grid order. Rows of other kinds, such as the
    // add-mode new row, are skipped, so the list holds only the table's columns.
    static QStringList colnames(const ColumnsForm& window) {
        QStringList names;
        const int column = window.List->columnIndex(ColumnField::Colname);
        for (int row = 0; row < window.List->rowCount(); ++row)
            if (window.List->rowKind(row) == GridRowKind::Record) names << window.List->cellText(row, column);
        return names;
    }
    // Triggers the menu action found by its object name. Because ASSERT_NE returns only from this
    // helper, a missing entry records a failure tagged with its name, and the calling test still
    // goes on.
    static void trigger(ColumnsForm& window, const char* entry) {
        QAction* action = window.Entry(QString::fromLatin1(entry));
        ASSERT_NE(action, nullptr) << entry;
        action->trigger();
    }
    // Code Select, Fields List, Code Join and the declaration scripts write their output to the
    // system clipboard, which this helper reads.
    static QString clipboard() { return QApplication::clipboard()->text(); }

    TasksFeature tasks;
    FakeNavigator navigator;
};

// ---- opening ----

TEST_F(TableWindowTest, ADemoTableOpensWithItsColumnsAndWritesItsCreateScript) {
    // Connects to the demo SQLite database. Its server name is read afterwards because the window
    // title ends in "@<server>".
    connectDemo();
    const QString server = CurrentConnection().server;
    ASSERT_TRUE(DescribeTable(QStringLiteral("VEN_CLIE_01"), QString()));
    ColumnsForm* window = target();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Table VEN_CLIE_01@") + server);
    EXPECT_EQ(colnames(*window), (QStringList{"ID_VENCLIE01", "NOMBRE", "EMAIL", "FECHA_ALTA", "RELA_GENPAIS01"}));
    // On the demo server the key column is visible as soon as the table opens. The scripted-server
    // test below shows PK hidden until the keys are read.
    EXPECT_TRUE(window->List->isColumnVisible(window->List->columnIndex(ColumnField::PK))) << "keys come with the columns here";
    EXPECT_FALSE(window->List->isColumnVisible(window->List->columnIndex(ColumnField::ColID)));
    // Opening a table writes an 'Open' row to the local activity table, with "Table <name>" as its
    // object.
    auto opened = local_->openRecordset(QStringLiteral("select object from activity where action='Open'"));
    ASSERT_TRUE(opened && !opened->eof());
    EXPECT_EQ(opened->value(0).toString(), QStringLiteral("Table VEN_CLIE_01"));
    EXPECT_EQ(window->ReportText(), window->windowTitle() + QStringLiteral("\r\n\r\n\r\n(press Ctrl-K to view FK & Constraints)\r\n"
                                                                            "(press Ctrl-I to view Indexes)\r\n"));

    // Code Create hands the generated DDL to the navigator with SQL-Utils.txt as the target, in a
    // single call.
    trigger(*window, "CodeCreateMnu");
    ASSERT_EQ(navigator.calls.size(), 1);
    EXPECT_TRUE(navigator.calls[0].startsWith(QStringLiteral("show SQL-Utils.txt CREATE TABLE VEN_CLIE_01 (")))
        << navigator.calls[0].toStdString();
    EXPECT_TRUE(navigator.calls[0].contains(QStringLiteral("nombre"), Qt::CaseInsensitive));

    navigator.calls.clear();
    // On SQLite, View Data limits with LIMIT 50. The Oracle statements elsewhere use rownum.
    trigger(*window, "ViewDataMnu");
    EXPECT_EQ(navigator.calls, QStringList{"show Queries-1.txt Select * from\r\nVEN_CLIE_01\r\nLIMIT 50"});
    // gtest evaluates the streamed message only on failure, so front() is read only when a dialog
    // was actually shown.
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text.toStdString();

    // By name, as "&Desc Table" asks for the identifier at the cursor.
    DescByName(QStringLiteral("GEN_PAIS_01"));
    ASSERT_NE(target(), nullptr);
    EXPECT_EQ(target()->TableNom->text(), QStringLiteral("GEN_PAIS_01"));
    EXPECT_EQ(tableWindows().size(), 2);
    // Closing and then settling lets the close finish, so tableWindows() no longer counts
    // GEN_PAIS_01.
    target()->close();
    settle();

    // An unknown table makes DescribeTable return false and show a dialog, and it leaves the
    // window count at one.
    EXPECT_FALSE(DescribeTable(QStringLiteral("NO_SUCH_TABLE"), QString()));
    EXPECT_FALSE(dialogs.shown.empty()) << "the reason is shown";
    EXPECT_EQ(tableWindows().size(), 1);
}

// The table window keeps its print entries in its "&Table" menu, where its own menu places them.
TEST_F(TableWindowTest, TheTableMenuPrintsTheReportAndTheColumnsGoToTheGridPrinter) {
    connectDemo();
    ASSERT_TRUE(DescribeTable(QStringLiteral("VEN_CLIE_01"), QString()));
    ColumnsForm* window = target();
    ASSERT_NE(window, nullptr);
    // Collects the captions of the visible, non-separator actions in the window's "TableMenu".
    // Filtering on "Print" must leave exactly the setup and text entries, in that order.
    QStringList captions;
    for (QAction* action : window->MenuBar->findChild<QMenu*>(QStringLiteral("TableMenu"))->actions())
        if (action->isVisible() && !action->isSeparator()) captions << action->text();
    EXPECT_EQ(captions.filter(QStringLiteral("Print")), QStringList({QStringLiteral("Printer &Setup"), QStringLiteral("Print &Text")}));

    // The grid printer is bound to the column grid and titled with the window title.
    EXPECT_EQ(window->GridPrint_ggp->Grid(), window->List);
    EXPECT_EQ(window->GridPrint_ggp->Title(), window->windowTitle());
    EXPECT_TRUE(window->GridPrint_ggp->isVisibleTo(window));

    // Printing goes to a PDF in the test's data folder, and PdfText reads its text back line by
    // line.
    const QString pdf = dataPath(QStringLiteral("table.pdf"));
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(pdf);
    window->Entry(QStringLiteral("PrintMenu(1)"))->trigger();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.last().text.toStdString();
    const QStringList lines = PdfText(pdf).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 6);
    // The title appears on the first line and again on the third, where the printed report begins.
    EXPECT_EQ(lines[0].trimmed(), window->windowTitle());
    EXPECT_EQ(lines[2].trimmed(), window->windowTitle()) << "the report starts with the table's title";
    EXPECT_TRUE(lines.contains(QStringLiteral("(press Ctrl-K to view FK & Constraints)"))) << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TableWindowTest, OneWindowPerTableAndServer) {
    // First server ORCL, answering for SCOTT.ABC_DEFG_01.
    db::ScriptedConnection* orcl = serveOrderTable();
    ASSERT_TRUE(DescribeTable(QStringLiteral("abc_defg_01"), QString()));
    ColumnsForm* first = target();
    ASSERT_NE(first, nullptr);
    // The lowercase name comes back uppercased and qualified with the owner found on the server.
    EXPECT_EQ(first->windowTitle(), QStringLiteral("TABLE SCOTT.ABC_DEFG_01@ORCL"));
    EXPECT_EQ(first->OwnerYTab(), QStringLiteral("SCOTT.ABC_DEFG_01"));

    // Clearing the recorded statements lets the next check see only what the second describe sent.
    orcl->clearCalls();
    // The same table, named in another case and with a lowercase owner, is matched to the open
    // window, and no column query is sent.
    ASSERT_TRUE(DescribeTable(QStringLiteral("ABC_DEFG_01"), QStringLiteral("scott")));
    EXPECT_EQ(target(), first);
    EXPECT_EQ(orcl->statements().filter(QStringLiteral("col$")), QStringList()) << "the open window is not read again";
    EXPECT_EQ(tableWindows().size(), 1);

    // The same table on a second server, TEST, gets its own window, because the server is part of
    // a window's identity (its title ends in "@TEST").
    serveOrderTable(QStringLiteral("TEST"));
    ASSERT_TRUE(DescribeTable(QStringLiteral("ABC_DEFG_01"), QString()));
    EXPECT_NE(target(), first);
    EXPECT_EQ(target()->windowTitle(), QStringLiteral("TABLE SCOTT.ABC_DEFG_01@TEST"));
    EXPECT_EQ(tableWindows().size(), 2);
}

TEST_F(TableWindowTest, TheColumnsComeBackWithTheTaskWithoutAConnection) {
    connectDemo();
    ASSERT_TRUE(DescribeTable(QStringLiteral("GEN_PAIS_01"), QString()));
    ColumnsForm* window = target();
    ASSERT_NE(window, nullptr);
    const QString caption = window->windowTitle();
    // Marks row 1, NOMBRE, so the test can check that marks survive the task's close and reopen.
    window->SetMark(1, true);

    // Closing the task and disconnecting before reopening means the window has to rebuild its
    // columns from the task's saved state, with no server to ask.
    closeTask();
    Disconnect();
    openTask();
    settle();

    ASSERT_EQ(tableWindows().size(), 1);
    ColumnsForm* restored = tableWindows().front();
    EXPECT_EQ(restored->windowTitle(), caption);
    // DBFullName equals the caption, and it is what the window is found by again below.
    EXPECT_EQ(restored->DBFullName(), caption);
    EXPECT_EQ(restored->TableNom->text(), QStringLiteral("GEN_PAIS_01"));
    EXPECT_EQ(colnames(*restored), (QStringList{"ID_GENPAIS01", "NOMBRE", "CODIGO_ISO"}));
    EXPECT_TRUE(restored->IsMarked(1));
    EXPECT_FALSE(restored->IsMarked(0));
    // FieldsList gives the marked names in lowercase, comma-separated. Here only row 1 is marked,
    // so the list is just "nombre".
    EXPECT_EQ(restored->FieldsList(), QStringLiteral("nombre"));
    EXPECT_EQ(restored->SelectText(), QStringLiteral("Select\r\n\tnombre\r\nFrom GEN_PAIS_01\r\nLIMIT 50\r\n"));
    // Found again by its identity: no second window.
    SetCommandArgument(caption);
    // With the caption set as the command argument, the database-id verb is answered by the
    // restored window, so no second window opens.
    EXPECT_TRUE(FindWindowAnswering(kVerbDataBaseId, nullptr));
    EXPECT_EQ(TargetWindow(), restored);

    // A command that needs the server reads the table again and keeps the marks.
    connectDemo();
    EXPECT_TRUE(restored->getDDL().startsWith(QStringLiteral("CREATE TABLE GEN_PAIS_01 (")));
    EXPECT_TRUE(restored->IsMarked(1));
    // After the re-read, the grid shows the recordset held by the columns object, not a separate
    // copy.
    EXPECT_EQ(restored->List->recordset(), restored->Columns().columns());
}

TEST_F(TableWindowTest, KeysShowTheirColumnsAndReportAndFeedTheConstraintScripts) {
    db::ScriptedConnection* orcl = serveOrderTable();
    // Constraints of object 4711: PK_ABC on COLID 1, and FK_ABC_XYZ on COLID 3, which refers to
    // object 555.
    orcl->answerQuery(Whole(QStringLiteral("Select c.con#, c.type# type .*cc.obj# = 4711.*")),
                      Rows({{"CON#", db::Type::Integer},
                            {"TYPE", db::Type::Integer},
                            {"COLID", db::Type::Integer},
                            {"COLNUM", db::Type::Integer},
                            {"NAME", db::Type::VarChar},
                            {"CONDITION", db::Type::VarChar},
                            {"R_OBJ", db::Type::Integer},
                            {"ENABLED", db::Type::Integer},
                            {"ONDEL", db::Type::VarChar}},
                           {{10, 2, 1, 1, "PK_ABC", Null, Null, 1, Null}, {20, 4, 1, 3, "FK_ABC_XYZ", Null, 555, 1, Null}}));
    // Maps object 555 to XYZ_WVUT_02, the table name that appears after "->" in the FK report
    // line. The dollar sign is escaped because Whole treats the text as a pattern.
    orcl->answerQuery(Whole(QStringLiteral("Select obj#, name from sys.obj\\$.*")),
                      Rows({{"OBJ#", db::Type::Integer}, {"NAME", db::Type::VarChar}}, {{555, "XYZ_WVUT_02"}}));
    ASSERT_TRUE(DescribeTable(QStringLiteral("ABC_DEFG_01"), QString()));
    ColumnsForm& w = *target();
    const int pk = w.List->columnIndex(ColumnField::PK);
    const int fk = w.List->columnIndex(ColumnField::FKCount);
    // On this server the PK and FK count columns stay hidden until the keys have been read.
    EXPECT_FALSE(w.List->isColumnVisible(pk));
    EXPECT_FALSE(w.List->isColumnVisible(fk));

    // A double-click on the hint's line reads the keys.
    settle();
    const int hint = int(w.Texto->positionFromLineIndex(3, 2));
    // Turns the text position into viewport pixels. Two pixels are added to y so the click falls
    // inside the line rather than on its top edge.
    const QPoint at(int(w.Texto->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, long(hint))),
                    int(w.Texto->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, long(hint))) + 2);
    // The double-click is sent straight to the Scintilla viewport, the widget that receives mouse
    // input.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(at), w.Texto->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Texto->viewport(), &click);
    EXPECT_TRUE(w.List->isColumnVisible(pk));
    EXPECT_TRUE(w.List->isColumnVisible(fk));
    // Record 0, ID_ABCDEFG01, is marked PK. Record 2, RELA_XYZWVUT02, counts one foreign key.
    EXPECT_EQ(w.List->cellText(w.List->rowOfRecord(0), pk), QStringLiteral("PK"));
    EXPECT_EQ(w.List->cellText(w.List->rowOfRecord(2), fk), QStringLiteral("1"));
    EXPECT_TRUE(w.ReportText().contains(QStringLiteral("FK FK_ABC_XYZ :\r\n\tRELA_XYZWVUT02,  -> Table XYZ_WVUT_02\r\n")))
        << w.ReportText().toStdString();
    EXPECT_TRUE(w.ReportText().startsWith(w.windowTitle() + QStringLiteral("\r\n"))) << "the report is added below the hints";
    EXPECT_GT(w.Tree->topLevelItemCount(), 0);
    // Ctrl+K again counts the keys afresh.
    trigger(w, "KeysMnu");
    EXPECT_EQ(w.List->cellText(w.List->rowOfRecord(0), pk), QStringLiteral("PK"));
    EXPECT_EQ(w.List->cellText(w.List->rowOfRecord(2), fk), QStringLiteral("1"));
    // Every caption shows whole; the narrow mark column is headed by its mark.
    EXPECT_EQ(CutCaptions(*w.List), QStringList());
    EXPECT_EQ(w.List->columnCaption(w.List->columnIndex(ColumnField::Selected)), QStringLiteral("x"));

    // The handle of the other window answers the key column of this one.
    SetCommandArgument(QString());
    w.handleVerb(kVerbIdField);
    EXPECT_EQ(CommandArgument(), QStringLiteral("ID_ABCDEFG01"));

    // The disable script uses the lowercase owner.table and constraint name, followed by the
    // "--*--" statement separator.
    trigger(w, "DisableFkMnu");
    ASSERT_FALSE(navigator.calls.isEmpty());
    EXPECT_EQ(navigator.calls.back(),
              QStringLiteral("show SQL-Utils.txt Alter table scott.abc_defg_01\r\nDISABLE Constraint fk_abc_xyz\r\n--*--\r\n"));
}

// ---- texts of marked columns ----

TEST_F(TableWindowTest, TextsOfMarkedColumnsAndTheirDefaults) {
    serveOrderTable();
    ASSERT_TRUE(DescribeTable(QStringLiteral("ABC_DEFG_01"), QString()));
    ColumnsForm& w = *target();
    // Makes NAME (record 1) the current row, which the drop script uses when nothing is marked.
    ASSERT_TRUE(w.List->setCurrentCell(w.List->rowOfRecord(1), w.List->columnIndex(ColumnField::Colname)));

    // Nothing marked: the drop script takes the current row only.
    trigger(w, "CodeDropColsMnu");
    EXPECT_EQ(navigator.calls,
              QStringList{"show SQL-Utils.txt ALTER TABLE SCOTT.ABC_DEFG_01\r\nDROP COLUMN \r\n\tname\r\n--*--\r\n"});
    // From nothing marked, one inversion leaves rows 0 and 2 marked and row 1 unmarked. A second
    // inversion marks only row 1, which SetMark(1, false) then clears, so Code Select below sees
    // no marks.
    w.InvertSelection();
    EXPECT_FALSE(w.IsMarked(1));
    EXPECT_TRUE(w.IsMarked(0) && w.IsMarked(2));
    w.InvertSelection();
    w.SetMark(1, false);

    // Nothing marked: the select lists every column.
    trigger(w, "CodeSelectMnu");
    // The Oracle form of the select: lowercase names with leading commas, the owner-qualified
    // table, and rownum<50 as the limit.
    EXPECT_EQ(clipboard(),
              QStringLiteral("Select\r\n\tid_abcdefg01\r\n\t,name\r\n\t,rela_xyzwvut02\r\nFrom SCOTT.ABC_DEFG_01\r\nWhere rownum<50\r\n"));
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Select..."));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Text is on the clipboard."));

    w.InvertSelection();
    w.SetMark(0, true);
    w.SetMark(1, true);
    // Each case gives an entry's clipboard text and dialog title; every case expects exactly
    // ID_ABCDEFG01 and NAME.
    const struct {
        const char* entry;
        const char* title;
        const char* text;
    } cases[] = {
        {"FieldsListMnu", "Fields List...", "id_abcdefg01, name"},
        {"CodeTypeMnu", "Declarations ...%TYPE", "SCOTT.ABC_DEFG_01.ID_ABCDEFG01%TYPE;\r\nSCOTT.ABC_DEFG_01.NAME%TYPE;\r\n"},
        {"CodeParamsMnu", "Code Parameters", "  ,ID_ABCDEFG01\t IN Number \r\n  ,NAME\t IN Varchar2 \r\n"},
    };
    for (const auto& c : cases) {
        // Tags any failure in the loop with the entry being checked.
        SCOPED_TRACE(c.entry);
        trigger(w, c.entry);
        EXPECT_EQ(clipboard(), QString::fromUtf8(c.text));
        EXPECT_EQ(dialogs.last().title, QString::fromUtf8(c.title));
    }
}

TEST_F(TableWindowTest, CodeJoinUsesTheRememberedAliases) {
    serveOrderTable();
    ASSERT_TRUE(DescribeTable(QStringLiteral("ABC_DEFG_01"), QString()));
    ColumnsForm& w = *target();
    w.SetMark(0, true);
    w.SetMark(2, true);
    // The scripted answers to the two alias prompts. "p" gets a dot added in the output, while
    // "q." keeps the single dot it already has, giving "q.ID_ABCDEFG01".
    dialogs.texts = {QStringLiteral("p"), QStringLiteral("q.")};
    trigger(w, "CodeJoinMnu");
    // One equality per marked column (rows 0 and 2): the first follows Where, and each later one
    // follows "  and".
    EXPECT_EQ(clipboard(), QStringLiteral("Where p.ID_ABCDEFG01 = q.ID_ABCDEFG01\r\n  and p.RELA_XYZWVUT02 = q.RELA_XYZWVUT02\r\n"));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Code Join"));
    // Both aliases are kept on the application context as typed, "q." included, and the next Code
    // Join offers them again.
    EXPECT_EQ(App().joinAliasA, QStringLiteral("p"));
    EXPECT_EQ(App().joinAliasB, QStringLiteral("q."));

    // The second question cancelled: nothing is written, the first alias asked showed the last one.
    QApplication::clipboard()->clear();
    // Only one answer is scripted, so the second prompt gets none. The clipboard was cleared
    // first, so an empty clipboard shows that nothing was written.
    dialogs.texts = {QStringLiteral("x")};
    trigger(w, "CodeJoinMnu");
    EXPECT_TRUE(clipboard().isEmpty());
    // Searches the shown dialogs from the end for the latest text prompt, which must be the second
    // alias question.
    const auto asked = std::find_if(dialogs.shown.rbegin(), dialogs.shown.rend(),
                                    [](const ScriptedDialogs::Shown& s) { return s.kind == QLatin1String("askText"); });
    ASSERT_NE(asked, dialogs.shown.rend());
    EXPECT_EQ(asked->text, QStringLiteral("Second Alias:"));
}

TEST_F(TableWindowTest, JoinedSelectJoinsTheTablesOfTheForeignKeysListed) {
    connectDemo();
    ASSERT_TRUE(DescribeTable(QStringLiteral("VEN_CLIE_01"), QString()));
    ColumnsForm& w = *target();
    // Loads the keys before the report line below is added.
    w.Columns().LoadKeys();
    // The report of an Oracle server's keys, as the window's text area holds it.
    w.AppendReport(QStringLiteral("FK FK_PAIS:\r\n\tRELA_GENPAIS01, CASCADE -> Table GEN_PAIS_01\r\n"));
    // Marks NOMBRE and RELA_GENPAIS01, indexes 1 and 4 in VEN_CLIE_01's column order.
    w.SetMark(1, true);
    w.SetMark(4, true);
    // The marked columns are listed under the table's name. GEN_PAIS_01's nombre and codigo_iso
    // follow under its name, without its ID, and the join pairs ID_GENPAIS01 with RELA_GENPAIS01
    // as the report line names them.
    const QString joined = QStringLiteral("Select \r\n--VEN_CLIE_01\r\nnombre\r\n, rela_genpais01"
                                          "\r\n\r\n--GEN_PAIS_01\r\n, nombre\r\n, codigo_iso"
                                          "\r\n\r\nFrom VEN_CLIE_01\r\n join GEN_PAIS_01 on ID_GENPAIS01=RELA_GENPAIS01\r\n");
    EXPECT_EQ(w.JoinedSelect(), joined);
    // Settling lets the window that was opened only to read GEN_PAIS_01 finish closing.
    settle();
    EXPECT_EQ(tableWindows().size(), 1) << "the referenced table's window opened for the join is closed";

    // Once the user has opened GEN_PAIS_01 themselves, the same select is built, and that window
    // is not closed afterwards.
    ASSERT_TRUE(DescribeTable(QStringLiteral("GEN_PAIS_01"), QString()));
    EXPECT_EQ(w.JoinedSelect(), joined);
    settle();
    EXPECT_EQ(tableWindows().size(), 2) << "a window the user opened stays";
}

// ---- editing ----

TEST_F(TableWindowTest, ACellEditRunsItsAlterStatementOnTheSynchronizedServers) {
    serveOrderTable();
    // Edits are sent through this recorder, so the exact statements can be compared and no server
    // runs them.
    RecordingServers servers;
    App().synchronizedServers = &servers;
    ASSERT_TRUE(DescribeTable(QStringLiteral("ABC_DEFG_01"), QString()));
    ColumnsForm& w = *target();
    // Record 1 is NAME.
    const int row = w.List->rowOfRecord(1);
    const QModelIndex type = w.List->model()->index(row, w.List->columnIndex(ColumnField::DataType));
    // Changing the data type through the model sends one MODIFY statement for that column.
    ASSERT_TRUE(w.List->model()->setData(type, QStringLiteral("Varchar2(60)"), Qt::EditRole));
    const QModelIndex comment = w.List->model()->index(row, w.List->columnIndex(ColumnField::Comment));
    // The single quotes in the comment are doubled inside the SQL literal: el 'nombre' becomes 'el
    // ''nombre'''.
    ASSERT_TRUE(w.List->model()->setData(comment, QStringLiteral("el 'nombre'"), Qt::EditRole));
    EXPECT_EQ(servers.ran, (QStringList{"ALTER TABLE SCOTT.ABC_DEFG_01 MODIFY ( NAME Varchar2(60))",
                                        "COMMENT ON COLUMN SCOTT.ABC_DEFG_01.NAME is 'el ''nombre'''"}));

    // A mark is not an edit of the server's column.
    w.ToggleMark(1);
    EXPECT_EQ(servers.ran.size(), 2);
}

TEST_F(TableWindowTest, AddModeTypesNewKeyColumnsAndScriptsThem) {
    serveOrderTable();
    ASSERT_TRUE(DescribeTable(QStringLiteral("ABC_DEFG_01"), QString()));
    ColumnsForm& w = *target();
    // Add mode checks its menu entry and shows the Execute button.
    trigger(w, "AddMnu");
    EXPECT_TRUE(w.AddMode());
    EXPECT_TRUE(w.Entry(QStringLiteral("AddMnu"))->isChecked());
    EXPECT_FALSE(w.ExecuteAddCmd->isHidden());
    // The last grid row is the empty row where a new column is typed.
    const int newRow = w.List->rowCount() - 1;
    ASSERT_EQ(w.List->rowKind(newRow), GridRowKind::NewRow);
    // Typing this name fills the data type with Number(10) before any type is entered.
    ASSERT_TRUE(w.List->setCellValue(newRow, w.List->columnIndex(ColumnField::Colname), QStringLiteral("RELA_QWERTYU03")));
    EXPECT_EQ(w.List->cellText(newRow, w.List->columnIndex(ColumnField::DataType)), QStringLiteral("Number(10)"));
    // Committing the row adds another empty row at the end, which the next part uses.
    ASSERT_TRUE(w.List->updateRow());

    // A new column without a type is not saved; the cursor waits on its type.
    const int untyped = w.List->rowCount() - 1;
    ASSERT_TRUE(w.List->setCellValue(untyped, w.List->columnIndex(ColumnField::Colname), QStringLiteral("NOTA")));
    // The commit fails, and the current column moves to the data type.
    EXPECT_FALSE(w.List->updateRow());
    EXPECT_EQ(w.List->currentColumn(), w.List->columnIndex(ColumnField::DataType));
    ASSERT_TRUE(w.List->setCellValue(untyped, w.List->columnIndex(ColumnField::DataType), QStringLiteral("Varchar2(200)")));

    // Execute leaves add mode, hides the button and sends a single script. The script names the
    // two new columns and leaves out the existing ones.
    w.ExecuteAddCmd->click();
    EXPECT_FALSE(w.AddMode());
    EXPECT_TRUE(w.ExecuteAddCmd->isHidden());
    ASSERT_EQ(navigator.calls.size(), 1);
    EXPECT_TRUE(navigator.calls[0].startsWith(QStringLiteral("show SQL-Utils.txt ")));
    EXPECT_TRUE(navigator.calls[0].contains(QStringLiteral("RELA_QWERTYU03"), Qt::CaseInsensitive)) << navigator.calls[0].toStdString();
    EXPECT_TRUE(navigator.calls[0].contains(QStringLiteral("Varchar2(200)"), Qt::CaseInsensitive)) << navigator.calls[0].toStdString();
    EXPECT_FALSE(navigator.calls[0].contains(QStringLiteral(" name "), Qt::CaseInsensitive)) << "existing columns are not added";
}

TEST_F(TableWindowTest, EnterSendsTheColumnToTheAskingSqlWindowForFifteenSeconds) {
    serveOrderTable();
    ASSERT_TRUE(DescribeTable(QStringLiteral("ABC_DEFG_01"), QString()));
    ColumnsForm& w = *target();
    ColumnsForm& asking = w;  // any registered window stands in for the SQL window
    QStringList inserted;
    bool selection = false;
    // Each Enter makes NAME the current cell and types a newline into the grid view.
    const auto enter = [&] {
        ASSERT_TRUE(w.List->setCurrentCell(w.List->rowOfRecord(1), w.List->columnIndex(ColumnField::Colname)));
        type(w.List->view(), QStringLiteral("\n"));
    };
    // Registers the asking window with a check for whether it has a selection and a callback that
    // collects the inserted text.
    RememberAskingSqlWindow(asking, [&] { return selection; }, [&](const QString& text) { inserted << text; });
    enter();
    // The column goes in lowercase, with a leading space.
    EXPECT_EQ(inserted, QStringList{" name"});
    selection = true;
    enter();
    EXPECT_EQ(inserted.size(), 1) << "a selection in the SQL window is not replaced";
    selection = false;
    // Setting the deadline one second in the past makes the registration expire, so Enter inserts
    // nothing.
    ColumnInsertTarget().until = QDateTime::currentDateTime().addSecs(-1);
    enter();
    EXPECT_EQ(inserted.size(), 1) << "too late";
    // Resets the shared target so later tests start without a registered window.
    ColumnInsertTarget() = {};
}

// ---- the constraint window ----

TEST_F(TableWindowTest, TheConstraintWindowExplainsByName) {
    db::ScriptedConnection* orcl = connectScripted(QStringLiteral("ORCL"), QStringLiteral("SCOTT"));
    // Answers the name search. Typed as "fk*dept", the pattern arrives uppercased, with * turned
    // into % and % added at both ends: '%FK%DEPT%'.
    orcl->answerQuery(QStringLiteral("Select con# from sys.con$\r\n where name like '%FK%DEPT%'"), Rows({{"CON#", db::Type::Integer}}, {{77}}));
    // The details of constraint 77: a relation from EMP to DEPT with no condition.
    orcl->answerQuery(Whole(QStringLiteral("Select c.Type# Type .*con# = 77.*")),
                      Rows({{"TYPE", db::Type::Integer}, {"O_NAME", db::Type::VarChar}, {"R_NAME", db::Type::VarChar},
                            {"CONDITION", db::Type::VarChar}},
                           {{4, "EMP", "DEPT", Null}}));
    // An empty name opens the window with no explanation yet.
    ExplainConstraintWindow(QString());
    ConstraintForm* form = nullptr;
    // Keeps the last constraint window found among the MDI subwindows.
    for (QMdiSubWindow* sub : mdi->Area()->subWindowList())
        if (auto* f = qobject_cast<ConstraintForm*>(sub->widget())) form = f;
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Constraints"));
    EXPECT_TRUE(form->Explanation().isEmpty());
    form->CName->setText(QStringLiteral("fk*dept"));
    // Enter in the name box runs the search and then the lookup of the details.
    type(form->CName, QStringLiteral("\n"));
    EXPECT_EQ(form->Explanation(), QStringLiteral("Tipo Relacional\r\nde EMP\r\na DEPT"));
}

}  // namespace

namespace {

// The columns, keys, foreign keys, indexes and checks of a SQLite table, as the engine's own
// pragmas and stored index statements tell them: how a recreated table is compared.
QStringList SqliteShape(db::Connection& c, const QString& table) {
    QStringList shape;
    // Quotes the name as an SQL literal and doubles any single quote, so "order items" becomes
    // 'order items' and O'x would become 'O''x'.
    const QString quoted = QLatin1Char('\'') + QString(table).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    for (const char* pragma : {"table_xinfo", "foreign_key_list", "index_list"}) {
        auto rows = c.openRecordset(QStringLiteral("select * from pragma_%1(%2)").arg(QString::fromLatin1(pragma), quoted));
        for (rows->moveFirst(); rows && !rows->eof(); rows->moveNext()) {
            QStringList values;
            for (int i = 0; i < rows->fieldCount(); ++i) values << rows->value(i).toString();
            shape << QString::fromLatin1(pragma) + QLatin1Char(' ') + values.join(QLatin1Char('|'));
        }
    }
    // The stored statements of the table and its indexes, sorted by name so that creation order
    // does not affect the result.
    auto stored = c.openRecordset(QStringLiteral("select type, name, sql from sqlite_master where tbl_name = %1 order by name").arg(quoted));
    for (stored->moveFirst(); stored && !stored->eof(); stored->moveNext())
        shape << stored->value(0).toString() + QLatin1Char(' ') + stored->value(1).toString() + QLatin1Char(' ') +
                     stored->value(2).toString();
    return shape;
}

// Every command of the table window on a demo-database table answers from the engine's own
// catalogue: what ran on Oracle's dictionary views ("no such table: all_indexes", "no such
// column: rownum") and names that are no plain identifiers.
TEST_F(TableWindowTest, OnSqliteEveryCommandAnswersFromItsCatalogue) {
    connectDemo();
    // Shares the demo connection, so the table created here is visible to the window.
    db::Connection& demo = *CurrentConnection().connection;
    // A table whose name has a space and a column named by a keyword, with autoincrement, a
    // default, a check, a cascading foreign key and a two-column unique constraint.
    ASSERT_TRUE(demo.execute(QStringLiteral(
        "create table \"order items\" (id integer primary key autoincrement, \"group\" text not null default 'x', "
        "qty integer check (qty > 0), RELA_VENPEDI01 integer references VEN_PEDI_01(ID_VENPEDI01) on delete cascade, "
        "unique (\"group\", qty))")));
    // A descending partial index with a quoted name, which Ctrl-I must report verbatim.
    ASSERT_TRUE(demo.execute(QStringLiteral("create index \"oi by group\" on \"order items\" (\"group\" desc) where qty > 1")));
    // One row, so View Data on "order items" returns one row.
    ASSERT_TRUE(demo.execute(QStringLiteral("insert into \"order items\" (\"group\", qty) values ('a', 2)")));

    // Runs a statement and reports failure with the engine's error text. It returns -1 when no
    // recordset comes back, and the row count otherwise.
    const auto rowsOf = [&](const QString& statement) {
        auto rows = demo.openRecordset(statement);
        EXPECT_TRUE(rows) << statement.toStdString() << ": " << demo.errorText().toStdString();
        return rows ? rows->recordCount() : -1;
    };
    struct Case {
        const char* table;
        const char* dataText;   // View Data's statement
        const char* selectText; // Code Select with the second column marked
        const char* index;      // a line Ctrl-I shows
    };
    const Case cases[] = {
        {"VEN_PEDI_01", "Select * from\r\nVEN_PEDI_01\r\nLIMIT 50", "Select\r\n\tfecha\r\nFrom VEN_PEDI_01\r\nLIMIT 50\r\n",
         "CREATE INDEX VEN_PEDI_01_IX1 on VEN_PEDI_01 (RELA_VENCLIE01, FECHA);"},
        {"order items", "Select * from\r\n\"order items\"\r\nLIMIT 50", "Select\r\n\t\"group\"\r\nFrom \"order items\"\r\nLIMIT 50\r\n",
         "create index \"oi by group\" on \"order items\" (\"group\" desc) where qty > 1;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromUtf8(c.table);
        ASSERT_TRUE(DescribeTable(table, QString()));
        ColumnsForm& w = *target();
        EXPECT_EQ(w.ViewDataText(), QString::fromUtf8(c.dataText));
        // OwnerYTab has to come back quoted for "order items" for this count to run.
        auto count = demo.openRecordset(QStringLiteral("select count(*) from ") + w.OwnerYTab());
        ASSERT_TRUE(count && count->recordCount() == 1);
        // View Data returns the table's row count capped at 50, so one row for "order items".
        EXPECT_EQ(rowsOf(w.ViewDataText()), std::min<qint64>(count->value(0).toLongLong(), 50));
        w.SetMark(1, true);
        EXPECT_EQ(w.SelectText(), QString::fromUtf8(c.selectText));
        // Only checks that the select runs; rowsOf reports a failure.
        rowsOf(w.SelectText());

        trigger(w, "IndexesMnu");
        EXPECT_TRUE(w.ReportText().contains(QString::fromUtf8(c.index), Qt::CaseInsensitive)) << w.ReportText().toStdString();
        trigger(w, "KeysMnu");
        EXPECT_FALSE(w.ReportText().contains(QStringLiteral("no such"))) << w.ReportText().toStdString();

        // Code CREATE recreates the table, its keys, checks and indexes in an empty database.
        navigator.calls.clear();
        // Code Create gives one navigator call, and the DDL is what follows the "show
        // SQL-Utils.txt " prefix.
        trigger(w, "CodeCreateMnu");
        ASSERT_EQ(navigator.calls.size(), 1);
        const QString ddl = navigator.calls[0].mid(QStringLiteral("show SQL-Utils.txt ").size());
        // A fresh database file for each table, in the test's data folder.
        auto copy = db::CreateSqliteConnection();
        ASSERT_TRUE(copy->open(SqliteConnectionString(dataPath(QStringLiteral("copy-%1.db3").arg(table))), QString(), QString()));
        // Statements are separated by ";\r\n", and pieces that are only whitespace are skipped.
        for (const QString& statement : ddl.split(QStringLiteral(";\r\n"), Qt::SkipEmptyParts))
            if (!statement.trimmed().isEmpty()) {
                EXPECT_TRUE(copy->execute(statement)) << statement.toStdString() << ": " << copy->errorText().toStdString();
            }
        EXPECT_EQ(SqliteShape(*copy, table), SqliteShape(demo, table)) << ddl.toStdString();
    }
    // No dialog may appear across both tables.
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.last().text.toStdString();

    // Opened again from a list, which names the type "TABLE": the window already open.
    const int windows = int(tableWindows().size());
    OraObjInfo listed;
    listed.Tipo = QStringLiteral("TABLE");
    listed.Nom = QStringLiteral("VEN_PEDI_01");
    ASSERT_TRUE(DescTable(listed));
    EXPECT_EQ(tableWindows().size(), windows);
}

}  // namespace
