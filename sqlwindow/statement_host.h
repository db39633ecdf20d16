#pragma once
// What a StatementRunner needs from its SQL window. Defaults suit a window-less run.
#include "db/query.h"
#include "sqlwindow/bind_variables.h"
#include "sqlwindow/statement.h"
#include <QDir>
#include <QString>

class EditorBuffer;

class StatementHost {
public:
    virtual ~StatementHost() = default;
    virtual EditorBuffer& editor() = 0;
    // On while the system itself writes into the editor: such writes do not mark the text as
    // modified.
    virtual void setProgrammaticChange(bool on) {}
    virtual bool localSqliteMode() const { return false; }
    virtual bool logEnabled() const { return true; }       // "Log Session"
    virtual bool showElapsedTime() const { return true; }  // "Show Elapsed &Time"
    virtual bool ignoreErrors() const { return false; }    // "Ignore Errors"
    virtual bool autoColorate() const { return false; }
    // The state save that runs when the last one is more than 2 minutes old.
    virtual void autoSaveState() {}
    // Before each run: the activity frame in local mode, "Agrupar" in the group-by box, and
    // a pending grid edit finished.
    virtual void beforeRun() {}
    // The grid's current result (read by the detail rewrite); may be empty.
    virtual RecordsetRef currentResult() const { return {}; }
    virtual void clearResult() {}
    // Binds a result that has fields to the grid, with the grid set-up.
    virtual void bindResult(const RecordsetRef& rst) {}
    virtual void applyGrouping(const GroupingDirectives& directives) {}
    virtual void setRowsCaption(const QString& caption) {}  // the CantRows label
    virtual void setFromServer(const QString& server) {}
    // The FROM table of the last query that ran.
    virtual void setFromTable(const QString& table) {}
    virtual void focusEditor() {}
    // Lets pending window messages run (a script polls its cancel flag after this).
    virtual void processEvents() {}
    // A script statement got its "--Run #" line.
    virtual void scriptStatementDone(const QString& runComment, bool failed) {}
    virtual void saveState() {}
    virtual void colorate() {}
    // Relation navigation's rewrite of a detail marker (see PrepareContext); none by default.
    virtual bool rewriteDetail(QString& text, const db::Recordset* gridRows) { return false; }
    // An interactive query may fetch on a worker thread, its rows shown as they come.
    virtual bool fetchInBackground() const { return false; }
    // A background fetch started; its first rows come with bindResult.
    virtual void fetchStarted() {}
    // More rows were appended to the bound result.
    virtual void rowsAppended() {}
    // Rows so far and seconds since the run started.
    virtual void fetchProgress(qint64 rows, double seconds) {}
    // The fetch ended (done, failed or cancelled); the run's report follows.
    virtual void fetchFinished() {}
    // The values of a run's variables: one dialog for all of them, each entry showing the value
    // remembered for it. False when the user cancels (or nothing can answer): nothing runs.
    virtual bool askVariables(VariableValues& values) { return false; }
    // Where relative file names of SAVE and COMPILE lines are taken from.
    virtual QString scriptFolder() const { return QDir::currentPath(); }
};
