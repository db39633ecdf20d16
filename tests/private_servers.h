#pragma once
// Private database servers for a test or benchmark run: each starts from an empty data folder
// of its own under /tmp, listens on a free loopback port (and a socket in that folder), holds
// a login with a password and an empty database, and is stopped and removed when the object
// goes. System clusters and services are never touched. PostgreSQL refuses to run as root:
// there its programs run as the packages' own "postgres" user.
#include <QString>
#include <QStringList>
#include <memory>

namespace testservers {

enum class Engine { Postgres, MariaDb };

class PrivateServer {
public:
    // Nothing, with *error saying why, when the server cannot be made or started.
    static std::unique_ptr<PrivateServer> Start(Engine engine, QString* error);
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    Engine engine() const { return engine_; }
    QString name() const { return engine_ == Engine::Postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("MariaDB"); }
    // The unixODBC driver name setup.sh registers.
    QString driver() const;
    int port() const { return port_; }
    QString database() const { return QStringLiteral("kelvora_test"); }
    QString user() const { return QStringLiteral("kelvora"); }
    QString password() const { return QStringLiteral("Kv-test 9"); }
    // A connection string without the login: "DRIVER={...};Server=127.0.0.1;Port=...;Database=...;"
    QString connectionString() const;

    // The server's own log; PostgreSQL writes there every statement that failed.
    QString serverLog() const { return log(QStringLiteral("server.log")); }

    // Runs sql with the engine's own command-line client, rows to outputPath; false with the
    // client's messages in *error.
    bool runClient(const QString& sql, const QString& outputPath, QString* error = nullptr) const;

private:
    explicit PrivateServer(Engine engine) : engine_(engine) {}
    bool startPostgres(QString* error);
    bool startMariaDb(QString* error);
    void stop();
    QStringList clientArguments(const QString& sql) const;
    QString log(const QString& name) const;

    Engine engine_;
    QString dir_;         // the folder holding data, socket and logs
    QString binDir_;      // PostgreSQL's programs
    int port_ = 0;
    long long pid_ = 0;   // mariadbd, a child of this process
    bool started_ = false;
};

// Runs a program and waits for it; stdout to outputPath (or the log), stderr to the log.
// The exit code, or -1 when it could not be run.
int RunProgram(const QStringList& argv, const QString& outputPath, const QString& logPath,
               const QStringList& extraEnvironment = {});

}  // namespace testservers
