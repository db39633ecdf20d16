// The batch protocol of kelvora-dataserver.
//
// Two calls, each one HTTP POST whose body and answer are QDataStream messages (Qt 6.0 format,
// big-endian) of db/data_server_protocol.h, Content-Type application/x-kelvora-batch:
//
//   POST /batch    request: tag "KVBQ", connect string, n, n x (name, text)
//                  answer:  tag "KVBA", description, m, m x recordset
//     The connect string is "(Direct)" USER [":" DATABASE] ";" PASSWORD. DATABASE (or USER when
//     there is no ":" part) names a database given with --database; nothing else is opened.
//     A database given a password file (--password NAME=FILE) takes only that password; one
//     without takes any. The commands run in order in one transaction that is committed when
//     all succeed. Each command is one statement; its result comes back in the saved
//     result-set format (db/rst_file.h), one per command in order (a statement without rows
//     gives one without fields). On any failure nothing is kept: the answer holds the
//     description of the failure and no recordsets.
//   POST /setting  request: tag "KVSQ", name, value      answer: tag "KVSA", description, value
//     "DBENGINE" with "x:" DATABASE ";z" answers "SQLITE" for a database the server serves.
//
// A request over --max-request is refused with HTTP 413 before it is read; a body that is not
// a message of its kind gets HTTP 400. Either way the server goes on serving.
#include "tools/dataserver.h"
#include "db/connection.h"
#include "db/data_server_protocol.h"
#include "db/query.h"
#include "db/recordset.h"
#include "db/rst_file.h"
#include "foundation/startup.h"
#include <QBuffer>
#include <QCryptographicHash>
#include <httplib.h>
#include <sqlite3.h>

namespace {
using namespace dataserver;

void answer(httplib::Response& res, const QByteArray& body) {
    res.status = 200;
    res.set_content(body.constData(), std::size_t(body.size()), kContentType);
}

void refuse(httplib::Response& res, int status, const char* reason) {
    res.status = status;
    res.set_content(reason, "text/plain");
}

QByteArray bodyOf(const httplib::Request& req) { return QByteArray(req.body.data(), qsizetype(req.body.size())); }

// Compared by digest, so the time taken does not tell how much of a guess was right.
bool samePassword(const QString& given, const QString& expected) {
    const QByteArray a = QCryptographicHash::hash(given.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected.toUtf8(), QCryptographicHash::Sha256);
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The database file the connect string may use; empty, with why, when it may not.
QString databaseFor(const QString& connectString, const DataServerOptions& options, QString& refusal) {
    ConnectParts parts;
    if (!SplitConnectString(connectString, parts)) {
        refusal = QStringLiteral("The connect string must read (Direct)user[:database];password");
        return {};
    }
    const QString name = parts.database.isEmpty() ? parts.user : parts.database;
    const auto db = options.databases.find(name);
    const auto password = options.passwords.find(name);
    // The same answer for an unknown database and a wrong password: names are not probed.
    if (db == options.databases.end() ||
        (password != options.passwords.end() && !samePassword(parts.password, password->second))) {
        refusal = QStringLiteral("Login refused: unknown database or wrong password");
        return {};
    }
    return db->second;
}

// More than one statement in a command would run only its first: refused instead.
bool holdsOneStatement(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = utf8.indexOf(';'); i >= 0; i = utf8.indexOf(';', i + 1)) {
        if (!sqlite3_complete(utf8.left(i + 1).constData())) continue;
        for (qsizetype j = i + 1; j < utf8.size(); ++j)
            if (!QChar::isSpace(uchar(utf8[j])) && utf8[j] != ';') return false;
        return true;
    }
    return true;
}

QString failure(const db::Connection& connection, int index) {
    QString text = connection.errorText();
    if (text.isEmpty()) text = QStringLiteral("The command failed");
    return QStringLiteral("Cmd %1: ").arg(index) + text;
}

BatchAnswer runBatch(const BatchRequest& request, const DataServerOptions& options) {
    BatchAnswer out;
    const QString file = databaseFor(request.connectString, options, out.description);
    if (file.isEmpty()) return out;
    std::unique_ptr<db::Connection> connection = db::CreateSqliteConnection();
    if (!connection->open(SqliteConnectionString(file), {}, {})) {
        out.description = QStringLiteral("The database could not be opened: ") + connection->errorText();
        return out;
    }
    if (!connection->beginTransaction()) {
        out.description = failure(*connection, 0);
        return out;
    }
    std::vector<QByteArray> results;
    for (std::size_t i = 0; i < request.commands.size(); ++i) {
        const QString& text = request.commands[i].text;
        if (!holdsOneStatement(text)) {
            out.description = QStringLiteral("Cmd %1: a command holds one statement").arg(i);
            break;
        }
        std::unique_ptr<db::Recordset> rs = connection->openRecordset(text, RecordsetOptionsFor(text, false));
        if (!rs) {
            out.description = failure(*connection, int(i));
            break;
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QString error;
        if (!db::WriteRecordset(*rs, buffer, &error)) {
            out.description = QStringLiteral("Cmd %1: ").arg(i) + error;
            break;
        }
        results.push_back(buffer.data());
    }
    if (out.description.isEmpty() && !connection->commit()) out.description = failure(*connection, int(results.size()));
    if (!out.description.isEmpty()) {
        connection->rollback();
        connection->close();
        return out;
    }
    connection->close();
    out.recordsets = std::move(results);
    return out;
}

SettingAnswer setting(const SettingRequest& request, const DataServerOptions& options) {
    SettingAnswer out;
    if (request.name.compare(QLatin1String("DBENGINE"), Qt::CaseInsensitive) != 0) {
        out.description = QStringLiteral("Unknown setting: ") + request.name;
        return out;
    }
    // "x:" database ";z"
    QString name = request.value;
    if (name.startsWith(QLatin1String("x:"), Qt::CaseInsensitive)) name = name.mid(2);
    if (name.endsWith(QLatin1String(";z"), Qt::CaseInsensitive)) name.chop(2);
    if (!name.isEmpty() && options.databases.find(name) == options.databases.end()) {
        out.description = QStringLiteral("Unknown database");
        return out;
    }
    // Every database this server serves is a SQLite file.
    out.value = QStringLiteral("SQLITE");
    return out;
}
}  // namespace

void RegisterBatch(httplib::Server& server, const DataServerOptions& options) {
    server.Post(kBatchPath, [&options](const httplib::Request& req, httplib::Response& res) {
        const std::optional<BatchRequest> request = DecodeBatchRequest(bodyOf(req));
        if (!request) return refuse(res, 400, "not a batch request");
        answer(res, Encode(runBatch(*request, options)));
    });
    server.Post(kSettingPath, [&options](const httplib::Request& req, httplib::Response& res) {
        const std::optional<SettingRequest> request = DecodeSettingRequest(bodyOf(req));
        if (!request) return refuse(res, 400, "not a setting request");
        answer(res, Encode(setting(*request, options)));
    });
}
