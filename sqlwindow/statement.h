#pragma once
// The statement the user means in a SQL window (the one under the cursor between "--*--"
// lines, or the selection), how it is turned into the text that is sent, how it runs and how
// the outcome is reported; whole texts run as scripts with a "--Run #" line per statement.
// All of it works on the EditorBuffer seam and a small window interface, so the window stays
// thin and the command-line companion runs the same code.
#include "db/query.h"
#include "grid/result_grid_model.h"
#include "foundation/error.h"
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class EditorBuffer;

// Offsets into the editor text (characters, CR LF counts two).
struct StatementRange {
    int start = 0;
    int length = 0;
    // Just after the statement and its line break: where its closing separator line begins
    // and where result comments go.
    int resume = 0;
    bool operator==(const StatementRange&) const = default;
};

enum class StatementKind { Query, Dml, Ddl, Block, ScriptCommand, Other };

struct RunResult {
    bool success = false;
    QString message;  // empty when there was nothing to run
};

struct ScriptOutcome {
    int statements = 0;  // statements that got a "--Run #" line
    int failures = 0;
    bool cancelled = false;
};

// The grid layout a query asks for with "--group by a, b" and "--order by c DESC" lines.
struct GroupingDirectives {
    std::vector<GridSortKey> groupBy;
    std::vector<GridSortKey> orderBy;
    bool isEmpty() const { return groupBy.empty() && orderBy.empty(); }
};
// Only the first line of each kind counts; names that are not fields of rst are left out.
GroupingDirectives ReadGroupingDirectives(const QString& text, const db::Recordset& rst);

// The FROM table of the last prepared query, shared by every SQL window.
QString& LastQueryTable();

// Features that other parts of the program provide. Unset: see each one.
struct StatementHooks {
    // Relation navigation: rewrites a detail marker of the text with the master row of the grid
    // (which may be null); true when the text changed. Unset: no rewrite.
    std::function<bool(QString& text, const db::Recordset* gridRows)> DetailRewrite;
    // Script command COMPILE: loads the file into a hidden source window and compiles it; true
    // on success (on failure the window is left showing its errors). Unset: the command fails.
    std::function<bool(const QString& file)> CompileFile;
    // Script command SAVE: the stored source of an object; nothing when it is not found.
    // Unset: the command fails.
    std::function<std::optional<QString>(const QString& type, const QString& owner, const QString& name)>
        ReadObjectSource;
    // Script command CONNECT in interactive runs (password empty: the stored one is used).
    // Unset: the line is not acted on.
    std::function<bool(const QString& server, const QString& user, const QString& password)> TryConnect;
};
StatementHooks& GetStatementHooks();

// What the runner needs from its SQL window. Defaults suit a window-less run.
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
    virtual void setFromTable(const QString& table) {}
    virtual void focusEditor() {}
    // Lets pending window messages run (a script polls its cancel flag after this).
    virtual void processEvents() {}
    // A script statement got its "--Run #" line.
    virtual void scriptStatementDone(const QString& runComment, bool failed) {}
    virtual void saveState() {}
    virtual void colorate() {}
    // Where relative file names of SAVE and COMPILE lines are taken from.
    virtual QString scriptFolder() const;
};

// One per SQL window: locates, prepares and runs its statements and keeps what the window
// remembers between runs (statement range, run counter, cancel flag).
class StatementRunner {
public:
    explicit StatementRunner(StatementHost& host) : host_(host) {}

    // Locates, cleans, expands and classifies the current statement; false when there is
    // nothing to run or when preparation failed (reported under "Comando SQL").
    bool PrepareStatement();
    // PrepareStatement, then the prepared text (empty when it failed).
    QString GetCurrentStatement();
    // Runs the prepared statement and reports; scriptMode shows no boxes for the statement.
    RunResult RunStatement(bool scriptMode);
    // Cursor to offset 0, then an interactive run.
    RunResult ExecuteFirst();
    // From the statement under the cursor to the end of the text.
    ScriptOutcome ExecuteAsScript();
    // A script-mode run of one statement, then the cursor to the next one.
    void ExecuteAndMove();
    // Writes the execution plan of the current statement below it as "-- " lines.
    void ExplainPlan();
    // The text commands.
    void ConvertToSeparators();
    void AddSemicolonToEveryLine();
    void ClearRunComments();

    // Esc: the script stops before its next statement.
    void Cancel() { cancel_ = true; }
    bool cancelRequested() const { return cancel_; }

    const StatementRange& range() const { return range_; }
    const QString& preparedText() const { return prepared_; }
    const QString& rawText() const { return raw_; }
    const QString& firstWord() const { return firstWord_; }
    StatementKind kind() const { return kind_; }
    int runCounter() const { return runCounter_; }
    // The error of the last failed preparation (unset when it simply found nothing).
    const ErrorInfo& lastError() const { return lastError_; }

private:
    bool prepare();
    void classify();
    // Writes text over the statement; the range follows the change in length.
    void replaceStatementText(const QString& text);
    RunResult runPrepared(bool interactive);
    RunResult runScriptCommand(bool interactive);
    void insertErrorComment(const QString& message);
    void log(const QString& result) const;

    StatementHost& host_;
    StatementRange range_;
    QString prepared_;
    QString raw_;
    QString firstWord_;
    StatementKind kind_ = StatementKind::Other;
    ErrorInfo lastError_;
    int runCounter_ = 0;
    bool cancel_ = false;
};
