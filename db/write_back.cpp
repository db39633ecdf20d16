/*
 * Builds the parameterised INSERT, UPDATE or DELETE that writes one recordset row back to a single
 * table. DetermineUpdateTable picks that table from the fields' base tables or, failing that, from
 * the query text. IsWritableField then keeps only the fields of that table. BuildRowWrite turns
 * the row's old and new values into SQL with ? marks and a Parameter list in the same order,
 * quoting names through QuoteIdentifier. UPDATE and DELETE share one WHERE builder, which also
 * requires that exactly one row matches.
 */
#include "db/write_back.h"
#include "db/values.h"
#include <QRegularExpression>

namespace db {

namespace {

// The base column when the driver gives one, else the field's name in the result.
QString ColumnName(const Field& f) { return f.baseColumn.isEmpty() ? f.name : f.baseColumn; }

// Binds a value with the field's type and defined size, named after the column it goes to.
Parameter ParameterFor(const Field& f, const QVariant& value) {
    Parameter p;
    p.name = ColumnName(f);
    p.type = f.type;
    p.size = f.definedSize;
    p.value = value;
    return p;
}

// IsWritableField uses this to decide whether fields with no base table belong to the target
// table.
bool AnyBaseTable(const std::vector<Field>& fields) {
    for (const Field& f : fields)
        if (!f.baseTable.isEmpty()) return true;
    return false;
}

}  // namespace

QString QuoteIdentifier(const QString& name, const QString& quote) {
    // Names that start with a letter or underscore and go on with letters, digits, _, $ or # stay
    // bare. So does any name when the quote text is blank or only spaces.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*$"));
    if (plain.match(name).hasMatch() || quote.trimmed().isEmpty()) return name;
    QString inner = name;
    // A quote inside the name is doubled: with quote " the name a"b becomes "a""b".
    inner.replace(quote, quote + quote);
    return quote + inner + quote;
}

bool IsWritableField(const Field& field, const std::vector<Field>& all, const QString& table) {
    if (field.baseTable.isEmpty()) return !AnyBaseTable(all);  // the driver names no tables at all
    // Matched without regard to case, so a field whose base table is Orders writes to ORDERS.
    return field.baseTable.compare(table, Qt::CaseInsensitive) == 0;
}

bool DetermineUpdateTable(const std::vector<Field>& fields, const QString& sql, QString* schema, QString* table) {
    QString foundTable, foundSchema;
    for (const Field& f : fields) {
        if (f.baseTable.isEmpty()) continue;
        // The first named base table wins; a later field naming another table, case aside, means
        // the result cannot be written back.
        if (foundTable.isEmpty()) {
            foundTable = f.baseTable;
            foundSchema = f.baseSchema;
        } else if (foundTable.compare(f.baseTable, Qt::CaseInsensitive) != 0) {
            return false;  // a join: no single table to write to
        }
    }
    // No field named a table, so the query text decides. The pattern takes one name after FROM,
    // optionally with a schema and one alias. Only the end, a semicolon or a clause word such as
    // WHERE or ORDER may follow that name.
    if (foundTable.isEmpty()) {
        static const QRegularExpression single(
            QStringLiteral("^\\s*select\\s.*?\\sfrom\\s+([A-Za-z0-9_$#\"]+(?:\\.[A-Za-z0-9_$#\"]+)?)"
                           "(?:\\s+[A-Za-z_][A-Za-z0-9_]*)?\\s*(?:$|;|(?:where|order|group|having|union|for)\\b)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = single.match(sql);
        if (!m.hasMatch()) return false;
        QString name = m.captured(1);
        // Double quotes are dropped and the first period splits schema from table:
        // "sales"."orders" gives schema sales and table orders.
        name.remove(u'"');
        const qsizetype dot = name.indexOf(u'.');
        if (dot >= 0) {
            foundSchema = name.left(dot);
            foundTable = name.mid(dot + 1);
        } else {
            foundTable = name;
        }
    }
    // Either out-pointer may be null when the caller needs only the other.
    if (schema) *schema = foundSchema;
    if (table) *table = foundTable;
    return true;
}

std::optional<RowWrite> BuildRowWrite(RecordStatus change, const QString& schema, const QString& table,
                                      const std::vector<Field>& fields, const std::vector<QVariant>& oldValues,
                                      const std::vector<QVariant>& newValues, const QString& quote) {
    // One qualified name serves both the statement and its count query: schema s and table t give
    // s.t.
    const QString target =
        (schema.isEmpty() ? QString() : QuoteIdentifier(schema, quote) + u'.') + QuoteIdentifier(table, quote);
    std::vector<size_t> writable;
    bool hasKey = false;
    // Only fields of the target table take part; hasKey decides whether addWhere finds the row by
    // key columns or by the other values.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!IsWritableField(fields[i], fields, table)) continue;
        writable.push_back(i);
        hasKey = hasKey || fields[i].keyColumn;
    }

    RowWrite w;
    auto addWhere = [&]() {
        QStringList conditions;
        std::vector<Parameter> values;
        for (size_t i : writable) {
            const Field& f = fields[i];
            // With a key, only key columns identify the row; without one, every writable column
            // except long types does.
            if (hasKey ? !f.keyColumn : IsLongType(f.type)) continue;
            const QString column = QuoteIdentifier(ColumnName(f), quote);
            // A null old value needs IS NULL, because = ? with a null never matches. It binds no
            // parameter, so values stays aligned with the ? marks.
            if (IsNullValue(oldValues[i])) {
                conditions << column + QStringLiteral(" IS NULL");
            } else {
                conditions << column + QStringLiteral(" = ?");
                values.push_back(ParameterFor(f, oldValues[i]));
            }
        }
        // Without a condition the statement would touch every row of the table.
        if (conditions.isEmpty()) w.error = QStringLiteral("No column identifies the row in %1").arg(target);
        const QString where = conditions.join(QStringLiteral(" AND "));
        // A key may be only part of the table's key, and a row without one may have twins. The
        // count sits in a derived table: MySQL refuses a subquery on the table being changed.
        w.sql += QStringLiteral(" WHERE ") + where + QStringLiteral(" AND (SELECT n FROM (SELECT COUNT(*) AS n FROM ") + target +
                 QStringLiteral(" WHERE ") + where + QStringLiteral(") c) = 1");
        // The WHERE text appears twice in sql, so its parameters are appended twice, after any SET
        // parameters already there. For an UPDATE of b keyed by a, the order is new b, old a, old
        // a.
        w.parameters.insert(w.parameters.end(), values.begin(), values.end());
        w.parameters.insert(w.parameters.end(), values.begin(), values.end());
        // The same WHERE alone, with one copy of the parameters, counts the matching rows when the
        // change touched none.
        w.countSql = QStringLiteral("SELECT COUNT(*) FROM ") + target + QStringLiteral(" WHERE ") + where;
        w.countParameters = std::move(values);
        w.expectOneRow = true;
    };

    switch (change) {
    case RecordStatus::Modified: {
        QStringList sets;
        for (size_t i : writable) {
            // SameValue counts two nulls as equal, so a null left null is not set.
            if (SameValue(oldValues[i], newValues[i])) continue;
            sets << QuoteIdentifier(ColumnName(fields[i]), quote) + QStringLiteral(" = ?");
            w.parameters.push_back(ParameterFor(fields[i], newValues[i]));
        }
        if (sets.isEmpty()) return std::nullopt;
        // The SET parameters already fill w.parameters ahead of those addWhere appends, matching
        // the order of the ? marks.
        w.sql = QStringLiteral("UPDATE ") + target + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
        addWhere();
        break;
    }
    case RecordStatus::New: {
        QStringList columns, marks;
        for (size_t i : writable) {
            if (IsNullValue(newValues[i])) continue;  // leave the column to its default
            columns << QuoteIdentifier(ColumnName(fields[i]), quote);
            marks << QStringLiteral("?");
            w.parameters.push_back(ParameterFor(fields[i], newValues[i]));
        }
        // With every new value null there is no column list, so the row takes DEFAULT VALUES. An
        // INSERT gets no WHERE, and expectOneRow stays false.
        w.sql = columns.isEmpty() ? QStringLiteral("INSERT INTO ") + target + QStringLiteral(" DEFAULT VALUES")
                                  : QStringLiteral("INSERT INTO ") + target + QStringLiteral(" (") +
                                        columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                        marks.join(QStringLiteral(", ")) + u')';
        break;
    }
    case RecordStatus::Deleted:
        w.sql = QStringLiteral("DELETE FROM ") + target;
        addWhere();
        break;
    case RecordStatus::Unchanged: return std::nullopt;
    }
    // A row with no identifying column still returns w, with error set beside the built sql.
    return w;
}

}  // namespace db
