// The catalogue's reader of a remote data server: parameters written in as literals, queries
// only.
#include "db/remote_reader.h"
#include "db/recordset.h"
#include "foundation/error.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

std::vector<Parameter> Texts(std::initializer_list<QVariant> values) {
    std::vector<Parameter> out;
    for (const QVariant& v : values) {
        Parameter p;
        p.value = v;
        out.push_back(p);
    }
    return out;
}

// Each case expects a marker to be replaced only outside quoted text, bracketed or backticked
// names and line or block comments. Text is quoted with each inner quote doubled, so `it's` is
// sent as `'it''s'`. An invalid QVariant is sent as NULL.
TEST(RemoteReader, ParametersBecomeLiteralsOnlyWhereTheyAreMarkers) {
    const struct {
        const char* sql;
        std::vector<Parameter> parameters;
        const char* sent;
    } cases[] = {
        {"select * from t where a = ? and b = ?", Texts({QStringLiteral("x"), 7}), "select * from t where a = 'x' and b = 7"},
        {"select ? ", Texts({QStringLiteral("it's ' or '1'='1")}), "select 'it''s '' or ''1''=''1' "},
        {"select ?", Texts({QVariant()}), "select NULL"},
        {"select '?', \"?\", [?], `?` -- ?\n, ? /* ? */", Texts({QStringLiteral("v")}),
         "select '?', \"?\", [?], `?` -- ?\n, 'v' /* ? */"},
        {"select 'it''s ?', ?", Texts({QStringLiteral("v")}), "select 'it''s ?', 'v'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithLiteralParameters(QString::fromUtf8(c.sql), c.parameters).toStdString(), c.sent) << c.sql;
    // A mismatch in either direction throws: two markers with one parameter, and one marker with
    // two.
    EXPECT_THROW(WithLiteralParameters(QStringLiteral("select ?, ?"), Texts({1})), RaisedError);
    EXPECT_THROW(WithLiteralParameters(QStringLiteral("select ?"), Texts({1, 2})), RaisedError);
}

TEST(RemoteReader, QueriesGoToTheServerAndNothingElseDoes) {
    QStringList sent;
    // The fake server records every text it is given. It throws a RaisedError for any text naming
    // "nowhere", and otherwise answers with one row holding the integer field n.
    RemoteReader reader([&](const QString& sql) -> std::shared_ptr<Recordset> {
        sent << sql;
        if (sql.contains(QLatin1String("nowhere"))) throw RaisedError(1, QStringLiteral("DataServer"), QStringLiteral("no such table: nowhere"));
        auto rows = std::make_shared<Recordset>();
        rows->appendField(QStringLiteral("n"), Type::Integer);
        rows->addNew();
        rows->setValue(0, 1);
        return rows;
    });
    RecordsetOptions options;
    options.parameters = Texts({QStringLiteral("t1")});
    const std::unique_ptr<Recordset> rows = reader.openRecordset(QStringLiteral("select 1 as n where ? <> ''"), options);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->recordCount(), 1);
    // The parameter reaches the server inlined as a quoted literal, so the sent list holds exactly
    // one text.
    EXPECT_EQ(sent, QStringList{QStringLiteral("select 1 as n where 't1' <> ''")});

    // An error thrown by the server becomes a null result, and its message becomes errorText.
    EXPECT_FALSE(reader.openRecordset(QStringLiteral("select * from nowhere")));
    EXPECT_EQ(reader.errorText(), QStringLiteral("no such table: nowhere"));

    // The list is emptied so the final check proves that execute and beginTransaction never reach
    // the server.
    sent.clear();
    EXPECT_FALSE(reader.execute(QStringLiteral("delete from t")));
    EXPECT_TRUE(reader.errorText().contains(QLatin1String("not available through a data server")));
    EXPECT_FALSE(reader.beginTransaction());
    EXPECT_TRUE(sent.isEmpty());
}

}  // namespace
