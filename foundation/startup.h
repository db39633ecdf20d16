#pragma once
// Where the user's data lives and what start-up prepares there before any window exists.
#include "foundation/error.h"
#include <QString>

struct CommandLine {
    int taskNumber = 0;   // 0: no task to open
    QString name;         // the rest of the line, double quotes removed
};

// The process command line as one text: the leading number before the first blank is the
// task, the rest is the task's name.
CommandLine ParseCommandLine(const QString& text);
// The arguments joined back into the one text the parser expects.
QString JoinArguments(const QStringList& arguments);

// USER, then LOGNAME, then the password database; throws error 5 when none answers.
QString ResolveUserName();
// The XDG documents folder (else $HOME).
QString ResolveDocumentsFolder();
// KELVORA_DATA, else the documents folder + "/Kelvora".
QString ResolveDataFolder(const QString& documentsFolder);

// Steps of start-up that need no database and no window: fills App() (folders, user,
// options file, aliases), creates the data folder, writes missing model files, reads
// macros.txt. Throws RaisedError when the run cannot go on.
void PrepareDataFolder(const QString& applicationFolder);

// The model files and their default templates; an existing file is never changed.
void WriteModelFiles();
QString DefaultModelText(const QString& fileName);

// A SQLite database file through the SQLite ODBC driver: the connection string, with the
// driver settings every such file is opened with, and the server text the Connect window
// takes for it ("SQLITE:" and "," between the items).
QString SqliteConnectionString(const QString& databasePath);
QString SqliteServerText(const QString& databasePath);
extern const char* const kActivityTableSql;
