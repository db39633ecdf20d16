#pragma once
// A catalogue's facts as text, so that two tables, or two engines' answers, compare field by field.
#include "db/catalog.h"
#include <QStringList>

namespace db {

// Everything the catalogue says of a table, one fact a line. The table's own owner is left out
// of foreign keys, so that a copy made in another schema or database reads the same; comments
// show only where there is one (the engines without comments keep short lines).
inline QStringList Describe(const CatalogTable& t) {
    const auto comment = [](const QString& text) { return text.isEmpty() ? QString() : QStringLiteral(" comment=") + text; };
    const auto table = [&](const QString& owner, const QString& name) {
        return owner.isEmpty() || owner == t.owner ? name : owner + u'.' + name;
    };
    QStringList lines{QStringLiteral("%1 %2 options=%3 pk=%4").arg(t.type, t.name, t.options.join(u','), t.primaryKeyName) +
                      comment(t.comment)};
    for (const auto& c : t.columns)
        lines << QStringLiteral("column %1 type=%2 notnull=%3 default=%4 key=%5 generated=%6 stored=%7 autoinc=%8 collate=%9")
                         .arg(c.name, c.type)
                         .arg(c.notNull)
                         .arg(c.defaultText)
                         .arg(c.keyPosition)
                         .arg(c.generated)
                         .arg(c.generatedStored)
                         .arg(c.autoIncrement)
                         .arg(c.collation) +
                     comment(c.comment);
    for (const auto& k : t.foreignKeys)
        lines << QStringLiteral("fk %1 (%2) -> %3(%4) delete=%5 update=%6")
                     .arg(k.name, k.columns.join(u','), table(k.refOwner, k.refTable), k.refColumns.join(u','), k.onDelete,
                          k.onUpdate);
    for (const auto& u : t.uniqueKeys) lines << QStringLiteral("unique (%1)").arg(u.join(u','));
    for (const auto& c : t.checks) lines << QStringLiteral("check %1: %2").arg(c.name, c.expression);
    for (const auto& i : t.indexes)
        lines << QStringLiteral("index %1 unique=%2 pk=%3 constraint=%4 (%5) where=%6 ddl=%7")
                     .arg(i.name)
                     .arg(i.unique)
                     .arg(i.primaryKey)
                     .arg(i.fromConstraint)
                     .arg(i.columns.join(u','), i.where, i.ddl);
    for (const auto& tr : t.triggers) lines << QStringLiteral("trigger %1: %2").arg(tr.name, tr.ddl);
    return lines;
}

}  // namespace db
