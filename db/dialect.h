#pragma once
// One dialect per engine, chosen once when a connection opens and reached through the
// connection record (CurrentDialect()). Features ask it instead of comparing engines: whether
// Oracle's dictionary answers, the engine's own catalogue, what the engine can do at all, how
// names go into SQL and how a statement shows a table's first rows. What an engine lacks is
// one "<what> is not available on <engine>." from here.
#include <QString>
#include <memory>

namespace db {
class Catalog;
}

// The kind of server behind a connection.
enum class ServerEngine { Oracle, Sqlite, Postgres, MariaDb, Other };
// From what the server calls itself; an empty name (a driver that does not say) is Oracle's.
ServerEngine EngineOfDbms(const QString& dbmsName);
QString EngineName(ServerEngine engine);
// DDL ends the transaction (Oracle, MariaDB) instead of joining it.
bool EngineDdlCommits(ServerEngine engine);

namespace db {

// What a feature needs from an engine beyond plain SQL.
enum class Capability {
    Dictionary,      // object lists, table descriptions, sources, dependencies
    PlSql,           // PL/SQL parse checks, the debugger, DBMS_OUTPUT, version control
    Sessions,        // sessions and locks windows
    KillSession,
    ExplainPlan,
    Compile,         // compiling views and stored code from the source window
    CreateOrReplace, // CREATE OR REPLACE; without it a compile drops the object first
    Recompile,       // ALTER ... COMPILE of a stored object, ALTER TRIGGER ... ENABLE/DISABLE
    Synonyms,        // public synonyms
    Comments,        // COMMENT ON TABLE
};

class Dialect {
public:
    explicit Dialect(ServerEngine engine) : engine_(engine) {}
    virtual ~Dialect() = default;
    Dialect(const Dialect&) = delete;
    Dialect& operator=(const Dialect&) = delete;

    ServerEngine engine() const { return engine_; }
    QString engineName() const { return EngineName(engine_); }

    // Oracle's data dictionary (sys.obj$, the ALL_/DBA_/USER_ views) answers the look-ups: the
    // dictionary texts of the features are this dialect's.
    virtual bool oracleDictionary() const { return false; }
    // The engine's own catalogue; null where Oracle's dictionary answers or the engine has none
    // (a generic ODBC source: its tables are read from result fields).
    virtual const Catalog* catalog() const { return nullptr; }
    virtual bool has(Capability capability) const;
    // A database file, not a server: no session of its own that idles out.
    virtual bool fileDatabase() const { return false; }
    // The engine knows neither Oracle's to_char and nvl nor "--" lines inside a statement it
    // is sent: the SQL window translates and drops them.
    virtual bool translatesOracleFunctions() const { return false; }
    // Objects belong to owners (schemas, databases) the windows show and qualify names with.
    virtual bool owners() const { return true; }

    // "<what> is not available on <engine>."
    QString notAvailableText(const QString& what) const;
    [[noreturn]] void notAvailable(const QString& what) const;
    // Raises notAvailableText(what) unless the engine has the capability.
    void require(Capability capability, const QString& what) const;
    // The sentence require raises, for a caller that shows it itself; empty where it may run.
    QString refusal(Capability capability, const QString& what) const;

    // A name as it goes into SQL: quoted unless the engine reads it back unchanged.
    virtual QString quoteIdentifier(const QString& name) const;
    // owner.name with each part as quoteIdentifier makes it; owner empty: the name alone.
    QString qualified(const QString& owner, const QString& name) const;
    // Names are read back in any case (SQLite, MariaDB columns, Oracle's unquoted names): the
    // windows write them in lower case.
    virtual bool caseInsensitiveNames() const { return false; }
    // A column name as the windows write it into a statement.
    QString columnInText(const QString& name) const {
        return quoteIdentifier(caseInsensitiveNames() ? name.toLower() : name);
    }
    // How the engine stores a name typed without quotes.
    virtual QString foldName(const QString& typed) const { return typed; }
    // A name as typed by a user as the catalogue stores it: a quoted name without its quotes,
    // any other folded.
    QString storedName(const QString& typed) const;
    // The line that limits a statement to a table's first rows ("Where rownum<50", "LIMIT 50").
    virtual QString firstRowsClause() const;
    // The statement showing a table's first rows, as the windows write it.
    QString firstRowsStatement(const QString& owner, const QString& table) const;

private:
    ServerEngine engine_;
};

// The dialect of an engine. identifierQuote: the driver's quote, for a generic ODBC source.
std::shared_ptr<const Dialect> MakeDialect(ServerEngine engine, const QString& identifierQuote = QStringLiteral("\""));

}  // namespace db
