#include "db/dialect.h"
#include "db/catalog.h"
#include "db/connection.h"
#include "foundation/error.h"
#include <QRegularExpression>

ServerEngine EngineOfDbms(const QString& dbmsName) {
    // Asked at every statement run (whether DDL commits): a view, no copy.
    const QStringView name = QStringView(dbmsName).trimmed();
    if (name.isEmpty() || name.startsWith(QLatin1String("Oracle"), Qt::CaseInsensitive)) return ServerEngine::Oracle;
    if (name.startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive)) return ServerEngine::Sqlite;
    if (name.startsWith(QLatin1String("PostgreSQL"), Qt::CaseInsensitive)) return ServerEngine::Postgres;
    if (name.startsWith(QLatin1String("MariaDB"), Qt::CaseInsensitive) || name.startsWith(QLatin1String("MySQL"), Qt::CaseInsensitive))
        return ServerEngine::MariaDb;
    return ServerEngine::Other;
}

QString EngineName(ServerEngine engine) {
    switch (engine) {
    case ServerEngine::Oracle: return QStringLiteral("Oracle");
    case ServerEngine::Sqlite: return QStringLiteral("SQLite");
    case ServerEngine::Postgres: return QStringLiteral("PostgreSQL");
    case ServerEngine::MariaDb: return QStringLiteral("MariaDB");
    case ServerEngine::Other: break;
    }
    return QStringLiteral("this server");
}

bool EngineDdlCommits(ServerEngine engine) { return engine == ServerEngine::Oracle || engine == ServerEngine::MariaDb; }

namespace db {

bool Dialect::has(Capability) const { return false; }

QString Dialect::notAvailableText(const QString& what) const {
    return what + QStringLiteral(" is not available on ") + engineName() + QLatin1Char('.');
}

void Dialect::notAvailable(const QString& what) const {
    throw RaisedError(int(Error::Generic), QStringLiteral("Kelvora"), notAvailableText(what));
}

void Dialect::require(Capability capability, const QString& what) const {
    if (!has(capability)) notAvailable(what);
}

QString Dialect::refusal(Capability capability, const QString& what) const {
    return has(capability) ? QString() : notAvailableText(what);
}

QString Dialect::quoteIdentifier(const QString& name) const {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(name).hasMatch()) return name;
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString Dialect::qualified(const QString& owner, const QString& name) const {
    return owner.isEmpty() ? quoteIdentifier(name) : quoteIdentifier(owner) + QLatin1Char('.') + quoteIdentifier(name);
}

QString Dialect::storedName(const QString& typed) const {
    const QString name = typed.trimmed();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return foldName(name);
}

QString Dialect::firstRowsClause() const { return QStringLiteral("LIMIT 50"); }

QString Dialect::firstRowsStatement(const QString& owner, const QString& table) const {
    return QStringLiteral("Select * from\r\n") + qualified(owner, table) + QStringLiteral("\r\n") + firstRowsClause();
}

namespace {

// Oracle's dictionary texts, names as the dictionary stores them (the windows put them in
// unchanged), rownum for the first rows.
class OracleDialect final : public Dialect {
public:
    OracleDialect() : Dialect(ServerEngine::Oracle) {}
    bool oracleDictionary() const override { return true; }
    bool has(Capability) const override { return true; }
    QString quoteIdentifier(const QString& name) const override { return name; }
    bool caseInsensitiveNames() const override { return true; }
    QString foldName(const QString& typed) const override { return typed.toUpper(); }
    QString firstRowsClause() const override { return QStringLiteral("Where rownum<50"); }
};

// Engines with a catalogue of their own: every look-up goes through it, and it says what the
// engine lacks.
class CatalogDialect final : public Dialect {
public:
    CatalogDialect(ServerEngine engine, std::unique_ptr<Catalog> catalog)
        : Dialect(engine), catalog_(std::move(catalog)) {}
    const Catalog* catalog() const override { return catalog_.get(); }
    bool has(Capability capability) const override {
        switch (capability) {
        case Capability::Dictionary: return true;
        // The catalogue compiles views and stored code, keeping the old object on failure.
        case Capability::Compile: return true;
        // SQLite: what a data server answers for it; a file of its own has none (its catalogue says so).
        case Capability::Sessions: return true;
        case Capability::ExplainPlan: return true;
        // A file has no sessions to end.
        case Capability::KillSession: return engine() != ServerEngine::Sqlite;
        case Capability::CreateOrReplace: return engine() != ServerEngine::Sqlite;
        case Capability::Comments: return engine() == ServerEngine::Postgres;
        case Capability::PlSql:
        case Capability::Recompile:
        case Capability::Synonyms: break;
        }
        return false;
    }
    bool fileDatabase() const override { return engine() == ServerEngine::Sqlite; }
    bool caseInsensitiveNames() const override { return engine() != ServerEngine::Postgres; }
    bool translatesOracleFunctions() const override { return engine() == ServerEngine::Sqlite; }
    // SQLite keeps one schema per file: its "main" is no owner the windows show.
    bool owners() const override { return engine() != ServerEngine::Sqlite; }
    QString quoteIdentifier(const QString& name) const override { return catalog_->quoteIdentifier(name); }
    QString foldName(const QString& typed) const override { return catalog_->foldName(typed); }

private:
    std::unique_ptr<Catalog> catalog_;
};

// Any other ODBC source: tables read from result fields, names quoted with the driver's quote.
class GenericDialect final : public Dialect {
public:
    explicit GenericDialect(QString quote) : Dialect(ServerEngine::Other), quote_(std::move(quote)) {
        if (quote_.trimmed().isEmpty()) quote_ = QStringLiteral("\"");
    }
    bool owners() const override { return false; }
    QString quoteIdentifier(const QString& name) const override {
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (plain.match(name).hasMatch()) return name;
        return quote_ + QString(name).replace(quote_, quote_ + quote_) + quote_;
    }

private:
    QString quote_;
};

}  // namespace

std::shared_ptr<const Dialect> MakeDialect(ServerEngine engine, const QString& identifierQuote) {
    switch (engine) {
    case ServerEngine::Oracle: return std::make_shared<OracleDialect>();
    case ServerEngine::Sqlite: return std::make_shared<CatalogDialect>(engine, MakeSqliteCatalog());
    case ServerEngine::Postgres: return std::make_shared<CatalogDialect>(engine, MakePostgresCatalog());
    case ServerEngine::MariaDb: return std::make_shared<CatalogDialect>(engine, MakeMariaCatalog());
    case ServerEngine::Other: break;
    }
    return std::make_shared<GenericDialect>(identifierQuote);
}

}  // namespace db
