// The parse check against the scripted server: the exact statements sent, the
// create-and-retry paths, and error offsets mapped back onto the editor's text.
#include "editor/parse_check.h"

#include "db/current_connection.h"
#include "db/scripted_connection.h"
#include "db/session_settings.h"
#include "editor/editor_buffer.h"
#include "foundation/app_context.h"
#include "tests/test_support.h"

#include <functional>

using db::ScriptedAnswer;
using db::ScriptedConnection;

namespace {

// The call escape the check sends. ParsingServer compares against it exactly to decide when to
// compute an offset.
const QString kCall = QStringLiteral("{CALL TEMP_VURD_PARSE$(?,?)}");

// The procedure text sent when the call fails, with its lines joined by CR LF. It must match the
// sent statement exactly, both for comparisons and for answerError. It cuts its input at "//",
// parses the pieces with DBMS_SQL and returns the error position in ErrPos.
QString CreateProcedureText() {
    return QStringList{
        "CREATE OR REPLACE PROCEDURE TEMP_VURD_PARSE$(P_Cmdsql In VARCHAR2, ErrPos Out number)",
        " IS ",
        "cursor_name INTEGER; Cmdsql varchar2(4000); stmt dbms_sql.varchar2s; ",
        "ub integer;  n integer; ",
        "Begin ",
        "Cmdsql:=P_Cmdsql; ub:=0; ErrPos:=0; ",
        "if Cmdsql is NOT NULL then  ",
        "  Loop ",
        "    n:=instr(cmdsql,'//'); ",
        "    If n = 0 Then n:=length(cmdsql)+1; end if; ",
        "    ub:=ub+1; stmt(ub):=substr(cmdsql,1,n-1) ||' '; ",
        "    cmdsql := substr(cmdsql,n+2); ",
        "    Exit WHEN cmdsql is null; ",
        "  end Loop; ",
        "  cursor_name := dbms_sql.open_cursor; ",
        "  DBMS_SQL.PARSE(cursor_name, stmt, 1,ub, TRUE, dbms_sql.native); ",
        "  ErrPos := DBMS_SQL.LAST_ERROR_POSITION; ",
        "  DBMS_SQL.close_cursor(cursor_name); ",
        "end if; ",
        "EXCEPTION WHEN OTHERS Then ",
        "    ErrPos := DBMS_SQL.LAST_ERROR_POSITION; ",
        "    DBMS_SQL.CLOSE_CURSOR(cursor_name); ",
        "End; ",
    }
        .join(QStringLiteral("\r\n"));
}

// An answer holding one generic error with the given description; an answer with errors makes the
// call fail.
ScriptedAnswer Fails(const QString& description) {
    ScriptedAnswer a;
    a.errors.push_back(db::DbError{db::Error::Generic, QStringLiteral("Server"), description, QStringLiteral("HY000"), 0});
    return a;
}

// An answer that only sets the ErrPos output. It is a double because that parameter is declared
// Double.
ScriptedAnswer ErrorAt(int offset) {
    ScriptedAnswer a;
    a.outputs[QStringLiteral("ErrPos")] = double(offset);
    return a;
}

// Does what the parse procedure does with its input (pieces cut at "//", each parsed as a
// line with a blank and a line feed added) and reports where the marker word stands.
class ParsingServer : public ScriptedConnection {
public:
    // The word whose offset in the parsed text is reported; it can be changed per test.
    QString marker = QStringLiteral("FORM");
    using ScriptedConnection::execute;
    // The base call runs first, so the call is recorded and scripted answers still apply. The
    // trailing "//" leaves an empty last piece, which is dropped. "ab//FORM x//" becomes "ab
    // \nFORM x \n", giving ErrPos 4; a missing marker gives -1.
    bool execute(const QString& sql, std::vector<db::Parameter>& parameters, long long* rows) override {
        if (!ScriptedConnection::execute(sql, parameters, rows)) return false;
        if (sql != kCall) return true;
        QStringList pieces = parameters[0].value.toString().split(QStringLiteral("//"));
        if (!pieces.isEmpty() && pieces.last().isEmpty()) pieces.removeLast();
        QString parsed;
        for (const QString& piece : pieces) parsed += piece + QStringLiteral(" \n");
        parameters[1].value = double(parsed.indexOf(marker));
        return true;
    }
};

class ParseCheckTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        use(std::make_unique<ScriptedConnection>());
    }
    void TearDown() override {
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
    // Replaces the current connection, which frees the one it held, and repoints server_ so that
    // sent() reads the new server. The typed reference lets a test configure a subclass.
    template <typename Server>
    Server& use(std::unique_ptr<Server> server) {
        Server& s = *server;
        CurrentConnection().connection = std::move(server);
        CurrentConnection().connected = true;
        server_ = &s;
        return s;
    }
    ScriptedConnection& server() { return *server_; }
    QStringList sent() const { return server_->statements(); }

private:
    ScriptedConnection* server_ = nullptr;
};

// Each line becomes its text plus "//". Tabs become one blank and comments become blanks of equal
// length, so "select\ta -- note" keeps its 16 characters. Where a slash would touch another slash,
// a blank is put after it: "a///" becomes "a/ / / //".
TEST_F(ParseCheckTest, ParseTextKeepsEveryLineItsLengthPlusTheTwoCharacterSeparator) {
    const struct {
        const char* statement;
        const char* command;
    } cases[] = {
        {"select a\r\nfrom t", "select a//from t//"},
        // the closing ";" becomes a blank; one inside the text stays
        {"select a\r\nfrom t;\r\n", "select a//from t ////"},
        {"begin x; end; -- fin", "begin x; end;       //"},
        {"select\ta -- note\r\nfrom t", "select a        //from t//"},
        // slashes: none may look like the procedure's own separator
        {"a := 1/\r\nb//c", "a := 1/ //b/ /c//"},
        {"a///", "a/ / / //"},
    };
    // The streamed statement names the case that failed.
    for (const auto& c : cases)
        EXPECT_EQ(ParseCommandText(QString::fromUtf8(c.statement)), QString::fromUtf8(c.command)) << c.statement;
}

// The statement goes in as P_CmdSql, VarChar of 4000, with "\r\n" turned into "//". ErrPos goes
// out as a Double starting at 0, and the 17 it returns becomes errorOffset.
TEST_F(ParseCheckTest, ParseCheckCallsTheProcedureWithTheStatementAsItsInput) {
    server().on(kCall, ErrorAt(17));
    const ParseCheckResult result = ParseCheck(QStringLiteral("select a\r\nform t"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.errorOffset, 17);

    ASSERT_EQ(server().calls().size(), 1u);
    const auto& parameters = server().calls()[0].parameters;
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(parameters[0], (db::Parameter{QStringLiteral("P_CmdSql"), db::Type::VarChar, db::ParameterDirection::Input,
                                            4000, QStringLiteral("select a//form t//")}));
    EXPECT_EQ(parameters[1].name, QStringLiteral("ErrPos"));
    EXPECT_EQ(parameters[1].type, db::Type::Double);
    EXPECT_EQ(parameters[1].direction, db::ParameterDirection::Output);
    EXPECT_EQ(parameters[1].value.toDouble(), 0.0);
}

// A failed call creates the procedure and calls once more. The missing procedure then answers 9. A
// second failure is not retried again and shows no box. A failed create stops before the retry and
// warns with the server's message.
TEST_F(ParseCheckTest, AFailedCallCreatesTheProcedureAndRetriesOnce) {
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> calls;
        bool createFails;
        bool ok;
        QStringList statements;
        QString box;
    };
    const QString create = CreateProcedureText();
    const Case cases[] = {
        {"missing procedure", {Fails("ORA-06550: TEMP_VURD_PARSE$ must be declared"), ErrorAt(9)}, false, true,
         {kCall, create, kCall}, {}},
        {"still failing", {Fails("ORA-01460: unimplemented or unreasonable conversion")}, false, false,
         {kCall, create, kCall}, {}},
        {"cannot create", {Fails("ORA-06550: TEMP_VURD_PARSE$ must be declared")}, true, false, {kCall, create},
         QStringLiteral("Error ORA-01031: insufficient privileges\r\ncreando PROCEDURE TEMP_VURD_PARSE$")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh server, so answers and sent statements do not carry over.
        ScriptedConnection& s = use(std::make_unique<ScriptedConnection>());
        for (const ScriptedAnswer& a : c.calls) s.on(kCall, a);
        if (c.createFails) s.answerError(create, QStringLiteral("ORA-01031: insufficient privileges"));
        dialogs.shown.clear();
        const ParseCheckResult result = ParseCheck(QStringLiteral("selec 1 from dual"));
        EXPECT_EQ(result.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(result.errorOffset, 9);
        }
        EXPECT_EQ(sent(), c.statements);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(dialogs.shown.empty());
        } else {
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.last().text, c.box);
            EXPECT_EQ(dialogs.last().icon, MsgIcon::Warning);
        }
    }
}

// A remote check sends the call as one text command through the data server, and ErrPos is read
// from the returned recordset.
TEST_F(ParseCheckTest, RemoteConnectionsCallTheProcedureThroughTheDataServer) {
    CurrentConnection().remote = true;
    QStringList remote;
    db::Recordset answer;
    answer.appendField(QStringLiteral("ErrPos"), db::Type::Double);
    // A one-row answer is built, and its changes are accepted so the row reads as plain data.
    answer.addNew();
    answer.setValue(0, 6.0);
    answer.update();
    answer.acceptChanges();
    bool empty = false;
    struct DataServer : RemoteBatches {
        std::function<std::shared_ptr<db::Recordset>(const QString&)> answer;
        std::shared_ptr<db::Recordset> run(const QString& text) override { return answer(text); }
        QString send(const QString&, const QString&) override { return {}; }
    } dataServer;
    dataServer.answer = [&](const QString& text) {
        remote << text;
        // The answer is copied for each call; an empty recordset stands for a check that did not
        // run.
        return std::make_shared<db::Recordset>(empty ? db::Recordset() : answer);
    };
    CurrentSessionSettings().remote = &dataServer;

    ParseCheckResult result = ParseCheck(QStringLiteral("select\r\nfrom t"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.errorOffset, 6);
    EXPECT_EQ(remote, QStringList{QStringLiteral(
                          "Execute:TEMP_VURD_PARSE$;I:Cmdsql=\"select//from t//\":String:4000;O:ErrPos=0:Number")});

    // An empty answer means the check did not run; it is not retried.
    empty = true;
    remote.clear();
    result = ParseCheck(QStringLiteral("select\r\nfrom t"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(remote.size(), 1);
}

// ---- the error position in the editor ----

TEST_F(ParseCheckTest, ParseErrorSelectsTheWordOnItsLineDespiteTabsCommentsAndCrLf) {
    use(std::make_unique<ParsingServer>());
    // The statement starts after the separator; its comment holds the marker too, but a
    // comment is not parsed.
    const QString statement = QStringLiteral("select a, -- FORM here\r\n\tb\r\n  FORM ABC_DEFG_01 w x=1;\r\n");
    PlainEditorBuffer editor(QStringLiteral("select 1 from dual\r\n--*--\r\n") + statement + QStringLiteral("--*--"));
    // The statement's own offset in the editor is passed, so the mapped position is shifted past
    // the text before it.
    const int start = int(editor.text().indexOf(statement));

    ShowParseError(statement, editor, start);
    EXPECT_EQ(editor.selStart(), editor.text().indexOf(QStringLiteral("  FORM")) + 2);
    EXPECT_EQ(editor.selectedText(), QStringLiteral("FORM"));
    EXPECT_EQ(editor.lineFromOffset(editor.selStart()), 4);
}

// Offset 13 is the second comma in "nvl(a,,1)". No word stands there, so ten characters from the
// offset are selected.
TEST_F(ParseCheckTest, ParseErrorOnASeparatorSelectsTenCharacters) {
    const QString statement = QStringLiteral("select nvl(a,,1) from t");
    PlainEditorBuffer editor(statement);
    server().on(kCall, ErrorAt(13));
    ShowParseError(statement, editor, 0);
    EXPECT_EQ(editor.selStart(), 13);
    EXPECT_EQ(editor.selLength(), 10);
}

// On SQLite nothing is sent. On Oracle, a call that keeps failing is sent, the procedure is
// created and the call is sent once more. Either way the caret at 3 with no selection is left
// untouched.
TEST_F(ParseCheckTest, NoParseCheckOnSqliteOrWhenTheCheckCannotRun) {
    const QString statement = QStringLiteral("selec 1");
    PlainEditorBuffer editor(statement);
    editor.setSelection(3, 0);

    CurrentConnection().engine = ServerEngine::Sqlite;
    ShowParseError(statement, editor, 0);
    EXPECT_TRUE(sent().isEmpty());

    CurrentConnection().engine = ServerEngine::Oracle;
    server().answerError(kCall, QStringLiteral("ORA-01031: insufficient privileges"));
    ShowParseError(statement, editor, 0);
    EXPECT_EQ(sent(), (QStringList{kCall, CreateProcedureText(), kCall}));
    EXPECT_EQ(editor.selStart(), 3);
    EXPECT_EQ(editor.selLength(), 0);
}

}  // namespace
