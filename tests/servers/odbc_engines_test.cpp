// The ODBC connection against private PostgreSQL and MariaDB servers through their drivers:
// every case runs on both engines, with the SQL each engine needs.
#include "db/odbc_connection.h"
#include "db/recordset.h"
#include "sqlwindow/bind_variables.h"
#include "tests/servers/engines.h"
#include "tests/test_support.h"
#include "tests/db/updatable.h"
#include <chrono>
#include <thread>

using namespace db;
using engines::Engine;
using engines::Pick;

namespace {

// Registering the environment during static initialization makes gtest call StopServers::TearDown
// once all tests have run. That clears the map of started servers before static destruction. The
// pointer is kept only so the call can run at namespace scope.
const auto* const kStopServers = ::testing::AddGlobalTestEnvironment(new engines::StopServers);

// Turns the connection's last error text into a std::string so gtest failure messages can stream
// it.
std::string Text(const Connection& c) { return c.errorText().toStdString(); }

// Fixture run once per engine. Each test gets that engine's server, which ServerFor starts once
// for the whole program and caches. It also gets a fresh main connection, and the tables the tests
// create are dropped first.
class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        // When the server could not start, FAIL() returns from SetUp with the cached reason. The
        // connection is then never opened and gtest does not run the test body.
        REQUIRE_SERVER(GetParam(), server_);
        conn_ = open();
        // A fatal failure here also stops the body from running, so every test may use conn_
        // without checking it.
        ASSERT_TRUE(conn_);
        // Each test makes its tables anew.
        for (const char* table : {"kinds", "emp", "ledger"}) run(QStringLiteral("drop table if exists ") + QLatin1String(table));
    }

    // Opens a new connection with the server's own string, user and password. A failure is a
    // non-fatal expectation carrying the driver's error, and the caller gets nullptr instead of a
    // connection that is not open.
    std::unique_ptr<Connection> open() {
        auto c = CreateOdbcConnection();
        EXPECT_TRUE(c->open(server_->connectionString(), server_->user(), server_->password())) << Text(*c);
        return c->isOpen() ? std::move(c) : nullptr;
    }
    // An ASSERT inside a helper returns only from the helper. The failure reports the statement
    // and the connection's error, and the calling test goes on to its next line.
    void run(const QString& sql) { ASSERT_TRUE(conn_->execute(sql)) << sql.toStdString() << ": " << Text(*conn_); }
    // Lets string literals be passed straight in, decoded as UTF-8.
    void run(const char* sql) { run(QString::fromUtf8(sql)); }
    // Chooses the SQL text for the engine this instance of the fixture runs on.
    QString pick(const char* postgres, const char* mariadb) const { return Pick(GetParam(), postgres, mariadb); }

    // Opens a recordset on any connection and records a non-fatal failure, with the SQL and error
    // text, when none comes back. The possibly null result is returned so callers can ASSERT on
    // it.
    std::unique_ptr<Recordset> query(Connection& c, const QString& sql, RecordsetOptions options = {}) {
        std::unique_ptr<Recordset> rs = c.openRecordset(sql, options);
        EXPECT_TRUE(rs) << sql.toStdString() << ": " << Text(c);
        return rs;
    }
    // What a second connection sees: one "a|b" text per row.
    QStringList committed(const QString& sql) {
        QStringList rows;
        // A second session sees only what conn_ has committed, or what ran in autocommit.
        // Comparing its rows tells whether conn_'s work has reached others.
        auto other = open();
        // When the second connection cannot open, open() has already recorded the failure and an
        // empty list is returned.
        if (!other) return rows;
        auto rs = query(*other, sql);
        for (; rs && !rs->eof(); rs->moveNext()) {
            QStringList cells;
            // Cells are joined with '|'. An invalid QVariant, which is how SQL NULL arrives, is
            // written as NULL, so id 4, 'dora' and a null salary read "4|dora|NULL".
            for (int f = 0; f < rs->fieldCount(); ++f)
                cells << (rs->value(f).isValid() ? rs->value(f).toString() : QStringLiteral("NULL"));
            rows << cells.join(u'|');
        }
        return rows;
    }

    // The two DDL texts differ only in numeric versus decimal and in MariaDB's engine=InnoDB,
    // which makes the table transactional for the commit and rollback tests.
    void makeEmp() {
        run(pick("create table emp(id integer primary key, name varchar(40) not null, sal numeric(10,2))",
                 "create table emp(id integer primary key, name varchar(40) not null, sal decimal(10,2)) engine=InnoDB"));
        // Ids 1 to 3, with bob's salary NULL. Later tests rely on these ids, on id 1 being 'ana'
        // and on exactly one NULL salary.
        run("insert into emp values (1, 'ana', 100.50), (2, 'bob', null), (3, 'carla', 300)");
    }

    // Points into the static map in engines.h, which owns the server. It stays valid until the
    // global environment's TearDown, after every test.
    testservers::PrivateServer* server_ = nullptr;
    // Opened afresh in SetUp for each test and closed when the fixture is destroyed.
    std::unique_ptr<Connection> conn_;
};

}  // namespace

// Every TEST_P of EngineTest runs twice. EngineName gives each run the suffix Postgres or MariaDb.
INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, ::testing::Values(Engine::Postgres, Engine::MariaDb), engines::EngineName);

// Writes one row with a value in every column type and one row with only the key. It then checks
// each field's type code, key flag, base table and value, and that the second row reads back as
// NULL.
TEST_P(EngineTest, ColumnTypesArriveAsFieldsAndValues) {
    const QString unicode = QStringLiteral("Ñandú ünïcode 漢字 €");
    // The unicode text is 18 characters, 19 with the added space, so 400 copies make 7600
    // characters.
    const QString longText = QString(unicode + u' ').repeated(400);  // past the bound block width
    run(pick("create table kinds(id integer primary key, small smallint, big bigint, amount numeric(12,3),"
             " ratio double precision, name varchar(40), note text, born date, seen timestamp, flag boolean, data bytea)",
             "create table kinds(id integer primary key, small smallint, big bigint, amount decimal(12,3),"
             " ratio double, name varchar(40), note text, born date, seen datetime(6), flag boolean, data blob)"));
    // Two parameters with only a value set, bound in order to the two ? markers, one for name and
    // one for note.
    std::vector<Parameter> values(2);
    values[0].value = unicode;
    values[1].value = longText;
    // Filled by execute with the number of rows the insert changed, which must be 1.
    long long affected = 0;
    // The two statements differ only in how each engine writes a binary literal.
    ASSERT_TRUE(conn_->execute(pick("insert into kinds values (1, -32000, 9000000000, 12345.678, 0.25, ?, ?, '2024-02-29',"
                                    " '2024-02-29 13:14:15.123456', true, '\\x00ff41')",
                                    "insert into kinds values (1, -32000, 9000000000, 12345.678, 0.25, ?, ?, '2024-02-29',"
                                    " '2024-02-29 13:14:15.123456', true, x'00ff41')"),
                               values, &affected))
        << Text(*conn_);
    EXPECT_EQ(affected, 1);
    // Every column but id stays NULL in row 2, which the loop checks after moveNext.
    run("insert into kinds (id) values (2)");

    // With keyInfo set, each field is expected to report keyColumn and baseTable, as the loop
    // below checks.
    RecordsetOptions keys;
    keys.keyInfo = true;
    auto rs = query(*conn_, QStringLiteral("select * from kinds order by id"), keys);
    ASSERT_TRUE(rs);
    // Both rows must already be counted, so the recordset holds the whole result.
    ASSERT_EQ(rs->recordCount(), 2);
    // Each case lists every type code accepted for the column, since a driver may report narrow or
    // wide character types. It also gives the exact QVariant expected in row 1. Here numeric(12,3)
    // is expected as a double, while ExactDecimalsKeepEveryDigit expects numeric(30,10) as a
    // string. The timestamp written with .123456 is expected as 123 milliseconds.
    const struct {
        const char* field;
        std::vector<int> types;  // any of these
        QVariant value;
    } cases[] = {
        {"id", {Type::Integer}, qlonglong(1)},
        {"small", {Type::SmallInt}, qlonglong(-32000)},
        {"big", {Type::BigInt}, qlonglong(9000000000LL)},
        {"amount", {Type::Numeric}, 12345.678},
        {"ratio", {Type::Double}, 0.25},
        {"name", {Type::VarWChar, Type::VarChar}, unicode},
        {"note", {Type::LongVarWChar, Type::LongVarChar}, longText},
        {"born", {Type::DBDate}, QDate(2024, 2, 29)},
        {"seen", {Type::DBTimeStamp}, QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15, 123))},
        // MariaDB has no boolean type: BOOLEAN is TINYINT(1).
        {"flag", {GetParam() == Engine::Postgres ? Type::Boolean : Type::TinyInt}, GetParam() == Engine::Postgres ? QVariant(true) : QVariant(qlonglong(1))},
        {"data", {Type::VarBinary, Type::LongVarBinary, Type::Binary}, QByteArray("\x00\xff\x41", 3)},
    };
    // SCOPED_TRACE tags every failure in the pass with the field name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Lookup is by name, and a missing field gives a negative index, which ends the test here.
        const int f = rs->fieldIndex(QString::fromLatin1(c.field));
        ASSERT_GE(f, 0);
        const Field& field = rs->field(f);
        EXPECT_NE(std::find(c.types.begin(), c.types.end(), field.type), c.types.end()) << "type code " << field.type;
        // Only id is the primary key, so keyColumn must be true for id and false for the other ten
        // fields.
        EXPECT_EQ(field.keyColumn, QLatin1String(c.field) == QLatin1String("id"));
        EXPECT_EQ(field.baseTable.toLower(), QStringLiteral("kinds"));
        // The previous pass left the cursor on row 2, so each pass first goes back to row 1.
        rs->moveFirst();
        const QVariant v = rs->value(f);
        // The variant type must match exactly: for example, integer columns must come as qlonglong
        // and not int.
        EXPECT_EQ(v.typeId(), c.value.typeId()) << v.typeName();
        // Doubles are compared within a few ULPs, because 12345.678 and 0.25 may not come back bit
        // for bit. Every other type is compared with exact equality.
        if (c.value.typeId() == QMetaType::Double) {
            EXPECT_DOUBLE_EQ(v.toDouble(), c.value.toDouble()) << v.toString().toStdString();
        } else {
            EXPECT_EQ(v, c.value) << v.toString().toStdString();
        }
        // Moves to row 2. Its id is 2, so id is the only field not checked for NULL there.
        rs->moveNext();
        if (QLatin1String(c.field) != QLatin1String("id")) {
            EXPECT_FALSE(rs->value(f).isValid()) << "NULL";
        }
    }
    // numericScale carries the declared scale, 3 from numeric(12,3).
    EXPECT_EQ(rs->field(rs->fieldIndex(QStringLiteral("amount"))).numericScale, 3);
}

// Calls stored code with an input and two outputs, makes a call that fails, and binds typed inputs
// whose stored text a second connection then reads.
TEST_P(EngineTest, ParametersGoInAndComeOut) {
    // Each engine's stored code with an input and an output parameter.
    if (GetParam() == Engine::Postgres) {
        // On PostgreSQL, OUT parameters of a function fill the output markers. Both engines are
        // called through the same ODBC {call} escape.
        run("create or replace function kv_tax(amount numeric, out total numeric, out label text) language plpgsql as "
            "$$ begin total := amount * 1.21; label := 'IVA ' || amount; end $$");
    } else {
        // Dropping first means the create below cannot fail on a procedure already left on the
        // server.
        run("drop procedure if exists kv_tax");
        run("create procedure kv_tax(in amount decimal(10,2), out total decimal(10,2), out label varchar(40)) "
            "begin set total = amount * 1.21; set label = concat('IVA ', amount); end");
    }
    // Parameters in marker order: amount as input, then total and label as outputs.
    std::vector<Parameter> p(3);
    p[0].type = Type::Numeric;
    p[0].value = 100.0;
    // total is declared Double even though the routine returns a numeric, so 100 * 1.21 comes back
    // as the double 121.
    p[1].type = Type::Double;
    p[1].direction = ParameterDirection::Output;
    p[2].type = Type::VarChar;
    p[2].direction = ParameterDirection::Output;
    // Gives the output text a width of 40, the same as the label column.
    p[2].size = 40;
    ASSERT_TRUE(conn_->execute(QStringLiteral("{call kv_tax(?, ?, ?)}"), p)) << Text(*conn_);
    EXPECT_DOUBLE_EQ(p[1].value.toDouble(), 121.0);
    // Only the prefix is checked, because each engine may write the amount with different digits
    // after "IVA 100", for example "IVA 100.00" from decimal(10,2).
    EXPECT_TRUE(p[2].value.toString().startsWith(QStringLiteral("IVA 100"))) << p[2].value.toString().toStdString();

    // A call that fails leaves the connection usable.
    std::vector<Parameter> missing = {
        {QStringLiteral("text"), Type::VarChar, ParameterDirection::Input, 4000, QStringLiteral("x")},
        {QStringLiteral("position"), Type::Double, ParameterDirection::Output, 0, QVariant(0.0)},
    };
    // The procedure does not exist, so execute must return false.
    EXPECT_FALSE(conn_->execute(QStringLiteral("{call kv_no_such_procedure(?, ?)}"), missing));
    // The error text must carry the server's message, which names the missing routine.
    EXPECT_TRUE(conn_->errorText().contains(QStringLiteral("kv_no_such_procedure"))) << Text(*conn_);
    // The same connection must still run a query after the failed call.
    ASSERT_TRUE(query(*conn_, QStringLiteral("select 1")));

    // Inputs reach the server as sent: a decimal keeps its fraction, NULL stays NULL.
    makeEmp();
    // Each case gives an id, the salary to bind as Numeric and the text a second connection must
    // read. An invalid QVariant stands for NULL, and a double, a string and an int are also bound.
    const struct {
        int id;
        QVariant sal;
        const char* stored;
    } inputs[] = {{7, QVariant(), "NULL"}, {8, 1234.56, "1234.56"}, {9, QStringLiteral("-0.05"), "-0.05"}, {10, 12, "12"}};
    for (const auto& c : inputs) {
        std::vector<Parameter> in(3);
        in[0].type = Type::Integer;
        in[0].value = c.id;
        // The name parameter has no type set and takes the text "Zoë".
        in[1].value = QStringLiteral("Zoë");
        in[2].type = Type::Numeric;
        in[2].value = c.sal;
        ASSERT_TRUE(conn_->execute(QStringLiteral("insert into emp values (?, ?, ?)"), in)) << Text(*conn_);
        // conn_ is in autocommit here, so each insert is at once visible to committed(). The case
        // with id 9, for example, must read "9|Zoë|-0.05".
        EXPECT_EQ(committed(QStringLiteral("select id, name, sal from emp where id = %1").arg(c.id)),
                  QStringList({QStringLiteral("%1|Zoë|%2").arg(c.id).arg(QLatin1String(c.stored))}));
    }
}

// Checks that work stays hidden until commit, the retaining flags, a failing statement inside a
// transaction, the return to autocommit, and close rolling back open work.
TEST_P(EngineTest, ManualCommitTransactionsAndRetaining) {
    makeEmp();
    // With both retaining flags set, a commit or rollback opens the next transaction at once, as
    // the inTransaction checks below expect.
    conn_->setAttributes(Xact::CommitRetaining | Xact::AbortRetaining);
    ASSERT_TRUE(conn_->beginTransaction()) << Text(*conn_);
    run("insert into emp values (10, 'rolled back', 1)");
    // The insert exists only inside conn_'s transaction, so another session finds no row 10.
    EXPECT_TRUE(committed(QStringLiteral("select id from emp where id = 10")).isEmpty()) << "not visible before commit";
    ASSERT_TRUE(conn_->rollback()) << Text(*conn_);
    EXPECT_TRUE(conn_->inTransaction()) << "abort-retaining leaves a transaction open";
    run("insert into emp values (11, 'kept', 1)");
    // A failing statement inside the transaction undoes itself only, not the work before it.
    EXPECT_FALSE(conn_->execute(QStringLiteral("insert into emp values (11, 'duplicate', 1)")));
    run("insert into emp values (12, 'after the error', 1)");
    ASSERT_TRUE(conn_->commit()) << Text(*conn_);
    EXPECT_TRUE(conn_->inTransaction()) << "commit-retaining leaves a transaction open";
    // Row 10 was rolled back, while 11 and the row written after the failed statement were
    // committed together.
    EXPECT_EQ(committed(QStringLiteral("select id from emp where id >= 10 order by id")),
              QStringList({QStringLiteral("11"), QStringLiteral("12")}));

    // Still in manual commit: nothing reaches others until the next commit.
    run("delete from emp where id = 11");
    // The delete is pending in the retained transaction, so the other session still counts one row
    // 11.
    EXPECT_EQ(committed(QStringLiteral("select count(*) from emp where id = 11")), QStringList({QStringLiteral("1")}));
    // Clearing the flags before the rollback stops a new transaction from opening, so the
    // connection goes back to autocommit.
    conn_->setAttributes(0);
    ASSERT_TRUE(conn_->rollback());
    EXPECT_FALSE(conn_->inTransaction());
    run("delete from emp where id = 12");  // autocommit again
    // In autocommit the delete reaches others at once, giving a count of 0.
    EXPECT_EQ(committed(QStringLiteral("select count(*) from emp where id = 12")), QStringList({QStringLiteral("0")}));

    // Closing with work open rolls it back.
    ASSERT_TRUE(conn_->beginTransaction());
    // Id 1 is 'ana' from makeEmp. The update is left open when the connection closes.
    run("update emp set name = 'lost' where id = 1");
    conn_->close();
    // The other session still reads 'ana', so the close rolled the update back.
    EXPECT_EQ(committed(QStringLiteral("select name from emp where id = 1")), QStringList({QStringLiteral("ana")}));
}

// Each failing statement must give the engine's SQLSTATE, a server message naming the problem, a
// source and a non-zero native number. A later good statement clears the list, and a bad password
// also gives a state.
TEST_P(EngineTest, ErrorsCarrySqlStateAndTheServersMessage) {
    makeEmp();
    // "uplicate" is part of the expected message so that both "Duplicate" and "duplicate" match.
    // The last case leaves the not-null column name empty, and the two engines report different
    // states for it.
    const struct {
        const char* sql;
        const char* postgresState;
        const char* mariadbState;
        const char* text;  // in the server's message
    } cases[] = {
        {"select * from missing_table", "42P01", "42S02", "missing_table"},
        {"selec 1", "42601", "42000", "selec"},
        {"insert into emp values (1, 'again', 0)", "23505", "23000", "uplicate"},
        {"insert into emp (id) values (99)", "23502", "HY000", "name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_FALSE(conn_->execute(QString::fromUtf8(c.sql)));
        // Only the first error of the list is checked.
        ASSERT_FALSE(conn_->errors().empty());
        const DbError& e = conn_->errors().front();
        EXPECT_EQ(e.sqlState, QLatin1String(GetParam() == Engine::Postgres ? c.postgresState : c.mariadbState));
        EXPECT_TRUE(e.description.contains(QLatin1String(c.text))) << e.description.toStdString();
        EXPECT_FALSE(e.source.isEmpty());
        EXPECT_NE(e.number, 0);
    }
    // The same through a query, and a good statement clears them.
    EXPECT_FALSE(conn_->openRecordset(QStringLiteral("select nope from emp")));
    EXPECT_TRUE(conn_->errorText().contains(QStringLiteral("nope"))) << Text(*conn_);
    ASSERT_TRUE(query(*conn_, QStringLiteral("select 1")));
    // A successful statement empties the error list.
    EXPECT_TRUE(conn_->errors().empty());

    // A fresh connection with a wrong password must fail to open and still give a non-empty
    // SQLSTATE.
    auto bad = CreateOdbcConnection();
    EXPECT_FALSE(bad->open(server_->connectionString(), server_->user(), QStringLiteral("wrong password")));
    ASSERT_FALSE(bad->errors().empty());
    EXPECT_FALSE(bad->errors().front().sqlState.isEmpty());
}

// Runs twice, once in autocommit and once inside a transaction. Each pass cancels a 30 second
// server-side sleep from another thread and then uses the same connection again.
TEST_P(EngineTest, CancelStopsAServerSideSleepAndTheConnectionWorksOn) {
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "autocommit");
        if (inTransaction) {
            ASSERT_TRUE(conn_->beginTransaction());
        }
        // After 500 ms the other thread calls cancel on conn_, while the main thread is still
        // blocked in openRecordset.
        std::thread canceller([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            conn_->cancel();
        });
        const auto start = std::chrono::steady_clock::now();
        auto rs = conn_->openRecordset(pick("select pg_sleep(30)", "select sleep(30)"));
        const auto took = std::chrono::steady_clock::now() - start;
        // Joining before the checks means the thread never outlives the pass and never touches
        // conn_ afterwards.
        canceller.join();
        // Under 10 s rather than near 500 ms, which leaves room for a slow server while still
        // ruling out the full sleep.
        EXPECT_LT(took, std::chrono::seconds(10)) << "well under the 30 s sleep";
        EXPECT_FALSE(rs) << "a cancelled statement gives no result";
        ASSERT_FALSE(conn_->errors().empty());
        // The first error must carry the library's Cancelled number and not just any driver error.
        EXPECT_EQ(conn_->errors().front().number, Error::Cancelled) << Text(*conn_);

        // The cancelled connection must still answer 41 + 1 = 42.
        auto after = query(*conn_, QStringLiteral("select 41 + 1"));
        ASSERT_TRUE(after);
        EXPECT_EQ(after->value(0).toInt(), 42);
        if (inTransaction) {
            // Ends the transaction opened for the second pass.
            ASSERT_TRUE(conn_->rollback()) << Text(*conn_);
        }
    }
}

// Inside a transaction it edits, adds and deletes rows through an updatable recordset, which
// writes them back by key. It then checks that a row deleted by another session makes the
// write-back fail.
TEST_P(EngineTest, UpdatableRecordsetIsWrittenBackByKey) {
    makeEmp();
    ASSERT_TRUE(conn_->beginTransaction());
    // The recordset is opened with the options returned by Updatable().
    auto rs = query(*conn_, QStringLiteral("select id, name, sal from emp order by id"), Updatable());
    ASSERT_TRUE(rs);
    EXPECT_TRUE(rs->field(0).keyColumn);
    EXPECT_EQ(rs->updateTable().toLower(), QStringLiteral("emp"));
    // Positions count from 1 in id order, so position 2 is bob, id 2.
    ASSERT_TRUE(rs->setAbsolutePosition(2));
    rs->setValue(QStringLiteral("name"), QStringLiteral("Bénédicte"));
    rs->setValue(QStringLiteral("sal"), 222.5);
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    // The new row gets only id and name, so its salary stays NULL and reads back as "4|dora|NULL".
    ASSERT_TRUE(rs->addNew());
    rs->setValue(QStringLiteral("id"), 4);
    rs->setValue(QStringLiteral("name"), QStringLiteral("dora"));
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    ASSERT_TRUE(rs->setAbsolutePosition(1));
    // Position 1 is id 1, 'ana', which is deleted.
    ASSERT_TRUE(rs->deleteRecord()) << rs->lastError().description.toStdString();
    // All three changes are still inside conn_'s transaction, so another session sees ids 1 to 3
    // unchanged.
    EXPECT_EQ(committed(QStringLiteral("select id from emp order by id")),
              QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    ASSERT_TRUE(conn_->commit()) << Text(*conn_);
    rs->acceptWrittenRows();
    // The update, the insert and the delete all reached others on commit. 222.5 is read back as
    // "222.5".
    EXPECT_EQ(committed(QStringLiteral("select id, name, sal from emp order by id")),
              QStringList({QStringLiteral("2|Bénédicte|222.5"), QStringLiteral("3|carla|300"), QStringLiteral("4|dora|NULL")}));

    // A row deleted by someone else meanwhile is a conflict, not a silent no-op.
    auto other = open();
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->execute(QStringLiteral("delete from emp where id = 3")));
    // With id 1 gone the rows are ids 2, 3 and 4, so position 2 is id 3, as the next line asserts.
    ASSERT_TRUE(rs->setAbsolutePosition(2));
    ASSERT_EQ(rs->value(0).toInt(), 3);
    rs->setValue(QStringLiteral("sal"), 1);
    // The key no longer matches a row on the server, so the update must fail with RowChanged
    // instead of changing nothing without a word.
    EXPECT_FALSE(rs->update());
    EXPECT_EQ(rs->lastError().number, Error::RowChanged);
}

namespace {
// A decimal text without the zeros its scale pads it with: "1.5000000000" is "1.5".
QString Unpadded(const QVariant& v) {
    // Only text containing a point is trimmed, so "100" keeps its zeros. "1.5000000000" becomes
    // "1.5", and "0.0" loses its zero and then its point, giving "0".
    QString text = v.toString();
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    return text;
}
}  // namespace

// A numeric(30,10) column must come as text with all its digits. It must sort and filter by value,
// and values written through the recordset must keep every digit.
TEST_P(EngineTest, ExactDecimalsKeepEveryDigit) {
    run(pick("create table ledger(id integer primary key, amount numeric(30,10))",
             "create table ledger(id integer primary key, amount decimal(30,10)) engine=InnoDB"));
    // The largest value has 30 significant digits, more than a double keeps, so only a text form
    // can carry it whole.
    run("insert into ledger values (1, 12345678901234567890.1234567890), (2, -0.0000000001), (3, 1.5), (4, null),"
        " (5, 99999999999999999999.9999999999)");
    ASSERT_TRUE(conn_->beginTransaction());
    auto rs = query(*conn_, QStringLiteral("select id, amount from ledger order by id"), Updatable());
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->field(1).type, Type::Numeric);
    // The first value is written ending in 1234567890. Unpadded strips the last zero, so the
    // expected text ends in 123456789. nullptr marks the NULL row.
    const char* amounts[] = {"12345678901234567890.123456789", "-0.0000000001", "1.5", nullptr, "99999999999999999999.9999999999"};
    for (qint64 r = 0; r < 5; ++r) {
        // valueAt reads row r and column 1 without moving the cursor.
        const QVariant v = rs->valueAt(r, 1);
        if (!amounts[r]) {
            EXPECT_FALSE(v.isValid()) << r;
            continue;
        }
        EXPECT_EQ(v.typeId(), QMetaType::QString) << r;
        EXPECT_EQ(Unpadded(v), QString::fromLatin1(amounts[r])) << r;
    }
    // Sorted by value, not by text; a criteria compares it as a number.
    ASSERT_TRUE(rs->setSort(QStringLiteral("amount DESC")));
    QStringList ids;
    for (qint64 r = 0; r < rs->recordCount(); ++r) ids << rs->valueAt(r, 0).toString();
    EXPECT_EQ(ids, QStringList({"5", "1", "3", "2", "4"}));
    // An empty sort restores the query's order by id, and moveFirst makes find start from id 1.
    ASSERT_TRUE(rs->setSort(QString()));
    ASSERT_TRUE(rs->moveFirst());
    // Compared as text, "12345…" would sort below "2". Compared as a number, id 1 is the first row
    // above 2.
    ASSERT_TRUE(rs->find(QStringLiteral("amount > 2")));
    EXPECT_EQ(rs->value(0).toInt(), 1);

    // Written back with every digit, and read so by another connection.
    ASSERT_TRUE(rs->setAbsolutePosition(3));
    ASSERT_TRUE(rs->setValue(1, QStringLiteral("98765432109876543210.0123456789")));
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    ASSERT_TRUE(rs->setAbsolutePosition(2));
    // A double goes in for id 2. The 0.1 is expected to read back as "0.1" once Unpadded removes
    // the scale's zeros.
    ASSERT_TRUE(rs->setValue(1, 0.1));
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    ASSERT_TRUE(conn_->commit()) << Text(*conn_);
    // The commit ends the transaction, and the same connection then reads the two written rows.
    auto again = query(*conn_, QStringLiteral("select amount from ledger where id in (2, 3) order by id"));
    ASSERT_TRUE(again);
    ASSERT_EQ(again->recordCount(), 2);
    EXPECT_EQ(Unpadded(again->valueAt(0, 0)), QStringLiteral("0.1"));
    EXPECT_EQ(Unpadded(again->valueAt(1, 0)), QStringLiteral("98765432109876543210.0123456789"));
}

// A table without a key and with two identical rows makes write-back refuse to touch either of
// them. A DDL statement inside a transaction then shows which engine commits pending work first.
TEST_P(EngineTest, AWriteBackChangesOneRowOrNothingAndDdlCommitsWhereTheEngineSays) {
    run(pick("create table ledger(name varchar(10), qty integer)",
             "create table ledger(name varchar(10), qty integer) engine=InnoDB"));
    // The two ('same', 1) rows cannot be told apart. ('other', 2) is the one row that can be
    // written.
    run("insert into ledger values ('same', 1), ('same', 1), ('other', 2)");
    conn_->setAttributes(Xact::CommitRetaining | Xact::AbortRetaining);
    ASSERT_TRUE(conn_->beginTransaction());
    QStringList ends;
    // Every transaction end seen by the listener adds "commit" or "rollback" to ends. The handle
    // is held in a local for the rest of the test.
    const TransactionListening listening = conn_->onTransactionEnd(
        [&ends](TransactionEnd end) { ends << (end == TransactionEnd::Committed ? QStringLiteral("commit") : QStringLiteral("rollback")); });
    auto rs = query(*conn_, QStringLiteral("select name, qty from ledger"), Updatable());
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->find(QStringLiteral("name='same'")));
    rs->setValue(QStringLiteral("qty"), 5);
    // Both 'same' rows match the written row's values, so the update is refused with RowNotUnique.
    // The message begins with the count, 2.
    EXPECT_FALSE(rs->update());
    EXPECT_EQ(rs->lastError().number, Error::RowNotUnique);
    EXPECT_TRUE(rs->lastError().description.startsWith(QStringLiteral("2 rows in ledger match this row")))
        << rs->lastError().description.toStdString();
    // Discards the pending qty of 5, so the delete is attempted on the unchanged row and is
    // refused for the same reason.
    rs->cancelUpdate();
    EXPECT_FALSE(rs->deleteRecord());
    EXPECT_EQ(rs->lastError().number, Error::RowNotUnique);
    // The search starts again from the first row.
    ASSERT_TRUE(rs->moveFirst());
    ASSERT_TRUE(rs->find(QStringLiteral("name='other'")));
    rs->setValue(QStringLiteral("qty"), 3);
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    // The write to 'other' is pending inside the transaction.
    EXPECT_TRUE(conn_->holdsUncommittedChanges());

    // MariaDB commits what is pending before DDL; PostgreSQL keeps DDL in the transaction.
    run("create table emp(id integer)");
    const bool ddlCommits = GetParam() == Engine::MariaDb;
    // On MariaDB the DDL's implicit commit reaches the listener as one "commit". On PostgreSQL no
    // end is reported.
    EXPECT_EQ(ends, ddlCommits ? QStringList{QStringLiteral("commit")} : QStringList{});
    EXPECT_EQ(conn_->holdsUncommittedChanges(), !ddlCommits);
    // Another session sees the written 3 only where the DDL committed it. Otherwise it still sees
    // 2.
    EXPECT_EQ(committed(QStringLiteral("select qty from ledger order by qty")),
              (QStringList{QStringLiteral("1"), QStringLiteral("1"), ddlCommits ? QStringLiteral("3") : QStringLiteral("2")}));
    // After an explicit commit, both engines show 1, 1, 3.
    ASSERT_TRUE(conn_->commit()) << Text(*conn_);
    EXPECT_EQ(committed(QStringLiteral("select qty from ledger order by qty")),
              (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("3")}));
}

// Fetches 100,000 generated rows and checks that all of them arrive and that the progress callback
// ran while they came in.
TEST_P(EngineTest, AHundredThousandRowsArriveWhole) {
    // price is id * 0.5, so the sum checked below can be worked out.
    const QString sql = pick("select g as id, 'row ' || g as name, g * 0.5 as price from generate_series(1, 100000) g",
                             // A recursive WITH stops at 1,000 rows there (max_recursive_iterations).
                             "select seq as id, concat('row ', seq) as name, seq * 0.5 as price from seq_1_to_100000");
    int progressCalls = 0;
    RecordsetOptions options;
    // Counts each call. The increment makes the count at least 1, so the callback always returns
    // true, and stopped() being false shows the fetch ran to the end.
    options.progress = [&](qint64) { return ++progressCalls > 0; };
    auto rs = query(*conn_, sql, options);
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->recordCount(), 100000);
    // 100,000 rows must bring more than 10 progress calls.
    EXPECT_GT(progressCalls, 10);
    EXPECT_FALSE(rs->stopped());
    double sum = 0;
    for (qint64 r = 0; r < rs->recordCount(); ++r) sum += rs->valueAt(r, 2).toDouble();
    // The sum of 0.5 * g for g from 1 to 100,000 is 0.5 * 100000 * 100001 / 2 = 2,500,025,000.
    EXPECT_DOUBLE_EQ(sum, 0.5 * 100000.0 * 100001.0 / 2);
    // The last row, index 99999, holds g = 100000.
    EXPECT_EQ(rs->valueAt(99999, 1).toString(), QStringLiteral("row 100000"));
    EXPECT_EQ(rs->valueAt(0, 0).toLongLong(), 1);
}

// The SQL window's bind variables on each engine: "?" markers with typed parameters, a quote in
// a value kept as data, NULL, numbers against text, dates, and a cast written next to a name.
TEST_P(EngineTest, BindVariablesGoAsTypedParameters) {
    // The makeEmp rows are used, with the quote added to bob's name on the next line.
    makeEmp();
    // The doubled quote in the literal stores O'Brien for id 2.
    run("update emp set name = 'O''Brien' where id = 2");
    // BindStatement rewrites the text and gives the parameters to send. The lambda runs the result
    // and returns the first column of each row, with NULL written as "NULL".
    const auto rows = [&](const char* sql, const VariableValues& values) {
        const BoundStatement b = BindStatement(QString::fromUtf8(sql), values);
        RecordsetOptions options;
        options.parameters = b.parameters;
        QStringList out;
        for (auto rs = query(*conn_, b.sql, options); rs && !rs->eof(); rs->moveNext())
            out << (rs->value(0).isValid() ? rs->value(0).toString() : QStringLiteral("NULL"));
        return out;
    };
    // Builds a bind variable from a name, its text, a type and a null flag. By default it is
    // non-null text.
    const auto value = [](const char* name, const char* v, VariableType type = VariableType::Text, bool null = false) {
        return VariableValue{VariableKind::Bind, QString::fromUtf8(name), QString::fromUtf8(v), null, type};
    };
    // The quote travels inside the parameter and not in the SQL, so the name matches id 2.
    EXPECT_EQ(rows("select id from emp where name = :n", {value("n", "O'Brien")}), QStringList{QStringLiteral("2")});
    EXPECT_EQ(rows("select id from emp where sal = :s or id = :I", {value("S", "100.5", VariableType::Number), value("i", "3", VariableType::Number)}),
              QStringList({QStringLiteral("1"), QStringLiteral("3")}));
    // The null flag sends NULL, so ":x is null" is true. Only bob's salary is NULL, which gives a
    // count of 1.
    EXPECT_EQ(rows("select count(*) from emp where sal is null and :x is null", {value("x", "", VariableType::Number, true)}),
              QStringList{QStringLiteral("1")});
    // 2024 is a leap year, so 2024-02-28 plus one day is 2024-02-29 on both engines.
    EXPECT_EQ(rows(GetParam() == Engine::Postgres ? "select :d::date + 1" : "select :d + interval 1 day",
                   {value("d", "2024-02-28", VariableType::Date)}),
              QStringList{QStringLiteral("2024-02-29")});
    if (GetParam() == Engine::Postgres) {
        // The cast after the name is the engine's; the one in the literal is not a name.
        EXPECT_EQ(rows("select :id::int + 1, '10:30'::time", {value("id", "41")}), QStringList{QStringLiteral("42")});
    } else {
        // MariaDB has no :: cast, so the same check uses cast(... as signed). 41 + 1 gives 42.
        EXPECT_EQ(rows("select cast(:id as signed) + 1, '10:30'", {value("id", "41")}), QStringList{QStringLiteral("42")});
    }
}
