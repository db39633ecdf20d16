#include "db/connection.h"
#include "db/values.h"
#include <cmath>
#include <cstdlib>
#include "db/recordset.h"
#include "foundation/text_helpers.h"

namespace db {

Connection::Connection() : link_(std::make_shared<ConnectionLink>()) { link_->connection = this; }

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
