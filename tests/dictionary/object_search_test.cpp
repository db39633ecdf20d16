// Object searches against the scripted server: the exact queries, and what each result does
// to the list window (closed, shown, an object opened).
#include "dictionary/object_search.h"

#include "db/current_connection.h"
#include "db/scripted_connection.h"
#include "db/sql_one.h"
#include "foundation/app_context.h"
#include "tests/dictionary/dictionary_rows.h"
#include "tests/dictionary/fake_object_list.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

using db::ScriptedConnection;

namespace {

// Answers are matched by pattern, so they fit whichever view prefix the query uses.
// DotMatchesEverything is needed because these texts contain line breaks.
const QRegularExpression kObjectsQuery(QStringLiteral("Select object_name,object_type,owner,status, OBJECT_ID ObjID from .*"),
                                       QRegularExpression::DotMatchesEverythingOption);
// The synonym query is a single line, so it needs no option.
const QRegularExpression kSynonymQuery(QStringLiteral("Select \\* from all_synonyms .*"));
const QRegularExpression kObjQuery(QStringLiteral("Select o.obj#.*"), QRegularExpression::DotMatchesEverythingOption);
const QRegularExpression kReferencesQuery(QStringLiteral("Select null as ObjID.*"), QRegularExpression::DotMatchesEverythingOption);

// Rows in the column order of the objects query. OBJID is the OBJECT_ID alias.
db::Recordset ObjectRows(std::initializer_list<QVariantList> rows) {
    return Rows({{"OBJECT_NAME", db::Type::VarChar},
                 {"OBJECT_TYPE", db::Type::VarChar},
                 {"OWNER", db::Type::VarChar},
                 {"STATUS", db::Type::VarChar},
                 {"OBJID", db::Type::Integer}},
                rows);
}

// There are two NAME columns, in the select's order: the first is the object's name and the last
// is the owner's name from sys.user$.
db::Recordset ObjRows(std::initializer_list<QVariantList> rows) {
    return Rows({{"OBJ#", db::Type::Integer},
                 {"NAME", db::Type::VarChar},
                 {"OWNER#", db::Type::Integer},
                 {"TYPE", db::Type::Integer},
                 {"STATUS", db::Type::Integer},
                 {"NAME", db::Type::VarChar}},
                rows);
}

// A public synonym EMP pointing at owner.table, as the synonym query returns it.
db::Recordset SynonymTarget(const QString& owner, const QString& table) {
    return Rows({{"OWNER", db::Type::VarChar},
                 {"SYNONYM_NAME", db::Type::VarChar},
                 {"TABLE_OWNER", db::Type::VarChar},
                 {"TABLE_NAME", db::Type::VarChar}},
                {{QStringLiteral("PUBLIC"), QStringLiteral("EMP"), owner, table}});
}

// The references query selects null as ObjID, so canned rows pass QVariant() in the first place.
db::Recordset ReferenceRows(std::initializer_list<QVariantList> rows) {
    return Rows({{"OBJID", db::Type::VarChar},
                 {"OBJECT_NAME", db::Type::VarChar},
                 {"OBJECT_TYPE", db::Type::VarChar},
                 {"OWNER", db::Type::VarChar},
                 {"STATUS", db::Type::VarChar}},
                rows);
}

// Each test runs as SCOTT, connected to DEV, with a navigator that records which objects are
// opened.
class ObjectSearchTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        freshServer();
        CurrentConnection().connected = true;
        CurrentConnection().server = QStringLiteral("DEV");
        CurrentConnection().user = QStringLiteral("SCOTT");
        App().navigator = &navigator;
    }
    void TearDown() override {
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
    ScriptedConnection& server() { return *server_; }
    // A server without answers (answers for one text are otherwise used in turn).
    void freshServer() {
        // The raw pointer is taken before the move, because the current connection owns the server
        // afterwards.
        auto server = std::make_unique<ScriptedConnection>();
        server_ = server.get();
        CurrentConnection().connection = std::move(server);
    }
    // Each list window a search creates is appended to made.
    NewObjectList lists() { return lists_.factory(); }
    // The text of the last dialog the search showed.
    QString lastMessage() const { return dialogs.last().text; }

    FakeNavigator navigator;
    FakeObjectLists lists_;
    // A reference into lists_, so tests can write made.
    std::deque<FakeObjectList>& made = lists_.made;

private:
    ScriptedConnection* server_ = nullptr;
};

// ---- Objects like ----

TEST_F(ObjectSearchTest, ObjectsLikeSearchesTheBareNameInUpperCase) {
    struct Case {
        const char* text;
        const char* prefix;
        const char* expectedPattern;  // nullptr: nothing is searched
    };
    // The last dotted part is kept, so HR.EMP_PKG.P1%TYPE searches P1%. A trailing %TYPE, %rowtype
    // or semicolon is dropped. A quote is doubled. Inputs of only wildcards or spaces, and the
    // empty text, run no query and make no list.
    const Case cases[] = {
        {"emp", "DBA", "EMP%"},
        {"HR.EMP_PKG.P1%TYPE", "DBA", "P1%"},
        {"hr.emp%rowtype", "ALL", "EMP%"},
        {"emp_id;", "USER", "EMP_ID%"},
        {"o'brien", "DBA", "O''BRIEN%"},
        {"%_%", "DBA", nullptr},
        {" _ ", "DBA", nullptr},
        {"", "DBA", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The prefix picks the view family, for example DBA_objects or USER_objects.
        CurrentDictionaryOptions().prefix = QString::fromLatin1(c.prefix);
        server().clearCalls();
        made.clear();
        ObjectsLike(QString::fromUtf8(c.text), lists());
        if (!c.expectedPattern) {
            EXPECT_TRUE(server().statements().isEmpty());
            EXPECT_TRUE(made.empty());
            continue;
        }
        const QString pattern = QString::fromLatin1(c.expectedPattern);
        // The expected query text is exact, line break included, and always ends in the pattern
        // with a % added.
        EXPECT_EQ(server().statements(),
                  QStringList{QStringLiteral("Select object_name,object_type,owner,status, OBJECT_ID ObjID from ") +
                              QString::fromLatin1(c.prefix) + QStringLiteral("_objects\r\n where object_name like '") + pattern +
                              QStringLiteral("'")});
        ASSERT_EQ(made.size(), 1u);
        // The caption shows the pattern with doubled quotes undone: O''BRIEN% appears as
        // 'O'BRIEN%'.
        EXPECT_EQ(made[0].caption, QStringLiteral("Objects like '") + QString(pattern).replace("''", "'") + QStringLiteral("'"));
        EXPECT_EQ(made[0].kind, QStringLiteral("O"));
        // The list's own query holds the same text that was sent.
        EXPECT_EQ(made[0].query.CurrentQuery(), server().statements().value(0));
    }
}

// One object opens directly and its list is closed. Several objects show the list.
TEST_F(ObjectSearchTest, ObjectsLikeOpensListsOrReportsByTheRowsFound) {
    const QVariant v = QStringLiteral("VALID");
    struct Case {
        const char* name;
        db::Recordset rows;
        QStringList navigation;
        bool shown;
    };
    // A table opens as "desc", any other type as "code". A package spec found with its body opens
    // the body. Synonyms are ignored when counting. Two different objects, or two specs, show the
    // list.
    const Case cases[] = {
        {"one row opens", ObjectRows({{"EMP_PKG", "PACKAGE", "HR", v, 7}}), {"code PACKAGE HR.EMP_PKG"}, false},
        {"one table opens in the table window", ObjectRows({{"EMP", "TABLE", "HR", v, 8}}), {"desc HR.EMP"}, false},
        {"package spec and body: the body opens",
         ObjectRows({{"EMP_PKG", "PACKAGE", "HR", v, 7}, {"EMP_PKG", "PACKAGE BODY", "HR", v, 9}}),
         {"code PACKAGE BODY HR.EMP_PKG"},
         false},
        {"a synonym does not count",
         ObjectRows({{"EMP", "SYNONYM", "PUBLIC", v, 3}, {"EMP", "VIEW", "HR", v, 4}}),
         {"code VIEW HR.EMP"},
         false},
        {"a table and a view: the list", ObjectRows({{"EMP", "TABLE", "HR", v, 8}, {"EMP_V", "VIEW", "HR", v, 4}}), {}, true},
        {"only package specs: the list",
         ObjectRows({{"A", "PACKAGE", "HR", v, 1}, {"B", "PACKAGE", "HR", v, 2}}),
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        navigator.calls.clear();
        made.clear();
        // A new server per case, so the only answer it holds is this case's rows.
        freshServer();
        server().answerQuery(kObjectsQuery, c.rows);
        ObjectsLike(QStringLiteral("emp"), lists());
        EXPECT_EQ(navigator.calls, c.navigation);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].shown, c.shown);
        // The list is closed exactly when it is not shown.
        EXPECT_EQ(made[0].closed, !c.shown);
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

// No answer means no rows. The message names only the bare name, in the case it was typed.
TEST_F(ObjectSearchTest, ObjectsLikeWithoutRowsClosesTheListAndSaysNotFound) {
    ObjectsLike(QStringLiteral("hr.emp"), lists());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0].closed);
    EXPECT_FALSE(made[0].shown);
    EXPECT_EQ(lastMessage(), QStringLiteral("Object \"emp\"\r\n not found."));
    EXPECT_TRUE(navigator.calls.isEmpty());
}

// A failing query shows two dialogs: the error under the title QueryProcs, then the not-found
// message.
TEST_F(ObjectSearchTest, AFailingListQueryIsReportedAndCountsAsNotFound) {
    server().answerError(kObjectsQuery, QStringLiteral("ORA-00942: table or view does not exist"));
    ObjectsLike(QStringLiteral("emp"), lists());
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("QueryProcs"));
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral(": ORA-00942: table or view does not exist")));
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("Object \"emp\"\r\n not found."));
    // No rows are bound, and the busy state is cleared afterwards.
    EXPECT_EQ(made[0].binds, 0);
    EXPECT_TRUE(made[0].closed);
    EXPECT_FALSE(dialogs.busy);
}

// ---- find object named ----

TEST_F(ObjectSearchTest, FindObjectNamedFollowsAPublicSynonymToItsTable) {
    // FindObjectNamed first looks up a public synonym of the upper-cased name. The synonym's
    // target then replaces the name in the sys.obj$ query, which is limited to the given type
    // codes.
    server().answerQuery(kSynonymQuery, SynonymTarget(QStringLiteral("HR"), QStringLiteral("EMPLOYEES")));
    server().answerQuery(kObjQuery, ObjRows({{4711, "EMPLOYEES", 44, 2, 1, "HR"}}));
    QString name = QStringLiteral("emp");
    OraObjInfo info;
    // The last argument is the chooser, left empty because only one row comes back.
    ASSERT_TRUE(FindObjectNamed(name, QStringLiteral("2,4"), info, {}));
    EXPECT_EQ(server().statements(),
              (QStringList{"Select * from all_synonyms where owner='PUBLIC' and synonym_name like 'EMP'",
                           "Select o.obj#,o.name,o.owner#,o.type# type ,o.status,u.name\r\n from sys.obj$ o, sys.user$ u\r\n "
                           "where u.user# = o.owner#\r\n and o.linkname is null\r\n and o.name like 'EMPLOYEES'\r\n and "
                           "o.type#  in (2,4)"}));
    // name is both input and output: it comes back as the synonym target's name.
    EXPECT_EQ(name, QStringLiteral("EMPLOYEES"));
    EXPECT_EQ(info.ID, 4711);
    EXPECT_EQ(info.Nom, QStringLiteral("EMPLOYEES"));
    EXPECT_EQ(info.OwnerID, 44);
    EXPECT_EQ(info.owner, QStringLiteral("HR"));
    EXPECT_EQ(info.TipoID, 2);
    // Tipo is derived from the type code 2, not read as text.
    EXPECT_EQ(info.Tipo, QStringLiteral("TABLE"));
    EXPECT_EQ(info.Status, 1);
    EXPECT_TRUE(dialogs.shown.empty());
}

// With no type codes, the query has no type# clause. The quote is doubled in the queries and shown
// once in the message.
TEST_F(ObjectSearchTest, FindObjectNamedWithoutTypesAndWithQuotes) {
    QString name = QStringLiteral("it's");
    OraObjInfo info;
    EXPECT_FALSE(FindObjectNamed(name, QString(), info, {}));
    EXPECT_EQ(server().statements(),
              (QStringList{"Select * from all_synonyms where owner='PUBLIC' and synonym_name like 'IT''S'",
                           "Select o.obj#,o.name,o.owner#,o.type# type ,o.status,u.name\r\n from sys.obj$ o, sys.user$ u\r\n "
                           "where u.user# = o.owner#\r\n and o.linkname is null\r\n and o.name like 'IT''S'"}));
    EXPECT_EQ(lastMessage(), QStringLiteral("Objects named 'IT'S'\r\nObject not found."));
}

// Without rows, the message names the types from the codes, joined with " or ".
TEST_F(ObjectSearchTest, FindObjectNamedNotFoundNamesTheTypes) {
    QString name = QStringLiteral("emp");
    OraObjInfo info;
    EXPECT_FALSE(FindObjectNamed(name, QStringLiteral("2,4"), info, {}));
    EXPECT_EQ(lastMessage(), QStringLiteral("TABLE or VIEW named 'EMP'\r\nObject not found."));
    EXPECT_EQ(TypeCodesText(QStringLiteral("7,8,9,11")), QStringLiteral("PROCEDURE or FUNCTION or PACKAGE or PACKAGE BODY"));
    EXPECT_EQ(TypeCodesText(QStringLiteral("1,2,3,4,5,6,7,8,9,11,12")).count(QStringLiteral(" or ")), 9);
}

// Whichever query fails, the result is false and the search stops there. The statement counts show
// it: one statement when synonyms fail, two when objects fail.
TEST_F(ObjectSearchTest, FindObjectNamedIsFalseWhenAQueryCannotRun) {
    struct Case {
        const char* name;
        QRegularExpression failing;
        int statements;
    };
    const Case cases[] = {{"synonyms", kSynonymQuery, 1}, {"objects", kObjQuery, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshServer();
        server().answerError(c.failing, QStringLiteral("ORA-01031: insufficient privileges"));
        QString name = QStringLiteral("emp");
        OraObjInfo info;
        EXPECT_FALSE(FindObjectNamed(name, QStringLiteral("2"), info, {}));
        EXPECT_EQ(server().statements().size(), c.statements);
    }
    // No dialog is shown and the busy state is cleared.
    EXPECT_TRUE(dialogs.shown.empty()) << "a failure is only the false result";
    EXPECT_FALSE(dialogs.busy);
}

// With several rows, the chooser gets the caption and the rows and returns a row index. -1 means
// nothing was chosen.
TEST_F(ObjectSearchTest, FindObjectNamedLetsTheUserChooseAmongSeveral) {
    server().answerQuery(kObjQuery, ObjRows({{1, "EMP", 44, 2, 1, "HR"}, {2, "EMP", 45, 4, 1, "SALES"}}));
    QString captionSeen;
    qint64 rowsSeen = 0;
    for (const int pick : {1, -1}) {
        SCOPED_TRACE(pick);
        QString name = QStringLiteral("EMP");
        OraObjInfo info;
        const bool found = FindObjectNamed(name, QStringLiteral("2,4"), info, [&](const QString& caption, TolmaQuery& rows) {
            captionSeen = caption;
            rowsSeen = rows.RecCount();
            return pick;
        });
        EXPECT_EQ(captionSeen, QStringLiteral("Select Object..."));
        EXPECT_EQ(rowsSeen, 2);
        EXPECT_EQ(found, pick >= 0);
        if (found) {
            // Index 1 is the second row: the SALES view with ID 2.
            EXPECT_EQ(info.ID, 2);
            EXPECT_EQ(info.owner, QStringLiteral("SALES"));
            EXPECT_EQ(info.Tipo, QStringLiteral("VIEW"));
        }
    }
}

// ---- referenced by ----

TEST_F(ObjectSearchTest, ReferencedByAddsTheUsersOfItsSynonym) {
    // With the ALL prefix, the first query lists the dependants of EMPLOYEES. The synonym EMPS
    // found among them is added with a UNION, and the list is bound again with that text.
    CurrentDictionaryOptions().prefix = QStringLiteral("ALL");
    server().answerQuery(kReferencesQuery, ReferenceRows({{QVariant(), "EMP_PKG", "PACKAGE BODY", "HR", "N/A"},
                                                          {QVariant(), "EMPS", "SYNONYM", "PUBLIC", "N/A"},
                                                          {QVariant(), "EMPX", "SYNONYM", "PUBLIC", "N/A"}}));
    ReferencedBy(QStringLiteral("employees"), QString(), lists());
    const QString first =
        "Select null as ObjID, Name as object_name, type as object_type , owner, 'N/A' as status \r\n from ALL_dependencies\r\n "
        "where REFERENCED_NAME like 'EMPLOYEES'\r\n and referenced_type<>'NON-EXISTENT'";
    const QString second = first +
                           "\r\n UNION\r\n Select null as ObjID, Name as object_name, type as object_type , owner, 'N/A' as "
                           "status \r\n from ALL_dependencies\r\n where REFERENCED_NAME like 'EMPS' and "
                           "referenced_type<>'NON-EXISTENT'";
    EXPECT_EQ(server().statements(), (QStringList{first, second}));
    ASSERT_EQ(made.size(), 1u);
    // Only EMPS is added, not EMPX, both in the caption and in the second query.
    EXPECT_EQ(made[0].caption, QStringLiteral("employees is referenced by... (Also SYNON EMPS)"));
    EXPECT_EQ(made[0].kind, QStringLiteral("O"));
    EXPECT_EQ(made[0].query.CurrentQuery(), second);
    // Two binds: the first query's rows, then the UNION's rows.
    EXPECT_EQ(made[0].binds, 2);
    EXPECT_TRUE(made[0].shown);
}

// When a type is given, the query is limited to it with an upper-cased type = clause.
TEST_F(ObjectSearchTest, ReferencedByOfATypeWithoutSynonyms) {
    server().answerQuery(kReferencesQuery, ReferenceRows({{QVariant(), "EMP_PKG", "PACKAGE BODY", "HR", "N/A"}}));
    ReferencedBy(QStringLiteral("o'k"), QStringLiteral("package body"), lists());
    EXPECT_EQ(server().statements(),
              QStringList{"Select null as ObjID, Name as object_name, type as object_type , owner, 'N/A' as status \r\n from "
                          "DBA_dependencies\r\n where REFERENCED_NAME like 'O''K'\r\n and referenced_type<>'NON-EXISTENT'\r\n "
                          "and type = 'PACKAGE BODY'"});
    ASSERT_EQ(made.size(), 1u);
    // The caption uses the type as passed, with an s added, and the name as passed.
    EXPECT_EQ(made[0].caption, QStringLiteral("package bodys referencing o'k"));
    EXPECT_TRUE(made[0].shown);
}

// An empty name runs no query and makes no list.
TEST_F(ObjectSearchTest, ReferencedByOfNothingDoesNothing) {
    ReferencedBy(QString(), QString(), lists());
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(server().statements().isEmpty());
}

}  // namespace
