#pragma once
// The desktop's own programs: xdg-open for files, a command line split into its program and
// arguments, and the configured compare program. Programs are always started with an argument
// list, never through a shell, so file names cannot change what runs.
#include "foundation/features.h"
#include <QString>
#include <QStringList>
#include <functional>

class SystemDesktop : public Desktop {
public:
    // compareProgram gives the compare program's path (or a name looked up on PATH) when asked.
    explicit SystemDesktop(std::function<QString()> compareProgram = {});
    bool shellOpen(const QString& file, const QString& folder) override;
    bool shellRun(const QString& commandLine, const QString& folder) override;
    // RunCommand of the compare program with the two files.
    void compareFiles(const QString& left, const QString& right) override;

private:
    std::function<QString()> compareProgram_;
};

// The shell error codes and their lines; only the line of the actual code is shown.
inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellPathNotFound = 3;
inline constexpr int kShellAccessDenied = 5;
inline constexpr int kShellInvalidExecutable = 11;
inline constexpr int kShellNoAssociation = 31;
const QStringList& ShellErrorLines();

// Starts a program with its arguments, detached, in folder (empty: the current one). 0 when it
// started, else the shell error code that explains why it did not.
int StartProgram(const QString& program, const QStringList& arguments, const QString& folder);

// Starts the program; on failure shows the error with "Ejecutando " + the command line under
// "Ejecutando Shell". True when it started.
bool RunCommand(const QString& program, const QStringList& arguments);
// The compare program with the first and the second file.
bool CompareFiles(const QString& compareProgram, const QString& first, const QString& second);
// The file with its associated program, in folder; result through ShellResult.
bool ShellOpen(const QString& file, const QString& folder);
// The command line's first word is the program, the rest its parameters; in folder.
bool ShellRun(const QString& commandLine, const QString& folder);
// Codes above 32 or negative are success; others are shown under "Shell Execute". Sets
// CommandAnswer and returns it.
bool ShellResult(int code);
// A code returned by StartProgram as ShellResult reads it (0, started, becomes success).
int ShellCodeOf(int startResult);

// The program and arguments as one displayed line: each word in double quotes, one blank apart.
QString CommandLineText(const QString& program, const QStringList& arguments);

// The program of a command line and its parameters, split as shellRun splits them.
struct CommandLineParts {
    QString program;
    QStringList arguments;
};
CommandLineParts SplitCommandLine(const QString& commandLine);
