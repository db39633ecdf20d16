// The MariaDB catalogue against the private MariaDB server: every answer is checked against
// objects made for it in a database of the suite's own.
#include "db/catalog.h"
#include "db/catalog_maria_words.h"
#include "db/odbc_connection.h"
#include "db/recordset.h"
#include "foundation/error.h"
#include "tests/db/catalog_text.h"
#include "tests/servers/engines.h"
#include <chrono>
#include <future>
#include <thread>

using namespace db;
using engines::Engine;

namespace {

// Registered during static initialisation, so gtest runs this environment around the whole
// program.
const auto* const kStopServers = ::testing::AddGlobalTestEnvironment(new engines::StopServers);

// kDb holds the schema every test reads; kCopyDb starts empty for the DDL round trip. Both are
// dropped and made again at each suite start.
const QString kDb = QStringLiteral("kv_maria");
const QString kCopyDb = QStringLiteral("kv_maria_copy");

// Tests compare and print std::string, so a failure shows readable text.
std::string S(const QString& text) { return text.toStdString(); }

// Names that need quoting, reserved words, composite keys, foreign keys with actions, defaults,
// checks, unique keys, descending, prefix and full-text indexes, generated columns, triggers.
const char* const kSchema[] = {
    "use kv_maria",
    "create table customers (id int primary key, name varchar(40) not null, unique key uq_name (name)) comment 'who buys'",
    "create table `order items` (order_id int not null, line int not null,"
    " `group` varchar(20) collate utf8mb4_bin default 'misc' comment 'shelf', customer_id int,"
    " amount decimal(10,2) not null default 0.00, qty int check (qty > 0),"
    " total decimal(12,2) as (amount * qty) stored, half int as (qty div 2) virtual,"
    " noted datetime default current_timestamp on update current_timestamp,"
    " primary key (order_id, line),"
    " constraint fk_customer foreign key (customer_id) references customers (id) on delete set null on update cascade,"
    " constraint ck_amount check (amount >= 0), unique key uq_line (order_id, `group`),"
    " key ix_desc (amount desc, `group`(5)), fulltext key ft_group (`group`)) comment 'lines of an order'",
    "create table `select` (id int auto_increment primary key, `from` int,"
    " constraint `fk from` foreign key (`from`) references customers (id) on delete cascade) auto_increment = 50",
    "create table orders (id int primary key, id_customer int)",
    "create table gone (id int)",
    "create view v_big as select order_id, amount from `order items` where amount > 100",
    "create view v_broken as select id from gone",
    "drop table gone",
    "create trigger trg_items before insert on `order items` for each row set new.`group` = lower(new.`group`)",
    "create trigger `trg gone` after delete on customers for each row\nbegin\n  delete from orders where id_customer = old.id;\nend",
    "create procedure p_touch(in n int)\nbegin\n  update orders set id_customer = n where id = n;\nend",
    "create function f_double(x int) returns int deterministic return x * 2",
    // A procedure may share its name with a function.
    "create procedure f_double(in x int) select x * 2",
    "create sequence s_ids",
    "create view v_doubled as select f_double(id) as d from customers",
    // Names in comments, strings and longer words are no use of the table.
    "create procedure p_quiet()\nbegin\n  -- orders are not touched here\n  select 'orders' as word, 1 as orders_total;\n  call p_touch(1);\nend",
};

// A suite-wide server, root connection and error text, shared by every test, with a fresh
// catalogue and connection for each test.
class MariaCatalogTest : public ::testing::Test {
protected:
    // A failure never throws here: it leaves its reason in setupError_ and root_ null, and SetUp
    // then fails each test with that reason.
    static void SetUpTestSuite() {
        server_ = engines::ServerFor(Engine::MariaDb, &setupError_);
        if (!server_) return;
        // The private server's root logs in over loopback without a password: it makes the
        // suite's databases and gives them to the test login.
        root_ = CreateOdbcConnection();
        if (!root_->open(server_->connectionString(), QStringLiteral("root"), QString())) {
            setupError_ = root_->errorText();
            root_.reset();
            return;
        }
        QStringList setup;
        // For each database: drop, create as utf8mb4, then grant it to both host accounts of the
        // test login; the drop must come before the create.
        for (const QString& db : {kDb, kCopyDb}) {
            setup << QStringLiteral("drop database if exists ") + db << QStringLiteral("create database ") + db + QStringLiteral(" character set utf8mb4");
            for (const char* host : {"127.0.0.1", "localhost"})
                setup << QStringLiteral("grant all on %1.* to '%2'@'%3'").arg(db, server_->user(), QLatin1String(host));
        }
        for (const QString& sql : setup) {
            if (!root_->execute(sql)) {
                setupError_ = sql + QStringLiteral(": ") + root_->errorText();
                root_.reset();
                return;
            }
        }
        // The objects every test reads, made once by the test login.
        auto c = CreateOdbcConnection();
        if (!c->open(server_->connectionString(), server_->user(), server_->password())) {
            setupError_ = c->errorText();
            root_.reset();
            return;
        }
        for (const char* sql : kSchema) {
            if (!c->execute(QString::fromUtf8(sql))) {
                setupError_ = QString::fromUtf8(sql) + QStringLiteral(": ") + c->errorText();
                root_.reset();
                return;
            }
        }
    }
    // Only the root connection is released here; the server is reached through a pointer that this
    // fixture does not delete.
    static void TearDownTestSuite() { root_.reset(); }

    // FAIL and ASSERT both end the test here, so no test body runs without a server and databases.
    void SetUp() override {
        if (!server_) FAIL() << "the private server could not start: " << S(setupError_);
        ASSERT_TRUE(root_) << "the suite's databases could not be made: " << S(setupError_);
        conn_ = open();
        ASSERT_TRUE(conn_);
    }

    // A connection of the test login with the suite's database as the current one.
    std::unique_ptr<Connection> open() {
        // EXPECT is used because the function returns a value; a failed login gives null. The USE
        // statement makes kDb current, so an empty owner in the tests means kDb.
        auto c = CreateOdbcConnection();
        EXPECT_TRUE(c->open(server_->connectionString(), server_->user(), server_->password())) << S(c->errorText());
        if (!c->isOpen()) return nullptr;
        EXPECT_TRUE(c->execute(QStringLiteral("use ") + kDb)) << S(c->errorText());
        return c;
    }
    // PROCESS lets a login read the lock tables; it counts from the next login on.
    void grantProcess(bool grant) {
        // Both host accounts change, since either may match a login; only connections opened
        // afterwards see the change.
        for (const char* host : {"127.0.0.1", "localhost"})
            run(*root_, QString::fromLatin1(grant ? "grant process on *.* to '%1'@'%2'" : "revoke process on *.* from '%1'@'%2'")
                            .arg(server_->user(), QLatin1String(host)));
    }
    // The locks of the sessions named, one line each, the sessions by those names.
    QString lockLines(Connection& monitor, const std::map<QString, QString>& names) {
        // Keeps only locks of the sessions in names and writes ids as those names; a blocker
        // outside names stays a raw id, or empty. Example: "holder kv_maria.lock_rows X granted=1
        // blockedBy=".
        QStringList lines;
        for (const CatalogLock& l : catalog_->locks(monitor)) {
            if (!names.count(l.sessionId)) continue;
            lines << QStringLiteral("%1 %2.%3 %4 granted=%5 blockedBy=%6")
                         .arg(names.at(l.sessionId), l.objectOwner, l.objectName, l.mode)
                         .arg(l.granted)
                         .arg(names.count(l.blockedBy) ? names.at(l.blockedBy) : l.blockedBy);
        }
        return lines.join(u'\n');
    }
    // Every run variant asserts and reports the SQL along with the server's error.
    void run(Connection& c, const QString& sql) { ASSERT_TRUE(c.execute(sql)) << S(sql) << ": " << S(c.errorText()); }
    void run(const QString& sql) { run(*conn_, sql); }
    void run(const char* sql) { run(QString::fromUtf8(sql)); }
    // The first column of every row.
    QStringList column(Connection& c, const QString& sql) {
        // A recordset that cannot be opened gives an empty list plus a failed expectation.
        QStringList out;
        auto rs = c.openRecordset(sql);
        EXPECT_TRUE(rs) << S(sql) << ": " << S(c.errorText());
        for (; rs && !rs->eof(); rs->moveNext()) out << rs->value(0).toString();
        return out;
    }

    static inline testservers::PrivateServer* server_ = nullptr;
    static inline std::unique_ptr<Connection> root_;
    static inline QString setupError_;
    std::unique_ptr<Catalog> catalog_ = MakeMariaCatalog();
    std::unique_ptr<Connection> conn_;
};

}  // namespace

// Needs no server. Names are quoted only when needed, and a backtick inside is doubled ("we`ird"
// becomes "`we``ird`"); foldName returns each name unchanged.
TEST(MariaCatalogNames, QuoteOnlyWhatTheParserWouldMisread) {
    const auto catalog = MakeMariaCatalog();
    const struct {
        const char* name;
        const char* quoted;
    } cases[] = {
        {"orders", "orders"},
        {"id_customer", "id_customer"},
        {"_tmp1", "_tmp1"},
        {"Orders", "Orders"},  // case is kept as typed, not folded
        {"group", "`group`"},
        {"Select", "`Select`"},
        {"order items", "`order items`"},
        {"1st", "`1st`"},
        {"a-b", "`a-b`"},
        {"we`ird", "`we``ird`"},
        {"año", "`año`"},
        {"", "``"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S(catalog->quoteIdentifier(QString::fromUtf8(c.name))), c.quoted) << c.name;
        EXPECT_EQ(S(catalog->foldName(QString::fromUtf8(c.name))), c.name);
    }
    // An empty owner leaves the table unqualified; the row count becomes a LIMIT clause.
    EXPECT_EQ(S(catalog->firstRowsStatement(QString(), QStringLiteral("order items"), 50)), "select * from `order items` LIMIT 50");
    EXPECT_EQ(S(catalog->firstRowsStatement(QStringLiteral("shop"), QStringLiteral("group"), 1)), "select * from shop.`group` LIMIT 1");
}

TEST_F(MariaCatalogTest, EveryKeywordOfTheServerWorksAsAName) {
    // The server lists its own keywords: each, as quoteIdentifier writes it, must name a column
    // and a table, and the first rows statement must read that table.
    const QStringList words = column(*conn_, QStringLiteral("select word from information_schema.keywords"));
    // Checks that the keyword list was really read, so an empty query cannot pass the test.
    ASSERT_GT(words.size(), 100);
    QStringList columns;
    // Every keyword, lowercased, becomes a column of one temporary table, which tests quoting in
    // column position.
    for (const QString& word : words) columns << catalog_->quoteIdentifier(word.toLower()) + QStringLiteral(" int");
    run(QStringLiteral("create temporary table kw_columns (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
    QStringList refused;
    // Each keyword, as the server spells it, names a temporary table that is created, read through
    // firstRowsStatement and dropped; every failure is collected with its error.
    for (const QString& word : words) {
        const QString table = catalog_->quoteIdentifier(word);
        if (!conn_->execute(QStringLiteral("create temporary table ") + table + QStringLiteral(" (x int)")) ||
            !conn_->openRecordset(catalog_->firstRowsStatement(QString(), word, 1)) ||
            !conn_->execute(QStringLiteral("drop temporary table ") + table))
            refused << word + QStringLiteral(": ") + conn_->errorText();
    }
    EXPECT_TRUE(refused.isEmpty()) << S(refused.join(u'\n'));
}

// Each expected string lists "type owner.name status" sorted by type, then name. An empty owner
// means the current database, and an empty type means every type. An empty pattern matches
// everything, like "%". "%o%" matches any name containing "o", such as f_double and customers, but
// not select or s_ids. v_broken is INVALID because its table was dropped. Unknown types and absent
// owners give nothing rather than an error.
TEST_F(MariaCatalogTest, ObjectsByTypeOwnerAndPattern) {
    const struct {
        const char* type;
        QString owner;
        const char* pattern;
        const char* expected;  // type owner.name status; ...
    } cases[] = {
        {"TABLE", QString(), "", "TABLE kv_maria.customers VALID; TABLE kv_maria.order items VALID; TABLE kv_maria.orders VALID;"
                                 " TABLE kv_maria.select VALID"},
        {"VIEW", QString(), "v%", "VIEW kv_maria.v_big VALID; VIEW kv_maria.v_broken INVALID; VIEW kv_maria.v_doubled VALID"},
        {"INDEX", QString(), "%", "INDEX kv_maria.fk from VALID; INDEX kv_maria.fk_customer VALID; INDEX kv_maria.ft_group VALID;"
                                  " INDEX kv_maria.ix_desc VALID; INDEX kv_maria.uq_line VALID; INDEX kv_maria.uq_name VALID"},
        {"PROCEDURE", QString(), "%", "PROCEDURE kv_maria.f_double VALID; PROCEDURE kv_maria.p_quiet VALID; PROCEDURE kv_maria.p_touch VALID"},
        {"FUNCTION", QString(), "", "FUNCTION kv_maria.f_double VALID"},
        {"TRIGGER", QString(), "trg%", "TRIGGER kv_maria.trg gone VALID; TRIGGER kv_maria.trg_items VALID"},
        {"SEQUENCE", QString(), "", "SEQUENCE kv_maria.s_ids VALID"},
        {"", QString(), "%o%", "FUNCTION kv_maria.f_double VALID; INDEX kv_maria.fk from VALID; INDEX kv_maria.fk_customer VALID;"
                               " INDEX kv_maria.ft_group VALID; PROCEDURE kv_maria.f_double VALID; PROCEDURE kv_maria.p_touch VALID;"
                               " TABLE kv_maria.customers VALID;"
                               " TABLE kv_maria.order items VALID; TABLE kv_maria.orders VALID; TRIGGER kv_maria.trg gone VALID;"
                               " VIEW kv_maria.v_broken INVALID; VIEW kv_maria.v_doubled VALID"},
        {"SYNONYM", QString(), "", ""},
        {"TABLE", QStringLiteral("kv_maria_nothing"), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.pattern);
        QStringList got;
        for (const CatalogObject& o : catalog_->objects(*conn_, QString::fromLatin1(c.type), c.owner, QString::fromLatin1(c.pattern)))
            got << o.type + u' ' + o.owner + u'.' + o.name + u' ' + o.status;
        EXPECT_EQ(S(got.join(QStringLiteral("; "))), c.expected);
    }

    // Another database by name, and every database, from a connection whose current one is not it.
    auto other = CreateOdbcConnection();
    ASSERT_TRUE(other->open(server_->connectionString(), server_->user(), server_->password()));
    const auto named = catalog_->objects(*other, QStringLiteral("TABLE"), kDb, QStringLiteral("cust%"));
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(S(named[0].name), "customers");
    EXPECT_TRUE(named[0].created.isValid());
    bool seen = false;
    for (const CatalogObject& o : catalog_->objects(*other, QString(), QStringLiteral("*"), QStringLiteral("%"))) {
        EXPECT_NE(S(o.owner), "mysql");
        EXPECT_NE(S(o.owner), "information_schema");
        seen = seen || (o.owner == kDb && o.name == QLatin1String("order items"));
    }
    EXPECT_TRUE(seen);
}

namespace {

// Everything table() says, one line per fact.
QString Facts(const CatalogTable& t) { return Describe(t).join(u'\n'); }

}  // namespace

// Per the expected text: the primary key appears as index PRIMARY with no DDL while pk= stays
// empty; int reads as int(11); generated expressions come back as the server rewrote them; the
// column check on qty is named qty.
TEST_F(MariaCatalogTest, TableReadsEveryPartOfTheDefinition) {
    const auto t = catalog_->table(*conn_, QString(), QStringLiteral("order items"));
    ASSERT_TRUE(t);
    EXPECT_EQ(S(Facts(*t)),
              "TABLE order items options=ENGINE=InnoDB,COLLATE=utf8mb4_general_ci pk= comment=lines of an order\n"
              "column order_id type=int(11) notnull=1 default= key=1 generated= stored=0 autoinc=0 collate=\n"
              "column line type=int(11) notnull=1 default= key=2 generated= stored=0 autoinc=0 collate=\n"
              "column group type=varchar(20) notnull=0 default='misc' key=0 generated= stored=0 autoinc=0 collate=utf8mb4_bin comment=shelf\n"
              "column customer_id type=int(11) notnull=0 default= key=0 generated= stored=0 autoinc=0 collate=\n"
              "column amount type=decimal(10,2) notnull=1 default=0.00 key=0 generated= stored=0 autoinc=0 collate=\n"
              "column qty type=int(11) notnull=0 default= key=0 generated= stored=0 autoinc=0 collate=\n"
              "column total type=decimal(12,2) notnull=0 default= key=0 generated=`amount` * `qty` stored=1 autoinc=0 collate=\n"
              "column half type=int(11) notnull=0 default= key=0 generated=`qty` DIV 2 stored=0 autoinc=0 collate=\n"
              "column noted type=datetime notnull=0 default=current_timestamp() key=0 generated= stored=0 autoinc=0 collate=\n"
              "fk fk_customer (customer_id) -> customers(id) delete=SET NULL update=CASCADE\n"
              "unique (order_id,group)\n"
              "check ck_amount: `amount` >= 0\n"
              "check qty: `qty` > 0\n"
              "index PRIMARY unique=1 pk=1 constraint=1 (order_id,line) where= ddl=\n"
              "index fk_customer unique=0 pk=0 constraint=0 (customer_id) where= ddl=CREATE INDEX fk_customer ON `order items` (customer_id);\n"
              "index ft_group unique=0 pk=0 constraint=0 (group) where= ddl=CREATE FULLTEXT INDEX ft_group ON `order items` (`group`);\n"
              "index ix_desc unique=0 pk=0 constraint=0 (amount DESC,group(5)) where= ddl=CREATE INDEX ix_desc ON `order items` (amount DESC, `group`(5));\n"
              "index uq_line unique=1 pk=0 constraint=1 (order_id,group) where= ddl=CREATE UNIQUE INDEX uq_line ON `order items` (order_id, `group`);\n"
              "trigger trg_items: CREATE trigger trg_items before insert on `order items` for each row set new.`group` = lower(new.`group`)");

    // The owner is given explicitly here; onUpdate is empty because that key has no ON UPDATE
    // clause.
    const auto auto_ = catalog_->table(*conn_, kDb, QStringLiteral("select"));
    ASSERT_TRUE(auto_);
    ASSERT_EQ(auto_->columns.size(), 2u);
    EXPECT_TRUE(auto_->columns[0].autoIncrement);
    ASSERT_EQ(auto_->foreignKeys.size(), 1u);
    EXPECT_EQ(S(auto_->foreignKeys[0].name), "fk from");
    EXPECT_EQ(S(auto_->foreignKeys[0].onDelete), "CASCADE");
    EXPECT_EQ(S(auto_->foreignKeys[0].onUpdate), "");

    // A view is read like a table, with type VIEW and column types taken from its base table.
    const auto view = catalog_->table(*conn_, QString(), QStringLiteral("v_big"));
    ASSERT_TRUE(view);
    EXPECT_EQ(S(view->type), "VIEW");
    ASSERT_EQ(view->columns.size(), 2u);
    EXPECT_EQ(S(view->columns[1].type), "decimal(10,2)");

    EXPECT_FALSE(catalog_->table(*conn_, QString(), QStringLiteral("no_such_table")));
    // The table exists as "orders", so a lookup in another case must fail.
    EXPECT_FALSE(catalog_->table(*conn_, QString(), QStringLiteral("ORDERS"))) << "names are case-sensitive";
}

// Each table's DDL is split at blank-line boundaries into statements, each without its final
// semicolon, and run in kCopyDb. Both copies are then read through conn_ with explicit owners, and
// their facts must match line for line.
TEST_F(MariaCatalogTest, PrintedDdlRecreatesTheTablesInAnEmptyDatabase) {
    // Parents first: the copy's foreign keys need their tables.
    const QStringList tables{QStringLiteral("customers"), QStringLiteral("orders"), QStringLiteral("order items"), QStringLiteral("select")};
    auto copy = open();
    ASSERT_TRUE(copy);
    run(*copy, QStringLiteral("use ") + kCopyDb);
    ASSERT_TRUE(column(*copy, QStringLiteral("show tables")).isEmpty());
    for (const QString& table : tables) {
        const QString ddl = catalog_->tableDdl(*conn_, QString(), table);
        SCOPED_TRACE(S(ddl));
        for (QString statement : ddl.split(QStringLiteral(";\n\n"))) {
            statement = statement.trimmed();
            if (statement.endsWith(u';')) statement.chop(1);
            run(*copy, statement);
        }
    }
    for (const QString& table : tables) {
        SCOPED_TRACE(S(table));
        const auto original = catalog_->table(*conn_, kDb, table);
        const auto copied = catalog_->table(*conn_, kCopyDb, table);
        ASSERT_TRUE(original && copied);
        EXPECT_EQ(S(Facts(*copied)), S(Facts(*original)));
    }
    // A table that does not exist makes tableDdl throw rather than return empty text.
    EXPECT_THROW(catalog_->tableDdl(*conn_, QString(), QStringLiteral("no_such_table")), RaisedError);
}

// An empty `contains` means no object of that type and name: v_big is a view, so no procedure of
// that name exists. Type separates the procedure f_double from the function f_double.
TEST_F(MariaCatalogTest, SourceOfViewsRoutinesAndTriggers) {
    const struct {
        const char* type;
        const char* name;
        const char* contains;  // "" when there is no such object of that type
    } cases[] = {
        {"VIEW", "v_big", "VIEW `v_big` AS select"},
        {"PROCEDURE", "p_touch", "PROCEDURE `p_touch`(in n int)\nbegin\n  update orders set id_customer = n where id = n;\nend"},
        {"FUNCTION", "f_double", "RETURNS int(11)\n    DETERMINISTIC\nreturn x * 2"},
        {"TRIGGER", "trg gone", "after delete on customers for each row\nbegin\n  delete from orders where id_customer = old.id;\nend"},
        {"TABLE", "orders", "CREATE TABLE `orders` (\n  `id` int(11) NOT NULL,"},
        {"PROCEDURE", "f_double", "PROCEDURE `f_double`(in x int)\nselect x * 2"},
        {"PROCEDURE", "v_big", ""},
        {"VIEW", "no_such_view", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = catalog_->source(*conn_, QString::fromLatin1(c.type), QString(), QString::fromLatin1(c.name));
        if (!*c.contains) {
            EXPECT_FALSE(text);
            continue;
        }
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->startsWith(QLatin1String("CREATE"))) << S(*text);
        EXPECT_TRUE(text->contains(QString::fromUtf8(c.contains))) << S(*text);
    }
}

// The list shows the owner only for objects outside kDb. usedBy is called with an empty owner,
// uses with kDb named. p_quiet uses p_touch only: the "orders" in its comment, in a string and
// inside orders_total do not count.
TEST_F(MariaCatalogTest, DependenciesBothWays) {
    const auto list = [](const std::vector<CatalogObject>& objects) {
        QStringList out;
        for (const CatalogObject& o : objects) out << o.type + u' ' + (o.owner == kDb ? QString() : o.owner + u'.') + o.name;
        return S(out.join(QStringLiteral(", ")));
    };
    const struct {
        const char* name;
        const char* usedBy;
        const char* uses;
    } cases[] = {
        {"orders", "PROCEDURE p_touch, TRIGGER trg gone", ""},
        {"customers", "TABLE order items, TABLE select, TRIGGER trg gone, VIEW v_doubled", ""},
        {"order items", "TRIGGER trg_items, VIEW v_big", "TABLE customers"},
        {"f_double", "VIEW v_doubled", ""},  // the function and the procedure of that name
        {"p_touch", "PROCEDURE p_quiet", "TABLE orders"},
        {"p_quiet", "", "PROCEDURE p_touch"},
        {"v_doubled", "", "FUNCTION f_double, TABLE customers"},
        {"trg gone", "", "TABLE customers, TABLE orders"},
        {"no_such_object", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list(catalog_->usedBy(*conn_, QString(), QString::fromUtf8(c.name))), c.usedBy);
        EXPECT_EQ(list(catalog_->uses(*conn_, kDb, QString::fromUtf8(c.name))), c.uses);
    }
}

// The plan is a bordered text table of five lines: border, header, border, one row, border, all of
// equal width. The inserted rows are deleted again so that other tests find orders empty.
TEST_F(MariaCatalogTest, ExplainWritesThePlanAsATextTable) {
    EXPECT_EQ(S(catalog_->explainStatement(QStringLiteral("select 1"))), "EXPLAIN select 1");
    run("insert into orders values (1, null), (2, null)");
    const QStringList lines = catalog_->planLines(*conn_, QStringLiteral("select * from orders where id = 1"));
    run("delete from orders");
    ASSERT_EQ(lines.size(), 5) << S(lines.join(u'\n'));
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("+-")));
    EXPECT_TRUE(lines[1].contains(QLatin1String("| select_type |"))) << S(lines[1]);
    EXPECT_TRUE(lines[3].contains(QLatin1String("| orders ")) && lines[3].contains(QLatin1String("PRIMARY"))) << S(lines[3]);
    for (const QString& line : lines) EXPECT_EQ(line.size(), lines[0].size()) << S(line);
    EXPECT_THROW(catalog_->planLines(*conn_, QStringLiteral("select * from no_such_table")), RaisedError);
}

// value() gives "(no row)" when the query returns nothing.
TEST_F(MariaCatalogTest, CompileReplacesOrLeavesTheOldObjectAndPlacesErrors) {
    const auto value = [&](const char* sql) {
        const QStringList v = column(*conn_, QString::fromUtf8(sql));
        return v.isEmpty() ? std::string("(no row)") : S(v.front());
    };
    const auto compile = [&](const char* type, const QString& owner, const char* name, const char* text) {
        return catalog_->compile(*conn_, QString::fromLatin1(type), owner, QString::fromLatin1(name), QString::fromUtf8(text));
    };
    EXPECT_TRUE(compile("FUNCTION", QString(), "f_area",
                        "CREATE FUNCTION f_area(w int, h int) RETURNS int\nDETERMINISTIC\nBEGIN\n  RETURN w * h;\nEND;\n")
                    .empty());
    EXPECT_EQ(value("select f_area(2, 3)"), "6");

    // A broken body: the error at its line and column, the old function still answering.
    const auto errors = compile("FUNCTION", QString(), "f_area",
                                "CREATE FUNCTION f_area(w int, h int) RETURNS int\nDETERMINISTIC\nBEGIN\n  RETURN w * h\n  RETURN 0;\nEND");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, 5) << S(errors[0].text);
    EXPECT_EQ(errors[0].column, 3) << S(errors[0].text);
    EXPECT_TRUE(errors[0].text.startsWith(QLatin1String("You have an error in your SQL syntax"))) << S(errors[0].text);
    EXPECT_EQ(value("select f_area(2, 3)"), "6");

    // Mended, it replaces the old one.
    EXPECT_TRUE(compile("FUNCTION", QString(), "f_area",
                        "-- mended\nCREATE FUNCTION f_area(w int, h int) RETURNS int\nDETERMINISTIC\nBEGIN\n  RETURN w * h + 1;\nEND")
                    .empty());
    EXPECT_EQ(value("select f_area(2, 3)"), "7");

    // A view over a missing table is refused as a whole; the old view stays.
    const auto viewErrors = compile("VIEW", QString(), "v_big", "create view v_big as select * from no_such_table");
    ASSERT_EQ(viewErrors.size(), 1u);
    EXPECT_EQ(viewErrors[0].line, 0);
    EXPECT_TRUE(viewErrors[0].text.contains(QLatin1String("no_such_table"))) << S(viewErrors[0].text);
    EXPECT_EQ(value("select count(*) from v_big"), "0");

    // The text the catalogue gives compiles as it is, for each kind of stored code.
    for (const auto& [type, name] : {std::pair{"PROCEDURE", "p_touch"}, {"FUNCTION", "f_double"}, {"VIEW", "v_big"}, {"TRIGGER", "trg gone"}}) {
        const auto text = catalog_->source(*conn_, QString::fromLatin1(type), QString(), QString::fromLatin1(name));
        ASSERT_TRUE(text) << name;
        const auto recompiled = catalog_->compile(*conn_, QString::fromLatin1(type), QString(), QString::fromLatin1(name), *text);
        EXPECT_TRUE(recompiled.empty()) << name << ": " << S(recompiled.empty() ? QString() : recompiled[0].text);
        EXPECT_EQ(catalog_->source(*conn_, QString::fromLatin1(type), QString(), QString::fromLatin1(name)), text) << name;
    }

    // Into another database than the current one, which stays current.
    auto other = CreateOdbcConnection();
    ASSERT_TRUE(other->open(server_->connectionString(), server_->user(), server_->password()));
    EXPECT_TRUE(catalog_->compile(*other, QStringLiteral("FUNCTION"), kDb, QStringLiteral("f_one"),
                                  QStringLiteral("create function f_one() returns int deterministic return 1"))
                    .empty());
    // The compile named kDb, but the connection's current database stays the one from the
    // connection string.
    EXPECT_EQ(S(column(*other, QStringLiteral("select database()")).value(0)), S(server_->database()));
    EXPECT_EQ(value("select f_one()"), "1");
    run("drop function f_one");

    // IF NOT EXISTS rules out OR REPLACE: the old routine is dropped first and comes back
    // from its own text when the new one fails.
    const auto dropped = compile("FUNCTION", QString(), "f_area",
                                 "CREATE FUNCTION IF NOT EXISTS f_area(w int, h int) RETURNS int\nDETERMINISTIC\nRETURN w * h +");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].line, 3) << S(dropped[0].text);
    EXPECT_EQ(value("select f_area(2, 3)"), "7");
    EXPECT_TRUE(compile("FUNCTION", QString(), "f_area",
                        "CREATE FUNCTION IF NOT EXISTS f_area(w int, h int) RETURNS int\nDETERMINISTIC\nRETURN w * h + 2")
                    .empty());
    EXPECT_EQ(value("select f_area(2, 3)"), "8");

    // Text that is not a CREATE gives one error, and the procedure survives; compiling a TABLE
    // throws.
    const auto notCreate = compile("PROCEDURE", QString(), "p_touch", "drop procedure p_touch");
    ASSERT_EQ(notCreate.size(), 1u);
    EXPECT_TRUE(catalog_->source(*conn_, QStringLiteral("PROCEDURE"), QString(), QStringLiteral("p_touch")));
    EXPECT_THROW(compile("TABLE", QString(), "orders", "create table orders (id int)"), RaisedError);
    run("drop function f_area");
}

// MariaDB and MySQL before 8 keep InnoDB's locks in information_schema; MySQL 8 on only in
// performance_schema.
TEST(MariaCatalogLocks, LockTablesChosenByTheServersVersion) {
    // MariaDB versions, including the "5.5.5-" prefixed form, and MySQL 5.7 read
    // information_schema; MySQL 8 and later read performance_schema. An empty version falls back
    // to information_schema.
    const struct {
        const char* version;
        MariaLockTables tables;
    } cases[] = {
        {"10.11.19-MariaDB-0+deb12u1", MariaLockTables::InformationSchema},
        {"11.4.2-MariaDB", MariaLockTables::InformationSchema},
        {"5.5.5-10.6.12-MariaDB-log", MariaLockTables::InformationSchema},
        {"5.7.44-log", MariaLockTables::InformationSchema},
        {"8.0.36", MariaLockTables::PerformanceSchema},
        {"8.4.0-commercial", MariaLockTables::PerformanceSchema},
        {"9.1.0", MariaLockTables::PerformanceSchema},
        {"", MariaLockTables::InformationSchema},
    };
    for (const auto& c : cases) EXPECT_EQ(LockTablesOf(QString::fromLatin1(c.version)), c.tables) << c.version;
}

TEST_F(MariaCatalogTest, SessionsLocksAndKillingTheHolder) {
    // Without the PROCESS privilege a login reads none of InnoDB's lock tables, as it sees no
    // session but its own: what it may see comes back, with no error.
    EXPECT_NO_THROW(catalog_->locks(*conn_));
    // From here the PROCESS grant lets the monitor see the other sessions' locks.
    run("create table lock_rows (id int primary key, v int)");
    run("insert into lock_rows values (1, 0)");
    grantProcess(true);
    auto monitor = open();
    auto holder = open();
    auto waiter = open();
    ASSERT_TRUE(monitor && holder && waiter);
    const QString holderId = column(*holder, QStringLiteral("select connection_id()")).value(0);
    const QString waiterId = column(*waiter, QStringLiteral("select connection_id()")).value(0);
    // The holder's open transaction keeps an exclusive lock on row 1. The waiter's update, run on
    // another thread with a 30 s lock timeout, blocks behind it.
    ASSERT_TRUE(holder->beginTransaction());
    run(*holder, QStringLiteral("update lock_rows set v = 1 where id = 1"));
    run(*waiter, QStringLiteral("set innodb_lock_wait_timeout = 30"));
    auto waited = std::async(std::launch::async, [&] { return waiter->execute(QStringLiteral("update lock_rows set v = 2 where id = 1")); });

    const std::map<QString, QString> names{{holderId, QStringLiteral("holder")}, {waiterId, QStringLiteral("waiter")}};
    QString seen;
    // Polls for up to 10 s until the waiter's ungranted lock shows up.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        seen = lockLines(*monitor, names);
        if (seen.contains(QLatin1String("granted=0"))) break;
        // The server refreshes its lock tables only when they were last read 0.1 s ago or more.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(S(seen), "holder kv_maria.lock_rows X granted=1 blockedBy=\nwaiter kv_maria.lock_rows X granted=0 blockedBy=holder");

    std::map<QString, CatalogSession> sessions;
    for (const CatalogSession& s : catalog_->sessions(*monitor)) sessions[s.id] = s;
    ASSERT_TRUE(sessions.count(holderId) && sessions.count(waiterId));
    // The holder is idle inside its transaction, so it is INACTIVE; the waiter is running its
    // blocked update.
    EXPECT_EQ(S(sessions[holderId].status), "INACTIVE");
    EXPECT_EQ(S(sessions[waiterId].status), "ACTIVE");
    EXPECT_EQ(S(sessions[waiterId].statement), "update lock_rows set v = 2 where id = 1");
    EXPECT_EQ(S(sessions[waiterId].user), S(server_->user()));
    EXPECT_EQ(S(sessions[waiterId].machine), "127.0.0.1");
    EXPECT_EQ(S(sessions[waiterId].database), S(kDb));

    // Ids that are not plain numbers never reach the server.
    for (const char* bad : {"", "-1", "1 ", "1; drop table lock_rows", "0x10", "QUERY 5"})
        EXPECT_THROW(catalog_->killSession(*monitor, QString::fromLatin1(bad)), RaisedError) << bad;
    // Killing the holder rolls back its transaction, so the waiter's update goes through (v
    // becomes 2) and the holder's connection stops working.
    catalog_->killSession(*monitor, holderId);
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(waited.get()) << S(waiter->errorText());
    EXPECT_EQ(S(column(*monitor, QStringLiteral("select v from lock_rows")).value(0)), "2");
    EXPECT_FALSE(holder->execute(QStringLiteral("select 1")));

    grantProcess(false);
    run("drop table lock_rows");
}

TEST_F(MariaCatalogTest, MetadataLockWaitsNameTheirBlockerWhenTheServerTells) {
    run("create table mdl_rows (id int primary key)");
    grantProcess(true);
    auto monitor = open();
    auto reader = open();
    auto alterer = open();
    ASSERT_TRUE(monitor && reader && alterer);
    // Session ids come from connection_id() on each connection and map to the names used in
    // lockLines.
    const std::map<QString, QString> names{{column(*reader, QStringLiteral("select connection_id()")).value(0), QStringLiteral("reader")},
                                           {column(*alterer, QStringLiteral("select connection_id()")).value(0), QStringLiteral("alterer")}};
    // The reader's open transaction keeps the table from being altered.
    ASSERT_TRUE(reader->beginTransaction());
    column(*reader, QStringLiteral("select * from mdl_rows"));
    run(*alterer, QStringLiteral("set lock_wait_timeout = 30"));
    auto altered = std::async(std::launch::async, [&] { return alterer->execute(QStringLiteral("alter table mdl_rows add column w int")); });

    QString seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Sleeps before each read; ends once an ungranted lock appears or after 10 s.
    while (std::chrono::steady_clock::now() < until && !seen.contains(QLatin1String("granted=0"))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen = lockLines(*monitor, names);
    }
    // Without the plugin, only the waiting state is known, with an empty owner and name and no
    // blocker.
    EXPECT_EQ(S(seen), "alterer . Waiting for table metadata lock granted=0 blockedBy=");
    // With the server's plugin the granted locks are known, and with them the blocker.
    run(*root_, QStringLiteral("install soname 'metadata_lock_info'"));
    EXPECT_EQ(S(lockLines(*monitor, names)),
              "reader kv_maria.mdl_rows MDL_SHARED_READ granted=1 blockedBy=\n"
              "alterer kv_maria.mdl_rows MDL_SHARED_UPGRADABLE granted=1 blockedBy=\n"
              "alterer kv_maria.mdl_rows Waiting for table metadata lock granted=0 blockedBy=reader");
    // Rolling back drops the reader's metadata lock, so the ALTER can finish; the plugin and the
    // grant are then removed.
    ASSERT_TRUE(reader->rollback());
    ASSERT_EQ(altered.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(altered.get()) << S(alterer->errorText());
    run(*root_, QStringLiteral("uninstall soname 'metadata_lock_info'"));
    grantProcess(false);
    run("drop table mdl_rows");
}
