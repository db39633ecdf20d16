// The compile's logic: the statement built from the edited text, the error list read back from
// the dictionary (exact SQL against the scripted server), moving to an error, and the
// version-control calls.
#include "editor/compile.h"

#include "db/current_connection.h"
#include "db/scripted_connection.h"
#include "dictionary/object_identity.h"
#include "editor/editor_buffer.h"
#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "tests/test_support.h"

using db::ScriptedConnection;

namespace {

// Joins the expected lines with LF and adds "\n ", the same ending the compile buffer gives its
// statement, so each case can be written as a list of lines; {"a", "b"} becomes "a\nb\n ".
QString Lf(const QStringList& lines) { return lines.join(QLatin1Char('\n')) + QStringLiteral("\n "); }

// Every test in this fixture runs against a scripted connection set as the current connection, so
// the SQL that the code under test sends is recorded and answered from what the test scripted.
class CompileTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // server_ keeps a raw pointer taken before ownership moves to the current connection; it
        // is good only while that connection holds the object.
        auto scripted = std::make_unique<ScriptedConnection>();
        server_ = scripted.get();
        CurrentConnection().connection = std::move(scripted);
        // Marked as connected, so the code under test finds a live session instead of stopping for
        // the lack of one.
        CurrentConnection().connected = true;
    }
    void TearDown() override {
        // The application context is reset to a default one before the base teardown, so state a
        // test set through it does not reach the next test.
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
    ScriptedConnection& server() { return *server_; }

private:
    ScriptedConnection* server_ = nullptr;
};

// ---- the compile text ----

TEST_F(CompileTest, PrefixIsDecidedByTheStatementsFirstWord) {
    // A comment line of 4103 characters. It pushes the later "-- CREATE" past the first 4096
    // characters, so that case shows that a CREATE deep in the text does not count as the
    // statement's own.
    const QString padding = QStringLiteral("-- ") + QString(4100, QLatin1Char('.'));
    // One case per row: the editor's CRLF text, the owner, whether the engine replaces by dropping
    // first, whether the owner is put before the name, the expected statement, and whether CREATE
    // was added.
    const struct {
        const char* name;
        QString text;
        QString owner;
        bool sqlite, insertOwner;
        QString statement;
        bool prefixed;
    } cases[] = {
        {"written by the user", QStringLiteral("CREATE OR REPLACE PACKAGE BODY hr.p IS\r\nEND;\r\n"), "HR", false, true,
         Lf({"CREATE OR REPLACE PACKAGE BODY hr.p IS", "END;"}), false},
        {"owner put in front", QStringLiteral("PACKAGE BODY p IS\r\nEND;"), "HR", false, true,
         Lf({"CREATE OR REPLACE ", "PACKAGE BODY HR.p IS", "END;"}), true},
        {"owner left out", QStringLiteral("PACKAGE BODY p IS\r\nEND;"), "HR", false, false,
         Lf({"CREATE OR REPLACE ", "PACKAGE BODY p IS", "END;"}), true},
        {"SQLite-like engine", QStringLiteral("VIEW V1 AS\r\nselect 1 as a"), "demo", true, false,
         Lf({"DROP VIEW IF EXISTS V1;\r\nCREATE ", "VIEW V1 AS", "select 1 as a"}), true},
        {"CREATE beyond the first 4096 characters", QStringLiteral("PROCEDURE p IS\r\n") + padding +
                                                        QStringLiteral("\r\n-- CREATE \r\nBEGIN NULL; END;"),
         "", false, true, Lf({"CREATE OR REPLACE ", "PROCEDURE p IS", padding, "-- CREATE ", "BEGIN NULL; END;"}), true},
        // Only the statement's own start counts, past comments and blanks.
        {"CREATE in a comment", QStringLiteral("-- CREATE the audit view\r\nVIEW v_audit AS\r\nselect 1 as a"), "HR",
         false, true, Lf({"CREATE OR REPLACE ", "-- CREATE the audit view", "VIEW HR.v_audit AS", "select 1 as a"}), true},
        {"CREATE in a literal",
         QStringLiteral("PROCEDURE mk IS\r\nBEGIN\r\n  EXECUTE IMMEDIATE 'CREATE TABLE t (a number)';\r\nEND;"), "HR",
         false, true,
         Lf({"CREATE OR REPLACE ", "PROCEDURE HR.mk IS", "BEGIN", "  EXECUTE IMMEDIATE 'CREATE TABLE t (a number)';", "END;"}),
         true},
        {"CREATE after a comment", QStringLiteral("/* v2 */\r\n\r\n  create or replace view hr.v AS select 1 as a"),
         "HR", false, true, Lf({"/* v2 */", "", "  create or replace view hr.v AS select 1 as a"}), false},
        // The DROP names the view of the header, not one a comment mentions.
        {"SQLite-like, view named in a comment", QStringLiteral("-- copy of view V_SALES\r\nVIEW V_SALES_2 AS\r\nselect 1 as a"),
         "demo", true, false,
         Lf({"DROP VIEW IF EXISTS V_SALES_2;\r\nCREATE ", "-- copy of view V_SALES", "VIEW V_SALES_2 AS", "select 1 as a"}),
         true},
    };
    // The prefix "CREATE OR REPLACE " (or "CREATE " after a DROP) is a line of its own and CRLF
    // becomes LF. For example, "PACKAGE BODY p IS" with owner HR and insertOwner becomes the lines
    // "CREATE OR REPLACE " and "PACKAGE BODY HR.p IS".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompileInput input;
        input.text = c.text;
        input.owner = c.owner;
        // With replaceByDrop the statement opens with "DROP VIEW IF EXISTS <name>;" and a bare
        // CREATE. The CRLF inside that first piece stays, as the expected text shows.
        input.replaceByDrop = c.sqlite;
        input.insertOwner = c.insertOwner;
        const CompileText built = BuildCompileText(input);
        EXPECT_EQ(built.statement, c.statement);
        EXPECT_EQ(built.prefixed, c.prefixed);
        // No case here uses a macro, so none of them may stop early.
        EXPECT_FALSE(built.stopped);
    }
    // Building the text shows no dialog and leaves nothing busy for any of these cases.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(dialogs.busy);
}

TEST_F(CompileTest, TheHeaderAndTheFirstSelectAreReported) {
    // The first line is a comment, so the header is read from the second line, "view v_tot as".
    CompileInput input;
    input.text = QStringLiteral("-- totals\r\nview v_tot as\r\nSELECT a from t");
    input.owner = QStringLiteral("HR");
    const CompileText built = BuildCompileText(input);
    // The type comes back uppercased although the text has "view".
    EXPECT_EQ(built.header.type, QStringLiteral("VIEW"));
    // The text names no owner, so the header takes the input's owner, which is also put before the
    // name in the statement.
    EXPECT_EQ(built.header.owner, QStringLiteral("HR"));
    EXPECT_EQ(built.header.name, QStringLiteral("v_tot"));
    // The header sits on the second line, and 1 here shows that lines are counted from 0.
    EXPECT_EQ(built.header.line, 1);
    // selectPosition is an offset into the original CRLF text, not into the built statement, whose
    // prefix and LFs would move it.
    EXPECT_EQ(built.selectPosition, input.text.indexOf(QStringLiteral("SELECT")));
    EXPECT_EQ(built.statement, Lf({"CREATE OR REPLACE ", "-- totals", "view HR.v_tot as", "SELECT a from t"}));
}

TEST_F(CompileTest, DebugRangeInstrumentsStatementsInsideBeginBlocks) {
    // {line, how it compiles with the range 9..20}; the line number is the position from 1.
    const QStringList source = {
        "PROCEDURE p IS",   "  v number;",  "BEGIN",         "  a := 0;",     "  a := 0;",    "  a := 0;",
        "  a := 0;",        "  a := 0;",    "  a := 0;",     "  b := 0;",     "  IF v > 0 THEN", "x := 1;",
        "  END IF;",        "  DECLARE",    "    w number;", "  BEGIN",       "    w := 2;",  "  END;",
        "  c := 3;",        "  d := 4;",    "  e := 5;",     "END;",
    };
    QStringList compiled = source;
    compiled[9] += "LINE:=12;";    // line 10: the first after "from"
    compiled[11] += "LINE:=14;";   // line 12
    compiled[16] += "LINE:=19;";   // line 17: a nested block
    compiled[18] += "LINE:=21;";   // line 19
    compiled[19] += "LINE:=22;";   // line 20: "to" itself
    // Unchanged: up to line 9, a line without ";", lines with "End", a DECLARE section, past "to".
    CompileInput input;
    // The source is joined with CRLF as the editor holds it, while the expected text uses LF
    // because the build turns line ends into LF.
    input.text = source.join(QStringLiteral("\r\n"));
    input.debugFrom = 9;
    input.debugTo = 20;
    EXPECT_EQ(BuildCompileText(input).statement, Lf(QStringList{"CREATE OR REPLACE "} + compiled));
    // Checks that the marker goes right after the statement's own semicolon, with no space between
    // them.
    EXPECT_EQ(compiled[11], QStringLiteral("x := 1;LINE:=14;"));

    // A range of 0..0 turns the markers off, so the statement is just the prefixed source.
    input.debugFrom = input.debugTo = 0;
    EXPECT_EQ(BuildCompileText(input).statement, Lf(QStringList{"CREATE OR REPLACE "} + source));
}

TEST_F(CompileTest, MacrosAreExpandedWhereTheyAreUsed) {
    CompileInput input;
    // "log" is defined in lowercase and used as "LOG", so macro names match without regard to
    // case.
    input.text = QStringLiteral(
        "PACKAGE BODY p IS\r\n"
        "--*MACRO log\r\n"
        "  dbms_output.put_line('x');\r\n"
        "  n := n + 1;\r\n"
        "--*END MACRO\r\n"
        "PROCEDURE a IS BEGIN\r\n"
        "--*use macro LOG\r\n"
        "END;\r\n"
        "END;\r\n");
    const CompileText built = BuildCompileText(input);
    EXPECT_FALSE(built.stopped);
    // The definition block stays in the text. The use line is followed by the body as one line
    // that keeps its inner CRLFs, then "--*END USE MACRO" and a dashed line.
    EXPECT_EQ(built.statement, Lf({"CREATE OR REPLACE ", "PACKAGE BODY p IS", "--*MACRO log", "  dbms_output.put_line('x');",
                                   "  n := n + 1;", "--*END MACRO", "PROCEDURE a IS BEGIN", "--*use macro LOG",
                                   "  dbms_output.put_line('x');\r\n  n := n + 1;\r\n", "--*END USE MACRO",
                                   "----------------", "END;", "END;"}));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(CompileTest, AnUndefinedMacroStopsTheTextAtItsLine) {
    CompileInput input;
    // Only "other" is defined, so the use of "audit" can't be expanded.
    input.text = QStringLiteral(
        "PROCEDURE p IS\r\n"
        "--*MACRO other\r\nnull;\r\n--*END MACRO\r\n"
        "BEGIN\r\n"
        "--*USE MACRO  audit\r\n"
        "x := 1;\r\n"
        "END;");
    const CompileText built = BuildCompileText(input);
    EXPECT_TRUE(built.stopped);
    // The name is read after the run of spaces that follows "USE MACRO".
    EXPECT_EQ(built.undefinedMacro, QStringLiteral("audit"));
    // The statement stops at the line that uses the macro, and the lines after it are dropped.
    EXPECT_EQ(built.statement, Lf({"CREATE OR REPLACE ", "PROCEDURE p IS", "--*MACRO other", "null;", "--*END MACRO",
                                   "BEGIN", "--*USE MACRO  audit"}));
    // Exactly one Ok dialog names the missing macro, and nothing is left busy afterwards.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Macro \"audit\" Not Defined."));
    EXPECT_EQ(dialogs.last().buttons, MsgButtons::Ok);
    EXPECT_FALSE(dialogs.busy);
}

TEST_F(CompileTest, TrailingBlankLinesAreTrimmed) {
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"END;\r\n  \r\n\t\r\n\r\n", "END;\r\n"},
        {"END;   \r\n \r\n", "END;   \r\n"},
        {"END;", "END;"},
        {"a\r\n\r\nb  ", "a\r\n\r\nb  "},
        {" \r\n\t", ""},
    };
    // Trailing lines made only of spaces and tabs are removed, but the line break of the last line
    // with content stays. Trailing spaces on that line stay, inner blank lines stay, and a text
    // that is all blank becomes empty.
    for (const auto& c : cases)
        EXPECT_EQ(TrimTrailingBlankLines(QString::fromUtf8(c.text)), QString::fromUtf8(c.trimmed)) << c.text;
}

TEST(CompileBuffer, GrowsIn4096StepsAndEndsWithLfAndABlank) {
    CompileBuffer buffer;
    // prepare(10) reserves the requested 10 plus one 4096 step, giving 4106.
    buffer.prepare(10);
    EXPECT_EQ(buffer.capacity(), 4106);
    // Each line uses its length plus one for the LF, so 3500 characters use 3501.
    buffer.appendLine(QString(3500, QLatin1Char('a')));
    buffer.appendLine(QStringLiteral("b"));
    EXPECT_EQ(buffer.capacity(), 4106) << "594 left";
    buffer.appendLine(QString(100, QLatin1Char('c')));
    // 3503 + 101 = 3604 used of 4106 leaves 502, under 512, so one more 4096 step is added.
    EXPECT_EQ(buffer.capacity(), 4106 + 4096) << "fewer than 512 left";
    // A line longer than a step still fits whole.
    buffer.appendLine(QString(10000, QLatin1Char('d')));
    // 13605 are needed; two steps past the first (12298) are too few and three (16394) are enough,
    // so growth comes in whole steps.
    EXPECT_EQ(buffer.capacity(), 4106 + 3 * 4096);
    EXPECT_EQ(buffer.used(), 3501 + 2 + 101 + 10001);

    const QString statement = buffer.statement();
    // The final LF and the blank are added by statement() and are not counted in used().
    EXPECT_EQ(statement, QString(3500, QLatin1Char('a')) + QStringLiteral("\nb\n") + QString(100, QLatin1Char('c')) +
                             QLatin1Char('\n') + QString(10000, QLatin1Char('d')) + QStringLiteral("\n "));

    // clear() empties the content so the next line starts the statement again.
    buffer.clear();
    EXPECT_EQ(buffer.used(), 0);
    buffer.appendLine(QStringLiteral("x"));
    EXPECT_EQ(buffer.statement(), QStringLiteral("x\n "));
}

// ---- the error list ----

db::Recordset ErrorRows() {
    // Fields shaped like the dictionary's error rows: LINE and POSITION as doubles, and TEXT up to
    // 4000 characters.
    db::Recordset rows;
    rows.appendField(QStringLiteral("LINE"), db::Type::Double);
    rows.appendField(QStringLiteral("POSITION"), db::Type::Double);
    rows.appendField(QStringLiteral("TEXT"), db::Type::VarChar, 4000);
    const struct {
        double line, position;
        const char* text;
    } errors[] = {{12, 5, "PLS-00103: Encountered the symbol \"END\""}, {30, 1, "PL/SQL: Statement ignored"}};
    for (const auto& e : errors) {
        rows.addNew();
        rows.setValue(0, e.line);
        rows.setValue(1, e.position);
        rows.setValue(2, QString::fromUtf8(e.text));
        rows.update();
    }
    rows.acceptChanges();
    return rows;
}

TEST_F(CompileTest, ErrorListReadsTheDictionaryInEitherForm) {
    const QString header = QStringLiteral("10:15:00 Server: DEV");
    // Each entry after the header is "line,position", a tab and the message. The doubles 12 and 5
    // come out as "12,5", with no decimals.
    const QStringList errors = {header, QStringLiteral("12,5\tPLS-00103: Encountered the symbol \"END\""),
                                QStringLiteral("30,1\tPL/SQL: Statement ignored")};
    const struct {
        const char* name;
        QString prefix;
        bool sysObj;
        QString sql;
    } cases[] = {
        {"dictionary views", "ALL", false,
         "Select line,position,text from ALL_errors\r\n Where name = 'PKG_O''X'\r\n and Type = 'PACKAGE BODY'\r\n"
         " and Owner = 'hr'"},
        {"base tables", "sys.DBA", true,
         "select e.line, e.position# , e.text\r\n from sys.obj$ o, sys.error$ e, sys.user$ u\r\n"
         " where o.obj# = e.obj#\r\n and o.owner# = u.user#\r\n and o.type#  = 11\r\n"
         " and o.name = 'PKG_O''X'\r\n and u.name = 'hr'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the calls means statements() shows only this case's query.
        server().clearCalls();
        CurrentDictionaryOptions().prefix = c.prefix;
        CurrentDictionaryOptions().useSysObj = c.sysObj;
        server().answerQuery(c.sql, ErrorRows());
        // The type, owner and name are passed in mixed or lower case to show the normalizing
        // above.
        EXPECT_EQ(ReadErrorList(QStringLiteral("Package Body"), QStringLiteral("hr"), QStringLiteral("pkg_o'x"), header),
                  errors);
        // Exactly one statement is sent, and it matches the scripted text character for character.
        EXPECT_EQ(server().statements(), QStringList{c.sql});
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(CompileTest, ErrorListFailureAndWhatHasNone) {
    const QString header = QStringLiteral("header");
    server().setStrict(true);
    // With the default dictionary options the query goes to DBA_errors, and the scripted error
    // makes it fail.
    server().answerError(QRegularExpression(QStringLiteral("Select line,position,text from DBA_errors.*"),
                                            QRegularExpression::DotMatchesEverythingOption),
                         QStringLiteral("ORA-00942: table or view does not exist"));
    // A failed read keeps the header, adds a fixed failure entry, and shows the server's message
    // as a dialog.
    EXPECT_EQ(ReadErrorList(QStringLiteral("PROCEDURE"), QStringLiteral("HR"), QStringLiteral("P"), header),
              (QStringList{header, QStringLiteral("Error recuperando lista de errores")}));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("ORA-00942: table or view does not exist"));

    // A view's errors come from the parse check; a text without a header names nothing.
    server().clearCalls();
    // The type is matched without regard to case, so "View" returns only the header and sends no
    // query.
    EXPECT_EQ(ReadErrorList(QStringLiteral("View"), QStringLiteral("HR"), QStringLiteral("V1"), header), QStringList{header});
    EXPECT_EQ(ReadErrorList(QStringLiteral("PROCEDURE"), QStringLiteral("HR"), QString(), header), QStringList{header});
    EXPECT_TRUE(server().statements().isEmpty());

    // The dictionary would read an empty owner as NULL and find nothing: no query, a failure.
    EXPECT_EQ(ReadErrorList(QStringLiteral("PROCEDURE"), QString(), QStringLiteral("P"), header),
              (QStringList{header, QStringLiteral("Error recuperando lista de errores")}));
    EXPECT_TRUE(server().statements().isEmpty());
}

// ---- moving to an error ----

TEST(GoToError, SelectsTheWordAtTheErrorOrFiveCharactersAroundAShortOne) {
    PlainEditorBuffer editor(QStringLiteral(
        "PACKAGE BODY p IS\r\n  PROCEDURE a IS\r\n  BEGIN\r\n    x := foo_bar(1);\r\n  END;\r\nEND;"));
    // lineStart(3) is the offset of the fourth line, "    x := foo_bar(1);", since lines are
    // counted from 0 here while entries count from 1.
    const int line3 = editor.lineStart(3);
    const struct {
        const char* entry;
        int start;
        const char* selected;
    } cases[] = {
        {"4,10\tPLS-00201: identifier 'FOO_BAR' must be declared", line3 + 9, "foo_bar"},
        {"4,5\tPLS-00103", line3 + 1, "   x "},
        {"1,1\tPLS-00103", 0, "PACKAGE"},
        // a position past the line's end stays inside the text
        {"6,40\tx", editor.length() - 3, "ND;"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(GoToError(editor, QString::fromUtf8(c.entry), QStringLiteral("PACKAGE BODY"))) << c.entry;
        EXPECT_EQ(editor.selStart(), c.start) << c.entry;
        EXPECT_EQ(editor.selectedText(), QString::fromUtf8(c.selected)) << c.entry;
    }

    // A known selection lets the test show that entries which are not errors leave it alone.
    editor.setSelection(7, 2);
    // Entries with no "line,position" before a tab (messages, headers, the failure text, the
    // timestamp header) return false.
    for (const char* entry : {"\tNo errors.", "\tPACKAGE BODY HR.P", "Error recuperando lista de errores", "12:00:01 Server: DEV"})
        EXPECT_FALSE(GoToError(editor, QString::fromUtf8(entry), QStringLiteral("PACKAGE BODY"))) << entry;
    EXPECT_EQ(editor.selStart(), 7);
    EXPECT_EQ(editor.selLength(), 2);
}

TEST(GoToError, TriggerErrorsCountFromTheTriggersBegin) {
    PlainEditorBuffer editor(QStringLiteral(
        "TRIGGER t BEFORE INSERT ON x\r\nFOR EACH ROW\r\nDECLARE\r\n  v number;\r\nBegin\r\n  v := bad_value;\r\nEND;"));
    ASSERT_TRUE(GoToError(editor, QStringLiteral("1,1\tPLS-00103"), QStringLiteral("Trigger")));
    EXPECT_EQ(editor.lineFromOffset(editor.selStart()), 4);
    EXPECT_EQ(editor.selectedText(), QStringLiteral("Begin"));
    ASSERT_TRUE(GoToError(editor, QStringLiteral("2,8\tPLS-00201"), QStringLiteral("TRIGGER")));
    EXPECT_EQ(editor.selectedText(), QStringLiteral("bad_value"));
    // Other types count from the top.
    ASSERT_TRUE(GoToError(editor, QStringLiteral("2,1\tx"), QStringLiteral("PROCEDURE")));
    EXPECT_EQ(editor.selectedText(), QStringLiteral("FOR"));
}

// ---- version control ----

TEST_F(CompileTest, VersionControlCallsQuoteEveryArgument) {
    // The reason's apostrophes check that each one is doubled inside its literal.
    const QString reason = QStringLiteral("fix O'Brien's bug");
    const struct {
        QString procedure;
        const QString* reason;
        QString call;
    } cases[] = {
        {kCheckOutProcedure, &reason,
         "Begin ZORPA.PA_SYS_DESA_UTILS.CHECK_OUT('PACKAGE BODY','HR','PKG_X','jdoe','ws-07','fix O''Brien''s bug'); End;"},
        {kPreCompileProcedure, nullptr, "Begin ZORPA.PA_SYS_DESA_UTILS.PRE_COMPILE('PACKAGE BODY','HR','PKG_X','jdoe','ws-07'); End;"},
        {kPostCompileProcedure, nullptr, "Begin ZORPA.PA_SYS_DESA_UTILS.POST_COMPILE('PACKAGE BODY','HR','PKG_X','jdoe','ws-07'); End;"},
        {kReleaseProcedure, nullptr, "Begin ZORPA.PA_SYS_DESA_UTILS.SIN_CAMBIOS('PACKAGE BODY','HR','PKG_X','jdoe','ws-07'); End;"},
    };
    // The type, owner and name are uppercased, while the user and workstation keep their case. The
    // reason appears only when a pointer to it is passed, so three of the calls end after the
    // workstation.
    for (const auto& c : cases)
        EXPECT_EQ(VersionControlCall(c.procedure, QStringLiteral("Package Body"), QStringLiteral("hr"),
                                     QStringLiteral("pkg_x"), QStringLiteral("jdoe"), QStringLiteral("ws-07"), c.reason),
                  c.call);
    // Quotes are doubled in every argument: the owner becomes 'H''R' and the user 'o''neil'.
    EXPECT_EQ(VersionControlCall(kPreCompileProcedure, QStringLiteral("VIEW"), QStringLiteral("h'r"), QStringLiteral("v"),
                                 QStringLiteral("o'neil"), QStringLiteral("m")),
              QStringLiteral("Begin ZORPA.PA_SYS_DESA_UTILS.PRE_COMPILE('VIEW','H''R','V','o''neil','m'); End;"));
}

TEST_F(CompileTest, CompileUserAndPasswordAreSettingsWithDefaults) {
    // With nothing saved, both values fall back to built-in defaults.
    EXPECT_EQ(VersionControlCompileUser(), QStringLiteral("ZORPADESA_COMPILE"));
    EXPECT_EQ(VersionControlCompilePassword(), QStringLiteral("tuvbokwrhn4271"));
    // Values saved under the Options section and these keys take the place of the defaults.
    UserSettingsSave(QStringLiteral("Options"), QStringLiteral("Version Control Compile User"), QStringLiteral("VC_BUILD"));
    UserSettingsSave(QStringLiteral("Options"), QStringLiteral("Version Control Compile Password"), QStringLiteral("s3cret"));
    EXPECT_EQ(VersionControlCompileUser(), QStringLiteral("VC_BUILD"));
    EXPECT_EQ(VersionControlCompilePassword(), QStringLiteral("s3cret"));
}

}  // namespace
