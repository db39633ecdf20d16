// The PostgreSQL catalogue against the private server: names, object lists, table definitions
// and the DDL that recreates them, sources, dependencies, plans, compiling and sessions.
#include "db/catalog.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "foundation/error.h"
#include "tests/db/catalog_text.h"
#include "tests/servers/engines.h"
#include "tests/test_support.h"
#include <chrono>
#include <thread>

using namespace db;
using engines::Engine;

namespace {

// Returns the connection's last error text as a std::string, so it can be streamed into a gtest
// failure message.
std::string Text(const Connection& c) { return c.errorText().toStdString(); }
// Joins with newlines, so a failed EXPECT_EQ between two Lines results prints one item per line;
// an empty list gives an empty string.
std::string Lines(const QStringList& list) { return list.join(u'\n').toStdString(); }

// Needs no server: quoting and folding are checked on the catalogue alone. Lower-case letters,
// digits, "_" and "$" after a letter or "_" stay bare. Keywords, capitals, spaces, a leading digit
// and non-ASCII letters are quoted. Embedded double quotes are doubled, so say "hi" becomes "say
// ""hi""" inside outer quotes.
TEST(PostgresNames, QuotedWhenTheServerWouldReadThemOtherwise) {
    const auto catalog = MakePostgresCatalog();
    const struct {
        const char* name;
        const char* quoted;
    } cases[] = {
        {"orders", "orders"},
        {"_line$2", "_line$2"},
        {"group", "\"group\""},           // reserved
        {"user", "\"user\""},             // reserved
        {"left", "\"left\""},             // a function or type name
        {"integer", "\"integer\""},       // a column-name keyword
        {"name", "name"},                 // not a keyword at all
        {"Orders", "\"Orders\""},         // would fold to lower case
        {"order items", "\"order items\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"1st", "\"1st\""},
        {"ñandú", "\"ñandú\""},
    };
    // Streaming c.name names the failing case in the gtest output.
    for (const auto& c : cases) EXPECT_EQ(catalog->quoteIdentifier(QString::fromUtf8(c.name)), QString::fromUtf8(c.quoted)) << c.name;

    // Unquoted names fold to lower case only for ASCII letters: "ÑAndú" keeps Ñ and gives "Ñandú".
    // A quoted name loses its outer quotes and keeps its case, and a doubled quote inside becomes
    // one, so "a""b" in quotes gives a"b.
    const struct {
        const char* typed;
        const char* stored;
    } folds[] = {{"Orders", "orders"}, {"\"Orders\"", "Orders"}, {"\"a\"\"b\"", "a\"b"}, {"ÑAndú", "Ñandú"}, {"x_1", "x_1"}};
    for (const auto& f : folds) EXPECT_EQ(catalog->foldName(QString::fromUtf8(f.typed)), QString::fromUtf8(f.stored)) << f.typed;

    // The schema kc needs no quotes but "Order Lines" does, and the row count becomes a LIMIT
    // clause. With an empty schema the table stands unqualified.
    EXPECT_EQ(catalog->firstRowsStatement(QStringLiteral("kc"), QStringLiteral("Order Lines"), 10),
              QStringLiteral("select * from kc.\"Order Lines\" LIMIT 10"));
    EXPECT_EQ(catalog->firstRowsStatement(QString(), QStringLiteral("group"), 5), QStringLiteral("select * from \"group\" LIMIT 5"));
}

// All tests of the suite share one static connection. The first SetUp opens it and
// TearDownTestSuite closes it, while each test gets its own catalogue object.
class PostgresCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // server_ is read just below, so the test only goes on past this point with server_ set
        // for the PostgreSQL engine.
        REQUIRE_SERVER(Engine::Postgres, server_);
        // The connection is opened only once; later tests reuse it together with its session
        // settings.
        if (!conn_) conn_ = open();
        ASSERT_TRUE(conn_);
        // Each test makes its schemas anew.
        run("drop schema if exists kc cascade");
        run("drop schema if exists kc_copy cascade");
        run("create schema kc");
        // Unqualified names in run() and in the catalogue calls resolve to kc first; many tests
        // create and read objects without a schema prefix.
        run("set search_path = kc, public");
    }
    // Closes the shared connection once after the last test of the suite.
    static void TearDownTestSuite() { conn_.reset(); }

    // Returns a fresh open connection, or nullptr on failure. It uses EXPECT rather than ASSERT
    // because gtest's ASSERT macros only work in functions returning void.
    std::unique_ptr<Connection> open() {
        auto c = CreateOdbcConnection();
        EXPECT_TRUE(c->open(server_->connectionString(), server_->user(), server_->password())) << Text(*c);
        return c->isOpen() ? std::move(c) : nullptr;
    }
    // A fatal ASSERT in a helper returns only from the helper, not from the test; the caller
    // carries on after a failed statement.
    void run(const QString& sql) { ASSERT_TRUE(conn_->execute(sql)) << sql.toStdString() << ": " << Text(*conn_); }
    void run(const char* sql) { run(QString::fromUtf8(sql)); }
    // Each row becomes its cells' toString() texts joined by "|", for example "5|1|2|100". If the
    // recordset can't be opened, a failure is recorded and an empty list is returned.
    QStringList rows(Connection& c, const QString& sql) {
        QStringList out;
        auto rs = c.openRecordset(sql);
        EXPECT_TRUE(rs) << sql.toStdString() << ": " << Text(c);
        for (; rs && !rs->eof(); rs->moveNext()) {
            QStringList cells;
            for (int f = 0; f < rs->fieldCount(); ++f) cells << rs->value(f).toString();
            out << cells.join(u'|');
        }
        return out;
    }
    // Same as above on the shared connection.
    QStringList rows(const char* sql) { return rows(*conn_, QString::fromUtf8(sql)); }

    // The tables most tests read: reserved words, a quoted name, a composite key, foreign keys
    // with actions, defaults, checks, unique constraints, every kind of index, a trigger,
    // comments, generated, identity and serial columns, a collation and a type of the schema.
    void makeTables(const char* schema) {
        // Only the enum type mood and the trigger function touch are created here, in the schema
        // given; the tables themselves come from makeSourceTables in kc.
        const QString s = QString::fromLatin1(schema);
        // Every "$S" in the statement becomes the schema name, so "create type $S.mood" runs as
        // "create type kc.mood". The "$$" of a dollar-quoted body is left untouched.
        auto go = [&](const char* sql) { run(QString::fromUtf8(sql).replace(QStringLiteral("$S"), s)); };
        go("create type $S.mood as enum ('sad', 'happy')");
        go("create function $S.touch() returns trigger language plpgsql as $$ begin return new; end $$");
    }
    // Relies on search_path being kc, public: the unqualified tables, the type mood and the
    // function touch() all resolve to kc.
    void makeSourceTables() {
        makeTables("kc");
        run("create sequence ticket_seq");
        // Reserved words as table and column names, plus a mixed-case name, all need quoting in
        // any generated DDL.
        run(R"(create table "group"("user" integer primary key, "select" text not null default 'x', "Mixed Case" integer unique))");
        run("create table customers(id integer primary key, code text not null unique)");
        // Each column exercises one catalogue feature. bigserial creates a sequence owned by the
        // column, named "Order Lines_serial_no_seq". The identity column has no default text, and
        // doubled is a stored generated column.
        run(R"(create table "Order Lines"(
                 "order" integer not null, line integer not null,
                 customer integer references customers(id) on delete set null on update cascade,
                 amount numeric(12,2) default 0 check (amount >= 0),
                 label varchar(40) collate "C",
                 doubled integer generated always as (line * 2) stored,
                 serial_no bigserial,
                 ident integer generated by default as identity (start with 100 increment by 10),
                 feel mood default 'happy',
                 constraint ol_pk primary key ("order", line),
                 constraint ol_label_unique unique (label, customer)))");
        // A descending, partial index; the tests read its WHERE text back in deparsed form.
        run(R"(create index ol_amount_desc on "Order Lines"(amount desc) where amount > 100)");
        // An expression index whose first key is lower(label) rather than a column.
        run(R"(create unique index ol_lower_label on "Order Lines"(lower(label), line))");
        run(R"(create trigger ol_touch before update on "Order Lines" for each row execute function touch())");
        run(R"(comment on table "Order Lines" is 'Lines of an order, the client''s')");
        run(R"(comment on column "Order Lines".amount is 'Net amount')");
        // A table whose foreign key points at itself, with a named check and a deferrable unique
        // constraint, so the DDL must recreate all three.
        run(R"(create table self_ref(id integer primary key, parent integer references self_ref on delete cascade on update restrict,
                 note text, constraint note_len check (length(note) < 100), unique (note) deferrable initially deferred))");
        // The default draws from a sequence the column does not own, so the column must not count
        // as auto-increment. The table is also unlogged and has a storage option.
        run("create unlogged table tickets(id bigint default nextval('ticket_seq'), v text) with (fillfactor = 70)");
    }

    // Set by REQUIRE_SERVER in SetUp; it supplies the connection string, credentials, user and
    // database the session tests compare against.
    testservers::PrivateServer* server_ = nullptr;
    static std::unique_ptr<Connection> conn_;
    // Made per test without a connection; every call that reads the server takes the connection as
    // an argument.
    std::unique_ptr<Catalog> catalog_ = MakePostgresCatalog();
};

// Definition of the static shared connection; it starts out null so the first SetUp opens it.
std::unique_ptr<Connection> PostgresCatalogTest::conn_;

// Formats each object as "TYPE owner.name", for example "TABLE kc.orders". It keeps the order the
// catalogue returns, so expected lists must follow that order.
QStringList Listed(const std::vector<CatalogObject>& objects) {
    QStringList out;
    for (const CatalogObject& o : objects) out << o.type + u' ' + o.owner + u'.' + o.name;
    return out;
}

}  // namespace

TEST_F(PostgresCatalogTest, QuotedNamesReadBackAsGivenAndEveryKeywordIsQuoted) {
    // catcode 'U' marks unreserved keywords, which may stand bare; every keyword of any other
    // category must come back changed, that is quoted.
    for (const QString& word : rows("select word from pg_get_keywords() where catcode <> 'U'"))
        EXPECT_NE(catalog_->quoteIdentifier(word), word) << word.toStdString() << " is a keyword of this server";

    const QStringList names = {QStringLiteral("group"), QStringLiteral("Order Items"), QStringLiteral("say \"hi\""), QStringLiteral("MiXed"),
                               QStringLiteral("plain")};
    for (const QString& name : names) {
        const QString q = catalog_->quoteIdentifier(name);
        // The single column is named like the table and quoted the same way, so the field name
        // read back must equal the unquoted name.
        run(QStringLiteral("create table %1(%2 integer)").arg(catalog_->qualified(QStringLiteral("kc"), name), q));
        run(QStringLiteral("insert into %1 values (7)").arg(catalog_->qualified(QStringLiteral("kc"), name)));
        auto rs = conn_->openRecordset(catalog_->firstRowsStatement(QStringLiteral("kc"), name, 1));
        ASSERT_TRUE(rs) << Text(*conn_);
        // Proves the quoting kept the exact spelling: a name that had been folded would read back
        // in lower case.
        EXPECT_EQ(rs->field(0).name, name);
        EXPECT_EQ(rs->value(0).toInt(), 7);
    }
    // Both lists are sorted in Qt, because the server's "order by" may collate the mixed-case
    // names differently.
    QStringList stored = rows("select relname from pg_class where relnamespace = 'kc'::regnamespace order by relname");
    QStringList expected = names;
    std::sort(expected.begin(), expected.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, expected);
}

// Every kind of schema object is created so the listing, its filters and its statuses can be
// checked.
TEST_F(PostgresCatalogTest, ObjectsByTypeOwnerAndPattern) {
    run("create table orders(id integer primary key, note text)");
    run("create index orders_note_idx on orders(note)");
    run("create view order_view as select id from orders");
    run("create materialized view order_totals as select count(*) as n from orders");
    run("create sequence ticket_seq");
    run("create function order_count() returns bigint language sql as 'select count(*) from kc.orders'");
    run("create procedure order_purge() language sql as 'delete from kc.orders'");
    run("create function touch() returns trigger language plpgsql as $$ begin return new; end $$");
    run("create trigger orders_touch before update on orders for each row execute function touch()");
    // A disabled trigger must show a status other than VALID in the listing below.
    run("alter table orders disable trigger orders_touch");
    run("create type mood as enum ('sad', 'happy')");
    run("create domain positive as integer check (value > 0)");
    run("create type pair as (a integer, b integer)");

    // Sorted by type, then by name. The primary key adds orders_pkey, and the domain positive is
    // listed as a TYPE.
    const QStringList all = {
        "FUNCTION kc.order_count", "FUNCTION kc.touch",       "INDEX kc.orders_note_idx", "INDEX kc.orders_pkey",
        "MATERIALIZED VIEW kc.order_totals", "PROCEDURE kc.order_purge", "SEQUENCE kc.ticket_seq", "TABLE kc.orders",
        "TRIGGER kc.orders_touch", "TYPE kc.mood", "TYPE kc.pair", "TYPE kc.positive", "VIEW kc.order_view",
    };
    EXPECT_EQ(Listed(catalog_->objects(*conn_, QString(), QStringLiteral("kc"), QString())), all);
    // An empty owner means the current schema, which is kc given the search path; "%" matches
    // every name.
    EXPECT_EQ(Listed(catalog_->objects(*conn_, QString(), QString(), QStringLiteral("%"))), all) << "the current schema";

    // The type match ignores case ("view" finds VIEW), and an unknown type gives an empty list.
    // The pattern is a LIKE pattern: the C++ "order\\_%" is order\_%, whose escaped "_" must be a
    // literal underscore, so "orders_note_idx" (an "s" at that place) and "TABLE kc.orders" drop
    // out.
    const struct {
        const char* type;
        const char* pattern;
        QStringList expected;
    } cases[] = {
        {"TABLE", "", {"TABLE kc.orders"}},
        {"view", "", {"VIEW kc.order_view"}},
        {"", "%count", {"FUNCTION kc.order_count"}},
        {"", "order\\_%", {"FUNCTION kc.order_count", "MATERIALIZED VIEW kc.order_totals", "PROCEDURE kc.order_purge", "VIEW kc.order_view"}},
        {"PACKAGE", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Listed(catalog_->objects(*conn_, QString::fromLatin1(c.type), QStringLiteral("kc"), QString::fromLatin1(c.pattern))),
                  c.expected)
            << c.type << " " << c.pattern;

    // A disabled trigger, and an index whose build failed half way, say so.
    run("insert into orders values (1, 'same'), (2, 'same')");
    // A concurrent unique build over two equal notes fails, but it leaves an invalid index named
    // orders_note_unique in the catalogue.
    EXPECT_FALSE(conn_->execute(QStringLiteral("create unique index concurrently orders_note_unique on orders(note)")));
    QStringList statuses;
    // Collects every object whose status is not VALID; exactly the invalid index and the disabled
    // trigger are expected.
    for (const CatalogObject& o : catalog_->objects(*conn_, QString(), QStringLiteral("kc"), QString()))
        if (o.status != u"VALID") statuses << o.name + u' ' + o.status;
    EXPECT_EQ(Lines(statuses), Lines({QStringLiteral("orders_note_unique INVALID"), QStringLiteral("orders_touch DISABLED")}));

    // Owner "*" lists tables of all schemas, yet the system schemas pg_catalog and pg_toast must
    // not appear.
    const QStringList everywhere = Listed(catalog_->objects(*conn_, QStringLiteral("TABLE"), QStringLiteral("*"), QString()));
    EXPECT_TRUE(everywhere.contains(QStringLiteral("TABLE kc.orders")));
    for (const QString& o : everywhere) EXPECT_FALSE(o.contains(QStringLiteral("pg_catalog.")) || o.contains(QStringLiteral("pg_toast"))) << o.toStdString();
}

TEST_F(PostgresCatalogTest, TableDefinitionFromTheCatalogue) {
    makeSourceTables();
    // Captured so the check below can show that reading a definition leaves the session's search
    // path as it was.
    const QStringList pathBefore = rows("show search_path");
    const auto t = catalog_->table(*conn_, QStringLiteral("kc"), QStringLiteral("Order Lines"));
    ASSERT_TRUE(t);
    EXPECT_EQ(rows("show search_path"), pathBefore) << "the session's search path comes back";
    EXPECT_EQ(t->owner, QStringLiteral("kc"));
    EXPECT_EQ(t->primaryKeyName, QStringLiteral("ol_pk"));
    EXPECT_EQ(t->comment, QStringLiteral("Lines of an order, the client's"));

    // One row per column in table order. key is the column's place in the primary key, 0 if none.
    // autoIncrement holds for the owned serial default and for the identity column, and the
    // serial's sequence name is quoted because of its space and capitals.
    const struct {
        const char* name;
        const char* type;
        bool notNull;
        const char* defaultText;
        int key;
        const char* generated;
        bool autoIncrement;
        const char* collation;
        const char* comment;
    } columns[] = {
        {"order", "integer", true, "", 1, "", false, "", ""},
        {"line", "integer", true, "", 2, "", false, "", ""},
        {"customer", "integer", false, "", 0, "", false, "", ""},
        {"amount", "numeric(12,2)", false, "0", 0, "", false, "", "Net amount"},
        {"label", "character varying(40)", false, "", 0, "", false, "C", ""},
        {"doubled", "integer", false, "", 0, "(line * 2)", false, "", ""},
        {"serial_no", "bigint", true, "nextval('\"Order Lines_serial_no_seq\"'::regclass)", 0, "", true, "", ""},
        {"ident", "integer", true, "", 0, "", true, "", ""},
        {"feel", "mood", false, "'happy'::mood", 0, "", false, "", ""},
    };
    ASSERT_EQ(t->columns.size(), std::size(columns));
    for (size_t i = 0; i < std::size(columns); ++i) {
        const auto& want = columns[i];
        const CatalogColumn& got = t->columns[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.name, QString::fromLatin1(want.name));
        EXPECT_EQ(got.type, QString::fromLatin1(want.type));
        EXPECT_EQ(got.notNull, want.notNull);
        EXPECT_EQ(got.defaultText, QString::fromLatin1(want.defaultText));
        EXPECT_EQ(got.keyPosition, want.key);
        EXPECT_EQ(got.generated, QString::fromLatin1(want.generated));
        // Every generated column here is stored, so the flag must be set exactly when there is a
        // generation expression.
        EXPECT_EQ(got.generatedStored, !got.generated.isEmpty());
        EXPECT_EQ(got.autoIncrement, want.autoIncrement);
        EXPECT_EQ(got.collation, QString::fromLatin1(want.collation));
        EXPECT_EQ(got.comment, QString::fromLatin1(want.comment));
    }

    // The referential actions come back as their SQL words, "SET NULL" and "CASCADE".
    ASSERT_EQ(t->foreignKeys.size(), 1u);
    const CatalogForeignKey& fk = t->foreignKeys[0];
    EXPECT_EQ(fk.columns, QStringList{QStringLiteral("customer")});
    EXPECT_EQ(fk.refOwner + u'.' + fk.refTable, QStringLiteral("kc.customers"));
    EXPECT_EQ(fk.refColumns, QStringList{QStringLiteral("id")});
    EXPECT_EQ(fk.onDelete, QStringLiteral("SET NULL"));
    EXPECT_EQ(fk.onUpdate, QStringLiteral("CASCADE"));
    // Only the named unique constraint counts. The primary key and the unique index ol_lower_label
    // are not unique keys.
    ASSERT_EQ(t->uniqueKeys.size(), 1u);
    EXPECT_EQ(t->uniqueKeys[0], (QStringList{QStringLiteral("label"), QStringLiteral("customer")}));
    ASSERT_EQ(t->checks.size(), 1u);
    // The check reads back as the server normalises it: the literal 0 becomes 0::numeric.
    EXPECT_EQ(t->checks[0].expression, QStringLiteral("amount >= 0::numeric"));

    // Indexes sorted by name, with booleans printed as 1 or 0. Constraint-backed indexes (ol_pk,
    // ol_label_unique) have empty ddl since the table's constraints create them. The others carry
    // the server's full CREATE INDEX text, whose WHERE text differs from the shorter "where"
    // field.
    QStringList indexes;
    for (const CatalogIndex& i : t->indexes)
        indexes << QStringLiteral("%1 unique=%2 primary=%3 constraint=%4 (%5) where=%6 | %7")
                       .arg(i.name)
                       .arg(i.unique)
                       .arg(i.primaryKey)
                       .arg(i.fromConstraint)
                       .arg(i.columns.join(u','), i.where, i.ddl);
    EXPECT_EQ(Lines(indexes), Lines(QStringList{
                           "ol_amount_desc unique=0 primary=0 constraint=0 (amount DESC) where=amount > 100::numeric | CREATE INDEX "
                           "ol_amount_desc ON \"Order Lines\" USING btree (amount DESC) WHERE (amount > (100)::numeric)",
                           "ol_label_unique unique=1 primary=0 constraint=1 (label,customer) where= | ",
                           "ol_lower_label unique=1 primary=0 constraint=0 (lower(label::text),line) where= | CREATE UNIQUE INDEX "
                           "ol_lower_label ON \"Order Lines\" USING btree (lower((label)::text), line)",
                           "ol_pk unique=1 primary=1 constraint=1 (order,line) where= | ",
                       }));
    ASSERT_EQ(t->triggers.size(), 1u);
    EXPECT_EQ(t->triggers[0].ddl, QStringLiteral("CREATE TRIGGER ol_touch BEFORE UPDATE ON \"Order Lines\" FOR EACH ROW EXECUTE FUNCTION touch()"));

    const auto tickets = catalog_->table(*conn_, QStringLiteral("kc"), QStringLiteral("tickets"));
    ASSERT_TRUE(tickets);
    // The unlogged flag and the storage parameter come back as separate table options, in that
    // order.
    EXPECT_EQ(tickets->options, (QStringList{QStringLiteral("UNLOGGED"), QStringLiteral("WITH (fillfactor=70)")}));
    EXPECT_FALSE(tickets->columns[0].autoIncrement) << "a sequence the column does not own";

    run("create view order_view as select \"order\", amount from \"Order Lines\"");
    // An empty owner looks the name up through the search path, where kc comes first.
    const auto view = catalog_->table(*conn_, QString(), QStringLiteral("order_view"));
    ASSERT_TRUE(view) << "found through the search path";
    EXPECT_EQ(view->type, QStringLiteral("VIEW"));
    ASSERT_EQ(view->columns.size(), 2u);
    EXPECT_EQ(view->columns[1].type, QStringLiteral("numeric(12,2)"));

    // Lookups use the stored spelling: "order lines" in lower case finds nothing, and customers is
    // not in public, so both return empty.
    EXPECT_FALSE(catalog_->table(*conn_, QStringLiteral("kc"), QStringLiteral("order lines"))) << "names are as stored";
    EXPECT_FALSE(catalog_->table(*conn_, QStringLiteral("public"), QStringLiteral("customers")));
}

TEST_F(PostgresCatalogTest, DdlRecreatesEachTableInAnEmptySchema) {
    makeSourceTables();
    run("create schema kc_copy");
    // Recreated tables refer to mood and touch() unqualified, so kc_copy needs its own copies
    // before the DDL runs.
    makeTables("kc_copy");  // the types and trigger functions the tables use
    for (const char* name : {"group", "customers", "Order Lines", "self_ref", "tickets"}) {
        SCOPED_TRACE(name);
        const QString table = QString::fromUtf8(name);
        const QString ddl = catalog_->tableDdl(*conn_, QStringLiteral("kc"), table);
        // Because names of kc stay unqualified, the same DDL run with search_path kc_copy builds
        // the table and its references inside kc_copy.
        EXPECT_FALSE(ddl.contains(QStringLiteral("kc."))) << "names of the table's own schema stay unqualified:\n" << ddl.toStdString();
        run("set search_path = kc_copy, public");
        // The DDL separates statements with ";" followed by a blank line, and each one is run on
        // its own.
        for (const QString& statement : ddl.split(QStringLiteral(";\n\n"))) run(statement);
        // Restored before reading, so the lookups below and the next loop pass start from kc
        // again.
        run("set search_path = kc, public");
        const auto original = catalog_->table(*conn_, QStringLiteral("kc"), table);
        const auto copy = catalog_->table(*conn_, QStringLiteral("kc_copy"), table);
        ASSERT_TRUE(original && copy);
        // Describe turns each definition into text lines. Comparing them as one string shows any
        // differing line, and the DDL is printed on failure.
        EXPECT_EQ(Describe(*copy).join(u'\n').toStdString(), Describe(*original).join(u'\n').toStdString()) << ddl.toStdString();
        // Foreign keys of the copy must point at kc_copy's tables, not back into kc.
        for (const CatalogForeignKey& fk : copy->foreignKeys) EXPECT_EQ(fk.refOwner, QStringLiteral("kc_copy"));
    }
    // The copy behaves as the original: the serial column counts, the foreign key cascades.
    run(R"(insert into kc_copy.customers values (1, 'a'))");
    run(R"(insert into kc_copy."Order Lines"("order", line, customer) values (1, 1, 1), (1, 2, 1))");
    run(R"(update kc_copy.customers set id = 5)");
    EXPECT_EQ(rows(R"(select customer, serial_no, doubled, ident from kc_copy."Order Lines" order by line)"),
              (QStringList{QStringLiteral("5|1|2|100"), QStringLiteral("5|2|4|110")}));

    // A missing table raises RaisedError rather than returning empty DDL, and the message names
    // the table.
    try {
        catalog_->tableDdl(*conn_, QStringLiteral("kc"), QStringLiteral("no_such_table"));
        ADD_FAILURE() << "no error for a missing table";
    } catch (const RaisedError& e) {
        EXPECT_TRUE(e.info().description.contains(QStringLiteral("no_such_table"))) << e.what();
    }
}

TEST_F(PostgresCatalogTest, SourcesAndWhatUsesWhat) {
    makeSourceTables();
    run(R"(create view order_view as select l."order", c.code from "Order Lines" l join customers c on c.id = l.customer)");
    run(R"(create function line_count() returns bigint language sql begin atomic select count(*) from "Order Lines"; end)");
    run("create function with_tax(amount numeric) returns numeric language sql as 'select amount * 1.21'");
    run("create procedure purge_tickets() language sql as 'delete from kc.tickets'");

    // The view's text has no schema prefix, while the function and procedure texts are qualified
    // with kc. For the view only the start is compared, since the whole deparsed text is longer.
    const struct {
        const char* type;
        const char* name;
        const char* expected;  // the whole text, or its start
    } sources[] = {
        {"VIEW", "order_view", "CREATE OR REPLACE VIEW order_view AS\n SELECT l.\"order\",\n    c.code\n   FROM \"Order Lines\" l\n"},
        {"FUNCTION", "with_tax", "CREATE OR REPLACE FUNCTION kc.with_tax(amount numeric)\n RETURNS numeric\n LANGUAGE sql\nAS $function$select amount * 1.21$function$"},
        {"PROCEDURE", "purge_tickets", "CREATE OR REPLACE PROCEDURE kc.purge_tickets()\n LANGUAGE sql\nAS $procedure$delete from kc.tickets$procedure$"},
        {"TRIGGER", "ol_touch", "CREATE TRIGGER ol_touch BEFORE UPDATE ON \"Order Lines\" FOR EACH ROW EXECUTE FUNCTION touch()"},
    };
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        const auto text = catalog_->source(*conn_, QString::fromLatin1(s.type), QStringLiteral("kc"), QString::fromLatin1(s.name));
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->startsWith(QString::fromUtf8(s.expected))) << text->toStdString();
    }
    // The view's text recreates it.
    const QString viewText = *catalog_->source(*conn_, QStringLiteral("VIEW"), QString(), QStringLiteral("order_view"));
    run("drop view order_view");
    run(viewText);
    // A trigger's text, changed, replaces it.
    QString triggerText = *catalog_->source(*conn_, QStringLiteral("TRIGGER"), QStringLiteral("kc"), QStringLiteral("ol_touch"));
    triggerText.replace(QStringLiteral("BEFORE UPDATE"), QStringLiteral("BEFORE INSERT OR UPDATE"));
    EXPECT_TRUE(catalog_->compile(*conn_, QStringLiteral("TRIGGER"), QStringLiteral("kc"), QStringLiteral("ol_touch"), triggerText).empty());
    EXPECT_EQ(catalog_->source(*conn_, QStringLiteral("TRIGGER"), QStringLiteral("kc"), QStringLiteral("ol_touch")), triggerText);
    // The type must match the object: a procedure isn't found as a FUNCTION, nor a table as a
    // VIEW, and both return an empty optional.
    EXPECT_FALSE(catalog_->source(*conn_, QStringLiteral("FUNCTION"), QStringLiteral("kc"), QStringLiteral("purge_tickets"))) << "a procedure";
    EXPECT_FALSE(catalog_->source(*conn_, QStringLiteral("VIEW"), QStringLiteral("kc"), QStringLiteral("customers")));

    // usedBy lists the objects that depend on the name and uses lists what it depends on, both
    // sorted by type and name. "Order Lines" uses its trigger function, its owned serial sequence,
    // the table it references and its enum type. An unknown name gives two empty lists, not an
    // error.
    const struct {
        const char* name;
        QStringList usedBy;
        QStringList uses;
    } dependencies[] = {
        {"customers", {"TABLE kc.Order Lines", "VIEW kc.order_view"}, {}},
        {"Order Lines",
         {"FUNCTION kc.line_count", "TRIGGER kc.ol_touch", "VIEW kc.order_view"},
         {"FUNCTION kc.touch", "SEQUENCE kc.Order Lines_serial_no_seq", "TABLE kc.customers", "TYPE kc.mood"}},
        {"order_view", {}, {"TABLE kc.Order Lines", "TABLE kc.customers"}},
        {"line_count", {}, {"TABLE kc.Order Lines"}},
        {"touch", {"TRIGGER kc.ol_touch"}, {}},
        {"ticket_seq", {"TABLE kc.tickets"}, {}},
        {"tickets", {}, {"SEQUENCE kc.ticket_seq"}},
        {"no_such_object", {}, {}},
    };
    for (const auto& d : dependencies) {
        SCOPED_TRACE(d.name);
        const QString name = QString::fromUtf8(d.name);
        EXPECT_EQ(Lines(Listed(catalog_->usedBy(*conn_, QStringLiteral("kc"), name))), Lines(d.usedBy));
        EXPECT_EQ(Lines(Listed(catalog_->uses(*conn_, QStringLiteral("kc"), name))), Lines(d.uses));
    }
}

TEST_F(PostgresCatalogTest, ExplainPlanLines) {
    run("create table orders(id integer primary key, note text)");
    // Surrounding white space and a trailing ";" are removed before EXPLAIN is put in front: "
    // select * from orders ;\n" becomes "EXPLAIN select * from orders".
    EXPECT_EQ(catalog_->explainStatement(QStringLiteral(" select * from orders ;\n")), QStringLiteral("EXPLAIN select * from orders"));
    // A single statement with a trailing ";" is accepted; a join over two scans gives at least two
    // plan lines.
    const QStringList plan = catalog_->planLines(*conn_, QStringLiteral("select * from orders o join orders p on p.id = o.id where o.note = 'x';"));
    ASSERT_GE(plan.size(), 2) << Lines(plan);
    EXPECT_TRUE(plan.join(u'\n').contains(QStringLiteral("Scan"))) << Lines(plan);
    // A statement the server cannot plan raises RaisedError instead of returning no lines.
    EXPECT_THROW(catalog_->planLines(*conn_, QStringLiteral("select * from no_such_table")), RaisedError);

    run("insert into orders values (1, 'kept')");
    // Asking for a plan never runs anything: a second statement is refused, a ";" inside quotes,
    // dollar quotes or comments is not one.
    for (const char* two : {"select 1; drop table orders", "select 1 -- a\n; delete from orders", "select ';' as x; delete from orders"})
        EXPECT_THROW(catalog_->planLines(*conn_, QString::fromUtf8(two)), RaisedError) << two;
    // Semicolons inside a quoted identifier, a string, an untagged or tagged dollar quote, a line
    // comment and a block comment do not split the text, so each is one statement and gets a plan.
    for (const char* one : {"select ';' as \"a;b\" from orders", "select $$;$$, $t$ ; $t$ -- ;\n from orders /* ; */"})
        EXPECT_FALSE(catalog_->planLines(*conn_, QString::fromUtf8(one)).isEmpty()) << one;
    // Shows that none of the refused texts ran their drop or delete.
    EXPECT_EQ(rows("select count(*) from kc.orders"), QStringList{QStringLiteral("1")}) << "the table and its row are still there";
}

TEST_F(PostgresCatalogTest, CompileListsErrorsAtTheirLineAndKeepsTheOldRoutine) {
    // The trailing numbers are the 1-based lines the error positions below are checked against.
    const QStringList good = {
        "CREATE FUNCTION add_tax(amount numeric) RETURNS numeric",  // 1
        "LANGUAGE plpgsql AS $$",                                   // 2
        "DECLARE",                                                  // 3
        "  rate numeric := 0.21;",                                  // 4
        "BEGIN",                                                    // 5
        "  rate := rate + 0;",                                      // 6
        "  RETURN amount * (1 + rate);",                            // 7
        "END",                                                      // 8
        "$$",                                                       // 9
    };
    // Every compile targets kc.add_tax; it returns the list of errors, which is empty on success.
    auto compile = [&](const QString& type, const QString& text) {
        return catalog_->compile(*conn_, type, QStringLiteral("kc"), QStringLiteral("add_tax"), text);
    };
    // 100 * (1 + 0.21) gives 121.00 with the numeric scale the server keeps.
    auto taxOf100 = [&] { return rows("select kc.add_tax(100)"); };
    auto withLine = [&](int line, const char* text) {
        QStringList lines = good;
        lines[line - 1] = QString::fromUtf8(text);
        return lines.join(u'\n');
    };
    ASSERT_TRUE(compile(QStringLiteral("FUNCTION"), good.join(u'\n')).empty());
    ASSERT_EQ(taxOf100(), QStringList{QStringLiteral("121.00")});

    // errorLine stays 0 when the error is on the changed line; only the last case moves it.
    const struct {
        int line;
        const char* text;
        const char* message;
        int errorLine = 0;  // 0: the line changed
    } broken[] = {
        {7, "  retrun amount * (1 + rate);", "syntax error at or near \"retrun\""},
        {7, "  RETURN amount * (1 + rate;", "mismatched parentheses at or near \";\""},  // a ";" on every line
        {6, "  IF rate > 0 THEN rate := 0; END;", "syntax error at or near \";\""},   // and two on this one
        {7, "  RETURN amount *;", "syntax error at end of input"},                     // the end of one statement
        // The default runs on to the next ";": the server stops at the first "rate" of line 6.
        {4, "  rate numeric := 0.21", "syntax error at or near \"rate\"", 6},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.text);
        const auto errors = compile(QStringLiteral("FUNCTION"), withLine(b.line, b.text));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, QString::fromUtf8(b.message));
        EXPECT_EQ(errors[0].line, b.errorLine ? b.errorLine : b.line);
        // After each failed compile the earlier good routine still returns 121.00.
        EXPECT_EQ(taxOf100(), QStringList{QStringLiteral("121.00")}) << "the old routine still runs";
    }
    // The test's message states that checking leaves no routine behind; the LIKE pattern matches
    // those names.
    EXPECT_TRUE(rows("select proname from pg_proc where proname like 'kelvora%'").isEmpty()) << "no checking routine left behind";
    const QStringList sqlBody = {"CREATE FUNCTION add_tax(amount numeric) RETURNS numeric", "LANGUAGE sql AS $$", "  select 1;",
                                 "  select amount * (1 + 0.21) from from", "$$"};
    const auto inSqlBody = compile(QStringLiteral("FUNCTION"), sqlBody.join(u'\n'));
    ASSERT_EQ(inSqlBody.size(), 1u);
    EXPECT_EQ(inSqlBody[0].line, 4) << inSqlBody[0].text.toStdString();
    EXPECT_EQ(inSqlBody[0].column, 35);

    // Inside the caller's transaction a failing compile leaves the transaction going.
    ASSERT_TRUE(conn_->beginTransaction()) << Text(*conn_);
    run("create table kept(id integer)");
    // A failing compile inside the caller's transaction must not abort it: the next compile, the
    // commit and the kept table all still work afterwards.
    EXPECT_FALSE(compile(QStringLiteral("FUNCTION"), withLine(7, "  retrun 1;")).empty());
    const auto mended = compile(QStringLiteral("FUNCTION"), withLine(7, "  RETURN amount * (2 + rate);"));
    EXPECT_TRUE(mended.empty()) << mended[0].text.toStdString();
    ASSERT_TRUE(conn_->commit()) << Text(*conn_);
    // The mended body commits: 100 * (2 + 0.21) gives 221.00.
    EXPECT_EQ(taxOf100(), QStringList{QStringLiteral("221.00")});
    EXPECT_EQ(rows("select count(*) from kc.kept"), QStringList{QStringLiteral("0")});

    // Views and procedures: CREATE becomes CREATE OR REPLACE; a name the server does not know
    // is found where it stands.
    run("create table orders(id integer, note text)");
    // CREATE VIEW is turned into CREATE OR REPLACE, so the second compile succeeds over the
    // existing view. A leading comment line before CREATE is allowed.
    EXPECT_TRUE(compile(QStringLiteral("VIEW"), QStringLiteral("create view order_notes as\nselect note\nfrom orders")).empty());
    EXPECT_TRUE(compile(QStringLiteral("VIEW"), QStringLiteral("-- notes\ncreate view order_notes as\nselect note, id\nfrom orders")).empty());
    const auto unknown = compile(QStringLiteral("VIEW"), QStringLiteral("create view order_notes as\nselect note, id\n  , nosuch\nfrom orders"));
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].text, QStringLiteral("column \"nosuch\" does not exist"));
    EXPECT_EQ(unknown[0].line, 3);
    EXPECT_EQ(unknown[0].column, 5);
    // The failed compile leaves the earlier view in place and readable.
    EXPECT_EQ(rows("select count(*) from kc.order_notes"), QStringList{QStringLiteral("0")}) << "the old view stays";
    const auto twice = compile(QStringLiteral("VIEW"), QStringLiteral("create view order_notes as\nselect note, id\nfrom orders\nwhere id = 1\n  and note = = 'x'"));
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].text, QStringLiteral("syntax error at or near \"=\""));
    EXPECT_EQ(twice[0].line, 5) << "the second \"=\" of line 5, not the one of line 4";
    EXPECT_EQ(twice[0].column, 14);
    // The message states that checking a view leaves no view behind.
    EXPECT_TRUE(rows("select relname from pg_class where relname like 'kelvora%'").isEmpty()) << "no checking view left behind";
    EXPECT_TRUE(compile(QStringLiteral("PROCEDURE"),
                        QStringLiteral("CREATE PROCEDURE clear_orders()\nLANGUAGE plpgsql AS $body$\nBEGIN\n  DELETE FROM orders;\nEND\n$body$"))
                    .empty());
    const auto procedure = compile(QStringLiteral("PROCEDURE"),
                                   QStringLiteral("CREATE PROCEDURE clear_orders()\nLANGUAGE plpgsql AS $body$\nBEGIN\n  DELETE FROM orders;\n  COMIT;\nEND\n$body$"));
    ASSERT_EQ(procedure.size(), 1u);
    EXPECT_EQ(procedure[0].line, 5) << procedure[0].text.toStdString();
    // Only routines, views and triggers compile here; a TABLE raises RaisedError instead of
    // returning an error list.
    EXPECT_THROW(compile(QStringLiteral("TABLE"), QStringLiteral("create table x(id integer)")), RaisedError);
    const auto second = compile(QStringLiteral("VIEW"), QStringLiteral("create view order_notes as select note from orders;\ndrop table orders;\n"));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].text, QStringLiteral("Only one statement can be compiled at a time."));
    EXPECT_EQ(second[0].line, 1);
    EXPECT_EQ(rows("select count(*) from kc.orders"), QStringList{QStringLiteral("0")}) << "the table is still there";

    // The words put in after CREATE move no error's line or column.
    const auto header = compile(QStringLiteral("FUNCTION"), QStringLiteral("create\nfunction f(a integer) returns int languag sql as 'select 1'"));
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0].text, QStringLiteral("syntax error at or near \"languag\""));
    EXPECT_EQ(header[0].line, 2);
    EXPECT_EQ(header[0].column, 35);
    // On one line the 7 characters of "create " move it to column 42, the same position counted
    // from the user's own text.
    const auto sameLine = compile(QStringLiteral("FUNCTION"), QStringLiteral("create function f(a integer) returns int languag sql as 'select 1'"));
    ASSERT_EQ(sameLine.size(), 1u);
    EXPECT_EQ(sameLine[0].line, 1);
    EXPECT_EQ(sameLine[0].column, 42);
}

// The program's connection stays in a transaction, where the server keeps its first reading of
// the sessions: a session that logs on later is listed all the same.
TEST_F(PostgresCatalogTest, SessionsReadAnewInsideATransaction) {
    ASSERT_TRUE(conn_->beginTransaction()) << Text(*conn_);
    // The first reading of the sessions happens inside the open transaction, before the second
    // connection exists.
    ASSERT_FALSE(catalog_->sessions(*conn_).empty());
    auto later = open();
    ASSERT_TRUE(later);
    // pg_backend_pid() is the server process id, which the catalogue uses as the session id;
    // value(0) gives an empty string if no row came back.
    const QString laterId = rows(*later, QStringLiteral("select pg_backend_pid()")).value(0);
    QStringList ids;
    for (const CatalogSession& s : catalog_->sessions(*conn_)) ids << s.id;
    EXPECT_TRUE(ids.contains(laterId)) << qPrintable(ids.join(u','));
    // The shared connection must leave the transaction before the next test runs.
    conn_->rollback();
}

TEST_F(PostgresCatalogTest, SessionsLocksWhoBlocksWhomAndKill) {
    run("create table accounts(id integer primary key, balance integer)");
    run("insert into accounts values (1, 10)");
    auto holder = open();
    auto waiter = open();
    ASSERT_TRUE(holder && waiter);
    const QString holderId = rows(*holder, QStringLiteral("select pg_backend_pid()")).value(0);
    const QString waiterId = rows(*waiter, QStringLiteral("select pg_backend_pid()")).value(0);
    // Caps the waiter's update at 30 seconds, so the waiting thread ends even if the lock is never
    // released.
    ASSERT_TRUE(waiter->execute(QStringLiteral("set statement_timeout = 30000"))) << Text(*waiter);
    ASSERT_TRUE(holder->beginTransaction()) << Text(*holder);
    // The holder keeps a row lock on id 1 in an open transaction, so a second update of that row
    // has to wait.
    ASSERT_TRUE(holder->execute(QStringLiteral("update kc.accounts set balance = 20 where id = 1"))) << Text(*holder);

    bool waiterDone = false;
    // execute blocks until the lock is free, so the waiter runs on its own thread. waiterDone is
    // read only after join.
    std::thread waiting([&] { waiterDone = waiter->execute(QStringLiteral("update kc.accounts set balance = 30 where id = 1")); });
    std::vector<CatalogLock> locks;
    const CatalogLock* waits = nullptr;
    // Polls up to 200 times at 50 ms, about 10 seconds, for an ungranted lock of the waiter. locks
    // is reassigned only while waits is null, so the pointer stays valid once found.
    for (int i = 0; i < 200 && !waits; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        locks = catalog_->locks(*conn_);
        for (const CatalogLock& l : locks)
            if (!l.granted && l.sessionId == waiterId) waits = &l;
    }
    ASSERT_TRUE(waits) << "the second update never waited";
    // The waiting lock names the holder's session id as the one blocking it.
    EXPECT_EQ(waits->blockedBy, holderId);
    EXPECT_EQ(waits->objectOwner + u'.' + waits->objectName, QStringLiteral("kc.accounts"));
    bool holderLocksTable = false;
    // The holder's UPDATE takes RowExclusiveLock on the table, and it is granted.
    for (const CatalogLock& l : locks)
        holderLocksTable |= l.sessionId == holderId && l.granted && l.objectName == u"accounts" && l.mode == u"RowExclusiveLock";
    EXPECT_TRUE(holderLocksTable);

    std::map<QString, CatalogSession> sessions;
    for (const CatalogSession& s : catalog_->sessions(*conn_)) sessions[s.id] = s;
    ASSERT_TRUE(sessions.count(holderId) && sessions.count(waiterId));
    // The holder is idle inside its open transaction, while the waiter's update is still running
    // and so counts as active.
    EXPECT_EQ(sessions[holderId].status, QStringLiteral("IDLE IN TRANSACTION"));
    EXPECT_EQ(sessions[waiterId].status, QStringLiteral("ACTIVE"));
    EXPECT_TRUE(sessions[waiterId].statement.contains(QStringLiteral("balance = 30")));
    EXPECT_EQ(sessions[waiterId].user, server_->user());
    EXPECT_EQ(sessions[waiterId].database, server_->database());
    EXPECT_EQ(sessions[waiterId].machine, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(sessions[waiterId].since.isValid());

    // Rejected ids: empty, a number followed by more SQL, negative, with letters, and 99999999999,
    // which is above the 32-bit range. Each raises the "is not a session id" error.
    for (const char* bad : {"", "1; select pg_terminate_backend(1)", "-1", "12a", "99999999999"}) {
        try {
            catalog_->killSession(*conn_, QString::fromLatin1(bad));
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        } catch (const RaisedError& e) {
            EXPECT_TRUE(e.info().description.contains(QStringLiteral("is not a session id"))) << e.what();
        }
    }
    // A well-formed id with no session behind it also raises an error.
    EXPECT_THROW(catalog_->killSession(*conn_, QStringLiteral("999999")), RaisedError) << "no such session";

    // Ending the holder rolls back its transaction and frees the row lock, so the waiter's update
    // goes through and the balance ends at 30.
    catalog_->killSession(*conn_, holderId);
    waiting.join();
    EXPECT_TRUE(waiterDone) << "the waiter goes on once the holder is gone: " << Text(*waiter);
    // The killed session's connection can no longer run statements.
    EXPECT_FALSE(holder->execute(QStringLiteral("select 1"))) << "the holder's session was ended";
    EXPECT_EQ(rows("select balance from kc.accounts"), QStringList{QStringLiteral("30")});
}
