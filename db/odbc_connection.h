#pragma once
// The real connection: unixODBC's C API. Text goes to and comes from the driver as UTF-8
// (wide columns are converted); results are fetched in bound blocks of up to 1,024 rows into
// the recordset's column arrays, and row by row with SQLGetData when a column is long.
#include "db/connection.h"
#include <atomic>
#include <mutex>
#include <set>

namespace db {

class OdbcConnection : public Connection {
public:
    OdbcConnection() = default;
    ~OdbcConnection() override;

    bool open(const QString& connectionString, const QString& user, const QString& password) override;
    void close() override;
    bool isOpen() const override { return dbc_ != nullptr; }
    QString connectionString() const override { return connectionString_; }

    bool execute(const QString& sql, long long* rowsAffected = nullptr) override;
    bool execute(const QString& sql, std::vector<Parameter>& parameters, long long* rowsAffected = nullptr) override;
    std::unique_ptr<Recordset> openRecordset(const QString& sql, const RecordsetOptions& options = {}) override;

    bool beginTransaction() override;
    bool commit() override;
    bool rollback() override;
    void cancel() override;
    QString identifierQuote() const override { return quote_; }
    QString dbmsName() const override { return dbmsName_; }

private:
    class Statement;
    friend class Statement;
    friend class Fetcher;

    bool requireOpen();
    void setStatementErrors(void* statement, const QString& fallback);
    bool endTransaction(bool commit);
    void setRunning(void* statement);
    std::set<QString> primaryKeyColumns(const QString& schema, const QString& table);

    void* env_ = nullptr;  // SQLHENV
    void* dbc_ = nullptr;  // SQLHDBC
    QString connectionString_;
    QString quote_ = QStringLiteral("\"");
    QString dbmsName_;
    unsigned getDataExtensions_ = 0;

    std::mutex runningMutex_;
    void* running_ = nullptr;  // SQLHSTMT being executed or fetched
    std::atomic<bool> cancelRequested_{false};
};

// Adds UID and PWD to a connection string unless it has them, braced when needed.
QString ConnectionStringWithLogin(const QString& connectionString, const QString& user, const QString& password);

}  // namespace db
