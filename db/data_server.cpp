#include "db/data_server.h"
#include "db/app_container.h"
#include "db/current_connection.h"
#include "db/query.h"
#include "db/remote_http.h"
#include "db/rst_file.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/text_helpers.h"
#include <QUrl>
#include <httplib.h>

namespace {
const QString kSource = QStringLiteral("DataServer");
// A result larger than this is refused rather than exhausting memory.
constexpr std::size_t kMaxAnswerBytes = std::size_t(1) << 30;
constexpr int kConnectSeconds = 10;
// Long statements and large results take their time.
constexpr int kReadSeconds = 600;

[[noreturn]] void Raise(const QString& description) {
    throw RaisedError(int(db::Error::Generic), kSource, description);
}

QString httpErrorText(httplib::Error error) {
    switch (error) {
    case httplib::Error::Connection: return QStringLiteral("connection refused");
    case httplib::Error::ConnectionTimeout: return QStringLiteral("connection timed out");
    case httplib::Error::Read: return QStringLiteral("the answer could not be read");
    case httplib::Error::Write: return QStringLiteral("the request could not be sent");
    case httplib::Error::Canceled: return QStringLiteral("the answer is too large");
    default: return QString::fromStdString(httplib::to_string(error));
    }
}

bool startsWithWord(const QString& text, const char* word) {
    return text.trimmed().startsWith(QLatin1String(word), Qt::CaseInsensitive);
}
}  // namespace

DataServer::DataServer(const QString& host) {
    QString text = host.trimmed();
    if (text.isEmpty() || text.contains(QLatin1String("(local server)"), Qt::CaseInsensitive)) {
        host_ = QStringLiteral("127.0.0.1");
        return;
    }
    if (!text.contains(QLatin1String("://"))) text = QStringLiteral("http://") + text;
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty() || url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        Raise(QStringLiteral("Not a data server address: ") + host);
    host_ = url.host();
    port_ = url.port(kDefaultDataServerPort);
}

QByteArray DataServer::post(const char* path, const QByteArray& body) {
    httplib::Client client(host_.toStdString(), port_);
    client.set_connection_timeout(kConnectSeconds, 0);
    client.set_read_timeout(kReadSeconds, 0);
    client.set_write_timeout(kReadSeconds, 0);
    httplib::Request request;
    request.method = "POST";
    request.path = path;
    request.body.assign(body.constData(), std::size_t(body.size()));
    request.set_header("Content-Type", dataserver::kContentType);
    request.set_header("X-Kelvora-Client", "1");
    QByteArray answer;
    request.content_receiver = [&answer](const char* data, std::size_t length, uint64_t, uint64_t) {
        if (std::size_t(answer.size()) + length > kMaxAnswerBytes) return false;
        answer.append(data, qsizetype(length));
        return true;
    };
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    const QString where = host_ + QLatin1Char(':') + QString::number(port_);
    if (!client.send(request, response, error))
        Raise(QStringLiteral("Data server ") + where + QStringLiteral(": ") + httpErrorText(error));
    if (response.status != 200) {
        // Only a short plain-text reason is worth showing.
        QString reason = QString::fromUtf8(answer.left(200)).trimmed();
        if (response.status == 413) reason = QStringLiteral("the request is larger than the server takes");
        Raise(QStringLiteral("Data server ") + where + QStringLiteral(" refused the request (HTTP ") +
              QString::number(response.status) + QLatin1Char(')') + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    }
    return answer;
}

QString DataServer::ConnectionSetting(const QString& name, const QString& value) {
    const std::optional<dataserver::SettingAnswer> answer =
        dataserver::DecodeSettingAnswer(post(dataserver::kSettingPath, dataserver::Encode(dataserver::SettingRequest{name, value})));
    if (!answer) Raise(QStringLiteral("The data server's answer could not be read"));
    if (!answer->description.isEmpty()) Raise(answer->description);
    return answer->value;
}

dataserver::BatchAnswer DataServer::run(const QString& connectString, const std::vector<dataserver::Command>& commands) {
    const std::optional<dataserver::BatchAnswer> answer = dataserver::DecodeBatchAnswer(
        post(dataserver::kBatchPath, dataserver::Encode(dataserver::BatchRequest{connectString, commands})));
    if (!answer) Raise(QStringLiteral("The data server's answer could not be read"));
    if (answer->description.isEmpty() && answer->recordsets.size() != commands.size())
        Raise(QStringLiteral("The data server answered a different number of results"));
    return *answer;
}

std::shared_ptr<db::Recordset> DataServer::GetRecordset(QString& description, const QString& statement,
                                                        const QString& connectString) {
    const dataserver::BatchAnswer answer =
        run(connectString, {dataserver::Command{QStringLiteral("Cmd_0"), statement}});
    description = answer.description;
    if (!description.isEmpty()) return nullptr;
    QString error;
    std::unique_ptr<db::Recordset> rs = db::ReadRecordset(answer.recordsets.front(), &error);
    if (!rs) description = error;
    return std::shared_ptr<db::Recordset>(std::move(rs));
}

void DataBatch::AddCommand(const QString& statement, const QString& options) {
    static const QString prefix = QStringLiteral("Name=");
    dataserver::Command command;
    command.text = statement;
    if (options.startsWith(prefix, Qt::CaseInsensitive)) command.name = options.mid(prefix.size()).trimmed();
    commands_.push_back(std::move(command));
}

void DataBatch::Execute(AppContainer& container) { container.ExecuteBatch(*this); }

std::shared_ptr<db::Recordset> DataBatch::Recordset(const QString& name) const {
    if (recordsets_.size() != commands_.size()) return nullptr;
    for (std::size_t i = 0; i < commands_.size(); ++i)
        if (commands_[i].name.compare(name, Qt::CaseInsensitive) == 0) return recordsets_[i];
    static const QString prefix = QStringLiteral("Cmd_");
    if (!name.startsWith(prefix, Qt::CaseInsensitive)) return nullptr;
    bool ok = false;
    const int index = name.mid(prefix.size()).toInt(&ok);
    if (!ok || index < 0 || std::size_t(index) >= commands_.size() || !commands_[std::size_t(index)].name.isEmpty())
        return nullptr;
    return recordsets_[std::size_t(index)];
}

RemoteBatchPlan BuildRemoteBatch(const QString& text, bool serverOutputOn) {
    RemoteBatchPlan plan;
    DataBatch& batch = plan.batch;
    if (serverOutputOn) batch.AddCommand(ServerOutputEnableBlock());
    const QStringList lines = text.split(kCrLf);
    int named = 0;
    int resultIndex = 0;
    QString command;
    const auto flush = [&] {
        QString statement = command;
        command.clear();
        if (statement.trimmed().isEmpty()) return;
        if (!startsWithWord(statement, "Begin") && !startsWithWord(statement, "Create")) {
            while (!statement.isEmpty() && (statement.endsWith(QLatin1Char(';')) || statement.endsWith(QLatin1Char('\r')) ||
                                            statement.endsWith(QLatin1Char('\n'))))
                statement.chop(1);
        }
        batch.AddCommand(statement, QStringLiteral("Name=Cmd_") + QString::number(named));
        if (startsWithWord(statement, "Select")) resultIndex = named;
        ++named;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().compare(QLatin1String("DO AFTER:"), Qt::CaseInsensitive) == 0) {
            flush();
            continue;
        }
        command += lines[i] + (i + 1 == lines.size() ? QStringLiteral("\n") : kCrLf);
    }
    flush();
    if (serverOutputOn) {
        batch.AddCommand(ServerOutputDrainBlock());
        batch.AddCommand(QString::fromLatin1(kServerOutputQuery));
        resultIndex = batch.LastCommandIndex();
    }
    plan.resultName = QStringLiteral("Cmd_") + QString::number(resultIndex);
    return plan;
}

std::shared_ptr<db::Recordset> DataServerBatches::run(const QString& text) {
    const ConnectionRecord& cc = CurrentConnection();
    if (cc.httpMode) return HttpQuery(cc.httpUrl, text);
    if (!cc.dataServer) RaiseNotConnected();
    RemoteBatchPlan plan = BuildRemoteBatch(text, serverOutputOn && serverOutputOn());
    AppContainer* container = App().container;
    if (!container) Raise(QStringLiteral("The application container is missing"));
    if (!container->TolmaK) container->TolmaK = std::make_shared<DataServerHolder>();
    container->TolmaK->DataServer = cc.dataServer;
    container->ConnectString = cc.remoteConnectString;
    plan.batch.Execute(*container);
    return plan.batch.Recordset(plan.resultName);
}

QString DataServerBatches::send(const QString& statement, const QString& connectString) {
    const ConnectionRecord& cc = CurrentConnection();
    if (!cc.dataServer) RaiseNotConnected();
    QString description;
    cc.dataServer->GetRecordset(description, statement, connectString);
    return description;
}
