/*
 * Starts a throwaway PostgreSQL or MariaDB server in a fresh /tmp folder and runs programs against
 * it. Start makes the folder with mkdtemp, then startPostgres or startMariaDb builds a data
 * directory, picks a loopback port, starts the server (up to three ports) and creates the test
 * database and login. Every outside program goes through spawn, and through RunProgram when it
 * must be waited for; their output is appended to log files in the folder, and the tail of those
 * logs becomes the error text. The folder, port, started_ and pid_ are shared state: stop() relies
 * on started_ for PostgreSQL and on pid_ for MariaDB, and the destructor calls it before deleting
 * the folder.
 */
#include "tests/private_servers.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The process environment, copied into every child so that extraEnvironment only adds to it.
extern char** environ;

namespace testservers {

namespace {

// Serves both as pg_ctl's -t wait in seconds and as how long startMariaDb polls the socket before
// giving up.
constexpr auto kStartTimeout = std::chrono::seconds(90);

// The effective uid decides whether PostgreSQL's programs are wrapped in runuser and whether
// mariadbd gets --user=root.
bool isRoot() { return geteuid() == 0; }

// A loopback port nobody listens on now.
int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t length = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// Used as mariadbd's readiness test: true only once a connect on the Unix socket succeeds.
bool socketAnswers(const QString& path) {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // Uses >= so the zero left by a{} after the copied bytes still ends the path; a path too long
    // for sun_path gives false instead of being cut short.
    if (size_t(p.size()) >= sizeof a.sun_path) {
        close(s);
        return false;
    }
    std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// Picks the highest numeric folder name that holds an initdb; for folders "15" and "16" that both
// have it, the result is ".../16/bin". Names that are not numbers count as 0. Empty when none
// qualifies.
QString newestPostgresBin() {
    const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QString best;
    int bestVersion = -1;
    for (const QString& v : versions) {
        const int n = v.toInt();
        if (n > bestVersion && QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(v))) {
            bestVersion = n;
            best = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
        }
    }
    return best;
}

// The last `lines` lines of a file, or an empty string when it cannot be opened. A trailing
// newline makes an empty last element: a 20-line file ending in '\n' splits into 21 items, and the
// last 15 of them include that empty one.
QString tail(const QString& path, int lines = 15) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QStringList all = QString::fromUtf8(f.readAll()).split(u'\n');
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(u'\n');
}

// The QByteArrays in args and env own the bytes that argp and envp point into, so they must stay
// alive until posix_spawn returns. posix_spawn does not search PATH, so argv[0] must be a full
// path. The child is not waited for; the result is its pid, or -1.
pid_t spawn(const QStringList& argv, const QString& outputPath, const QString& logPath, const QStringList& extraEnvironment) {
    std::vector<QByteArray> args, env;
    for (const QString& a : argv) args.push_back(a.toUtf8());
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const QString& e : extraEnvironment) env.push_back(e.toUtf8());
    std::vector<char*> argp, envp;
    for (QByteArray& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (QByteArray& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With no outputPath, stdout goes to the log as well; O_APPEND lets several programs add to
    // the same log in turn.
    const QByteArray out = QFile::encodeName(outputPath.isEmpty() ? logPath : outputPath);
    const QByteArray err = QFile::encodeName(logPath);
    // Gives the child an empty stdin, so a program that asks for input reads end-of-file instead
    // of hanging the test.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

}  // namespace

// Waits for the child, retrying waitpid after a signal interrupts it. A child killed by a signal
// gives -1, the same as one that could not be started.
int RunProgram(const QStringList& argv, const QString& outputPath, const QString& logPath, const QStringList& extraEnvironment) {
    const pid_t pid = spawn(argv, outputPath, logPath, extraEnvironment);
    if (pid <= 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::unique_ptr<PrivateServer> PrivateServer::Start(Engine engine, QString* error) {
    std::unique_ptr<PrivateServer> server(new PrivateServer(engine));
    // mkdtemp rewrites the XXXXXX in place, so afterwards pattern holds the folder's real name.
    QByteArray pattern = QByteArrayLiteral("/tmp/kelvora-") + (engine == Engine::Postgres ? "pg" : "maria") + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        *error = QStringLiteral("No temporary folder could be made: ") + QString::fromLocal8Bit(strerror(errno));
        return nullptr;
    }
    // Set before anything is started, so that when Start returns null, destroying `server` removes
    // the folder.
    server->dir_ = QFile::decodeName(pattern);
    const bool ok = engine == Engine::Postgres ? server->startPostgres(error) : server->startMariaDb(error);
    if (!ok) {
        *error = server->name() + QStringLiteral(" test server: ") + *error;
        return nullptr;  // the destructor stops what did start and removes the folder
    }
    return server;
}

// dir_ stays empty when mkdtemp failed, and then nothing is removed.
PrivateServer::~PrivateServer() {
    stop();
    if (!dir_.isEmpty()) QDir(dir_).removeRecursively();
}

QString PrivateServer::log(const QString& name) const { return dir_ + u'/' + name; }

QString PrivateServer::driver() const {
    return engine_ == Engine::Postgres ? QStringLiteral("PostgreSQL Unicode") : QStringLiteral("MariaDB Unicode");
}

QString PrivateServer::connectionString() const {
    return QStringLiteral("DRIVER={%1};Server=127.0.0.1;Port=%2;Database=%3;").arg(driver()).arg(port_).arg(database());
}

// Runs initdb, then pg_ctl start (up to three ports), then psql to create the database. Each step
// logs to setup.log and turns a failure into the error text.
bool PrivateServer::startPostgres(QString* error) {
    binDir_ = newestPostgresBin();
    if (binDir_.isEmpty()) {
        *error = QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql (scripts/setup.sh installs them)");
        return false;
    }
    // initdb and postgres refuse root; the folder must then belong to the packages' user.
    QStringList asUser;
    if (isRoot()) {
        const passwd* pw = getpwnam("postgres");
        if (!pw) {
            *error = QStringLiteral("running as root, but there is no \"postgres\" user to run the server as");
            return false;
        }
        // initdb running as the postgres user must be able to create data/ inside this folder,
        // which root made.
        if (chown(QFile::encodeName(dir_).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            *error = QStringLiteral("the folder could not be given to the postgres user");
            return false;
        }
        // This prefix goes before initdb and pg_ctl only; psql is a client that connects over TCP,
        // so it runs as this process's own user.
        asUser = {QStringLiteral("/usr/sbin/runuser"), QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")};
    }
    // Lets initdb read the superuser's password from a file instead of taking it on the command
    // line.
    const QString passwordFile = dir_ + QStringLiteral("/password");
    {
        QFile f(passwordFile);
        if (!f.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("the password file could not be written");
            return false;
        }
        f.write(password().toUtf8() + '\n');
    }
    // The file was created by this process, so as root it must be handed over for initdb, running
    // as postgres, to read it.
    if (isRoot()) {
        const passwd* pw = getpwnam("postgres");
        if (chown(QFile::encodeName(passwordFile).constData(), pw->pw_uid, pw->pw_gid) != 0) return false;
    }
    // The logs are written by this process (as root they are ours); the server's own log by it.
    const QString setupLog = log(QStringLiteral("setup.log"));
    // Creates a cluster whose superuser is user(), with scram-sha-256 logins, UTF8, the C locale
    // and no final sync to disk.
    const int init = RunProgram(asUser + QStringList{binDir_ + QStringLiteral("/initdb"), QStringLiteral("-D"), dir_ + QStringLiteral("/data"),
                                                     QStringLiteral("-U"), user(), QStringLiteral("--pwfile=") + passwordFile,
                                                     QStringLiteral("-A"), QStringLiteral("scram-sha-256"), QStringLiteral("-E"),
                                                     QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
                                QString(), setupLog);
    if (init != 0) {
        *error = QStringLiteral("initdb failed:\n") + tail(setupLog);
        return false;
    }
    // Each attempt takes a new free port; the loop stops as soon as one start succeeds.
    for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
        port_ = freePort();
        // -k puts the server's Unix socket in the private folder instead of the system's socket
        // directory. The three settings turn off durability to make the server faster.
        const QString options = QStringLiteral("-h 127.0.0.1 -p %1 -k %2 -c fsync=off -c synchronous_commit=off -c full_page_writes=off")
                                    .arg(port_)
                                    .arg(dir_);
        // With -w, pg_ctl waits up to kStartTimeout for the server to accept connections; a
        // nonzero exit counts as a failed start and the next port is tried.
        const int rc = RunProgram(asUser + QStringList{binDir_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), dir_ + QStringLiteral("/data"),
                                                       QStringLiteral("-l"), dir_ + QStringLiteral("/server.log"), QStringLiteral("-w"),
                                                       QStringLiteral("-t"), QString::number(kStartTimeout.count()), QStringLiteral("-o"),
                                                       options, QStringLiteral("start")},
                                  QString(), setupLog);
        started_ = rc == 0;
    }
    if (!started_) {
        *error = QStringLiteral("the server did not start:\n") + tail(setupLog) + u'\n' + tail(dir_ + QStringLiteral("/server.log"));
        return false;
    }
    // Connects over TCP to the built-in "postgres" database; PGPASSWORD supplies the password, and
    // -X skips any psqlrc.
    const int created = RunProgram({binDir_ + QStringLiteral("/psql"), QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"),
                                    QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_), QStringLiteral("-U"), user(),
                                    QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-c"),
                                    QStringLiteral("CREATE DATABASE ") + database()},
                                   QString(), setupLog, {QStringLiteral("PGPASSWORD=") + password()});
    if (created != 0) {
        *error = QStringLiteral("the test database could not be made:\n") + tail(setupLog);
        return false;
    }
    return true;
}

// mariadbd does not detach, so it is spawned without waiting and then polled for readiness on its
// socket.
bool PrivateServer::startMariaDb(QString* error) {
    const QString daemon = QStringLiteral("/usr/sbin/mariadbd");
    if (!QFileInfo::exists(daemon)) {
        *error = QStringLiteral("no %1 (scripts/setup.sh installs mariadb-server)").arg(daemon);
        return false;
    }
    // As root the server must be told to stay root; as anyone else it runs as that user.
    QStringList user;
    // The same list is appended to both mariadb-install-db and mariadbd, so as root both run as
    // root.
    if (isRoot()) user << QStringLiteral("--user=root");
    const QString data = dir_ + QStringLiteral("/data");
    const QString setupLog = log(QStringLiteral("setup.log"));
    // --no-defaults keeps the system's option files from applying, both here and in the later
    // mariadbd and client commands.
    const int init = RunProgram(QStringList{QStringLiteral("/usr/bin/mariadb-install-db"), QStringLiteral("--no-defaults"),
                                            QStringLiteral("--datadir=") + data, QStringLiteral("--auth-root-authentication-method=normal"),
                                            QStringLiteral("--skip-test-db")} + user,
                                QString(), setupLog);
    if (init != 0) {
        *error = QStringLiteral("mariadb-install-db failed:\n") + tail(setupLog);
        return false;
    }
    // Used for the readiness test and for root's setup login, which needs no password.
    const QString socketPath = dir_ + QStringLiteral("/mariadb.sock");
    for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
        port_ = freePort();
        const pid_t pid = spawn(QStringList{daemon, QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                                            QStringLiteral("--socket=") + socketPath, QStringLiteral("--port=%1").arg(port_),
                                            QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--pid-file=") + dir_ + QStringLiteral("/mariadb.pid"),
                                            QStringLiteral("--log-error=") + dir_ + QStringLiteral("/server.log"), QStringLiteral("--skip-log-bin"),
                                            QStringLiteral("--skip-name-resolve"), QStringLiteral("--innodb-flush-log-at-trx-commit=0"),
                                            QStringLiteral("--innodb-buffer-pool-size=128M"), QStringLiteral("--character-set-server=utf8mb4"),
                                            QStringLiteral("--collation-server=utf8mb4_general_ci")} +
                                    user,
                                QString(), setupLog, {});
        // A failed spawn ends the start at once, with no retry on another port.
        if (pid <= 0) {
            *error = QStringLiteral("mariadbd could not be run");
            return false;
        }
        // Recorded before waiting, so stop(), called by the destructor, still ends a server that
        // never became ready.
        pid_ = pid;
        const auto until = std::chrono::steady_clock::now() + kStartTimeout;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            // The child exited during startup; it has already been reaped, so pid_ is cleared to
            // keep stop() from signalling that pid.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid_ = 0;  // it gave up, most likely on the port: another try on another one
                break;
            }
            if (socketAnswers(socketPath)) {
                started_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The process is still alive when the time runs out: no further port is tried, and pid_ is
        // kept so stop() ends it.
        if (!started_ && pid_) break;  // still starting after the timeout
    }
    if (!started_) {
        *error = QStringLiteral("the server did not start:\n") + tail(dir_ + QStringLiteral("/server.log"));
        return false;
    }
    // The tests log in as a user with a password over TCP, as a user's connection would.
    QString sql = QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4;").arg(database());
    for (const char* host : {"127.0.0.1", "localhost"})
        sql += QStringLiteral("CREATE USER '%1'@'%2' IDENTIFIED BY '%3'; GRANT ALL ON %4.* TO '%1'@'%2';")
                   .arg(this->user(), QLatin1String(host), password(), database());
    // root connects over the private socket with no password to run all the CREATE and GRANT
    // statements in one call.
    const int created = RunProgram({QStringLiteral("/usr/bin/mariadb"), QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socketPath,
                                    QStringLiteral("-u"), QStringLiteral("root"), QStringLiteral("-e"), sql},
                                   QString(), setupLog);
    if (created != 0) {
        *error = QStringLiteral("the test database and user could not be made:\n") + tail(setupLog);
        return false;
    }
    return true;
}

// PostgreSQL is stopped through pg_ctl in immediate mode, and only after a successful start.
// mariadbd gets SIGTERM, is polled every 20 ms, and is killed after 30 s. The reset at the end
// means a second call does nothing.
void PrivateServer::stop() {
    if (engine_ == Engine::Postgres) {
        if (!started_) return;
        QStringList asUser;
        if (isRoot()) asUser = {QStringLiteral("/usr/sbin/runuser"), QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")};
        RunProgram(asUser + QStringList{binDir_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), dir_ + QStringLiteral("/data"),
                                        QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
                   QString(), log(QStringLiteral("setup.log")));
    } else if (pid_ > 0) {
        kill(pid_t(pid_), SIGTERM);
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // waitpid returns 0 while the child runs; its pid, or -1, ends the wait.
        while (waitpid(pid_t(pid_), &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid_t(pid_), SIGKILL);
                waitpid(pid_t(pid_), &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    started_ = false;
    pid_ = 0;
}

// psql runs with -A -t (unaligned, rows only) and ON_ERROR_STOP, so a failing statement gives a
// nonzero exit. mariadb runs with -B -N (tab-separated, no header) and takes its password on the
// command line, while psql takes it from PGPASSWORD.
QStringList PrivateServer::clientArguments(const QString& sql) const {
    if (engine_ == Engine::Postgres)
        return {binDir_ + QStringLiteral("/psql"), QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_), QStringLiteral("-U"), user(),
                QStringLiteral("-d"), database(), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), sql};
    return {QStringLiteral("/usr/bin/mariadb"), QStringLiteral("--no-defaults"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
            QStringLiteral("-P"), QString::number(port_), QStringLiteral("-u"), user(), QStringLiteral("-p") + password(),
            QStringLiteral("-B"), QStringLiteral("-N"), database(), QStringLiteral("-e"), sql};
}

// client.log is removed first so the error shows only this call's messages. PGPASSWORD is set for
// both engines, and *error is written only when a pointer is given.
bool PrivateServer::runClient(const QString& sql, const QString& outputPath, QString* error) const {
    const QString clientLog = log(QStringLiteral("client.log"));
    QFile::remove(clientLog);
    const int rc = RunProgram(clientArguments(sql), outputPath, clientLog, {QStringLiteral("PGPASSWORD=") + password()});
    if (rc != 0 && error) *error = name() + QStringLiteral(" client failed: ") + tail(clientLog);
    return rc == 0;
}

}  // namespace testservers
