// Stored text and generated DDL against the scripted server: the exact dictionary queries for
// each choice of views, and the texts built from canned rows.
#include "dictionary/source.h"

#include "db/current_connection.h"
#include "db/scripted_connection.h"
#include "db/sql_one.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include "tests/dictionary/dictionary_rows.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

using db::ScriptedConnection;

namespace {

// The three patterns match only the opening words of the source, view and trigger queries.
// DotMatchesEverything lets `.*` run across the CRLF breaks inside those statements, so one
// pattern answers every owner and type variant. Matching is case-sensitive, so "Select text" never
// answers the view query's "Select Text".
const QRegularExpression kSourceQuery(QStringLiteral("Select text from .*"), QRegularExpression::DotMatchesEverythingOption);
const QRegularExpression kViewQuery(QStringLiteral("Select Text from .*"), QRegularExpression::DotMatchesEverythingOption);
const QRegularExpression kTriggerQuery(QStringLiteral("Select description,trigger_body from .*"),
                                       QRegularExpression::DotMatchesEverythingOption);

// Builds a one-column TEXT recordset with one row per given value, in the given order; a null
// QVariant gives a row whose line is null. acceptChanges and moveFirst leave the rows committed
// and the cursor on the first one.
db::Recordset SourceLines(std::initializer_list<QVariant> lines) {
    db::Recordset rs;
    rs.appendField(QStringLiteral("TEXT"), db::Type::VarChar, 4000);
    for (const QVariant& line : lines) {
        rs.addNew();
        rs.setValue(0, line);
        rs.update();
    }
    rs.acceptChanges();
    rs.moveFirst();
    return rs;
}

// One row in one LongVarChar column named TEXT, which is the shape the view query reads.
db::Recordset ViewRow(const QString& text) { return Rows({{"TEXT", db::Type::LongVarChar}}, {{text}}); }

// SYNONYM_NAME is fixed at "X", yet the expected DDL below says EMP. The synonym's name therefore
// comes from the argument to SynonymDDL, not from this row.
db::Recordset SynonymRow(const QVariant& owner, const QVariant& tableOwner, const QVariant& tableName, const QVariant& link) {
    return Rows({{"OWNER", db::Type::VarChar},
                 {"SYNONYM_NAME", db::Type::VarChar},
                 {"TABLE_OWNER", db::Type::VarChar},
                 {"TABLE_NAME", db::Type::VarChar},
                 {"DB_LINK", db::Type::VarChar}},
                {{owner, QStringLiteral("X"), tableOwner, tableName, link}});
}

// Only the cycle, order and cache flags vary. The fixed HIGHWATER 1041 is what the expected DDL
// shows as START WITH, and the double MAXVALUE 999999999.0 is printed without decimals.
db::Recordset SequenceRow(const QVariant& cycle, const QVariant& order, const QVariant& cache) {
    return Rows({{"OBJ#", db::Type::Integer},
                 {"INCREMENT$", db::Type::Integer},
                 {"MINVALUE", db::Type::Integer},
                 {"MAXVALUE", db::Type::Double},
                 {"CYCLE#", db::Type::Integer},
                 {"ORDER$", db::Type::Integer},
                 {"CACHE", db::Type::Integer},
                 {"HIGHWATER", db::Type::Integer}},
                {{4711, 1, 1, 999999999.0, cycle, order, cache, 1041}});
}

// The pointer while each query was sent, and the pointer now.
class WatchedServer : public ScriptedConnection {
public:
    // Keeps a reference, not a copy, so the dialogs object must outlive this server; the fixture's
    // dialogs member does.
    explicit WatchedServer(const ScriptedDialogs& dialogs) : dialogs_(dialogs) {}
    // Holds one entry per opened query, in the order the queries were sent.
    std::vector<bool> busyAtQuery;
    // Reads the busy flag before delegating, so each entry is the state while that query is being
    // opened.
    std::unique_ptr<db::Recordset> openRecordset(const QString& sql, const db::RecordsetOptions& options) override {
        busyAtQuery.push_back(dialogs_.busy);
        return ScriptedConnection::openRecordset(sql, options);
    }

private:
    const ScriptedDialogs& dialogs_;
};

// Each test starts on a fresh ScriptedConnection that is marked connected, on server DEV as user
// SCOTT. A query with no scripted answer acts as one that returns no row, as several tests below
// rely on.
class SourceTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        use(std::make_unique<ScriptedConnection>());
        ConnectionRecord& cc = CurrentConnection();
        // DEV and SCOTT reappear in expected texts: "on DEV" in the not-found message, SCOTT as
        // the owner when none is given, and "SQLExec@DEV" as a dialog title.
        cc.server = QStringLiteral("DEV");
        cc.user = QStringLiteral("SCOTT");
    }
    void TearDown() override {
        // Resetting the whole context drops settings a test made, such as a navigator pointer to a
        // test-local object.
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
    // Moving the new server into the current connection destroys the previous one. server_ is a
    // non-owning pointer that stays valid until the next call. The typed return lets a test script
    // a derived server such as WatchedServer.
    template <typename Server>
    Server& use(std::unique_ptr<Server> server) {
        Server& s = *server;
        CurrentConnection().connection = std::move(server);
        CurrentConnection().connected = true;
        server_ = &s;
        return s;
    }
    ScriptedConnection& server() { return *server_; }
    // Lists every statement sent since the server was created or since clearCalls.
    QStringList sent() const { return server_->statements(); }

private:
    ScriptedConnection* server_ = nullptr;
};

// With the default id of 0, GetSource for a sequence first looks the object number up in
// DBA_objects, as a later test scripts.
OraObjInfo Info(const QString& type, const QString& owner, const QString& name, qint32 id = 0) {
    OraObjInfo info;
    info.Tipo = type;
    info.owner = owner;
    info.Nom = name;
    info.ID = id;
    return info;
}

// ---- the queries ----

TEST_F(SourceTest, QueriesReadTheViewsOfTheChosenPrefix) {
    // "sys.DBA" shows the prefix is pasted verbatim before the view suffix, giving names such as
    // sys.DBA_source.
    for (const char* p : {"DBA", "ALL", "USER", "sys.DBA"}) {
        const QString prefix = QString::fromLatin1(p);
        SCOPED_TRACE(p);
        CurrentDictionaryOptions().prefix = prefix;
        // Each pass compares only its own eight statements, not those of earlier prefixes.
        server().clearCalls();
        ReadStoredText("pkg_x", "package body", "scott");
        // An empty type or owner drops that condition from the where clause altogether.
        ReadStoredText("pkg_x", "", "");
        ReadStoredText("v1", "view", "scott");
        ReadStoredText("v1", "View", "");
        ReadStoredText("trg1", "TRIGGER", "scott");
        ReadStoredText("trg1", "trigger", "");
        SynonymDDL("App", "Emp");
        SequenceDDL(4711, "HR", "SEQ1");
        // Source and trigger names, types and owners are upper-cased, while view names and owners
        // keep their case.
        EXPECT_EQ(sent(), (QStringList{
                              "Select text from " + prefix +
                                  "_source\r\n where name = 'PKG_X'\r\n and type = 'PACKAGE BODY'\r\n and owner = "
                                  "'SCOTT'\r\n order by line",
                              "Select text from " + prefix + "_source\r\n where name = 'PKG_X'\r\n order by line",
                              // View names go as given.
                              "Select Text from " + prefix + "_views\r\n where view_name = 'v1'\r\n and owner = 'scott'",
                              "Select Text from " + prefix + "_views\r\n where view_name = 'v1'",
                              "Select description,trigger_body from " + prefix +
                                  "_Triggers\r\n where trigger_name = 'TRG1'\r\n and owner = 'SCOTT'",
                              "Select description,trigger_body from " + prefix + "_Triggers\r\n where trigger_name = 'TRG1'",
                              // Synonyms and sequences read the same tables whatever the choice.
                              "select * from all_synonyms where owner='App' and SYNONYM_name='Emp'",
                              "select * from sys.seq$ where obj#=4711",
                          }));
    }
    // None of these queries has an answer, and a query without rows raises no dialog.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(SqlOne().open) << "every query is closed after it was read";
}

// No prefix is set here, so the expected DBA_ views show the default. Each single quote becomes
// two before the text goes inside quotes, after any upper-casing.
TEST_F(SourceTest, QuotesInNamesAreDoubled) {
    ReadStoredText("o'pkg", "PACKAGE", "o'wner");
    ViewText("o'wner", "it's");
    TriggerText("o'wner", "it's");
    SynonymDDL("o'wner", "it's");
    EXPECT_EQ(sent(), (QStringList{
                          "Select text from DBA_source\r\n where name = 'O''PKG'\r\n and type = 'PACKAGE'\r\n and owner = "
                          "'O''WNER'\r\n order by line",
                          "Select Text from DBA_views\r\n where view_name = 'it''s'\r\n and owner = 'o''wner'",
                          "Select description,trigger_body from DBA_Triggers\r\n where trigger_name = 'IT''S'\r\n and "
                          "owner = 'O''WNER'",
                          "select * from all_synonyms where owner='o''wner' and SYNONYM_name='it''s'",
                      }));
}

// LoadTextFrom is given rows so that it opens no not-found dialog. The five retrievals then send
// exactly five queries.
TEST_F(SourceTest, EveryRetrievalShowsTheHourglass) {
    auto& watched = use(std::make_unique<WatchedServer>(dialogs));
    watched.answerQuery(kSourceQuery, SourceLines({"package p is\n", "end;\n"}));
    LoadTextFrom("P", "PACKAGE", "HR");
    ViewText("HR", "V1");
    TriggerText("HR", "T1");
    SynonymDDL("HR", "S1");
    SequenceDDL(1, "HR", "Q1");
    // Every query ran with the busy flag set, and the last check shows it cleared again
    // afterwards.
    EXPECT_EQ(watched.busyAtQuery, std::vector<bool>(5, true));
    EXPECT_FALSE(dialogs.busy);
}

// ---- stored source ----

TEST_F(SourceTest, StoredLinesGetOneCrLfEach) {
    // Traced: "  a number;" gains a CRLF; "" and the null line each become a bare CRLF; each inner
    // LF becomes CRLF; and "  d number;\r\n" keeps a single CRLF rather than two.
    server().answerQuery(kSourceQuery, SourceLines({"package body pkg_x is\n", "  a number;", "", QVariant(),
                                                    "  b number;\n  c number;\n", "  d number;\r\n", "end;\n"}));
    const StoredText read = ReadStoredText("PKG_X", "PACKAGE BODY", "");
    EXPECT_TRUE(read.found);
    EXPECT_EQ(read.text, "package body pkg_x is\r\n  a number;\r\n\r\n\r\n  b number;\r\n  c number;\r\n  d number;\r\nend;\r\n");
}

TEST_F(SourceTest, OwnerIsPutInFrontOfTheNameWhenTheStoredTextLacksIt) {
    struct Case {
        const char* name;
        const char* stored;  // first stored line
        const char* owner;
        const char* expected;
    };
    // A case such as "no owner" shows that an empty owner leaves the text untouched, even though
    // the connection's user is SCOTT.
    const Case cases[] = {
        {"owner already in front", "PACKAGE BODY SCOTT.PKG_X IS", "SCOTT", "PACKAGE BODY SCOTT.PKG_X IS"},
        {"stored words replaced by the type, owner upper-cased", "package body pkg_x is", "scott",
         "PACKAGE BODY SCOTT.pkg_x is"},
        {"quoted name keeps its quote", "package body \"pkg_x\" is", "SCOTT", "PACKAGE BODY SCOTT.\"pkg_x\" is"},
        {"owner only after the name", "package body pkg_x is -- for scott", "SCOTT",
         "PACKAGE BODY SCOTT.pkg_x is -- for scott"},
        {"name absent", "package body other_pkg is", "SCOTT", "package body other_pkg is"},
        {"no owner", "package body pkg_x is", "", "package body pkg_x is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case stops an answer scripted for one case from serving the next.
        ScriptedConnection& s = use(std::make_unique<ScriptedConnection>());
        s.answerQuery(kSourceQuery, SourceLines({QString::fromUtf8(c.stored) + "\n", "end;\n"}));
        const StoredText read = ReadStoredText("PKG_X", "PACKAGE BODY", QString::fromUtf8(c.owner));
        EXPECT_EQ(read.text, QString::fromUtf8(c.expected) + "\r\nend;\r\n");
    }

    // Names and owners count only as words of their own: the P of PACKAGE is not procedure P,
    // and HR in CHRIS is not the owner.
    const struct {
        const char* name;
        const char* type;
        const char* stored;
        const char* expected;
    } words[] = {
        {"P", "PACKAGE BODY", "PACKAGE BODY p IS", "PACKAGE BODY HR.p IS"},
        {"F", "FUNCTION", "function f(a number) return number is -- chris", "FUNCTION HR.f(a number) return number is -- chris"},
    };
    // Traced: for name P, the P inside PACKAGE is skipped and the whole word p gets HR. in front.
    // For name F, the "chris" in the trailing comment is not taken as the owner.
    for (const auto& w : words) {
        SCOPED_TRACE(w.stored);
        ScriptedConnection& s = use(std::make_unique<ScriptedConnection>());
        s.answerQuery(kSourceQuery, SourceLines({QString::fromUtf8(w.stored) + "\n"}));
        EXPECT_EQ(ReadStoredText(w.name, w.type, "HR").text, QString::fromUtf8(w.expected) + "\r\n");
    }

}

// Every outcome here is found == false, and none opens a dialog.
TEST_F(SourceTest, NothingReadIsNotFoundWithoutMessages) {
    EXPECT_FALSE(ReadStoredText("", "PACKAGE", "HR").found);
    EXPECT_TRUE(sent().isEmpty()) << "an empty name sends nothing";

    // No row; then a row without the expected column.
    EXPECT_EQ(ReadStoredText("P", "PACKAGE", "HR").found, false);
    // This row has a column but not TEXT, and it still counts as not found rather than as an
    // error.
    server().answerQuery(kSourceQuery, Rows({{"OTHER", db::Type::VarChar}}, {{"x"}}));
    EXPECT_EQ(ReadStoredText("P", "PACKAGE", "HR").found, false);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(SqlOne().open);
}

TEST_F(SourceTest, LoadTextFromSaysWhatWasNotFound) {
    // With an empty owner, the message names the connection user (SCOTT.PKG_X) and the server (on
    // DEV). The returned text is the same message shown in the Critical dialog.
    StoredText loaded = LoadTextFrom("PKG_X", "PACKAGE BODY", "");
    const QString message = "No source text found for:\r\nPACKAGE BODY SCOTT.PKG_X\r\non DEV";
    EXPECT_FALSE(loaded.found);
    EXPECT_EQ(loaded.text, message);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().title, "Load Source");
    EXPECT_EQ(dialogs.last().text, message);
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Critical);

    dialogs.shown.clear();
    server().clearCalls();
    // An empty name is caught before any query, with its own title and a Warning icon.
    loaded = LoadTextFrom("", "PACKAGE", "HR");
    EXPECT_FALSE(loaded.found);
    EXPECT_TRUE(sent().isEmpty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().title, "LoadTextFrom");
    EXPECT_EQ(dialogs.last().text, "No name specified");
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Warning);

    dialogs.shown.clear();
    // A found text opens no dialog and gets the usual treatment: type upper-cased and owner in
    // front.
    server().answerQuery(kSourceQuery, SourceLines({"procedure p1 is\n", "begin null; end;\n"}));
    loaded = LoadTextFrom("P1", "PROCEDURE", "HR");
    EXPECT_TRUE(loaded.found);
    EXPECT_EQ(loaded.text, "PROCEDURE HR.p1 is\r\nbegin null; end;\r\n");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(SourceTest, AFailingQueryIsReportedOnceAndLeavesNothingOpen) {
    // Two dialogs follow a failure: the server's error first, then the usual Load Source not-found
    // message.
    server().answerError(kSourceQuery, "ORA-00942: table or view does not exist");
    const StoredText loaded = LoadTextFrom("P1", "PROCEDURE", "HR");
    EXPECT_FALSE(loaded.found);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(dialogs.shown[0].text.contains("ORA-00942"));
    EXPECT_EQ(dialogs.shown[1].title, "Load Source");
    EXPECT_FALSE(SqlOne().open);

    // View and trigger failures also come back as not found. Afterwards the busy flag is clear, so
    // it is reset even on the error path.
    server().answerError(kViewQuery, "ORA-00942: table or view does not exist");
    EXPECT_FALSE(ViewText("HR", "V1").found);
    server().answerError(kTriggerQuery, "ORA-00942: table or view does not exist");
    EXPECT_FALSE(TriggerText("HR", "T1").found);
    EXPECT_FALSE(dialogs.busy);
}

// ---- views and triggers ----

TEST_F(SourceTest, ViewTextIsTheViewHeaderAndItsQuery) {
    // Unlike stored source, a view with no row still reports found, with empty text.
    StoredText view = ViewText("HR", "V1");
    EXPECT_TRUE(view.found) << "no row is not a failure";
    EXPECT_TRUE(view.text.isEmpty());

    // The header keeps the owner and name as given ("VIEW hr.v1"). Each LF in the stored query
    // becomes CRLF, with no CRLF added at the end.
    server().answerQuery(kViewQuery, ViewRow("select a\nfrom t"));
    view = ViewText("hr", "v1");
    EXPECT_TRUE(view.found);
    EXPECT_EQ(view.text, "VIEW hr.v1 as \r\nselect a\r\nfrom t");
    // With no owner, the header has no dot: "VIEW V1".
    EXPECT_EQ(ViewText("", "V1").text, "VIEW V1 as \r\nselect a\r\nfrom t");
    // Through ReadStoredText the owner already stands in front of the name.
    EXPECT_EQ(ReadStoredText("V1", "View", "HR").text, "VIEW HR.V1 as \r\nselect a\r\nfrom t");
}


TEST_F(SourceTest, TriggerTextLosesNulCharacters) {
    QString body = "begin\n  :new.id := 1;\nend;";
    // NULs go in at index 5, right after "begin", and at the end; the expected text shows both
    // removed.
    body.insert(5, QChar(0));
    body.append(QChar(0));
    server().answerQuery(kTriggerQuery, Rows({{"DESCRIPTION", db::Type::VarChar}, {"TRIGGER_BODY", db::Type::LongVarChar}},
                                             {{"trg1 before insert on emp\nfor each row\n", body}}));
    // The description's trailing LF becomes the CRLF that separates it from the body. TriggerText
    // itself puts no owner in front, even though HR was passed.
    EXPECT_EQ(TriggerText("HR", "TRG1").text,
              "TRIGGER trg1 before insert on emp\r\nfor each row\r\nbegin\r\n  :new.id := 1;\r\nend;");
    // The owner goes in front of the name, and the type as given replaces the word TRIGGER.
    EXPECT_EQ(ReadStoredText("trg1", "Trigger", "hr").text,
              "Trigger HR.trg1 before insert on emp\r\nfor each row\r\nbegin\r\n  :new.id := 1;\r\nend;");
}

// ---- synonyms and sequences ----

TEST_F(SourceTest, SynonymDDL) {
    struct Case {
        const char* name;
        const char* owner;
        QVariant rowOwner, tableOwner, link;
        const char* expected;
    };
    // The public case writes no owner before EMP. A null link still leaves an empty CRLF line,
    // while a link adds "@" and the link. A null table owner gives a bare "FOR EMP".
    const Case cases[] = {
        {"private", "APP", "APP", "HR", {}, "CREATE SYNONYM APP.EMP\r\n FOR HR.EMP\r\n\r\n"},
        {"public", "PUBLIC", "public", "HR", {}, "CREATE PUBLIC SYNONYM EMP\r\n FOR HR.EMP\r\n\r\n"},
        {"with a database link", "APP", "APP", "HR", "REMOTE.WORLD", "CREATE SYNONYM APP.EMP\r\n FOR HR.EMP\r\n@REMOTE.WORLD\r\n"},
        {"target without owner", "APP", "APP", {}, {}, "CREATE SYNONYM APP.EMP\r\n FOR EMP\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedConnection& s = use(std::make_unique<ScriptedConnection>());
        // The answer is keyed on the exact statement, so the owner passed to SynonymDDL must match
        // it character for character.
        s.answerQuery(QString("select * from all_synonyms where owner='") + c.owner + "' and SYNONYM_name='EMP'",
                      SynonymRow(c.rowOwner, c.tableOwner, "EMP", c.link));
        EXPECT_EQ(SynonymDDL(c.owner, "EMP"), QString::fromUtf8(c.expected));
    }
    // An unanswered query gives a null QString, not an error.
    EXPECT_EQ(SynonymDDL("APP", "NONE"), QString()) << "not found";
}

TEST_F(SourceTest, SequenceDDL) {
    // Traced from SequenceRow: START WITH is HIGHWATER 1041, and MAXVALUE 999999999.0 prints as
    // 999999999.
    const QString head = "CREATE SEQUENCE HR.SEQ1\r\n INCREMENT BY 1\r\n START WITH  1041\r\n MINVALUE 1\r\n MAXVALUE 999999999\r\n";
    struct Case {
        const char* name;
        QVariant cycle, order, cache;
        QString tail;
    };
    // A flag of 0 writes NOCYCLE or NOORDER, while 1 writes no line for it at all. A cache of 0 or
    // null writes NOCACHE.
    const Case cases[] = {
        {"cache 20, no cycle, no order", 0, 0, 20, " NOCYCLE \r\n NOORDER \r\n CACHE 20\r\n\r\n"},
        {"no cache", 0, 0, 0, " NOCYCLE \r\n NOORDER \r\n NOCACHE \r\n\r\n"},
        {"null cache", 0, 0, {}, " NOCYCLE \r\n NOORDER \r\n NOCACHE \r\n\r\n"},
        {"cycling and ordered", 1, 1, 20, " CACHE 20\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedConnection& s = use(std::make_unique<ScriptedConnection>());
        s.answerQuery("select * from sys.seq$ where obj#=4711", SequenceRow(c.cycle, c.order, c.cache));
        EXPECT_EQ(SequenceDDL(4711, "HR", "SEQ1"), head + c.tail);
    }
    EXPECT_EQ(SequenceDDL(4712, "HR", "SEQ2"), QString()) << "not found";
}

// ---- Get Source and Code CREATE ----

TEST_F(SourceTest, GetSourceOfSequencesAndSynonymsIsADropThenTheCreate) {
    // All three answers are scripted up front, because GetSource sends its query only after
    // building the DROP line.
    server().answerQuery("select * from sys.seq$ where obj#=4711", SequenceRow(0, 0, 20));
    server().answerQuery("select * from all_synonyms where owner='PUBLIC' and SYNONYM_name='SYN1'",
                         SynonymRow("PUBLIC", "HR", "EMP", {}));
    server().answerQuery("select * from all_synonyms where owner='APP' and SYNONYM_name='emp'",
                         SynonymRow("APP", "HR", "EMP", {}));

    // The DROP line upper-cases the name (SEQ1), while the CREATE line keeps it as given (seq1); a
    // "--*--" line separates the two statements.
    StoredText source = GetSource(Info("SEQUENCE", "HR", "seq1", 4711), false);
    EXPECT_TRUE(source.found);
    EXPECT_TRUE(source.text.startsWith("DROP SEQUENCE HR.SEQ1\r\n--*--\r\nCREATE SEQUENCE HR.seq1\r\n INCREMENT BY 1\r\n"))
        << source.text.toStdString();
    EXPECT_TRUE(source.text.endsWith(" CACHE 20\r\n\r\n"));

    // Asked by name alone (a notes item, a look-up): the number comes from the dictionary.
    server().answerQuery("Select object_id ObjID from DBA_objects\r\n where object_name = 'SEQ1'\r\n and object_type = 'SEQUENCE'\r\n"
                         " and owner = 'HR'",
                         Rows({{"ObjID", db::Type::Integer}}, {{4711}}));
    // With no id, the DBA_objects lookup uses the upper-cased name and type, and its ObjID 4711
    // selects the scripted seq$ row.
    EXPECT_TRUE(GetSource(Info("SEQUENCE", "HR", "seq1"), false).text.endsWith(" CACHE 20\r\n\r\n"));

    // Lower-case "synonym" still yields an upper-case DROP PUBLIC SYNONYM, and the public form
    // carries no owner.
    source = GetSource(Info("synonym", "PUBLIC", "SYN1"), false);
    EXPECT_EQ(source.text, "DROP PUBLIC SYNONYM SYN1\r\n--*--\r\nCREATE PUBLIC SYNONYM SYN1\r\n FOR HR.EMP\r\n\r\n");
    source = GetSource(Info("SYNONYM", "APP", "emp"), false);
    EXPECT_EQ(source.text, "DROP SYNONYM APP.EMP\r\n--*--\r\nCREATE SYNONYM APP.emp\r\n FOR HR.EMP\r\n\r\n");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(SourceTest, GetSourceWithoutDdlSaysSoUnlessQuiet) {
    // Nothing is scripted for object 9, so found is false. PromptText and the Warning dialog carry
    // the same message.
    StoredText source = GetSource(Info("SEQUENCE", "HR", "SEQ9", 9), false);
    EXPECT_FALSE(source.found);
    EXPECT_EQ(PromptText(), "No text on database for\r\nSEQUENCE SEQ9");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().title, "Get Source");
    EXPECT_EQ(dialogs.last().text, "No text on database for\r\nSEQUENCE SEQ9");
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Warning);

    dialogs.shown.clear();
    // The quiet flag suppresses only the dialog: PromptText is still set, and it spells the type
    // as given ("Synonym").
    source = GetSource(Info("Synonym", "APP", "S9"), true);
    EXPECT_FALSE(source.found);
    EXPECT_EQ(PromptText(), "No text on database for\r\nSynonym S9");
    EXPECT_TRUE(dialogs.shown.empty());

    // Other kinds are stored source, with its own message.
    source = GetSource(Info("PACKAGE", "HR", "P9"), true);
    // A package goes through the stored-source path, so its text is the LoadTextFrom-style message
    // naming HR and DEV.
    EXPECT_FALSE(source.found);
    EXPECT_EQ(source.text, "No source text found for:\r\nPACKAGE HR.P9\r\non DEV");
}

TEST_F(SourceTest, CodeCreatePutsCreateOrReplaceBeforeStoredCode) {
    // Views and stored code get "CREATE OR REPLACE" on a line of its own before the text that
    // ReadStoredText would give.
    server().answerQuery(kViewQuery, ViewRow("select 1 from dual"));
    StoredText ddl = GetCreateDDL(Info("View", "HR", "V1"));
    EXPECT_TRUE(ddl.found);
    EXPECT_EQ(ddl.text, "CREATE OR REPLACE\r\nVIEW HR.V1 as \r\nselect 1 from dual");

    server().answerQuery(kSourceQuery, SourceLines({"function f_total return number is\n", "begin return 1; end;\n"}));
    ddl = GetCreateDDL(Info("FUNCTION", "HR", "F_TOTAL"));
    EXPECT_EQ(ddl.text, "CREATE OR REPLACE\r\nFUNCTION HR.f_total return number is\r\nbegin return 1; end;\r\n");

    // Sequences and synonyms keep their DROP and CREATE as they are.
    server().answerQuery("select * from sys.seq$ where obj#=4711", SequenceRow(1, 1, 20));
    // For sequences, GetCreateDDL returns exactly what quiet GetSource returns. Its DROP line
    // spells the type as given ("Sequence").
    const OraObjInfo sequence = Info("Sequence", "HR", "SEQ1", 4711);
    ddl = GetCreateDDL(sequence);
    EXPECT_TRUE(ddl.found);
    EXPECT_EQ(ddl.text, GetSource(sequence, true).text);
    EXPECT_TRUE(ddl.text.startsWith("DROP Sequence HR.SEQ1\r\n--*--\r\nCREATE SEQUENCE"));
}

TEST_F(SourceTest, CodeCreateOfATableComesFromTheTableWindow) {
    // The navigator is a local object; TearDown clears App() so the pointer does not outlive it.
    FakeNavigator navigator;
    App().navigator = &navigator;
    navigator.tableDDL = QStringLiteral("CREATE TABLE HR.EMP (ID NUMBER)\r\n");
    StoredText ddl = GetCreateDDL(Info("TABLE", "HR", "EMP"));
    EXPECT_TRUE(ddl.found);
    EXPECT_EQ(ddl.text, "CREATE TABLE HR.EMP (ID NUMBER)\r\n");
    // The navigator is asked for "owner.name", and no query reaches the server.
    EXPECT_EQ(navigator.calls, QStringList{"ddl HR.EMP"});
    EXPECT_TRUE(sent().isEmpty());

    // An empty result counts as not found, with no dialog from this code.
    navigator.tableDDL.reset();
    EXPECT_FALSE(GetCreateDDL(Info("Table", "HR", "NONE")).found) << "the table window said why";
    EXPECT_TRUE(dialogs.shown.empty());

    // A navigator that raises unavailability and no navigator at all both produce the same single
    // Information dialog titled "Code CREATE".
    struct Unavailable : FakeNavigator {
        std::optional<QString> tableCreateDDL(const QString&, const QString&) override {
            RaiseFeatureUnavailable(QStringLiteral("The table window"));
        }
    } unavailable;
    for (Navigator* nav : std::initializer_list<Navigator*>{&unavailable, nullptr}) {
        SCOPED_TRACE(nav ? "the window raises" : "no navigator");
        App().navigator = nav;
        dialogs.shown.clear();
        ddl = GetCreateDDL(Info("table", "HR", "EMP"));
        EXPECT_FALSE(ddl.found);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.last().title, "Code CREATE");
        EXPECT_EQ(dialogs.last().text, "The table window is not available");
        EXPECT_EQ(dialogs.last().icon, MsgIcon::Information);
    }
}

// ---- drop ----

TEST_F(SourceTest, DropAsksFirstAndOnlyWhenEnabled) {
    // Dropping is off by default: one Ok dialog, and no statement is sent.
    const QString title = "PACKAGE BODY SCOTT.PKG_X";
    EXPECT_FALSE(DropObject(title));
    EXPECT_TRUE(sent().isEmpty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().text, "Drop not enabled.");
    EXPECT_EQ(dialogs.last().buttons, MsgButtons::Ok);

    CurrentDictionaryOptions().dropEnabled = true;
    dialogs.shown.clear();
    // The scripted answers are consumed by the confirmation dialog; No sends nothing. The question
    // defaults to No.
    dialogs.answers = {MsgAnswer::No};
    EXPECT_FALSE(DropObjectAndReport(title));
    EXPECT_TRUE(sent().isEmpty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().title, "Norvane");
    EXPECT_EQ(dialogs.last().text, "Drop PACKAGE BODY SCOTT.PKG_X?");
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Question);
    EXPECT_EQ(dialogs.last().buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs.last().defaultAnswer, MsgAnswer::No);

    dialogs.shown.clear();
    // Yes sends "Drop " followed by the title, verbatim, and then reports it with a second dialog.
    dialogs.answers = {MsgAnswer::Yes};
    EXPECT_TRUE(DropObjectAndReport(title));
    EXPECT_EQ(sent(), QStringList{"Drop PACKAGE BODY SCOTT.PKG_X"});
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.last().text, "PACKAGE BODY SCOTT.PKG_X dropped.");
    EXPECT_EQ(dialogs.last().buttons, MsgButtons::Ok);

    // A drop the server refuses is reported with the statement, and nothing says "dropped".
    server().answerError("Drop VIEW HR.V1", "ORA-01031: insufficient privileges");
    dialogs.shown.clear();
    dialogs.answers = {MsgAnswer::Yes};
    // The two dialogs are the question and then the server error. The error's title is SQLExec@
    // plus the server, and its text begins with the refused statement.
    EXPECT_FALSE(DropObjectAndReport("VIEW HR.V1"));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.last().title, "SQLExec@DEV");
    EXPECT_TRUE(dialogs.last().text.startsWith("Drop VIEW HR.V1\r\n"));
}

}  // namespace
