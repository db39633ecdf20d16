#include "db/current_connection.h"
#include "foundation/app_context.h"
#include "foundation/error.h"

ConnectionRecord& CurrentConnection() {
    return ContextPart(App().connection);
}

ServerEngine EngineOfDbms(const QString& dbmsName) {
    const QString name = dbmsName.trimmed();
    if (name.isEmpty() || name.startsWith(QLatin1String("Oracle"), Qt::CaseInsensitive)) return ServerEngine::Oracle;
    if (name.startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive)) return ServerEngine::Sqlite;
    if (name.startsWith(QLatin1String("PostgreSQL"), Qt::CaseInsensitive)) return ServerEngine::Postgres;
    if (name.startsWith(QLatin1String("MariaDB"), Qt::CaseInsensitive) || name.startsWith(QLatin1String("MySQL"), Qt::CaseInsensitive))
        return ServerEngine::MariaDb;
    return ServerEngine::Other;
}

QString EngineName(ServerEngine engine) {
    switch (engine) {
    case ServerEngine::Oracle: return QStringLiteral("Oracle");
    case ServerEngine::Sqlite: return QStringLiteral("SQLite");
    case ServerEngine::Postgres: return QStringLiteral("PostgreSQL");
    case ServerEngine::MariaDb: return QStringLiteral("MariaDB");
    case ServerEngine::Other: break;
    }
    return QStringLiteral("this server");
}

bool OracleServer() {
    const ConnectionRecord& cc = CurrentConnection();
    return !cc.explicitTransactions && cc.engine == ServerEngine::Oracle;
}

namespace {
QString NotAvailableText(const QString& what) {
    const ConnectionRecord& cc = CurrentConnection();
    const ServerEngine engine = cc.explicitTransactions && cc.engine == ServerEngine::Oracle ? ServerEngine::Sqlite : cc.engine;
    return what + QStringLiteral(" is not available on ") + EngineName(engine) + QLatin1Char('.');
}
}  // namespace

void RequireOracleServer(const QString& what) {
    if (OracleServer()) return;
    throw RaisedError(int(db::Error::Generic), QStringLiteral("Kelvora"), NotAvailableText(what));
}

QString OracleOrSqliteRefusal(const QString& what) {
    if (OracleServer() || CurrentConnection().explicitTransactions) return {};
    return NotAvailableText(what);
}

void RequireOracleOrSqlite(const QString& what) {
    const QString refusal = OracleOrSqliteRefusal(what);
    if (!refusal.isEmpty()) throw RaisedError(int(db::Error::Generic), QStringLiteral("Kelvora"), refusal);
}
