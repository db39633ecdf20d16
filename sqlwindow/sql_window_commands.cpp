/*
 * Turns the SQL window's own keys and its Commit and Rollback commands into plain decisions, a key
 * route and a transaction plan, which the window then carries out. Neither function touches a
 * widget or a connection, so each outcome depends only on its arguments.
 */
#include "sqlwindow/sql_window_commands.h"

SqlWindowKeyRoute RouteSqlWindowKey(int key, Qt::KeyboardModifiers modifiers, bool inEditor) {
    // Keypad and other modifier bits are masked off, so F8 pressed with only the keypad bit set
    // still counts as plain F8.
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (key) {
    case Qt::Key_F8:
        if (mods == Qt::NoModifier) return {SqlWindowKeyAction::NextSqlWindow};
        break;
    case Qt::Key_F3:
        if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) return {SqlWindowKeyAction::SearchSource};
        break;
    case Qt::Key_F6:
        return {SqlWindowKeyAction::ToggleFocus};
    case Qt::Key_Escape:
        // Outside the editor the key also goes on to the focused control, so a grid edit is
        // cancelled as well as the script.
        return {SqlWindowKeyAction::CancelScript, !inEditor};
    default:
        break;
    }
    return {};
}

TransactionPlan PlanTransaction(TransactionCommand command, bool remote, const SqlOptionsState& options) {
    TransactionPlan plan;
    if (command == TransactionCommand::Commit) {
        plan.position = QStringLiteral("Commit");
        // Remote connections commit each statement: the grid's changes become statements to run.
        if (remote) {
            plan.codePendingUpdates = true;
            return plan;
        }
        // A local Commit leaves discardGridChanges false, so the grid's saved rows stay as they
        // are.
        if (!options.skipConfirmCommit) {
            plan.question = QStringLiteral("OK to Commit?");
            plan.icon = MsgIcon::Question;
        }
        return plan;
    }
    plan.position = QStringLiteral("Rollback");
    if (remote) {
        // With acts false the window writes no pending edit and asks nothing.
        plan.acts = false;
        return plan;
    }
    if (!options.skipConfirmRollback) {
        plan.question = QStringLiteral("OK to Rollback?");
        plan.icon = MsgIcon::Warning;
    }
    plan.discardGridChanges = true;
    return plan;
}
