// kelvora-dataserver: see dataserver.h and --help.
#include "foundation/app_context.h"
#include "tools/dataserver.h"
#include "tools/dataserver_front.h"
#include "tools/dataserver_http.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace {
const char kUsage[] =
    "usage: kelvora-dataserver --database NAME=FILE [--password NAME=FILE] [--database ...] [options]\n"
    "       kelvora-dataserver --help | --version\n"
    "\n"
    "Serves SQLite databases to Kelvora's remote connections over HTTP, and nothing else: each\n"
    "request reaches only the database files given here (no ATTACH, VACUUM INTO, extensions or\n"
    "pragmas that touch files).\n"
    "  --database NAME=FILE  a database the clients may use, by NAME (repeatable)\n"
    "  --password NAME=FILE  database NAME takes no statement without the password held in FILE\n"
    "                        (first line); wrong passwords make their address wait\n"
    "  --read-only NAME      database NAME is opened read-only (repeatable)\n"
    "  --host ADDRESS        the address to listen on (127.0.0.1: this machine only)\n"
    "  --port N              the port (8080; 0 takes a free one); the chosen one is printed\n"
    "  --allow-host NAME     a host name clients may use for this server besides its address\n"
    "                        (repeatable; other names are refused, against pages of other sites)\n"
    "  --insecure            serve databases without a password on an address other machines reach\n"
    "  --max-request BYTES   larger requests are refused (1048576)\n"
    "  --timeout SECONDS     a request must arrive whole within this; slower clients are dropped (10)\n"
    "  --max-seconds N       a request's statements are stopped after N seconds (30)\n"
    "  --max-answer BYTES    a larger answer is refused, and a text or blob over a quarter of it\n"
    "                        (256M; K, M and G may follow the number)\n"
    "  --workers N           requests run at once (8); more wait, or get 503 when too many wait\n"
    "  --max-connections N   connections at once (64); more get 503\n"
    "  --log-statements      put the statements in the access log (standard error); without it\n"
    "                        the log has who, which database, the outcome and the rows only\n"
    "\n"
    "Exit status: 0 when stopped by SIGINT or SIGTERM, 1 when it cannot listen, 2 for wrong\n"
    "arguments.\n"
    "\n"
    "Passwords travel in clear HTTP: off this machine, put the server behind a TLS proxy or an\n"
    "SSH tunnel (ssh -N -L 8080:127.0.0.1:8080 USER@SERVERHOST, then connect to 127.0.0.1:8080).\n"
    "\n"
    "In Kelvora, connect to the server text http://HOST:PORT/NAME.php (web script) or\n"
    "http://HOST:PORT with the user NAME:DATABASE (batch form), with the database's password.\n";

// Exit status 0 when the text is written, 1 when fputs reports an error.
int usage() { return std::fputs(kUsage, stdout) < 0; }

// Every argument error ends with status 2, as the usage text says.
int fail(const QString& message) {
    std::fprintf(stderr, "kelvora-dataserver: %s\n", qPrintable(message));
    return 2;
}

// An argument the server does not take, named, with where to look.
int refuse(const QString& problem) { return fail(problem + QStringLiteral("; see kelvora-dataserver --help")); }

// The options that take the next argument as their value; any other argument, besides the flags
// checked first, is refused before a value is read.
const char* const kValueOptions[] = {"--database", "--password", "--read-only", "--host", "--allow-host", "--port",
                                     "--max-request", "--max-answer", "--timeout", "--max-seconds", "--workers",
                                     "--max-connections"};

// A number of bytes, with an optional K, M or G after it.
bool ParseBytes(const QString& text, std::uint64_t& bytes) {
    // Digits and an optional unit of either case, after trimming: "256M", "64k" and " 10 " pass; a
    // fraction or a sign does not.
    static const QRegularExpression form(QStringLiteral("^(\\d+)([KMG]?)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) return false;
    bool ok = false;
    bytes = m.captured(1).toULongLong(&ok);
    const QString unit = m.captured(2).toUpper();
    const int shift = unit == QLatin1String("K") ? 10 : unit == QLatin1String("M") ? 20 : unit == QLatin1String("G") ? 30 : 0;
    // The number is bounded before the shift, so the result is at most 2^40 and cannot overflow:
    // "1024G" passes as 2^40, "1025G" fails. A number too long for toULongLong leaves ok false.
    if (!ok || bytes > (std::uint64_t(1) << 40) >> shift) return false;
    bytes <<= shift;
    return true;
}

// Both bounds are inclusive; text that is no integer fails.
bool ParseCount(const QString& text, int low, int high, int& value) {
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    // Every request has objects of its own; the program's shared context is never made here.
    ForbidAppContext();
    QCoreApplication app(argc, argv);
    DataServerOptions options;
    const QStringList args = app.arguments().mid(1);
    // A database name goes into URLs and the log: plain characters only.
    static const QRegularExpression databaseName(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    // Arguments are read in order, so --help or --version ends the program at once, even after
    // arguments that would be refused later.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) return usage();
        // 0 when printed, 1 when printf fails.
        if (arg == QLatin1String("--version")) return std::printf("kelvora-dataserver %s\n", KELVORA_VERSION) < 0;
        if (arg == QLatin1String("--insecure")) {
            options.insecure = true;
            continue;
        }
        if (arg == QLatin1String("--log-statements")) {
            options.logStatements = true;
            continue;
        }
        // An argument starting with '-' is reported as an unknown option, anything else as an
        // unexpected argument: "-x" and "foo" get different messages.
        if (std::none_of(std::begin(kValueOptions), std::end(kValueOptions), [&](const char* o) { return arg == QLatin1String(o); }))
            return refuse((arg.startsWith(QLatin1Char('-')) ? QStringLiteral("unknown option ") : QStringLiteral("unexpected argument ")) + arg);
        if (i + 1 >= args.size()) return refuse(arg + QStringLiteral(" needs a value"));
        const QString value = args[++i];
        // eq is -1 without '=', and QString::left with a negative count returns the whole string,
        // so name is then the whole value; the eq <= 0 tests below refuse that and an empty NAME
        // alike.
        const qsizetype eq = value.indexOf(QLatin1Char('='));
        const QString name = value.left(eq);
        bool ok = true;
        if (arg == QLatin1String("--database")) {
            if (eq <= 0 || !databaseName.match(name).hasMatch())
                return fail(QStringLiteral("a database is given as NAME=FILE, NAME of letters, digits, '_', '-' and '.': ") + value);
            // The file must exist as a regular file; its absolute path is kept, and a NAME given
            // twice keeps the later file.
            if (!QFileInfo(value.mid(eq + 1)).isFile()) return fail(QStringLiteral("no such database file: ") + value);
            options.databases[name] = QFileInfo(value.mid(eq + 1)).absoluteFilePath();
        } else if (arg == QLatin1String("--password")) {
            // From a file: a password on the command line would show in the process list.
            QFile file(value.mid(eq + 1));
            // With no '=' or an empty NAME the || stops before the file is opened.
            if (eq <= 0 || !file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read the password file of: ") + name);
            // Only the first line counts, with its CR and LF removed; any further lines are
            // ignored.
            const QByteArray password = file.readLine().replace('\r', QByteArray()).replace('\n', QByteArray());
            if (password.isEmpty()) return fail(QStringLiteral("the password file of %1 is empty").arg(name));
            options.passwords[name] = password.toStdString();
        } else if (arg == QLatin1String("--read-only")) {
            // Checked against the databases only after all arguments, so --read-only may come
            // before its --database.
            options.readOnly.insert(value);
        } else if (arg == QLatin1String("--host")) {
            options.host = value;
        } else if (arg == QLatin1String("--allow-host")) {
            // The name is kept as given and parsed again by HostAllowed for each request; here
            // only whether it parses at all is checked.
            ok = dataserver::HostName(value.toStdString()).has_value();
            options.allowedHosts.push_back(value.toStdString());
        } else if (arg == QLatin1String("--port")) {
            ok = ParseCount(value, 0, 65535, options.port);
        } else if (arg == QLatin1String("--max-request")) {
            std::uint64_t bytes = 0;
            // From 1 KiB to 1 GiB.
            ok = ParseBytes(value, bytes) && bytes >= 1024 && bytes <= (std::uint64_t(1) << 30);
            // Stored even when the value is refused; the check below then ends the program before
            // it is used.
            options.maxRequestBytes = std::size_t(bytes);
        } else if (arg == QLatin1String("--max-answer")) {
            // Under 4 GB: a recordset's length travels in 32 bits.
            ok = ParseBytes(value, options.maxAnswerBytes) && options.maxAnswerBytes >= 1024 &&
                 options.maxAnswerBytes < (std::uint64_t(4) << 30) - 2;
        } else if (arg == QLatin1String("--timeout")) {
            // From 1 second to an hour.
            ok = ParseCount(value, 1, 3600, options.timeoutSeconds);
        } else if (arg == QLatin1String("--max-seconds")) {
            // From 1 second to a day.
            ok = ParseCount(value, 1, 24 * 3600, options.maxSeconds);
        } else if (arg == QLatin1String("--workers")) {
            // From 1 to 256 workers.
            ok = ParseCount(value, 1, 256, options.workers);
        } else if (arg == QLatin1String("--max-connections")) {
            // Below what the HTTP library can wait on in one call.
            ok = ParseCount(value, 1, 512, options.maxConnections);
        }
        // Any value a branch above refuses gives this one message and status 2.
        if (!ok) return fail(QStringLiteral("%1 does not take %2").arg(arg, value));
    }
    // The checks across options wait until every argument is read, so options may come in any
    // order.
    if (options.databases.empty()) return refuse(QStringLiteral("no database to serve: give --database NAME=FILE"));
    // Each name given to --password or --read-only must be a database given with --database.
    for (const auto& [name, file] : options.passwords)
        if (!options.databases.count(name)) return fail(QStringLiteral("--password names no database given with --database: ") + name);
    for (const QString& name : options.readOnly)
        if (!options.databases.count(name)) return fail(QStringLiteral("--read-only names no database given with --database: ") + name);
    // Off this machine, a database without a password is anyone's.
    if (!dataserver::IsLoopbackAddress(options.host.toStdString())) {
        // Each such database either stops the start with status 2 or, with --insecure, gets one
        // warning line.
        for (const auto& [name, file] : options.databases) {
            if (options.passwords.count(name)) continue;
            if (!options.insecure)
                return fail(QStringLiteral("database %1 has no password and %2 is reached from other machines: give it "
                                           "--password %1=FILE, or start with --insecure to serve it to anyone")
                                .arg(name, options.host));
            std::fprintf(stderr, "kelvora-dataserver: warning: database %s is served without a password on %s\n",
                         qPrintable(name), qPrintable(options.host));
        }
    }

    // Stopped by a signal on a thread of its own: every request ends, and the temporary answer
    // files with it.
    sigset_t stopSignals;
    // Blocked in this thread before the server and the stopper thread are made, so threads made
    // later start with the same mask and a SIGINT or SIGTERM stays pending until sigwait takes it,
    // instead of ending the process.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    dataserver::FrontOptions front;
    front.workers = options.workers;
    front.maxConnections = options.maxConnections;
    front.maxRequestBytes = options.maxRequestBytes;
    front.requestSeconds = options.timeoutSeconds;
    front.allowedHosts = options.allowedHosts;
    // A --host that is not loopback and parses as a host name is taken as a Host header too,
    // besides any --allow-host names.
    if (!dataserver::IsLoopbackAddress(options.host.toStdString()) && dataserver::HostName(options.host.toStdString()))
        front.allowedHosts.push_back(options.host.toStdString());
    dataserver::Front server(front);
    // Both handler sets registered below share this one state through the shared_ptr.
    const auto state = std::make_shared<DataServerState>(options);
    RegisterWebScript(server, state);
    RegisterBatch(server, state);

    const std::string host = options.host.toStdString();
    int port = options.port;
    // Port 0: bind_to_any_port gives the port it took, or a negative value when it fails; a
    // failing bind_to_port is turned into -1, so both cases meet in the one check below.
    if (port == 0) {
        port = server.bind_to_any_port(host.c_str());
    } else if (!server.bind_to_port(host.c_str(), port)) {
        port = -1;
    }
    if (port < 0) {
        // The port in the message is the one asked for: 0 when any free one was.
        std::fprintf(stderr, "kelvora-dataserver: cannot listen on %s:%d\n", host.c_str(), options.port);
        return 1;
    }
    std::atomic<bool> ended{false};
    // stopSignals is copied into the thread; sigwait returns with the first SIGINT or SIGTERM
    // sent.
    std::thread stopper([&server, &ended, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // Before the listening has begun there is nothing to stop yet: asked until it ends.
        while (!ended) {
            // stop() is repeated every 50 ms until listen_after_bind has returned and ended is
            // set.
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // Printed only after binding, so with --port 0 it shows the port taken; flushed, since stdout
    // may be a pipe whose reader waits for this line.
    std::printf("kelvora-dataserver listening on %s:%d\n", host.c_str(), port);
    std::fflush(stdout);
    // Blocks here until the server is stopped or its listening fails.
    const bool served = server.listen_after_bind();
    ended = true;
    // Lets a signal thread still waiting go.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    // 0 after a stop, 1 when listen_after_bind reports a failure.
    return served ? 0 : 1;
}
