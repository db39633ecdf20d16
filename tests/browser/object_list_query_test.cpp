// The all-objects list query for each dictionary form and filter combination, and the texts
// of the row commands.
#include "browser/object_list_query.h"
#include "db/recordset.h"
#include <QVariant>
#include <gtest/gtest.h>

namespace {

const QString kViewsJoin = QStringLiteral("where (C.owner(+)=A.owner And c.Table_Name(+)=A.object_Name) and (A.object_name NOT LIKE 'BIN$%')");

// Builds the expected head of the views-form select. With mark true the owner comes first as the
// Selected column; with mark false the text keeps two spaces after Select, as the trigger test's
// expected text shows. Enabled and TriggerType are null because no trigger box is ticked.
QString viewsHead(bool mark) {
    return QStringLiteral("Select ") + (mark ? QStringLiteral("A.owner Selected,") : QString()) +
           QStringLiteral(" A.object_name, A.object_type, A.owner, A.status \r\n"
                          " , null as Enabled\r\n"
                          " , C.Comments as \"Comments\" \r\n"
                          " , null as TriggerType\r\n"
                          " , A.object_id ObjID, A.Last_DDL_Time, A.Created\r\n"
                          "  from DBA_objects A, DBA_TAB_comments C \r\n ");
}

// The expected synonym part. It returns the same ten columns as the objects part so the two can be
// joined by UNION ALL. Comments shows the target as "-> OWNER.NAME", and rownum fills ObjID.
const QString kViewSynonyms = QStringLiteral(
    "select Owner Selected, SYNONYM_NAME object_name\r\n"
    "  ,'SYNONYM' Object_Type\r\n"
    "  ,Owner , null as status, null as enabled\r\n"
    "  ,'-> '||TABLE_OWNER ||'.'||TABLE_NAME as \"Comments\"\r\n"
    "  ,null as TriggerType, rownum ObjID\r\n"
    "  ,null Last_DDL_Time, null Created\r\n"
    "  from DBA_SYNONYMS");

// Starts each case from the last two type boxes ticked and the procedures group cleared. The "no
// filter" case shows that this yields exactly the TABLE and VIEW type conditions.
ObjectListFilters tablesOnly() {
    ObjectListFilters f;
    f.types = {false, false, false, false, false, true, true};
    f.procedures = GroupState::Cleared;
    return f;
}

TEST(ObjectListQuery, ViewFormFilters) {
    struct Case {
        const char* what;
        std::function<void(ObjectListFilters&)> set;
        QString conditions;  // after the join groups
    };
    // The cases show the order of the conditions: names, then types, then status, then the change
    // date and owner, with days after types. Names are split on ';', trimmed, upper-cased and
    // wrapped in %. So "emp; dept" becomes two like terms joined by or.
    const std::vector<Case> cases = {
        {"no filter", [](ObjectListFilters&) {}, QStringLiteral(" and (object_type = 'TABLE' or object_type = 'VIEW')")},
        {"names emp;dept", [](ObjectListFilters& f) { f.names = QStringLiteral("emp; dept"); },
         QStringLiteral(" and (object_name like '%EMP%' or object_name like '%DEPT%') and (object_type = 'TABLE' or object_type = 'VIEW')")},
        {"today", [](ObjectListFilters& f) { f.days = DaysFilter::Today; },
         QStringLiteral(" and (object_type = 'TABLE' or object_type = 'VIEW') and (LAST_DDL_TIME>trunc(sysdate))")},
        {"yesterday", [](ObjectListFilters& f) { f.days = DaysFilter::Yesterday; },
         QStringLiteral(" and (object_type = 'TABLE' or object_type = 'VIEW') and (LAST_DDL_TIME>trunc(sysdate)-1)")},
        {"a week", [](ObjectListFilters& f) { f.days = DaysFilter::Week; },
         QStringLiteral(" and (object_type = 'TABLE' or object_type = 'VIEW') and (LAST_DDL_TIME>trunc(sysdate)-7)")},
        {"sequences, valid, owner quoted", [](ObjectListFilters& f) {
             f.sequences = true;
             f.status = StatusFilter::Valid;
             // The owner is trimmed, upper-cased and has its quote doubled, so "  o'brien "
             // becomes '%O''BRIEN%'. Ticking sequences adds a SEQUENCE term with a space before
             // the closing bracket.
             f.owner = QStringLiteral("  o'brien ");
         },
         QStringLiteral(" and (object_type = 'TABLE' or object_type = 'VIEW' or object_type = 'SEQUENCE' ) and (A.STATUS = 'VALID') "
                        "and (A.owner like '%O''BRIEN%')")},
        {"invalid", [](ObjectListFilters& f) { f.status = StatusFilter::Invalid; },
         QStringLiteral(" and (object_type = 'TABLE' or object_type = 'VIEW') and (A.STATUS = 'INVALID')")},
    };
    // A fresh tablesOnly() per case keeps one case's setter from leaking into the next.
    for (const Case& c : cases) {
        ObjectListFilters f = tablesOnly();
        c.set(f);
        // The DBA prefix names the dictionary views and mark true adds the Selected column. The
        // expected text is the head, then the join, then the case's conditions.
        EXPECT_EQ(ObjectListQuery(f, ObjectListForm::Views, QStringLiteral("DBA"), true), viewsHead(true) + kViewsJoin + c.conditions)
            << c.what;
    }
}

// A ticked trigger box changes the whole select. It adds an outer join to the prefix's TRIGGERS
// view, reads Enabled from T.status and builds TriggerType from the event and type for trigger
// rows only. TRIGGER then comes first among the type terms.
TEST(ObjectListQuery, TriggersJoinTheTriggerView) {
    ObjectListFilters f = tablesOnly();
    f.types[kTriggerFilter] = true;
    EXPECT_EQ(ObjectListQuery(f, ObjectListForm::Views, QStringLiteral("ALL"), false),
              QStringLiteral("Select  A.object_name, A.object_type, A.owner, A.status \r\n"
                             " , T.status as Enabled\r\n"
                             "  ,C.Comments as \"Comments\" \r\n"
                             " , CASE when A.object_type = 'TRIGGER' Then TRIGGERING_EVENT ||' '|| TRIGGER_TYPE Else null END as TriggerType\r\n"
                             " , A.object_id ObjID, A.Last_DDL_Time, A.Created\r\n"
                             "  from ALL_objects A, ALL_TAB_comments C, ALL_TRIGGERS T\r\n"
                             " where (C.owner(+)=A.owner And c.Table_Name(+)=A.object_Name and T.owner(+)=A.owner And "
                             "T.Trigger_Name(+)=A.object_Name) and (A.object_name NOT LIKE 'BIN$%') and (object_type = 'TRIGGER' or "
                             "object_type = 'TABLE' or object_type = 'VIEW')"));
}

TEST(ObjectListQuery, SynonymPart) {
    // Synonyms with the objects: UNION ALL, and the name filter applies to both parts.
    ObjectListFilters f = tablesOnly();
    f.synonyms = true;
    f.names = QStringLiteral("emp");
    f.owner = QStringLiteral("scott");
    // The name filter reaches both parts, but the owner filter is applied to the objects part
    // only. The synonym part gets just SYNONYM_NAME like '%EMP%'.
    EXPECT_EQ(ObjectListQuery(f, ObjectListForm::Views, QStringLiteral("DBA"), true),
              viewsHead(true) + kViewsJoin +
                  QStringLiteral(" and (object_name like '%EMP%') and (object_type = 'TABLE' or object_type = 'VIEW') and "
                                 "(A.owner like '%SCOTT%')\r\n UNION ALL\r\n ") +
                  kViewSynonyms + QStringLiteral("\r\n where (SYNONYM_NAME like '%EMP%')"));

    // Only synonyms ticked: the synonym part alone.
    ObjectListFilters only;
    // With every box and both groups cleared and only synonyms left, the result is the synonym
    // part with no where clause, since no name was given.
    only.types.fill(false);
    only.procedures = only.tables = GroupState::Cleared;
    only.synonyms = true;
    EXPECT_EQ(ObjectListQuery(only, ObjectListForm::Views, QStringLiteral("DBA"), true), kViewSynonyms);

    // Invalid objects, or a date filter: no synonyms.
    ObjectListFilters invalid = f;
    // Synonyms carry a null status and null dates. An Invalid status filter therefore drops the
    // synonym part, and so does any day filter.
    invalid.status = StatusFilter::Invalid;
    EXPECT_FALSE(ObjectListQuery(invalid, ObjectListForm::Views, QStringLiteral("DBA"), true).contains(QStringLiteral("SYNONYM")));
    ObjectListFilters today = f;
    today.days = DaysFilter::Today;
    EXPECT_FALSE(ObjectListQuery(today, ObjectListForm::Views, QStringLiteral("DBA"), true).contains(QStringLiteral("UNION")));
    // Only synonyms asked together with Invalid leaves nothing to query, and the result is an
    // empty string.
    only.status = StatusFilter::Invalid;
    EXPECT_EQ(ObjectListQuery(only, ObjectListForm::Views, QStringLiteral("DBA"), true), QString());
}

// The SysObj form reads the sys.obj$ tables directly. The first and fourth boxes plus sequences
// give three Type# terms. Valid maps to O.STATUS =1, and the owner is matched on u.name.
TEST(ObjectListQuery, SysObjForm) {
    ObjectListFilters f;
    f.types = {true, false, false, true, false, false, false};
    f.sequences = true;
    f.synonyms = true;
    f.status = StatusFilter::Valid;
    f.owner = QStringLiteral("hr");
    f.names = QStringLiteral("x");
    const QString sql = ObjectListQuery(f, ObjectListForm::SysObj, QStringLiteral("DBA"), true);
    EXPECT_TRUE(sql.startsWith(QStringLiteral("select u.name Selected, o.name object_name\r\n  ,decode(o.Type# , 0, 'NEXT OBJECT'")))
        << qPrintable(sql);
    EXPECT_TRUE(sql.contains(QStringLiteral(
        "\r\n  from sys.obj$ o, sys.user$ u, sys.com$ c, sys.trigger$ t\r\n"
        " where ( u.user#=o.owner#  And c.obj#(+) = o.obj#  And t.obj#(+) = o.obj#  And c.col#(+) is null And o.linkname is null "
        "And o.type#  != 10 ) and (o.name like '%X%') and (o.Type#  = 7 or o.Type#  = 11 or o.Type# =6) and (O.STATUS =1) and "
        "(u.name like '%HR%')\r\n UNION ALL\r\n Select synowner.name Selected, syno.name object_name\r\n")))
        << qPrintable(sql);
    // The sys.syn$ part has its own conditions; only the names apply to it.
    const QString both = ObjectListQuery(f, ObjectListForm::SysObj, QStringLiteral("DBA"), false);
    // With mark false the Selected column is left out of both parts, which is why the select opens
    // with two spaces.
    EXPECT_TRUE(both.startsWith(QStringLiteral("select  o.name object_name"))) << qPrintable(both);
    // The sys.syn$ part keeps its own join conditions and takes only the name filter. Owner and
    // the Valid status are not applied to it, yet the part is still added.
    EXPECT_TRUE(both.endsWith(QStringLiteral(
        "(u.name like '%HR%')\r\n UNION ALL\r\n Select  syno.name object_name\r\n  , 'SYNONYM' object_type\r\n"
        "  ,synowner.name owner, null as status, null as enabled\r\n  ,'-> '||syn.owner ||'.'||syn.name as \"Comments\"\r\n"
        "  ,null as TriggerType\r\n  ,syn.obj# ObjID\r\n  ,syno.mtime Last_DDL_Time\r\n  ,syno.ctime Created\r\n"
        "  From sys.syn$ syn, sys.obj$ syno,  sys.user$ synowner\r\n"
        " where ( syn.obj# = syno.obj#) and ( synowner.user# = syno.owner#) and (syno.name like '%X%')")))
        << qPrintable(both);
    f.days = DaysFilter::Yesterday;
    // Yesterday compares o.mtime with trunc(sysdate)-1. Because the result ends with that
    // condition, a date filter leaves out the sys.syn$ part here too.
    EXPECT_TRUE(ObjectListQuery(f, ObjectListForm::SysObj, QStringLiteral("DBA"), false).endsWith(QStringLiteral(" and (o.mtime>trunc(sysdate)-1)")));
}

// An engine's own catalogue is asked by type and name pattern; status and change date are
// kept or dropped here, since the catalogue is not filtered by them.
TEST(ObjectListQuery, CatalogueListTakesTheFilters) {
    ObjectListFilters f = tablesOnly();
    f.sequences = true;
    f.names = QStringLiteral("Gen;; pais ");
    // The ticked table boxes give TABLE, INDEX and VIEW, and the sequences box appends SEQUENCE.
    EXPECT_EQ(CatalogListTypes(f), (QStringList{QStringLiteral("TABLE"), QStringLiteral("INDEX"), QStringLiteral("VIEW"),
                                                QStringLiteral("SEQUENCE")}));
    const auto folding = db::MakeDialect(ServerEngine::Oracle);
    // In "Gen;; pais " the empty piece is dropped and the others are trimmed, folded by the Oracle
    // dialect to upper case and wrapped in %. The pieces are joined back with ';'. Default filters
    // give an empty string.
    EXPECT_EQ(CatalogListPatterns(f, *folding), QStringLiteral("%GEN%;%PAIS%")) << "folded as the engine stores names";
    EXPECT_EQ(CatalogListPatterns(ObjectListFilters{}, *folding), QString());

    // A fixed day makes the date cases independent of the clock.
    const QDate today(2026, 3, 10);
    db::CatalogObject object;
    object.type = QStringLiteral("VIEW");
    object.name = QStringLiteral("v");
    object.status = QStringLiteral("INVALID");
    struct Case {
        const char* what;
        StatusFilter status;
        DaysFilter days;
        QDateTime changed;
        bool kept;
    };
    // The object is INVALID, so Valid drops it and Invalid keeps it. Today keeps a change made at
    // 9:00 today, Yesterday drops one made two days before, and Week keeps one made six days
    // before. With any day filter, an unknown change time drops the object.
    const Case cases[] = {
        {"both statuses, any date", StatusFilter::Both, DaysFilter::Any, {}, true},
        {"valid only", StatusFilter::Valid, DaysFilter::Any, {}, false},
        {"invalid only", StatusFilter::Invalid, DaysFilter::Any, {}, true},
        {"changed today, asked today", StatusFilter::Both, DaysFilter::Today, QDateTime(today, QTime(9, 0)), true},
        {"changed two days ago, asked since yesterday", StatusFilter::Both, DaysFilter::Yesterday,
         QDateTime(today.addDays(-2), QTime(9, 0)), false},
        {"changed six days ago, asked this week", StatusFilter::Both, DaysFilter::Week, QDateTime(today.addDays(-6), QTime()), true},
        {"no change time known, a date asked", StatusFilter::Both, DaysFilter::Week, {}, false},
    };
    // The same filters and object are reused across cases; each case overwrites status, days and
    // lastChanged before the check.
    for (const Case& c : cases) {
        f.status = c.status;
        f.days = c.days;
        object.lastChanged = c.changed;
        EXPECT_EQ(CatalogListKeeps(object, f, today), c.kept) << c.what;
    }
}

TEST(ObjectListFilters, QuestionAndNames) {
    ObjectListFilters f;
    // Default filters count as an unfiltered list only when the second argument is false. Setting
    // a status, a day range or a name each turns the answer to false.
    EXPECT_TRUE(AsksForUnfilteredList(f, false));
    EXPECT_FALSE(AsksForUnfilteredList(f, true));
    f.status = StatusFilter::Valid;
    EXPECT_FALSE(AsksForUnfilteredList(f, false));
    f.status = StatusFilter::Both;
    f.days = DaysFilter::Week;
    EXPECT_FALSE(AsksForUnfilteredList(f, false));
    f.days = DaysFilter::Any;
    f.names = QStringLiteral("a");
    EXPECT_FALSE(AsksForUnfilteredList(f, false));
    // Each * in a pattern becomes %, and the pieces are kept as separated by ';'.
    EXPECT_EQ(NameFilterAsRun(QStringLiteral("EMP*;*X")), QStringLiteral("EMP%;%X"));
}

TEST(ObjectListFilters, GroupBoxes) {
    ObjectListFilters f;
    f.types.fill(false);
    f.types[2] = true;  // Package
    // Ticking the procedures group with only box 2 ticked gives the pattern below, with box 2
    // cleared and the group state Grey.
    TickProcedures(f, true);
    EXPECT_EQ(f.types, (std::array<bool, 7>{true, true, false, true, true, false, false}));
    EXPECT_EQ(f.procedures, GroupState::Grey);
    f.types[2] = true;
    // ProceduresState is derived from the boxes: with box 2 ticked again, all of the group's boxes
    // are ticked and the state is Ticked.
    EXPECT_EQ(ProceduresState(f), GroupState::Ticked);
    TickProcedures(f, false);
    EXPECT_EQ(ProceduresState(f), GroupState::Cleared);
    TickTables(f, false);
    EXPECT_EQ(f.tables, GroupState::Cleared);
    f.types[6] = true;
    // One table box ticked after the group was cleared gives Grey. TickTables(true) then sets the
    // group to Ticked.
    EXPECT_EQ(TablesState(f), GroupState::Grey);
    TickTables(f, true);
    EXPECT_EQ(f.tables, GroupState::Ticked);
}

TEST(ObjectRows, RowCommandTexts) {
    EXPECT_EQ(CompileStatement(QStringLiteral("PROCEDURE HR.P"), QStringLiteral("PROCEDURE"), QStringLiteral("HR"), QStringLiteral("p")),
              QStringLiteral("ALTER PROCEDURE HR.P COMPILE"));
    EXPECT_EQ(CompileStatement(QStringLiteral("PACKAGE BODY HR.PK"), QStringLiteral("PACKAGE BODY"), QStringLiteral("HR"), QStringLiteral("pk")),
              QStringLiteral("ALTER PACKAGE HR.PK COMPILE BODY"));
    EXPECT_EQ(TriggerStateStatement(QStringLiteral("TRIGGER HR.T"), false), QStringLiteral("ALTER TRIGGER HR.T DISABLE"));
    // For a TABLE the synonym name is cut to 11 characters, so EMPLOYEES_HISTORY becomes
    // EMPLOYEES_H. A VIEW keeps the full name.
    EXPECT_EQ(PublicSynonymStatement(QStringLiteral("TABLE"), QStringLiteral("HR"), QStringLiteral("EMPLOYEES_HISTORY")),
              QStringLiteral("CREATE PUBLIC SYNONYM EMPLOYEES_H for HR.EMPLOYEES_HISTORY"));
    EXPECT_EQ(PublicSynonymStatement(QStringLiteral("VIEW"), QStringLiteral("HR"), QStringLiteral("EMPLOYEES_HISTORY")),
              QStringLiteral("CREATE PUBLIC SYNONYM EMPLOYEES_HISTORY for HR.EMPLOYEES_HISTORY"));
    // The comment is trimmed and its quote doubled before it is quoted.
    EXPECT_EQ(TableCommentStatement(QStringLiteral("HR"), QStringLiteral("EMP"), QStringLiteral(" the staff's table ")),
              QStringLiteral("COMMENT ON TABLE HR.EMP is 'the staff''s table'"));
    // The owner and name are upper-cased in the lookup, which reads from ALL_OBJECTS.
    EXPECT_EQ(ObjectLookupQuery(QStringLiteral("hr"), QStringLiteral("emp"), QStringLiteral("TABLE")),
              QStringLiteral("Select OBJECT_ID ObjID, status \r\n  from ALL_OBJECTS\r\n  where owner='HR'\r\n  and object_name = 'EMP'\r\n"
                             "  and Object_Type= 'TABLE'"));
}

TEST(ObjectRows, PrepareMarksRowsAndShowsTriggerTypes) {
    // A list as read (copied into fresh columns) and one with edits not yet accepted (edited
    // in place) come out the same.
    for (const bool pending : {false, true}) {
        db::Recordset rows;
        for (const char* name : {"Selected", "object_name", "object_type", "Comments", "TriggerType"})
            rows.appendField(QString::fromLatin1(name), db::Type::VarChar, 100);
        rows.appendField(QStringLiteral("ObjID"), db::Type::Integer);
        // Appends one accepted row. Field 4 gets a null QVariant when no trigger type is given.
        const auto add = [&rows](const char* name, const char* type, const char* comments, const char* triggerType, int id) {
            rows.addNew();
            rows.setValue(0, QStringLiteral("HR"));
            rows.setValue(1, QString::fromLatin1(name));
            rows.setValue(2, QString::fromLatin1(type));
            rows.setValue(3, QString::fromLatin1(comments));
            rows.setValue(4, triggerType ? QVariant(QString::fromLatin1(triggerType)) : QVariant());
            rows.setValue(5, id);
            rows.update();
        };
        add("EMP", "TABLE", "staff", nullptr, 7);
        add("EMP_T", "TRIGGER", "", "INSERT BEFORE EACH ROW", 8);
        // A lower-case "trigger" row with no trigger type has its "old" comment replaced by null.
        // This shows that every trigger row's Comments is taken from TriggerType, whatever the
        // letter case.
        add("EMP_U", "trigger", "old", nullptr, 9);
        if (!pending) rows.acceptChanges();
        PrepareObjectRows(rows);
        ASSERT_EQ(rows.recordCount(), 3) << pending;
        // Every row's Selected is set to a single space.
        for (qint64 i = 0; i < 3; ++i) EXPECT_EQ(rows.valueAt(i, 0).toString(), QStringLiteral(" ")) << pending;
        EXPECT_EQ(rows.valueAt(0, 3).toString(), QStringLiteral("staff"));
        EXPECT_EQ(rows.valueAt(1, 3).toString(), QStringLiteral("INSERT BEFORE EACH ROW"));
        EXPECT_TRUE(rows.valueAt(2, 3).isNull()) << pending;
        EXPECT_EQ(rows.valueAt(2, 5).toInt(), 9);
        EXPECT_EQ(rows.valueAt(1, 1).toString(), QStringLiteral("EMP_T"));
        // Preparing leaves no pending edits and keeps the cursor on a record rather than at eof.
        EXPECT_FALSE(rows.hasPendingChanges());
        EXPECT_FALSE(rows.eof());
    }
}

}  // namespace
