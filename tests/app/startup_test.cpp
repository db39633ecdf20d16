/*
 * Drives the application's start-up and end through the real Application object and, when the
 * built binary is present, through the program run as a child process. Pure helpers are checked
 * first: command-line parsing, path joining, unattended dialog answers and folder creation. The
 * StartupTest fixture points the data-folder environment variable at a new folder for each start.
 * It resets the shared App() context after every test, because start-up fills that global and
 * later tests read it. Each test checks what start-up leaves behind: files in the data folder,
 * fields of the global context, which window is shown first, and what is stored when the program
 * ends.
 */
#include "app/application.h"
#include "app/stderr_dialogs.h"
#include "connect/connect_form.h"
#include "connect/server_registry.h"
#include "sqlwindow/sql_options.h"
#include "sqlwindow/sql_options_form.h"
#include "tasks/options.h"
#include "db/app_container.h"
#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "foundation/paths.h"
#include "foundation/startup.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/options_form.h"
#include "tasks/select_task_form.h"
#include "tasks/task_store.h"
#include "tasks/window_kinds.h"
#include "tests/test_support.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Each row pairs a raw command line with the task number and name it must yield. The first word
// always fills the number slot and the rest becomes the name, so "fix 15" gives 0 and "15". A
// leading run of digits counts even when letters follow, so "15x later" gives 15 and "later". A
// first word that is not a positive number that fits, such as "-4" or the twelve-digit one, gives
// 0. Quotes are dropped and runs of spaces collapse to single separators.
TEST(CommandLine, NumberThenName) {
    struct Case {
        const char* text;
        int number;
        const char* name;
    } cases[] = {
        {"15 fix invoices", 15, "fix invoices"},
        {"15", 15, ""},
        {"  15   fix  ", 15, "fix"},
        {"15 \"fix\" \"invoices\"", 15, "fix invoices"},
        {"15x later", 15, "later"},        // the leading number counts, as the old runtime read it
        {"fix 15", 0, "15"},
        {"", 0, ""},
        {"0 zero", 0, "zero"},
        {"-4 minus", 0, "minus"},
        {"999999999999 huge", 0, "huge"},  // not a task id: no task instead of an overflowed one
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(QString::fromUtf8(c.text));
        EXPECT_EQ(line.taskNumber, c.number) << c.text;
        EXPECT_EQ(line.name, QString::fromUtf8(c.name)) << c.text;
    }
}

// Unattended runs answer each box with its default button: a question whose default is No is
// never agreed to.
TEST(UnattendedDialogs, AnswerWithTheDefaultButton) {
    // The dialogs are reached through the Dialogs base reference, the same way the program calls
    // them.
    StderrDialogs stderrDialogs;
    Dialogs& dialogs = stderrDialogs;
    EXPECT_EQ(dialogs.message("Kill session", "Kill it?", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No),
              MsgAnswer::No);
    // A box with a single Ok button can only answer Ok.
    EXPECT_EQ(dialogs.message("Execute", "OK", MsgIcon::Information, MsgButtons::Ok), MsgAnswer::Ok);
    // Ok/Cancel with no default passed answers Cancel, so an unattended commit question is
    // declined.
    EXPECT_EQ(dialogs.message("Commit", "OK to Commit?", MsgIcon::Question, MsgButtons::OkCancel), MsgAnswer::Cancel);
}

// An empty base returns the name, and an empty name returns the base. A relative name, even one
// with a leading backslash, is appended after one slash with its backslashes turned into slashes;
// a drive-lettered base is converted the same way. A name that is absolute or starts with a drive
// letter is returned exactly as given, and ".." is kept without being collapsed.
TEST(Paths, PathJoinRules) {
    struct Case {
        const char* base;
        const char* name;
        const char* joined;
    } cases[] = {
        {"", "a.txt", "a.txt"},
        {"/data", "", "/data"},
        {"/data", "a.txt", "/data/a.txt"},
        {"/data/", "a.txt", "/data/a.txt"},
        {"/data", "\\a.txt", "/data/a.txt"},                  // old relative form
        {"/data", "/etc/x", "/etc/x"},                        // absolute stays
        {"/data", "C:\\old\\x.txt", "C:\\old\\x.txt"},        // drive letter stays
        {"/data/Tasks/00000001", "..\\Global SQLWindow-1.txt", "/data/Tasks/00000001/../Global SQLWindow-1.txt"},
        {"C:\\base\\", "sub\\f.txt", "C:/base/sub/f.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathJoin(QString::fromUtf8(c.base), QString::fromUtf8(c.name)), QString::fromUtf8(c.joined))
            << c.base << " + " << c.name;
}

class StartupTest : public DataFolderTest {
protected:
    // A data folder that does not exist yet, inside the test's temporary folder.
    QString freshData() const { return dataDir() + QStringLiteral("/docs/Kelvora"); }

    void SetUp() override {
        DataFolderTest::SetUp();
    }
    void TearDown() override {
        // App() is process-wide state that start() fills. Replacing it with a default AppContext
        // keeps one test's folders, windows and flags out of the next test.
        App() = AppContext{};
        DataFolderTest::TearDown();
    }

    int startIn(const QString& folder, Application& app, const QStringList& arguments = {}) {
        // The data folder is chosen through the KELVORA_DATA environment variable, so it must be
        // set before start(). "/usr/bin" is passed as the program's own folder. A nonzero return
        // means start-up stopped after an error box, as the failure tests below show.
        qputenv("KELVORA_DATA", folder.toUtf8());
        return app.start(QStringLiteral("/usr/bin"), arguments);
    }
    QString taskName(const QString& folder, int id) const {
        // Reads a task's stored name from Tasks/<folder name>/_contents.ini under the given data
        // folder. This is the same file the tests write by hand to create a task that already
        // exists.
        return IniRead(QStringLiteral("Task"), QStringLiteral("Name"),
                       folder + QStringLiteral("/Tasks/") + TaskFolderName(id) + QStringLiteral("/_contents.ini"));
    }
};

TEST_F(StartupTest, EnsureFoldersMakesPrivateFoldersButNotTheFile) {
    const QString target = dataDir() + QStringLiteral("/a/b/c/1.txt");
    QString error;
    // EnsureFolders creates every missing folder above the target, each with mode 0700, but does
    // not create the target file itself.
    ASSERT_TRUE(EnsureFolders(target, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(dataDir() + QStringLiteral("/a/b/c")).isDir());
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(FileMode(dataDir() + QStringLiteral("/a/b")), 0700);
    // A file standing where a folder must go is an error, not a silent success.
    WriteBytes(dataDir() + QStringLiteral("/plain"), "x");
    // A plain file standing where a folder is needed makes it return false and fill the error
    // text.
    EXPECT_FALSE(EnsureFolders(dataDir() + QStringLiteral("/plain/sub/1.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(StartupTest, FirstStartPreparesTheDataFolder) {
    Application app;
    // A failed start reports through a box, so the assert message prints the text of the last
    // dialog shown.
    ASSERT_EQ(startIn(freshData(), app), 0) << (dialogs.shown.empty() ? "" : dialogs.shown.back().text.toStdString());
    const QString data = freshData();
    EXPECT_EQ(App().dataFolder, data);
    EXPECT_EQ(App().optionsFile, data + QStringLiteral("/Options.ini"));
    EXPECT_EQ(App().connectionLabel, QStringLiteral("(not connected)"));
    EXPECT_EQ(App().joinAliasA, QStringLiteral("A"));
    EXPECT_EQ(App().joinAliasB, QStringLiteral("B"));
    EXPECT_FALSE(App().userName.isEmpty());
    ASSERT_NE(App().container, nullptr);
    EXPECT_EQ(App().container->text(), QStringLiteral("Kelvora"));
    EXPECT_EQ(FileMode(data), 0700);
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/Options.ini")));  // only on first write

    // Each model file must have content, use CRLF line ends and contain at least one tab.
    for (const char* model : {"Model.Package.txt", "Model.View.txt", "Model.Trigger.txt"}) {
        const QByteArray text = ReadBytes(data + QLatin1Char('/') + QLatin1String(model));
        EXPECT_FALSE(text.isEmpty()) << model;
        EXPECT_TRUE(text.contains("\r\n")) << model;
        // A bare LF shows up as more '\n' characters than "\r\n" pairs, so the check fails only
        // when a newline exists and the two counts differ.
        EXPECT_FALSE(text.contains("\n") && text.count('\n') != text.count("\r\n")) << model << ": bare LF";
        EXPECT_TRUE(text.contains('\t')) << model;
    }
    EXPECT_TRUE(ReadBytes(data + QStringLiteral("/Model.Package.txt")).startsWith("PACKAGE BODY "));
    EXPECT_TRUE(ReadBytes(data + QStringLiteral("/Model.View.txt")).startsWith("VIEW "));
    EXPECT_TRUE(ReadBytes(data + QStringLiteral("/Model.Trigger.txt")).startsWith("TRIGGER "));

    // The application is finished before the sqlite3 command-line tool reads local.db3. The tool
    // must be found on PATH, or waitForFinished fails the assert.
    app.finish();
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {data + QStringLiteral("/local.db3"), QStringLiteral(".schema activity")});
    ASSERT_TRUE(shell.waitForFinished());
    // SQLite keeps the column list as given and rewrites the words before it.
    const QString schema = QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    // The stored schema and the source SQL may differ in the words before "activity(". Both are
    // therefore compared from that point on, and the ';' that .schema prints at the end is added
    // to the wanted text.
    const QString wanted = QString::fromLatin1(kActivityTableSql);
    EXPECT_EQ(schema.mid(schema.indexOf(QStringLiteral("activity("))),
              wanted.mid(wanted.indexOf(QStringLiteral("activity("))) + QLatin1Char(';'));
}

TEST_F(StartupTest, WithoutATaskTheSelectorIsShownMaximized) {
    // The test runs two rounds: one with no arguments, and one whose first word is not a number,
    // which parses to task 0. Each round uses its own folder, suffixed 0 or 2 by the argument
    // count. openedFromCommandLine is cleared by hand because App() is reset only between tests.
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("fix"), QStringLiteral("15")}}) {
        const QString data = freshData() + QString::number(arguments.size());
        App().openedFromCommandLine = false;
        Application app;
        ASSERT_EQ(startIn(data, app, arguments), 0);
        ASSERT_NE(app.selector(), nullptr);
        EXPECT_EQ(app.firstWindow(), app.selector());
        EXPECT_TRUE(app.selector()->isVisible());
        EXPECT_TRUE(app.selector()->isMaximized());
        EXPECT_EQ(app.selector()->windowTitle(), QStringLiteral("Kelvora v.") + QStringLiteral(KELVORA_VERSION));
        // app.options() returns a window, but start-up alone must not show it.
        ASSERT_NE(app.options(), nullptr);
        EXPECT_FALSE(app.options()->isVisible());
        EXPECT_FALSE(App().openedFromCommandLine);
        // Without a task number, no task folder is created.
        EXPECT_TRUE(QDir(data + QStringLiteral("/Tasks")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }
}

TEST_F(StartupTest, TaskOnTheCommandLineOpensWithoutTheSelector) {
    // Each case gives the arguments, the task id, an optional name of a task that already exists,
    // the name expected afterwards, and whether an all-objects window opens. A new task is named
    // "RD " followed by the number and the words with their quote marks removed. A task that
    // already exists keeps its stored name and opens without an all-objects window.
    const struct {
        QStringList arguments;
        int id;
        const char* existingName;  // a task that exists already
        const char* name;
        bool allObjects;
    } cases[] = {
        {{QStringLiteral("15"), QStringLiteral("fix"), QStringLiteral("invoices")}, 15, nullptr, "RD 15 fix invoices", true},
        {{QStringLiteral("16"), QStringLiteral("\"fix\""), QStringLiteral("it\"")}, 16, nullptr, "RD 16 fix it", true},
        {{QStringLiteral("17")}, 17, "Mine", "Mine", false},
    };
    int round = 0;
    for (const auto& c : cases) {
        const QString data = freshData() + QString::number(++round);
        if (c.existingName) {
            // For the existing-task case, the folder and its _contents.ini are written before
            // start-up so the program finds the task already there.
            QDir().mkpath(data + QStringLiteral("/Tasks/") + TaskFolderName(c.id));
            WriteBytes(data + QStringLiteral("/Tasks/") + TaskFolderName(c.id) + QStringLiteral("/_contents.ini"),
                       QByteArray("[Task]\r\nName=") + c.existingName + "\r\n");
        }
        App().openedFromCommandLine = false;
        Application app;
        ASSERT_EQ(startIn(data, app, c.arguments), 0) << c.name;
        EXPECT_TRUE(QFileInfo(data + QStringLiteral("/Tasks/") + TaskFolderName(c.id)).isDir()) << c.name;
        EXPECT_EQ(taskName(data, c.id), QString::fromUtf8(c.name));
        EXPECT_TRUE(App().openedFromCommandLine);
        EXPECT_EQ(CurrentTaskId(), c.id);
        ASSERT_NE(app.mainWindow(), nullptr);
        EXPECT_EQ(app.firstWindow(), app.mainWindow());
        EXPECT_TRUE(app.mainWindow()->isVisible());
        EXPECT_FALSE(app.selector()->isVisible()) << c.name;
        // A new task opens with its all-objects window, in the task's frame.
        CommandWindow* allObjects = WindowAnsweringId(QStringLiteral("AllObj-0.txt"));
        EXPECT_EQ(allObjects != nullptr, c.allObjects) << c.name;
        if (allObjects) {
            EXPECT_EQ(qobject_cast<QWidget*>(allObjects->commandObject())->window(), app.mainWindow()) << c.name;
        }
        // A new task is listed at once.
        EXPECT_EQ(app.selector()->CurrentTaskRowId(), c.id) << c.name;
    }
}

// Start-up builds the selector only. The options run on their stored values; the SQL options
// and the Connect window come with the first task's frame, the options window when it is first
// asked for, each with what was saved.
TEST_F(StartupTest, WindowsAreBuiltOnFirstUseWithWhatWasSaved) {
    qputenv("KELVORA_NO_KEYCHAIN", "1");
    const QString data = freshData();
    QDir().mkpath(data);
    const QString ini = data + QStringLiteral("/Options.ini");
    // In this ini file "-1" means true and "0" means false. DBA is off and USER is on for the
    // dictionary prefix, the bookmark is "##", and the SQL and Connect sections each tick one box.
    // With "Use Windows Colors" on, darkBackground reads false.
    IniWrite(QStringLiteral("Options"), QStringLiteral("Use Windows Colors"), QStringLiteral("-1"), ini);
    IniWrite(QStringLiteral("Options"), QStringLiteral("DBA_xxxx"), QStringLiteral("0"), ini);
    IniWrite(QStringLiteral("Options"), QStringLiteral("USER_xxxx"), QStringLiteral("-1"), ini);
    IniWrite(QStringLiteral("Options"), QStringLiteral("BookMark"), QStringLiteral("##"), ini);
    IniWrite(QStringLiteral("SQL Options"), QStringLiteral("Skip Commit Confirmation"), QStringLiteral("-1"), ini);
    IniWrite(QStringLiteral("Connect Options"), QStringLiteral("Auto Reconnect"), QStringLiteral("-1"), ini);
    // The cached ini content is dropped after these writes, before start-up reads the file.
    IniForgetCache();
    // A stored task, 10000001, lets a task frame be opened without a command-line argument.
    QDir().mkpath(data + QStringLiteral("/Tasks/") + TaskFolderName(10000001));
    WriteBytes(data + QStringLiteral("/Tasks/") + TaskFolderName(10000001) + QStringLiteral("/_contents.ini"),
               "[Task]\r\nName=Uno\r\n");

    Application app;
    ASSERT_EQ(startIn(data, app), 0);
    EXPECT_TRUE(app.selector()->isVisible());
    // Right after start-up none of the three windows exists, yet the stored option values are
    // already in effect.
    EXPECT_EQ(OptionsWindow(), nullptr);
    EXPECT_EQ(SqlOptionsWindow(), nullptr);
    EXPECT_EQ(ConnectWindow(), nullptr);
    EXPECT_FALSE(CurrentOptions().darkBackground);
    EXPECT_EQ(DictionaryPrefix(), QStringLiteral("USER"));
    EXPECT_EQ(CurrentOptions().bookmark, QStringLiteral("##"));

    // Opening the task builds the SQL options and Connect windows with the saved boxes ticked and
    // their shared values set. The options window still does not exist at this point.
    ASSERT_TRUE(app.selector()->OpenTask(10000001, false));
    ASSERT_NE(SqlOptionsWindow(), nullptr);
    EXPECT_TRUE(SqlOptionsWindow()->SkipConfirmCommit->isChecked());
    EXPECT_TRUE(SqlOptions().skipConfirmCommit);
    ASSERT_NE(ConnectWindow(), nullptr);
    EXPECT_TRUE(ConnectWindow()->Auto->isChecked());
    EXPECT_TRUE(Registry().autoReconnect);
    EXPECT_EQ(OptionsWindow(), nullptr);

    // app.options() builds the options window on its first call, and that window is then what
    // OptionsWindow() returns. Index 2 of SysViewPrefix_opt is the box ticked for the stored USER
    // prefix.
    Options* options = app.options();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(OptionsWindow(), options);
    EXPECT_TRUE(options->WindowsColorsOpt->isChecked());
    EXPECT_TRUE(options->SysViewPrefix_opt[2]->isChecked());
    EXPECT_EQ(options->BookMark->text(), QStringLiteral("##"));
    EXPECT_EQ(DictionaryPrefix(), QStringLiteral("USER"));
    app.finish();
    // The variable is process-wide, so it is removed before the next test runs.
    qunsetenv("KELVORA_NO_KEYCHAIN");
}

TEST_F(StartupTest, UnloadingTheSelectorEndsTheProgram) {
    Application app;
    ASSERT_EQ(startIn(freshData(), app), 0);
    // The macro text set on the context is what the program's end writes to macros.txt, byte for
    // byte.
    App().macroText = QStringLiteral("ab=abc\r\n");
    // The options window, once used in the run, is stored at its end.
    app.options()->SysViewPrefix_opt[1]->setChecked(true);
    app.selector()->close();
    // Closing the selector alone ends the program, with no other call.
    EXPECT_TRUE(app.ended());
    EXPECT_EQ(ReadBytes(freshData() + QStringLiteral("/macros.txt")), QByteArray("ab=abc\r\n"));
    const QString options = freshData() + QStringLiteral("/Options.ini");
    // [Tareas] Pos is written at the end even though this test never set it.
    EXPECT_FALSE(IniRead(QStringLiteral("Tareas"), QStringLiteral("Pos"), options).isEmpty());
    // Ticking index 1 stores ALL_xxxx as -1 and DBA_xxxx as 0.
    EXPECT_EQ(IniRead(QStringLiteral("Options"), QStringLiteral("DBA_xxxx"), options), QStringLiteral("0"));
    EXPECT_EQ(IniRead(QStringLiteral("Options"), QStringLiteral("ALL_xxxx"), options), QStringLiteral("-1"));
    // The end of the program closes the local database and clears its handle.
    EXPECT_EQ(App().localDb, nullptr);
    app.endProgram();  // once only
    EXPECT_TRUE(app.ended());
}

// Macros that could not be read at start are not replaced by the empty text that left.
TEST_F(StartupTest, UnreadableMacrosSurviveTheEnd) {
    QDir().mkpath(freshData());
    const QString macros = freshData() + QStringLiteral("/macros.txt");
    {
        QFile big(macros);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(513) * 1024 * 1024));  // sparse, over the reader's limit
    }
    Application app;
    ASSERT_EQ(startIn(freshData(), app), 0);
    // The oversized file leaves the macro text empty at start.
    EXPECT_TRUE(App().macroText.isEmpty());
    app.endProgram();
    // Ending the program must not overwrite the file with that empty text, so its size is
    // unchanged.
    EXPECT_EQ(QFileInfo(macros).size(), qint64(513) * 1024 * 1024);
}

TEST_F(StartupTest, SecondStartKeepsEditedModelsAndReadsMacros) {
    {
        // The first application lives in its own scope, so it is destroyed before the second one
        // starts on the same folder.
        Application first;
        ASSERT_EQ(startIn(freshData(), first), 0);
    }
    WriteBytes(freshData() + QStringLiteral("/Model.View.txt"), "VIEW mine as select 1 from dual");
    WriteBytes(freshData() + QStringLiteral("/macros.txt"), "ab=abc\r\n");
    Application second;
    ASSERT_EQ(startIn(freshData(), second), 0);
    // The second start must keep a model file the user edited and load macros.txt into
    // App().macroText.
    EXPECT_EQ(ReadBytes(freshData() + QStringLiteral("/Model.View.txt")), QByteArray("VIEW mine as select 1 from dual"));
    EXPECT_EQ(App().macroText, QStringLiteral("ab=abc\r\n"));
}

TEST_F(StartupTest, UnusableLocalDatabaseShowsItsErrorAndEndsStartUp) {
    // A folder named local.db3 cannot be opened as a database.
    QDir().mkpath(freshData() + QStringLiteral("/local.db3/x"));
    Application app;
    // Start-up fails with a Critical box titled with the database file name, and no database
    // handle is kept.
    EXPECT_NE(startIn(freshData(), app), 0);
    const auto box = dialogs.last();
    EXPECT_EQ(box.title, QStringLiteral("local.db3"));
    EXPECT_EQ(box.icon, MsgIcon::Critical);
    EXPECT_FALSE(box.text.isEmpty());
    EXPECT_EQ(App().localDb, nullptr);
}

TEST_F(StartupTest, DataFolderThatCannotBeMadeEndsStartUpWithTheErrorBox) {
    WriteBytes(dataDir() + QStringLiteral("/blocker"), "file, not folder");
    Application app;
    // The plain file "blocker" stands where the data folder's parent should be, so the folder
    // cannot be made. The box is titled "Main" and its text names the path.
    EXPECT_NE(startIn(dataDir() + QStringLiteral("/blocker/Kelvora"), app), 0);
    const auto box = dialogs.last();
    EXPECT_EQ(box.icon, MsgIcon::Critical);
    EXPECT_EQ(box.title, QStringLiteral("Main"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("blocker"))) << box.text.toStdString();
}

// The real program, unattended: it starts with the SQLite ODBC driver unregistered (its own
// databases go through the SQLite library); a task on the command line is made and opened.
TEST_F(StartupTest, RealProgramUnattended) {
    const QString program = qEnvironmentVariable("KELVORA_TEST_PROGRAM_DIR") + QStringLiteral("/kelvora");
    // The test is skipped when the binary is not in the folder named by KELVORA_TEST_PROGRAM_DIR.
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "kelvora not built beside the tests";
    // This empty folder is used as ODBCSYSINI when withDriver is false, so the child process sees
    // no registered ODBC driver.
    QDir().mkpath(dataDir() + QStringLiteral("/odbc"));
    // run starts the program with the shared data folder, the offscreen platform and
    // KELVORA_EXIT_WHEN_SHOWN set. It waits up to 60 seconds and returns the exit code together
    // with stderr, which is used as the failure message.
    auto run = [&](bool withDriver, const QStringList& arguments = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVORA_DATA"), freshData());
        env.insert(QStringLiteral("KELVORA_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!withDriver) env.insert(QStringLiteral("ODBCSYSINI"), dataDir() + QStringLiteral("/odbc"));
        p.setProcessEnvironment(env);
        p.start(program, arguments);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()));
    };
    // The three runs share one data folder, so later runs find what earlier runs made.
    const auto [withoutDriver, withoutDriverErr] = run(false);
    EXPECT_EQ(withoutDriver, 0) << withoutDriverErr.toStdString();
    EXPECT_TRUE(QFileInfo::exists(freshData() + QStringLiteral("/local.db3")));
    // The demo database comes with the Connect window, which the selector alone never needs.
    EXPECT_FALSE(QFileInfo::exists(freshData() + QStringLiteral("/demo.db3")));
    const auto [ok, okErr] = run(true);
    EXPECT_EQ(ok, 0) << okErr.toStdString();
    // The third run passes a task on the command line, which creates task 15 under its "RD" name
    // and brings in the demo database.
    const auto [task, taskErr] = run(true, {QStringLiteral("15"), QStringLiteral("fix"), QStringLiteral("invoices")});
    EXPECT_EQ(task, 0) << taskErr.toStdString();
    EXPECT_EQ(taskName(freshData(), 15), QStringLiteral("RD 15 fix invoices"));
    EXPECT_TRUE(QFileInfo::exists(freshData() + QStringLiteral("/demo.db3")));
}

// --help and --version answer without a window system and leave no data folder behind.
TEST_F(StartupTest, HelpAndVersionNeedNoWindowSystem) {
    const QString program = qEnvironmentVariable("KELVORA_TEST_PROGRAM_DIR") + QStringLiteral("/kelvora");
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "kelvora not built beside the tests";
    const QString data = dataDir() + QStringLiteral("/never");
    for (const auto& [argument, out] : {std::pair{QStringLiteral("--version"), QStringLiteral("kelvora " KELVORA_VERSION "\n")},
                                        std::pair{QStringLiteral("--help"), QStringLiteral("usage: kelvora [TASK [NAME]]\n")},
                                        std::pair{QStringLiteral("-h"), QStringLiteral("usage: kelvora [TASK [NAME]]\n")}}) {
        SCOPED_TRACE(argument.toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With both display variables removed and the xcb platform forced, any attempt to open the
        // window system would fail. The option must still answer on stdout and exit with 0.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("KELVORA_DATA"), data);
        p.setProcessEnvironment(env);
        p.start(program, {argument});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).startsWith(out));
    }
    // None of the three options may create the data folder.
    EXPECT_FALSE(QFileInfo::exists(data));
}

}  // namespace
