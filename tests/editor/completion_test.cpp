// Completion at the caret over a small dictionary: what the statement's aliases, subqueries and
// WITH names resolve to, owner prefixes, package members, quoted names, the caret inside a word,
// broken text before the caret and objects whose columns are not loaded yet; then how each
// engine's names are written.
#include "editor/completion.h"

#include "db/dialect.h"
#include "tests/test_support.h"

namespace {

// One dictionary object as the tests give it. targetOwner and targetName stay empty except on the
// synonym row, where they name what it points to; the ObjectsWhoseColumnsAreNotLoaded test expects
// "customers" to lead to SALES.CUSTOMERS_T through them.
struct ObjectRow {
    const char* owner;
    const char* name;
    const char* type;
    const char* targetOwner = "";
    const char* targetName = "";
};
// The columns of one table as (name, type) pairs. A table listed among the objects but given no
// row here has no columns set, and that is the case the wanted-objects test asks about (LOCATIONS,
// CUSTOMERS_T).
struct ColumnsRow {
    const char* owner;
    const char* table;
    std::vector<std::pair<const char*, const char*>> columns;
};

// Every UTF-8 C string becomes a QString before it reaches the dictionary. All objects go in
// first, then all column lists, and finish() is called last, so every test queries a dictionary
// built in that order.
std::shared_ptr<CompletionDictionary> MakeDictionary(const char* currentOwner, const std::vector<ObjectRow>& objects,
                                                     const std::vector<ColumnsRow>& columns) {
    auto d = std::make_shared<CompletionDictionary>();
    d->currentOwner = QString::fromUtf8(currentOwner);
    for (const ObjectRow& o : objects)
        d->addObject({QString::fromUtf8(o.owner), QString::fromUtf8(o.name), QString::fromUtf8(o.type),
                      QString::fromUtf8(o.targetOwner), QString::fromUtf8(o.targetName)});
    for (const ColumnsRow& c : columns) {
        std::vector<DictColumn> list;
        // Each pair unpacks as name then type, matching the order the rows are written in.
        for (const auto& [name, type] : c.columns) list.push_back({QString::fromUtf8(name), QString::fromUtf8(type)});
        // The built list is moved into setColumns, keyed by the owner and table exactly as written
        // in the row, case included.
        d->setColumns(QString::fromUtf8(c.owner), QString::fromUtf8(c.table), std::move(list));
    }
    d->finish();
    return d;
}

// An Oracle schema: HR's tables, a view, a package, a sequence, a quoted table; SALES's tables; a
// public synonym to a table whose columns are not loaded, and one more such table.
std::shared_ptr<CompletionDictionary> OracleDictionary() {
    // A function-local static: it is built once on first use, and every test that calls
    // OracleDictionary shares the same object. A test that changed it would therefore change what
    // the others see.
    static auto d = [] {
        auto made = MakeDictionary(
            "HR",
            {{"HR", "EMPLOYEES", "TABLE"},
             {"HR", "DEPARTMENTS", "TABLE"},
             {"HR", "EMP_V", "VIEW"},
             {"HR", "EMP_PKG", "PACKAGE"},
             {"HR", "EMP_SEQ", "SEQUENCE"},
             {"HR", "Order Items", "TABLE"},
             {"HR", "LOCATIONS", "TABLE"},
             {"SALES", "ORDERS", "TABLE"},
             {"SALES", "EMPLOYEE_NOTES", "TABLE"},
             {"SALES", "CUSTOMERS_T", "TABLE"},
             {"PUBLIC", "CUSTOMERS", "SYNONYM", "SALES", "CUSTOMERS_T"}},
            {{"HR",
              "EMPLOYEES",
              {{"EMPLOYEE_ID", "NUMBER(6)"},
               {"FIRST_NAME", "VARCHAR2(20)"},
               {"LAST_NAME", "VARCHAR2(25)"},
               {"DEPARTMENT_ID", "NUMBER(4)"},
               {"SALARY", "NUMBER(8,2)"}}},
             {"HR", "DEPARTMENTS", {{"DEPARTMENT_ID", "NUMBER(4)"}, {"DEPARTMENT_NAME", "VARCHAR2(30)"}, {"LOCATION_ID", "NUMBER(4)"}}},
             {"HR", "Order Items", {{"Item Id", "NUMBER"}, {"QUANTITY", "NUMBER"}}},
             {"SALES", "ORDERS", {{"ORDER_ID", "NUMBER"}, {"CUSTOMER_ID", "NUMBER"}}}});
        // Package members are added after MakeDictionary has already called finish(). Each member
        // is name, kind, parameter text and return type; HIRE's return type is empty, and
        // DetailsShowTypesAndParameters expects its detail to be the parameters alone.
        made->setMembers(QStringLiteral("HR"), QStringLiteral("EMP_PKG"),
                         {{QStringLiteral("HIRE"), QStringLiteral("PROCEDURE"), QStringLiteral("(p_id NUMBER, p_name VARCHAR2)"), {}},
                          {QStringLiteral("SALARY_OF"), QStringLiteral("FUNCTION"), QStringLiteral("(p_id NUMBER)"), QStringLiteral("NUMBER")}});
        return made;
    }();
    return d;
}

// Keeps the text with the marker removed and the caret offset alongside the result, so a test can
// cut the replaced word out of the same text completion saw.
struct Asked {
    CompletionResult result;
    QString text;
    int caret = 0;
};

// The text with the caret at "|".
Asked At(const QString& marked, const CompletionDictionary* d, const db::Dialect* dialect,
         const QStringList& abbreviations = {}, const QStringList& macros = {}) {
    Asked a;
    // Only the first "|" counts as the caret. For "select e.| from employees e" the caret is 9,
    // just after the dot.
    a.caret = int(marked.indexOf(u'|'));
    // The marker is removed so that offsets index the statement exactly as Complete receives it.
    a.text = QString(marked).remove(a.caret, 1);
    CompletionRequest request;
    request.text = a.text;
    request.offset = a.caret;
    request.dictionary = d;
    request.dialect = dialect;
    request.abbreviations = abbreviations;
    request.macros = macros;
    // Abbreviations and macros default to empty lists, so most cases ask with the dictionary and
    // dialect alone.
    a.result = Complete(request);
    return a;
}

// "kind text" of each candidate, best first.
QStringList Listed(const CompletionResult& r, std::size_t at_most = 1000) {
    QStringList out;
    for (const Candidate& c : r.candidates) {
        // Stops once at_most entries are collected, so a test can check just the leading
        // candidates and ignore the rest.
        if (std::size_t(out.size()) >= at_most) break;
        // Each entry is the kind's name, a space and the text as it would be inserted, e.g.
        // "column first_name".
        out << CandidateKindName(c.kind) + u' ' + c.text;
    }
    return out;
}

// Returns the detail of the first candidate whose text matches exactly, quotes included.
QString DetailOf(const CompletionResult& r, const QString& text) {
    for (const Candidate& c : r.candidates)
        if (c.text == text) return c.detail;
    // A marker that no test expects, so a missing candidate fails the comparison instead of
    // passing as an empty detail.
    return QStringLiteral("<none>");
}

// SkipEmptyParts turns "" into an empty list; combined with whole = true, that demands no
// candidates at all.
QStringList Split(const char* list) { return QString::fromUtf8(list).split(u'|', Qt::SkipEmptyParts); }

// ---- what the statement at the caret offers (Oracle) ----

TEST(Completion, TheStatementAtTheCaretSaysWhatFits) {
    struct Case {
        const char* marked;    // the caret at "|"
        const char* expected;  // "kind text" the list begins with, "|"-separated ("" for none)
        // When false, only as many leading candidates as are expected are compared, so others may
        // follow.
        bool whole;            // the list is exactly that
    };
    const Case cases[] = {
        // alias. and table. give columns, whatever clause the alias is declared in
        {"select e.| from employees e",
         "column employee_id|column first_name|column last_name|column department_id|column salary", true},
        {"select e.fi| from employees e", "column first_name", true},
        {"select d.| from employees e join departments d on d.department_id = e.department_id",
         "column department_id|column department_name|column location_id", true},
        {"select * from employees e, departments d where d.dep|", "column department_id|column department_name", true},
        {"select employees.sal| from employees", "column salary", true},
        {"select x.| from hr.employees x", "column employee_id|column first_name", false},
        {"update employees e set e.sal|", "column salary", true},
        {"delete from employees e where e.la|", "column last_name", true},
        // subqueries: their select list's names and aliases, stars expanded
        {"select s.| from (select employee_id, first_name as nombre, salary * 12 anual, count(*) from employees) s",
         "column employee_id|column nombre|column anual", true},
        {"select x.| from (select * from departments) x", "column department_id|column department_name|column location_id", true},
        {"select x.| from (select d.*, 1 uno from departments d) x",
         "column department_id|column department_name|column location_id|column uno", true},
        {"select * from employees e where exists (select 1 from departments d where d.department_id = e.emp|)",
         "column employee_id", true},
        {"select a.| from employees a union select b.location_id from departments b", "column employee_id", false},
        // WITH names, with and without their own column lists
        {"with t as (select department_id, department_name from departments) select t.| from t",
         "column department_id|column department_name", true},
        {"with t (a, b) as (select 1, 2 from dual), u as (select * from t) select u.| from u", "column a|column b", true},
        {"with t as (select 1 x from dual) select * from |", "table t", false},
        // owner prefixes
        {"select * from sales.|", "table customers_t|table employee_notes|table orders", true},
        {"select sales.orders.| from sales.orders", "column order_id|column customer_id", true},
        // a FROM, a JOIN, INSERT INTO, UPDATE: tables, views and synonyms, the current owner's first
        {"select * from emp|", "table employees|view emp_v|table sales.employee_notes", true},
        {"select * from employees e join dep|", "table departments", true},
        {"select * from employees e, dep|", "table departments", true},
        {"insert into loc|", "table locations", true},
        {"select * from sa|", "owner sales", true},
        {"select * from cust|", "synonym customers|table sales.customers_t", true},
        // package members with their parameters; a sequence's pseudo-columns
        {"begin\r\n  emp_pkg.|", "procedure hire|function salary_of", true},
        {"begin\r\n  hr.emp_pkg.sal|", "function salary_of", true},
        {"select emp_seq.| from dual", "keyword NEXTVAL|keyword CURRVAL", true},
        // quoted names
        {"select oi.| from \"Order Items\" oi", "column \"Item Id\"|column quantity", true},
        {"select \"Order Items\".qu| from \"Order Items\"", "column quantity", true},
        {"select * from \"Ord|", "table \"Order Items\"", true},
        // the caret inside a word
        {"select e.first_na|me from employees e", "column first_name", true},
        {"select * from depa|rtments", "table departments", true},
        // broken text before the caret, or the statement at the caret not finished
        {"select (e.| from employees e", "column employee_id", false},
        {"selec frm (((\r\n;\r\nselect d.| from departments d", "column department_id", false},
        {"select 'not closed\r\n--*--\r\nselect d.| from departments d", "column department_id", false},
        {"select e.last_name, e.| from employees e where", "column employee_id", false},
        // a routine's body between dollar quotes is code
        {"create function f() returns int as $body$\r\nbegin\r\n  select e.sal| from employees e;", "column salary", true},
        {"select count(*) into v_count from employees where emp|", "column employee_id", false},
        // elsewhere: the statement's columns first, then keywords
        {"select fir| from employees", "column first_name|keyword first", true},
        {"select * from employees where SAL|", "column salary", false},
        // nothing inside literals and comments, nor after an unknown qualifier
        {"select 'e.|' from employees e", "", true},
        {"select 1 from employees e -- e.|", "", true},
        {"select /* e.| */ 1 from employees e", "", true},
        {"select nobody.| from employees", "", true},
    };
    const auto d = OracleDictionary();
    const auto oracle = db::MakeDialect(ServerEngine::Oracle);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        const Asked a = At(QString::fromUtf8(c.marked), d.get(), oracle.get());
        const QStringList expected = Split(c.expected);
        // For a prefix case the cap is the expected count: "select x.| from hr.employees x" checks
        // only employee_id and first_name and lets the rest of the columns follow.
        const QStringList listed = Listed(a.result, c.whole ? 1000 : std::size_t(expected.size()));
        EXPECT_EQ(listed, expected);
    }
}

// The replaced span is text[replaceFrom, caret). When the caret is inside a word only the part
// before the caret counts: "first_na|me" replaces "first_na". An opening quote or bracket belongs
// to the span.
TEST(Completion, TheWordAtTheCaretIsWhatACandidateReplaces) {
    const auto d = OracleDictionary();
    const auto oracle = db::MakeDialect(ServerEngine::Oracle);
    struct Case {
        const char* marked;
        const char* replaced;  // text[replaceFrom, caret)
    };
    const Case cases[] = {
        {"select e.fi| from employees e", "fi"},
        {"select e.first_na|me from employees e", "first_na"},
        {"select e.| from employees e", ""},
        {"select * from \"Ord|", "\"Ord"},
        {"select * from x where y = [su|", "[su"},
        {"año|", "año"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        // Every case is asked with the macro "sucursal", so the "[su" case has a macro beginning
        // with its letters.
        const Asked a = At(QString::fromUtf8(c.marked), d.get(), oracle.get(), {}, {QStringLiteral("sucursal")});
        EXPECT_EQ(a.text.mid(a.result.replaceFrom, a.caret - a.result.replaceFrom), QString::fromUtf8(c.replaced));
        // The prefix the result reports must be the same span as the one the candidate replaces.
        EXPECT_EQ(a.result.prefix, QString::fromUtf8(c.replaced));
    }
}

TEST(Completion, DetailsShowTypesAndParameters) {
    const auto d = OracleDictionary();
    const auto oracle = db::MakeDialect(ServerEngine::Oracle);
    // The subquery renames first_name to n, and n must carry first_name's type from the
    // dictionary.
    const Asked columns = At(QStringLiteral("select s.| from (select first_name n, salary from employees) s"), d.get(), oracle.get());
    EXPECT_EQ(DetailOf(columns.result, QStringLiteral("n")), QStringLiteral("VARCHAR2(20)"));
    EXPECT_EQ(DetailOf(columns.result, QStringLiteral("salary")), QStringLiteral("NUMBER(8,2)"));
    const Asked members = At(QStringLiteral("begin emp_pkg.|"), d.get(), oracle.get());
    EXPECT_EQ(DetailOf(members.result, QStringLiteral("hire")), QStringLiteral("(p_id NUMBER, p_name VARCHAR2)"));
    // A function's detail is its parameters, then " return ", then the return type; HIRE, with no
    // return type, shows only its parameters.
    EXPECT_EQ(DetailOf(members.result, QStringLiteral("salary_of")), QStringLiteral("(p_id NUMBER) return NUMBER"));
    const Asked tables = At(QStringLiteral("select * from emp|"), d.get(), oracle.get());
    // A table of another owner, listed as "sales.employee_notes", has the owner's name as its
    // detail.
    EXPECT_EQ(DetailOf(tables.result, QStringLiteral("sales.employee_notes")), QStringLiteral("SALES"));
}

TEST(Completion, ObjectsWhoseColumnsAreNotLoadedAreWanted) {
    const auto d = OracleDictionary();
    const auto oracle = db::MakeDialect(ServerEngine::Oracle);
    struct Case {
        const char* marked;
        std::vector<WantedObject> wanted;
    };
    // wanted lists, by owner and name, the tables whose columns the list needs but the dictionary
    // does not hold. It is compared as a whole vector, order included.
    const Case cases[] = {
        {"select l.| from locations l", {{"HR", "LOCATIONS"}}},
        // a synonym is followed to its table
        {"select c.| from customers c", {{"SALES", "CUSTOMERS_T"}}},
        // every table of the statement whose columns the list needs
        {"select loc| from employees e join locations l on 1 = 1 join customers c on 1 = 1",
         {{"HR", "LOCATIONS"}, {"SALES", "CUSTOMERS_T"}}},
        {"select e.| from employees e", {}},
        // an unknown name is nothing to load
        {"select z.| from nothing_here z", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        const Asked a = At(QString::fromUtf8(c.marked), d.get(), oracle.get());
        EXPECT_EQ(a.result.wanted, c.wanted);
        // Only qualified cases with something wanted are checked for an empty list: the alias's
        // columns are the only possible candidates, and none are loaded yet. Unqualified cases
        // still get keywords and other columns, so they are not checked.
        if (!c.wanted.empty() && QString::fromUtf8(c.marked).contains(u'.')) {
            EXPECT_TRUE(a.result.candidates.empty());
        }
    }
}

TEST(Completion, AbbreviationsMacrosAndKeywordsInTheCaseTyped) {
    const auto d = OracleDictionary();
    const auto oracle = db::MakeDialect(ServerEngine::Oracle);
    const QStringList abbreviations = {QStringLiteral("sf"), QStringLiteral("sc")};
    const QStringList macros = {QStringLiteral("sucursal")};
    struct Case {
        const char* marked;
        const char* expected;
    };
    const Case cases[] = {
        {"s|", "abbreviation sf|abbreviation sc|macro [sucursal]|keyword savepoint"},
        {"SEL|", "keyword SELECT"},
        {"Sel|", "keyword Select"},
        {"sel|", "keyword select"},
        {"select * from employees where x = [|", "macro [sucursal]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        const QStringList expected = Split(c.expected);
        const Asked a = At(QString::fromUtf8(c.marked), d.get(), oracle.get(), abbreviations, macros);
        EXPECT_EQ(Listed(a.result, std::size_t(expected.size())), expected);
    }
    // Without a dictionary (not connected, not read yet) the words still come.
    const Asked none = At(QStringLiteral("select e.| from employees e"), nullptr, oracle.get());
    EXPECT_TRUE(none.result.candidates.empty());
    EXPECT_TRUE(none.result.wanted.empty());
    // With neither dictionary nor dialect, keywords still complete.
    EXPECT_EQ(Listed(At(QStringLiteral("sel|"), nullptr, nullptr).result, 1), QStringList{QStringLiteral("keyword select")});
}

TEST(Completion, ALargeDictionaryAnswersAFewHundredBestFirst) {
    std::vector<ObjectRow> rows;
    std::vector<std::string> names;
    names.reserve(3000);
    // The fixed width of the numbers (100000 to 102999) gives every name the same length, so none
    // is a shorter match for "t" than another.
    for (int i = 0; i < 3000; ++i) names.push_back("T_" + std::to_string(100000 + i));
    // Even i goes to HR, the current owner, and odd i to OTHER. The rows hold c_str pointers into
    // names, so names must outlive rows and the dictionary build.
    for (int i = 0; i < 3000; ++i) rows.push_back({i % 2 ? "OTHER" : "HR", names[std::size_t(i)].c_str(), "TABLE"});
    // The single exact match for the typed "t", among 3001 tables that all begin with it.
    rows.push_back({"HR", "T", "TABLE"});
    const auto d = MakeDictionary("HR", rows, {});
    const auto oracle = db::MakeDialect(ServerEngine::Oracle);
    const Asked a = At(QStringLiteral("select * from t|"), d.get(), oracle.get());
    ASSERT_FALSE(a.result.candidates.empty());
    // Only a bounded slice of the 3001 matches comes back, between 100 and 300.
    EXPECT_LE(a.result.candidates.size(), 300u);
    EXPECT_GE(a.result.candidates.size(), 100u);
    // The exact name first, then the current owner's.
    EXPECT_EQ(a.result.candidates.front().text, QStringLiteral("t"));
    // After the exact name, the current owner's tables lead, so the second candidate has HR as its
    // detail.
    EXPECT_EQ(a.result.candidates[1].detail, QStringLiteral("HR"));
}

// ---- each engine's names ----

TEST(CompletionNames, OracleFoldsToUpperCaseAndTheListWritesLowerCase) {
    const auto d = OracleDictionary();
    const auto oracle = db::MakeDialect(ServerEngine::Oracle);
    // Typed in any case, found; written in lower case, or quoted where the name is not upper case.
    EXPECT_EQ(Listed(At(QStringLiteral("select E.FIRST| from EMPLOYEES E"), d.get(), oracle.get()).result),
              QStringList{QStringLiteral("column first_name")});
    // "Item Id" is not all upper case, so it is written quoted even though "It" was typed without
    // a quote.
    EXPECT_EQ(Listed(At(QStringLiteral("select * from \"Order Items\" o where o.It|"), d.get(), oracle.get()).result),
              QStringList{QStringLiteral("column \"Item Id\"")});
    // The owner typed as "Sales" still finds SALES. The table is written without its owner, since
    // the prefix before the caret already names it.
    EXPECT_EQ(Listed(At(QStringLiteral("select * from Sales.Ord|"), d.get(), oracle.get()).result),
              QStringList{QStringLiteral("table orders")});
}

TEST(CompletionNames, PostgresKeepsLowerCaseAndQuotesTheRest) {
    // The current owner is "public". invoices lives in billing, and the only columns set are those
    // of orders.
    const auto d = MakeDictionary("public",
                                  {{"public", "orders", "TABLE"},
                                   {"public", "OrderLines", "TABLE"},
                                   {"billing", "invoices", "TABLE"}},
                                  {{"public", "orders", {{"order_id", "integer"}, {"OrderDate", "date"}, {"user", "text"}}}});
    const auto postgres = db::MakeDialect(ServerEngine::Postgres);
    EXPECT_EQ(Listed(At(QStringLiteral("select o.| from orders o"), d.get(), postgres.get()).result),
              (QStringList{QStringLiteral("column order_id"), QStringLiteral("column \"OrderDate\""), QStringLiteral("column \"user\"")}));
    EXPECT_EQ(Listed(At(QStringLiteral("select * from ord|"), d.get(), postgres.get()).result),
              (QStringList{QStringLiteral("table orders"), QStringLiteral("table \"OrderLines\"")}));
    EXPECT_EQ(Listed(At(QStringLiteral("select * from inv|"), d.get(), postgres.get()).result),
              QStringList{QStringLiteral("table billing.invoices")});
    // The typed "Ord" matches OrderDate without regard to case, and the candidate's text, looked
    // up with its quotes, carries the column type as detail.
    EXPECT_EQ(DetailOf(At(QStringLiteral("select o.Ord| from orders o"), d.get(), postgres.get()).result, QStringLiteral("\"OrderDate\"")),
              QStringLiteral("date"));
}

TEST(CompletionNames, SqliteAndMariaDbCompareWithoutCase) {
    // SQLite: no owners; columns in lower case, tables as stored.
    const auto lite = MakeDictionary("",
                                     {{"", "GEN_EMPRESA01", "TABLE"}, {"", "Order Items", "TABLE"}},
                                     {{"", "GEN_EMPRESA01", {{"ID_EMPRESA01", "INTEGER"}, {"NOMBRE_EMPRESA01", "TEXT"}}}});
    const auto sqlite = db::MakeDialect(ServerEngine::Sqlite);
    EXPECT_EQ(Listed(At(QStringLiteral("select e.| from gen_empresa01 e"), lite.get(), sqlite.get()).result),
              (QStringList{QStringLiteral("column id_empresa01"), QStringLiteral("column nombre_empresa01")}));
    EXPECT_EQ(Listed(At(QStringLiteral("select * from gen|"), lite.get(), sqlite.get()).result),
              QStringList{QStringLiteral("table GEN_EMPRESA01")});
    // A name with a blank is written with double quotes.
    EXPECT_EQ(Listed(At(QStringLiteral("select * from ord|"), lite.get(), sqlite.get()).result),
              QStringList{QStringLiteral("table \"Order Items\"")});

    // MariaDB: table names keep their case (they are files on Linux); backticks quote.
    const auto maria = MakeDictionary("shop",
                                      {{"shop", "Orders", "TABLE"}, {"shop", "order items", "TABLE"}},
                                      {{"shop", "Orders", {{"Id", "int"}, {"Select", "varchar(10)"}}}});
    const auto mariadb = db::MakeDialect(ServerEngine::MariaDb);
    EXPECT_EQ(Listed(At(QStringLiteral("select o.| from orders o"), maria.get(), mariadb.get()).result),
              (QStringList{QStringLiteral("column id"), QStringLiteral("column `Select`")}));
    EXPECT_EQ(Listed(At(QStringLiteral("select * from ord|"), maria.get(), mariadb.get()).result),
              (QStringList{QStringLiteral("table `order items`"), QStringLiteral("table Orders")}));
}

}  // namespace
