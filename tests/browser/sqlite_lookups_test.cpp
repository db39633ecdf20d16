// The look-ups a new user tries first on the demo database (SQLite): Objects Like, Find Object,
// View Code, Column of, Referenced by and the stored text, answered from the engine's own
// catalogue where Oracle's dictionary views do not exist.
#include "connect/demo_database.h"
#include "db/current_connection.h"
#include "db/recordset.h"
#include "dictionary/object_search.h"
#include "dictionary/source.h"
#include "editor/identifier_lookup.h"
#include "foundation/app_context.h"
#include "foundation/startup.h"
#include "tests/dictionary/fake_object_list.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"
#include <gtest/gtest.h>

namespace {

class SqliteLookupTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        const QString demo = dataPath(QStringLiteral("demo.db3"));
        QString why;
        ASSERT_TRUE(CreateDemoDatabase(demo, &why)) << why.toStdString();
        ConnectionRecord& cc = CurrentConnection();
        cc.connection = db::CreateSqliteConnection();
        ASSERT_TRUE(cc.connection->open(SqliteConnectionString(demo), QString(), QString()));
        cc.connected = true;
        cc.explicitTransactions = true;
        cc.engine = ServerEngine::Sqlite;
        cc.user = kDemoUser;
        App().navigator = &navigator;
    }
    void TearDown() override {
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
    // object_type object_name of each row a list holds.
    static QStringList Rows(FakeObjectList& list) {
        QStringList rows;
        const RecordsetRef& rs = list.query.rst;
        for (qint64 r = 0; rs && r < rs->recordCount(); ++r)
            rows << rs->valueAt(r, rs->fieldIndex(QStringLiteral("object_type"))).toString() + QLatin1Char(' ') +
                        rs->valueAt(r, rs->fieldIndex(QStringLiteral("object_name"))).toString();
        return rows;
    }

    FakeNavigator navigator;
    FakeObjectLists lists;
};

TEST_F(SqliteLookupTest, ObjectsLikeOpensTheOnlyOneListsSeveralAndSaysWhenNone) {
    struct Case {
        const char* typed;
        QStringList calls;  // what was opened
        QStringList listed; // the list shown; empty: none
        bool notFound;
    };
    const Case cases[] = {
        {"ven_pedi_v", {"code VIEW .VEN_PEDI_V1"}, {}, false},
        {"GEN_PAIS", {"desc .GEN_PAIS_01"}, {}, false},
        {"VEN_PEDI_0", {}, {"INDEX VEN_PEDI_01_IX1", "TABLE VEN_PEDI_01", "TABLE VEN_PEDI_02"}, false},
        {"nothing_like_it", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        navigator.calls.clear();
        dialogs.shown.clear();
        lists.made.clear();
        ObjectsLike(QString::fromUtf8(c.typed), lists.factory());
        EXPECT_EQ(navigator.calls, c.calls);
        ASSERT_EQ(lists.made.size(), 1u);
        EXPECT_EQ(lists.made[0].shown, !c.listed.isEmpty());
        if (!c.listed.isEmpty()) {
            EXPECT_EQ(Rows(lists.made[0]), c.listed);
        }
        EXPECT_EQ(!dialogs.shown.empty(), c.notFound);
        if (c.notFound) {
            EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("not found"))) << dialogs.last().text.toStdString();
        }
    }
}

TEST_F(SqliteLookupTest, FindObjectViewCodeColumnOfAndReferencedBy) {
    QString name = QStringLiteral("ven_clie_01");
    OraObjInfo info;
    ASSERT_TRUE(FindObjectNamed(name, QStringLiteral("4,2"), info, {}));
    EXPECT_EQ(info.Nom, QStringLiteral("VEN_CLIE_01"));
    EXPECT_EQ(info.Tipo, QStringLiteral("TABLE"));

    // View Code on a name in the editor: no public synonyms to look through first.
    GotoCodeRequest request;
    request.identifier = QStringLiteral("VEN_PEDI_V1");
    EXPECT_EQ(GotoCode(request, lists.factory(), {}).end, GotoCodeResult::Opened);
    EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("code VIEW .VEN_PEDI_V1")});
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.last().text.toStdString();

    // Its text as stored, without the words a compile puts back; the window's owner (the
    // connected user) is no schema here.
    const StoredText view = ReadStoredText(QStringLiteral("VEN_PEDI_V1"), QStringLiteral("VIEW"), kDemoUser);
    EXPECT_TRUE(view.found);
    EXPECT_TRUE(view.text.startsWith(QStringLiteral("VIEW VEN_PEDI_V1 as select"))) << view.text.toStdString();

    lists.made.clear();
    ColumnOf(QStringLiteral("nombre"), lists.factory());
    ASSERT_EQ(lists.made.size(), 1u);
    const RecordsetRef& columns = lists.made[0].query.rst;
    ASSERT_TRUE(columns);
    QStringList tables;
    for (qint64 r = 0; r < columns->recordCount(); ++r)
        tables << columns->valueAt(r, columns->fieldIndex(QStringLiteral("Object_name"))).toString();
    EXPECT_EQ(tables, (QStringList{"GEN_PAIS_01", "VEN_CLIE_01"}));

    lists.made.clear();
    ReferencedBy(QStringLiteral("VEN_PEDI_01"), QString(), lists.factory());
    ASSERT_EQ(lists.made.size(), 1u);
    EXPECT_TRUE(lists.made[0].shown);
    EXPECT_TRUE(Rows(lists.made[0]).contains(QStringLiteral("VIEW VEN_PEDI_V1"))) << Rows(lists.made[0]).join(u',').toStdString();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.last().text.toStdString();
}

}  // namespace
