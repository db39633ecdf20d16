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

}  // namespace db
