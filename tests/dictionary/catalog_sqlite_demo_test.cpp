// The demo database is what a new user opens first: its catalogue must come out whole.
#include "connect/demo_database.h"
#include "db/catalog.h"
#include "db/connection.h"
#include "foundation/startup.h"
#include "tests/db/catalog_text.h"
#include "tests/test_support.h"
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace db;

namespace {

// copy.db3 does not exist when it is opened below, so this open must create the file. A failed
// open is only an EXPECT, so the connection is still returned and later calls report the error.
std::unique_ptr<Connection> OpenFile(const QString& file) {
    auto c = CreateSqliteConnection();
    EXPECT_TRUE(c->open(SqliteConnectionString(file), QString(), QString())) << c->errorText().toStdString();
    return c;
}

// Each object becomes one "TYPE NAME STATUS" line, so a whole listing, order included, compares as
// one string list.
QStringList Listed(const std::vector<CatalogObject>& objects) {
    QStringList lines;
    for (const auto& o : objects) lines << o.type + u' ' + o.name + u' ' + o.status;
    return lines;
}

TEST(SqliteDemoCatalog, TablesViewAndIndexComeOutAsDeclared) {
    QTemporaryDir dir;
    QString why;
    ASSERT_TRUE(CreateDemoDatabase(dir.filePath("demo.db3"), &why)) << qPrintable(why);
    auto demo = OpenFile(dir.filePath("demo.db3"));
    const auto catalog = MakeSqliteCatalog();

    // The expected order is by type and then by name: the index, then the tables, then the view.
    EXPECT_EQ(Listed(catalog->objects(*demo, QString(), QString(), QString())),
              QStringList({"INDEX VEN_PEDI_01_IX1 VALID", "TABLE GEN_PAIS_01 VALID", "TABLE INV_PROD_01 VALID",
                           "TABLE VEN_CLIE_01 VALID", "TABLE VEN_PEDI_01 VALID", "TABLE VEN_PEDI_02 VALID",
                           "VIEW VEN_PEDI_V1 VALID"}));

    // Only the keys and references the tables declare: no key or reference made up from names.
    const auto orders = catalog->table(*demo, QString(), "VEN_PEDI_02");
    ASSERT_TRUE(orders);
    const QStringList described = Describe(*orders);
    // Exactly one column line carries key=1, and the foreign-key lines have an empty name and
    // empty delete and update rules.
    EXPECT_EQ(described.filter(QStringLiteral("key=1")),
              QStringList({"column ID_VENPEDI02 type=integer notnull=0 default= key=1 generated= stored=0 autoinc=0 collate="}));
    EXPECT_EQ(described.filter(QRegularExpression("^fk ")),
              QStringList({"fk  (RELA_VENPEDI01) -> VEN_PEDI_01(ID_VENPEDI01) delete= update=",
                           "fk  (RELA_INVPROD01) -> INV_PROD_01(ID_INVPROD01) delete= update="}));
    const auto countries = catalog->table(*demo, QString(), "GEN_PAIS_01");
    ASSERT_TRUE(countries);
    EXPECT_TRUE(countries->foreignKeys.empty());

    const auto view = catalog->table(*demo, QString(), "VEN_PEDI_V1");
    ASSERT_TRUE(view);
    QStringList columns;
    for (const auto& c : view->columns) columns << c.name;
    EXPECT_EQ(columns, QStringList({"ID_VENPEDI01", "FECHA", "ESTADO", "CLIENTE", "TOTAL"}));
    // VEN_CLIE_01 is used by a table and by the view. The view in turn uses three tables.
    EXPECT_EQ(Listed(catalog->usedBy(*demo, QString(), "VEN_CLIE_01")),
              QStringList({"TABLE VEN_PEDI_01 VALID", "VIEW VEN_PEDI_V1 VALID"}));
    EXPECT_EQ(Listed(catalog->uses(*demo, QString(), "VEN_PEDI_V1")),
              QStringList({"TABLE VEN_CLIE_01 VALID", "TABLE VEN_PEDI_01 VALID", "TABLE VEN_PEDI_02 VALID"}));

    // Each table's DDL, run in the order the tables reference each other, makes the same tables.
    auto copy = OpenFile(dir.filePath("copy.db3"));
    // Describe compares every column, key and reference, so each DDL must rebuild all of them.
    // SCOPED_TRACE names the table in any failure.
    for (const char* name : {"GEN_PAIS_01", "VEN_CLIE_01", "INV_PROD_01", "VEN_PEDI_01", "VEN_PEDI_02"}) {
        SCOPED_TRACE(name);
        const QString ddl = catalog->tableDdl(*demo, QString(), name);
        ASSERT_TRUE(copy->execute(ddl)) << copy->errorText().toStdString();
        const auto before = catalog->table(*demo, QString(), name);
        const auto after = catalog->table(*copy, QString(), name);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(Describe(*after), Describe(*before)) << ddl.toStdString();
    }
}

}  // namespace
