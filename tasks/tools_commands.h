#pragma once
// The Tools commands and the main window's toolbar, shared by every window whose menus offer
// them. The frame runs the commands that the window kinds contribute (window_kinds.h) and
// reaches other features through the navigator.
#include <QString>

// Tools command indexes (the Tools menu passes them as its entry indexes).
inline constexpr int kToolSqlWindow = 0;
inline constexpr int kToolSearchSource = 1;
inline constexpr int kToolObjectsLike = 2;
inline constexpr int kToolExplainConstraint = 3;
inline constexpr int kToolSessions = 6;
inline constexpr int kToolLocks = 7;
inline constexpr int kToolLocksTree = 8;
inline constexpr int kToolHistory = 9;

// What the Tools commands keep for the run.
struct ToolsState {
    QString lastSearch;  // default of the next source search
};
ToolsState& Tools();

// Runs a Tools command; number is the SQL window number of command 0 (the menu passes 0), given
// to the contributed command as its entry text.
// The hourglass shows meanwhile; an error is reported once, under "ToolsDo".
void ToolsCommand(int index, int sqlWindowNumber = 0);

// A toolbar button (entry empty) or one of its drop-down entries, by key. Errors are
// reported with the button's key as position.
void ToolbarClick(const QString& button, const QString& entry = QString());
