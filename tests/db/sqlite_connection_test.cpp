// The SQLite library connection, checked against the ODBC connection on the same files: both
// must give the same recordsets, so that either can serve the program.
#include "db/odbc_connection.h"
#include "db/recordset.h"
#include "db/sqlite_connection.h"
#include "foundation/startup.h"
#include "tests/db/updatable.h"
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace db;

namespace {

// Compares the SQLite library connection from CreateSqliteConnection with the ODBC connection on
// the same temporary file. It also checks the library connection's own rules for types,
// parameters, write-back, transactions, errors, cancelling and locking. Each test gets a new
// directory and file with three rows in t covering every declared kind, a WITHOUT ROWID table w
// keyed on two columns, and a view tv over t. run executes on conn_, odbc opens a driver
// connection, and onDisk reads through a fresh library connection, so it sees only committed data.
// Describe, Cell and Typed turn fields and values into texts, so a mismatch prints both sides
// readably.
class NativeSqliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no test runs against a missing
        // directory.
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("both.db3"));
        conn_ = CreateSqliteConnection();
        ASSERT_TRUE(conn_->open(SqliteConnectionString(file_), QString(), QString())) << conn_->errorText().toStdString();
        // Thirteen columns, each with a different declared type. Among them are varchar(20),
        // numeric(10,2), a boolean, time, bigint and int unsigned, so every way a declared type
        // maps to a field is exercised by a query on t.
        run("create table t(id integer primary key, i integer, r real, s text, b blob, n numeric(10,2), d date,"
            " dt datetime, f boolean, v varchar(20), tm time, big bigint, cnt int unsigned)");
        // Row 1 fills every column. It includes a bigint of 9007199254740993, above 2^53, so a
        // conversion through double would show as a changed value.
        run("insert into t values(1, 42, 1.5, 'uno', x'00ff10', 12.34, '2020-01-02', '2020-01-02 03:04:05', 1,"
            " 'short', '10:11:12', 9007199254740993, 7)");
        // Row 2 is mostly null, but its v holds more than the declared 20 characters, which the
        // second query in the comparison test reads.
        run("insert into t values(2, null, null, null, null, null, null, null, 0, 'a text much longer than twenty', null, null, null)");
        // Dates in the one form each type is read as a date (other texts stay text).
        run("insert into t values(3, -7, -0.25, 'año €', x'', 1, '1999-12-31', '1999-12-31 23:59:58', null, null, '00:00:00', -1, 0)");
        // w has no rowid, so writing back to it has to locate rows by both key columns.
        run("create table w(k1 text, k2 integer, val real, primary key(k1, k2)) without rowid");
        run("insert into w values('a', 1, 0.5), ('b', 2, null)");
        // The view has a base table and keys taken from t, which the keyInfo comparison checks
        // field by field.
        run("create view tv as select id, s, v from t where id < 3");
    }

    // ASSERT_ in this void helper returns only from run, so a failing statement marks the test
    // failed but the caller goes on.
    void run(const char* sql) { ASSERT_TRUE(conn_->execute(QString::fromUtf8(sql))) << sql << ": " << conn_->errorText().toStdString(); }

    std::unique_ptr<Connection> odbc() {
        auto c = CreateOdbcConnection();
        // EXPECT_ rather than ASSERT_ because the helper returns a value; after a failed open the
        // connection is still returned and later calls report the error.
        EXPECT_TRUE(c->open(SqliteConnectionString(file_), QString(), QString())) << c->errorText().toStdString();
        return c;
    }

    // What a fresh connection sees in the file: one "a|b" text per row.
    QStringList onDisk(const QString& sql) {
        // A new connection per call, so rows still inside conn_'s open transaction are not seen.
        auto other = CreateSqliteConnection();
        EXPECT_TRUE(other->open(SqliteConnectionString(file_), QString(), QString()));
        QStringList rows;
        auto rs = other->openRecordset(sql);
        EXPECT_TRUE(rs) << other->errorText().toStdString();
        for (; rs && !rs->eof(); rs->moveNext()) {
            QStringList cells;
            for (int f = 0; f < rs->fieldCount(); ++f)
                cells << (rs->value(f).isValid() ? rs->value(f).toString() : QStringLiteral("NULL"));
            rows << cells.join(u'|');
        }
        return rows;
    }

    QTemporaryDir dir_;
    QString file_;
    std::unique_ptr<Connection> conn_;
};

// All the properties both connections must agree on go into one text, so a single EXPECT_EQ shows
// every difference of a field at once.
QString Describe(const Field& f) {
    return QStringLiteral("%1 type=%2 size=%3 prec=%4 scale=%5 key=%6 null=%7 base=%8.%9")
        .arg(f.name)
        .arg(f.type)
        .arg(f.definedSize)
        .arg(f.precision)
        .arg(f.numericScale)
        .arg(int(f.keyColumn))
        .arg(int(f.nullable))
        .arg(f.baseTable, f.baseColumn);
}

QString Cell(const QVariant& v) {
    if (!v.isValid()) return QStringLiteral("NULL");
    // Bytes are shown as hex. Every other value carries its type name, so the qlonglong 1
    // ("qlonglong:1") and the text "1" ("QString:1") never compare equal.
    if (v.typeId() == QMetaType::QByteArray) return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex());
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(v.typeName()), v.toString());
}

}  // namespace

// Both connections must describe the same fields and give the same values, row by row, for tables,
// a view, computed columns, an aggregate, a join and a query with no rows.
TEST_F(NativeSqliteTest, BothConnectionsGiveTheSameRecordsets) {
    auto viaOdbc = odbc();
    const char* queries[] = {
        "select * from t order by id",                                  // every declared kind, values and nulls
        "select id, v from t order by id",                              // VARCHAR(20) holding longer text
        "select * from w order by k1",                                  // WITHOUT ROWID, two key columns
        "select * from tv order by id",                                 // a view: base table and key of t
        "select id * 2 as twice, s || '!' as shout, 0.5 as half, x'01' as raw from t order by id",  // no base table
        "select count(*) as n from t",                                  // an aggregate
        "select t.id, t.s, w.k1, w.val from t join w on w.k2 = t.id order by t.id",  // a join
        "select s, i from t where 0",                                   // fields without rows
    };
    for (const char* q : queries) {
        const QString sql = QString::fromUtf8(q);
        // keyInfo asks for key and base-column information, which Describe includes and the two
        // connections must report alike.
        RecordsetOptions withKeys;
        withKeys.keyInfo = true;
        auto expected = viaOdbc->openRecordset(sql, withKeys);
        auto actual = conn_->openRecordset(sql, withKeys);
        ASSERT_TRUE(expected) << q << ": " << viaOdbc->errorText().toStdString();
        ASSERT_TRUE(actual) << q << ": " << conn_->errorText().toStdString();
        ASSERT_EQ(actual->fieldCount(), expected->fieldCount()) << q;
        for (int f = 0; f < expected->fieldCount(); ++f)
            EXPECT_EQ(Describe(actual->field(f)), Describe(expected->field(f))) << q;
        // Counts are checked before the cell loop, so valueAt is never read past the end of the
        // shorter recordset.
        ASSERT_EQ(actual->recordCount(), expected->recordCount()) << q;
        for (qint64 r = 0; r < expected->recordCount(); ++r)
            for (int f = 0; f < expected->fieldCount(); ++f)
                EXPECT_EQ(Cell(actual->valueAt(r, f)), Cell(expected->valueAt(r, f))) << q << " row " << r << " field " << f;
    }
}

// Many spellings of declared types: sizes, unsigned and several-word forms, names unknown to
// SQLite, a NOT NULL with a default, and a column with no type. The table has no rows, so only
// field descriptions are compared.
TEST_F(NativeSqliteTest, DeclaredTypesAreDescribedAsThroughOdbc) {
    run("create table decl(a integer(5), b nchar(3), c text(10), d mediumint, e unsigned big int, f int8, g smallint,"
        " h bool, i float(3), j number, k tinyint, l json, m datetime2, n longtext, o char, p decimal(10,2), q varchar2(10),"
        " r smalldatetime, s timestamp with time zone, u memo, v longvarbinary, w varbinary(9), x bigint unsigned,"
        " y double precision, z character varying(12), nn text not null default '', untyped)");
    auto viaOdbc = odbc();
    auto expected = viaOdbc->openRecordset(QStringLiteral("select * from decl"));
    auto actual = conn_->openRecordset(QStringLiteral("select * from decl"));
    ASSERT_TRUE(expected && actual);
    ASSERT_EQ(actual->fieldCount(), expected->fieldCount());
    for (int f = 0; f < expected->fieldCount(); ++f) EXPECT_EQ(Describe(actual->field(f)), Describe(expected->field(f)));
}

// For each statement kind the library connection must report the same affected-row count as the
// driver. The kinds are an update, a delete that matches nothing, DDL, a select and an insert from
// a select.
TEST_F(NativeSqliteTest, RowsAffectedAndParametersAsThroughOdbc) {
    auto viaOdbc = odbc();
    const char* statements[] = {"update t set i = i", "delete from t where id = 99", "create table other(a)", "select 1",
                                "insert into w select 'c', id, null from t"};
    for (const char* s : statements) {
        // Both counts start at -2, so a count one side leaves unset differs from one the other
        // side writes.
        long long mine = -2, theirs = -2;
        ASSERT_TRUE(conn_->execute(QString::fromUtf8(s), &mine)) << s;
        // The driver run renames the table and the inserted key, so it neither collides with the
        // table conn_ just created nor repeats w's (k1, k2) keys that conn_ just inserted.
        ASSERT_TRUE(viaOdbc->execute(QString::fromUtf8(s).replace(QStringLiteral("other"), QStringLiteral("other2"))
                                         .replace(QStringLiteral("'c'"), QStringLiteral("'d'")),
                                     &theirs))
            << s << viaOdbc->errorText().toStdString();
        EXPECT_EQ(mine, theirs) << s;
    }

    // Each kind of parameter is stored as the ODBC path stores it.
    std::vector<Parameter> p(6);
    // One parameter of each kind: integer, non-ASCII text, double, timestamp, binary with embedded
    // zero bytes, and date.
    p[0].type = Type::Integer;
    p[1].type = Type::VarChar;
    p[1].value = QStringLiteral("Año ñandú – €");
    p[2].type = Type::Double;
    p[2].value = 0.1;
    p[3].type = Type::DBTimeStamp;
    p[3].value = QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15));
    p[4].type = Type::VarBinary;
    p[4].value = QByteArray("\0a\0", 3);
    p[5].type = Type::DBDate;
    p[5].value = QDate(2024, 3, 1);
    const QString insert = QStringLiteral("insert into t(id, s, r, dt, b, d) values (?, ?, ?, ?, ?, ?)");
    // Only the id differs between the two runs, so onDisk can compare row 10 written by the
    // library with row 11 written by the driver.
    p[0].value = 10;
    ASSERT_TRUE(conn_->execute(insert, p)) << conn_->errorText().toStdString();
    p[0].value = 11;
    ASSERT_TRUE(viaOdbc->execute(insert, p)) << viaOdbc->errorText().toStdString();
    // The driver writes dates with a fraction and a time ("2024-03-01 00:00:00.000"), the
    // library in the form it reads back as a date: the same values.
    const QString raw = QStringLiteral(
        "select typeof(s), s, typeof(r), r, typeof(dt), datetime(dt), typeof(b), hex(b), typeof(d), date(d) from t where id = %1");
    EXPECT_EQ(onDisk(raw.arg(10)), onDisk(raw.arg(11)));

    std::vector<Parameter> out(1);
    out[0].direction = ParameterDirection::Output;
    // Output parameters are refused: execute fails and the error text names input.
    EXPECT_FALSE(conn_->execute(QStringLiteral("select ?"), out));
    EXPECT_TRUE(conn_->errorText().contains(QStringLiteral("input"))) << conn_->errorText().toStdString();
}

// The word that decides a count may come after blanks and comments; a comment left open hides it.
TEST_F(NativeSqliteTest, RowsAffectedReadsTheFirstWordPastComments) {
    const struct {
        const char* sql;
        long long rows;
    } cases[] = {
        {"-- why\n  /* and how */\r\n\tupdate t set i = i where id < 3", 2},
        {"/* a\n b */ DELETE from t where id = 99", 0},
        {"with k as (select 1 as id) update t set i = i where id in (select id from k)", 1},
        {"replace into w values('z', 1, null)", 1},
        {"/*x*/create table other(a)", 0},
        {"-- the comment's end */\ncreate table other2(a)", 0},
    };
    for (const auto& c : cases) {
        // Starting at -2 makes a count left unset fail even against an expected 0.
        long long rows = -2;
        ASSERT_TRUE(conn_->execute(QString::fromUtf8(c.sql), &rows)) << c.sql << conn_->errorText().toStdString();
        EXPECT_EQ(rows, c.rows) << c.sql;
    }
}

// A statement with parameters run again stays prepared; each run has its own values, a failed
// run leaves nothing behind, and a kept statement holds no lock on the file.
TEST_F(NativeSqliteTest, AStatementRunAgainWithNewValuesGivesEachRunItsOwn) {
    const QString insert = QStringLiteral("insert into w(k1, k2, val) values (?, ?, ?)");
    std::vector<Parameter> p(3);
    p[0].type = Type::VarChar;
    p[1].type = Type::Integer;
    p[2].type = Type::Double;
    // Every call runs the same SQL text with the same parameter vector and changes only the
    // values.
    const auto insertRow = [&](const char* k1, int k2, const QVariant& val) {
        p[0].value = QString::fromUtf8(k1);
        p[1].value = k2;
        p[2].value = val;
        return conn_->execute(insert, p);
    };
    ASSERT_TRUE(insertRow("k", 1, 1.5)) << conn_->errorText().toStdString();
    ASSERT_TRUE(insertRow("k", 2, QVariant())) << conn_->errorText().toStdString();
    // ('k', 1) was inserted by the first call, so w's primary key rejects this row and the error
    // text names the UNIQUE constraint.
    EXPECT_FALSE(insertRow("k", 1, 7.0));  // the key is taken
    EXPECT_TRUE(conn_->errorText().contains(QStringLiteral("UNIQUE"))) << conn_->errorText().toStdString();
    // The schema changes after the statement was first run; the next run must still succeed and
    // fill the new column with its default.
    run("alter table w add column extra text default 'x'");
    ASSERT_TRUE(insertRow("k", 3, 2.5)) << conn_->errorText().toStdString();
    EXPECT_EQ(onDisk(QStringLiteral("select k1, k2, val, extra from w where k1 = 'k' order by k2")),
              QStringList({QStringLiteral("k|1|1.5|x"), QStringLiteral("k|2|NULL|x"), QStringLiteral("k|3|2.5|x")}));

    // A select with a parameter is run and kept. A second connection with a zero busy timeout then
    // takes an exclusive lock at once, which it could not do while a read lock on the file
    // remained.
    std::vector<Parameter> one(1);
    one[0].type = Type::Integer;
    one[0].value = 1;
    ASSERT_TRUE(conn_->execute(QStringLiteral("select count(*) from t where id >= ?"), one));
    auto writer = CreateSqliteConnection();
    QString noWait = SqliteConnectionString(file_);
    // The replace relies on SqliteConnectionString writing Timeout=1000. With Timeout=0 the writer
    // fails at once instead of waiting for a lock.
    noWait.replace(QStringLiteral("Timeout=1000"), QStringLiteral("Timeout=0"));
    ASSERT_TRUE(writer->open(noWait, QString(), QString()));
    EXPECT_TRUE(writer->execute(QStringLiteral("begin exclusive"))) << writer->errorText().toStdString();
    EXPECT_TRUE(writer->execute(QStringLiteral("rollback")));

    // Closed and opened again, the statement is made anew.
    ASSERT_TRUE(conn_->open(SqliteConnectionString(file_), QString(), QString()));
    ASSERT_TRUE(insertRow("k", 4, 3.5)) << conn_->errorText().toStdString();
    // Rows 1, 2 and 3 from before plus row 4 from the reopened connection make the 4.
    EXPECT_EQ(onDisk(QStringLiteral("select count(*) from w where k1 = 'k'")), QStringList({QStringLiteral("4")}));
}

// The loop runs twice on the same starting rows, rollback first. The rollback pass must leave t
// exactly as before for the commit pass to compare against the same before.
TEST_F(NativeSqliteTest, UpdatesWrittenBackAreUndoneByRollbackAndKeptByCommit) {
    const QStringList before = onDisk(QStringLiteral("select id, s, r from t order by id"));
    for (bool commit : {false, true}) {
        ASSERT_TRUE(conn_->beginTransaction());
        auto rs = conn_->openRecordset(QStringLiteral("select * from t order by id"), Updatable());
        ASSERT_TRUE(rs) << conn_->errorText().toStdString();
        EXPECT_EQ(rs->updateTable(), QStringLiteral("t"));
        EXPECT_TRUE(rs->field(0).keyColumn);
        // Positions count from 1, so position 2 is the row with id 2, as the expected "2|dos|2.5"
        // shows.
        ASSERT_TRUE(rs->setAbsolutePosition(2));
        rs->setValue(QStringLiteral("s"), QStringLiteral("dos"));
        rs->setValue(QStringLiteral("r"), 2.5);
        ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
        ASSERT_TRUE(rs->addNew());
        // r is never set on the new row, so it is stored as NULL, as in "4|cuatro|NULL".
        rs->setValue(QStringLiteral("id"), 4);
        rs->setValue(QStringLiteral("s"), QStringLiteral("cuatro"));
        ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
        EXPECT_EQ(onDisk(QStringLiteral("select id, s, r from t order by id")), before);  // not yet committed

        ASSERT_TRUE(commit ? conn_->commit() : conn_->rollback()) << conn_->errorText().toStdString();
        const QStringList after = onDisk(QStringLiteral("select id, s, r from t order by id"));
        if (commit) {
            EXPECT_EQ(after, QStringList({before[0], QStringLiteral("2|dos|2.5"), before[2], QStringLiteral("4|cuatro|NULL")}));
        } else {
            EXPECT_EQ(after, before);
        }
    }
    // A WITHOUT ROWID table is written back by its two key columns.
    auto w = conn_->openRecordset(QStringLiteral("select * from w"), Updatable(LockType::BatchOptimistic));
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->find(QStringLiteral("k1='b'")));
    w->setValue(QStringLiteral("val"), 9.0);
    w->update();
    ASSERT_TRUE(w->updateBatch()) << w->lastError().description.toStdString();
    // The stored 9.0 reads back through toString as "9".
    EXPECT_EQ(onDisk(QStringLiteral("select val from w where k1 = 'b'")), QStringList({QStringLiteral("9")}));
}

// A write-back must match exactly one row through the columns it has. When more rows match, it
// fails with Error::RowNotUnique and nothing changes.
TEST_F(NativeSqliteTest, AWriteBackChangesOneRowOrNothing) {
    run("create table dup(name text, qty integer)");
    run("insert into dup values('same', 1), ('same', 1), ('other', 2)");
    // A second row with k1 'a' means "select k1, val from w" can no longer pick out a single row.
    run("insert into w values('a', 3, 1.5)");
    const struct {
        const char* sql;
        const char* row;  // find criteria
        const char* field;
        bool remove;
        const char* error;  // empty: written
    } cases[] = {
        {"select * from dup", "name='same'", "qty", false, "2 rows in dup match this row"},
        {"select * from dup", "name='same'", nullptr, true, "2 rows in dup match this row"},
        // Only part of the table's key: two rows have k1 'a'.
        {"select k1, val from w", "k1='a'", "val", false, "2 rows in w match this row"},
        {"select * from dup", "name='other'", "qty", false, ""},
        {"select k1, val from w", "k1='b'", "val", false, ""},
    };
    // All cases run in one transaction, committed at the end, so the failed cases show up on disk
    // as unchanged rows.
    ASSERT_TRUE(conn_->beginTransaction());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sql) + " / " + c.row);
        auto rs = conn_->openRecordset(QString::fromUtf8(c.sql), Updatable());
        ASSERT_TRUE(rs) << conn_->errorText().toStdString();
        ASSERT_TRUE(rs->find(QString::fromUtf8(c.row)));
        // When setValue fails, && skips update and the case counts as not written.
        const bool written = c.remove ? rs->deleteRecord() : rs->setValue(QString::fromUtf8(c.field), 5) && rs->update();
        // *c.error is zero only for the cases that must be written.
        if (*c.error) {
            EXPECT_FALSE(written);
            EXPECT_EQ(rs->lastError().number, Error::RowNotUnique);
            EXPECT_TRUE(rs->lastError().description.startsWith(QLatin1String(c.error))) << rs->lastError().description.toStdString();
            if (!c.remove) {
                EXPECT_EQ(rs->editMode(), EditMode::InProgress) << "the edit stays to be fixed";
            }
        } else {
            EXPECT_TRUE(written) << rs->lastError().description.toStdString();
        }
    }
    ASSERT_TRUE(conn_->commit());
    // Only the 'other' row of dup and w's ('b', 2) row took the 5; both duplicate 'same' rows and
    // both 'a' rows in w are untouched.
    EXPECT_EQ(onDisk(QStringLiteral("select name, qty from dup order by rowid")),
              QStringList({QStringLiteral("same|1"), QStringLiteral("same|1"), QStringLiteral("other|5")}));
    EXPECT_EQ(onDisk(QStringLiteral("select k1, k2, val from w order by k1, k2")),
              QStringList({QStringLiteral("a|1|0.5"), QStringLiteral("a|3|1.5"), QStringLiteral("b|2|5")}));
}

TEST_F(NativeSqliteTest, TransactionsRetainOrEndAsAttributesSay) {
    // Commit with no transaction open fails.
    EXPECT_FALSE(conn_->commit());
    conn_->setAttributes(Xact::CommitRetaining | Xact::AbortRetaining);
    ASSERT_TRUE(conn_->beginTransaction());
    // A second begin fails while a transaction is open.
    EXPECT_FALSE(conn_->beginTransaction());
    run("update t set i = 1 where id = 1");
    ASSERT_TRUE(conn_->commit());
    // With CommitRetaining, commit leaves a new transaction already open, and AbortRetaining does
    // the same for rollback below.
    EXPECT_TRUE(conn_->inTransaction());
    run("update t set i = 2 where id = 1");
    ASSERT_TRUE(conn_->rollback());
    EXPECT_TRUE(conn_->inTransaction());
    // 1 was committed and 2 rolled back.
    EXPECT_EQ(onDisk(QStringLiteral("select i from t where id = 1")), QStringList({QStringLiteral("1")}));
    // Without attributes, rollback ends the transaction and opens none. The next update is then
    // committed at once, so onDisk sees 3.
    conn_->setAttributes(0);
    ASSERT_TRUE(conn_->rollback());
    EXPECT_FALSE(conn_->inTransaction());
    run("update t set i = 3 where id = 1");
    EXPECT_EQ(onDisk(QStringLiteral("select i from t where id = 1")), QStringList({QStringLiteral("3")}));

    // Closing with an open transaction rolls it back.
    ASSERT_TRUE(conn_->beginTransaction());
    run("update t set i = 4 where id = 1");
    // Closing with the transaction open discards the 4, so 3 remains on disk.
    conn_->close();
    EXPECT_EQ(onDisk(QStringLiteral("select i from t where id = 1")), QStringList({QStringLiteral("3")}));

    // NoTXN=1: every statement commits at once; begin, commit and rollback change nothing.
    QString noTxn = SqliteConnectionString(file_);
    // The replace relies on the connection string holding NoTXN=0. With NoTXN=1 the update is
    // committed as it runs, so the rollback cannot undo the 5.
    noTxn.replace(QStringLiteral("NoTXN=0"), QStringLiteral("NoTXN=1"));
    ASSERT_TRUE(conn_->open(noTxn, QString(), QString()));
    ASSERT_TRUE(conn_->beginTransaction());
    run("update t set i = 5 where id = 1");
    ASSERT_TRUE(conn_->rollback());
    EXPECT_EQ(onDisk(QStringLiteral("select i from t where id = 1")), QStringList({QStringLiteral("5")}));
}

// Each failure is reported with the engine's code as both nativeCode and number, a five-character
// sqlState, and SQLite as source.
TEST_F(NativeSqliteTest, ErrorsCarryTheEngineCodeAndText) {
    struct {
        const char* sql;
        const char* text;
        int code;
    } cases[] = {
        {"selec * from t", "syntax error", 1},
        {"select * from missing_table", "missing_table", 1},
        {"insert into t(id) values(1)", "UNIQUE constraint failed", 1555},  // SQLITE_CONSTRAINT_PRIMARYKEY
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(conn_->openRecordset(QString::fromUtf8(c.sql))) << c.sql;
        ASSERT_FALSE(conn_->errors().empty()) << c.sql;
        const DbError e = conn_->errors().front();
        EXPECT_TRUE(e.description.contains(QString::fromUtf8(c.text))) << e.description.toStdString();
        EXPECT_EQ(e.nativeCode, c.code) << c.sql;
        EXPECT_EQ(e.number, c.code) << c.sql;
        EXPECT_EQ(e.sqlState.size(), 5);
        EXPECT_EQ(e.source, QStringLiteral("SQLite"));
    }
    // A successful call empties the error list left by the previous failure.
    ASSERT_TRUE(conn_->execute(QStringLiteral("select 1")));
    EXPECT_TRUE(conn_->errors().empty());
    conn_->close();
    // A closed connection fails with Error::ConnectionClosed and does not reopen.
    EXPECT_FALSE(conn_->execute(QStringLiteral("select 1")));
    EXPECT_EQ(conn_->errors().front().number, Error::ConnectionClosed);

    auto c = CreateSqliteConnection();
    // Open fails when the file's folder does not exist, since only a missing file is created.
    EXPECT_FALSE(c->open(SqliteConnectionString(QStringLiteral("/nonexistent/folder/x.db")), QString(), QString()));
    EXPECT_FALSE(c->errors().empty());
}

// A SyncPragma value is accepted only if it is a single word. A value with anything more makes
// open fail with errors instead of running it.
TEST_F(NativeSqliteTest, TheSyncPragmaTakesOneWordAndNothingElse) {
    struct {
        const char* value;
        bool opens;
        int synchronous;  // as the pragma reads back once open
    } cases[] = {
        {"FULL", true, 2},
        {"off", true, 0},
        {"{OFF; drop table t}", false, 0},  // braces keep the semicolon in the value
        {"1 --", false, 0},
    };
    for (const auto& c : cases) {
        auto conn = CreateSqliteConnection();
        // The value goes in unquoted after ";SyncPragma=", so braces or blanks in it reach the
        // connection's parser unchanged.
        const QString text = SqliteConnectionString(file_) + QStringLiteral(";SyncPragma=") + QString::fromUtf8(c.value);
        EXPECT_EQ(conn->open(text, QString(), QString()), c.opens) << c.value;
        if (!c.opens) {
            EXPECT_FALSE(conn->errors().empty()) << c.value;
            continue;
        }
        auto rs = conn->openRecordset(QStringLiteral("PRAGMA synchronous"));
        ASSERT_TRUE(rs) << c.value;
        EXPECT_EQ(rs->value(0).toInt(), c.synchronous) << c.value;
    }
    // Table t still exists, so the drop table inside the braced value never ran.
    auto rs = conn_->openRecordset(QStringLiteral("select count(*) from sqlite_master where name = 't'"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(0).toInt(), 1);
}

// The file name holds ';' and braces, so SqliteConnectionString must quote the path for the file
// to be created under this exact name.
TEST_F(NativeSqliteTest, AMissingFileIsCreatedAndBracedPathsAreRead) {
    const QString odd = dir_.filePath(QStringLiteral("a;b{c}.db3"));
    auto c = CreateSqliteConnection();
    ASSERT_TRUE(c->open(SqliteConnectionString(odd), QString(), QString())) << c->errorText().toStdString();
    ASSERT_TRUE(c->execute(QStringLiteral("create table x(a)")));
    EXPECT_TRUE(QFileInfo::exists(odd));
    // A braced value may hold ';', and "}}" inside it stands for one '}'. {p;q}}r} is read as
    // p;q}r and looked up under the lower-case key.
    EXPECT_EQ(ConnectionStringItems(QStringLiteral("DRIVER=X;Database={p;q}}r};Timeout=5")).value(QStringLiteral("database")),
              QStringLiteral("p;q}r"));
}

TEST_F(NativeSqliteTest, ALongQueryIsCancelledFromAnotherThread) {
    // The cancel comes 300 ms in, while the counting query, up to 500000000 recursive rows, is
    // still running.
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        conn_->cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    auto rs = conn_->openRecordset(QStringLiteral(
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 500000000) select count(*) from c"));
    canceller.join();
    EXPECT_FALSE(rs);
    ASSERT_FALSE(conn_->errors().empty());
    EXPECT_EQ(conn_->errors().front().number, Error::Cancelled);
    // The time bound shows the query stopped on the cancel rather than running to its end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    // Cancelling between blocks of rows, from the progress callback.
    run("with recursive c(x) as (select 1 union all select x + 1 from c where x < 5000) insert into w select 'r', x, x from c");
    RecordsetOptions options;
    int calls = 0;
    // Progress is reported between blocks of rows; returning true asks to go on. The cancel on the
    // second call must stop the query before a third call.
    options.progress = [&](qint64) {
        if (++calls == 2) conn_->cancel();
        return true;
    };
    EXPECT_FALSE(conn_->openRecordset(QStringLiteral("select * from w"), options));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(conn_->errors().front().number, Error::Cancelled);
    // After a cancel the connection is still usable, and the earlier insert was kept.
    auto after = conn_->openRecordset(QStringLiteral("select count(*) from w"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->value(0).toInt(), 5002);
}

TEST_F(NativeSqliteTest, ALockedDatabaseWaitsForTheBusyTimeoutThenFails) {
    auto holder = CreateSqliteConnection();
    ASSERT_TRUE(holder->open(SqliteConnectionString(file_), QString(), QString()));
    // begin immediate plus an update leaves holder with a write lock that conn_'s update cannot
    // get until holder commits.
    ASSERT_TRUE(holder->execute(QStringLiteral("begin immediate")));
    ASSERT_TRUE(holder->execute(QStringLiteral("update t set i = 0")));

    QString shortWait = SqliteConnectionString(file_);
    // The busy timeout drops to 400 ms. The wait is then checked to be at least 350 ms, which
    // allows for timer slack, and under 10 seconds.
    shortWait.replace(QStringLiteral("Timeout=1000"), QStringLiteral("Timeout=400"));
    ASSERT_TRUE(conn_->open(shortWait, QString(), QString()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(conn_->execute(QStringLiteral("update t set i = 1")));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(350));
    EXPECT_LT(waited, std::chrono::seconds(10));
    ASSERT_FALSE(conn_->errors().empty());
    EXPECT_TRUE(conn_->errorText().contains(QStringLiteral("database is locked"))) << conn_->errorText().toStdString();
    EXPECT_EQ(conn_->errors().front().nativeCode & 0xff, 5);  // SQLITE_BUSY

    ASSERT_TRUE(holder->execute(QStringLiteral("commit")));
    // Once holder commits, the same update succeeds on conn_.
    EXPECT_TRUE(conn_->execute(QStringLiteral("update t set i = 1"))) << conn_->errorText().toStdString();
}

// A text with several statements runs every statement. When one fails, the text leaves no trace of
// the others.
TEST_F(NativeSqliteTest, AllStatementsOfATextRunAndAFailingOneUndoesTheOthers) {
    // A compile replaces a view with "DROP VIEW IF EXISTS ...; CREATE VIEW ...".
    ASSERT_TRUE(conn_->execute(QStringLiteral("DROP VIEW IF EXISTS tv;\r\nCREATE \nVIEW tv as select id from t where id = 1\n ")))
        << conn_->errorText().toStdString();
    // tv was replaced: it now shows only id 1, where SetUp's view showed ids 1 and 2.
    EXPECT_EQ(onDisk(QStringLiteral("select * from tv")), QStringList{QStringLiteral("1")});

    // The new text is wrong: the old view stays.
    EXPECT_FALSE(conn_->execute(QStringLiteral("DROP VIEW IF EXISTS tv; CREATE VIEW tv as selec id from t")));
    EXPECT_TRUE(conn_->errorText().contains(QStringLiteral("selec"))) << conn_->errorText().toStdString();
    // The DROP in the failed text was undone along with the CREATE, so the view from the previous
    // text is still in place.
    EXPECT_EQ(onDisk(QStringLiteral("select * from tv")), QStringList{QStringLiteral("1")});

    // Inside the caller's transaction the statements run too and the transaction goes on.
    ASSERT_TRUE(conn_->beginTransaction());
    EXPECT_TRUE(conn_->execute(QStringLiteral("insert into w values('c', 3, 1); insert into w values('d', 4, 2);")));
    ASSERT_TRUE(conn_->rollback());
    EXPECT_EQ(onDisk(QStringLiteral("select count(*) from w")), QStringList{QStringLiteral("2")});
}

// A value as the test writes it: its type and its text ("qlonglong:1", "QString:abc").
QString Typed(const QVariant& v) {
    if (!v.isValid()) return QStringLiteral("NULL");
    // Seventeen significant digits print every double distinctly, so two close doubles never
    // produce the same text.
    if (v.typeId() == QMetaType::Double) return QStringLiteral("double:") + QString::number(v.toDouble(), 'g', 17);
    if (v.typeId() == QMetaType::QByteArray) return QStringLiteral("bytes:") + QString::fromLatin1(v.toByteArray().toHex());
    return QString::fromLatin1(v.typeName()) + u':' + v.toString();
}

TEST_F(NativeSqliteTest, EveryValueArrivesAsSQLiteKeepsIt) {
    // Each row stores values of a different kind than their column declares, so every column ends
    // up with mixed storage.
    run("create table m(id integer primary key, d date, dt datetime, tm time, n numeric(20), i integer, f boolean, s text, b blob)");
    run("insert into m values(1, '2024-01-02', '2024-01-02 10:30:00', '10:30:00', 5, 7, 1, 'text', x'01')");
    run("insert into m values(2, '2024-01-02 10:30:00', '1999-12-31T23:59:58.250', '10:30', 9007199254740993, 1.5, 2, 12, 'txt')");
    run("insert into m values(3, '02/01/2024', '', '10:30:00.5', 1.25, 'xyz', 0, 2.5, 3)");
    run("insert into m values(4, 20240102, 2460000.5, 0.5, -9007199254740993, 9223372036854775807, 'yes', x'00', null)");
    const struct {
        const char* sql;
        QStringList values;  // one per row, in order
    } cases[] = {
        // An expression column takes its type from the first value; later ones keep theirs.
        {"select 1 union all select 'abc' union all select 2.5",
         {"qlonglong:1", "QString:abc", "double:2.5"}},
        {"select coalesce(v, 0) from (select null as v union all select 1.5)", {"qlonglong:0", "double:1.5"}},
        // Dates only in their own form: a time, another layout or an empty text makes the column
        // text (its dates as they are stored), a number makes it mixed.
        {"select d from m order by id",
         {"QString:2024-01-02", "QString:2024-01-02 10:30:00", "QString:02/01/2024", "qlonglong:20240102"}},
        {"select dt from m order by id",
         {"QString:2024-01-02 10:30:00", "QString:1999-12-31T23:59:58.250", "QString:", "double:2460000.5"}},
        {"select tm from m order by id", {"QString:10:30:00", "QString:10:30", "QString:10:30:00.5", "double:0.5"}},
        {"select d from m where id < 3 order by id", {"QString:2024-01-02", "QString:2024-01-02 10:30:00"}},
        {"select d from m where id = 1", {"QDate:2024-01-02"}},
        // Integers beyond 2^53 stay exact in a column of doubles.
        {"select n from m order by id",
         {"double:5", "qlonglong:9007199254740993", "double:1.25", "qlonglong:-9007199254740993"}},
        {"select i from m order by id",
         {"qlonglong:7", "double:1.5", "QString:xyz", "qlonglong:9223372036854775807"}},
        {"select f from m order by id", {"bool:true", "qlonglong:2", "bool:false", "QString:yes"}},
        // A text column makes numbers text as they are stored; a blob stays one.
        {"select s from m order by id", {"QString:text", "QString:12", "QString:2.5", "bytes:00"}},
        {"select b from m order by id", {"bytes:01", "QString:txt", "qlonglong:3", "NULL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // Without options the whole result is read at once, so recordCount covers every row.
        auto rs = conn_->openRecordset(QString::fromUtf8(c.sql));
        ASSERT_TRUE(rs) << conn_->errorText().toStdString();
        QStringList values;
        for (qint64 r = 0; r < rs->recordCount(); ++r) values << Typed(rs->valueAt(r, 0));
        EXPECT_EQ(values, c.values);
    }
}

TEST_F(NativeSqliteTest, AColumnThatTurnsMixedInALaterBlockArrivesWhole) {
    // 1,000 integers and dates, then a text and a real, and a date with a fraction: the first
    // blocks went out typed.
    run("create table late(id integer primary key, v integer, at datetime)");
    // v runs from 1 to 1000 and at is x minutes past 1970-01-01. Row 1 gets 00:01:00 and row 1000
    // gets 16:40:00, as checked below.
    run("with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000)"
        " insert into late select x, x, datetime(x * 60, 'unixepoch') from c");
    // The late rows bring a text and a real into v, and a date with a fraction into at, after 1000
    // rows of single kinds.
    run("insert into late values(1001, 'late text', '1970-01-01 16:41:00.5'), (1002, 0.5, null), (1003, 4, '1970-01-01 16:43:00')");
    RecordsetOptions options;
    std::optional<Recordset> shown;
    int blocks = 0;
    // The first block becomes the shown recordset and each later one is appended, so appendRows
    // must take columns whose kind changed after earlier blocks went out.
    options.sink = [&](Recordset&& block) {
        ++blocks;
        if (!shown) shown.emplace(std::move(block));
        else EXPECT_TRUE(shown->appendRows(std::move(block))) << shown->lastError().description.toStdString();
        return true;
    };
    ASSERT_TRUE(conn_->openRecordset(QStringLiteral("select v, at from late order by id"), options));
    ASSERT_TRUE(shown);
    // More than two blocks ensures the late rows arrived after typed blocks had already been
    // handed to the sink.
    EXPECT_GT(blocks, 2);
    ASSERT_EQ(shown->recordCount(), 1003);
    EXPECT_EQ(Typed(shown->valueAt(0, 0)), QStringLiteral("qlonglong:1"));
    EXPECT_EQ(Typed(shown->valueAt(999, 0)), QStringLiteral("qlonglong:1000"));
    EXPECT_EQ(Typed(shown->valueAt(1000, 0)), QStringLiteral("QString:late text"));
    EXPECT_EQ(Typed(shown->valueAt(1001, 0)), QStringLiteral("double:0.5"));
    EXPECT_EQ(Typed(shown->valueAt(1002, 0)), QStringLiteral("qlonglong:4"));
    // Dates that met another text are text, kept compact, each as stored.
    EXPECT_EQ(shown->column(1).kind(), StorageKind::Text);
    EXPECT_EQ(Typed(shown->valueAt(0, 1)), QStringLiteral("QString:1970-01-01 00:01:00"));
    EXPECT_EQ(Typed(shown->valueAt(999, 1)), QStringLiteral("QString:1970-01-01 16:40:00"));
    EXPECT_EQ(Typed(shown->valueAt(1000, 1)), QStringLiteral("QString:1970-01-01 16:41:00.5"));
    EXPECT_EQ(Typed(shown->valueAt(1002, 1)), QStringLiteral("QString:1970-01-01 16:43:00"));

    // Sorted as SQLite orders mixed values: nulls, numbers by value, text, binary.
    run("create table order_of(v)");
    run("insert into order_of values('b'), (2), (x'00'), (null), (1.5), ('A'), (9007199254740993), (9007199254740992.0), (-1)");
    auto rs = conn_->openRecordset(QStringLiteral("select v from order_of"));
    ASSERT_TRUE(rs);
    // setSort reorders the recordset itself, so valueAt reads in the new order. 9007199254740992.0
    // comes before 9007199254740993 because numbers of either kind compare by value.
    ASSERT_TRUE(rs->setSort(QStringLiteral("v")));
    QStringList sorted;
    for (qint64 r = 0; r < rs->recordCount(); ++r) sorted << Typed(rs->valueAt(r, 0));
    EXPECT_EQ(sorted, QStringList({"NULL", "qlonglong:-1", "double:1.5", "qlonglong:2", "double:9007199254740992",
                                   "qlonglong:9007199254740993", "QString:A", "QString:b", "bytes:00"}));
    ASSERT_TRUE(rs->setSort(QStringLiteral("v DESC")));
    EXPECT_EQ(Typed(rs->valueAt(0, 0)), QStringLiteral("bytes:00"));
    // Descending reverses the whole order, putting the blob first and NULL last.
    EXPECT_EQ(Typed(rs->valueAt(8, 0)), QStringLiteral("NULL"));
}

TEST_F(NativeSqliteTest, AMixedRowIsWrittenBackByItsOwnValues) {
    // No key: the row is found by every value it was read with, each bound as what it is.
    run("create table loose(code integer, day date, note text)");
    // Some values are stored with a kind other than their column declares. The first three rows
    // have no key to be found by, and each has at least one such value.
    run("insert into loose values('xyz', '02/01/2024', 'one'), (0, null, 'two'), (1.5, '2024-01-02 10:30:00', 'three'),"
        " (1, '2024-01-02', 'four')");
    auto rs = conn_->openRecordset(QStringLiteral("select * from loose"), Updatable());
    ASSERT_TRUE(rs) << conn_->errorText().toStdString();
    // Only the first three rows change; the fourth keeps "four", which shows each update found
    // exactly its own row.
    for (qint64 r = 0; r < 3; ++r) {
        // Positions count from 1, hence r + 1.
        ASSERT_TRUE(rs->setAbsolutePosition(r + 1));
        ASSERT_TRUE(rs->setValue(QStringLiteral("note"), QStringLiteral("changed %1").arg(r)));
        ASSERT_TRUE(rs->update()) << r << ": " << rs->lastError().description.toStdString();
    }
    EXPECT_EQ(onDisk(QStringLiteral("select typeof(code), code, day, note from loose order by rowid")),
              QStringList({"text|xyz|02/01/2024|changed 0", "integer|0|NULL|changed 1",
                           "real|1.5|2024-01-02 10:30:00|changed 2", "integer|1|2024-01-02|four"}));
}

// Texts are stored as their UTF-8, whatever their characters and wherever they stand among the
// statement's parameters. A null value is NULL; a value holding a null QString is an empty text,
// as an empty one. Also through a query's parameters.
TEST_F(NativeSqliteTest, TextParametersAreStoredAsTheirUtf8) {
    // The long texts check that large values, both ASCII and non-ASCII, are stored whole.
    const QString longAscii(1000000, QLatin1Char('x'));
    const QString longWide = QString(300000, QChar(u'ñ')) + QStringLiteral("end");
    const struct {
        int type;
        QVariant text;
    } cases[] = {
        {Type::VarChar, QVariant()},
        {Type::VarChar, QVariant(QMetaType::fromType<QString>())},
        {Type::VarChar, QString()},
        {Type::VarChar, QStringLiteral("")},
        {Type::VarChar, QStringLiteral("plain text")},
        {Type::VarChar, QStringLiteral("Año ñandú – €")},
        {Type::VarChar, QStringLiteral("after a wide one")},
        {Type::VarChar, QString::fromUtf16(u"\U0001F600 pair")},
        {Type::VarChar, QString::fromUtf16(u"lone \xD800 high")},
        {Type::VarChar, QString::fromUtf16(u"lone \xDC00 low")},
        {Type::VarChar, QString::fromUtf16(u"ends high \xD83D")},
        {Type::VarChar, QString::fromUtf16(u"a\0b", 3)},
        {Type::VarChar, QString::fromUtf16(u"\x7f is ASCII, \x80 is not")},
        {Type::VarChar, QStringLiteral("12")},  // a number's text stays text
        {Type::Char, QStringLiteral("char")},
        {Type::LongVarChar, longAscii},
        {Type::LongVarWChar, longWide},
        {Type::VarWChar, QStringLiteral("")},
        {Type::Variant, QStringLiteral("variant")},
        {Type::VarChar, QStringLiteral("last")},
    };
    // Any value for which isNull holds must be stored as NULL. Every other value must be stored as
    // text holding the UTF-8 of toString, which hex() writes in upper case.
    const auto expected = [](const QVariant& text) {
        return text.isNull() ? QStringLiteral("null|")
                             : QStringLiteral("text|") + QString::fromLatin1(text.toString().toUtf8().toHex().toUpper());
    };
    run("create table texts(n integer, v)");
    std::vector<Parameter> p;
    QString values;
    QStringList want;
    for (const auto& c : cases) {
        // Each case adds two parameters, so half the vector's size is the case's index, stored in
        // n to keep the rows in order.
        const int n = int(p.size() / 2);
        values += (values.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("(?, ?)");
        p.push_back(Parameter{QString(), Type::Integer, ParameterDirection::Input, 0, n});
        p.push_back(Parameter{QString(), c.type, ParameterDirection::Input, 0, c.text});
        want << expected(c.text);
    }
    const QString insert = QStringLiteral("insert into texts(n, v) values ") + values;
    // All the cases go in one statement, so each text is bound at its own position among the other
    // parameters.
    ASSERT_TRUE(conn_->execute(insert, p)) << conn_->errorText().toStdString();
    EXPECT_EQ(onDisk(QStringLiteral("select typeof(v), hex(v) from texts order by n")), want);

    // The same statement, kept prepared, run again with other texts: each run stores its own.
    for (size_t i = 1; i < p.size(); i += 2) p[i].value = QStringLiteral("again %1").arg(i);
    ASSERT_TRUE(conn_->execute(QStringLiteral("delete from texts")));
    ASSERT_TRUE(conn_->execute(insert, p)) << conn_->errorText().toStdString();
    const QStringList again = onDisk(QStringLiteral("select v from texts order by n"));
    ASSERT_EQ(again.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < again.size(); ++i) EXPECT_EQ(again[i], QStringLiteral("again %1").arg(2 * i + 1));

    for (const auto& c : cases) {
        RecordsetOptions options;
        options.parameters.push_back(Parameter{QString(), c.type, ParameterDirection::Input, 0, c.text});
        // ?1 appears twice and binds the same parameter both times, so type and bytes come from
        // one value.
        auto rs = conn_->openRecordset(QStringLiteral("select typeof(?1) || '|' || coalesce(hex(?1), '')"), options);
        ASSERT_TRUE(rs) << conn_->errorText().toStdString();
        EXPECT_EQ(rs->value(0).toString(), expected(c.text)) << c.text.toString().left(40).toStdString();
    }
}

// Numbers go in as the kind they are, never rounded; one the parameter's type cannot carry goes
// in as its own kind.
TEST_F(NativeSqliteTest, NumberParametersAreStoredAsTheyAre) {
    const struct {
        int type;
        QVariant value;
        const char* stored;  // typeof|quote
    } cases[] = {
        {Type::BigInt, QVariant(qlonglong(9223372036854775807LL)), "integer|9223372036854775807"},
        {Type::BigInt, QVariant(qlonglong(-9007199254740993LL)), "integer|-9007199254740993"},
        {Type::Integer, QVariant(qlonglong(0)), "integer|0"},
        {Type::Boolean, QVariant(qlonglong(1)), "integer|1"},
        {Type::Boolean, QVariant(qlonglong(7)), "integer|7"},
        {Type::Double, QVariant(0.1), "real|0.1"},
        {Type::Double, QVariant(qlonglong(5)), "integer|5"},
        {Type::Numeric, QVariant(1e300), "real|1.0e+300"},
        {Type::Integer, QVariant(2.5), "real|2.5"},
        {Type::BigInt, QVariant(QMetaType::fromType<qlonglong>()), "null|NULL"},
        {Type::Double, QVariant(QMetaType::fromType<double>()), "null|NULL"},
        {Type::VarChar, QVariant(qlonglong(3)), "text|'3'"},
    };
    run("create table numbers(n integer, v)");
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The first parameter, i, is the row's order; the second holds the case's value.
        std::vector<Parameter> p{Parameter{QString(), Type::Integer, ParameterDirection::Input, 0, qlonglong(i)},
                                 Parameter{QString(), cases[i].type, ParameterDirection::Input, 0, cases[i].value}};
        ASSERT_TRUE(conn_->execute(QStringLiteral("insert into numbers values (?, ?)"), p)) << conn_->errorText().toStdString();
    }
    QStringList want;
    for (const auto& c : cases) want << QString::fromUtf8(c.stored);
    // quote shows the stored value and typeof its storage class. 2.5 under Type::Integer stays
    // real, 5 under Type::Double stays integer, and 3 under VarChar becomes the text '3'.
    EXPECT_EQ(onDisk(QStringLiteral("select typeof(v), quote(v) from numbers order by n")), want);
}

// A declared type is its first word (up to a blank or "("), its size the first "(n)" with a
// positive n; blanks of any ASCII kind may stand between.
TEST_F(NativeSqliteTest, DeclaredSizesAreTheFirstPositiveNumberInParentheses) {
    // Sizes are read across blanks, a tab, a newline and a carriage return. The cases include one
    // in parentheses, two numbers, a zero, a number too large to hold, a quoted type name, a
    // signed number and a constraint after the size.
    run("create table sized(a char ( 7 ), b varchar\t(20), c decimal( 12 , 3), d nvarchar(0), e varchar(99999999999999999999),"
        " f \"VarChar\"(30), g int\n(4), h text\r(9), i numeric(+5), j blob(2) not null, k varchar, l dateTIME(3))");
    auto rs = conn_->openRecordset(QStringLiteral("select * from sized"));
    ASSERT_TRUE(rs) << conn_->errorText().toStdString();
    QStringList described;
    for (int f = 0; f < rs->fieldCount(); ++f)
        described << QStringLiteral("%1 %2 %3").arg(rs->field(f).name).arg(rs->field(f).type).arg(rs->field(f).definedSize);
    // d with (0), e with an out-of-range size and f with a quoted name get the same 255 as k,
    // which has no size at all. c keeps only its first number, 12, and j keeps its 2 before the
    // NOT NULL.
    EXPECT_EQ(described, QStringList({"a 200 7", "b 200 20", "c 200 12", "d 200 255", "e 200 255", "f 200 255", "g 3 4",
                                      "h 201 9", "i 5 54", "j 128 2", "k 200 255", "l 135 3"}));
}
