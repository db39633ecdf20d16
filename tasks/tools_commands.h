#pragma once
// The Tools commands and the main window's toolbar, shared by every window whose menus offer
// them. Each opens task SQL windows or tool windows through mdi_windows.
#include <QString>

// Tools command indexes (the Tools menu passes them as its entry indexes).
inline constexpr int kToolSqlWindow = 0;
inline constexpr int kToolSearchSource = 1;
inline constexpr int kToolObjectsLike = 2;
inline constexpr int kToolExplainConstraint = 3;
inline constexpr int kToolSessions = 6;
inline constexpr int kToolLocks = 7;
inline constexpr int kToolLocksTree = 8;

// Default texts of the "DB Sessio&ns" and "DB Loc&ks" SQL windows: lines joined by CR LF,
// trailing blanks kept, ending with a line break.
const QString& SessionsQueryTxt();
const QString& LocksSessionsTxt();

// The source search statement for a text.
QString BuildSearchSourceText(const QString& search);

// What the Tools commands keep for the run.
struct ToolsState {
    QString lastSearch;  // default of the next source search
};
ToolsState& Tools();

// Runs a Tools command; number is the SQL window number of command 0 (the menu passes 0).
// The hourglass shows meanwhile; an error is reported once, under "ToolsDo".
void ToolsCommand(int index, int sqlWindowNumber = 0);

// A toolbar button (entry empty) or one of its drop-down entries, by key. Errors are
// reported with the button's key as position.
void ToolbarClick(const QString& button, const QString& entry = QString());
