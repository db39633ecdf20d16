#include "db/connection.h"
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

void Connection::setError(DbError error) {
    errors_.clear();
    errors_.push_back(std::move(error));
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

int BindingType(const Parameter& p) {
    if (p.type != Type::Variant && p.type != Type::Empty) return p.type;
    switch (p.value.typeId()) {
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

}  // namespace db
