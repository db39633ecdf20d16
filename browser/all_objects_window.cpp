/*
 * Lists database objects that match type, status, age, owner and name filters, and runs per-object
 * commands on the row the user picks. Filters() reads the widgets into an ObjectListFilters, and
 * RunQuery turns that into either a catalogue read or a dictionary SQL statement. SetRst binds the
 * result to both query_ and the List grid, and every row command then reads the object through
 * toCurrentRow and currentObject. updatingBoxes_ stops typeBoxChanged while type boxes are set in
 * bulk, and fromServer_ remembers which connection filled the list. Init must follow construction;
 * Unload saves the filters only once Init has finished.
 */
#include "browser/all_objects_window.h"
#include "dictionary/object_search.h"
#include "db/current_connection.h"
#include "dictionary/catalog_lookup.h"
#include "db/query.h"
#include "db/recordset.h"
#include "db/sql_one.h"
#include "dictionary/object_identity.h"
#include "dictionary/source.h"
#include "editor/sql_format.h"
#include "foundation/app_context.h"
#include "foundation/clipboard_qt.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/dialogs.h"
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
#include "tasks/tools_commands.h"
#include "tasks/window_kinds.h"
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace {
// Source name used for every RaisedError thrown by fail and for RunReporting and ReportError, so
// errors from this window carry one label.
const QString kSource = QStringLiteral("Kelvora");
// Tag property values for the filter controls: kIniTag goes on the type, sequence, synonym and
// validity boxes, and kNameFilterTag only on ProcName.
const QString kIniTag = QStringLiteral("\u00B7Auto=Ini\u00B7");
const QString kNameFilterTag = QStringLiteral("\u00B7Name=Filter\u00B7\u00B7Auto=Ini,Save\u00B7");
// Width of the "Selected" mark column, converted with TwipsToPixels in SetRst.
constexpr int kMarkTwips = 300;

// Checks App().synchronizedServers before dereferencing it; when none is set,
// RaiseFeatureUnavailable is called with the feature's name.
SynchronizedServers& synchronizedServers() {
    if (!App().synchronizedServers) RaiseFeatureUnavailable(QStringLiteral("Execution on synchronized servers"));
    return *App().synchronizedServers;
}

// Case-insensitive match of a type or owner against an ASCII literal, so "trigger" matches
// "TRIGGER" and "public" matches "PUBLIC".
bool isType(const QString& type, const char* name) { return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

// Throws a RaisedError with number -1 and kSource and never returns, so the rest of the calling
// step is abandoned.
[[noreturn]] void fail(const QString& text) { throw RaisedError(-1, kSource, text); }

}  // namespace

// Widgets are built before the menus, and buildControls ends by applying default filters; saved
// filters are applied later, by Init.
AllObjects::AllObjects(QWidget* parent) : ChildWindow(parent) {
    setObjectName(QStringLiteral("AllObjects"));
    setWindowTitle(QStringLiteral("All Objects"));
    buildControls();
    buildMenus();
    resize(TwipsToPixels(9000), TwipsToPixels(6000));
}

AllObjects::~AllObjects() = default;

void AllObjects::buildControls() {
    // Each toolbar button forwards to a window command; LbCant and a stretch follow the buttons so
    // the count label sits just after them.
    QHBoxLayout* bar = NewToolbar(this, "Toolbar", &Toolbar);
    RefreshBtn = NewToolButton(Toolbar, "RefreshBtn", QStyle::SP_MediaPlay, QStringLiteral("Execute Find"));
    connect(RefreshBtn, &QToolButton::clicked, this, [this] { RunQuery(); });
    FromClipCmd = NewToolButton(Toolbar, "FromClipCmd", QStyle::SP_FileDialogContentsView, QStringLiteral("Objects Like... (Clipboard)"));
    connect(FromClipCmd, &QToolButton::clicked, this, [this] {
        // FromClipCmd runs a tools command rather than a member; guarded reports any error under
        // "FromClip".
        guarded(QStringLiteral("FromClip"), [] { ToolsCommand(kToolObjectsLike); });
    });
    ShowCodeBtn = NewToolButton(Toolbar, "ShowCodeBtn", QStyle::SP_FileIcon, QStringLiteral("Show Code"));
    // OpenRowMode takes 1 for code, 2 for describe and 3 for data, the same numbers the Item menu
    // entries pass.
    connect(ShowCodeBtn, &QToolButton::clicked, this, [this] { OpenRowMode(1); });
    DescBtn = NewToolButton(Toolbar, "DescBtn", QStyle::SP_FileDialogDetailedView, QStringLiteral("Describe Table/View"));
    connect(DescBtn, &QToolButton::clicked, this, [this] { OpenRowMode(2); });
    DataShow = NewToolButton(Toolbar, "DataShow", QStyle::SP_FileDialogListView, QStringLiteral("View Data"));
    connect(DataShow, &QToolButton::clicked, this, [this] { OpenRowMode(3); });
    DropBtn = NewToolButton(Toolbar, "DropBtn", QStyle::SP_TrashIcon, QStringLiteral("Drop Objects"));
    connect(DropBtn, &QToolButton::clicked, this, [this] { DropMarked(); });
    // LbCant shows the object count written by SetRst and the progress text written by
    // CodeCreateForAll.
    LbCant = new QLabel(Toolbar);
    LbCant->setObjectName(QStringLiteral("LbCant"));
    LbCant->setMinimumWidth(120);
    for (QWidget* w : std::initializer_list<QWidget*>{RefreshBtn, FromClipCmd, ShowCodeBtn, DescBtn, DataShow, DropBtn, LbCant})
        bar->addWidget(w);
    bar->addStretch(1);

    Filters_ = new QWidget(this);
    Filters_->setObjectName(QStringLiteral("Filters"));
    auto* types = new QHBoxLayout(Filters_);
    types->setContentsMargins(2, 0, 2, 0);
    ProgCH = new QCheckBox(QStringLiteral("&Procedures"), Filters_);
    ProgCH->setObjectName(QStringLiteral("ProgCH"));
    // Tristate so typeBoxChanged can show the group box grey (partially checked) as well as ticked
    // or cleared.
    ProgCH->setTristate(true);
    types->addWidget(ProgCH);
    // One box per kTypeFilters entry; TableCH is placed just before index kFirstTableFilter, so in
    // the layout the boxes before it follow ProgCH and the rest follow TableCH.
    for (int i = 0; i < kTypeFilterCount; ++i) {
        if (i == kFirstTableFilter) {
            TableCH = new QCheckBox(QStringLiteral("&Tables/Views"), Filters_);
            TableCH->setObjectName(QStringLiteral("TableCH"));
            TableCH->setTristate(true);
            types->addSpacing(12);
            types->addWidget(TableCH);
        }
        auto* box = new QCheckBox(QString::fromLatin1(kTypeFilters[size_t(i)].caption), Filters_);
        box->setObjectName(QStringLiteral("Filtro(%1)").arg(i));
        // The tag joins the entry's codeOra value with kIniTag.
        box->setProperty("tag", QStringLiteral("\u00B7CodeORA=%1\u00B7").arg(kTypeFilters[size_t(i)].codeOra) + kIniTag);
        // Every change to a type box recomputes the two group boxes, unless updatingBoxes_ is set.
        connect(box, &QCheckBox::toggled, this, [this] { typeBoxChanged(); });
        Filtro[size_t(i)] = box;
        types->addWidget(box);
    }
    // clicked fires only on user clicks, so the setCheckState calls in typeBoxChanged (also
    // signal-blocked) never loop back into groupBoxClicked.
    connect(ProgCH, &QCheckBox::clicked, this, [this] { groupBoxClicked(true); });
    connect(TableCH, &QCheckBox::clicked, this, [this] { groupBoxClicked(false); });
    types->addSpacing(12);
    SeqsCheck = new QCheckBox(QStringLiteral("Seq&uences"), Filters_);
    SeqsCheck->setObjectName(QStringLiteral("SeqsCheck"));
    SeqsCheck->setProperty("tag", kIniTag);
    SynonymsCheck = new QCheckBox(QStringLiteral("S&ynonyms"), Filters_);
    SynonymsCheck->setObjectName(QStringLiteral("SynonymsCheck"));
    SynonymsCheck->setProperty("tag", kIniTag);
    types->addWidget(SeqsCheck);
    types->addWidget(SynonymsCheck);
    types->addStretch(1);

    StatusFilt = new QWidget(this);
    StatusFilt->setObjectName(QStringLiteral("StatusFilt"));
    auto* status = new QHBoxLayout(StatusFilt);
    status->setContentsMargins(2, 0, 2, 0);
    // Exclusive radio group; Filters() maps the checked button's index straight to StatusFilter,
    // and index 2 is the default.
    auto* validGroup = new QButtonGroup(StatusFilt);
    const char* validCaptions[] = {"&Valid", "&Invalid", "&Both"};
    for (int i = 0; i < 3; ++i) {
        Valid[size_t(i)] = new QRadioButton(QString::fromLatin1(validCaptions[i]), StatusFilt);
        Valid[size_t(i)]->setObjectName(QStringLiteral("Valid(%1)").arg(i));
        Valid[size_t(i)]->setProperty("tag", kIniTag);
        validGroup->addButton(Valid[size_t(i)], i);
        status->addWidget(Valid[size_t(i)]);
    }
    Valid[2]->setChecked(true);
    status->addSpacing(12);
    // The day options map by index to DaysFilter in Filters(); index 3 is the default.
    auto* daysGroup = new QButtonGroup(StatusFilt);
    const char* dayCaptions[] = {"Hoy", "Ayer", "Una Semana", "Todos"};
    for (int i = 0; i < 4; ++i) {
        OptDias[size_t(i)] = new QRadioButton(QString::fromLatin1(dayCaptions[i]), StatusFilt);
        OptDias[size_t(i)]->setObjectName(QStringLiteral("OptDias(%1)").arg(i));
        daysGroup->addButton(OptDias[size_t(i)], i);
        status->addWidget(OptDias[size_t(i)]);
    }
    OptDias[3]->setChecked(true);
    // Picking a day option clears the name and reruns the query at once, except for
    // DaysFilter::Any (see daysChosen).
    connect(daysGroup, &QButtonGroup::idClicked, this, [this](int id) { daysChosen(id); });
    status->addSpacing(12);
    auto* ownerLabel = new QLabel(QStringLiteral("&Owner:"), StatusFilt);
    OwnerFilter = new QLineEdit(StatusFilt);
    OwnerFilter->setObjectName(QStringLiteral("OwnerFilter"));
    ownerLabel->setBuddy(OwnerFilter);
    connect(OwnerFilter, &QLineEdit::returnPressed, this, [this] { RunQuery(); });
    status->addWidget(ownerLabel);
    status->addWidget(OwnerFilter);
    status->addStretch(1);

    ProcName = new QComboBox(this);
    ProcName->setObjectName(QStringLiteral("ProcName"));
    ProcName->setEditable(true);
    // NoInsert keeps Enter from adding entries; names enter the history only through RunQuery,
    // which puts a new one first.
    ProcName->setInsertPolicy(QComboBox::NoInsert);
    ProcName->setProperty("tag", kNameFilterTag);
    ProcName->setMinimumContentsLength(30);
    connect(ProcName->lineEdit(), &QLineEdit::returnPressed, this, [this] { RunQuery(); });
    // Typing a name puts the day options back to index 3, the default checked above.
    connect(ProcName->lineEdit(), &QLineEdit::textEdited, this, [this] { OptDias[3]->setChecked(true); });

    List = new ResultGrid(this);
    List->setObjectName(QStringLiteral("List"));
    List->setGroupByBoxText(kGroupByBoxText);
    List->setAllowEdit(false);
    connect(List, &ResultGrid::clicked, this, [this](const GridHit& hit, Qt::MouseButton button) { gridClicked(hit, button); });
    connect(List, &ResultGrid::doubleClicked, this, [this](const GridHit& hit) { gridDoubleClicked(hit); });
    // The view's key presses go through eventFilter for copy, Enter, letters and Up.
    List->view()->installEventFilter(this);
    WatchControlKeys(List->view());
    GridPrint_ggp = new GridPrint(this);
    // The print widget receives the grid's header clicks.
    GridPrint_ggp->ForwardHeaderClicks(List);

    // Placed off screen at -2000,-2000: when it gets focus, eventFilter sends focus to ProcName,
    // or with Ctrl held to the widget after OwnerFilter.
    FocusGetter = new QLineEdit(this);
    FocusGetter->setObjectName(QStringLiteral("FocusGetter"));
    FocusGetter->setGeometry(-2000, -2000, 10, 10);
    FocusGetter->installEventFilter(this);
    // Hidden label holding fromServer_, rewritten after each successful RunQuery.
    FromServerLb = new QLabel(this);
    FromServerLb->setObjectName(QStringLiteral("FromServer"));
    FromServerLb->hide();
    auto* control = new QLabel(this);
    control->setObjectName(QStringLiteral("Control"));
    control->hide();

    // These controls get the event filter so Tab from any of them jumps to the grid.
    for (QWidget* w : std::initializer_list<QWidget*>{OwnerFilter, ProcName, SeqsCheck, SynonymsCheck}) w->installEventFilter(this);
    // Default filters put every box and option into a known state before Init restores saved ones.
    SetFilters(ObjectListFilters{});
}

void AllObjects::buildMenus() {
    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QStringLiteral("MenuBar"));
    MenuBar->setNativeMenuBar(false);
    // Wraps AddWindowMenuEntry so each entry is registered against this window with its object
    // name, caption, key and action.
    const auto entry = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& key,
                              std::function<void()> action) { return AddWindowMenuEntry(this, menu, name, caption, key, std::move(action)); };

    QMenu* objects = MenuBar->addMenu(QStringLiteral("All &Objects"));
    objects->setObjectName(QStringLiteral("AllObjectsMenu"));
    // F9 refreshes while keeping the current row index (see Refresh).
    entry(objects, "RefreshMnu", QStringLiteral("&Refresh"), QKeySequence(Qt::Key_F9), [this] { Refresh(); });
    entry(objects, "NewMnu", QStringLiteral("New"), {}, [this] {
        // Opens another All Objects window under a fresh unique file name, so it does not answer
        // to this window's file.
        guarded(QStringLiteral("New"), [] { OpenAllObjectsWindow(UniqueWindowFile(QStringLiteral("AllObj"), QStringLiteral("txt"))); });
    });
    entry(objects, "QueryMnu", QStringLiteral("Query..."), {}, [this] { ShowQuery(); });
    entry(objects, "CodeCreateAllMnu", QStringLiteral("Code CREATE for all..."), {}, [this] { CodeCreateForAll(); });

    ItemMenu = MenuBar->addMenu(QStringLiteral("&Item"));
    ItemMenu->setObjectName(QStringLiteral("ItemMenu"));
    entry(ItemMenu, "ShowCodeMnu", QStringLiteral("Show &Code"), {}, [this] { OpenRowMode(1); });
    entry(ItemMenu, "DescribeMnu", QStringLiteral("D&escribe"), {}, [this] { OpenRowMode(2); });
    entry(ItemMenu, "ShowDataMnu", QStringLiteral("Show &Data"), {}, [this] { OpenRowMode(3); });
    entry(ItemMenu, "ReferencedByMnu", QStringLiteral("&Referenced by..."), {}, [this] { ReferencedBy(); });
    ItemMenu->addSeparator();
    entry(ItemMenu, "CompileMnu", QStringLiteral("Compile"), {}, [this] { Compile(); });
    entry(ItemMenu, "EnableMnu", QStringLiteral("Enable"), {}, [this] { SetTriggerEnabled(true); });
    entry(ItemMenu, "DisableMnu", QStringLiteral("Disable"), {}, [this] { SetTriggerEnabled(false); });
    entry(ItemMenu, "PublicSynonymMnu", QStringLiteral("Create Public Synonym"), QKeySequence(Qt::SHIFT | Qt::Key_F9),
          [this] { CreatePublicSynonym(); });
    entry(ItemMenu, "CodeCreateMnu", QStringLiteral("Code CREATE"), {}, [this] { CodeCreate(); });
    entry(ItemMenu, "ToTaskNotesMnu", QStringLiteral("To Task Notes"), {}, [this] { ToTaskNotes(); });
    ItemMenu->addSeparator();
    entry(ItemMenu, "DropMnu", QStringLiteral("Dro&p..."), {}, [this] { DropMarked(); });

    QMenu* view = MenuBar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    // The View entries clear the command argument and go through handleVerb, the same path the
    // verbs take when sent from outside.
    QAction* types = entry(view, "TypeFilterMnu", QStringLiteral("&Type Filter"), {}, [this] {
        SetCommandArgument(QString());
        handleVerb(kVerbTypeFilter);
    });
    QAction* status = entry(view, "StatusFilterMnu", QStringLiteral("&Status/Owner Filter"), {}, [this] {
        SetCommandArgument(QString());
        handleVerb(kVerbStatusOwnerFilter);
    });
    // Checkable and checked by default; Init and handleVerb show or hide the filter bars from
    // their checked state.
    for (QAction* a : {types, status}) {
        a->setCheckable(true);
        a->setChecked(true);
        a->setProperty("tag", QStringLiteral("Auto=ini"));
    }

    AddToolsMenu(MenuBar, MenuShortcuts::TextOnly);
    AddOptionsMenu(MenuBar, *this, MenuShortcuts::TextOnly);
    AddWindowsMenu(MenuBar, *this);
}

// Looks up a menu action by object name; Init and handleVerb dereference the result, so their
// names must match those given in buildMenus.
QAction* AllObjects::Entry(const QString& name) const { return MenuBar->findChild<QAction*>(name); }

// Stacks the menu bar, then the toolbar and filter bars that are visible, a 135-twip gap, ProcName
// at most 5000 twips wide, another gap, and the grid filling the rest. A hidden bar adds no
// height, so hiding StatusFilt moves ProcName and the grid up by its height; std::max keeps the
// grid's size at zero or more when the window is very small.
void AllObjects::layoutControls() {
    int top = MenuBar->sizeHint().height();
    MenuBar->setGeometry(0, 0, width(), top);
    const auto place = [this, &top](QWidget* bar) {
        if (bar->isHidden()) return;
        const int h = bar->sizeHint().height();
        bar->setGeometry(0, top, width(), h);
        top += h;
    };
    place(Toolbar);
    place(Filters_);
    place(StatusFilt);
    top += TwipsToPixels(135);
    const int margin = TwipsToPixels(100);
    const int nameHeight = ProcName->sizeHint().height();
    ProcName->setGeometry(margin, top, std::min(width() - 2 * margin, TwipsToPixels(5000)), nameHeight);
    top += nameHeight + TwipsToPixels(135);
    List->setGeometry(margin, top, std::max(0, width() - 2 * margin), std::max(0, height() - top - margin));
}

// Layout is redone before the base handler runs, so the children already fit the new size.
void AllObjects::resizeEvent(QResizeEvent* event) {
    layoutControls();
    ChildWindow::resizeEvent(event);
}

// ---- Init and state ----

void AllObjects::Init(const QString& aFileName) {
    // Set first: RestoreWindowQt and SaveWindowQt key on FileTitle(fileName_), and the kVerbId
    // check in handleVerb compares against it.
    fileName_ = aFileName;
    guarded(QStringLiteral("Init"), [this] {
        // The flag is held during restore so each restored type box does not recompute the group
        // boxes; one typeBoxChanged follows.
        updatingBoxes_ = true;
        RestoreWindowQt(this, FileTitle(fileName_), TaskContentsFile());
        updatingBoxes_ = false;
        typeBoxChanged();
    });
    // Cleared again outside guarded: if the restore throws, the reset inside the step is skipped
    // and the flag would keep blocking typeBoxChanged.
    updatingBoxes_ = false;
    CommonWindowSetup();
    // A print setup failure does not stop the window from opening.
    IgnoringFailure([this] { GridPrint_ggp->SetUp(App().container); });
    // The filter bars follow the restored check state of their View menu entries.
    Filters_->setVisible(Entry(QStringLiteral("TypeFilterMnu"))->isChecked());
    StatusFilt->setVisible(Entry(QStringLiteral("StatusFilterMnu"))->isChecked());
    refreshCaption();
    layoutControls();
    // Only with a host: when this window's sub-window is activated, focus goes to the grid if it
    // has rows, otherwise to the name box.
    if (Host())
        connect(Host()->Area(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
            if (!sub || sub != SubWindow()) return;
            if (List->rowCount() > 0)
                List->setFocus();
            else
                ProcName->setFocus();
        });
    // Gates saving in Unload, so a window whose Init never finished does not write its filters.
    initialised_ = true;
}

void AllObjects::refreshCaption() { setWindowTitle(QStringLiteral("All Objects @") + CurrentConnection().server); }

// The file name is always written; rows are saved only when there are some, and otherwise an empty
// Data key is written.
void AllObjects::SaveState(const QString& section) {
    WriteTaskKey(section, QStringLiteral("Filename"), fileName_);
    const RecordsetRef rows = query_.rst;
    if (!rows || rows->recordCount() == 0) {
        WriteTaskKey(section, QStringLiteral("Data"), QString());
        return;
    }
    SaveResultRows(section, rows.get());
}

// With no saved rows the list stays empty; otherwise SetRst binds them just like a query result.
void AllObjects::RestoreState(const QString& section) {
    if (std::unique_ptr<db::Recordset> rows = RestoreResultRows(section)) SetRst(RecordsetRef(std::move(rows)));
}

// Cleared before the base check, so closing this window never asks to save changes.
bool AllObjects::QueryUnload(CloseReason reason) {
    SetModified(false);
    return ChildWindow::QueryUnload(reason);
}

// Base unload, then the print widget is released, then the filters are saved.
void AllObjects::Unload() {
    ChildWindow::Unload();
    GridPrint_ggp->Release();
    // The filters are a convenience: the window closes even when they cannot be kept.
    IgnoringFailure([this] {
        if (initialised_) SaveWindowQt(this, FileTitle(fileName_), TaskContentsFile());
    });
}

void AllObjects::handleVerb(const QString& verb) {
    auto is = [&verb](const QString& name) { return verb.compare(name, Qt::CaseInsensitive) == 0; };
    // Answers true only when the argument names this window's file, ignoring case; a window with
    // no file name never answers.
    if (is(kVerbId)) {
        if (!fileName_.isEmpty() && fileName_.compare(CommandArgument(), Qt::CaseInsensitive) == 0) SetCommandAnswer(true);
    } else if (is(kVerbTypeFilter)) {
        Filters_->setVisible(Entry(QStringLiteral("TypeFilterMnu"))->isChecked());
        layoutControls();
    } else if (is(kVerbStatusOwnerFilter)) {
        StatusFilt->setVisible(Entry(QStringLiteral("StatusFilterMnu"))->isChecked());
        layoutControls();
    } else if (is(kVerbSetConectado) || is(kVerbSetDesConectado)) {
        refreshCaption();
    }
}

// Runs the step through RunReporting with this window's source and number -1, labelling any error
// with the given position.
void AllObjects::guarded(const QString& position, const std::function<void()>& step) {
    RunReporting(position, kSource, -1, step);
}

// ---- filters ----

ObjectListFilters AllObjects::Filters() const {
    // The type boxes are read one by one; the group boxes map their three check states onto
    // GroupState.
    ObjectListFilters f;
    for (int i = 0; i < kTypeFilterCount; ++i) f.types[size_t(i)] = Filtro[size_t(i)]->isChecked();
    const auto state = [](const QCheckBox* box) {
        switch (box->checkState()) {
        case Qt::Checked: return GroupState::Ticked;
        case Qt::PartiallyChecked: return GroupState::Grey;
        default: return GroupState::Cleared;
        }
    };
    f.procedures = state(ProgCH);
    f.tables = state(TableCH);
    f.sequences = SeqsCheck->isChecked();
    f.synonyms = SynonymsCheck->isChecked();
    // status and days take the index of the checked radio; with none checked, the
    // ObjectListFilters default stays.
    for (int i = 0; i < 3; ++i)
        if (Valid[size_t(i)]->isChecked()) f.status = StatusFilter(i);
    for (int i = 0; i < 4; ++i)
        if (OptDias[size_t(i)]->isChecked()) f.days = DaysFilter(i);
    f.owner = OwnerFilter->text();
    f.names = ProcName->currentText();
    return f;
}

void AllObjects::SetFilters(const ObjectListFilters& f) {
    updatingBoxes_ = true;
    // The type boxes are set under the flag and followed by one typeBoxChanged, as in Init.
    for (int i = 0; i < kTypeFilterCount; ++i) Filtro[size_t(i)]->setChecked(f.types[size_t(i)]);
    updatingBoxes_ = false;
    typeBoxChanged();
    SeqsCheck->setChecked(f.sequences);
    SynonymsCheck->setChecked(f.synonyms);
    // f.status and f.days are used as array indexes, so they must lie in 0..2 and 0..3.
    Valid[size_t(f.status)]->setChecked(true);
    OptDias[size_t(f.days)]->setChecked(true);
    OwnerFilter->setText(f.owner);
    ProcName->setCurrentText(f.names);
}

void AllObjects::typeBoxChanged() {
    // Skipped during bulk updates; the caller runs it once afterwards.
    if (updatingBoxes_) return;
    ObjectListFilters f;
    for (int i = 0; i < kTypeFilterCount; ++i) f.types[size_t(i)] = Filtro[size_t(i)]->isChecked();
    const auto show = [](QCheckBox* box, GroupState state) {
        // Blocks the box's signals so setting the derived state does not count as a user change.
        const QSignalBlocker blocker(box);
        box->setCheckState(state == GroupState::Ticked ? Qt::Checked : state == GroupState::Grey ? Qt::PartiallyChecked : Qt::Unchecked);
    };
    show(ProgCH, ProceduresState(f));
    show(TableCH, TablesState(f));
}

void AllObjects::groupBoxClicked(bool procedures) {
    QCheckBox* group = procedures ? ProgCH : TableCH;
    // A click on a grey box ticks it; the user never sets grey.
    const bool on = group->checkState() != Qt::Unchecked;
    ObjectListFilters f = Filters();
    if (procedures)
        TickProcedures(f, on);
    else
        TickTables(f, on);
    // The new tick set is applied in bulk, then typeBoxChanged replaces the state Qt set with the
    // one derived from the type boxes.
    updatingBoxes_ = true;
    for (int i = 0; i < kTypeFilterCount; ++i) Filtro[size_t(i)]->setChecked(f.types[size_t(i)]);
    updatingBoxes_ = false;
    typeBoxChanged();
}

void AllObjects::daysChosen(int index) {
    // DaysFilter::Any neither clears the name nor runs the query; every other option does both.
    if (index == int(DaysFilter::Any)) return;
    ProcName->setCurrentText(QString());
    RunQuery();
}

// ---- the list ----

void AllObjects::RunQuery() {
    guarded(QStringLiteral("Execute Find"), [this] {
        // A dialect that refuses the dictionary capability gets an information message and no
        // query.
        if (const QString refusal = CurrentDialect().refusal(db::Capability::Dictionary, QStringLiteral("All Objects")); !refusal.isEmpty()) {
            CurrentDialogs().message(QStringLiteral("All Objects"), refusal, MsgIcon::Information);
            return;
        }
        const db::Dialect& dialect = CurrentDialect();
        ObjectListFilters f = Filters();
        // An unfiltered list needs confirmation; any answer but Yes cancels the run.
        if (AsksForUnfilteredList(f, dialect.catalog() != nullptr) &&
            CurrentDialogs().message(QString(), QStringLiteral("Sin filtro por nombre. \u00BFEsta seguro?"), MsgIcon::Question,
                                     MsgButtons::YesNo) != MsgAnswer::Yes)
            return;
        // The name filter is normalised and shown as run; a non-blank name not yet in the history
        // is put first.
        f.names = NameFilterAsRun(f.names);
        ProcName->setCurrentText(f.names);
        if (!f.names.trimmed().isEmpty() && ProcName->findText(f.names) < 0) ProcName->insertItem(0, f.names);
        // Catalogue path: objects are read through the catalogue, kept or dropped client side
        // against today's date, and the query text is cleared, since no statement was run.
        if (dialect.catalog()) {
            std::vector<db::CatalogObject> objects;
            {
                // BusyPointer is scoped to the catalogue read only.
                BusyPointer busy;
                const QDate today = QDate::currentDate();
                for (db::CatalogObject& object : CatalogObjects(CurrentCatalog(QStringLiteral("All Objects")),
                                                                CatalogListTypes(f), CatalogOwner(dialect.storedName(f.owner)),
                                                                CatalogListPatterns(f, dialect)))
                    if (CatalogListKeeps(object, f, today)) objects.push_back(std::move(object));
            }
            query_.SetQuery(QString());
            SetRst(CatalogObjectRows(objects));
            fromServer_ = CurrentConnection().server;
            FromServerLb->setText(fromServer_);
            return;
        }
        // Dictionary path: the filters become one SQL statement; an empty statement means nothing
        // to list.
        const QString sql = ObjectListQuery(f, CurrentObjectListForm(UseSysObj()), DictionaryPrefix(), true);
        // The last list stays, as after a query error.
        if (sql.isEmpty()) {
            CurrentDialogs().message(QStringLiteral("All Objects"), NothingToListText(), MsgIcon::Information);
            return;
        }
        // BusyOn and BusyOff are paired by hand: on a RaisedError the busy state is cleared before
        // the message box, and the list stays as it was.
        RecordsetRef rows;
        BusyOn();
        try {
            rows = GetRecordset(sql, false);
        } catch (const RaisedError& error) {
            BusyOff();
            CurrentDialogs().message(error.info().source, error.info().description, MsgIcon::Critical);
            return;
        }
        BusyOff();
        // query_ and the list are replaced only after a successful fetch; fromServer_ is then read
        // by relocateRow and CodeCreateForAll.
        query_.SetQuery(sql);
        SetRst(rows);
        fromServer_ = CurrentConnection().server;
        FromServerLb->setText(fromServer_);
    });
}

void AllObjects::Refresh() {
    // Keeps the row index, not the record; when the new list has fewer rows, no row is reselected.
    const int row = List->currentRow();
    RunQuery();
    if (row >= 0 && row < List->rowCount()) List->setCurrentCell(row, std::max(0, List->currentColumn()));
}

void AllObjects::ShowQuery() {
    guarded(QStringLiteral("Query"), [this] {
        // Uses the same normalised filters RunQuery would use, so the statement shown is the one
        // that would run.
        ObjectListFilters f = Filters();
        f.names = NameFilterAsRun(f.names);
        // An engine's catalogue is read, not queried: there is no statement to show.
        if (CurrentDialect().catalog()) {
            CurrentDialogs().message(QStringLiteral("All Objects"), CurrentDialect().notAvailableText(QStringLiteral("Query")),
                                     MsgIcon::Information);
            return;
        }
        const QString sql = ObjectListQuery(f, CurrentObjectListForm(UseSysObj()),
                                            DictionaryPrefix(), false);
        if (sql.isEmpty()) {
            CurrentDialogs().message(QStringLiteral("All Objects"), NothingToListText(), MsgIcon::Information);
            return;
        }
        // Formatted before it is handed over, not in the SQL window afterwards: the same text,
        // and asking twice finds it there instead of appending it again.
        NavigatorFor(QStringLiteral("The SQL window")).showInSqlWindow(QStringLiteral("Queries-1.txt"), PrettySQL(sql), false, true);
    });
}

// A null recordset is refused with an error. BatchOptimistic locking lets setCell write the mark,
// status, enabled and comment cells. Captions are the lowercased column keys, TriggerType is
// hidden, and rows are arranged by OBJECT_TYPE, then OBJECT_NAME, when both columns exist.
void AllObjects::SetRst(RecordsetRef aRst) {
    if (!aRst) fail(QStringLiteral("Rst is nothing"));
    aRst->detach();
    aRst->setLockType(db::LockType::BatchOptimistic);
    PrepareObjectRows(*aRst);
    query_.bind(aRst);
    List->setRecordset(aRst);
    LbCant->setText(QString::number(aRst->recordCount()) + QStringLiteral(" objects"));
    for (int c = 0; c < List->columnCount(); ++c) List->setColumnCaption(c, List->columnKey(c).toLower());
    if (const int trigger = List->columnIndex(QStringLiteral("TriggerType")); trigger >= 0) List->setColumnVisible(trigger, false);
    if (const int mark = List->columnIndex(QStringLiteral("Selected")); mark >= 0) {
        // The caption first: a column is never narrower than its caption.
        List->setColumnCaption(mark, QStringLiteral("x"));
        List->setColumnWidth(mark, TwipsToPixels(kMarkTwips));
    }
    // Cached for OpenRow, which treats opening a row from this column as editing the table
    // comment.
    commentsColumn_ = List->columnIndex(QStringLiteral("Comments"));
    const int type = List->columnIndex(QStringLiteral("OBJECT_TYPE"));
    const int name = List->columnIndex(QStringLiteral("OBJECT_NAME"));
    if (type >= 0 && name >= 0) List->arrange({GridSortKey{type, false}}, {GridSortKey{name, false}});
    IgnoringFailure([&] {
        GridPrint_ggp->SetTitle(windowTitle());
        GridPrint_ggp->BindWithTotals(List, windowTitle());
    });
}

// Moves the recordset cursor to the grid's current record; false when there is no recordset or the
// record is out of range. ExtractObjectData reads query_ at its cursor, so currentObject must call
// this first.
bool AllObjects::toCurrentRow() {
    const RecordsetRef rows = query_.rst;
    const qint64 record = List->currentRecord();
    if (!rows || record < 0 || record >= rows->recordCount()) return false;
    return rows->setBookmark(rows->bookmarkAt(record));
}

bool AllObjects::currentObject(OraObjInfo& info) {
    if (!toCurrentRow()) return false;
    return info.ExtractObjectData(query_);
}

// Reads by record index without moving the cursor; an empty string is returned for a missing
// column, no current record or a null value.
QString AllObjects::rowValue(const QString& column) const {
    const RecordsetRef rows = query_.rst;
    const int field = rows ? rows->fieldIndex(column) : -1;
    const qint64 record = List->currentRecord();
    if (field < 0 || record < 0) return {};
    const QVariant value = rows->valueAt(record, field);
    return value.isValid() ? value.toString() : QString();
}

// Moves the cursor to the record, writes the value, then update and acceptChanges so the edit does
// not stay pending; only that grid row is redrawn. The cursor is left on the record.
void AllObjects::setCell(qint64 record, const QString& column, const QString& value) {
    const RecordsetRef rows = query_.rst;
    const int field = rows ? rows->fieldIndex(column) : -1;
    if (field < 0 || record < 0) return;
    rows->setBookmark(rows->bookmarkAt(record));
    rows->setValue(field, value);
    rows->update();
    rows->acceptChanges();
    List->refreshRow(List->rowOfRecord(record));
}

void AllObjects::setRowValue(const QString& column, const QString& value) { setCell(List->currentRecord(), column, value); }

// The message only appears when the column is missing or hidden; otherwise the new value in the
// grid is the confirmation.
void AllObjects::confirmShown(const QString& column, const QString& text, const QString& title) {
    const int c = List->columnIndex(column);
    if (c < 0 || !List->isColumnVisible(c)) CurrentDialogs().message(title, text, MsgIcon::Information);
}

// The mark cell holds "x" for marked and " " for unmarked, so each click flips it.
void AllObjects::ToggleMark(int row) {
    const qint64 record = List->recordAt(row);
    if (record < 0 || !query_.rst) return;
    const int field = query_.rst->fieldIndex(QStringLiteral("Selected"));
    if (field < 0) return;
    const bool marked = query_.rst->valueAt(record, field).toString() == QLatin1String("x");
    setCell(record, QStringLiteral("Selected"), marked ? QStringLiteral(" ") : QStringLiteral("x"));
}

// ---- grid ----

void AllObjects::gridClicked(const GridHit& hit, Qt::MouseButton button) {
    // The clicked column is remembered for OpenRow. A right click first makes a data cell current
    // so the Item menu acts on it.
    if (hit.column >= 0) mouseColumn_ = hit.column;
    if (button == Qt::RightButton) {
        if (hit.area == GridArea::Cell) List->setCurrentCell(hit.row, hit.column);
        ItemMenu->popup(QCursor::pos());
        return;
    }
    if (button != Qt::LeftButton || hit.area != GridArea::Cell) return;
    // A left click on a data cell in the mark area toggles the mark.
    if (inMarkArea(hit)) ToggleMark(hit.row);
}

// False when the "Selected" column is missing or hidden. Example: a mark column starting at x=40
// and 20 pixels wide accepts clicks from 40 up to 60 plus TwipsToPixels(200).
bool AllObjects::inMarkArea(const GridHit& hit) const {
    const int mark = List->columnIndex(QStringLiteral("Selected"));
    if (mark < 0 || !List->isColumnVisible(mark)) return false;
    if (hit.column == mark) return true;
    // A click just past the narrow mark column counts as on it.
    const QTableView* view = List->view();
    const int left = view->viewport()->mapTo(List, QPoint(view->columnViewportPosition(mark), 0)).x();
    return hit.pos.x() >= left && hit.pos.x() < left + List->columnWidth(mark) + TwipsToPixels(200);
}

void AllObjects::gridDoubleClicked(const GridHit& hit) {
    if (hit.area != GridArea::Cell) return;
    // Records the column so OpenRow knows whether the comments cell was opened.
    mouseColumn_ = hit.column;
    OpenRow();
}

void AllObjects::OpenRow() {
    guarded(QStringLiteral("Open"), [this] {
        // Uses the clicked column when one was recorded, otherwise the grid's current column.
        const int column = mouseColumn_ >= 0 ? mouseColumn_ : List->currentColumn();
        // On the comments column only a TABLE row opens the comment editor; other types do nothing
        // there.
        if (commentsColumn_ >= 0 && column == commentsColumn_) {
            if (isType(rowValue(QStringLiteral("object_type")), "TABLE")) EditComment();
            return;
        }
        OraObjInfo info;
        if (!currentObject(info)) return;
        // relocateRow may rewrite ObjID and Status, so the cursor is placed again and a fresh
        // OraObjInfo is read before opening.
        if (!relocateRow()) return;
        toCurrentRow();
        OraObjInfo fresh;
        if (fresh.ExtractObjectData(query_)) OpenObject(fresh, 0);
    });
    // Reset after each open, so a later open picks the current column unless a click or Enter sets
    // it again.
    mouseColumn_ = -1;
}

// Returns true without a lookup when the list came from the current server, or from none.
// Otherwise it finds the row's object on the current server and refreshes its cells; false, after
// a warning, when it is not there.
bool AllObjects::relocateRow() {
    const QString current = CurrentConnection().server;
    if (fromServer_.isEmpty() || fromServer_ == current) return true;
    const QString owner = rowValue(QStringLiteral("owner"));
    const QString name = rowValue(QStringLiteral("object_name"));
    const QString type = rowValue(QStringLiteral("object_type"));
    const db::Dialect& dialect = CurrentDialect();
    if (!dialect.oracleDictionary()) {
        // The name is a LIKE pattern to the catalogue: "_" matches any character.
        const Qt::CaseSensitivity cs = dialect.caseInsensitiveNames() ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // A name such as "A_B" as a pattern also finds "AXB"; the exact name and type compare
        // skips such matches.
        for (const db::CatalogObject& object : CatalogObjects(CurrentCatalog(QStringLiteral("Open")), {type}, CatalogOwner(owner), name)) {
            if (object.name.compare(name, cs) != 0 || object.type.compare(type, Qt::CaseInsensitive) != 0) continue;
            setCell(List->currentRecord(), QStringLiteral("Status"), object.status);
            return true;
        }
        CurrentDialogs().message(QString(), ObjectNotFoundText(fromServer_, current), MsgIcon::Warning);
        return false;
    }
    // The lookup's first column is written to ObjID and its second to Status.
    const RecordsetRef found = GetRecordset(ObjectLookupQuery(owner, name, type), false);
    if (!found || !found->moveFirst() || found->eof()) {
        CurrentDialogs().message(QString(), ObjectNotFoundText(fromServer_, current), MsgIcon::Warning);
        return false;
    }
    const qint64 record = List->currentRecord();
    setCell(record, QStringLiteral("ObjID"), found->value(0).toString());
    setCell(record, QStringLiteral("Status"), found->value(1).toString());
    return true;
}

void AllObjects::OpenRowMode(int mode) {
    guarded(QStringLiteral("Open"), [this, mode] {
        // Nothing happens when there is no current row.
        OraObjInfo info;
        if (currentObject(info)) OpenObject(info, mode);
    });
}

void AllObjects::EditComment() {
    guarded(QStringLiteral("Comments"), [this] {
        const QString owner = rowValue(QStringLiteral("owner"));
        const QString name = rowValue(QStringLiteral("object_name"));
        // Returns quietly when the row has no name; the capability check then refuses dialects
        // without comments.
        if (name.isEmpty()) return;
        QString comment = rowValue(QStringLiteral("Comments"));
        CurrentDialect().require(db::Capability::Comments, QStringLiteral("Comments"));
        // A cancelled or blank answer changes nothing; otherwise the statement goes to every
        // synchronized server and the grid shows the trimmed comment.
        if (!AskText(QStringLiteral("All Sincronized Servers"), QStringLiteral("COMMENT ON TABLE ") + owner + QLatin1Char('.') + name,
                     comment) ||
            comment.trimmed().isEmpty())
            return;
        synchronizedServers().executeOnAll(TableCommentStatement(owner, name, comment), false);
        setRowValue(QStringLiteral("Comments"), comment.trimmed());
    });
}

// ---- row commands ----

void AllObjects::ReferencedBy() {
    guarded(QStringLiteral("Referenced by"), [this] {
        OraObjInfo info;
        // The references list is opened for the object's name only.
        if (currentObject(info)) NavigatorFor(QStringLiteral("The references list")).referencedBy(info.Nom);
    });
}

void AllObjects::Compile() {
    guarded(QStringLiteral("Compile"), [this] {
        OraObjInfo info;
        if (!currentObject(info)) return;
        // The capability is checked before the type, and a type that cannot be compiled raises an
        // error naming it.
        CurrentDialect().require(db::Capability::Recompile, QStringLiteral("Compile"));
        if (!IsCompilableType(info.Tipo)) fail(QStringLiteral("Can't compile a ") + info.Tipo);
        if (!SqlExec(CompileStatement(ObjectLabel(info), info.Tipo, info.owner, info.Nom))) return;
        // Status is updated only when SqlExec reports success.
        setRowValue(QStringLiteral("Status"), QStringLiteral("Compiled."));
        confirmShown(QStringLiteral("Status"), QStringLiteral("Compiled."), ObjectLabel(info));
    });
}

void AllObjects::SetTriggerEnabled(bool enable) {
    const QString word = enable ? QStringLiteral("Enable") : QStringLiteral("Disable");
    // word is captured by reference and used only while this step runs, inside the call.
    guarded(word, [this, enable, &word] {
        OraObjInfo info;
        if (!currentObject(info)) return;
        CurrentDialect().require(db::Capability::Recompile, word);
        // Only triggers can be enabled or disabled; other types raise an error naming the type.
        if (!isType(info.Tipo, "TRIGGER")) fail(QStringLiteral("Can't ") + word + QStringLiteral(" a ") + info.Tipo);
        if (!SqlExec(TriggerStateStatement(ObjectLabel(info), enable))) return;
        const QString shown = enable ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
        setRowValue(QStringLiteral("Enabled"), shown);
        confirmShown(QStringLiteral("Enabled"), shown, ObjectLabel(info));
    });
}

void AllObjects::CreatePublicSynonym() {
    guarded(QStringLiteral("Create Public Synonym"), [this] {
        // The capability is checked before any row is read, so a refused dialect gets an error
        // even with no row selected.
        CurrentDialect().require(db::Capability::Synonyms, QStringLiteral("Create Public Synonym"));
        OraObjInfo info;
        if (!currentObject(info)) return;
        synchronizedServers().executeOnAll(PublicSynonymStatement(info.Tipo, info.owner, info.Nom), true);
    });
}

void AllObjects::CodeCreate() {
    guarded(QStringLiteral("Code CREATE"), [this] {
        OraObjInfo info;
        if (!currentObject(info)) return;
        const StoredText ddl = GetCreateDDL(info);
        // The SQL window opens only when DDL was found for the object.
        if (ddl.found) NavigatorFor(QStringLiteral("The SQL window")).showInSqlWindow(QStringLiteral("Code Create"), ddl.text, false, true);
    });
}

void AllObjects::CodeCreateForAll() {
    // The progress lets events run: this command chosen again meanwhile is not a second export.
    if (exporting_) return;
    // processEvents below can let this window be deleted; self turns null then, and every later
    // access checks it.
    const QPointer<AllObjects> self(this);
    const QString position = QStringLiteral("Export All");
    try {
        const QString server = CurrentConnection().server;
        const QString otherServer = QStringLiteral("Esta conecatado a otro servidor. Refresque la lista");
        // A list filled from another server is refused before anything is exported.
        if (!fromServer_.isEmpty() && fromServer_ != server) fail(otherServer);
        // The objects are taken from the list before the first is read: a refresh or a drop run
        // during the export changes the list, not what is exported.
        struct Item {
            qint64 position;
            OraObjInfo info;
        };
        std::vector<Item> items;
        const RecordsetRef rows = query_.rst;
        const qint64 n = rows ? rows->recordCount() : 0;
        // Rows whose object cannot be read are skipped, but item.position keeps the 1-based list
        // position and n counts every row, so the progress reads "Get 3 of 12" even when some rows
        // are skipped.
        for (qint64 i = 0; i < n; ++i) {
            rows->setBookmark(rows->bookmarkAt(i));
            OraObjInfo info;
            if (info.ExtractObjectData(query_)) items.push_back({i + 1, info});
        }
        // Confirmation is asked only for more than 10 rows; anything but Ok cancels.
        if (n > 10 && CurrentDialogs().message(QStringLiteral("Export All"), QStringLiteral("Get DML for %1 objects?").arg(n),
                                               MsgIcon::Question, MsgButtons::OkCancel) != MsgAnswer::Ok)
            return;
        exporting_ = true;
        // exporting_ is cleared on every exit, including a throw, but only while the window still
        // exists.
        const auto done = qScopeGuard([self] {
            if (self) self->exporting_ = false;
        });
        QString text;
        for (const Item& item : items) {
            LbCant->setText(QStringLiteral("Get %1 of %2 ").arg(item.position).arg(n) + item.info.Tipo + QLatin1Char(' ') +
                            item.info.Nom);
            QApplication::processEvents();
            // Closing the window stops the export; nothing is shown.
            if (!self || IsUnloaded()) return;
            // Another server connected meanwhile does not hold these objects.
            if (CurrentConnection().server != server) fail(otherServer);
            // Each object's DDL is followed by a "--*--" line as separator.
            text += GetCreateDDL(item.info).text + kCrLf + QStringLiteral("--*--") + kCrLf;
        }
        // The progress text is replaced by the count of the list as it is now.
        LbCant->setText(QString::number(query_.rst ? query_.rst->recordCount() : 0) + QStringLiteral(" objects"));
        NavigatorFor(QStringLiteral("The SQL window")).showInSqlWindow(QStringLiteral("Extract All"), text, false, true);
    } catch (const std::exception& e) {
        ReportError(position, ErrorFromException(e, kSource, -1));
    }
}

void AllObjects::ToTaskNotes() {
    guarded(QStringLiteral("To Task Notes"), [this] {
        OraObjInfo info;
        if (!currentObject(info)) return;
        CommandWindow* notes = WindowCommands().taskNotesWindow;
        if (!notes) return;
        // The note text is "name (type, owner)" and is passed as the command argument to the notes
        // window; without a notes window nothing is sent.
        SetCommandArgument(info.Nom + QStringLiteral(" (") + info.Tipo + QStringLiteral(", ") + info.owner + QLatin1Char(')'));
        SendToWindow(*notes, kVerbAdd);
    });
}

void AllObjects::DropMarked() {
    guarded(QStringLiteral("Drop"), [this] {
        const RecordsetRef rows = query_.rst;
        if (!rows) return;
        const int mark = rows->fieldIndex(QStringLiteral("Selected"));
        if (mark < 0) return;
        // Collects the records whose mark cell holds "x", in list order.
        const auto marked = [&] {
            std::vector<qint64> records;
            for (qint64 i = 0; i < rows->recordCount(); ++i)
                if (rows->valueAt(i, mark).toString() == QLatin1String("x")) records.push_back(i);
            return records;
        };
        std::vector<qint64> records = marked();
        // With nothing marked, the current row is marked and used, and it stays marked afterwards.
        if (records.empty() && List->currentRecord() >= 0) {
            setCell(List->currentRecord(), QStringLiteral("Selected"), QStringLiteral("x"));
            records = marked();
        }
        bool dropped = false;
        for (const qint64 record : records) {
            rows->setBookmark(rows->bookmarkAt(record));
            OraObjInfo info;
            if (!info.ExtractObjectData(query_)) continue;
            // A public synonym is dropped under the label "Public Synonym name" rather than its
            // object label.
            const bool publicSynonym = isType(info.Tipo, "SYNONYM") && isType(info.owner, "PUBLIC");
            if (DropObject(publicSynonym ? QStringLiteral("Public Synonym ") + info.Nom : ObjectLabel(info))) dropped = true;
        }
        // The list is reloaded only when at least one drop succeeded.
        if (dropped) RunQuery();
    });
}

// ---- keys and focus ----

bool AllObjects::firstRecordRow() const {
    for (int row = List->currentRow() - 1; row >= 0; --row)
        if (List->rowKind(row) == GridRowKind::Record) return false;
    return true;
}

bool AllObjects::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Returning false lets FocusGetter's focus event finish before focus is passed on, to the
    // widget after OwnerFilter when Ctrl was down at the last key press, otherwise to ProcName.
    if (watched == FocusGetter && type == QEvent::FocusIn) {
        if (ctrlDown_) {
            OwnerFilter->setFocus();
            focusNextChild();
        } else {
            ProcName->setFocus();
        }
        return false;
    }
    if (type != QEvent::KeyPress) return ChildWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Remembered from every filtered key press, for the FocusGetter redirect.
    ctrlDown_ = key->modifiers() & Qt::ControlModifier;
    if (watched == List->view()) {
        const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // Copy puts the visible cells of each selected row on the clipboard, tab-separated, with
        // CRLF between rows.
        if (key->matches(QKeySequence::Copy)) {
            QStringList lines;
            for (const int row : List->selectedRows()) {
                QStringList cells;
                for (int c = 0; c < List->columnCount(); ++c)
                    if (List->isColumnVisible(c)) cells << List->cellText(row, c);
                lines << cells.join(QLatin1Char('\t'));
            }
            SetClipboardText(lines.join(kCrLf));
            return true;
        }
        // Enter with no modifiers opens the current cell as if double-clicked there.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            mouseColumn_ = List->currentColumn();
            OpenRow();
            return true;
        }
        // A letter typed in the grid, with or without Shift, moves focus to the name box and is
        // inserted there.
        if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            ProcName->setFocus();
            ProcName->lineEdit()->insert(key->text());
            return true;
        }
        if (key->key() == Qt::Key_Up && mods == Qt::NoModifier && firstRecordRow()) {
            ProcName->setFocus();
            return true;
        }
        return ChildWindow::eventFilter(watched, event);
    }
    // Tab from the filter controls or FocusGetter moves focus to the grid.
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier && watched != List->view()) {
        List->setFocus();
        return true;
    }
    return ChildWindow::eventFilter(watched, event);
}

// ---- the kind ----

void RegisterAllObjectsKind() {
    WindowKind kind;
    kind.tipo = kTipoAllObjects;
    // open creates the child and runs Init with the file name; restore needs a file name and goes
    // through OpenAllObjectsWindow, so an open window for that file is reused.
    kind.open = [](const QString& fileName) -> CommandWindow* {
        auto* window = &NewFrameChild<AllObjects>();
        window->Init(fileName);
        return window;
    };
    kind.restore = [](const WindowRestoreRequest& request) -> RestorableWindow* {
        if (request.fileName.isEmpty()) return nullptr;
        return &OpenAllObjectsWindow(request.fileName);
    };
    kind.restoredByFileName = true;
    Kinds().add(std::move(kind));
    // The new-task command opens, or brings forward, the window for the given file.
    Kinds().addCommand(kNewTaskCommand, [](const QString& fileName) { OpenAllObjectsWindow(fileName); });
}

AllObjects& OpenAllObjectsWindow(const QString& fileName) {
    // A window that answers to this file name is reused only when it is an AllObjects window.
    if (CommandWindow* found = WindowAnsweringId(fileName)) {
        if (auto* window = qobject_cast<AllObjects*>(found->commandObject())) {
            ShowChild(*found);
            return *window;
        }
    }
    CommandWindow& window = OpenWindowOfKind(kTipoAllObjects, fileName, QStringLiteral("The all-objects window"));
    auto* objects = qobject_cast<AllObjects*>(window.commandObject());
    // A kind that opens something other than AllObjects raises an error instead of returning a
    // null reference.
    if (!objects) RaiseWindowUnavailable(QStringLiteral("The all-objects window"));
    ShowChild(window);
    // Only a newly opened window is made the target window.
    SetTargetWindow(&window);
    return *objects;
}
