#pragma once
// The activity log: one row per action of consequence (connect, statements, compile, open,
// cache, close) in table activity of local.db3, for the history of a task and of an object.
// Rows are only ever added.
#include "foundation/features.h"
#include <QDateTime>
#include <QString>

// The logger is the open task's notes window: it attaches when it loads and detaches when it
// unloads. Without it, logging fails and is reported like any other failed insert.
struct ActivityLogState {
    bool loggerAttached = false;
    // Cleared by every row added; the notes window refreshes its recent-activity grid then.
    bool recentIsFresh = true;
    // The last text LogSession stored, passwords masked.
    QString lastLoggedStatement;
};

ActivityLogState& ActivityLog();
// taskName is the name the main window shows; it is stored with every row.
void AttachActivityLogger(const QString& taskName);
void DetachActivityLogger();

// Parameter sizes of the insert; longer texts are cut to them.
inline constexpr int kActionSize = 50;
inline constexpr int kResultSize = 1000;
inline constexpr int kObjectSize = 32760;
inline constexpr int kServerSize = 300;
inline constexpr int kTaskNameSize = 250;
inline constexpr int kFileNameSize = 250;
// LogSession keeps this much of a statement.
inline constexpr int kLoggedStatementSize = 31000;

// One parameterised insert on LocalDb. The action is stored capitalised ("COMPILE" ->
// "Compile"); fecha as "yyyy-MM-dd HH:mm:ss" text so that SQLite's date('now', ...) compares
// with it. Failures are reported under "Add Activity Log"; returns whether the row was added.
bool AddActivity(const QDateTime& fecha, const QString& action, const QString& objName, const QString& result,
                 const QString& server, const QString& fileName, const QString& fileNamePrev);

// A statement's row: the text cut to 31000 characters and, when it holds "identified" (any
// case), rebuilt with every password masked; logged now with an empty previous file.
void LogSession(const QString& action, const QString& statement, const QString& result, const QString& server,
                const QString& fileName);
// The rebuild LogSession applies: line breaks become blanks; each word (a "quoted" one
// without its quotes) is appended after one blank; "by" becomes " by **********" and the word
// after it is dropped, as is the old password after a later "replace".
QString MaskPasswords(const QString& statement);

// The row written when a task closes.
void LogTaskClose();

// LogSession as the sink the query helpers and the connection code log through.
class ActivityLogSink : public ActivitySink {
public:
    void log(const QString& action, const QString& text, const QString& result, const QString& server,
             const QString& fileName) override;
};
