#include "db/catalog.h"
#include "db/catalog_maria_words.h"
#include <QRegularExpression>

namespace db {
namespace {

class MariaCatalog : public Catalog {
public:
    QString engineName() const override { return QStringLiteral("MariaDB"); }

    QString quoteIdentifier(const QString& name) const override {
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (plain.match(name).hasMatch() && !IsMariaReservedWord(name)) return name;
        return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
    }

    // Unquoted names keep their case: table names are case-sensitive on Linux.
    QString foldName(const QString& typed) const override { return typed; }
};

}  // namespace

std::unique_ptr<Catalog> MakeMariaCatalog() { return std::make_unique<MariaCatalog>(); }

}  // namespace db
