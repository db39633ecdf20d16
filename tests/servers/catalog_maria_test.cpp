// The MariaDB catalogue against the private MariaDB server: every answer is checked against
// objects made for it in a database of the suite's own.
#include "db/catalog.h"
#include "db/odbc_connection.h"
#include "db/recordset.h"
#include "foundation/error.h"
#include "tests/servers/engines.h"

using namespace db;
using engines::Engine;

namespace {

const auto* const kStopServers = ::testing::AddGlobalTestEnvironment(new engines::StopServers);

const QString kDb = QStringLiteral("kv_maria");
const QString kCopyDb = QStringLiteral("kv_maria_copy");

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
    "create sequence s_ids",
};

class MariaCatalogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QString why;
        server_ = engines::ServerFor(Engine::MariaDb, &why);
        if (!server_) return;
        // The private server's root logs in over loopback without a password: it makes the
        // suite's databases and gives them to the test login.
        root_ = CreateOdbcConnection();
        if (!root_->open(server_->connectionString(), QStringLiteral("root"), QString())) {
            rootError_ = root_->errorText();
            root_.reset();
            return;
        }
        for (const QString& db : {kDb, kCopyDb}) {
            root_->execute(QStringLiteral("drop database if exists ") + db);
            root_->execute(QStringLiteral("create database ") + db + QStringLiteral(" character set utf8mb4"));
            for (const char* host : {"127.0.0.1", "localhost"})
                root_->execute(QStringLiteral("grant all on %1.* to '%2'@'%3'").arg(db, server_->user(), QLatin1String(host)));
        }
        // The objects every test reads, made once by the test login.
        auto c = CreateOdbcConnection();
        if (!c->open(server_->connectionString(), server_->user(), server_->password())) {
            rootError_ = c->errorText();
            root_.reset();
            return;
        }
        for (const char* sql : kSchema) {
            if (!c->execute(QString::fromUtf8(sql))) {
                rootError_ = QString::fromUtf8(sql) + QStringLiteral(": ") + c->errorText();
                root_.reset();
                return;
            }
        }
    }
    static void TearDownTestSuite() { root_.reset(); }

    void SetUp() override {
        if (!server_) FAIL() << "the private server could not start";
        ASSERT_TRUE(root_) << "root login: " << S(rootError_);
        conn_ = open();
        ASSERT_TRUE(conn_);
    }

    // A connection of the test login with the suite's database as the current one.
    std::unique_ptr<Connection> open() {
        auto c = CreateOdbcConnection();
        EXPECT_TRUE(c->open(server_->connectionString(), server_->user(), server_->password())) << S(c->errorText());
        if (!c->isOpen()) return nullptr;
        EXPECT_TRUE(c->execute(QStringLiteral("use ") + kDb)) << S(c->errorText());
        return c;
    }
    void run(Connection& c, const QString& sql) { ASSERT_TRUE(c.execute(sql)) << S(sql) << ": " << S(c.errorText()); }
    void run(const QString& sql) { run(*conn_, sql); }
    void run(const char* sql) { run(QString::fromUtf8(sql)); }
    // The first column of every row.
    QStringList column(Connection& c, const QString& sql) {
        QStringList out;
        auto rs = c.openRecordset(sql);
        EXPECT_TRUE(rs) << S(sql) << ": " << S(c.errorText());
        for (; rs && !rs->eof(); rs->moveNext()) out << rs->value(0).toString();
        return out;
    }

    static inline testservers::PrivateServer* server_ = nullptr;
    static inline std::unique_ptr<Connection> root_;
    static inline QString rootError_;
    std::unique_ptr<Catalog> catalog_ = MakeMariaCatalog();
    std::unique_ptr<Connection> conn_;
};

}  // namespace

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
    EXPECT_EQ(S(catalog->firstRowsStatement(QString(), QStringLiteral("order items"), 50)), "select * from `order items` LIMIT 50");
    EXPECT_EQ(S(catalog->firstRowsStatement(QStringLiteral("shop"), QStringLiteral("group"), 1)), "select * from shop.`group` LIMIT 1");
}

TEST_F(MariaCatalogTest, EveryKeywordOfTheServerWorksAsAName) {
    // The server lists its own keywords: each, as quoteIdentifier writes it, must name a column
    // and a table, and the first rows statement must read that table.
    const QStringList words = column(*conn_, QStringLiteral("select word from information_schema.keywords"));
    ASSERT_GT(words.size(), 100);
    QStringList columns;
    for (const QString& word : words) columns << catalog_->quoteIdentifier(word.toLower()) + QStringLiteral(" int");
    run(QStringLiteral("create temporary table kw_columns (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
    QStringList refused;
    for (const QString& word : words) {
        const QString table = catalog_->quoteIdentifier(word);
        if (!conn_->execute(QStringLiteral("create temporary table ") + table + QStringLiteral(" (x int)")) ||
            !conn_->openRecordset(catalog_->firstRowsStatement(QString(), word, 1)) ||
            !conn_->execute(QStringLiteral("drop temporary table ") + table))
            refused << word + QStringLiteral(": ") + conn_->errorText();
    }
    EXPECT_TRUE(refused.isEmpty()) << S(refused.join(u'\n'));
}

TEST_F(MariaCatalogTest, ObjectsByTypeOwnerAndPattern) {
    const struct {
        const char* type;
        QString owner;
        const char* pattern;
        const char* expected;  // type owner.name status; ...
    } cases[] = {
        {"TABLE", QString(), "", "TABLE kv_maria.customers VALID; TABLE kv_maria.order items VALID; TABLE kv_maria.orders VALID;"
                                 " TABLE kv_maria.select VALID"},
        {"VIEW", QString(), "v%", "VIEW kv_maria.v_big VALID; VIEW kv_maria.v_broken INVALID"},
        {"INDEX", QString(), "%", "INDEX kv_maria.fk from VALID; INDEX kv_maria.fk_customer VALID; INDEX kv_maria.ft_group VALID;"
                                  " INDEX kv_maria.ix_desc VALID; INDEX kv_maria.uq_line VALID; INDEX kv_maria.uq_name VALID"},
        {"PROCEDURE", QString(), "%", "PROCEDURE kv_maria.p_touch VALID"},
        {"FUNCTION", QString(), "", "FUNCTION kv_maria.f_double VALID"},
        {"TRIGGER", QString(), "trg%", "TRIGGER kv_maria.trg gone VALID; TRIGGER kv_maria.trg_items VALID"},
        {"SEQUENCE", QString(), "", "SEQUENCE kv_maria.s_ids VALID"},
        {"", QString(), "%o%", "FUNCTION kv_maria.f_double VALID; INDEX kv_maria.fk from VALID; INDEX kv_maria.fk_customer VALID;"
                               " INDEX kv_maria.ft_group VALID; PROCEDURE kv_maria.p_touch VALID; TABLE kv_maria.customers VALID;"
                               " TABLE kv_maria.order items VALID; TABLE kv_maria.orders VALID; TRIGGER kv_maria.trg gone VALID;"
                               " VIEW kv_maria.v_broken INVALID"},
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
