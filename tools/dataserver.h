#pragma once
// kelvora-dataserver: serves the SQLite databases it was started with to the program's remote
// connections over HTTP, in two protocols: the web script (one statement per GET, a small text
// answer) and the batch protocol of the remote data-server objects.
//
// Who may do what, on both routes alike: a database given a password takes no statement
// without it; every request must name this server as its Host; a web-script statement that may
// write, and every batch, must carry the X-Kelvora-Client header, which a page in a browser
// cannot send to another site. Each served connection is confined to its file by the engine
// (db/sqlite_connection.h), runs at most maxSeconds and answers at most maxAnswerBytes. Every
// request gets its own connection and objects: nothing of the program's application context is
// reached from here (the server forbids it at start).
#include "tools/dataserver_guard.h"
#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace httplib {
class Server;
}
namespace db {
class Connection;
class SqliteConnection;
}

struct DataServerOptions {
    QString host = QStringLiteral("127.0.0.1");  // loopback unless asked otherwise
    int port = 8080;                             // 0: any free port (printed at start)
    std::map<QString, QString> databases;        // name -> SQLite file; nothing else is served
    std::map<QString, std::string> passwords;    // name -> the only password it takes
    std::set<QString> readOnly;                  // names opened read-only
    std::vector<std::string> allowedHosts;       // Host names besides the listening address
    bool insecure = false;                       // databases without a password off this machine
    std::size_t maxRequestBytes = 1 << 20;
    int timeoutSeconds = 10;                     // a request must arrive whole within this
    int maxSeconds = 30;                         // a statement may run this long
    std::uint64_t maxAnswerBytes = std::uint64_t(256) << 20;
    int workers = 8;
    int maxConnections = 64;
    bool logStatements = false;
};

// The header our program sends with every request; a browser page cannot send it elsewhere.
inline const char kClientHeader[] = "X-Kelvora-Client";

// What the routes share: the options and who has been guessing passwords.
struct DataServerState {
    explicit DataServerState(DataServerOptions o) : options(std::move(o)) {}
    const DataServerOptions options;
    dataserver::LoginPause logins;
};

// GET <path>/<name>.php?q=<statement>: the statement run on database <name>.
void RegisterWebScript(httplib::Server& server, const std::shared_ptr<DataServerState>& state);
// The batch protocol: named commands, one recordset per command.
void RegisterBatch(httplib::Server& server, const std::shared_ptr<DataServerState>& state);

// A new connection to a served database, confined and limited for the request the calling
// worker runs; refuseWrites as in db::SqliteServing. Not open yet.
std::unique_ptr<db::SqliteConnection> ServedConnection(const DataServerState& state, const QString& name,
                                                       const QString& refuseWrites = {});
// The largest text or blob a statement may make.
std::uint64_t MaxValueBytes(const DataServerOptions& options);
// The message of the connection's failure, told in the server's terms when a limit was hit.
QString StatementErrorText(const DataServerState& state, const db::Connection& connection);
// Why a statement of the calling worker's request failed when the engine was stopped (run
// time, client gone, server stopping), noted for the access log; empty when it was not.
QString StoppedStatementText(const DataServerState& state);
