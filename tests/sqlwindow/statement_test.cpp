// Statement location, preparation and execution: tables of cases over a plain editor buffer,
// Oracle paths against the scripted server, scripts against a real SQLite file.
#include "db/current_connection.h"
#include "db/scripted_connection.h"
#include "db/session.h"
#include "db/sql_one.h"
#include "editor/editor_buffer.h"
#include "foundation/app_context.h"
#include "foundation/messages.h"
#include "foundation/startup.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/abbreviations.h"
#include "sqlwindow/script_text.h"
#include "sqlwindow/sql_options.h"
#include "sqlwindow/statement_runner.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"
#include <QDir>
#include <QRegularExpression>

namespace {


// Test text: "\n" line ends, "|" marks the cursor, "[" and "]" a selection.
struct Marked {
    QString text;
    // Offset of the bar or of the selection's start; it stays 0 when the text has no marker, which
    // puts the cursor at the very start.
    int cursor = 0;
    // Length of the bracketed part in the CRLF text; 0 for a bare cursor.
    int selection = 0;
};
// Line ends become CRLF before the markers are searched, so offsets count each line end as two
// characters. With a '[' present the brackets decide, and a '|' is left in the text. The ']' is
// searched only after the '[' is removed, so its index is already the selection's end: "ab[cd]e"
// gives text "abcde", cursor 2, selection 2.
Marked Mark(const char* source) {
    QString text = ToCrLf(QString::fromUtf8(source));
    Marked m;
    const qsizetype open = text.indexOf(QLatin1Char('['));
    if (open >= 0) {
        text.remove(open, 1);
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        text.remove(close, 1);
        m.cursor = int(open);
        m.selection = int(close - open);
    } else if (const qsizetype bar = text.indexOf(QLatin1Char('|')); bar >= 0) {
        text.remove(bar, 1);
        m.cursor = int(bar);
    }
    m.text = text;
    return m;
}

// Expected texts are written with "\n" and compared after the same conversion that Mark applies.
QString Crlf(const char* text) { return ToCrLf(QString::fromUtf8(text)); }

// A SQL window reduced to what the runner asks of it, recording what it was told.
class TestHost : public StatementHost {
public:
    // The runner edits and reads this buffer directly, so assertions on its text see every write
    // the runner made.
    PlainEditorBuffer buffer;
    bool local = false;
    bool ignore = false;
    RecordsetRef grid;
    std::function<bool(QString&, const db::Recordset*)> detailRewrite;
    std::vector<RecordsetRef> bound;
    std::vector<GroupingDirectives> grouping;
    QString rowsCaption;
    QString fromServer;
    // Starts at a value that no statement produces, so a test can tell that setFromTable was never
    // called; the DML test checks this.
    QString fromTable = QStringLiteral("(unset)");
    QString folder;
    bool background = false;
    // Counts each time the flag was turned on. Together with programmatic, which holds the current
    // state, it shows that a write was wrapped once and the flag was turned off again.
    int programmaticWrites = 0;
    bool programmatic = false;
    std::function<void()> onProcessEvents;
    QStringList scriptLines;
    // The variables' dialog: what it was shown each time, and the answer (none: Esc).
    std::vector<VariableValues> askedVariables;
    std::function<bool(VariableValues&)> answerVariables;

    // Every buffer read and write goes through this override, so tests that call the runner see
    // their changes in buffer.
    EditorBuffer& editor() override { return buffer; }
    void setProgrammaticChange(bool on) override {
        programmatic = on;
        if (on) ++programmaticWrites;
    }
    bool localSqliteMode() const override { return local; }
    bool ignoreErrors() const override { return ignore; }
    RecordsetRef currentResult() const override { return grid; }
    // With no rewrite installed this answers false, which the runner takes as nothing to rewrite.
    bool rewriteDetail(QString& text, const db::Recordset* rows) override {
        return detailRewrite && detailRewrite(text, rows);
    }
    void clearResult() override { grid.reset(); }
    // Keeps the recordset as the current grid and records it. Tests count the entries to see how
    // many results reached the window.
    void bindResult(const RecordsetRef& rst) override {
        grid = rst;
        bound.push_back(rst);
    }
    void applyGrouping(const GroupingDirectives& d) override { grouping.push_back(d); }
    void setRowsCaption(const QString& caption) override { rowsCaption = caption; }
    void setFromServer(const QString& server) override { fromServer = server; }
    void setFromTable(const QString& table) override { fromTable = table; }
    // Script runs call this between statements. EscCancelsBetweenStatements hooks it to cancel the
    // run from inside.
    void processEvents() override {
        if (onProcessEvents) onProcessEvents();
    }
    // Records only the comment text of each finished script statement, so a test can count them;
    // the second argument is ignored.
    void scriptStatementDone(const QString& comment, bool) override { scriptLines << comment; }
    QString scriptFolder() const override { return folder; }
    bool fetchInBackground() const override { return background; }
    // The dialog is recorded before it is answered. With no answer installed it returns false,
    // which every run treats as the user pressing Esc.
    bool askVariables(VariableValues& values) override {
        askedVariables.push_back(values);
        return answerVariables && answerVariables(values);
    }

    // Loads the text and then restores the marked cursor or selection, because setText alone would
    // not set the position that the statement is located from.
    void load(const Marked& m) {
        buffer.setText(m.text);
        buffer.setSelection(m.cursor, m.selection);
    }
};

class StatementTest : public DataFolderTest {
protected:
    // The fakes are installed in the global App() context so that unshown code reaching through it
    // finds this fixture's activity log and connector.
    void SetUp() override {
        DataFolderTest::SetUp();
        App().activity = &activity;
        App().connector = &connector;
        // Files written by SAVE and COMPILE resolve against this folder, which the ScriptCommands
        // test reads back.
        host.folder = dataDir();
    }
    void TearDown() override {
        // App() is reset before the base teardown, so no global pointer to this fixture's fakes is
        // left once they are destroyed.
        App() = AppContext{};
        DataFolderTest::TearDown();
    }

    // The scripted server as the current Oracle connection of SCOTT@ORA1.
    db::ScriptedConnection& ConnectScripted() {
        // The connection record takes ownership of the server. The reference stays usable only
        // while that record keeps it; a second ConnectScripted or a Disconnect would destroy it.
        auto server = std::make_unique<db::ScriptedConnection>();
        db::ScriptedConnection& ref = *server;
        ConnectionRecord& cc = CurrentConnection();
        cc.connection = std::move(server);
        cc.server = QStringLiteral("ORA1");
        cc.user = QStringLiteral("SCOTT");
        // Marked as connected so the runner sends to it. Server and user are the defaults that
        // CONNECT without a server or user falls back to.
        cc.connected = true;
        return ref;
    }

    // PrepareStatement on the host's buffer, the text loaded first.
    Preparation Prepare(const Marked& m, bool sqliteLike = false) {
        host.load(m);
        PrepareContext context;
        // The flag turns on SQLite preparation: comment lines are dropped and the listed Oracle
        // functions are renamed.
        context.translateOracleFunctions = sqliteLike;
        return PrepareStatement(host.buffer, context);
    }

    // host is declared before runner, which is built from it, so the members are initialised in
    // that order.
    TestHost host;
    StatementRunner runner{host};
    FakeActivity activity;
    // Bound to the fake activity's rows: each logged statement is one row, with fields separated
    // by '|'.
    const QStringList& log = activity.rows;
    FakeConnector connector;
};

// Every column is VarChar of width 50 and each row is written through addNew, setValue and update.
// acceptChanges then commits the rows, and moveFirst runs only when there are rows, so an empty
// set is never moved.
db::Recordset Rows(const QStringList& columns, const std::vector<QStringList>& rows) {
    db::Recordset rs;
    for (const QString& c : columns) rs.appendField(c, db::Type::VarChar, 50);
    for (const QStringList& row : rows) {
        rs.addNew();
        for (int i = 0; i < row.size(); ++i) rs.setValue(i, row[i]);
        rs.update();
    }
    rs.acceptChanges();
    if (rs.recordCount() > 0) rs.moveFirst();
    return rs;
}

// ---- Locating and preparing ----------------------------------------------------------------

struct PrepareCase {
    const char* name;
    const char* text;
    bool ok;
    const char* prepared;  // "\n" line ends
    bool sqlite = false;
};

TEST_F(StatementTest, PreparesTheStatementUnderTheCursorOrTheSelection) {
    // A cursor at the end of a separator line takes the statement below it, while a cursor at its
    // start or inside it takes the one above. A selection is sent as it stands, separators
    // included. Header lines such as "Name:" are skipped, and a block without its final semicolon
    // gets one.
    const PrepareCase cases[] = {
        {"cursor inside the second", "select 1 from a\n--*--\nselect 2 from b|\n--*--\n", true, "select 2 from b"},
        {"cursor at offset 0", "|select 1 from a\n--*--\nselect 2 from b\n--*--\n", true, "select 1 from a"},
        {"cursor at the end of a separator line: the one below", "select 1 from a\n--*--|\nselect 2 from b\n--*--\n",
         true, "select 2 from b"},
        {"cursor at the start of a separator line: the one above", "select 1 from a\n|--*--\nselect 2 from b\n--*--\n",
         true, "select 1 from a"},
        {"cursor inside a separator: the one above", "select 1 from a\n--*|--\nselect 2 from b\n--*--\n", true,
         "select 1 from a"},
        {"separator on the last line", "select 1 from a\n--*--|", false, ""},
        {"only blank lines after the last separator", "select 1 from a\n--*--\n  \n|", false, ""},
        {"selection across separators", "[select 1 from a\n--*--\nselect 2 from b]\n--*--\n", true,
         "select 1 from a\n--*--\nselect 2 from b"},
        {"comment and blank lines before the statement",
         "select 1 from a\n--*--\n-- note\n\n   -- indented note\nselect 3 from c|\n--*--\n", true, "select 3 from c"},
        {"only comments", "select 1 from a\n--*--\n-- just a note|\n--*--\n", false, ""},
        {"header lines of a stored query", "Name: q1\nCurrentQuery: old\nselect 4 from d|\n--*--\n", true,
         "select 4 from d"},
        {"query ending with a semicolon", "select 1 from dual;|\n--*--\n", true, "select 1 from dual"},
        {"semicolon followed by blanks", "select 1 from dual ;  \n\n|--*--\n", true, "select 1 from dual "},
        {"block without its final semicolon", "begin\nnull;\nend|\n--*--\n", true, "begin\nnull;\nend;"},
        {"block with its final semicolon", "begin null; end;|\n--*--\n", true, "begin null; end;"},
        {"block with blanks after end", "begin null; end  |\n--*--\n", true, "begin null; end;"},
        {"sqlite: comment lines dropped, functions renamed", "select nvl(a,0) from t\n--group by a|\n--*--\n", true,
         "select coalesce(a,0) from t\n", true},
        {"sqlite: to_char in any case", "select TO_CHAR(a) from t|\n--*--\n", true, "select trim(a) from t\n", true},
        {"other engines keep directives and functions", "select nvl(a,0) from t\n--group by a|\n--*--\n", true,
         "select nvl(a,0) from t\n--group by a"},
        {"not null check as a table constraint",
         "alter table EMP add CONSTRAINT EMP_NN1 CHECK (\"ENAME\" IS NOT NULL)|\n--*--\n", true,
         "alter table EMP Modify ENAME Constraint EMP_NN1 not null"},
        {"check with a second condition stays",
         "alter table EMP add CONSTRAINT C1 CHECK (\"A\" IS NOT NULL and \"B\" > 0)|\n--*--\n", true,
         "alter table EMP add CONSTRAINT C1 CHECK (\"A\" IS NOT NULL and \"B\" > 0)"},
        {"inline constraint of a new table stays",
         "create table T (A number Constraint C1 CHECK (A is not null))|\n--*--\n", true,
         "create table T (A number Constraint C1 CHECK (A is not null))"},
    };
    // Each case uses a fresh Marked value, but the same host buffer is reloaded every time.
    for (const PrepareCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Marked m = Mark(c.text);
        const Preparation p = Prepare(m, c.sqlite);
        // A missing statement with no error is how "nothing to run" is reported; the last check in
        // the loop confirms that no error came with it.
        ASSERT_EQ(p.statement.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(p.statement->text, Crlf(c.prepared));
        }
        // Preparing must not touch the editor; only the runner's Prepare may add a separator, as
        // LastStatementWithoutSeparatorGetsOne shows.
        EXPECT_EQ(host.buffer.text(), m.text) << "the text is not changed";
        EXPECT_EQ(host.buffer.selStart(), m.cursor) << "the cursor is put back";
        EXPECT_EQ(host.buffer.selLength(), m.selection);
        EXPECT_FALSE(p.error.isSet());
    }
}

// Blocks and the functions renamed for SQLite are found caselessly anywhere in the text, in
// literals and names too; a letter outside ASCII is compared as Qt folds it.
TEST_F(StatementTest, BlocksAndRenamedFunctionsAreFoundWhateverTheSpelling) {
    struct Case {
        const char* text;  // no markers: the cursor is at 0
        bool sqlite;
        const char* prepared;  // "\n" line ends; null: nothing to run
    };
    // Inside a block the leading blanks of each line are trimmed and the final semicolon is kept
    // or added. A 'begin' inside a literal still makes the text a block, so its semicolon stays.
    // "nvl (c)", with a blank before the parenthesis, is not renamed, and names that only resemble
    // the listed functions are left alone.
    const Case cases[] = {
        {"BeGiN null; EnD", false, "BeGiN null; EnD;"},
        {"begin\n  x := 'end';\nend", false, "begin\nx := 'end';\nend;"},
        {"select 'begin' from t;", false, "select 'begin'from t;"},
        {"select 1 -- Begin\n;", false, "select 1 -- Begin\n;"},
        {"select bEGI from t;", false, "select bEGI from t"},
        {"select To_Char(a), NVL(b,0), nvl (c) from t", true, "select trim(a),coalesce(b,0),nvl (c) from t\n"},
        {"select q'[to_char(]' \"Nvl(\" from t;\n-- nvl(x)", true, "select q'[trim(]' \"coalesce(\" from t"},
        {"select to_cha(a), nv(b), begi, to_charx(c) from t;", true, "select to_cha(a),nv(b),begi,to_charx(c) from t"},
        {"select a\nfrom t where b = TO_CHAR(", true, "select a\nfrom t where b = trim(\n"},
        {"select to_char(x) \xc3\xa9t\xc3\xa9 from t;", true, "select trim(x) \xc3\xa9t\xc3\xa9 from t"},
        {"BEG\xc4\xb0N null; END", false, "BEG\xc4\xb0N null; END"},
        {"select nvl(\xe2\x84\xaa) from t where begin_at > 0", true, "select coalesce(\xe2\x84\xaa) from t where begin_at > 0\n"},
        {"select 1 from t\r\r\nwhere a = nvl(b)", true, "select 1 from t\r\r\nwhere a = coalesce(b)\n"},
        {";", false, nullptr},
        {"  ;  ", true, nullptr},
    };
    // No marker is used, so the Marked value keeps cursor 0 and selection 0 from its defaults.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Marked m{ToCrLf(QString::fromUtf8(c.text))};
        const Preparation p = Prepare(m, c.sqlite);
        ASSERT_EQ(p.statement.has_value(), c.prepared != nullptr);
        if (c.prepared) EXPECT_EQ(p.statement->text, Crlf(c.prepared));
        EXPECT_FALSE(p.error.isSet());
    }
}

// A macro's value is what the server gets: a block or a function it holds counts.
TEST_F(StatementTest, RenamedFunctionsInAMacroValueAreRenamed) {
    // The value is stored under the name "cond"; the bracketed name in the statement refers to it.
    SetMacroValue(QStringLiteral("cond"), QStringLiteral("NVL(a, 0) = 1"));
    // Offset 28 lands inside "[cond]" on the first line. The bracketed name is a macro reference,
    // not a Mark selection, which is why the Marked value is built by hand.
    const Preparation p = Prepare(Marked{Crlf("select * from t where [cond]\n--*--\n"), 28}, true);
    ASSERT_TRUE(p.statement);
    // The value's "NVL(a, 0)" comes out as "coalesce(a,0)": the blank after the comma goes along
    // with the rename, as in the other SQLite cases.
    EXPECT_EQ(p.statement->text, Crlf("select * from t where coalesce(a,0) = 1\n"));
}

// The statement is read from the editor in place (views, not copies): what is sent, what is
// logged, the first word and the kind must not depend on where the buffer keeps its gap.
TEST_F(StatementTest, TrickyStatementsPrepareTheSameWhereverTheBufferIsSplit) {
    struct Case {
        const char* text;
        bool sqlite;
        const char* prepared;  // "\n" line ends; null: nothing to run
        const char* raw;
        const char* firstWord;
        StatementKind kind;
    };
    // raw is the located text before preparation, comments and header lines included. firstWord is
    // what classification reads, and a quoted name spanning a line end comes back with the line
    // end turned into blanks.
    const Case cases[] = {
        {"\"My\nTable\" x|\n--*--\n", false, "\"My\nTable\" x", "\"My\nTable\" x", "\"My  Table\"", StatementKind::Other},
        {"select\t1 from dual|\n--*--\n", false, "select\t1 from dual", "select\t1 from dual", "select", StatementKind::Query},
        {"UPDATE\nemp set a = 1|\n--*--\n", false, "UPDATE\nemp set a = 1", "UPDATE\nemp set a = 1", "UPDATE", StatementKind::Dml},
        {"s\xc3\xa9lect 1|\n--*--\n", false, "s\xc3\xa9lect 1", "s\xc3\xa9lect 1", "s\xc3\xa9lect", StatementKind::Other},
        {"\xc5\xbf" "elect 1 from t|\n--*--\n", false, "\xc5\xbf" "elect 1 from t", "\xc5\xbf" "elect 1 from t", "\xc5\xbf" "elect", StatementKind::Query},
        {"insert into t values (q'<a;b>');|\n--*--\n", false, "insert into t values (q'<a;b>')",
         "insert into t values (q'<a;b>');", "insert", StatementKind::Dml},
        {"insert into t values(1, 'name 1')\n--*--\n|", false, nullptr, "", "", StatementKind::Other},
        {"-- c\r\nselect 1 -- tail\n--x\nfrom t|\n--*--\n", true, "select 1 -- tail\nfrom t\n",
         "-- c\nselect 1 -- tail\n--x\nfrom t", "select", StatementKind::Query},
        {"\n\nName: q\nCOMMIT ;\t\n|\n--*--\n", false, "COMMIT ", "Name: q\nCOMMIT ;\t\n", "COMMIT", StatementKind::Ddl},
        {"BEGIN\n  NULL;\nEND\n|\n--*--\n", true, "BEGIN\nNULL;\nEND;\n", "BEGIN\n  NULL;\nEND\n", "BEGIN", StatementKind::Block},
        {"  \t\n|\n--*--\nselect 2\n--*--\n", false, nullptr, "", "", StatementKind::Other},
    };
    for (const Case& c : cases) {
        // Each case runs twice, once after a plain load and once with the buffer's gap moved into
        // the statement.
        for (const bool split : {false, true}) {
            SCOPED_TRACE(std::string(c.text) + (split ? " (gap inside)" : ""));
            const Marked m = Mark(c.text);
            host.load(m);
            if (split) {
                // A change of nothing in the middle of the statement leaves the gap there.
                int middle = m.cursor / 2;
                while (m.text[middle] == QLatin1Char('\r') || m.text[middle] == QLatin1Char('\n')) ++middle;
                // Replacing one character with itself leaves the text as it was but moves the
                // buffer's gap to that point.
                host.buffer.replaceRange(middle, 1, m.text.mid(middle, 1));
                // The replacement may have moved the selection, so the marked position is set
                // again before preparing.
                host.buffer.setSelection(m.cursor, m.selection);
            }
            PrepareContext context;
            context.translateOracleFunctions = c.sqlite;
            const Preparation p = PrepareStatement(host.buffer, context);
            EXPECT_FALSE(p.error.isSet());
            ASSERT_EQ(p.statement.has_value(), c.prepared != nullptr);
            EXPECT_EQ(host.buffer.text(), m.text);
            // Cases with nothing to run end here; their raw, firstWord and kind columns are not
            // checked.
            if (!c.prepared) continue;
            EXPECT_EQ(p.statement->text, Crlf(c.prepared));
            EXPECT_EQ(p.statement->raw, Crlf(c.raw));
            EXPECT_EQ(p.statement->firstWord, QString::fromUtf8(c.firstWord));
            EXPECT_EQ(p.statement->kind, c.kind);
        }
    }
}

TEST_F(StatementTest, TheRunnerPreparesForTheEngineItRunsOn) {
    struct Case {
        bool explicitTransactions;
        bool localMode;
        const char* prepared;
    };
    // Functions are renamed for the SQLite connection, which in this table is always the one with
    // explicit transactions, or when the host is in local mode. Only the Oracle connection outside
    // local mode gets the text untouched, directive line included.
    const Case cases[] = {
        {false, false, "select nvl(a,0) from t\n--group by a"},
        {true, false, "select coalesce(a,0) from t\n"},
        {false, true, "select coalesce(a,0) from t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prepared);
        // Only engine and explicitTransactions change on the current connection; nothing is sent,
        // because GetCurrentStatement only prepares.
        CurrentConnection().explicitTransactions = c.explicitTransactions;
        CurrentConnection().engine = c.explicitTransactions ? ServerEngine::Sqlite : ServerEngine::Oracle;
        host.local = c.localMode;
        host.load(Mark("select nvl(a,0) from t\n--group by a|\n--*--\n"));
        EXPECT_EQ(runner.GetCurrentStatement(), Crlf(c.prepared));
    }
}

TEST_F(StatementTest, NothingToRunStillTellsWhereTheLocatedTextEnds) {
    struct Case {
        const char* name;
        const char* text;
        int resume;  // -1: nothing located
    };
    // For the comments-only statement, resume is the offset of the closing separator: 17 for
    // "select 1 from a" and its CRLF, 7 for the separator line and 16 for the note line give 40.
    // Nothing located at all gives -1.
    const Case cases[] = {
        {"only comments", "select 1 from a\n--*--\n-- just a note|\n--*--\n", int(Crlf("select 1 from a\n--*--\n-- just a note\n").size())},
        {"a blank tail", "select 1 from a\n--*--\n  \n|", -1},
        {"a separator on the last line", "select 1 from a\n--*--|", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Preparation p = Prepare(Mark(c.text));
        EXPECT_FALSE(p.statement.has_value());
        EXPECT_FALSE(p.error.isSet());
        EXPECT_EQ(p.resume, c.resume);
    }
}

TEST_F(StatementTest, RangeSkipsLeadingCommentsAndResumesAtTheSeparator) {
    // A blank line and a comment line come before the statement, and the statement's second line
    // is indented.
    const Marked m = Mark("select 1 from a\n--*--\n\n-- note\nselect 2\n  from b|\n--*--\nselect 3\n");
    const Preparation p = Prepare(m);
    ASSERT_TRUE(p.statement);
    const StatementRange r = p.statement->range;
    // The range starts at the statement's first word, past both the blank line and the comment.
    EXPECT_EQ(m.text.mid(r.start, r.length), Crlf("select 2\n  from b"));
    EXPECT_EQ(m.text.mid(r.resume, 5), QStringLiteral("--*--"));
    EXPECT_EQ(p.resume, r.resume);
    // The raw text keeps the comment, for the log.
    EXPECT_EQ(p.statement->raw, Crlf("-- note\nselect 2\n  from b"));
}

TEST_F(StatementTest, LastStatementWithoutSeparatorGetsOne) {
    host.load(Mark("select 1 from a\n--*--\nselect 2 from b|"));
    // Unlike PrepareStatement, the runner's Prepare may write to the editor: here it appends a
    // CRLF and a separator after the last statement.
    const Preparation p = runner.Prepare();
    ASSERT_TRUE(p.statement);
    EXPECT_EQ(p.statement->text, QStringLiteral("select 2 from b"));
    EXPECT_EQ(host.buffer.text(), Crlf("select 1 from a\n--*--\nselect 2 from b\n--*--"));
    EXPECT_EQ(host.buffer.text().mid(p.statement->range.resume, 5), QStringLiteral("--*--"));
    // The append is one write, inside one programmatic change.
    EXPECT_EQ(host.programmaticWrites, 1) << "the separator is the system's write";
    // The flag must be off again once the write is done.
    EXPECT_FALSE(host.programmatic);
    // A second run finds the separator and adds nothing.
    ASSERT_TRUE(runner.Prepare().statement);
    EXPECT_EQ(host.buffer.text(), Crlf("select 1 from a\n--*--\nselect 2 from b\n--*--"));
}

TEST_F(StatementTest, ClassifiesByTheFirstWord) {
    struct Case {
        const char* text;
        StatementKind kind;
        const char* table;  // the FROM table
    };
    // The FROM table is filled only for queries; every other kind leaves it empty. A WITH query is
    // expected to give the word after its first FROM, closing parenthesis and all. DECLARE and
    // EXPLAIN fall into Other, not Block.
    const Case cases[] = {
        {"select a, b from emp e where x = 1", StatementKind::Query, "emp"},
        {"SELECT *\nFROM\n  dept", StatementKind::Query, "dept"},
        {"select 1 + 1", StatementKind::Query, ""},
        {"with q as (select 1 from dual) select * from q", StatementKind::Query, "dual)"},
        {"update emp set sal = 1", StatementKind::Dml, ""},
        {"INSERT into emp values (1)", StatementKind::Dml, ""},
        {"delete emp", StatementKind::Dml, ""},
        {"create table t (a number)", StatementKind::Ddl, ""},
        {"truncate table t", StatementKind::Ddl, ""},
        {"grant select on t to x", StatementKind::Ddl, ""},
        {"Commit", StatementKind::Ddl, ""},
        {"rollback", StatementKind::Ddl, ""},
        {"connect ORA2 as HR", StatementKind::ScriptCommand, ""},
        {"SAVE package a.b as f.sql", StatementKind::ScriptCommand, ""},
        {"compile pkg.sql", StatementKind::ScriptCommand, ""},
        {"Begin null; end;", StatementKind::Block, ""},
        {"declare v number; begin v := 1; end;", StatementKind::Other, ""},
        {"explain plan for select 1 from dual", StatementKind::Other, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Preparation p = Prepare(Mark(c.text));
        ASSERT_TRUE(p.statement);
        EXPECT_EQ(p.statement->kind, c.kind);
        EXPECT_EQ(p.statement->fromTable, QString::fromUtf8(c.table));
    }
}

TEST_F(StatementTest, AbbreviationsAreExpandedBeforeSending) {
    // "* EMP" is an abbreviation; kind, first word and FROM table are all taken from its
    // expansion, not from the typed text.
    const Preparation p = Prepare(Mark("* EMP|"));
    ASSERT_TRUE(p.statement);
    EXPECT_EQ(p.statement->text.trimmed(), QStringLiteral("select * from EMP"));
    EXPECT_EQ(p.statement->kind, StatementKind::Query);
    EXPECT_EQ(p.statement->firstWord, QStringLiteral("select"));
    EXPECT_EQ(p.statement->fromTable, QStringLiteral("EMP"));
}

TEST_F(StatementTest, FailedExpansionIsReportedAndNothingIsPrepared) {
    // This abbreviation's expansion fails on the shown field name.
    host.load(Mark("w RELA_ABCDEFG01=5|"));
    const Preparation p = runner.Prepare();
    EXPECT_FALSE(p.statement);
    // Even with nothing prepared, resume points past the line and its CRLF, where a script would
    // put the statement's run line.
    EXPECT_EQ(p.resume, int(Crlf("w RELA_ABCDEFG01=5\n").size())) << "where its run line goes in a script";
    EXPECT_TRUE(p.error.description.startsWith(
        QStringLiteral("No puedo determinar la tabla 'FROM' en base a al campo llamado: ")));
    // The failure is also shown in a dialog, which the last recorded entry confirms.
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Comando SQL")));
}

TEST_F(StatementTest, DetailRewriteIsWrittenBackAndTheRangeFollows) {
    // A one-row grid stands as the master result that the detail rewrite is given.
    RecordsetRef master = std::make_shared<db::Recordset>(Rows({QStringLiteral("ID_ABCDEFG01")}, {{QStringLiteral("5")}}));
    host.grid = master;
    const db::Recordset* seen = nullptr;
    // The rewrite replaces the placeholder word in the statement's text with a WHERE clause and
    // reports a change by returning true.
    host.detailRewrite = [&](QString& text, const db::Recordset* rows) {
        seen = rows;
        text.replace(QStringLiteral("wdet"), QStringLiteral("where RELA_ABCDEFG01=5"));
        return true;
    };
    host.load(Mark("select 1 from a\n--*--\nselect * from ABC_DEFG_02\nwdet|\n--*--\nselect 3 from c\n"));
    const Preparation p = runner.Prepare();
    ASSERT_TRUE(p.statement);
    // The rewrite received the host's current grid, the same object, not a copy.
    EXPECT_EQ(seen, master.get());
    // The rewritten statement is written back into the editor between its separators; the
    // statements around it are untouched.
    EXPECT_EQ(host.buffer.text(),
              Crlf("select 1 from a\n--*--\nselect * from ABC_DEFG_02\nwhere RELA_ABCDEFG01=5\n--*--\nselect 3 from c\n"));
    const StatementRange r = p.statement->range;
    EXPECT_EQ(p.resume, r.resume);
    // The range is measured in the rewritten text, so it covers the longer WHERE line and resume
    // still finds the separator.
    EXPECT_EQ(host.buffer.text().mid(r.start, r.length), Crlf("select * from ABC_DEFG_02\nwhere RELA_ABCDEFG01=5"));
    EXPECT_EQ(host.buffer.text().mid(r.resume, 5), QStringLiteral("--*--"));
}

// The range a background run keeps while the user edits the text: edits before it move it,
// edits in it or at its ends belong to it, edits after it leave it.
TEST(StatementRangeTracker, FollowsTheEditsMadeWhileTheStatementRuns) {
    // first is 17 + 7 = 24 characters, so start is 24. The statement is 19 characters long, so end
    // is 43, and resume is 45, just past the CRLF, at the separator.
    const QString first = Crlf("select 1 from a\n--*--\n");
    const QString statement = QStringLiteral("select 'año' from t");
    const QString text = first + statement + Crlf("\n--*--\nselect 2 from b\n");
    const int start = int(first.size());
    const int end = start + int(statement.size());
    const int resume = end + 2;
    // The expected columns are deltas from the located range. A removal of the whole statement
    // starting at 22 takes 25 characters, from the CRLF before it to the first two dashes of the
    // separator; start moves by -2, the length drops to 0 and resume moves by -23, to 22.
    const struct {
        const char* name;
        int at, removed;
        const char* inserted;
        int start, length, resume;  // expected, as changes from the located range
        bool edited, lost;
    } cases[] = {
        {"typed before", 0, 0, "-- ñ\r\n", 6, 0, 6, false, false},
        {"the line end before it removed", start - 1, 1, "", -1, 0, -1, false, false},
        {"typed at its start", start, 0, "x", 0, 1, 1, true, false},
        {"typed inside", start + 9, 0, "ññ", 0, 2, 2, true, false},
        {"typed at its end", end, 0, " t2", 0, 3, 3, true, false},
        {"removed inside", start + 7, 5, "", 0, -5, -5, true, false},
        {"removed across its start", start - 3, 5, "", -3, -2, -5, true, false},
        {"typed at the separator line's start", resume, 0, "x", 0, 0, 0, false, false},
        {"typed after", int(text.size()), 0, "más", 0, 0, 0, false, false},
        {"the separator before it rewritten", start - 7, 5, "--x--", 0, 0, 0, false, false},
        {"removed whole", start - 2, int(statement.size()) + 6, "", -2, -int(statement.size()), -int(statement.size()) - 4, true, true},
    };
    // Each case starts from a fresh buffer and a fresh tracker, so one edit is measured at a time.
    for (const auto& c : cases) {
        PlainEditorBuffer editor(text);
        // The tracker watches the buffer from here on; only edits made after it is built are
        // counted.
        StatementRangeTracker tracker(editor, StatementRange{start, end - start, resume});
        editor.replaceRange(c.at, c.removed, QString::fromUtf8(c.inserted));
        const StatementRange r = tracker.range();
        EXPECT_EQ(r.start, start + c.start) << c.name;
        EXPECT_EQ(r.length, end - start + c.length) << c.name;
        EXPECT_EQ(r.resume, resume + c.resume) << c.name;
        EXPECT_EQ(tracker.edited(), c.edited) << c.name;
        EXPECT_EQ(tracker.lost(), c.lost) << c.name;
        // Text typed at the separator line's start stays on that line, below what goes at resume.
        if (!c.lost && c.at != resume) {
            EXPECT_EQ(editor.text().mid(r.resume, 5), QStringLiteral("--*--")) << c.name;
        }
    }

    PlainEditorBuffer editor(text);
    StatementRangeTracker tracker(editor, StatementRange{start, end - start, resume});
    // Loading a whole new text counts as losing the range, not as an edit within it.
    editor.setText(QStringLiteral("another text"));
    EXPECT_TRUE(tracker.lost()) << "a new text loaded over it";
}

// A query fails after the user went on typing: what its end writes goes where the statement is
// now, and a statement the user changed keeps the user's text.
TEST_F(StatementTest, AFetchThatFailsWritesWhereTheStatementIsNow) {
    db::ScriptedConnection& server = ConnectScripted();
    // 400 characters make the message long enough to be written into the text as a comment rather
    // than shown in a box.
    const QString message = QStringLiteral("ORA-01555: ") + QString(400, QLatin1Char('x'));
    // The pattern matches the statement's text across line ends, so the server fails on what was
    // sent before the user's edit.
    server.answerError(QRegularExpression(QStringLiteral("select nope.*"), QRegularExpression::DotMatchesEverythingOption), message);
    // With background fetching on, RunStatement returns while the fetch is still pending, which
    // lets the test edit the buffer in between.
    host.background = true;
    const QString comment = Crlf("/*\n") + message + Crlf("\n*/\n");
    const QString typed = Crlf("select 1 from a\n--*--\nselect nope from t where n = 'año';\n--*--\nselect 2 from b\n");
    // The cursor is later put three characters into this statement, so it is the one that runs.
    const int first = int(typed.indexOf(QStringLiteral("select nope")));
    const struct {
        const char* name;
        int at;
        const char* inserted;
        const char* expected;  // "@" stands for the error comment
    } cases[] = {
        {"before", 0, "-- ñandú\r\n", "-- ñandú\nselect 1 from a\n--*--\nselect nope from t where n = 'año'\n@--*--\nselect 2 from b\n"},
        {"inside", first + 11, "x", "select 1 from a\n--*--\nselect nopex from t where n = 'año';\n@--*--\nselect 2 from b\n"},
        {"after", int(typed.indexOf(QStringLiteral("select 2"))), "-- más\r\n",
         "select 1 from a\n--*--\nselect nope from t where n = 'año'\n@--*--\n-- más\nselect 2 from b\n"},
    };
    for (const auto& c : cases) {
        host.buffer.setText(typed);
        host.buffer.setSelection(first + 3, 0);
        const RunResult started = runner.RunStatement(false);
        ASSERT_TRUE(started.pending) << c.name;
        // The edit lands between the start of the fetch and its end, so the tracker has to move
        // the range.
        host.buffer.replaceRange(c.at, 0, QString::fromUtf8(c.inserted));
        runner.WaitForFetch();
        const QString expected = Crlf(c.expected).replace(QLatin1Char('@'), comment);
        EXPECT_EQ(host.buffer.text(), expected) << c.name;
        // The background result is read once the wait is over; its resume is where the separator
        // is now, not where it was when the run started.
        const RunResult& ended = runner.LastFetchResult();
        EXPECT_FALSE(ended.success) << c.name;
        EXPECT_EQ(host.buffer.text().mid(ended.resume, 5), QStringLiteral("--*--")) << c.name;
    }

    // The statement gone (another text loaded): nothing is written, the message shows in a box.
    dialogs.shown.clear();
    host.buffer.setText(typed);
    host.buffer.setSelection(first + 3, 0);
    ASSERT_TRUE(runner.RunStatement(false).pending);
    // A new text loaded over the statement makes its range lost.
    host.buffer.setText(QStringLiteral("another text"));
    runner.WaitForFetch();
    // With the range lost nothing is written, and the message goes to a box instead.
    EXPECT_EQ(host.buffer.text(), QStringLiteral("another text"));
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.last().text, message);
}

TEST(GroupingDirectives, TakeTheFirstLineOfEachKindAndKnownColumnsOnly) {
    // Columns are matched by position in this recordset: DEPT is 0, SAL is 1, NAME is 2.
    const db::Recordset rs = Rows({QStringLiteral("DEPT"), QStringLiteral("SAL"), QStringLiteral("NAME")}, {});
    // Only the first "--group by" line counts, so the later one naming NAME is ignored. The
    // unknown column in the first line is dropped, and DESC sets the descending flag: sal gives
    // {1, true}.
    const GroupingDirectives d = ReadGroupingDirectives(
        Crlf("select * from emp\n--group by dept, nosuch\n--order by sal DESC,name\n--group by name"), rs);
    EXPECT_EQ(d.groupBy, (std::vector<GridSortKey>{{0, false}}));
    EXPECT_EQ(d.orderBy, (std::vector<GridSortKey>{{1, true}, {2, false}}));
    // A statement without directive lines gives an empty set of directives.
    EXPECT_TRUE(ReadGroupingDirectives(QStringLiteral("select * from emp"), rs).isEmpty());
}

// ---- Running on the scripted server ---------------------------------------------------------

TEST_F(StatementTest, QueryBindsItsRowsReportsAndLogs) {
    db::ScriptedConnection& server = ConnectScripted();
    // The scripted answer is keyed on the text sent, which lacks both the comment and the
    // semicolon that the editor holds.
    server.answerQuery(QStringLiteral("select * from emp"),
                       Rows({QStringLiteral("NAME")}, {{QStringLiteral("ana")}, {QStringLiteral("bob")}}));
    host.load(Mark("-- all of them\nselect * from emp;|\n--*--\n"));
    const RunResult r = runner.RunStatement(false);
    EXPECT_TRUE(r.success);
    // The message gives the row count followed by two numbers joined by a dash; only the shape is
    // checked, not the values.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^OK, 2 Rows - [0-9.]+-[0-9.]+$")).match(r.message).hasMatch()) << r.message.toStdString();
    ASSERT_EQ(host.bound.size(), 1u);
    EXPECT_EQ(host.bound[0]->recordCount(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9.]+-[0-9.]+\r\n2 Rows$")).match(host.rowsCaption).hasMatch());
    EXPECT_EQ(host.fromServer, QStringLiteral("ORA1"));
    EXPECT_EQ(host.fromTable, QStringLiteral("emp"));
    // The log row is first word, raw text, row count and server, separated by '|'. The raw text
    // keeps the comment and the semicolon that the server never received.
    EXPECT_EQ(log, QStringList{QStringLiteral("select|") + Crlf("-- all of them\nselect * from emp;") +
                               QStringLiteral("|2 rows|ORA1")});
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(StatementTest, EmptyQueryResultSaysSoInteractively) {
    db::ScriptedConnection& server = ConnectScripted();
    server.answerQuery(QStringLiteral("select * from emp"), Rows({QStringLiteral("NAME")}, {}));
    host.load(Mark("select * from emp"));
    EXPECT_TRUE(runner.RunStatement(false).success);
    // Run interactively (false), a query with no rows says so in an information box.
    EXPECT_EQ(dialogs.last().text, QStringLiteral("No rows selected."));
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Information);
    dialogs.shown.clear();
    // The same query run as a script step succeeds without any box.
    EXPECT_TRUE(runner.RunStatement(true).success);
    EXPECT_TRUE(dialogs.shown.empty()) << "scripts show no boxes";
}

TEST_F(StatementTest, DmlReportsRowsAffectedInAnExecuteBox) {
    db::ScriptedConnection& server = ConnectScripted();
    // The scripted server answers that 14 rows were changed.
    server.answerRows(QStringLiteral("update emp set sal = sal * 2"), 14);
    host.load(Mark("update emp set sal = sal * 2"));
    const RunResult r = runner.RunStatement(false);
    EXPECT_TRUE(r.success);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("OK, 14 Rows - ")));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Execute"));
    // The Execute box shows the statement followed by "...", then a blank line, then the result
    // message.
    EXPECT_EQ(dialogs.last().text, QStringLiteral("update emp set sal = sal * 2...") + kCrLf + kCrLf + r.message);
    EXPECT_TRUE(host.bound.empty());
    EXPECT_EQ(host.fromTable, QStringLiteral("(unset)")) << "only a query names the window's FROM table";
    // DML leaves the rows field of the log row empty, between the two '|'.
    EXPECT_EQ(log, QStringList{QStringLiteral("update|update emp set sal = sal * 2||ORA1")});
}

TEST_F(StatementTest, ServerOutputIsEnabledBeforeDmlAndReadBackIntoTheGrid) {
    db::ScriptedConnection& server = ConnectScripted();
    // The option is set globally through SqlOptions and stays on for the rest of this test.
    SqlOptions().serverOutputOn = true;
    server.answerRows(QStringLiteral("update emp set sal = 1"), 3);
    server.answerQuery(QStringLiteral("select orden as LINE, linea as DBMS_OUTPUT from TEMP_VURD$"),
                       Rows({QStringLiteral("LINE"), QStringLiteral("DBMS_OUTPUT")}, {{QStringLiteral("1"), QStringLiteral("hello")}}));
    host.load(Mark("update emp set sal = 1"));
    EXPECT_TRUE(runner.RunStatement(true).success);
    const QStringList sent = server.statements();
    // Only the first two statements have fixed positions; the read of the output table is looked
    // for anywhere in the list.
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent[0], QStringLiteral("Begin  DBMS_OUTPUT.ENABLE (10485760); end;"));
    EXPECT_EQ(sent[1], QStringLiteral("update emp set sal = 1"));
    EXPECT_TRUE(sent.contains(QStringLiteral("select orden as LINE, linea as DBMS_OUTPUT from TEMP_VURD$")));
    ASSERT_EQ(host.bound.size(), 1u);
    // The output table's rows replace the grid: column 1 of the bound result holds the text that
    // was read.
    EXPECT_EQ(host.bound[0]->value(1).toString(), QStringLiteral("hello"));

    // Queries are not preceded by the enabling block.
    server.clearCalls();
    server.answerQuery(QStringLiteral("select 1 from dual"), Rows({QStringLiteral("X")}, {{QStringLiteral("1")}}));
    host.load(Mark("select 1 from dual"));
    EXPECT_TRUE(runner.RunStatement(true).success);
    EXPECT_EQ(server.statements(), QStringList({QStringLiteral("select 1 from dual")}));
}

TEST_F(StatementTest, FailedUpdateWritesAnErrorCommentAndSelectsTheErrorWord) {
    db::ScriptedConnection& server = ConnectScripted();
    server.answerError(QStringLiteral("update nosuch set a = 1"), QStringLiteral("ORA-00942: table or view does not exist"));
    // The parse call returns an error position of 7, the offset of "nosuch" within "update nosuch
    // set a = 1", since "update " is seven characters.
    server.answerOutputs(QStringLiteral("{CALL TEMP_VURD_PARSE$(?,?)}"), {{QStringLiteral("ErrPos"), 7}});
    host.load(Mark("select 1 from a\n--*--\nupdate nosuch set a = 1;|\n--*--\nselect 2 from b\n"));
    const RunResult r = runner.RunStatement(false);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, QStringLiteral("ORA-00942: table or view does not exist"));
    // The semicolon goes, and the error comment is inserted between the statement and its
    // separator.
    EXPECT_EQ(host.buffer.text(), Crlf("select 1 from a\n--*--\nupdate nosuch set a = 1\n/*\n"
                                       "ORA-00942: table or view does not exist\n*/\n--*--\nselect 2 from b\n"));
    // The word at the parse position is selected, which points the user at the failing name.
    EXPECT_EQ(host.buffer.selectedText(), QStringLiteral("nosuch"));
    EXPECT_EQ(host.buffer.text().mid(r.resume, 5), QStringLiteral("--*--"));
    // An error written into the text is not repeated in a box.
    EXPECT_TRUE(dialogs.shown.empty()) << "the comment replaces the box";
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("update|"))) << log[0].toStdString();
    // A failed DML is logged with the error message in the place where a query puts its row count.
    EXPECT_TRUE(log[0].endsWith(QLatin1Char('|') + r.message + QStringLiteral("|ORA1"))) << log[0].toStdString();
}

TEST_F(StatementTest, FailedQueryShowsABoxUnlessTheMessageIsLong) {
    db::ScriptedConnection& server = ConnectScripted();
    server.answerError(QStringLiteral("select * from nosuch"), QStringLiteral("ORA-00942: table or view does not exist"));
    host.load(Mark("select * from nosuch"));
    // A short error on a query, run interactively, is shown in a critical box and the text is left
    // alone.
    EXPECT_FALSE(runner.RunStatement(false).success);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("ORA-00942: table or view does not exist"));
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Critical);
    EXPECT_FALSE(host.buffer.text().contains(QStringLiteral("/*")));
    EXPECT_TRUE(log.empty()) << "failed queries are not logged";

    dialogs.shown.clear();
    // The message starts with a CRLF and is long, so it goes into the text instead of a box, even
    // in script mode.
    const QString longMessage = QStringLiteral("\r\nORA-01555: ") + QString(400, QLatin1Char('x'));
    server.answerError(QStringLiteral("select * from big"), longMessage);
    host.load(Mark("select * from big"));
    EXPECT_FALSE(runner.RunStatement(true).success);
    EXPECT_TRUE(dialogs.shown.empty());
    // The leading CRLF of the message is dropped inside the comment, and a separator is appended
    // since the text had none.
    EXPECT_EQ(host.buffer.text(), QStringLiteral("select * from big") + kCrLf + QStringLiteral("/*") + kCrLf +
                                      longMessage.mid(2) + kCrLf + QStringLiteral("*/") + kCrLf + QStringLiteral("--*--"));
}

TEST_F(StatementTest, ScriptModeFailureShowsThePreparedTextInPlace) {
    db::ScriptedConnection& server = ConnectScripted();
    server.answerError(QStringLiteral("select * from EMP"), QStringLiteral("ORA-00942: table or view does not exist"));
    // The abbreviation "* EMP" expands to "select * from EMP", which the server is set to fail.
    host.load(Mark("* EMP;|\n--*--\nselect 2 from b\n"));
    const RunResult r = runner.RunStatement(true);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(dialogs.shown.empty());
    // After a script-mode failure the prepared text replaces what was typed, and without a
    // semicolon. No error comment and no box follow.
    EXPECT_EQ(host.buffer.text(), Crlf("select * from EMP\n--*--\nselect 2 from b\n"));
    EXPECT_EQ(host.buffer.text().mid(r.resume, 5), QStringLiteral("--*--"));
    // Script mode sends only the query, with no parse call to find an error position.
    EXPECT_TRUE(server.calls().size() == 1 && server.calls()[0].kind == db::ScriptedConnection::Call::Kind::Query)
        << "no parse check in script mode";
}

TEST_F(StatementTest, GroupingDirectivesReachTheGrid) {
    db::ScriptedConnection& server = ConnectScripted();
    // The pattern allows for whatever follows the column list, since the directive lines may or
    // may not reach the server.
    server.answerQuery(QRegularExpression(QStringLiteral("select dept,\\s*sal from emp.*"),
                                          QRegularExpression::DotMatchesEverythingOption),
                       Rows({QStringLiteral("DEPT"), QStringLiteral("SAL")}, {{QStringLiteral("A"), QStringLiteral("1")}}));
    host.load(Mark("select dept, sal from emp\n--group by dept\n--order by sal desc"));
    // Script mode is used so that no box is shown for the run.
    ASSERT_TRUE(runner.RunStatement(true).success);
    ASSERT_EQ(host.grouping.size(), 1u);
    // The grid gets the directives read from the comment lines, with column indexes taken from the
    // result's fields.
    EXPECT_EQ(host.grouping[0].groupBy, (std::vector<GridSortKey>{{0, false}}));
    EXPECT_EQ(host.grouping[0].orderBy, (std::vector<GridSortKey>{{1, true}}));
}

TEST_F(StatementTest, BlockWithAnAfterPartRunsAsAQuery) {
    db::ScriptedConnection& server = ConnectScripted();
    // The part after "DO AFTER:" decides how the whole thing is sent; no answer is scripted, since
    // only the kind of the call is checked.
    host.load(Mark("begin x; end;\nDO AFTER:\nselect 1 from dual"));
    runner.RunStatement(true);
    ASSERT_EQ(server.calls().size(), 1u);
    EXPECT_EQ(server.calls()[0].kind, db::ScriptedConnection::Call::Kind::Query);
}

// ---- Variables -------------------------------------------------------------------------------

TEST_F(StatementTest, BindVariablesGoAsParametersAndTheTextKeepsTheirNames) {
    db::ScriptedConnection& server = ConnectScripted();
    // Each ":name" is sent as "?", so the scripted answer has three placeholders for the three
    // references.
    server.answerQuery(QStringLiteral("select * from emp where id = ? and name = ? or id = ?"),
                       Rows({QStringLiteral("NAME")}, {{QStringLiteral("ana")}}));
    server.answerError(QStringLiteral("update emp set name = ? where id = ?"), QStringLiteral("ORA-00904: invalid identifier"));
    // The answer matches names caselessly: "id" gets a number and every other name gets text
    // containing a quote.
    host.answerVariables = [](VariableValues& v) {
        for (VariableValue& x : v) {
            if (x.name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0) {
                x.value = QStringLiteral("7");
                x.type = VariableType::Number;
            } else {
                x.value = QStringLiteral("O'Brien");
            }
        }
        return true;
    };
    host.load(Mark("select * from emp where id = :id and name = :Name or id = :ID|\n--*--\n"));
    EXPECT_TRUE(runner.RunStatement(false).success);
    // ":id" and ":ID" are one name, so the dialog lists two entries, each under the spelling it
    // first had in the text.
    ASSERT_EQ(host.askedVariables.size(), 1u) << "one dialog for every name";
    ASSERT_EQ(host.askedVariables[0].size(), 2u);
    EXPECT_EQ(host.askedVariables[0][0].name, QStringLiteral("id"));
    EXPECT_EQ(host.askedVariables[0][1].name, QStringLiteral("Name"));
    const db::ScriptedConnection::Call& query = server.calls().back();
    EXPECT_EQ(query.kind, db::ScriptedConnection::Call::Kind::Query);
    ASSERT_EQ(query.parameters.size(), 3u);
    // A Number variable is bound as a BigInt holding the integer 7.
    EXPECT_EQ(query.parameters[0].value, QVariant(qlonglong(7)));
    EXPECT_EQ(query.parameters[0].type, db::Type::BigInt);
    EXPECT_EQ(query.parameters[1].value, QVariant(QStringLiteral("O'Brien")));
    // The third parameter repeats the first because both refer to the same name.
    EXPECT_EQ(query.parameters[2], query.parameters[0]);
    ASSERT_EQ(log.size(), 1);
    // The log shows the statement with its names as typed, not with the placeholders sent.
    EXPECT_TRUE(log[0].contains(QLatin1String("name = :Name or id = :ID"))) << log[0].toStdString();

    // A failed statement shows its text as typed, names and all, never the "?" sent.
    host.load(Mark("update emp set name = :Name where id = :id|\n--*--\n"));
    // The update fails on the server, so its text is written back into the editor.
    EXPECT_FALSE(runner.RunStatement(false).success);
    EXPECT_EQ(host.askedVariables.size(), 2u) << "a new run asks again";
    const db::ScriptedConnection::Call& update = server.calls().back();
    EXPECT_EQ(update.kind, db::ScriptedConnection::Call::Kind::Execute);
    EXPECT_EQ(update.parameters.size(), 2u);
    // The text written back keeps ":Name" and ":id" as typed, never the placeholders.
    EXPECT_TRUE(host.buffer.text().startsWith(QStringLiteral("update emp set name = :Name where id = :id\r\n")))
        << host.buffer.text().toStdString();
}

TEST_F(StatementTest, SubstitutionsAreMadeInTheTextAndTheLogShowsThem) {
    db::ScriptedConnection& server = ConnectScripted();
    server.answerRows(QStringLiteral("delete from emp_2024 where id = ?"), 1);
    // Answers by position: the dialog lists "tab" first and "id" second, in the order they appear
    // in the text.
    host.answerVariables = [](VariableValues& v) {
        v[0].value = QStringLiteral("emp");
        v[1].value = QStringLiteral("5");
        return true;
    };
    // In "&tab._2024" the dot ends the name and goes with it, so the value "emp" gives "emp_2024".
    host.load(Mark("delete from &tab._2024 where id = :id|\n--*--\n"));
    EXPECT_TRUE(runner.RunStatement(false).success);
    // A substitution is made in the sent text itself, while a bind still goes as "?".
    EXPECT_EQ(server.calls().back().text, QStringLiteral("delete from emp_2024 where id = ?"));
    ASSERT_EQ(log.size(), 1);
    // The log shows the substituted text, with the bind name kept.
    EXPECT_TRUE(log[0].contains(QLatin1String("delete from emp_2024 where id = :id"))) << log[0].toStdString();
    // The editor keeps both the "&" reference and the bind name.
    EXPECT_TRUE(host.buffer.text().startsWith(QStringLiteral("delete from &tab._2024 where id = :id"))) << "the editor keeps the names";
}

TEST_F(StatementTest, EscOnTheVariablesRunsAndReportsNothing) {
    db::ScriptedConnection& server = ConnectScripted();
    host.load(Mark("delete from emp where id = :id|\n--*--\n"));
    const QString before = host.buffer.text();
    // No answer is installed, so the variables dialog returns false as Esc would.
    const RunResult r = runner.RunStatement(false);
    // Cancelling is neither a success nor a failure with a message.
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(host.askedVariables.size(), 1u);
    // Calls of other kinds may happen; no statement may be executed or queried.
    for (const db::ScriptedConnection::Call& call : server.calls())
        EXPECT_TRUE(call.kind != db::ScriptedConnection::Call::Kind::Execute && call.kind != db::ScriptedConnection::Call::Kind::Query)
            << call.text.toStdString();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(host.buffer.text(), before);
}

TEST_F(StatementTest, StoredCodeIsSentAsItStands) {
    db::ScriptedConnection& server = ConnectScripted();
    // ":new" and ":old" in a trigger body are not variables to ask for.
    host.load(Mark("create or replace trigger trg before insert on emp for each row\nbegin\n  :new.id := :old.id;\nend;|\n--*--\n"));
    EXPECT_TRUE(runner.RunStatement(true).success);
    EXPECT_TRUE(host.askedVariables.empty());
    EXPECT_TRUE(server.calls().back().text.contains(QLatin1String(":new.id := :old.id"))) << server.calls().back().text.toStdString();
    // The trigger is sent as typed, with its colon names and no parameters.
    EXPECT_TRUE(server.calls().back().parameters.empty());
}

TEST_F(StatementTest, ScriptCommands) {
    ConnectScripted();
    QStringList connects;
    // Records each connection attempt as server|user|password and reports it as accepted.
    connector.onTryConnect = [&](const QString& server, const QString& user, const QString& password) {
        connects << server + QLatin1Char('|') + user + QLatin1Char('|') + password;
        return true;
    };
    const QString stopped = QStringLiteral("Script Play Stopped - Script Command - Connect/save/compile");
    struct Case {
        const char* text;
        const char* connect;  // what tryConnect got; "" when it was not called
    };
    // A missing server falls back to the current one (ORA1) and a missing user to the current user
    // (SCOTT); the password is always sent empty.
    for (const Case& c : {Case{"connect ORA2 as HR", "ORA2|HR|"}, Case{"CONNECT as HR", "ORA1|HR|"},
                          Case{"connect ORA2", "ORA2|SCOTT|"}}) {
        SCOPED_TRACE(c.text);
        connects.clear();
        host.load(Mark(c.text));
        const RunResult r = runner.RunStatement(false);
        // Run interactively, CONNECT tries the new connection and still ends the run as stopped,
        // with the fixed message.
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, stopped);
        EXPECT_EQ(connects, QStringList{QString::fromUtf8(c.connect)});
    }
    connects.clear();
    host.load(Mark("connect ORA2 as HR"));
    EXPECT_EQ(runner.RunStatement(true).message, stopped);
    // In script mode CONNECT does not try to connect; it only stops the script.
    EXPECT_TRUE(connects.isEmpty()) << "a script only stops";

    // SAVE
    QStringList asked;
    FakeStoredCode code;
    App().storedCode = &code;
    // Records each read as type|owner|name; only the name PKG has source, so any other name reads
    // as absent.
    code.onRead = [&](const QString& type, const QString& owner, const QString& name) {
        asked << type + QLatin1Char('|') + owner + QLatin1Char('|') + name;
        return name == QLatin1String("PKG") ? std::optional<QString>(QStringLiteral("package body PKG is end;"))
                                            : std::nullopt;
    };
    // "package body" reaches the read as the type, and "HR.PKG" is split into owner and name; the
    // "As" is matched caselessly.
    host.load(Mark("save package body HR.PKG As pkg.sql"));
    RunResult r = runner.RunStatement(true);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, QStringLiteral("Saved pkg.sql"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("package body|HR|PKG")});
    // The source is written to the named file in the script folder.
    EXPECT_EQ(ReadBytes(dataPath(QStringLiteral("pkg.sql"))), QByteArray("package body PKG is end;"));
    host.load(Mark("save package HR.OTHER as other.sql"));
    // A read with no source makes SAVE fail.
    EXPECT_FALSE(runner.RunStatement(true).success);
    // A missing AS or a missing file name both give the usage message.
    for (const char* bad : {"save package HR.PKG pkg.sql", "save package HR.PKG as"}) {
        host.load(Mark(bad));
        r = runner.RunStatement(true);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, QStringLiteral("se esperaba: SAVE [type] [owner.name] AS [filename]"));
    }

    // COMPILE
    host.load(Mark("compile pkg.sql"));
    // With no compile handler set on the fake, COMPILE fails with some message.
    r = runner.RunStatement(true);
    EXPECT_FALSE(r.success) << "no compiler installed";
    EXPECT_FALSE(r.message.isEmpty());
    QString compiled;
    code.onCompile = [&](const QString& file) {
        compiled = file;
        return true;
    };
    r = runner.RunStatement(true);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, QStringLiteral("Compiled pkg.sql"));
    // The handler gets the file's full path in the script folder.
    EXPECT_EQ(compiled, QDir(dataDir()).filePath(QStringLiteral("pkg.sql")));
    code.onCompile = [](const QString&) { return false; };
    // A false from the compiler is reported as compilation errors for the named file.
    EXPECT_EQ(runner.RunStatement(true).message, QStringLiteral("Compilation Errors - pkg.sql"));
}

TEST_F(StatementTest, ExplainPlanWritesThePlanBelowTheStatement) {
    db::ScriptedConnection& server = ConnectScripted();
    // The plan query is matched by its start, and two plan rows are scripted as its answer.
    server.answerQuery(QRegularExpression(QStringLiteral("select lpad.*"), QRegularExpression::DotMatchesEverythingOption),
                       Rows({QStringLiteral("LINEA")}, {{QStringLiteral("SELECT STATEMENT")},
                                                        {QStringLiteral("  TABLE ACCESS FULL EMP")}}));
    // The plan is named after the user of the Connect window, whatever the connection shows.
    connector.windowUser = QStringLiteral("o'neil");
    host.load(Mark("select * from emp|\n--*--\nselect 2 from b\n"));
    runner.ExplainPlan();
    const QStringList sent = server.statements();
    ASSERT_EQ(sent.size(), 2);
    const QRegularExpressionMatch id = QRegularExpression(
        QStringLiteral("^Explain plan set statement_id = '([0-9.e+]+\\.o''neil)' for \r\nselect \\* from emp$")).match(sent[0]);
    ASSERT_TRUE(id.hasMatch()) << sent[0].toStdString();
    const QString sid = id.captured(1);
    EXPECT_EQ(sent[1], QStringLiteral("select lpad(' ',2*(level-1))||operation||' '||options||' '||object_name||'  '||optimizer"
                                      "\r\n ||chr(9)||' Cost = '||Cost ||chr(9)||' Bytes = '||Bytes as LINEA"
                                      "\r\n  from plan_table"
                                      "\r\n  start with id=0 and statement_id='") + sid +
                           QStringLiteral("'\r\n  connect by prior id=parent_id and statement_id='") + sid + QStringLiteral("'"));
    // Each plan row is written as a "-- " comment under a banner, between the statement and its
    // separator.
    EXPECT_EQ(host.buffer.text(), Crlf("select * from emp\n--------------------\n--/ Explain Plan /--\n--------------------\n"
                                       "-- SELECT STATEMENT\n--   TABLE ACCESS FULL EMP\n--*--\nselect 2 from b\n"));
    // The cursor ends at 17, the end of "select * from emp".
    EXPECT_EQ(host.buffer.selStart(), 17);
    EXPECT_FALSE(SqlOne().open);
}

TEST_F(StatementTest, ExplainPlanFailureIsReported) {
    db::ScriptedConnection& server = ConnectScripted();
    // The explain step itself fails, so the plan query is never reached.
    server.answerError(QRegularExpression(QStringLiteral("Explain plan.*"), QRegularExpression::DotMatchesEverythingOption),
                       QStringLiteral("ORA-02402: PLAN_TABLE not found"));
    host.load(Mark("select * from emp"));
    runner.ExplainPlan();
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Explain Plan")));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("ORA-02402")));
    // A failed plan shows a box and adds nothing to the text.
    EXPECT_FALSE(host.buffer.text().contains(QStringLiteral("Explain Plan /")));
}

// ---- Scripts on a real SQLite file ---------------------------------------------------------

class ScriptTest : public StatementTest {
protected:
    void SetUp() override {
        StatementTest::SetUp();
        ConnectionRecord& cc = CurrentConnection();
        // The connection is real: a SQLite file in the data folder, opened through ODBC.
        cc.connection = db::CreateOdbcConnection();
        cc.connectionString = SqliteConnectionString(dataPath(QStringLiteral("work.db3")));
        ASSERT_TRUE(cc.connection->open(cc.connectionString, QString(), QString())) << cc.connection->errorText().toStdString();
        // Explicit transactions and the SQLite engine are what turn on SQLite preparation in the
        // runner.
        cc.explicitTransactions = true;
        cc.engine = ServerEngine::Sqlite;
        cc.server = QStringLiteral("SQLITE:work");
        cc.connected = true;
        // Called once the connection record is complete, so it runs on this connection.
        StartTransaction();
    }
    void TearDown() override {
        // The connection is closed before the base teardown runs.
        Disconnect();
        StatementTest::TearDown();
    }
    // The argument is pasted after "from", so callers can append a WHERE clause. A failed query,
    // such as one on a table never created, gives -1, which tests use to show that a statement
    // never ran.
    qint64 Count(const QString& table) {
        auto rs = CurrentConnection().connection->openRecordset(QStringLiteral("select count(*) from ") + table);
        return rs ? rs->value(0).toLongLong() : -1;
    }
    // The --Run # lines of the text, without their dates.
    QStringList RunLines() const {
        QStringList lines;
        // The timestamp is replaced by "<when>" and the timing at the line's end by "<t>", so run
        // lines can be compared as fixed strings.
        static const QRegularExpression date(QStringLiteral(" \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d - "));
        static const QRegularExpression timing(QStringLiteral(" - [0-9.]+-[0-9.]+$"));
        for (QString line : host.buffer.text().split(kCrLf))
            if (line.startsWith(QLatin1String("--Run #")))
                lines << line.replace(date, QStringLiteral(" <when> - ")).replace(timing, QStringLiteral(" - <t>"));
        return lines;
    }
    // Five statements; the fourth fails on a table that does not exist and the fifth inserts a
    // second row.
    const char* kScript =
        "create table t(a integer)\n--*--\ninsert into t values(1)\n--*--\n-- the rows\nselect * from t\n--*--\n"
        "insert into nosuch values(1)\n--*--\ninsert into t values(2)\n--*--\n";
};

TEST_F(ScriptTest, EachStatementGetsItsRunLineAndTheFirstFailureStops) {
    host.load(Mark(kScript));
    const ScriptOutcome outcome = runner.ExecuteAsScript();
    // The count includes the failing statement but not the one after it.
    EXPECT_EQ(outcome.statements, 4);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(RunLines(), QStringList({QStringLiteral("--Run #1 @SQLITE:work <when> - OK, 0 Rows - <t>"),
                                       QStringLiteral("--Run #1 @SQLITE:work <when> - OK, 1 Rows - <t>"),
                                       QStringLiteral("--Run #1 @SQLITE:work <when> - OK, 1 Rows - <t>"),
                                       QStringLiteral("--Run #1 @SQLITE:work <when> - [SQLite]no such table: nosuch (1)")}));
    // Each line sits just above its separator.
    const QStringList lines = host.buffer.text().split(kCrLf);
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QLatin1String("--Run #"))) {
            // The run line sits just above its separator, so the next line is always the
            // separator.
            EXPECT_EQ(lines[i + 1], QStringLiteral("--*--"));
        }
    // Only the first insert ran: the failure stopped the script before the second.
    EXPECT_EQ(Count(QStringLiteral("t")), 1) << "the statement after the failure did not run";
    EXPECT_EQ(host.scriptLines.size(), 4);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(log.size(), 4);
}

// Whatever shape the separator line has (a note after it, blanks, the last line without its
// line end, the statement after it on the next line or after blank lines), the script goes on
// with the statement below it.
TEST_F(ScriptTest, TheScriptGoesOnBelowSeparatorsOfAnyShape) {
    // Separators followed by a note, by blanks, by blank lines, two separators in a row, and a
    // last separator without its line end. The empty statement between the two separators is not
    // counted, so the five statements are the create and the four inserts.
    host.load(Mark("create table t(a integer)\n--*--\ninsert into t values(1)\n--*-- one\ninsert into t values(2)\n"
                   "--*--  \n\n\ninsert into t values(3)\n--*--\n--*--\ninsert into t values(4)\n--*--"));
    const ScriptOutcome outcome = runner.ExecuteAsScript();
    EXPECT_EQ(outcome.failures, 0) << host.buffer.text().toStdString();
    EXPECT_EQ(outcome.statements, 5);
    EXPECT_EQ(Count(QStringLiteral("t")), 4);
    EXPECT_EQ(RunLines().size(), 5);
}

TEST_F(ScriptTest, AScriptAsksOnceForEveryNameItNeeds) {
    host.answerVariables = [](VariableValues& v) {
        for (VariableValue& x : v) {
            // "b" is matched caselessly and gets a text with a quote; every other name gets 1 as a
            // number.
            x.value = x.name.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0 ? QStringLiteral("it's") : QStringLiteral("1");
            x.type = x.value == QLatin1String("1") ? VariableType::Number : VariableType::Text;
        }
        return true;
    };
    host.load(Mark("create table t(a integer, b text)\n--*--\ninsert into t values(:a, :b)\n--*--\n"
                   "insert into t values(&a + 1, :B)\n--*--\nselect * from t where b = :b and a > :A - 1\n--*--\n"));
    const ScriptOutcome outcome = runner.ExecuteAsScript();
    EXPECT_EQ(outcome.statements, 4);
    EXPECT_EQ(outcome.failures, 0) << host.buffer.text().toStdString();
    ASSERT_EQ(host.askedVariables.size(), 1u);
    QStringList names;
    for (const VariableValue& v : host.askedVariables[0]) names << VariableLabel(v);
    // Names are deduplicated caselessly within each prefix, while ":a" and "&a" stay apart; they
    // are listed in order of first appearance.
    EXPECT_EQ(names, QStringList({QStringLiteral(":a"), QStringLiteral(":b"), QStringLiteral("&a")}));
    // The quote in the stored value is doubled in this WHERE clause, since it is pasted into the
    // SQL.
    EXPECT_EQ(Count(QStringLiteral("t where b = 'it''s'")), 2);
    // "&a + 1" with a = 1 inserted 2.
    EXPECT_EQ(Count(QStringLiteral("t where a = 2")), 1) << "&a replaced by its value";
    // The final select found both rows that have b set.
    EXPECT_EQ(RunLines().last(), QStringLiteral("--Run #1 @SQLITE:work <when> - OK, 2 Rows - <t>"));

    // The next run asks again.
    host.load(Mark("select * from t where a = :a\n--*--\n"));
    // The answer is not kept from the previous script.
    runner.ExecuteAsScript();
    EXPECT_EQ(host.askedVariables.size(), 2u);
}

TEST_F(ScriptTest, EscOnTheVariablesStopsTheScriptBeforeTheStatementThatNeedsThem) {
    host.load(Mark("create table t(a integer)\n--*--\ninsert into t values(:a)\n--*--\ninsert into t values(2)\n--*--\n"));
    const ScriptOutcome outcome = runner.ExecuteAsScript();
    EXPECT_TRUE(outcome.cancelled);
    // The create ran and got its run line. The dialog came up at the insert that needs ":a", and
    // Esc stopped the script there.
    EXPECT_EQ(outcome.statements, 1);
    EXPECT_EQ(outcome.failures, 0);
    // 0 rather than -1 shows that the table was created but nothing was inserted.
    EXPECT_EQ(Count(QStringLiteral("t")), 0);
    EXPECT_EQ(RunLines().size(), 1);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ScriptTest, IgnoreErrorsRunsToTheEndAndASecondRunAddsItsOwnLines) {
    // With errors ignored, the failing insert does not stop the script, so the last insert runs
    // too.
    host.ignore = true;
    host.load(Mark(kScript));
    // All five statements are counted, the failing one included.
    EXPECT_EQ(runner.ExecuteAsScript().statements, 5);
    EXPECT_EQ(Count(QStringLiteral("t")), 2);
    // The second run starts from the top because the cursor is put at 0.
    host.buffer.setSelection(0, 0);
    runner.ExecuteAsScript();
    EXPECT_EQ(runner.runCounter(), 2);
    const QStringList lines = RunLines();
    EXPECT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.filter(QStringLiteral("--Run #2 ")).size(), 5);
    EXPECT_EQ(lines[2], QStringLiteral("--Run #1 @SQLITE:work <when> - OK, 1 Rows - <t>"));
    EXPECT_EQ(lines[3], QStringLiteral("--Run #2 @SQLITE:work <when> - OK, 1 Rows - <t>"));

    // Removing the run lines leaves the five separators as they were.
    runner.ClearRunComments();
    EXPECT_FALSE(host.buffer.text().contains(QStringLiteral("--Run #")));
    EXPECT_EQ(host.buffer.text().count(QStringLiteral("--*--")), 5);
}

TEST_F(ScriptTest, FailedStatementKeepsItsCommentLines) {
    // The statement has a comment line in its middle and is run interactively on the SQLite file.
    host.load(Mark("select a,\n-- b,\n   c from nosuch|\n--*--\n"));
    EXPECT_FALSE(runner.RunStatement(false).success);
    // An interactive failure on SQLite leaves the text alone, comment line included; the error
    // goes to a box.
    EXPECT_EQ(host.buffer.text(), Crlf("select a,\n-- b,\n   c from nosuch\n--*--\n"));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("no such table")));
}

TEST_F(ScriptTest, StatementThatCannotBePreparedFailsTheScript) {
    // The middle statement's abbreviation cannot be expanded, so it fails before anything is sent.
    host.load(Mark("create table y(a)\n--*--\nw RELA_ABCDEFG01=5\n--*--\ncreate table z(a)\n--*--\n"));
    const ScriptOutcome outcome = runner.ExecuteAsScript();
    EXPECT_EQ(outcome.failures, 1);
    const QStringList lines = RunLines();
    ASSERT_EQ(lines.size(), 2);
    // The expansion error is written as that statement's run line.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("No puedo determinar la tabla 'FROM' en base a al campo llamado: RELA_ABCDEFG01=5")));
    // -1 shows the third table was never created.
    EXPECT_EQ(Count(QStringLiteral("z")), -1) << "the script stopped there";
}

TEST_F(ScriptTest, AStatementOfCommentsOnlyIsPassedOver) {
    // A statement of comments only is skipped: it gets no run line and is not counted.
    host.load(Mark("create table y(a)\n--*--\n-- nothing to run here\n--*--\ncreate table z(a)\n--*--\n"));
    const ScriptOutcome outcome = runner.ExecuteAsScript();
    EXPECT_EQ(outcome.statements, 2);
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_EQ(Count(QStringLiteral("z")), 0) << "the statement after it ran";
}

TEST_F(ScriptTest, StartsAtTheCursorAndEndsOnAnEmptyTail) {
    // The cursor is at the second statement, so the failing insert above it is never run; the
    // blank tail below ends the script.
    const Marked m = Mark("insert into missing values(1)\n--*--\n|create table u(a)\n--*--\n  \n");
    host.load(m);
    const ScriptOutcome outcome = runner.ExecuteAsScript();
    EXPECT_EQ(outcome.statements, 1);
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_EQ(Count(QStringLiteral("u")), 0);
}

TEST_F(ScriptTest, EscCancelsBetweenStatements) {
    // processEvents is called between statements, so the cancel takes effect after the first
    // statement finishes.
    host.onProcessEvents = [this] { runner.Cancel(); };
    host.load(Mark(kScript));
    const ScriptOutcome outcome = runner.ExecuteAsScript();
    EXPECT_TRUE(outcome.cancelled);
    // Only the first statement got a run line before the cancel.
    EXPECT_EQ(RunLines().size(), 1);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Execute Script")));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Cancelled by the user!")));
}

TEST_F(ScriptTest, CommentNotAboveASeparatorIsAnError) {
    // The selection covers only the statement, while a comment follows it on the same line before
    // the separator.
    const Marked m = Mark("[create table v(a)] -- trailing\n--*--\ncreate table w(a)\n--*--\n");
    host.load(m);
    const ScriptOutcome outcome = runner.ExecuteAsScript();
    EXPECT_EQ(outcome.failures, 1);
    // The error text is written into the buffer after a blank line.
    EXPECT_TRUE(host.buffer.text().contains(QStringLiteral("\r\n\r\nNRV Internal Textbox position error")));
    // The script stopped at the error, so the second table does not exist.
    EXPECT_EQ(Count(QStringLiteral("w")), -1) << "the script stopped";
}

TEST_F(ScriptTest, ExecuteAndMoveGoesToTheNextStatement) {
    const Marked m = Mark("create table x(a)\n--*--\nselect * from x\n--*--\n");
    host.load(m);
    // On success the cursor moves to the next statement, at offset 26: 17 for "create table x(a)",
    // 2 for its CRLF, 7 for the separator line.
    runner.ExecuteAndMove();
    EXPECT_EQ(host.buffer.selStart(), int(Crlf("create table x(a)\n--*--\n").size()));
    EXPECT_TRUE(dialogs.shown.empty());
    host.load(Mark("insert into nosuch values(1)\n--*--\n"));
    runner.ExecuteAndMove();
    // A failure shows an Error box and leaves the cursor where it was.
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Error"));
    EXPECT_EQ(host.buffer.selStart(), 0);
}

TEST_F(ScriptTest, ExplainPlanWritesTheEnginesPlanBelowTheStatement) {
    // Both the table and its index are created directly on the connection before any plan is asked
    // for.
    ASSERT_TRUE(CurrentConnection().connection->execute(QStringLiteral("create table t(a integer primary key, b text)")));
    ASSERT_TRUE(CurrentConnection().connection->execute(QStringLiteral("create index tb on t(b)")));
    struct Case {
        const char* text;
        // An empty expected text selects the error branch of the loop.
        const char* expected;  // the whole text afterwards; empty: no plan, an error shown
    } cases[] = {
        {"select * from t where b = 'x'|\n--*--\nselect 2\n",
         "select * from t where b = 'x'\n--------------------\n--/ Explain Plan /--\n--------------------\n"
         "-- SEARCH t USING COVERING INDEX tb (b=?)\n--*--\nselect 2\n"},
        // Nested steps are indented under the step they belong to.
        {"select * from t where a in (select a from t where b > 'm')|",
         "select * from t where a in (select a from t where b > 'm')\n--------------------\n--/ Explain Plan /--\n"
         "--------------------\n-- SEARCH t USING INTEGER PRIMARY KEY (rowid=?)\n-- LIST SUBQUERY 1\n"
         "--   SEARCH t USING COVERING INDEX tb (b>?)\n--*--"},
        {"select * from nosuch|", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dialogs.shown.clear();
        host.load(Mark(c.text));
        runner.ExplainPlan();
        // A non-empty expected text means a plan is written; otherwise a box must carry the
        // engine's message.
        if (*c.expected) {
            EXPECT_EQ(host.buffer.text(), Crlf(c.expected));
            EXPECT_TRUE(dialogs.shown.empty());
        } else {
            EXPECT_FALSE(host.buffer.text().contains(QStringLiteral("Explain Plan /"))) << host.buffer.text().toStdString();
            ASSERT_FALSE(dialogs.shown.empty());
            EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("no such table: nosuch"))) << dialogs.last().text.toStdString();
        }
    }
}

TEST_F(ScriptTest, LocalModeRunsOnTheActivityDatabaseAndLogsNothing) {
    // The local database is this file; the server connection is a scripted one that must stay unused.
    std::unique_ptr<db::Connection> local = std::move(CurrentConnection().connection);
    App().localDb = local.get();
    db::ScriptedConnection& server = ConnectScripted();
    // Strict mode is set so that any call the runner makes to the scripted server is caught, and
    // calls() must stay empty.
    server.setStrict(true);
    host.local = true;
    host.load(Mark("create table activity(action text)\n--*--\nselect * from activity|\n--*--\n"));
    // The cursor is put at 0 so the create runs first; it would fail if the table were missing.
    host.buffer.setSelection(0, 0);
    EXPECT_TRUE(runner.RunStatement(true).success);
    host.buffer.setSelection(int(Crlf("create table activity(action text)\n--*--\n").size()), 0);
    EXPECT_TRUE(runner.RunStatement(false).success);
    // Only the query binds a result; the create does not.
    EXPECT_EQ(host.bound.size(), 1u);
    EXPECT_TRUE(server.calls().empty());
    // Statements run in local mode are not logged.
    EXPECT_TRUE(log.empty());
    // The global pointer is cleared before the connection it points to is closed.
    App().localDb = nullptr;
    local->close();
}

// ---- Text conversions ---------------------------------------------------------------------

TEST(ScriptText, ConvertSemicolonsToSeparators) {
    struct Case {
        const char* name;
        const char* text;
        const char* converted;
    };
    // A "/" line ends a block and becomes the separator, and the semicolons inside the block are
    // kept. A block with no end leaves the rest of the text as it was. A comment at a line start
    // is not treated as a statement end. A tab before a line end is removed, and the question mark
    // inside the literal comes back as the expected character.
    const Case cases[] = {
        {"two one-line statements", "select 1 from dual;\nselect 2 from dual;\n",
         "select 1 from dual\n--*--\nselect 2 from dual\n--*--\n"},
        {"a block between statements keeps its semicolons",
         "select 1 from dual;\nbegin\n  x := 1;\n  y := 2;\nend;\n/\nselect 2 from dual;\n",
         "select 1 from dual\n--*--\nbegin\n  x := 1;\n  y := 2;\nend;\n--*--\nselect 2 from dual\n--*--\n"},
        {"nested blocks", "begin\n  begin null; end;\n  x := 1;\nend;\n/\nselect 1;\n",
         "begin\n  begin null; end;\n  x := 1;\nend;\n--*--\nselect 1\n--*--\n"},
        {"declare opens the block", "declare v number;\nbegin v := 1; end;\n/\n", "declare v number;\nbegin v := 1; end;\n--*--\n"},
        {"a block without its end leaves the rest", "select 1;\nbegin x := 1;\nselect 2;\n",
         "select 1\n--*--\nbegin x := 1;\nselect 2;\n"},
        {"comments at a line start are not separators", "select 1 from dual\n/* note */\nselect 2;",
         "select 1 from dual\n/* note */\nselect 2\n--*--\n"},
        {"question marks and tabs before line ends", "select '?' from dual;\t\n", "select '\u00BF' from dual\n--*--\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConvertSemicolonsToSeparators(Crlf(c.text)), Crlf(c.converted));
    }
}

TEST_F(StatementTest, ConvertCommandReportsWhetherSeparatorsWereAdded) {
    host.load(Mark("select 1 from dual|"));
    // With no semicolons to convert, the text stays the same and a box says that no separators
    // were added.
    runner.ConvertToSeparators();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("No separators added."));
    EXPECT_EQ(host.buffer.text(), QStringLiteral("select 1 from dual"));

    host.load(Mark("sel|ect 1 from dual;\nselect 2 from dual;"));
    runner.ConvertToSeparators();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Text converted.\r\nStatement separators were added."));
    EXPECT_EQ(host.buffer.text(), Crlf("select 1 from dual\n--*--\nselect 2 from dual\n--*--\n"));
    // After the conversion the cursor is at offset 5, where the test expects it.
    EXPECT_EQ(host.buffer.selStart(), 5);
}

TEST(ScriptText, SmallConversions) {
    // Each line gets a semicolon and keeps its CRLF.
    EXPECT_EQ(AddSemicolons(Crlf("a\nb\n")), Crlf("a;\nb;\n"));
    // The cursor is put at the end, offset 31: 3 for "x" and its CRLF, 20 for the run line, 7 for
    // the separator line and 1 for "y".
    int cursor = int(Crlf("x\n--Run #1 @s d - OK\n--*--\ny").size());
    EXPECT_EQ(RemoveRunComments(Crlf("x\n--Run #1 @s d - OK\n--*--\ny"), &cursor), Crlf("x\n--*--\ny"));
    // Removing the 20-character run line moves the cursor back by as much, to 11.
    EXPECT_EQ(cursor, int(Crlf("x\n--*--\ny").size()));
    // A message that spans lines is joined with a space, and the run comment ends in CRLF.
    EXPECT_EQ(RunComment(3, QStringLiteral("ORA1"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)),
                         QStringLiteral("ORA-1\r\nline two")),
              QStringLiteral("--Run #3 @ORA1 2024-05-06 07:08:09 - ORA-1 line two\r\n"));
}

}  // namespace
