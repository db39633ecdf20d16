#include "db/catalog.h"

namespace db {
namespace {

class PostgresCatalog : public Catalog {
public:
    QString engineName() const override { return QStringLiteral("PostgreSQL"); }
    QString quoteIdentifier(const QString& name) const override { return name; }
    QString foldName(const QString& typed) const override { return typed; }
};

}  // namespace

std::unique_ptr<Catalog> MakePostgresCatalog() { return std::make_unique<PostgresCatalog>(); }

}  // namespace db
