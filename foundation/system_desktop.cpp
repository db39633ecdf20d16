#include "foundation/system_desktop.h"
#include "foundation/messages.h"
#include "foundation/window_commands.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
constexpr int kShellStarted = 33;  // any code above 32 reads as success

QString locate(const QString& program) {
    if (program.contains(QLatin1Char('/'))) return program;
    const QString found = QStandardPaths::findExecutable(program);
    return found.isEmpty() ? program : found;
}

void addErrorLines(int code) {
    PromptErrorHeading(code);
    for (const QString& line : ShellErrorLines()) PromptAddIfCode(line);
}
}  // namespace

const QStringList& ShellErrorLines() {
    static const QStringList lines = {
        QStringLiteral("0   System was out of memory, executable file was corrupt, or relocations were invalid."),
        QStringLiteral("2   File was not found."),
        QStringLiteral("3   Path was not found."),
        QStringLiteral("5   Attempt was made to dynamically link to a task, or there was a sharing or network-protection error."),
        QStringLiteral("6   Library required separate data segments for each task."),
        QStringLiteral("8   There was insufficient memory to start the application."),
        QStringLiteral("10  Windows version was incorrect."),
        QStringLiteral("11  Executable file was invalid. Either it was not a Windows application or there was an error in the .EXE image."),
        QStringLiteral("12  Application was designed for a different operating system."),
        QStringLiteral("13  Application was designed for MS-DOS 4.0."),
        QStringLiteral("14  Type of executable file was unknown."),
        QStringLiteral("15  Attempt was made to load a real-mode application (developed for an earlier version of Windows)."),
        QStringLiteral("16  Attempt was made to load a second instance of an executable file containing multiple data segments that were not marked read-only."),
        QStringLiteral("19  Attempt was made to load a compressed executable file. The file must be decompressed before it can be loaded."),
        QStringLiteral("20  Dynamic-link library (DLL) file was invalid. One of the DLLs required to run this application was corrupt."),
        QStringLiteral("21  Application requires Microsoft Windows 32-bit extensions."),
        QStringLiteral("31  There is no association for the specified file type."),
    };
    return lines;
}

int StartProgram(const QString& program, const QStringList& arguments, const QString& folder) {
    if (program.trimmed().isEmpty()) return kShellFileNotFound;
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) return kShellPathNotFound;
    const QString path = locate(program);
    const QFileInfo info(path);
    if (path.contains(QLatin1Char('/'))) {
        if (!info.dir().exists()) return kShellPathNotFound;
        if (!info.exists()) return kShellFileNotFound;
        if (info.isDir() || !info.isExecutable()) return kShellAccessDenied;
    } else {
        return kShellFileNotFound;  // a bare name not found on PATH
    }
    if (!QProcess::startDetached(path, arguments, folder)) return kShellInvalidExecutable;
    return 0;
}

int ShellCodeOf(int startResult) { return startResult == 0 ? kShellStarted : startResult; }

QString CommandLineText(const QString& program, const QStringList& arguments) {
    QStringList words;
    for (const QString& word : QStringList{program} + arguments) words << QLatin1Char('"') + word + QLatin1Char('"');
    return words.join(QLatin1Char(' '));
}

bool RunCommand(const QString& program, const QStringList& arguments) {
    const int code = StartProgram(program, arguments, QString());
    if (code == 0) return true;
    addErrorLines(code);
    PromptAddLine(QStringLiteral("Ejecutando ") + CommandLineText(program, arguments));
    PromptShow(QStringLiteral("Ejecutando Shell"));
    return false;
}

bool CompareFiles(const QString& compareProgram, const QString& first, const QString& second) {
    return RunCommand(compareProgram, {first, second});
}

bool ShellResult(int code) {
    if (code > 32 || code < 0) {
        SetCommandAnswer(true);
        return true;
    }
    addErrorLines(code);
    PromptShow(QStringLiteral("Shell Execute"));
    SetCommandAnswer(false);
    return false;
}

bool ShellOpen(const QString& file, const QString& folder) {
    const bool address = file.contains(QStringLiteral("://"));
    if (!address && !QFileInfo::exists(QDir(folder).filePath(file))) return ShellResult(kShellFileNotFound);
    return ShellResult(ShellCodeOf(StartProgram(QStringLiteral("xdg-open"), {file}, folder)));
}

bool ShellRun(const QString& commandLine, const QString& folder) {
    const CommandLineParts parts = SplitCommandLine(commandLine);
    return ShellResult(ShellCodeOf(StartProgram(parts.program, parts.arguments, folder)));
}

SystemDesktop::SystemDesktop(std::function<QString()> compareProgram) : compareProgram_(std::move(compareProgram)) {}

bool SystemDesktop::shellOpen(const QString& file, const QString& folder) { return ShellOpen(file, folder); }

bool SystemDesktop::shellRun(const QString& commandLine, const QString& folder) { return ShellRun(commandLine, folder); }

void SystemDesktop::compareFiles(const QString& left, const QString& right) {
    CompareFiles(compareProgram_ ? compareProgram_() : QString(), left, right);
}

CommandLineParts SplitCommandLine(const QString& commandLine) {
    const QString text = commandLine.trimmed();
    CommandLineParts parts;
    QString rest;
    if (text.startsWith(QLatin1Char('"'))) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), 1);
        parts.program = close < 0 ? text.mid(1) : text.mid(1, close - 1);
        rest = close < 0 ? QString() : text.mid(close + 1);
    } else {
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        parts.program = blank < 0 ? text : text.left(blank);
        rest = blank < 0 ? QString() : text.mid(blank + 1);
    }
    parts.arguments = QProcess::splitCommand(rest.trimmed());
    return parts;
}
