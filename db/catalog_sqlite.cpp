#include "db/catalog.h"

namespace db {
namespace {

class SqliteCatalog : public Catalog {
public:
    QString engineName() const override { return QStringLiteral("SQLite"); }
    QString quoteIdentifier(const QString& name) const override { return name; }
    QString foldName(const QString& typed) const override { return typed; }
};

}  // namespace

std::unique_ptr<Catalog> MakeSqliteCatalog() { return std::make_unique<SqliteCatalog>(); }

}  // namespace db
