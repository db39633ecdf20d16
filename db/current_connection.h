#pragma once
// The one current connection, shared by every window. Connecting fills it, the query helpers
// and session services read it. A plain record: the connection code owns its life cycle.
#include "db/connection.h"
#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class DataServer;

// The kind of server behind the current connection. Oracle's dictionary, sessions and PL/SQL
// are asked for only where the engine is Oracle.
enum class ServerEngine { Oracle, Sqlite, Postgres, MariaDb, Other };
// From what the server calls itself; an empty name (a driver that does not say) is Oracle's.
ServerEngine EngineOfDbms(const QString& dbmsName);
QString EngineName(ServerEngine engine);

struct ConnectionRecord {
    QString descriptor;        // provider;server;user;scrambled password of the last good open
    QString label = QStringLiteral("(not connected)");
    QString server;            // as shown to the user
    QString user;              // as shown to the user
    QString password;          // clear password of the last attempt
    QString connectionString;  // of the last open; a second connection reuses it
    QString databaseName;      // remote data server: the database part of the server text
    QString remoteConnectString;
    QString httpUrl;           // web-script data server: server + "/" + script
    QString httpUser;          // ... and the login each of its requests carries
    QString httpPassword;
    bool remote = false;                // remote data server: no connection object here
    bool httpMode = false;
    bool explicitTransactions = false;  // transactions driven by BEGIN/COMMIT statements
    ServerEngine engine = ServerEngine::Oracle;  // set by each open
    bool connected = false;
    bool versionControlEnabled = false;
    // Set by the administrator switch for the run: later probes leave version control off.
    bool versionControlSwitchedOff = false;
    QString versionControlServer;       // named by the version-control configuration
    QDateTime lastActivity;             // last open or query, for the inactivity alert
    std::unique_ptr<db::Connection> connection;
    std::shared_ptr<DataServer> dataServer;  // remote data server (not a web script)
    // Work using the connection from another thread (a background fetch), by id: how to stop
    // it. Disconnect stops them all before the connection goes.
    std::map<int, std::function<void()>> users;
    int nextUser = 0;
};

ConnectionRecord& CurrentConnection();

// The current server is Oracle (a remote data server is taken for one unless it is SQLite-like).
bool OracleServer();
// Raises "<what> is not available on <engine>." when the current server is not Oracle.
void RequireOracleServer(const QString& what);
// RequireOracleServer for a path SQLite-like connections answer in a way of their own: only
// the other ODBC engines (PostgreSQL, MariaDB) are refused.
void RequireOracleOrSqlite(const QString& what);
// The sentence RequireOracleOrSqlite raises, for a caller that shows it itself; empty where
// the path may run.
QString OracleOrSqliteRefusal(const QString& what);
