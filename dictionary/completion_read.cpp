// Completion's dictionary reads: Oracle's views where its dictionary answers, the engine's own
// catalogue elsewhere. Every read is one query however many objects the server holds.
#include "db/catalog.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/query.h"
#include "db/recordset.h"
#include "dictionary/completion_cache.h"
#include "dictionary/object_identity.h"
#include <map>

namespace {

// The texts are bound to the query's ? placeholders in order. Callers use the result without a
// null check, relying on RaiseConnectionError when no recordset opens.
std::unique_ptr<db::Recordset> Query(db::Connection& c, const QString& sql, const QStringList& texts = {}) {
    std::unique_ptr<db::Recordset> rs = c.openRecordset(sql, db::CatalogQueryOptions(texts));
    if (!rs) RaiseConnectionError(c);
    return rs;
}

// SQL NULL reads as an empty string, so a missing owner or synonym target is empty.
QString Text(const db::Recordset& rs, qint64 row, int field) {
    const QVariant v = rs.valueAt(row, field);
    return v.isNull() ? QString() : v.toString();
}

bool IsRoutine(const QString& type) {
    return type == QLatin1String("PACKAGE") || type == QLatin1String("PROCEDURE") || type == QLatin1String("FUNCTION");
}

// Oracle's views of the chosen prefix. The USER_ views have no owner column: the connected user
// owns what they list.
struct OracleViews {
    QString prefix;
    // Compared without case, so "user" and "USER" both select the views without an owner column.
    bool userViews() const { return prefix.compare(QLatin1String("USER"), Qt::CaseInsensitive) == 0; }
    QString view(const char* name) const { return prefix + u'_' + QLatin1String(name); }
    // On the USER_ views the first selected column is Oracle's USER function, the connected user's
    // name, so every query has an owner in the same field whichever views are read.
    QString owner() const { return userViews() ? QStringLiteral("user") : QStringLiteral("owner"); }
    // "owner = ?" with the owner as its text, or nothing on the USER_ views.
    void ownerIs(QStringList& conditions, QStringList& texts, const QString& ownerName) const {
        if (userViews()) return;
        conditions << QStringLiteral("owner = ?");
        texts << ownerName;
    }
};

// No conditions give no where clause; two give " where owner = ? and table_name = ?".
QString Where(const QStringList& conditions) {
    return conditions.isEmpty() ? QString() : QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
}

// The declared type as Oracle's DDL writes it: VARCHAR2(40), VARCHAR2(10 CHAR), NUMBER(12,2).
QString OracleColumnType(const QString& type, const QVariant& length, const QVariant& precision, const QVariant& scale,
                         const QVariant& charLength, const QString& charUsed) {
    // NUMBER without precision is INTEGER when its scale is 0, else plain NUMBER; precision 12
    // with scale 2 gives NUMBER(12,2), with scale 0 or none NUMBER(12).
    if (type == QLatin1String("NUMBER")) {
        if (precision.isNull()) return scale.isValid() && !scale.isNull() && scale.toInt() == 0 ? QStringLiteral("INTEGER") : type;
        return type + u'(' + precision.toString() + (scale.isNull() || scale.toInt() == 0 ? QString() : u',' + scale.toString()) + u')';
    }
    if (type == QLatin1String("FLOAT") && !precision.isNull()) return type + u'(' + precision.toString() + u')';
    if (type == QLatin1String("VARCHAR2") || type == QLatin1String("CHAR") || type == QLatin1String("NVARCHAR2") ||
        type == QLatin1String("NCHAR")) {
        // VARCHAR2 with char_used C and char_length 10 gives VARCHAR2(10 CHAR); with B and
        // data_length 40, VARCHAR2(40). The N types are always sized by char_length and never get
        // " CHAR".
        const bool chars = charUsed == QLatin1String("C") && !type.startsWith(u'N');
        const QVariant size = chars || type.startsWith(u'N') ? charLength : length;
        return type + u'(' + size.toString() + (chars ? QStringLiteral(" CHAR") : QString()) + u')';
    }
    if (type == QLatin1String("RAW")) return type + u'(' + length.toString() + u')';
    return type;
}

// The select list's order is the field order OracleColumnsOf reads: 0 table, 1 column, 2 type, 3
// to 7 the size fields.
const QString kOracleColumns = QStringLiteral(
    "select table_name, column_name, data_type, data_length, data_precision, data_scale, char_length, char_used from ");

// Columns of the rows of a column query (table, column, type...), by table.
std::map<QString, std::vector<DictColumn>> OracleColumnsOf(const db::Recordset& rs) {
    // A std::map groups by table name; within a table the rows keep the query's order, so ordering
    // by column_id gives the columns in table order.
    std::map<QString, std::vector<DictColumn>> byTable;
    for (qint64 r = 0; r < rs.recordCount(); ++r)
        byTable[Text(rs, r, 0)].push_back(DictColumn{
            Text(rs, r, 1), OracleColumnType(Text(rs, r, 2), rs.valueAt(r, 3), rs.valueAt(r, 4), rs.valueAt(r, 5),
                                             rs.valueAt(r, 6), Text(rs, r, 7))});
    return byTable;
}

void ReadOracle(db::Connection& c, const OracleViews& views, CompletionDictionary& d) {
    {
        const auto rs = Query(c, QStringLiteral("select user from dual"));
        if (rs->recordCount() > 0) d.currentOwner = Text(*rs, 0, 0);
    }
    // Synonym targets are read first, keyed by (owner, synonym), so the object query can attach
    // them in one pass rather than one query per synonym.
    std::map<std::pair<QString, QString>, std::pair<QString, QString>> targets;
    {
        const auto rs = Query(c, QStringLiteral("select ") + views.owner() +
                                     QStringLiteral(", synonym_name, table_owner, table_name from ") + views.view("synonyms"));
        for (qint64 r = 0; r < rs->recordCount(); ++r)
            targets[{Text(*rs, r, 0), Text(*rs, r, 1)}] = {Text(*rs, r, 2), Text(*rs, r, 3)};
    }
    {
        const auto rs = Query(c, QStringLiteral("select ") + views.owner() + QStringLiteral(", object_name, object_type from ") +
                                     views.view("objects") +
                                     QStringLiteral(" where object_type in ('TABLE','VIEW','SYNONYM','PACKAGE','PROCEDURE',"
                                                    "'FUNCTION','SEQUENCE','TYPE')"));
        for (qint64 r = 0; r < rs->recordCount(); ++r) {
            DictObject o{Text(*rs, r, 0), Text(*rs, r, 1), Text(*rs, r, 2), {}, {}};
            // A synonym missing from the synonyms view keeps an empty target.
            if (o.type == QLatin1String("SYNONYM"))
                if (auto t = targets.find({o.owner, o.name}); t != targets.end()) {
                    o.targetOwner = t->second.first;
                    o.targetName = t->second.second;
                }
            d.addObject(std::move(o));
        }
    }
    // Only the current owner's columns are read here, every table in one query; other objects'
    // columns come one at a time through ReadCompletionObject.
    QStringList conditions, texts;
    views.ownerIs(conditions, texts, d.currentOwner);
    const auto rs = Query(c, kOracleColumns + views.view("tab_columns") + Where(conditions) +
                                 QStringLiteral(" order by table_name, column_id"),
                          texts);
    // The owner filter, or the USER_ views themselves, makes each row the current owner's, so all
    // are stored under currentOwner.
    for (auto& [table, columns] : OracleColumnsOf(*rs)) d.setColumns(d.currentOwner, table, std::move(columns));
}

std::vector<DictColumn> ReadOracleColumns(db::Connection& c, const OracleViews& views, const QString& owner, const QString& table) {
    QStringList conditions, texts;
    views.ownerIs(conditions, texts, owner);
    conditions << QStringLiteral("table_name = ?");
    texts << table;
    const auto rs = Query(c, kOracleColumns + views.view("tab_columns") + Where(conditions) + QStringLiteral(" order by column_id"),
                          texts);
    auto byTable = OracleColumnsOf(*rs);
    // The query names one table, so there is at most one group; no rows give an empty list, which
    // is still stored as loaded.
    return byTable.empty() ? std::vector<DictColumn>{} : std::move(byTable.begin()->second);
}

// A package's procedures and functions, or a stored routine alone, with their parameters.
std::vector<DictMember> ReadOracleMembers(db::Connection& c, const OracleViews& views, const QString& owner,
                                          const QString& name, bool package) {
    QStringList conditions, texts;
    views.ownerIs(conditions, texts, owner);
    // A standalone routine needs package_name null, or a package procedure of the same name would
    // join it. data_level 0 keeps the top-level arguments.
    conditions << (package ? QStringLiteral("package_name = ?") : QStringLiteral("package_name is null and object_name = ?"))
               << QStringLiteral("data_level = 0");
    texts << name;
    const auto rs = Query(c, QStringLiteral("select object_name, overload, position, argument_name, data_type, in_out from ") +
                                 views.view("arguments") + Where(conditions) +
                                 QStringLiteral(" order by object_name, overload, sequence"),
                          texts);
    std::vector<DictMember> members;
    QStringList parameters;
    QString current;
    // Writes the collected parameters onto the last member and clears the list; before any member
    // it only clears.
    const auto close = [&] {
        if (!members.empty()) members.back().parameters = u'(' + parameters.join(QStringLiteral(", ")) + u')';
        parameters.clear();
    };
    for (qint64 r = 0; r < rs->recordCount(); ++r) {
        // Each overload of a name is its own member; the separator keeps name and overload apart
        // in the key.
        const QString key = Text(*rs, r, 0) + u'\x1f' + Text(*rs, r, 1);
        if (members.empty() || key != current) {
            close();
            current = key;
            members.push_back(DictMember{Text(*rs, r, 0), QStringLiteral("PROCEDURE"), {}, {}});
        }
        const QString argument = Text(*rs, r, 3);
        // Position 0 without a name is a function's return. Example: rows (GET_NAME, 0, no name,
        // VARCHAR2) and (GET_NAME, 1, P_ID, NUMBER, IN) give FUNCTION GET_NAME (P_ID NUMBER)
        // returning VARCHAR2.
        if (rs->valueAt(r, 2).toInt() == 0 && argument.isEmpty()) {
            members.back().kind = QStringLiteral("FUNCTION");
            members.back().returns = Text(*rs, r, 4);
        } else if (!argument.isEmpty()) {  // a routine without parameters has one row without a name
            const QString mode = Text(*rs, r, 5);
            // IN is left out; other modes come before the type, as in "P_OUT OUT NUMBER".
            parameters << argument + u' ' + (mode.isEmpty() || mode == QLatin1String("IN") ? QString() : mode + u' ') + Text(*rs, r, 4);
        }
    }
    // The last member's parameters are written only here.
    close();
    return members;
}

void ReadCatalog(db::Connection& c, const db::Catalog& catalog, CompletionDictionary& d) {
    // Same shape as the Oracle read: current owner, every owner's objects, then only the current
    // owner's columns grouped by table; these objects carry no synonym target.
    d.currentOwner = catalog.currentOwner(c);
    for (db::CatalogObject& o : catalog.completionObjects(c))
        d.addObject(DictObject{std::move(o.owner), std::move(o.name), std::move(o.type), {}, {}});
    std::map<QString, std::vector<DictColumn>> byTable;
    for (db::CatalogTableColumn& column : catalog.ownerColumns(c, d.currentOwner))
        byTable[column.table].push_back(DictColumn{std::move(column.name), std::move(column.type)});
    for (auto& [table, columns] : byTable) d.setColumns(d.currentOwner, table, std::move(columns));
}

std::vector<DictMember> MembersOf(std::vector<db::CatalogRoutine> routines) {
    std::vector<DictMember> members;
    for (db::CatalogRoutine& r : routines)
        members.push_back(DictMember{std::move(r.name), std::move(r.kind), std::move(r.parameters), std::move(r.returns)});
    return members;
}

}  // namespace

std::shared_ptr<CompletionDictionary> ReadCompletionDictionary(db::Connection& c, const db::Dialect& dialect,
                                                               const QString& dictionaryPrefix) {
    auto d = std::make_shared<CompletionDictionary>();
    // The Oracle dictionary is chosen over the engine catalogue when the dialect offers both.
    if (dialect.oracleDictionary())
        ReadOracle(c, OracleViews{dictionaryPrefix.isEmpty() ? DictionaryPrefix() : dictionaryPrefix}, *d);
    else if (const db::Catalog* catalog = dialect.catalog())
        ReadCatalog(c, *catalog, *d);
    // A generic ODBC source has no catalogue to read: completion keeps to keywords there.
    d->finish();
    return d;
}

std::shared_ptr<CompletionDictionary> ReadCompletionObject(db::Connection& c, const db::Dialect& dialect,
                                                           const CompletionDictionary& from, const QString& owner,
                                                           const QString& name, const QString& dictionaryPrefix) {
    // Works on a copy, so the snapshot others hold is not changed; the copy keeps the columns and
    // members loaded before.
    auto d = std::make_shared<CompletionDictionary>(from);
    // What the name means: the object found, a synonym's target, or the name as the engine stores it.
    QString objectOwner = owner.isEmpty() ? from.currentOwner : dialect.storedName(owner);
    QString objectName = dialect.storedName(name);
    QString type;
    const DictObject* found = from.find(owner, name);
    if (found) {
        objectOwner = found->owner;
        objectName = found->name;
        type = found->type;
        // A synonym is followed once; its target's type picks members or columns, and an unknown
        // target leaves type empty, so columns are read.
        if (type == QLatin1String("SYNONYM") && !found->targetName.isEmpty()) {
            const DictObject* target = from.find(found->targetOwner, found->targetName);
            objectOwner = found->targetOwner;
            objectName = found->targetName;
            type = target ? target->type : QString();
        }
    }
    // Example: PUBLIC.EMP, a synonym for HR.EMPLOYEES, stores the columns under HR.EMPLOYEES and
    // again under PUBLIC.EMP, so columnsOf() finds them by either name.
    const auto store = [&](auto&& set) {
        set(objectOwner, objectName);
        // A synonym's name finds the same columns or members.
        if (found && (found->owner != objectOwner || found->name != objectName)) set(found->owner, found->name);
    };
    // A dialect with neither reader stores nothing, and the copy comes back with the same
    // contents.
    if (dialect.oracleDictionary()) {
        const OracleViews views{dictionaryPrefix.isEmpty() ? DictionaryPrefix() : dictionaryPrefix};
        // PACKAGE reads the package's members, PROCEDURE and FUNCTION the standalone routine; any
        // other type, or none, reads columns.
        if (IsRoutine(type)) {
            const auto members = ReadOracleMembers(c, views, objectOwner, objectName, type == QLatin1String("PACKAGE"));
            store([&](const QString& o, const QString& n) { d->setMembers(o, n, members); });
        } else {
            const auto columns = ReadOracleColumns(c, views, objectOwner, objectName);
            store([&](const QString& o, const QString& n) { d->setColumns(o, n, columns); });
        }
    } else if (const db::Catalog* catalog = dialect.catalog()) {
        if (IsRoutine(type)) {
            const auto members = MembersOf(catalog->routines(c, objectOwner, objectName));
            store([&](const QString& o, const QString& n) { d->setMembers(o, n, members); });
        } else {
            std::vector<DictColumn> columns;
            for (db::CatalogTableColumn& column : catalog->ownerColumns(c, objectOwner, objectName))
                columns.push_back(DictColumn{std::move(column.name), std::move(column.type)});
            store([&](const QString& o, const QString& n) { d->setColumns(o, n, columns); });
        }
    }
    // The copy's indexes are rebuilt like any built dictionary's; the stable sort keeps the copied
    // order.
    d->finish();
    return d;
}
