// The web-script protocol of kelvora-dataserver: GET .../<name>.php?q=<statement> runs the
// statement on database <name> and answers a column line of name:type pairs, then every record
// ended by ESC with its values separated by SOH. A database with a password wants it in an
// "Authorization: Basic" header (the user part is not looked at); a statement that may write
// runs only with the X-Kelvora-Client header. Anything but a result is an HTTP error whose body
// is the message, in plain text: 401 password, 403 refused, 404 unknown database, 500 the
// statement failed (or ran too long, or its answer was too large). A long answer is sent in
// chunks as it is made; one that fails after its head went ends without its last chunk.
#include "db/recordset.h"
#include "db/sqlite_connection.h"
#include "foundation/startup.h"
#include "tools/dataserver.h"
#include "tools/dataserver_answer.h"
#include "tools/dataserver_front.h"
#include "tools/dataserver_http.h"
#include <QSysInfo>
#include <algorithm>
#include <cstring>
#include <charconv>
#include <functional>
#include <httplib.h>
#include <sqlite3.h>
#include <string>

namespace {

const char kContentType[] = "text/plain; charset=utf-8";
// The text of an answer is handed on in pieces of about this size.
constexpr size_t kPieceBytes = 256 * 1024;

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

// The date of a julian day of the years 1 to 9999 by arithmetic alone (the calendar's own
// conversion costs more than the rest of a row's text); false outside them.
bool CivilDate(int64_t julianDay, int* year, int* month, int* day) {
    constexpr int64_t kFirst = 1721426;  // 0001-01-01
    constexpr int64_t kLast = 5373484;   // 9999-12-31
    if (julianDay < kFirst || julianDay > kLast) return false;
    // Days from 0000-03-01 (so that a leap day ends its year), in eras of 400 years.
    const int64_t z = julianDay - 1721120;
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = int(doy - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = int(yoe + era * 400 + (*month <= 2 ? 1 : 0));
    return true;
}

// Whether text holds a character that ends a value or a record in the answer: it would be
// read as two values, or two records.
bool HoldsSeparator(std::string_view text) {
    const auto separator = [](char c) { return c == '\x01' || c == '\x1b'; };
    const char* p = text.data();
    const char* const end = p + text.size();
    // Eight bytes at a time: a word without a byte below 28 holds neither.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (((word - kOnes * 28) & ~word & kHigh) != 0 && std::any_of(p, p + 8, separator)) return true;
    }
    return std::any_of(p, end, separator);
}

// The text of an answer as it is made: each value is written straight into room asked for it.
class AnswerText {
public:
    // At least n bytes to write at; commit keeps what was written.
    char* room(size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return data_.get() + size_;
    }
    void commit(const char* end) { size_ = size_t(end - data_.get()); }
    void append(const char* bytes, size_t n) {
        if (n) std::memcpy(room(n), bytes, n);
        size_ += n;
    }
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
    void push(char c) {
        *room(1) = c;
        ++size_;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return std::string_view(data_.get(), size_); }
    // Emptied; a huge value made it large: not kept that large for the rest.
    void clear() {
        size_ = 0;
        if (capacity_ > (size_t(4) << 20)) {
            data_.reset();
            capacity_ = 0;
        }
    }

private:
    void grow(size_t n) {
        const size_t capacity = std::max({size_ + n, capacity_ * 2, size_t(64 * 1024)});
        std::unique_ptr<char[]> data(new char[capacity]);
        if (size_) std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// False when the value is text that the answer cannot carry (HoldsSeparator).
bool AppendCell(AnswerText& out, const db::Field& field, const db::ColumnStore& column, size_t row) {
    if (column.isNull(row)) return true;
    switch (column.kind()) {
    case db::StorageKind::Int: {
        const int64_t v = column.intAt(row);
        if (field.type == db::Type::Boolean) {
            out.append(v ? std::string_view("True") : std::string_view("False"));
            return true;
        }
        char* const p = out.room(20);
        out.commit(std::to_chars(p, p + 20, v).ptr);
        return true;
    }
    case db::StorageKind::Double: {
        // The shortest text that reads back as the same number.
        out.commit(dataserver::WriteShortestDouble(out.room(dataserver::kMaxDoubleChars), column.doubleAt(row)));
        return true;
    }
    case db::StorageKind::DateTime: {
        const int64_t v = column.intAt(row);
        int y = 0, mo = 0, d = 0;
        if (!CivilDate(v / db::kMicrosPerDay, &y, &mo, &d)) db::DecodeDate(v).getDate(&y, &mo, &d);
        const int seconds = int((v % db::kMicrosPerDay) / 1000000);
        char* const start = out.room(24);
        char* p = start;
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
            if (p != start) *p++ = ' ';
            two(seconds / 3600);
            *p++ = ':';
            two(seconds / 60 % 60);
            *p++ = ':';
            two(seconds % 60);
        }
        out.commit(p);
        return true;
    }
    case db::StorageKind::Text:
    case db::StorageKind::Decimal: {
        const QByteArrayView b = column.bytesAt(row);
        if (HoldsSeparator(std::string_view(b.data(), size_t(b.size())))) return false;
        out.append(b.data(), size_t(b.size()));
        return true;
    }
    case db::StorageKind::Bytes: {
        // Straight into the answer: a large value is not copied on the way.
        static const char hex[] = "0123456789abcdef";
        const QByteArrayView b = column.bytesAt(row);
        char* p = out.room(size_t(b.size()) * 2);
        for (qsizetype i = 0; i < b.size(); ++i) {
            const auto u = uchar(b[i]);
            *p++ = hex[u >> 4];
            *p++ = hex[u & 15];
        }
        out.commit(p);
        return true;
    }
    case db::StorageKind::Variant: {
        const std::string text = db::Recordset::cellValue(field, column, row).toString().toStdString();
        if (HoldsSeparator(text)) return false;
        out.append(text);
        return true;
    }
    }
    return true;
}

void AppendColumnLine(AnswerText& text, const db::Recordset& rs) {
    std::string out;
    for (int c = 0; c < rs.fieldCount(); ++c) {
        if (c) out += ',';
        AppendName(out, rs.field(c).name);
        out += ':';
        out += TypeWord(rs.field(c), rs.column(c).kind());
    }
    out += '\n';
    text.append(out);
}

// Every record of the block, handed to keep a piece at a time: the text of a block is never
// held whole. What is left under a piece stays in out for the next block. False when keep
// refuses a piece, or when a value cannot be sent (its field in unsendable).
bool AppendRecords(AnswerText& out, const db::Recordset& rs, const std::function<bool(AnswerText&)>& keep,
                   QString* unsendable) {
    const int columns = rs.fieldCount();
    for (size_t r = 0; r < rs.physicalRowCount(); ++r) {
        for (int c = 0; c < columns; ++c) {
            if (c) out.push('\x01');
            if (!AppendCell(out, rs.field(c), rs.column(c), r)) {
                *unsendable = rs.field(c).name;
                return false;
            }
        }
        out.push('\x1b');
        if (out.size() >= kPieceBytes && !keep(out)) return false;
    }
    return true;
}

// Where the text of an answer goes as it is made. Its first piece is held: an answer that ends
// within it goes whole with its length, and a failure before its end is still its status. Past
// it the head goes, and the body follows in chunks as it is made: a failure then can only cut
// the answer, its connection closed before the last chunk.
class AnswerOut {
public:
    // request: the worker's request; nothing streams without it, or for a HEAD request.
    AnswerOut(std::uint64_t limit, dataserver::RequestContext* request, std::string head)
        : limit_(limit), request_(request), head_(std::move(head)), held_(std::make_shared<dataserver::AnswerSpool>(limit)) {}

    // A piece of the body, cleared once taken; last: nothing follows it (an answer whole by
    // then goes with its length). False when it cannot be: over the limit, the connection or
    // the spool failed (failure()).
    bool take(AnswerText& piece, bool last = false) {
        bool taken = true;
        if (!sender_) {
            taken = held_->append(piece.view());
            if (taken && !last && held_->size() >= kPieceBytes && request_) taken = startStreaming();
        } else if (piece.size() > limit_ - sent_) {
            overLimit_ = true;
            taken = false;
        } else {
            sent_ += piece.size();
            taken = sender_->chunk(piece.view());
        }
        piece.clear();
        return taken;
    }
    bool streaming() const { return bool(sender_); }
    bool overLimit() const { return overLimit_ || held_->overLimit(); }
    std::uint64_t limit() const { return limit_; }
    std::string failure() const { return sender_ ? sender_->failure() : held_->failure(); }
    // The connection failed under a streamed answer (the client went away, or took nothing for
    // the write time).
    bool connectionFailed() const { return sender_ && !sender_->failure().empty() && !sender_->spoolFailed(); }
    // The rest of a streamed answer and its last chunk, waiting for the client.
    bool finish() { return sender_->finish(); }
    // The held answer, for the response.
    std::shared_ptr<dataserver::AnswerSpool> held() { return held_; }

private:
    bool startStreaming() {
        dataserver::AnswerWriter* writer = request_->takeAnswer();
        if (!writer) return true;
        sender_ = std::make_unique<dataserver::ChunkedSender>(*writer);
        std::string first(held_->size(), '\0');
        held_->read(0, first.data(), first.size());
        sent_ = held_->size();
        held_ = std::make_shared<dataserver::AnswerSpool>(limit_);
        return sender_->raw(head_) && sender_->chunk(first);
    }

    std::uint64_t limit_;
    dataserver::RequestContext* request_;
    std::string head_;
    std::shared_ptr<dataserver::AnswerSpool> held_;
    std::unique_ptr<dataserver::ChunkedSender> sender_;
    std::uint64_t sent_ = 0;  // body bytes handed to the sender
    bool overLimit_ = false;
};

struct WebAnswer {
    int status = 200;
    QString error;  // the body of a failure
    const char* outcome = "ok";
    long long rows = 0;
};

// Runs the statement and hands its answer to out piece by piece as the rows come.
// Not a query: nothing is written.
WebAnswer RunStatement(const DataServerState& state, db::Connection& connection, const QString& statement, AnswerOut& out) {
    WebAnswer answer;
    AnswerText text;
    QString unsendable;
    bool started = false;
    db::RecordsetOptions options;
    const auto keep = [&out](AnswerText& piece) { return out.take(piece); };
    options.sink = [&](db::Recordset&& block) {
        if (!started) AppendColumnLine(text, block);
        started = true;
        answer.rows += (long long)block.physicalRowCount();
        return AppendRecords(text, block, keep, &unsendable);
    };
    const std::unique_ptr<db::Recordset> rs = connection.openRecordset(statement, options);
    const auto fail = [&answer](int status, const QString& error, const char* outcome) {
        answer.status = status;
        answer.error = error;
        answer.outcome = outcome;
        return answer;
    };
    if (const QString stopped = StoppedStatementText(state); !stopped.isEmpty()) {
        answer.status = 500;
        answer.error = stopped;
        answer.outcome = nullptr;  // told already
        return answer;
    }
    if (!unsendable.isEmpty())
        return fail(500,
                    QStringLiteral("A value of the column %1 holds the character 1 or 27, which separate values and records in "
                                   "this server's answers: it cannot be sent as it is")
                        .arg(unsendable),
                    "unsendable");
    const auto takeFailed = [&] {
        if (out.overLimit())
            return fail(500, QStringLiteral("The answer is larger than this server sends (%1 bytes, --max-answer)").arg(out.limit()),
                        "too-large");
        if (out.connectionFailed()) return fail(500, QString::fromStdString(out.failure()), "gone");
        return fail(500, QString::fromStdString(out.failure()), "failed");
    };
    if (out.overLimit() || !out.failure().empty()) return takeFailed();
    if (!rs) {
        const auto& errors = connection.errors();
        const QString message = StatementErrorText(state, connection);
        if (!errors.empty() && errors.front().nativeCode == SQLITE_AUTH) return fail(403, message, "refused");
        if (!errors.empty() && (errors.front().nativeCode & 0xff) == SQLITE_TOOBIG) return fail(500, message, "too-large");
        return fail(500, message, "failed");
    }
    if (!started && rs->fieldCount() > 0) AppendColumnLine(text, *rs);
    if (!text.empty() && !out.take(text, true)) return takeFailed();
    return answer;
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

const QString kForgeryRefusal = QStringLiteral(
    "This statement would change the database, and the request does not say it comes from Kelvora (no %1 header): "
    "a page in a web browser could have sent it. Without that header only statements that read are run.")
                                    .arg(QLatin1String(kClientHeader));

void Refuse(httplib::Response& res, int status, const QString& text, const char* outcome) {
    res.status = status;
    res.set_content(text.toStdString(), kContentType);
    dataserver::RequestContext* request = dataserver::CurrentRequest();
    if (request && outcome) request->log.outcome = outcome;
}

// The database's password, when it has one; false (the client answered) when it is not given.
bool PasswordGiven(DataServerState& state, const QString& name, const httplib::Request& req, httplib::Response& res) {
    const auto expected = state.options.passwords.find(name);
    if (expected == state.options.passwords.end()) return true;
    const dataserver::RequestContext* request = dataserver::CurrentRequest();
    const std::string address = request ? request->clientAddress() : std::string();
    const auto unauthorized = [&](const QString& text, const char* outcome) {
        Refuse(res, 401, text, outcome);
        res.set_header("WWW-Authenticate", "Basic realm=\"kelvora-dataserver\", charset=\"UTF-8\"");
        return false;
    };
    if (const int wait = state.logins.secondsToWait(address))
        return unauthorized(QStringLiteral("Too many wrong passwords from this address: try again in %1 s").arg(wait), "paused");
    const std::string header = req.get_header_value("Authorization");
    if (header.empty())
        return unauthorized(QStringLiteral("Database %1 needs its password: give it in the Connect window's password box").arg(name),
                            "password");
    const std::optional<std::string> given = dataserver::BasicPassword(header);
    if (!given || !dataserver::SamePassword(*given, expected->second)) {
        state.logins.failed(address);
        return unauthorized(QStringLiteral("Wrong password for database %1").arg(name), "password");
    }
    state.logins.succeeded(address);
    return true;
}

void RunWebScript(DataServerState& state, const httplib::Request& req, httplib::Response& res) {
    const DataServerOptions& options = state.options;
    dataserver::RequestContext* request = dataserver::CurrentRequest();
    const QString name = QString::fromStdString(req.matches[1].str());
    if (request) request->log.database = name.toStdString();
    const auto database = options.databases.find(name);
    if (database == options.databases.end()) return Refuse(res, 404, QStringLiteral("Unknown database: %1").arg(name), "unknown");
    if (!PasswordGiven(state, name, req, res)) return;
    const QString statement = StatementOf(req.target);
    if (request && options.logStatements) request->log.statement = statement.toStdString();
    const bool fromOurClient = req.get_header_value(kClientHeader) == "1";
    const std::unique_ptr<db::SqliteConnection> connection =
        ServedConnection(state, name, fromOurClient ? QString() : kForgeryRefusal);
    if (!connection->open(SqliteConnectionString(database->second), {}, {})) {
        const auto& errors = connection->errors();
        return Refuse(res, 500, errors.empty() ? QStringLiteral("The database does not open") : errors.front().description, "failed");
    }
    if (IsInstanceQuery(statement)) {
        res.set_content(InstanceAnswer(*connection, name), kContentType);
        if (request) request->log.rows = 1;
        return;
    }
    // A HEAD request is answered with the head alone, and a part of the answer (a Range other
    // than all of it) as the part, by the library.
    const bool wholeRange = req.ranges.empty() || (req.ranges.size() == 1 && req.ranges[0].first == 0 && req.ranges[0].second < 0);
    const bool streams = request && req.method == "GET" && wholeRange;
    AnswerOut out(options.maxAnswerBytes, streams ? request : nullptr,
                  streams ? std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + kContentType + "\r\nTransfer-Encoding: chunked\r\n" +
                                request->connectionHeader(req.get_header_value("Connection") == "close") + "\r\n"
                          : std::string());
    const WebAnswer answer = RunStatement(state, *connection, statement, out);
    // The read transaction ends here, before a slow client is waited for.
    connection->close();
    if (request) request->log.rows = answer.rows;
    if (out.streaming()) {
        // Sent already: a failure can only cut the answer (the connection then closes without
        // its last chunk, which the client reads as an answer that did not come whole).
        res.status = 200;
        if (answer.status != 200) {
            if (answer.outcome) request->log.outcome = answer.outcome;
            return;
        }
        if (out.finish()) request->answerEnded();
        else request->log.outcome = "gone";
        return;
    }
    if (answer.status != 200) return Refuse(res, answer.status, answer.error, answer.outcome);
    dataserver::SendSpool(res, out.held(), kContentType);
}

}  // namespace

void RegisterWebScript(httplib::Server& server, const std::shared_ptr<DataServerState>& state) {
    // The client sends the whole URL as the target, so the path may start with "http://host".
    server.Get(R"(.*/([^/?]+)\.php)", [state](const httplib::Request& req, httplib::Response& res) { RunWebScript(*state, req, res); });
}
