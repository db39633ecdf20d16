#include "db/sqlite_connection.h"
#include <cctype>
#include "db/recordset.h"
#include "db/result_fill.h"
#include "db/values.h"
#include <sqlite3.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

namespace db {

namespace {
// SQLite counts every allocation under one process-wide lock unless told not to: two
// connections working on two threads (a script and the run history) then wait on each other
// at every allocation. Nothing here reads those counts. Set before the library's first use;
// when something else started it first, the setting is refused and nothing else changes.
void PrepareSqliteLibrary() {
    static const bool prepared = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)prepared;
}


QString StateFor(int code) {
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT: return QStringLiteral("23000");
    case SQLITE_INTERRUPT: return QStringLiteral("HY008");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("HYT00");
    case SQLITE_CANTOPEN: return QStringLiteral("08001");
    case SQLITE_RANGE: return QStringLiteral("07009");
    default: return QStringLiteral("HY000");
    }
}

struct StatementGuard {
    sqlite3_stmt* stmt;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

// The field the ODBC driver describes for a declared column type: the first word of the
// declaration picks the type, a "(n)" after it the size. Columns without a declared type
// (expressions) take the type of their first value.
struct DeclaredType {
    int type = Type::VarChar;
    qint64 size = 255;
};

DeclaredType TypeOfValue(int valueType) {
    switch (valueType) {
    case SQLITE_INTEGER: return {Type::Integer, 10};
    case SQLITE_FLOAT: return {Type::Double, 54};
    case SQLITE_BLOB: return {Type::Binary, 255};
    default: return {Type::VarChar, 255};
    }
}

DeclaredType TypeOfDeclaration(const QString& declaration) {
    const QString decl = declaration.trimmed().toLower();
    // Scanned, not matched by patterns: a pattern made here was compiled again for every column
    // of every query (a few hundred thousand instructions each).
    const auto blank = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    qsizetype wordEnd = 0;
    while (wordEnd < decl.size() && !blank(decl[wordEnd]) && decl[wordEnd] != u'(') ++wordEnd;
    const QString word = decl.left(wordEnd);
    const bool isUnsigned = decl.contains(QStringLiteral("unsigned"));
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (word == QLatin1String(n)) return true;
        return false;
    };
    DeclaredType t;
    if (is({"bit", "bool", "boolean"})) t = {Type::Boolean, 1};
    else if (word == QLatin1String("tinyint")) t = {isUnsigned ? Type::UnsignedTinyInt : Type::TinyInt, 4};
    else if (word == QLatin1String("smallint")) t = {isUnsigned ? Type::UnsignedSmallInt : Type::SmallInt, 6};
    else if (word == QLatin1String("bigint")) t = {isUnsigned ? Type::UnsignedBigInt : Type::BigInt, 20};
    else if (word.contains(QLatin1String("int"))) t = {isUnsigned ? Type::UnsignedInt : Type::Integer, 10};
    else if (is({"float", "real", "double", "numeric"})) t = {Type::Double, 54};
    else if (word == QLatin1String("date")) t = {Type::DBDate, 10};
    else if (word == QLatin1String("time")) t = {Type::DBTime, 8};
    else if (word.startsWith(QLatin1String("datetime")) || word.startsWith(QLatin1String("timestamp"))) t = {Type::DBTimeStamp, 32};
    else if (is({"text", "memo", "longvarchar"})) t = {Type::LongVarChar, 65536};
    else if (word == QLatin1String("blob")) t = {Type::Binary, 255};
    else if (word == QLatin1String("varbinary")) t = {Type::VarBinary, 255};
    else if (word == QLatin1String("longvarbinary")) t = {Type::LongVarBinary, 65536};
    // The first "(" followed by digits, blanks between.
    for (qsizetype open = decl.indexOf(u'('); open >= 0; open = decl.indexOf(u'(', open + 1)) {
        qsizetype from = open + 1;
        while (from < decl.size() && blank(decl[from])) ++from;
        qsizetype end = from;
        while (end < decl.size() && decl[end] >= u'0' && decl[end] <= u'9') ++end;
        if (end == from) continue;
        if (const qlonglong size = QStringView(decl).mid(from, end - from).toLongLong(); size > 0) t.size = size;
        break;
    }
    return t;
}

// Reads "n" digits; false when they are not there.
bool Digits(const char*& p, int n, int* value) {
    int v = 0;
    for (int i = 0; i < n; ++i, ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    *value = v;
    return true;
}

bool TimeOfDay(const char* p, int64_t* micros) {
    int h = 0, mi = 0, s = 0;
    if (!Digits(p, 2, &h) || *p++ != ':' || !Digits(p, 2, &mi) || *p++ != ':' || !Digits(p, 2, &s)) return false;
    if (h > 23 || mi > 59 || s > 59) return false;
    *micros = (int64_t(h) * 3600 + mi * 60 + s) * 1000000;
    return true;
}

// SQLite keeps dates as text. A text is a date (or time, or date and time) of the column's type
// only in the one form the value is written back in, "YYYY-MM-DD", "HH:MM:SS" or
// "YYYY-MM-DD HH:MM:SS": anything else ('02/01/2024', '', a time in a DATE column, a fraction of
// a second) would not show, export or compare as it is stored, so it stays text.
bool CanonicalDateTime(const char* p, size_t n, int type, int64_t* value) {
    const size_t expected = type == Type::DBDate ? 10 : (type == Type::DBTime ? 8 : 19);
    if (n != expected) return false;
    if (type == Type::DBTime) return TimeOfDay(p, value);
    int y = 0, mo = 0, d = 0;
    if (!Digits(p, 4, &y) || *p++ != '-' || !Digits(p, 2, &mo) || *p++ != '-' || !Digits(p, 2, &d)) return false;
    const QDate date(y, mo, d);
    if (!date.isValid()) return false;
    int64_t micros = 0;
    if (type != Type::DBDate && (*p++ != ' ' || !TimeOfDay(p, &micros))) return false;
    *value = date.toJulianDay() * kMicrosPerDay + micros;
    return true;
}

constexpr int64_t kMaxExactDouble = int64_t(1) << 53;

// Stores the value when the column's kind holds it exactly; false when it does not.
bool StoreTyped(sqlite3_stmt* stmt, int i, int valueType, int type, ColumnStore& c) {
    switch (c.kind()) {
    case StorageKind::Int: {
        if (valueType != SQLITE_INTEGER) return false;
        const int64_t v = sqlite3_column_int64(stmt, i);
        if (type == Type::Boolean && v != 0 && v != 1) return false;
        c.appendInt(v);
        return true;
    }
    case StorageKind::Double:
        if (valueType == SQLITE_INTEGER) {
            const int64_t v = sqlite3_column_int64(stmt, i);
            if (v > kMaxExactDouble || v < -kMaxExactDouble) return false;
            c.appendDouble(double(v));
            return true;
        }
        if (valueType != SQLITE_FLOAT) return false;
        c.appendDouble(sqlite3_column_double(stmt, i));
        return true;
    case StorageKind::DateTime: {
        if (valueType != SQLITE_TEXT) return false;
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        int64_t v = 0;
        if (!text || !CanonicalDateTime(text, size_t(sqlite3_column_bytes(stmt, i)), type, &v)) return false;
        c.appendInt(v);
        return true;
    }
    case StorageKind::Bytes: {
        if (valueType != SQLITE_BLOB) return false;
        const void* data = sqlite3_column_blob(stmt, i);
        c.appendBytes(static_cast<const char*>(data), size_t(sqlite3_column_bytes(stmt, i)));
        return true;
    }
    case StorageKind::Text: {
        if (valueType != SQLITE_TEXT) return false;
        const unsigned char* text = sqlite3_column_text(stmt, i);
        c.appendBytes(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(stmt, i)));
        return true;
    }
    default: return false;
    }
}

// A value of a mixed column, as the type SQLite keeps it (a date is text there).
QVariant MixedValue(sqlite3_stmt* stmt, int i, int valueType, int type) {
    switch (valueType) {
    case SQLITE_INTEGER: {
        const qlonglong v = sqlite3_column_int64(stmt, i);
        if (type == Type::Boolean && (v == 0 || v == 1)) return v == 1;
        return v;
    }
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
    case SQLITE_BLOB: {
        const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        return QByteArray(data, sqlite3_column_bytes(stmt, i));
    }
    default: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, i));
    }
    }
}

// Every value reaches the recordset as SQLite keeps it: a value the column's kind cannot hold
// exactly widens the column instead of being converted. A date column meeting other text
// becomes text (its dates were their text already); any other value makes the column mixed.
void StoreCell(sqlite3_stmt* stmt, int i, int type, Recordset& target) {
    ColumnStore& c = target.column(i);
    const int valueType = sqlite3_column_type(stmt, i);
    if (valueType == SQLITE_NULL) {
        c.appendNull();
        return;
    }
    if (c.kind() != StorageKind::Variant && StoreTyped(stmt, i, valueType, type, c)) return;
    if (c.kind() == StorageKind::DateTime && valueType == SQLITE_TEXT) {
        target.widenColumn(i, StorageKind::Text);
        StoreTyped(stmt, i, valueType, type, target.column(i));
        return;
    }
    target.makeMixed(i);
    target.column(i).appendVariant(MixedValue(stmt, i, valueType, type));
}

QString DateTimeText(const QVariant& value, int type) {
    if (value.typeId() == QMetaType::QTime || type == Type::DBTime) return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    const QDateTime dt = value.typeId() == QMetaType::QDate ? value.toDate().startOfDay() : value.toDateTime();
    if (type == Type::DBDate) return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

int BindText(sqlite3_stmt* stmt, int index, const QString& text) {
    const QByteArray v = text.toUtf8();
    return sqlite3_bind_text(stmt, index, v.constData(), int(v.size()), SQLITE_TRANSIENT);
}

// Numbers go in as the value holds them: an integer beyond 2^53 or a decimal a double cannot
// hold is never rounded on the way (decimal text is compared by the column's affinity).
int BindNumber(sqlite3_stmt* stmt, int index, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool: return sqlite3_bind_int64(stmt, index, v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: return sqlite3_bind_int64(stmt, index, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return sqlite3_bind_double(stmt, index, v.toDouble());
    default: break;
    }
    const QString text = v.toString().trimmed();
    bool ok = false;
    const qlonglong i = text.toLongLong(&ok);
    if (ok) return sqlite3_bind_int64(stmt, index, i);
    const double d = text.toDouble(&ok);
    if (ok && ExactNumberText(d) == text) return sqlite3_bind_double(stmt, index, d);
    return BindText(stmt, index, v.toString());
}

// The texts of one statement's parameters: those of ASCII characters only (their UTF-8 is one
// byte a character) are narrowed into one buffer that outlives the statement's run, so that
// SQLite takes them as they are (SQLITE_STATIC) instead of each text paying a QByteArray and a
// copy of SQLite's own. Other texts are bound the usual way.
class BoundTexts {
public:
    explicit BoundTexts(const std::vector<Parameter>& parameters) {
        size_t size = 0;
        for (const Parameter& p : parameters)
            if (p.value.typeId() == QMetaType::QString) size += size_t(static_cast<const QString*>(p.value.constData())->size());
        if (size > 0) buffer_ = std::make_unique_for_overwrite<char[]>(size);
    }
    BoundTexts(const BoundTexts&) = delete;
    BoundTexts& operator=(const BoundTexts&) = delete;

    // The text's UTF-8 in the buffer; null when it holds a character beyond ASCII.
    const char* ascii(QStringView text) {
        const char16_t* d = text.utf16();
        const size_t n = size_t(text.size());
        char16_t all = 0;
        for (size_t i = 0; i < n; ++i) all |= d[i];
        if (all >= 0x80) return nullptr;
        // Never a null pointer: SQLite binds that as NULL, an empty text is not one.
        if (n == 0) return "";
        char* out = buffer_.get() + used_;
        for (size_t i = 0; i < n; ++i) out[i] = char(d[i]);
        used_ += n;
        return out;
    }

private:
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
};

// texts: must outlive the statement's run (until its bindings are cleared or it is finalized).
int BindParameter(sqlite3_stmt* stmt, int index, const Parameter& p, BoundTexts& texts) {
    if (!p.value.isValid() || p.value.isNull()) return sqlite3_bind_null(stmt, index);
    // A text bound as text, the commonest value (a log's insert binds mostly these). A null
    // QString held by a value is not a null value: it goes in as an empty text, as ever.
    if (p.value.typeId() == QMetaType::QString && IsTextType(p.type)) {
        const QString& text = *static_cast<const QString*>(p.value.constData());
        // Its length in full: the buffer has no terminating NUL to stop at.
        if (const char* utf8 = texts.ascii(text))
            return sqlite3_bind_text64(stmt, index, utf8, sqlite3_uint64(text.size()), SQLITE_STATIC, SQLITE_UTF8);
        return BindText(stmt, index, text);
    }
    // A number bound as its own kind goes in as it is, as BindNumber would bind it.
    if (p.value.typeId() == QMetaType::LongLong && IsIntegerType(p.type) && p.type != Type::Boolean)
        return sqlite3_bind_int64(stmt, index, *static_cast<const qlonglong*>(p.value.constData()));
    if (p.value.typeId() == QMetaType::Double && IsFloatingType(p.type))
        return sqlite3_bind_double(stmt, index, *static_cast<const double*>(p.value.constData()));
    const int type = BindingType(p);
    if (type == Type::Boolean) return sqlite3_bind_int64(stmt, index, p.value.toBool() ? 1 : 0);
    if (IsIntegerType(type) || IsFloatingType(type)) return BindNumber(stmt, index, p.value);
    if (IsDateType(type)) return BindText(stmt, index, DateTimeText(p.value, type));
    if (IsBinaryType(type)) {
        const QByteArray v = p.value.toByteArray();
        return sqlite3_bind_blob(stmt, index, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    return BindText(stmt, index, p.value.toString());
}

// The first word of a statement's text after blanks and comments (a "--" comment ends with its
// line break, a "/*" one with "*/"); empty when something else comes first. Run per statement:
// a plain scan, no pattern.
std::string_view FirstSqlWord(const char* sql) {
    const auto wordChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    const char* p = sql ? sql : "";
    for (;;) {
        if (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            const char* eol = std::strchr(p, '\n');
            if (!eol) return {};
            p = eol + 1;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* close = std::strstr(p + 2, "*/");
            if (!close) return {};
            p = close + 2;
        } else {
            break;
        }
    }
    const char* end = p;
    while (wordChar(*end)) ++end;
    return std::string_view(p, size_t(end - p));
}

// As through ODBC: INSERT, UPDATE and DELETE report their rows, other statements without
// rows 0, and statements that give rows -1.
long long RowsAffected(sqlite3* db, sqlite3_stmt* stmt) {
    if (sqlite3_column_count(stmt) != 0) return -1;
    if (sqlite3_stmt_readonly(stmt)) return 0;
    const std::string_view word = FirstSqlWord(sqlite3_sql(stmt));
    const auto is = [&](std::string_view w) { return word.size() == w.size() && sqlite3_strnicmp(word.data(), w.data(), int(w.size())) == 0; };
    const bool dml = is("insert") || is("update") || is("delete") || is("replace") || is("with");
    return dml ? sqlite3_changes64(db) : 0;
}

// Blanks, ";" and comments: what may follow a served statement.
bool OnlyBlanksFollow(const char* p, const char* end) {
    while (p < end) {
        if (std::isspace(static_cast<unsigned char>(*p)) || *p == ';') {
            ++p;
        } else if (end - p >= 2 && p[0] == '-' && p[1] == '-') {
            while (p < end && *p != '\n') ++p;
        } else if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
            p += 2;
            while (p < end && !(end - p >= 2 && p[0] == '*' && p[1] == '/')) ++p;
            p = p < end ? p + 2 : end;
        } else {
            return false;
        }
    }
    return true;
}

bool NameIn(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (sqlite3_stricmp(name, n) == 0) return true;
    return false;
}

// Pragmas a served connection takes: those that only read, with any argument (a table name);
// those that only tell a setting, without one; and those that change this connection alone.
// Every other one may touch files (journal_mode, wal_checkpoint, temp_store_directory...),
// the process (heap limits, threads) or the file's header (user_version, schema_version).
bool PragmaAllowed(const char* name, const char* value) {
    if (!name) return false;
    if (NameIn(name, {"table_info", "table_xinfo", "table_list", "index_info", "index_xinfo", "index_list",
                      "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check", "database_list",
                      "collation_list", "function_list", "module_list", "pragma_list", "compile_options",
                      "data_version", "freelist_count", "page_count"}))
        return true;
    if (NameIn(name, {"foreign_keys", "defer_foreign_keys", "recursive_triggers", "case_sensitive_like",
                      "reverse_unordered_selects", "query_only", "automatic_index"}))
        return true;
    return !value && NameIn(name, {"encoding", "journal_mode", "synchronous", "auto_vacuum", "page_size", "cache_size",
                                   "user_version", "application_id", "schema_version", "temp_store", "secure_delete",
                                   "busy_timeout", "max_page_count", "locking_mode", "legacy_alter_table",
                                   "cell_size_check", "ignore_check_constraints", "journal_size_limit"});
}

}  // namespace

QMap<QString, QString> ConnectionStringItems(const QString& cs) {
    QMap<QString, QString> items;
    qsizetype i = 0;
    while (i < cs.size()) {
        const qsizetype eq = cs.indexOf(u'=', i);
        const qsizetype semi = cs.indexOf(u';', i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {  // an item without a value
            if (semi < 0) break;
            i = semi + 1;
            continue;
        }
        const QString key = cs.mid(i, eq - i).trimmed().toLower();
        qsizetype p = eq + 1;
        while (p < cs.size() && cs[p] == u' ') ++p;
        QString value;
        if (p < cs.size() && cs[p] == u'{') {
            for (++p; p < cs.size(); ++p) {
                if (cs[p] == u'}') {
                    if (p + 1 < cs.size() && cs[p + 1] == u'}') {
                        value += u'}';
                        ++p;
                        continue;
                    }
                    ++p;
                    break;
                }
                value += cs[p];
            }
            const qsizetype next = cs.indexOf(u';', p);
            i = next < 0 ? cs.size() : next + 1;
        } else {
            const qsizetype next = cs.indexOf(u';', p);
            value = cs.mid(p, next < 0 ? -1 : next - p).trimmed();
            i = next < 0 ? cs.size() : next + 1;
        }
        if (!key.isEmpty()) items.insert(key, value);
    }
    return items;
}

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::cancel() {
    cancelRequested_ = true;
    std::lock_guard<std::mutex> lock(dbMutex_);
    if (db_) sqlite3_interrupt(db_);
}

bool SqliteConnection::requireOpen() {
    // A call made from a running fetch's callback must not forget a cancel meant for the fetch.
    if (!nested()) cancelRequested_ = false;
    refusal_.clear();
    if (db_) return true;
    setClosedError();
    return false;
}

void SqliteConnection::setEngineError(int code, const QString& fallback) {
    if (!refusal_.isEmpty()) {
        // The engine says only "not authorized"; the authorizer knows what was refused.
        setError(DbError{SQLITE_AUTH, QStringLiteral("SQLite"), refusal_, QStringLiteral("42000"), SQLITE_AUTH});
        return;
    }
    const int extended = db_ ? sqlite3_extended_errcode(db_) : code;
    const char* message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    DbError e;
    e.nativeCode = extended != 0 ? extended : code;
    e.number = e.nativeCode != 0 ? long(e.nativeCode) : long(Error::Generic);
    e.source = QStringLiteral("SQLite");
    e.description = message && *message ? QString::fromUtf8(message) : fallback;
    e.sqlState = StateFor(int(e.nativeCode));
    std::vector<DbError> errors{e};
    if (cancelRequested_ || (code & 0xff) == SQLITE_INTERRUPT) errors.insert(errors.begin(), CancelledError());
    setErrors(std::move(errors));
}

bool SqliteConnection::run(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    setEngineError(rc, QStringLiteral("The statement failed"));
    return false;
}

bool SqliteConnection::open(const QString& connectionString, const QString&, const QString&) {
    Turn turn(*this);
    if (!turn) return false;
    close();
    clearErrors();
    const QMap<QString, QString> items = ConnectionStringItems(connectionString);
    const QString file = items.value(QStringLiteral("database"));
    if (file.isEmpty()) {
        setError(DbError{Error::Generic, QStringLiteral("SQLite"), QStringLiteral("The connection string names no database file"),
                         QStringLiteral("08001"), 0});
        return false;
    }
    const QString sync = items.value(QStringLiteral("syncpragma"));
    // One word: it goes into the pragma's text. A loop, not a pattern: compiling one cost more
    // than the open, and kelvora-sql's two opens (script and history) queued on its lock.
    const bool oneWord = std::all_of(sync.cbegin(), sync.cend(), [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); });
    if (!oneWord) {
        setError(DbError{Error::Generic, QStringLiteral("SQLite"), QStringLiteral("SyncPragma=%1 is not a synchronous setting").arg(sync),
                         QStringLiteral("HY024"), 0});
        return false;
    }
    sqlite3* db = nullptr;
    // No locking inside the library: the connection's turn keeps other threads out already
    // (sqlite3_interrupt, for cancel(), may be called from any thread).
    // A served file is never created: a name that is not there is an error.
    int flags = SQLITE_OPEN_NOMUTEX;
    if (!serving_) flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    else flags |= serving_->readOnlyFile ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    refusal_.clear();
    PrepareSqliteLibrary();
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        setError(DbError{code, QStringLiteral("SQLite"), QStringLiteral("%1 (%2)").arg(message, file), StateFor(code), code});
        return false;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, items.value(QStringLiteral("timeout")).toInt());
    if (keepLog_) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    {
        std::lock_guard<std::mutex> lock(dbMutex_);
        db_ = db;
    }
    if (!sync.isEmpty() && !run(QStringLiteral("PRAGMA synchronous = %1").arg(sync).toUtf8().constData())) {
        const std::vector<DbError> errors = this->errors();
        close();
        setErrors(errors);
        return false;
    }
    // After the connection's own pragma, which the authorizer would refuse.
    if (serving_) confine();
    const QString noTxn = items.value(QStringLiteral("notxn")).toLower();
    noTransactions_ = noTxn == QLatin1String("1") || noTxn == QLatin1String("yes") || noTxn == QLatin1String("true");
    connectionString_ = connectionString;
    setInTransaction(false);
    renewLink();
    return true;
}

void SqliteConnection::close() {
    if (!db_) return;
    Turn turn(*this, Turn::Mode::CancelAndWait);
    if (!db_) return;
    // Never leave work half done: what was not committed is rolled back.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    finalizeKept();
    sqlite3* db = nullptr;
    {
        std::lock_guard<std::mutex> lock(dbMutex_);
        std::swap(db, db_);
    }
    sqlite3_close_v2(db);
    setInTransaction(false);
    // Told while the recordsets still know their connection.
    transactionEnded(TransactionEnd::RolledBack);
    renewLink();
}

bool SqliteConnection::beginTransaction() {
    Turn turn(*this);
    if (!turn || !requireOpen()) return false;
    clearErrors();
    if (refuseNestedTransaction()) return false;
    if (!noTransactions_ && !run("BEGIN")) return false;
    setInTransaction(true);
    return true;
}

bool SqliteConnection::endTransaction(bool commitIt) {
    Turn turn(*this);
    if (!turn || !requireOpen()) return false;
    clearErrors();
    if (refuseWithoutTransaction()) return false;
    const bool retain = attributes() & (commitIt ? Xact::CommitRetaining : Xact::AbortRetaining);
    if (!noTransactions_) {
        // A statement may have ended the transaction already.
        if (!sqlite3_get_autocommit(db_) && !run(commitIt ? "COMMIT" : "ROLLBACK")) return false;
        if (retain && !run("BEGIN")) {
            setInTransaction(false);
            return false;
        }
    }
    if (!retain) setInTransaction(false);
    transactionEnded(commitIt ? TransactionEnd::Committed : TransactionEnd::RolledBack);
    return true;
}

bool SqliteConnection::commit() { return endTransaction(true); }
bool SqliteConnection::rollback() { return endTransaction(false); }

sqlite3_stmt* SqliteConnection::prepare(const QString& sql) {
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        setEngineError(rc, QStringLiteral("The statement could not be prepared"));
        return nullptr;
    }
    if (stmt && !admit(stmt, tail, text.constData() + text.size())) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return stmt;
}

bool SqliteConnection::admit(sqlite3_stmt* stmt, const char* tail, const char* end) {
    if (!serving_) return true;
    const auto refuse = [this](const QString& why) {
        setError(DbError{SQLITE_AUTH, QStringLiteral("SQLite"), why, QStringLiteral("42000"), SQLITE_AUTH});
        return false;
    };
    // Only the first statement of a text runs: more would be dropped without a word.
    if (tail && !OnlyBlanksFollow(tail, end))
        return refuse(QStringLiteral("One statement at a time: more text follows the first statement"));
    if (!serving_->refuseWrites.isEmpty() && !sqlite3_stmt_readonly(stmt)) return refuse(serving_->refuseWrites);
    return true;
}

void SqliteConnection::confine() {
    const SqliteServing& s = *serving_;
    int unused = 0;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, &unused);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &unused);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &unused);
    // One: the temporary copy VACUUM attaches. The authorizer refuses every other.
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 1);
    if (s.maxValueBytes > 0) sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, int(std::min<qint64>(s.maxValueBytes, 1000000000)));
    if (s.maxStatementBytes > 0) sqlite3_limit(db_, SQLITE_LIMIT_SQL_LENGTH, s.maxStatementBytes);
    sqlite3_set_authorizer(
        db_,
        [](void* self, int action, const char* first, const char* second, const char*, const char*) {
            return static_cast<SqliteConnection*>(self)->authorize(action, first, second);
        },
        this);
    if (s.stop) {
        sqlite3_progress_handler(
            db_, 4000, [](void* self) { return static_cast<SqliteConnection*>(self)->serving_->stop() ? 1 : 0; }, this);
    }
}

int SqliteConnection::authorize(int action, const char* first, const char* second) {
    QString why;
    switch (action) {
    case SQLITE_ATTACH:
        if (first && !*first) return SQLITE_OK;  // VACUUM's temporary copy
        why = QStringLiteral("ATTACH is not allowed: only the served database is open (VACUUM INTO is refused too)");
        break;
    case SQLITE_DETACH: why = QStringLiteral("DETACH is not allowed on a served database"); break;
    case SQLITE_FUNCTION:
        if (!second || sqlite3_stricmp(second, "load_extension") != 0) return SQLITE_OK;
        why = QStringLiteral("load_extension is not allowed on a served database");
        break;
    case SQLITE_PRAGMA:
        if (PragmaAllowed(first, second)) return SQLITE_OK;
        why = QStringLiteral("PRAGMA %1%2 is not allowed on a served database")
                  .arg(QString::fromUtf8(first ? first : ""), second ? QStringLiteral(" = ") + QString::fromUtf8(second) : QString());
        break;
    default: return SQLITE_OK;
    }
    if (refusal_.isEmpty()) refusal_ = why;
    return SQLITE_DENY;
}

// Every statement of the text, in order (a compile sends "DROP ...; CREATE ..."). Several
// statements run under one savepoint, so that a failing one leaves none of them done: a view
// whose new text is wrong keeps its old one.
bool SqliteConnection::executeAll(const QString& sql, long long* rowsAffected) {
    const QByteArray text = sql.toUtf8();
    const char* at = text.constData();
    const char* const end = at + text.size();
    bool savepoint = false;
    const auto fail = [&](int rc, const QString& what, StatementGuard* running = nullptr) {
        setEngineError(rc, what);
        if (running) {
            sqlite3_finalize(running->stmt);
            running->stmt = nullptr;
        }
        if (savepoint) {
            // The engine's error stays the one reported.
            sqlite3_exec(db_, "ROLLBACK TO kelvora_statements; RELEASE kelvora_statements", nullptr, nullptr, nullptr);
        }
        return false;
    };
    while (at < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db_, at, int(end - at), &stmt, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return fail(rc, QStringLiteral("The statement could not be prepared"));
        }
        const char* next = tail ? tail : end;
        if (!stmt) break;  // only blanks or comments were left
        StatementGuard guard{stmt};
        // Served, a text holds one statement: a refusal comes before anything ran.
        if (!admit(stmt, next, end)) return false;
        if (!savepoint) {
            bool more = false;
            for (const char* p = next; p < end && !more; ++p) more = !std::isspace(static_cast<unsigned char>(*p)) && *p != ';';
            if (more) {
                rc = sqlite3_exec(db_, "SAVEPOINT kelvora_statements", nullptr, nullptr, nullptr);
                if (rc != SQLITE_OK) return fail(rc, QStringLiteral("The statements could not be started"));
                savepoint = true;
            }
        }
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
        if (rc != SQLITE_DONE) return fail(rc, QStringLiteral("The statement failed"), &guard);
        if (rowsAffected) *rowsAffected = RowsAffected(db_, stmt);
        at = next;
    }
    if (savepoint) {
        const int rc = sqlite3_exec(db_, "RELEASE kelvora_statements", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc, QStringLiteral("The statements could not be ended"));
    }
    return true;
}

bool SqliteConnection::execute(const QString& sql, long long* rowsAffected) {
    std::vector<Parameter> none;
    return execute(sql, none, rowsAffected);
}

bool SqliteConnection::execute(const QString& sql, std::vector<Parameter>& parameters, long long* rowsAffected) {
    if (rowsAffected) *rowsAffected = -1;
    Turn turn(*this);
    if (!turn || !requireOpen()) return false;
    clearErrors();
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].direction != ParameterDirection::Input) {
            setError(DbError{Error::Generic, QStringLiteral("SQLite"),
                             QStringLiteral("Parameter %1 is not an input parameter: SQLite statements take input values only").arg(i + 1),
                             QStringLiteral("HY105"), 0});
            return false;
        }
    }
    if (parameters.empty()) {
        if (!executeAll(sql, rowsAffected)) return false;
        statementRan(sql);
        return true;
    }
    // A served connection checks every statement as it is prepared: nothing is kept there.
    sqlite3_stmt* stmt = serving_ ? nullptr : takeKept(sql);
    if (!stmt) stmt = prepare(sql);
    if (!stmt) return errors().empty();  // empty text: nothing to run
    BoundTexts texts(parameters);
    StatementGuard guard{stmt};
    for (size_t i = 0; i < parameters.size(); ++i) {
        const int rc = BindParameter(stmt, int(i + 1), parameters[i], texts);
        if (rc != SQLITE_OK) {
            setEngineError(rc, QStringLiteral("Parameter %1 could not be bound").arg(i + 1));
            return false;
        }
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) {
        setEngineError(rc, QStringLiteral("The statement failed"));
        return false;
    }
    if (rowsAffected) *rowsAffected = RowsAffected(db_, stmt);
    if (!serving_) {
        keep(sql, stmt);
        guard.stmt = nullptr;
    }
    statementRan(sql);
    return true;
}

sqlite3_stmt* SqliteConnection::takeKept(const QString& sql) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->first != sql) continue;
        sqlite3_stmt* stmt = it->second;
        kept_.erase(it);
        return stmt;
    }
    return nullptr;
}

void SqliteConnection::keep(const QString& sql, sqlite3_stmt* stmt) {
    constexpr size_t kKept = 8;
    // Reset, it holds no lock and no value of this run.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (sqlite3_stmt* same = takeKept(sql)) sqlite3_finalize(same);
    if (kept_.size() >= kKept) {
        sqlite3_finalize(kept_.front().second);
        kept_.erase(kept_.begin());
    }
    kept_.emplace_back(sql, stmt);
}

void SqliteConnection::finalizeKept() {
    for (const auto& [sql, stmt] : kept_) sqlite3_finalize(stmt);
    kept_.clear();
}

std::unique_ptr<Recordset> SqliteConnection::openRecordset(const QString& sql, const RecordsetOptions& options) {
    Turn turn(*this);
    if (!turn || !requireOpen()) return nullptr;
    clearErrors();
    auto rs = std::make_unique<Recordset>();
    sqlite3_stmt* stmt = prepare(sql);
    if (!stmt) {
        if (!errors().empty()) return nullptr;
        FinishRecordset(*rs, sql, options, link(), {});
        return rs;
    }
    BoundTexts texts(options.parameters);
    StatementGuard guard{stmt};
    for (size_t i = 0; i < options.parameters.size(); ++i) {
        const int rc = BindParameter(stmt, int(i + 1), options.parameters[i], texts);
        if (rc != SQLITE_OK) {
            setEngineError(rc, QStringLiteral("Parameter %1 could not be bound").arg(i + 1));
            return nullptr;
        }
    }
    const int columns = sqlite3_column_count(stmt);
    // The first row comes before the fields: columns without a declared type take its types.
    int rc = sqlite3_step(stmt);
    for (int i = 0; i < columns; ++i) {
        Field f;
        f.name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        const char* declared = sqlite3_column_decltype(stmt, i);
        const DeclaredType t = declared ? TypeOfDeclaration(QString::fromUtf8(declared))
                                        : TypeOfValue(rc == SQLITE_ROW ? sqlite3_column_type(stmt, i) : SQLITE_NULL);
        f.type = t.type;
        f.definedSize = t.size;
        if (IsIntegerType(f.type) || IsFloatingType(f.type)) f.precision = int(t.size);
        // Reported as the ODBC driver does: every column may hold nulls.
        f.nullable = true;
        f.baseTable = QString::fromUtf8(sqlite3_column_table_name(stmt, i));
        if (!f.baseTable.isEmpty()) f.baseColumn = QString::fromUtf8(sqlite3_column_origin_name(stmt, i));
        rs->appendField(f);
    }
    std::vector<int> types(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) types[size_t(i)] = rs->field(i).type;
    BlockFill fill(*rs, options);
    bool stopped = false;
    while (rc == SQLITE_ROW && !stopped) {
        Recordset& target = fill.rows();
        const qint64 room = fill.room();
        qint64 rows = 0;
        for (; rc == SQLITE_ROW && rows < room; ++rows) {
            for (int i = 0; i < columns; ++i) StoreCell(stmt, i, types[size_t(i)], target);
            rc = sqlite3_step(stmt);
            if (fill.overdue()) {
                ++rows;
                break;
            }
        }
        if (!fill.endRows(rows)) {
            stopped = true;
        } else if (cancelRequested_) {
            fill.stop(CancelledError());
            stopped = true;
        }
    }
    if (!stopped && rc != SQLITE_DONE) {
        // Streamed, a cancel keeps the rows handed over; otherwise the fetch failed.
        const bool interrupted = cancelRequested_ || (rc & 0xff) == SQLITE_INTERRUPT;
        if (!interrupted || !fill.streaming()) {
            setEngineError(rc, QStringLiteral("The query failed"));
            return nullptr;
        }
        fill.stop(CancelledError());
        stopped = true;
    }
    if (!stopped) fill.finish();
    if (fill.stopReason() && !fill.stopKeepsResult()) {
        setError(*fill.stopReason());
        return nullptr;
    }
    FinishRecordset(*rs, sql, options, link(), [this](const QString&, const QString& table) { return primaryKeyColumns(table); },
                    fill.stopReason());
    statementRan(sql);
    return rs;
}

std::set<QString> SqliteConnection::primaryKeyColumns(const QString& table) {
    std::set<QString> keys;
    sqlite3_stmt* stmt = nullptr;
    static const char kSql[] = "select name from pragma_table_info(?) where pk > 0";
    if (sqlite3_prepare_v2(db_, kSql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return keys;
    }
    StatementGuard guard{stmt};
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        keys.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))).toLower());
    return keys;
}

std::unique_ptr<Connection> CreateSqliteConnection() { return std::make_unique<SqliteConnection>(); }

std::unique_ptr<Connection> CreateLocalDatabaseConnection() {
    auto connection = std::make_unique<SqliteConnection>();
    connection->keepLogOnClose();
    return connection;
}

}  // namespace db
