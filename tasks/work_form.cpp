/*
 * Task notes window: a plain-text notes box kept in the task folder's Notes.txt, a board of item
 * buttons (file, executable or document and object references) held by board_ and stored in the
 * task's contents file, and the recent-activity grid below a split bar. The constructor only
 * builds controls and menus; Load reads the task's files, registers the tab and loads the board,
 * and the grid is filled on a later activation while ActivityLog().recentIsFresh is false.
 * syncItems keeps one BoardItemWidget per board item in buttons_, so each board change is followed
 * by it. Unload writes notes, board, split place and window place back only once Load has
 * succeeded.
 */
#include "tasks/work_form.h"
#include "printing/grid_print_widget.h"
#include "foundation/app_context.h"
#include "tasks/mdi_menus_qt.h"
#include "grid/result_grid_widget.h"
#include "connect/server_registry.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/ini_store.h"
#include "foundation/layout_qt.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/tags.h"
#include "foundation/text_helpers.h"
#include "tasks/activity_log.h"
#include "tasks/board_item_widget.h"
#include "tasks/document_files.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/options.h"
#include "tasks/options_form.h"
#include "tasks/task_store.h"
#include "tasks/work_activity.h"
#include "foundation/features.h"
#include "tasks/work_items.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The designed size, used until RestoreWindowQt and the splitter apply the saved places in Load.
constexpr int kDesignWidth = 720;  // pixels
constexpr int kDesignHeight = 520;
constexpr int kSplitBarHeight = 5;
// The bar's first place is this percentage of the window height; at the designed 520 pixels its
// top is at 520 * 60 / 100 = 312.
constexpr int kSplitPercent = 60;
// Both coordinates of the focus button are this many twips negative, so it can take focus while
// lying outside the visible window.
constexpr int kDummyFocusPlace = -1000;  // twips: off the window
// The error number given to every error this window raises or reports.
constexpr int kFileError = 5;

const QString kNotesFile = QStringLiteral("Notes.txt");
const QString kTaskSection = QStringLiteral("Task");
const QString kSplitSection = QStringLiteral("WorkForm");
const QString kLoadPosition = QStringLiteral("Load Task");
const QString kItemPosition = QStringLiteral("Item");

QString notesTag() {
    return kTagDot + QStringLiteral("Auto=Font,Ini") + kTagDot + kTagDot + QStringLiteral("FontId=Texto") + kTagDot;
}

// Notes.txt keeps CR LF line ends; the box works with bare line feeds.
QString notesForFile(QString text) { return text.replace(QLatin1Char('\n'), kCrLf); }
// CR LF pairs are replaced first so each becomes one line feed; a lone CR left after that also
// becomes a line feed, so "a\r\nb\rc" gives "a\nb\nc".
QString notesForBox(QString text) {
    text.replace(kCrLf, QStringLiteral("\n"));
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Each of left, top, width and height is converted on its own.
QRect pixels(const QRect& twips) {
    return {TwipsToPixels(twips.left()), TwipsToPixels(twips.top()), TwipsToPixels(twips.width()),
            TwipsToPixels(twips.height())};
}

// A caption shown on a button: "&" is a character, not a mnemonic.
QString buttonText(QString caption) { return caption.replace(QLatin1Char('&'), QStringLiteral("&&")); }

// The error is recorded as pending under the source "WorkForm" with kFileError, then the general
// error box shows it.
void showGeneralError(const std::exception& e) {
    SetPendingError(ErrorFromException(e, QStringLiteral("WorkForm"), kFileError));
    GeneralErrorBox();
}
}  // namespace

// board_ is given a measure of a caption: its pixel width in the window's font, turned into twips.
// Controls are built before menus because the item entries scope their keys to boardFrame_, and
// placing needs the menu bar's height.
WorkForm::WorkForm(QWidget* parent)
    : ChildWindow(parent), board_([this](const QString& caption) {
          return PixelsToTwips(QFontMetrics(font()).size(0, caption).width());
      }) {
    setObjectName(QStringLiteral("WorkForm"));
    setWindowTitle(QStringLiteral("Task Notes"));
    resize(kDesignWidth, kDesignHeight);
    buildControls();
    buildMenus();
    placeControls();
}

void WorkForm::buildControls() {
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("WorkMenuBar"));
    menuBar_->setNativeMenuBar(false);

    upper_ = new QWidget(this);
    upper_->setObjectName(QStringLiteral("NotesPanel"));
    auto* row = new QHBoxLayout(upper_);
    row->setContentsMargins(0, 0, 0, 0);
    texto_ = new QTextEdit(upper_);
    texto_->setObjectName(QStringLiteral("Texto"));
    // Only plain text is accepted, since the box's text is written to Notes.txt as plain text.
    texto_->setAcceptRichText(false);
    texto_->setProperty("tag", notesTag());
    boardFrame_ = new QGroupBox(QStringLiteral("Adjuntos"), upper_);
    boardFrame_->setObjectName(QStringLiteral("AdjuntosFrame"));
    boardFrame_->setAcceptDrops(true);
    // The board's clicks and drops go through eventFilter below.
    boardFrame_->installEventFilter(this);
    row->addWidget(texto_, 1);
    row->addWidget(boardFrame_, 1);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("Split"));
    bar->setFrameShape(QFrame::HLine);
    bar->setFrameShadow(QFrame::Raised);
    split_ = bar;

    activity_ = new QGroupBox(QStringLiteral("Actividad con Objetos"), this);
    activity_->setObjectName(QStringLiteral("ActReceinteFrame"));
    auto* column = new QVBoxLayout(activity_);
    list_ = new ResultGrid(activity_);
    list_->setObjectName(QStringLiteral("List"));
    list_->setAllowEdit(false);
    list_->setAllowAddNew(false);
    list_->setGroupByBoxVisible(false);
    column->addWidget(list_);
    // Gp_Aux is attached to the grid each time RefreshRecent fills it and released in Unload.
    Gp_Aux = new GridPrint(this);
    // A double click opens the row's object only on a cell or a row header; other grid areas do
    // nothing.
    connect(list_, &ResultGrid::doubleClicked, this, [this](const GridHit& hit) {
        if (hit.area == GridArea::Cell || hit.area == GridArea::RowHeader) OpenRecentRow();
    });

    dummyFocus_ = new QPushButton(this);
    dummyFocus_->setObjectName(QStringLiteral("DummyFocus"));
    // A 1 by 1 pixel button placed off the window; ClearFocus moves focus to it.
    dummyFocus_->setGeometry(TwipsToPixels(kDummyFocusPlace), TwipsToPixels(kDummyFocusPlace), 1, 1);
    fromServer_ = new QLabel(this);
    fromServer_->setObjectName(QStringLiteral("FromServer"));
    fromServer_->hide();
    control_ = new QLabel(this);
    control_->setObjectName(QStringLiteral("Control"));
    control_->hide();

    // The splitter is given the upper panel, the bar and the activity frame; it is set up with the
    // saved place in Load.
    splitter_ = new Splitter(this, upper_, split_, activity_);
}

void WorkForm::placeControls() {
    // The designed places, below the menu bar; the splitter takes over from Load on.
    const int top = menuBar_->sizeHint().height();
    // With a 24-pixel menu bar at 720 by 520: the notes panel runs from 24 to 312, the bar from
    // 312 to 317, and the activity frame takes the last 520 - 312 - 5 = 203 pixels.
    const int barTop = height() * kSplitPercent / 100;
    menuBar_->setGeometry(0, 0, width(), top);
    upper_->setGeometry(0, top, width(), barTop - top);
    split_->setGeometry(0, barTop, width(), kSplitBarHeight);
    activity_->setGeometry(0, barTop + kSplitBarHeight, width(), height() - barTop - kSplitBarHeight);
}

QAction* WorkForm::addEntry(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& shortcut,
                            QWidget* scope, std::function<void()> action) {
    QAction* entry = menu->addAction(caption);
    entry->setObjectName(name);
    // An entry without keys is not added to the scope widget; it works from its menu only.
    if (!shortcut.isEmpty()) {
        // The keys work while the focus is inside the scope, so the notes box keeps its own.
        entry->setShortcut(shortcut);
        // WidgetWithChildrenShortcut makes Ctrl+C, Ctrl+V, Delete and the like fire only with
        // focus inside the scope, so the board's entries never take these keys from the notes box.
        entry->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        scope->addAction(entry);
    }
    connect(entry, &QAction::triggered, this, std::move(action));
    return entry;
}

void WorkForm::buildMenus() {
    taskMenu_ = menuBar_->addMenu(QStringLiteral("Task"));
    taskMenu_->setObjectName(QStringLiteral("TaskMenu"));
    addEntry(taskMenu_, QStringLiteral("RenameMnu"), QStringLiteral("Re&name"), {}, this, [this] { Rename(); });
    addEntry(taskMenu_, QStringLiteral("ExplorePathMnu"), QStringLiteral("&Explore Path"),
             QKeySequence(Qt::CTRL | Qt::Key_E), this, [this] { ExplorePath(); });
    addEntry(taskMenu_, QStringLiteral("ArrangeItemsMnu"), QStringLiteral("Arrange Items"), {}, this,
             [this] { ArrangeItems(); });
    addEntry(taskMenu_, QStringLiteral("ArchiveMnu"), QStringLiteral("A&rchive"), {}, this, [this] { Archive(); });

    itemMenu_ = menuBar_->addMenu(QStringLiteral("&Item"));
    itemMenu_->setObjectName(QStringLiteral("ItemMenu"));
    // Open and Describe open with kOpenMode, View Data and External Edit with kViewDataMode; each
    // lambda captures its own mode by value.
    const struct {
        const char* name;
        const char* caption;
        int mode;
    } openEntries[] = {{"OpenMnu", "&Open", kOpenMode},
                       {"DescribeMnu", "&Describe", kOpenMode},
                       {"ViewDataMnu", "&View Data", kViewDataMode},
                       {"ExternalEditMnu", "&External Edit", kViewDataMode}};
    for (const auto& e : openEntries) {
        const int mode = e.mode;
        // The entry acts on selectedItem_ as it is when triggered, set by a button's selected
        // signal or by showItemMenu.
        addEntry(itemMenu_, QString::fromLatin1(e.name), QString::fromLatin1(e.caption), {}, boardFrame_,
                 [this, mode] { OpenItemNumber(selectedItem_, mode); });
    }
    addEntry(itemMenu_, QStringLiteral("ReferencedByMnu"), QStringLiteral("&Referenced by..."), {}, boardFrame_,
             [this] { ReferencedBy(selectedItem_); });
    addEntry(itemMenu_, QStringLiteral("EditReferenceMnu"), QStringLiteral("&Edit Reference"), {}, boardFrame_,
             [this] { EditReference(selectedItem_); });
    addEntry(itemMenu_, QStringLiteral("CutMnu"), QStringLiteral("C&ut"), QKeySequence(Qt::CTRL | Qt::Key_X),
             boardFrame_, [this] { CutItem(selectedItem_); });
    addEntry(itemMenu_, QStringLiteral("CopyMnu"), QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C),
             boardFrame_, [this] { CopyItem(selectedItem_); });
    addEntry(itemMenu_, QStringLiteral("PasteMnu"), QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V),
             boardFrame_, [this] { PasteItem(); });
    addEntry(itemMenu_, QStringLiteral("DeleteMnu"), QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete),
             boardFrame_, [this] { DeleteItem(selectedItem_); });
    // The Item menu never shows on the menu bar; showItemMenu pops it up over a button.
    itemMenu_->menuAction()->setVisible(false);

    QMenu* newMenu = menuBar_->addMenu(QStringLiteral("&New"));
    newMenu->setObjectName(QStringLiteral("NewMenu"));
    addEntry(newMenu, QStringLiteral("SearchAllObjectsMnu"), QStringLiteral("Search All &Objects"),
             QKeySequence(Qt::CTRL | Qt::Key_O), this, [this] { SearchAllObjects(); });
    // Gives PackageMnu, ViewMnu and TriggerMnu with captions "&Package" and so on, each passing
    // its kind to NewFromModel.
    for (const char* kind : {"Package", "View", "Trigger"}) {
        const QString k = QString::fromLatin1(kind);
        addEntry(newMenu, k + QStringLiteral("Mnu"), QLatin1Char('&') + k, {}, this, [this, k] { NewFromModel(k); });
    }
    addEntry(newMenu, QStringLiteral("AddFileReferenceMnu"), QStringLiteral("Add &File Reference"),
             QKeySequence(Qt::CTRL | Qt::Key_D), this, [this] { AddFileReference(); });
    addEntry(newMenu, QStringLiteral("AddExeDocReferenceMnu"), QStringLiteral("Add E&xe/Document Reference"),
             QKeySequence(Qt::CTRL | Qt::Key_P), this, [this] { AddExeDocReference(); });

    // The main window's entries answer these keys; here they are only shown.
    AddToolsMenu(menuBar_, MenuShortcuts::TextOnly);
    AddOptionsMenu(menuBar_, *this, MenuShortcuts::TextOnly);

    QMenu* windows = menuBar_->addMenu(QStringLiteral("&Windows"));
    windows->setObjectName(QStringLiteral("WindowsMenu"));
    // Arranging does nothing when the window has no host.
    const auto arrange = [this](ChildArrangement arrangement) {
        if (Host()) ArrangeChildWindows(Host()->Area(), arrangement);
    };
    addEntry(windows, QStringLiteral("CascadeMnu"), QStringLiteral("Cas&cade"), {}, this,
             [arrange] { arrange(ChildArrangement::Cascade); });
    addEntry(windows, QStringLiteral("TileVerticalMnu"), QStringLiteral("Tile &Vertical"), {}, this,
             [arrange] { arrange(ChildArrangement::TileVertical); });
    addEntry(windows, QStringLiteral("TileHorizontalMnu"), QStringLiteral("Tile &Horizontal"), {}, this,
             [arrange] { arrange(ChildArrangement::TileHorizontal); });
    addEntry(windows, QStringLiteral("ArrangeIconsMnu"), QStringLiteral("Arrange &Icons"), {}, this,
             [arrange] { arrange(ChildArrangement::ArrangeIcons); });
    // The list of windows is rebuilt each time the menu opens, so it matches the windows open at
    // that moment.
    connect(windows, &QMenu::aboutToShow, this, [this, windows] { buildWindowsMenu(windows); });
}

void WorkForm::buildWindowsMenu(QMenu* menu) {
    for (QAction* old : menu->actions())
        if (old->property("windowEntry").toBool()) {
            menu->removeAction(old);
            old->deleteLater();
        }
    if (!Host()) return;
    const QList<QMdiSubWindow*> subs = Host()->Area()->subWindowList();
    if (subs.isEmpty()) return;
    // The separator is marked as well, so the next rebuild removes it; it is added only when there
    // is at least one sub-window.
    menu->addSeparator()->setProperty("windowEntry", true);
    for (QMdiSubWindow* sub : subs) {
        auto* child = qobject_cast<ChildWindow*>(sub->widget());
        // Sub-windows that hold no ChildWindow, or a child already unloaded, get no entry.
        if (!child || child->IsUnloaded()) continue;
        QAction* entry = menu->addAction(buttonText(child->windowTitle()));
        entry->setProperty("windowEntry", true);
        entry->setCheckable(true);
        entry->setChecked(Host()->Area()->activeSubWindow() == sub);
        // A QPointer, so a window closed after the menu was built is skipped instead of shown.
        const QPointer<ChildWindow> target(child);
        connect(entry, &QAction::triggered, this, [this, target] {
            if (target && Host()) Host()->ShowChild(target.data());
        });
    }
}

// Returns false after reporting when setup, the task's ini values or Notes.txt fail; the work
// after loaded_ is set reports its own errors under Load Task without making the load fail.
bool WorkForm::Load() {
    try {
        CommonWindowSetup();
        dummyFocus_->move(TwipsToPixels(kDummyFocusPlace), TwipsToPixels(kDummyFocusPlace));
        itemMenu_->menuAction()->setVisible(false);
        taskId_ = CurrentTaskId();
        folder_ = TaskFolder();
        contents_ = TaskContentsFile();
        RestoreWindowQt(this, kTaskSection, contents_);
        taskName_ = IniRead(kTaskSection, QStringLiteral("Name"), contents_);
        if (Host()) Host()->SetTaskName(taskName_);
        QString notes;
        // A failed read of Notes.txt fails the whole load, leaving loaded_ false so Unload writes
        // nothing over the task's notes.
        if (!ReadTextFile(PathJoin(folder_, kNotesFile), notes))
            throw RaisedError(kFileError, QStringLiteral("WorkForm"),
                              QStringLiteral("Error reading file ") + kNotesFile);
        texto_->setPlainText(notesForBox(notes));
        // A failure to give the printer the application is ignored and does not fail the load.
        IgnoringFailure([this] { Gp_Aux->SetApplication(App().container); });
        splitter_->setup(kSplitSection, kSplitPercent, contents_);
        ApplyColours(this);
        // The scheme colours the window's surface; its menus look like the main window's.
        QPalette plain = QApplication::palette(menuBar_);
        // Marking every role as set makes the menu bar use the application palette in full instead
        // of inheriting the colours ApplyColours gave the window.
        plain.setResolveMask(~QPalette::ResolveMask(0));
        menuBar_->setPalette(plain);
    } catch (const std::exception& e) {
        ReportError(kLoadPosition, ErrorFromException(e, QStringLiteral("WorkForm"), kFileError));
        return false;
    }
    // Set only after the task's files were read; Unload saves nothing without it.
    loaded_ = true;
    AttachActivityLogger(taskName_);
    WindowCommands().taskNotesWindow = this;
    // The grid is filled on the first activation.
    ActivityLog().recentIsFresh = false;
    guarded(kLoadPosition, [this] {
        if (MdiWindow* mdi = Host()) {
            mdi->RegisterTab(*this);
            // Each time this window's sub-window becomes active, activated() refreshes the grid
            // when it is stale.
            connect(mdi->Area(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
                if (sub && sub == SubWindow()) activated();
            });
        }
        // The layout is run now so that boardFrame_ has its real size before BoardSize is read for
        // board_.Load.
        upper_->layout()->activate();
        board_.Load(contents_, BoardSize());
        syncItems();
        const QString group = IniRead(QStringLiteral("State"), QStringLiteral("FastConnGroup"), contents_);
        // The saved group text is cut to its leading number and clamped before it is applied.
        SetFastConnGroup(ClampGroup(LeadingNumber(group)));
    });
    return true;
}

void WorkForm::activated() {
    if (!RecentIsFresh()) RefreshRecent();
}

bool WorkForm::RecentIsFresh() const { return ActivityLog().recentIsFresh; }

void WorkForm::RefreshRecent() {
    try {
        // When loading fails, recentIsFresh stays false, so the next activation tries again.
        list_->setRecordset(LoadRecentActivity(taskId_));
        Gp_Aux->AttachGrid(list_);
        ActivityLog().recentIsFresh = true;
    } catch (const std::exception& e) {
        showGeneralError(e);
    }
}

void WorkForm::OpenRecentRow() {
    const RecordsetRef rows = list_->recordset();
    // A grid that has no recordset yet opens nothing.
    if (!rows) return;
    try {
        OpenActivityRow(*rows);
    } catch (const std::exception& e) {
        showGeneralError(e);
    }
}

// The board works in twips, so the frame's pixel size is converted.
QSize WorkForm::BoardSize() const {
    return {PixelsToTwips(boardFrame_->width()), PixelsToTwips(boardFrame_->height())};
}

BoardItemWidget* WorkForm::ItemButton(int number) const {
    const auto it = buttons_.find(number);
    return it == buttons_.end() ? nullptr : it->second.data();
}

QWidget* WorkForm::BoardFrame() const { return boardFrame_; }

void WorkForm::syncItems() {
    // First pass: buttons whose number is no longer on the board are dropped, as are entries whose
    // button is already gone.
    for (auto it = buttons_.begin(); it != buttons_.end();) {
        if (board_.Item(it->first)) {
            ++it;
            continue;
        }
        // Later: the button may be the one whose key or menu removed it.
        if (it->second) {
            it->second->hide();
            it->second->deleteLater();
        }
        it = buttons_.erase(it);
    }
    // Second pass: missing buttons are created and wired, and every button gets its item's
    // caption, picture and place again.
    for (const BoardItem& item : board_.Items()) {
        // operator[] inserts an empty pointer for a new number, which the next lines fill.
        QPointer<BoardItemWidget>& button = buttons_[item.number];
        if (!button) {
            button = new BoardItemWidget(item.number, boardFrame_);
            connect(button, &BoardItemWidget::selected, this, [this](int n) { selectedItem_ = n; });
            connect(button, &BoardItemWidget::dragged, this, &WorkForm::itemDragged);
            connect(button, &BoardItemWidget::opened, this, [this](int n) { OpenItemNumber(n, kOpenMode); });
            connect(button, &BoardItemWidget::menuRequested, this, &WorkForm::showItemMenu);
        }
        button->setText(buttonText(item.caption));
        button->setIcon(BoardItemPicture(ItemImageName(ParseItemCaption(item.caption).type)));
        // The item's rectangle is in twips and becomes pixels here.
        button->setGeometry(pixels(item.rect));
        button->show();
    }
}

void WorkForm::itemDragged(int number, const QPoint& topLeft) {
    // The dragged button's pixel position is scaled to twips for the board, and the window is
    // marked modified.
    board_.Move(number, topLeft * kTwipsPerPixel);
    SetModified(true);
}

void WorkForm::showItemMenu(int number, const QPoint& globalPos) {
    const BoardItem* item = board_.Item(number);
    if (!item) return;
    selectedItem_ = number;
    // Referenced by is enabled only for items whose parsed caption can list references.
    if (auto* references = itemMenu_->findChild<QAction*>(QStringLiteral("ReferencedByMnu")))
        references->setEnabled(CanListReferences(ParseItemCaption(item->caption)));
    itemMenu_->popup(globalPos);
}

void WorkForm::guarded(const QString& position, const std::function<void()>& command) {
    // The position is passed both as the place and as the title of a reported error, with
    // kFileError.
    RunReporting(position, position, kFileError, command);
}

void WorkForm::AddItemString(const QString& itemString) {
    // The board returns 0 when it did not add the string; then nothing changes and nothing is
    // marked modified.
    const int number = board_.AddItemString(itemString, BoardSize());
    if (!number) return;
    syncItems();
    BoardItemWidget* button = ItemButton(number);
    if (button) button->raise();
    SetModified(true);
    // The new button takes focus only when this window is the host's active child.
    if (button && Mdi().host && Mdi().host->ActiveChild() == this) button->setFocus();
}

bool WorkForm::AddActivity(const QDateTime& fecha, const QString& action, const QString& objName, const QString& result,
                           const QString& server, const QString& fileName, const QString& fileNamePrev) {
    // Forwards to the free AddActivity.
    return ::AddActivity(fecha, action, objName, result, server, fileName, fileNamePrev);
}

void WorkForm::Save() {
    // A failed write of the notes throws before the board is saved, so neither is written then.
    if (!WriteTextFile(PathJoin(folder_, kNotesFile), notesForFile(texto_->toPlainText())))
        throw RaisedError(kFileError, QStringLiteral("WorkForm"), QStringLiteral("Error writing file ") + kNotesFile);
    board_.Save(contents_);
}

void WorkForm::ClearFocus() {
    if (dummyFocus_) dummyFocus_->setFocus();
}

void WorkForm::handleVerb(const QString& verb) {
    if (verb == kVerbId) {
        // Answers true only when the argument equals this task's name; otherwise the answer is
        // left alone.
        if (CommandArgument() == taskName_) SetCommandAnswer(true);
    } else if (verb == kVerbAdd) {
        AddItemString(CommandArgument());
    }
    // "SQLW!" and the rest: nothing to do here.
}

void WorkForm::Rename() {
    QString name = taskName_;
    if (!AskText(QStringLiteral("Edit Name"), QStringLiteral("Enter task name"), name)) return;
    // An empty or blank name is ignored; a name that is kept is written as typed, not trimmed.
    if (name.trimmed().isEmpty()) return;
    IniWrite(kTaskSection, QStringLiteral("Name"), name, contents_);
    taskName_ = name;
    if (Host()) Host()->SetTaskName(name);
    else CurrentTask().taskName = name;
}

void WorkForm::ExplorePath() {
    guarded(QStringLiteral("Explore Path"), [this] {
        QString command = CurrentOptions().explorer;
        // A blank option falls back to kDefaultExplorer, and [Path] becomes the folder in quotes:
        // "open [Path]" with folder /tasks/t1 gives open "/tasks/t1".
        if (command.trimmed().isEmpty()) command = kDefaultExplorer;
        command.replace(QStringLiteral("[Path]"), QLatin1Char('"') + folder_ + QLatin1Char('"'));
        DesktopFor(QStringLiteral("The shell")).shellRun(command, folder_);
    });
}

void WorkForm::ArrangeItems() {
    board_.Arrange(BoardSize());
    syncItems();
}

void WorkForm::Archive() {
    const MsgAnswer answer = CurrentDialogs().message(
        QStringLiteral("Archive task"), QStringLiteral("OK to archive task ") + taskName_ + QStringLiteral(" ?"),
        MsgIcon::Question, MsgButtons::YesNo);
    // Any answer other than Yes leaves the task as it is.
    if (answer != MsgAnswer::Yes) return;
    guarded(QStringLiteral("Archive"), [this] {
        ArchiveTask(taskId_);
        // Closing the task unloads this window later, once the menu's event is over.
        if (Mdi().host) Mdi().host->SwitchTasks();
    });
}

void WorkForm::OpenItemNumber(int number, int mode) {
    const BoardItem* item = board_.Item(number);
    if (!item) return;
    const QString caption = item->caption;
    guarded(kItemPosition, [&] { OpenItem(caption, mode, folder_); });
}

void WorkForm::ReferencedBy(int number) {
    const BoardItem* item = board_.Item(number);
    if (!item) return;
    const ItemRef ref = ParseItemCaption(item->caption);
    // An item whose caption cannot list references does nothing, as its disabled menu entry shows.
    if (!CanListReferences(ref)) return;
    guarded(kItemPosition, [&] {
        NavigatorFor(QStringLiteral("The references list")).referencedBy(ref.name);
    });
}

void WorkForm::EditReference(int number) {
    const BoardItem* item = board_.Item(number);
    if (!item) return;
    // The caption is edited without its line breaks, and the edited text replaces it.
    QString text = WithoutLineBreaks(item->caption);
    if (!AskText(QStringLiteral("Reference"), QStringLiteral("Text:"), text)) return;
    board_.SetCaption(number, text);
    syncItems();
}

void WorkForm::CutItem(int number) {
    // Cut is a copy then a delete; a number not on the board does nothing.
    if (!board_.Item(number)) return;
    CopyItem(number);
    DeleteItem(number);
}

void WorkForm::CopyItem(int number) {
    if (const BoardItem* item = board_.Item(number))
        QGuiApplication::clipboard()->setText(WithoutLineBreaks(item->caption));
}

void WorkForm::PasteItem() { AddItemString(QGuiApplication::clipboard()->text()); }

void WorkForm::DeleteItem(int number) {
    // A number the board does not remove changes nothing; the selection is cleared only when it
    // pointed at the removed item.
    if (!board_.Remove(number)) return;
    if (selectedItem_ == number) selectedItem_ = 0;
    syncItems();
    SetModified(true);
}

void WorkForm::SearchAllObjects() {
    guarded(QStringLiteral("Search All Objects"),
            [] {
                // Each search gets its own window file made from "AllObj" and "txt".
                NavigatorFor(QStringLiteral("The all-objects window"))
                    .openAllObjects(UniqueWindowFile(QStringLiteral("AllObj"), QStringLiteral("txt")));
            });
}

void WorkForm::NewFromModel(const QString& kind) {
    guarded(kind, [&] {
        NavigatorFor(QStringLiteral("The source window")).newStoredCode(kind);
    });
}

void WorkForm::AddFileReference() {
    const QString path =
        CurrentDialogs().openFileName(QStringLiteral("Open"), folder_, QtFileFilter(QStringLiteral("All Files|*.*|")));
    // A cancelled dialog gives an empty path and adds nothing.
    if (!path.isEmpty()) AddItemString(ItemCaption(FileReference(path, folder_)));
}

void WorkForm::AddExeDocReference() {
    QString path;
    if (AskText(QStringLiteral("Add Item"), QStringLiteral("Executable or Document Path:"), path))
        AddItemString(ItemCaption(ExeDocReference(path)));
}

// Only the first dropped path is added; the rest are ignored.
void WorkForm::DropFiles(const QStringList& paths) {
    if (paths.isEmpty()) return;
    try {
        // DropFileIntoTask turns the path into an item string for the board, and any exception it
        // throws goes to the general error box.
        AddItemString(DropFileIntoTask(paths.first(), folder_));
    } catch (const std::exception& e) {
        showGeneralError(e);
    }
}

// Answers true only for CloseReason::Program (closing the task or ending the program); a user
// close answers false.
bool WorkForm::QueryUnload(CloseReason reason) { return reason == CloseReason::Program; }

void WorkForm::Unload() {
    // A window that did not finish loading holds no notes or items to save: writing it would
    // wipe the task's.
    if (loaded_) {
        Save();
        splitter_->save(kSplitSection, contents_);
        SaveWindowQt(this, kTaskSection, contents_);
        DetachActivityLogger();
    }
    // The printer is released even when the load failed.
    Gp_Aux->Release();
}

bool WorkForm::eventFilter(QObject* watched, QEvent* event) {
    // Only the board frame's events are handled here; everything else goes to ChildWindow.
    if (watched == boardFrame_) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            ClearFocus();
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Every mouse release on the board clears focus and is consumed; a right button
            // release pops up the Task menu there.
            if (mouse->button() == Qt::RightButton) taskMenu_->popup(mouse->globalPosition().toPoint());
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            // Drags carrying URLs are accepted; every drag event is consumed either way.
            if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList paths;
            // Only local file URLs become paths; the drop is accepted even when none are.
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile()) paths.append(url.toLocalFile());
            drop->acceptProposedAction();
            DropFiles(paths);
            return true;
        }
        default:
            break;
        }
    }
    return ChildWindow::eventFilter(watched, event);
}

void WorkForm::resizeEvent(QResizeEvent* event) {
    ChildWindow::resizeEvent(event);
    // Only the menu bar follows the window's width here; the other parts are left to the splitter.
    menuBar_->setGeometry(0, 0, width(), menuBar_->sizeHint().height());
}

WorkForm* CreateWorkForm(MdiWindow& mdi) {
    // Created without a parent; AddChild puts it into the MDI area.
    auto* form = new WorkForm;
    // Loaded at the size it is shown at (maximized), so that items stored near the right or
    // bottom edge are not pulled in by a smaller designed board.
    form->resize(mdi.Area()->viewport()->size().expandedTo(form->size()));
    mdi.AddChild(form);
    // A failed load unloads the window as the program does and returns nullptr without showing it.
    if (!form->Load()) {
        form->UnloadByProgram();
        return nullptr;
    }
    mdi.ShowChild(form);
    return form;
}
