// kelvora-sql query: the rows of one query written to standard output as they are fetched, a
// block at a time, so that memory stays the same whatever the size of the result.
//
//   CSV   RFC 4180: a header line of column names; fields holding a comma, a double quote, CR
//         or LF are quoted and their quotes doubled; NULL is an empty field, an empty text is
//         "" (so the two stay apart); lines end in LF, as the sqlite3 shell's -csv output does.
//   TSV   a header line; fields separated by tabs; tab, LF, CR and backslash in values written
//         as \t \n \r \\; NULL is \N.
//   JSON  an array of objects, one per row, keyed by column name (a repeated name gets _2, _3...);
//         numbers as numbers, NULL as null, booleans as true and false, text as strings.
//   All   binary values as lowercase hexadecimal text; dates as YYYY-MM-DD, HH:MM:SS and
//         YYYY-MM-DD HH:MM:SS with a fraction when there is one (the form SQLite keeps and the
//         engines print); reals in the shortest form that reads back the same, Infinity and NaN
//         as text; exact decimals with every digit. A column whose values are of mixed types
//         (SQLite) writes each value as its own type.
#include "app/sql_login.h"
#include "app/sql_query.h"
#include "app/sql_usage.h"
#include "connect/connection_open.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "db/session_settings.h"
#include "foundation/features.h"
#include "foundation/startup.h"
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

const char* const kQueryUsage =
    "  kelvora-sql query --server TEXT [--user NAME] [--password-env VAR] [--format csv|tsv|json]\n"
    "                    [--bind NAME=VALUE]... [--bind-null NAME]... FILE|-\n"
    "      Runs the query in FILE (or on standard input for -) and writes its rows to standard\n"
    "      output as they come: CSV (the default, a header line, LF line ends), TSV or a JSON\n"
    "      array of objects. Changes a statement makes are rolled back. Exit status 1 when the\n"
    "      connection or the query fails (the message goes to standard error); 2 for wrong\n"
    "      arguments and for a text of more than one statement.\n";

namespace {

constexpr int kExitFailed = kSqlExitFailed;
constexpr int kExitUsage = kSqlExitUsage;
constexpr size_t kFlushBytes = size_t(1) << 18;

void PrintErr(const QString& text) {
    const QByteArray bytes = (QStringLiteral("kelvora-sql: ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

int Usage(const QString& problem) { return UsageError(QStringLiteral("query"), problem); }

enum class Format { Csv, Tsv, Json };

// Rows written in one format into a buffer that goes to the file as it fills.
class RowWriter {
public:
    RowWriter(Format format, std::FILE* out) : format_(format), out_(out) { buffer_.reserve(kFlushBytes + 65536); }

    void begin(const std::vector<db::Field>& fields) {
        if (format_ == Format::Json) {
            std::vector<QString> used;
            for (const db::Field& f : fields) {
                QString key = f.name;
                for (int n = 2; std::find(used.begin(), used.end(), key) != used.end(); ++n) key = f.name + u'_' + QString::number(n);
                used.push_back(key);
                const QByteArray name = key.toUtf8();
                std::string quoted;
                std::swap(quoted, buffer_);
                put('"');
                escapeJson(name.constData(), size_t(name.size()));
                put("\":", 2);
                std::swap(quoted, buffer_);
                keys_.push_back(std::move(quoted));
            }
            put('[');
            return;
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) put(format_ == Format::Csv ? ',' : '\t');
            const QByteArray name = fields[i].name.toUtf8();
            text(name.constData(), size_t(name.size()));
        }
        put('\n');
    }

    void rows(const db::Recordset& block) {
        const std::vector<db::Field>& fields = block.fields();
        const size_t count = block.physicalRowCount();
        for (size_t row = 0; row < count; ++row) {
            if (format_ == Format::Json) {
                put(written_ > 0 ? ",\n{" : "\n{", written_ > 0 ? 3 : 2);
                for (size_t f = 0; f < fields.size(); ++f) {
                    if (f > 0) put(',');
                    put(keys_[f].data(), keys_[f].size());
                    cell(fields[f], block.column(int(f)), row);
                }
                put('}');
            } else {
                for (size_t f = 0; f < fields.size(); ++f) {
                    if (f > 0) put(format_ == Format::Csv ? ',' : '\t');
                    cell(fields[f], block.column(int(f)), row);
                }
                put('\n');
            }
            ++written_;
            if (buffer_.size() >= kFlushBytes) flush();
        }
    }

    void end() {
        if (format_ == Format::Json) put(written_ > 0 ? "\n]\n" : "]\n", written_ > 0 ? 3 : 2);
        flush();
    }

    bool flush() {
        if (ok_ && !buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) ok_ = false;
        if (ok_ && std::fflush(out_) != 0) ok_ = false;
        buffer_.clear();
        return ok_;
    }
    bool ok() const { return ok_; }

private:
    void put(char c) { buffer_.push_back(c); }
    void put(const char* s, size_t n) { buffer_.append(s, n); }

    void nullCell() {
        if (format_ == Format::Json) put("null", 4);
        else if (format_ == Format::Tsv) put("\\N", 2);
    }

    // Text in the format's quoting.
    void text(const char* data, size_t length) {
        switch (format_) {
        case Format::Csv: {
            if (length == 0) {
                put("\"\"", 2);
                return;
            }
            bool quote = false;
            for (size_t i = 0; i < length && !quote; ++i) {
                const char c = data[i];
                quote = c == ',' || c == '"' || c == '\n' || c == '\r';
            }
            if (!quote) {
                put(data, length);
                return;
            }
            put('"');
            for (size_t i = 0; i < length; ++i) {
                if (data[i] == '"') put('"');
                put(data[i]);
            }
            put('"');
            return;
        }
        case Format::Tsv:
            for (size_t i = 0; i < length; ++i) {
                const char c = data[i];
                switch (c) {
                case '\t': put("\\t", 2); break;
                case '\n': put("\\n", 2); break;
                case '\r': put("\\r", 2); break;
                case '\\': put("\\\\", 2); break;
                default: put(c);
                }
            }
            return;
        case Format::Json:
            put('"');
            escapeJson(data, length);
            put('"');
            return;
        }
    }

    // JSON string contents: quotes, backslashes and control characters escaped; bytes that
    // are not UTF-8 become U+FFFD so that the output stays valid JSON.
    void escapeJson(const char* data, size_t length) {
        const auto* p = reinterpret_cast<const unsigned char*>(data);
        for (size_t i = 0; i < length;) {
            const unsigned char c = p[i];
            if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
                put(char(c));
                ++i;
                continue;
            }
            if (c < 0x80) {
                switch (c) {
                case '"': put("\\\"", 2); break;
                case '\\': put("\\\\", 2); break;
                case '\n': put("\\n", 2); break;
                case '\r': put("\\r", 2); break;
                case '\t': put("\\t", 2); break;
                default: {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    put(escaped, 6);
                }
                }
                ++i;
                continue;
            }
            const size_t n = Utf8Length(p + i, length - i);
            if (n == 0) {
                put("\xef\xbf\xbd", 3);
                ++i;
            } else {
                put(data + i, n);
                i += n;
            }
        }
    }

    // The length of a well-formed UTF-8 sequence starting at p, 0 when it is not one.
    static size_t Utf8Length(const unsigned char* p, size_t available) {
        const unsigned char c = p[0];
        size_t n = 0;
        uint32_t min = 0;
        if (c >= 0xc2 && c <= 0xdf) n = 2, min = 0x80;
        else if (c >= 0xe0 && c <= 0xef) n = 3, min = 0x800;
        else if (c >= 0xf0 && c <= 0xf4) n = 4, min = 0x10000;
        else return 0;
        if (n > available) return 0;
        uint32_t code = c & (0xff >> (n + 1));
        for (size_t k = 1; k < n; ++k) {
            if ((p[k] & 0xc0) != 0x80) return 0;
            code = (code << 6) | (p[k] & 0x3f);
        }
        if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
        return n;
    }

    void number(int64_t v) {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        put(digits, size_t(r.ptr - digits));
    }

    void real(double v) {
        if (!std::isfinite(v)) {
            const char* word = std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity");
            text(word, std::strlen(word));
            return;
        }
        char digits[32];
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        put(digits, size_t(r.ptr - digits));
    }

    void twoDigits(int v) {
        put(char('0' + v / 10));
        put(char('0' + v % 10));
    }

    void dateTime(int type, int64_t value) {
        int64_t day = value / db::kMicrosPerDay;
        int64_t micros = value % db::kMicrosPerDay;
        if (micros < 0) {
            micros += db::kMicrosPerDay;
            --day;
        }
        char out[40];
        size_t n = 0;
        auto add = [&](const char* s) {
            const size_t len = std::strlen(s);
            std::memcpy(out + n, s, len);
            n += len;
        };
        if (type != db::Type::DBTime) {
            int y = 0, m = 0, d = 0;
            QDate::fromJulianDay(day).getDate(&y, &m, &d);
            char date[24];
            std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
            add(date);
            if (type == db::Type::DBDate) {
                if (format_ == Format::Json) put('"');
                put(out, n);
                if (format_ == Format::Json) put('"');
                return;
            }
            add(" ");
        }
        const int64_t seconds = micros / 1000000, fraction = micros % 1000000;
        char time[24];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
        add(time);
        if (fraction != 0) {
            char part[16];
            if (fraction % 1000 == 0) std::snprintf(part, sizeof part, ".%03d", int(fraction / 1000));
            else std::snprintf(part, sizeof part, ".%06d", int(fraction));
            add(part);
        }
        if (format_ == Format::Json) put('"');
        put(out, n);
        if (format_ == Format::Json) put('"');
    }

    void hex(QByteArrayView bytes) {
        static const char kDigits[] = "0123456789abcdef";
        if (format_ == Format::Json) put('"');
        else if (format_ == Format::Csv && bytes.isEmpty()) put("\"\"", 2);
        for (const char b : bytes) {
            put(kDigits[(uchar(b) >> 4) & 15]);
            put(kDigits[uchar(b) & 15]);
        }
        if (format_ == Format::Json) put('"');
    }

    // Decimal text as a number: every digit kept, only the forms JSON refuses mended (".5",
    // "+1", "-.5").
    void decimal(QByteArrayView digits) {
        if (!digits.isEmpty() && digits.front() == '+') digits = digits.sliced(1);
        const bool negative = !digits.isEmpty() && digits.front() == '-';
        if (negative) {
            put('-');
            digits = digits.sliced(1);
        }
        if (digits.isEmpty() || digits.front() == '.') put('0');
        put(digits.data(), size_t(digits.size()));
        if (digits.endsWith('.')) put('0');
    }

    void variant(const QVariant& v) {
        switch (v.typeId()) {
        case QMetaType::QDate: dateTime(db::Type::DBDate, db::EncodeDateTime(v.toDate(), QTime(0, 0))); return;
        case QMetaType::QTime:
            dateTime(db::Type::DBTime, db::EncodeDateTime(QDate::fromJulianDay(0), v.toTime()));
            return;
        case QMetaType::QDateTime: {
            const QDateTime at = v.toDateTime();
            dateTime(db::Type::DBTimeStamp, db::EncodeDateTime(at.date(), at.time()));
            return;
        }
        case QMetaType::Bool:
            if (format_ == Format::Json) put(v.toBool() ? "true" : "false", v.toBool() ? 4 : 5);
            else put(v.toBool() ? '1' : '0');
            return;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt: number(v.toLongLong()); return;
        case QMetaType::Double:
        case QMetaType::Float: real(v.toDouble()); return;
        case QMetaType::QByteArray: hex(v.toByteArray()); return;
        default: {
            const QByteArray s = v.toString().toUtf8();
            text(s.constData(), size_t(s.size()));
        }
        }
    }

    void cell(const db::Field& field, const db::ColumnStore& column, size_t row) {
        if (column.isNull(row)) {
            nullCell();
            return;
        }
        switch (column.kind()) {
        case db::StorageKind::Int:
            if (field.type == db::Type::Boolean) {
                const bool on = column.intAt(row) != 0;
                if (format_ == Format::Json) put(on ? "true" : "false", on ? 4 : 5);
                else put(on ? '1' : '0');
            } else {
                number(column.intAt(row));
            }
            return;
        case db::StorageKind::Double: real(column.doubleAt(row)); return;
        case db::StorageKind::DateTime: dateTime(field.type, column.intAt(row)); return;
        case db::StorageKind::Text: {
            const QByteArrayView b = column.bytesAt(row);
            text(b.data(), size_t(b.size()));
            return;
        }
        case db::StorageKind::Bytes: hex(column.bytesAt(row)); return;
        case db::StorageKind::Decimal: decimal(column.bytesAt(row)); return;
        case db::StorageKind::Variant: variant(column.variantAt(row)); return;
        }
    }

    Format format_;
    std::FILE* out_;
    std::string buffer_;
    std::vector<std::string> keys_;  // JSON: each field's quoted name and colon
    qint64 written_ = 0;
    bool ok_ = true;
};

// A connection for a server text as kelvora-sql script takes it; null (message printed) when it
// cannot be opened.
std::unique_ptr<db::Connection> Connect(const QString& serverText, const QString& user, const QString& password) {
    QString connectionString;
    const bool sqlitePrefix = serverText.startsWith(QLatin1String("SQLITE:"), Qt::CaseInsensitive);
    if (sqlitePrefix && !serverText.contains(QLatin1Char('='))) {
        // "SQLITE:<file>": a query never creates the file it reads.
        const QFileInfo file(serverText.mid(7));
        if (!file.isFile()) {
            PrintErr(QStringLiteral("no such database file: ") + serverText.mid(7));
            return nullptr;
        }
        connectionString = SqliteConnectionString(file.absoluteFilePath());
    } else {
        connectionString = BuildConnectionString(sqlitePrefix ? QStringLiteral("SQLITE") : QString(), serverText);
    }
    std::unique_ptr<db::Connection> connection = NewConnection(connectionString, sqlitePrefix);
    if (!connection->open(connectionString, user, password)) {
        PrintErr(QStringLiteral("cannot connect to ") + HidePasswords(serverText) + QStringLiteral(": ") +
                 HidePasswords(connection->errorText()));
        return nullptr;
    }
    return connection;
}

// The query text: BOM, surrounding blanks and closing semicolons dropped.
QString QueryText(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes.startsWith("\xef\xbb\xbf") ? bytes.mid(3) : bytes).trimmed();
    while (text.endsWith(QLatin1Char(';'))) {
        text.chop(1);
        text = text.trimmed();
    }
    return text;
}

// The text from pos on without blanks and comments: where the next word starts.
qsizetype SkipBlanksAndComments(const QString& t, qsizetype pos) {
    while (pos < t.size()) {
        if (t[pos].isSpace()) {
            ++pos;
        } else if (t.mid(pos, 2) == QLatin1String("--")) {
            const qsizetype eol = t.indexOf(QLatin1Char('\n'), pos);
            pos = eol < 0 ? t.size() : eol + 1;
        } else if (t.mid(pos, 2) == QLatin1String("/*")) {
            const qsizetype end = t.indexOf(QLatin1String("*/"), pos + 2);
            pos = end < 0 ? t.size() : end + 2;
        } else {
            break;
        }
    }
    return pos;
}

// A PL/SQL block, or the creation of code with a body (a trigger, a procedure): its inner
// semicolons do not end it.
bool IsBlockText(const QString& t) {
    static const QRegularExpression block(
        QStringLiteral("^(?:declare\\b|begin\\b(?!\\s*(?:;|$|transaction\\b|work\\b|deferred\\b|immediate\\b|exclusive\\b))|"
                       "create\\s+(?:or\\s+replace\\s+)?(?:(?:editionable|noneditionable|temp|temporary)\\s+)?"
                       "(?:trigger|procedure|function|package|type)\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return block.match(QStringView(t).mid(SkipBlanksAndComments(t, 0))).hasMatch();
}

// Whether a semicolon outside quotes and comments is followed by more SQL: query runs one
// statement, and a second one would be left unrun without a word.
bool HoldsSeveralStatements(const QString& t) {
    if (IsBlockText(t)) return false;
    qsizetype i = 0;
    while (i < t.size()) {
        const QChar c = t[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // A doubled quote is the quote itself: the scan just reopens after it.
            const qsizetype close = t.indexOf(c, i + 1);
            if (close < 0) return false;
            i = close + 1;
        } else if (c == QLatin1Char('$')) {
            // PostgreSQL's $tag$ ... $tag$ text.
            static const QRegularExpression tag(QStringLiteral("\\$[A-Za-z_]?[A-Za-z0-9_]*\\$"));
            const QRegularExpressionMatch m = tag.match(t, i, QRegularExpression::NormalMatch,
                                                        QRegularExpression::AnchorAtOffsetMatchOption);
            if (!m.hasMatch()) {
                ++i;
                continue;
            }
            const qsizetype close = t.indexOf(m.captured(), i + m.capturedLength());
            if (close < 0) return false;
            i = close + m.capturedLength();
        } else if (c == QLatin1Char('-') || c == QLatin1Char('/')) {
            const qsizetype next = SkipBlanksAndComments(t, i);
            i = next == i ? i + 1 : next;
        } else if (c == QLatin1Char(';')) {
            qsizetype next = i + 1;
            for (;;) {
                next = SkipBlanksAndComments(t, next);
                if (next < t.size() && t[next] == QLatin1Char(';')) ++next;
                else break;
            }
            return next < t.size();
        } else {
            ++i;
        }
    }
    return false;
}

}  // namespace

int RunQuery(const QStringList& args) {
    QString file;
    LoginArguments login;
    Format format = Format::Csv;
    bool haveFile = false;
    VariableValues given;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (const std::optional<QString> problem = TakeLoginArgument(args, i, login)) {
            if (!problem->isEmpty()) return Usage(*problem);
        } else if (const std::optional<QString> problem = TakeBindArgument(args, i, given)) {
            if (!problem->isEmpty()) return Usage(*problem);
        } else if (a == QLatin1String("--format")) {
            if (i + 1 >= args.size()) return Usage(QStringLiteral("--format needs a value"));
            const QString name = args[++i];
            if (name == QLatin1String("csv")) format = Format::Csv;
            else if (name == QLatin1String("tsv")) format = Format::Tsv;
            else if (name == QLatin1String("json")) format = Format::Json;
            else return Usage(QStringLiteral("--format takes csv, tsv or json, not ") + name);
        } else if (haveFile || (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-"))) {
            return Usage(ArgumentProblem(a));
        } else {
            file = a;
            haveFile = true;
        }
    }
    if (!haveFile || login.server.isEmpty()) return Usage(QStringLiteral("query needs FILE (or - for standard input) and --server"));

    QString password, problem;
    if (!LoginPassword(login, &password, &problem)) {
        PrintErr(problem);
        return kExitUsage;
    }

    QFile in;
    const bool opened = file == QLatin1String("-") ? in.open(stdin, QIODevice::ReadOnly) : (in.setFileName(file), in.open(QIODevice::ReadOnly));
    if (!opened) {
        PrintErr(QStringLiteral("cannot read ") + (file == QLatin1String("-") ? QStringLiteral("standard input") : file));
        return kExitUsage;
    }
    const QString sql = QueryText(in.readAll());
    if (sql.isEmpty()) {
        PrintErr(QStringLiteral("no query to run"));
        return kExitUsage;
    }
    if (HoldsSeveralStatements(sql)) {
        PrintErr(QStringLiteral("the text holds more than one statement: query runs one (kelvora-sql script runs several)"));
        return kExitUsage;
    }

    // Bind variables go as parameters, substitution variables into the text; a name without a
    // value runs nothing.
    VariableValues variables = VariablesOf(FindVariables(sql));
    if (const QStringList missing = FillVariables(variables, given); !missing.isEmpty()) {
        PrintErr(QStringLiteral("no value for ") + missing.join(QStringLiteral(", ")) +
                 QStringLiteral(" (give --bind NAME=VALUE): nothing was run"));
        return kExitFailed;
    }
    BoundStatement bound;
    try {
        bound = BindStatement(sql, variables);
    } catch (const std::exception& error) {
        PrintErr(QString::fromStdString(error.what()));
        return kExitFailed;
    }

    std::unique_ptr<db::Connection> connection = Connect(login.server, login.user, password);
    if (!connection) return kExitFailed;
    // What the statement changes is undone at the end (where the engine has transactions).
    const bool transaction = connection->beginTransaction();

    RowWriter writer(format, stdout);
    bool begun = false;
    long long rowsOut = 0;
    db::RecordsetOptions options;
    options.lockType = db::LockType::ReadOnly;
    options.parameters = bound.parameters;
    options.sink = [&](db::Recordset&& block) {
        if (!begun) {
            writer.begin(block.fields());
            begun = true;
        }
        rowsOut += block.recordCount();
        writer.rows(block);
        return writer.ok();
    };
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<db::Recordset> result = connection->openRecordset(bound.sql, options);
    StatementRun run{SubstituteVariables(sql, variables), HidePasswords(login.server), login.user, double(timer.nsecsElapsed()) / 1e9, rowsOut, !result,
                     result ? QString() : connection->errorText()};
    if (result && result->stopped()) {
        run.failed = true;
        run.error = result->stopped()->description;
    }
    RecordRun(run);
    int status = 0;
    if (!result) {
        writer.flush();
        PrintErr(connection->errorText());
        status = kExitFailed;
    } else if (!writer.ok()) {
        PrintErr(QStringLiteral("cannot write the rows: ") + QString::fromLocal8Bit(std::strerror(errno)));
        status = kExitFailed;
    } else if (result->stopped()) {
        writer.flush();
        PrintErr(result->stopped()->description);
        status = kExitFailed;
    } else {
        // A result without rows still has its header (and JSON its brackets).
        if (!begun && result->fieldCount() > 0) writer.begin(result->fields());
        if (begun || result->fieldCount() > 0) writer.end();
        if (!writer.ok()) {
            PrintErr(QStringLiteral("cannot write the rows: ") + QString::fromLocal8Bit(std::strerror(errno)));
            status = kExitFailed;
        }
    }
    if (transaction) connection->rollback();
    connection->close();
    return status;
}
