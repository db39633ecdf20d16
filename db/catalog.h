#pragma once
// What an engine's own catalogue says about its objects, read through an open connection:
// object lists, a table's columns, keys, foreign keys, indexes, checks and triggers, the DDL
// that recreates a table, the source of views and routines, dependencies, sessions and locks,
// explain plans and compiling stored code. One Catalog per engine that has its own catalogue
// (SQLite, PostgreSQL, MariaDB/MySQL); Oracle's dictionary texts live with its dialect.
//
// A capability the engine lacks raises "<what> is not available on <engine>." through
// NotAvailable, from the base class: an engine overrides only what it has.
// Names handed in are the names as stored (already folded); names put into SQL text go through
// quoteIdentifier, literals through parameters or DoubleSingleQuotes, never pasted raw.
#include "db/connection.h"
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace db {

class Connection;

// Object types by the words the windows show (Oracle's): "TABLE", "VIEW", "INDEX", "TRIGGER",
// "SEQUENCE", "PROCEDURE", "FUNCTION", "PACKAGE", "TYPE", "SYNONYM".
struct CatalogObject {
    QString type;
    QString owner;   // schema or database; empty where the engine has none (SQLite: "main" is empty)
    QString name;
    QString status;  // "VALID" unless the engine knows better
    QDateTime created;       // null when unknown
    QDateTime lastChanged;   // null when unknown
};

struct CatalogColumn {
    QString name;
    QString type;             // as declared, with size and precision: "varchar(40)", "numeric(12,2)"
    bool notNull = false;
    QString defaultText;      // the default as SQL text; empty: none
    int keyPosition = 0;      // 1-based place in the primary key; 0: not in it
    QString generated;        // the expression of a generated column; empty: an ordinary column
    bool generatedStored = false;
    bool autoIncrement = false;  // AUTOINCREMENT, identity, serial, AUTO_INCREMENT
    QString collation;        // empty: the default
    QString comment;
};

struct CatalogForeignKey {
    QString name;  // empty when the engine does not name it
    QStringList columns;
    QString refOwner;
    QString refTable;
    QStringList refColumns;  // empty: the referenced table's primary key
    QString onDelete;        // "CASCADE", "SET NULL", "SET DEFAULT", "RESTRICT"; empty: NO ACTION
    QString onUpdate;
};

struct CatalogIndex {
    QString name;
    bool unique = false;
    bool primaryKey = false;   // the index behind the primary key (or a unique constraint's)
    bool fromConstraint = false;  // made by a PRIMARY KEY or UNIQUE constraint, not by CREATE INDEX
    QStringList columns;       // names or expressions, each with " DESC" when descending
    QString where;             // partial index predicate; empty: none
    QString ddl;               // CREATE [UNIQUE] INDEX ... as the engine would run it; empty for fromConstraint
};

struct CatalogCheck {
    QString name;        // empty when unnamed
    QString expression;  // without CHECK and the outer parentheses
};

struct CatalogTrigger {
    QString name;
    QString ddl;  // the whole CREATE TRIGGER statement
};

struct CatalogTable {
    QString owner;
    QString name;
    QString type = QStringLiteral("TABLE");  // or "VIEW"
    std::vector<CatalogColumn> columns;      // in column order
    QString primaryKeyName;                  // empty when unnamed or none
    std::vector<CatalogForeignKey> foreignKeys;
    std::vector<QStringList> uniqueKeys;     // UNIQUE constraints (not unique indexes)
    std::vector<CatalogCheck> checks;
    std::vector<CatalogIndex> indexes;
    std::vector<CatalogTrigger> triggers;
    QString comment;
    QStringList options;  // engine words after the column list: "WITHOUT ROWID", "STRICT", "ENGINE=InnoDB"
};

struct CatalogSession {
    QString id;        // what killSession takes
    QString user;
    QString status;    // "ACTIVE" / "INACTIVE" or the engine's own word
    QString machine;   // client host
    QString program;   // application name
    QString database;
    QDateTime since;   // logon time, null when unknown
    QString statement; // the statement running or last run
};

struct CatalogLock {
    QString sessionId;
    QString objectOwner;
    QString objectName;
    QString mode;
    bool granted = true;
    QString blockedBy;  // session id holding what this one waits for; empty: not waiting
};

// What completion lists: the objects of every owner, columns by table and routines with their
// parameters, each read in one query however many objects the server holds.
struct CatalogTableColumn {
    QString table;  // the table or view
    QString name;
    QString type;   // as declared, with size and precision
};

struct CatalogRoutine {
    QString name;
    QString kind;        // "PROCEDURE" or "FUNCTION"
    QString parameters;  // "(p_id integer, p_name text)"; "()" without any
    QString returns;     // a function's result type; empty for a procedure
};

struct CompileError {
    int line = 0;    // 1-based within the compiled text; 0 when the engine gives no position
    int column = 0;  // 1-based; 0 when unknown
    QString text;
};

class Catalog {
public:
    virtual ~Catalog() = default;
    // "SQLite", "PostgreSQL", "MariaDB": the word of the "not available on X." sentences.
    virtual QString engineName() const = 0;

    // A name ready to go into SQL: as is when it is a plain identifier the engine reads back
    // unchanged (not reserved, right case), otherwise quoted with the engine's quotes.
    virtual QString quoteIdentifier(const QString& name) const = 0;
    // owner.name, each part quoted as needed; owner empty: the name alone.
    QString qualified(const QString& owner, const QString& name) const;
    // How the engine folds an unquoted name: lower (PostgreSQL), as is (SQLite, MariaDB).
    virtual QString foldName(const QString& typed) const = 0;
    // The statement showing a table's first rows ("select * from T LIMIT n").
    virtual QString firstRowsStatement(const QString& owner, const QString& table, int rows) const;

    // Objects by type ("" any; the words of CatalogObject::type), owner ("" the current
    // schema/database; "*" all) and a LIKE pattern on the name ("" or "%" all), sorted by
    // type then name.
    virtual std::vector<CatalogObject> objects(Connection& c, const QString& type, const QString& owner,
                                               const QString& namePattern) const;
    // A table's or view's whole definition; nothing when there is no such object.
    virtual std::optional<CatalogTable> table(Connection& c, const QString& owner, const QString& name) const;
    // The statements that recreate the table in an empty database: CREATE TABLE with its
    // columns, defaults, keys, foreign keys and checks, then its indexes, then its triggers, each
    // ending in ";" and separated by blank lines. Raises when there is no such table.
    virtual QString tableDdl(Connection& c, const QString& owner, const QString& name) const;
    // The CREATE text of a view, trigger, procedure or function as the engine keeps it;
    // nothing when there is no such object.
    virtual std::optional<QString> source(Connection& c, const QString& type, const QString& owner,
                                          const QString& name) const;
    // Objects whose definition uses this one (views, triggers, routines, foreign keys of other tables).
    virtual std::vector<CatalogObject> usedBy(Connection& c, const QString& owner, const QString& name) const;
    // Objects this one uses.
    virtual std::vector<CatalogObject> uses(Connection& c, const QString& owner, const QString& name) const;

    // Completion's reads, one query each. The schema or database unqualified names are found in
    // first (empty where the engine has no owners the windows show).
    virtual QString currentOwner(Connection& c) const;
    // Tables, views, sequences and routines of every owner but the engine's own, unsorted, with
    // "VALID" for status (nothing is checked).
    virtual std::vector<CatalogObject> completionObjects(Connection& c) const;
    // The columns of an owner's tables and views (empty owner: the current one), by table then
    // column order; table non-empty: that table's or view's alone.
    virtual std::vector<CatalogTableColumn> ownerColumns(Connection& c, const QString& owner,
                                                         const QString& table = QString()) const;
    // The routines of that name of an owner (several where the engine overloads names).
    virtual std::vector<CatalogRoutine> routines(Connection& c, const QString& owner, const QString& name) const;

    virtual std::vector<CatalogSession> sessions(Connection& c) const;
    virtual std::vector<CatalogLock> locks(Connection& c) const;
    virtual void killSession(Connection& c, const QString& sessionId) const;
    // The texts the "DB Sessions" and "DB Locks" SQL windows start with: statements for the user
    // to read, change and run, lines joined by CR LF, "--*--" between them. Empty: the engine
    // has none.
    virtual QString sessionsText() const;
    virtual QString locksText(Connection& c) const;

    // The statement whose result is the plan of statement, and the plan's lines read from it.
    virtual QString explainStatement(const QString& statement) const;
    virtual QStringList planLines(Connection& c, const QString& statement) const;

    // Replaces (or creates) a view, procedure or function with text, a whole CREATE statement.
    // A failing compile leaves the object as it was. Empty: compiled.
    virtual std::vector<CompileError> compile(Connection& c, const QString& type, const QString& owner,
                                              const QString& name, const QString& text) const;

protected:
    // Raises "<what> is not available on <engineName()>."
    [[noreturn]] void notAvailable(const QString& what) const;
};

// Options of a catalogue query: read-only, "?" bound to texts in order.
RecordsetOptions CatalogQueryOptions(const QStringList& texts = {});

// One per engine, each in its own file (catalog_sqlite.cpp, catalog_postgres.cpp, catalog_maria.cpp).
std::unique_ptr<Catalog> MakeSqliteCatalog();
std::unique_ptr<Catalog> MakePostgresCatalog();
std::unique_ptr<Catalog> MakeMariaCatalog();

}  // namespace db
