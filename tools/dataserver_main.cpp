// kelvora-dataserver: see dataserver.h and --help.
#include "tools/dataserver.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <httplib.h>

namespace {
const char kUsage[] =
    "usage: kelvora-dataserver --database NAME=FILE [--database ...] [--host ADDRESS] [--port N]\n"
    "                          [--password NAME=FILE ...] [--max-request BYTES] [--timeout SECONDS]\n"
    "\n"
    "Serves SQLite databases to Kelvora's remote connections over HTTP.\n"
    "  --database NAME=FILE  a database the clients may use, by NAME (repeatable; nothing else is served)\n"
    "  --password NAME=FILE  batches on database NAME must give the password held in FILE (first line);\n"
    "                        a database without one takes any password\n"
    "  --host ADDRESS        the address to listen on (127.0.0.1: this machine only)\n"
    "  --port N              the port (8080; 0 takes a free one); the chosen one is printed\n"
    "  --max-request BYTES   larger requests are refused (1048576)\n"
    "  --timeout SECONDS     a client silent for longer is dropped (10)\n"
    "\n"
    "In Kelvora, connect to the server text http://HOST:PORT/NAME.php (web script) or\n"
    "http://HOST:PORT with the user NAME:DATABASE (batch form).\n";

int usage(int status) {
    std::fputs(kUsage, status == 0 ? stdout : stderr);
    return status;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    DataServerOptions options;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) return usage(0);
        if (i + 1 >= args.size()) return usage(2);
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("--database")) {
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            if (eq <= 0 || !QFileInfo(value.mid(eq + 1)).isFile()) {
                std::fprintf(stderr, "kelvora-dataserver: no such database file: %s\n", qPrintable(value));
                return 2;
            }
            options.databases[value.left(eq)] = QFileInfo(value.mid(eq + 1)).absoluteFilePath();
        } else if (arg == QLatin1String("--password")) {
            // From a file: a password on the command line would show in the process list.
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            QFile file(value.mid(eq + 1));
            if (eq <= 0 || !file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "kelvora-dataserver: cannot read the password file of: %s\n", qPrintable(value.left(eq)));
                return 2;
            }
            const QString password = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
            options.passwords[value.left(eq)] = password;
        } else if (arg == QLatin1String("--host")) {
            options.host = value;
        } else if (arg == QLatin1String("--port")) {
            options.port = value.toInt(&ok);
        } else if (arg == QLatin1String("--max-request")) {
            options.maxRequestBytes = value.toULongLong(&ok);
        } else if (arg == QLatin1String("--timeout")) {
            options.timeoutSeconds = value.toInt(&ok);
        } else {
            return usage(2);
        }
        if (!ok) return usage(2);
    }
    if (options.databases.empty()) return usage(2);

    httplib::Server server;
    server.set_payload_max_length(options.maxRequestBytes);
    server.set_read_timeout(options.timeoutSeconds, 0);
    server.set_write_timeout(options.timeoutSeconds, 0);
    RegisterWebScript(server, options);
    RegisterBatch(server, options);

    const std::string host = options.host.toStdString();
    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port(host.c_str());
    } else if (!server.bind_to_port(host.c_str(), port)) {
        port = -1;
    }
    if (port < 0) {
        std::fprintf(stderr, "kelvora-dataserver: cannot listen on %s:%d\n", host.c_str(), options.port);
        return 1;
    }
    std::printf("kelvora-dataserver listening on %s:%d\n", host.c_str(), port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
