// The scripted server answers and records; recordsets opened on it write back through it,
// which is also where the shapes of the write-back statements are checked.
#include "db/scripted_connection.h"
#include "db/write_back.h"
#include "tests/db/updatable.h"
#include <gtest/gtest.h>

using namespace db;

namespace {

// Builds a two-row table with a numeric key column, a 30-character name and a timestamp left
// empty. acceptChanges turns the added rows into the original state. Recordsets opened on it
// therefore start with no pending changes, and later edits become updates, not inserts.
Recordset Emp() {
    Recordset rs;
    Field id;
    id.name = QStringLiteral("ID_EMP");
    id.type = Type::Numeric;
    id.precision = 10;
    // The key flag is what write-back statements use to find the row. Without a key, every
    // original value goes into the WHERE clause, as the batch test further down shows.
    id.keyColumn = true;
    rs.appendField(id);
    rs.appendField(QStringLiteral("NAME"), Type::VarChar, 30);
    rs.appendField(QStringLiteral("HIRED"), Type::DBTimeStamp);
    for (int i = 1; i <= 2; ++i) {
        rs.addNew();
        rs.setValue(0, i);
        rs.setValue(1, i == 1 ? QStringLiteral("ana") : QStringLiteral("bob"));
        rs.update();
    }
    rs.acceptChanges();
    return rs;
}

}  // namespace

TEST(ScriptedConnection, AnswersExactTextsPatternsAndSequences) {
    ScriptedConnection server;
    server.answerQuery(QStringLiteral("select * from emp"), Emp());
    // The case-insensitive option is what lets the uppercase UPDATE below match this lowercase
    // pattern.
    server.answerRows(QRegularExpression(QStringLiteral("update emp .*"), QRegularExpression::CaseInsensitiveOption), 2);
    // Two answers are queued for the same text. The error serves the first call and the row count
    // serves every call after it, as checked further down.
    server.answerError(QStringLiteral("{CALL TEMP_VURD_PARSE$(?,?)}"), QStringLiteral("ORA-06550: not declared"), 6550, QStringLiteral("Server"));
    server.answerRows(QStringLiteral("{CALL TEMP_VURD_PARSE$(?,?)}"), 0);

    auto rs = server.openRecordset(QStringLiteral("select * from emp"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->recordCount(), 2);
    EXPECT_EQ(rs->value(1).toString(), QStringLiteral("ana"));  // positioned on the first row

    long long rows = 0;
    EXPECT_TRUE(server.execute(QStringLiteral("UPDATE emp set x = 1"), &rows));
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(server.execute(QStringLiteral("update emp set y = 2"), &rows));
    // A pattern must match the whole text.
    EXPECT_TRUE(server.execute(QStringLiteral("-- update emp set x = 1"), &rows));
    // An unmatched text falls to the default answer, which succeeds with zero rows.
    EXPECT_EQ(rows, 0);

    // The first answer once, then the last one for good.
    EXPECT_FALSE(server.execute(QStringLiteral("{CALL TEMP_VURD_PARSE$(?,?)}")));
    ASSERT_EQ(server.errors().size(), 1u);
    EXPECT_EQ(server.errors().front().number, 6550);
    EXPECT_EQ(server.errors().front().source, QStringLiteral("Server"));
    EXPECT_EQ(server.errorText(), QStringLiteral("ORA-06550: not declared"));
    EXPECT_TRUE(server.execute(QStringLiteral("{CALL TEMP_VURD_PARSE$(?,?)}")));
    // A successful call clears the error list left by the failed one.
    EXPECT_TRUE(server.errors().empty());
    EXPECT_TRUE(server.execute(QStringLiteral("{CALL TEMP_VURD_PARSE$(?,?)}")));

    // statements() holds every text sent, in order. This includes the opening query, the unmatched
    // text and the call that failed.
    EXPECT_EQ(server.statements(),
              QStringList({QStringLiteral("select * from emp"), QStringLiteral("UPDATE emp set x = 1"), QStringLiteral("update emp set y = 2"),
                           QStringLiteral("-- update emp set x = 1"), QStringLiteral("{CALL TEMP_VURD_PARSE$(?,?)}"),
                           QStringLiteral("{CALL TEMP_VURD_PARSE$(?,?)}"), QStringLiteral("{CALL TEMP_VURD_PARSE$(?,?)}")}));
}

// Without strict mode, a text with no answer opens an empty recordset or executes successfully.
// Strict mode turns it into a failure whose error text names the statement.
TEST(ScriptedConnection, UnansweredTextsSucceedEmptyUnlessStrict) {
    ScriptedConnection server;
    auto rs = server.openRecordset(QStringLiteral("select 1 from dual"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->fieldCount(), 0);
    EXPECT_TRUE(server.execute(QStringLiteral("Begin null; end;")));

    server.setStrict(true);
    EXPECT_FALSE(server.openRecordset(QStringLiteral("select 2 from dual")));
    EXPECT_EQ(server.errorText(), QStringLiteral("No scripted answer for: select 2 from dual"));
}

TEST(ScriptedConnection, RecordsTransactionsInOrderAndHonoursRetaining) {
    ScriptedConnection server;
    // With both retaining attributes, commit and rollback leave the transaction open, so the first
    // rollback still finds one.
    server.setAttributes(Xact::CommitRetaining | Xact::AbortRetaining);
    ASSERT_TRUE(server.beginTransaction());
    server.execute(QStringLiteral("delete from t"));
    ASSERT_TRUE(server.commit());
    EXPECT_TRUE(server.inTransaction());
    ASSERT_TRUE(server.rollback());
    // Once the attributes are cleared, the next rollback really ends the transaction.
    server.setAttributes(0);
    ASSERT_TRUE(server.rollback());
    EXPECT_FALSE(server.inTransaction());
    // With no transaction open, commit fails, yet sent() below still records the attempt.
    EXPECT_FALSE(server.commit());
    server.cancel();
    // sent() interleaves transaction calls, shown as bracketed markers, with statement texts. It
    // includes the failed commit and the cancel.
    EXPECT_EQ(server.sent(), QStringList({QStringLiteral("<begin>"), QStringLiteral("delete from t"), QStringLiteral("<commit>"),
                                          QStringLiteral("<rollback>"), QStringLiteral("<rollback>"), QStringLiteral("<commit>"),
                                          QStringLiteral("<cancel>")}));

    // Transaction calls can be answered with errors too.
    server.answerError(QStringLiteral("<begin>"), QStringLiteral("ORA-01453: SET TRANSACTION must be first statement"));
    // An error answer keyed on the begin marker makes beginTransaction fail, and no transaction is
    // left open.
    EXPECT_FALSE(server.beginTransaction());
    EXPECT_FALSE(server.inTransaction());
}

TEST(ScriptedConnection, ClosedServerAnswersWithTheClosedConnectionError) {
    ScriptedConnection server;
    // After close, calls fail with the closed-connection error instead of using scripted answers.
    server.close();
    EXPECT_FALSE(server.isOpen());
    EXPECT_FALSE(server.openRecordset(QStringLiteral("select 1 from dual")));
    ASSERT_FALSE(server.errors().empty());
    EXPECT_EQ(server.errors().front().number, Error::ConnectionClosed);
    EXPECT_FALSE(server.execute(QStringLiteral("select 1 from dual")));
    EXPECT_EQ(server.errors().front().number, Error::ConnectionClosed);

    // failOpen makes later open calls fail with the given error until it is replaced.
    server.failOpen(DbError{12154, QStringLiteral("Server"), QStringLiteral("ORA-12154: TNS:could not resolve"), {}, 12154});
    EXPECT_FALSE(server.open(QStringLiteral("Provider=MSDAORA.1;Data Source=DESA"), QStringLiteral("scott"), QStringLiteral("tiger")));
    EXPECT_EQ(server.errors().front().number, 12154);
    // An empty DbError lifts the scripted failure, so the next open succeeds.
    server.failOpen(DbError{});
    ASSERT_TRUE(server.open(QStringLiteral("Provider=MSDAORA.1;Data Source=DESA"), QStringLiteral("scott"), QStringLiteral("tiger")));
    // The string passed to open is returned as given.
    EXPECT_EQ(server.connectionString(), QStringLiteral("Provider=MSDAORA.1;Data Source=DESA"));
    // The password is not kept in the record of calls.
    for (const auto& call : server.calls()) EXPECT_FALSE(call.text.contains(QStringLiteral("tiger")));
}

TEST(ScriptedConnection, OutputParametersComeFromTheAnswer) {
    ScriptedConnection server;
    // Outputs are matched to parameters by name. Only the output parameter takes the value; the
    // input keeps its own.
    server.answerOutputs(QStringLiteral("{CALL TEMP_VURD_PARSE$(?,?)}"), {{QStringLiteral("ErrPos"), 17.0}});
    std::vector<Parameter> p(2);
    p[0].name = QStringLiteral("P_CmdSql");
    p[0].value = QStringLiteral("select * form dual//");
    p[0].size = 4000;
    p[1].name = QStringLiteral("ErrPos");
    p[1].type = Type::Double;
    // Marking the parameter as Output is what lets the scripted ErrPos value be written into it.
    p[1].direction = ParameterDirection::Output;
    p[1].value = 0.0;
    ASSERT_TRUE(server.execute(QStringLiteral("{CALL TEMP_VURD_PARSE$(?,?)}"), p));
    EXPECT_DOUBLE_EQ(p[1].value.toDouble(), 17.0);
    EXPECT_EQ(p[0].value.toString(), QStringLiteral("select * form dual//"));
    // calls() keeps the parameters as sent, including the input text.
    ASSERT_EQ(server.calls().back().parameters.size(), 2u);
    EXPECT_EQ(server.calls().back().parameters[0].value.toString(), QStringLiteral("select * form dual//"));
}

TEST(ScriptedConnection, UpdatableRecordsetsSendKeyedStatementsWithParameters) {
    ScriptedConnection server;
    // Only UPDATE and DELETE are scripted to report one row. The INSERT falls to the unscripted
    // default, which succeeds.
    server.answerQuery(QStringLiteral("select * from scott.emp where 1=1"), Emp());
    server.answerRows(QRegularExpression(QStringLiteral("(UPDATE|DELETE) .*")), 1);
    auto rs = server.openRecordset(QStringLiteral("select * from scott.emp where 1=1"), Updatable());
    ASSERT_TRUE(rs);
    // The update table drops the schema prefix, while the statements below use the name as written
    // in the query.
    EXPECT_EQ(rs->updateTable(), QStringLiteral("emp"));

    // The quote travels inside a parameter value, not the statement text, so no escaping is
    // needed.
    rs->setValue(QStringLiteral("NAME"), QStringLiteral("it's ana"));
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    rs->moveNext();
    ASSERT_TRUE(rs->deleteRecord());
    rs->addNew();
    // The new row sets only the key and the timestamp, so the untouched name column is left out of
    // the INSERT column list.
    rs->setValue(0, 3);
    rs->setValue(2, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    ASSERT_TRUE(rs->update());

    const auto& calls = server.calls();
    // Four calls: the opening query, then one statement for each of the update, the delete and the
    // insert. Each is sent as soon as the write is made, unlike the batch mode tested further
    // down.
    ASSERT_EQ(calls.size(), 4u);
    // The row found by its key, and alone: the statement changes nothing when more rows match.
    EXPECT_EQ(calls[1].text, QStringLiteral("UPDATE scott.emp SET NAME = ? WHERE ID_EMP = ? AND (SELECT n FROM (SELECT "
                                            "COUNT(*) AS n FROM scott.emp WHERE ID_EMP = ?) c) = 1"));
    // The original key is bound twice: once to find the row and once in the count subquery. Both
    // carry 1, the key of the first row.
    ASSERT_EQ(calls[1].parameters.size(), 3u);
    EXPECT_EQ(calls[1].parameters[0].value.toString(), QStringLiteral("it's ana"));
    EXPECT_EQ(calls[1].parameters[0].type, Type::VarChar);
    EXPECT_EQ(calls[1].parameters[1].value.toLongLong(), 1);
    EXPECT_EQ(calls[1].parameters[2].value.toLongLong(), 1);
    EXPECT_EQ(calls[2].text, QStringLiteral("DELETE FROM scott.emp WHERE ID_EMP = ? AND (SELECT n FROM (SELECT COUNT(*) AS n "
                                            "FROM scott.emp WHERE ID_EMP = ?) c) = 1"));
    EXPECT_EQ(calls[2].parameters[0].value.toLongLong(), 2);
    EXPECT_EQ(calls[2].parameters[1].value.toLongLong(), 2);
    EXPECT_EQ(calls[3].text, QStringLiteral("INSERT INTO scott.emp (ID_EMP, HIRED) VALUES (?, ?)"));
    // The timestamp set on the new row arrives as the second parameter, matching its place in the
    // column list.
    EXPECT_EQ(calls[3].parameters[1].value.toDateTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
}

TEST(ScriptedConnection, FailedWritesKeepTheEditAndTheServerError) {
    ScriptedConnection server;
    server.answerQuery(QStringLiteral("select * from emp"), Emp());
    // Every UPDATE fails with a server error, and every DELETE matches no row.
    server.answerError(QRegularExpression(QStringLiteral("UPDATE .*")), QStringLiteral("ORA-00001: unique constraint violated"), 1);
    server.answerRows(QRegularExpression(QStringLiteral("DELETE .*")), 0);
    auto rs = server.openRecordset(QStringLiteral("select * from emp"), Updatable());
    ASSERT_TRUE(rs);
    rs->setValue(1, QStringLiteral("x"));
    EXPECT_FALSE(rs->update());
    EXPECT_EQ(rs->lastError().description, QStringLiteral("ORA-00001: unique constraint violated"));
    // The failed update keeps the edit, with its new value, in progress.
    EXPECT_EQ(rs->editMode(), EditMode::InProgress);
    EXPECT_FALSE(rs->moveNext());  // the failed edit blocks moving away
    rs->cancelUpdate();
    // cancelUpdate restores the original value of the edited row.
    EXPECT_EQ(rs->value(1).toString(), QStringLiteral("ana"));

    // A delete that finds no row is a conflict; the row stays.
    EXPECT_FALSE(rs->deleteRecord());
    EXPECT_EQ(rs->lastError().number, Error::RowChanged);
    // The failed delete leaves both rows in the recordset.
    EXPECT_EQ(rs->recordCount(), 2);
}

// When an UPDATE or DELETE reports zero rows, the recordset sends a count query bound to the row's
// original key to tell two cases apart. A count of 0 gives RowChanged, meaning the row is gone. A
// count of 2 gives RowNotUnique, because the count subquery in the write blocks any statement that
// would match more than one row.
TEST(ScriptedConnection, AWriteThatChangesNoRowCountsTheRowsItsValuesFind) {
    const QString count = QStringLiteral("SELECT COUNT(*) FROM emp WHERE ID_EMP = ?");
    const struct {
        long long matching;
        long error;
        const char* says;
    } cases[] = {
        {0, Error::RowChanged, "The row was not found in emp"},
        {2, Error::RowNotUnique, "2 rows in emp match this row, so nothing was changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.matching);
        ScriptedConnection server;
        server.answerQuery(QStringLiteral("select * from emp"), Emp());
        server.answerRows(QRegularExpression(QStringLiteral("(UPDATE|DELETE) .*")), 0);
        // A one-row recordset holding c.matching is the scripted answer to the count query.
        Recordset counted;
        counted.appendField(QStringLiteral("COUNT(*)"), Type::Numeric);
        counted.addNew();
        counted.setValue(0, c.matching);
        counted.update();
        counted.acceptChanges();
        server.answerQuery(count, counted);
        auto rs = server.openRecordset(QStringLiteral("select * from emp"), Updatable());
        ASSERT_TRUE(rs);
        rs->setValue(1, QStringLiteral("x"));
        EXPECT_FALSE(rs->update());
        EXPECT_EQ(rs->lastError().number, c.error);
        EXPECT_TRUE(rs->lastError().description.startsWith(QLatin1String(c.says))) << rs->lastError().description.toStdString();
        EXPECT_EQ(rs->editMode(), EditMode::InProgress) << "the edit stays, to be fixed or cancelled";
        // The count query is the last call, bound to the first row's original key, 1.
        ASSERT_EQ(server.calls().back().text, count);
        ASSERT_EQ(server.calls().back().parameters.size(), 1u);
        EXPECT_EQ(server.calls().back().parameters[0].value.toLongLong(), 1);

        rs->cancelUpdate();
        // A delete takes the same counting path and yields the same error.
        EXPECT_FALSE(rs->deleteRecord());
        EXPECT_EQ(rs->lastError().number, c.error);
        EXPECT_EQ(rs->recordCount(), 2) << "the row stays";
    }
}

TEST(ScriptedConnection, BatchWritesOnlyWhatChangedWithoutKeys) {
    ScriptedConnection server;
    Recordset rows;
    rows.appendField(QStringLiteral("A"), Type::VarChar);
    rows.appendField(QStringLiteral("B"), Type::Integer);
    rows.appendField(QStringLiteral("MEMO"), Type::LongVarChar);
    rows.addNew();
    // A starts as NULL, so the row must be found with IS NULL; an equality test would never match
    // it.
    rows.setValue(0, QVariant());
    rows.setValue(1, 5);
    rows.setValue(2, QStringLiteral("long"));
    rows.update();
    rows.acceptChanges();
    server.answerQuery(QStringLiteral("select a, b, memo from t"), rows);
    server.answerRows(QRegularExpression(QStringLiteral("UPDATE .*")), 1);
    // BatchOptimistic makes update only store the change locally until updateBatch sends it.
    auto rs = server.openRecordset(QStringLiteral("select a, b, memo from t"), Updatable(LockType::BatchOptimistic));
    ASSERT_TRUE(rs);
    rs->setValue(1, 6);
    rs->update();
    EXPECT_EQ(server.statements().size(), 1u);  // nothing sent before updateBatch
    ASSERT_TRUE(rs->updateBatch());
    // No key: every original value finds the row, NULL by IS NULL, long columns left out.
    EXPECT_EQ(server.statements().back(), QStringLiteral("UPDATE t SET B = ? WHERE A IS NULL AND B = ? AND (SELECT n FROM "
                                                         "(SELECT COUNT(*) AS n FROM t WHERE A IS NULL AND B = ?) c) = 1"));
    // Parameter 0 carries the new value 6, and parameter 1 carries B's original 5, which finds the
    // row.
    EXPECT_EQ(server.calls().back().parameters[1].value.toInt(), 5);
    // A successful updateBatch leaves no pending changes.
    EXPECT_FALSE(rs->hasPendingChanges());
}

TEST(WriteBack, TheUpdateTableComesFromBaseTablesOrASimpleFromClause) {
    const struct {
        const char* sql;
        bool found;
        const char* schema;
        const char* table;
    } cases[] = {
        {"select * from emp", true, "", "emp"},
        {"SELECT a, b\r\nFROM scott.emp e\r\nWHERE a = 1 order by b", true, "scott", "emp"},
        {"select * from \"My Table\"", false, "", ""},
        {"select * from emp;", true, "", "emp"},
        {"select * from emp, dept", false, "", ""},
        {"select * from emp join dept on 1=1", false, "", ""},
        {"select * from (select * from emp) x", false, "", ""},
        {"select count(*) from emp group by x", true, "", "emp"},
        {"update emp set a = 1", false, "", ""},
    };
    // Quoted names, several tables, joins, subqueries and non-SELECT texts give no table. A
    // trailing semicolon, a schema prefix, an alias, line breaks, ORDER BY and GROUP BY still give
    // one.
    for (const auto& c : cases) {
        QString schema, table;
        // An empty field list leaves only the SQL text to decide.
        EXPECT_EQ(DetermineUpdateTable({}, QString::fromUtf8(c.sql), &schema, &table), c.found) << c.sql;
        if (c.found) {
            EXPECT_EQ(schema, QString::fromUtf8(c.schema)) << c.sql;
            EXPECT_EQ(table, QString::fromUtf8(c.table)) << c.sql;
        }
    }
    // Base tables named by the driver win over the text; two tables mean no update table.
    Field a, b;
    a.name = QStringLiteral("A");
    a.baseTable = QStringLiteral("T1");
    b.name = QStringLiteral("B");
    b.baseTable = QStringLiteral("T1");
    QString table;
    // A null schema pointer is accepted when only the table name is wanted.
    EXPECT_TRUE(DetermineUpdateTable({a, b}, QStringLiteral("select * from v"), nullptr, &table));
    EXPECT_EQ(table, QStringLiteral("T1"));
    b.baseTable = QStringLiteral("T2");
    // Fields from two different base tables mean no single table can take the write, whatever the
    // text says.
    EXPECT_FALSE(DetermineUpdateTable({a, b}, QStringLiteral("select * from v"), nullptr, &table));
}

// Plain names such as ID_EMP and SYS$X# stay bare. A space forces quoting with whichever quote
// string is passed, and a quote inside the name is doubled: a"b becomes "a""b".
TEST(WriteBack, IdentifiersAreQuotedOnlyWhenNeeded) {
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("ID_EMP"), QStringLiteral("\"")), QStringLiteral("ID_EMP"));
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("SYS$X#"), QStringLiteral("\"")), QStringLiteral("SYS$X#"));
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("Last Name"), QStringLiteral("\"")), QStringLiteral("\"Last Name\""));
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("a\"b"), QStringLiteral("\"")), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("x y"), QStringLiteral("`")), QStringLiteral("`x y`"));
}

TEST(WriteBack, ARowThatNothingIdentifiesIsNotWritten) {
    // Only a long column and no key: a WHERE clause would match every row.
    Field memo;
    memo.name = QStringLiteral("MEMO");
    memo.type = Type::LongVarChar;
    const auto w = BuildRowWrite(RecordStatus::Deleted, QString(), QStringLiteral("t"), {memo}, {QStringLiteral("x")},
                                 {QStringLiteral("x")}, QStringLiteral("\""));
    // A refusal still returns a result; the reason is carried in its error text, not in an empty
    // result.
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->error.isEmpty());
}
