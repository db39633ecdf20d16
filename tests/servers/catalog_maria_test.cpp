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
