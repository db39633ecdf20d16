/*
 * Finds database objects by name and lists or opens them. Each entry point checks that the current
 * dialect offers a dictionary. Oracle dictionaries are then queried with SQL built from
 * DictionaryPrefix() views or sys.obj$, and other dialects go through the generic catalog. Results
 * go into an ObjectListView through ShowQueryInList or ShowCatalogRowsInList. ShowObjectsFound
 * then decides whether to report nothing, open the one object found through OpenObject, or show
 * the list. Public synonyms are followed when finding an object by name, and a referencing synonym
 * widens the "Referenced by" list.
 */
#include "dictionary/object_search.h"
#include "db/current_connection.h"
#include "dictionary/catalog_lookup.h"
#include "db/sql_one.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/features.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"

namespace {

// Only this many rows become OraObjInfo up front in FindObjectNamed; a pick beyond them is built
// from its row when needed.
constexpr int kIdentitiesRead = 40;

// Every caller puts the result between single quotes inside a statement.
QString Quoted(const QString& value) { return DoubleSingleQuotes(value); }

// A null field becomes an empty string.
QString AsText(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

// The first row whose object type is SYNONYM: its object name.
QString FirstSynonym(TolmaQuery& rows) {
    const RecordsetRef& rs = rows.rst;
    // An absent recordset or a missing object_type or object_name column yields an empty name,
    // which callers read as "no synonym".
    if (!rs) return {};
    const int type = rs->fieldIndex(QStringLiteral("object_type"));
    const int name = rs->fieldIndex(QStringLiteral("object_name"));
    if (type < 0 || name < 0) return {};
    for (qint64 r = 0; r < rs->recordCount(); ++r)
        if (SameText(AsText(rs->valueAt(r, type)), "SYNONYM")) return AsText(rs->valueAt(r, name));
    return {};
}

const QString kReferencesSelect =
    QStringLiteral("Select null as ObjID, Name as object_name, type as object_type , owner, 'N/A' as status ");

// Its select list has the same columns, in the same order, as ReferencedBy's first query, so the
// two can be joined with UNION.
void AppendReferencesQuery(QString& statement, const QString& condition) {
    SqlAppend(statement, kReferencesSelect);
    SqlAppend(statement, QStringLiteral("from ") + DictionaryPrefix() + QStringLiteral("_dependencies"));
    SqlAppend(statement, condition);
}

// The type codes as a list of numbers; anything else is dropped so the text can go into
// the statement unquoted.
QStringList TypeCodes(const QString& types) {
    // Example: "2, 4,x,,09" gives ["2", "4", "9"]. Empty items are skipped, non-numbers dropped
    // and numbers rewritten by QString::number.
    QStringList codes;
    for (const QString& item : types.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool number = false;
        const int code = item.trimmed().toInt(&number);
        if (number) codes << QString::number(code);
    }
    return codes;
}

// A row of the sys.obj$ look-up.
OraObjInfo IdentityOfRow(const db::Recordset& rs, qint64 row) {
    OraObjInfo info;
    // Column positions follow FindObjectNamed's sys.obj$ select: obj#, name, owner#, type, status
    // and the user name. A column past fieldCount reads as a null QVariant, so it comes out as 0
    // or empty.
    const auto value = [&](int column) { return column < rs.fieldCount() ? rs.valueAt(row, column) : QVariant(); };
    info.ID = value(0).toInt();
    info.Nom = AsText(value(1));
    info.OwnerID = value(2).toInt();
    info.owner = AsText(value(5));
    info.TipoID = qint16(value(3).toInt());
    // Tipo is derived from the code, so a code missing from ObjectTypeCodes leaves it empty.
    info.Tipo = ObjectTypeName(info.TipoID);
    info.Status = qint16(value(4).toInt());
    return info;
}

// Runs statement into a recordset; nothing when it could not run (no box).
std::optional<RecordsetRef> QuietQuery(const QString& statement) {
    // A null recordset, a RaisedError and any std::exception all come back as the same nullopt, so
    // callers cannot tell them apart.
    try {
        RecordsetRef rows = GetRecordset(statement, false);
        if (!rows) return std::nullopt;
        return rows;
    } catch (const RaisedError&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Only name, type and owner are known from a catalog row; ID, OwnerID, TipoID and Status stay 0.
OraObjInfo IdentityOfObject(const db::CatalogObject& object) {
    OraObjInfo info;
    info.Nom = object.name;
    info.Tipo = object.type;
    info.owner = object.owner;
    return info;
}

}  // namespace

void ShowCatalogRowsInList(ObjectListView& list, const std::vector<db::CatalogObject>& objects) {
    // The list query gets an empty statement because these rows do not come from SQL.
    list.listQuery().Init(QString());
    list.bindRows(CatalogObjectRows(objects));
}

std::vector<db::CatalogObject> ServerObjects(const QString& type, const QString& pattern) {
    const db::Dialect& dialect = CurrentDialect();
    dialect.require(db::Capability::Dictionary, QStringLiteral("Object list"));
    // An empty or blank pattern lists everything through "%". Otherwise the folded pattern is used
    // as given, with no "%" appended.
    const QString like = pattern.trimmed().isEmpty() ? QStringLiteral("%") : dialect.foldName(pattern.trimmed());
    if (!dialect.oracleDictionary())
        return CatalogObjects(CurrentCatalog(QStringLiteral("Object list")), type.isEmpty() ? QStringList() : QStringList{type},
                              QString(), like);
    // Columns are read back by position below, so this select order must stay type, owner, name,
    // status.
    QString sql = QStringLiteral("Select object_type, owner, object_name, status from ") + DictionaryPrefix() +
                  QStringLiteral("_objects where object_name like '") + Quoted(like) + QLatin1Char('\'');
    if (!type.isEmpty()) sql += QStringLiteral(" and object_type = '") + Quoted(type.toUpper()) + QLatin1Char('\'');
    sql += QStringLiteral(" order by object_type, object_name");
    const RecordsetRef rows = GetRecordset(sql, false);
    std::vector<db::CatalogObject> objects;
    // A null recordset simply gives an empty vector.
    for (qint64 r = 0; rows && r < rows->recordCount(); ++r) {
        db::CatalogObject object;
        object.type = AsText(rows->valueAt(r, 0));
        object.owner = AsText(rows->valueAt(r, 1));
        object.name = AsText(rows->valueAt(r, 2));
        object.status = AsText(rows->valueAt(r, 3));
        objects.push_back(std::move(object));
    }
    return objects;
}

bool ShowQueryInList(ObjectListView& list, const QString& statement) {
    BusyPointer busy;
    // The statement is recorded in the list query before it runs, so it is there even when the
    // query fails. Only RaisedError is caught here; any other exception goes to the caller.
    list.listQuery().Init(statement);
    try {
        RecordsetRef rows = GetRecordset(statement, false);
        if (!rows) return false;
        list.bindRows(std::move(rows));
        return true;
    } catch (const RaisedError& error) {
        CurrentDialogs().message(QStringLiteral("QueryProcs"), error.info().source + QStringLiteral(": ") + error.info().description,
                                 MsgIcon::Critical, MsgButtons::Ok);
        return false;
    }
}

QString CutTypeSuffix(const QString& text) {
    QString name = text;
    // Each suffix cuts at its first match, in this order. For example, "emp.sal%TYPE;" becomes
    // "emp.sal" and "v%ROWTYPE" becomes "v".
    for (const char* suffix : {"%TYPE", "%ROWTYPE", ";"}) {
        const qsizetype at = name.indexOf(QLatin1String(suffix), 0, Qt::CaseInsensitive);
        if (at >= 0) name.truncate(at);
    }
    return name;
}

QString BareObjectName(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    QString name = parts.value(0);
    // The last non-empty part among the second and third wins, then suffixes are cut. For example,
    // "a.b.c" gives "c", "scott.emp" gives "emp", "emp." gives "emp" and "a.b." gives "b".
    if (parts.size() > 2 && !parts[2].isEmpty())
        name = parts[2];
    else if (parts.size() > 1 && !parts[1].isEmpty())
        name = parts[1];
    return CutTypeSuffix(name);
}

bool OpenObject(const OraObjInfo& info, int mode) {
    if (info.Nom.isEmpty()) return false;
    const bool table = SameText(info.Tipo, "Table");
    const bool view = SameText(info.Tipo, "View");
    // Mode 0 picks the default: a table is described and anything else opens in the source window.
    if (mode == 0) mode = table ? 2 : 1;
    switch (mode) {
    case 1:
        // In mode 1 a table is still described rather than shown as code; for everything else the
        // source window's own result is returned.
        if (!table) return NavigatorFor(QStringLiteral("The source window")).showObjectCode(info.Tipo, info.owner, info.Nom, 0);
        NavigatorFor(QStringLiteral("The table window")).describeTable(info.Nom, info.owner);
        return true;
    case 2:
        // Modes 2 and 3 apply only to tables and views; other types return false without opening
        // anything.
        if (!table && !view) return false;
        NavigatorFor(QStringLiteral("The table window")).describeTable(info.Nom, info.owner);
        return true;
    case 3:
        if (!table && !view) return false;
        NavigatorFor(QStringLiteral("The SQL window")).viewTableData(info.Nom, info.owner);
        return true;
    default:
        return false;
    }
}

bool OpenObjectFromRow(TolmaQuery& rows) {
    OraObjInfo info;
    BusyPointer busy;
    // Uses the row the query is on; a row without a name opens nothing.
    if (!info.ExtractObjectData(rows)) return false;
    return OpenObject(info, 0);
}

std::optional<OraObjInfo> SingleOpenableRow(TolmaQuery& rows) {
    std::optional<OraObjInfo> single;
    // Rewinds first, so it scans every row whatever the cursor position, and leaves the cursor
    // past the end.
    rows.MovePreStart();
    while (rows.NextRecord()) {
        OraObjInfo info;
        if (!info.ExtractObjectData(rows)) continue;
        // Rows without a name, packages and synonyms are skipped. For example, PACKAGE plus
        // PACKAGE BODY yields the body alone, while two other rows yield nothing.
        if (SameText(info.Tipo, "PACKAGE") || SameText(info.Tipo, "SYNONYM")) continue;
        if (single) return std::nullopt;
        single = info;
    }
    return single;
}

namespace {
// What Objects Like does with the rows found: says none, opens a single one, or shows the list.
void ShowObjectsFound(ObjectListView& list, const QString& name) {
    TolmaQuery& rows = list.listQuery();
    // With no recordset the count is 0 and the "not found" box is shown.
    const qint64 count = rows.rst ? rows.RecCount() : 0;
    if (count == 0) {
        list.closeList();
        CurrentDialogs().message(QStringLiteral("Objects like"),
                                 QStringLiteral("Object \"") + name + QLatin1Char('"') + kCrLf + QStringLiteral(" not found."),
                                 MsgIcon::None, MsgButtons::Ok);
        return;
    }
    // A single row is opened whatever its type; the package and synonym filter applies only when
    // there are several rows.
    if (count == 1) {
        rows.MoveStart();
        OpenObjectFromRow(rows);
        list.closeList();
        return;
    }
    if (const std::optional<OraObjInfo> single = SingleOpenableRow(rows)) {
        OpenObject(*single, 0);
        list.closeList();
        return;
    }
    list.showList();
}
}  // namespace

void ObjectsLike(const QString& text, const NewObjectList& newList) {
    QString bare = text;
    // Text made only of "%", "_" or blanks is ignored, so a bare wildcard never lists the whole
    // dictionary.
    bare.remove(QLatin1Char('%')).remove(QLatin1Char('_'));
    if (bare.trimmed().isEmpty()) return;
    const db::Dialect& dialect = CurrentDialect();
    dialect.require(db::Capability::Dictionary, QStringLiteral("Objects like"));
    const QString name = BareObjectName(text);
    // The name is stripped of owner and type suffix, folded, and given a trailing "%". For
    // example, "scott.emp%type" searches for the folded "emp" followed by "%". The message in
    // ShowObjectsFound shows the unfolded name.
    const QString pattern = dialect.foldName(name) + QLatin1Char('%');
    if (dialect.oracleDictionary()) {
        QString sql = QStringLiteral("Select object_name,object_type,owner,status, OBJECT_ID ObjID from ") + DictionaryPrefix() +
                      QStringLiteral("_objects");
        SqlAppend(sql, QStringLiteral("where object_name like '") + Quoted(pattern) + QLatin1Char('\''));
        ObjectListView& list = newList();
        list.setListCaption(QStringLiteral("Objects like '") + pattern + QLatin1Char('\''));
        list.setListKind(QStringLiteral("O"));
        ShowQueryInList(list, sql);
        ShowObjectsFound(list, name);
        return;
    }
    std::vector<db::CatalogObject> objects;
    {
        // The busy pointer is scoped so it ends before the list window is created.
        BusyPointer busy;
        const CatalogAccess access = CurrentCatalog(QStringLiteral("Objects like"));
        objects = CatalogObjects(access, {}, QString(), pattern);
    }
    ObjectListView& list = newList();
    list.setListCaption(QStringLiteral("Objects like '") + pattern + QLatin1Char('\''));
    list.setListKind(QStringLiteral("O"));
    ShowCatalogRowsInList(list, objects);
    ShowObjectsFound(list, name);
}

QString TypeCodesText(const QString& types) {
    QStringList names;
    for (const QString& code : TypeCodes(types)) {
        // At most 10 names go into the text. When no valid code is given it falls back to
        // "Objects".
        if (names.size() == 10) break;
        names << ObjectTypeName(code.toInt());
    }
    return names.isEmpty() ? QStringLiteral("Objects") : names.join(QStringLiteral(" or "));
}

// name is read and written: an Oracle public synonym matching it replaces it with the synonym's
// table_name, and the caller sees that replacement. The dictionary check sits outside the try, so
// its failure reaches the caller, while everything inside ends as false.
bool FindObjectNamed(QString& name, const QString& types, OraObjInfo& info, const ObjectChooser& choose) {
    const db::Dialect& dialect = CurrentDialect();
    dialect.require(db::Capability::Dictionary, QStringLiteral("Find Object"));
    try {
        std::optional<RecordsetRef> found;
        std::vector<db::CatalogObject> objects;
        QString sql;
        {
            BusyPointer busy;
            if (!dialect.oracleDictionary()) {
                QStringList typeNames;
                // The catalog filters by type names, so codes are turned into names first.
                for (const QString& code : TypeCodes(types)) typeNames << ObjectTypeName(code.toInt());
                objects = CatalogObjects(CurrentCatalog(QStringLiteral("Find Object")), typeNames, QString(),
                                         dialect.foldName(name));
                found = CatalogObjectRows(objects);
            } else {
                const std::optional<RecordsetRef> synonym =
                    QuietQuery(QStringLiteral("Select * from all_synonyms where owner='PUBLIC' and synonym_name like '") +
                               Quoted(name.toUpper()) + QLatin1Char('\''));
                // A failed synonym query ends the search, even though the object itself might
                // exist.
                if (!synonym) return false;
                const db::Recordset& rs = **synonym;
                const int target = rs.fieldIndex(QStringLiteral("table_name"));
                if (target >= 0 && rs.recordCount() > 0) name = AsText(rs.valueAt(0, target));
                sql = QStringLiteral("Select o.obj#,o.name,o.owner#,o.") + QStringLiteral("type# type ") +
                      QStringLiteral(",o.status,u.name");
                SqlAppend(sql, QStringLiteral("from sys.obj$ o, sys.user$ u"));
                SqlAppend(sql, QStringLiteral("where u.user# = o.owner#"));
                // Only local objects are matched; rows with a link name are excluded.
                SqlAppend(sql, QStringLiteral("and o.linkname is null"));
                SqlAppend(sql, QStringLiteral("and o.name like '") + Quoted(name.toUpper()) + QLatin1Char('\''));
                const QStringList codes = TypeCodes(types);
                // With no valid code no type filter is added, so objects of every type match.
                if (!codes.isEmpty())
                    SqlAppend(sql, QStringLiteral("and ") + QStringLiteral("o.type# ") + QStringLiteral(" in (") +
                                       codes.join(QLatin1Char(',')) + QLatin1Char(')'));
                found = QuietQuery(sql);
            }
        }
        if (!found) return false;
        const db::Recordset& rs = **found;
        const qint64 count = rs.recordCount();
        if (count == 0) {
            CurrentDialogs().message(QStringLiteral("Find Object"),
                                     TypeCodesText(types) + QStringLiteral(" named '") + name.toUpper() + QLatin1Char('\'') +
                                         kCrLf + QStringLiteral("Object not found."),
                                     MsgIcon::None, MsgButtons::Ok);
            return false;
        }
        const auto identityAt = [&](qint64 row) {
            // Catalog rows are matched to the objects vector by row number.
            return dialect.oracleDictionary() ? IdentityOfRow(rs, row) : IdentityOfObject(objects[size_t(row)]);
        };
        std::vector<OraObjInfo> identities;
        for (qint64 r = 0; r < count && r < kIdentitiesRead; ++r) identities.push_back(identityAt(r));
        // A single match is returned without asking the chooser.
        if (count == 1) {
            info = identities.front();
            return true;
        }
        if (!choose) return false;
        TolmaQuery rows;
        // In the catalog branch sql is empty; the chooser gets the rows through bind.
        rows.Init(sql);
        rows.bind(*found);
        const int picked = choose(QStringLiteral("Select Object..."), rows);
        // A negative pick means the choice was cancelled; a pick beyond the rows is refused as
        // well.
        if (picked < 0 || picked >= count) return false;
        // The list shows every row; a pick past the identities read is read from its row.
        info = picked < kIdentitiesRead ? identities[size_t(picked)] : identityAt(picked);
        return true;
    } catch (...) {
        return false;
    }
}

void ReferencedBy(const QString& name, const QString& type, const NewObjectList& newList) {
    if (name.isEmpty()) return;
    const db::Dialect& dialect = CurrentDialect();
    dialect.require(db::Capability::Dictionary, QStringLiteral("Referenced by"));
    // For example, name "EMP" with type "View" gives "Views referencing EMP", and with no type
    // gives "EMP is referenced by...".
    const QString caption =
        type.isEmpty() ? name + QStringLiteral(" is referenced by...") : type + QStringLiteral("s referencing ") + name;
    if (!dialect.oracleDictionary()) {
        std::vector<db::CatalogObject> users;
        {
            BusyPointer busy;
            const CatalogAccess access = CurrentCatalog(QStringLiteral("Referenced by"));
            for (db::CatalogObject& user : access.catalog.usedBy(access.connection, QString(), dialect.storedName(name)))
                if (type.isEmpty() || user.type.compare(type, Qt::CaseInsensitive) == 0) users.push_back(std::move(user));
        }
        ObjectListView& list = newList();
        list.setListKind(QStringLiteral("O"));
        list.setListCaption(caption);
        ShowCatalogRowsInList(list, users);
        list.showList();
        return;
    }
    ObjectListView& list = newList();
    QString sql = kReferencesSelect;
    SqlAppend(sql, QStringLiteral("from ") + DictionaryPrefix() + QStringLiteral("_dependencies"));
    SqlAppend(sql, QStringLiteral("where REFERENCED_NAME like '") + Quoted(name.toUpper()) + QLatin1Char('\''));
    // References to objects marked NON-EXISTENT are left out.
    SqlAppend(sql, QStringLiteral("and referenced_type<>'NON-EXISTENT'"));
    if (!type.isEmpty()) SqlAppend(sql, QStringLiteral("and type = '") + Quoted(type.toUpper()) + QLatin1Char('\''));
    list.setListKind(QStringLiteral("O"));
    list.setListCaption(caption);
    ShowQueryInList(list, sql);
    // Only the first synonym among the referencing rows is followed.
    const QString synonym = FirstSynonym(list.listQuery());
    if (!synonym.isEmpty()) {
        // The statement already shown is extended with a UNION on the synonym's name, and the list
        // is run again with both halves.
        QString both = list.listQuery().CurrentQuery();
        SqlAppend(both, QStringLiteral("UNION"));
        AppendReferencesQuery(both, QStringLiteral("where REFERENCED_NAME like '") + Quoted(synonym) +
                                        QStringLiteral("' and referenced_type<>'NON-EXISTENT'"));
        list.setListCaption(list.listCaption() + QStringLiteral(" (Also SYNON ") + synonym + QLatin1Char(')'));
        ShowQueryInList(list, both);
    }
    list.showList();
}
