// The SQLite catalogue, read from real files: what it says must match what the engine does.
#include "db/catalog.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "db/sqlite_connection.h"
#include "foundation/error.h"
#include "foundation/startup.h"
#include "tests/db/catalog_text.h"
#include "tests/test_support.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace db;

namespace {

// Each pair is a name and the text quoteIdentifier must return for it. Plain names made of
// letters, digits and underscores pass bare. Keywords, tried here in three letter cases, come back
// in double quotes. So do names with a space, a leading digit, a hyphen or a non-ASCII letter, and
// so does the empty name. An inner double quote is doubled, so say "hi" becomes "say ""hi"""
// inside the outer quotes.
TEST(SqliteCatalogNames, QuotesOnlyWhatTheEngineWouldNotReadBack) {
    const auto catalog = MakeSqliteCatalog();
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"GEN_PAIS_01", "GEN_PAIS_01"},
        {"orders", "orders"},
        {"_x1", "_x1"},
        {"group", "\"group\""},
        {"ORDER", "\"ORDER\""},
        {"Select", "\"Select\""},
        {"order items", "\"order items\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"1st", "\"1st\""},
        {"a-b", "\"a-b\""},
        {"año", "\"año\""},
        {"", "\"\""},
    };
    // The streamed c.name labels a failure with the case that caused it, because the loop itself
    // gives no other clue which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(catalog->quoteIdentifier(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
    // foldName is expected to leave mixed case exactly as written, with no folding to upper or
    // lower.
    EXPECT_EQ(catalog->foldName(QStringLiteral("MixedCase")), QStringLiteral("MixedCase"));
    // firstRowsStatement quotes the table the same way as quoteIdentifier and ends with LIMIT and
    // the count. An empty owner adds no prefix.
    EXPECT_EQ(catalog->firstRowsStatement(QString(), QStringLiteral("group"), 100),
              QStringLiteral("select * from \"group\" LIMIT 100"));
    // Owner and table are quoted separately and joined by a dot: "aux db" needs quotes, while t
    // stays bare.
    EXPECT_EQ(catalog->firstRowsStatement(QStringLiteral("aux db"), QStringLiteral("t"), 5),
              QStringLiteral("select * from \"aux db\".t LIMIT 5"));
}

// One database file per test, with helpers to fill it and read it back.
class SqliteCatalogTest : public ::testing::Test {
protected:
    // Every test starts with a new temporary directory and its own original.db3, so no test sees
    // another's objects.
    void SetUp() override {
        // ASSERT stops the test here if the directory could not be made, before any file is opened
        // in it.
        ASSERT_TRUE(dir_.isValid());
        conn_ = openFile(QStringLiteral("original.db3"));
    }

    // Opens the file inside the test's directory, creating it if absent. A failed open is recorded
    // with the engine's error text, but the connection is still returned, so later steps fail with
    // their own messages.
    std::unique_ptr<Connection> openFile(const QString& file) {
        auto c = CreateSqliteConnection();
        EXPECT_TRUE(c->open(SqliteConnectionString(dir_.filePath(file)), QString(), QString())) << c->errorText().toStdString();
        return c;
    }

    // ASSERT_TRUE inside a void helper returns only from the helper, not the calling test. The
    // message carries the statement and the connection's error text so the failing SQL is visible.
    static void Run(Connection& c, const QString& sql) {
        ASSERT_TRUE(c.execute(sql)) << sql.toStdString() << ": " << c.errorText().toStdString();
    }
    // Shorthand for running against the test's own connection, conn_.
    void run(const QString& sql) { Run(*conn_, sql); }

    // Reads a whole result as text, one string per row with fields joined by '|'. An invalid value
    // is written as NULL, so a row (2, 'y') becomes "2|y".
    static QStringList Rows(Connection& c, const QString& sql) {
        QStringList rows;
        auto rs = c.openRecordset(sql);
        EXPECT_TRUE(rs) << sql.toStdString() << ": " << c.errorText().toStdString();
        // Testing rs in the loop condition keeps a null recordset from being used after the
        // non-fatal EXPECT above has recorded the failure.
        for (; rs && !rs->eof(); rs->moveNext()) {
            QStringList cells;
            for (int f = 0; f < rs->fieldCount(); ++f) cells << (rs->value(f).isValid() ? rs->value(f).toString() : "NULL");
            rows << cells.join(u'|');
        }
        return rows;
    }

    // One line per object: type, then owner and a dot only when an owner is set, then name and
    // status, e.g. "TABLE aux.VEN_AUX VALID". The order is the catalogue's own.
    static QStringList Listed(const std::vector<CatalogObject>& objects) {
        QStringList lines;
        for (const auto& o : objects) lines << o.type + u' ' + (o.owner.isEmpty() ? QString() : o.owner + u'.') + o.name + u' ' + o.status;
        return lines;
    }

    // Members are destroyed in reverse order, so conn_ closes its file before dir_ deletes the
    // directory.
    QTemporaryDir dir_;
    std::unique_ptr<Connection> conn_;
    // The catalogue keeps no connection of its own. Every call below passes the connection it
    // should read.
    std::unique_ptr<Catalog> catalog_ = MakeSqliteCatalog();
};

TEST_F(SqliteCatalogTest, ObjectsByTypeOwnerAndPattern) {
    // AUTOINCREMENT makes the engine keep sqlite_sequence, and UNIQUE makes an automatic index.
    // The unfiltered listing below must show neither.
    run("create table VEN_CLIE_01 (ID_VENCLIE01 integer primary key autoincrement, NOMBRE text unique)");
    run("create table VEN_PEDI_01 (ID_VENPEDI01 integer primary key, RELA_VENCLIE01 integer)");
    run("create table \"group\" (x)");
    run("create index VEN_PEDI_01_IX1 on VEN_PEDI_01 (RELA_VENCLIE01)");
    run("create view VEN_V1 as select * from VEN_PEDI_01");
    // VEN_GONE_01 is never created, so this view and the trigger VEN_T2 below are expected to be
    // listed as INVALID.
    run("create view VEN_V2 as select * from VEN_GONE_01");
    run("create trigger VEN_T1 after insert on VEN_CLIE_01 begin select 1; end");
    run("create trigger VEN_T2 after update on \"group\" begin delete from VEN_GONE_01; end");
    // aux is a second file in the same directory. With no owner given, the listing below covers
    // main only, so aux.VEN_AUX is absent from it.
    run("attach database '" + dir_.filePath("other.db3") + "' as aux");
    run("create table aux.VEN_AUX (a)");

    // No sqlite_sequence, no automatic index of the UNIQUE column.
    EXPECT_EQ(Listed(catalog_->objects(*conn_, QString(), QString(), QString())),
              QStringList({"INDEX VEN_PEDI_01_IX1 VALID", "TABLE group VALID", "TABLE VEN_CLIE_01 VALID",
                           "TABLE VEN_PEDI_01 VALID", "TRIGGER VEN_T1 VALID", "TRIGGER VEN_T2 INVALID", "VIEW VEN_V1 VALID",
                           "VIEW VEN_V2 INVALID"}));
    // Each case filters by type, owner and pattern. The type matches in any case ("table"). The
    // pattern uses LIKE wildcards without regard to case: VEN______01 has six _ that match CLIE_
    // or PEDI_ plus the underscore. Owner aux picks that database and "*" searches all of them. An
    // unknown owner or the PROCEDURE type yields nothing, and empty filters restrict nothing.
    const struct {
        const char* type;
        const char* owner;
        const char* pattern;
        QStringList expected;
    } cases[] = {
        {"TABLE", "", "VEN%", {"TABLE VEN_CLIE_01 VALID", "TABLE VEN_PEDI_01 VALID"}},
        {"table", "", "%pedi%", {"TABLE VEN_PEDI_01 VALID"}},
        {"", "", "VEN______01", {"TABLE VEN_CLIE_01 VALID", "TABLE VEN_PEDI_01 VALID"}},
        {"VIEW", "main", "%", {"VIEW VEN_V1 VALID", "VIEW VEN_V2 INVALID"}},
        {"PROCEDURE", "", "", {}},
        {"TABLE", "aux", "", {"TABLE aux.VEN_AUX VALID"}},
        {"TABLE", "*", "VEN_A%", {"TABLE aux.VEN_AUX VALID"}},
        {"TABLE", "nowhere", "", {}},
    };
    // Streaming all three filters names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(Listed(catalog_->objects(*conn_, c.type, c.owner, c.pattern)), c.expected) << c.type << " " << c.owner << " " << c.pattern;
}

TEST_F(SqliteCatalogTest, TableReadsWhatOnlyTheStoredTextKeeps) {
    // parent has a two-column key, which the named foreign key child_parent below refers to.
    run("create table parent (a integer, b text, primary key (a, b))");
    run("create table child (\n"
        "  id integer primary key autoincrement,\n"
        "  id_customer integer, -- not part of the key: only id is\n"
        "  name varchar(40) not null collate nocase default 'it''s',\n"
        "  qty numeric(12,2) default (1 + 1) constraint qty_positive check (qty > 0),\n"
        "  doubled integer generated always as (qty * 2) stored,\n"
        "  label as (upper(name)),\n"
        "  pa integer, pb text, \"group\" text check (\"group\" <> ')'),\n"
        "  constraint child_parent foreign key (pa, pb) references parent (a, b) on delete cascade on update set null,\n"
        "  foreign key (id_customer) references customer on delete set null,\n"
        "  unique (pa, pb),\n"
        "  check (length(name) > /* ) */ 0))");
    // A descending, partial index. It is expected as "name DESC,qty" with where "qty > 1", and its
    // DDL keeps the stored text with CREATE INDEX in upper case.
    run("create index child_ix on child (name desc, qty) where qty > 1");
    // An expression index. Its columns are expected as lower(name) and an unquoted group.
    run("create index child_expr on child (lower(name), \"group\")");
    run("create trigger child_t after delete on child begin delete from parent where a = old.pa; end");

    // Asking for "CHILD" finds child, so table lookup ignores case.
    const auto t = catalog_->table(*conn_, QString(), QStringLiteral("CHILD"));
    ASSERT_TRUE(t);
    // Points to note in the expected facts: only id has key=1 and autoinc=1, and the default (1 +
    // 1) loses its parentheses while 'it''s' keeps its quotes. label has an empty type. The
    // unnamed foreign key to customer lists no referenced columns and an empty update action.
    // unique (pa,pb) shows both as a unique key and as sqlite_autoindex_child_1 with constraint=1.
    EXPECT_EQ(Describe(*t), QStringList({
        "TABLE child options= pk=",
        "column id type=integer notnull=0 default= key=1 generated= stored=0 autoinc=1 collate=",
        "column id_customer type=integer notnull=0 default= key=0 generated= stored=0 autoinc=0 collate=",
        "column name type=varchar(40) notnull=1 default='it''s' key=0 generated= stored=0 autoinc=0 collate=nocase",
        "column qty type=numeric(12,2) notnull=0 default=1 + 1 key=0 generated= stored=0 autoinc=0 collate=",
        "column doubled type=integer notnull=0 default= key=0 generated=qty * 2 stored=1 autoinc=0 collate=",
        "column label type= notnull=0 default= key=0 generated=upper(name) stored=0 autoinc=0 collate=",
        "column pa type=integer notnull=0 default= key=0 generated= stored=0 autoinc=0 collate=",
        "column pb type=text notnull=0 default= key=0 generated= stored=0 autoinc=0 collate=",
        "column group type=text notnull=0 default= key=0 generated= stored=0 autoinc=0 collate=",
        "fk child_parent (pa,pb) -> parent(a,b) delete=CASCADE update=SET NULL",
        "fk  (id_customer) -> customer() delete=SET NULL update=",
        "unique (pa,pb)",
        "check qty_positive: qty > 0",
        "check : \"group\" <> ')'",
        "check : length(name) > /* ) */ 0",
        "index child_expr unique=0 pk=0 constraint=0 (lower(name),group) where= ddl=CREATE INDEX child_expr on child (lower(name), \"group\")",
        "index child_ix unique=0 pk=0 constraint=0 (name DESC,qty) where=qty > 1 ddl=CREATE INDEX child_ix on child (name desc, qty) where qty > 1",
        "index sqlite_autoindex_child_1 unique=1 pk=0 constraint=1 (pa,pb) where= ddl=",
        "trigger child_t: CREATE TRIGGER child_t after delete on child begin delete from parent where a = old.pa; end",
    }));

    // Table options come back upper-cased in the order written. The primary key takes its
    // constraint name. Without a rowid, the key is expected as the table's only index, keeping
    // k2's DESC.
    run("create table w (k1 text, k2 integer, v any, constraint w_key primary key (k1, k2 desc)) without rowid, strict");
    const auto w = catalog_->table(*conn_, QString(), QStringLiteral("w"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->options, QStringList({"WITHOUT ROWID", "STRICT"}));
    EXPECT_EQ(w->primaryKeyName, "w_key");
    ASSERT_EQ(w->indexes.size(), 1u);
    EXPECT_TRUE(w->indexes[0].primaryKey);
    EXPECT_EQ(w->indexes[0].columns, QStringList({"k1", "k2 DESC"}));

    // A name given on a column's own primary key clause is read too.
    run("create table named_key (id integer constraint named_key_pk primary key desc, v)");
    const auto named = catalog_->table(*conn_, QString(), QStringLiteral("named_key"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->primaryKeyName, "named_key_pk");

    // The other quotes the engine takes for names, and commas inside strings and calls.
    run("create table [odd name] (`col one` text check (`col one` <> 'a,b'), [x] int default (abs(-1)) collate binary,"
        " y blob default x'00ff' constraint \"y, checked\" check (length(y) < 9))");
    // Square brackets and backticks are stripped from names, yet a check expression keeps its
    // backticks as stored. Commas inside 'a,b', inside abs(-1) and inside the quoted constraint
    // name "y, checked" must not split the column list.
    const auto odd = catalog_->table(*conn_, QString(), QStringLiteral("odd name"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(Describe(*odd), QStringList({
        "TABLE odd name options= pk=",
        "column col one type=text notnull=0 default= key=0 generated= stored=0 autoinc=0 collate=",
        "column x type=int notnull=0 default=abs(-1) key=0 generated= stored=0 autoinc=0 collate=binary",
        "column y type=blob notnull=0 default=x'00ff' key=0 generated= stored=0 autoinc=0 collate=",
        "check : `col one` <> 'a,b'",
        "check y, checked: length(y) < 9",
    }));

    // A view reports its columns through the alias. who is expected to carry name's declared type
    // varchar(40), while id is expected as INTEGER. No key, default or constraint facts appear for
    // a view.
    run("create view child_v as select id, name as who from child");
    const auto v = catalog_->table(*conn_, QString(), QStringLiteral("child_v"));
    ASSERT_TRUE(v);
    EXPECT_EQ(Describe(*v), QStringList({"VIEW child_v options= pk=",
                                         "column id type=INTEGER notnull=0 default= key=0 generated= stored=0 autoinc=0 collate=",
                                         "column who type=varchar(40) notnull=0 default= key=0 generated= stored=0 autoinc=0 collate="}));
    // An unknown name gives an empty result, not an error.
    EXPECT_FALSE(catalog_->table(*conn_, QString(), QStringLiteral("nothing")));
}

// Each case's statements make a table (and what hangs on it) in one database; the DDL printed
// for it, run in an empty database holding only the tables it references, must give the same
// catalogue.
TEST_F(SqliteCatalogTest, TableDdlRecreatesTheTable) {
    // Each case holds the table's name, then statements run in both databases first, then the
    // statements that build the table in the original only.
    const struct {
        const char* table;
        QStringList referenced;
        QStringList statements;
    } cases[] = {
        {"order items",
         {},
         {"create table \"order items\" (\"order\" integer, \"line no\" integer, \"group\" text default 'a \"b\" ''c''',"
          " primary key (\"order\", \"line no\"))"}},
        {"orders", {}, {"create table orders (id integer primary key, id_customer integer, RELA_GENPAIS01 integer)"}},
        {"lines",
         {"create table orders (id integer primary key)"},
         {"create table lines (id integer primary key autoincrement, order_id integer references orders(id) on delete cascade"
          " on update restrict, other integer constraint lines_other references orders on delete set null,"
          " at text default CURRENT_TIMESTAMP, qty integer default (2 * 3) check (qty >= 0),"
          " code text collate nocase unique, constraint lines_code check (code <> ''))",
          "create unique index lines_pair on lines (order_id, code desc) where qty > 0",
          "create index lines_expr on lines (lower(code), qty + 1)",
          "create trigger lines_touch after update on lines begin update lines set at = CURRENT_TIMESTAMP where id = new.id; end"}},
        {"select",
         {},
         {"create table \"select\" (\"from\" text not null, \"where\" integer, total as (\"where\" * 2) stored,"
          " half as (\"where\" / 2), primary key (\"from\")) without rowid"}},
        {"strict_t", {}, {"create table strict_t (a integer not null, b text, unique (b, a)) strict"}},
    };
    // n numbers a new pair of files for each case, so every case starts from two empty databases.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        auto original = openFile(QStringLiteral("from%1.db3").arg(n));
        auto copy = openFile(QStringLiteral("to%1.db3").arg(n++));
        // Tables the case refers to are made in both files, so the copy holds everything the
        // printed DDL names.
        for (const QString& s : c.referenced) {
            Run(*original, s);
            Run(*copy, s);
        }
        for (const QString& s : c.statements) Run(*original, s);
        // tableDdl returns every statement in one string, and Run executes it in a single call.
        // The next test shows the statements are separated by ";" and blank lines.
        const QString ddl = catalog_->tableDdl(*original, QString(), c.table);
        Run(*copy, ddl);
        const auto before = catalog_->table(*original, QString(), c.table);
        const auto after = catalog_->table(*copy, QString(), c.table);
        ASSERT_TRUE(before && after) << ddl.toStdString();
        // Compared through Describe, which leaves out the reference owner when it equals the
        // table's own. Reading both sides the same way shows the copy matches fact for fact.
        EXPECT_EQ(Describe(*after), Describe(*before)) << ddl.toStdString();
    }
}

// Besides the exact text, this test checks that AUTOINCREMENT survives the copy and that a missing
// table raises an error.
TEST_F(SqliteCatalogTest, TableDdlStatementsAndAutoincrement) {
    run("create table \"order items\" (id integer primary key autoincrement, v text)");
    run("create index oi_v on \"order items\" (v)");
    run("create trigger oi_t before insert on \"order items\" begin select 1; end");
    run("create table other (a)");
    run("create index other_a on other (a)");
    const QString ddl = catalog_->tableDdl(*conn_, QString(), QStringLiteral("order items"));
    // Expected: each stored statement, with the leading keyword upper-cased, ends with ";" and is
    // followed by a blank line. The index on other is not included.
    EXPECT_EQ(ddl, "CREATE TABLE \"order items\" (id integer primary key autoincrement, v text);\n\n"
                   "CREATE INDEX oi_v on \"order items\" (v);\n\n"
                   "CREATE TRIGGER oi_t before insert on \"order items\" begin select 1; end;\n");
    auto copy = openFile(QStringLiteral("copy.db3"));
    Run(*copy, ddl);
    Run(*copy, "insert into \"order items\" (v) values ('x')");
    // The first insert into the copy leaves sqlite_sequence at 1 for "order items", proving
    // AUTOINCREMENT came through.
    EXPECT_EQ(Rows(*copy, "select name, seq from sqlite_sequence"), QStringList({"order items|1"}));
    try {
        catalog_->tableDdl(*conn_, QString(), QStringLiteral("missing"));
        ADD_FAILURE() << "no error for a missing table";
    } catch (const RaisedError& e) {
        // The error's description names the missing table.
        EXPECT_EQ(e.info().description, "No table named missing.");
    }
}

TEST_F(SqliteCatalogTest, SourceAndDependencies) {
    run("create table customer (id integer primary key, name text)");
    run("create table orders (id integer primary key, customer integer references customer on delete cascade,"
        " parent integer references orders)");
    // Names of tables appear here only inside strings and a comment: the default 'customer', and
    // "notes" in the view. Dependency tracking must not count them.
    run("create table notes (body text default 'customer')");
    run("create view order_names as select o.id, c.name -- orders of \"notes\"\n"
        " from orders o join customer c on c.id = o.customer where c.name <> 'notes'");
    run("create view named as select * from order_names");
    run("create trigger customer_gone after delete on customer begin delete from notes where body = old.name; end");
    run("create index orders_customer on orders (customer)");

    // Source lookup ignores case ("NAMED"), and an empty type matches any type. A name asked for
    // under the wrong type, or under PROCEDURE, gives no value.
    EXPECT_EQ(catalog_->source(*conn_, "VIEW", QString(), "NAMED").value_or("none"), "CREATE VIEW named as select * from order_names");
    EXPECT_EQ(catalog_->source(*conn_, "INDEX", QString(), "orders_customer").value_or("none"),
              "CREATE INDEX orders_customer on orders (customer)");
    EXPECT_EQ(catalog_->source(*conn_, QString(), QString(), "notes").value_or("none"),
              "CREATE TABLE notes (body text default 'customer')");
    EXPECT_FALSE(catalog_->source(*conn_, "TRIGGER", QString(), "named"));
    EXPECT_FALSE(catalog_->source(*conn_, "PROCEDURE", QString(), "named"));

    // usedBy lists objects that refer to the name, and uses lists what it refers to. orders refers
    // to itself but lists only customer. The index orders_customer uses orders but does not show
    // in orders' usedBy. An unknown name gives two empty lists.
    const struct {
        const char* name;
        QStringList usedBy;
        QStringList uses;
    } cases[] = {
        // A name inside a string or a comment is no use of the object.
        {"customer", {"TABLE orders VALID", "TRIGGER customer_gone VALID", "VIEW order_names VALID"}, {}},
        {"notes", {"TRIGGER customer_gone VALID"}, {}},
        {"orders", {"VIEW order_names VALID"}, {"TABLE customer VALID"}},
        {"order_names", {"VIEW named VALID"}, {"TABLE customer VALID", "TABLE orders VALID"}},
        {"customer_gone", {}, {"TABLE customer VALID", "TABLE notes VALID"}},
        {"orders_customer", {}, {"TABLE orders VALID"}},
        {"missing", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Listed(catalog_->usedBy(*conn_, QString(), c.name)), c.usedBy) << c.name;
        EXPECT_EQ(Listed(catalog_->uses(*conn_, QString(), c.name)), c.uses) << c.name;
    }
}

TEST_F(SqliteCatalogTest, PlanIsATreeOfIndentedLines) {
    run("create table a (id integer primary key, v)");
    run("create table b (id integer primary key, a_id integer)");
    // explainStatement prefixes EXPLAIN QUERY PLAN and drops the trailing semicolon.
    EXPECT_EQ(catalog_->explainStatement("select 1;"), "EXPLAIN QUERY PLAN select 1");
    // The IN subquery and the OR are there to make the plan nest at least one level.
    const QStringList lines = catalog_->planLines(*conn_, "select * from a where id in (select a_id from b) or v = 1;");
    ASSERT_GE(lines.size(), 3) << lines.join('\n').toStdString();
    // Every line below the first level sits under a line one level up.
    EXPECT_FALSE(lines[0].startsWith(' '));
    bool nested = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Counts the whitespace that trimmed() removes. This is the indent as long as plan lines
        // carry no trailing spaces.
        const auto indent = [](const QString& l) { return l.size() - l.trimmed().size(); };
        // A line may go at most one level (two spaces) deeper than the line above it, so no level
        // is skipped.
        EXPECT_LE(indent(lines[i]), indent(lines[i - 1]) + 2) << lines.join('\n').toStdString();
        nested = nested || indent(lines[i]) > 0;
    }
    EXPECT_TRUE(nested) << lines.join('\n').toStdString();
    // A plan for a missing table raises RaisedError rather than returning empty lines.
    EXPECT_THROW(catalog_->planLines(*conn_, "select * from nowhere"), RaisedError);
}

TEST_F(SqliteCatalogTest, CompileReplacesOrLeavesTheOldObject) {
    run("create table t (a integer, b text)");
    run("insert into t values (1, 'x'), (2, 'y')");
    run("create view v as select a from t");

    // A successful compile returns no errors and replaces the view, so it now returns a and b
    // where a > 1.
    EXPECT_TRUE(catalog_->compile(*conn_, "VIEW", QString(), "v", "create view v as select a, b from t where a > 1").empty());
    EXPECT_EQ(Rows(*conn_, "select * from v"), QStringList({"2|y"}));

    const struct {
        const char* text;
        int line;
        const char* error;
    } failing[] = {
        // The "=" of line 1 parses; the one that fails is on line 3.
        {"create view v as select a from t\n where a = 1\n and = 2", 3, "near \"=\": syntax error"},
        {"create view v as\n select a,\n missing_one from t", 3, "no such column: missing_one"},
        {"create view v as select a\n from t where\n\n", 2, "incomplete input"},
    };
    for (const auto& f : failing) {
        const auto errors = catalog_->compile(*conn_, "VIEW", QString(), "v", f.text);
        ASSERT_EQ(errors.size(), 1u) << f.text;
        EXPECT_EQ(errors[0].line, f.line) << f.text;
        EXPECT_TRUE(errors[0].text.contains(f.error)) << errors[0].text.toStdString();
        // The old view is still there and still works.
        EXPECT_EQ(Rows(*conn_, "select * from v"), QStringList({"2|y"})) << f.text;
    }
    // Compiling outside a transaction leaves none open, whether it succeeded or failed.
    EXPECT_FALSE(conn_->inTransaction());

    // Inside the user's transaction a compile, failing or not, leaves the user's changes pending.
    ASSERT_TRUE(conn_->beginTransaction());
    // The row (9, 'pending') exists only inside the open transaction.
    run("insert into t values (9, 'pending')");
    EXPECT_FALSE(catalog_->compile(*conn_, "VIEW", QString(), "v", "create view v as select nothing_at_all from t").empty());
    EXPECT_TRUE(catalog_->compile(*conn_, "VIEW", QString(), "v", "create view v as select b from t where a > 1").empty());
    EXPECT_TRUE(conn_->inTransaction());
    // The replaced view (b where a > 1) sees both the committed row and the pending one.
    EXPECT_EQ(Rows(*conn_, "select * from v"), QStringList({"y", "pending"}));
    ASSERT_TRUE(conn_->rollback());
    // Rolling back undoes the pending row and also the view replaced inside the transaction, so v
    // again returns a and b as "2|y".
    EXPECT_EQ(Rows(*conn_, "select * from v"), QStringList({"2|y"}));

    run("create table log (what text)");
    const QString trigger = "create trigger t_log after insert on t begin insert into log values (new.b); end";
    EXPECT_TRUE(catalog_->compile(*conn_, "TRIGGER", QString(), "t_log", trigger).empty());
    // Compiling the same trigger again replaces it, never adds a second one. One insert below logs
    // "z" once.
    EXPECT_TRUE(catalog_->compile(*conn_, "TRIGGER", QString(), "t_log", trigger).empty());
    run("insert into t values (3, 'z')");
    EXPECT_EQ(Rows(*conn_, "select what from log"), QStringList({"z"}));
    // A body naming what does not exist would fail only when the trigger fires: it fails here,
    // at its line, and the trigger as it was stays.
    const struct {
        const char* text;
        int line;
        const char* error;
    } broken[] = {
        {"create trigger t_log after insert on t begin\n insert into gone values (new.b);\n end", 2, "no such table: main.gone"},
        {"create trigger t_log after update of a on t begin\n insert into log\n values (new.nothing_here); end", 3,
         "no such column: new.nothing_here"},
        {"create trigger t_log before delete on t begin delete from log where what = old.missing; end", 1,
         "no such column: old.missing"},
    };
    // Each broken body gives one error at the line of the bad name, with the engine's message
    // matched exactly.
    for (const auto& b : broken) {
        const auto errors = catalog_->compile(*conn_, "TRIGGER", QString(), "t_log", b.text);
        ASSERT_EQ(errors.size(), 1u) << b.text;
        EXPECT_EQ(errors[0].line, b.line) << b.text;
        EXPECT_EQ(errors[0].text, b.error);
    }
    run("insert into t values (4, 'w')");
    // Only the trigger compiled first still fires: it logs "w" after the failed compiles.
    EXPECT_EQ(Rows(*conn_, "select what from log"), QStringList({"z", "w"}));
    // Four rows are 1, 2, 3 and 4. The rolled-back 9 is gone, and no failed compile left a row
    // behind.
    EXPECT_EQ(Rows(*conn_, "select count(*) from t"), QStringList({"4"}));

    try {
        // Procedures are refused with a RaisedError whose description names SQLite.
        catalog_->compile(*conn_, "PROCEDURE", QString(), "p", "create procedure p as begin null; end");
        ADD_FAILURE() << "a procedure compiled on SQLite";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.info().description, "Compiling a procedure is not available on SQLite.");
    }
}

// A database served to clients refuses what could reach past it: reading the catalogue must
// still work there.
TEST_F(SqliteCatalogTest, ReadsAServedReadOnlyDatabase) {
    run("create table parent (id integer primary key)");
    run("create table child (id integer primary key, p integer references parent on delete cascade)");
    run("create index child_p on child (p)");
    run("create view kids as select * from child");
    run("create trigger kid_born after insert on child begin select 1; end");
    // The writable connection is closed before the same file is opened through a served, read-only
    // connection.
    conn_->close();
    SqliteConnection served;
    SqliteServing serving;
    // The served connection opens the file read-only and refuses writes with the text "read only".
    serving.readOnlyFile = true;
    serving.refuseWrites = QStringLiteral("read only");
    served.serve(serving);
    ASSERT_TRUE(served.open(SqliteConnectionString(dir_.filePath("original.db3")), QString(), QString()));
    // Listing works on the read-only file and still leaves out engine-made objects.
    EXPECT_EQ(Listed(catalog_->objects(served, QString(), QString(), QString())),
              QStringList({"INDEX child_p VALID", "TABLE child VALID", "TABLE parent VALID", "TRIGGER kid_born VALID",
                           "VIEW kids VALID"}));
    const auto child = catalog_->table(served, QString(), "child");
    ASSERT_TRUE(child);
    // Foreign keys, indexes, DDL, dependencies and the plan are all read below through the same
    // read-only connection.
    ASSERT_EQ(child->foreignKeys.size(), 1u);
    EXPECT_EQ(child->foreignKeys[0].onDelete, "CASCADE");
    EXPECT_EQ(child->indexes.size(), 1u);
    EXPECT_TRUE(catalog_->tableDdl(served, QString(), "child").contains("CREATE INDEX child_p"));
    EXPECT_EQ(Listed(catalog_->usedBy(served, QString(), "parent")), QStringList({"TABLE child VALID"}));
    // The plan is read through the view kids, and it must not come back empty.
    EXPECT_FALSE(catalog_->planLines(served, "select * from kids where p = 1").isEmpty());
}

}  // namespace
