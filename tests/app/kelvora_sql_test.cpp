// The command-line companion, run as a program: scripts on real SQLite files and expansion.
#include "db/connection.h"
#include "db/recordset.h"
#include "foundation/startup.h"
#include "tests/test_support.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The path is built without checking that the file exists; execute reports a program that cannot
// start.
QString Program() {
    QString dir = qEnvironmentVariable("KELVORA_TEST_PROGRAM_DIR");
    // Run by hand from the build folder: the program sits in app/ beside tests/.
    if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../app");
    return QDir(dir).filePath(QStringLiteral("kelvora-sql"));
}

// status is -1 when the program did not start, was stopped after the timeout or did not exit
// normally; both streams are decoded as UTF-8, since these tests compare text.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// There is no shared SetUp: each test builds what it needs in work.db3 or other files of the data
// folder, by a script run or a direct SQLite connection.
class KelvoraSqlTest : public DataFolderTest {
protected:
    // Runs the program with args in the data folder, writes input to its standard input and closes
    // it, and waits up to 60 seconds; an empty env means the test's own environment.
    ProgramRun execute(const QStringList& args, const QByteArray& input = {}, const QProcessEnvironment& env = {}) {
        ProgramRun r;
        QProcess p;
        // The caller's own KELVORA_SERVER would stand in for a missing --server.
        QProcessEnvironment e = env.isEmpty() ? QProcessEnvironment::systemEnvironment() : env;
        // The removal applies to any env given without KELVORA_SERVER, so the variable reaches the
        // program only when a test sets it on purpose, as the environment test does.
        if (!env.contains(QStringLiteral("KELVORA_SERVER"))) e.remove(QStringLiteral("KELVORA_SERVER"));
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(dataDir());
        p.start(Program(), args);
        if (!p.waitForStarted(10000)) {
            ADD_FAILURE() << "cannot start " << Program().toStdString() << " (build the kelvora-sql target)";
            return r;
        }
        p.write(input);
        // Closing standard input gives the program end of input, which the commands reading
        // standard input need in order to finish.
        p.closeWriteChannel();
        if (!p.waitForFinished(60000)) {
            ADD_FAILURE() << "kelvora-sql did not finish";
            p.kill();
            return r;
        }
        // A crash or a kill yields -1, never mistaken for an exit code.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Every call writes the same script.sql, replacing what an earlier call wrote, run lines
    // included, so a test that calls it again starts from the plain text.
    QString script(const QByteArray& text) {
        const QString path = dataPath(QStringLiteral("script.sql"));
        WriteBytes(path, text);
        return path;
    }

    // Server text for work.db3 in the data folder, the database most tests use.
    QString server() const { return QStringLiteral("SQLITE:") + dataPath(QStringLiteral("work.db3")); }

    // The first value of a query on a database file of the data folder; invalid when it cannot be read.
    QVariant value(const QString& query, const QString& file = QStringLiteral("work.db3")) {
        // The file is read through an ODBC connection built from the SQLite connection string,
        // apart from the program under test; a file that cannot be opened gives an invalid value.
        auto c = db::CreateOdbcConnection();
        if (!c->open(SqliteConnectionString(dataPath(file)), QString(), QString())) return {};
        auto rs = c->openRecordset(query);
        // A failed query with no recordset and an empty result both give an invalid QVariant.
        return rs && !rs->eof() ? rs->value(0) : QVariant();
    }
    // Rows of a table in the database file, -1 when it cannot be read.
    qint64 count(const QString& table) {
        // A missing table makes the query fail, so count is -1, which is how a test shows that a
        // table was never committed.
        const QVariant n = value(QStringLiteral("select count(*) from ") + table);
        return n.isValid() ? n.toLongLong() : -1;
    }
};

TEST_F(KelvoraSqlTest, ScriptRunsFromTheTopAndWritesItsRunLinesBack) {
    // Five statements split by --*-- lines, with CR LF line ends; the second starts with a comment
    // line and ends in a semicolon.
    const QString file = script(
        "create table t(a integer, b text)\r\n--*--\r\n-- two rows\r\ninsert into t values(1, 'x');\r\n--*--\r\n"
        "insert into t values(2, 'y')\r\n--*--\r\ncommit\r\n--*--\r\nselect * from t\r\n--*--\r\n");
    const ProgramRun r = execute({QStringLiteral("script"), file, QStringLiteral("--server"), server()});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QString text = QString::fromUtf8(ReadBytes(file));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QStringList runLines;
    for (int i = 0; i < lines.size(); ++i) {
        // The first run's lines begin with "--Run #1 @", the server text and a space; each must
        // sit directly before a separator line, that is, after the statement it reports.
        if (!lines[i].startsWith(QLatin1String("--Run #1 @") + server() + QLatin1Char(' '))) continue;
        runLines << lines[i];
        EXPECT_EQ(lines[i + 1], QStringLiteral("--*--"));
    }
    // Asserted before indexing runLines: one run line for each of the five statements.
    ASSERT_EQ(runLines.size(), 5) << text.toStdString();
    EXPECT_TRUE(runLines[1].contains(QStringLiteral(" - OK, 1 Rows - ")));
    // The first insert reports 1 row; the last line, for the select, reports its 2 rows.
    EXPECT_TRUE(runLines[4].contains(QStringLiteral(" - OK, 2 Rows - ")));
    // Standard output repeats every run line as well.
    EXPECT_EQ(r.out.count(QStringLiteral("--Run #1 ")), 5) << "each line is also printed";
    // The commit statement in the script made the two rows stick; count reads them through a
    // connection of its own.
    EXPECT_EQ(count(QStringLiteral("t")), 2) << "committed by the script";
}

// What is printed is the run lines written back, byte for byte but for their LF line ends,
// whatever the statements' names and errors hold (line breaks, letters outside ASCII).
TEST_F(KelvoraSqlTest, PrintedRunLinesAreTheLinesWrittenBack) {
    // Quoted table names hold CR, CR CR LF and bytes outside ASCII next to a CR, so the error
    // texts for these missing tables carry them; --ignore-errors lets all four statements run.
    const QString file = script("create table t(a)\r\n--*--\r\ninsert into \"no\rsuch\r\r\nx\" values(1)\r\n--*--\r\n"
                                "insert into \"\xc3\xa9\r\" values(1)\r\n--*--\r\ninsert into t values(1)\r\n--*--\r\n");
    const ProgramRun r = execute({QStringLiteral("script"), file, QStringLiteral("--server"), server(), QStringLiteral("--ignore-errors")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    QString written;
    // The file is split at CR LF and each run line joined again with LF, the form standard output
    // must have byte for byte.
    for (const QString& line : QString::fromUtf8(ReadBytes(file)).split(QStringLiteral("\r\n")))
        if (line.startsWith(QLatin1String("--Run #"))) written += line + QLatin1Char('\n');
    // Four statements give four run lines, whatever the names held.
    EXPECT_EQ(written.count(QStringLiteral("--Run #")), 4);
    EXPECT_EQ(r.out, written);
}

// local.db3 is opened while the script starts: one that cannot be opened is still told (once,
// at the end), and the script runs and succeeds all the same.
TEST_F(KelvoraSqlTest, AHistoryThatCannotBeOpenedIsToldAndTheScriptRuns) {
    // A folder named local.db3 in the data folder stands where the history database would be, so
    // it cannot be opened.
    ASSERT_TRUE(QDir(dataDir()).mkdir(QStringLiteral("local.db3")));
    const QString file = script("create table t(a integer)\r\n--*--\r\ninsert into t values(1)\r\n--*--\r\ncommit\r\n--*--\r\n");
    const ProgramRun r = execute({QStringLiteral("script"), file, QStringLiteral("--server"), server()});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The message comes exactly once, and the status is still 0 with the row committed.
    EXPECT_EQ(r.err.count(QStringLiteral("kelvora-sql: the run history is not kept: ")), 1) << r.err.toStdString();
    EXPECT_EQ(count(QStringLiteral("t")), 1);
}

// The server text as the Connect window keeps it (commas for semicolons) reaches the same file.
TEST_F(KelvoraSqlTest, ServerTextInTheConnectWindowForm) {
    const QString file = script("create table u(a integer)\r\n--*--\r\ninsert into u values(7)\r\n--*--\r\ncommit\r\n--*--\r\n");
    // SqliteServerText gives work.db3 in that form; the program must reach the same file, which
    // count then reads.
    const QString text = SqliteServerText(dataPath(QStringLiteral("work.db3")));
    const ProgramRun r = execute({QStringLiteral("script"), file, QStringLiteral("--server"), text});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(count(QStringLiteral("u")), 1);
}

// The ODBC driver manager is loaded when a connection needs it: a program whose libodbc.so.2 is
// something else still runs SQLite scripts, and an ODBC server text is refused with the reason.
TEST_F(KelvoraSqlTest, WithoutAUsableDriverManagerSqliteRunsAndOdbcSaysWhy) {
    QString stranger;
    // The loop keeps the last listed path that exists; any libz.so.1 serves, being a real shared
    // library that is not a driver manager.
    for (const char* candidate : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1", "/lib64/libz.so.1",
                                  "/usr/lib64/libz.so.1", "/usr/lib/libz.so.1"})
        if (QFileInfo::exists(QString::fromLatin1(candidate))) stranger = QString::fromLatin1(candidate);
    if (stranger.isEmpty()) GTEST_SKIP() << "no libz.so.1 to stand in for libodbc.so.2";
    const QString libs = dataPath(QStringLiteral("libs"));
    ASSERT_TRUE(QDir().mkpath(libs));
    // Copied as libodbc.so.2 into the folder that LD_LIBRARY_PATH names, so the dynamic loader
    // finds this library under that name.
    ASSERT_TRUE(QFile::copy(stranger, libs + QStringLiteral("/libodbc.so.2")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), libs);
    env.insert(QStringLiteral("KELVORA_DATA"), dataDir());

    const QString file = script("create table u(a integer)\r\n--*--\r\ninsert into u values(7)\r\n--*--\r\ncommit\r\n--*--\r\n");
    // The SQLite script runs and commits in this environment: SQLite connections do not need the
    // driver manager.
    ProgramRun r = execute({QStringLiteral("script"), file, QStringLiteral("--server"), server()}, {}, env);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(count(QStringLiteral("u")), 1);

    // An ODBC server text fails with status 1, and the message names the function the library
    // lacks.
    r = execute({QStringLiteral("objects"), QStringLiteral("--server"), QStringLiteral("DSN=KelvoraNoSuchSource")}, {}, env);
    EXPECT_EQ(r.status, 1) << "a connection that failed";
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot connect to DSN=KelvoraNoSuchSource: The ODBC driver manager "
                                              "(libodbc.so.2) lacks SQLAllocHandle")))
        << r.err.toStdString();
}

TEST_F(KelvoraSqlTest, FailingStatementStopsTheScriptUnlessErrorsAreIgnored) {
    // LF line ends this time; the second statement names a missing table.
    const QByteArray text = "create table t(a)\n--*--\ninsert into nosuch values(1)\n--*--\ninsert into t values(1)\n"
                            "--*--\ncommit\n";
    QString file = script(text);
    ProgramRun r = execute({QStringLiteral("script"), file, QStringLiteral("--server"), server()});
    // Without --ignore-errors the run stops at the failure with status 1: the file gets run lines
    // only for the create and the failed insert, and the error text is written back into it.
    EXPECT_EQ(r.status, 1);
    QString after = QString::fromUtf8(ReadBytes(file));
    EXPECT_TRUE(after.contains(QStringLiteral("no such table: nosuch")));
    EXPECT_EQ(after.count(QStringLiteral("--Run #")), 2);
    EXPECT_FALSE(after.contains(QLatin1Char('\r'))) << "a file with LF line ends keeps them";
    // Even the create table that ran first is gone once the run stops on an error, so count cannot
    // read t.
    EXPECT_EQ(count(QStringLiteral("t")), -1) << "nothing committed: rolled back at the end";

    // A fresh copy of the same text, without the earlier run lines.
    file = script(text);
    r = execute({QStringLiteral("script"), file, QStringLiteral("--server"), server(), QStringLiteral("--ignore-errors")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    after = QString::fromUtf8(ReadBytes(file));
    // With errors ignored all four statements run and get run lines; the later insert and commit
    // take effect, so t has one row.
    EXPECT_EQ(after.count(QStringLiteral("--Run #")), 4);
    EXPECT_EQ(count(QStringLiteral("t")), 1);
}

TEST_F(KelvoraSqlTest, ScriptVariablesComeFromBindArguments) {
    // :A and :a name the same variable, as do :b and :B, and &&tab is replaced by text to give the
    // table name; the & inside 'R&D' stays part of the string.
    const QByteArray text = "create table t(a integer, b text, c text)\n--*--\n"
                            "insert into t values(:A, :b, :c)\n--*--\ninsert into &&tab values(:a + 1, :B, 'R&D')\n--*--\ncommit\n";
    QString file = script(text);
    // a:number=41 gives 41 in the first row and :a + 1 gives 42 in the second; B's value, with its
    // quote and semicolon, goes in as data, so both rows hold it verbatim and table t survives; c
    // is null in the first row.
    ProgramRun r = execute({QStringLiteral("script"), file, QStringLiteral("--server"), server(), QStringLiteral("--bind"),
                            QStringLiteral("a:number=41"), QStringLiteral("--bind"), QStringLiteral("B=it's; drop table t"),
                            QStringLiteral("--bind-null"), QStringLiteral("c"), QStringLiteral("--bind"), QStringLiteral("TAB=t")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(value(QStringLiteral("select group_concat(a || '|' || b || '|' || coalesce(c, 'null'), ',') from t")),
              QVariant(QStringLiteral("41|it's; drop table t|null,42|it's; drop table t|R&D")));

    // A name not given: the script stops before the statement that needs it and says which.
    file = script(QByteArray(text).replace("create table t(a integer, b text, c text)", "select 1"));
    r = execute({QStringLiteral("script"), file, QStringLiteral("--server"), server(), QStringLiteral("--bind"), QStringLiteral("a=1")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no value for :b, :c, &tab (give --bind NAME=VALUE)"))) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(ReadBytes(file)).count(QStringLiteral("--Run #")), 1);

    // Bad --bind arguments are usage errors and run nothing.
    for (const QString& bad : {QStringLiteral("a"), QStringLiteral("a:blob=1"), QStringLiteral("a:number=x1"), QStringLiteral("=1")}) {
        r = execute({QStringLiteral("script"), script(text), QStringLiteral("--server"), server(), QStringLiteral("--bind"), bad});
        EXPECT_EQ(r.status, 2) << bad.toStdString();
    }
}

TEST_F(KelvoraSqlTest, ScriptArgumentsAreChecked) {
    const QString file = script("select 1\n");
    // No --server and, as execute removes it, no KELVORA_SERVER: status 2; a script file that does
    // not exist is status 2 as well.
    EXPECT_EQ(execute({QStringLiteral("script"), file}).status, 2);
    EXPECT_EQ(execute({QStringLiteral("script"), dataPath(QStringLiteral("none.sql")), QStringLiteral("--server"), server()}).status, 2);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so the variable is unset even if the test's own environment defines it.
    env.remove(QStringLiteral("KELVORA_NO_SUCH_PASSWORD"));
    const ProgramRun r = execute({QStringLiteral("script"), file, QStringLiteral("--server"), server(), QStringLiteral("--password-env"),
                       QStringLiteral("KELVORA_NO_SUCH_PASSWORD")},
                      {}, env);
    // An unset password variable is refused with status 2 naming the variable, and the script file
    // keeps its bytes, so nothing ran.
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("KELVORA_NO_SUCH_PASSWORD")));
    EXPECT_EQ(ReadBytes(file), QByteArray("select 1\n")) << "the file is untouched";
    EXPECT_EQ(execute({QStringLiteral("script"), file, QStringLiteral("--server"), QStringLiteral("nonsense")}).status, 1)
        << "a server that cannot be reached is a failed connection";
}

// A database file or any other non-text file named by mistake is refused before anything
// runs, and left byte for byte as it was.
TEST_F(KelvoraSqlTest, FilesThatAreNotTextAreRefusedUntouched) {
    // A real SQLite database, made by a script run.
    const QString setup = script("create table t(a text)\n--*--\ninsert into t values('kept')\n--*--\ncommit\n--*--\n");
    // The script run creates mydata.db3 holding one row, a real database file to offer as a script
    // by mistake.
    ASSERT_EQ(execute({QStringLiteral("script"), setup, QStringLiteral("--server"),
                       QStringLiteral("SQLITE:") + dataPath(QStringLiteral("mydata.db3"))})
                  .status,
              0);
    const QString database = dataPath(QStringLiteral("mydata.db3"));
    const QString random = dataPath(QStringLiteral("random.bin"));
    // A fixed seed gives the same 200 KiB of random bytes on every run.
    std::mt19937 generate(7u);
    QByteArray noise(200 * 1024, '\0');
    for (char& b : noise) b = static_cast<char>(generate() & 0xFF);
    WriteBytes(random, noise);

    // Each file is refused with status 2 and a message naming it, before any statement runs, and
    // must keep every byte.
    for (const QString& file : {database, random}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray before = ReadBytes(file);
        ASSERT_FALSE(before.isEmpty());
        const ProgramRun r = execute({QStringLiteral("script"), file, QStringLiteral("--server"), server()});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(file + QStringLiteral(" is not a text file"))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << "nothing ran";
        EXPECT_EQ(ReadBytes(file), before);
    }
    // The database still opens and holds its row after being offered as a script.
    EXPECT_EQ(value(QStringLiteral("select a from t"), QStringLiteral("mydata.db3")).toString(), QStringLiteral("kept"));
}

// The file the run lines go back into keeps its encoding and line ends: without the run lines
// it is the same bytes as before.
TEST_F(KelvoraSqlTest, ScriptFilesComeBackInTheirOwnEncodingAndLineEnds) {
    const struct {
        const char* what;
        QByteArray bytes;
        // runLines is the number of run lines the case must get, one for each statement the file
        // holds.
        int runLines;
    } cases[] = {
        {"Windows-1252, CR LF",
         "create table ventas(a text)\r\n--*--\r\ninsert into ventas values('Facturaci\xF3n a\xF1o')\r\n--*--\r\ncommit\r\n--*--\r\n", 3},
        {"UTF-8, LF", "create table clientes(a text)\n--*--\ninsert into clientes values('Facturaci\xC3\xB3n a\xC3\xB1o')\n--*--\ncommit\n--*--\n", 3},
        {"UTF-8 with BOM, CR LF", "\xEF\xBB\xBF" "create table notas(a text)\r\n--*--\r\n", 1},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = script(c.bytes);
        const ProgramRun r = execute({QStringLiteral("script"), file, QStringLiteral("--server"), server()});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        const QByteArray after = ReadBytes(file);
        QByteArray withoutRunLines;
        int runLines = 0;
        // The line end is taken from the input: a file with any CR LF expects CR LF run lines.
        const QByteArray lineEnd = c.bytes.contains("\r\n") ? "\r\n" : "\n";
        // Split at LF, each run line is counted and must end in CR exactly when the file uses CR
        // LF; every other piece is joined back with LF.
        for (const QByteArray& line : after.split('\n')) {
            if (line.startsWith("--Run #1 @")) {
                ++runLines;
                EXPECT_EQ(line.endsWith('\r'), lineEnd == "\r\n");
                continue;
            }
            withoutRunLines += line + '\n';
        }
        // The join adds one LF too many: "a\n" splits into "a" and "", is rebuilt as "a\n\n", and
        // the chop gives "a\n" again; the empty case gives "" back.
        withoutRunLines.chop(1);
        EXPECT_EQ(runLines, c.runLines);
        // Apart from its run lines, the file is byte for byte what it was, BOM and encoding
        // included.
        EXPECT_EQ(withoutRunLines, c.bytes);
    }
    const QString written = QStringLiteral("Facturación año");
    // value reads work.db3, where each case's table was created; both tables hold the same text,
    // so each file was decoded in its own encoding before its insert ran.
    EXPECT_EQ(value(QStringLiteral("select a from ventas")).toString(), written) << "read as Windows-1252";
    EXPECT_EQ(value(QStringLiteral("select a from clientes")).toString(), written);
}

TEST_F(KelvoraSqlTest, ExpandPrintsWhatWouldBeSent) {
    struct Case {
        const char* input;
        int status;
        const char* out;  // standard output, or a piece of standard error when status is 1
    };
    // expand reads standard input and prints what it would send: the * abbreviation becomes a
    // select without the trailing semicolon, and a begin ... end block loses its comment line and
    // gains a semicolon after end. A field name it cannot place in a table and blank input both
    // give status 1 with a message.
    const Case cases[] = {
        {"* EMP;\n", 0, "select * from EMP\n"},
        // Indentation is lost to the abbreviation tokens.
        {"-- note\nbegin\n  null;\nend\n", 0, "begin\nnull;\nend;\n"},
        {"w RELA_ABCDEFG01=5", 1, "No puedo determinar la tabla 'FROM' en base a al campo llamado: RELA_ABCDEFG01=5"},
        {"  \n\n", 1, "Nothing to run."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const ProgramRun r = execute({QStringLiteral("expand")}, QByteArray(c.input));
        EXPECT_EQ(r.status, c.status);
        if (c.status == 0)
            EXPECT_EQ(r.out, QString::fromUtf8(c.out));
        else
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.out))) << r.err.toStdString();
    }
}

TEST_F(KelvoraSqlTest, SpecFromBodyPrintsTheSpecification) {
    // The body holds a package variable and two subprograms; the expected spec keeps only the
    // subprogram headings, each ended in a semicolon, keeps the owner in the package name, and
    // closes with END; after two empty lines.
    const QByteArray body = "PACKAGE BODY HR.EMP_PKG IS\ng_count number := 0;\nPROCEDURE hire(p_id number) is\nbegin\n  null;\n"
                            "end;\nFUNCTION total(p number)\nRETURN number IS\nbegin\n  return 1;\nend;\nEND EMP_PKG;\n";
    const QString spec = QStringLiteral("PACKAGE HR.EMP_PKG IS\nPROCEDURE hire(p_id number);\nFUNCTION total(p number)\n"
                                        "RETURN number;\n\n\nEND;\n");
    QByteArray crlf = body;
    crlf.replace("\n", "\r\n");
    // The CR LF copy of the body must give the same output, with LF line ends.
    for (const QByteArray& input : {body, crlf}) {
        SCOPED_TRACE(input.contains('\r') ? "CR LF" : "LF");
        const ProgramRun r = execute({QStringLiteral("spec-from-body")}, input);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, spec);
    }
    // spec-from-body takes no argument: status 2.
    EXPECT_EQ(execute({QStringLiteral("spec-from-body"), QStringLiteral("extra")}).status, 2);
}

TEST_F(KelvoraSqlTest, FormatPrintsTheStatementInTheHouseLayout) {
    // The layout puts each clause word on its own line and indents items with a tab; later select
    // items start with a comma and later conditions with and, the first item takes a space where
    // the others have their comma, and a space is left after each item before its line break.
    const struct {
        QByteArray input;
        const char* out;
    } cases[] = {
        {"select a, b from t where x = 1 and y = 2\n", "select\n\t a\n\t,b \nfrom\n\tt \nwhere\n\tx = 1 \n\tand y = 2\n"},
        // A comment keeps its line whichever line ends come in.
        {"-- a\xC3\xB1o, mes\nselect a from t", "-- a\xC3\xB1o, mes\n\nselect\n\ta \nfrom\n\tt\n"},
        {"-- a\xC3\xB1o, mes\r\nselect a from t", "-- a\xC3\xB1o, mes\n\nselect\n\ta \nfrom\n\tt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const ProgramRun r = execute({QStringLiteral("format")}, c.input);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QString::fromUtf8(c.out));
    }
    // --tabs is not an option of format: status 2.
    EXPECT_EQ(execute({QStringLiteral("format"), QStringLiteral("--tabs")}).status, 2);
}

// One line per run of one colour: start, length, colour, in characters of the CR LF text.
TEST_F(KelvoraSqlTest, ColourPrintsTheColourRuns) {
    // Worked through the first case in its CR LF form: "select " is 0 7, x with its CR LF is 7 3,
    // from is 10 4, " t" with its CR LF is 14 4, the comment is 18 6 and its CR LF 24 2. Lengths
    // count characters, so the comment's seven bytes count as six; LF input gives the same runs
    // because offsets are taken in the CR LF text. With --abbreviations the first six characters
    // of create form a run of their own.
    const struct {
        QStringList args;
        QByteArray input;
        const char* out;
    } cases[] = {
        {{}, "select x\nfrom t\n-- a\xC3\xB1o\n", "0 7 2\n7 3 3\n10 4 2\n14 4 3\n18 6 1\n24 2 3\n"},
        {{}, "select x\r\nfrom t\r\n-- a\xC3\xB1o\r\n", "0 7 2\n7 3 3\n10 4 2\n14 4 3\n18 6 1\n24 2 3\n"},
        {{}, "create table t", "0 7 3\n7 6 0\n13 1 3\n"},
        {{QStringLiteral("--abbreviations")}, "create table t", "0 6 2\n6 1 3\n7 6 0\n13 1 3\n"},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const ProgramRun r = execute(QStringList{QStringLiteral("colour")} + c.args, c.input);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QString::fromUtf8(c.out));
    }
    // --dark is not an option of colour: status 2.
    EXPECT_EQ(execute({QStringLiteral("colour"), QStringLiteral("--dark")}).status, 2);
}

TEST_F(KelvoraSqlTest, DdlPrintsTheCreateScriptOfATable) {
    {
        auto c = db::CreateSqliteConnection();
        // Built directly through a SQLite connection, so the declared text is exactly what the ddl
        // command must print back.
        ASSERT_TRUE(c->open(SqliteConnectionString(dataPath(QStringLiteral("work.db3"))), QString(), QString()));
        ASSERT_TRUE(c->execute(QStringLiteral(
            "create table VEN_CLIE_01 (ID_VENCLIE01 integer primary key, NOMBRE varchar(80) not null, "
            "RELA_GENPAIS01 integer)")));
        c->close();
    }
    const ProgramRun r = execute({QStringLiteral("ddl"), QStringLiteral("--server"), server(), QStringLiteral("VEN_CLIE_01")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The table as declared: no key or reference made up from the column names.
    EXPECT_EQ(r.out, "CREATE TABLE VEN_CLIE_01 (ID_VENCLIE01 integer primary key, NOMBRE varchar(80) not null, "
                     "RELA_GENPAIS01 integer);\n");
    // Nothing goes to standard error on success.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    const ProgramRun missing = execute({QStringLiteral("ddl"), QStringLiteral("--server"), server(), QStringLiteral("NONE")});
    // An unknown table is status 1 with nothing on standard output.
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_TRUE(missing.err.contains(QStringLiteral("No table named NONE"))) << missing.err.toStdString();
    EXPECT_EQ(execute({QStringLiteral("ddl"), QStringLiteral("VEN_CLIE_01")}).status, 2) << "--server is needed";
}

TEST_F(KelvoraSqlTest, ObjectsListsTypeOwnerNameAndStatusOneLineEach) {
    {
        auto c = db::CreateSqliteConnection();
        ASSERT_TRUE(c->open(SqliteConnectionString(dataPath(QStringLiteral("work.db3"))), QString(), QString()));
        // A table name holds a space and a column bears a keyword's name, both quoted; an index
        // and a view add two more object types.
        for (const char* statement : {"create table \"order items\" (id integer primary key, \"group\" text)",
                                      "create table orders (id integer primary key)",
                                      "create index orders_ix on orders (id)",
                                      "create view recent as select id from orders"})
            ASSERT_TRUE(c->execute(QString::fromUtf8(statement))) << statement;
        c->close();
    }
    struct Case {
        QStringList args;
        const char* out;
    };
    // Each line is type, owner, name and status, tab-separated, with an empty owner here, sorted
    // by type and then name. ORDER* matches order items, orders and orders_ix despite the case;
    // --type takes view in lower case; a type and pattern that match nothing give no output and
    // still status 0.
    const Case cases[] = {
        {{}, "INDEX\t\torders_ix\tVALID\nTABLE\t\torder items\tVALID\nTABLE\t\torders\tVALID\nVIEW\t\trecent\tVALID\n"},
        {{QStringLiteral("ORDER*")}, "INDEX\t\torders_ix\tVALID\nTABLE\t\torder items\tVALID\nTABLE\t\torders\tVALID\n"},
        {{QStringLiteral("--type"), QStringLiteral("view")}, "VIEW\t\trecent\tVALID\n"},
        {{QStringLiteral("--type"), QStringLiteral("TABLE"), QStringLiteral("nothing%")}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProgramRun r = execute(QStringList{QStringLiteral("objects"), QStringLiteral("--server"), server()} + c.args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QString::fromUtf8(c.out));
    }
    // Without --server, and without KELVORA_SERVER, which execute removes: status 2.
    EXPECT_EQ(execute({QStringLiteral("objects"), QStringLiteral("x%")}).status, 2) << "--server is needed";
}

}  // namespace

namespace {
TEST_F(KelvoraSqlTest, ScriptsAndQueriesAreKeptInTheHistoryItSearches) {
    // The script leaves three statements about pedidos, a failed insert into nowhere and a commit;
    // --ignore-errors lets it reach the commit.
    const QString file = script(
        "create table pedidos(a integer)\r\n--*--\r\ninsert into pedidos values(1)\r\n--*--\r\n"
        "insert into nowhere values(2)\r\n--*--\r\ncommit\r\n--*--\r\n");
    ASSERT_EQ(execute({QStringLiteral("script"), file, QStringLiteral("--server"), server(), QStringLiteral("--ignore-errors")}).status, 0);
    // A query run is recorded as well, with its row count.
    const ProgramRun q = execute({QStringLiteral("query"), QStringLiteral("-"), QStringLiteral("--server"), server()},
                                 "select a from pedidos\n");
    ASSERT_EQ(q.status, 0) << q.err.toStdString();
    // Asked not to, a run leaves no trace.
    ASSERT_EQ(execute({QStringLiteral("query"), QStringLiteral("-"), QStringLiteral("--server"), server(),
                       QStringLiteral("--no-history")},
                      "select a * 2 from pedidos\n")
                  .status,
              0);

    // Prepends history to the given arguments and runs the program with them.
    const auto history = [&](QStringList args) {
        args.prepend(QStringLiteral("history"));
        return execute(args);
    };
    // Newest first, one line each: time, server, duration and rows or the error, the statement.
    ProgramRun r = history({QStringLiteral("pedid")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    const QStringList newest = lines[0].split(QLatin1Char('\t'));
    ASSERT_EQ(newest.size(), 4) << lines[0].toStdString();
    // The time field parses as yyyy-MM-dd HH:mm:ss, and the third field ends with the row count,
    // here the query's 1 row.
    EXPECT_TRUE(QDateTime::fromString(newest[0], QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) << lines[0].toStdString();
    EXPECT_EQ(newest[1], server());
    EXPECT_TRUE(newest[2].endsWith(QStringLiteral(" ms, 1 rows"))) << newest[2].toStdString();
    EXPECT_EQ(newest[3], QStringLiteral("select a from pedidos"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\tinsert into pedidos values(1)"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("\tcreate table pedidos(a integer)"))) << lines[2].toStdString();

    // --errors keeps only the one failed statement, shown with error: and its message naming
    // nowhere.
    r = history({QStringLiteral("--errors")});
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("error: ")) && r.out.contains(QStringLiteral("nowhere"))) << r.out.toStdString();
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 1);

    // Status 1 means no entry matched: another server, a start date after today, or a word no
    // statement holds; today's commit does match. An unreadable date, a zero limit and an unknown
    // option are usage errors, each with a message.
    const struct {
        QStringList args;
        int status;
    } cases[] = {
        {{QStringLiteral("--server"), QStringLiteral("SQLITE:other.db3")}, 1},
        {{QStringLiteral("--since"), QDate::currentDate().addDays(1).toString(Qt::ISODate)}, 1},
        {{QStringLiteral("--since"), QDate::currentDate().toString(Qt::ISODate), QStringLiteral("commit")}, 0},
        {{QStringLiteral("delete")}, 1},
        {{QStringLiteral("--since"), QStringLiteral("yesterday")}, 2},
        {{QStringLiteral("--limit"), QStringLiteral("0")}, 2},
        {{QStringLiteral("--what")}, 2},
    };
    for (const auto& c : cases) {
        r = history(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(QLatin1Char(' ')).toStdString() << "\n" << r.err.toStdString();
        if (c.status == 2) {
            EXPECT_FALSE(r.err.isEmpty());
        }
    }
}
}  // namespace

namespace {
TEST_F(KelvoraSqlTest, CompleteChecksItsArgumentsAndOffersWhatTheEditorWould) {
    {
        auto c = db::CreateSqliteConnection();
        ASSERT_TRUE(c->open(SqliteConnectionString(dataPath(QStringLiteral("work.db3"))), QString(), QString()));
        ASSERT_TRUE(c->execute(QStringLiteral("create table clientes (id integer primary key, nombre text)")));
        c->close();
    }
    // The text is 25 characters long; offset 9 falls right after "c.", so the completions are the
    // columns of the table the alias c names.
    const QByteArray text = "select c. from clientes c";
    const QString complete = QStringLiteral("complete");
    const QString at = QStringLiteral("--at");
    const QString serverArg = QStringLiteral("--server");
    // Each refused call exits 2 with nothing on standard output: a missing --server or --at, --at
    // without a value, a negative or non-numeric offset, one past the text's 25 characters, and an
    // unknown option.
    const struct {
        QStringList args;
        const char* error;  // part of what standard error says
    } refused[] = {
        {{at, QStringLiteral("9")}, "complete needs --server and --at"},
        {{serverArg, server()}, "complete needs --server and --at"},
        {{serverArg, server(), at}, "--at needs an offset"},
        {{serverArg, server(), at, QStringLiteral("-1")}, "--at takes an offset"},
        {{serverArg, server(), at, QStringLiteral("nine")}, "--at takes an offset"},
        {{serverArg, server(), at, QStringLiteral("26")}, "past the end of the text (25 characters)"},
        {{serverArg, server(), at, QStringLiteral("9"), QStringLiteral("--verbose")}, "unknown option --verbose; see kelvora-sql complete --help"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProgramRun r = execute(QStringList{complete} + c.args, text);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.error))) << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
    }

    // The editor's logic over the database's dictionary: the alias's columns with their types,
    // then the tables after FROM.
    const ProgramRun ok = execute({complete, serverArg, server(), at, QStringLiteral("9")}, text);
    EXPECT_EQ(ok.status, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.err, QString());
    // Each line is kind, name and type, tab-separated.
    EXPECT_EQ(ok.out, QStringLiteral("column\tid\tINTEGER\ncolumn\tnombre\tTEXT\n"));
    // Offset 17 is the end of "select * from cli", so after FROM tables are offered, clientes
    // first.
    const ProgramRun tables = execute({complete, serverArg, server(), at, QStringLiteral("17")}, "select * from cli");
    EXPECT_EQ(tables.status, 0) << tables.err.toStdString();
    EXPECT_TRUE(tables.out.startsWith(QStringLiteral("table\tclientes"))) << tables.out.toStdString();

    // A file that is no database is refused before anything is read or printed.
    WriteBytes(dataPath(QStringLiteral("notes.db3")), QByteArray(4096, 'x'));
    // 4096 bytes of x make a file that is no SQLite database; the run fails without printing
    // anything on standard output.
    const ProgramRun unreadable =
        execute({complete, serverArg, QStringLiteral("SQLITE:") + dataPath(QStringLiteral("notes.db3")), at, QStringLiteral("0")}, text);
    EXPECT_NE(unreadable.status, 0);
    EXPECT_FALSE(unreadable.err.isEmpty());
    EXPECT_EQ(unreadable.out, QString());
}
}  // namespace

namespace {
// The ten commands; the "no command given" message below lists the same ones.
const QStringList kCommands{QStringLiteral("script"), QStringLiteral("query"), QStringLiteral("expand"),
                            QStringLiteral("spec-from-body"), QStringLiteral("format"), QStringLiteral("colour"),
                            QStringLiteral("ddl"), QStringLiteral("objects"), QStringLiteral("complete"),
                            QStringLiteral("history")};

// Every command's --help is its usage on standard output, with the exit statuses; the commands
// that connect also tell where the server and the password come from.
TEST_F(KelvoraSqlTest, EveryCommandAnswersHelpAndVersion) {
    // The commands that open a connection, whose help must also tell of KELVORA_SERVER and
    // --password-env.
    const QStringList connecting{QStringLiteral("script"), QStringLiteral("query"), QStringLiteral("ddl"),
                                 QStringLiteral("objects"), QStringLiteral("complete")};
    for (const QString& command : kCommands) {
        SCOPED_TRACE(command.toStdString());
        // --help anywhere among the arguments, before anything is read or connected.
        for (const QStringList& args : {QStringList{command, QStringLiteral("--help")},
                                        QStringList{command, QStringLiteral("--server"), QStringLiteral("nonsense"), QStringLiteral("-h")}}) {
            // Both forms exit 0 with nothing on standard error, -h even after a server that cannot
            // be reached, so help is handled before any connection is tried.
            const ProgramRun r = execute(args);
            EXPECT_EQ(r.status, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, QString());
            EXPECT_TRUE(r.out.startsWith(QStringLiteral("usage:\n  kelvora-sql ") + command + QLatin1Char(' '))) << r.out.toStdString();
            EXPECT_TRUE(r.out.contains(QStringLiteral("2  usage or input refused"))) << r.out.toStdString();
            // The two texts appear together exactly for the connecting commands and never for the
            // others.
            EXPECT_EQ(r.out.contains(QStringLiteral("KELVORA_SERVER")) && r.out.contains(QStringLiteral("--password-env VAR reads")),
                      connecting.contains(command));
        }
        // help COMMAND prints the same text as COMMAND --help.
        EXPECT_EQ(execute({QStringLiteral("help"), command}).out, execute({command, QStringLiteral("--help")}).out);
        const ProgramRun version = execute({command, QStringLiteral("--version")});
        EXPECT_EQ(version.status, 0);
        // The expected version comes from KELVORA_VERSION as fixed when the test is compiled, so
        // program and test must share that setting.
        EXPECT_EQ(version.out, QStringLiteral("kelvora-sql " KELVORA_VERSION "\n"));
    }
    // The top-level help names every command in its usage lines.
    const ProgramRun help = execute({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    for (const QString& command : kCommands)
        EXPECT_TRUE(help.out.contains(QStringLiteral("  kelvora-sql ") + command + QLatin1Char(' '))) << command.toStdString();
    EXPECT_EQ(execute({QStringLiteral("--version")}).out, QStringLiteral("kelvora-sql " KELVORA_VERSION "\n"));
}

// Wrong arguments are named on standard error with a pointer at the help and give 2 with
// nothing on standard output; a server that cannot be reached gives 1.
TEST_F(KelvoraSqlTest, WrongArgumentsAndFailedConnectionsHaveTheirOwnExitStatus) {
    // A file whose bytes are checked at the end: none of the runs may write a run line into it.
    const QString file = script("select 1\n");
    const QString noServer = QStringLiteral("DSN=kelvora_no_such_source");
    // Status 2 covers arguments: no command, unknown options and commands, stray arguments, a
    // missing --server or --at, and an option without its value, each message pointing at the
    // right help; status 1 comes from a DSN that cannot be connected to.
    const struct {
        QStringList args;
        int status;
        const char* err;  // part of standard error
    } cases[] = {
        {{}, 2, "kelvora-sql: no command given (script, query, expand, spec-from-body, format, colour, ddl, objects, complete, history); see kelvora-sql --help"},
        {{QStringLiteral("--frob")}, 2, "kelvora-sql: unknown option --frob; see kelvora-sql --help"},
        {{QStringLiteral("frob")}, 2, "kelvora-sql: unknown command frob; see kelvora-sql --help"},
        {{QStringLiteral("help"), QStringLiteral("frob")}, 2, "unknown command frob; see kelvora-sql --help"},
        {{QStringLiteral("script"), file, QStringLiteral("--server"), server(), QStringLiteral("--frob")}, 2,
         "kelvora-sql: unknown option --frob; see kelvora-sql script --help"},
        {{QStringLiteral("query"), QStringLiteral("--frob"), QStringLiteral("-")}, 2, "unknown option --frob; see kelvora-sql query --help"},
        {{QStringLiteral("ddl"), QStringLiteral("--server"), server(), QStringLiteral("-x"), QStringLiteral("T")}, 2,
         "unknown option -x; see kelvora-sql ddl --help"},
        {{QStringLiteral("objects"), QStringLiteral("--server"), server(), QStringLiteral("a"), QStringLiteral("b")}, 2,
         "unexpected argument b; see kelvora-sql objects --help"},
        {{QStringLiteral("history"), QStringLiteral("--frob")}, 2, "unknown option --frob; see kelvora-sql history --help"},
        {{QStringLiteral("history"), QStringLiteral("--limit")}, 2, "--limit needs a positive number; see kelvora-sql history --help"},
        {{QStringLiteral("colour"), QStringLiteral("--dark")}, 2, "unknown option --dark; see kelvora-sql colour --help"},
        {{QStringLiteral("format"), QStringLiteral("x")}, 2, "format takes no arguments; see kelvora-sql format --help"},
        // --server missing, and no KELVORA_SERVER.
        {{QStringLiteral("script"), file}, 2, "script needs FILE and --server; see kelvora-sql script --help"},
        {{QStringLiteral("query"), QStringLiteral("-")}, 2, "query needs FILE (or - for standard input) and --server"},
        {{QStringLiteral("ddl"), QStringLiteral("T")}, 2, "ddl needs TABLE and --server"},
        {{QStringLiteral("objects")}, 2, "objects needs --server"},
        {{QStringLiteral("complete"), QStringLiteral("--at"), QStringLiteral("0")}, 2, "complete needs --server and --at"},
        {{QStringLiteral("script"), file, QStringLiteral("--server")}, 2, "--server needs a value; see kelvora-sql script --help"},
        // The connection fails.
        {{QStringLiteral("script"), file, QStringLiteral("--server"), noServer}, 1, "cannot connect to DSN=kelvora_no_such_source"},
        {{QStringLiteral("query"), QStringLiteral("--server"), noServer, QStringLiteral("-")}, 1, "kelvora_no_such_source"},
        {{QStringLiteral("ddl"), QStringLiteral("--server"), noServer, QStringLiteral("T")}, 1, "cannot connect to"},
        {{QStringLiteral("objects"), QStringLiteral("--server"), noServer}, 1, "cannot connect to"},
        {{QStringLiteral("complete"), QStringLiteral("--server"), noServer, QStringLiteral("--at"), QStringLiteral("0")}, 1,
         "cannot connect to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // Every run gets select 1 on standard input, so the query cases would have SQL to run if
        // they got that far.
        const ProgramRun r = execute(c.args, "select 1");
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
    }
    EXPECT_EQ(ReadBytes(file), QByteArray("select 1\n")) << "no run line: nothing ran";
}

// KELVORA_SERVER stands in for --server; --server still wins.
TEST_F(KelvoraSqlTest, TheServerComesFromTheEnvironmentWhenNotGiven) {
    // The script creates t in work.db3 with the one value 5, for the queries below.
    ASSERT_EQ(execute({QStringLiteral("script"), script("create table t(a)\n--*--\ninsert into t values(5)\n--*--\ncommit\n"),
                       QStringLiteral("--server"), server()})
                  .status,
              0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELVORA_SERVER"), server());
    // With KELVORA_SERVER set and no --server, query and objects both reach work.db3.
    ProgramRun r = execute({QStringLiteral("query"), QStringLiteral("-")}, "select a from t", env);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("a\n5\n"));
    r = execute({QStringLiteral("objects"), QStringLiteral("--type"), QStringLiteral("TABLE")}, {}, env);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("TABLE\t"))) << r.out.toStdString();

    env.insert(QStringLiteral("KELVORA_SERVER"), QStringLiteral("DSN=kelvora_no_such_source"));
    // KELVORA_SERVER now names a DSN that cannot be reached, and the given --server still wins:
    // the query succeeds.
    r = execute({QStringLiteral("query"), QStringLiteral("--server"), server(), QStringLiteral("-")}, "select a from t", env);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("a\n5\n"));
}

// Runs the program on a terminal of its own (a pseudo-terminal): answers each prompt that
// shows with the next line of typed, and gives everything the terminal showed.
struct TerminalRun {
    // status is -1 when the terminal could not be made or the child did not exit normally; screen
    // holds every byte the terminal showed, prompts and echo included.
    int status = -1;
    QByteArray screen;
};
// Arguments become local 8-bit strings kept alive in bytes, with argv pointing into them and
// ending in a null, all built before the fork, so the child only changes folder, drops
// KELVORA_SERVER and executes.
TerminalRun RunOnTerminal(const QStringList& args, const QString& folder, const QByteArray& prompt, const QByteArray& typed) {
    TerminalRun run;
    std::vector<QByteArray> bytes;
    for (const QString& a : QStringList{Program()} + args) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray dir = folder.toLocal8Bit();
    int master = -1;
    // forkpty starts the child with a new pseudo-terminal as its controlling terminal and standard
    // streams, and gives the parent the master side in master.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return run;
    if (pid == 0) {
        // A child that cannot change folder or execute ends with 127, which the parent then
        // reports as the status.
        if (::chdir(dir.constData()) != 0) ::_exit(127);
        ::unsetenv("KELVORA_SERVER");
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The typed answer is sent once, after the first read that leaves the prompt on the screen;
    // any later prompt gets nothing.
    bool answered = false;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // Each wait lasts up to 30 seconds; a program that shows nothing for that long ends the
        // loop and is killed below.
        if (::poll(&p, 1, 30000) <= 0) break;  // the program waits for more than a prompt: fails below
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // the terminal closed: the program ended
        run.screen.append(buffer, n);
        if (!answered && run.screen.contains(prompt)) {
            answered = true;
            // A short write ends the loop as well.
            if (::write(master, typed.constData(), size_t(typed.size())) != typed.size()) break;
        }
    }
    int status = 0;
    // A child that has not exited by then is killed and reaped, so its status is a signal and the
    // run's status -1.
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(master);
    // Only a normal exit gives its exit code.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A --user without --password-env is asked for the password on the terminal, which does not
// show what is typed; the run goes on with it.
TEST_F(KelvoraSqlTest, AUserWithoutAPasswordVariableIsAskedOnTheTerminal) {
    ASSERT_EQ(execute({QStringLiteral("script"), script("create table t(a)\n--*--\ninsert into t values(8)\n--*--\ncommit\n"),
                       QStringLiteral("--server"), server()})
                  .status,
              0);
    const QString query = dataPath(QStringLiteral("q.sql"));
    WriteBytes(query, "select a from t");
    // q.sql holds the query; --user demo without --password-env makes the program ask on its
    // terminal.
    const TerminalRun typed = RunOnTerminal({QStringLiteral("query"), QStringLiteral("--server"), server(), QStringLiteral("--user"),
                                             QStringLiteral("demo"), query},
                                            dataDir(), "Password for demo: ", "Sw0rdfish-typed\n");
    EXPECT_EQ(typed.status, 0) << typed.screen.constData();
    EXPECT_TRUE(typed.screen.contains("Password for demo: ")) << typed.screen.constData();
    EXPECT_FALSE(typed.screen.contains("Sw0rdfish")) << "the password is not echoed: " << typed.screen.constData();
    // The terminal turns each LF of the output into CR LF, hence the expected a, 8 lines ending in
    // CR LF.
    EXPECT_TRUE(typed.screen.contains("a\r\n8\r\n")) << typed.screen.constData();

    // Input ended at the prompt (Ctrl+D): nothing runs.
    const TerminalRun ended = RunOnTerminal({QStringLiteral("query"), QStringLiteral("--server"), server(), QStringLiteral("--user"),
                                             QStringLiteral("demo"), query},
                                            dataDir(), "Password for demo: ", "\x04");
    // End of input at the prompt is refused with status 2 and its message, and the query's result
    // never appears.
    EXPECT_EQ(ended.status, 2) << ended.screen.constData();
    EXPECT_TRUE(ended.screen.contains("no password was typed for demo")) << ended.screen.constData();
    EXPECT_FALSE(ended.screen.contains("a\r\n8")) << ended.screen.constData();
}
}  // namespace
