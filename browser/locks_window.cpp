/*
 * Child window with a tree of sessions above a result grid, split by a bar; the window placement
 * and the split are kept in the "Locks" section of the options file. LoadData gets the rows either
 * from the engine's own catalogue or by running the sessions query through TolmaQ, then binds them
 * to the grid and the printer via rst. It then builds a LocksTree from the same rows and copies it
 * into the QTreeWidget, storing each item's key in Qt::UserRole. ListActivate uses that key to
 * find the tree item for the grid's row. TolmaQ.rst is the shared result: SaveState writes it,
 * RestoreState only binds it, and ListActivate acts only while the grid shows that same recordset.
 */
#include "browser/locks_window.h"
#include "browser/locks_tree.h"
#include "db/catalog.h"
#include "db/current_connection.h"
#include "db/recordset.h"
#include "foundation/app_context.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/features.h"
#include "foundation/layout_qt.h"
#include "foundation/messages.h"
#include "grid/result_grid_widget.h"
#include "printing/grid_print_widget.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/task_store.h"
#include "tasks/window_kinds.h"
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <map>

namespace {
const QString kWhat = QStringLiteral("The sessions-and-locks window");
// Placement and split of the window in Options.ini.
const QString kSection = QStringLiteral("Locks");

// Opens a window of the Locks kind through the window registry and raises when the result is not a
// LocksFrm, so callers always get a usable form.
LocksFrm& newWindow() {
    CommandWindow& window = OpenWindowOfKind(kTipoLocks, QString(), kWhat);
    auto* form = qobject_cast<LocksFrm*>(window.commandObject());
    if (!form) RaiseWindowUnavailable(kWhat);
    return *form;
}
}  // namespace

// The splitter is created last because it takes the tree, the bar and the grid. The size is given
// in twips and converted to pixels.
LocksFrm::LocksFrm(QWidget* parent) : ChildWindow(parent) {
    setObjectName(QStringLiteral("LocksFrm"));
    setWindowTitle(kLocksCaption);
    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    Split = NewSplitBar(this);
    List = new ResultGrid(this);
    List->setObjectName(QStringLiteral("List"));
    List->setRowHeadersVisible(true);
    List->setWholeRowSelection(true);
    List->setAllowDelete(true);
    // Only Return and Enter are claimed; any other key leaves handled untouched, so the grid still
    // processes it.
    connect(List, &ResultGrid::keyPressed, this, [this](QKeyEvent* event, bool* handled) {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return;
        ListActivate();
        *handled = true;
    });
    // Double-clicks on headers or other grid areas are ignored.
    connect(List, &ResultGrid::doubleClicked, this, [this](const GridHit& hit) {
        if (hit.area == GridArea::Cell) ListActivate();
    });
    WatchControlKeys(List);
    GridPrint_ggp = new GridPrint(this);
    GridPrint_ggp->ForwardHeaderClicks(List);
    FileName = NewHiddenLabel(this, "FileName");
    FromServer = NewHiddenLabel(this, "FromServer");
    Control = NewHiddenLabel(this, "Control");
    buildMenus();
    splitter_ = std::make_unique<Splitter>(this, Tree, Split, List);
    resize(TwipsToPixels(9000), TwipsToPixels(6000));
}

LocksFrm::~LocksFrm() = default;

// Printing set-up and restoring the placement each run inside IgnoringFailure, so a failure in
// either still leaves a working window. initialised_ is set after both attempts; Unload checks it
// so that placement is saved only for a window that went through Init.
void LocksFrm::Init() {
    CommonWindowSetup();
    IgnoringFailure([this] { GridPrint_ggp->SetUp(App().container); });
    // A window without saved placement keeps its defaults.
    IgnoringFailure([this] {
        RestoreWindowQt(this, kSection, App().optionsFile);
        layoutTop();
        splitter_->setup(kSection, 50, App().optionsFile);
    });
    initialised_ = true;
}

// The base Unload and the printer release run first. The placement is written last and only when
// Init ran.
void LocksFrm::Unload() {
    ChildWindow::Unload();
    GridPrint_ggp->Release();
    // Placement is a convenience: a file that cannot be written must not keep the window open.
    IgnoringFailure([this] {
        if (!initialised_) return;
        SaveWindowQt(this, kSection, App().optionsFile);
        splitter_->save(kSection, App().optionsFile);
    });
}

// The menu bar spans the top at its preferred height. The tree is repositioned only when it is not
// already right under the bar. Its bottom is the split bar's top when the bar lies below the menu,
// otherwise the middle of the remaining height. Example: height 600 with a menu of 20 gives a bar
// at 20 + 290 = 310 and a tree 290 high. A negative height is clamped to 0.
void LocksFrm::layoutTop() {
    const int top = MenuBar->sizeHint().height();
    MenuBar->setGeometry(0, 0, width(), top);
    if (Tree->y() != top) {
        const int bar = Split->y() > top ? Split->y() : top + (height() - top) / 2;
        Tree->setGeometry(0, top, width(), std::max(0, bar - top));
    }
}

// The tree is placed before the base handler runs, and the splitter lays out afterwards, working
// from the updated position.
void LocksFrm::resizeEvent(QResizeEvent* event) {
    layoutTop();
    ChildWindow::resizeEvent(event);
    splitter_->relayout();
}

// The wrapper is bound before the reference is moved into the grid, so both hold the same
// recordset. A printing bind failure is ignored.
void LocksFrm::rst(RecordsetRef rows) {
    TolmaQ.bind(rows);
    List->setRecordset(std::move(rows));
    IgnoringFailure([this] { GridPrint_ggp->BindWithTotals(List, windowTitle()); });
}

// Uses the first selected record, or the current one when nothing is selected. The tree is walked
// in pre-order, and the first item whose UserRole key matches has all its ancestors expanded
// before it becomes current and is scrolled into view.
void LocksFrm::ListActivate() {
    const RecordsetRef rows = TolmaQ.rst;
    // A restored window holds rows the grid does not show yet.
    if (!rows || rows->recordCount() == 0 || List->recordset() != rows) return;
    const std::vector<qint64> selected = List->selectedRecords();
    const qint64 record = selected.empty() ? List->currentRecord() : selected.front();
    const QString key = SessionKeyOfRecord(*rows, record);
    if (key.isEmpty()) return;
    for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (item->data(0, Qt::UserRole).toString() != key) continue;
        for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
        Tree->setCurrentItem(item);
        Tree->scrollToItem(item);
        return;
    }
}

// A refused capability is shown as information and nothing loads. A fetch failure clears the busy
// state before the message is shown.
void LocksFrm::LoadData() {
    if (const QString refusal = CurrentDialect().refusal(db::Capability::Sessions, kLocksCaption); !refusal.isEmpty()) {
        CurrentDialogs().message(windowTitle(), refusal, MsgIcon::Information);
        return;
    }
    BusyOn();
    try {
        const db::Catalog* catalog = CurrentDialect().catalog();
        // With both a catalogue and a connection, sessions and locks are read from the engine and
        // turned into rows; otherwise the sessions query runs.
        db::Connection* connection = CurrentConnection().connection.get();
        // A remote data server answers the sessions query itself.
        if (catalog && connection)
            TolmaQ.bind(CatalogSessionRows(catalog->sessions(*connection), catalog->locks(*connection)));
        else
            TolmaQ.Init(SessionsTreeQuery()).LoadData();
    } catch (const std::exception& e) {
        // The grid and the tree keep the last result.
        BusyOff();
        CurrentDialogs().message(windowTitle(), ExceptionText(e), MsgIcon::Critical);
        return;
    }
    BusyOff();
    rst(TolmaQ.rst);
    LocksTree tree;
    // If SessionRowsOf raises on a missing column, the tree is built from an empty row list and
    // keeps the error text. The error is shown only after the tree is filled.
    try {
        tree = BuildLocksTree(SessionRowsOf(*TolmaQ.rst));
    } catch (const std::exception& e) {
        tree = BuildLocksTree({});
        tree.error = ExceptionText(e);
    }
    fillTree(tree);
    if (!tree.error.isEmpty()) CurrentDialogs().message(windowTitle(), tree.error, MsgIcon::Critical);
}

// Nodes are indexed by key. Each node with an empty parent becomes a top-level item, and its
// children are added recursively in their listed order. byKey.at throws for a child key without a
// node. Only the Active group starts expanded.
void LocksFrm::fillTree(const LocksTree& tree) {
    Tree->clear();
    std::map<QString, const LocksTreeNode*> byKey;
    for (const LocksTreeNode& node : tree.nodes) byKey[node.key] = &node;
    const std::function<void(QTreeWidgetItem*, const LocksTreeNode&)> addChildren = [&](QTreeWidgetItem* item,
                                                                                         const LocksTreeNode& node) {
        for (const QString& key : node.children) {
            const LocksTreeNode& child = *byKey.at(key);
            auto* childItem = new QTreeWidgetItem(item, {child.text});
            childItem->setData(0, Qt::UserRole, child.key);
            addChildren(childItem, child);
        }
    };
    for (const LocksTreeNode& node : tree.nodes) {
        if (!node.parent.isEmpty()) continue;
        auto* item = new QTreeWidgetItem(Tree, {node.text});
        item->setData(0, Qt::UserRole, node.key);
        addChildren(item, node);
        if (node.key == kLocksActiveKey) item->setExpanded(true);
    }
}

// A missing or empty result writes an empty Data key instead of rows.
void LocksFrm::SaveState(const QString& section) {
    const RecordsetRef rows = TolmaQ.rst;
    if (!rows || rows->recordCount() == 0) {
        WriteTaskKey(section, QStringLiteral("Data"), QString());
        return;
    }
    SaveResultRows(section, rows.get());
}

void LocksFrm::RestoreState(const QString& section) {
    // Only the wrapper gets the rows: grid and tree are filled by the next query.
    if (std::unique_ptr<db::Recordset> rows = RestoreResultRows(section)) TolmaQ.bind(RecordsetRef(std::move(rows)));
}

// open creates a frame child and runs Init without loading. restore opens one through newWindow
// and shows it, leaving the query for later.
void RegisterLocksWindowKind() {
    WindowKind kind;
    kind.tipo = kTipoLocks;
    kind.open = [](const QString&) -> CommandWindow* {
        auto* window = &NewFrameChild<LocksFrm>();
        window->Init();
        return window;
    };
    kind.restore = [](const WindowRestoreRequest&) -> RestorableWindow* {
        LocksFrm& window = newWindow();
        ShowChild(window);
        return &window;
    };
    Kinds().add(std::move(kind));
}

// The capability check runs before any window exists. The load runs after the window is shown.
void OpenLocksWindow() {
    // No empty window on an engine without sessions to show.
    if (const QString refusal = CurrentDialect().refusal(db::Capability::Sessions, kLocksCaption); !refusal.isEmpty()) {
        CurrentDialogs().message(kLocksCaption, refusal, MsgIcon::Information);
        return;
    }
    LocksFrm& window = newWindow();
    ShowChild(window);
    window.LoadData();
}
