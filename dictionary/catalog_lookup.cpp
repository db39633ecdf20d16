/*
 * Reaches the current engine's catalogue and turns its object lists into the rows the object
 * windows show. CurrentCatalog pairs the dialect's catalogue with a connection to read through.
 * CatalogObjects gathers objects over several types and name patterns and orders them.
 * CatalogObjectRows then lays them out as a recordset, and WithCrLf sets the line ends of
 * multi-line text.
 */
#include "dictionary/catalog_lookup.h"
#include "db/current_connection.h"
#include "db/field_types.h"
#include "db/recordset.h"
#include "db/remote_reader.h"
#include "foundation/text_helpers.h"
#include <algorithm>
#include <tuple>

CatalogAccess CurrentCatalog(const QString& what) {
    const db::Dialect& dialect = CurrentDialect();
    const db::Catalog* catalog = dialect.catalog();
    ConnectionRecord& cc = CurrentConnection();
    db::Connection* connection = cc.connection.get();
    // A remote data server has no connection here: the catalogue's queries go to it as the SQL
    // window's do.
    if (!connection && cc.remote) {
        // The reader is made once and kept on the connection record, so later look-ups reuse it;
        // each of its queries goes through RemoteBatch.
        if (!cc.remoteReader) cc.remoteReader = std::make_unique<db::RemoteReader>([](const QString& sql) { return RemoteBatch(sql); });
        connection = cc.remoteReader.get();
    }
    // notAvailable raises the not-available error, so the return below is reached only with both
    // pointers set.
    if (!catalog || !connection) dialect.notAvailable(what);
    return {*catalog, *connection};
}

QString CatalogOwner(const QString& owner) { return CurrentDialect().owners() ? owner : QString(); }

RecordsetRef CatalogObjectRows(const std::vector<db::CatalogObject>& objects) {
    auto rows = std::make_shared<db::Recordset>();
    // The first eight columns are text of 255 characters; ObjID and the two times follow with
    // their own types, eleven columns in all.
    for (const char* name : {"Selected", "object_name", "object_type", "owner", "status", "Enabled", "Comments", "TriggerType"})
        rows->appendField(QString::fromLatin1(name), db::Type::VarChar, 255);
    rows->appendField(QStringLiteral("ObjID"), db::Type::Integer);
    rows->appendField(QStringLiteral("Last_DDL_Time"), db::Type::DBTimeStamp);
    rows->appendField(QStringLiteral("Created"), db::Type::DBTimeStamp);
    // An unset time becomes a null cell rather than an invalid date.
    const auto dateOrNull = [](const QDateTime& at) { return at.isValid() ? QVariant(at) : QVariant(); };
    for (const db::CatalogObject& object : objects) {
        rows->addNew();
        // Seven columns are filled; Enabled, Comments, TriggerType and ObjID are left as addNew
        // leaves them.
        rows->setValue(QStringLiteral("Selected"), QStringLiteral(" "));
        rows->setValue(QStringLiteral("object_name"), object.name);
        rows->setValue(QStringLiteral("object_type"), object.type);
        rows->setValue(QStringLiteral("owner"), object.owner.isEmpty() ? QVariant() : QVariant(object.owner));
        // An object whose status the catalogue leaves empty shows as VALID.
        rows->setValue(QStringLiteral("status"), object.status.isEmpty() ? QStringLiteral("VALID") : object.status);
        rows->setValue(QStringLiteral("Last_DDL_Time"), dateOrNull(object.lastChanged));
        rows->setValue(QStringLiteral("Created"), dateOrNull(object.created));
        rows->update();
    }
    rows->acceptChanges();
    rows->moveFirst();
    return rows;
}

std::vector<db::CatalogObject> CatalogObjects(const CatalogAccess& access, const QStringList& types, const QString& owner,
                                              const QString& patterns) {
    QStringList names;
    // Patterns are split on ';' and trimmed, and blank pieces are dropped: " A%; ;B% " gives A%
    // and B%.
    for (const QString& piece : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!piece.trimmed().isEmpty()) names << piece.trimmed();
    // One empty name stands for all names, as an empty type list becomes one empty type standing
    // for any type.
    if (names.isEmpty()) names << QString();
    const QStringList asked = types.isEmpty() ? QStringList{QString()} : types;
    std::vector<db::CatalogObject> found;
    for (const QString& type : asked)
        for (const QString& name : names)
            for (db::CatalogObject& object : access.catalog.objects(access.connection, type.toUpper(), owner, name)) {
                const bool seen = std::any_of(found.begin(), found.end(), [&](const db::CatalogObject& o) {
                    return o.type == object.type && o.owner == object.owner && o.name == object.name;
                });
                if (!seen) found.push_back(std::move(object));
            }
    // A stable sort by type, then name, so same-named objects of different owners keep the order
    // they were found in.
    std::stable_sort(found.begin(), found.end(), [](const db::CatalogObject& a, const db::CatalogObject& b) {
        return std::tie(a.type, a.name) < std::tie(b.type, b.name);
    });
    return found;
}

QString WithCrLf(const QString& text) {
    QString out = text;
    // Existing CR LF pairs are first reduced to LF so they do not become CR CR LF.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), kCrLf);
    return out;
}
