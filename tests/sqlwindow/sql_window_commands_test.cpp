// The SQL window's own keys and its Commit and Rollback policy, without a window.
#include "sqlwindow/sql_window_commands.h"

#include <gtest/gtest.h>

namespace {

TEST(SqlWindowKeys, TheWindowTakesItsKeysBeforeTheFrame) {
    using A = SqlWindowKeyAction;
    // The route pairs an action with `passOn`; an empty initializer means the window takes no
    // action.
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool inEditor;
        SqlWindowKeyRoute route;
    } cases[] = {
        {"F8", Qt::Key_F8, none, true, {A::NextSqlWindow}},
        {"F8 on the keypad", Qt::Key_F8, Qt::KeypadModifier, true, {A::NextSqlWindow}},
        {"Shift+F8 is not the window's", Qt::Key_F8, Qt::ShiftModifier, true, {}},
        {"Ctrl+Shift+F3", Qt::Key_F3, ctrlShift, false, {A::SearchSource}},
        {"Ctrl+F3 is not the window's", Qt::Key_F3, Qt::ControlModifier, true, {}},
        {"Ctrl+Alt+Shift+F3 is not the window's", Qt::Key_F3, ctrlShift | Qt::AltModifier, true, {}},
        {"F6", Qt::Key_F6, none, true, {A::ToggleFocus}},
        {"F6 with any modifier", Qt::Key_F6, Qt::ControlModifier, false, {A::ToggleFocus}},
        {"Esc in the editor stays there", Qt::Key_Escape, none, true, {A::CancelScript, false}},
        {"Esc in the grid reaches the grid too", Qt::Key_Escape, none, false, {A::CancelScript, true}},
        {"Shift+Esc", Qt::Key_Escape, Qt::ShiftModifier, true, {A::CancelScript, false}},
        {"F9 belongs to the menu", Qt::Key_F9, none, true, {}},
        {"a letter", Qt::Key_A, none, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `inEditor` only changes `passOn` for Esc in these cases.
        const SqlWindowKeyRoute route = RouteSqlWindowKey(c.key, c.modifiers, c.inEditor);
        EXPECT_EQ(route.action, c.route.action);
        EXPECT_EQ(route.passOn, c.route.passOn);
    }
}

TEST(SqlWindowTransactions, CommitAndRollbackAskUnlessTheOptionsSayNot) {
    using C = TransactionCommand;
    const struct {
        const char* name;
        C command;
        bool remote;
        bool skipCommit;
        bool skipRollback;
        bool acts;
        bool refused;
        // An empty string here is compared against the plan's question.
        const char* question;  // "" when none
        MsgIcon icon;
        bool discardGridChanges;
    } cases[] = {
        {"commit asks", C::Commit, false, false, false, true, false, "OK to Commit?", MsgIcon::Question, false},
        {"commit without its question", C::Commit, false, true, false, true, false, "", MsgIcon::None, false},
        {"the rollback option leaves commit's question", C::Commit, false, false, true, true, false, "OK to Commit?",
         MsgIcon::Question, false},
        {"commit on a remote connection codes the pending rows, without a question", C::Commit, true, false, false, true,
         false, "", MsgIcon::None, false},
        {"rollback asks and drops the grid's changes", C::Rollback, false, false, false, true, false, "OK to Rollback?",
         MsgIcon::Warning, true},
        {"rollback without its question", C::Rollback, false, false, true, true, false, "", MsgIcon::None, true},
        {"the commit option leaves rollback's question", C::Rollback, false, true, false, true, false, "OK to Rollback?",
         MsgIcon::Warning, true},
        {"rollback on a remote connection does nothing", C::Rollback, true, false, false, false, false, "", MsgIcon::None,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SqlOptionsState options;
        options.skipConfirmCommit = c.skipCommit;
        options.skipConfirmRollback = c.skipRollback;
        const TransactionPlan plan = PlanTransaction(c.command, c.remote, options);
        EXPECT_EQ(plan.acts, c.acts);
        EXPECT_EQ(!plan.refusal.isEmpty(), c.refused);
        EXPECT_EQ(plan.question, QString::fromLatin1(c.question));
        EXPECT_EQ(plan.icon, c.icon);
        EXPECT_EQ(plan.discardGridChanges, c.discardGridChanges);
        // Pending updates are coded only for a commit on a remote connection.
        EXPECT_EQ(plan.codePendingUpdates, c.command == C::Commit && c.remote);
        // The position text is checked only for plans that act.
        if (c.acts) {
            EXPECT_EQ(plan.position, c.command == C::Commit ? QStringLiteral("Commit") : QStringLiteral("Rollback"));
        }
    }
}

}  // namespace
