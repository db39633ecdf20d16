#pragma once
// kelvora-dataserver: serves the SQLite databases it was started with to the program's remote
// connections over HTTP, in two protocols: the web script (one statement per GET, a small text
// answer) and the batch protocol of the remote data-server objects.
#include <QString>
#include <cstddef>
#include <map>

namespace httplib {
class Server;
}

struct DataServerOptions {
    QString host = QStringLiteral("127.0.0.1");  // loopback unless asked otherwise
    int port = 8080;                             // 0: any free port (printed at start)
    std::map<QString, QString> databases;        // name -> SQLite file; nothing else is served
    std::map<QString, QString> passwords;        // name -> the only password its batches take
    std::size_t maxRequestBytes = 1 << 20;
    int timeoutSeconds = 10;                     // a client slower than this is dropped
};

// GET <path>/<name>.php?q=<statement>: the statement run on database <name>.
void RegisterWebScript(httplib::Server& server, const DataServerOptions& options);
// The batch protocol: named commands, one recordset per command.
void RegisterBatch(httplib::Server& server, const DataServerOptions& options);
