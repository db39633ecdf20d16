#pragma once
// One table's definition as an editable column set, its keys and constraints, and the SQL
// text written from it: CREATE TABLE / ALTER TABLE ... ADD scripts, the table's full DDL,
// the ALTER statements of a cell edit, index descriptions and the constraint templates.
//
// Naming convention of the schema the texts follow: tables are named AAA_BBBB_NN; the table
// code is the name without its two underscores (TableCode); the short name is the first 11
// characters without "_" (ShortName); "ID_*" columns are keys and "RELA_" + code references
// the table of that code through its key column (KeyColumnOf).
//
// Key columns that break the "ID_" + code rule are site settings, read from the options file:
//   [Key Columns]
//   GENPAIS01=COD_PAIS
// The section is empty by default.
//
// The table window holds one TableColumns: it binds its grid to columns(), appends CR LF +
// the text LoadKeys or DescribeIndexes returns + CR LF to its text area, and shows the script
// texts in the utilities SQL window. The constraint list lives here, one per table window, and
// is emptied when its columns are loaded. Nothing here asks the user or opens a window; running a cell edit's
// statement goes through the synchronized servers (which ask before running). All queries run
// on the current connection; values put between quotes go through DoubleSingleQuotes.
#include "db/catalog.h"
#include "db/query.h"
#include "dictionary/object_identity.h"
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Field names of the column set.
namespace ColumnField {
inline const QString Selected = QStringLiteral("Selected");
inline const QString PK = QStringLiteral("PK");
inline const QString FKCount = QStringLiteral("FKCount");
inline const QString Colname = QStringLiteral("Colname");
inline const QString DataType = QStringLiteral("DataType");
inline const QString NotNull = QStringLiteral("NotNull");
inline const QString ColID = QStringLiteral("ColID");
inline const QString Comment = QStringLiteral("Comment");
}  // namespace ColumnField

// The 9 characters at positions 1-3, 5-8 and 10-11 of a table name.
QString TableCode(const QString& tableName);
// The first 11 characters of the table name without "_".
QString ShortName(const QString& tableName);
// "ID_" + code, unless the options file's [Key Columns] section names another column.
QString KeyColumnOf(const QString& tableCode);
// Oracle's col$.type# as a type name; empty for a code not in the table.
QString OracleTypeName(int typeCode);
// A field type of a SQLite-like connection's result as a type name; empty when not mapped.
QString FieldTypeName(int fieldType);
// The "DataType" text of an Oracle column: name, then " ( " size " )" (nothing for dates).
QString OracleDataType(int typeCode, const QVariant& precision, const QVariant& scale, const QVariant& length);
// Add mode: the type a new row's type cell takes ("Number(10)" for an untyped RELA* column
// or any ID_* column); empty when the cell stays as it is.
QString AddModeDefaultType(const QString& colname, const QString& dataType);

// One entry of the constraint list: foreign keys carry the referenced table's object number,
// unique keys 0. text: number + "/" + name + state + ": " + columns + ", " + delete rule.
struct ConstraintEntry {
    qint32 referenced = 0;
    QString text;
};

// A node of the constraint tree the table window keeps behind its text area.
struct ConstraintNode {
    QString key;     // empty for nodes nobody refers to
    QString parent;  // empty for the root
    QString text;
};

struct IndexDescription {
    QString text;           // "--Indexes:" and one block per index
    QString rebuildScript;  // ALTER INDEX ... REBUILD, joined by --*-- lines
};

// Reads a table's indexes ("sys." views when UseSysObj). With include off a unique index on
// one ID_* column is left out (the primary key says it). An error is reported under
// "Describe Indexes" and what was built so far is returned.
IndexDescription DescribeIndexes(const QString& owner, const QString& table, bool include);

// The full DDL of a table of an owner (empty: the connected user) without a table window: the
// table is looked up in the objects view of the chosen prefix (SQLite-like servers: by name
// alone), its column set read and getDDL written. Nothing when it is not found (reported).
// The navigator's tableCreateDDL can answer with it.
// The object number of a dictionary object (owner empty: the connected user); 0 when there is
// none. Raises when the query fails.
qint32 ObjectNumber(const QString& type, const QString& owner, const QString& name);
std::optional<QString> TableCreateDDL(const QString& name, const QString& owner);

// The number of the first constraint whose name is like the pattern (upper-cased); 0 if none.
qint32 ConstraintNumber(const QString& pattern);
// The explanation of the constraint a typed name (with * as wildcard) finds, searched as
// "%" + name + "%"; "Constraint not found" when none. The other ODBC engines get the
// "not available" sentence without a query.
QString ExplainConstraint(const QString& typedName);

class TableColumns {
public:
    TableColumns();

    // The table; owner and Nom name it, ID is its object number (Oracle).
    const OraObjInfo& table() const { return table_; }
    // The grid's recordset; the window edits "Selected", "DataType" and the like in place.
    const RecordsetRef& columns() const { return columns_; }
    // The window's caption: the root of the constraint tree.
    void setCaption(const QString& caption) { caption_ = caption; }

    // Reads the column set: sys.col$ on Oracle, the table's fields on SQLite-like servers
    // (declared types and NOT NULL from PRAGMA table_info on SQLite-like connections). False
    // when the column query fails (reported); the window does not open then.
    bool LoadColumns(const OraObjInfo& table);
    // Marks PK and FKCount, fills the constraint list and tree and the check-drop script.
    // Returns the report for the window's text area (constraints, primary key, checks).
    // Errors are reported under "Show FK & Constraints". SQLite-like servers: FKCount from
    // the table's foreign-key list, no report.
    QString LoadKeys();
    bool keysLoaded() const { return keysLoaded_; }

    // owner + "." + table; just the table on servers without owners.
    QString OwnerYTab() const;
    // "CREATE", "ADD" (rows marked "x") or "ADDNEW" (rows without ColID). On SQLite-like
    // servers the ADD modes write one ALTER TABLE per column, separated by --*-- lines.
    QString ColumnsScript(const QString& mode);
    // The foreign key of one RELA_ column.
    QString RelationFkScript(const QString& relationColumn) const;
    // CREATE TABLE, keys, comments, relations, indexes, default sequence and triggers; on
    // SQLite-like servers the CREATE TABLE script alone. Loads the keys first.
    QString getDDL();

    // The statement editing a cell of an existing column gives; empty for a column that is
    // not edited in place or a row without ColID. Outside add mode only: in add mode the
    // window sets the type cell with AddModeDefaultType instead.
    QString CellEditStatement(int row, const QString& field, const QString& value) const;
    // Runs CellEditStatement on the current and synchronized servers (they ask first). False
    // when nothing ran; errors are reported under "ACU"; edits arriving while one runs are
    // ignored.
    bool EditCell(int row, const QString& field, const QString& value);

    // Constraints, as LoadKeys found them.
    const std::vector<ConstraintEntry>& constraints() const { return constraints_; }
    const std::vector<ConstraintNode>& constraintTree() const { return tree_; }
    void AddConstraintEntry(qint32 number, qint32 referenced, const QString& name, const QString& column, bool enabled,
                            const QString& deleteRule);
    // The foreign and unique key lines; fills the tree and the enable/disable template.
    QString DescribeConstraints();
    // The foreign keys enabled or disabled, one statement each; empty before LoadKeys.
    QString EnableDisableScript(bool enable) const;
    // "ALTER TABLE" + one "DROP Constraint" line per check constraint; empty when none.
    const QString& dropCheckScript() const { return dropCheckScript_; }

    // The Indexes command: the description (with ID_* unique indexes); keeps the rebuild script.
    // Both raise "... is not available on <engine>." on the other ODBC engines.
    QString DescribeIndexes();
    // The table move followed by the index rebuilds (describing the indexes first if needed).
    QString MoveAndRebuildScript();

    // Templates on the rows marked "x"; with none marked, currentRow (0-based; -1 none) is
    // marked first.
    QString CreateIndexTemplate(int currentRow, const QString& indexesTablespace);
    QString UniqueConstraintTemplate(int currentRow);
    QString CheckConstraintTemplate(int currentRow);
    QString ForeignKeyTemplate(int currentRow);

private:
    QStringList MarkedColumns(int currentRow);
    bool LoadOracleColumns();
    bool LoadFieldColumns();
    bool LoadCatalogColumns();
    QString LoadFieldKeys();
    QString LoadCatalogKeys();
    QString DescribeCatalogIndexes();
    QString CatalogDdl();
    bool moveToColumn(const QVariant& colId);
    void clearKeyMarks(bool primaryKeys);

    OraObjInfo table_;
    RecordsetRef columns_;
    QString caption_;
    bool keysLoaded_ = false;
    bool editing_ = false;
    std::vector<ConstraintEntry> constraints_;
    std::vector<ConstraintNode> tree_;
    QString enableDisableTemplate_;
    QString dropCheckScript_;
    QString rebuildScript_;
    bool indexesDescribed_ = false;
    // What the engine's catalogue said when the columns were loaded; empty on Oracle.
    std::optional<db::CatalogTable> described_;
};
