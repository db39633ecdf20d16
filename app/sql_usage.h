#pragma once
// kelvora-sql's help: the program's, each command's, and the one-line form of a usage error
// that points at it. Exit statuses: 0 success, 1 the statement, query or connection failed,
// 2 usage or input refused.
#include <QString>
#include <QStringList>

constexpr int kSqlExitFailed = 1;
constexpr int kSqlExitUsage = 2;

// The whole program's help (kelvora-sql --help).
QString ProgramHelp();
// One command's help (kelvora-sql COMMAND --help); empty for a command that does not exist.
QString CommandHelp(const QString& command);
// The commands, in the order the help lists them.
QStringList CommandNames();

// "unknown option --frob" for an argument that looks like an option, "unexpected argument X"
// for one more word than the command takes.
QString ArgumentProblem(const QString& argument);

// Prints "kelvora-sql: PROBLEM; see kelvora-sql [COMMAND] --help" on standard error and gives
// the usage status.
int UsageError(const QString& command, const QString& problem);
