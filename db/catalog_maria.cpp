#include "db/catalog.h"

namespace db {
namespace {

class MariaCatalog : public Catalog {
public:
    QString engineName() const override { return QStringLiteral("MariaDB"); }
    QString quoteIdentifier(const QString& name) const override { return name; }
    QString foldName(const QString& typed) const override { return typed; }
};

}  // namespace

std::unique_ptr<Catalog> MakeMariaCatalog() { return std::make_unique<MariaCatalog>(); }

}  // namespace db
