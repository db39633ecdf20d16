#pragma once
// Runs the statements of a SQL window and reports their outcome: one statement prepared and
// sent, whole texts as scripts with a "--Run #" line per statement, the explain plan and the
// script text commands. It works on a StatementHost, so the window stays thin and the
// command-line companion runs the same code.
#include "sqlwindow/statement.h"
#include "sqlwindow/statement_host.h"
#include <QString>

struct RunResult {
    bool success = false;
    QString message;  // empty when there was nothing to run
    // Where the statement's closing separator line begins after the run (what the run wrote
    // into the text moves it); -1 when no statement was located.
    int resume = -1;
};

struct ScriptOutcome {
    int statements = 0;  // statements that got a "--Run #" line
    int failures = 0;
    bool cancelled = false;
};

// One per SQL window; between runs it keeps only the script run counter and the cancel flag.
class StatementRunner {
public:
    explicit StatementRunner(StatementHost& host) : host_(host) {}

    // PrepareStatement on the host's editor; a failure is reported under "Comando SQL".
    Preparation Prepare();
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

    // Esc: the script stops before its next statement.
    void Cancel() { cancel_ = true; }
    bool cancelRequested() const { return cancel_; }
    int runCounter() const { return runCounter_; }

private:
    // Sends the statement and reports; its range follows what is written into the text.
    RunResult run(PreparedStatement& statement, bool interactive);
    RunResult runScriptCommand(const QString& text, bool interactive);
    void insertErrorComment(StatementRange& range, const QString& message);
    void log(const PreparedStatement& statement, const QString& result) const;

    StatementHost& host_;
    int runCounter_ = 0;
    bool cancel_ = false;
};
