// The web-script protocol of kelvora-dataserver: GET .../<name>.php?q=<statement> runs the
// statement on database <name> and answers a column line of name:type pairs, then every record
// ended by ESC with its values separated by SOH. Failures answer one column ERROR holding the
// message, so that the client shows it as a result.
#include "db/recordset.h"
#include "db/session_settings.h"
#include "foundation/startup.h"
#include "tools/dataserver.h"
#include <QSysInfo>
#include <charconv>
#include <httplib.h>
#include <string>

namespace {

const char kContentType[] = "text/plain; charset=utf-8";

std::string ErrorAnswer(const QString& message) {
    std::string body = "ERROR:str\n";
    body += message.toStdString();
    body += '\x1b';
    return body;
}

// The statement after "q=" in the raw target: percent-escapes and "+" (form encoding, which is
// why the client sends its plus signs escaped) decoded, every other character as it came, "&"
// included, so that no statement is split.
QString StatementOf(const std::string& target) {
    const size_t query = target.find('?');
    if (query == std::string::npos) return {};
    size_t start = std::string::npos;
    for (size_t at = query + 1; at < target.size();) {
        if (target.compare(at, 2, "q=") == 0) {
            start = at + 2;
            break;
        }
        const size_t amp = target.find('&', at);
        if (amp == std::string::npos) break;
        at = amp + 1;
    }
    if (start == std::string::npos) return {};
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(target.size() - start);
    for (size_t i = start; i < target.size(); ++i) {
        const char c = target[i];
        if (c == '%' && i + 2 < target.size() && hex(target[i + 1]) >= 0 && hex(target[i + 2]) >= 0) {
            bytes += char(hex(target[i + 1]) * 16 + hex(target[i + 2]));
            i += 2;
        } else if (c == '+') {
            bytes += ' ';
        } else {
            bytes += c;
        }
    }
    return QString::fromUtf8(bytes);
}

// The program's connection test was written for another engine: answered with this database.
bool IsInstanceQuery(const QString& statement) {
    QString s = statement.simplified().toLower();
    if (s.endsWith(QLatin1Char(';'))) s = s.left(s.size() - 1).trimmed();
    return s == QLatin1String("select * from v$instance");
}

void AppendName(std::string& out, const QString& name) {
    // A comma or a line break would end the column early.
    for (const char c : name.toStdString()) out += (c == ',' || c == '\n' || c == '\r') ? ' ' : c;
}

const char* TypeWord(const db::Field& field, db::StorageKind kind) {
    if (kind == db::StorageKind::Int && field.type != db::Type::Boolean) return "int";
    if (kind == db::StorageKind::DateTime && field.type != db::Type::DBTime) return "date";
    return "str";  // text, real numbers with their decimals, times, binary as hex
}

void AppendCell(std::string& out, const db::Field& field, const db::ColumnStore& column, size_t row) {
    if (column.isNull(row)) return;
    char buffer[64];
    switch (column.kind()) {
    case db::StorageKind::Int: {
        const int64_t v = column.intAt(row);
        if (field.type == db::Type::Boolean) {
            out += v ? "True" : "False";
            return;
        }
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        out.append(buffer, end);
        return;
    }
    case db::StorageKind::Double: {
        // The shortest text that reads back as the same number.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, column.doubleAt(row)).ptr;
        out.append(buffer, end);
        return;
    }
    case db::StorageKind::DateTime: {
        const int64_t v = column.intAt(row);
        int y = 0, mo = 0, d = 0;
        db::DecodeDate(v).getDate(&y, &mo, &d);
        const int seconds = int((v % db::kMicrosPerDay) / 1000000);
        char* p = buffer;
        auto two = [&p](int n) {
            *p++ = char('0' + n / 10 % 10);
            *p++ = char('0' + n % 10);
        };
        if (field.type != db::Type::DBTime) {
            two(y / 100);
            two(y);
            *p++ = '-';
            two(mo);
            *p++ = '-';
            two(d);
        }
        if (field.type != db::Type::DBDate) {
            if (p != buffer) *p++ = ' ';
            two(seconds / 3600);
            *p++ = ':';
            two(seconds / 60 % 60);
            *p++ = ':';
            two(seconds % 60);
        }
        out.append(buffer, p);
        return;
    }
    case db::StorageKind::Text:
    case db::StorageKind::Decimal: {
        const QByteArrayView b = column.bytesAt(row);
        out.append(b.data(), size_t(b.size()));
        return;
    }
    case db::StorageKind::Bytes:
        out += column.bytesAt(row).toByteArray().toHex().toStdString();
        return;
    case db::StorageKind::Variant:
        out += db::Recordset::cellValue(field, column, row).toString().toStdString();
        return;
    }
}

void AppendColumnLine(std::string& out, const db::Recordset& rs) {
    for (int c = 0; c < rs.fieldCount(); ++c) {
        if (c) out += ',';
        AppendName(out, rs.field(c).name);
        out += ':';
        out += TypeWord(rs.field(c), rs.column(c).kind());
    }
    out += '\n';
}

void AppendRecords(std::string& out, const db::Recordset& rs) {
    const int columns = rs.fieldCount();
    const size_t rows = rs.physicalRowCount();
    const size_t head = out.size();
    constexpr size_t kSample = 256;
    for (size_t r = 0; r < rows; ++r) {
        if (r == kSample) out.reserve(out.size() + (out.size() - head) / kSample * (rows - r) * 11 / 10);
        for (int c = 0; c < columns; ++c) {
            if (c) out += '\x01';
            AppendCell(out, rs.field(c), rs.column(c), r);
        }
        out += '\x1b';
    }
}

// Runs the statement and writes the answer as the rows come, block by block, so that the
// client reads the first rows while the rest are fetched. Not a query: nothing is written.
void StreamAnswer(db::Connection& connection, const QString& statement, httplib::DataSink& sink) {
    std::string out;
    bool started = false;
    db::RecordsetOptions options;
    options.sink = [&](db::Recordset&& block) {
        out.clear();
        if (!started) AppendColumnLine(out, block);
        started = true;
        AppendRecords(out, block);
        return sink.write(out.data(), out.size());  // false: the client has gone
    };
    const std::unique_ptr<db::Recordset> rs = connection.openRecordset(statement, options);
    out.clear();
    if (!rs) {
        // Rows already sent cannot be taken back; a failure before any is the answer.
        if (!started) {
            const auto& errors = connection.errors();
            out = ErrorAnswer(errors.empty() ? QStringLiteral("The statement failed") : errors.front().description);
        }
    } else if (!started && rs->fieldCount() > 0) {
        AppendColumnLine(out, *rs);
    }
    if (!out.empty()) sink.write(out.data(), out.size());
    sink.done();
}

std::string InstanceAnswer(db::Connection& connection, const QString& name) {
    QString version;
    if (auto rs = connection.openRecordset(QStringLiteral("select sqlite_version()")); rs && !rs->eof())
        version = rs->value(0).toString();
    std::string out = "INSTANCE_NAME:str,HOST_NAME:str,VERSION:str,STATUS:str\n";
    out += name.toStdString() + '\x01' + QSysInfo::machineHostName().toStdString() + '\x01' +
           ("SQLite " + version).toStdString() + '\x01' + "OPEN" + '\x1b';
    return out;
}

}  // namespace

void RegisterWebScript(httplib::Server& server, const DataServerOptions& options) {
    // Refusals made before any handler runs (the library's own URI bound, 8192 bytes) carry no
    // text: the client, which never sees the status, would show an empty result.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        res.set_content(ErrorAnswer(res.status == 414 ? QStringLiteral("The statement is too long for the web script")
                                                      : QStringLiteral("The request was refused (HTTP %1)").arg(res.status)),
                        kContentType);
    });
    // The client sends the whole URL as the target, so the path may start with "http://host".
    server.Get(R"(.*/([^/?]+)\.php)", [options](const httplib::Request& req, httplib::Response& res) {
        if (req.target.size() > options.maxRequestBytes) {
            res.status = 413;
            res.set_content(ErrorAnswer(QStringLiteral("The request is larger than the server takes (%1 bytes)")
                                            .arg(options.maxRequestBytes)),
                            kContentType);
            return;
        }
        const QString name = QString::fromStdString(req.matches[1].str());
        const auto database = options.databases.find(name);
        if (database == options.databases.end()) {
            res.status = 404;
            res.set_content(ErrorAnswer(QStringLiteral("Unknown database: %1").arg(name)), kContentType);
            return;
        }
        const QString statement = StatementOf(req.target);
        // A connection per request: the server answers on several threads at once.
        const QString connectionString = SqliteConnectionString(database->second);
        std::unique_ptr<db::Connection> connection = NewConnection(connectionString, true);
        if (!connection->open(connectionString, {}, {})) {
            const auto& errors = connection->errors();
            res.status = 500;
            res.set_content(ErrorAnswer(errors.empty() ? QStringLiteral("The database does not open")
                                                       : errors.front().description),
                            kContentType);
            return;
        }
        if (IsInstanceQuery(statement)) {
            res.set_content(InstanceAnswer(*connection, name), kContentType);
            return;
        }
        // Sent without a length, ended by closing: the client reads to the end anyway.
        std::shared_ptr<db::Connection> shared = std::move(connection);
        res.set_content_provider(kContentType, [shared, statement](size_t, httplib::DataSink& sink) {
            StreamAnswer(*shared, statement, sink);
            return true;
        });
    });
}
