#pragma once
// The Tools and Options menus every window with a menu bar shares with the main window. Their
// entries keep the names ToolMenu(n) and Opt(n); the hidden, persisted entries Opt(6) and
// Opt(7) carry their Auto tags, so each window saves their ticks in its own section.
#include <QKeySequence>
#include <QString>
#include <cstddef>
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

// A window's own menus, written as one table. A row flagged MenuOfBar opens a menu of the bar
// and the rows after it are its entries; a row without a caption is a separator.
enum WindowMenuFlag : unsigned {
    MenuOfBar = 1,
    EntryHidden = 1 << 1,
    EntryCheckable = 1 << 2,
    EntryChecked = 1 << 3,
    EntryIniTag = 1 << 4,   // the tick is kept in the window's ini section
    EntryGrouped = 1 << 5,  // property "menuGroup": the window shows or hides the group at once
};

template <class W>
struct WindowMenuRow {
    const char* name;          // object name
    const char* caption;       // nullptr: a separator
    QKeyCombination shortcut;  // Qt::Key_unknown: none
    void (*handler)(W& window);  // nullptr: a tick the code reads
    unsigned flags = 0;
};

// How a window runs an entry: position is the caption without "&", for its error reports.
using MenuRunner = std::function<void(const QString& position, const std::function<void()>& call)>;

// The menu bar of a child window (never the platform's own bar).
QMenuBar* NewWindowMenuBar(QWidget* window);
// One row of a table; current is the menu the entries go into.
void AddWindowMenuRow(QMenuBar* bar, QWidget* window, QMenu*& current, const char* name, const char* caption,
                      QKeyCombination shortcut, std::function<void()> action, unsigned flags);

template <class W, std::size_t N>
void AddWindowMenuRows(QMenuBar* bar, W& window, const WindowMenuRow<W> (&rows)[N], const MenuRunner& run = {}) {
    QMenu* current = nullptr;
    for (const WindowMenuRow<W>& row : rows) {
        std::function<void()> action;
        if (const auto handler = row.handler) {
            W* target = &window;
            if (run) {
                const QString position = QString::fromUtf8(row.caption).remove(QLatin1Char('&'));
                action = [target, handler, position, run] { run(position, [target, handler] { handler(*target); }); };
            } else {
                action = [target, handler] { handler(*target); };
            }
        }
        AddWindowMenuRow(bar, &window, current, row.name, row.caption, row.shortcut, std::move(action), row.flags);
    }
}
