// The source window offscreen, in the main window of an open task: stored code read from the
// scripted server (one window per object and server, the package spec written from an open
// body, compiling with the error list, closing, the task cache) and a view of the demo SQLite
// database opened, edited, compiled and broken end to end.
#include "connect/connection_open.h"
#include "connect/demo_database.h"
#include "db/current_connection.h"
#include "db/recordset.h"
#include "db/scramble.h"
#include "db/scripted_connection.h"
#include "db/session.h"
#include "db/session_settings.h"
#include "dictionary/spec_from_body.h"
#include "editor/source_header.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/compare_form.h"
#include "foundation/features.h"
#include "foundation/ini_store.h"
#include "foundation/startup.h"
#include "foundation/text_helpers.h"
#include "printing/printer_qt.h"
#include "sourcewindow/source_feature_qt.h"
#include "sourcewindow/source_window.h"
#include "tasks/activity_log.h"
#include "tasks/mdi_window.h"
#include "tasks/task_store.h"
#include "tasks/tasks_feature_qt.h"
#include "tasks/window_state.h"
#include "tests/test_doubles.h"
#include "tests/task_window_fixture.h"
#include "tests/test_support.h"
#include "db/odbc_connection.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QClipboard>
#include <QGuiApplication>
// Mouse clicks go through the window system as real ones do, so a right click also brings the
// context menu event.
#define QTEST_QPA_MOUSE_HANDLING
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A package body with CRLF line ends, a global variable, a procedure and a function whose RETURN
// sits on its own line. Tests serve it from the scripted server and check the window's title,
// header, printing and spec against it.
const QString kBody = QStringLiteral(
    "PACKAGE BODY pkg_x IS\r\n"
    "  g_count number := 0;\r\n"
    "  PROCEDURE hire(p_id number) is\r\n"
    "  begin\r\n"
    "    g_count := g_count + 1;\r\n"
    "  end;\r\n"
    "  FUNCTION total(p number)\r\n"
    "  RETURN number IS\r\n"
    "  begin\r\n"
    "    return g_count;\r\n"
    "  end;\r\n"
    "END pkg_x;\r\n");

// Anchors a pattern to the whole statement, with "." crossing line breaks and case ignored. A
// pattern such as "Select text from DBA_source.*name = 'X'" then matches the multi-line query
// whatever lies between those pieces.
QRegularExpression Whole(const QString& pattern) {
    return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"),
                              QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
}

// Builds a recordset with every field a VarChar of width 4000. Each row goes in through addNew,
// setValue per column and update, and acceptChanges is called once all rows are in. Numbers are
// stored into these text columns as given, e.g. the error line and position.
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

// Stored source as the dictionary gives it: one row per line, each ending in LF.
db::Recordset SourceRows(const QString& text) {
    // The text is split on CRLF with empty parts skipped, so a trailing CRLF adds no row and blank
    // lines inside vanish too. Each line gets a bare LF back: "A\r\nB\r\n" gives the rows "A\n"
    // and "B\n".
    QList<QVariantList> rows;
    for (const QString& line : text.split(kCrLf, Qt::SkipEmptyParts)) rows.append({line + QLatin1Char('\n')});
    return Rows({QStringLiteral("text")}, rows);
}

// Fixture for source windows in an open task: the tasks and source window features and a
// FakeNavigator are installed on App().
class SourceWindowTest : public TaskWindowTest {
protected:
    void install() override {
        tasks.install(App());
        source.install(App());
        App().navigator = &navigator;
    }
    // The server defaults to ORCL, and the user is SCOTT on every server.
    static db::ScriptedConnection* connectScripted(const QString& server = QStringLiteral("ORCL")) {
        return TaskWindowTest::connectScripted(server, QStringLiteral("SCOTT"));
    }
    // Answers the body query for one object name with its text as source rows. The pattern only
    // matches a query naming that object and type PACKAGE BODY and ordered by line.
    static void serveBody(db::ScriptedConnection& server, const QString& name, const QString& text) {
        server.answerQuery(Whole(QStringLiteral("Select text from DBA_source.*name = '") + name +
                                 QStringLiteral("'.*type = 'PACKAGE BODY'.*order by line")),
                           SourceRows(text));
    }

    // An OraObjInfo as a navigator row gives it: Tipo is the type, owner the owner, Nom the name.
    static OraObjInfo Object(const QString& type, const QString& owner, const QString& name) {
        OraObjInfo info;
        info.Tipo = type;
        info.owner = owner;
        info.Nom = name;
        return info;
    }

    // The TextForms in the MDI area that are not unloaded, so a window closed but still listed
    // among the subwindows is not counted.
    QList<TextForm*> sourceWindows() const {
        QList<TextForm*> windows;
        for (QMdiSubWindow* sub : mdi->Area()->subWindowList())
            if (auto* form = qobject_cast<TextForm*>(sub->widget()); form && !form->IsUnloaded()) windows << form;
        return windows;
    }
    static TextForm* target() { return TargetWindow() ? qobject_cast<TextForm*>(TargetWindow()->commandObject()) : nullptr; }

    // Reads the local task's activity table for one action, matched without case, in rowid order.
    // Each row comes back as object|result|filename|filenameprev, and the tests split it on the
    // bar.
    QStringList activity(const QString& action) {
        QStringList rows;
        auto rs = local_->openRecordset(QStringLiteral("select object, result, filename, filenameprev from activity where lower(action)=lower('") +
                                        action + QStringLiteral("') order by rowid"));
        for (; rs && !rs->eof(); rs->moveNext())
            rows << rs->value(0).toString() + QLatin1Char('|') + rs->value(1).toString() + QLatin1Char('|') +
                        rs->value(2).toString() + QLatin1Char('|') + rs->value(3).toString();
        return rows;
    }

    TasksFeature tasks;
    SourceWindowFeature source;
    FakeNavigator navigator;
};

TEST_F(SourceWindowTest, OneWindowPerObjectAndServer) {
    db::ScriptedConnection* orcl = connectScripted();
    serveBody(*orcl, QStringLiteral("PKG_X"), kBody);

    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PACKAGE BODY"), QStringLiteral("SCOTT"), QStringLiteral("PKG_X"))));
    TextForm* first = target();
    ASSERT_NE(first, nullptr);
    // The title is type, owner.name and @server, in the case the object was asked for.
    EXPECT_EQ(first->windowTitle(), QStringLiteral("PACKAGE BODY SCOTT.PKG_X@ORCL"));
    // The header of the read text gains the owner while the name keeps the case of the stored
    // source: "PACKAGE BODY pkg_x IS" shows as "PACKAGE BODY SCOTT.pkg_x IS".
    EXPECT_TRUE(first->Text().startsWith(QStringLiteral("PACKAGE BODY SCOTT.pkg_x IS\r\n"))) << first->Text().left(60).toStdString();
    // SavedText tells where the text came from, here the server, spelled with the two spaces
    // expected.
    EXPECT_EQ(first->SavedText(), QStringLiteral("Stored at  ORCL"));
    EXPECT_EQ(activity(QStringLiteral("Open")).value(0).section(QLatin1Char('|'), 0, 0), QStringLiteral("PACKAGE BODY SCOTT.PKG_X"));

    // Asked again, on the same server: the first window comes up, nothing is read.
    orcl->clearCalls();
    // A lower-case owner and name still find the first window, and no statement reaches the
    // server.
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PACKAGE BODY"), QStringLiteral("scott"), QStringLiteral("pkg_x"))));
    EXPECT_EQ(target(), first);
    EXPECT_TRUE(orcl->statements().isEmpty()) << orcl->statements().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sourceWindows().size(), 1);

    // The same body on another server is another window.
    db::ScriptedConnection* test = connectScripted(QStringLiteral("TEST"));
    serveBody(*test, QStringLiteral("PKG_X"), kBody);
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PACKAGE BODY"), QStringLiteral("SCOTT"), QStringLiteral("PKG_X"))));
    EXPECT_NE(target(), first);
    EXPECT_EQ(target()->windowTitle(), QStringLiteral("PACKAGE BODY SCOTT.PKG_X@TEST"));
    EXPECT_EQ(sourceWindows().size(), 2);
}

TEST_F(SourceWindowTest, APackageWithoutSpecificationGetsOneWrittenFromItsOpenBody) {
    db::ScriptedConnection* orcl = connectScripted();
    serveBody(*orcl, QStringLiteral("PKG_X"), kBody);
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PACKAGE BODY"), QStringLiteral("SCOTT"), QStringLiteral("PKG_X"))));
    TextForm* body = target();

    // The package spec's query gives no row.
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PACKAGE"), QStringLiteral("SCOTT"), QStringLiteral("PKG_X"))));
    TextForm* spec = target();
    ASSERT_NE(spec, body);
    // The spec is exactly SpecFromBody of the body's text, e.g. the procedure's header ending in a
    // semicolon.
    EXPECT_EQ(spec->Text(), SpecFromBody(body->Text()));
    EXPECT_TRUE(spec->Text().contains(QStringLiteral("PROCEDURE hire(p_id number);"))) << spec->Text().toStdString();
    EXPECT_EQ(spec->windowTitle(), QStringLiteral("PACKAGE SCOTT.PKG_X@ORCL"));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Auto Package Specs"));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Package Specs created from Package Body"));

    // Without a body open there is nothing to write it from.
    dialogs.shown.clear();
    // PKG_Y has no body open, so ShowObjectCode returns false with a "Load Source" message.
    EXPECT_FALSE(ShowObjectCode(Object(QStringLiteral("PACKAGE"), QStringLiteral("SCOTT"), QStringLiteral("PKG_Y"))));
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Load Source"));
}

TEST_F(SourceWindowTest, CompileSendsOneStatementListsTheErrorsAndKeepsBothCopies) {
    db::ScriptedConnection* orcl = connectScripted();
    // This stored body is what the BASE copy written at compile time holds, which the last check
    // reads back.
    serveBody(*orcl, QStringLiteral("P"), QStringLiteral("PACKAGE BODY HR.p IS\r\nEND;\r\n"));
    TextForm& window = NewSourceWindow();
    // The header names no owner, so the compile takes HR from ProcOwner and writes it into the
    // header.
    window.ProcOwner = QStringLiteral("HR");
    // Trailing blank and whitespace-only lines follow END, and "x := 1" lacks its semicolon, which
    // the scripted error reports.
    window.SetTexto(QStringLiteral("PACKAGE BODY p IS\r\n  x number;\r\nBEGIN\r\n  x := 1\r\nEND;\r\n\r\n  \r\n"));
    db::Recordset errors = Rows({QStringLiteral("line"), QStringLiteral("position"), QStringLiteral("text")},
                                {{4, 9, QStringLiteral("PLS-00103: Encountered the symbol \"END\"")}});
    orcl->answerQuery(Whole(QStringLiteral("Select line,position,text from DBA_errors\r\n Where name = 'P'\r\n and Type = 'PACKAGE BODY'\r\n and Owner = 'HR'")),
                      errors);
    orcl->clearCalls();

    // Compile returns false when the error query gives rows.
    EXPECT_FALSE(window.Compile(true));

    // The statement sent: "CREATE OR REPLACE \n" ahead of the header, the owner put into it, CRLF
    // turned into LF, the trailing blank lines gone, and "\n " at the end.
    const QString statement = QStringLiteral("CREATE OR REPLACE \nPACKAGE BODY HR.p IS\n  x number;\nBEGIN\n  x := 1\nEND;\n ");
    EXPECT_TRUE(orcl->statements().contains(statement)) << orcl->statements().join(QStringLiteral("\n----\n")).toStdString();
    // The window's text lost its trailing blank lines; the header names the owner now.
    EXPECT_EQ(window.Text(), QStringLiteral("PACKAGE BODY p IS\r\n  x number;\r\nBEGIN\r\n  x := 1\r\nEND;\r\n"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("PACKAGE BODY HR.p@ORCL"));
    // A header entry ending in the server, then one entry per error as "line,position", a tab and
    // the text.
    const QStringList entries = window.ErrorEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].endsWith(QStringLiteral(" Server: ORCL")));
    EXPECT_EQ(entries[1], QStringLiteral("4,9\tPLS-00103: Encountered the symbol \"END\""));
    // Line 4, column 9 is just after "x := 1": too short a word there, so five characters
    // around it are selected.
    const int lineStart = window.Text().indexOf(QStringLiteral("  x := 1"));
    EXPECT_EQ(window.Editor()->buffer().selStart(), lineStart + 8 - 3);
    EXPECT_EQ(window.Editor()->buffer().selLength(), 5);

    // One Compile row: the object, then the result "2 Errors" (ErrorEntries held two entries here,
    // the header and one error), then the two files.
    const QStringList compiled = activity(QStringLiteral("Compile"));
    ASSERT_EQ(compiled.size(), 1);
    const QStringList parts = compiled[0].split(QLatin1Char('|'));
    EXPECT_EQ(parts[0], QStringLiteral("PACKAGE BODY HR.p"));
    EXPECT_EQ(parts[1], QStringLiteral("2 Errors"));
    // filename is the copy of the compiled text. filenameprev is the server's copy, named with the
    // server and the BASE suffix; both are read back through TaskPath.
    EXPECT_TRUE(parts[2].endsWith(QStringLiteral("-PACKAGE BODY HR.p.txt"))) << parts[2].toStdString();
    EXPECT_TRUE(parts[3].endsWith(QStringLiteral("-ORCL-PACKAGE BODY HR.p.BASE.txt"))) << compiled[0].toStdString() << orcl->statements().join(QStringLiteral("\n---\n")).toStdString();
    // The compiled copy holds the window's trimmed text, CRLF kept.
    EXPECT_EQ(QString::fromUtf8(ReadBytes(TaskPath(parts[2]))), window.Text());
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(TaskPath(parts[3]))).startsWith(QStringLiteral("PACKAGE BODY HR.p IS")));
}

TEST_F(SourceWindowTest, CompileAsksBeforeReplacingWhatAnotherServerGaveAndStopsOnAnUndefinedMacro) {
    db::ScriptedConnection* orcl = connectScripted();
    serveBody(*orcl, QStringLiteral("PKG_X"), kBody);
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PACKAGE BODY"), QStringLiteral("SCOTT"), QStringLiteral("PKG_X"))));
    TextForm* window = target();
    // TEST is now the current connection while the window's text came from ORCL. The compile asks
    // before replacing, with No as the default, and the queued No refuses it.
    db::ScriptedConnection* test = connectScripted(QStringLiteral("TEST"));
    dialogs.answers.push_back(MsgAnswer::No);
    EXPECT_FALSE(window->Compile(true));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("ATENCION: REEMPLAZO"));
    EXPECT_EQ(dialogs.last().defaultAnswer, MsgAnswer::No);
    // Nothing is sent to TEST, and the error list stays empty.
    EXPECT_TRUE(test->statements().isEmpty());
    EXPECT_TRUE(window->ErrorEntries().isEmpty());

    // A macro used but never defined: nothing reaches the server.
    connectScripted();
    db::ScriptedConnection* again = dynamic_cast<db::ScriptedConnection*>(CurrentConnection().connection.get());
    // The second line uses macro "nada", which nothing defines.
    window->SetTexto(QStringLiteral("PACKAGE BODY SCOTT.PKG_X IS\r\n--*USE MACRO nada\r\nEND;\r\n"));
    EXPECT_FALSE(window->Compile(true));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Macro \"nada\" Not Defined."));
    // No CREATE OR REPLACE is among the statements: the compile stops before sending the object.
    for (const QString& sent : again->statements()) EXPECT_FALSE(sent.contains(QStringLiteral("CREATE OR REPLACE"))) << sent.toStdString();
}

TEST_F(SourceWindowTest, ClosingAsksOnlyWhenTheTextChanged) {
    db::ScriptedConnection* orcl = connectScripted();
    serveBody(*orcl, QStringLiteral("PKG_X"), kBody);
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PACKAGE BODY"), QStringLiteral("SCOTT"), QStringLiteral("PKG_X"))));
    TextForm* unchanged = target();
    dialogs.shown.clear();
    // An unchanged window closes without a question, and after settle() it is gone from the list.
    unchanged->SubWindow()->close();
    settle();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.last().text.toStdString();
    EXPECT_TRUE(sourceWindows().isEmpty());

    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PACKAGE BODY"), QStringLiteral("SCOTT"), QStringLiteral("PKG_X"))));
    TextForm* edited = target();
    edited->Texto->setFocus();
    // Typing marks the text modified, and SavedText says so.
    type(edited->Texto, QStringLiteral("-- nota"));
    EXPECT_EQ(edited->SavedText(), kSourceModified);
    // Cancel keeps the window; No closes it without writing anything.
    dialogs.answers.push_back(MsgAnswer::Cancel);
    edited->SubWindow()->close();
    settle();
    // The question offers Yes, No and Cancel.
    EXPECT_EQ(dialogs.last().buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(sourceWindows().size(), 1);
    dialogs.answers.push_back(MsgAnswer::No);
    edited->SubWindow()->close();
    settle();
    EXPECT_TRUE(sourceWindows().isEmpty());
}

TEST_F(SourceWindowTest, TheTaskCacheBringsTheTextBackUntilItIsTooOld) {
    db::ScriptedConnection* orcl = connectScripted();
    serveBody(*orcl, QStringLiteral("PKG_X"), kBody);
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PACKAGE BODY"), QStringLiteral("SCOTT"), QStringLiteral("PKG_X"))));
    TextForm* window = target();
    window->Texto->setFocus();
    // The cursor goes to the end so the typed comment is appended. It is then moved to 30 to check
    // that the restored window keeps that position.
    window->Editor()->buffer().setSelection(window->Editor()->buffer().length(), 0);
    type(window->Texto, QStringLiteral("-- mine "));
    const QString text = window->Text();
    window->Editor()->buffer().setSelection(30, 0);

    // Closing the task keeps the modified text and logs "Cached" with the object first.
    closeTask();
    EXPECT_TRUE(activity(QStringLiteral("Cached")).value(0).startsWith(QStringLiteral("PACKAGE BODY SCOTT.PKG_X|")));
    openTask();
    settle();
    QList<TextForm*> restored = sourceWindows();
    ASSERT_EQ(restored.size(), 1);
    EXPECT_EQ(restored[0]->Text(), text);
    // The restored text keeps its modified state and says it came from the task cache.
    EXPECT_EQ(restored[0]->SavedText(), kSourceTaskCache);
    EXPECT_TRUE(restored[0]->TextModified());
    // The header of the text names it now.
    EXPECT_EQ(restored[0]->windowTitle(), QStringLiteral("PACKAGE BODY SCOTT.pkg_x@ORCL"));
    EXPECT_EQ(restored[0]->Editor()->buffer().selStart(), 30);
    // Found again as the object it shows.
    SetCommandArgument(QStringLiteral("PACKAGE BODY SCOTT.PKG_X@ORCL"));
    EXPECT_TRUE(FindWindowAnswering(kVerbDataBaseId, nullptr));

    // Read from the database long ago: the window is not recreated and the discard is logged.
    closeTask();
    // The first of up to ten open-window sections of the task file whose Tipo is kTipoTextForm.
    // The loop stops at the first match, and 0 means none was found.
    int section = 0;
    for (int i = 1; i <= 10 && !section; ++i)
        if (ReadTaskKey(OpenWindowSection(i), QStringLiteral("Tipo")) == kTipoTextForm) section = i;
    ASSERT_GT(section, 0);
    // LoadFromDBDate is set thirty days back in the "yyyy-MM-dd HH:mm:ss" form, so the next
    // restore judges the text too old.
    WriteTaskKey(OpenWindowSection(section), QStringLiteral("LoadFromDBDate"),
                 QDateTime::currentDateTime().addDays(-30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    openTask();
    settle();
    // No window comes back, and exactly one "Cache Discarded" row is logged. On failure the task
    // contents file is printed.
    EXPECT_TRUE(sourceWindows().isEmpty());
    EXPECT_EQ(activity(QStringLiteral("Cache Discarded")).size(), 1) << ReadBytes(TaskContentsFile()).toStdString();
}

// A text the task cannot keep (its cache file cannot be written) does not go with its window:
// closing the task leaves the window open and says so; once the file can be written it closes
// and the text comes back with the task.
TEST_F(SourceWindowTest, ATextTheTaskCannotKeepKeepsItsWindowOpen) {
    db::ScriptedConnection* orcl = connectScripted();
    serveBody(*orcl, QStringLiteral("PKG_X"), kBody);
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PACKAGE BODY"), QStringLiteral("SCOTT"), QStringLiteral("PKG_X"))));
    TextForm* window = target();
    window->Texto->setFocus();
    type(window->Texto, QStringLiteral("-- mine "));
    const QString text = window->Text();
    // The names the cache file takes in the next seconds are folders already.
    QStringList taken;
    const QDateTime now = QDateTime::currentDateTime();
    // Thirty names, one for each second from now, each built as the cache file name is expected to
    // be: "yyyyMMdd-HHmmss", a dash, and SafeFileName of server and object. A folder under each
    // name stops the file from being written whenever the close runs within those seconds.
    for (int second = 0; second < 30; ++second) {
        taken << TaskPath(now.addSecs(second).toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-') +
                          SafeFileName(QStringLiteral("ORCL-PACKAGE BODY SCOTT.PKG_X.txt")));
        ASSERT_TRUE(QDir().mkpath(taken.back()));
    }
    // The text cannot be kept, so its window stays open and the message says so.
    closeTask();
    ASSERT_EQ(sourceWindows().size(), 1);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("could not be kept in the task"))) << dialogs.last().text.toStdString();

    // With the folders gone, the second close keeps the text and closes the window.
    for (const QString& folder : taken) QDir(folder).removeRecursively();
    closeTask();
    EXPECT_TRUE(sourceWindows().isEmpty());
    openTask();
    settle();
    ASSERT_EQ(sourceWindows().size(), 1);
    EXPECT_EQ(sourceWindows()[0]->Text(), text);
}

TEST_F(SourceWindowTest, AViewOfTheDemoDatabaseIsEditedCompiledAndBroken) {
    connectDemo();
    // Each compile is a run of the history: what was sent, and whether it failed.
    struct Runs : RunHistorySink {
        std::vector<StatementRun> runs;
        void record(const StatementRun& run) override { runs.push_back(run); }
        bool flush() override { return true; }
    } history;
    App().runHistory = &history;
    const auto unbind = qScopeGuard([] { App().runHistory = nullptr; });
    // A view of the demo database, asked for with an empty owner.
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("VIEW"), QString(), QStringLiteral("VEN_PEDI_V1"))));
    TextForm* window = target();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Text().startsWith(QStringLiteral("VIEW VEN_PEDI_V1 as select"))) << window->Text().left(40).toStdString();

    // Edited: the total column gets another name.
    QString text = window->Text();
    text.replace(QStringLiteral("as TOTAL"), QStringLiteral("as IMPORTE"));
    window->SetTexto(text);
    ASSERT_TRUE(window->Compile(true)) << window->ErrorEntries().join(QLatin1Char('\n')).toStdString() << dialogs.last().text.toStdString();
    // The compiled view answers under the new column name.
    auto rs = CurrentConnection().connection->openRecordset(QStringLiteral("select IMPORTE from VEN_PEDI_V1 order by 1 desc"));
    ASSERT_TRUE(rs && !rs->eof());
    // On success entry 1 is "\tNo errors.", following the header entry.
    EXPECT_EQ(window->ErrorEntries().value(1), QStringLiteral("\tNo errors."));

    // Read again it reads as it was written.
    window->SubWindow()->close();
    settle();
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("VIEW"), QString(), QStringLiteral("VEN_PEDI_V1"))));
    EXPECT_EQ(target()->Text(), text);
    window = target();

    // Broken: the error is listed and leads to the word; the view keeps its last good text.
    window->SetTexto(QString(text).replace(QStringLiteral("select P.ID"), QStringLiteral("selec P.ID")));
    EXPECT_FALSE(window->Compile(true));
    const QStringList entries = window->ErrorEntries();
    // A single entry names the bad word, and the editor selects that word.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].contains(QStringLiteral("selec"))) << entries[0].toStdString();
    EXPECT_EQ(window->Editor()->buffer().selectedText(), QStringLiteral("selec"));
    // The failed compile left the view answering under IMPORTE, its last good text.
    rs = CurrentConnection().connection->openRecordset(QStringLiteral("select IMPORTE from VEN_PEDI_V1"));
    EXPECT_TRUE(rs && !rs->eof());

    // One run per compile: the first succeeded on the current server, the second failed with an
    // error naming "selec".
    ASSERT_EQ(history.runs.size(), 2u);
    EXPECT_TRUE(history.runs[0].statement.contains(QStringLiteral("as IMPORTE")));
    EXPECT_FALSE(history.runs[0].failed);
    EXPECT_EQ(history.runs[0].server, CurrentConnection().server);
    EXPECT_TRUE(history.runs[1].failed);
    EXPECT_TRUE(history.runs[1].error.contains(QStringLiteral("selec"))) << history.runs[1].error.toStdString();
}

// A trigger body naming what does not exist is a compile error at its line, and the trigger
// as it was stays; mended, it replaces the old one.
TEST_F(SourceWindowTest, ASqliteTriggerThatNamesAMissingTableIsNotCompiled) {
    connectDemo();
    auto& db = *CurrentConnection().connection;
    // The log table and the trigger on GEN_PAIS_01 are created straight on the connection, not
    // through a window.
    ASSERT_TRUE(db.execute(QStringLiteral("create table t_log(msg text)")));
    ASSERT_TRUE(db.execute(QStringLiteral("create trigger trg_pais after insert on GEN_PAIS_01\nbegin\n"
                                          "  insert into t_log values ('alta');\nend")));
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("TRIGGER"), QString(), QStringLiteral("trg_pais"))));
    TextForm* window = target();
    ASSERT_NE(window, nullptr);
    const QString text = window->Text();
    ASSERT_TRUE(text.contains(QStringLiteral("t_log"))) << qPrintable(text);
    // The trigger's SQL as sqlite_master keeps it, or an empty string when there is no such row.
    const auto stored = [&db] {
        auto rs = db.openRecordset(QStringLiteral("select sql from sqlite_master where name = 'trg_pais'"));
        return rs && !rs->eof() ? rs->value(0).toString() : QString();
    };

    // t_nada does not exist, so the compile fails.
    window->SetTexto(QString(text).replace(QStringLiteral("into t_log"), QStringLiteral("into t_nada")));
    EXPECT_FALSE(window->Compile(true));
    const QStringList entries = window->ErrorEntries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("3,"))) << qPrintable(entries.join(u'|'));
    EXPECT_TRUE(entries[0].contains(QStringLiteral("t_nada"))) << qPrintable(entries[0]);
    EXPECT_EQ(window->Editor()->buffer().lineFromOffset(window->Editor()->buffer().selStart()), 2);
    // The stored trigger still holds the old body.
    EXPECT_TRUE(stored().contains(QStringLiteral("into t_log"))) << qPrintable(stored());

    // Only the literal changes; the compile succeeds and the stored trigger takes the new text.
    window->SetTexto(QString(text).replace(QStringLiteral("'alta'"), QStringLiteral("'nuevo'")));
    ASSERT_TRUE(window->Compile(true)) << qPrintable(window->ErrorEntries().join(u'|'));
    EXPECT_EQ(window->ErrorEntries().value(1), QStringLiteral("\tNo errors."));
    EXPECT_TRUE(stored().contains(QStringLiteral("'nuevo'"))) << qPrintable(stored());
}

TEST_F(SourceWindowTest, ScriptCompileOfAFileClosesItsWindowOnSuccess) {
    connectDemo();
    const QString file = dataPath(QStringLiteral("v2.sql"));
    // The file holds a view header without CREATE. On success compileFile leaves no source window
    // open.
    WriteBytes(file, "view VEN_V2 as select NOMBRE from GEN_PAIS_01\r\n");
    ASSERT_NE(App().storedCode, nullptr);
    EXPECT_TRUE(App().storedCode->compileFile(file));
    settle();
    EXPECT_TRUE(sourceWindows().isEmpty());
    auto rs = CurrentConnection().connection->openRecordset(QStringLiteral("select NOMBRE from VEN_V2"));
    EXPECT_TRUE(rs && !rs->eof());

    // A broken view makes compileFile return false and leaves a window showing its errors.
    WriteBytes(file, "view VEN_V3 as selec NOMBRE from GEN_PAIS_01\r\n");
    EXPECT_FALSE(App().storedCode->compileFile(file));
    settle();
    ASSERT_EQ(sourceWindows().size(), 1);
    EXPECT_FALSE(sourceWindows()[0]->ErrorEntries().isEmpty());
}

// Windows that name no owner (a script's file, code opened from a row without an owner, a
// window brought back from the task cache before connecting) compile for the connected user
// and read that user's errors: an empty owner would read none and report "No errors.".
TEST_F(SourceWindowTest, WindowsWithoutAnOwnerCompileAndReadErrorsAsTheConnectedUser) {
    db::ScriptedConnection* orcl = connectScripted();
    // Scripts the error query for one name with type PROCEDURE and owner SCOTT, matched exactly.
    // Only a query naming owner SCOTT gets the error row.
    const auto answerErrors = [](db::ScriptedConnection& server, const QString& name) {
        server.answerQuery(QStringLiteral("Select line,position,text from DBA_errors\r\n Where name = '") + name +
                               QStringLiteral("'\r\n and Type = 'PROCEDURE'\r\n and Owner = 'SCOTT'"),
                           Rows({QStringLiteral("line"), QStringLiteral("position"), QStringLiteral("text")},
                                {{2, 7, QStringLiteral("PLS-00201: identifier 'X' must be declared")}}));
    };
    // True when any statement sent contains "Owner = ''".
    const auto sentEmptyOwner = [](db::ScriptedConnection& server) {
        return !server.statements().filter(QStringLiteral("Owner = ''")).isEmpty();
    };
    const QString errorEntry = QStringLiteral("2,7\tPLS-00201: identifier 'X' must be declared");

    // COMPILE of a script: the file's window stays open with its errors.
    const QString file = dataPath(QStringLiteral("p_file.sql"));
    // A procedure file whose header names no owner. The statement must carry SCOTT.p_file, and
    // entry 1 must be the scripted error, which only SCOTT's query gives.
    WriteBytes(file, "PROCEDURE p_file IS\r\nBEGIN x; END;\r\n");
    answerErrors(*orcl, QStringLiteral("P_FILE"));
    EXPECT_FALSE(App().storedCode->compileFile(file));
    settle();
    EXPECT_TRUE(orcl->statements().contains(QStringLiteral("CREATE OR REPLACE \nPROCEDURE SCOTT.p_file IS\nBEGIN x; END;\n ")))
        << orcl->statements().join(QStringLiteral("\n----\n")).toStdString();
    ASSERT_EQ(sourceWindows().size(), 1);
    EXPECT_EQ(sourceWindows()[0]->ErrorEntries().value(1), errorEntry);

    // Code of a row that names no owner.
    orcl->answerQuery(Whole(QStringLiteral("Select text from DBA_source.*name = 'P_ROW'.*type = 'PROCEDURE'.*order by line")),
                      SourceRows(QStringLiteral("PROCEDURE p_row IS\r\nBEGIN x; END;\r\n")));
    answerErrors(*orcl, QStringLiteral("P_ROW"));
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PROCEDURE"), QString(), QStringLiteral("P_ROW"))));
    TextForm* row = target();
    EXPECT_FALSE(row->Compile(true));
    EXPECT_EQ(row->ErrorEntries().value(1), errorEntry);
    // Asked for again without an owner, it is the same window.
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PROCEDURE"), QString(), QStringLiteral("P_ROW"))));
    EXPECT_EQ(target(), row);
    EXPECT_FALSE(sentEmptyOwner(*orcl));

    // Cached, and brought back while no user is connected.
    NewSourceWindow().SetTexto(QStringLiteral("PROCEDURE p_cache IS\r\nBEGIN x; END;\r\n"));
    closeTask();
    CurrentConnection().user.clear();
    openTask();
    settle();
    TextForm* cached = nullptr;
    for (TextForm* window : sourceWindows())
        if (window->Text().startsWith(QStringLiteral("PROCEDURE p_cache"))) cached = window;
    ASSERT_NE(cached, nullptr);
    // A fresh connection as SCOTT. The cached window compiles as SCOTT.p_cache and reads SCOTT's
    // errors.
    db::ScriptedConnection* again = connectScripted();
    answerErrors(*again, QStringLiteral("P_CACHE"));
    EXPECT_FALSE(cached->Compile(true));
    EXPECT_TRUE(again->statements().contains(QStringLiteral("CREATE OR REPLACE \nPROCEDURE SCOTT.p_cache IS\nBEGIN x; END;\n ")))
        << again->statements().join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_EQ(cached->ErrorEntries().value(1), errorEntry);
    EXPECT_FALSE(sentEmptyOwner(*again));

    // No user known at all: the drop names the object without an owner, never ".name".
    CurrentConnection().user.clear();
    CurrentDictionaryOptions().dropEnabled = true;
    TextForm& nobody = NewSourceWindow();
    nobody.SetTexto(QStringLiteral("PACKAGE BODY pkg_d IS\r\nEND;\r\n"));
    dialogs.answers.push_back(MsgAnswer::No);
    nobody.Entry(QStringLiteral("DropMnu"))->trigger();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Drop PACKAGE BODY pkg_d?"));
}

// On SQLite the compile drops and creates the view its header names: a view a comment mentions
// is left alone, and a CREATE in a comment does not take the prefix away.
TEST_F(SourceWindowTest, CommentsDoNotDecideWhatASqliteCompileDropsOrCreates) {
    connectDemo();
    TextForm& window = NewSourceWindow();
    // The header comment names VEN_PEDI_V1, yet only VEN_COPY may be dropped and created.
    window.SetTexto(QStringLiteral("-- copy of view VEN_PEDI_V1, by country\r\nVIEW VEN_COPY as select NOMBRE from GEN_PAIS_01\r\n"));
    ASSERT_TRUE(window.Compile(true)) << window.ErrorEntries().join(QLatin1Char('\n')).toStdString();
    // For the demo database the title names the owner "demo".
    EXPECT_EQ(window.windowTitle(), QStringLiteral("VIEW demo.VEN_COPY@") + CurrentConnection().server);
    auto& db = *CurrentConnection().connection;
    auto rs = db.openRecordset(QStringLiteral("select count(*) from sqlite_master where type = 'view' and name = 'VEN_PEDI_V1'"));
    ASSERT_TRUE(rs && !rs->eof());
    EXPECT_EQ(rs->value(0).toInt(), 1) << "the view the comment names is still there";

    // A comment beginning with CREATE comes first. The compile must still succeed, and the view
    // must then have its new column.
    window.SetTexto(QStringLiteral("-- CREATE again when GEN_PAIS_01 changes\r\nVIEW VEN_COPY as select ID_GENPAIS01, NOMBRE from GEN_PAIS_01\r\n"));
    ASSERT_TRUE(window.Compile(true)) << window.ErrorEntries().join(QLatin1Char('\n')).toStdString();
    rs = db.openRecordset(QStringLiteral("select ID_GENPAIS01, NOMBRE from VEN_COPY"));
    EXPECT_TRUE(rs && !rs->eof());
}

}  // namespace

namespace {

TEST_F(SourceWindowTest, UnderVersionControlANewObjectThatCannotBeCheckedOutIsNotCompiled) {
    db::ScriptedConnection* orcl = connectScripted();
    // Version control is on. Any connection for the compile user would set compileUserConnected,
    // so its staying false shows none was made.
    CurrentConnection().versionControlEnabled = true;
    bool compileUserConnected = false;
    CurrentSessionSettings().createConnection = [&compileUserConnected]() -> std::unique_ptr<db::Connection> {
        compileUserConnected = true;
        return std::make_unique<db::ScriptedConnection>();
    };
    // The CHECK_OUT block fails with an ORA-20001 message.
    orcl->answerError(QRegularExpression(QStringLiteral("Begin ZORPA\\.PA_SYS_DESA_UTILS\\.CHECK_OUT\\(.*")),
                      QStringLiteral("ORA-20001: P_NEW is being created by another user"));
    // The model file in the data folder gives the new procedure's text, and NewSourceFromModel
    // opens it in one new window.
    WriteBytes(dataPath(QStringLiteral("Model.Procedure.txt")), "PROCEDURE p_new IS\r\nBEGIN NULL; END;\r\n");
    NewSourceFromModel(QStringLiteral("Procedure"));
    ASSERT_EQ(sourceWindows().size(), 1);
    TextForm* window = sourceWindows()[0];
    orcl->clearCalls();
    dialogs.shown.clear();

    // The compile sends one CHECK_OUT and no PRE_COMPILE or POST_COMPILE. No compile user
    // connects, the server's error is shown, and no Compile activity is logged.
    EXPECT_FALSE(window->Compile(true));
    const QStringList sent = orcl->statements();
    ASSERT_EQ(sent.filter(QStringLiteral("CHECK_OUT(")).size(), 1) << sent.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(sent.filter(QStringLiteral("PRE_COMPILE(")).isEmpty()) << sent.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(sent.filter(QStringLiteral("POST_COMPILE(")).isEmpty());
    EXPECT_FALSE(compileUserConnected);
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("ORA-20001"))) << dialogs.last().text.toStdString();
    EXPECT_TRUE(activity(QStringLiteral("Compile")).isEmpty());
    // Still new: the next compile tries the check-out again.
    EXPECT_TRUE(window->IsNew);
    EXPECT_FALSE(window->CheckedOut());
}

// A window brought back from the task cache with edits nobody saved asks before closing, as any
// modified window does; one brought back unchanged closes at once.
TEST_F(SourceWindowTest, ARestoredWindowWithUnsavedEditsAsksBeforeClosing) {
    db::ScriptedConnection* orcl = connectScripted();
    serveBody(*orcl, QStringLiteral("PKG_X"), kBody);
    // PKG_Y is served as kBody with its name replaced, so only the text tells the two windows
    // apart.
    serveBody(*orcl, QStringLiteral("PKG_Y"), QString(kBody).replace(QStringLiteral("pkg_x"), QStringLiteral("pkg_y")));
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PACKAGE BODY"), QStringLiteral("SCOTT"), QStringLiteral("PKG_X"))));
    target()->Texto->setFocus();
    target()->Editor()->buffer().setSelection(target()->Editor()->buffer().length(), 0);
    // Only PKG_X gets the typed comment; PKG_Y is opened and left as read.
    type(target()->Texto, QStringLiteral("-- mine "));
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PACKAGE BODY"), QStringLiteral("SCOTT"), QStringLiteral("PKG_Y"))));

    closeTask();
    openTask();
    settle();
    TextForm* edited = nullptr;
    TextForm* unchanged = nullptr;
    // Each restored window is sorted by its text: the one containing pkg_x is the edited one.
    for (TextForm* window : sourceWindows()) (window->Text().contains(QStringLiteral("pkg_x")) ? edited : unchanged) = window;
    ASSERT_NE(edited, nullptr);
    ASSERT_NE(unchanged, nullptr);
    // The edited window says its text came from the task cache.
    EXPECT_EQ(edited->SavedText(), kSourceTaskCache);

    dialogs.shown.clear();
    unchanged->SubWindow()->close();
    settle();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.last().text.toStdString();
    EXPECT_EQ(sourceWindows().size(), 1);

    dialogs.answers.push_back(MsgAnswer::Cancel);
    edited->SubWindow()->close();
    settle();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().buttons, MsgButtons::YesNoCancel);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("has been modified."))) << dialogs.last().text.toStdString();
    EXPECT_EQ(sourceWindows().size(), 1) << "Cancel keeps the window";
    dialogs.answers.push_back(MsgAnswer::No);
    edited->SubWindow()->close();
    settle();
    EXPECT_TRUE(sourceWindows().isEmpty());
}

TEST_F(SourceWindowTest, UnderVersionControlEditsNeedACheckOutAndTheCompileUserCompiles) {
    db::ScriptedConnection* orcl = connectScripted();
    serveBody(*orcl, QStringLiteral("PKG_X"), kBody);
    CurrentConnection().versionControlEnabled = true;
    // The compile user's connection lives for one statement: what it was sent is kept here.
    struct Recorded : db::ScriptedConnection {
        explicit Recorded(QStringList& sent) : sent(sent) {}
        ~Recorded() override { sent += statements(); }
        QStringList& sent;
    };
    QStringList compileUser;
    CurrentSessionSettings().createConnection = [&compileUser]() -> std::unique_ptr<db::Connection> {
        return std::make_unique<Recorded>(compileUser);
    };
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PACKAGE BODY"), QStringLiteral("SCOTT"), QStringLiteral("PKG_X"))));
    TextForm* window = target();
    // Opened under version control, the window starts in view mode.
    EXPECT_EQ(window->VersionControlLb->text(), QStringLiteral("* View Mode *"));

    // No reason given: the edit is not recorded as a change.
    window->Texto->setFocus();
    window->Editor()->buffer().setSelection(window->Editor()->buffer().length(), 0);
    // A keystroke asks for a reason through askText. With no text queued the answer is empty, and
    // the window stays as stored and unmodified.
    type(window->Texto, QStringLiteral("-"));
    EXPECT_EQ(dialogs.last(QStringLiteral("askText")).title, QStringLiteral("CHECK-OUT"));
    EXPECT_EQ(dialogs.last(QStringLiteral("askText")).text, QStringLiteral("Razon para check-out"));
    EXPECT_EQ(window->SavedText(), QStringLiteral("Stored at  ORCL"));
    EXPECT_FALSE(window->TextModified());
    // Compiling without the check-out is refused.
    orcl->clearCalls();
    // Without a check-out the compile is refused, and nothing is sent.
    EXPECT_FALSE(window->Compile(true));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("No puede compilar sin haber hecho Check-OUT"));
    EXPECT_TRUE(orcl->statements().isEmpty());

    // With a reason queued, the next keystroke checks out. The CHECK_OUT block carries type, owner
    // and name first and the reason last, and the label shows Checked-OUT.
    dialogs.texts.push_back(QStringLiteral("ticket 42"));
    type(window->Texto, QStringLiteral("-"));
    EXPECT_TRUE(window->CheckedOut());
    EXPECT_EQ(window->VersionControlLb->text(), QStringLiteral("* Checked-OUT *"));
    EXPECT_EQ(window->SavedText(), kSourceModified);
    ASSERT_FALSE(orcl->statements().isEmpty());
    const QString checkOut = orcl->statements().last();
    EXPECT_TRUE(checkOut.startsWith(QStringLiteral("Begin ZORPA.PA_SYS_DESA_UTILS.CHECK_OUT('PACKAGE BODY','SCOTT','PKG_X','")))
        << checkOut.toStdString();
    EXPECT_TRUE(checkOut.endsWith(QStringLiteral(",'ticket 42'); End;"))) << checkOut.toStdString();

    // The compile: before and after calls on the connection, the statement as the compile user.
    orcl->clearCalls();
    // On the connection the first statement is PRE_COMPILE and a POST_COMPILE follows, while
    // CREATE OR REPLACE goes exactly once through the compile user. The window is checked in
    // afterwards.
    EXPECT_TRUE(window->Compile(true));
    const QStringList sent = orcl->statements();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.first().startsWith(QStringLiteral("Begin ZORPA.PA_SYS_DESA_UTILS.PRE_COMPILE('PACKAGE BODY','SCOTT','PKG_X','")));
    EXPECT_TRUE(sent.filter(QStringLiteral("CREATE OR REPLACE")).isEmpty()) << "compiled as the connected user";
    EXPECT_FALSE(sent.filter(QStringLiteral("POST_COMPILE(")).isEmpty());
    ASSERT_EQ(compileUser.size(), 1) << compileUser.join(QStringLiteral("\n--\n")).toStdString();
    EXPECT_TRUE(compileUser.first().startsWith(QStringLiteral("CREATE OR REPLACE \nPACKAGE BODY SCOTT.pkg_x")))
        << compileUser.first().toStdString();
    EXPECT_FALSE(window->CheckedOut());
    EXPECT_EQ(window->VersionControlLb->text(), QStringLiteral("* Checked-IN *"));
}

TEST_F(SourceWindowTest, NewCodeFromAModelFileAndAFileWindow) {
    // The model file gives a new view's text. The window is new, labelled "Nuevo Proc", holds the
    // text exactly and reports kSourceNew.
    WriteBytes(dataPath(QStringLiteral("Model.View.txt")), "VIEW APP.V_NEW as\r\nselect 1 from dual\r\n");
    NewSourceFromModel(QStringLiteral("View"));
    QList<TextForm*> windows = sourceWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->IsNew);
    EXPECT_EQ(windows[0]->VersionControlLb->text(), QStringLiteral("Nuevo Proc"));
    EXPECT_EQ(windows[0]->Text(), QStringLiteral("VIEW APP.V_NEW as\r\nselect 1 from dual\r\n"));
    EXPECT_EQ(windows[0]->SavedText(), kSourceNew);

    // A text file: bound to it, found again by it, written back through a temporary file.
    const QString file = dataPath(QStringLiteral("notes.sql"));
    WriteBytes(file, "select 1 from dual;\r\n");
    // The file's window has type "File", its path as title, and counts as saved.
    ASSERT_TRUE(OpenSourceFile(file));
    TextForm* shown = target();
    EXPECT_EQ(shown->ProcTipo, QStringLiteral("File"));
    EXPECT_EQ(shown->windowTitle(), file);
    EXPECT_EQ(shown->SavedText(), kSourceSaved);
    // Opening the same file again brings up the same window.
    ASSERT_TRUE(OpenSourceFile(file));
    EXPECT_EQ(target(), shown);
    shown->Texto->setFocus();
    type(shown->Texto, QStringLiteral("-- "));
    // The answer is reset before sending, so a true answer shows that this write reported success.
    SetCommandAnswer(false);
    SendToWindow(*shown, kVerbFileWrite);
    EXPECT_TRUE(CommandAnswer());
    EXPECT_EQ(QString::fromUtf8(ReadBytes(file)), QStringLiteral("-- select 1 from dual;\r\n"));
    // No TMP* file is left in the data folder after the write.
    EXPECT_EQ(QDir(dataDir()).entryList({QStringLiteral("TMP*")}, QDir::Files), QStringList());
}

}  // namespace

namespace {

TEST_F(SourceWindowTest, TheItemMenuAsksForTheIdentifierAtTheCursor) {
    TextForm& window = NewSourceWindow();
    window.SetTexto(QStringLiteral("PROCEDURE p IS BEGIN hr.emp_pkg.hire(1); END;"));
    // "PROCEDURE p IS BEGIN " is 21 characters and "hr." ends at 24, so offset 27 falls in
    // "emp_pkg". The look-up takes the whole dotted name hr.emp_pkg.hire, and the cursor is reset
    // before each look-up.
    window.Editor()->buffer().setSelection(27, 0);  // inside "emp_pkg"
    window.Entry(QStringLiteral("ViewCodeMnu"))->trigger();
    window.Editor()->buffer().setSelection(27, 0);
    window.Entry(QStringLiteral("ColumnOfMnu"))->trigger();
    // F12 is the menu's; Shift+F2 reaches the same look-up through the editor.
    window.Editor()->buffer().setSelection(27, 0);
    // Shift+F2 is sent straight to the editor widget.
    QKeyEvent shiftF2(QEvent::KeyPress, Qt::Key_F2, Qt::ShiftModifier);
    QApplication::sendEvent(window.Texto, &shiftF2);
    // The navigator records each call as its verb and the identifier.
    EXPECT_EQ(navigator.calls, QStringList({QStringLiteral("view code hr.emp_pkg.hire"), QStringLiteral("column of hr.emp_pkg.hire"),
                                            QStringLiteral("view code hr.emp_pkg.hire")}));
}

// Keys of the active window, through its shortcuts as the user presses them.
class SourceKeysTest : public SourceWindowTest {
protected:
    // A new window with the text, in a main window that is activated and waited for, so key clicks
    // reach it through its shortcuts. EXPECT rather than ASSERT lets the test go on if the wait
    // fails.
    TextForm& activeWindow(const QString& text) {
        TextForm& window = NewSourceWindow();
        window.SetTexto(text);
        mdi->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(mdi.get()));
        return window;
    }
};

// In the error list Space goes to the error and back to the text, Enter shows the entry, F6 goes
// back to the text: the window's F6 ("View Data") does not run there.
TEST_F(SourceKeysTest, TheErrorListKeysLeadBackToTheText) {
    db::ScriptedConnection* orcl = connectScripted();
    const QString text = QStringLiteral("PROCEDURE p_emp IS\r\nBEGIN\r\n  raise_sal(1);\r\nEND;\r\n");
    orcl->answerQuery(QStringLiteral("Select line,position,text from DBA_errors\r\n Where name = 'P_EMP'\r\n"
                                     " and Type = 'PROCEDURE'\r\n and Owner = 'SCOTT'"),
                      Rows({QStringLiteral("line"), QStringLiteral("position"), QStringLiteral("text")},
                           {{3, 3, QStringLiteral("PLS-00201: identifier 'RAISE_SAL' must be declared")}}));
    TextForm& window = activeWindow(text);
    ASSERT_FALSE(window.Compile(true));
    ASSERT_EQ(window.ErrorEntries().size(), 2);
    // The cursor goes to 0, so Space's jump to the error can be seen.
    window.Editor()->buffer().setSelection(0, 0);
    window.List->setFocus();
    // Row 0 is the header and row 1 the error.
    window.List->setCurrentRow(1);
    dialogs.shown.clear();

    // Space selects the word at the error and puts the focus on the text.
    QTest::keyClick(window.List, Qt::Key_Space);
    EXPECT_TRUE(window.Texto->hasFocus());
    EXPECT_EQ(window.Editor()->buffer().selectedText(), QStringLiteral("raise_sal"));

    window.List->setFocus();
    // Return and the keypad's Enter both show the entry text in exactly one message.
    for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        dialogs.shown.clear();
        QTest::keyClick(window.List, enter);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.last().text, QStringLiteral("3,3\tPLS-00201: identifier 'RAISE_SAL' must be declared"));
    }

    dialogs.shown.clear();
    // F6 in the list only returns the focus to the text: no navigator call and no message.
    QTest::keyClick(window.List, Qt::Key_F6);
    EXPECT_TRUE(window.Texto->hasFocus());
    EXPECT_TRUE(navigator.calls.isEmpty()) << navigator.calls.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(dialogs.shown.empty());
    // From the text, F6 is the window's again.
    QTest::keyClick(window.Texto, Qt::Key_F6);
    EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("data SCOTT.p_emp")});
}

// Paste special joins the clipboard's lines with ", " whichever line ends they have.
TEST_F(SourceKeysTest, PasteSpecialJoinsLfAndCrLfLines) {
    // Lines ending in LF, in CRLF, or mixed with a final line end. The final line end leaves a
    // trailing ", ".
    const struct {
        const char* clipboard;
        const char* inserted;
    } cases[] = {
        {"10\n20\n30", "10, 20, 30"},
        {"10\r\n20\r\n30", "10, 20, 30"},
        {"'A'\n'B'\r\n'C'\n", "'A', 'B', 'C', "},
    };
    TextForm& window = activeWindow(QString());
    window.Texto->setFocus();
    for (const auto& c : cases) {
        // Each case starts from "in ()" with the cursor at 4, between the parentheses.
        window.SetTexto(QStringLiteral("in ()"));
        window.Editor()->buffer().setSelection(4, 0);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
        // Ctrl+Shift+V is paste special.
        QTest::keyClick(window.Texto, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(window.Text(), QStringLiteral("in (") + QString::fromUtf8(c.inserted) + QLatin1Char(')')) << c.clipboard;
    }
    // The Edit menu's entry does the same.
    window.SetTexto(QString());
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ny"));
    SendToWindow(window, kVerbPasteSpecial);
    EXPECT_EQ(window.Text(), QStringLiteral("x, y"));
}

// A right click on a word pops the Item menu up for that word; away from the text, no menu at
// all (not the editor's own).
TEST_F(SourceKeysTest, ARightClickOnAWordPopsUpTheItemMenuForIt) {
    const QString text = QStringLiteral("PROCEDURE p_emp IS BEGIN hr.emp_pkg.hire(1); END p_emp");
    TextForm& window = activeWindow(text);
    // The window is maximized and settled before any point is computed, so the positions Scintilla
    // reports belong to the laid-out editor.
    window.SubWindow()->showMaximized();
    settle();
    SqlEditorWidget& editor = *window.Texto;
    const auto pointOf = [&editor](int offset) {
        const long byte = editor.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, 0) + offset;
        return QPoint(int(editor.SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, byte)) + 2,
                      int(editor.SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, byte)) + 4);
    };
    editor.buffer().setSelection(0, 0);
    // The right click lands two characters into "emp_pkg".
    QTest::mouseClick(editor.viewport(), Qt::RightButton, Qt::NoModifier, pointOf(int(text.indexOf(QStringLiteral("emp_pkg"))) + 2));
    settle();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("ItemMenu"));
    // The click selects the whole dotted name the menu acts on.
    EXPECT_EQ(editor.buffer().selectedText(), QStringLiteral("hr.emp_pkg.hire"));
    // C is the mnemonic of View &Code.
    QTest::keyClick(menu, Qt::Key_C);  // View &Code
    settle();
    EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("view code hr.emp_pkg.hire")});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // Below the text there is nothing to look up, not even the last word: nothing pops up.
    const QPoint below(pointOf(0).x(), pointOf(0).y() + 2 * int(editor.SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0UL)));
    QTest::mouseClick(editor.viewport(), Qt::RightButton, Qt::NoModifier, below);
    settle();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(navigator.calls.size(), 1);
}

// Create Public Synonym (Shift+F9), Fix by creating Table Synonym (Shift+F6) and the compile on
// the synchronized servers (Ctrl+Shift+F9) reach the synchronized servers.
TEST_F(SourceWindowTest, SynonymsAndTheSynchronizedCompileGoToTheSynchronizedServers) {
    db::ScriptedConnection* orcl = connectScripted();
    // The fake reports two other servers and records each call.
    FakeSynchronizedServers servers;
    servers.otherServers = 2;
    App().synchronizedServers = &servers;
    TextForm& window = NewSourceWindow();
    const QString text = QStringLiteral("PROCEDURE HR.add_emp IS BEGIN INSERT INTO emp_hist VALUES (1); END;\r\n");
    window.SetTexto(text);
    // The synonym is for the object the header names: "add_emp for HR.add_emp".
    window.Entry(QStringLiteral("PublicSynonymMnu"))->trigger();

    // The table query is matched verbatim. Its answer names EMP_HIST_01 owned by HR, which the
    // second synonym points to.
    orcl->answerQuery(QStringLiteral("Select OWNER ,OWNER ,TABLE_NAME from dba_tables where table_name like "
                                     "'EMP/_HIST/____/_%' escape '/'"),
                      Rows({QStringLiteral("OWNER"), QStringLiteral("OWNER_"), QStringLiteral("TABLE_NAME")},
                           {{QStringLiteral("HR"), QStringLiteral("HR"), QStringLiteral("EMP_HIST_01")}}));
    // The cursor goes into "emp_hist", the word the fix acts on.
    window.Editor()->buffer().setSelection(int(text.indexOf(QStringLiteral("emp_hist"))) + 2, 0);
    window.Entry(QStringLiteral("FixSynonymMnu"))->trigger();

    orcl->clearCalls();
    // The synchronized compile is recorded as "each" and sends two CREATE OR REPLACE statements on
    // this connection, one for each of the two other servers.
    window.Entry(QStringLiteral("CompileSyncMnu"))->trigger();

    EXPECT_EQ(servers.calls, (QStringList{QStringLiteral("ask CREATE PUBLIC SYNONYM add_emp for HR.add_emp"),
                                          QStringLiteral("ask CREATE PUBLIC SYNONYM EMP_HIST for HR.EMP_HIST_01"),
                                          QStringLiteral("each")}));
    // Compiled once on each of the other servers.
    EXPECT_EQ(orcl->statements().filter(QRegularExpression(QStringLiteral("^CREATE OR REPLACE"))).size(), 2)
        << qPrintable(orcl->statements().join(QStringLiteral("\n----\n")));
    // The fake is unbound from App() before it goes out of scope.
    App().synchronizedServers = nullptr;
}

// "Compare to ...": the dialog as the window fills it, answered by act (which reads or changes it
// and presses a button).
class SourceCompareTest : public SourceWindowTest {
protected:
    // FakeDesktop receives the compare command and FakeConnector records server visits and
    // reconnections.
    void install() override {
        SourceWindowTest::install();
        App().desktop = &desktop;
        App().connector = &connector;
    }
    // A body window whose type, owner, name and server are set directly, as if it had been read
    // from ORCL.
    TextForm& bodyWindow(const QString& text) {
        TextForm& window = NewSourceWindow();
        window.ProcTipo = QStringLiteral("PACKAGE BODY");
        window.ProcOwner = QStringLiteral("SCOTT");
        window.ProcName = QStringLiteral("PKG_X");
        window.FromServer = QStringLiteral("ORCL");
        window.SetTexto(text);
        return window;
    }
    // A zero-delay timer is queued before CompareTo and runs inside the modal dialog's event loop,
    // so act finds the open dialog. An ASSERT in there only leaves the lambda.
    static void compareAnswering(TextForm& window, const std::function<void(CompareFrm&)>& act) {
        QTimer::singleShot(0, [act] {
            auto* dialog = qobject_cast<CompareFrm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
        });
        window.CompareTo();
    }
    // Paths under the data folder's Temp directory.
    QString temp(const QString& name) const { return dataPath(QStringLiteral("Temp/") + name); }
    FakeDesktop desktop;
    FakeConnector connector;
};

TEST_F(SourceCompareTest, TheEditedTextAndTheStoredOneOnTheSameServerGoToTheCompareProgram) {
    db::ScriptedConnection* orcl = connectScripted();
    serveBody(*orcl, QStringLiteral("PKG_X"), kBody);
    const QString edited = QStringLiteral("PACKAGE BODY pkg_x IS\r\n  -- edited\r\nEND pkg_x;\r\n");
    TextForm& window = bodyWindow(edited);
    // A stray file in Temp must be gone after the compare.
    QDir().mkpath(temp(QString()));
    WriteBytes(temp(QStringLiteral("left over.txt")), "old");

    compareAnswering(window, [](CompareFrm& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Compare..."));
        EXPECT_EQ(dialog.LbInfoCompare->text(),
                  QStringLiteral("You are viewing PACKAGE BODY SCOTT.PKG_X\r\n obtained from ORCL"));
        EXPECT_EQ(dialog.NameDestTxt->text(), QStringLiteral("PKG_X"));
        EXPECT_EQ(dialog.ServerCbo->currentText(), QStringLiteral("ORCL"));
        EXPECT_EQ(dialog.User->currentText(), QStringLiteral("SCOTT"));
        dialog.CompareCmd->click();
    });

    // "Edit ORCL" holds the edited text and "ORCL" the stored one. The desktop gets one "compare A
    // B" call in that order.
    const QString fileA = temp(QStringLiteral("Edit ORCL"));
    const QString fileB = temp(QStringLiteral("ORCL"));
    EXPECT_EQ(desktop.calls, QStringList{QStringLiteral("compare ") + fileA + QLatin1Char(' ') + fileB});
    EXPECT_EQ(QString::fromUtf8(ReadBytes(fileA)), edited);
    const QString stored = QString::fromUtf8(ReadBytes(fileB));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("PACKAGE BODY SCOTT.pkg_x IS\r\n"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("return g_count;"))) << stored.toStdString();
    EXPECT_FALSE(QFileInfo::exists(temp(QStringLiteral("left over.txt"))));
    // On the window's own server, no connector call is made.
    EXPECT_TRUE(connector.calls.isEmpty()) << connector.calls.join(QLatin1Char(',')).toStdString();

    // An object the server does not have: its message, and nothing to compare.
    desktop.calls.clear();
    // PKG_NONE has no scripted source: a message, and nothing to compare.
    compareAnswering(window, [](CompareFrm& dialog) {
        dialog.NameDestTxt->setText(QStringLiteral("PKG_NONE"));
        dialog.CompareCmd->click();
    });
    EXPECT_TRUE(desktop.calls.isEmpty());
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("No source text found for:"))) << dialogs.last().text.toStdString();
}

TEST_F(SourceCompareTest, CancelDoesNothingAndAnotherServerIsVisitedAndLeft) {
    connectScripted();
    // The descriptor is set so the reconnection after visiting another server can be checked.
    CurrentConnection().descriptor = QStringLiteral("ORACLE;ORCL;SCOTT;x");
    TextForm& window = bodyWindow(QStringLiteral("PACKAGE BODY pkg_x IS\r\nEND;\r\n"));

    // Cancel after choosing TEST does nothing, not even create the Temp folder.
    compareAnswering(window, [](CompareFrm& dialog) {
        dialog.ServerCbo->setCurrentText(QStringLiteral("TEST"));
        dialog.CancelCmd->click();
    });
    EXPECT_TRUE(desktop.calls.isEmpty());
    EXPECT_TRUE(connector.calls.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(temp(QString())));

    // A server that cannot be connected: the connection the window had is put back, nothing is
    // compared, and the server is offered again next time.
    compareAnswering(window, [](CompareFrm& dialog) {
        // The combo shows ORCL again, since the cancelled choice was not kept.
        EXPECT_EQ(dialog.ServerCbo->currentText(), QStringLiteral("ORCL"));
        dialog.ServerCbo->setCurrentText(QStringLiteral("TEST"));
        dialog.CompareCmd->click();
    });
    EXPECT_EQ(connector.calls, (QStringList{QStringLiteral("server TEST"), QStringLiteral("connect ORACLE;ORCL;SCOTT;x")}));
    EXPECT_TRUE(desktop.calls.isEmpty());

    // Connected there: the stored text is read on that server, named after it.
    connector.calls.clear();
    // Connecting to TEST now makes a scripted TEST current and serves the body there.
    connector.onConnectServer = [this](const QString& server) {
        serveBody(*connectScripted(server), QStringLiteral("PKG_X"), kBody);
        return true;
    };
    compareAnswering(window, [](CompareFrm& dialog) {
        // TEST is offered again, as the server chosen the last time.
        EXPECT_EQ(dialog.ServerCbo->currentText(), QStringLiteral("TEST"));
        dialog.CompareCmd->click();
    });
    EXPECT_EQ(connector.calls, (QStringList{QStringLiteral("server TEST"), QStringLiteral("connect ORACLE;ORCL;SCOTT;x")}));
    // The stored copy is named after TEST.
    EXPECT_EQ(desktop.calls, QStringList{QStringLiteral("compare ") + temp(QStringLiteral("Edit ORCL")) +
                                         QLatin1Char(' ') + temp(QStringLiteral("TEST"))});
}

// The visible entries of a window's menu, by caption.
QStringList MenuCaptions(QWidget& window, const QString& menuName) {
    // Captions of the visible, non-separator actions of the named QMenu child, or an empty list
    // when no such menu exists.
    QStringList captions;
    if (auto* menu = window.findChild<QMenu*>(menuName))
        for (QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator()) captions << action->text();
    return captions;
}

TEST_F(SourceWindowTest, TheFileMenuPrintsTheCaptionAnEmptyLineAndTheCode) {
    db::ScriptedConnection* orcl = connectScripted();
    serveBody(*orcl, QStringLiteral("PKG_X"), kBody);
    ASSERT_TRUE(ShowObjectCode(Object(QStringLiteral("PACKAGE BODY"), QStringLiteral("SCOTT"), QStringLiteral("PKG_X"))));
    TextForm* window = target();
    ASSERT_NE(window, nullptr);
    const QStringList file = MenuCaptions(*window, QStringLiteral("FileMenu"));
    // Only two entries of the File menu mention printing.
    EXPECT_EQ(file.filter(QStringLiteral("Print")), QStringList({QStringLiteral("Printer &Setup"), QStringLiteral("Print &Text")}))
        << file.join(QLatin1Char('|')).toStdString();

    const QString pdf = dataPath(QStringLiteral("source.pdf"));
    // The printer writes a PDF file whose text is read back.
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(pdf);
    dialogs.busyCalls.clear();
    // Printing the text sets busy on and then off, with no message.
    window->Entry(QStringLiteral("PrintMenu(1)"))->trigger();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.last().text.toStdString();
    EXPECT_EQ(dialogs.busyCalls, (std::vector<bool>{true, false}));
    // The PDF reads: the caption, an empty line, then the code with its indentation kept.
    QStringList lines = PdfText(pdf).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("PACKAGE BODY SCOTT.PKG_X@ORCL"));
    EXPECT_EQ(lines[1].trimmed(), QString());
    EXPECT_EQ(lines[2], QStringLiteral("PACKAGE BODY SCOTT.pkg_x IS"));
    EXPECT_EQ(lines[3], QStringLiteral("  g_count number := 0;")) << "indentation kept";
    EXPECT_EQ(lines[4], QStringLiteral("  PROCEDURE hire(p_id number) is"));
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("END pkg_x;")));
}

TEST_F(SourceWindowTest, PrinterSetupCancelledPrintsNothingAndSaysNothing) {
    TextForm& window = NewSourceWindow();
    window.SetTexto(QStringLiteral("PROCEDURE p IS BEGIN NULL; END;"));
    const QString pdf = dataPath(QStringLiteral("never.pdf"));
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(pdf);
    window.Editor()->setFocus();
    // The focus widget is remembered to check that it comes back after the setup dialog.
    QWidget* before = QApplication::focusWidget();

    // The printer setup dialog is shown once, and the fake leaves it cancelled. The focus returns,
    // the output file name is unchanged, and nothing is printed.
    window.Entry(QStringLiteral("PrintMenu(0)"))->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, QStringLiteral("printer"));
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_EQ(CurrentPrinter().outputFileName(), pdf);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(window.Text(), QStringLiteral("PROCEDURE p IS BEGIN NULL; END;"));
}

TEST_F(SourceWindowTest, APrinterThatCannotPrintGivesAnErrorBoxAndTheWindowStays) {
    TextForm& window = NewSourceWindow();
    window.SetTexto(QStringLiteral("select 1 from dual"));
    const QString title = window.windowTitle();
    // The folder does not exist, so printing cannot write the file.
    const QString pdf = dataPath(QStringLiteral("no/such/folder/out.pdf"));
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(pdf);

    // A critical message names the path, busy is off again, and the window keeps its text and
    // title.
    window.Entry(QStringLiteral("PrintMenu(1)"))->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Critical);
    EXPECT_TRUE(dialogs.last().text.contains(pdf)) << dialogs.last().text.toStdString();
    EXPECT_FALSE(dialogs.busy);
    EXPECT_EQ(window.Text(), QStringLiteral("select 1 from dual"));
    EXPECT_EQ(window.windowTitle(), title);
}

}  // namespace
