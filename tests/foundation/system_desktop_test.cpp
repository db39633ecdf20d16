#include "foundation/messages.h"
#include "foundation/system_desktop.h"
#include "foundation/window_commands.h"
#include "tests/test_support.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A folder put in front of PATH holding a stand-in compare program that writes each argument
// it receives on its own line of args.txt.
class SystemDesktopTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        PromptSet({});
        savedPath_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin_.path()) + ':' + savedPath_);
        argsFile = bin_.filePath("args.txt");
        program = writeProgram("fakediff", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                 argsFile.toUtf8() + ".part'\nmv '" + argsFile.toUtf8() + ".part' '" +
                                                 argsFile.toUtf8() + "'\n");
    }
    void TearDown() override {
        qputenv("PATH", savedPath_);
        DataFolderTest::TearDown();
    }
    QString writeProgram(const QString& name, const QByteArray& text, bool executable = true) {
        const QString path = bin_.filePath(name);
        WriteBytes(path, text);
        QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               : QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    // The stand-in's arguments once it has run (empty after five seconds without it).
    QStringList receivedArguments() const {
        const QDeadlineTimer deadline(5000);
        while (!QFileInfo::exists(argsFile) && !deadline.hasExpired()) QThread::msleep(20);
        QString text = QString::fromUtf8(ReadBytes(argsFile));
        if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    QString argsFile;
    QString program;

private:
    QTemporaryDir bin_;
    QByteArray savedPath_;
};

TEST_F(SystemDesktopTest, CompareProgramGetsBothFilesAsTwoArguments) {
    // Names with blanks, quotes and shell characters arrive unchanged: no shell is involved.
    const QString first = dataPath("Edit my server; rm -rf x");
    const QString second = dataPath("it's \"B\" $(x)");
    for (const QString& configured : {program, QStringLiteral("fakediff")}) {
        QFile::remove(argsFile);
        SystemDesktop desktop([&] { return configured; });
        desktop.compareFiles(first, second);
        EXPECT_EQ(receivedArguments(), (QStringList{first, second})) << configured.toStdString();
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(SystemDesktopTest, ProgramsThatCannotRunShowTheirShellErrorUnderEjecutandoShell) {
    const QString garbage = writeProgram("garbage", QByteArray("\x7f" "ELF not really", 14));
    const QString plain = writeProgram("plain", "#!/bin/sh\n", false);
    const struct {
        QString program;
        QString line;
    } cases[] = {
        {QString(), "2   File was not found."},
        {"no-such-compare-tool", "2   File was not found."},
        {dataPath("missing-tool"), "2   File was not found."},
        {"/no/such/folder/tool", "3   Path was not found."},
        {plain, "5   Attempt was made to dynamically link to a task, or there was a sharing or network-protection error."},
        {garbage, "11  Executable file was invalid. Either it was not a Windows application or there was an error in the .EXE image."},
    };
    for (const auto& c : cases) {
        dialogs.shown.clear();
        EXPECT_FALSE(CompareFiles(c.program, "/tmp/a b", "/tmp/c"));
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.program.toStdString();
        EXPECT_EQ(dialogs.last().title, "Ejecutando Shell");
        const QString code = c.line.left(c.line.indexOf(QLatin1Char(' ')));
        EXPECT_EQ(dialogs.last().text, "Error (" + code + ")\r\n" + c.line + "\r\nEjecutando \"" + c.program +
                                           "\" \"/tmp/a b\" \"/tmp/c\"")
            << c.program.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(argsFile));
}

TEST_F(SystemDesktopTest, ShellResultShowsOnlyTheLineOfItsCodeAndSetsTheAnswer) {
    for (const int code : {33, 42, -1}) {
        SetCommandAnswer(false);
        EXPECT_TRUE(ShellResult(code)) << code;
        EXPECT_TRUE(CommandAnswer());
    }
    EXPECT_TRUE(dialogs.shown.empty());

    SetCommandAnswer(true);
    EXPECT_FALSE(ShellResult(31));
    EXPECT_FALSE(CommandAnswer());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().title, "Shell Execute");
    EXPECT_EQ(dialogs.last().text, "Error (31)\r\n31  There is no association for the specified file type.");

    // A code with no line of its own shows the heading alone.
    EXPECT_FALSE(ShellResult(7));
    EXPECT_EQ(dialogs.last().text, "Error (7)");
}

TEST_F(SystemDesktopTest, ShellRunStartsTheFirstWordWithTheRestAsParameters) {
    EXPECT_TRUE(ShellRun("\"" + program + "\" one \"two words\"", dataDir()));
    EXPECT_EQ(receivedArguments(), (QStringList{"one", "two words"}));
    EXPECT_TRUE(CommandAnswer());

    EXPECT_FALSE(ShellRun("fakediff x", dataPath("no-folder")));
    EXPECT_EQ(dialogs.last().title, "Shell Execute");
    EXPECT_EQ(dialogs.last().text, "Error (3)\r\n3   Path was not found.");
    EXPECT_FALSE(ShellOpen("missing.txt", dataDir()));
    EXPECT_EQ(dialogs.last().text, "Error (2)\r\n2   File was not found.");
}

}  // namespace
