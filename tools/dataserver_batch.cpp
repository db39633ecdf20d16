// The batch protocol of kelvora-dataserver.
//
// Two calls, each one HTTP POST whose body and answer are QDataStream messages (Qt 6.0 format,
// big-endian) of db/data_server_protocol.h, Content-Type application/x-kelvora-batch. Both
// need the X-Kelvora-Client header (only our program calls them): without it, HTTP 403.
//
//   POST /batch    request: tag "KVBQ", connect string, n, n x (name, text)
//                  answer:  tag "KVBA", description, m, m x recordset
//     The connect string is "(Direct)" USER [":" DATABASE] ";" PASSWORD. DATABASE (or USER when
//     there is no ":" part) names a database given with --database; nothing else is opened.
//     A database given a password file (--password NAME=FILE) takes only that password; one
//     without takes any. Wrong passwords make their address wait (LoginPause). The commands
//     run in order in one transaction that is committed when all succeed. Each command is one
//     statement; its result comes back in the saved result-set format (db/rst_file.h), one per
//     command in order (a statement without rows gives one without fields). On any failure
//     nothing is kept: the answer holds the description of the failure and no recordsets.
//     The whole batch runs at most --max-seconds, and its recordsets together take at most
//     --max-answer bytes; the answer is kept on disk while it is made when it is large.
//   POST /setting  request: tag "KVSQ", name, value      answer: tag "KVSA", description, value
//     "DBENGINE" answers "SQLITE": every database this server serves is a SQLite file (and an
//     unknown name is not told apart here: names are not probed without a password).
//
// A request over --max-request is refused with HTTP 413 before it is read; a body that is not
// a message of its kind gets HTTP 400. Either way the server goes on serving.
#include "tools/dataserver.h"
#include "db/data_server_protocol.h"
#include "db/query.h"
#include "db/recordset.h"
#include "db/rst_file.h"
#include "db/sqlite_connection.h"
#include "foundation/startup.h"
#include "tools/dataserver_answer.h"
#include "tools/dataserver_front.h"
#include <httplib.h>
#include <sqlite3.h>

namespace {
using namespace dataserver;

void answer(httplib::Response& res, const QByteArray& body) {
    res.status = 200;
    res.set_content(body.constData(), std::size_t(body.size()), kContentType);
}

void refuse(httplib::Response& res, int status, const char* reason, const char* outcome) {
    res.status = status;
    res.set_content(reason, "text/plain; charset=utf-8");
    if (dataserver::RequestContext* request = dataserver::CurrentRequest()) request->log.outcome = outcome;
}

QByteArray bodyOf(const httplib::Request& req) { return QByteArray(req.body.data(), qsizetype(req.body.size())); }

void note(const char* outcome) {
    if (dataserver::RequestContext* request = dataserver::CurrentRequest()) request->log.outcome = outcome;
}

// The name of the database the connect string may use; empty, with why, when it may not.
QString databaseFor(const QString& connectString, DataServerState& state, QString& refusal) {
    const DataServerOptions& options = state.options;
    ConnectParts parts;
    if (!SplitConnectString(connectString, parts)) {
        refusal = QStringLiteral("The connect string must read (Direct)user[:database];password");
        return {};
    }
    dataserver::RequestContext* request = dataserver::CurrentRequest();
    const std::string address = request ? request->clientAddress() : std::string();
    if (const int wait = state.logins.secondsToWait(address)) {
        refusal = QStringLiteral("Login refused: too many wrong passwords from this address; try again in %1 s").arg(wait);
        note("paused");
        return {};
    }
    const QString name = parts.database.isEmpty() ? parts.user : parts.database;
    if (request) request->log.database = name.toStdString();
    const auto db = options.databases.find(name);
    const auto password = options.passwords.find(name);
    // The same answer for an unknown database and a wrong password: names are not probed.
    if (db == options.databases.end() ||
        (password != options.passwords.end() && !dataserver::SamePassword(parts.password.toStdString(), password->second))) {
        state.logins.failed(address);
        refusal = QStringLiteral("Login refused: unknown database or wrong password");
        note("password");
        return {};
    }
    if (password != options.passwords.end()) state.logins.succeeded(address);
    return name;
}

QString failure(const DataServerState& state, const db::Connection& connection, int index) {
    return QStringLiteral("Cmd %1: ").arg(index) + StatementErrorText(state, connection);
}

// Runs the batch, its answer kept in spool as it grows (the answer's head first, then each
// recordset with its length). Nothing but the description of the failure when one fails.
QString runBatch(const BatchRequest& request, DataServerState& state, dataserver::AnswerSpool& spool) {
    QString refusal;
    const QString name = databaseFor(request.connectString, state, refusal);
    if (name.isEmpty()) return refusal;
    dataserver::RequestContext* context = dataserver::CurrentRequest();
    if (context && state.options.logStatements) {
        for (const Command& c : request.commands) context->log.statement += c.text.toStdString() + "; ";
    }
    const std::unique_ptr<db::SqliteConnection> connection = ServedConnection(state, name);
    if (!connection->open(SqliteConnectionString(state.options.databases.at(name)), {}, {}))
        return QStringLiteral("The database could not be opened: ") + connection->errorText();
    if (!connection->beginTransaction()) return failure(state, *connection, 0);
    const auto overLimit = [&](std::size_t i) {
        note("too-large");
        return QStringLiteral("Cmd %1: the answer is larger than this server sends (%2 bytes, --max-answer)").arg(i).arg(spool.limit());
    };
    const auto failed = [&](std::size_t i) {
        if (const QString stopped = StoppedStatementText(state); !stopped.isEmpty()) return QStringLiteral("Cmd %1: ").arg(i) + stopped;
        const int code = connection->errors().empty() ? 0 : int(connection->errors().front().nativeCode);
        note(code == SQLITE_AUTH ? "refused" : (code & 0xff) == SQLITE_TOOBIG ? "too-large" : "failed");
        return failure(state, *connection, int(i));
    };
    QString description;
    long long rows = 0;
    spool.append(BatchAnswerHead(quint32(request.commands.size())).toStdString());
    for (std::size_t i = 0; i < request.commands.size() && description.isEmpty(); ++i) {
        const QString& text = request.commands[i].text;
        db::RecordsetOptions options = RecordsetOptionsFor(text, false);
        // The rows of one command may take what the answer has left.
        options.memoryLimit = std::max<qint64>(1, qint64(spool.limit() - spool.size()));
        const std::unique_ptr<db::Recordset> rs = connection->openRecordset(text, options);
        if (!rs) {
            description = failed(i);
            break;
        }
        if (rs->stopped()) {
            description = rs->stopped()->number == db::Error::MemoryLimit ? overLimit(i) : failed(i);
            break;
        }
        rows += rs->recordCount();
        const std::uint64_t lengthAt = spool.size();
        spool.append(RecordsetLength(0).toStdString());
        dataserver::SpoolDevice device(spool);
        QString error;
        if (!db::WriteRecordset(*rs, device, &error)) {
            description = spool.overLimit() ? overLimit(i) : QStringLiteral("Cmd %1: ").arg(i) + error;
            break;
        }
        const std::uint64_t length = spool.size() - lengthAt - 4;
        if (length >= 0xFFFFFFFEu) {
            description = overLimit(i);
            break;
        }
        spool.overwrite(lengthAt, RecordsetLength(quint32(length)).toStdString());
    }
    if (context) context->log.rows = rows;
    if (description.isEmpty() && !spool.failure().empty()) description = QString::fromStdString(spool.failure());
    if (description.isEmpty() && !connection->commit()) description = failed(request.commands.size());
    if (!description.isEmpty()) {
        connection->rollback();
        connection->close();
        return description;
    }
    connection->close();
    return {};
}

SettingAnswer setting(const SettingRequest& request) {
    SettingAnswer out;
    if (request.name.compare(QLatin1String("DBENGINE"), Qt::CaseInsensitive) != 0) {
        out.description = QStringLiteral("Unknown setting: ") + request.name;
        return out;
    }
    out.value = QStringLiteral("SQLITE");
    return out;
}

// Only our program calls these routes; a page in a browser cannot add this header.
bool fromOurClient(const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value(kClientHeader) == "1") return true;
    refuse(res, 403, "The batch protocol takes requests from Kelvora only (the X-Kelvora-Client header is missing)", "refused");
    return false;
}
}  // namespace

void RegisterBatch(httplib::Server& server, const std::shared_ptr<DataServerState>& state) {
    server.Post(kBatchPath, [state](const httplib::Request& req, httplib::Response& res) {
        if (!fromOurClient(req, res)) return;
        const std::optional<BatchRequest> request = DecodeBatchRequest(bodyOf(req));
        if (!request) return refuse(res, 400, "not a batch request", "bad");
        auto spool = std::make_shared<dataserver::AnswerSpool>(state->options.maxAnswerBytes);
        const QString description = runBatch(*request, *state, *spool);
        if (!description.isEmpty()) return answer(res, Encode(BatchAnswer{description, {}}));
        res.status = 200;
        dataserver::SendSpool(res, std::move(spool), kContentType);
    });
    server.Post(kSettingPath, [state](const httplib::Request& req, httplib::Response& res) {
        if (!fromOurClient(req, res)) return;
        const std::optional<SettingRequest> request = DecodeSettingRequest(bodyOf(req));
        if (!request) return refuse(res, 400, "not a setting request", "bad");
        answer(res, Encode(setting(*request)));
    });
}
