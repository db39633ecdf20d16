#pragma once
// The Tools and Options menus every window with a menu bar shares with the main window. Their
// entries keep the names ToolMenu(n) and Opt(n); the hidden, persisted entries Opt(6) and
// Opt(7) carry their Auto tags, so each window saves their ticks in its own section.
#include <QKeySequence>
#include <QString>
#include <functional>

class ChildWindow;
class CommandWindow;
class QAction;
class QWidget;
class QMenu;
class QMenuBar;

// Bound: the entries take their keys. TextOnly: the keys are only shown, for a window inside
// the main window whose own entries already answer them (two bindings would be ambiguous).
enum class MenuShortcuts { Bound, TextOnly };

// "&Tools": entries 0..8 (4 absent, 5 a separator, 8 hidden) running ToolsCommand.
QMenu* AddToolsMenu(QMenuBar* bar, MenuShortcuts shortcuts = MenuShortcuts::Bound);
// "&Options": entries 1..9 running the shared options command for the window.
QMenu* AddOptionsMenu(QMenuBar* bar, CommandWindow& window, MenuShortcuts shortcuts = MenuShortcuts::Bound);

// An entry of a child window's own menu. Its key is bound to the window (several windows of a
// kind live in one frame: a key reaches the one that has the focus).
QAction* AddWindowMenuEntry(QWidget* window, QMenu* menu, const char* name, const QString& caption,
                            const QKeySequence& shortcut, std::function<void()> action);

// "&Windows" of a child window: cascade, tile vertical, tile horizontal, arrange icons over the
// frame's children.
QMenu* AddWindowsMenu(QMenuBar* bar, ChildWindow& window);
