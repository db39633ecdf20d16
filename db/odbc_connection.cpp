/*
 * Implements a database connection over ODBC: opening with a connection string plus login,
 * transactions by switching autocommit, statements with bound parameters whose outputs are read
 * back, and recordsets read either in column-bound blocks or row by row. Most public calls take a
 * Turn on the connection, check that it is open, clear earlier errors and make a Statement, which
 * registers its handle as the running one so cancel() from elsewhere can reach it. openRecordset
 * hands the result to a Fetcher: describe builds one Plan per column, and fetch binds buffers and
 * pours rows into a BlockFill. A bound value that turns out cut short makes openRecordset run the
 * statement once more in row mode, skipping the rows already handed over.
 */
#include "db/odbc_connection.h"
#include "db/odbc_api.h"
#include "db/recordset.h"
#include "db/result_fill.h"
#include "db/values.h"
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <string>
#include <cstring>
#include <optional>
#include <set>

namespace db {

namespace {

// Upper bound on rows per block fetch. The actual count is kBlockBudget divided by one row's bound
// bytes, clamped to 1..kBlockRows.
constexpr SQLULEN kBlockRows = 1024;
constexpr size_t kBlockBudget = size_t(16) << 20;  // bytes of bound buffers per block
// A text or binary column whose bound width is above this is long. VARCHAR(9000) read as UTF-8
// needs 9000*4+1 = 36001 bytes, so it is fetched in row mode.
constexpr SQLLEN kLongWidth = 32768;               // wider columns make the fetch go row by row
// Applies only when the driver allows SQLGetData on bound columns. Values longer than this are
// read again in full with SQLGetData.
constexpr SQLLEN kRowModeWidth = 1024;             // bound bytes of text and binary in row mode

// Warnings count as success. SQL_NO_DATA does not, so callers test for it separately where it is a
// normal answer.
bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

QByteArray Utf8(const QString& s) { return s.toUtf8(); }

// "[unixODBC][Driver Manager]Data source not found" -> source "unixODBC Driver Manager".
DbError MakeError(const QString& state, SQLINTEGER native, const QString& message) {
    DbError e;
    e.sqlState = state;
    e.nativeCode = native;
    // A driver that reports native code 0 still gives the error a number: Error::Generic.
    e.number = native != 0 ? long(native) : long(Error::Generic);
    e.description = message;
    QStringList tags;
    static const QRegularExpression tag(QStringLiteral("^\\[([^\\]]*)\\]"));
    QString rest = message;
    // Each match is anchored at the start of what is left, so tags are taken only while the
    // message still begins with one. A bracket later in the text stays part of the description.
    for (QRegularExpressionMatch m = tag.match(rest); m.hasMatch(); m = tag.match(rest)) {
        tags << m.captured(1);
        rest = rest.mid(m.capturedLength());
    }
    // A message without any leading tag is credited to "ODBC".
    e.source = tags.isEmpty() ? QStringLiteral("ODBC") : tags.join(u' ');
    return e;
}

// Collects the records numbered from 1 until SQLGetDiagRec stops succeeding. A null handle gives
// an empty list.
std::vector<DbError> Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::vector<DbError> errors;
    if (!handle) return errors;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[8] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::vector<SQLCHAR> text(1024);
        SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, text.data(), SQLSMALLINT(text.size()), &length);
        // On a cut-short text the driver reports the full length. The buffer grows to length+1 for
        // the terminator and the same record is asked for again.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= SQLSMALLINT(text.size())) {
            text.resize(size_t(length) + 1);
            rc = SQLGetDiagRec(type, handle, i, state, &native, text.data(), SQLSMALLINT(text.size()), &length);
        }
        if (!Ok(rc)) break;
        // The length is clamped to the buffer less its terminator, in case the text was still cut
        // short.
        errors.push_back(MakeError(QString::fromLatin1(reinterpret_cast<char*>(state)), native,
                                   QString::fromUtf8(reinterpret_cast<char*>(text.data()), std::min<int>(length, int(text.size()) - 1))));
        // Caps the loop at 51 records, so a driver that keeps answering cannot hold it forever.
        if (i > 50) break;
    }
    return errors;
}

// The errors of a failed call. Warnings (class 01) are left out when there are real errors;
// the driver manager reports some failures (a driver it cannot load) as warnings only.
std::vector<DbError> Failures(SQLSMALLINT type, SQLHANDLE handle, const QString& fallback) {
    std::vector<DbError> all = Diagnostics(type, handle), failures;
    for (const DbError& e : all)
        if (!e.sqlState.startsWith(QStringLiteral("01"))) failures.push_back(e);
    if (failures.empty()) failures = std::move(all);
    // No record at all still yields one HY000 error carrying the caller's fallback text, so a
    // failure never reaches the user without a message.
    if (failures.empty()) failures.push_back(DbError{Error::Generic, QStringLiteral("ODBC"), fallback, QStringLiteral("HY000"), 0});
    return failures;
}

// A value holding ; { } = or leading or trailing white space goes in braces, with each } doubled.
// For example a;b} becomes {a;b}}}.
QString BraceValue(const QString& value) {
    if (!value.contains(QRegularExpression(QStringLiteral("[;{}=]|^\\s|\\s$")))) return value;
    QString v = value;
    v.replace(u'}', QStringLiteral("}}"));
    return u'{' + v + u'}';
}

// Matches the key at the start or after a semicolon, with blanks allowed around it and any letter
// case. "uid = x" therefore counts as UID.
bool HasKey(const QString& cs, const QString& key) {
    return cs.contains(QRegularExpression(QStringLiteral("(^|;)\\s*") + key + QStringLiteral("\\s*="),
                                          QRegularExpression::CaseInsensitiveOption));
}

// Unsigned matters only for the integer types. DECIMAL and NUMERIC both become Numeric. Any other
// SQL type falls to LongVarChar, which sends the column down the long-text path.
int TypeCodeFor(SQLSMALLINT sqlType, bool isUnsigned) {
    switch (sqlType) {
    case SQL_BIT: return Type::Boolean;
    case SQL_TINYINT: return isUnsigned ? Type::UnsignedTinyInt : Type::TinyInt;
    case SQL_SMALLINT: return isUnsigned ? Type::UnsignedSmallInt : Type::SmallInt;
    case SQL_INTEGER: return isUnsigned ? Type::UnsignedInt : Type::Integer;
    case SQL_BIGINT: return isUnsigned ? Type::UnsignedBigInt : Type::BigInt;
    case SQL_REAL: return Type::Single;
    case SQL_FLOAT:
    case SQL_DOUBLE: return Type::Double;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return Type::Numeric;
    case SQL_TYPE_DATE:
    case SQL_DATE: return Type::DBDate;
    case SQL_TYPE_TIME:
    case SQL_TIME: return Type::DBTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return Type::DBTimeStamp;
    case SQL_CHAR: return Type::Char;
    case SQL_VARCHAR: return Type::VarChar;
    case SQL_LONGVARCHAR: return Type::LongVarChar;
    case SQL_WCHAR: return Type::WChar;
    case SQL_WVARCHAR: return Type::VarWChar;
    case SQL_WLONGVARCHAR: return Type::LongVarWChar;
    case SQL_BINARY: return Type::Binary;
    case SQL_VARBINARY: return Type::VarBinary;
    case SQL_LONGVARBINARY: return Type::LongVarBinary;
    case SQL_GUID: return Type::Guid;
    default: return Type::LongVarChar;  // anything else is read as text
    }
}

// Reads a string attribute into a 512-byte buffer. A failed call gives an empty string, and the
// reported length is clamped so a cut-short name cannot read past the buffer.
QString AttributeText(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT attribute) {
    SQLCHAR buffer[512] = {};
    SQLSMALLINT length = 0;
    if (!Ok(SQLColAttribute(stmt, column, attribute, buffer, sizeof buffer, &length, nullptr))) return {};
    return QString::fromUtf8(reinterpret_cast<char*>(buffer), std::min<int>(length, int(sizeof buffer) - 1));
}

// Uses the same encoding as EncodeDateTime, with fraction (in nanoseconds) divided down to
// microseconds. 01:02:03 with fraction 500000000 adds 3723*1000000 + 500000 = 3723500000. *valid
// is false for an impossible day, such as a zero date.
int64_t TimestampValue(const SQL_TIMESTAMP_STRUCT& t, bool* valid) {
    const QDate date(t.year, t.month, t.day);
    *valid = date.isValid();
    return date.toJulianDay() * kMicrosPerDay +
           (int64_t(t.hour) * 3600 + t.minute * 60 + t.second) * 1000000 + int64_t(t.fraction / 1000);
}

// UTF-16 from a wide column, as UTF-8.
QByteArray WideToUtf8(const char* data, size_t bytes) {
    // bytes/2 UTF-16 units. A trailing odd byte is ignored.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(bytes / 2)).toUtf8();
}

}  // namespace

// A statement handle freed on scope exit; registered as the running one while it lives.
class OdbcConnection::Statement {
public:
    // If allocation fails, h_ stays null and callers test get(). On success the handle becomes the
    // running one, so cancel() can send SQLCancel to it.
    explicit Statement(OdbcConnection& c) : c_(c) {
        if (Ok(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc_, &h_))) c_.setRunning(h_);
        else h_ = nullptr;
    }
    // Unregisters under the mutex before freeing. cancel() holds that mutex around SQLCancel, so
    // it never reaches a freed handle.
    ~Statement() {
        if (!h_) return;
        c_.setRunning(nullptr);
        SQLFreeHandle(SQL_HANDLE_STMT, h_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT get() const { return h_; }

private:
    OdbcConnection& c_;
    SQLHSTMT h_ = nullptr;
};

// UID and PWD are appended only when the value is non-empty and the string lacks that key, so keys
// in the caller's string win. "DSN=x", user u and password p;q give "DSN=x;UID=u;PWD={p;q};".
QString ConnectionStringWithLogin(const QString& connectionString, const QString& user, const QString& password) {
    QString cs = connectionString.trimmed();
    auto add = [&](const QString& key, const QString& value) {
        if (value.isEmpty() || HasKey(cs, key)) return;
        if (!cs.isEmpty() && !cs.endsWith(u';')) cs += u';';
        cs += key + u'=' + BraceValue(value) + u';';
    };
    add(QStringLiteral("UID"), user);
    add(QStringLiteral("PWD"), password);
    return cs;
}

// Closing rolls back anything uncommitted.
OdbcConnection::~OdbcConnection() { close(); }

void OdbcConnection::setRunning(void* statement) {
    std::lock_guard<std::mutex> lock(runningMutex_);
    running_ = statement;
}

// The flag is set before the lock, so a fetch loop checking it between blocks stops even when no
// statement is registered at that moment.
void OdbcConnection::cancel() {
    cancelRequested_ = true;
    std::lock_guard<std::mutex> lock(runningMutex_);
    if (running_) SQLCancel(static_cast<SQLHSTMT>(running_));
}

// When a cancel was asked for, a CancelledError goes first, so callers see the cancellation ahead
// of the driver's own message about it.
void OdbcConnection::setStatementErrors(void* stmt, const QString& fallback) {
    std::vector<DbError> errors = Failures(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(stmt), fallback);
    if (cancelRequested_) errors.insert(errors.begin(), CancelledError());
    setErrors(std::move(errors));
}

// Every public call except open starts here. It resets a stale cancel and refuses with the closed
// error when no connection handle exists.
bool OdbcConnection::requireOpen() {
    // A call made from a running fetch's callback must not forget a cancel meant for the fetch.
    if (!nested()) cancelRequested_ = false;
    if (dbc_) return true;
    setClosedError();
    return false;
}

bool OdbcConnection::open(const QString& connectionString, const QString& user, const QString& password) {
    Turn turn(*this);
    if (!turn) return false;
    // An earlier connection is closed first, which rolls back its open work.
    close();
    clearErrors();
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    QString noManager;
    // The first call loads the driver manager. If it cannot be loaded, the reason is reported with
    // SQLSTATE 08001.
    if (!Odbc(&noManager)) {
        setError(DbError{Error::Generic, QStringLiteral("ODBC"), noManager, QStringLiteral("08001"), 0});
        return false;
    }
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        setError(DbError{Error::Generic, QStringLiteral("ODBC"), QStringLiteral("The ODBC driver manager could not be started"),
                         QStringLiteral("HY001"), 0});
        return false;
    }
    // ODBC 3 behaviour must be set on the environment before a connection handle can be allocated
    // on it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const QByteArray cs = Utf8(ConnectionStringWithLogin(connectionString, user, password));
    SQLSMALLINT outLength = 0;
    // NOPROMPT: no dialog is ever shown, so missing connection details make the call fail instead.
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(cs.constData())),
                                          SQLSMALLINT(cs.size()), nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
    if (!Ok(rc)) {
        setErrors(Failures(SQL_HANDLE_DBC, dbc, QStringLiteral("The connection could not be opened")));
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return false;
    }
    // The handles are stored only after success, so a non-null dbc_ means connected.
    env_ = env;
    dbc_ = dbc;
    connectionString_ = connectionString;
    SQLCHAR quote[8] = {};
    SQLSMALLINT length = 0;
    // A driver without identifier quoting answers a blank, which trimming turns into an empty
    // quote.
    if (Ok(SQLGetInfo(dbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length)))
        quote_ = QString::fromLatin1(reinterpret_cast<char*>(quote)).trimmed();
    SQLCHAR dbms[128] = {};
    dbmsName_ = Ok(SQLGetInfo(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &length)) ? QString::fromUtf8(reinterpret_cast<char*>(dbms)) : QString();
    SQLUINTEGER extensions = 0;
    // The bitmask decides in Fetcher::fetch which columns may stay bound in row mode. When the
    // driver does not report it, the earlier value stays.
    if (Ok(SQLGetInfo(dbc, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr))) getDataExtensions_ = extensions;
    setInTransaction(false);
    renewLink();
    return true;
}

void OdbcConnection::close() {
    // This first test skips taking a turn when already closed. The second test, after the turn,
    // covers another caller closing the connection while this one waited.
    if (!dbc_) return;
    Turn turn(*this, Turn::Mode::CancelAndWait);
    if (!dbc_) return;
    SQLHDBC dbc = static_cast<SQLHDBC>(dbc_);
    // Never leave work half done on the server: what was not committed is rolled back.
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(env_));
    dbc_ = env_ = nullptr;
    setInTransaction(false);
    // Told while the recordsets still know their connection.
    transactionEnded(TransactionEnd::RolledBack);
    renewLink();
}

// Switching autocommit off is how ODBC starts a transaction: the server opens it with the next
// statement.
bool OdbcConnection::beginTransaction() {
    Turn turn(*this);
    if (!turn || !requireOpen()) return false;
    clearErrors();
    if (refuseNestedTransaction()) return false;
    if (!Ok(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
        setErrors(Failures(SQL_HANDLE_DBC, dbc_, QStringLiteral("The transaction could not be started")));
        return false;
    }
    setInTransaction(true);
    return true;
}

bool OdbcConnection::endTransaction(bool commitIt) {
    Turn turn(*this);
    if (!turn || !requireOpen()) return false;
    clearErrors();
    if (refuseWithoutTransaction()) return false;
    if (!Ok(SQLEndTran(SQL_HANDLE_DBC, dbc_, commitIt ? SQL_COMMIT : SQL_ROLLBACK))) {
        setErrors(Failures(SQL_HANDLE_DBC, dbc_, QStringLiteral("The transaction could not be ended")));
        return false;
    }
    // Manual-commit mode starts the next transaction with the next statement: that is retaining.
    const bool retain = attributes() & (commitIt ? Xact::CommitRetaining : Xact::AbortRetaining);
    if (!retain) {
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        setInTransaction(false);
    }
    // Recordsets are told after a commit as well as after a rollback.
    transactionEnded(commitIt ? TransactionEnd::Committed : TransactionEnd::RolledBack);
    return true;
}

bool OdbcConnection::commit() { return endTransaction(true); }
bool OdbcConnection::rollback() { return endTransaction(false); }

// The overload takes its parameter vector by non-const reference to write outputs back, so an
// empty local vector is passed.
bool OdbcConnection::execute(const QString& sql, long long* rowsAffected) {
    std::vector<Parameter> none;
    return execute(sql, none, rowsAffected);
}

namespace {

// The buffer and indicator whose addresses go to SQLBindParameter. They must not move until
// execution ends.
struct BoundParameter {
    std::vector<char> data;
    SQLLEN indicator = 0;
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
    StorageKind kind = StorageKind::Text;
};

// Copies the value's raw bytes and sets the indicator to their size.
template <typename T>
void PutValue(BoundParameter& b, const T& v) {
    b.data.resize(sizeof(T));
    std::memcpy(b.data.data(), &v, sizeof(T));
    b.indicator = sizeof(T);
}

bool IsDecimalType(int type) { return type == Type::Numeric || type == Type::Decimal || type == Type::VarNumeric; }

// A decimal value with a fraction, as exact text: bound as a whole number it would lose it.
std::optional<QByteArray> DecimalText(const Parameter& p) {
    // Only input parameters of a decimal type that carry a value can go as text.
    if (!IsDecimalType(BindingType(p)) || p.direction != ParameterDirection::Input || !p.value.isValid() || p.value.isNull())
        return std::nullopt;
    QByteArray text;
    if (p.value.typeId() == QMetaType::Double || p.value.typeId() == QMetaType::Float) {
        const double v = p.value.toDouble();
        // Whole doubles below 9e15 stay on the integer path. 2.5 goes as the text DecimalTextOf
        // makes of it.
        if (v == std::trunc(v) && std::abs(v) < 9e15) return std::nullopt;
        text = DecimalTextOf(v).toLatin1();
    } else if (p.value.typeId() == QMetaType::QString || p.value.typeId() == QMetaType::QByteArray) {
        text = p.value.toString().trimmed().toLatin1();
        // A whole number goes as an integer while it fits one; beyond that its digits go as text.
        bool fits = false;
        // "42" fits a long long and goes as an integer. "12345678901234567890" and "1.5" do not
        // fit, so they go as text.
        text.toLongLong(&fits);
        if (fits) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return text;
}

BoundParameter BindValue(const Parameter& p) {
    BoundParameter b;
    const int type = BindingType(p);
    // Precision 18 and scale 0 make every decimal type Int here, unless DecimalText has already
    // taken the value as text.
    b.kind = StorageKindFor(type, 18, 0);
    const bool out = p.direction != ParameterDirection::Input;
    const bool null = !p.value.isValid() || p.value.isNull();
    if (const std::optional<QByteArray> decimal = DecimalText(p)) {
        const qsizetype point = decimal->indexOf('.');
        b.kind = StorageKind::Text;
        b.cType = SQL_C_CHAR;
        b.sqlType = SQL_NUMERIC;
        // For "123.45": size 6, point at 3, so columnSize is 6 and digits is 2. Text with an
        // exponent is given 0 digits.
        b.columnSize = SQLULEN(std::max<qsizetype>(decimal->size(), 1));
        b.digits = point >= 0 && !decimal->contains('e') ? SQLSMALLINT(decimal->size() - point - 1) : 0;
        b.data.assign(decimal->begin(), decimal->end());
        b.data.push_back('\0');
        b.indicator = decimal->size();
        return b;
    }
    switch (b.kind) {
    case StorageKind::Int:
        // Booleans go as one byte of SQL_C_BIT. Every other integer goes as a 64-bit value,
        // whatever the SQL type announced.
        b.cType = type == Type::Boolean ? SQL_C_BIT : SQL_C_SBIGINT;
        b.sqlType = type == Type::Boolean ? SQL_BIT
                    : type == Type::Integer || type == Type::UnsignedInt ? SQL_INTEGER
                    : type == Type::SmallInt || type == Type::UnsignedSmallInt ? SQL_SMALLINT
                    : type == Type::TinyInt || type == Type::UnsignedTinyInt ? SQL_TINYINT
                    : type == Type::Numeric || type == Type::Decimal || type == Type::VarNumeric ? SQL_NUMERIC
                                                                                                  : SQL_BIGINT;
        // NUMERIC needs a column size; 19 digits hold any 64-bit value.
        b.columnSize = b.sqlType == SQL_NUMERIC ? 19 : 0;
        if (type == Type::Boolean) {
            const unsigned char v = p.value.toBool() ? 1 : 0;
            PutValue(b, v);
        } else {
            PutValue(b, SQLBIGINT(p.value.toLongLong()));
        }
        break;
    case StorageKind::Double:
        b.cType = SQL_C_DOUBLE;
        b.sqlType = type == Type::Single ? SQL_REAL : SQL_DOUBLE;
        b.columnSize = 15;
        PutValue(b, p.value.toDouble());
        break;
    case StorageKind::DateTime: {
        // A QDate becomes midnight of that day, and a QTime is placed on a fixed day; only its
        // time fields are used below.
        const QDateTime dt = p.value.typeId() == QMetaType::QDate   ? p.value.toDate().startOfDay()
                             : p.value.typeId() == QMetaType::QTime ? QDateTime(QDate(1899, 12, 30), p.value.toTime())
                                                                    : p.value.toDateTime();
        if (type == Type::DBTime) {
            // SQL_TIME_STRUCT has no fraction, so milliseconds are dropped.
            SQL_TIME_STRUCT t{SQLUSMALLINT(dt.time().hour()), SQLUSMALLINT(dt.time().minute()), SQLUSMALLINT(dt.time().second())};
            b.cType = SQL_C_TYPE_TIME;
            b.sqlType = SQL_TYPE_TIME;
            b.columnSize = 8;
            PutValue(b, t);
        } else if (type == Type::DBDate && p.value.typeId() == QMetaType::QDate && !out) {
            // A day without a time goes as a day: drivers of engines that keep dates as text
            // (SQLite's) write it as the engine's own date text, not as a midnight timestamp.
            const QDate d = p.value.toDate();
            SQL_DATE_STRUCT t{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day())};
            b.cType = SQL_C_TYPE_DATE;
            b.sqlType = SQL_TYPE_DATE;
            b.columnSize = 10;
            PutValue(b, t);
        } else {
            SQL_TIMESTAMP_STRUCT t{};
            t.year = SQLSMALLINT(dt.date().year());
            t.month = SQLUSMALLINT(dt.date().month());
            t.day = SQLUSMALLINT(dt.date().day());
            t.hour = SQLUSMALLINT(dt.time().hour());
            t.minute = SQLUSMALLINT(dt.time().minute());
            t.second = SQLUSMALLINT(dt.time().second());
            // The fraction is in nanoseconds: 250 ms becomes 250000000.
            t.fraction = SQLUINTEGER(dt.time().msec()) * 1000000;
            b.cType = SQL_C_TYPE_TIMESTAMP;
            b.sqlType = type == Type::DBDate ? SQL_TYPE_DATE : SQL_TYPE_TIMESTAMP;
            b.columnSize = type == Type::DBDate ? 10 : 23;
            b.digits = type == Type::DBDate ? 0 : 3;
            PutValue(b, t);
        }
        break;
    }
    case StorageKind::Bytes: {
        const QByteArray v = p.value.toByteArray();
        b.cType = SQL_C_BINARY;
        // An output value gets the declared size, or 8000 bytes without one, and never less than
        // the current value. An input value gets exactly its own bytes.
        const qint64 room = out ? std::max<qint64>(p.size > 0 ? p.size : 8000, v.size()) : v.size();
        b.sqlType = room > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
        b.columnSize = SQLULEN(std::max<qint64>(room, 1));
        b.data.assign(v.begin(), v.end());
        b.data.resize(size_t(std::max<qint64>(room, 1)));
        b.indicator = v.size();
        break;
    }
    default: {
        const QByteArray v = p.value.toString().toUtf8();
        b.cType = SQL_C_CHAR;
        // Output text gets 4 bytes per declared character for UTF-8, plus the terminator added at
        // resize. An output of size 10 with an empty value gets 41 bytes and columnSize 10.
        const qint64 room = out ? std::max<qint64>((p.size > 0 ? p.size : 4000) * 4, v.size()) : v.size();
        b.sqlType = v.size() > 4000 || (out && p.size > 4000) ? SQL_LONGVARCHAR : SQL_VARCHAR;
        b.columnSize = SQLULEN(std::max<qint64>(out && p.size > 0 ? p.size : v.size(), 1));
        b.data.assign(v.begin(), v.end());
        b.data.resize(size_t(room) + 1, '\0');
        b.indicator = v.size();
        break;
    }
    }
    // An output-only value is not sent: MariaDB's driver, given a NULL indicator there,
    // writes the value back as text whatever the bound type.
    if (null) b.indicator = out && p.direction != ParameterDirection::InputOutput ? 0 : SQL_NULL_DATA;
    return b;
}

// Decodes the buffer by the kind BindValue chose. The indicator is the length the driver wrote
// back after execution.
QVariant ReadBack(const BoundParameter& b, int type) {
    if (b.indicator == SQL_NULL_DATA) return {};
    switch (b.kind) {
    case StorageKind::Int:
        if (b.cType == SQL_C_BIT) return b.data[0] != 0;
        {
            SQLBIGINT v = 0;
            std::memcpy(&v, b.data.data(), sizeof v);
            return qlonglong(v);
        }
    case StorageKind::Double: {
        double v = 0;
        std::memcpy(&v, b.data.data(), sizeof v);
        return v;
    }
    case StorageKind::DateTime: {
        if (b.cType == SQL_C_TYPE_TIME) {
            SQL_TIME_STRUCT t{};
            std::memcpy(&t, b.data.data(), sizeof t);
            return QTime(t.hour, t.minute, t.second);
        }
        SQL_TIMESTAMP_STRUCT t{};
        std::memcpy(&t, b.data.data(), sizeof t);
        // The fraction in nanoseconds becomes milliseconds.
        const QDateTime dt(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second, int(t.fraction / 1000000)));
        if (type == Type::DBDate) return dt.date();
        return dt;
    }
    case StorageKind::Bytes:
        // The length is clamped to the buffer, in case the driver reported more than fit.
        return QByteArray(b.data.data(), qsizetype(std::min<SQLLEN>(b.indicator, SQLLEN(b.data.size()))));
    default: {
        // With SQL_NO_TOTAL the length comes from the terminator. Otherwise it is clamped to leave
        // room for the terminator.
        const SQLLEN n = b.indicator == SQL_NO_TOTAL ? SQLLEN(std::strlen(b.data.data()))
                                                     : std::min<SQLLEN>(b.indicator, SQLLEN(b.data.size()) - 1);
        return QString::fromUtf8(b.data.data(), qsizetype(n));
    }
    }
}

// Binds every parameter to its marker; the buffers live in bound, which must outlive the
// statement's execution. The index of a parameter that could not be bound.
std::optional<size_t> BindParameters(SQLHSTMT stmt, const std::vector<Parameter>& parameters, std::vector<BoundParameter>& bound) {
    // Reserving up front keeps each element, and so each bound indicator's address, in place while
    // later parameters are pushed.
    bound.clear();
    bound.reserve(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) {
        bound.push_back(BindValue(parameters[i]));
        BoundParameter& b = bound.back();
        const SQLSMALLINT io = parameters[i].direction == ParameterDirection::Input         ? SQL_PARAM_INPUT
                               : parameters[i].direction == ParameterDirection::InputOutput ? SQL_PARAM_INPUT_OUTPUT
                                                                                            : SQL_PARAM_OUTPUT;
        // Parameter markers are numbered from 1. The buffer length given is the whole data vector,
        // including any output room.
        const SQLRETURN rc = SQLBindParameter(stmt, SQLUSMALLINT(i + 1), io, b.cType, b.sqlType, b.columnSize, b.digits,
                                              b.data.data(), SQLLEN(b.data.size()), &b.indicator);
        // Parameters before i stay bound. The caller reports the failure as parameter i+1.
        if (!Ok(rc)) return i;
    }
    return std::nullopt;
}

}  // namespace

bool OdbcConnection::execute(const QString& sql, std::vector<Parameter>& parameters, long long* rowsAffected) {
    // Stays -1 on failure, or when the statement returned a result set.
    if (rowsAffected) *rowsAffected = -1;
    Turn turn(*this);
    if (!turn || !requireOpen()) return false;
    clearErrors();
    // The handle is freed at the end of this scope, after the output parameters are read back.
    Statement stmt(*this);
    if (!stmt.get()) {
        setErrors(Failures(SQL_HANDLE_DBC, dbc_, QStringLiteral("No statement could be made")));
        return false;
    }
    std::vector<BoundParameter> bound;
    if (const std::optional<size_t> failed = BindParameters(stmt.get(), parameters, bound)) {
        setErrors(Failures(SQL_HANDLE_STMT, stmt.get(), QStringLiteral("Parameter %1 could not be bound").arg(*failed + 1)));
        return false;
    }
    const QByteArray text = Utf8(sql);
    SQLCHAR* statementText = reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.constData()));
    // Some drivers (MariaDB's) return output parameters only from a prepared statement.
    const bool outputs = std::any_of(parameters.begin(), parameters.end(),
                                     [](const Parameter& p) { return p.direction != ParameterDirection::Input; });
    SQLRETURN rc = SQL_SUCCESS;
    if (outputs) {
        rc = SQLPrepare(stmt.get(), statementText, SQLINTEGER(text.size()));
        if (Ok(rc)) rc = SQLExecute(stmt.get());
    } else {
        rc = SQLExecDirect(stmt.get(), statementText, SQLINTEGER(text.size()));
    }
    // SQL_NO_DATA comes, for example, from an UPDATE that matched nothing: zero rows, and not a
    // failure.
    if (rc == SQL_NO_DATA) {
        if (rowsAffected) *rowsAffected = 0;
    } else if (!Ok(rc)) {
        setStatementErrors(stmt.get(), QStringLiteral("The statement failed"));
        return false;
    } else {
        SQLLEN count = -1;
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt.get(), &columns);
        // The row count is taken only for statements without result columns.
        if (columns == 0 && Ok(SQLRowCount(stmt.get(), &count)) && rowsAffected) *rowsAffected = count;
    }
    // Output parameters are complete only once every result has been consumed.
    for (int guard = 0; guard < 1000; ++guard) {
        rc = SQLMoreResults(stmt.get());
        if (rc == SQL_NO_DATA) break;
        if (!Ok(rc)) {
            setStatementErrors(stmt.get(), QStringLiteral("The statement failed"));
            return false;
        }
    }
    // Each output parameter's value is replaced with what the driver wrote into its buffer.
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].direction != ParameterDirection::Input) parameters[i].value = ReadBack(bound[i], parameters[i].type);
    statementRan(sql);
    return true;
}

// Reads one result into a recordset: describes the columns, then fetches either in bound
// blocks or, when a column is long, row by row.
class Fetcher {
public:
    // Holds references to the connection and the options, so it must not outlive them, nor the
    // statement handle.
    Fetcher(OdbcConnection& connection, SQLHSTMT stmt, const RecordsetOptions& options)
        : c_(connection), stmt_(stmt), options_(options) {}
    ~Fetcher() {
        // The buffers die with this object: the statement must not point at them any more.
        SQLFreeStmt(stmt_, SQL_UNBIND);
        SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    }
    Fetcher(const Fetcher&) = delete;
    Fetcher& operator=(const Fetcher&) = delete;

    bool describe(Recordset& rs, SQLSMALLINT count);
    // False on failure (errors set on the connection) or when the fill stopped. restart is set
    // when a bound value was cut short: the caller runs the statement again and fetches row by
    // row, skipping the rows already handed over.
    bool fetch(BlockFill& fill, bool rowMode, bool* restart, qint64 skip);
    // True when any column must be fetched row by row.
    bool hasLongColumns() const {
        for (const Plan& p : plans_)
            if (p.longColumn) return true;
        return false;
    }

private:
    // What one column is fetched as: C type, bytes per row, and the buffers bound to the
    // statement.
    struct Plan {
        StorageKind kind = StorageKind::Text;
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLLEN width = 0;  // bound bytes per row
        bool longColumn = false;  // too wide for blocks: the fetch goes row by row
        bool bound = false;
        std::unique_ptr<char[]> buffer;
        std::unique_ptr<SQLLEN[]> indicator;
    };

    void store(Recordset& rs, size_t column, SQLULEN row);
    // A bound text or binary value that did not fit its buffer.
    static bool cutShort(const Plan& p, SQLULEN row) {
        // Only text, binary and decimal values can be cut short. Room excludes the terminator: a
        // text width of 41 leaves 40, so an indicator of 45, or SQL_NO_TOTAL, counts as cut short.
        if (!IsByteKind(p.kind)) return false;
        const SQLLEN ind = p.indicator[row];
        const SQLLEN room = p.width - (p.cType == SQL_C_CHAR ? 1 : (p.cType == SQL_C_WCHAR ? 2 : 0));
        return ind == SQL_NO_TOTAL || ind > room;
    }
    bool getData(Recordset& rs, size_t column);
    // Cancels the statement and records a cancellation unless the fill already has a stop reason.
    // It returns false so callers can return its result directly.
    bool stopped(BlockFill& fill) {
        SQLCancel(stmt_);
        if (!fill.stopReason()) fill.stop(CancelledError());
        return false;
    }
    bool failed(const QString& fallback) {
        c_.setStatementErrors(stmt_, fallback);
        return false;
    }

    OdbcConnection& c_;
    SQLHSTMT stmt_;
    const RecordsetOptions& options_;
    std::vector<Plan> plans_;
    // Grows in getData and is kept for later values, never shrunk.
    std::vector<char> scratch_;
    // The driver writes each fetch's row count here through SQL_ATTR_ROWS_FETCHED_PTR. As a
    // member, its address stays valid until the destructor clears that attribute.
    SQLULEN fetched_ = 0;
};

bool Fetcher::describe(Recordset& rs, SQLSMALLINT count) {
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        SQLCHAR name[1024] = {};
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!Ok(SQLDescribeCol(stmt_, SQLUSMALLINT(i), name, sizeof name, &nameLength, &sqlType, &size, &digits, &nullable)))
            return failed(QStringLiteral("The columns of the result could not be read"));
        SQLLEN isUnsigned = SQL_FALSE;
        // When the attribute cannot be read, isUnsigned stays SQL_FALSE and the column is treated
        // as signed.
        SQLColAttribute(stmt_, SQLUSMALLINT(i), SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
        Field f;
        f.name = QString::fromUtf8(reinterpret_cast<char*>(name), std::min<int>(nameLength, int(sizeof name) - 1));
        const bool integral = sqlType == SQL_TINYINT || sqlType == SQL_SMALLINT || sqlType == SQL_INTEGER || sqlType == SQL_BIGINT;
        // Unsigned is considered only for the integer SQL types.
        f.type = TypeCodeFor(sqlType, integral && isUnsigned == SQL_TRUE);
        // PostgreSQL's driver hands booleans over as the text "1" or "0" by default.
        if ((f.type == Type::VarChar || f.type == Type::VarWChar || f.type == Type::Char || f.type == Type::WChar) &&
            AttributeText(stmt_, SQLUSMALLINT(i), SQL_DESC_TYPE_NAME) == QLatin1String("bool"))
            f.type = Type::Boolean;
        f.definedSize = qint64(size);
        f.nullable = nullable != SQL_NO_NULLS;
        // For numeric types the column size is the precision, and for Numeric the digits are the
        // scale. NUMERIC(12,2) therefore becomes precision 12, scale 2, and StorageKindFor keeps
        // it as Double.
        if (IsIntegerType(f.type) || IsFloatingType(f.type)) f.precision = int(size);
        if (f.type == Type::Numeric) f.numericScale = digits;
        f.baseTable = AttributeText(stmt_, SQLUSMALLINT(i), SQL_DESC_BASE_TABLE_NAME);
        f.baseColumn = AttributeText(stmt_, SQLUSMALLINT(i), SQL_DESC_BASE_COLUMN_NAME);
        f.baseSchema = AttributeText(stmt_, SQLUSMALLINT(i), SQL_DESC_SCHEMA_NAME);
        if (f.baseTable.isEmpty()) f.baseColumn.clear();  // an expression: nothing to write back to
        rs.appendField(f);

        Plan p;
        p.kind = StorageKindFor(f.type, f.precision, f.numericScale);
        switch (p.kind) {
        case StorageKind::Int:
            p.cType = SQL_C_SBIGINT;
            p.width = sizeof(SQLBIGINT);
            break;
        case StorageKind::Double:
            p.cType = SQL_C_DOUBLE;
            p.width = sizeof(double);
            break;
        case StorageKind::DateTime:
            p.cType = f.type == Type::DBTime ? SQL_C_TYPE_TIME : SQL_C_TYPE_TIMESTAMP;
            p.width = f.type == Type::DBTime ? sizeof(SQL_TIME_STRUCT) : sizeof(SQL_TIMESTAMP_STRUCT);
            break;
        case StorageKind::Bytes:
            p.cType = SQL_C_BINARY;
            // A binary column is bound with its declared size. A size of 0 marks it long further
            // down.
            p.width = SQLLEN(size);
            break;
        case StorageKind::Decimal:
            // The driver's own decimal text: every digit, nothing through a double. Room for
            // the digits, sign, point and a leading zero; a longer text is read again whole.
            p.cType = SQL_C_CHAR;
            // A declared size of 10 gives 44 bytes, and a size of 60 gives 64.
            p.width = SQLLEN(std::max<SQLULEN>(size, 40)) + 4;
            break;
        default: {
            const bool wide = f.type == Type::WChar || f.type == Type::VarWChar || f.type == Type::LongVarWChar;
            p.kind = StorageKind::Text;
            p.cType = wide ? SQL_C_WCHAR : SQL_C_CHAR;
            // VARCHAR(100) gets 401 bytes. NVARCHAR(100) gets (100+1)*2 = 202 bytes of UTF-16.
            p.width = wide ? SQLLEN(size + 1) * 2 : SQLLEN(size) * 4 + 1;  // UTF-8 may take 4 bytes a character
            break;
        }
        }
        // Decimal columns are never long. A longer decimal text is caught by cutShort and read
        // again instead.
        p.longColumn = (p.kind == StorageKind::Text || p.kind == StorageKind::Bytes) &&
                    (IsLongType(f.type) || size == 0 || p.width > kLongWidth);
        plans_.push_back(std::move(p));
    }
    return true;
}

// A driver's decimal text as the column keeps it: blanks dropped, and a decimal comma (a
// client set to such a locale) made a period. The digits stay as they came.
void AppendDecimal(ColumnStore& c, const char* at, size_t n) {
    while (n > 0 && (at[n - 1] == ' ' || at[n - 1] == '\0')) --n;
    while (n > 0 && *at == ' ') ++at, --n;
    // "12,5" becomes "12.5". "1,234.5" already has a period, so it is kept as it came.
    if (std::memchr(at, ',', n) && !std::memchr(at, '.', n)) {
        std::string text(at, n);
        std::replace(text.begin(), text.end(), ',', '.');
        c.appendBytes(text.data(), text.size());
        return;
    }
    c.appendBytes(at, n);
}

void Fetcher::store(Recordset& rs, size_t column, SQLULEN row) {
    Plan& p = plans_[column];
    ColumnStore& c = rs.column(int(column));
    const SQLLEN ind = p.indicator[row];
    if (ind == SQL_NULL_DATA) {
        c.appendNull();
        return;
    }
    // Binding is by column, so row r of a column starts r*width bytes into its buffer.
    const char* at = p.buffer.get() + size_t(row) * size_t(p.width);
    switch (p.kind) {
    case StorageKind::Int: {
        SQLBIGINT v;
        std::memcpy(&v, at, sizeof v);
        c.appendInt(v);
        break;
    }
    case StorageKind::Double: {
        double v;
        std::memcpy(&v, at, sizeof v);
        c.appendDouble(v);
        break;
    }
    case StorageKind::DateTime: {
        if (p.cType == SQL_C_TYPE_TIME) {
            SQL_TIME_STRUCT t;
            std::memcpy(&t, at, sizeof t);
            // A time alone is kept as microseconds since midnight, with day 0.
            c.appendInt((int64_t(t.hour) * 3600 + t.minute * 60 + t.second) * 1000000);
        } else {
            SQL_TIMESTAMP_STRUCT t;
            std::memcpy(&t, at, sizeof t);
            bool valid = false;
            const int64_t v = TimestampValue(t, &valid);
            // A timestamp whose day is impossible is stored as null.
            if (valid) c.appendInt(v);
            else c.appendNull();
        }
        break;
    }
    case StorageKind::Bytes: c.appendBytes(at, size_t(std::min(ind, p.width))); break;
    // One byte less than the width for the terminator. Wide text, below, leaves two.
    case StorageKind::Decimal: AppendDecimal(c, at, size_t(std::min(ind, p.width - 1))); break;
    default:
        if (p.cType == SQL_C_WCHAR) {
            const QByteArray utf8 = WideToUtf8(at, size_t(std::min(ind, p.width - 2)));
            c.appendBytes(utf8.constData(), size_t(utf8.size()));
        } else {
            c.appendBytes(at, size_t(std::min(ind, p.width - 1)));
        }
        break;
    }
}

bool Fetcher::getData(Recordset& rs, size_t column) {
    Plan& p = plans_[column];
    ColumnStore& c = rs.column(int(column));
    const SQLUSMALLINT number = SQLUSMALLINT(column + 1);
    // Fixed-size kinds fit in a timestamp-sized buffer. They are copied into row 0 of the plan's
    // buffer, then stored through the same path as bound values.
    if (p.kind == StorageKind::Int || p.kind == StorageKind::Double || p.kind == StorageKind::DateTime) {
        char value[sizeof(SQL_TIMESTAMP_STRUCT)] = {};
        SQLLEN ind = 0;
        if (!Ok(SQLGetData(stmt_, number, p.cType, value, sizeof value, &ind))) return failed(QStringLiteral("A value could not be read"));
        p.indicator[0] = ind;
        std::memcpy(p.buffer.get(), value, size_t(p.width));
        store(rs, column, 0);
        return true;
    }
    // The terminator the driver writes after each text part. The next part is written over it.
    const size_t terminator = p.cType == SQL_C_CHAR ? 1 : (p.cType == SQL_C_WCHAR ? 2 : 0);
    // The scratch buffer starts at no less than 8192 bytes.
    if (scratch_.size() < 8192) scratch_.resize(8192);
    size_t have = 0;
    for (;;) {
        SQLLEN ind = 0;
        // Each call continues the value where the previous one stopped, writing at offset have.
        const SQLRETURN rc = SQLGetData(stmt_, number, p.cType, scratch_.data() + have, SQLLEN(scratch_.size() - have), &ind);
        // No more data means the value is complete. On the first call it leaves have at 0, so an
        // empty value is appended.
        if (rc == SQL_NO_DATA) break;
        if (!Ok(rc)) return failed(QStringLiteral("A value could not be read"));
        if (ind == SQL_NULL_DATA) {
            c.appendNull();
            return true;
        }
        const size_t room = scratch_.size() - have - terminator;
        if (ind != SQL_NO_TOTAL && size_t(ind) <= room) {
            have += size_t(ind);
            break;
        }
        // Cut short: keep what came and make room for the rest.
        have += room;
        // A char value of 20000 bytes in 8192 bytes of scratch: room 8191, have 8191, wanted
        // 20002. The next call then reports the 11809 bytes left, which fit in the 11810 of room.
        const size_t wanted = ind == SQL_NO_TOTAL ? scratch_.size() * 2 : have + size_t(ind) - room + terminator + 1;
        scratch_.resize(std::max(wanted, scratch_.size() + 1));
    }
    if (p.cType == SQL_C_WCHAR) {
        const QByteArray utf8 = WideToUtf8(scratch_.data(), have);
        c.appendBytes(utf8.constData(), size_t(utf8.size()));
    } else if (p.kind == StorageKind::Decimal) {
        AppendDecimal(c, scratch_.data(), have);
    } else {
        c.appendBytes(scratch_.data(), have);
    }
    return true;
}

bool Fetcher::fetch(BlockFill& fill, bool rowMode, bool* restart, qint64 skip) {
    *restart = false;
    SQLULEN& fetched = fetched_;
    SQLULEN rows = 1;
    if (!rowMode) {
        size_t rowBytes = 0;
        for (const Plan& p : plans_) rowBytes += size_t(p.width) + sizeof(SQLLEN);
        // Int, Double and VARCHAR(100) need 16+16+409 = 441 bytes a row, and 16 MiB / 441 is
        // clamped to 1024 rows. One column 32768 bytes wide gives 16777216 / 32776 = 511 rows.
        rows = SQLULEN(std::clamp<size_t>(kBlockBudget / std::max<size_t>(rowBytes, 1), 1, kBlockRows));
    }
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    // A driver that refuses arrays is fetched one row at a time.
    if (!Ok(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0))) rows = 1;
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    // Buffers are sized for this many rows. Later array sizes only shrink within it.
    const SQLULEN bufferRows = rows;

    // Which columns are bound. In row mode text and binary are bound with a modest buffer and
    // read again with SQLGetData only when cut short, where the driver allows SQLGetData on
    // bound columns; otherwise they are read with SQLGetData, and a driver without "any column"
    // support needs every bound column before the first one read so.
    const bool anyColumn = c_.getDataExtensions_ & SQL_GD_ANY_COLUMN;
    const bool getBound = anyColumn && (c_.getDataExtensions_ & SQL_GD_BOUND);
    bool gettingData = false;
    for (size_t i = 0; i < plans_.size(); ++i) {
        Plan& p = plans_[i];
        const bool varLength = IsByteKind(p.kind);
        if (rowMode && varLength && !getBound) gettingData = true;
        // A driver without SQL_GD_ANY_COLUMN in row mode, with columns Int, Text, Int: the first
        // Int is bound, Text is read with SQLGetData, and the last Int is then read with
        // SQLGetData too.
        p.bound = !rowMode || (varLength ? getBound : (anyColumn || !gettingData));
        if (rowMode && varLength && getBound) p.width = std::min(p.width, kRowModeWidth);
        const SQLLEN width = std::max<SQLLEN>(p.width, 1);
        // Every column gets buffers, bound or not, because getData stores through row 0 of the
        // plan's buffer and indicator.
        p.buffer.reset(new char[size_t(width) * rows]);
        p.indicator.reset(new SQLLEN[rows]);
        if (p.bound &&
            !Ok(SQLBindCol(stmt_, SQLUSMALLINT(i + 1), p.cType, p.buffer.get(), width, p.indicator.get())))
            return failed(QStringLiteral("A column could not be bound"));
    }

    for (;;) {
        // A streamed first block is small: fewer rows a fetch until it is handed over.
        const SQLULEN wanted = skip > 0 ? bufferRows : std::min(bufferRows, SQLULEN(fill.room()));
        if (wanted != rows && Ok(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(wanted), 0)))
            rows = wanted;
        const SQLRETURN rc = SQLFetch(stmt_);
        if (rc == SQL_NO_DATA) break;
        if (!Ok(rc)) {
            // A fetch that fails after a cancel, while streaming, ends as a stop and not as an
            // error.
            if (c_.cancelRequested_ && fill.streaming()) return stopped(fill);
            return failed(QStringLiteral("The rows could not be fetched"));
        }
        Recordset& rs = fill.rows();
        // The restart runs in row mode, where each fetch brings one row, so the skip count runs
        // down exactly.
        if (skip > 0) {  // rows handed over before a restart
            skip -= qint64(fetched);
            continue;
        }
        // The whole block is checked before any value is stored, so a restart never leaves part of
        // a block in the recordset.
        if (!rowMode) {
            for (const Plan& p : plans_) {
                for (SQLULEN r = 0; r < fetched; ++r) {
                    if (cutShort(p, r)) {
                        *restart = true;  // the declared size lied (SQLite does not enforce it)
                        return false;
                    }
                }
            }
            for (size_t i = 0; i < plans_.size(); ++i)
                for (SQLULEN r = 0; r < fetched; ++r) store(rs, i, r);
        } else {
            for (size_t i = 0; i < plans_.size(); ++i) {
                const Plan& p = plans_[i];
                // A bound value that fit is taken from the buffer. Anything else is read with
                // SQLGetData.
                if (p.bound && !cutShort(p, 0)) {
                    store(rs, i, 0);
                } else if (!getData(rs, i)) {
                    if (c_.cancelRequested_ && fill.streaming()) return stopped(fill);
                    return false;
                }
            }
        }
        // The fill refusing further rows ends the fetch as a stop.
        if (!fill.endRows(qint64(fetched))) return stopped(fill);
        // A cancel is also noticed between blocks, even when no fetch call failed.
        if (c_.cancelRequested_) return stopped(fill);
    }
    return true;
}

std::unique_ptr<Recordset> OdbcConnection::openRecordset(const QString& sql, const RecordsetOptions& options) {
    Turn turn(*this);
    if (!turn || !requireOpen()) return nullptr;
    clearErrors();
    const QByteArray text = Utf8(sql);
    auto rs = std::make_unique<Recordset>();
    std::optional<BlockFill> fill;
    bool rowMode = false;
    // At most two runs: the second one goes row by row after a bound value came back cut short.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Statement stmt(*this);
        if (!stmt.get()) {
            setErrors(Failures(SQL_HANDLE_DBC, dbc_, QStringLiteral("No statement could be made")));
            return nullptr;
        }
        std::vector<BoundParameter> bound;
        // Parameters are bound again for each run, on that run's own statement.
        if (const std::optional<size_t> failed = BindParameters(stmt.get(), options.parameters, bound)) {
            setErrors(Failures(SQL_HANDLE_STMT, stmt.get(), QStringLiteral("Parameter %1 could not be bound").arg(*failed + 1)));
            return nullptr;
        }
        const SQLRETURN rc =
            SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.constData())), SQLINTEGER(text.size()));
        // SQL_NO_DATA is accepted here: the statement succeeded without returning rows.
        if (!Ok(rc) && rc != SQL_NO_DATA) {
            setStatementErrors(stmt.get(), QStringLiteral("The query failed"));
            return nullptr;
        }
        SQLSMALLINT columns = 0;
        if (rc != SQL_NO_DATA) SQLNumResultCols(stmt.get(), &columns);
        // Each run fills a fresh recordset. On the second run the existing fill returns how many
        // rows it already handed over, and that many rows are skipped.
        rs = std::make_unique<Recordset>();
        if (columns == 0) break;  // a statement without rows: a recordset without fields
        Fetcher fetcher(*this, stmt.get(), options);
        if (!fetcher.describe(*rs, columns)) return nullptr;
        qint64 skip = 0;
        if (fill) skip = fill->restart(*rs);
        else fill.emplace(*rs, options);
        bool restart = false;
        // Row mode is used on the second run, or whenever any column is long.
        if (fetcher.fetch(*fill, rowMode || fetcher.hasLongColumns(), &restart, skip)) {
            fill->finish();
            break;
        }
        if (fill->stopReason()) {
            // A stop that keeps its result returns the rows read so far. Any other stop becomes
            // the error.
            if (fill->stopKeepsResult()) break;
            setError(*fill->stopReason());
            return nullptr;
        }
        // A plain failure has already set its errors on the connection.
        if (!restart || attempt == 1) return nullptr;
        rowMode = true;
    }
    // The primary-key look-up goes in as a callback, and the stop reason, if any, travels with the
    // recordset.
    FinishRecordset(
        *rs, sql, options, link(),
        [this](const QString& schema, const QString& table) { return primaryKeyColumns(schema, table); },
        fill ? fill->stopReason() : std::nullopt);
    statementRan(sql);
    return rs;
}

// Takes no Turn of its own. Any failure gives an empty set, so columns simply get no key flags.
std::set<QString> OdbcConnection::primaryKeyColumns(const QString& schemaName, const QString& tableName) {
    std::set<QString> keys;
    Statement stmt(*this);
    if (!stmt.get()) return keys;
    const QByteArray schema = Utf8(schemaName), table = Utf8(tableName);
    // No catalog is given. An empty schema is passed as a null pointer.
    const SQLRETURN rc = SQLPrimaryKeys(stmt.get(), nullptr, 0,
                                        schema.isEmpty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(schema.constData())),
                                        SQLSMALLINT(schema.size()), reinterpret_cast<SQLCHAR*>(const_cast<char*>(table.constData())),
                                        SQLSMALLINT(table.size()));
    if (!Ok(rc)) return keys;  // drivers without key information: no key flags
    while (Ok(SQLFetch(stmt.get()))) {
        SQLCHAR column[512] = {};
        SQLLEN ind = 0;
        // Column 4 of the SQLPrimaryKeys result is the column name. Names are lower-cased, and
        // names longer than 511 bytes are cut.
        if (Ok(SQLGetData(stmt.get(), 4, SQL_C_CHAR, column, sizeof column, &ind)) && ind > 0)
            keys.insert(QString::fromUtf8(reinterpret_cast<char*>(column)).toLower());
    }
    return keys;
}

// Returns an unopened connection; open() must succeed before any other call does work.
std::unique_ptr<Connection> CreateOdbcConnection() { return std::make_unique<OdbcConnection>(); }

}  // namespace db
