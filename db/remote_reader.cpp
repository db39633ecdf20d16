/*
 * A reader for data servers that only answer queries. A statement's ? markers are replaced by
 * literal values, the text goes to the stored query function, and its recordset is copied into a
 * new one. Changes and transactions are refused with an error set on the reader and a false
 * result. An error raised by the query becomes the reader's error and a null recordset.
 */
#include "db/remote_reader.h"
#include "db/recordset.h"
#include "foundation/error.h"
#include "foundation/text_helpers.h"

namespace db {

namespace {

// Integer types go bare. Every other value, doubles and dates included, goes as a single-quoted
// string with its quotes doubled: O'Brien becomes 'O''Brien'. Null or invalid goes as NULL.
QString Literal(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return value.toString();
    default: break;
    }
    return QLatin1Char('\'') + DoubleSingleQuotes(value.toString()) + QLatin1Char('\'');
}

// markers is the count so far when there are too many markers, or the total when there are too
// few.
[[noreturn]] void RaiseMarkers(qsizetype markers, size_t parameters) {
    throw RaisedError(int(Error::Generic), QStringLiteral("Kelvora"),
                      QStringLiteral("The statement has %1 parameter markers for %2 parameters").arg(markers).arg(parameters));
}

}  // namespace

// A ? inside a literal, a quoted name or a comment is not a marker.
QString WithLiteralParameters(const QString& sql, const std::vector<Parameter>& parameters) {
    QString out;
    out.reserve(sql.size());
    size_t next = 0;
    qsizetype markers = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        const QChar after = i + 1 < sql.size() ? sql[i + 1] : QChar();
        // Literals, quoted names and comments are copied whole.
        qsizetype end = -1;
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            end = sql.indexOf(close, i + 1);
        } else if (c == u'-' && after == u'-') {
            // A line comment ends at its LF, which is copied with it.
            end = sql.indexOf(u'\n', i);
        } else if (c == u'/' && after == u'*') {
            end = sql.indexOf(QStringLiteral("*/"), i + 2);
            if (end >= 0) ++end;
        } else if (c == u'?') {
            ++markers;
            // For example, "a=? and b=?" with one parameter raises at the second marker: "2
            // parameter markers for 1 parameters".
            if (next >= parameters.size()) RaiseMarkers(markers, parameters.size());
            out += Literal(parameters[next++].value);
            continue;
        } else {
            out += c;
            continue;
        }
        // An unclosed quote, bracket or comment runs to the end of the statement.
        if (end < 0) end = sql.size() - 1;
        out += QStringView(sql).mid(i, end - i + 1);
        i = end;
    }
    // Fewer markers than parameters also raises.
    if (next != parameters.size()) RaiseMarkers(markers, parameters.size());
    return out;
}

RemoteReader::RemoteReader(Query query) : query_(std::move(query)) {}

bool RemoteReader::refuse(const QString& what) {
    setError(DbError{Error::Generic, QStringLiteral("Kelvora"),
                     what + QStringLiteral(" is not available through a data server: it only answers queries here."),
                     QStringLiteral("HY000"), 0});
    return false;
}

bool RemoteReader::execute(const QString&, long long*) { return refuse(QStringLiteral("A change")); }
bool RemoteReader::execute(const QString&, std::vector<Parameter>&, long long*) { return refuse(QStringLiteral("A change")); }
bool RemoteReader::beginTransaction() { return refuse(QStringLiteral("A transaction")); }
bool RemoteReader::commit() { return refuse(QStringLiteral("A transaction")); }
bool RemoteReader::rollback() { return refuse(QStringLiteral("A transaction")); }

std::unique_ptr<Recordset> RemoteReader::openRecordset(const QString& sql, const RecordsetOptions& options) {
    clearErrors();
    try {
        const std::shared_ptr<Recordset> rows = query_(WithLiteralParameters(sql, options.parameters));
        // A null result becomes an empty recordset, not an error.
        if (!rows) return std::make_unique<Recordset>();
        return std::make_unique<Recordset>(*rows);
    } catch (const RaisedError& e) {
        setError(DbError{e.info().number, e.info().source, e.info().description, QStringLiteral("HY000"), 0});
        return nullptr;
    }
}

}  // namespace db
