#include "tasks/mdi_menus_qt.h"
#include "tasks/child_window.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/options_form.h"
#include "tasks/mdi_windows.h"
#include "tasks/tools_commands.h"
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>

namespace {
struct Entry {
    int index;
    const char* caption;  // nullptr: a separator
    QKeySequence shortcut;
};

QString indexed(const char* name, int index) { return QString::fromLatin1(name) + QStringLiteral("(%1)").arg(index); }

template <typename Run>
QMenu* addMenu(QMenuBar* bar, const char* title, const char* menuName, const char* entryName,
               std::initializer_list<Entry> entries, MenuShortcuts shortcuts, Run run) {
    QMenu* menu = bar->addMenu(QString::fromUtf8(title));
    menu->setObjectName(QString::fromLatin1(menuName));
    for (const Entry& e : entries) {
        if (!e.caption) {
            menu->addSeparator()->setObjectName(indexed(entryName, e.index));
            continue;
        }
        QString caption = QString::fromUtf8(e.caption);
        if (shortcuts == MenuShortcuts::TextOnly && !e.shortcut.isEmpty())
            caption += QLatin1Char('\t') + e.shortcut.toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(caption);
        action->setObjectName(indexed(entryName, e.index));
        if (shortcuts == MenuShortcuts::Bound && !e.shortcut.isEmpty()) action->setShortcut(e.shortcut);
        const int index = e.index;
        QObject::connect(action, &QAction::triggered, menu, [run, index, action](bool checked) {
            // A ticked entry is toggled by its command, not by the menu before it.
            if (action->isCheckable()) {
                const QSignalBlocker quiet(action);
                action->setChecked(!checked);
            }
            run(index);
        });
    }
    return menu;
}
}  // namespace

QMenu* AddToolsMenu(QMenuBar* bar, MenuShortcuts shortcuts) {
    QMenu* menu = addMenu(bar, "&Tools", "ToolsMenu", "ToolMenu",
                          {
                              {kToolSqlWindow, "&SQL Window", QKeySequence(Qt::Key_F8)},
                              {kToolSearchSource, "Search All Source", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F3)},
                              {kToolObjectsLike, "Objects Like... (&Clipboard)", QKeySequence(Qt::CTRL | Qt::Key_B)},
                              {kToolExplainConstraint, "Explain &Constraint", {}},
                              {5, nullptr, {}},
                              {kToolSessions, "DB Sessio&ns", {}},
                              {kToolLocks, "DB Loc&ks", {}},
                              {kToolLocksTree, "Debug E&xternal PL/SQL", {}},
                              {10, nullptr, {}},
                              // Ctrl+H belongs to the SQL window's own entry.
                              {kToolHistory, "&History", {}},
                          },
                          shortcuts, [](int index) { ToolsCommand(index, 0); });
    menu->findChild<QAction*>(indexed("ToolMenu", kToolLocksTree))->setVisible(false);
    return menu;
}

QMenu* AddOptionsMenu(QMenuBar* bar, CommandWindow& window, MenuShortcuts shortcuts) {
    QMenu* menu = addMenu(bar, "&Options", "OptionsMenu", "Opt",
                          {
                              {1, "&General", {}},
                              {2, "&Connection", QKeySequence(Qt::Key_F4)},
                              {3, "&SQL Window", {}},
                              {4, nullptr, {}},
                              {5, "&Font", {}},
                              {6, "Show &Line&&Col", {}},
                              {7, "Show Elapsed &Time", {}},
                              {8, nullptr, {}},
                              {9, "Log Session", {}},
                          },
                          shortcuts, [&window](int index) {
                              OptionsCommand(index, window);
                          });
    for (const int index : {6, 7, 9}) {
        QAction* entry = menu->findChild<QAction*>(indexed("Opt", index));
        entry->setCheckable(true);
        entry->setChecked(true);
    }
    QAction* lineCol = menu->findChild<QAction*>(indexed("Opt", 6));
    QAction* elapsed = menu->findChild<QAction*>(indexed("Opt", 7));
    lineCol->setVisible(false);
    elapsed->setVisible(false);
    lineCol->setProperty("tag", QStringLiteral("Auto=ini"));
    elapsed->setProperty("tag", QStringLiteral("Auto=Ini"));
    return menu;
}

QAction* AddWindowMenuEntry(QWidget* window, QMenu* menu, const char* name, const QString& caption,
                            const QKeySequence& shortcut, std::function<void()> action) {
    QAction* entry = menu->addAction(caption);
    entry->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        entry->setShortcut(shortcut);
        entry->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        window->addAction(entry);
    }
    if (action) QObject::connect(entry, &QAction::triggered, window, [action = std::move(action)] { action(); });
    return entry;
}

QMenu* AddWindowsMenu(QMenuBar* bar, ChildWindow& window) {
    QMenu* menu = bar->addMenu(QStringLiteral("&Windows"));
    menu->setObjectName(QStringLiteral("WindowsMenu"));
    const auto arrange = [&window](ChildArrangement arrangement) {
        return [&window, arrangement] {
            if (window.Host()) ArrangeChildWindows(window.Host()->Area(), arrangement);
        };
    };
    AddWindowMenuEntry(&window, menu, "CascadeMnu", QStringLiteral("Cas&cade"), {}, arrange(ChildArrangement::Cascade));
    AddWindowMenuEntry(&window, menu, "TileVMnu", QStringLiteral("Tile &Vertical"), {}, arrange(ChildArrangement::TileVertical));
    AddWindowMenuEntry(&window, menu, "TileHMnu", QStringLiteral("Tile &Horizontal"), {}, arrange(ChildArrangement::TileHorizontal));
    AddWindowMenuEntry(&window, menu, "ArrangeMnu", QStringLiteral("Arrange &Icons"), {}, arrange(ChildArrangement::ArrangeIcons));
    return menu;
}

QMenuBar* NewWindowMenuBar(QWidget* window) {
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MenuBar"));
    bar->setNativeMenuBar(false);
    return bar;
}

void AddWindowMenuRow(QMenuBar* bar, QWidget* window, QMenu*& current, const char* name, const char* caption,
                      QKeyCombination shortcut, std::function<void()> action, unsigned flags) {
    const QString objectName = name ? QString::fromLatin1(name) : QString();
    if (flags & MenuOfBar) {
        current = bar->addMenu(QString::fromUtf8(caption));
        current->setObjectName(objectName);
        if (flags & EntryGrouped) current->menuAction()->setProperty("menuGroup", true);
        return;
    }
    if (!caption) {
        current->addSeparator()->setObjectName(objectName);
        return;
    }
    const QKeySequence keys = shortcut.key() == Qt::Key_unknown ? QKeySequence() : QKeySequence(shortcut);
    QAction* entry = AddWindowMenuEntry(window, current, name, QString::fromUtf8(caption), keys, std::move(action));
    if (flags & EntryCheckable) entry->setCheckable(true);
    if (flags & EntryChecked) entry->setChecked(true);
    if (flags & EntryIniTag) entry->setProperty("tag", QStringLiteral("Auto=ini"));
    if (flags & EntryHidden) entry->setVisible(false);
    if (flags & EntryGrouped) entry->setProperty("menuGroup", true);
}
