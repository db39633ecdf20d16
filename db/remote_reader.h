#pragma once
// A remote data server read as a connection, so that an engine's catalogue reads through it as
// through a local one. Each query goes to the server on its own, its "?" markers written in as
// literals (the server's protocol binds no parameters). It runs queries only: execute and
// transactions are refused, since each query runs in a unit of work of its own there.
#include "db/connection.h"
#include <functional>
#include <memory>

namespace db {

class RemoteReader final : public Connection {
public:
    // Runs one statement on the server; raises (RaisedError) when it fails.
    using Query = std::function<std::shared_ptr<Recordset>(const QString& sql)>;
    explicit RemoteReader(Query query);

    bool open(const QString&, const QString&, const QString&) override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    QString connectionString() const override { return {}; }
    bool execute(const QString& sql, long long* rowsAffected = nullptr) override;
    bool execute(const QString& sql, std::vector<Parameter>& parameters, long long* rowsAffected = nullptr) override;
    std::unique_ptr<Recordset> openRecordset(const QString& sql, const RecordsetOptions& options = {}) override;
    bool beginTransaction() override;
    bool commit() override;
    bool rollback() override;
    void cancel() override {}

private:
    bool refuse(const QString& what);
    Query query_;
};

// sql with each "?" of code (not inside a literal, a quoted name or a comment) replaced by the
// next parameter as a literal: NULL, a number as its digits, anything else quoted with its
// single quotes doubled. Raises when the markers and the parameters differ in number.
QString WithLiteralParameters(const QString& sql, const std::vector<Parameter>& parameters);

}  // namespace db
