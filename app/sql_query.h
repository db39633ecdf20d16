#pragma once
// kelvora-sql query: one query's rows streamed to standard output as CSV, TSV or JSON.
#include <QStringList>

// The usage lines of the command.
extern const char* const kQueryUsage;

// Runs "query" with the arguments after the command word; gives the exit status.
int RunQuery(const QStringList& args);
