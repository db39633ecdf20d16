// The sessions-and-locks window's menu bar, built from one table of entries.
#include "browser/locks_window.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include "tasks/mdi_menus_qt.h"
#include <QAction>
#include <QMenuBar>

namespace {
using W = LocksFrm;
using Row = WindowMenuRow<W>;

// Entries the window shows but that do nothing here.
void noAction(W&) {}

// Only "&Execute Query" does anything: on F9 it reruns LoadData. Close, Edit and Explain Plan are
// shown with noAction.
const Row kRows[] = {
    {"FileMenu", "&File", {}, nullptr, MenuOfBar},
    {"CloseMnu", "&Close", {}, noAction},
    {"EditMenu", "&Edit", {}, nullptr, MenuOfBar},
    {"EditMnu", "EditMenu", {}, noAction},
    {"CommandMenu", "&Command", {}, nullptr, MenuOfBar},
    {"ExecuteMnu", "&Execute Query", Qt::Key_F9, [](W& w) { w.LoadData(); }},
    {"ExplainMnu", "Explain &Plan", Qt::Key_F11, noAction},
};
}  // namespace

// Finds an entry by its object name among the menu bar's children, for example "ExecuteMnu";
// returns null when there is no such entry.
QAction* LocksFrm::Entry(const QString& name) const { return MenuBar->findChild<QAction*>(name); }

void LocksFrm::buildMenus() {
    MenuBar = NewWindowMenuBar(this);
    // Each entry's call is wrapped, so an exception is reported with the entry's position and does
    // not escape the menu handler.
    AddWindowMenuRows(MenuBar, *this, kRows, [](const QString& position, const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& e) {
            ReportError(position, ErrorFromException(e, position));
        }
    });
    AddToolsMenu(MenuBar, MenuShortcuts::TextOnly);
    AddOptionsMenu(MenuBar, *this, MenuShortcuts::TextOnly);
    AddWindowsMenu(MenuBar, *this);
}
