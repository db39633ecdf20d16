#pragma once
// SQLite files through the SQLite library itself, with the results, types and errors the ODBC
// path gives for the same files through the SQLite3 ODBC driver. Rows are stepped and stored
// in blocks straight into the recordset's column arrays.
#include "db/connection.h"
#include <QMap>
#include <atomic>
#include <mutex>
#include <set>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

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

    bool execute(const QString& sql, long long* rowsAffected = nullptr) override;
    bool execute(const QString& sql, std::vector<Parameter>& parameters, long long* rowsAffected = nullptr) override;
    std::unique_ptr<Recordset> openRecordset(const QString& sql, const RecordsetOptions& options = {}) override;

    bool beginTransaction() override;
    bool commit() override;
    bool rollback() override;
    void cancel() override;

private:
    bool requireOpen();
    void setEngineError(int code, const QString& fallback);
    bool run(const char* sql);
    bool endTransaction(bool commit);
    sqlite3_stmt* prepare(const QString& sql);
    bool executeAll(const QString& sql, long long* rowsAffected);
    std::set<QString> primaryKeyColumns(const QString& table);

    sqlite3* db_ = nullptr;
    QString connectionString_;
    bool noTransactions_ = false;

    std::mutex dbMutex_;  // cancel() reads db_ from other threads
    std::atomic<bool> cancelRequested_{false};
};

// Items of a "KEY=value;KEY={braced;value}" connection string, keys in lower case.
QMap<QString, QString> ConnectionStringItems(const QString& connectionString);

}  // namespace db
