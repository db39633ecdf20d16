#include "db/connection.h"
#include "db/current_connection.h"
#include "db/values.h"
#include <cmath>
#include <cstdlib>
#include <string_view>
#include "db/recordset.h"
#include "foundation/text_helpers.h"

namespace db {

// Called under the lock, so that a listener that stops listening is never running after.
struct TransactionListeners {
    std::recursive_mutex mutex;
    std::map<int, std::function<void(TransactionEnd)>> listeners;
    int next = 0;
};

TransactionListening::TransactionListening(TransactionListening&& other) noexcept
    : listeners_(std::move(other.listeners_)), id_(other.id_) {
    other.listeners_.reset();
}

TransactionListening& TransactionListening::operator=(TransactionListening&& other) noexcept {
    if (this != &other) {
        reset();
        listeners_ = std::move(other.listeners_);
        id_ = other.id_;
        other.listeners_.reset();
    }
    return *this;
}

void TransactionListening::reset() {
    if (const std::shared_ptr<TransactionListeners> all = listeners_.lock()) {
        std::lock_guard<std::recursive_mutex> lock(all->mutex);
        all->listeners.erase(id_);
    }
    listeners_.reset();
}

namespace {

using namespace std::string_view_literals;

// The statement's first words in lower case, past blanks, comments and opening brackets. Asked
// for every statement run: the words are lower-cased into the object, nothing is allocated but
// for a word with letters outside ASCII.
class LeadingWords {
public:
    LeadingWords(QStringView sql, int wanted) {
        qsizetype i = 0;
        const qsizetype n = sql.size();
        while (i < n && count_ < wanted && count_ < kMax) {
            const QChar c = sql[i];
            if (c.isSpace() || c == u'(') {
                ++i;
            } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
                while (i < n && sql[i] != u'\n') ++i;
            } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
                const qsizetype end = sql.indexOf(u"*/", i + 2);
                i = end < 0 ? n : end + 2;
            } else if (c.isLetter() || c == u'_') {
                const qsizetype start = i;
                while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'_')) ++i;
                take(sql.mid(start, i - start));
            } else {
                break;
            }
        }
    }
    int count() const { return count_; }
    // The word at index is `lower` (an ASCII lower-case word); false when there is no such word.
    bool is(int index, std::string_view lower) const { return index < count_ && words_[index] == lower; }
    bool isOneOf(int index, std::initializer_list<std::string_view> list) const {
        for (std::string_view item : list)
            if (is(index, item)) return true;
        return false;
    }

private:
    static constexpr int kMax = 4;
    // Longer than any word asked about: a longer word is none of them.
    static constexpr qsizetype kLongest = 15;
    static constexpr std::string_view kNoKeyword = "?"sv;  // a word never holds "?"

    void take(QStringView word) {
        char* out = lower_[count_];
        std::string_view& result = words_[count_++];
        result = kNoKeyword;
        bool ascii = true;
        for (const QChar c : word) ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            if (word.size() > kLongest) return;
            for (qsizetype k = 0; k < word.size(); ++k) {
                const char16_t c = word[k].unicode();
                out[k] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
            }
            result = std::string_view(out, size_t(word.size()));
            return;
        }
        // Letters outside ASCII: lower-cased as QString does (the Kelvin sign becomes a k). Only
        // an ASCII result can be a word asked about.
        const QString folded = word.toString().toLower();
        if (folded.size() > kLongest) return;
        for (qsizetype k = 0; k < folded.size(); ++k) {
            if (folded[k].unicode() >= 0x80) return;
            out[k] = char(folded[k].unicode());
        }
        result = std::string_view(out, size_t(folded.size()));
    }

    char lower_[kMax][kLongest];
    std::string_view words_[kMax];
    int count_ = 0;
};

// BEGIN [DEFERRED|IMMEDIATE|EXCLUSIVE] [TRANSACTION|WORK|TRAN] [;], blanks around, and nothing else
// (no comment, no bracket before it).
bool IsBeginTransaction(QStringView sql) {
    qsizetype i = 0;
    const qsizetype n = sql.size();
    const auto skipBlanks = [&] {
        const qsizetype from = i;
        while (i < n && sql[i].isSpace()) ++i;
        return i > from;
    };
    // One of the words at i, ending there (a blank, ";" or the end follows).
    const auto takeWord = [&](std::initializer_list<const char*> words) {
        for (const char* w : words) {
            const QLatin1String word(w);
            if (i + word.size() > n || sql.mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0) continue;
            const qsizetype after = i + word.size();
            if (after < n && !sql[after].isSpace() && sql[after] != u';') continue;
            i = after;
            return true;
        }
        return false;
    };
    skipBlanks();
    if (!takeWord({"begin"})) return false;
    const qsizetype beforeMode = i;
    if (!skipBlanks() || !takeWord({"deferred", "immediate", "exclusive"})) i = beforeMode;
    const qsizetype beforeNoun = i;
    if (!skipBlanks() || !takeWord({"transaction", "work", "tran"})) i = beforeNoun;
    skipBlanks();
    if (i < n && sql[i] == u';') ++i;
    skipBlanks();
    return i == n;
}

}  // namespace

StatementEffect TransactionEffectOf(const QString& sql, bool ddlCommits) {
    // Asked for every statement run: two words decide all but a rollback.
    const LeadingWords words(sql, 2);
    if (words.count() == 0) return StatementEffect::None;
    if (words.isOneOf(0, {"commit"sv, "end"sv})) return StatementEffect::Commits;
    if (words.isOneOf(0, {"rollback"sv, "abort"sv})) {
        // Back to a savepoint: the transaction goes on.
        const LeadingWords four(sql, 4);
        const bool toSavepoint = four.is(1, "to"sv) || four.is(2, "to"sv) || four.is(3, "to"sv);
        return toSavepoint ? StatementEffect::None : StatementEffect::RollsBack;
    }
    const bool begin = words.is(0, "begin"sv);
    // BEGIN [DEFERRED|IMMEDIATE|EXCLUSIVE] [TRANSACTION|WORK] starts a transaction; any other
    // BEGIN is a block that may change anything.
    if (begin && !IsBeginTransaction(sql)) return StatementEffect::Changes;
    // Where DDL commits, so does starting a transaction while one is open.
    if (begin || (words.is(0, "start"sv) && words.is(1, "transaction"sv)))
        return ddlCommits ? StatementEffect::Commits : StatementEffect::Begins;
    if (words.isOneOf(0, {"select"sv, "with"sv, "values"sv, "show"sv, "describe"sv, "desc"sv, "savepoint"sv, "release"sv,
                          "set"sv, "lock"sv}))
        return StatementEffect::None;
    // Oracle's EXPLAIN PLAN writes the plan into a table; elsewhere EXPLAIN only reads.
    if (words.is(0, "explain"sv))
        return words.is(1, "plan"sv) ? StatementEffect::Changes : StatementEffect::None;
    if (words.is(0, "pragma"sv)) return sql.contains(u'=') ? StatementEffect::Changes : StatementEffect::None;
    // Session and system settings are no DDL: they leave the transaction alone.
    if (words.is(0, "alter"sv) && words.isOneOf(1, {"session"sv, "system"sv})) return StatementEffect::None;
    if (words.isOneOf(0, {"create"sv, "alter"sv, "drop"sv, "truncate"sv, "rename"sv, "grant"sv, "revoke"sv, "comment"sv,
                          "analyze"sv, "audit"sv, "noaudit"sv, "purge"sv, "flashback"sv})) {
        // Temporary tables are created and dropped inside the transaction.
        const bool temporary = words.is(1, "temporary"sv);
        return ddlCommits && !temporary ? StatementEffect::Commits : StatementEffect::Changes;
    }
    return StatementEffect::Changes;
}

bool ChangesDictionary(const QString& sql) {
    const LeadingWords words(sql, 2);
    if (words.count() == 0) return false;
    if (words.is(0, "alter"sv)) return !words.isOneOf(1, {"session"sv, "system"sv});
    return words.isOneOf(0, {"create"sv, "drop"sv, "rename"sv});
}

Connection::Connection()
    : link_(std::make_shared<ConnectionLink>()), transactionListeners_(std::make_shared<TransactionListeners>()) {
    link_->connection = this;
}

bool Connection::ddlCommits() const {
    return EngineDdlCommits(EngineOfDbms(dbmsName()));
}

TransactionListening Connection::onTransactionEnd(std::function<void(TransactionEnd)> listener) {
    std::lock_guard<std::recursive_mutex> lock(transactionListeners_->mutex);
    const int id = ++transactionListeners_->next;
    transactionListeners_->listeners.emplace(id, std::move(listener));
    return TransactionListening(transactionListeners_, id);
}

void Connection::statementRan(const QString& sql) {
    switch (TransactionEffectOf(sql, ddlCommits())) {
    case StatementEffect::None: break;
    case StatementEffect::Changes: uncommitted_ = true; break;
    case StatementEffect::Begins: uncommitted_ = false; break;
    case StatementEffect::Commits: transactionEnded(TransactionEnd::Committed); break;
    case StatementEffect::RollsBack: transactionEnded(TransactionEnd::RolledBack); break;
    }
}

void Connection::transactionEnded(TransactionEnd end) {
    uncommitted_ = false;
    std::lock_guard<std::recursive_mutex> lock(transactionListeners_->mutex);
    // A copy: a listener may stop listening, or start another, while it runs.
    const auto listeners = transactionListeners_->listeners;
    for (const auto& [id, listener] : listeners) {
        if (transactionListeners_->listeners.count(id)) listener(end);
    }
}

Connection::~Connection() { link_->connection = nullptr; }

QString Connection::errorText() const {
    QStringList parts;
    for (const DbError& e : errors()) parts << e.description;
    return parts.join(kCrLf);
}

std::vector<DbError>& Connection::ownErrors() {
    std::lock_guard<std::mutex> lock(errorsMutex_);
    return errors_[std::this_thread::get_id()];
}

const std::vector<DbError>& Connection::errors() const {
    static const std::vector<DbError> none;
    std::lock_guard<std::mutex> lock(errorsMutex_);
    auto it = errors_.find(std::this_thread::get_id());
    return it == errors_.end() ? none : it->second;
}

void Connection::clearErrors() {
    {
        std::lock_guard<std::mutex> lock(errorsMutex_);
        if (errors_.find(std::this_thread::get_id()) == errors_.end()) return;
    }
    ownErrors().clear();
}

void Connection::setErrors(std::vector<DbError> errors) { ownErrors() = std::move(errors); }

void Connection::setError(DbError error) {
    std::vector<DbError>& own = ownErrors();
    own.clear();
    own.push_back(std::move(error));
}

bool Connection::refuseNestedTransaction() {
    if (!inTransaction()) return false;
    setError(DbError{Error::Generic, QStringLiteral("Connection"), QStringLiteral("A transaction is already open"),
                     QStringLiteral("25000"), 0});
    return true;
}

bool Connection::refuseWithoutTransaction() {
    if (inTransaction()) return false;
    setError(DbError{Error::Generic, QStringLiteral("Connection"), QStringLiteral("No transaction is open"),
                     QStringLiteral("25000"), 0});
    return true;
}

void Connection::setClosedError() {
    setError(DbError{Error::ConnectionClosed, QStringLiteral("Connection"),
                     QStringLiteral("The connection is closed or not valid for this operation"), QStringLiteral("08003"), 0});
}

void Connection::renewLink() {
    link_->connection = nullptr;
    link_ = std::make_shared<ConnectionLink>();
    link_->connection = this;
}

Connection::Turn::Turn(Connection& c, Mode mode) : c_(c) {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(c.turnMutex_);
    for (;;) {
        if (c.turnDepth_ == 0 || c.turnOwner_ == me) {
            c.turnOwner_ = me;
            ++c.turnDepth_;
            taken_ = true;
            return;
        }
        if (mode == Mode::FailWhenBusy) break;
        // Cancelled again on every wait: the other thread may start its next statement
        // between a cancel and the end of the last one.
        lock.unlock();
        c.cancel();
        lock.lock();
        c.turnFree_.wait_for(lock, std::chrono::milliseconds(20));
    }
    lock.unlock();
    c.setError(BusyError());
}

Connection::Turn::~Turn() {
    if (!taken_) return;
    std::lock_guard<std::mutex> lock(c_.turnMutex_);
    if (--c_.turnDepth_ == 0) {
        c_.turnOwner_ = std::thread::id();
        c_.turnFree_.notify_all();
    }
}

bool Connection::nested() {
    std::lock_guard<std::mutex> lock(turnMutex_);
    return turnDepth_ > 1 && turnOwner_ == std::this_thread::get_id();
}

DbError BusyError() {
    return DbError{Error::Busy, QStringLiteral("Connection"), QStringLiteral("The connection is busy with another statement."),
                   QStringLiteral("HY010"), 0};
}

DbError CancelledError() {
    return DbError{Error::Cancelled, QStringLiteral("Connection"), QStringLiteral("The operation was cancelled"),
                   QStringLiteral("HY008"), 0};
}

namespace {

int TypeOfValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool: return Type::Boolean;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return Type::BigInt;
    case QMetaType::Double:
    case QMetaType::Float: return Type::Double;
    case QMetaType::QDateTime: return Type::DBTimeStamp;
    case QMetaType::QDate: return Type::DBDate;
    case QMetaType::QTime: return Type::DBTime;
    case QMetaType::QByteArray: return Type::VarBinary;
    default: return Type::VarChar;
    }
}

// Whether the type can carry the value without changing it. A value that came from a column
// of mixed values (a text in an integer column, 1.5 in an integer column, a date column's
// '02/01/2024') must not be bound as the column's type: it would be sent as another value.
bool TypeHolds(int type, const QVariant& value) {
    const int id = value.typeId();
    const bool integer = id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt || id == QMetaType::Bool;
    const bool real = id == QMetaType::Double || id == QMetaType::Float;
    if (type == Type::Boolean)
        return integer ? value.toLongLong() == 0 || value.toLongLong() == 1 : id == QMetaType::QString;
    if (type == Type::Numeric || type == Type::Decimal || type == Type::VarNumeric)
        return integer || real || (id == QMetaType::QString && IsDecimalText(QStringView(value.toString().trimmed())));
    if (IsIntegerType(type)) {
        if (integer) return true;
        if (real) {
            const double d = value.toDouble();
            return std::trunc(d) == d && std::fabs(d) < 9.2e18;
        }
        bool ok = false;
        value.toString().trimmed().toLongLong(&ok);
        return id == QMetaType::QString && ok;
    }
    if (IsFloatingType(type)) {
        if (real) return true;
        if (integer) return std::llabs(value.toLongLong()) <= (qlonglong(1) << 53);
        bool ok = false;
        value.toString().trimmed().toDouble(&ok);
        return id == QMetaType::QString && ok;
    }
    if (IsDateType(type)) return id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QTime;
    if (IsBinaryType(type)) return id == QMetaType::QByteArray;
    return true;  // text takes any value as its text
}

}  // namespace

int BindingType(const Parameter& p) {
    if (p.type == Type::Variant || p.type == Type::Empty) return TypeOfValue(p.value);
    if (p.value.isValid() && !p.value.isNull() && !TypeHolds(p.type, p.value)) return TypeOfValue(p.value);
    return p.type;
}

}  // namespace db
