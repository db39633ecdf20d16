/*
 * Writes rows into the local database's activity table for the current task and masks passwords in
 * logged statements. AddActivity needs the flag set by AttachActivityLogger and an open local
 * database; it binds nine parameters cut to their column sizes and inserts one row. Every failure
 * is reported and returns false rather than raising. LogSession cuts a statement, masks it when it
 * holds "identified", keeps it as the last logged statement and adds it; ActivityLogSink only
 * forwards to it.
 */
#include "tasks/activity_log.h"
#include "db/connection.h"
#include "db/session_settings.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "tasks/task_store.h"
#include <vector>

namespace {
// The placeholders are bound by position, so the parameter vector in AddActivity must keep this
// column order.
const char* const kInsertSql =
    "insert into activity(fecha, action , object , result, server , taskid, taskname, filename, filenameprev ) "
    "values (?,?,?,?,?,?,?,?,?)";

constexpr int kObjectRequired = 91;  // the old runtime's "object variable not set"
const QString kMask = QStringLiteral("**********");

// The value is cut to size characters: a 25-character text with size 19 keeps its first 19, so an
// over-long value is shortened rather than rejected.
db::Parameter textParameter(const char* name, const QString& value, int size) {
    db::Parameter p;
    p.name = QString::fromLatin1(name);
    p.type = db::Type::VarChar;
    p.size = size;
    p.value = value.left(size);
    return p;
}

// The number and source come from the first driver error; with none listed, a generic number and
// the local database file are used. The message is always the connection's error text.
ErrorInfo errorOf(const db::Connection& connection) {
    if (connection.errors().empty())
        return {int(db::Error::Generic), QStringLiteral("local.db3"), connection.errorText()};
    const db::DbError& e = connection.errors().front();
    return {int(e.number), e.source, connection.errorText()};
}
}  // namespace

ActivityLogState& ActivityLog() {
    return ContextPart(App().activityLog);
}

// The name set here goes into the TaskName column of every row added afterwards.
void AttachActivityLogger(const QString& taskName) {
    CurrentTask().taskName = taskName;
    ActivityLog().loggerAttached = true;
}

void DetachActivityLogger() { ActivityLog().loggerAttached = false; }

bool AddActivity(const QDateTime& fecha, const QString& action, const QString& objName, const QString& result,
                 const QString& server, const QString& fileName, const QString& fileNamePrev) {
    static const QString position = QStringLiteral("Add Activity Log");
    if (!ActivityLog().loggerAttached) {
        ReportError(position, {kObjectRequired, QStringLiteral("AddActivity"), QStringLiteral("No task is open")});
        return false;
    }
    db::Connection* db = App().localDb;
    if (!db || !db->isOpen()) {
        ReportError(position, {int(db::Error::ConnectionClosed), QStringLiteral("local.db3"),
                               QStringLiteral("The local database is not open")});
        return false;
    }
    // fecha goes in as text: the driver would add fractions to a timestamp, and SQLite's own
    // date functions give and compare this form.
    db::Parameter when = textParameter("fecha", fecha.isValid() ? TaskDateText(fecha) : QString(), 19);
    // An invalid date is sent as a null value, not as an empty string.
    if (!fecha.isValid()) when.value = QVariant();
    db::Parameter taskId;
    taskId.name = QStringLiteral("taskID");
    taskId.type = db::Type::Integer;
    taskId.value = qlonglong(CurrentTaskId());

    std::vector<db::Parameter> parameters{
        when,
        textParameter("action", Capitalize(action), kActionSize),
        textParameter("object", objName, kObjectSize),
        textParameter("result", result, kResultSize),
        textParameter("server", server, kServerSize),
        taskId,
        textParameter("TaskName", CurrentTask().taskName, kTaskNameSize),
        textParameter("filename", fileName, kFileNameSize),
        textParameter("filenameprev", fileNamePrev, kFileNameSize),
    };
    // On failure the driver's first error is reported and nothing else changes.
    if (!db->execute(QString::fromLatin1(kInsertSql), parameters)) {
        ReportError(position, errorOf(*db));
        return false;
    }
    // Only a successful insert marks the recent activity as no longer fresh.
    ActivityLog().recentIsFresh = false;
    return true;
}

// Line breaks become spaces first, so a password on the line after "by" is still found; every word
// is added after one space, so the result begins with a space.
QString MaskPasswords(const QString& statement) {
    QString text = statement;
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString out;
    bool dropNext = false;
    bool masked = false;
    // The loop stops when only whitespace is left in the text.
    while (!text.trimmed().isEmpty()) {
        const QString word = TakeWord(text);
        // This skips the word after "by" or "replace", which is the password the mask has already
        // replaced.
        if (dropNext) {
            dropNext = false;
            continue;
        }
        // Every "by" is masked, so " alter user x identified by secret" becomes " alter user x
        // identified by **********".
        if (word.compare(QLatin1String("by"), Qt::CaseInsensitive) == 0) {
            out += QStringLiteral(" by ") + kMask;
            dropNext = masked = true;
        } else if (masked && word.compare(QLatin1String("replace"), Qt::CaseInsensitive) == 0) {
            // ALTER USER ... IDENTIFIED BY new REPLACE old: the old password is one too.
            out += QStringLiteral(" replace ") + kMask;
            dropNext = true;
        } else {
            out += QLatin1Char(' ') + word;
        }
    }
    return out;
}

void LogSession(const QString& action, const QString& statement, const QString& result, const QString& server,
                const QString& fileName) {
    try {
        // Masking works on the already cut text, which is also what gets stored.
        QString text = statement.left(kLoggedStatementSize);
        // "identified" alone decides: GRANT ... IDENTIFIED BY, database links and roles carry
        // passwords without the word "user".
        if (text.contains(QLatin1String("identified"), Qt::CaseInsensitive)) text = MaskPasswords(text);
        ActivityLog().lastLoggedStatement = text;
        AddActivity(QDateTime::currentDateTime(), action, text, result, server, fileName, QString());
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("LogSession"),
                    ErrorFromException(e, QStringLiteral("LogSession"), int(db::Error::Generic)));
    }
}

// A close row carries only the time, the action and the task fields.
void LogTaskClose() {
    AddActivity(QDateTime::currentDateTime(), QStringLiteral("Close"), QString(), QString(), QString(), QString(),
                QString());
}

void ActivityLogSink::log(const QString& action, const QString& text, const QString& result, const QString& server,
                          const QString& fileName) {
    LogSession(action, text, result, server, fileName);
}
