#include "db/data_server.h"
#include "db/app_container.h"
#include "db/current_connection.h"
#include "db/query.h"
#include "db/remote_call.h"
#include "db/remote_http.h"
#include "db/rst_file.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/text_helpers.h"
#include <QUrl>

namespace {
const QString kSource = QStringLiteral("DataServer");
// A result larger than this is refused rather than exhausting memory.
constexpr qsizetype kMaxAnswerBytes = qsizetype(1) << 30;

[[noreturn]] void Raise(const QString& description, int number = int(db::Error::Generic)) {
    throw RaisedError(number, kSource, description);
}
// The socket error number of a server that broke off its answer.
constexpr int kConnectionReset = 10054;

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
    const QString where = host_ + QLatin1Char(':') + QString::number(port_);
    QByteArray request = QByteArrayLiteral("POST ") + path + QByteArrayLiteral(" HTTP/1.1\r\nHost: ") + where.toUtf8() +
                         QByteArrayLiteral("\r\nContent-Type: ") + dataserver::kContentType +
                         QByteArrayLiteral("\r\nContent-Length: ") + QByteArray::number(body.size()) +
                         // The batch route serves only the program: the header says it is us.
                         QByteArrayLiteral("\r\nX-Kelvora-Client: 1\r\nConnection: close\r\n\r\n");
    request += body;
    const RemoteTimeouts timeouts = ReadRemoteTimeouts();
    QByteArray answer;
    int status = 0;
    QString reason;
    bool tooLarge = false;
    RunRemoteCall(QStringLiteral("Waiting for the data server at ") + where + QStringLiteral(" to answer."),
                  [&](const CallCancel& cancel) {
                      HttpFraming framing;
                      QByteArray head;
                      HttpTransfer(host_, quint16(port_), request, timeouts, cancel, [&](QByteArrayView piece) {
                          framing.add(piece, &head, &answer);
                          tooLarge = answer.size() > kMaxAnswerBytes;
                          return !framing.complete() && !tooLarge;
                      });
                      framing.finish(&answer);
                      if (tooLarge) Raise(QStringLiteral("The data server's answer is too large"));
                      if (framing.malformed() || !framing.headDone())
                          Raise(QStringLiteral("The answer of the data server at %1 is not HTTP").arg(where));
                      if (framing.shortOfItsLength())
                          Raise(QStringLiteral("The data server at %1 closed the connection before its whole answer came")
                                    .arg(where),
                                kConnectionReset);
                      status = framing.status();
                      reason = framing.reason();
                  });
    if (status < 200 || status > 299) {
        const QString text = QString::fromUtf8(answer.left(4000));
        RaiseHttpStatus(status, text.trimmed().isEmpty() ? reason : text, kSource);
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
    if (cc.httpMode) return HttpQuery(WebScriptTarget{cc.httpUrl, cc.httpUser, cc.httpPassword}, text);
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
