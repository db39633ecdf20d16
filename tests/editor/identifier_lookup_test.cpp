// The identifier under the cursor and the look-ups on it: the word taken from an editor, a
// text box and a grid row, the tables with a column, and View Code against the scripted server.
#include "editor/identifier_lookup.h"

#include "db/current_connection.h"
#include "db/scripted_connection.h"
#include "editor/editor_buffer.h"
#include "foundation/app_context.h"
#include "foundation/window_commands.h"
#include "tests/dictionary/dictionary_rows.h"
#include "tests/dictionary/fake_object_list.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

using db::ScriptedConnection;

namespace {

// ---- the identifier ----

TEST(IdentifierAt, TheWordAtTheCaretBecomesTheSelection) {
    // Each case marks the caret with "|", so "select * from hr.e|mp where x" puts the caret at
    // offset 18. The dotted name around the caret is returned and becomes the selection. A quoted
    // name comes back without its quotes, but the selection keeps them. A caret between a blank
    // and a comma finds no word.
    struct Case {
        const char* marked;  // the caret at "|"
        const char* expected;
        const char* selected;  // what is selected afterwards
    };
    const Case cases[] = {
        {"select * from hr.e|mp where x", "hr.emp", "hr.emp"},
        {"|emp_id, x", "emp_id", "emp_id"},
        {"x = emp_id|", "emp_id", "emp_id"},
        {"select \"Em|p\" from", "Emp", "\"Emp\""},
        {"total := año_fis|cal + 1;", "año_fiscal", "año_fiscal"},
        {"a |,b", "", ""},
        {"", "", ""},
        {"first line\r\nsecond li|ne(x)", "line", "line"},
        {"pkg.proc|(1, 2)", "pkg.proc", "pkg.proc"},
    };
    // Each case builds a fresh buffer, so no selection carries over from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        const QString marked = QString::fromUtf8(c.marked);
        // The bar is removed from a copy, so marked keeps it for the caret index on the next line.
        PlainEditorBuffer editor(QString(marked).remove(QLatin1Char('|')));
        // Only the empty case has no bar; indexOf then gives -1, and max turns it into caret
        // offset 0.
        editor.setSelection(int(std::max<qsizetype>(0, marked.indexOf(QLatin1Char('|')))), 0);
        EXPECT_EQ(IdentifierAt(editor), QString::fromUtf8(c.expected));
        EXPECT_EQ(editor.selectedText(), QString::fromUtf8(c.selected));
    }
}

// Offsets 1 to 16 cover "  hr.emp\r\nwhere ". The result has its outer blanks trimmed and the CR
// LF pair comes out as one blank. The selection itself keeps its 16 characters.
TEST(IdentifierAt, ASelectionIsTakenAsItIsWithLineBreaksAsBlanks) {
    PlainEditorBuffer editor(QStringLiteral("x  hr.emp\r\nwhere  y"));
    editor.setSelection(1, 16);
    EXPECT_EQ(IdentifierAt(editor), QStringLiteral("hr.emp where"));
    EXPECT_EQ(editor.selLength(), 16);
}

// With an empty selection the whole text is trimmed and used. A non-empty selection wins and is
// trimmed too. A quoted text loses its double quotes, while a lone quote comes back unchanged.
TEST(IdentifierAt, ATextBoxGivesItsSelectionOrItsWholeText) {
    EXPECT_EQ(IdentifierInText(QStringLiteral("  hr.emp  "), QString()), QStringLiteral("hr.emp"));
    EXPECT_EQ(IdentifierInText(QStringLiteral("hr.emp x"), QStringLiteral(" emp ")), QStringLiteral("emp"));
    EXPECT_EQ(IdentifierInText(QStringLiteral("\"Mixed Case\""), QString()), QStringLiteral("Mixed Case"));
    EXPECT_EQ(IdentifierInText(QStringLiteral("\""), QString()), QStringLiteral("\""));
}

// Each case pairs grid column names with one row of values and gives the object type, owner, name
// and line expected from them.
TEST(ObjectOfGridRow, ColumnsByTheirDataFields) {
    struct Case {
        const char* name;
        QStringList fields;
        QStringList values;
        const char *tipo, *owner, *nom;
        int line;
    };
    // Column names match in any case, and a line value is trimmed before it becomes a number.
    // TABLE_NAME and OBJECT_OWNER are not recognised, so that row gives nothing. An "object"
    // column is split into a type that may hold a blank, an owner and a name. A missing value
    // leaves its field empty.
    const Case cases[] = {
        {"dictionary names", {"OBJECT_NAME", "OBJECT_TYPE", "OWNER"}, {"EMP_PKG", "PACKAGE BODY", "HR"}, "PACKAGE BODY", "HR", "EMP_PKG", 0},
        {"any case, with a line", {"owner", "name", "type", "line"}, {"HR", "P1", "PROCEDURE", " 42 "}, "PROCEDURE", "HR", "P1", 42},
        {"other columns ignored", {"TABLE_NAME", "OBJECT_OWNER", "TEXT"}, {"EMP", "HR", "x"}, "", "", "", 0},
        {"object text", {"object", "LINE"}, {"PACKAGE BODY HR.EMP_PKG", "7"}, "PACKAGE BODY", "HR", "EMP_PKG", 7},
        {"fewer values than fields", {"OWNER", "NAME"}, {"HR"}, "", "HR", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each expected field is checked on its own, so a failure names the field that differs.
        const OraObjInfo info = ObjectOfGridRow(c.fields, c.values);
        EXPECT_EQ(info.Tipo, QString::fromLatin1(c.tipo));
        EXPECT_EQ(info.owner, QString::fromLatin1(c.owner));
        EXPECT_EQ(info.Nom, QString::fromLatin1(c.nom));
        EXPECT_EQ(info.line, c.line);
    }
}

// "%TYPE", "%rowtype" and a closing ";" are dropped in any case, and a trailing dot is ignored.
// With four parts, "a.b.c.d" keeps the last two, "c.d".
TEST(LastNamePart, TheLastPartWithoutTypeSuffixes) {
    const char* cases[][2] = {
        {"emp", "emp"},
        {"hr.emp", "emp"},
        {"HR.EMP_PKG.P1%TYPE", "P1"},
        {"emp%rowtype", "emp"},
        {"emp_id;", "emp_id"},
        {"hr.", "hr"},
        {"hr.pkg.", "pkg"},
        {"a.b.c.d", "c.d"},
        {"", ""},
    };
    // The streamed input names the case that failed, since this loop has no SCOPED_TRACE.
    for (const auto& c : cases) EXPECT_EQ(LastNamePart(QString::fromLatin1(c[0])), QString::fromLatin1(c[1])) << c[0];
}

// ---- look-ups against the server ----

const QRegularExpression kSynonymQuery(QStringLiteral("Select \\* from all_synonyms .*"));
const QRegularExpression kObjectsQuery(QStringLiteral("Select OBJECT_ID ObjID.*"), QRegularExpression::DotMatchesEverythingOption);

// Builds an answer shaped like the objects query: OBJID, OBJECT_NAME, OBJECT_TYPE, OWNER and
// STATUS, one row for each list given.
db::Recordset CodeRows(std::initializer_list<QVariantList> rows) {
    return Rows({{"OBJID", db::Type::Integer},
                 {"OBJECT_NAME", db::Type::VarChar},
                 {"OBJECT_TYPE", db::Type::VarChar},
                 {"OWNER", db::Type::VarChar},
                 {"STATUS", db::Type::VarChar}},
                rows);
}

// Rebuilds the exact objects query text, CR LF breaks included, so answerQuery can match it and
// statements() can be compared. The owner clause appears only for a non-empty owner, so
// ObjectsQuery("PKG", "") has no "and owner" line.
QString ObjectsQuery(const QString& name, const QString& owner) {
    return "Select OBJECT_ID ObjID,object_name,object_type,owner,status from DBA_objects\r\n where object_name like '" + name +
           "'" + (owner.isEmpty() ? QString() : "\r\n and owner='" + owner + "'") +
           "\r\n and object_type in ('PROCEDURE','FUNCTION','PACKAGE','PACKAGE BODY','VIEW','TABLE','TRIGGER','SEQUENCE')";
}

// Rebuilds the exact public-synonym query sent for a name, so its answers match and the sent
// statements compare equal.
QString SynonymQuery(const QString& name) {
    return "Select * from all_synonyms where owner='PUBLIC' and synonym_name like '" + name + "'";
}

// A window opened by the navigator: the verbs it was sent, with their arguments.
struct OpenedWindow : CommandWindow {
    // Each verb is kept in the order it arrives, so the tests also check the order, e.g. Colorate
    // before Find.
    QStringList verbs;
    // Find is recorded with its CommandArgument, e.g. "Find PROC", so the member searched for is
    // visible.
    void handleVerb(const QString& verb) override { verbs << verb + (verb == kVerbFind ? " " + CommandArgument() : QString()); }
};

class LookupTest : public DataFolderTest {
protected:
    // Installs a connected scripted server for user SCOTT and this fixture's navigator. Showing
    // object code makes the opened window the command target, so later verbs land in opened.verbs.
    void SetUp() override {
        DataFolderTest::SetUp();
        auto server = std::make_unique<ScriptedConnection>();
        // The raw pointer is taken before the move, because CurrentConnection owns the server
        // afterwards.
        server_ = server.get();
        CurrentConnection().connection = std::move(server);
        CurrentConnection().connected = true;
        // Names given without an owner are keyed and reported under this user, e.g. " SCOTT.emp".
        CurrentConnection().user = QStringLiteral("SCOTT");
        App().navigator = &navigator;
        navigator.onShowObjectCode = [this](const QString&, const QString&, const QString&, int) {
            SetTargetWindow(&opened);
            return true;
        };
    }
    // The target window is cleared before the context reset, so no pointer to opened outlives the
    // fixture.
    void TearDown() override {
        SetTargetWindow(nullptr);
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
    ScriptedConnection& server() { return *server_; }
    // Sends a request with only the identifier set. An empty bring-up callback is passed unless a
    // test gives one.
    GotoCodeResult gotoCode(const QString& identifier, const BringUpFound& bringUp = {}) {
        GotoCodeRequest request;
        request.identifier = identifier;
        return GotoCode(request, lists.factory(), bringUp);
    }

    FakeNavigator navigator;
    FakeObjectLists lists;
    OpenedWindow opened;

private:
    ScriptedConnection* server_ = nullptr;
};

// Only XXCUSTTAB01 ranks as "1.Tables". EMP and XXCUSTTABA1 (a letter where the other has a digit)
// fall into "2.Other". The rows keep the server's order.
TEST_F(LookupTest, ColumnOfListsTheTablesWithConventionTablesFirst) {
    server().answerQuery(QRegularExpression(QStringLiteral("Select table_name .*"), QRegularExpression::DotMatchesEverythingOption),
                         Rows({{"OBJECT_TYPE", db::Type::VarChar},
                               {"OWNER", db::Type::VarChar},
                               {"OBJECT_NAME", db::Type::VarChar},
                               {"COLUMN_NAME", db::Type::VarChar}},
                              {{"EMP", "HR", "EMP", "EMP_ID"}, {"XXCUSTTAB01", "APP", "XXCUSTTAB01", "EMP_ID"},
                               {"XXCUSTTABA1", "APP", "XXCUSTTABA1", "EMP_ID"}}));
    // The alias and "%TYPE" are dropped: the query asks for 'EMP_ID' in upper case, while the
    // caption keeps "emp_id" as typed.
    ColumnOf(QStringLiteral("e.emp_id%TYPE"), lists.factory());
    EXPECT_EQ(server().statements(),
              QStringList{"Select table_name  as Object_type, owner , table_name as Object_name, column_name, data_type, "
                          "data_precision, data_length, nullable\r\n from DBA_tab_columns\r\n where column_name like 'EMP_ID'"});
    ASSERT_EQ(lists.made.size(), 1u);
    FakeObjectList& list = lists.made[0];
    EXPECT_EQ(list.caption, QStringLiteral("emp_id is column of..."));
    EXPECT_EQ(list.kind, QStringLiteral("C"));
    EXPECT_TRUE(list.shown);
    QStringList groups;
    // The list is rewound before it is walked, so every row is read from the first.
    list.query.MovePreStart();
    while (list.query.NextRecord()) groups << list.query.rst->value(QStringLiteral("Object_type")).toString();
    EXPECT_EQ(groups, (QStringList{"2.Other", "1.Tables", "2.Other"}));
    // The rewritten Object_type values must not count as edits, or the list would have changes to
    // save.
    EXPECT_FALSE(list.query.rst->hasPendingChanges()) << "the groups are not edits to save";
}

// A name ending in a dot has no column part, so nothing is queried. A failing query gives one
// error dialog, leaves the busy state off and opens no list.
TEST_F(LookupTest, ColumnOfNothingOrOfAFailedQueryOpensNoList) {
    ColumnOf(QStringLiteral("emp."), lists.factory());
    EXPECT_TRUE(server().statements().isEmpty());
    server().answerError(QRegularExpression(QStringLiteral("Select table_name .*"), QRegularExpression::DotMatchesEverythingOption),
                         QStringLiteral("ORA-00942: table or view does not exist"));
    ColumnOf(QStringLiteral("o'x"), lists.factory());
    // The quote is doubled and the name upper-cased in the literal, so "o'x" is sent as 'O''X'.
    EXPECT_TRUE(server().statements().value(0).endsWith(QStringLiteral("where column_name like 'O''X'")));
    EXPECT_TRUE(lists.made.empty());
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_FALSE(dialogs.busy);
}

// One part is a name; two are owner and name; three add a package member and turn on memberSearch.
// An argument list is cut off first, so "b.c" inside it does not count. "hr." leaves only the
// name.
TEST(CodeTargetOf, OwnerNameAndPackageMember) {
    struct Case {
        const char* identifier;
        const char *owner, *name, *member;
        bool memberSearch;
    };
    const Case cases[] = {
        {"pkg", "", "pkg", "", false},
        {"hr.emp", "hr", "emp", "", false},
        {"SCOTT.PKG.PROC", "SCOTT", "PKG", "PROC", true},
        {"pkg.proc(a, b.c)", "pkg", "proc", "", false},
        {"hr.", "", "hr", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        const CodeTarget t = CodeTargetOf(QString::fromLatin1(c.identifier));
        EXPECT_EQ(t.owner, QString::fromLatin1(c.owner));
        EXPECT_EQ(t.name, QString::fromLatin1(c.name));
        EXPECT_EQ(t.member, QString::fromLatin1(c.member));
        EXPECT_EQ(t.memberSearch, c.memberSearch);
    }
    // FROM is found in any case across line breaks, and the alias after the table is left out.
    // "fromage" is not FROM, and a FROM with nothing after it gives an empty string.
    EXPECT_EQ(TableAfterFrom(QStringLiteral("select a,\r\nb FROM\r\n  hr.emp e where x")), QStringLiteral("hr.emp"));
    EXPECT_EQ(TableAfterFrom(QStringLiteral("select fromage from")), QString());
}

// One objects query with the owner finds both the package and its body. The body is opened,
// coloured and searched for the member. The key is a blank plus owner.name without the member. The
// "Program Units" list is closed once something opens.
TEST_F(LookupTest, ViewCodeOfOwnerPackageMemberOpensTheBodyAndFindsTheMember) {
    server().answerQuery(ObjectsQuery("PKG", "SCOTT"), CodeRows({{1, "PKG", "PACKAGE", "SCOTT", "VALID"},
                                                                {2, "PKG", "PACKAGE BODY", "SCOTT", "VALID"}}));
    const GotoCodeResult result = gotoCode(QStringLiteral("SCOTT.PKG.PROC"));
    EXPECT_EQ(server().statements(), QStringList{ObjectsQuery("PKG", "SCOTT")});
    EXPECT_EQ(navigator.calls, QStringList{"code PACKAGE BODY SCOTT.PKG"});
    EXPECT_EQ(opened.verbs, (QStringList{"Colorate", "Find PROC"}));
    EXPECT_EQ(result.end, GotoCodeResult::Opened);
    EXPECT_EQ(result.key, QStringLiteral(" SCOTT.PKG"));
    ASSERT_EQ(lists.made.size(), 1u);
    EXPECT_EQ(lists.made[0].caption, QStringLiteral("Program Units"));
    EXPECT_EQ(lists.made[0].kind, QStringLiteral("CODE"));
    EXPECT_TRUE(lists.made[0].closed);
}

// "pkg.proc" is first read as owner PKG and name PROC. An empty answer leads to a synonym query
// for PKG, then to PKG with no owner. The member is searched for as typed, "proc". Each attempt
// makes a list, and the first is closed.
TEST_F(LookupTest, ViewCodeRetriesOwnerDotNameAsPackageDotMember) {
    server().answerQuery(ObjectsQuery("PROC", "PKG"), CodeRows({}));
    server().answerQuery(ObjectsQuery("PKG", ""), CodeRows({{1, "PKG", "PACKAGE", "HR", "VALID"},
                                                           {2, "PKG", "PACKAGE BODY", "HR", "VALID"}}));
    gotoCode(QStringLiteral("pkg.proc"));
    EXPECT_EQ(server().statements(), (QStringList{ObjectsQuery("PROC", "PKG"), SynonymQuery("PKG"), ObjectsQuery("PKG", "")}));
    EXPECT_EQ(navigator.calls, QStringList{"code PACKAGE BODY HR.PKG"});
    EXPECT_EQ(opened.verbs, (QStringList{"Colorate", "Find proc"}));
    ASSERT_EQ(lists.made.size(), 2u);
    EXPECT_TRUE(lists.made[0].closed);
}

// A one-part name is first tried as a public synonym. EMP resolves to HR.EMPLOYEES, whose query
// runs under that owner. A TABLE is opened with "desc", not "code". The key still uses the user
// and the name as asked.
TEST_F(LookupTest, ViewCodeSearchesAPublicSynonymUnderItsTarget) {
    server().answerQuery(SynonymQuery("EMP"), Rows({{"TABLE_OWNER", db::Type::VarChar}, {"TABLE_NAME", db::Type::VarChar}},
                                                   {{"HR", "EMPLOYEES"}}));
    server().answerQuery(ObjectsQuery("EMPLOYEES", "HR"), CodeRows({{5, "EMPLOYEES", "TABLE", "HR", "VALID"}}));
    const GotoCodeResult result = gotoCode(QStringLiteral("emp"));
    EXPECT_EQ(server().statements(), (QStringList{SynonymQuery("EMP"), ObjectsQuery("EMPLOYEES", "HR")}));
    EXPECT_EQ(navigator.calls, QStringList{"desc HR.EMPLOYEES"});
    EXPECT_EQ(result.end, GotoCodeResult::Opened);
    EXPECT_EQ(result.key, QStringLiteral(" SCOTT.emp")) << "the key is the name as asked";
}

TEST_F(LookupTest, ViewCodeEndsWithoutOpening) {
    // Found before: the earlier window comes back and nothing is queried.
    QString asked;
    // When the callback returns true for the key, the look-up stops there. The key keeps the owner
    // as given, " hr.emp_pkg".
    gotoCode(QStringLiteral("hr.emp_pkg"), [&](const QString& key) {
        asked = key;
        return true;
    });
    EXPECT_EQ(asked, QStringLiteral(" hr.emp_pkg"));
    EXPECT_TRUE(server().statements().isEmpty());

    // Not found.
    const GotoCodeResult missing = gotoCode(QStringLiteral("nothing_here"));
    // With no rows the look-up ends in a warning naming " SCOTT.nothing_here", and its list is
    // closed.
    EXPECT_EQ(missing.end, GotoCodeResult::Nothing);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Object:  SCOTT.nothing_here\r\nnot found."));
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Warning);
    EXPECT_TRUE(lists.made.back().closed);

    // Several candidates: the list.
    server().answerQuery(ObjectsQuery("EMP", "HR"),
                         CodeRows({{1, "EMP", "TABLE", "HR", "VALID"}, {2, "EMP", "TRIGGER", "HR", "VALID"}}));
    // Two candidates end in ListShown, with result.list pointing at the list that was shown.
    const GotoCodeResult several = gotoCode(QStringLiteral("hr.emp"));
    EXPECT_EQ(several.end, GotoCodeResult::ListShown);
    EXPECT_EQ(several.list, &lists.made.back());
    EXPECT_TRUE(lists.made.back().shown);

    // Nothing selected.
    dialogs.shown.clear();
    // An empty identifier gives one dialog mentioning GotoProc and "Nothing selected", and the
    // navigator is never called.
    gotoCode(QString());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("GotoProc")));
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("Nothing selected")));
    EXPECT_TRUE(navigator.calls.isEmpty());
}

// A row object with a type, owner and name opens straight away without any query; its identifier
// is not looked up.
TEST_F(LookupTest, ViewCodeOnAGridRowOrAStatement) {
    GotoCodeRequest row;
    row.identifier = QStringLiteral("whatever");
    row.rowObject.Tipo = QStringLiteral("PACKAGE BODY");
    row.rowObject.owner = QStringLiteral("HR");
    row.rowObject.Nom = QStringLiteral("EMP_PKG");
    row.rowObject.line = 12;
    EXPECT_EQ(GotoCode(row, lists.factory(), {}).end, GotoCodeResult::Opened);
    EXPECT_EQ(navigator.calls, QStringList{"code PACKAGE BODY HR.EMP_PKG"});
    EXPECT_TRUE(server().statements().isEmpty());

    // In a SQL window with no identifier, the table after FROM, "hr.emp", is looked up and
    // result.fromStatement is set. HR.EMP is missing, so the retry queries the synonym HR and then
    // HR with no owner.
    GotoCodeRequest statement;
    statement.sqlWindow = true;
    statement.statement = QStringLiteral("select *\r\nfrom hr.emp\r\nwhere 1=1");
    const GotoCodeResult result = GotoCode(statement, lists.factory(), {});
    EXPECT_TRUE(result.fromStatement);
    EXPECT_EQ(server().statements(), (QStringList{ObjectsQuery("EMP", "HR"), SynonymQuery("HR"), ObjectsQuery("HR", "")}));
}

}  // namespace
