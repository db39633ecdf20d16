// kelvora-sql query, run as a program on a real SQLite file: the exact bytes of each format for
// values that break naive writers, results larger than one block, and failures.
#include "db/connection.h"
#include "foundation/startup.h"
#include "tests/test_support.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>
#include "db/values.h"

namespace {

// The program is looked for in KELVORA_TEST_PROGRAM_DIR when that is set, otherwise in an app
// folder beside the test binary's own folder; the path is not checked here, so a wrong one only
// shows as the start failure that query reports.
QString Program() {
    QString dir = qEnvironmentVariable("KELVORA_TEST_PROGRAM_DIR");
    if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../app");
    return QDir(dir).filePath(QStringLiteral("kelvora-sql"));
}

// status stays -1 unless the program started, finished in time and exited normally; out is kept as
// raw bytes because the tests compare each format byte for byte, while err is decoded only to
// search it for messages.
struct QueryRun {
    int status = -1;
    QByteArray out;
    QString err;
};

class KelvoraSqlQueryTest : public DataFolderTest {
protected:
    // The base SetUp comes first because database() is a path inside the data folder that dataPath
    // points into; table t is then built there through the library's own SQLite connection, before
    // the program under test opens the file.
    void SetUp() override {
        DataFolderTest::SetUp();
        auto c = db::CreateSqliteConnection();
        ASSERT_TRUE(c->open(SqliteConnectionString(database()), QString(), QString()));
        // Each row targets one trap for a writer: a comma, doubled quotes, LF, CR and CR LF, empty
        // text against null, bytes outside ASCII, tab and backslashes, a control byte and, in row
        // 11, a byte that is not valid UTF-8. Row 3 holds an empty blob where row 2 holds a null
        // one, and rows 1 and 2 carry the largest and smallest 64-bit integers. Rows 4 to 11 set
        // only id and txt, which is why the expected outputs end those rows in six empty or null
        // fields.
        const char* statements[] = {
            "create table t(id integer, txt text, r real, b blob, d date, dt datetime, f boolean, big bigint)",
            "insert into t values(1, 'plain', 1.5, x'00ff', '2020-01-02', '2020-01-02 03:04:05', 1, 9223372036854775807)",
            "insert into t values(2, 'a,b', -0.1, null, null, '1999-12-31 23:59:58.250', 0, -9223372036854775808)",
            "insert into t values(3, 'say \"hi\"', 1e300, x'', null, null, null, 0)",
            "insert into t(id, txt) values(4, 'two' || char(10) || 'lines')",
            "insert into t(id, txt) values(5, 'cr' || char(13) || 'lf' || char(13) || char(10))",
            "insert into t(id, txt) values(6, '')",
            "insert into t(id, txt) values(7, null)",
            "insert into t(id, txt) values(8, 'a\xc3\xb1o \xe2\x82\xac \xf0\x9f\x98\x80')",
            "insert into t(id, txt) values(9, 'tab' || char(9) || 'here \\ c:\\path')",
            "insert into t(id, txt) values(10, 'bell' || char(7))",
            "insert into t(id, txt) values(11, cast(x'ff41' as text))",
        };
        // An ASSERT here ends SetUp, and the failure message carries the statement and the
        // connection's error text.
        for (const char* sql : statements) ASSERT_TRUE(c->execute(QString::fromUtf8(sql))) << sql << c->errorText().toStdString();
    }

    QString database() const { return dataPath(QStringLiteral("values.db3")); }
    // The server text is the SQLITE: prefix followed by the path of values.db3, the form that
    // --server takes.
    QString server() const { return QStringLiteral("SQLITE:") + database(); }

    // Runs kelvora-sql query --server SERVER EXTRA -, with the extra options before the final "-",
    // which makes the program read the SQL text from standard input rather than from a file.
    QueryRun query(const QStringList& extra, const QByteArray& sql) {
        QueryRun r;
        QProcess p;
        // The working folder is the data folder, so any relative path the program uses resolves
        // inside it.
        p.setWorkingDirectory(dataDir());
        p.start(Program(), QStringList{QStringLiteral("query"), QStringLiteral("--server"), server()} + extra + QStringList{"-"});
        // A program that does not start within 10 seconds is a test failure, and r comes back with
        // status -1 so the callers' status checks fail as well.
        if (!p.waitForStarted(10000)) {
            ADD_FAILURE() << "cannot start " << Program().toStdString();
            return r;
        }
        p.write(sql);
        // Closing the write channel ends standard input; without it the program would keep waiting
        // for more SQL until the 120-second limit below.
        p.closeWriteChannel();
        // The limit is wide because one test reads 150000 rows in two formats.
        if (!p.waitForFinished(120000)) {
            p.kill();
            ADD_FAILURE() << "kelvora-sql query did not finish";
            return r;
        }
        // A crash gives -1 rather than the exit code, so it never passes for status 0.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
};

// Ordering by id fixes the row order of every expected output; the one trailing semicolon still
// makes a single statement.
const QByteArray kAll = "select * from t order by id;\n";

}  // namespace

// CSV quotes a field only when it holds a comma, a quote, LF or CR, or is empty text, so that ""
// in row 6 stays apart from null in row 7, which is nothing at all; tab, backslashes, control
// bytes and bytes outside ASCII go out unquoted and unchanged.
TEST_F(KelvoraSqlQueryTest, CsvQuotesWhatNeedsItAndKeepsNullApartFromEmpty) {
    const QueryRun r = query({}, kAll);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // Worked through row 3: the quotes in say "hi" are doubled inside a quoted field, 1e300 is
    // written as 1e+300, and the empty blob is a quoted empty field where row 2's null blob is an
    // empty one. Blobs appear as lower-case hex, booleans as 1 and 0, and row 11's invalid byte
    // passes through as it is.
    const QByteArray expected =
        "id,txt,r,b,d,dt,f,big\n"
        "1,plain,1.5,00ff,2020-01-02,2020-01-02 03:04:05,1,9223372036854775807\n"
        "2,\"a,b\",-0.1,,,1999-12-31 23:59:58.250,0,-9223372036854775808\n"
        "3,\"say \"\"hi\"\"\",1e+300,\"\",,,,0\n"
        "4,\"two\nlines\",,,,,,\n"
        "5,\"cr\rlf\r\n\",,,,,,\n"
        "6,\"\",,,,,,\n"
        "7,,,,,,,\n"
        "8,a\xc3\xb1o \xe2\x82\xac \xf0\x9f\x98\x80,,,,,,\n"
        "9,tab\there \\ c:\\path,,,,,,\n"
        "10,bell\x07,,,,,,\n"
        "11,\xff" "A,,,,,,\n";
    EXPECT_EQ(r.out, expected);
}

// TSV never quotes: it writes LF, CR, tab and backslash as \n, \r, \t and \\, null as \N and empty
// text as an empty field, so every row stays one line with eight fields.
TEST_F(KelvoraSqlQueryTest, TsvEscapesSeparatorsAndWritesNullAsBackslashN) {
    const QueryRun r = query({QStringLiteral("--format"), QStringLiteral("tsv")}, kAll);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The six \N fields for r through big and the line end, shared by rows 4 to 11, where only id
    // and txt are set.
    const QByteArray nulls = "\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\n";
    // Rows 6 and 7 show the split TSV keeps: empty text is an empty field before the nulls, null
    // text is \N; in row 9 each backslash is doubled and the tab becomes \t.
    const QByteArray expected =
        "id\ttxt\tr\tb\td\tdt\tf\tbig\n"
        "1\tplain\t1.5\t00ff\t2020-01-02\t2020-01-02 03:04:05\t1\t9223372036854775807\n"
        "2\ta,b\t-0.1\t\\N\t\\N\t1999-12-31 23:59:58.250\t0\t-9223372036854775808\n"
        "3\tsay \"hi\"\t1e+300\t\t\\N\t\\N\t\\N\t0\n"
        "4\ttwo\\nlines" + nulls +
        "5\tcr\\rlf\\r\\n" + nulls +
        "6\t" + nulls +
        "7\t\\N" + nulls +
        "8\ta\xc3\xb1o \xe2\x82\xac \xf0\x9f\x98\x80" + nulls +
        "9\ttab\\there \\\\ c:\\\\path" + nulls +
        "10\tbell\x07" + nulls +
        "11\t\xff" "A" + nulls;
    EXPECT_EQ(r.out, expected);
}

// JSON is written as "[\n", one object per line joined by ",\n", then "\n]\n"; integers, reals and
// booleans become JSON numbers and true or false, blobs are hex strings, dates stay text, and null
// columns are written as null keys rather than left out.
TEST_F(KelvoraSqlQueryTest, JsonIsAValidArrayWithTypedValues) {
    const QueryRun r = query({QStringLiteral("--format"), QStringLiteral("json")}, kAll);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // These close each object of rows 4 to 11, which set only id and txt.
    const QByteArray nulls = ",\"r\":null,\"b\":null,\"d\":null,\"dt\":null,\"f\":null,\"big\":null}";
    const QByteArray expected =
        "[\n"
        "{\"id\":1,\"txt\":\"plain\",\"r\":1.5,\"b\":\"00ff\",\"d\":\"2020-01-02\",\"dt\":\"2020-01-02 03:04:05\",\"f\":true,"
        "\"big\":9223372036854775807},\n"
        "{\"id\":2,\"txt\":\"a,b\",\"r\":-0.1,\"b\":null,\"d\":null,\"dt\":\"1999-12-31 23:59:58.250\",\"f\":false,"
        "\"big\":-9223372036854775808},\n"
        "{\"id\":3,\"txt\":\"say \\\"hi\\\"\",\"r\":1e+300,\"b\":\"\",\"d\":null,\"dt\":null,\"f\":null,\"big\":0},\n"
        "{\"id\":4,\"txt\":\"two\\nlines\"" + nulls + ",\n"
        "{\"id\":5,\"txt\":\"cr\\rlf\\r\\n\"" + nulls + ",\n"
        "{\"id\":6,\"txt\":\"\"" + nulls + ",\n"
        "{\"id\":7,\"txt\":null" + nulls + ",\n"
        "{\"id\":8,\"txt\":\"a\xc3\xb1o \xe2\x82\xac \xf0\x9f\x98\x80\"" + nulls + ",\n"
        "{\"id\":9,\"txt\":\"tab\\there \\\\ c:\\\\path\"" + nulls + ",\n"
        "{\"id\":10,\"txt\":\"bell\\u0007\"" + nulls + ",\n"
        "{\"id\":11,\"txt\":\"\xef\xbf\xbd" "A\"" + nulls + "\n"
        "]\n";
    EXPECT_EQ(r.out, expected);
    // Besides matching byte for byte, the text must parse as JSON and hold all 11 rows.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(doc.array().size(), 11);

    // A repeated column name stays a separate key; a result without rows is an empty array.
    const QueryRun same = query({QStringLiteral("--format"), QStringLiteral("json")}, "select 1 as a, 2 as a, 'x' as A");
    // The second "a" becomes a_2, so no value is lost to a repeated key, while "A" differs from
    // "a" only by case and keeps its name.
    EXPECT_EQ(same.out, QByteArray("[\n{\"a\":1,\"a_2\":2,\"A\":\"x\"}\n]\n"));
    const QueryRun none = query({QStringLiteral("--format"), QStringLiteral("json")}, "select * from t where id < 0");
    // A result with no rows is written as "[]\n" on one line, not as the opening and closing lines
    // with nothing between them.
    EXPECT_EQ(none.out, QByteArray("[]\n"));
    const QueryRun header = query({}, "select id, txt from t where id < 0");
    // CSV still writes the header line when there are no rows.
    EXPECT_EQ(header.out, QByteArray("id,txt\n"));
}

TEST_F(KelvoraSqlQueryTest, ResultsOfManyBlocksComeWholeInEveryFormat) {
    // The recursive query yields x from 1 to 150000 with a text and a real column, far more rows
    // than one block of output.
    const QByteArray sql = "with recursive c(x) as (select 1 union all select x + 1 from c where x < 150000)"
                           " select x, 'row ' || x as label, x * 0.5 as half from c";
    const QueryRun csv = query({}, sql);
    ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
    const QList<QByteArray> lines = csv.out.split('\n');
    ASSERT_EQ(lines.size(), 150002);  // header, rows, and the empty piece after the last LF
    // Each row's half is x * 0.5: the first row's 0.5 stays fractional, while the last row's
    // 75000.0 is written as 75000, with no decimal part.
    EXPECT_EQ(lines[1], QByteArray("1,row 1,0.5"));
    EXPECT_EQ(lines[150000], QByteArray("150000,row 150000,75000"));

    const QueryRun json = query({QStringLiteral("--format"), QStringLiteral("json")}, sql);
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    QJsonParseError error;
    const QJsonArray rows = QJsonDocument::fromJson(json.out, &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_EQ(rows.size(), 150000);
    // Besides the first and last rows, the checked indices sit on both sides of 256 and 768, and
    // each must hold x equal to its index plus one, so a row dropped or doubled where blocks meet
    // would shift them.
    for (int i : {0, 255, 256, 767, 768, 149999})
        EXPECT_EQ(rows[i].toObject().value(QStringLiteral("x")).toInt(), i + 1) << i;
}

TEST_F(KelvoraSqlQueryTest, FailuresGoToStandardErrorWithAFailingStatus) {
    // Before any row: nothing on standard output.
    QueryRun r = query({}, "select * from missing");
    // A failure before any row: status 1, standard output empty, and SQLite's own message on
    // standard error.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("no such table: missing"))) << r.err.toStdString();

    // After rows went out: the output stops short (JSON left unclosed), the status fails.
    r = query({QStringLiteral("--format"), QStringLiteral("json")},
              "with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000)"
              " select case when x = 50000 then abs(x - 50000 - 9223372036854775807 - 1) else x end as v from c");
    // At x = 50000 the expression is 0 - 9223372036854775807 - 1, the smallest 64-bit integer,
    // whose abs does not fit, so SQLite stops with integer overflow after 49999 rows were already
    // written; the status is still 1.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("integer overflow"))) << r.err.toStdString();
    // The output starts as a normal JSON array and ends without the closing "]\n", so a reader
    // cannot take the cut result for a whole one.
    EXPECT_TRUE(r.out.startsWith("[\n{\"v\":1},"));
    EXPECT_FALSE(r.out.endsWith("]\n"));

    // What a statement changes is rolled back.
    r = query({}, "insert into t(id) values(99) returning id");
    // The returning clause gives the inserted id back with status 0, yet the count right after is
    // still 11: what the statement changed did not stay in the file.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray("id\n99\n"));
    EXPECT_EQ(query({}, "select count(*) as n from t").out, QByteArray("n\n11\n"));

    // Arguments: a missing database file is not created; bad options are usage errors.
    QProcess p;
    const QString missing = dataPath(QStringLiteral("nothere.db3"));
    // This run needs its own server text, so it builds the command line itself instead of using
    // query, which always names values.db3.
    p.start(Program(), {QStringLiteral("query"), QStringLiteral("--server"), QStringLiteral("SQLITE:") + missing, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForStarted(10000));
    p.write("select 1");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("no such database file")));
    // The missing file must still be absent after the failed run, so the attempt to open it did
    // not create an empty database.
    EXPECT_FALSE(QFileInfo::exists(missing));
    const QueryRun badFormat = query({QStringLiteral("--format"), QStringLiteral("xml")}, kAll);
    EXPECT_EQ(badFormat.status, 2);
    EXPECT_TRUE(badFormat.err.contains(QStringLiteral("--format takes csv, tsv or json"))) << badFormat.err.toStdString();
    // A text of only blanks and a semicolon holds no statement and is refused with status 2, like
    // a bad option.
    EXPECT_EQ(query({}, "  ;\n").status, 2);
}

namespace {

// The rows of a JSON array of objects; numbers as qlonglong when they are whole and fit, else
// as doubles, so that they compare as numbers whatever their written form (1 and 1.0).
QList<QVariantMap> JsonRows(const QByteArray& json, QString* error) {
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    // error is written only when the parse fails, so the caller passes an empty string and checks
    // it afterwards; a text that does not parse gives an empty list.
    if (parse.error != QJsonParseError::NoError) *error = parse.errorString();
    QList<QVariantMap> rows;
    // QVariantMap is ordered by key, so each row's keys come out sorted and the keys comparison
    // below does not depend on column order; a key repeated in one object keeps a single value.
    for (const QJsonValue& row : doc.array()) rows << row.toObject().toVariantMap();
    return rows;
}

QString Shown(const QVariant& v) {
    // Used only in failure messages: a value appears as its type name and text, so 1 as an integer
    // and "1" as text read differently, and an invalid variant appears as null.
    return v.isValid() ? QString::fromLatin1(v.typeName()) + u':' + v.toString() : QStringLiteral("null");
}

}  // namespace

TEST_F(KelvoraSqlQueryTest, JsonOnSqliteGivesWhatTheSqliteShellGives) {
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // The test is skipped rather than failed when no sqlite3 shell is found on the path.
    if (shell.isEmpty()) GTEST_SKIP() << "the sqlite3 shell is not installed (scripts/setup.sh installs it)";
    auto c = db::CreateSqliteConnection();
    ASSERT_TRUE(c->open(SqliteConnectionString(database()), QString(), QString()));
    // Table m stores values that disagree with the declared types: text in date, integer and
    // numeric columns, numbers in the date and time columns, reals in integer ones.
    // 9007199254740993 is 2^53 + 1, the smallest positive integer a double cannot hold, so a
    // writer that goes through doubles changes its last digit. Table late holds integers for 3000
    // rows except a text at row 2500 and a real at row 2999, so a column's type changes deep into
    // the result.
    for (const char* sql : {
             "create table m(id integer primary key, d date, dt datetime, tm time, n numeric(20), i integer, r real, s text)",
             "insert into m values(1, '2024-01-02', '2024-01-02 10:30:00', '10:30:00', 5, 7, 0.1, 'text')",
             "insert into m values(2, '2024-01-02 10:30:00', '1999-12-31T23:59:58.250', '10:30', 9007199254740993, 1.5, 2,"
             " 'x')",
             "insert into m values(3, '02/01/2024', '', '10:30:00.5', 1.25, 'xyz', -9007199254740993, '')",
             "insert into m values(4, 20240102, 2460000.5, 0.5, -9223372036854775808, 9223372036854775807, 1e300, null)",
             "create table late(id integer primary key, v)",
             "with recursive c(x) as (select 1 union all select x + 1 from c where x < 3000)"
             " insert into late select x, case x when 2500 then 'late text' when 2999 then 0.1 else x end from c",
         })
        ASSERT_TRUE(c->execute(QString::fromUtf8(sql))) << sql << c->errorText().toStdString();
    // The setup connection is closed before the program and the shell read the file.
    c->close();
    // The queries mix value types inside one column, turn numbers into text with || '', and return
    // 2^53 + 1 both as an integer and as a real.
    const char* queries[] = {
        "select 1 as v union all select 'abc' union all select 2.5",
        "select coalesce(v, 0) as c from (select null as v union all select 1.5)",
        "select * from m order by id",
        "select n * 1 as times, i || '' as joined, 9007199254740993 as big, 9007199254740993.0 as bigreal from m order by id",
        "select v from late order by id",
    };
    for (const char* q : queries) {
        SCOPED_TRACE(q);
        const QueryRun ours = query({QStringLiteral("--format"), QStringLiteral("json")}, q);
        ASSERT_EQ(ours.status, 0) << ours.err.toStdString();
        QProcess p;
        // The sqlite3 shell in -json mode prints the same query's rows as a JSON array, which
        // serves as the reference here.
        p.start(shell, {QStringLiteral("-json"), database(), QString::fromUtf8(q)});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QString error;
        const QList<QVariantMap> mine = JsonRows(ours.out, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const QList<QVariantMap> theirs = JsonRows(p.readAllStandardOutput(), &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(mine.size(), theirs.size());
        for (qsizetype r = 0; r < mine.size(); ++r) {
            // Both sides must name the same columns in each row.
            ASSERT_EQ(mine[r].keys(), theirs[r].keys()) << r;
            for (const QString& key : mine[r].keys()) {
                const QVariant a = mine[r].value(key), b = theirs[r].value(key);
                const bool numbers = db::IsNumberValue(a) && db::IsNumberValue(b);
                // Two numbers count as the same when db::CompareValues finds them equal, so the
                // written form of a number does not matter; any other pair must agree in type and
                // value, so the text "1" never matches the number 1.
                const bool same = numbers ? db::CompareValues(a, b) == 0 : a.typeId() == b.typeId() && a == b;
                EXPECT_TRUE(same) << "row " << r << " " << key.toStdString() << ": " << Shown(a).toStdString() << " against "
                                  << Shown(b).toStdString();
            }
        }
    }
}

// Bind names match without regard to case: T fills :t, and n fills both :n and :N. n:number=2 is
// bound as an integer, as typeof shows, so it matches id 2, while row 3 matches on its text.
TEST_F(KelvoraSqlQueryTest, BindArgumentsGoAsParameters) {
    QueryRun r = query({QStringLiteral("--bind"), QStringLiteral("T=say \"hi\""), QStringLiteral("--bind"), QStringLiteral("n:number=2")},
                       "select id, typeof(:n) as k from t where txt = :t or id = :N order by id");
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray("id,k\n2,integer\n3,integer\n"));
    // A :date binding matches the text '2020-01-02' stored only in row 1, and --bind-null makes :x
    // null, so the is null test holds.
    r = query({QStringLiteral("--bind"), QStringLiteral("d:date=2020-01-02"), QStringLiteral("--bind-null"), QStringLiteral("x")},
              "select id from t where d = :d and :x is null");
    EXPECT_EQ(r.out, QByteArray("id\n1\n")) << r.err.toStdString();
    r = query({QStringLiteral("--bind"), QStringLiteral("n=1")}, "select id from t where id = :n and txt = :missing");
    // A parameter with no value fails the run with status 1 before any statement runs, so standard
    // output stays empty.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("no value for :missing (give --bind NAME=VALUE): nothing was run"))) << r.err.toStdString();
}

TEST_F(KelvoraSqlQueryTest, ATextOfSeveralStatementsIsRefusedAndNothingRuns) {
    // Each text holds two statements, even the third, whose first semicolon sits inside a string
    // and whose second statement follows comments; all are refused with status 2 before anything
    // runs.
    for (const char* several : {"select 1; select 2", "insert into t(id) values(50);\nselect * from t",
                                "select 'a;b' as s; -- first\n/* then */ select 2"}) {
        const QueryRun r = query({}, several);
        EXPECT_EQ(r.status, 2) << several;
        EXPECT_TRUE(r.out.isEmpty()) << several;
        EXPECT_TRUE(r.err.contains(QStringLiteral("more than one statement"))) << r.err.toStdString();
    }
    // No row has id 50, so the insert in the second text never ran.
    EXPECT_EQ(query({}, "select count(*) as n from t where id = 50").out, QByteArray("n\n0\n"));

    // Semicolons in text, quoted names and comments, closing ones, and a trigger's body are one statement.
    const struct {
        const char* sql;
        const char* out;
    } single[] = {
        {"select ';' as \"a;b\" -- ; select 2\n;;", "a;b\n;\n"},
        {"select 'it''s; fine' as s /* ; */;\n-- done;\n", "s\nit's; fine\n"},
        {"create trigger tr after insert on t begin update t set txt = 'x;y' where id = new.id; end;", ""},
    };
    for (const auto& s : single) {
        const QueryRun r = query({}, s.sql);
        EXPECT_EQ(r.status, 0) << s.sql << r.err.toStdString();
        EXPECT_EQ(r.out, QByteArray(s.out)) << s.sql;
    }
}
