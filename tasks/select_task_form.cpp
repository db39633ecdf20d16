/*
 * Runs the task selector, a searchable list of active or archived tasks with commands to create,
 * archive, reactivate and open them. LoadTareas reads the list and hands the same recordset to the
 * grid, the search query and the print helper, then marks the list current. Opening a task, or
 * hiding the window other than by minimizing, clears that mark, so showEvent rereads the list when
 * the window next shows. Typing in the search box filters the rows. Enter or a double click opens
 * the current task through OpenTask, which fills in the steps of the shared opening sequence.
 * Closing the window stores its controls and ends the program.
 */
#include "tasks/select_task_form.h"
#include "printing/grid_print_widget.h"
#include "db/recordset.h"
#include "grid/result_grid_widget.h"
#include "foundation/features.h"
#include "tasks/window_kinds.h"
#include "tasks/work_form.h"
#include "foundation/app_context.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/layout_qt.h"
#include "foundation/messages.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/options_form.h"
#include "tasks/task_selector.h"
#include "tasks/task_store.h"
#include "tasks/text_recovery_qt.h"
#include "tasks/window_state.h"
#include <QAction>
#include <QHBoxLayout>
#include <QToolButton>
#include <QApplication>
#include <QCloseEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Section of the options file the window's controls are restored from in the constructor and
// stored to in closeEvent.
const QString kSection = QStringLiteral("Tareas");
// Passed unchanged to the new-task command when a new task opens.
const QString kAllObjectsFile = QStringLiteral("AllObj-0.txt");

// Designed size of the body, in pixels; the tag layout stretches it from here.
constexpr int kDesignWidth = 640;
// Child geometries in build are given in these design coordinates, before the tag layout takes
// over.
constexpr int kDesignHeight = 420;

// Captions and widths are applied by field name. A field the recordset lacks is skipped, and a
// width of 0 leaves the grid's width.
const struct {
    const char* field;
    const char* caption;
    int width;  // pixels; 0 keeps the grid's own
} kColumns[] = {
    {"ID", "ID", 0},
    {"Name", "Nombre", 420},
    {"LastUsed", "Último Uso", 0},
    {"FArchivada", "Archivada", 0},
};

void setTag(QWidget* widget, const QString& tag) { widget->setProperty("tag", tag); }

}  // namespace

SelectTaskForm::SelectTaskForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SelectTaskForm"));
    setWindowTitle(QStringLiteral("Tareas"));
    build();
    // Restore needs the controls built first.
    RestoreWindowQt(this, kSection, App().optionsFile);
    ApplyColours(this);
    // The window itself stays in the system's colours; the scheme shows in the list.
    QPalette own = palette();
    // The window background takes the system Button colour and its text the system WindowText.
    // This undoes the scheme for the window itself, while the controls the scheme lists keep it.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText})
        own.setColor(role, QApplication::palette().color(role == QPalette::Window ? QPalette::Button : role));
    setPalette(own);
    // The title must be final before LoadTareas, which uses windowTitle as the print title.
    setWindowTitle(SelectorCaption());
    LoadTareas(true);
}

SelectTaskForm::~SelectTaskForm() = default;

void SelectTaskForm::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Controls sit where they were designed and follow the window through their Rsz tags.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("Body"));
    // The body starts at design size, so the fixed geometries below line up. InstallTagLayout then
    // moves and stretches the tagged controls as the body resizes.
    body->resize(kDesignWidth, kDesignHeight);

    Label2 = new QLabel(QStringLiteral("Buscar Tareas:"), body);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(8, 12, 100, 22);

    NewTaskTxt = new QLineEdit(body);
    NewTaskTxt->setObjectName(QStringLiteral("NewTaskTxt"));
    QFont bold = NewTaskTxt->font();
    bold.setBold(true);
    NewTaskTxt->setFont(bold);
    NewTaskTxt->setGeometry(112, 8, 300, 28);
    setTag(NewTaskTxt, QStringLiteral("Rsz=N"));
    // The filter lets eventFilter run the search on each typed key.
    NewTaskTxt->installEventFilter(this);

    CrearTareaCmd = new QPushButton(QStringLiteral("Crear una Nueva Tarea"), body);
    CrearTareaCmd->setObjectName(QStringLiteral("CrearTareaCmd"));
    CrearTareaCmd->setGeometry(424, 6, 200, 32);
    setTag(CrearTareaCmd, QStringLiteral("Rsz=N"));
    connect(CrearTareaCmd, &QPushButton::clicked, this, &SelectTaskForm::createTask);

    TabStrip1 = new QTabBar(body);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1->addTab(QStringLiteral("Tareas Activas"));
    TabStrip1->addTab(QStringLiteral("Archivadas"));
    TabStrip1->setExpanding(false);
    TabStrip1->setGeometry(8, 46, kDesignWidth - 16, 30);
    setTag(TabStrip1, QStringLiteral("Rsz=W"));
    // The signal is connected after the tabs are added. Adding the first tab emits currentChanged,
    // which would otherwise load the list during build.
    connect(TabStrip1, &QTabBar::currentChanged, this, &SelectTaskForm::tabClicked);

    List = new ResultGrid(body);
    List->setObjectName(QStringLiteral("List"));
    List->setGeometry(8, 76, kDesignWidth - 16, kDesignHeight - 84);
    setTag(List, QStringLiteral("Rsz=WH"));
    List->setAllowEdit(false);
    List->setMultiSelect(true);
    List->setWholeRowSelection(true);
    List->setRowHeadersVisible(true);
    List->setGroupByBoxVisible(false);
    List->setFont(bold);
    connect(List, &ResultGrid::keyPressed, this, &SelectTaskForm::gridKey);
    connect(List, &ResultGrid::doubleClicked, this, &SelectTaskForm::gridDoubleClick);
    connect(List, &ResultGrid::headerClicked, this, &SelectTaskForm::headerClick);
    GridPrint_ggp = new GridPrint(this);

    Control = new QLabel(QStringLiteral("Control"), body);
    Control->setObjectName(QStringLiteral("Control"));
    Control->hide();
    Tipo = new QLabel(body);
    Tipo->setObjectName(QStringLiteral("Tipo"));
    Tipo->hide();

    InstallTagLayout(body);
    column->addWidget(body, 1);

    // A strip of buttons rather than a QToolBar, whose overflow button's icon makes Qt load
    // every image format plugin while the selector is being built.
    QHBoxLayout* strip = NewToolbar(this, "Toolbar1", &Toolbar1);
    const struct {
        const char* key;
        const char* toolTip;
        QAction** action;
    } buttons[] = {
        {"Archivar", "Archivar Tarea", &ArchivarBtn},
        {"Reactivar", "Reactivar Tarea", &ReactivarBtn},
    };
    for (const auto& b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        auto* action = new QAction(key, this);
        action->setObjectName(key);
        action->setToolTip(QString::fromLatin1(b.toolTip));
        // key is captured by value, so each button reports its own key.
        connect(action, &QAction::triggered, this, [this, key] { toolbarClick(key); });
        auto* button = new QToolButton(Toolbar1);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        strip->addWidget(button);
        *b.action = action;
    }
    strip->addStretch(1);
    column->addWidget(Toolbar1);
    // The strip's height is added, so the body keeps its design height.
    resize(kDesignWidth, kDesignHeight + Toolbar1->sizeHint().height());
}

void SelectTaskForm::LoadTareas(bool active) {
    // The grid and query_ share ownership of the rows, so filtering through query_ acts on what
    // the grid shows.
    auto rows = std::shared_ptr<db::Recordset>(TaskListRecordset(LoadTaskList(active)));
    // A print setup failure is ignored; the list still loads.
    IgnoringFailure([this] { GridPrint_ggp->SetUp(App().container); });
    query_.bind(rows);
    List->setRecordset(rows);
    active_ = active;
    arrangeColumns();
    IgnoringFailure([this] {
        GridPrint_ggp->SetTitle(windowTitle());
        GridPrint_ggp->BindWithTotals(List, windowTitle());
    });
    // Sorted by LastUsed, descending, so the most recently used task comes first.
    List->sortBy(List->columnIndex(QStringLiteral("LastUsed")), true);
    // The first row is made current, so Enter at once opens the most recent task.
    if (List->rowCount() > 0) List->setCurrentCell(0, List->columnIndex(QStringLiteral("ID")));
    ArchivarBtn->setEnabled(active);
    ReactivarBtn->setEnabled(!active);
    Tipo->setText(QStringLiteral("W"));
    listCurrent_ = true;
}

void SelectTaskForm::arrangeColumns() {
    for (const auto& c : kColumns) {
        const int column = List->columnIndex(QString::fromLatin1(c.field));
        if (column < 0) continue;
        List->setColumnCaption(column, QString::fromUtf8(c.caption));
        if (c.width > 0) List->setColumnWidth(column, c.width);
    }
    // FArchivada shows only in the archived list.
    List->setColumnVisible(List->columnIndex(QStringLiteral("UcaseName")), false);
    List->setColumnVisible(List->columnIndex(QStringLiteral("FArchivada")), !active_);
}

int SelectTaskForm::CurrentTaskRowId() const {
    // Returns 0 when there is no current record or no recordset, and callers treat 0 as no
    // selection.
    const qint64 record = List->currentRecord();
    const auto rows = List->recordset();
    if (record < 0 || !rows) return 0;
    return rows->valueAt(record, rows->fieldIndex(QStringLiteral("ID"))).toInt();
}

MdiWindow* SelectTaskForm::mainWindow() const { return mainWindow_ ? mainWindow_() : nullptr; }

bool SelectTaskForm::OpenTask(int taskId, bool isNew) {
    MdiWindow* main = mainWindow();
    OpenTaskSteps steps;
    // This is the step that fails without a main window. releaseDrawing and offerRecoveredTexts
    // check main themselves.
    steps.showMainWindow = [main] {
        if (!main) throw RaisedError(5, QStringLiteral("OpenTask"), QStringLiteral("The main window is not available"));
        main->ShowChild(main);
        main->FreezeDrawing();
        // Processing events here lets the main window appear before the loading steps run.
        QCoreApplication::processEvents();
    };
    steps.createNotesWindow = [main] { CreateWorkForm(*main); };
    steps.loadTaskWindows = [main] { LoadTaskWindows(*main); };
    // A new task opens with what the features contribute for it (the all-objects window).
    if (const FrameCommand* run = Kinds().command(kNewTaskCommand))
        steps.openAllObjectsWindow = [run = *run] { run(kAllObjectsFile); };
    steps.showSavedTab = [main] { main->ShowSavedTab(); };
    steps.hideSelector = [this] {
        // Pending events are handled before the selector hides.
        QCoreApplication::processEvents();
        hide();
    };
    if (Connector* connector = App().connector) steps.connect = [connector] { connector->connectOpenedTask(); };
    // Opening marks the task used: the list is read again when the selector next shows, even
    // if it was never shown (a task opened from the command line).
    listCurrent_ = false;
    steps.releaseDrawing = [main] {
        if (main) main->ReleaseDrawing();
    };
    steps.offerRecoveredTexts = [main] {
        if (main) OfferRecoveredTexts(*main);
    };
    // The order in which the steps run is decided by ::OpenTask.
    return ::OpenTask(taskId, isNew, steps);
}

void SelectTaskForm::ShowSelector() {
    // Without a window manager nothing maximizes: fill the screen by hand first.
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && !isVisible())
        setGeometry(screen->availableGeometry());
    showMaximized();
    raise();
    activateWindow();
}

bool SelectTaskForm::eventFilter(QObject* watched, QEvent* event) {
    // Only keys that type something, and the text as it is before the key lands in the box.
    if (watched == NewTaskTxt && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The event is not consumed, so the key still reaches the box after the search has run on
        // the old text.
        if (!key->text().isEmpty()) searchKey(NewTaskTxt->text());
    }
    return QWidget::eventFilter(watched, event);
}

void SelectTaskForm::searchKey(const QString& textBeforeKey) {
    const std::optional<QString> filter = TaskFilterForKey(textBeforeKey);
    // The filter is skipped when TaskFilterForKey gives no filter or no list is loaded yet.
    if (!filter || !query_.rst) return;
    // A filter the rows refuse leaves the list as it was.
    if (!query_.rst->setFilter(*filter)) return;
    List->refresh();
}

void SelectTaskForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!listCurrent_) {
        try {
            // A failed reload is reported, and the grid keeps its previous rows.
            LoadTareas(active_);
        } catch (const std::exception& e) {
            ReportError(QStringLiteral("Load Tareas"), ErrorFromException(e, QStringLiteral("LoadTareas")));
        }
    }
    if (List->rowCount() > 0) {
        List->setCurrentCell(0, List->columnIndex(QStringLiteral("ID")));
        // Focus goes into the grid, so Enter opens the first task right away.
        List->view()->setFocus();
    }
}

void SelectTaskForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimizing hides nothing the user can change tasks from.
    if (!event->spontaneous()) listCurrent_ = false;
}

void SelectTaskForm::createTask() {
    try {
        // The prompt starts from the search text, trimmed: "  Ventas " is offered as "Ventas". A
        // cancel or an empty name stops here.
        QString name = NewTaskTxt->text().trimmed();
        if (!AskText(QStringLiteral("Nueva Tarea"), QStringLiteral("Nombre:"), name) || name.isEmpty()) return;
        const int id = CreateTask(name);
        // The active list is reloaded, so the new task is in it before it opens.
        LoadTareas(true);
        OpenTask(id, false);
    } catch (const std::exception& e) {
        CurrentDialogs().message(QString(), ExceptionText(e), MsgIcon::Critical);
    }
}

void SelectTaskForm::tabClicked(int index) {
    try {
        LoadTareas(index == 0);
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("Load Tareas"), ErrorFromException(e, QStringLiteral("LoadTareas")));
    }
}

void SelectTaskForm::toolbarClick(const QString& key) {
    const int id = CurrentTaskRowId();
    // With no current task, both buttons do nothing.
    if (id == 0) return;
    try {
        // The tab strip keeps its selection: archiving shows the active list, reactivating the
        // archived one.
        if (key == QStringLiteral("Archivar")) {
            ArchiveTask(id);
            LoadTareas(true);
        } else if (key == QStringLiteral("Reactivar")) {
            ReactivateTask(id);
            LoadTareas(false);
        }
    } catch (const std::exception& e) {
        ReportError(key, ErrorFromException(e, QStringLiteral("SelectTaskForm")));
    }
}

void SelectTaskForm::gridKey(QKeyEvent* event, bool* handled) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        *handled = true;
        if (const int id = CurrentTaskRowId()) OpenTask(id, false);
    } else if (key == Qt::Key_Escape) {
        *handled = true;
        // Closing goes through closeEvent, which ends the program.
        close();
    }
}

void SelectTaskForm::gridDoubleClick(const GridHit& hit) {
    // Double clicks on headers or empty grid space are ignored.
    if (hit.area != GridArea::Cell && hit.area != GridArea::RowHeader) return;
    if (const int id = CurrentTaskRowId()) OpenTask(id, false);
}

void SelectTaskForm::headerClick(int column, bool* handled) {
    *handled = true;
    const auto& keys = List->sortKeys();
    // The current first sort column is passed, or -1 when the grid is unsorted. The grid's own
    // header sort is suppressed by the handled flag.
    const HeaderSort sort = HeaderClickSort(keys.empty() ? -1 : keys.front().column, column);
    List->sortBy(sort.column, sort.descending);
}

void SelectTaskForm::closeEvent(QCloseEvent* event) {
    // Unloading the selector ends the program.
    // Saving reports its own failures; the program ends all the same.
    IgnoringFailure([this] { SaveWindowQt(this, kSection, App().optionsFile); });
    GridPrint_ggp->Release();
    event->accept();
    // endProgram_ is used when set; otherwise the event loop exits with code 0.
    if (endProgram_) endProgram_();
    else QCoreApplication::exit(0);
}
