#pragma once
// The remote data-server objects: the data server of a connection (kelvora-dataserver reached
// over HTTP), the holder the application container keeps it in, the batch of commands run
// through the container, and the remote batch of a text built from them.
#include "db/data_server_protocol.h"
#include "db/recordset.h"
#include "db/session_settings.h"
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class AppContainer;

// The port a data server listens on when the server text names none.
inline constexpr int kDefaultDataServerPort = 8080;

// The data server of one connection. Calls raise RaisedError when the server cannot be
// reached or refuses the request; a failure of the statements themselves comes back as a
// description.
class DataServer {
public:
    // host: "http://host[:port]", "host[:port]", or empty / "(local server)" for this machine.
    explicit DataServer(const QString& host);
    QString host() const { return host_; }
    int port() const { return port_; }

    // A setting of the server's engine, as ("DBENGINE", "x:" + database + ";z").
    QString ConnectionSetting(const QString& name, const QString& value);
    // The statement run as the connect string's user; a non-empty description means failure.
    std::shared_ptr<db::Recordset> GetRecordset(QString& description, const QString& statement,
                                                const QString& connectString);
    // The commands in order, in one unit of work; the recordsets by command index.
    dataserver::BatchAnswer run(const QString& connectString, const std::vector<dataserver::Command>& commands);

private:
    QByteArray post(const char* path, const QByteArray& body);
    QString host_;
    int port_ = kDefaultDataServerPort;
};

// What the container's TolmaK holds.
class DataServerHolder {
public:
    std::shared_ptr<::DataServer> DataServer;
};

// One batch: commands added in order, run through the container, one recordset per command.
class DataBatch {
public:
    // options "Name=" + name names the command; empty options leave it unnamed.
    void AddCommand(const QString& statement, const QString& options = QString());
    // -1 when there is none.
    int LastCommandIndex() const { return int(commands_.size()) - 1; }
    // Raises the server's description when the batch fails.
    void Execute(AppContainer& container);
    // The recordset of a named command; an unnamed command answers to "Cmd_" + its index.
    // Nothing before Execute or for an unknown name.
    std::shared_ptr<db::Recordset> Recordset(const QString& name) const;
    const std::vector<dataserver::Command>& commands() const { return commands_; }
    void setRecordsets(std::vector<std::shared_ptr<db::Recordset>> recordsets) { recordsets_ = std::move(recordsets); }

private:
    std::vector<dataserver::Command> commands_;
    std::vector<std::shared_ptr<db::Recordset>> recordsets_;
};

// The commands of a remote batch of a text: the text's parts up to each "DO AFTER:" line as
// named commands, with the server-output commands around them when asked.
struct RemoteBatchPlan {
    DataBatch batch;
    QString resultName;  // the command whose recordset is the result
};
RemoteBatchPlan BuildRemoteBatch(const QString& text, bool serverOutputOn);

// The remote batches of the current connection (see RemoteBatches).
class DataServerBatches : public RemoteBatches {
public:
    // The "Enable DBMS_Output" switch of the SQL windows; off when unset.
    std::function<bool()> serverOutputOn;
    std::shared_ptr<db::Recordset> run(const QString& text) override;
    QString send(const QString& statement, const QString& connectString) override;
};
