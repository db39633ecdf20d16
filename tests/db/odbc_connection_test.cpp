// The ODBC connection against real SQLite files through the SQLite3 ODBC driver.
#include "db/odbc_connection.h"
#include "db/recordset.h"
#include "foundation/startup.h"
#include "tests/db/updatable.h"
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace db;

namespace {

// Swaps the "StepAPI=0;" setting in SqliteConnectionString's text for the given value. With the
// default of 0 the text is unchanged, and if the setting is absent, replace leaves the text as it
// was.
QString ConnectionString(const QString& file, int stepApi = 0) {
    return SqliteConnectionString(file).replace(QStringLiteral("StepAPI=0;"), QStringLiteral("StepAPI=%1;").arg(stepApi));
}

// Each test gets a new SQLite file in a temporary directory and conn_ open on it. The file holds
// two tables. emp has an integer primary key, columns of many declared types, and three rows, one
// of them mostly null. nokey has no key and three rows, one with a null a, so writes must find
// rows by their values.
class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("test.db3"));
        conn_ = CreateOdbcConnection();
        // The user and password are empty: the file named in the connection string is all that is
        // needed to open it.
        ASSERT_TRUE(conn_->open(ConnectionString(file_), QString(), QString())) << conn_->errorText().toStdString();
        run("create table emp(id integer primary key, name text not null, sal real, hired datetime, dept varchar(10),"
            " photo blob, flag boolean, amount numeric(10,2), d date)");
        run("insert into emp values(1, 'ana', 100.5, '2020-01-02 03:04:05', 'A', x'00ff', 1, 12.34, '2020-01-02')");
        run("insert into emp values(2, 'bob', null, null, 'B', null, 0, null, null)");
        run("insert into emp values(3, 'carla', 300, '2019-12-31 23:59:59', null, null, null, 1, '2019-12-31')");
        run("create table nokey(a text, b integer)");
        run("insert into nokey values('x', 1)");
        run("insert into nokey values('y', 2)");
        run("insert into nokey values(null, 3)");
    }

    // Runs a statement on conn_ and reports the statement with the connection's error text when it
    // fails.
    void run(const char* sql) { ASSERT_TRUE(conn_->execute(QString::fromUtf8(sql))) << sql << ": " << conn_->errorText().toStdString(); }

    // Uses EXPECT rather than ASSERT so the helper still returns, giving null on failure. Callers
    // then ASSERT on the pointer before using it.
    std::unique_ptr<Recordset> query(Connection& c, const QString& sql, RecordsetOptions options = {}) {
        std::unique_ptr<Recordset> rs = c.openRecordset(sql, options);
        EXPECT_TRUE(rs) << sql.toStdString() << ": " << c.errorText().toStdString();
        return rs;
    }

    // What another connection sees in the file: one "a|b|c" text per row.
    QStringList onDisk(const QString& sql) {
        // A second connection reads only what conn_ has committed, so an open transaction on conn_
        // stays invisible here. Null cells print as "NULL", so "select id, name, sal from emp"
        // gives "2|bob|NULL" for the second row.
        auto other = CreateOdbcConnection();
        EXPECT_TRUE(other->open(ConnectionString(file_), QString(), QString()));
        QStringList rows;
        std::unique_ptr<Recordset> rs = query(*other, sql);
        if (!rs) return rows;
        for (; !rs->eof(); rs->moveNext()) {
            QStringList cells;
            for (int f = 0; f < rs->fieldCount(); ++f) {
                const QVariant v = rs->value(f);
                cells << (v.isValid() ? v.toString() : QStringLiteral("NULL"));
            }
            rows << cells.join(u'|');
        }
        return rows;
    }

    // Members are destroyed in reverse order of declaration, so conn_ closes before dir_ removes
    // the directory and its file.
    QTemporaryDir dir_;
    QString file_;
    std::unique_ptr<Connection> conn_;
};

}  // namespace

// The expected types are what the driver reports for the declared types. "text" reads as
// LongVarChar, both "real" and "numeric(10,2)" read as Double, and the computed column shout reads
// as VarChar. Only id carries the key flag.
TEST_F(SqliteTest, FieldsCarryTypeCodesSizesAndKeyFlags) {
    RecordsetOptions withKeys;
    withKeys.keyInfo = true;
    auto rs = query(*conn_, QStringLiteral("select id, name, sal, hired, dept, photo, flag, amount, d, name || '!' as shout from emp"),
                    withKeys);
    ASSERT_TRUE(rs);
    const struct {
        const char* name;
        int type;
        bool key;
    } expected[] = {
        {"id", Type::Integer, true},        {"name", Type::LongVarChar, false}, {"sal", Type::Double, false},
        {"hired", Type::DBTimeStamp, false}, {"dept", Type::VarChar, false},     {"photo", Type::Binary, false},
        {"flag", Type::Boolean, false},      {"amount", Type::Double, false},    {"d", Type::DBDate, false},
        {"shout", Type::VarChar, false},
    };
    ASSERT_EQ(rs->fieldCount(), int(std::size(expected)));
    for (int i = 0; i < rs->fieldCount(); ++i) {
        EXPECT_EQ(rs->field(i).name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(rs->field(i).type, expected[i].type) << expected[i].name;
        EXPECT_EQ(rs->field(i).keyColumn, expected[i].key) << expected[i].name;
    }
    // dept was declared varchar(10), so its defined size is 10.
    EXPECT_EQ(rs->field(4).definedSize, 10);
    EXPECT_EQ(rs->field(0).baseTable, QStringLiteral("emp"));
    EXPECT_TRUE(rs->field(9).baseTable.isEmpty());  // an expression
    // All three rows of emp are counted, so the whole result was read.
    EXPECT_EQ(rs->recordCount(), 3);

    // Without asking, a disconnected result spends no catalog query on keys.
    auto plain = query(*conn_, QStringLiteral("select id from emp"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->field(0).keyColumn);
    // Options from Updatable() get the key flag without keyInfo being set, so an updatable result
    // finds its key columns on its own.
    auto updatable = query(*conn_, QStringLiteral("select id from emp"), Updatable());
    ASSERT_TRUE(updatable);
    EXPECT_TRUE(updatable->field(0).keyColumn);
}

TEST_F(SqliteTest, ValuesComeBackAsTheyWereStored) {
    auto rs = query(*conn_, QStringLiteral("select * from emp order by id"));
    ASSERT_TRUE(rs);
    // The first row, ana, is checked column by column against the values inserted in SetUp.
    EXPECT_EQ(rs->value(QStringLiteral("id")).toLongLong(), 1);
    EXPECT_EQ(rs->value(QStringLiteral("name")).toString(), QStringLiteral("ana"));
    EXPECT_DOUBLE_EQ(rs->value(QStringLiteral("sal")).toDouble(), 100.5);
    EXPECT_EQ(rs->value(QStringLiteral("hired")).toDateTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    // The explicit length of 2 keeps the leading zero byte, which would otherwise end the literal.
    EXPECT_EQ(rs->value(QStringLiteral("photo")).toByteArray(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(rs->value(QStringLiteral("flag")).toBool(), true);
    EXPECT_EQ(rs->value(QStringLiteral("d")).toDate(), QDate(2020, 1, 2));
    rs->moveNext();
    // Row 2, bob, was inserted with nulls in these columns, and each must come back as an invalid
    // QVariant rather than a zero or an empty value.
    for (const char* n : {"sal", "hired", "photo", "amount", "d"}) EXPECT_FALSE(rs->value(QString::fromUtf8(n)).isValid()) << n;
    EXPECT_EQ(rs->value(QStringLiteral("flag")).toBool(), false);
}

TEST_F(SqliteTest, ParametersBindEveryKindAndNonAsciiText) {
    // Six parameters, one per kind. The last one gets a type but no value, so it is bound as null.
    std::vector<Parameter> p(6);
    p[0].type = Type::Integer;
    p[0].value = 10;
    p[1].type = Type::VarChar;
    p[1].value = QStringLiteral("Año ñandú – €");
    p[2].type = Type::Double;
    p[2].value = 0.1;
    p[3].type = Type::DBTimeStamp;
    p[3].value = QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15));
    p[4].type = Type::VarBinary;
    // The length of 3 keeps both zero bytes around the 'a'.
    p[4].value = QByteArray("\0a\0", 3);
    p[5].type = Type::DBDate;  // null
    // Starts at -1 so the check below shows that execute wrote the count of affected rows.
    long long rows = -1;
    ASSERT_TRUE(conn_->execute(QStringLiteral("insert into emp(id, name, sal, hired, photo, d) values (?, ?, ?, ?, ?, ?)"), p, &rows))
        << conn_->errorText().toStdString();
    EXPECT_EQ(rows, 1);
    auto rs = query(*conn_, QStringLiteral("select name, sal, hired, photo, d from emp where id = 10"));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("Año ñandú – €"));
    EXPECT_DOUBLE_EQ(rs->value(1).toDouble(), 0.1);
    EXPECT_EQ(rs->value(2).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15)));
    EXPECT_EQ(rs->value(3).toByteArray(), QByteArray("\0a\0", 3));
    EXPECT_FALSE(rs->value(4).isValid());

    // A date-time parameter is stored so that SQLite's own date text compares with it.
    std::vector<Parameter> now(1);
    now[0].type = Type::DBTimeStamp;
    now[0].value = QDateTime::currentDateTime();
    ASSERT_TRUE(conn_->execute(QStringLiteral("update emp set hired = ? where id = 2"), now));
    // date('now','-1 day') gives a date text. Rows 1, 3 and 10 hold times from 2019, 2020 and
    // 2024, which are earlier, so only row 2 qualifies if the bound time was stored as comparable
    // text.
    auto recent = query(*conn_, QStringLiteral("select id from emp where hired > date('now','-1 day')"));
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->recordCount(), 1);
    EXPECT_EQ(recent->value(0).toInt(), 2);
}

TEST_F(SqliteTest, RowsAffectedAndStatementsWithoutRows) {
    // Starts at -2 so it is clear the count was written. The update matches all three rows even
    // though it changes no value.
    long long rows = -2;
    ASSERT_TRUE(conn_->execute(QStringLiteral("update emp set sal = sal"), &rows));
    EXPECT_EQ(rows, 3);
    ASSERT_TRUE(conn_->execute(QStringLiteral("delete from emp where id = 99"), &rows));
    EXPECT_EQ(rows, 0);
    // A statement that returns no rows still gives a recordset through openRecordset, one with no
    // fields and no records.
    auto none = query(*conn_, QStringLiteral("create table other(a)"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->fieldCount(), 0);
    EXPECT_EQ(none->recordCount(), 0);
}

TEST_F(SqliteTest, BlocksOfRowsWithNullsAndValuesLongerThanDeclared) {
    run("create table blk(id integer, code varchar(4), qty real)");
    // Ids run from 1 to 2500. code is null when the id is a multiple of 7 and "c" followed by id %
    // 100 otherwise. qty is null for multiples of 5.
    run("with recursive c(x) as (select 1 union all select x + 1 from c where x < 2500)"
        " insert into blk select x, case when x % 7 = 0 then null else 'c' || (x % 100) end,"
        " case when x % 5 = 0 then null else x * 0.5 end from c");
    // Both StepAPI settings must give the same 2500 rows.
    for (int stepApi : {0, 1}) {
        auto other = CreateOdbcConnection();
        ASSERT_TRUE(other->open(ConnectionString(file_, stepApi), QString(), QString()));
        auto rs = query(*other, QStringLiteral("select id, code, qty from blk order by id"));
        ASSERT_TRUE(rs);
        ASSERT_EQ(rs->recordCount(), 2500) << stepApi;
        // Index i is id i + 1. For example, index 6 is id 7, whose code is null. The samples
        // include 1023 and 1024 and 2047, so values on either side of those row counts are
        // checked.
        for (qint64 i : {0, 6, 1023, 1024, 2047, 2499}) {
            const qint64 id = i + 1;
            EXPECT_EQ(rs->valueAt(i, 0).toLongLong(), id);
            EXPECT_EQ(rs->valueAt(i, 1).isValid(), id % 7 != 0) << id;
            if (id % 7) {
                EXPECT_EQ(rs->valueAt(i, 1).toString(), QStringLiteral("c%1").arg(id % 100));
            }
            EXPECT_EQ(rs->valueAt(i, 2).isValid(), id % 5 != 0) << id;
        }
    }
    // SQLite does not enforce declared sizes: a longer value must arrive whole.
    const QString longCode = QString(300, u'z') + QStringLiteral("ñ");
    // Only the value is set; the parameter's type keeps its default.
    std::vector<Parameter> p(1);
    p[0].value = longCode;
    ASSERT_TRUE(conn_->execute(QStringLiteral("update blk set code = ? where id = 2000"), p));
    auto rs = query(*conn_, QStringLiteral("select id, code from blk order by id"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->recordCount(), 2500);
    // Ordered by id, id 2000 sits at index 1999. The next row, id 2001, keeps its code "c1"
    // because 2001 % 100 is 1.
    EXPECT_EQ(rs->valueAt(1999, 1).toString(), longCode);
    EXPECT_EQ(rs->valueAt(2000, 1).toString(), QStringLiteral("c1"));
}

TEST_F(SqliteTest, LongTextArrivesWhole) {
    // The "fin" tail makes a cut at any length show up as a mismatch at the end.
    const QString big = QString(200000, u'a') + QStringLiteral("fin");
    std::vector<Parameter> p(1);
    p[0].value = big;
    ASSERT_TRUE(conn_->execute(QStringLiteral("update emp set name = ? where id = 3"), p));
    auto rs = query(*conn_, QStringLiteral("select name from emp where id = 3"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(0).toString(), big);
}

TEST_F(SqliteTest, UpdatableRecordsetWritesInsideTheTransaction) {
    const QStringList before = onDisk(QStringLiteral("select id, name, sal from emp order by id"));
    // The same edits run twice: first they are rolled back, then committed. The rollback round
    // leaves the table as before, so both rounds start from the same rows.
    for (bool commit : {false, true}) {
        ASSERT_TRUE(conn_->beginTransaction());
        auto rs = query(*conn_, QStringLiteral("select * from emp order by id"), Updatable());
        ASSERT_TRUE(rs);
        EXPECT_TRUE(rs->isConnected());
        EXPECT_EQ(rs->updateTable(), QStringLiteral("emp"));

        // Positions count from 1. Position 2 is bob, id 2, as the check at position 3 reading id 3
        // confirms.
        ASSERT_TRUE(rs->setAbsolutePosition(2));
        rs->setValue(QStringLiteral("name"), QStringLiteral("roberto"));
        rs->setValue(QStringLiteral("sal"), 222.5);
        ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
        // Written, but pending until the transaction ends: the values before editing stay.
        EXPECT_EQ(rs->status(), RecordStatus::Modified);
        // Kept so that after the rollback, row 2 in the recordset can be compared with its value
        // from before editing.
        const QString readName = rs->originalValue(1).toString();
        EXPECT_NE(readName, QStringLiteral("roberto"));

        ASSERT_TRUE(rs->addNew());
        rs->setValue(QStringLiteral("id"), 4);
        rs->setValue(QStringLiteral("name"), QStringLiteral("dora"));
        ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();

        ASSERT_TRUE(rs->setAbsolutePosition(3));
        ASSERT_EQ(rs->value(0).toInt(), 3);
        ASSERT_TRUE(rs->deleteRecord()) << rs->lastError().description.toStdString();
        EXPECT_TRUE(rs->hasPendingChanges());

        // The open transaction sees the changes; another connection does not yet.
        auto mine = query(*conn_, QStringLiteral("select id, name, sal from emp order by id"));
        ASSERT_TRUE(mine);
        // Row 3 is deleted and row 4 added, so the transaction sees ids 1, 2 and 4.
        EXPECT_EQ(mine->recordCount(), 3);
        EXPECT_EQ(onDisk(QStringLiteral("select id, name, sal from emp order by id")), before);

        ASSERT_TRUE(commit ? conn_->commit() : conn_->rollback());
        // After a commit, acceptWrittenRows takes the written rows as the recordset's own. After a
        // rollback, cancelBatch drops the local edits, so the shown rows return to 1, 2 and 3
        // without dora.
        if (commit)
            rs->acceptWrittenRows();
        else
            rs->cancelBatch();
        EXPECT_FALSE(rs->hasPendingChanges());
        const QStringList after = onDisk(QStringLiteral("select id, name, sal from emp order by id"));
        QStringList shown;
        for (qint64 r = 0; r < rs->recordCount(); ++r)
            shown << rs->valueAt(r, 0).toString() + u'|' + rs->valueAt(r, 1).toString();
        if (commit) {
            // dora's sal was never set, so it reads NULL from the file.
            EXPECT_EQ(after, QStringList({QStringLiteral("1|ana|100.5"), QStringLiteral("2|roberto|222.5"), QStringLiteral("4|dora|NULL")}));
            EXPECT_EQ(shown, QStringList({QStringLiteral("1|ana"), QStringLiteral("2|roberto"), QStringLiteral("4|dora")}));
        } else {
            EXPECT_EQ(after, before);
            EXPECT_EQ(shown, QStringList({QStringLiteral("1|ana"), QStringLiteral("2|") + readName, QStringLiteral("3|carla")}));
        }
    }
}

TEST_F(SqliteTest, RowsWrittenInPlaceAreFoundByWhatWasWrittenUntilTheTransactionEnds) {
    ASSERT_TRUE(conn_->beginTransaction());
    auto rs = query(*conn_, QStringLiteral("select a, b from nokey"), Updatable());
    ASSERT_TRUE(rs);
    // Without a key the row is found by its values: the second write must look for the first's.
    ASSERT_TRUE(rs->find(QStringLiteral("b=2")));
    // The row ('y', 2) gets b = 20, then b = 21. The second write must find the row by 20, while
    // originalValue still reports 2 until the transaction ends.
    rs->setValue(1, 20);
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    rs->setValue(1, 21);
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    EXPECT_EQ(rs->originalValue(1).toInt(), 2);

    // A new row is inserted once, then updated and deleted as a row of the table.
    ASSERT_TRUE(rs->addNew());
    rs->setValue(0, QStringLiteral("n"));
    rs->setValue(1, 7);
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    rs->setValue(1, 8);
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    // A row added and then written twice is still New, not Modified.
    EXPECT_EQ(rs->status(), RecordStatus::New);
    // The other connection still counts three rows because the transaction is open.
    EXPECT_EQ(onDisk(QStringLiteral("select count(*) from nokey")), QStringList({QStringLiteral("3")}));
    // Ordered by b, the rows with a non-null a are x with 1, the new n with 8, and y with its
    // second write, 21.
    auto mine = query(*conn_, QStringLiteral("select a || '|' || b from nokey where a is not null order by b"));
    ASSERT_TRUE(mine);
    QStringList seen;
    for (qint64 r = 0; r < mine->recordCount(); ++r) seen << mine->valueAt(r, 0).toString();
    EXPECT_EQ(seen, QStringList({QStringLiteral("x|1"), QStringLiteral("n|8"), QStringLiteral("y|21")}));
    ASSERT_TRUE(rs->deleteRecord()) << rs->lastError().description.toStdString();

    // A deleted row keeps its values before editing for the pending-records filter.
    ASSERT_TRUE(rs->moveFirst());
    ASSERT_TRUE(rs->find(QStringLiteral("b=21")));
    ASSERT_TRUE(rs->deleteRecord()) << rs->lastError().description.toStdString();
    // Only y's row shows as pending. The row added and then deleted in the same transaction is not
    // listed, and y's row keeps b = 2 from before editing.
    ASSERT_TRUE(rs->setFilter(db::Filter::pending()));
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->statusAt(0), RecordStatus::Deleted);
    EXPECT_EQ(rs->originalValueAt(0, 1).toInt(), 2);

    ASSERT_TRUE(conn_->commit());
    rs->acceptWrittenRows();
    // Once the commit is accepted nothing is pending. The unfiltered view then holds the two rows
    // left: x and the row with the null a.
    EXPECT_EQ(rs->recordCount(), 0);
    ASSERT_TRUE(rs->setFilter(db::Filter{}));
    EXPECT_EQ(rs->recordCount(), 2);
    EXPECT_EQ(onDisk(QStringLiteral("select a, b from nokey order by b")),
              QStringList({QStringLiteral("x|1"), QStringLiteral("NULL|3")}));
}

TEST_F(SqliteTest, TableWithoutKeyIsUpdatedByAllOriginalValues) {
    ASSERT_TRUE(conn_->beginTransaction());
    auto rs = query(*conn_, QStringLiteral("select a, b from nokey"), Updatable());
    ASSERT_TRUE(rs);
    EXPECT_FALSE(rs->field(0).keyColumn);
    // ('y', 2) becomes ('y', 20), then (NULL, 3) becomes ('z', 3). Each is found by all of its
    // original values because nokey has no key.
    ASSERT_TRUE(rs->find(QStringLiteral("b=2")));
    rs->setValue(1, 20);
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    ASSERT_TRUE(rs->find(QStringLiteral("a=NULL")));  // a null original needs IS NULL to find the row
    rs->setValue(0, QStringLiteral("z"));
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    ASSERT_TRUE(conn_->commit());
    EXPECT_EQ(onDisk(QStringLiteral("select a, b from nokey order by b")),
              QStringList({QStringLiteral("x|1"), QStringLiteral("z|3"), QStringLiteral("y|20")}));
}

TEST_F(SqliteTest, RowChangedMeanwhileIsAConflictAndStaysInEdit) {
    // No transaction is open, so the change by run() below is committed before the recordset
    // writes.
    auto rs = query(*conn_, QStringLiteral("select * from nokey"), Updatable());
    ASSERT_TRUE(rs);
    run("update nokey set b = 100 where a = 'x'");
    // The recordset's first row still holds b = 1 for 'x'. Looking for that original value finds
    // no row, because the table now holds 100.
    rs->setValue(QStringLiteral("b"), 5);
    EXPECT_FALSE(rs->update());
    EXPECT_EQ(rs->lastError().number, Error::RowChanged);
    EXPECT_EQ(rs->editMode(), EditMode::InProgress);
    // Cancelling the edit puts back the value that was read, 1, while the file keeps the 100
    // written meanwhile.
    rs->cancelUpdate();
    EXPECT_EQ(rs->value(QStringLiteral("b")).toInt(), 1);
    EXPECT_EQ(onDisk(QStringLiteral("select b from nokey where a = 'x'")), QStringList({QStringLiteral("100")}));
}

TEST_F(SqliteTest, BatchEditsWaitForUpdateBatch) {
    ASSERT_TRUE(conn_->beginTransaction());
    // With BatchOptimistic, update() keeps changes in the recordset and updateBatch writes them
    // all at once.
    auto rs = query(*conn_, QStringLiteral("select id, name from emp"), Updatable(LockType::BatchOptimistic));
    ASSERT_TRUE(rs);
    // This edit to ana is not followed by update(). Moving to the next row still keeps it, as the
    // committed rows show.
    rs->setValue(1, QStringLiteral("ANA"));
    rs->moveNext();
    rs->deleteRecord();
    rs->addNew();
    rs->setValue(0, 7);
    rs->setValue(1, QStringLiteral("eva"));
    rs->update();
    EXPECT_TRUE(rs->hasPendingChanges());
    EXPECT_EQ(onDisk(QStringLiteral("select count(*) from emp where id = 7")), QStringList({QStringLiteral("0")}));
    ASSERT_TRUE(rs->updateBatch()) << rs->lastError().description.toStdString();
    EXPECT_FALSE(rs->hasPendingChanges());
    ASSERT_TRUE(conn_->commit());
    EXPECT_EQ(onDisk(QStringLiteral("select id, name from emp order by id")),
              QStringList({QStringLiteral("1|ANA"), QStringLiteral("3|carla"), QStringLiteral("7|eva")}));
}

TEST_F(SqliteTest, JoinsAndDetachedResultsDoNotWriteBack) {
    // Two tables in the from clause give no single table to write to, so update fails with
    // NoUpdateTable.
    auto joined = query(*conn_, QStringLiteral("select e.id, n.a from emp e, nokey n"), Updatable());
    ASSERT_TRUE(joined);
    joined->setValue(1, QStringLiteral("q"));
    EXPECT_FALSE(joined->update());
    EXPECT_EQ(joined->lastError().number, Error::NoUpdateTable);

    // Without options the result is detached. Edits change only the recordset, even after the
    // connection has closed, and the file keeps "ana".
    auto detached = query(*conn_, QStringLiteral("select id, name from emp"));
    ASSERT_TRUE(detached);
    EXPECT_FALSE(detached->isConnected());
    conn_->close();
    detached->setValue(1, QStringLiteral("local only"));
    EXPECT_TRUE(detached->update());
    EXPECT_EQ(detached->value(1).toString(), QStringLiteral("local only"));
    EXPECT_EQ(detached->status(), RecordStatus::Modified);
    EXPECT_EQ(onDisk(QStringLiteral("select name from emp where id = 1")), QStringList({QStringLiteral("ana")}));
}

TEST_F(SqliteTest, RecordsetsLoseTheirConnectionWhenItCloses) {
    auto rs = query(*conn_, QStringLiteral("select id, name from emp"), Updatable(LockType::BatchOptimistic));
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->isConnected());
    conn_->close();
    EXPECT_FALSE(rs->isConnected());
    rs->setValue(1, QStringLiteral("x"));
    rs->update();
    // The update() above succeeds locally, but writing the batch needs the connection and fails
    // with NotConnected.
    EXPECT_FALSE(rs->updateBatch());
    EXPECT_EQ(rs->lastError().number, Error::NotConnected);
    conn_.reset();  // and when it is destroyed
    EXPECT_FALSE(rs->isConnected());
}

TEST_F(SqliteTest, TransactionsAndRetainingAttributes) {
    // Committing with no transaction open fails and records an error.
    EXPECT_FALSE(conn_->commit());  // nothing open
    EXPECT_FALSE(conn_->errors().empty());

    // With both retaining attributes, commit and rollback each open a new transaction at once.
    // That is why the second beginTransaction fails: one is already open.
    conn_->setAttributes(Xact::CommitRetaining | Xact::AbortRetaining);
    ASSERT_TRUE(conn_->beginTransaction());
    EXPECT_FALSE(conn_->beginTransaction());
    run("update emp set sal = 1 where id = 1");
    ASSERT_TRUE(conn_->commit());
    EXPECT_TRUE(conn_->inTransaction());  // a new one is open at once
    run("update emp set sal = 2 where id = 1");
    ASSERT_TRUE(conn_->rollback());
    EXPECT_TRUE(conn_->inTransaction());
    // The 1 was committed and the 2 was rolled back.
    EXPECT_EQ(onDisk(QStringLiteral("select sal from emp where id = 1")), QStringList({QStringLiteral("1")}));

    // With the attributes cleared, this rollback ends the retained transaction without opening
    // another.
    conn_->setAttributes(0);
    ASSERT_TRUE(conn_->rollback());
    EXPECT_FALSE(conn_->inTransaction());  // back to committing every statement
    run("update emp set sal = 3 where id = 1");
    EXPECT_EQ(onDisk(QStringLiteral("select sal from emp where id = 1")), QStringList({QStringLiteral("3")}));

    // Closing with an open transaction rolls it back.
    ASSERT_TRUE(conn_->beginTransaction());
    run("update emp set sal = 4 where id = 1");
    conn_->close();
    EXPECT_EQ(onDisk(QStringLiteral("select sal from emp where id = 1")), QStringList({QStringLiteral("3")}));
}

TEST_F(SqliteTest, TransactionsDrivenByStatementsHoldRecordsetWrites) {
    // SQLite-like engines get "BEGIN TRANSACTION", "COMMIT" and "ROLLBACK" as statements.
    run("BEGIN TRANSACTION");
    // SQLite itself refuses the nested begin, and its message reaches errorText.
    EXPECT_FALSE(conn_->execute(QStringLiteral("BEGIN TRANSACTION")));
    EXPECT_TRUE(conn_->errorText().contains(QStringLiteral("cannot start a transaction within a transaction")))
        << conn_->errorText().toStdString();
    auto rs = query(*conn_, QStringLiteral("select id, name from emp"), Updatable());
    ASSERT_TRUE(rs);
    rs->setValue(1, QStringLiteral("changed"));
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    // The recordset's write was inside the statement-driven transaction, so this rollback undoes
    // it.
    run("ROLLBACK");
    EXPECT_EQ(onDisk(QStringLiteral("select name from emp where id = 1")), QStringList({QStringLiteral("ana")}));
    run("BEGIN TRANSACTION");
    rs->setValue(1, QStringLiteral("kept"));
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    run("COMMIT");
    EXPECT_EQ(onDisk(QStringLiteral("select name from emp where id = 1")), QStringList({QStringLiteral("kept")}));
}

TEST_F(SqliteTest, ErrorsCarryStateNativeCodeAndText) {
    EXPECT_FALSE(conn_->execute(QStringLiteral("selec * from emp")));
    ASSERT_FALSE(conn_->errors().empty());
    const DbError e = conn_->errors().front();
    // The state is the five-character SQLSTATE, the description is the driver's text, and the
    // number is its native code.
    EXPECT_EQ(e.sqlState.size(), 5);
    EXPECT_TRUE(e.description.contains(QStringLiteral("syntax error"))) << e.description.toStdString();
    EXPECT_FALSE(e.source.isEmpty());
    EXPECT_NE(e.number, 0);
    EXPECT_TRUE(conn_->errorText().contains(QStringLiteral("syntax error")));

    // openRecordset gives null on failure, and the error text names the missing table.
    EXPECT_FALSE(conn_->openRecordset(QStringLiteral("select * from missing_table")));
    EXPECT_TRUE(conn_->errorText().contains(QStringLiteral("missing_table"))) << conn_->errorText().toStdString();

    // A call that succeeds clears the errors of the one before.
    ASSERT_TRUE(conn_->execute(QStringLiteral("select 1")));
    EXPECT_TRUE(conn_->errors().empty());

    conn_->close();
    // After close, both execute and openRecordset fail with ConnectionClosed.
    EXPECT_FALSE(conn_->execute(QStringLiteral("select 1")));
    ASSERT_FALSE(conn_->errors().empty());
    EXPECT_EQ(conn_->errors().front().number, Error::ConnectionClosed);
    EXPECT_FALSE(conn_->openRecordset(QStringLiteral("select 1")));
    EXPECT_EQ(conn_->errors().front().number, Error::ConnectionClosed);
}

// No fixture is used. An unknown driver name fails to open with a SQLSTATE and a text that names
// the driver, and a database in a folder that does not exist also fails.
TEST(OdbcConnection, MissingDriverOrDatabaseFolderGivesAClearError) {
    auto c = CreateOdbcConnection();
    EXPECT_FALSE(c->open(QStringLiteral("DRIVER=Kelvora No Such Driver;Database=/tmp/x.db"), QString(), QString()));
    EXPECT_FALSE(c->isOpen());
    ASSERT_FALSE(c->errors().empty());
    EXPECT_FALSE(c->errors().front().sqlState.isEmpty());
    EXPECT_TRUE(c->errorText().contains(QStringLiteral("Kelvora No Such Driver"))) << c->errorText().toStdString();

    EXPECT_FALSE(c->open(ConnectionString(QStringLiteral("/nonexistent/folder/x.db")), QString(), QString()));
    EXPECT_FALSE(c->errors().empty());
}

TEST(OdbcConnection, LoginIsAddedToTheConnectionString) {
    // ';' is added when missing, then UID and PWD are appended. The password goes in braces with
    // each '}' doubled, so "p}w" becomes {p}}w} and a ';' inside it does not end it. A string that
    // already holds UID= gets no second UID. An empty user adds no UID, and an empty password adds
    // no PWD.
    EXPECT_EQ(ConnectionStringWithLogin(QStringLiteral("DSN=DESA"), QStringLiteral("scott"), QStringLiteral("ti;ger")),
              QStringLiteral("DSN=DESA;UID=scott;PWD={ti;ger};"));
    EXPECT_EQ(ConnectionStringWithLogin(QStringLiteral("DSN=DESA;UID=a;"), QStringLiteral("scott"), QString()),
              QStringLiteral("DSN=DESA;UID=a;"));
    EXPECT_EQ(ConnectionStringWithLogin(QStringLiteral("DSN=X"), QString(), QStringLiteral("p}w")),
              QStringLiteral("DSN=X;PWD={p}}w};"));
}

TEST_F(SqliteTest, ARunningStatementCanBeCancelled) {
    // From another thread while the statement runs.
    std::thread canceller([this] {
        // The wait gives the long count time to be running when cancel arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        conn_->cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    // Counting up to 500000000 runs far longer than the 20-second bound below, so passing the
    // bound shows the cancel ended it.
    auto rs = conn_->openRecordset(QStringLiteral(
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 500000000) select count(*) from c"));
    canceller.join();
    EXPECT_FALSE(rs);
    ASSERT_FALSE(conn_->errors().empty());
    EXPECT_EQ(conn_->errors().front().number, Error::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    // From the progress callback of a fetch (how a timer gets its chance to run).
    run("with recursive c(x) as (select 1 union all select x + 1 from c where x < 5000) insert into nokey select 'r', x from c");
    RecordsetOptions options;
    int calls = 0;
    // Cancelling on the second call proves cancel works while a fetch is in progress. The callback
    // keeps returning true, so only cancel stops the fetch.
    options.progress = [&](qint64) {
        if (++calls == 2) conn_->cancel();
        return true;
    };
    EXPECT_FALSE(conn_->openRecordset(QStringLiteral("select b from nokey"), options));
    ASSERT_FALSE(conn_->errors().empty());
    EXPECT_EQ(conn_->errors().front().number, Error::Cancelled);

    // The connection works on afterwards.
    auto after = query(*conn_, QStringLiteral("select count(*) from nokey"));
    ASSERT_TRUE(after);
    // The 5000 inserted rows plus the three from SetUp give 5003, read over the same connection
    // after both cancels.
    EXPECT_EQ(after->value(0).toInt(), 5003);
}
