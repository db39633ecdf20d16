// The debug window against the scripted server: the exact blocks and state query each button
// sends, the running-code rule of "Connect with running debugee" and "Is running?", a
// breakpoint set from a source window, and a server without the debug package.
#include "db/recordset.h"
#include "db/scripted_connection.h"
#include "editor/editor_buffer.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "sourcewindow/debug_external_form.h"
#include "sourcewindow/source_feature_qt.h"
#include "sourcewindow/source_window.h"
#include "tasks/mdi_window.h"
#include "tasks/tasks_feature_qt.h"
#include "tests/dictionary/dictionary_rows.h"
#include "tests/task_window_fixture.h"
#include "tests/test_doubles.h"
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// StateRow builds the one row the state query is answered with. GETSALIDA holds the log text and
// GETCODE the running code, in the order kDebugStateQuery selects them. A null QVariant in either
// gives a null cell, which is how the tests script "nothing running".
db::Recordset StateRow(const QVariant& output, const QVariant& code) {
    return Rows({{"GETSALIDA", db::Type::VarChar}, {"GETCODE", db::Type::Numeric}}, {{output, code}});
}

// kAnyBlock matches every text Block() can build, whatever command sits between the package prefix
// and "; end;". One scripted answer, or one scripted error, therefore covers every button at once.
const QRegularExpression kAnyBlock(QStringLiteral("^Begin VURD_DEBUG\\..*; end;$"));

// Block rebuilds the exact text a button is expected to send, e.g. Block("step") gives "Begin
// VURD_DEBUG.step; end;". Sent statements are compared with it character for character, so any
// change of spacing in the real builder fails these tests.
QString Block(const QString& command) { return QStringLiteral("Begin VURD_DEBUG.") + command + QStringLiteral("; end;"); }

TEST(DebugCommands, BlocksAndBreakpoints) {
    EXPECT_EQ(DebugCommandBlock(QStringLiteral("step_into")), QStringLiteral("Begin VURD_DEBUG.step_into; end;"));
    // Each case holds the type, owner, name and line, and the exact call text expected. The first
    // three values are quoted in that order and the line follows unquoted. An empty owner and name
    // still give empty literals, as the third case shows.
    struct Case {
        QString type, owner, name;
        int line;
        QString expected;
    } cases[] = {
        {"PACKAGE BODY", "scott", "Pkg_X", 0, "Set_Breakpoint('PACKAGE BODY','scott','Pkg_X',0)"},
        {"PROCEDURE", "HR", "P", 41, "Set_Breakpoint('PROCEDURE','HR','P',41)"},
        {"PROCEDURE", "", "", 3, "Set_Breakpoint('PROCEDURE','','',3)"},
        // A quote in a name read from a file stays inside its literal.
        {"PROCEDURE", "HR", "x',0); drop table t; --", 1,
         "Set_Breakpoint('PROCEDURE','HR','x'',0); drop table t; --',1)"},
    };
    // Each failure prints its expected text, which tells which of the four cases broke.
    for (const Case& c : cases)
        EXPECT_EQ(BreakpointCommand(c.type, c.owner, c.name, c.line), c.expected) << c.expected.toStdString();
}

// The session is driven by two lambdas: the first receives each block as it runs, the second each
// state query. The second returns whatever `state` holds at that moment, so the test changes the
// answer between sends.
TEST(DebugCommands, StateAnswerIntoLogAndRunningCode) {
    QStringList sent;
    std::pair<QVariant, QVariant> state;
    DebugSession session([&](const QString& s) { sent << s; },
                         [&](const QString& q) { sent << q; return state; });

    state = {QStringLiteral("line 1\nline 2\n"), 7};
    DebugReply reply = session.send(QStringLiteral("step"));
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.log, QStringLiteral("line 1\r\nline 2\r\n"));
    EXPECT_EQ(reply.runningCode, 7);
    // One send is two statements in this order: the block, then the state query that reads what
    // the block left.
    EXPECT_EQ(sent, QStringList({Block(QStringLiteral("step")), kDebugStateQuery}));
    // The query text, including the double space before "from", is pinned because the scripted
    // server matches it verbatim in answerQuery.
    EXPECT_EQ(kDebugStateQuery, QStringLiteral("select VURD_DEBUG.GetSalida(), VURD_DEBUG.GetCode()  from dual"));

    // Null code and null text: nothing running, an empty log.
    state = {QVariant(), QVariant()};
    // Null values must come back as code 0 and an empty QString, and runningCode() keeps the code
    // of the last reply.
    reply = session.send(QStringLiteral("is_running"));
    EXPECT_EQ(reply.runningCode, 0);
    EXPECT_EQ(reply.log, QString());
    EXPECT_EQ(session.runningCode(), 0);
}

// Fixture for the debug window: the tasks and source window features plus a FakeNavigator are
// installed on App(), and every test starts connected as SCOTT to a scripted, strict server named
// ORCL.
class DebuggerWindowTest : public TaskWindowTest {
protected:
    void install() override {
        tasks.install(App());
        source.install(App());
        App().navigator = &navigator;
    }
    void SetUp() override {
        TaskWindowTest::SetUp();
        server = connectScripted(QStringLiteral("ORCL"), QStringLiteral("SCOTT"));
        server->setStrict(true);
        // Every test starts with the package answering "ready\n" and code 0. The breakpoint test
        // expects exactly this log in the debug window it brings up.
        answerState(QStringLiteral("ready\n"), 0);
    }
    // The package's answer from now on: every block runs, the state query gives one row.
    void answerState(const QVariant& output, const QVariant& code) {
        // Earlier answers are dropped first, so the new state replaces the old one instead of
        // sitting beside it.
        server->clearAnswers();
        server->answerRows(kAnyBlock, 0);
        server->answerQuery(kDebugStateQuery, StateRow(output, code));
    }
    // Returns the statements recorded since the last clear and clears them, so consecutive checks
    // in one test each see only their own clicks.
    QStringList sentSinceClear() {
        QStringList statements = server->statements();
        server->clearCalls();
        return statements;
    }
    // The two statements every successful button sends: its block, then the state query. Lists of
    // them are concatenated to describe several round trips.
    static QStringList commandAndState(const QString& command) { return {Block(command), kDebugStateQuery}; }
    // Gives the debug window only while it is the MDI area's active subwindow. It gives null when
    // nothing is active or when the active one is another kind, e.g. a source window.
    DebugExternalForm* shownDebugWindow() const {
        QMdiSubWindow* sub = mdi->Area()->activeSubWindow();
        return sub ? qobject_cast<DebugExternalForm*>(sub->widget()) : nullptr;
    }

    TasksFeature tasks;
    SourceWindowFeature source;
    FakeNavigator navigator;
    db::ScriptedConnection* server = nullptr;
};

TEST_F(DebuggerWindowTest, EachButtonSendsItsCommandAndShowsTheAnswer) {
    // DebugWindow(true) opens the window. The call with false further down must hand back this
    // same object.
    DebugExternalForm& window = DebugWindow(true);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Debug External Session"));
    EXPECT_EQ(window.CodeTb->toPlainText(), QStringLiteral("alter session set plsql_debug = TRUE;\n"
                                                           "dbms_debug.initialize('VURD');\ndbms_debug.debug_on;\n"));
    EXPECT_EQ(&DebugWindow(false), &window) << "one debug window per run";

    // Each button paired with the command its click must send.
    const std::pair<QPushButton*, QString> buttons[] = {
        {window.Step, "step"},           {window.Stepinto, "step_into"}, {window.StepOver, "step_over"},
        {window.StepOut, "step_out"},    {window.Cont, "continue"},       {window.detach, "detach"},
    };
    for (const auto& [button, command] : buttons) {
        // Calls are cleared and the state rescripted for each button, so each click's statements
        // and log are checked alone. The log text names the command, so a log left over from the
        // previous click would not match.
        server->clearCalls();
        answerState(QStringLiteral("after ") + command + QStringLiteral("\nline 12"), 1);
        button->click();
        EXPECT_EQ(server->statements(), commandAndState(command)) << command.toStdString();
        EXPECT_EQ(window.LogTB->toPlainText(), QStringLiteral("after ") + command + QStringLiteral("\nline 12"));
    }
    // While the package answers, no button opens a message box.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DebuggerWindowTest, ConnectAndIsRunningFollowTheRunningCode) {
    DebugExternalForm& window = DebugWindow(true);
    // The statements sent while opening the window are cleared, so the first check sees only
    // RunCmd's.
    server->clearCalls();

    // Nothing attached: the debugger starts and its button is disabled.
    answerState(QStringLiteral("idle"), QVariant());
    // A null code counts as nothing running. RunCmd first asks is_running, then starts the
    // debugger: four statements, each block followed by the state query.
    window.RunCmd->click();
    EXPECT_EQ(sentSinceClear(), commandAndState(QStringLiteral("is_running")) +
                                    commandAndState(QStringLiteral("start_debugger('VURD')")));
    EXPECT_FALSE(window.RunCmd->isEnabled());

    // Command1 gives RunCmd back its enabled state.
    window.Command1->click();
    EXPECT_TRUE(window.RunCmd->isEnabled());

    // Already attached: only the log is refreshed.
    answerState(QStringLiteral("running at line 5"), 3);
    window.RunCmd->click();
    EXPECT_EQ(sentSinceClear(), commandAndState(QStringLiteral("is_running")));
    EXPECT_TRUE(window.RunCmd->isEnabled());
    EXPECT_EQ(window.LogTB->toPlainText(), QStringLiteral("running at line 5"));

    // "Is running?" enables the button exactly when nothing runs.
    window.IsRunning->click();
    // The code is still 3, so "Is running?" disables RunCmd. With code 0 the next click enables it
    // again, and the two clicks send two is_running round trips.
    EXPECT_FALSE(window.RunCmd->isEnabled());
    answerState(QStringLiteral("finished"), 0);
    window.IsRunning->click();
    EXPECT_TRUE(window.RunCmd->isEnabled());
    EXPECT_EQ(sentSinceClear(), commandAndState(QStringLiteral("is_running")) + commandAndState(QStringLiteral("is_running")));
}

TEST_F(DebuggerWindowTest, SetBreakpointFromTheSourceWindowSendsTheCursorLine) {
    TextForm& source = NewSourceWindow();
    // The header names owner hr and object Raise_Sal of type PROCEDURE. These become the first
    // three arguments of Set_Breakpoint, with their case kept.
    source.SetTexto(QStringLiteral("PROCEDURE hr.Raise_Sal(p number) is\r\nbegin\r\n  null;\r\nend;\r\n"));
    QAction* entry = source.Entry(QStringLiteral("BreakpointMnu"));
    ASSERT_NE(entry, nullptr);
    // Ctrl+F8 is the entry's shortcut.
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F8));

    struct Case {
        int offset;
        QString command;
    } cases[] = {
        {0, "Set_Breakpoint('PROCEDURE','hr','Raise_Sal',0)"},
        {45, "Set_Breakpoint('PROCEDURE','hr','Raise_Sal',2)"},
    };
    for (const Case& c : cases) {
        source.Texto->buffer().setSelection(c.offset, 0);
        server->clearCalls();
        entry->trigger();
        EXPECT_EQ(server->statements(), commandAndState(c.command));
        // After the breakpoint is sent, the debug window is in front and shows the log of SetUp's
        // scripted state.
        ASSERT_NE(shownDebugWindow(), nullptr) << "the debug window comes to the front";
        EXPECT_EQ(shownDebugWindow()->LogTB->toPlainText(), QStringLiteral("ready\n"));
        // The source window is made active again, so the next case runs from it and
        // shownDebugWindow again tells whether the debug window came forward.
        mdi->Area()->setActiveSubWindow(source.SubWindow());
    }
}

TEST_F(DebuggerWindowTest, SetBreakpointWithoutAnObjectNameSaysSoAndSendsNothing) {
    TextForm& source = NewSourceWindow();
    // No object name can be taken from any of these: a plain query, a header that only a comment
    // mentions, and a type word with nothing after it.
    for (const char* text : {"select 1 from dual\r\n", "-- procedure p_old, gone\r\nbegin null; end;\r\n", "PROCEDURE\r\n"}) {
        SCOPED_TRACE(text);
        source.SetTexto(QString::fromUtf8(text));
        server->clearCalls();
        // Both recorders are cleared for each text, so each text must give exactly one warning and
        // no statement.
        dialogs.shown.clear();
        source.Entry(QStringLiteral("BreakpointMnu"))->trigger();
        EXPECT_TRUE(server->statements().isEmpty()) << server->statements().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.last().title, QStringLiteral("Set breakpoint"));
        EXPECT_EQ(dialogs.last().icon, MsgIcon::Warning);
        EXPECT_EQ(shownDebugWindow(), nullptr) << "no debug window comes up";
    }
}

TEST_F(DebuggerWindowTest, WithoutThePackageEveryButtonReportsTheServersError) {
    // The server's error text for every failing block.
    const QString missing = QStringLiteral("ORA-06550: line 1, column 7: PLS-00201: identifier 'VURD_DEBUG.STEP' must be declared");
    server->clearAnswers();
    // Every block fails with this text under the source "OraOLEDB", which the message box is
    // expected to use as its title.
    server->answerError(kAnyBlock, missing, db::Error::Generic, QStringLiteral("OraOLEDB"));
    DebugExternalForm& window = DebugWindow(true);
    // RunCmd's first block is is_running, so its failure shows under that command.
    const std::pair<QPushButton*, QString> buttons[] = {
        {window.Step, "step"}, {window.Cont, "continue"}, {window.IsRunning, "is_running"}, {window.RunCmd, "is_running"},
    };
    for (const auto& [button, command] : buttons) {
        dialogs.shown.clear();
        server->clearCalls();
        button->click();
        ASSERT_EQ(dialogs.shown.size(), 1u) << command.toStdString();
        EXPECT_EQ(dialogs.last().title, QStringLiteral("OraOLEDB"));
        EXPECT_EQ(dialogs.last().icon, MsgIcon::Critical);
        // The message begins with the package-qualified command and a comma, then carries the
        // server's text. The log box receives the same error.
        EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("VURD_DEBUG.") + command + QStringLiteral(", ")))
            << dialogs.last().text.toStdString();
        EXPECT_TRUE(dialogs.last().text.contains(missing));
        EXPECT_TRUE(window.LogTB->toPlainText().contains(missing));
        // The state is not asked after a failed block, and a failed check starts nothing.
        EXPECT_EQ(server->statements(), QStringList({Block(command)}));
    }
    // A failed is_running starts nothing and leaves RunCmd enabled.
    EXPECT_TRUE(window.RunCmd->isEnabled());
}

}  // namespace
