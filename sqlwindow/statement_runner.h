#pragma once
// Runs the statements of a SQL window and reports their outcome: one statement prepared and
// sent, whole texts as scripts with a "--Run #" line per statement, the explain plan and the
// script text commands. It works on a StatementHost, so the window stays thin and the
// command-line companion runs the same code.
#include "db/dialect.h"
#include "sqlwindow/statement.h"
#include "sqlwindow/statement_host.h"
#include <QElapsedTimer>
#include <QTimer>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

class BackgroundFetch;

struct RunResult {
    bool success = false;
    QString message;  // empty when there was nothing to run
    // Where the statement's closing separator line begins after the run (what the run wrote
    // into the text moves it); -1 when no statement was located.
    int resume = -1;
    // The rows are being fetched in the background: the outcome is reported when the fetch
    // ends (LastFetchResult()).
    bool pending = false;
    // The user declined to give the statement's variables: nothing ran.
    bool cancelled = false;
};

// What the rows caption adds to the count of a fetch that stopped early: " (cancelled)", or
// for the memory limit " (memory limit reached)".
QString StoppedFetchText(const db::DbError& reason);

struct ScriptOutcome {
    int statements = 0;  // statements that got a "--Run #" line
    int failures = 0;
    bool cancelled = false;
};

// One per SQL window; between runs it keeps only the script run counter and the cancel flag.
class StatementRunner {
public:
    explicit StatementRunner(StatementHost& host);
    ~StatementRunner();

    // PrepareStatement on the host's editor; a failure is reported under "Comando SQL".
    // keepMacroNames: for a text written back into the editor (see PrepareContext).
    Preparation Prepare(bool keepMacroNames = false);
    // The prepared text of the current statement (empty when there is none or it failed).
    QString GetCurrentStatement();
    // Prepares the current statement, runs it and reports; scriptMode shows no boxes for it.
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

    // Esc: the script stops before its next statement, a fetch where it is.
    void Cancel() {
        cancel_ = true;
        CancelFetch();
    }
    // A query of an interactive run fetching in the background (hosts that allow it).
    bool Fetching() const;
    // Asks the fetch to stop; its rows so far stay and the run is reported when it ends.
    void CancelFetch();
    // Cancels the fetch, waits for it and reports the run before returning.
    void StopFetch();
    // Waits for the fetch to end by itself and reports the run before returning.
    void WaitForFetch();
    // The outcome of the last run that fetched in the background.
    const RunResult& LastFetchResult() const { return lastFetchResult_; }
    bool cancelRequested() const { return cancel_; }
    int runCounter() const { return runCounter_; }

private:
    // The plan's lines from the engine's own catalogue; raises where the engine has none.
    static QStringList catalogPlan(const db::Dialect& dialect, const QString& statement);
    // The plan as "-- " lines below the statement, the selection kept.
    void writePlan(const PreparedStatement& statement, const QStringList& lines);
    // A statement's execution as the report needs it.
    struct Fetch {
        QElapsedTimer timer;  // from the start of the run
        bool interactive = true;
        bool resultExpected = false;
        bool withOutput = false;
        RecordsetRef rst;
        long long count = 0;
        std::optional<ErrorInfo> failure;
        // The user edited the statement while its rows came: its text is the user's now.
        bool statementEdited = false;
        // ... or removed it: nothing is written where it was.
        bool statementLost = false;
    };
    struct Pending {
        PreparedStatement statement;
        Fetch fetch;
        // The statement's range through the edits made until the fetch ends.
        std::unique_ptr<StatementRangeTracker> range;
    };

    // Sends the statement and reports (or starts the fetch); its range follows what is written
    // into the text.
    RunResult run(PreparedStatement& statement, bool interactive);
    bool fetchesInBackground(bool resultExpected, bool interactive) const;
    void startFetch(const PreparedStatement& statement, Fetch fetch);
    void takeBlocks();
    // Tells the grid of the rows appended since it was last told.
    void announceRows();
    void fetchEnded();
    // The outcome of an execution: grid, caption, boxes, error comments, log.
    RunResult report(PreparedStatement& statement, Fetch& fetch);
    // The run into the history; error null when it ran.
    void recordRun(const PreparedStatement& statement, const Fetch& fetch, long long rows, const QString* error) const;
    RunResult finishRun(RunResult result, int resume, bool interactive);
    RunResult failedOutside(const std::exception& error, const Preparation& preparation);
    RunResult runScriptCommand(const QString& text, bool interactive);
    // Gives the statement the values of its variables (asking for those the run has none for)
    // and what is sent with them; false when the user cancelled. Raises on a value that cannot go.
    bool bindVariables(PreparedStatement& statement);
    void insertErrorComment(StatementRange& range, const QString& message);
    void log(const PreparedStatement& statement, const QString& result) const;

    StatementHost& host_;
    int runCounter_ = 0;
    bool cancel_ = false;
    std::unique_ptr<BackgroundFetch> background_;
    std::unique_ptr<Pending> pending_;
    // While rows stream in, the grid grows at most every kGrowIntervalMs: each growth costs the
    // grid's header work over every row it holds.
    static constexpr int kGrowIntervalMs = 100;
    std::unique_ptr<QTimer> growTimer_;
    QElapsedTimer sinceGrown_;
    bool rowsUnannounced_ = false;
    RunResult lastFetchResult_;
    // The variables' values of the run going on; a script asks once per name for the whole run.
    VariableValues runValues_;
    // The variables the rest of the script needs, asked with the first statement that needs any.
    VariableValues scriptVariables_;
    bool inScript_ = false;
};
