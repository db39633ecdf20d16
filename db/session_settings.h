#pragma once
// What the session services take from outside: how a connection object is made, the clock of
// the inactivity alert and the remote data servers. Start-up and tests set them; unset members
// mean ODBC connections, the system clock and no remote data servers.
#include "db/connection.h"
#include "db/recordset.h"
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

// The remote data server feature: the batch of a text, and a statement sent straight to the
// server with a connect string (a non-empty answer is an error description).
class RemoteBatches {
public:
    virtual ~RemoteBatches() = default;
    virtual std::shared_ptr<db::Recordset> run(const QString& text) = 0;
    virtual QString send(const QString& statement, const QString& connectString) = 0;
};

struct SessionSettings {
    std::function<std::unique_ptr<db::Connection>()> createConnection;
    std::function<QDateTime()> now;
    RemoteBatches* remote = nullptr;
};

// The settings of the run (a part of the application context).
SessionSettings& CurrentSessionSettings();
// A new, unopened connection of the kind the settings make.
std::unique_ptr<db::Connection> NewConnection();
// The same for a connection string: a SQLite file (one that names its "Database=") goes through
// the SQLite library, anything else through ODBC. A factory the settings hold wins.
std::unique_ptr<db::Connection> NewConnection(const QString& connectionString, bool sqlite);
