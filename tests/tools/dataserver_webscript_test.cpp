// kelvora-dataserver's web script, reached the way the program's web-script connections reach
// it: a small SQLite database made here, the server started on a free port, HttpQuery.
#include "db/connection.h"
#include "db/remote_http.h"
#include "db/session_settings.h"
#include "foundation/startup.h"
#include "tests/test_support.h"
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace db;

namespace {

class WebScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QString file = dir_.filePath(QStringLiteral("demo.db3"));
        auto connection = NewConnection(SqliteConnectionString(file), true);
        ASSERT_TRUE(connection->open(SqliteConnectionString(file), {}, {}));
        for (const char* sql : {"create table people(id integer primary key, name text, height real, born date, seen datetime)",
                                "insert into people values(1, 'Ana', 1.75, '1990-05-17', '2024-02-29 23:59:58')",
                                "insert into people values(2, 'Luis & Co + 100%', 2, null, null)",
                                "insert into people values(3, null, -0.125, '2001-01-02', '2001-01-02 00:00:01')"})
            ASSERT_TRUE(connection->execute(QString::fromUtf8(sql))) << sql;
        connection->close();
        start({QStringLiteral("--database"), QStringLiteral("demo=") + file, QStringLiteral("--max-request"),
               QStringLiteral("2000")});
    }

    void TearDown() override {
        server_.kill();
        server_.waitForFinished(5000);
    }

    void start(const QStringList& arguments) {
        const QString dir = qEnvironmentVariable("KELVORA_TEST_TOOLS_DIR");
        ASSERT_FALSE(dir.isEmpty()) << "KELVORA_TEST_TOOLS_DIR is not set";
        server_.setProgram(QDir(dir).filePath(QStringLiteral("kelvora-dataserver")));
        server_.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
        server_.start();
        ASSERT_TRUE(server_.waitForStarted(5000));
        QByteArray line;
        while (!line.contains('\n') && server_.waitForReadyRead(5000)) line += server_.readAllStandardOutput();
        const QString text = QString::fromUtf8(line).trimmed();
        ASSERT_TRUE(text.startsWith(QStringLiteral("kelvora-dataserver listening on 127.0.0.1:"))) << text.toStdString();
        port_ = text.section(QLatin1Char(':'), -1).toInt();
        ASSERT_GT(port_, 0);
    }

    QString url(const char* script = "demo") const {
        return QStringLiteral("http://127.0.0.1:%1/%2.php").arg(port_).arg(QLatin1String(script));
    }

    QTemporaryDir dir_;
    QProcess server_;
    int port_ = 0;
};

QString ErrorOf(const Recordset& rs) {
    return rs.fieldCount() == 1 && rs.field(0).name == QLatin1String("ERROR") && rs.recordCount() == 1
               ? rs.valueAt(0, 0).toString()
               : QString();
}

}  // namespace

TEST_F(WebScriptTest, RowsAndTypesComeBack) {
    const auto rs = HttpQuery(url(), QStringLiteral("select id, name, height, born, seen\r\nfrom people\r\norder by id"));
    ASSERT_EQ(rs->fieldCount(), 5) << rs->field(0).name.toStdString();
    EXPECT_EQ(rs->field(0).type, Type::Integer);
    EXPECT_EQ(rs->field(1).type, Type::Variant);
    EXPECT_EQ(rs->field(2).type, Type::Variant);  // real numbers travel as text, decimals kept
    EXPECT_EQ(rs->field(3).type, Type::Date);
    EXPECT_EQ(rs->field(4).type, Type::Date);
    ASSERT_EQ(rs->recordCount(), 3);
    EXPECT_EQ(rs->valueAt(0, 0), QVariant(qlonglong(1)));
    EXPECT_EQ(rs->valueAt(0, 1).toString(), QStringLiteral("Ana"));
    EXPECT_EQ(rs->valueAt(0, 2).toString(), QStringLiteral("1.75"));
    EXPECT_EQ(rs->valueAt(0, 3).toDate(), QDate(1990, 5, 17));
    EXPECT_EQ(rs->valueAt(0, 4).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
    EXPECT_EQ(rs->valueAt(2, 4).toDateTime(), QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1)));
    EXPECT_EQ(rs->valueAt(1, 1).toString(), QStringLiteral("Luis & Co + 100%"));
    EXPECT_EQ(rs->valueAt(1, 2).toString(), QStringLiteral("2"));
    EXPECT_FALSE(rs->valueAt(1, 3).isValid());
    EXPECT_EQ(rs->valueAt(2, 1).toString(), QString());
    EXPECT_EQ(rs->valueAt(2, 2).toString(), QStringLiteral("-0.125"));
}

TEST_F(WebScriptTest, LongResultArrivesWhole) {
    // Sent in growing blocks as they are fetched, read in chunks that cut records apart.
    const auto rs = HttpQuery(url(), QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000)"
                                                    " select x, 'row ' || x as s from c"));
    ASSERT_EQ(rs->recordCount(), 20000) << ErrorOf(*rs).toStdString();
    qint64 wrong = 0;
    for (qint64 r = 0; r < rs->recordCount(); ++r)
        wrong += rs->valueAt(r, 0) != QVariant(qlonglong(r + 1)) ||
                 rs->valueAt(r, 1).toString() != QStringLiteral("row %1").arg(r + 1);
    EXPECT_EQ(wrong, 0);
}

TEST_F(WebScriptTest, StatementCharactersArriveAsWritten) {
    // "&", "%" before hex digits, "#", "=", "+", a tab and non-ASCII text reach the database unchanged.
    const QString text = QStringLiteral("año #1=2 & %41 + %ZZ\t100%");
    const auto echo = HttpQuery(url(), QStringLiteral("select '%1' as t").arg(text));
    ASSERT_EQ(echo->recordCount(), 1) << ErrorOf(*echo).toStdString();
    EXPECT_EQ(echo->valueAt(0, 0).toString(), text);

    const auto rs = HttpQuery(url(), QStringLiteral("select count(*) as n from people where name like '%Co + 100%%'"));
    ASSERT_EQ(rs->recordCount(), 1) << ErrorOf(*rs).toStdString();
    EXPECT_EQ(rs->valueAt(0, 0), QVariant(qlonglong(1)));
}

TEST_F(WebScriptTest, ChangesAreKeptAndFailuresAnswerTheirMessage) {
    auto rs = HttpQuery(url(), QStringLiteral("update people set height = 1.8 where id = 1"));
    EXPECT_EQ(rs->fieldCount(), 0);
    rs = HttpQuery(url(), QStringLiteral("select height from people where id = 1"));
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->valueAt(0, 0).toString(), QStringLiteral("1.8"));

    rs = HttpQuery(url(), QStringLiteral("select x from nowhere"));
    EXPECT_TRUE(ErrorOf(*rs).contains(QStringLiteral("no such table: nowhere"))) << ErrorOf(*rs).toStdString();
}

TEST_F(WebScriptTest, OnlyTheGivenDatabasesAreServed) {
    const auto rs = HttpQuery(url("other"), QStringLiteral("select 1"));
    EXPECT_EQ(ErrorOf(*rs), QStringLiteral("Unknown database: other"));
}

TEST_F(WebScriptTest, InstanceQueryDescribesTheDatabase) {
    const auto rs = HttpQuery(url(), QStringLiteral("select * from v$instance"));
    ASSERT_EQ(rs->recordCount(), 1) << ErrorOf(*rs).toStdString();
    ASSERT_GE(rs->fieldIndex(QStringLiteral("INSTANCE_NAME")), 0);
    EXPECT_EQ(rs->value(QStringLiteral("INSTANCE_NAME")).toString(), QStringLiteral("demo"));
    EXPECT_TRUE(rs->value(QStringLiteral("VERSION")).toString().startsWith(QStringLiteral("SQLite 3.")));
    EXPECT_FALSE(rs->value(QStringLiteral("HOST_NAME")).toString().isEmpty());
}

TEST_F(WebScriptTest, RequestOverTheBoundIsRefusedAndServingGoesOn) {
    const QString longStatement = QStringLiteral("select '%1' as t").arg(QString(3000, QLatin1Char('x')));
    auto rs = HttpQuery(url(), longStatement);
    EXPECT_TRUE(ErrorOf(*rs).startsWith(QStringLiteral("The request is larger than the server takes")))
        << rs->field(0).name.toStdString();

    // Past the HTTP library's own bound on the request line.
    rs = HttpQuery(url(), QStringLiteral("select '%1' as t").arg(QString(9000, QLatin1Char('x'))));
    EXPECT_EQ(ErrorOf(*rs), QStringLiteral("The statement is too long for the web script"));

    rs = HttpQuery(url(), QStringLiteral("select count(*) as n from people"));
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->valueAt(0, 0), QVariant(qlonglong(3)));
}
