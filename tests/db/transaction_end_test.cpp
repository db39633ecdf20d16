// How a connection tells the end of its transaction and whether it holds uncommitted changes,
// on the scripted server (which answers as Oracle does) and on real SQLite files; and what the
// rows a recordset wrote in place become when they learn of it.
#include "db/recordset.h"
#include "db/dialect.h"
#include "db/scripted_connection.h"
#include "db/sqlite_connection.h"
#include "foundation/startup.h"
#include "tests/db/updatable.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace db;

namespace {

// Every end the connection reports, in order: "commit" or "rollback".
struct EndLog {
    QStringList ends;
    TransactionListening listening;
    explicit EndLog(Connection& c)
        : listening(c.onTransactionEnd([this](TransactionEnd end) {
              ends << (end == TransactionEnd::Committed ? QStringLiteral("commit") : QStringLiteral("rollback"));
          })) {}
};

}  // namespace

TEST(TransactionEnd, StatementsAreToldApartByTheirText) {
    using E = StatementEffect;
    const struct {
        const char* sql;
        E withDdlCommit;  // Oracle, MariaDB
        E transactionalDdl;  // SQLite, PostgreSQL
    } cases[] = {
        {"select * from emp", E::None, E::None},
        {"  -- the list\r\n/* all */ (select 1 from dual)", E::None, E::None},
        {"with x as (select 1 from dual) select * from x", E::None, E::None},
        {"update emp set sal = 1", E::Changes, E::Changes},
        {"insert into emp values (1)", E::Changes, E::Changes},
        {"merge into emp using dual on (1=1) when matched then update set sal = 1", E::Changes, E::Changes},
        {"begin pkg.run; end;", E::Changes, E::Changes},
        {"call pkg.run()", E::Changes, E::Changes},
        {"explain plan for select * from emp", E::Changes, E::Changes},
        {"explain select * from emp", E::None, E::None},
        {"commit", E::Commits, E::Commits},
        {"COMMIT WORK;", E::Commits, E::Commits},
        {"end transaction", E::Commits, E::Commits},
        {"rollback", E::RollsBack, E::RollsBack},
        {"rollback to savepoint a", E::None, E::None},
        {"ROLLBACK WORK TO a", E::None, E::None},
        {"BEGIN TRANSACTION", E::Commits, E::Begins},
        {"begin immediate", E::Commits, E::Begins},
        {"start transaction", E::Commits, E::Begins},
        {"savepoint a", E::None, E::None},
        {"create table t (a int)", E::Commits, E::Changes},
        {"CREATE OR REPLACE PACKAGE p IS END;", E::Commits, E::Changes},
        {"drop table t", E::Commits, E::Changes},
        {"truncate table t", E::Commits, E::Changes},
        {"create temporary table t (a int)", E::Changes, E::Changes},
        {"alter table t add b int", E::Commits, E::Changes},
        {"alter session set nls_date_format = 'yyyy-mm-dd'", E::None, E::None},
        {"ALTER SYSTEM KILL SESSION '1,2'", E::None, E::None},
        {"pragma table_info(t)", E::None, E::None},
        {"pragma user_version = 3", E::Changes, E::Changes},
        {"", E::None, E::None},
    };
    for (const auto& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        EXPECT_EQ(TransactionEffectOf(sql, true), c.withDdlCommit) << c.sql;
        EXPECT_EQ(TransactionEffectOf(sql, false), c.transactionalDdl) << c.sql;
    }
}

// The words are read in place: comments, brackets, line ends, case and letters outside ASCII
// must come out as they did when each word was copied and lower-cased.
TEST(TransactionEnd, TrickyTextsAreToldApartAsBefore) {
    using E = StatementEffect;
    const struct {
        const char16_t* sql;
        E withDdlCommit;
        E transactionalDdl;
    } cases[] = {
        // A transaction starts only from a plain BEGIN, blanks and one ";" around it.
        {u"BEGIN\r\n", E::Commits, E::Begins},
        {u"begin;", E::Commits, E::Begins},
        {u"  Begin Deferred Transaction ;\r\n", E::Commits, E::Begins},
        {u"begin exclusive", E::Commits, E::Begins},
        {u"begin tran", E::Commits, E::Begins},
        {u"begin\twork;  ", E::Commits, E::Begins},
        {u"begin transactionx", E::Changes, E::Changes},
        {u"begin work work", E::Changes, E::Changes},
        {u"begin immediate transaction; select 1", E::Changes, E::Changes},
        {u"begin -- opened\r\n", E::Changes, E::Changes},
        {u"/* c */ begin transaction", E::Changes, E::Changes},
        {u"(begin transaction)", E::Changes, E::Changes},
        {u"beginning", E::Changes, E::Changes},
        {u"START\r\nTRANSACTION", E::Commits, E::Begins},
        // A rollback to a savepoint, wherever "to" is among its first four words.
        {u"rollback /* x */ to a", E::None, E::None},
        {u"ROLLBACK\r\nTO SAVEPOINT a", E::None, E::None},
        {u"rollback work", E::RollsBack, E::RollsBack},
        {u"rollback work savepoint total", E::RollsBack, E::RollsBack},
        {u"-- done\r\nCoMmIt", E::Commits, E::Commits},
        {u"create\tTEMPORARY table t(a)", E::Changes, E::Changes},
        {u"alter\r\nSession set x = 1", E::None, E::None},
        {u"EXPLAIN\r\nPLAN for select 1", E::Changes, E::Changes},
        // Letters outside ASCII: a word is what it is in lower case (the Kelvin sign is a k).
        {u"s\u00e9lect 1", E::Changes, E::Changes},
        {u"LOC\u212a table t", E::None, E::None},
        {u"\u00c7reate table t", E::Changes, E::Changes},
        {u"_x := 1", E::Changes, E::Changes},
        {u"rollback averyveryverylongsavepointname to x", E::None, E::None},
        {u"averyveryverylongword\u00e9 := 1", E::Changes, E::Changes},
        // No word at all.
        {u"1 + 1", E::None, E::None},
        {u"   \r\n", E::None, E::None},
        {u"-- only a comment", E::None, E::None},
        {u"/* unterminated select", E::None, E::None},
    };
    for (const auto& c : cases) {
        const QString sql = QString::fromUtf16(c.sql);
        EXPECT_EQ(TransactionEffectOf(sql, true), c.withDdlCommit) << sql.toStdString();
        EXPECT_EQ(TransactionEffectOf(sql, false), c.transactionalDdl) << sql.toStdString();
    }
    EXPECT_TRUE(ChangesDictionary(QStringLiteral("-- x\r\n(CREATE table t(a))")));
    EXPECT_TRUE(ChangesDictionary(QStringLiteral("Alter table t add b int")));
    EXPECT_FALSE(ChangesDictionary(QStringLiteral("ALTER SESSION set x = 1")));
    EXPECT_FALSE(ChangesDictionary(QStringLiteral("insert into t values(1)")));
    EXPECT_FALSE(ChangesDictionary(QString()));
}

// SQLite answers without reading its name, and must answer as its name would.
TEST(TransactionEnd, WhetherDdlCommitsFollowsTheEngine) {
    SqliteConnection sqlite;
    EXPECT_FALSE(sqlite.ddlCommits());
    EXPECT_EQ(sqlite.ddlCommits(), EngineDdlCommits(EngineOfDbms(sqlite.dbmsName())));
    ScriptedConnection oracleLike;  // names no engine: taken for Oracle
    EXPECT_TRUE(oracleLike.ddlCommits());
}

TEST(TransactionEnd, TheScriptedServerEndsItByCallsStatementsAndDdl) {
    ScriptedConnection server;
    server.answerError(QStringLiteral("create table bad"), QStringLiteral("ORA-00906: missing left parenthesis"));
    server.setAttributes(Xact::CommitRetaining | Xact::AbortRetaining);
    ASSERT_TRUE(server.beginTransaction());
    EndLog log(server);
    EXPECT_FALSE(server.holdsUncommittedChanges());

    ASSERT_TRUE(server.openRecordset(QStringLiteral("select * from emp")));
    EXPECT_FALSE(server.holdsUncommittedChanges()) << "a query changes nothing";
    ASSERT_TRUE(server.execute(QStringLiteral("update emp set sal = 1")));
    EXPECT_TRUE(server.holdsUncommittedChanges());
    ASSERT_TRUE(server.commit());
    EXPECT_FALSE(server.holdsUncommittedChanges());

    ASSERT_TRUE(server.execute(QStringLiteral("delete from emp")));
    ASSERT_TRUE(server.execute(QStringLiteral("commit")));
    ASSERT_TRUE(server.execute(QStringLiteral("update emp set sal = 2")));
    // DDL commits on Oracle; a DDL the server refused is not taken for a commit.
    EXPECT_FALSE(server.execute(QStringLiteral("create table bad")));
    EXPECT_TRUE(server.holdsUncommittedChanges());
    ASSERT_TRUE(server.execute(QStringLiteral("create table good (a number)")));
    EXPECT_FALSE(server.holdsUncommittedChanges());
    ASSERT_TRUE(server.execute(QStringLiteral("update emp set sal = 3")));
    ASSERT_TRUE(server.rollback());
    ASSERT_TRUE(server.execute(QStringLiteral("update emp set sal = 4")));
    server.close();
    EXPECT_EQ(log.ends, QStringList({"commit", "commit", "commit", "rollback", "rollback"}));
    EXPECT_FALSE(server.holdsUncommittedChanges());

    // A listener let go hears nothing more, even when the connection outlives it.
    ASSERT_TRUE(server.open(QString(), QString(), QString()));
    log.listening.reset();
    ASSERT_TRUE(server.execute(QStringLiteral("commit")));
    EXPECT_EQ(log.ends.size(), 5);
}

TEST(TransactionEnd, SqliteKeepsDdlInTheTransactionAndRowsWrittenFollowItsEnd) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto conn = CreateSqliteConnection();
    ASSERT_TRUE(conn->open(SqliteConnectionString(dir.filePath(QStringLiteral("t.db3"))), {}, {}));
    ASSERT_TRUE(conn->execute(QStringLiteral("create table emp (id integer primary key, name text)")));
    ASSERT_TRUE(conn->execute(QStringLiteral("insert into emp values (1, 'ana'), (2, 'bob')")));
    // Transactions driven by statements, as the program runs SQLite.
    ASSERT_TRUE(conn->execute(QStringLiteral("BEGIN TRANSACTION")));
    EXPECT_FALSE(conn->holdsUncommittedChanges()) << "a transaction just begun holds nothing";
    EndLog log(*conn);
    ASSERT_TRUE(conn->execute(QStringLiteral("create table more (a int)")));
    EXPECT_TRUE(conn->holdsUncommittedChanges()) << "SQLite's DDL waits for the commit";
    EXPECT_TRUE(log.ends.isEmpty());

    auto rs = conn->openRecordset(QStringLiteral("select * from emp order by id"), Updatable());
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->setValue(1, QStringLiteral("ANA")));
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    ASSERT_TRUE(conn->execute(QStringLiteral("ROLLBACK")));
    ASSERT_TRUE(conn->execute(QStringLiteral("BEGIN TRANSACTION")));
    EXPECT_EQ(log.ends, QStringList({"rollback"}));
    EXPECT_FALSE(conn->holdsUncommittedChanges());

    // Rolled back, the edit is pending again: the row is found by its values as read.
    rs->transactionEnded(TransactionEnd::RolledBack);
    EXPECT_EQ(rs->status(), RecordStatus::Modified);
    ASSERT_TRUE(rs->setValue(1, QStringLiteral("Ana")));
    ASSERT_TRUE(rs->update()) << rs->lastError().description.toStdString();
    ASSERT_TRUE(conn->execute(QStringLiteral("COMMIT")));
    rs->transactionEnded(TransactionEnd::Committed);
    EXPECT_FALSE(rs->hasPendingChanges());
    EXPECT_EQ(rs->originalValue(1).toString(), QStringLiteral("Ana"));
    EXPECT_EQ(log.ends, QStringList({"rollback", "commit"}));
}
