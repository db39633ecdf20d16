#pragma once
// The statement the user means in a SQL window (the one under the cursor between "--*--"
// lines, or the selection) and how it is turned into the text that is sent. Preparation is
// one step that hands back the statement as a value; statement_runner runs that value.
#include "db/query.h"
#include "grid/result_grid_model.h"
#include "foundation/error.h"
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class EditorBuffer;
struct TextEdit;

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

// A located statement, ready to send.
struct PreparedStatement {
    StatementRange range;  // leading comment and blank lines left out
    QString text;          // what is sent
    QString raw;           // as typed, leading comments kept (the session log shows it)
    QString firstWord;
    StatementKind kind = StatementKind::Other;
    QString fromTable;     // a query's FROM table; empty for other kinds
    // Set when the text holds variables: what goes instead, with "?" for each bind variable
    // (its value in parameters, in order) and the substitution variables replaced.
    std::optional<QString> sent;
    std::vector<db::Parameter> parameters;
    const QString& sentText() const { return sent ? *sent : text; }
};

// What preparing the statement under the cursor came to.
struct Preparation {
    std::optional<PreparedStatement> statement;  // nothing: nothing to run, or a failure
    ErrorInfo error;                             // set when preparation failed
    // Where the located text's closing separator line begins, with or without a statement
    // (a script goes on after one of comments only); -1 when nothing was located.
    int resume = -1;
};

// What preparation reads besides the editor.
struct PrepareContext {
    // An engine without Oracle functions, or the local activity database: "--" lines are not sent and
    // Oracle functions are renamed.
    bool translateOracleFunctions = false;
    // The grid's rows: the master row of a detail marker.
    RecordsetRef gridRows;
    // Brackets the closing separator line preparation adds: a write of the system, not the user.
    std::function<void(bool on)> programmaticChange;
    // Relation navigation: rewrites a detail marker of the text with the master row of the
    // grid rows (which may be null); true when the text changed. Unset: no rewrite.
    std::function<bool(QString& text, const db::Recordset* gridRows)> detailRewrite;
    // The prepared text goes back into the editor (Reformat): "[name]" macros stay as typed
    // instead of becoming their values.
    bool keepMacroNames = false;
};

// Locates, cleans, expands and classifies the statement under the editor's cursor or its
// selection. The text may gain a closing separator line and a detail rewrite; the selection
// is put back. Errors come back in the value, never as exceptions.
Preparation PrepareStatement(EditorBuffer& editor, const PrepareContext& context);

// Writes text over the statement at range; the range and the selection follow the change in length.
void ReplaceStatementText(EditorBuffer& editor, StatementRange& range, const QString& text);

// A statement's range kept right while the user edits the text (a query's rows come in the
// background meanwhile). Text typed before it moves it; text typed in it or at either end
// belongs to it and marks it edited.
class StatementRangeTracker {
public:
    StatementRangeTracker(EditorBuffer& editor, const StatementRange& range);
    ~StatementRangeTracker();
    StatementRangeTracker(const StatementRangeTracker&) = delete;
    StatementRangeTracker& operator=(const StatementRangeTracker&) = delete;

    const StatementRange& range() const { return range_; }
    // The statement's text is no longer the text that was located.
    bool edited() const { return edited_; }
    // All of it was removed (a new text loaded over it, or the user deleted it).
    bool lost() const { return lost_; }

private:
    void follow(const TextEdit& edit);
    EditorBuffer& editor_;
    StatementRange range_;
    int watch_ = 0;
    bool edited_ = false;
    bool lost_ = false;
};

// The grid layout a query asks for with "--group by a, b" and "--order by c DESC" lines.
struct GroupingDirectives {
    std::vector<GridSortKey> groupBy;
    std::vector<GridSortKey> orderBy;
    bool isEmpty() const { return groupBy.empty() && orderBy.empty(); }
};
// Only the first line of each kind counts; names that are not fields of rst are left out.
GroupingDirectives ReadGroupingDirectives(const QString& text, const db::Recordset& rst);

