#pragma once
// The all-objects window's list query, built from its filters for the three dictionary forms
// (the views of the dictionary prefix, the sys.obj$ base tables, SQLite's sqlite_master), and
// the other texts the window sends to the server.
#include "db/catalog.h"
#include "db/dialect.h"
#include <QDate>
#include <QString>
#include <array>

namespace db {
class Recordset;
}

enum class ObjectListForm { Views, SysObj };
enum class StatusFilter { Valid = 0, Invalid = 1, Both = 2 };
enum class DaysFilter { Today = 0, Yesterday = 1, Week = 2, Any = 3 };
enum class GroupState { Cleared = 0, Grey = 1, Ticked = 2 };

struct TypeFilter {
    const char* caption;
    int codeOra;
};
inline constexpr int kTypeFilterCount = 7;
// Filtro(0..6): "Procedure", "Function", "Package", "Package Body", "Trigger", "Table", "View".
extern const std::array<TypeFilter, kTypeFilterCount> kTypeFilters;
inline constexpr int kTriggerFilter = 4;
inline constexpr int kFirstTableFilter = 5;

struct ObjectListFilters {
    std::array<bool, kTypeFilterCount> types{false, false, false, true, false, true, true};
    GroupState procedures = GroupState::Grey;  // ProgCH
    GroupState tables = GroupState::Ticked;    // TableCH
    bool sequences = false;
    bool synonyms = false;
    StatusFilter status = StatusFilter::Both;
    DaysFilter days = DaysFilter::Any;
    QString owner;
    QString names;  // patterns separated by ";"
};

// The list query; withMark adds the Selected column that SetRst fills. Empty when the filters
// select nothing to ask for: only synonyms ticked, which have no status or date, with
// "&Invalid" or a date filter chosen.
QString ObjectListQuery(const ObjectListFilters& filters, ObjectListForm form, const QString& prefix, bool withMark);
// What the window says instead of sending an empty list query.
QString NothingToListText();
// The form the current options and connection ask for.
ObjectListForm CurrentObjectListForm(bool useSysObj);
// Whether running asks "Sin filtro por nombre. ¿Esta seguro?" first: a whole Oracle dictionary
// is long to list; an engine's own catalogue (catalogue true) is not asked.
bool AsksForUnfilteredList(const ObjectListFilters& filters, bool catalogue);

// The list from an engine's own catalogue: the types asked for (empty: any), the name patterns
// (";"-separated, folded as the engine stores names) and which objects the filters keep.
QStringList CatalogListTypes(const ObjectListFilters& filters);
QString CatalogListPatterns(const ObjectListFilters& filters, const db::Dialect& dialect);
bool CatalogListKeeps(const db::CatalogObject& object, const ObjectListFilters& filters, const QDate& today);
// The name filter as run: every "*" becomes "%".
QString NameFilterAsRun(const QString& names);

// The group boxes: ticking a group sets its boxes (the procedures group always clears
// "Package"); a box change gives its group the state of the group's boxes.
void TickProcedures(ObjectListFilters& filters, bool on);
void TickTables(ObjectListFilters& filters, bool on);
GroupState ProceduresState(const ObjectListFilters& filters);
GroupState TablesState(const ObjectListFilters& filters);

// What SetRst does to the rows: Selected blanked, a trigger's type copied into Comments, the
// changes accepted locally.
void PrepareObjectRows(db::Recordset& rows);

// Row commands.
QString CompileStatement(const QString& label, const QString& type, const QString& owner, const QString& name);
QString TriggerStateStatement(const QString& label, bool enable);
QString PublicSynonymStatement(const QString& type, const QString& owner, const QString& name);
QString TableCommentStatement(const QString& owner, const QString& name, const QString& comment);
// The object looked up again on the current server when the list came from another one.
QString ObjectLookupQuery(const QString& owner, const QString& name, const QString& type);
QString ObjectNotFoundText(const QString& listServer, const QString& currentServer);
