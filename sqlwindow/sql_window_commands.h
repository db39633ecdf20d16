#pragma once
// What the SQL window's own keys and its Commit and Rollback commands do, decided without
// widgets; the window only carries the decisions out.
#include "foundation/dialogs.h"
#include "sqlwindow/sql_options.h"
#include <QString>
#include <Qt>

// Keys the window takes before the frame's shortcuts see them.
enum class SqlWindowKeyAction {
    None,           // not the window's: shortcuts and controls handle it
    NextSqlWindow,  // F8: the SQL window after this one
    SearchSource,   // Ctrl+Shift+F3: the source search
    ToggleFocus,    // F6, any modifiers: editor <-> grid
    CancelScript,   // Esc, any modifiers: a running script stops before its next statement
};
struct SqlWindowKeyRoute {
    SqlWindowKeyAction action = SqlWindowKeyAction::None;
    // The control with the focus gets the key as well (Esc still cancels a grid edit).
    bool passOn = false;
};
// Shift, Ctrl and Alt count; other modifiers (keypad) are ignored.
SqlWindowKeyRoute RouteSqlWindowKey(int key, Qt::KeyboardModifiers modifiers, bool inEditor);

enum class TransactionCommand { Commit, Rollback };
// How Commit or Rollback goes: unless it does nothing at all, the grid's pending edit is
// written first, then a refusal is reported, or the question asked and the command run.
struct TransactionPlan {
    bool acts = true;
    QString position;  // where errors are reported
    QString refusal;   // set: reported as an error; nothing runs
    QString question;  // asked with OK and Cancel; empty: none
    MsgIcon icon = MsgIcon::None;
    // Rollback: the grid's unsaved rows go too.
    bool discardGridChanges = false;
    // Commit on a remote connection: the UPDATE text of the grid's pending rows, nothing run.
    bool codePendingUpdates = false;
};
// Remote connections commit each statement by themselves: Commit writes the grid's pending
// changes as statements and Rollback does nothing. The options can drop the questions.
TransactionPlan PlanTransaction(TransactionCommand command, bool remote, const SqlOptionsState& options);
inline const QString kTransactionQuestionTitle = QStringLiteral("Norvane");
// Commands that need the whole result, asked for while its rows are still arriving.
inline const QString kWaitForRows = QStringLiteral("Wait for the rows to arrive, or press Esc.");
inline const QString kGridEditFailed = QStringLiteral("Error updating current grid edition");
