/*
 * Loads one table's columns into an in-memory recordset (columns_) and builds reports and scripts
 * from those rows. LoadColumns must run first: it copies the table's identity, resets every cached
 * result and fills the rows from Oracle's sys.col$, from the engine's catalogue (kept in
 * described_), or from the fields of an empty result. LoadKeys then marks primary keys and
 * foreign-key counts on those rows and fills constraints_, tree_, dropCheckScript_ and
 * enableDisableTemplate_. getDDL, ColumnsScript and the templates read the rows, and
 * DescribeIndexes fills rebuildScript_ for MoveAndRebuildScript. Free functions cover table codes,
 * index listings, constraint look-ups and a table's DDL without a window.
 */
#include "dictionary/table_columns.h"
#include "db/current_connection.h"
#include "dictionary/catalog_lookup.h"
#include "db/field_types.h"
#include "db/sql_one.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/features.h"
#include "foundation/ini_store.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include <QRegularExpression>

namespace {

// Inner quotes are doubled, so the value stays a single literal: a'b becomes 'a''b'.
QString Literal(const QString& value) { return QLatin1Char('\'') + DoubleSingleQuotes(value) + QLatin1Char('\''); }

// A dictionary column with its "#", aliased by its plain name.
QString Aliased(const QString& column) { return column + QStringLiteral("# ") + column + QLatin1Char(' '); }

// Oracle's dictionary answers; otherwise the engine's catalogue, or for a plain ODBC source
// the fields of a result.
bool OracleDictionary() { return CurrentDialect().oracleDictionary(); }

// A statement read into a recordset of its own, so that a query can run while another one's
// rows are being read. Raises on failure.
RecordsetRef ReadStatement(const QString& statement) { return GetRecordset(statement, false); }

// A field the result lacks gives an empty string instead of an error.
QString Text(const db::Recordset& rs, const QString& field) {
    const int i = rs.fieldIndex(field);
    return i < 0 ? QString() : rs.value(i).toString();
}

// The same as above, but it reads a given row by index without moving the cursor.
QString Text(const db::Recordset& rs, int row, const QString& field) {
    const int i = rs.fieldIndex(field);
    return i < 0 ? QString() : rs.valueAt(row, i).toString();
}

// Compares the prefix without regard to case: "rela_x" matches "RELA".
bool Matches(const QString& name, const char* prefix) {
    return name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// "SYS_", anything, a digit, anything: system-generated hidden columns.
bool HiddenColumn(const QString& name) {
    // Example: "SYS_NC00005$" matches, while "SYS_ID" does not, because it has no digit after the
    // prefix.
    static const QRegularExpression hidden(QStringLiteral("^SYS_.*[0-9].*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return hidden.match(name).hasMatch();
}

// The CR LF goes before the line, so a buffer that starts empty begins with a blank line.
void AddLine(QString& buffer, const QString& line) { buffer += kCrLf + line; }

// "RELA_" + a table code: that table and its key column, as "AAA_BBBB_NN (KEY)".
QString RelationTarget(const QString& relationColumn) {
    // Example: "RELA_ABCDEFGHI" takes the nine characters after "RELA_", "ABCDEFGHI", and gives
    // "ABC_DEFG_HI (ID_ABCDEFGHI)" when the options file names no key column for that code.
    const QString p = relationColumn.mid(5, 9);
    return p.mid(0, 3) + QLatin1Char('_') + p.mid(3, 4) + QLatin1Char('_') + p.mid(7, 2) + QStringLiteral(" (") +
           KeyColumnOf(p) + QLatin1Char(')');
}

}  // namespace

// The reverse of RelationTarget's layout: "ABC_DEFG_HI" gives "ABCDEFGHI". A shorter name gives a
// shorter code.
QString TableCode(const QString& tableName) { return tableName.mid(0, 3) + tableName.mid(4, 4) + tableName.mid(9, 2); }

// The first 11 characters without their underscores: "ABC_DEFG_HI_X" gives "ABCDEFGHI".
QString ShortName(const QString& tableName) { return tableName.left(11).remove(QLatin1Char('_')); }

// The options file's "Key Columns" section can name a key column per table code; with no file or
// no entry, the key column is "ID_" + code.
QString KeyColumnOf(const QString& tableCode) {
    const QString site =
        App().optionsFile.isEmpty() ? QString() : IniRead(QStringLiteral("Key Columns"), tableCode, App().optionsFile);
    return site.isEmpty() ? QStringLiteral("ID_") + tableCode : site;
}

// A code not listed here gives an empty name, and OracleDataType then shows only the size.
QString OracleTypeName(int typeCode) {
    switch (typeCode) {
        case 1: return QStringLiteral("Varchar2");
        case 2: return QStringLiteral("Number");
        case 8: return QStringLiteral("Long");
        case 9: return QStringLiteral("Varchar");
        case 12: return QStringLiteral("Date");
        case 23: return QStringLiteral("Raw");
        case 24: return QStringLiteral("Long Raw");
        case 69: return QStringLiteral("RowID");
        case 96: return QStringLiteral("Char");
        case 105: return QStringLiteral("MlsLabel");
        default: return {};
    }
}

// Only these field types get a name; any other type leaves the DataType cell empty.
QString FieldTypeName(int fieldType) {
    switch (fieldType) {
        case db::Type::Integer: return QStringLiteral("Integer");
        case db::Type::Numeric: return QStringLiteral("Number");
        case db::Type::VarChar:
        case db::Type::VarWChar:
        case db::Type::LongVarWChar: return QStringLiteral("Varchar");
        case db::Type::DBDate: return QStringLiteral("Date");
        default: return {};
    }
}

// Examples: Number with precision 10 and scale 0 gives "Number ( 10 )"; with scale 2 it gives
// "Number ( 10,2 )". Varchar2 with no precision and length 30 gives "Varchar2 ( 30 )". Code 12
// gives "Date" with no size.
QString OracleDataType(int typeCode, const QVariant& precision, const QVariant& scale, const QVariant& length) {
    const QString name = OracleTypeName(typeCode);
    if (typeCode == 12) return name;
    const QString p = precision.isNull() ? QString() : precision.toString();
    if (p.isEmpty()) return name + QStringLiteral(" ( ") + length.toString() + QStringLiteral(" )");
    const QString s = scale.isNull() ? QString() : scale.toString();
    if (s == QLatin1String("0")) return name + QStringLiteral(" ( ") + p + QStringLiteral(" )");
    return name + QStringLiteral(" ( ") + p + QLatin1Char(',') + s + QStringLiteral(" )");
}

// Columns starting "ID_" always get Number(10); a "RELA" column gets it only when it has no type
// yet; every other column gets empty.
QString AddModeDefaultType(const QString& colname, const QString& dataType) {
    if ((dataType.isEmpty() && Matches(colname, "RELA")) || Matches(colname, "ID_"))
        return QStringLiteral("Number(10)");
    return {};
}

// ---- the column set ----

TableColumns::TableColumns() : columns_(std::make_shared<db::Recordset>()) {}

bool TableColumns::LoadColumns(const OraObjInfo& table) {
    // Every cached key, index, script and tree result is cleared, so nothing built for the
    // previous table carries over.
    table.CopyTo(table_);
    keysLoaded_ = false;
    indexesDescribed_ = false;
    rebuildScript_.clear();
    constraints_.clear();
    tree_.clear();
    enableDisableTemplate_.clear();
    dropCheckScript_.clear();
    auto rs = std::make_shared<db::Recordset>();
    // The field names and order are the grid's layout; the ColumnField names are what every other
    // method looks up.
    rs->appendField(ColumnField::Selected, db::Type::VarChar, 20);
    rs->appendField(ColumnField::PK, db::Type::VarChar, 20);
    rs->appendField(ColumnField::FKCount, db::Type::Integer);
    rs->appendField(ColumnField::Colname, db::Type::VarChar, 100);
    rs->appendField(ColumnField::DataType, db::Type::VarChar, 100);
    rs->appendField(ColumnField::NotNull, db::Type::VarChar, 100);
    rs->appendField(ColumnField::ColID, db::Type::Integer);
    rs->appendField(ColumnField::Comment, db::Type::VarChar, 500);
    // The new set replaces the old one; anyone still holding the old pointer keeps the old rows.
    columns_ = rs;
    BusyPointer busy;
    // Reset first, so LoadKeys takes the catalogue path only when LoadCatalogColumns has just set
    // it again.
    described_.reset();
    const bool loaded = OracleDictionary()          ? LoadOracleColumns()
                        : CurrentDialect().catalog() ? LoadCatalogColumns()
                                                     : LoadFieldColumns();
    // Also runs after a failed load, so the rows read before the error stay in the set.
    columns_->acceptChanges();
    columns_->moveFirst();
    return loaded;
}

namespace {
void AddColumnRow(db::Recordset& set, const QString& pk, const QString& name, const QString& dataType,
                  const QString& notNull, const QVariant& colId, const QString& comment) {
    // Selected starts as a blank and FKCount stays null until LoadKeys counts the foreign keys.
    set.addNew();
    set.setValue(ColumnField::Selected, QStringLiteral(" "));
    set.setValue(ColumnField::PK, pk);
    set.setValue(ColumnField::Colname, name);
    set.setValue(ColumnField::DataType, dataType);
    set.setValue(ColumnField::NotNull, notNull);
    set.setValue(ColumnField::ColID, colId);
    set.setValue(ColumnField::Comment, comment);
    set.update();
}
}  // namespace

bool TableColumns::LoadOracleColumns() {
    // Aliased turns "type" into "type# type ", so the row reads the dictionary's type# column
    // under the name type.
    QString sql = QStringLiteral("Select c.name, c.") + Aliased(QStringLiteral("type"));
    SqlAppend(sql, QStringLiteral(",c.") + Aliased(QStringLiteral("precision")));
    SqlAppend(sql, QStringLiteral(", c.scale, c.length, c.null$, c.col# ColID, co.comment$ comentario "));
    SqlAppend(sql, QStringLiteral("From sys.col$ c, sys.com$ co"));
    SqlAppend(sql, QStringLiteral("Where"));
    // Filters on the object number that LoadColumns copied; an ID of 0 matches no rows.
    SqlAppend(sql, QStringLiteral(" c.obj# = ") + QString::number(table_.ID));
    // The outer joins keep columns that have no comment.
    SqlAppend(sql, QStringLiteral(" and c.obj# = co.obj#(+)"));
    SqlAppend(sql, QStringLiteral(" and c.col# = co.col#(+)"));
    SqlAppend(sql, QStringLiteral("order by c.col#"));
    try {
        const RecordsetRef rows = ReadStatement(sql);
        db::Recordset& set = *columns_;
        for (rows->moveFirst(); !rows->eof(); rows->moveNext()) {
            const QString name = Text(*rows, QStringLiteral("name"));
            if (HiddenColumn(name)) continue;
            const QString nulls = Text(*rows, QStringLiteral("null$"));
            // An empty or "0" null$ means the column accepts nulls; any other value writes NOT
            // NULL.
            const bool notNull = !nulls.isEmpty() && nulls != QLatin1String("0");
            AddColumnRow(
                set, QString(), name,
                OracleDataType(Text(*rows, QStringLiteral("type")).toInt(), rows->value(QStringLiteral("precision")),
                               rows->value(QStringLiteral("scale")), rows->value(QStringLiteral("length"))),
                notNull ? QStringLiteral("NOT NULL") : QString(), rows->value(QStringLiteral("ColID")),
                Text(*rows, QStringLiteral("comentario")));
        }
    } catch (const RaisedError& error) {
        ReportError(QStringLiteral("Columns"), error.info());
        return false;
    }
    return true;
}

// "where 1=0" returns no rows, only the field list; the PK mark comes from the field's keyColumn
// flag, and ColID is the 1-based position.
bool TableColumns::LoadFieldColumns() {
    try {
        const RecordsetRef result = GetRecordset(
            QStringLiteral("select * from ") + OwnerYTab() + QStringLiteral(" where 1=0"), false);
        db::Recordset& set = *columns_;
        for (int i = 0; i < result->fieldCount(); ++i) {
            const db::Field& field = result->field(i);
            AddColumnRow(set, field.keyColumn ? QStringLiteral("PK") : QString(), field.name, FieldTypeName(field.type),
                         QString(), i + 1, QString());
        }
    } catch (const RaisedError& error) {
        ReportError(QStringLiteral("Columns"), error.info());
        return false;
    }
    return true;
}

bool TableColumns::LoadCatalogColumns() {
    try {
        const CatalogAccess access = CurrentCatalog(QStringLiteral("Columns"));
        described_ = access.catalog.table(access.connection, CatalogOwner(table_.owner), table_.Nom);
        // A table the catalogue does not know is raised as an error, so the catch below resets
        // described_ and reports it.
        if (!described_)
            throw RaisedError(int(db::Error::Generic), QStringLiteral("Kelvora"),
                              QStringLiteral("Table not found: ") + OwnerYTab());
        db::Recordset& set = *columns_;
        int id = 0;
        // ColID counts from 1 in the catalogue's column order.
        for (const db::CatalogColumn& column : described_->columns)
            AddColumnRow(set, column.keyPosition > 0 ? QStringLiteral("PK") : QString(), column.name, column.type,
                         column.notNull ? QStringLiteral("NOT NULL") : QString(), ++id, column.comment);
    } catch (const RaisedError& error) {
        described_.reset();
        ReportError(QStringLiteral("Columns"), error.info());
        return false;
    }
    return true;
}

QString TableColumns::OwnerYTab() const { return CurrentDialect().qualified(table_.owner, table_.Nom); }

// Marks a load of the keys writes start from nothing again: a second load counts afresh and a
// key dropped since the last one no longer shows.
void TableColumns::clearKeyMarks(bool primaryKeys) {
    db::Recordset& set = *columns_;
    const int pk = set.fieldIndex(ColumnField::PK);
    const int fk = set.fieldIndex(ColumnField::FKCount);
    // more guards against a move that fails on an empty set.
    for (bool more = set.moveFirst(); more && !set.eof(); more = set.moveNext()) {
        bool changed = false;
        if (primaryKeys && !set.value(pk).toString().isEmpty()) {
            set.setValue(pk, QString());
            changed = true;
        }
        if (!set.value(fk).isNull()) {
            set.setValue(fk, QVariant());
            changed = true;
        }
        if (changed) set.update();
    }
}

// On a match the cursor stays on that row for the caller to write; a null colId returns false
// without moving.
bool TableColumns::moveToColumn(const QVariant& colId) {
    if (colId.isNull()) return false;
    const int field = columns_->fieldIndex(ColumnField::ColID);
    for (bool more = columns_->moveFirst(); more && !columns_->eof(); more = columns_->moveNext())
        if (columns_->value(field).toLongLong() == colId.toLongLong()) return true;
    return false;
}

// ---- keys ----

QString TableColumns::LoadKeys() {
    BusyPointer busy;
    // Cleared before any branch, so the non-Oracle paths never see old Oracle entries.
    constraints_.clear();
    // described_ is set only by LoadCatalogColumns; without it only the fields' PK marks are
    // available.
    if (!OracleDictionary()) return described_ ? LoadCatalogKeys() : LoadFieldKeys();
    // Oracle marks primary keys here, so the old PK marks are cleared along with the FK counts.
    clearKeyMarks(true);
    columns_->acceptChanges();
    QString primaryLines;
    QString checkLines;
    QString dropLines;
    // One row per constraint column: ccol$ gives the column, cdef$ the constraint and con$ its
    // name.
    QString sql = QStringLiteral("Select c.con#, c.") + Aliased(QStringLiteral("type"));
    SqlAppend(sql, QStringLiteral(", cc.pos# ColID, cc.col# ColNum"));
    SqlAppend(sql,
        QStringLiteral(",cn.name, c.condition, c.rcon# r_con, c.robj# r_obj, c.enabled, "
                       "decode(c.refact, 1, 'CASCADE', 2, 'SET NULL', '') as ondel"));
    SqlAppend(sql, QStringLiteral("From"));
    SqlAppend(sql, QStringLiteral("sys.ccol$ cc, sys.cdef$ c, sys.con$ cn"));
    SqlAppend(sql, QStringLiteral("Where"));
    SqlAppend(sql, QStringLiteral("cc.obj# = ") + QString::number(table_.ID));
    SqlAppend(sql, QStringLiteral("and c.obj# = cc.obj#"));
    SqlAppend(sql, QStringLiteral("and c.con# = cc.con#"));
    // The outer join keeps a constraint even when con$ has no row for it.
    SqlAppend(sql, QStringLiteral("and cn.con#(+) = c.con#"));
    QString comment;
    try {
        const RecordsetRef rows = ReadStatement(sql);
        QStringList checksSeen;
        db::Recordset& set = *columns_;
        for (rows->moveFirst(); !rows->eof(); rows->moveNext()) {
            // Anything but "0", empty included, counts as enabled.
            const bool enabled = Text(*rows, QStringLiteral("enabled")) != QLatin1String("0");
            // cc.col# is read as ColNum because it holds the column number that LoadOracleColumns
            // stored in ColID; here ColID is the key position pos#.
            const bool found = moveToColumn(rows->value(QStringLiteral("ColNum")));
            const QString column = found ? set.value(ColumnField::Colname).toString() : QString();
            const QString number = Text(*rows, QStringLiteral("con#"));
            const QString name = Text(*rows, QStringLiteral("name"));
            const int type = Text(*rows, QStringLiteral("type")).toInt();
            if (type == 1 || type == 7) {
                // A check over several columns comes back once per column; checksSeen keeps it to
                // one line and one DROP.
                if (checksSeen.contains(number)) continue;
                checksSeen << number;
                checkLines += QLatin1Char('\t') + name + QStringLiteral(": ") +
                              Text(*rows, QStringLiteral("condition")).toLower() + kCrLf;
                dropLines += QStringLiteral("DROP Constraint ") + name + kCrLf;
            } else if (type == 2) {
                if (found) {
                    // A disabled primary key is marked "(PK)"; a row marked only this way is not a
                    // key for ColumnsScript.
                    set.setValue(ColumnField::PK, enabled ? QStringLiteral("PK") : QStringLiteral("(PK)"));
                    set.update();
                }
                primaryLines += QLatin1Char('\t') + name + QStringLiteral(": ") + column + kCrLf;
            } else if (type == 4) {
                if (found) {
                    // Each foreign-key row adds one, so a column in two foreign keys shows 2.
                    set.setValue(ColumnField::FKCount, set.value(ColumnField::FKCount).toLongLong() + 1);
                    set.update();
                }
                AddConstraintEntry(number.toInt(), Text(*rows, QStringLiteral("r_obj")).toInt(), name, column, enabled,
                                   Text(*rows, QStringLiteral("ondel")));
            } else {
                // Any other constraint type becomes an entry with referenced 0, which
                // DescribeConstraints lists as a UNIQUE KEY.
                AddConstraintEntry(number.toInt(), 0, name, column, enabled, QString());
            }
        }
        set.acceptChanges();
        set.moveFirst();

        QString remarkSql = QStringLiteral("Select c.comment$  ");
        SqlAppend(remarkSql, QStringLiteral("FROM sys.com$ c"));
        // The table's own comment is the com$ row for the object that has no column number.
        SqlAppend(remarkSql, QStringLiteral("Where col#(+) is null and obj# = ") + QString::number(table_.ID));
        const RecordsetRef remark = ReadStatement(remarkSql);
        if (!remark->eof() && remark->fieldCount() > 0) comment = remark->value(0).toString();
    } catch (const RaisedError& error) {
        ReportError(QStringLiteral("Show FK & Constraints"), error.info());
    }
    tree_.clear();
    // The root node is pushed before DescribeConstraints hangs its "constr" node under "root".
    tree_.push_back(
        {QStringLiteral("root"), QString(), comment.isEmpty() ? caption_ : caption_ + QStringLiteral("-- ") + comment});

    QString report = DescribeConstraints();
    if (!primaryLines.isEmpty()) {
        AddLine(report, QStringLiteral("Primary Key:"));
        AddLine(report, primaryLines);
    }
    dropCheckScript_.clear();
    if (!checkLines.isEmpty()) {
        AddLine(report, QStringLiteral("Check Constraints:"));
        AddLine(report, checkLines);
        // The script is ALTER TABLE for the table followed by one "DROP Constraint" line per
        // check.
        dropCheckScript_ = QStringLiteral("ALTER TABLE ") + OwnerYTab() + kCrLf + dropLines;
    }
    // getDDL checks this flag so that it does not load the keys a second time.
    keysLoaded_ = true;
    return report;
}

// A plain ODBC source has no constraint dictionary: the primary key came with the fields.
QString TableColumns::LoadFieldKeys() {
    // The PK marks that came with the fields stay; only the FK counts are cleared.
    clearKeyMarks(false);
    columns_->acceptChanges();
    tree_.clear();
    tree_.push_back({QStringLiteral("root"), QString(), caption_});
    dropCheckScript_.clear();
    enableDisableTemplate_.clear();
    keysLoaded_ = true;
    return {};
}

// The keys as the engine's catalogue told them with the columns: foreign keys counted on their
// columns and listed as on Oracle, then the primary key, unique keys and checks.
QString TableColumns::LoadCatalogKeys() {
    clearKeyMarks(false);
    db::Recordset& set = *columns_;
    const int nameField = set.fieldIndex(ColumnField::Colname);
    // Counts on the first column whose name matches without regard to case; a name with no match
    // is ignored.
    const auto countOn = [&](const QString& column) {
        for (bool more = set.moveFirst(); more && !set.eof(); more = set.moveNext()) {
            if (set.value(nameField).toString().compare(column, Qt::CaseInsensitive) != 0) continue;
            set.setValue(ColumnField::FKCount, set.value(ColumnField::FKCount).toLongLong() + 1);
            set.update();
            return;
        }
    };
    const db::Dialect& dialect = CurrentDialect();
    const db::CatalogTable& table = *described_;
    tree_.clear();
    tree_.push_back({QStringLiteral("root"), QString(),
                     table.comment.isEmpty() ? caption_ : caption_ + QStringLiteral("-- ") + table.comment});
    QString report;
    // A "constr" node is added only for foreign or unique keys; the primary key and checks appear
    // in the report alone.
    if (!table.foreignKeys.empty() || !table.uniqueKeys.empty())
        tree_.push_back({QStringLiteral("constr"), QStringLiteral("root"), QStringLiteral("Constraints")});
    int number = 0;
    for (const db::CatalogForeignKey& key : table.foreignKeys) {
        ++number;
        for (const QString& column : key.columns) countOn(column);
        // An unnamed key gets its place, never a name it could be dropped by.
        const QString label = key.name.isEmpty() ? QLatin1Char('#') + QString::number(number) : key.name;
        const QString rule = key.onDelete.isEmpty() ? QString() : QStringLiteral(" * ON DELETE ") + key.onDelete;
        const QString target = dialect.qualified(key.refOwner, key.refTable);
        AddLine(report, QStringLiteral("FK ") + label + QLatin1Char(':'));
        // Example line: "\tA, B,  * ON DELETE CASCADE -> Table X (C, D)"; the part in brackets is
        // left out when the referenced columns are unknown.
        AddLine(report, QLatin1Char('\t') + key.columns.join(QStringLiteral(", ")) + QStringLiteral(", ") + rule +
                            QStringLiteral(" -> Table ") + target +
                            (key.refColumns.isEmpty() ? QString()
                                                      : QStringLiteral(" (") + key.refColumns.join(QStringLiteral(", ")) +
                                                            QLatin1Char(')')));
        AddLine(report, QString());
        tree_.push_back({label, QStringLiteral("constr"), QStringLiteral("Foreign Key ") + label});
        tree_.push_back({QString(), label, QStringLiteral("references Table ") + target});
    }
    for (const QStringList& unique : table.uniqueKeys) {
        AddLine(report, QStringLiteral("UNIQUE KEY"));
        AddLine(report, QLatin1Char('\t') + unique.join(QStringLiteral(", ")));
        AddLine(report, QString());
        tree_.push_back({QString(), QStringLiteral("constr"), QStringLiteral("Unique Key ") + unique.join(QStringLiteral(", "))});
    }
    // There is one slot per column, filled by keyPosition: position 1 for A and 2 for B give "A,
    // B". Positions outside the slots are ignored and empty slots are then removed.
    QStringList keyColumns(int(table.columns.size()));
    for (const db::CatalogColumn& column : table.columns)
        if (column.keyPosition > 0 && column.keyPosition <= keyColumns.size()) keyColumns[column.keyPosition - 1] = column.name;
    keyColumns.removeAll(QString());
    if (!keyColumns.isEmpty()) {
        AddLine(report, QStringLiteral("Primary Key:"));
        AddLine(report, QLatin1Char('\t') + (table.primaryKeyName.isEmpty() ? QString() : table.primaryKeyName + QStringLiteral(": ")) +
                            keyColumns.join(QStringLiteral(", ")));
    }
    if (!table.checks.empty()) {
        AddLine(report, QStringLiteral("Check Constraints:"));
        for (const db::CatalogCheck& check : table.checks)
            AddLine(report, QLatin1Char('\t') + (check.name.isEmpty() ? QString() : check.name + QStringLiteral(": ")) +
                                check.expression);
    }
    set.acceptChanges();
    set.moveFirst();
    // Catalogue engines get no drop-checks script and no enable/disable template.
    dropCheckScript_.clear();
    enableDisableTemplate_.clear();
    keysLoaded_ = true;
    return report;
}

void TableColumns::AddConstraintEntry(qint32 number, qint32 referenced, const QString& name, const QString& column,
                                      bool enabled, const QString& deleteRule) {
    // The "number/" prefix ties later rows of the same constraint to this entry; those rows only
    // append their column.
    const QString prefix = QString::number(number) + QLatin1Char('/');
    for (ConstraintEntry& entry : constraints_) {
        if (entry.text.startsWith(prefix)) {
            entry.text += QStringLiteral(", ") + column;
            return;
        }
    }
    const QString state = enabled ? QStringLiteral(" ") : QStringLiteral(" (Disabled) ");
    const QString rule = deleteRule.isEmpty() ? QString() : QStringLiteral(" * ON DELETE ") + deleteRule;
    // Example: constraint 15 named FK_X, enabled, on column A with CASCADE gives "15/FK_X : A,  *
    // ON DELETE CASCADE".
    constraints_.push_back(
        {referenced, prefix + name + state + QStringLiteral(": ") + column + QStringLiteral(", ") + rule});
}

QString TableColumns::DescribeConstraints() {
    QString buffer;
    // With no entries, no "constr" node is added and the report part is empty.
    if (constraints_.empty()) return buffer;
    QStringList numbers;
    for (const ConstraintEntry& entry : constraints_) numbers << QString::number(entry.referenced);
    enableDisableTemplate_.clear();
    tree_.push_back({QStringLiteral("constr"), QStringLiteral("root"), QStringLiteral("Constraints")});
    QString sql = QStringLiteral("Select obj#, name from sys.obj$");
    SqlAppend(sql, QStringLiteral("where obj# in (") + numbers.join(QLatin1Char(',')) + QLatin1Char(')'));
    // The foreign keys come out ordered by the name of the table they reference.
    SqlAppend(sql, QStringLiteral("order by name"));
    try {
        const RecordsetRef tables = ReadStatement(sql);
        for (tables->moveFirst(); !tables->eof(); tables->moveNext()) {
            const qint32 n = tables->value(0).toInt();
            const QString referenced = tables->value(1).toString();
            for (const ConstraintEntry& entry : constraints_) {
                // Entries with referenced 0 are not foreign keys; they are listed after this loop.
                if (entry.referenced != n || n == 0) continue;
                // The label lies between "/" and ":"; a disabled key's label is "FK_X (Disabled)
                // ", and the marker and blanks are taken off for the template name.
                const qsizetype slash = entry.text.indexOf(QLatin1Char('/'));
                const qsizetype colon = entry.text.indexOf(QLatin1Char(':'), slash);
                const QString label = entry.text.mid(slash + 1, colon - slash - 1);
                const QString rest = entry.text.mid(colon + 2);
                AddLine(buffer, QStringLiteral("FK ") + label + QLatin1Char(':'));
                AddLine(buffer, QLatin1Char('\t') + rest + QStringLiteral(" -> Table ") + referenced);
                AddLine(buffer, QString());
                QString name = label;
                name.remove(QStringLiteral(" (Disabled) "));
                // Each key adds "[AT]" CR LF "[ena/disa] Constraint fk_x;"; EnableDisableScript
                // fills in the placeholders later.
                enableDisableTemplate_ += QStringLiteral("[AT]") + kCrLf + QStringLiteral("[ena/disa] Constraint ") +
                                          name.trimmed().toLower() + QLatin1Char(';');
                tree_.push_back({label, QStringLiteral("constr"), QStringLiteral("Foreign Key ") + label});
                tree_.push_back({QString(), label, QStringLiteral("references Table ") + referenced});
            }
        }
    } catch (const RaisedError& error) {
        ReportError(QStringLiteral("Show FK & Constraints"), error.info());
    }
    // Non-foreign-key entries are listed after all foreign keys, with the text after "/" in lower
    // case.
    for (const ConstraintEntry& entry : constraints_) {
        if (entry.referenced != 0) continue;
        const QString afterSlash = entry.text.mid(entry.text.indexOf(QLatin1Char('/')) + 1);
        AddLine(buffer, QStringLiteral("UNIQUE KEY"));
        AddLine(buffer, QLatin1Char('\t') + afterSlash.toLower());
        AddLine(buffer, QString());
        tree_.push_back({QString(), QStringLiteral("constr"), QStringLiteral("Unique Key ") + afterSlash});
    }
    return buffer;
}

QString TableColumns::EnableDisableScript(bool enable) const {
    QString script = enableDisableTemplate_;
    // The table name and the ENABLE or DISABLE word replace the placeholders on each call; the
    // template itself stays unchanged.
    script.replace(QStringLiteral("[AT]"), QStringLiteral("Alter table ") + OwnerYTab().toLower());
    script.replace(QStringLiteral("[ena/disa]"), enable ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE"),
                   Qt::CaseInsensitive);
    // Every ";" ends a statement: it becomes CR LF, kStatementSeparator, CR LF.
    script.replace(QLatin1Char(';'), kCrLf + kStatementSeparator + kCrLf);
    return script;
}

// ---- scripts ----

QString TableColumns::RelationFkScript(const QString& relationColumn) const {
    // Example: table "ABC_DEFG_HI" with column "RELA_XYZ" gives the constraint "FK_ABCDEFGHI_XYZ",
    // referencing what RelationTarget derives from the column.
    QString text;
    AddLine(text, QStringLiteral("ALTER TABLE ") + OwnerYTab());
    AddLine(text,
            QStringLiteral("add CONSTRAINT FK_") + TableCode(table_.Nom) + QLatin1Char('_') + relationColumn.mid(5));
    AddLine(text, QStringLiteral("\tForeign Key (") + relationColumn + QLatin1Char(')'));
    AddLine(text, QStringLiteral("\tReferences ") + RelationTarget(relationColumn));
    return text;
}

QString TableColumns::ColumnsScript(const QString& mode) {
    // CREATE takes every row, ADDNEW the rows without ColID (added in the grid, not yet in the
    // table), and any other mode the rows marked "x".
    const bool create = mode.compare(QLatin1String("CREATE"), Qt::CaseInsensitive) == 0;
    const bool addNew = mode.compare(QLatin1String("ADDNEW"), Qt::CaseInsensitive) == 0;
    // Every engine without Oracle's dictionary follows the SQLite rules below.
    const bool sqlite = !OracleDictionary();
    // SQLite adds one column per ALTER TABLE: each added column is a statement of its own.
    const bool perColumn = sqlite && !create;
    const QString header = create ? QStringLiteral("CREATE TABLE ") + OwnerYTab()
                                  : QStringLiteral("ALTER TABLE ") + OwnerYTab() + kCrLf + QStringLiteral(" ADD ");
    QString buffer;
    if (!perColumn) {
        buffer = header;
        AddLine(buffer, QStringLiteral("("));
    }
    QStringList keyColumns;
    QString comments;
    QString relations;
    const QString shortName = ShortName(table_.Nom);
    try {
        const db::Recordset& set = *columns_;
        const auto taken = [&](qint64 row) {
            if (create) return true;
            return addNew ? set.valueAt(row, set.fieldIndex(ColumnField::ColID)).isNull()
                          : Text(set, int(row), ColumnField::Selected) == QLatin1String("x");
        };
        // A column is a key when it is marked "PK" or its name starts with "ID_".
        const auto isKey = [&](qint64 row) {
            return Text(set, int(row), ColumnField::PK) == QLatin1String("PK") ||
                   Matches(Text(set, int(row), ColumnField::Colname), "ID_");
        };
        // A key of several columns cannot stand on each column's line in SQLite: it becomes
        // one PRIMARY KEY line at the end of the column list.
        QStringList sqliteKeys;
        // The keys are collected first, so it is known before the column lines are written whether
        // the key has one column or several.
        for (qint64 row = 0; sqlite && create && row < set.recordCount(); ++row)
            if (taken(row) && isKey(row)) sqliteKeys << Text(set, int(row), ColumnField::Colname).toLower();
        bool first = true;
        for (qint64 row = 0; row < set.recordCount(); ++row) {
            const QString name = Text(set, int(row), ColumnField::Colname);
            if (!taken(row)) continue;
            const QString col = name.toLower();
            const QString dataType = Text(set, int(row), ColumnField::DataType);
            if (perColumn) {
                // In per-column mode each column is a full ALTER TABLE ... ADD statement,
                // separated from the one before it.
                if (!first) buffer += kCrLf + kStatementSeparator + kCrLf;
                buffer += header + col + QLatin1Char('\t') + dataType + QLatin1Char('\t');
            } else {
                // The first column line is indented by three blanks, and every later one starts
                // with "  ,".
                AddLine(buffer,
                        (first ? QStringLiteral("   ") : QStringLiteral("  ,")) + col + QLatin1Char(' ') + dataType);
            }
            first = false;
            const QString notNull = Text(set, int(row), ColumnField::NotNull);
            // The text "null" counts as no constraint, just as an empty cell does.
            if (!notNull.isEmpty() && notNull.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0) {
                // Example: column "rela_x" in table "ABC_DEFG_HI" gives "NL_ABCDEFGHI_rela_x"; any
                // other column gets "NL_" + name, cut to 30 characters.
                const QString constraint =
                    (QStringLiteral("NL_") + (Matches(col, "RELA") ? shortName + QLatin1Char('_') : QString()) + col)
                        .left(30);
                buffer += QStringLiteral(" constraint ") + constraint + QStringLiteral(" not NULL");
            }
            if (isKey(row)) {
                // SQLite cannot add a primary-key column to an existing table.
                if (sqlite) {
                    // A single SQLite key gets PRIMARY KEY on the line after its column, and only
                    // in the single CREATE statement.
                    if (!perColumn && sqliteKeys.size() < 2) AddLine(buffer, QStringLiteral("PRIMARY KEY"));
                } else {
                    // Oracle keys are collected for a separate ADD CONSTRAINT statement, which is
                    // written only in CREATE mode.
                    keyColumns << col;
                }
            }
            const QString comment = Text(set, int(row), ColumnField::Comment);
            if (!comment.isEmpty())
                comments += QStringLiteral("COMMENT ON COLUMN ") + OwnerYTab() + QLatin1Char('.') + col + kCrLf +
                            QStringLiteral(" is ") + Literal(comment) + kCrLf + kStatementSeparator + kCrLf;
            if (Matches(col, "RELA")) {
                // SQLite cannot add a constraint to an existing table: the reference goes on
                // the column itself.
                if (sqlite) {
                    buffer += QStringLiteral(" REFERENCES ") + RelationTarget(name);
                } else {
                    // On Oracle each relation column gets its own ALTER TABLE ... FOREIGN KEY
                    // statement after the table.
                    relations += RelationFkScript(name);
                    AddLine(relations, kStatementSeparator);
                }
            }
            // A per-column statement ends with ";".
            if (perColumn) buffer += QLatin1Char(';');
        }
        if (sqliteKeys.size() > 1)
            AddLine(buffer,
                    QStringLiteral("  ,PRIMARY KEY (") + sqliteKeys.join(QStringLiteral(", ")) + QLatin1Char(')'));
        if (!perColumn) AddLine(buffer, QStringLiteral(")"));
        AddLine(buffer, kStatementSeparator);
        if (create && !keyColumns.isEmpty()) {
            AddLine(buffer, QStringLiteral("ALTER TABLE ") + OwnerYTab());
            AddLine(buffer, QStringLiteral(" ADD CONSTRAINT PK_") + shortName);
            AddLine(buffer,
                    QStringLiteral(" PRIMARY KEY ( ") + keyColumns.join(QStringLiteral(", ")) + QStringLiteral(" )"));
            AddLine(buffer, kStatementSeparator);
        }
        if (!comments.isEmpty()) AddLine(buffer, comments);
        buffer += relations;
        if (create && !sqlite) {
            // The public synonym is named after the first 11 characters of the table name and is
            // written only for an Oracle CREATE.
            AddLine(buffer, QStringLiteral("CREATE PUBLIC SYNONYM ") + table_.Nom.left(11) + QStringLiteral(" for ") +
                                OwnerYTab());
            AddLine(buffer, kStatementSeparator);
        }
    } catch (const RaisedError& error) {
        // Whatever had been built before the error is returned.
        ReportError(QStringLiteral("code create/add"), error.info());
    }
    return buffer;
}

QString TableColumns::CatalogDdl() {
    try {
        const CatalogAccess access = CurrentCatalog(QStringLiteral("Code CREATE"));
        return WithCrLf(access.catalog.tableDdl(access.connection, CatalogOwner(table_.owner), table_.Nom));
    } catch (const RaisedError& error) {
        ReportError(QStringLiteral("Code CREATE"), error.info());
        return {};
    }
}

QString TableColumns::getDDL() {
    BusyPointer busy;
    // Catalogue engines get their own stored DDL; plain ODBC sources get a CREATE built from the
    // field list.
    if (!OracleDictionary()) return CurrentDialect().catalog() ? CatalogDdl() : ColumnsScript(QStringLiteral("CREATE"));
    // ColumnsScript reads the PK marks, which only LoadKeys writes on Oracle.
    if (!keysLoaded_) LoadKeys();
    QString text = ColumnsScript(QStringLiteral("CREATE"));
    // include is false, so a single-column unique index on an "ID_" column is left out of the
    // listing.
    const IndexDescription indexes = ::DescribeIndexes(table_.owner, table_.Nom, false);
    // A sequence S_ + short name is always appended with fixed values, whether or not one exists.
    text += kCrLf + kCrLf + indexes.text + kCrLf + QStringLiteral("--secuencia default") + kCrLf +
            QStringLiteral("CREATE SEQUENCE ") + table_.owner + QStringLiteral(".S_") + ShortName(table_.Nom) + kCrLf +
            QStringLiteral(" INCREMENT BY 1") + kCrLf + QStringLiteral(" START WITH  1") + kCrLf +
            QStringLiteral(" MINVALUE 1") + kCrLf + QStringLiteral(" MAXVALUE 9999999999") + kCrLf +
            QStringLiteral(" NOCYCLE NOORDER CACHE 20") + kCrLf + kCrLf + kStatementSeparator + kCrLf;
    QString sql = QStringLiteral("Select description,trigger_body from ") + DictionaryPrefix() + QStringLiteral("_Triggers");
    SqlAppend(sql, QStringLiteral("where table_owner = ") + Literal(table_.owner) + QStringLiteral(" and table_name=") +
                       Literal(table_.Nom));
    try {
        const RecordsetRef triggers = ReadStatement(sql);
        for (triggers->moveFirst(); !triggers->eof(); triggers->moveNext()) {
            QString trigger = QStringLiteral("TRIGGER ") + Text(*triggers, QStringLiteral("description")) +
                              Text(*triggers, QStringLiteral("trigger_body"));
            // CR LF is first reduced to LF and then every LF becomes CR LF, so mixed line ends
            // come out uniform without doubled CRs; NULs are removed.
            trigger.replace(kCrLf, QStringLiteral("\n")).replace(QLatin1Char('\n'), kCrLf).remove(QChar(0));
            text += kCrLf + kCrLf + QStringLiteral("CREATE ") + trigger + kCrLf + kStatementSeparator + kCrLf;
        }
    } catch (const RaisedError&) {
        // What was built before the error is the DDL.
    }
    return text;
}

QString TableColumns::CellEditStatement(int row, const QString& field, const QString& value) const {
    const db::Recordset& set = *columns_;
    // A row out of range gives no statement.
    if (row < 0 || row >= set.recordCount()) return {};
    // A row without ColID is not in the table yet, so a cell edit has nothing to alter.
    if (set.valueAt(row, set.fieldIndex(ColumnField::ColID)).isNull()) return {};
    const QString col = Text(set, row, ColumnField::Colname);
    const QString head = QStringLiteral("ALTER TABLE ") + OwnerYTab();
    // Example: a DataType edit to Number(10) on column A gives "ALTER TABLE o.t MODIFY ( A
    // Number(10))".
    if (field.compare(ColumnField::DataType, Qt::CaseInsensitive) == 0)
        return head + QStringLiteral(" MODIFY ( ") + col + QLatin1Char(' ') + value + QLatin1Char(')');
    if (field.compare(ColumnField::NotNull, Qt::CaseInsensitive) == 0) {
        // An empty or "NULL" value removes the constraint; any other value adds a named NOT NULL.
        if (value.isEmpty() || value.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
            return head + QStringLiteral(" MODIFY ( ") + col + QStringLiteral(" NULL )");
        // A RELA column's constraint name takes the table name without underscores, cut to nine
        // characters, plus "_"; the whole name is cut to 30.
        const QString relation =
            Matches(col, "RELA") ? QString(table_.Nom).remove(QLatin1Char('_')).left(9) + QLatin1Char('_') : QString();
        return head + kCrLf + QStringLiteral(" MODIFY ") + col + kCrLf + QStringLiteral(" Constraint ") +
               (QStringLiteral("NL_") + relation + col).left(30) + QStringLiteral(" NOT NULL");
    }
    if (field.compare(ColumnField::Comment, Qt::CaseInsensitive) == 0)
        return QStringLiteral("COMMENT ON COLUMN ") + OwnerYTab() + QLatin1Char('.') + col + QStringLiteral(" is ") +
               Literal(value);
    // Edits to any other field produce no statement, so EditCell returns false.
    return {};
}

bool TableColumns::EditCell(int row, const QString& field, const QString& value) {
    // A call made while an edit is still running is refused instead of starting a second one.
    if (editing_) return false;
    const QString statement = CellEditStatement(row, field, value);
    if (statement.isEmpty()) return false;
    editing_ = true;
    bool ran = false;
    try {
        SynchronizedServers* servers = App().synchronizedServers;
        if (!servers) RaiseFeatureUnavailable(QStringLiteral("Execution on synchronized servers"));
        // The edit counts as run when executeOnAll returns a non-null result.
        ran = servers->executeOnAll(statement, true) != nullptr;
    } catch (const RaisedError& error) {
        ReportError(QStringLiteral("ACU"), error.info());
    }
    editing_ = false;
    return ran;
}

// ---- indexes ----

IndexDescription DescribeIndexes(const QString& owner, const QString& table, bool include) {
    BusyPointer busy;
    IndexDescription result;
    result.text = QStringLiteral("--Indexes:");
    try {
        // "sys." goes in front of all_indexes only when UseSysObj says so.
        const RecordsetRef indexes =
            GetRecordset(QStringLiteral("Select * from ") + (UseSysObj() ? QStringLiteral("sys.") : QString()) +
                             QStringLiteral("all_indexes where table_owner=") + Literal(owner) +
                             QStringLiteral(" and Table_name=") + Literal(table),
                         false);
        for (indexes->moveFirst(); !indexes->eof(); indexes->moveNext()) {
            const QString indexOwner = Text(*indexes, QStringLiteral("owner"));
            const QString name = Text(*indexes, QStringLiteral("Index_Name"));
            // Separators go between the rebuild statements, never after the last one.
            if (!result.rebuildScript.isEmpty()) result.rebuildScript += kCrLf + kStatementSeparator + kCrLf;
            result.rebuildScript +=
                QStringLiteral("ALTER INDEX ") + indexOwner + QLatin1Char('.') + name + QStringLiteral(" REBUILD ");
            QString uniqueness = Text(*indexes, QStringLiteral("UNIQUENESS"));
            // NONUNIQUE is blanked, so the create line reads "create  index".
            if (uniqueness == QLatin1String("NONUNIQUE")) uniqueness.clear();
            // An index may belong to another schema than its table.
            const RecordsetRef columns =
                GetRecordset(QStringLiteral("Select column_name, descend from sys.all_ind_columns where index_owner=") +
                                 Literal(indexOwner) + QStringLiteral(" and INDEX_name=") + Literal(name) +
                                 QStringLiteral(" order by column_position"),
                             false);
            QStringList names;
            for (columns->moveFirst(); !columns->eof(); columns->moveNext())
                names << Text(*columns, QStringLiteral("column_name"));
            // The rebuild line for this index was added above, so even an index skipped here is
            // still rebuilt.
            if (!include && uniqueness == QLatin1String("UNIQUE") && names.size() == 1 && Matches(names[0], "ID_"))
                continue;
            AddLine(result.text, QString());
            AddLine(result.text, QStringLiteral("--") + name + QStringLiteral(", Status:") +
                                     Text(*indexes, QStringLiteral("Status")) + QStringLiteral(", Type:") +
                                     Text(*indexes, QStringLiteral("INDEX_TYPE")));
            AddLine(result.text, QStringLiteral("create ") + uniqueness + QStringLiteral(" index "));
            AddLine(result.text, indexOwner + QLatin1Char('.') + name + QStringLiteral(" ON ") + owner +
                                     QLatin1Char('.') + table + QLatin1Char('('));
            AddLine(result.text, QLatin1Char('\t') + names.join(QLatin1Char(',')));
            // Seventeen blanks indent the closing bracket and TABLESPACE line.
            AddLine(result.text, QString(17, QLatin1Char(' ')) + QStringLiteral(") TABLESPACE ") +
                                     Text(*indexes, QStringLiteral("TABLESPACE_NAME")));
            AddLine(result.text, kStatementSeparator);
        }
    } catch (const RaisedError& error) {
        ReportError(QStringLiteral("Describe Indexes"), error.info());
    }
    return result;
}

QString TableColumns::DescribeCatalogIndexes() {
    const CatalogAccess access = CurrentCatalog(QStringLiteral("Indexes"));
    // Read again: an index made since the window opened shows.
    const std::optional<db::CatalogTable> table = access.catalog.table(access.connection, CatalogOwner(table_.owner), table_.Nom);
    QString text = QStringLiteral("--Indexes:");
    // A table the catalogue no longer finds gives only the header line.
    if (!table) return text;
    for (const db::CatalogIndex& index : table->indexes) {
        AddLine(text, QString());
        QString about = QStringLiteral("--") + index.name;
        if (index.primaryKey) about += QStringLiteral(", PRIMARY KEY");
        else if (index.unique) about += QStringLiteral(", UNIQUE");
        AddLine(text, about + QStringLiteral(": ") + index.columns.join(QStringLiteral(", ")));
        if (!index.ddl.isEmpty()) {
            QString ddl = WithCrLf(index.ddl.trimmed());
            if (!ddl.endsWith(QLatin1Char(';'))) ddl += QLatin1Char(';');
            AddLine(text, ddl);
        } else {
            // An index with no stored DDL is listed as one made by a constraint.
            AddLine(text, QStringLiteral("--(made by the table's constraint)"));
        }
    }
    return text;
}

QString TableColumns::DescribeIndexes() {
    if (!OracleDictionary()) {
        if (!CurrentDialect().catalog()) CurrentDialect().notAvailable(QStringLiteral("Indexes"));
        BusyPointer busy;
        indexesDescribed_ = true;
        return DescribeCatalogIndexes();
    }
    // include is true here, so every index is listed, unlike in getDDL.
    const IndexDescription description = ::DescribeIndexes(table_.owner, table_.Nom, true);
    rebuildScript_ = description.rebuildScript;
    indexesDescribed_ = true;
    return description.text;
}

QString TableColumns::MoveAndRebuildScript() {
    // Moving a table to rebuild it and its indexes is Oracle's storage.
    if (!OracleDictionary()) CurrentDialect().notAvailable(QStringLiteral("Move & Rebuild Indexes"));
    // rebuildScript_ is filled by DescribeIndexes, so it runs first when it has not been run yet.
    if (!indexesDescribed_) DescribeIndexes();
    // An empty type is taken to be TABLE.
    const QString type = table_.Tipo.isEmpty() ? QStringLiteral("TABLE") : table_.Tipo;
    QString text = QStringLiteral(" ALTER ") + ObjectTitle(type, table_.owner, table_.Nom) + QStringLiteral(" MOVE");
    AddLine(text, kStatementSeparator);
    AddLine(text, rebuildScript_);
    return text;
}

// ---- templates on marked columns ----

QStringList TableColumns::MarkedColumns(int currentRow) {
    db::Recordset& set = *columns_;
    const int selected = set.fieldIndex(ColumnField::Selected);
    QStringList names;
    // Reads the cells by row index, so the cursor does not move.
    for (qint64 row = 0; row < set.recordCount(); ++row)
        if (set.valueAt(row, selected).toString() == QLatin1String("x"))
            names << Text(set, int(row), ColumnField::Colname);
    // With nothing marked, the current row is marked "x" and used; the mark stays for later calls.
    if (names.isEmpty() && currentRow >= 0 && currentRow < set.recordCount()) {
        // The absolute position counts from 1, so row 0 is position 1.
        set.setAbsolutePosition(currentRow + 1);
        set.setValue(selected, QStringLiteral("x"));
        set.update();
        names << Text(set, currentRow, ColumnField::Colname);
    }
    return names;
}

QString TableColumns::CreateIndexTemplate(int currentRow, const QString& indexesTablespace) {
    const QStringList names = MarkedColumns(currentRow);
    const QString code = TableCode(table_.Nom);
    QString indexName = QStringLiteral("IX_") + code;
    // Example: code "ABCDEFGHI" with columns "ID_ABCDEFGHI" and "NAME" gives
    // "IX_ABCDEFGHI_ID__NAME", which the loop below turns into "IX_ABCDEFGHI_ID_NAME".
    for (const QString& name : names) indexName += QLatin1Char('_') + QString(name).remove(code);
    while (indexName.contains(QStringLiteral("__"))) indexName.replace(QStringLiteral("__"), QStringLiteral("_"));
    // [UNIQUE] is left in the text for the user to keep or delete.
    QString text = QStringLiteral("CREATE [UNIQUE] INDEX ") + table_.owner + QLatin1Char('.') + indexName;
    AddLine(text, QStringLiteral(" ON ") + OwnerYTab() + QLatin1Char('('));
    AddLine(text, QLatin1Char('\t') + names.join(QLatin1Char(',')));
    AddLine(text, QStringLiteral("\t)"));
    AddLine(text, QStringLiteral("TABLESPACE ") + indexesTablespace);
    return text;
}

QString TableColumns::UniqueConstraintTemplate(int currentRow) {
    const QStringList names = MarkedColumns(currentRow);
    QString text = QStringLiteral("ALTER TABLE ") + OwnerYTab();
    // [xxxx] is a placeholder in the constraint name for the user to replace.
    AddLine(text, QStringLiteral("ADD CONSTRAINT UK_") + TableCode(table_.Nom) + QStringLiteral("_[xxxx]"));
    AddLine(text, QStringLiteral("UNIQUE ("));
    for (int i = 0; i < names.size(); ++i)
        AddLine(text, QLatin1Char('\t') + (i > 0 ? QStringLiteral(",") : QString()) + names[i].toLower());
    AddLine(text, QStringLiteral("\t)"));
    return text;
}

QString TableColumns::CheckConstraintTemplate(int currentRow) {
    const QStringList names = MarkedColumns(currentRow);
    QString text = QStringLiteral("ALTER TABLE ") + OwnerYTab();
    AddLine(text, QStringLiteral("ADD CONSTRAINT CN_") + TableCode(table_.Nom) + QStringLiteral("_[xxxx]"));
    AddLine(text, QStringLiteral("CHECK ("));
    for (int i = 0; i < names.size(); ++i)
        AddLine(text, QLatin1Char('\t') + (i > 0 ? QStringLiteral("and ") : QString()) + names[i].toLower() +
                          QStringLiteral(" = xxxx"));
    AddLine(text, QStringLiteral("\t)"));
    return text;
}

QString TableColumns::ForeignKeyTemplate(int currentRow) {
    QString text;
    // Each marked name is read as a relation column: its characters from the sixth on give the
    // constraint suffix and the target.
    for (const QString& name : MarkedColumns(currentRow)) text += RelationFkScript(name);
    return text;
}

// ---- constraint look-up ----

qint32 ConstraintNumber(const QString& pattern) {
    QString sql = QStringLiteral("Select con# from sys.con$");
    SqlAppend(sql, QStringLiteral("where name like ") + Literal(pattern.toUpper()));
    try {
        const RecordsetRef rows = ReadStatement(sql);
        // Takes the first matching constraint; no row, or an error, gives 0.
        if (rows->eof() || rows->fieldCount() == 0) return 0;
        return rows->value(0).toInt();
    } catch (const RaisedError&) {
        return 0;
    }
}

QString ExplainConstraint(const QString& typedName) {
    // Constraints by number are Oracle's dictionary.
    if (!OracleDictionary()) return CurrentDialect().notAvailableText(QStringLiteral("Explain Constraint"));
    const QString notFound = QStringLiteral("Constraint not found");
    // Example: "fk*x" becomes "%fk%x%", which ConstraintNumber upper-cases to "%FK%X%".
    const QString pattern =
        QLatin1Char('%') + QString(typedName).replace(QLatin1Char('*'), QLatin1Char('%')) + QLatin1Char('%');
    const qint32 number = ConstraintNumber(pattern);
    // 0 stands for no match, so no second query is run.
    if (number == 0) return notFound;
    QString sql = QStringLiteral("Select c.") + Aliased(QStringLiteral("Type"));
    SqlAppend(sql, QStringLiteral(", c.OBJ#, a.name o_name, ROBJ#, r.name r_name, RCON#"));
    SqlAppend(sql, QStringLiteral(", ENABLED, CONDLENGTH, CONDITION "));
    SqlAppend(sql, QStringLiteral("From"));
    SqlAppend(sql, QStringLiteral("sys.cdef$ c, sys.obj$ a, sys.obj$ r"));
    SqlAppend(sql, QStringLiteral("Where"));
    SqlAppend(sql, QStringLiteral("con# = ") + QString::number(number));
    // The outer joins keep the constraint when either object row is missing.
    SqlAppend(sql, QStringLiteral("and a.obj#(+) = c.obj#"));
    SqlAppend(sql, QStringLiteral("and r.obj#(+) = c.Robj#"));
    try {
        const RecordsetRef rows = ReadStatement(sql);
        if (rows->eof()) return notFound;
        const QString table = Text(*rows, QStringLiteral("o_name"));
        const QString condition = Text(*rows, QStringLiteral("CONDITION"));
        QStringList lines;
        switch (Text(*rows, QStringLiteral("Type")).toInt()) {
            case 1:
            case 7: lines = {QStringLiteral("Condicional:"), QStringLiteral("Tabla: ") + table, condition}; break;
            case 2: lines = {QStringLiteral("Primary key:"), QStringLiteral("Tabla: ") + table}; break;
            case 3: lines = {QStringLiteral("Tipo U:"), QStringLiteral("Tabla: ") + table, condition}; break;
            case 4:
                lines = {QStringLiteral("Tipo Relacional"), QStringLiteral("de ") + table,
                         QStringLiteral("a ") + Text(*rows, QStringLiteral("r_name"))};
                break;
            case 5: lines = {QStringLiteral("Tipo V:"), QStringLiteral("Tabla: ") + table, condition}; break;
            // Any type not listed above reports the constraint as not found.
            default: return notFound;
        }
        return lines.join(kCrLf);
    } catch (const RaisedError&) {
        return notFound;
    }
}

// ---- a table's DDL without its window ----

qint32 ObjectNumber(const QString& type, const QString& owner, const QString& name) {
    QString sql = QStringLiteral("Select object_id ObjID from ") + DictionaryPrefix() + QStringLiteral("_objects");
    SqlAppend(sql, QStringLiteral("where object_name = ") + Literal(name.toUpper()));
    SqlAppend(sql, QStringLiteral("and object_type = ") + Literal(type.toUpper()));
    // The USER_ views have no owner column: they hold the connected user's objects only.
    if (DictionaryPrefix().compare(QLatin1String("USER"), Qt::CaseInsensitive) != 0)
        SqlAppend(sql, QStringLiteral("and owner = ") + Literal((owner.isEmpty() ? CurrentConnection().user : owner).toUpper()));
    // Raises on failure; TableCreateDDL catches it, and GetSource wraps the call in
    // IgnoringFailure.
    const RecordsetRef found = ReadStatement(sql);
    // No row gives 0, which callers treat as not found.
    return !found->eof() && found->fieldCount() > 0 ? found->value(0).toInt() : 0;
}

std::optional<QString> TableCreateDDL(const QString& name, const QString& owner) {
    OraObjInfo table;
    table.Tipo = QStringLiteral("TABLE");
    table.Nom = name;
    if (OracleDictionary()) {
        // Oracle names are upper-cased before the look-up.
        table.Nom = name.toUpper();
        table.owner = (owner.isEmpty() ? CurrentConnection().user : owner).toUpper();
        try {
            table.ID = ObjectNumber(table.Tipo, table.owner, table.Nom);
        } catch (const RaisedError& error) {
            ReportError(QStringLiteral("Code CREATE"), error.info());
            return std::nullopt;
        }
        // An object number of 0 means the table is missing: the box is shown and nothing is
        // returned.
        if (table.ID == 0) {
            PromptSet(QStringLiteral("Table not found:"));
            PromptAddLine(QualifiedName(table.owner, table.Nom));
            PromptShow(QStringLiteral("Code CREATE"));
            return std::nullopt;
        }
    } else if (CurrentDialect().catalog()) {
        try {
            const CatalogAccess access = CurrentCatalog(QStringLiteral("Code CREATE"));
            const db::Dialect& dialect = CurrentDialect();
            // Owner and name are converted with storedName before the catalogue builds the DDL.
            return WithCrLf(access.catalog.tableDdl(access.connection, CatalogOwner(dialect.storedName(owner)), dialect.storedName(name)));
        } catch (const RaisedError& error) {
            ReportError(QStringLiteral("Code CREATE"), error.info());
            return std::nullopt;
        }
    }
    // The Oracle path and plain ODBC sources arrive here; the latter keep the name as given and an
    // empty owner.
    TableColumns columns;
    // The caption becomes the root text of the key tree.
    columns.setCaption(ObjectTitle(table.Tipo, table.owner, table.Nom));
    if (!columns.LoadColumns(table)) return std::nullopt;
    return columns.getDDL();
}
