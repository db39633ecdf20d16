// The SQLite catalogue, read from real files: what it says must match what the engine does.
#include "db/catalog.h"
#include <gtest/gtest.h>

using namespace db;

namespace {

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
    for (const auto& c : cases)
        EXPECT_EQ(catalog->quoteIdentifier(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
    EXPECT_EQ(catalog->foldName(QStringLiteral("MixedCase")), QStringLiteral("MixedCase"));
    EXPECT_EQ(catalog->firstRowsStatement(QString(), QStringLiteral("group"), 100),
              QStringLiteral("select * from \"group\" LIMIT 100"));
    EXPECT_EQ(catalog->firstRowsStatement(QStringLiteral("aux db"), QStringLiteral("t"), 5),
              QStringLiteral("select * from \"aux db\".t LIMIT 5"));
}

}  // namespace
