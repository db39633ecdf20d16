// The real program killed while it saves a task on its way out, at every step of every file
// it writes and at a few moments in time: afterwards each file holds its old content or its
// new one, whole, and the next run opens the task without a complaint.
#include "db/recordset.h"
#include "db/rst_file.h"
#include "tests/test_support.h"
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

using Snapshot = QMap<QString, QByteArray>;

const QString kTask = QStringLiteral("Tasks/00000015");
const QString kResult = QStringLiteral("Open Window 1.rst.dat");

QString Program() { return qEnvironmentVariable("KELVORA_TEST_PROGRAM_DIR") + QStringLiteral("/kelvora"); }

// A stored password is scrambled with fresh salt each time it is saved; its line, when whole
// (line end included), compares as one fixed text.
QByteArray Masked(const QByteArray& bytes) {
    static const QRegularExpression scrambled(QStringLiteral("^([^=\\r\\n]*/[^=\\r\\n]*=)[0-9A-F]{32,}(\\r?\\n)"),
                                              QRegularExpression::MultilineOption);
    return QString::fromLatin1(bytes).replace(scrambled, QStringLiteral("\\1scrambled\\2")).toLatin1();
}

// Every file of a run's folders by its path under them; SQLite databases keep their own
// journal and are left out. Litter of interrupted saves goes to litter when given.
Snapshot Files(const QString& root, QStringList* litter = nullptr) {
    Snapshot files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        const QString relative = QDir(root).relativeFilePath(path);
        if (name.contains(QStringLiteral(".db3"))) continue;
        if (name.contains(QStringLiteral(".saving-"))) {
            if (litter) litter->append(relative);
            continue;
        }
        files.insert(relative, Masked(ReadBytes(path)));
    }
    return files;
}

void Restore(const QString& root, const Snapshot& files) {
    QDir(root).removeRecursively();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).path());
        WriteBytes(path, it.value());
    }
}

db::Recordset ThreeRows() {
    db::Recordset rs;
    for (const char* name : {"ID", "NAME"}) {
        db::Field f;
        f.name = QString::fromLatin1(name);
        f.type = f.name == QStringLiteral("ID") ? db::Type::Integer : db::Type::VarChar;
        f.definedSize = 40;
        EXPECT_TRUE(rs.appendField(f));
    }
    for (int row = 1; row <= 3; ++row) {
        rs.addNew();
        rs.setValue(0, row);
        rs.setValue(1, QStringLiteral("row %1").arg(row));
        rs.update();
    }
    rs.acceptChanges();
    return rs;
}

struct RunResult {
    bool killed = false;
    int exitCode = -1;
    QString err;
};

class KilledWhileSaving : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        if (!QFileInfo(Program()).isExecutable()) GTEST_SKIP() << "kelvora not built beside the tests";
        root_ = dataDir() + QStringLiteral("/run");
    }

    QString data() const { return root_ + QStringLiteral("/data"); }
    QString config() const { return root_ + QStringLiteral("/config"); }

    // The program on task 15. close: it leaves by closing its window, saving the task.
    RunResult run(bool close, int killAt = 0, int killAfterMs = 0, const QString& failSave = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVORA_DATA"), data());
        env.insert(QStringLiteral("KELVORA_CONFIG"), config());
        env.insert(QStringLiteral("KELVORA_NO_KEYCHAIN"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KELVORA_EXIT_WHEN_SHOWN"), close ? QStringLiteral("close") : QStringLiteral("1"));
        env.remove(QStringLiteral("KELVORA_TEST_KILL_AT"));
        env.remove(QStringLiteral("KELVORA_TEST_FAIL_SAVE"));
        if (killAt > 0) env.insert(QStringLiteral("KELVORA_TEST_KILL_AT"), QString::number(killAt));
        if (!failSave.isEmpty()) env.insert(QStringLiteral("KELVORA_TEST_FAIL_SAVE"), failSave);
        p.setProcessEnvironment(env);
        p.start(Program(), {QStringLiteral("15"), QStringLiteral("crash")});
        EXPECT_TRUE(p.waitForStarted(30000));
        if (killAfterMs == 0 || !p.waitForFinished(killAfterMs)) {
            if (killAfterMs > 0) p.kill();
            EXPECT_TRUE(p.waitForFinished(60000));
        }
        RunResult r;
        r.killed = p.exitStatus() == QProcess::CrashExit;
        r.exitCode = p.exitCode();
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    // A task with an SQL window holding a result, notes, and the user's settings: the state
    // every killed run starts from.
    Snapshot prepare() {
        const QString task = data() + QLatin1Char('/') + kTask;
        WriteBytes(task + QStringLiteral("/Queries-1.txt"), "select * from ven_clie_01\r\n--*--\r\nselect 1\r\n");
        WriteBytes(task + QStringLiteral("/Notes.txt"), "notes of the task\nwritten elsewhere\n");
        db::DbError error;
        EXPECT_TRUE(db::SaveRecordsetFile(ThreeRows(), task + QLatin1Char('/') + kResult, &error));
        QByteArray contents = ReadBytes(task + QStringLiteral("/_contents.ini"));
        contents += "[Open Window 1]\r\nTipo=DataForm\r\nCaption=Queries-1.txt\r\nFileName=Queries-1.txt\r\n"
                    "SelStart=7\r\nData=" + kResult.toUtf8() + "\r\n";
        WriteBytes(task + QStringLiteral("/_contents.ini"), contents);
        return Files(root_);
    }

    QString root_;
};

// The result file named under Data of the task's SQL window (its name follows the window's tab).
QString SavedResult(const QString& taskFolder) {
    for (const QByteArray& line : ReadBytes(taskFolder + QStringLiteral("/_contents.ini")).split('\n')) {
        if (line.startsWith("Data=")) return taskFolder + QLatin1Char('/') + QString::fromUtf8(line.mid(5).trimmed());
    }
    return {};
}

// The files that differ between two states, by name.
QStringList Changed(const Snapshot& a, const Snapshot& b) {
    QStringList names;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (!b.contains(it.key()) || b.value(it.key()) != it.value()) names << it.key();
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key())) names << it.key();
    return names;
}

TEST_F(KilledWhileSaving, EveryFileIsOldOrNewAndTheTaskOpensAgain) {
    constexpr int kStepsPerSave = 5;
    int killPoints = 0;
    int filesChecked = 0;
    // Kills the run at each step of each of its saves: a kill before a save's rename leaves
    // every file exactly as the previous save left it, one after it has changed that one file
    // alone. Then a few kills from outside, each file then being one of the versions seen.
    const auto killEverywhere = [&](const Snapshot& before, const Snapshot& after, bool withResult) {
        QMap<QString, QList<QByteArray>> versions;
        const auto addVersions = [&](const Snapshot& state) {
            for (auto it = state.cbegin(); it != state.cend(); ++it)
                if (!versions[it.key()].contains(it.value())) versions[it.key()].append(it.value());
        };
        addVersions(before);
        addVersions(after);
        // The next run opens the task as it is, says nothing, and saves it again.
        const auto startsAgain = [&](const QString& when) {
            const RunResult again = run(true);
            EXPECT_EQ(again.exitCode, 0) << when.toStdString() << "\n" << again.err.toStdString();
            EXPECT_FALSE(again.err.contains(QStringLiteral("could not"))) << when.toStdString() << "\n"
                                                                          << again.err.toStdString();
            if (withResult) {
                const QString result = SavedResult(data() + QLatin1Char('/') + kTask);
                db::DbError error;
                EXPECT_NE(db::LoadRecordsetFile(result, &error), nullptr)
                    << when.toStdString() << ": " << result.toStdString() << " " << error.description.toStdString();
            }
        };
        Snapshot saved = before;  // as the last complete save left the folders
        int points = 0;
        for (int n = 1; n < 1000; ++n) {
            Restore(root_, before);
            const RunResult r = run(true, n);
            const QString when = QStringLiteral("killed at step %1").arg(n);
            QStringList litter;
            const Snapshot now = Files(root_, &litter);
            filesChecked += int(now.size());
            if (!r.killed) {
                EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
                EXPECT_EQ(Changed(now, after), QStringList()) << "the run that got through";
                EXPECT_EQ(Changed(saved, after), QStringList()) << "the last save";
                break;
            }
            ++points;
            const QStringList changed = Changed(saved, now);
            if (n % kStepsPerSave != 0) {
                EXPECT_EQ(changed, QStringList()) << when.toStdString() << ": changed before the rename";
            } else {
                EXPECT_LE(changed.size(), 1) << when.toStdString() << ": " << changed.join(u' ').toStdString();
                saved = now;
                addVersions(now);
            }
            for (const QString& name : litter)
                EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QLatin1Char('.'))) << name.toStdString();
            startsAgain(when);
        }
        killPoints += points;
        for (const int ms : {30, 60, 90, 120, 160, 200}) {
            Restore(root_, before);
            run(true, 0, ms);
            const QString when = QStringLiteral("killed after %1 ms").arg(ms);
            const Snapshot now = Files(root_);
            filesChecked += int(now.size());
            for (auto it = now.cbegin(); it != now.cend(); ++it)
                EXPECT_TRUE(versions.value(it.key()).contains(it.value()))
                    << when.toStdString() << ": " << it.key().toStdString() << " is no version the saves wrote ("
                    << it.value().size() << " bytes)";
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                EXPECT_TRUE(now.contains(it.key())) << when.toStdString() << ": " << it.key().toStdString() << " is gone";
            startsAgain(when);
        }
        return points;
    };

    // The first run on empty folders creates the settings, the task and its notes.
    const RunResult first = run(true);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const Snapshot created = Files(root_);
    ASSERT_TRUE(created.contains(QStringLiteral("config/UserSettings.ini")));
    EXPECT_GE(killEverywhere({}, created, false), 5 * 4);

    // A task with an SQL window holding a result closed again.
    const Snapshot before = prepare();
    const RunResult reference = run(true);
    ASSERT_EQ(reference.exitCode, 0) << reference.err.toStdString();
    const Snapshot after = Files(root_);
    // What the close rewrites: without these the kills below would prove little.
    for (const QString& name : {QStringLiteral("/_contents.ini"), QStringLiteral("/Notes.txt")}) {
        const QString key = QStringLiteral("data/") + kTask + name;
        EXPECT_NE(before.value(key), after.value(key)) << key.toStdString() << " is not rewritten by the close";
    }
    const QString result = SavedResult(data() + QLatin1Char('/') + kTask);
    EXPECT_TRUE(after.contains(QDir(root_).relativeFilePath(result))) << result.toStdString();
    EXPECT_GE(killEverywhere(before, after, true), 5 * 4);

    std::printf("kill points: %d, files checked: %d\n", killPoints, filesChecked);
}

// The disk full, or the folder read-only, at each save of closing the task: the run tells
// which file and why, ends normally, the file keeps its old content, and the next run (space
// back) opens the task with its result and saves it.
TEST_F(KilledWhileSaving, AFailedSaveIsToldAndLosesNothing) {
    ASSERT_EQ(run(true).exitCode, 0);
    const Snapshot before = prepare();
    ASSERT_EQ(run(true).exitCode, 0);
    const Snapshot after = Files(root_);
    int saves = 0;
    for (int attempt = 1;; ++attempt) {
        const int n = (attempt + 1) / 2;
        const bool full = attempt % 2 == 1;
        const QString error = full ? QStringLiteral("ENOSPC") : QStringLiteral("EROFS");
        const QString reason = full ? QStringLiteral("No space left on device") : QStringLiteral("Read-only file system");
        Restore(root_, before);
        const RunResult r = run(true, 0, 0, QStringLiteral("%1:%2").arg(n).arg(error));
        const QString when = QStringLiteral("save %1 failing with %2").arg(n).arg(error);
        ASSERT_FALSE(r.killed) << when.toStdString();
        EXPECT_EQ(r.exitCode, 0) << when.toStdString();
        if (!r.err.contains(reason)) break;  // the close saves fewer files than n
        if (full) ++saves;
        // The box names the file; that file holds what it held before the run, or what a later
        // save of the same run wrote, whole.
        const Snapshot now = Files(root_);
        bool named = false;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QString path = root_ + QLatin1Char('/') + it.key();
            if (!r.err.contains(path + QStringLiteral(": ") + reason) && !r.err.contains(QStringLiteral("File: ") + path))
                continue;
            named = true;
            EXPECT_TRUE(now.value(it.key()) == it.value() || now.value(it.key()) == after.value(it.key()))
                << when.toStdString() << ": " << it.key().toStdString();
        }
        EXPECT_TRUE(named || r.err.contains(root_)) << when.toStdString() << "\n" << r.err.toStdString();
        for (const QString& name : QDir(data() + QLatin1Char('/') + kTask).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(name.contains(QStringLiteral(".saving-"))) << when.toStdString() << ": " << name.toStdString();

        const RunResult again = run(true);
        EXPECT_EQ(again.exitCode, 0) << when.toStdString() << "\n" << again.err.toStdString();
        EXPECT_FALSE(again.err.contains(QStringLiteral("could not"))) << when.toStdString() << "\n" << again.err.toStdString();
        db::DbError loadError;
        EXPECT_NE(db::LoadRecordsetFile(SavedResult(data() + QLatin1Char('/') + kTask), &loadError), nullptr)
            << when.toStdString() << ": " << loadError.description.toStdString();
        EXPECT_EQ(ReadBytes(data() + QLatin1Char('/') + kTask + QStringLiteral("/Queries-1.txt")),
                  before.value(QStringLiteral("data/") + kTask + QStringLiteral("/Queries-1.txt")));
    }
    EXPECT_GE(saves, 4);
    std::printf("saves failed one at a time: %d\n", saves);
}

// The command-line companion writes a task's SQL text back with a run line under each
// statement: killed at each step of that, the text is its old self or the whole new one.
TEST_F(KilledWhileSaving, TheSqlTextWrittenBackByAScriptRun) {
    const QString program = qEnvironmentVariable("KELVORA_TEST_PROGRAM_DIR") + QStringLiteral("/kelvora-sql");
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "kelvora-sql not built beside the tests";
    const QString task = data() + QLatin1Char('/') + kTask;
    QDir().mkpath(task);
    const QString file = task + QStringLiteral("/Queries-1.txt");
    const QByteArray old = "select 1 as a\r\n--*--\r\nselect 'two' as b\r\n--*--\r\n";
    const auto whole = [](const QByteArray& text) {
        return text.startsWith("select 1 as a\r\n") && text.count("--Run #1 ") == 2 && text.endsWith("--*--\r\n");
    };
    int points = 0;
    for (int n = 1; n < 100; ++n) {
        WriteBytes(file, old);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVORA_DATA"), data());
        env.insert(QStringLiteral("KELVORA_CONFIG"), config());
        env.insert(QStringLiteral("KELVORA_TEST_KILL_AT"), QString::number(n));
        p.setProcessEnvironment(env);
        p.start(program, {QStringLiteral("script"), file, QStringLiteral("--server"),
                          QStringLiteral("SQLITE:") + root_ + QStringLiteral("/work.db3")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QByteArray now = ReadBytes(file);
        if (p.exitStatus() != QProcess::CrashExit) {
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            EXPECT_TRUE(whole(now)) << now.toStdString();
            break;
        }
        ++points;
        EXPECT_TRUE(now == old || whole(now)) << "killed at step " << n << ":\n" << now.toStdString();
        EXPECT_EQ(QDir(task).entryList(QDir::Files), QStringList(QStringLiteral("Queries-1.txt"))) << n;
    }
    EXPECT_GE(points, 5);
    std::printf("script run kill points: %d\n", points);
}

// A real full disk where the machine allows a small file system of our own (a tmpfs mounted in
// a private mount namespace): the close fails on every file, tells why, and changes nothing;
// with space back the task opens whole.
TEST_F(KilledWhileSaving, ARealFullDiskChangesNothing) {
    const QString mount = dataDir() + QStringLiteral("/small");
    QDir().mkpath(mount);
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                           QStringLiteral("mount -t tmpfs -o size=4m tmpfs \"$0\""), mount});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no private tmpfs here; the injected failures above cover the same paths";

    ASSERT_EQ(run(true).exitCode, 0);
    const Snapshot before = prepare();
    const QString out = dataDir() + QStringLiteral("/out");
    QDir().mkpath(out);
    // Copy in, fill the disk, run, copy what is left out again (the mount dies with the namespace).
    const QString script = QStringLiteral(
        "set -e; mount -t tmpfs -o size=4m tmpfs \"$1\"; cp -a \"$2\"/. \"$1\"/; "
        "dd if=/dev/zero of=\"$1/filler\" bs=4k 2>/dev/null || true; set +e; "
        "KELVORA_DATA=\"$1/data\" KELVORA_CONFIG=\"$1/config\" \"$4\" 15 crash; rc=$?; "
        "rm -f \"$1/filler\"; cp -a \"$1\"/. \"$3\"/; exit $rc");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELVORA_NO_KEYCHAIN"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KELVORA_EXIT_WHEN_SHOWN"), QStringLiteral("close"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                        QStringLiteral("sh"), mount, root_, out, Program()});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("No space left on device"))) << err.toStdString();

    QStringList litter;
    const Snapshot now = Files(out, &litter);
    EXPECT_EQ(Changed(before, now), QStringList());
    EXPECT_EQ(litter, QStringList());

    // Space back: the same folders, now on the ordinary disk, open and save as ever.
    Restore(root_, now);
    const RunResult again = run(true);
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_FALSE(again.err.contains(QStringLiteral("could not"))) << again.err.toStdString();
    db::DbError error;
    EXPECT_NE(db::LoadRecordsetFile(SavedResult(data() + QLatin1Char('/') + kTask), &error), nullptr)
        << error.description.toStdString();
    std::printf("real full disk, run said:\n%s\n", qPrintable(err));
}

// The real program, shown on a display of its own, killed with SIGKILL a few seconds after a
// line was typed into its SQL window and never saved: the next run of the task offers the line
// back (an unattended run takes the offer's default, restore), and closing the task then writes
// it into the window's file. Without a display server and xdotool there is nothing to type with.
TEST_F(KilledWhileSaving, TextTypedBeforeAKillIsOfferedBackByTheNextRun) {
    for (const char* tool : {"xvfb-run", "Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    ASSERT_EQ(run(true).exitCode, 0);
    prepare();
    const QString task = data() + QLatin1Char('/') + kTask;
    QByteArray contents = ReadBytes(task + QStringLiteral("/_contents.ini"));
    contents.replace("[Open Window 1]", "[State]\r\nSelected Tab=2\r\n[Open Window 1]");
    WriteBytes(task + QStringLiteral("/_contents.ini"), contents);
    const QByteArray before = ReadBytes(task + QStringLiteral("/Queries-1.txt"));
    const QString typed = QStringLiteral("select 'typed before the kill' from dual");

    // Type once the window is up, wait for the text to be kept, then kill.
    const QString script = QStringLiteral(
        "KELVORA_DATA=\"$1\" KELVORA_CONFIG=\"$2\" KELVORA_NO_KEYCHAIN=1 \"$3\" 15 crash & pid=$!\n"
        "xdotool search --sync --name 'crash' >/dev/null\n"
        "sleep 2\n"
        "xdotool mousemove 400 300 click 1 key ctrl+End Return\n"
        "xdotool type --delay 20 \"$4\"\n"
        "for i in $(seq 1 150); do ls \"$5\"/*.txt >/dev/null 2>&1 && break; sleep 0.1; done\n"
        "sleep 0.5\n"
        "kill -9 $pid; wait $pid; ls \"$5\"\n");
    QProcess shown;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    shown.setProcessEnvironment(env);
    shown.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
                                            QStringLiteral("bash"), QStringLiteral("-c"), script, QStringLiteral("bash"), data(),
                                            config(), Program(), typed, task + QStringLiteral("/_recovery")});
    ASSERT_TRUE(shown.waitForFinished(120000));
    const QString said = QString::fromLocal8Bit(shown.readAllStandardOutput() + shown.readAllStandardError());
    ASSERT_EQ(ReadBytes(task + QStringLiteral("/Queries-1.txt")), before) << "nothing saved the line";
    QStringList kept = QDir(task + QStringLiteral("/_recovery")).entryList({QStringLiteral("*.txt")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << said.toStdString();

    const RunResult again = run(true);
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(QStringLiteral("[Recovered Text]"))) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(QStringLiteral("Queries-1"))) << again.err.toStdString();
    const QString saved = QString::fromUtf8(ReadBytes(task + QStringLiteral("/Queries-1.txt")));
    EXPECT_TRUE(saved.contains(typed)) << saved.toStdString();
    EXPECT_TRUE(saved.startsWith(QString::fromUtf8(before))) << saved.toStdString();
    EXPECT_FALSE(QFileInfo::exists(task + QStringLiteral("/_recovery"))) << "a normal close leaves nothing behind";
}

}  // namespace
