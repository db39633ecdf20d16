#pragma once
// The statements that write a recordset row back to its source table: UPDATE and DELETE find
// the row by its key columns, or by every original value when the table has no key.
#include "db/connection.h"
#include "db/recordset.h"
#include <optional>

namespace db {

struct RowWrite {
    QString sql;
    std::vector<Parameter> parameters;
    // UPDATE and DELETE must find their row, and it alone: they change nothing unless exactly
    // one row matches. When they changed nothing, countSql (with countParameters) counts the
    // rows that match, to tell a row changed meanwhile from one that is not unique.
    bool expectOneRow = false;
    QString countSql;
    std::vector<Parameter> countParameters;
    QString error;  // set when the row cannot be written safely
};

// Nothing to run when an update changes no column. oldValues are the values as read (or last
// written); newValues the ones to write. The guard on one matching row is part of the
// statement itself: the count and the change are one statement, with nothing in between.
std::optional<RowWrite> BuildRowWrite(RecordStatus change, const QString& schema, const QString& table,
                                      const std::vector<Field>& fields, const std::vector<QVariant>& oldValues,
                                      const std::vector<QVariant>& newValues, const QString& quote);

// The one table a result's rows can be written to: from the fields' base tables when the
// driver names them, else from a plain "select ... from name" text. False when there is none.
bool DetermineUpdateTable(const std::vector<Field>& fields, const QString& sql, QString* schema, QString* table);

// Fields that map to a column of that table.
bool IsWritableField(const Field& field, const std::vector<Field>& all, const QString& table);

// name, quoted when it is not a plain identifier.
QString QuoteIdentifier(const QString& name, const QString& quote);

}  // namespace db
