/*
 * Builds the SQL text for the object-list window and the statements its actions run, and filters
 * and prepares the rows that come back. ObjectListQuery uses the filters to choose between a query
 * on the sys.obj$ dictionary tables and one on the prefix-named catalogue views, then may add a
 * synonym part with UNION ALL. Each part is assembled by a local Builder that collects condition
 * groups joined with AND and writes them as one where line. For engines answered from their own
 * catalogue, CatalogListTypes, CatalogListPatterns and CatalogListKeeps apply the same filters
 * outside SQL. PrepareObjectRows blanks the mark column and moves trigger types into Comments.
 */
#include "browser/object_list_query.h"
#include "db/column_store.h"
#include "db/field_types.h"
#include "db/recordset.h"
#include "foundation/text_helpers.h"
#include <QStringList>

// The order matters: filter index i means this entry everywhere. The procedure group runs from 0
// to kTriggerFilter and the tables from kFirstTableFilter to the end. codeOra is matched against
// o.Type#, and the upper-cased caption is matched against object_type in the views.
const std::array<TypeFilter, kTypeFilterCount> kTypeFilters = {{
    {"Procedure", 7},
    {"Function", 8},
    {"Package", 9},
    {"Package Body", 11},
    {"Trigger", 12},
    {"Table", 2},
    {"View", 4},
}};

namespace {
// Separator between statement lines: CR LF followed by one space.
const QString kCrLfSpace = QStringLiteral("\r\n ");

// The statement line by line and its conditions group by group, as the single-statement
// helpers build them, but local: the list query never touches the shared statement.
class Builder {
public:
    // Starting a statement also drops any conditions left over from an earlier part.
    void start(const QString& line) {
        statement_ = line;
        conditions_.clear();
    }
    void append(const QString& line) { statement_ += kCrLfSpace + line; }
    bool empty() const { return statement_.isEmpty(); }
    // (text) joined with " and "; nothing for an empty text.
    void group(const QString& text) {
        if (text.isEmpty()) return;
        // For example, group("a") followed by group("b") gives "(a) and (b)".
        const QString wrapped = QLatin1Char('(') + text + QLatin1Char(')');
        conditions_ = conditions_.isEmpty() ? wrapped : conditions_ + QStringLiteral(" and ") + wrapped;
    }
    // Writes the where line only when there is a condition, then clears the conditions so the next
    // UNION part starts fresh.
    void where() {
        if (!conditions_.isEmpty()) append(QStringLiteral("where ") + conditions_);
        conditions_.clear();
    }
    QString text() const { return statement_; }

private:
    QString statement_;
    QString conditions_;
};

// Joins with " or ", for example "o.Type# = 7 or o.Type# = 8"; group() later wraps the result in
// parentheses.
void alternative(QString& group, const QString& text) {
    group = group.isEmpty() ? text : group + QStringLiteral(" or ") + text;
}

// Names are upper-cased and split on ';'. Each nonblank piece becomes a LIKE with its quotes
// doubled, so "emp; dept" gives "o.name like '%EMP%' or o.name like '%DEPT%'". Blank input gives
// an empty text, which group() skips.
QString nameGroup(const QString& names, const QString& column) {
    QString group;
    for (const QString& piece : names.toUpper().split(QLatin1Char(';'))) {
        const QString p = piece.trimmed();
        if (p.isEmpty()) continue;
        alternative(group, column + QStringLiteral(" like '%") + DoubleSingleQuotes(p) + QStringLiteral("%'"));
    }
    return group;
}

// Each case compares against a midnight: today's, the one a day earlier, or the one seven days
// earlier. Any gives no condition at all.
QString dateCondition(DaysFilter days, const QString& column) {
    switch (days) {
    case DaysFilter::Today: return column + QStringLiteral(">trunc(sysdate)");
    case DaysFilter::Yesterday: return column + QStringLiteral(">trunc(sysdate)-1");
    case DaysFilter::Week: return column + QStringLiteral(">trunc(sysdate)-7");
    case DaysFilter::Any: break;
    }
    return {};
}

const char* statusCaption(StatusFilter status) { return status == StatusFilter::Valid ? "VALID" : "INVALID"; }

// True when only synonyms are wanted: both type groups are cleared and sequences are off. The
// object part is then skipped.
bool onlySynonyms(const ObjectListFilters& f) {
    return f.synonyms && !f.sequences && f.procedures == GroupState::Cleared && f.tables == GroupState::Cleared;
}

// Outer joins (+) keep objects that have no comment or trigger row. The trigger event is decoded
// from insert*100 + update*10 + delete, so the flags 1, 0, 1 give 101, "Insert or DELETE". With
// withMark, the first column Selected carries the owner name until PrepareObjectRows blanks it.
void sysObjPart(Builder& b, const ObjectListFilters& f, bool withMark) {
    b.start(QStringLiteral("select ") + (withMark ? QStringLiteral("u.name Selected,") : QString()) + QStringLiteral(" o.name object_name"));
    b.append(QStringLiteral(
        " ,decode(o.Type# , 0, 'NEXT OBJECT', 1, 'INDEX', 2, 'TABLE', 3, 'CLUSTER', 4, 'VIEW', 5, 'SYNONYM', 6, 'SEQUENCE', 7, "
        "'PROCEDURE', 8, 'FUNCTION', 9, 'PACKAGE', 11, 'PACKAGE BODY', 12, 'TRIGGER', 'UNDEFINED') object_type"));
    b.append(QStringLiteral(" ,u.name owner"));
    b.append(QStringLiteral(" ,substr(decode(o.status, 0, 'N/A', 1, 'VALID', 'INVALID'),1,20)  as status"));
    b.append(QStringLiteral(" ,decode(t.enabled, 0, 'DISABLED', 1, 'ENABLED') as Enabled"));
    b.append(QStringLiteral(" ,c.comment$ as \"Comments\" "));
    b.append(QStringLiteral(", case when o.Type#=12 "));
    b.append(QStringLiteral(
        "    Then decode(t.insert$*100 + t.update$*10 + t.delete$,100, 'INSERT',010, 'UPDATE',001, 'DELETE',110, 'Insert or "
        "UPDATE',101, 'Insert or DELETE',011, 'Update or DELETE',111, 'Insert or Update or DELETE', 'ERROR')"));
    b.append(QStringLiteral(
        "        ||' '||decode(t.type#, 0, 'BEFORE STATEMENT',1, 'BEFORE EACH ROW',2, 'AFTER STATEMENT',3, 'AFTER EACH ROW',4, "
        "'INSTEAD OF','UNDEFINED') "));
    b.append(QStringLiteral("    ELSE null END as TriggerType "));
    b.append(QStringLiteral(" ,o.obj# ObjID"));
    b.append(QStringLiteral(" ,o.mtime Last_DDL_Time"));
    b.append(QStringLiteral(" ,o.ctime Created"));
    b.append(QStringLiteral(" from sys.obj$ o, sys.user$ u, sys.com$ c, sys.trigger$ t"));
    b.group(QStringLiteral(" u.user#=o.owner#  And c.obj#(+) = o.obj#  And t.obj#(+) = o.obj# ") +
            QStringLiteral(" And c.col#(+) is null And o.linkname is null And ") + QStringLiteral("o.type# ") +
            QStringLiteral(" != 10 "));
    b.group(nameGroup(f.names, QStringLiteral("o.name")));
    QString types;
    for (int i = 0; i < kTypeFilterCount; ++i)
        if (f.types[size_t(i)])
            alternative(types, QStringLiteral("o.Type# ") + QStringLiteral(" = ") + QString::number(kTypeFilters[size_t(i)].codeOra));
    // Sequences have no box in kTypeFilters, so their type number is added separately.
    if (f.sequences) alternative(types, QStringLiteral("o.Type# ") + QStringLiteral("=") + QStringLiteral("6"));
    b.group(types);
    // Valid means status 1; Invalid means any other status.
    if (f.status != StatusFilter::Both)
        b.group(QStringLiteral("O.STATUS ") + (f.status == StatusFilter::Valid ? QStringLiteral("=1") : QStringLiteral("<>1")));
    if (!f.owner.trimmed().isEmpty())
        b.group(QStringLiteral("u.name like '%") + DoubleSingleQuotes(f.owner.trimmed().toUpper()) + QStringLiteral("%'"));
    b.group(dateCondition(f.days, QStringLiteral("o.mtime")));
    b.where();
}

// The same columns are read from the prefix views; for example, prefix "ALL" reads ALL_objects and
// ALL_TAB_comments. The triggers view is joined only when the trigger box is ticked; otherwise
// Enabled and TriggerType are null. Names beginning with BIN$ are excluded.
void viewsPart(Builder& b, const ObjectListFilters& f, const QString& prefix, bool withMark) {
    const bool triggers = f.types[kTriggerFilter];
    b.start(QStringLiteral("Select ") + (withMark ? QStringLiteral("A.owner Selected,") : QString()) +
            QStringLiteral(" A.object_name, A.object_type, A.owner, A.status "));
    if (triggers) {
        b.append(QStringLiteral(", T.status as Enabled"));
        b.append(QStringLiteral(" ,C.Comments as \"Comments\" "));
        b.append(QStringLiteral(
            ", CASE when A.object_type = 'TRIGGER' Then TRIGGERING_EVENT ||' '|| TRIGGER_TYPE Else null END as TriggerType"));
        b.append(QStringLiteral(", A.object_id ObjID, A.Last_DDL_Time, A.Created"));
        b.append(QStringLiteral(" from ") + prefix + QStringLiteral("_objects A, ") + prefix + QStringLiteral("_TAB_comments C, ") +
                 prefix + QStringLiteral("_TRIGGERS T"));
    } else {
        b.append(QStringLiteral(", null as Enabled"));
        b.append(QStringLiteral(", C.Comments as \"Comments\" "));
        b.append(QStringLiteral(", null as TriggerType"));
        b.append(QStringLiteral(", A.object_id ObjID, A.Last_DDL_Time, A.Created"));
        b.append(QStringLiteral(" from ") + prefix + QStringLiteral("_objects A, ") + prefix + QStringLiteral("_TAB_comments C "));
    }
    QString join = QStringLiteral("C.owner(+)=A.owner And c.Table_Name(+)=A.object_Name");
    if (triggers) join += QStringLiteral(" and T.owner(+)=A.owner And T.Trigger_Name(+)=A.object_Name");
    b.group(join);
    b.group(QStringLiteral("A.object_name NOT LIKE 'BIN$%'"));
    b.group(nameGroup(f.names, QStringLiteral("object_name")));
    QString types;
    for (int i = 0; i < kTypeFilterCount; ++i)
        if (f.types[size_t(i)])
            alternative(types, QStringLiteral("object_type = '") + QString::fromLatin1(kTypeFilters[size_t(i)].caption).toUpper() +
                                   QStringLiteral("'"));
    if (f.sequences) alternative(types, QStringLiteral("object_type = 'SEQUENCE' "));
    b.group(types);
    if (f.status != StatusFilter::Both)
        b.group(QStringLiteral("A.STATUS = '") + QString::fromLatin1(statusCaption(f.status)) + QStringLiteral("'"));
    if (!f.owner.trimmed().isEmpty())
        b.group(QStringLiteral("A.owner like '%") + DoubleSingleQuotes(f.owner.trimmed().toUpper()) + QStringLiteral("%'"));
    b.group(dateCondition(f.days, QStringLiteral("LAST_DDL_TIME")));
    b.where();
}

// Synonyms have no status, enabled or trigger values, so nulls keep the column layout of the other
// part for UNION ALL. Comments shows the target as "-> owner.name", and the views form uses rownum
// as ObjID. Only the name filter applies here.
void synonymPart(Builder& b, const ObjectListFilters& f, ObjectListForm form, const QString& prefix, bool withMark) {
    QStringList lines;
    QString nameColumn;
    if (form == ObjectListForm::SysObj) {
        lines << QStringLiteral("Select ") + (withMark ? QStringLiteral("synowner.name Selected,") : QString()) +
                     QStringLiteral(" syno.name object_name")
              << QStringLiteral(" , 'SYNONYM' object_type") << QStringLiteral(" ,synowner.name owner, null as status, null as enabled")
              << QStringLiteral(" ,'-> '||syn.owner ||'.'||syn.name as \"Comments\"") << QStringLiteral(" ,null as TriggerType")
              << QStringLiteral(" ,syn.obj# ObjID") << QStringLiteral(" ,syno.mtime Last_DDL_Time") << QStringLiteral(" ,syno.ctime Created")
              << QStringLiteral(" From sys.syn$ syn, sys.obj$ syno,  sys.user$ synowner");
        nameColumn = QStringLiteral("syno.name");
    } else {
        lines << QStringLiteral("select ") + (withMark ? QStringLiteral("Owner Selected,") : QString()) +
                     QStringLiteral(" SYNONYM_NAME object_name")
              << QStringLiteral(" ,'SYNONYM' Object_Type") << QStringLiteral(" ,Owner , null as status, null as enabled")
              << QStringLiteral(" ,'-> '||TABLE_OWNER ||'.'||TABLE_NAME as \"Comments\"")
              << QStringLiteral(" ,null as TriggerType, rownum ObjID") << QStringLiteral(" ,null Last_DDL_Time, null Created")
              << QStringLiteral(" from ") + prefix + QStringLiteral("_SYNONYMS");
        nameColumn = QStringLiteral("SYNONYM_NAME");
    }
    // With no earlier part the synonym lines start the statement; otherwise they follow a UNION
    // ALL line.
    if (b.empty()) {
        b.start(lines.takeFirst());
    } else {
        b.append(QStringLiteral("UNION ALL"));
        b.append(lines.takeFirst());
    }
    for (const QString& line : lines) b.append(line);
    if (form == ObjectListForm::SysObj) {
        b.group(QStringLiteral(" syn.obj# = syno.obj#"));
        b.group(QStringLiteral(" synowner.user# = syno.owner#"));
    }
    b.group(nameGroup(f.names, nameColumn));
    b.where();
}
}  // namespace

QString ObjectListQuery(const ObjectListFilters& filters, ObjectListForm form, const QString& prefix, bool withMark) {
    Builder b;
    if (!onlySynonyms(filters)) {
        if (form == ObjectListForm::SysObj)
            sysObjPart(b, filters, withMark);
        else
            viewsPart(b, filters, prefix, withMark);
    }
    // Synonyms are added only with no date filter and a status other than Invalid. So a
    // synonyms-only filter with Invalid or a date filter yields an empty statement.
    if (filters.synonyms && filters.days == DaysFilter::Any && filters.status != StatusFilter::Invalid)
        synonymPart(b, filters, form, prefix, withMark);
    return b.text();
}

QString NothingToListText() {
    return QStringLiteral("Nothing to list: synonyms have no status or date, so they are listed only with "
                          "\"Both\" and \"Todos\".");
}

ObjectListForm CurrentObjectListForm(bool useSysObj) { return useSysObj ? ObjectListForm::SysObj : ObjectListForm::Views; }

// True when there is no name, no date filter, both statuses, and the listing is not from the
// catalogue. Type boxes are not considered.
bool AsksForUnfilteredList(const ObjectListFilters& filters, bool catalogue) {
    return filters.names.trimmed().isEmpty() && filters.days == DaysFilter::Any && filters.status == StatusFilter::Both &&
           !catalogue;
}

// Types are upper-cased captions, so "Package Body" becomes "PACKAGE BODY". INDEX is added right
// after the first table entry.
QStringList CatalogListTypes(const ObjectListFilters& filters) {
    QStringList types;
    for (int i = 0; i < kTypeFilterCount; ++i) {
        if (!filters.types[size_t(i)]) continue;
        types << QString::fromLatin1(kTypeFilters[size_t(i)].caption).toUpper();
        // The window has no box for indexes: they come with their tables.
        if (i == kFirstTableFilter) types << QStringLiteral("INDEX");
    }
    if (filters.sequences) types << QStringLiteral("SEQUENCE");
    if (filters.synonyms) types << QStringLiteral("SYNONYM");
    return types;
}

// Each nonblank piece is folded by the dialect, wrapped in %, and joined with ';'. A blank name
// filter gives an empty string.
QString CatalogListPatterns(const ObjectListFilters& filters, const db::Dialect& dialect) {
    QStringList patterns;
    for (const QString& piece : filters.names.split(QLatin1Char(';'))) {
        const QString p = piece.trimmed();
        if (!p.isEmpty()) patterns << QLatin1Char('%') + dialect.foldName(p) + QLatin1Char('%');
    }
    return patterns.join(QLatin1Char(';'));
}

// An object with no status counts as valid. Week keeps change dates on or after seven days back:
// on day 10 it keeps day 3 onwards. Today keeps only today's date.
bool CatalogListKeeps(const db::CatalogObject& object, const ObjectListFilters& filters, const QDate& today) {
    const bool valid = object.status.isEmpty() || object.status.compare(QLatin1String("VALID"), Qt::CaseInsensitive) == 0;
    if (filters.status == StatusFilter::Valid && !valid) return false;
    if (filters.status == StatusFilter::Invalid && valid) return false;
    int days = -1;
    switch (filters.days) {
    case DaysFilter::Today: days = 0; break;
    case DaysFilter::Yesterday: days = 1; break;
    case DaysFilter::Week: days = 7; break;
    case DaysFilter::Any: break;
    }
    // An engine that keeps no change time has nothing changed lately to show.
    if (days >= 0 && (!object.lastChanged.isValid() || object.lastChanged.date() < today.addDays(-days))) return false;
    return true;
}

// For example, "EMP*" becomes "EMP%".
QString NameFilterAsRun(const QString& names) { return QString(names).replace(QLatin1Char('*'), QLatin1Char('%')); }

// Boxes 0, 1, 3 and 4 follow on, and box 2 is cleared in both cases. The group state is then
// recomputed from the boxes.
void TickProcedures(ObjectListFilters& filters, bool on) {
    for (int i : {0, 1, 3, 4}) filters.types[size_t(i)] = on;
    filters.types[2] = false;
    filters.procedures = ProceduresState(filters);
}

// Boxes 5 and 6 follow on, then the table group state is recomputed.
void TickTables(ObjectListFilters& filters, bool on) {
    filters.types[5] = filters.types[6] = on;
    filters.tables = TablesState(filters);
}

namespace {
// Counts ticked boxes in the inclusive range. None gives Cleared, all gives Ticked, anything
// between gives Grey; for example, 2 of 5 is Grey.
GroupState stateOf(const ObjectListFilters& filters, int first, int last) {
    int ticked = 0;
    for (int i = first; i <= last; ++i) ticked += filters.types[size_t(i)] ? 1 : 0;
    if (ticked == 0) return GroupState::Cleared;
    return ticked == last - first + 1 ? GroupState::Ticked : GroupState::Grey;
}
}  // namespace

GroupState ProceduresState(const ObjectListFilters& filters) { return stateOf(filters, 0, kTriggerFilter); }
GroupState TablesState(const ObjectListFilters& filters) { return stateOf(filters, kFirstTableFilter, kTypeFilterCount - 1); }

namespace {
// Invalid or null values append a null. Variant columns take the value as it is; other kinds get
// the UTF-8 bytes of its string form.
void appendText(db::ColumnStore& column, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        column.appendNull();
    } else if (column.kind() == db::StorageKind::Variant) {
        column.appendVariant(value);
    } else {
        const QByteArray bytes = value.toString().toUtf8();
        column.appendBytes(bytes.constData(), size_t(bytes.size()));
    }
}

bool holdsText(const db::ColumnStore& column) {
    return column.kind() == db::StorageKind::Text || column.kind() == db::StorageKind::Variant;
}

// The rows copied into fresh columns with the marks blanked and the trigger types in
// Comments. Editing row by row would keep every changed row's original values until they are
// accepted, which for a long list costs more than the copy. False when a column does not
// copy as it is stored.
bool rebuildRows(db::Recordset& rows, int selected, int type, int comments, int triggerType) {
    db::Recordset fresh;
    for (const db::Field& field : rows.fields()) fresh.appendField(field);
    // appendFrom copies stored values between columns, so every fresh column must keep its
    // original storage kind; otherwise the caller edits in place.
    for (int f = 0; f < rows.fieldCount(); ++f)
        if (fresh.column(f).kind() != rows.column(f).kind()) return false;
    if (selected >= 0 && !holdsText(fresh.column(selected))) return false;
    if (comments >= 0 && !holdsText(fresh.column(comments))) return false;
    const qint64 count = rows.recordCount();
    for (int f = 0; f < rows.fieldCount(); ++f) fresh.column(f).reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        // Rows are copied in visible order, reading the stored row that position i points to.
        const size_t row = size_t(rows.bookmarkAt(i));
        const bool trigger = type >= 0 && triggerType >= 0 && comments >= 0 &&
                             rows.valueAt(i, type).toString().compare(QLatin1String("TRIGGER"), Qt::CaseInsensitive) == 0;
        for (int f = 0; f < rows.fieldCount(); ++f) {
            db::ColumnStore& column = fresh.column(f);
            if (f == selected)
                appendText(column, QStringLiteral(" "));
            else if (f == comments && trigger)
                appendText(column, rows.valueAt(i, triggerType));
            else
                column.appendFrom(rows.column(f), row);
        }
    }
    // The appended rows are committed and the lock type carried over before the fresh set replaces
    // the original.
    fresh.commitAppendedRows();
    fresh.setLockType(rows.lockType());
    rows = std::move(fresh);
    return true;
}
}  // namespace

// Missing columns have index -1, and their step is skipped. The rebuild is tried only on a
// disconnected result with no pending edits. Otherwise each row is edited in place and updated
// only when in edit mode. acceptChanges then keeps the blanked marks from counting as pending
// edits.
void PrepareObjectRows(db::Recordset& rows) {
    const int selected = rows.fieldIndex(QStringLiteral("Selected"));
    const int type = rows.fieldIndex(QStringLiteral("object_type"));
    const int comments = rows.fieldIndex(QStringLiteral("Comments"));
    const int triggerType = rows.fieldIndex(QStringLiteral("TriggerType"));
    if (!rows.isConnected() && !rows.hasPendingChanges() && rebuildRows(rows, selected, type, comments, triggerType)) {
        rows.moveFirst();
        return;
    }
    if (!rows.moveFirst()) return;
    while (!rows.eof()) {
        if (selected >= 0) rows.setValue(selected, QStringLiteral(" "));
        if (type >= 0 && comments >= 0 && triggerType >= 0 &&
            rows.value(type).toString().compare(QLatin1String("TRIGGER"), Qt::CaseInsensitive) == 0)
            rows.setValue(comments, rows.value(triggerType));
        if (rows.editMode() != db::EditMode::None) rows.update();
        if (!rows.moveNext()) break;
    }
    rows.acceptChanges();
    rows.moveFirst();
}

// A package body is compiled as owner.NAME with the name upper-cased and COMPILE BODY. Other types
// use label as given: "PROCEDURE X.P" gives "ALTER PROCEDURE X.P COMPILE".
QString CompileStatement(const QString& label, const QString& type, const QString& owner, const QString& name) {
    if (type.compare(QLatin1String("PACKAGE BODY"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("ALTER PACKAGE ") + owner + QLatin1Char('.') + name.toUpper() + QStringLiteral(" COMPILE") +
               QStringLiteral(" BODY");
    return QStringLiteral("ALTER ") + label + QStringLiteral(" COMPILE");
}

// For example, "TRIGGER X.T" with enable false gives "ALTER TRIGGER X.T DISABLE".
QString TriggerStateStatement(const QString& label, bool enable) {
    return QStringLiteral("ALTER ") + label + QLatin1Char(' ') + (enable ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE"));
}

// A table's synonym takes the first 11 characters of its name, so ORDER_LINES_HISTORY gets
// ORDER_LINES; other types keep the full name.
QString PublicSynonymStatement(const QString& type, const QString& owner, const QString& name) {
    const bool table = type.compare(QLatin1String("TABLE"), Qt::CaseInsensitive) == 0;
    return QStringLiteral("CREATE PUBLIC SYNONYM ") + (table ? name.left(11) : name) + QStringLiteral(" for ") + owner +
           QLatin1Char('.') + name;
}

// The comment is trimmed and its quotes doubled. Owner and name are inserted as given.
QString TableCommentStatement(const QString& owner, const QString& name, const QString& comment) {
    return QStringLiteral("COMMENT ON TABLE ") + owner + QLatin1Char('.') + name + QStringLiteral(" is '") +
           DoubleSingleQuotes(comment.trimmed()) + QLatin1Char('\'');
}

// Owner and name are upper-cased and have their quotes doubled. The type only has its quotes
// doubled, so it is matched as passed.
QString ObjectLookupQuery(const QString& owner, const QString& name, const QString& type) {
    return QStringLiteral("Select OBJECT_ID ObjID, status ") + kCrLfSpace + QStringLiteral(" from ALL_OBJECTS") + kCrLfSpace +
           QStringLiteral(" where owner='") + DoubleSingleQuotes(owner.toUpper()) + QLatin1Char('\'') + kCrLfSpace +
           QStringLiteral(" and object_name = '") + DoubleSingleQuotes(name.toUpper()) + QLatin1Char('\'') + kCrLfSpace +
           QStringLiteral(" and Object_Type= '") + DoubleSingleQuotes(type) + QLatin1Char('\'');
}

// Builds a Spanish message that names both connections, with two line breaks after the first
// sentence.
QString ObjectNotFoundText(const QString& listServer, const QString& currentServer) {
    return QStringLiteral("Objeto no hallado.") + kCrLf + kCrLf + QStringLiteral("Esta lista de objetos pertenece a la conexión ") +
           listServer + kCrLf + QStringLiteral(" y ahora está conectado a ") + currentServer;
}
