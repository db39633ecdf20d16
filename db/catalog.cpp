/*
 * Gives every database engine a default catalog: identifier qualification, a first-rows query and
 * read-only query options. Each engine-specific lookup either raises a not-available error naming
 * the engine or returns an empty result, so an engine overrides only what it supports.
 */
#include "db/catalog.h"
#include "db/connection.h"
#include "foundation/error.h"

namespace db {

// An empty owner gives the quoted name alone; owner "S" and name "T" give quoteIdentifier("S") +
// "." + quoteIdentifier("T").
QString Catalog::qualified(const QString& owner, const QString& name) const {
    return owner.isEmpty() ? quoteIdentifier(name) : quoteIdentifier(owner) + QLatin1Char('.') + quoteIdentifier(name);
}

// For owner S, table T and 10 rows this yields select * from the qualified name followed by LIMIT
// 10.
QString Catalog::firstRowsStatement(const QString& owner, const QString& table, int rows) const {
    return QStringLiteral("select * from ") + qualified(owner, table) + QStringLiteral(" LIMIT ") + QString::number(rows);
}

// Catalog queries are read-only and bind one parameter per text, in the order given.
RecordsetOptions CatalogQueryOptions(const QStringList& texts) {
    RecordsetOptions options;
    options.lockType = LockType::ReadOnly;
    for (const QString& text : texts) {
        Parameter p;
        p.value = text;
        options.parameters.push_back(p);
    }
    return options;
}

// Every failing default goes through here, so the message reads like "Table DDL is not available
// on " plus engineName() and a full stop.
void Catalog::notAvailable(const QString& what) const {
    throw RaisedError(int(Error::Generic), QStringLiteral("Kelvora"),
                      what + QStringLiteral(" is not available on ") + engineName() + QLatin1Char('.'));
}

std::vector<CatalogObject> Catalog::objects(Connection&, const QString&, const QString&, const QString&) const {
    notAvailable(QStringLiteral("Object list"));
}
std::optional<CatalogTable> Catalog::table(Connection&, const QString&, const QString&) const {
    notAvailable(QStringLiteral("Table description"));
}
QString Catalog::tableDdl(Connection&, const QString&, const QString&) const { notAvailable(QStringLiteral("Table DDL")); }
std::optional<QString> Catalog::source(Connection&, const QString&, const QString&, const QString&) const {
    notAvailable(QStringLiteral("Source text"));
}
std::vector<CatalogObject> Catalog::usedBy(Connection&, const QString&, const QString&) const {
    notAvailable(QStringLiteral("Referenced by"));
}
std::vector<CatalogObject> Catalog::uses(Connection&, const QString&, const QString&) const {
    notAvailable(QStringLiteral("References"));
}
// Unlike the rest, currentOwner, routines, sessionsText and locksText default to an empty result
// instead of raising.
QString Catalog::currentOwner(Connection&) const { return {}; }
std::vector<CatalogObject> Catalog::completionObjects(Connection&) const { notAvailable(QStringLiteral("Completion")); }
std::vector<CatalogTableColumn> Catalog::ownerColumns(Connection&, const QString&, const QString&) const {
    notAvailable(QStringLiteral("Completion"));
}
std::vector<CatalogRoutine> Catalog::routines(Connection&, const QString&, const QString&) const { return {}; }
std::vector<CatalogSession> Catalog::sessions(Connection&) const { notAvailable(QStringLiteral("Sessions")); }
std::vector<CatalogLock> Catalog::locks(Connection&) const { notAvailable(QStringLiteral("Locks")); }
void Catalog::killSession(Connection&, const QString&) const { notAvailable(QStringLiteral("Kill Session")); }
QString Catalog::sessionsText() const { return {}; }
QString Catalog::locksText(Connection&) const { return {}; }
// Explain Plan is refused both when building the statement and when reading plan lines.
QString Catalog::explainStatement(const QString&) const { notAvailable(QStringLiteral("Explain Plan")); }
QStringList Catalog::planLines(Connection&, const QString&) const { notAvailable(QStringLiteral("Explain Plan")); }
std::vector<CompileError> Catalog::compile(Connection&, const QString&, const QString&, const QString&, const QString&) const {
    notAvailable(QStringLiteral("Compile"));
}

}  // namespace db
