/*
 * Builds the object list window: a read-only, multi-select grid of search rows, a hidden label
 * holding the list kind, and File and Item menus over them. setRst binds the rows to TolmaQ and
 * then hands them to the grid, which groups them by OBJECT_TYPE and OWNER and sorts them by
 * OBJECT_NAME. A double-click, Enter or Item > Show calls ListActivate, which reads TolmaQ and the
 * grid's selection to open one object. Init must run after construction: it restores the saved
 * geometry, and loaded_ then lets Unload save it back. The registered kind makes fresh windows
 * through NewFrameChild plus Init.
 */
#include "sqlwindow/object_list_window.h"
#include "dictionary/source.h"
#include "foundation/app_context.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/features.h"
#include "foundation/layout_qt.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "grid/result_grid_widget.h"
#include "printing/grid_print_widget.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/mdi_menus_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/task_store.h"
#include "tasks/window_kinds.h"
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace {
const QString kWhat = QStringLiteral("The object list");
const QString kSection = QStringLiteral("ObjList");

// The grid column of a field, case ignored; -1 when none.
int ColumnNamed(const ResultGrid& grid, const char* name) {
    // Scans the column keys, not the captions, and the first match wins, so a later column with
    // the same key is never returned.
    for (int c = 0; c < grid.columnCount(); ++c)
        if (grid.columnKey(c).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return c;
    return -1;
}

}  // namespace

ObjListForm::ObjListForm(QWidget* parent) : ChildWindow(parent) {
    setObjectName(QStringLiteral("ObjListForm"));
    setWindowTitle(QStringLiteral("Objects"));
    List = new ResultGrid(this);
    List->setObjectName(QStringLiteral("List"));
    List->setAllowEdit(false);
    List->setAllowAddNew(false);
    List->setMultiSelect(true);
    List->setRowHeadersVisible(true);
    // Any double-click calls ListActivate, which decides from the kind and the selection whether
    // anything opens.
    connect(List, &ResultGrid::doubleClicked, this, [this](const GridHit&) { ListActivate(*this); });
    // Only Return and Enter are taken and marked handled; other keys leave handled as it was.
    connect(List, &ResultGrid::keyPressed, this, [this](QKeyEvent* event, bool* handled) {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return;
        ListActivate(*this);
        *handled = true;
    });
    WatchControlKeys(List);
    // Giving focus to the window passes it on to the grid.
    setFocusProxy(List);
    GridPrint_ggp = new GridPrint(this);
    GridPrint_ggp->ForwardHeaderClicks(List);
    Control = NewHiddenLabel(this, "Control");
    TipoLb = NewHiddenLabel(this, "Tipo");
    buildMenus();
    // Initial size in twips; RestoreWindowQt in Init can replace it with the saved one.
    resize(TwipsToPixels(6000), TwipsToPixels(4000));
}

void ObjListForm::buildMenus() {
    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QStringLiteral("MenuBar"));
    MenuBar->setNativeMenuBar(false);
    QMenu* file = MenuBar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    // Wraps a member step so that a std::exception is reported under the menu entry's name instead
    // of leaving the Qt slot; other exception types are not caught here.
    const auto guarded = [this](void (ObjListForm::*step)(), const char* position) {
        return [this, step, position] {
            try {
                (this->*step)();
            } catch (const std::exception& e) {
                ReportError(QString::fromLatin1(position), ErrorFromException(e, QStringLiteral("Kelvora")));
            }
        };
    };
    AddWindowMenuEntry(this, file, "QueryMnu", QStringLiteral("&Query"), {}, guarded(&ObjListForm::showQuery, "Query"));
    AddWindowMenuEntry(this, file, "ExtractAllMnu", QStringLiteral("Extract ALL Code"), {},
                       guarded(&ObjListForm::extractAllCode, "Extract ALL Code"));
    QMenu* item = MenuBar->addMenu(QStringLiteral("&Item"));
    item->setObjectName(QStringLiteral("ItemMenu"));
    // No guard is needed here because ListActivate runs its own work inside IgnoringFailure.
    AddWindowMenuEntry(this, item, "ShowMnu", QStringLiteral("&Show"), {}, [this] { ListActivate(*this); });
    AddToolsMenu(MenuBar, MenuShortcuts::TextOnly);
    AddOptionsMenu(MenuBar, *this, MenuShortcuts::TextOnly);
    AddWindowsMenu(MenuBar, *this);
}

void ObjListForm::Init() {
    CommonWindowSetup();
    // A bad options file or a print setup that fails does not stop the window from opening; the
    // defaults stay.
    IgnoringFailure([this] { RestoreWindowQt(this, kSection, App().optionsFile); });
    IgnoringFailure([this] { GridPrint_ggp->SetUp(App().container); });
    // Set only once Init is done, so a window unloaded before that never writes its settings.
    loaded_ = true;
}

void ObjListForm::resizeEvent(QResizeEvent* event) {
    // The menu bar sits at the top and the grid fills the rest; std::max keeps the grid height at
    // 0 when the window is shorter than the menu bar.
    const int top = MenuBar->sizeHint().height();
    MenuBar->setGeometry(0, 0, width(), top);
    List->setGeometry(0, top, width(), std::max(0, height() - top));
    ChildWindow::resizeEvent(event);
}

void ObjListForm::setRst(RecordsetRef rows) {
    // TolmaQ binds the rows before they are moved into the grid; rows must not be used after the
    // move.
    TolmaQ.bind(rows);
    List->setRecordset(std::move(rows));
    IgnoringFailure([this] { GridPrint_ggp->BindWithTotals(List, windowTitle()); });
    // A missing column is skipped, so a result without OWNER is grouped by type alone, and one
    // with neither column is not grouped.
    std::vector<GridSortKey> groups;
    for (const char* field : {"OBJECT_TYPE", "OWNER"})
        if (const int c = ColumnNamed(*List, field); c >= 0) groups.push_back({c, false});
    std::vector<GridSortKey> keys;
    if (const int c = ColumnNamed(*List, "OBJECT_NAME"); c >= 0) keys.push_back({c, false});
    List->arrange(groups, keys);
    List->setAllGroupsExpanded(true);
}

// The kind lives in the hidden label's text, which is where ListActivate reads it.
void ObjListForm::setListKind(const QString& kind) { TipoLb->setText(kind); }

QString ObjListForm::listKind() const { return TipoLb->text(); }

void ObjListForm::showList() { ShowChild(*this); }

void ObjListForm::closeList() { UnloadByProgram(); }

void ObjListForm::showQuery() {
    NavigatorFor(QStringLiteral("The SQL window"))
        .showInSqlWindow(QStringLiteral("Queries-1.txt"), TolmaQ.CurrentQuery(), false, true);
}

void ObjListForm::extractAllCode() {
    // With no rows bound, no SQL window is opened at all.
    if (!TolmaQ.rst) return;
    // A sorted copy: the grid keeps the user's order.
    TolmaQuery sorted;
    sorted.bind(RecordsetRef(TolmaQ.rst->copy()));
    sorted.rst->setSort(QStringLiteral("Object_Type,object_name"));
    QString script;
    sorted.MovePreStart();
    while (sorted.NextRecord()) {
        OraObjInfo info;
        // Rows whose object data cannot be read, or that have no CREATE text, are left out without
        // a message. The script is shown even when it comes out empty.
        if (!info.ExtractObjectData(sorted)) continue;
        const StoredText ddl = GetCreateDDL(info);
        if (!ddl.found) continue;
        // Separators go only between statements, so three objects give two separators.
        if (!script.isEmpty()) script += kCrLf + kStatementSeparator + kCrLf;
        script += ddl.text;
    }
    NavigatorFor(QStringLiteral("The SQL window")).showInSqlWindow(QStringLiteral("SQL-Utils.txt"), script, false, true);
}

void ObjListForm::SaveState(const QString& section) {
    // Failures leave the list empty when it comes back.
    IgnoringFailure([&] { SaveResultRows(section, TolmaQ.rst.get()); });
}

void ObjListForm::RestoreState(const QString& section) {
    // The caption comes back even when the rows fail to restore.
    setWindowTitle(ReadTaskKey(section, QStringLiteral("Caption")));
    IgnoringFailure([&] {
        // When no rows are restored, setRst is not called and the grid stays empty.
        if (std::unique_ptr<db::Recordset> rows = RestoreResultRows(section)) setRst(RecordsetRef(std::move(rows)));
    });
}

void ObjListForm::Unload() {
    // The print helper is released after the base unload, and settings are saved only for a window
    // whose Init completed.
    ChildWindow::Unload();
    GridPrint_ggp->Release();
    if (loaded_) IgnoringFailure([this] { SaveWindowQt(this, kSection, App().optionsFile); });
}

void ListActivate(ObjListForm& window) {
    TolmaQuery& rows = window.TolmaQ;
    if (!rows.rst || rows.RecCount() == 0) return;
    const QString kind = window.listKind();
    // Only the kinds CODE and O, compared through SameText, open anything; every other kind does
    // nothing.
    if (!SameText(kind, "CODE") && !SameText(kind, "O")) return;
    // Opening is best effort: whatever fails here has been said by the window that failed.
    IgnoringFailure([&] {
        const std::vector<qint64> selected = window.List->selectedRecords();
        // The first selected record is used, or else the current one; a negative record means
        // there is no row to open.
        const qint64 record = selected.empty() ? window.List->currentRecord() : selected.front();
        if (record < 0) return;
        // Moves the recordset to that record so that OpenObjectFromRow reads its fields.
        rows.rst->setBookmark(rows.rst->bookmarkAt(record));
        if (!OpenObjectFromRow(rows)) return;
        // When there is no Object_name field, the object is still opened but no Find is sent.
        const int name = rows.rst->fieldIndex(QStringLiteral("Object_name"));
        if (name < 0) return;
        SetCommandArgument(rows.rst->value(name).toString());
        if (CommandWindow* target = TargetWindow()) SendToWindow(*target, kVerbFind);
    });
}

ObjListForm& NewObjectListWindow() {
    CommandWindow& made = OpenWindowOfKind(kTipoObjListForm, QString(), kWhat);
    auto* window = qobject_cast<ObjListForm*>(made.commandObject());
    // The kind's window is not an ObjListForm, so callers never receive a null reference.
    if (!window) RaiseWindowUnavailable(kWhat);
    return *window;
}

NewObjectList ObjectListWindows() {
    return []() -> ObjectListView& { return NewObjectListWindow(); };
}

void RegisterObjectListWindowKind() {
    WindowKind kind;
    kind.tipo = kTipoObjListForm;
    // The argument is ignored; each call makes a new window and runs Init on it.
    kind.open = [](const QString&) -> CommandWindow* {
        auto* window = &NewFrameChild<ObjListForm>();
        window->Init();
        return window;
    };
    // The request is ignored, and the restored window is shown at once.
    kind.restore = [](const WindowRestoreRequest&) -> RestorableWindow* {
        ObjListForm& window = NewObjectListWindow();
        ShowChild(window);
        return &window;
    };
    Kinds().add(std::move(kind));
}
