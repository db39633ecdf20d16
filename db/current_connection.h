#pragma once
// The one current connection, shared by every window. Connecting fills it, the query helpers
// and session services read it. A plain record: the connection code owns its life cycle.
#include "db/connection.h"
#include "db/dialect.h"
#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class DataServer;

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
    // Chosen from engine when the connection opens; CurrentDialect() makes it again when a
    // caller changed engine since.
    std::shared_ptr<const db::Dialect> dialect;
    bool connected = false;
    bool versionControlEnabled = false;
    // Set by the administrator switch for the run: later probes leave version control off.
    bool versionControlSwitchedOff = false;
    QString versionControlServer;       // named by the version-control configuration
    QDateTime lastActivity;             // last open or query, for the inactivity alert
    std::unique_ptr<db::Connection> connection;
    std::shared_ptr<DataServer> dataServer;  // remote data server (not a web script)
    // Remote data server: what the catalogue reads through, made on first use.
    std::unique_ptr<db::Connection> remoteReader;
    // Work using the connection from another thread (a background fetch), by id: how to stop
    // it. Disconnect stops them all before the connection goes.
    std::map<int, std::function<void()>> users;
    int nextUser = 0;
};

ConnectionRecord& CurrentConnection();

// The dialect of the current connection's engine: what the features ask instead of
// comparing engines.
const db::Dialect& CurrentDialect();
// Chooses the dialect of cc.engine; identifierQuote is the driver's, for a generic source.
void ChooseDialect(ConnectionRecord& cc, const QString& identifierQuote = QStringLiteral("\""));
