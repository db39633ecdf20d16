#pragma once
// SQLite files through the SQLite library itself, with the results, types and errors the ODBC
// path gives for the same files through the SQLite3 ODBC driver. Rows are stepped and stored
// in blocks straight into the recordset's column arrays.
#include "db/connection.h"
#include <QMap>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// What a network server puts on a connection it serves, so that a client's statement reaches
// the served file and nothing else. The program's own connections take none of it.
//   The engine refuses ATTACH (but for the unnamed temporary copy VACUUM makes), DETACH,
//   load_extension and every PRAGMA that changes files or anything beyond this connection, and
//   runs defensively (no writable schema, no raw page writes). The file is never created.
//   A text holds one statement: anything after it but blanks, ";" and comments is refused.
// A refusal fails the call with an error whose nativeCode is SQLITE_AUTH (23).
struct SqliteServing {
    bool readOnlyFile = false;     // opened read-only
    QString refuseWrites;          // not empty: a statement that may write is refused with this text
    qint64 maxValueBytes = 0;      // longest text or blob a statement may make (0: the library's)
    int maxStatementBytes = 0;     // longest statement text (0: the library's)
    // Asked every few thousand steps of the engine while a statement runs; true interrupts it.
    std::function<bool()> stop;
};

class SqliteConnection : public Connection {
public:
    SqliteConnection() = default;
    ~SqliteConnection() override;

    // Reads Database (the file, created when missing), Timeout (busy wait, ms), SyncPragma and
    // NoTXN from a driver-style connection string; other items are ignored.
    bool open(const QString& connectionString, const QString& user, const QString& password) override;
    void close() override;
    bool isOpen() const override { return db_ != nullptr; }
    QString connectionString() const override { return connectionString_; }
    QString dbmsName() const override { return QStringLiteral("SQLite"); }
    bool ddlCommits() const override { return false; }  // DDL stays inside the transaction

    bool execute(const QString& sql, long long* rowsAffected = nullptr) override;
    bool execute(const QString& sql, std::vector<Parameter>& parameters, long long* rowsAffected = nullptr) override;
    std::unique_ptr<Recordset> openRecordset(const QString& sql, const RecordsetOptions& options = {}) override;

    bool beginTransaction() override;
    bool commit() override;
    bool rollback() override;
    void cancel() override;

    // Before open(): the connection is served to a client (see SqliteServing).
    void serve(SqliteServing serving) { serving_ = std::move(serving); }
    // Before open(): closing leaves the write-ahead log for the next connection instead of
    // copying it into the file and waiting for the disk twice (the program's own local.db3,
    // closed at the end of every kelvora-sql run). Commits still copy it back once it is long.
    void keepLogOnClose() { keepLog_ = true; }

private:
    bool requireOpen();
    void setEngineError(int code, const QString& fallback);
    bool run(const char* sql);
    bool endTransaction(bool commit);
    sqlite3_stmt* prepare(const QString& sql);
    bool executeAll(const QString& sql, long long* rowsAffected);
    std::set<QString> primaryKeyColumns(const QString& table);
    void confine();
    int authorize(int action, const char* first, const char* second);
    // False, with the error set, when a served connection may not run the prepared statement.
    bool admit(sqlite3_stmt* stmt, const char* tail, const char* end);
    // Statements with parameters run again and again (a log's insert) stay prepared, a few of
    // them: taken out while they run, put back reset when they ran, finalized on close.
    sqlite3_stmt* takeKept(const QString& sql);
    void keep(const QString& sql, sqlite3_stmt* stmt);
    void finalizeKept();

    sqlite3* db_ = nullptr;
    QString connectionString_;
    bool noTransactions_ = false;
    bool keepLog_ = false;

    std::mutex dbMutex_;  // cancel() reads db_ from other threads
    std::atomic<bool> cancelRequested_{false};

    std::optional<SqliteServing> serving_;
    QString refusal_;  // why the authorizer refused the statement being prepared
    std::vector<std::pair<QString, sqlite3_stmt*>> kept_;  // oldest first
};

// A SQLite connection for the program's own local.db3: its write-ahead log is left in place at
// close (keepLogOnClose), so that a kelvora-sql run does not end waiting for the disk.
std::unique_ptr<Connection> CreateLocalDatabaseConnection();

// Items of a "KEY=value;KEY={braced;value}" connection string, keys in lower case.
QMap<QString, QString> ConnectionStringItems(const QString& connectionString);

}  // namespace db
