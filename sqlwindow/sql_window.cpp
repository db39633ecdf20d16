/*
 * Provides the SQL window: an editor above a result grid and an auxiliary grid, with a toolbar for
 * running, stopping a fetch, commit and rollback, and free functions that open or reuse such a
 * window by file name and push text into it. The constructor builds the widgets, the editor
 * commands, the menus, the completion popup and the splitter, in that order. Init must follow once
 * the file name is known; it restores layout and state and starts tracking MDI activation.
 * Statements run through runner_, while the window's own members update the grid, the row caption
 * and the Stop button. A QPointer held in one function-local static records the SQL window most
 * recently left, and is read through LastActiveSqlWindow.
 */
#include "sqlwindow/sql_window.h"
#include "printing/grid_print_widget.h"
#include "foundation/app_context.h"
#include "db/current_connection.h"
#include "grid/result_grid_widget.h"
#include "db/session.h"
#include "editor/colouring.h"
#include "editor/completion_popup_qt.h"
#include "editor/editor_commands_qt.h"
#include "editor/identifier_lookup.h"
#include "editor/sql_editor_widget.h"
#include "foundation/clipboard_qt.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/ini_store.h"
#include "foundation/layout_qt.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/abbreviations.h"
#include "sqlwindow/activity_mode_qt.h"
#include "sqlwindow/bind_variables_form.h"
#include "sqlwindow/server_output.h"
#include "sqlwindow/sql_options.h"
#include "sqlwindow/sql_options_form.h"
#include "foundation/tags.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/document_files.h"
#include "tasks/mdi_window.h"
#include "tasks/options.h"
#include "tasks/options_form.h"
#include "tasks/window_kinds.h"
#include "tasks/task_store.h"
#include "tasks/tools_commands.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

namespace {
// Height in pixels of the split bar in the first layout that layoutTop makes.
constexpr int kSplitBarPixels = 5;
// Function-local static QPointer: it goes null by itself when the DataForm is destroyed, so a
// reader never gets a dangling pointer. It is set when the window loses MDI activation, and
// cleared by the destructor and by Unload.
QPointer<DataForm>& lastActive() {
    static QPointer<DataForm> window;
    return window;
}

}  // namespace

// Returns null when no SQL window has been left yet or when the recorded one is gone.
DataForm* LastActiveSqlWindow() { return lastActive().data(); }

DataForm::DataForm(QWidget* parent) : ChildWindow(parent) {
    setObjectName(QStringLiteral("DataForm"));
    SetTag(kDataFormTag);
    setWindowTitle(kSqlWindowCaption);
    // Must run first: the hooks below capture Texto and Find, and the splitter needs Texto, Split
    // and GridPanel.
    buildControls();
    // After the window's own key watch on the editor, so that the editor keys come first.
    EditorCommands::Hooks hooks;
    hooks.pasteSpecial = [this] { pasteSpecial(); };
    hooks.openCode = [this] { viewCode(IdentifierAt(Texto->buffer())); };
    hooks.colour = [this] { colorate(); };
    editCommands_ = new EditorCommands(this, Texto, Find, std::move(hooks));
    buildMenus();
    // After every other key watch on the editor: the open list takes Esc, Tab and Enter first.
    CompletionSources words;
    words.abbreviations = [] { return AbbreviationKeys(); };
    words.macros = [] { return MacroNames(); };
    // The OptionsMenu is looked up in MenuBar, so this line depends on buildMenus having run
    // before it.
    AddCompletionOptions(MenuBar->findChild<QMenu*>(QStringLiteral("OptionsMenu")), this, new CompletionPopup(Texto, words));
    // Created last, once the editor, the split bar and the grid panel it positions all exist.
    splitter_ = std::make_unique<Splitter>(this, Texto, Split, GridPanel);
    // The first size is given in twips and converted to pixels.
    resize(TwipsToPixels(7095), TwipsToPixels(5355));
}

DataForm::~DataForm() {
    // Before anything of the window goes: a statement on another thread may be telling it.
    transactionWatch_.reset();
    // The QPointer would clear itself anyway; this keeps the record explicit even before QObject's
    // own teardown runs.
    if (lastActive() == this) lastActive() = nullptr;
    GridPrint_ggp->Release();
    TolmaGridPrint_Aux->Release();
}

void DataForm::buildControls() {
    // Only the widgets added to `row` below appear on the toolbar. FileNameLb, FromServer and Poss
    // are created hidden and serve only as holders of state.
    QHBoxLayout* row = NewToolbar(this, "Toolbar1", &Toolbar1);

    RefreshBtn = NewToolButton(Toolbar1, "RefreshBtn", QStyle::SP_MediaPlay, QStringLiteral("Execute Query (F9)"));
    connect(RefreshBtn, &QToolButton::clicked, this, [this] { run(); });
    CancelFetchBtn = NewToolButton(Toolbar1, "CancelFetchBtn", QStyle::SP_BrowserStop, QStringLiteral("Stop fetching rows (Esc)"));
    // Stays disabled until fetchStarted and goes back to disabled in fetchFinished.
    CancelFetchBtn->setEnabled(false);
    connect(CancelFetchBtn, &QToolButton::clicked, this, [this] { runner_.CancelFetch(); });
    CommitBtn = NewToolButton(Toolbar1, "CommitBtn", QStyle::SP_DialogApplyButton, QStringLiteral("Commit"));
    connect(CommitBtn, &QToolButton::clicked, this, [this] { Commit(); });
    RollbackBtn = NewToolButton(Toolbar1, "RollbackBtn", QStyle::SP_DialogCancelButton, QStringLiteral("RollBack"));
    connect(RollbackBtn, &QToolButton::clicked, this, [this] { Rollback(); });
    AutoCommitWarning = new QLabel(QStringLiteral("AUTO COMMIT"), Toolbar1);
    AutoCommitWarning->setObjectName(QStringLiteral("AutoCommitWarning"));
    AutoCommitWarning->hide();

    Find = new QComboBox(Toolbar1);
    Find->setObjectName(QStringLiteral("Find"));
    Find->setEditable(true);
    Find->setMinimumContentsLength(14);
    Find->setProperty("tag", kFindTag);

    CantRows = new QLabel(kNoRows, Toolbar1);
    CantRows->setObjectName(QStringLiteral("CantRows"));
    CantRows->setMinimumWidth(90);
    DBMSOutputChk = new QCheckBox(QStringLiteral("Enable DBMS_Output"), Toolbar1);
    DBMSOutputChk->setObjectName(QStringLiteral("DBMSOutputChk"));
    // Each toggle changes the server output at once. Init blocks this signal while it loads the
    // saved setting, so loading does not call SetServerOutput.
    connect(DBMSOutputChk, &QCheckBox::toggled, this, [](bool on) { SetServerOutput(on); });

    TabStripAux = new QTabBar(Toolbar1);
    TabStripAux->setObjectName(QStringLiteral("TabStripAux"));
    // Four tabs, where index 0 is "None". SaveState stores the index plus one, and RestoreState
    // accepts 1 through kAuxTabCount.
    for (const char* tab : {"None", "Aux1", "Aux2", "Aux3"}) TabStripAux->addTab(QString::fromLatin1(tab));
    TabStripAux->setDrawBase(false);
    connect(TabStripAux, &QTabBar::currentChanged, this, [this](int index) { auxTabSelected(index); });
    ToAux = new QPushButton(QStringLiteral("To Aux ^"), Toolbar1);
    ToAux->setObjectName(QStringLiteral("ToAux"));
    connect(ToAux, &QPushButton::clicked, this, [this] { toAux(); });

    FrameActivity = BuildActivityFrame(*this, Toolbar1);
    FrameActivity->hide();

    LinCol = new QLabel(Toolbar1);
    LinCol->setObjectName(QStringLiteral("LinCol"));
    LinCol->setMinimumWidth(100);
    SavedLb = new QLabel(Toolbar1);
    SavedLb->setObjectName(QStringLiteral("SavedLb"));
    SavedLb->setMinimumWidth(70);
    FileNameLb = NewHiddenLabel(Toolbar1, "FileName");
    FromServer = NewHiddenLabel(Toolbar1, "FromServer");
    Poss = new QListWidget(Toolbar1);
    Poss->setObjectName(QStringLiteral("Poss"));
    Poss->hide();

    for (QWidget* w : std::initializer_list<QWidget*>{RefreshBtn, CancelFetchBtn, CommitBtn, RollbackBtn, AutoCommitWarning, Find, CantRows,
                                                      DBMSOutputChk, TabStripAux, ToAux, FrameActivity})
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(LinCol);
    row->addWidget(SavedLb);

    Texto = new SqlEditorWidget(this);
    Texto->setObjectName(QStringLiteral("Texto"));
    Texto->setProperty("tag", kTextoTag);
    connect(Texto, &SqlEditorWidget::userEdited, this, [this] {
        // Text put in by SetTexto or AddMsgText raises programChanges_, so only edits made while
        // the counter is zero mark the window as modified.
        if (programChanges_ == 0) setSavedMark(kMarkModified);
    });
    connect(Texto, &QsciScintilla::cursorPositionChanged, this, [this] { showLinCol(); });
    // The editor and both grid views go through eventFilter, which routes the window's keys before
    // the frame's shortcuts.
    Texto->installEventFilter(this);
    WatchControlKeys(Texto);

    Split = NewSplitBar(this);

    GridPanel = new QWidget(this);
    GridPanel->setObjectName(QStringLiteral("GridPanel"));
    auto* grids = new QHBoxLayout(GridPanel);
    grids->setContentsMargins(0, 0, 0, 0);
    grids->setSpacing(3);
    List = new ResultGrid(GridPanel);
    List->setObjectName(QStringLiteral("List"));
    GridEXAux = new ResultGrid(GridPanel);
    GridEXAux->setObjectName(QStringLiteral("GridEXAux"));
    GridEXAux->hide();
    grids->addWidget(List, 1);
    grids->addWidget(GridEXAux, 1);
    // Both grids get the same bold font, row headers, delete permission, group-by text, signal
    // wiring and key watching.
    for (ResultGrid* grid : {List, GridEXAux}) {
        QFont bold = grid->font();
        bold.setBold(true);
        grid->setFont(bold);
        grid->setRowHeadersVisible(true);
        grid->setAllowDelete(true);
        grid->setGroupByBoxText(kGroupByBoxText);
        connectGrid(grid);
        grid->view()->installEventFilter(this);
        WatchControlKeys(grid->view());
    }
    // In the menu bar's row, at the right edge; the auxiliary grid's to the left of it.
    GridPrint_ggp = new GridPrint(this);
    // A second print object serves the auxiliary grid; each one forwards header clicks from its
    // own grid.
    TolmaGridPrint_Aux = new GridPrint(this, 1300);
    TolmaGridPrint_Aux->setObjectName(QStringLiteral("TolmaGridPrint_Aux"));
    GridPrint_ggp->ForwardHeaderClicks(List);
    TolmaGridPrint_Aux->ForwardHeaderClicks(GridEXAux);
}

void DataForm::layoutTop() {
    // Places the menu bar and toolbar at the top; the editor, split bar and grid panel are only
    // re-split when the editor is not already directly under the bars.
    const int menuHeight = MenuBar->sizeHint().height();
    MenuBar->setGeometry(0, 0, width(), menuHeight);
    const int barHeight = Toolbar1->sizeHint().height();
    Toolbar1->setGeometry(0, menuHeight, width(), barHeight);
    const int top = menuHeight + barHeight;
    // Otherwise the splitter owns the editor's height. Example: height 600, menu 20 and toolbar 30
    // give top 50 and rest 550. The editor gets 275 at y 50, the bar sits at y 325 and the grid
    // panel gets 550 − 275 − 5 = 270 at y 330.
    if (Texto->y() != top) {
        // The splitter keeps the editor's top; it starts under the bars.
        const int rest = std::max(0, height() - top);
        Texto->setGeometry(0, top, width(), rest / 2);
        Split->setGeometry(0, top + rest / 2, width(), kSplitBarPixels);
        GridPanel->setGeometry(0, top + rest / 2 + kSplitBarPixels, width(), std::max(0, rest - rest / 2 - kSplitBarPixels));
    }
}

void DataForm::resizeEvent(QResizeEvent* event) {
    // The bars are placed before the base handler, and the splitter adjusts the editor and grid
    // afterwards against the new size.
    layoutTop();
    ChildWindow::resizeEvent(event);
    splitter_->relayout();
}

// ---- Init and state ----

void DataForm::Init(const QString& fileName) {
    // Called once after construction. BusyOn and BusyOff bracket the set-up, and the restoring
    // steps go through guarded with the position "Init".
    AutoColorate = true;
    Entry(QStringLiteral("Opt(6)"))->setVisible(true);
    Entry(QStringLiteral("Opt(7)"))->setVisible(true);
    fileName_ = fileName;
    FileNameLb->setText(fileName);
    // The window's index is derived from its file name; the NextSqlWindow key passes it to
    // ToolsCommand.
    SQLWindowIndex = SqlWindowIndexOf(fileName);
    // Activity files switch the window into the local mode that shows FrameActivity and narrows
    // the activity columns of the grid.
    LocalSqliteMode = IsActivityFile(fileName);
    CantRows->setText(kNoRows);
    BusyOn();
    guarded(QStringLiteral("Init"), [this, &fileName] {
        RestoreWindowQt(this, FileTitle(fileName), TaskContentsFile());
        RefreshCaption();
        editCommands_->setPasteSpecialVisible(true);
        layoutTop();
        splitter_->setup(fileName, 50, TaskContentsFile());
    });
    keepCtrlWForWhere();
    {
        // Blocks toggled so that loading the saved option does not call SetServerOutput again.
        const QSignalBlocker blocker(DBMSOutputChk);
        DBMSOutputChk->setChecked(SqlOptions().serverOutputOn);
    }
    if (LocalSqliteMode) FrameActivity->show();
    // A window without grid printing still works.
    IgnoringFailure([this] {
        GridPrint_ggp->SetUp(App().container);
        TolmaGridPrint_Aux->SetUp(App().container);
    });
    refreshConnectionState();
    showLinCol();
    showElapsedTimeCaption();
    BusyOff();
    setSavedMark(kMarkNew);
    // Activation of this sub-window sets active_ and focuses the editor. Activation of any other
    // sub-window after this one was active records this window as the last one left, unless it is
    // unloading.
    if (Host())
        connect(Host()->Area(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
            if (sub && sub == SubWindow()) {
                active_ = true;
                Texto->setFocus();
            } else if (active_) {
                active_ = false;
                if (!IsUnloaded()) lastActive() = this;
            }
        });
    // Unload saves the splitter and window layout only once this is set, so a window whose Init
    // never finished writes no layout.
    initialised_ = true;
}

QString DataForm::Caption() const { return windowTitle(); }
// The tab title is built from the local mode, the caption and the file name.
QString DataForm::TabTitle() const { return SqlWindowTabTitle(LocalSqliteMode, Caption(), fileName_); }

void DataForm::RefreshCaption() {
    setWindowTitle(SqlWindowCaption(LocalSqliteMode, CurrentConnection().label, fileName_));
}

void DataForm::SaveState(const QString& section) {
    // The state holds a finished result: a fetch still running ends here with the rows it has.
    runner_.StopFetch();
    const IniWriteBatch batch;
    WriteTaskKey(section, QStringLiteral("FromServer"), FromServer->text());
    WriteTaskKey(section, QStringLiteral("FileName"), fileName_);
    WriteTaskKey(section, QStringLiteral("SelStart"), QString::number(Texto->buffer().selStart()));
    WriteTaskKey(section, QStringLiteral("TopLine"), QString::number(Texto->buffer().firstVisibleLine()));
    // Stored one-based: the "None" tab at index 0 is saved as 1, and no current tab (index −1) is
    // saved as 0.
    WriteTaskKey(section, QStringLiteral("SelectedAux"), QString::number(TabStripAux->currentIndex() + 1));
    WriteTaskKey(section, QStringLiteral("FromTable"), fromTable_);
    // The reference holds the result rows alive while they are written.
    const RecordsetRef rows = Result();
    // A file that cannot be written leaves no Data key: the window restores empty.
    SaveResultRows(section, rows.get());
    // Restarts the interval that autoSaveState checks.
    lastStateTime_ = QDateTime::currentDateTime();
}

void DataForm::RestoreState(const QString& section) {
    // Item by item: one that cannot be restored keeps its default and the others still come back.
    const auto step = [](const std::function<void()>& f) { IgnoringFailure(f); };
    step([&] { FromServer->setText(ReadTaskKey(section, QStringLiteral("FromServer"))); });
    step([&] { Texto->buffer().scrollToLine(int(LeadingNumber(ReadTaskKey(section, QStringLiteral("TopLine"))))); });
    step([&] {
        const int selStart = int(LeadingNumber(ReadTaskKey(section, QStringLiteral("SelStart"))));
        Texto->buffer().setSelection(selStart, 0);
    });
    step([&] { fromTable_ = ReadTaskKey(section, QStringLiteral("FromTable")); });
    step([&] {
        // The result is bound only when rows were restored; otherwise the grid keeps what it has.
        if (std::unique_ptr<db::Recordset> rows = RestoreResultRows(section)) bindResult(RecordsetRef(std::move(rows)));
    });
    step([&] {
        const int selected = int(LeadingNumber(ReadTaskKey(section, QStringLiteral("SelectedAux"))));
        // Only 1 through kAuxTabCount is accepted. A stored 3, for example, selects index 2,
        // "Aux2". With signals blocked auxTabSelected runs exactly once: QTabBar emits no
        // currentChanged when the index is already current, so the direct call covers that case.
        if (selected > 0 && selected <= kAuxTabCount) {
            {
                const QSignalBlocker blocker(TabStripAux);
                TabStripAux->setCurrentIndex(selected - 1);
            }
            auxTabSelected(selected - 1);
        }
    });
    if (LocalSqliteMode) FrameActivity->show();
    lastStateTime_ = QDateTime::currentDateTime();
}

void DataForm::autoSaveState() {
    // Does nothing until StateSaveDue says enough time has passed since lastStateTime_.
    if (!StateSaveDue(lastStateTime_, QDateTime::currentDateTime())) return;
    // The window state is saved only when the task records an open-window index. The timer
    // restarts either way, and the document is written only when the window has a file.
    if (TaskOpenWindowIndex() > 0) SaveWindowState(*this);
    lastStateTime_ = QDateTime::currentDateTime();
    if (!fileName_.isEmpty()) WriteDocument(*this);
}

void DataForm::saveState() {
    // Same as autoSaveState but without the interval check or the document write.
    if (TaskOpenWindowIndex() > 0) SaveWindowState(*this);
    lastStateTime_ = QDateTime::currentDateTime();
}

// ---- closing ----

bool DataForm::QueryUnload(CloseReason reason) {
    // The modified flag first takes its value from the saved mark; the two overrides below then
    // apply in order, and the last one wins.
    copyMarkToTag();
    // The task brings the window back with its file's text: a text the program put there (a
    // generated script) is written like an edit, or asked about when it is not saved by itself.
    if (reason == CloseReason::Program && TextUnsaved(Texto->buffer().text())) SetModified(true);
    // A window without a file closes without an offer to save.
    if (fileName_.isEmpty()) SetModified(false);
    return ChildWindow::QueryUnload(reason);
}

void DataForm::Unload() {
    // No worker outlives the window; the rows it fetched are reported (and kept) first.
    runner_.StopFetch();
    ChildWindow::Unload();
    // The layout is a convenience (and SaveWindowQt reports its own failures): the window
    // closes even when it cannot be kept.
    IgnoringFailure([this] {
        if (initialised_) {
            splitter_->save(fileName_, TaskContentsFile());
            SaveWindowQt(this, FileTitle(fileName_), TaskContentsFile());
        }
    });
    // Cleared here as well as in the destructor, so an unloaded window is no longer reported as
    // the last active one.
    if (lastActive() == this) lastActive() = nullptr;
}

// ---- text and verbs ----

void DataForm::SetTexto(const QString& text) {
    // The counter keeps the userEdited handler from marking the text as modified. It is lowered on
    // the error path too, so a failed set does not leave it raised.
    try {
        ++programChanges_;
        Texto->setProgramText(text);
        --programChanges_;
    } catch (const std::exception& e) {
        --programChanges_;
        CurrentDialogs().message(QString(), ExceptionText(e), MsgIcon::Critical);
    }
}

void DataForm::AddMsgText(const QString& text) {
    // Holds the editor's own ProgramChange guard and raises programChanges_ for the duration of
    // the append.
    const SqlEditorWidget::ProgramChange change(*Texto);
    ++programChanges_;
    AddMessageText(Texto->buffer(), text);
    --programChanges_;
}

// Clamped at zero: an "off" with no matching "on" leaves the counter at 0 instead of −1.
void DataForm::setProgrammaticChange(bool on) { programChanges_ = std::max(0, programChanges_ + (on ? 1 : -1)); }

void DataForm::setSavedMark(const QString& mark) { SavedLb->setText(mark); }

QString DataForm::SavedMark() const { return SavedLb->text(); }

// The window counts as modified exactly when the saved-mark label reads kMarkModified.
void DataForm::copyMarkToTag() { SetModified(SavedLb->text() == kMarkModified); }

RecoveredText DataForm::RecoveryLabel() const {
    RecoveredText label;
    label.tipo = Tipo();
    // The file name serves both as the key and as the file name of the recovered text.
    label.key = fileName_;
    label.caption = Caption();
    label.fileName = fileName_;
    label.fromServer = FromServer->text();
    return label;
}

void DataForm::RecoverText(const RecoveredText& recovered) {
    // SetTexto suppresses the modified mark, so the mark is set explicitly after it.
    SetTexto(recovered.text);
    setSavedMark(kMarkModified);
    if (AutoColorate) colorate();
}

QString DataForm::QueryFileName() const { return fileName_; }
QString DataForm::RowsCaption() const { return CantRows->text(); }
QString DataForm::FromServerText() const { return FromServer->text(); }
RecordsetRef DataForm::Result() const { return List->recordset(); }

// Empty when the window has no file, otherwise resolved through TaskPath.
QString DataForm::FileName() const { return fileName_.isEmpty() ? QString() : TaskPath(fileName_); }

// Updates only the name and its label; the caption is refreshed separately through RefreshCaption.
void DataForm::SetFileName(const QString& path) {
    fileName_ = path;
    FileNameLb->setText(path);
}

QString DataForm::DocumentCaption() const { return windowTitle(); }
void DataForm::SetDocumentCaption(const QString& caption) { setWindowTitle(caption); }

QString DataForm::FileMenuCaption(int index) const {
    // Returns an empty string when no FileMenu entry exists for that index.
    const QAction* entry = Entry(QStringLiteral("FileMenu(%1)").arg(index));
    return entry ? entry->text() : QString();
}

void DataForm::RestoreFocus() { Texto->setFocus(); }

bool DataForm::WriteQueryFile() {
    // Returns false when there is no file or the write fails. fileText_ and the Saved mark change
    // only on success.
    if (fileName_.isEmpty()) return false;
    const QString text = Texto->buffer().text();
    if (!WriteDocumentText(TaskPath(fileName_), text)) return false;
    fileText_ = text;
    setSavedMark(kMarkSaved);
    return true;
}

void DataForm::readQueryFile() {
    // When the file is already open elsewhere, the command answers false and lastOpenAnswer_
    // records the user's choice, which fileCommand reads afterwards.
    if (!CheckAlreadyOpen(*this, &lastOpenAnswer_)) {
        SetCommandAnswer(false);
        return;
    }
    QString text;
    if (!ReadDocumentText(TaskPath(fileName_), text)) {
        SetCommandAnswer(false);
        return;
    }
    SetTexto(text);
    // Taken back from the editor buffer after SetTexto, not from the file text, so fileText_ holds
    // exactly what the editor shows.
    fileText_ = Texto->buffer().text();
    setSavedMark(kMarkSaved);
    SetCommandAnswer(true);
    RefreshCaption();
    if (AutoColorate) colorate();
}

void DataForm::handleVerb(const QString& verb) {
    // The editor commands get the first chance at the verb; all names are compared
    // case-insensitively, and unknown verbs are ignored.
    if (editCommands_->handleVerb(verb)) return;
    auto is = [&verb](const QString& name) { return verb.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(kVerbId)) {
        // Answers true only when the file name equals the argument, ignoring case; OpenSqlWindow
        // finds existing windows through this answer.
        if (!fileName_.isEmpty() && fileName_.compare(CommandArgument(), Qt::CaseInsensitive) == 0) SetCommandAnswer(true);
    } else if (is(kVerbIsEditing)) {
        // Unlike kVerbId, this compares the full task path with the argument, and case matters.
        if (!fileName_.isEmpty() && TaskPath(fileName_) == CommandArgument()) SetCommandAnswer(true);
    } else if (is(kVerbRefreshSource)) {
        run();
    } else if (is(kVerbFileRead) || is(kVerbFileLoad)) {
        readQueryFile();
    } else if (is(kVerbFileWrite)) {
        SetCommandAnswer(WriteQueryFile());
    } else if (is(kVerbFileClear)) {
        SetTexto(QString());
        fileText_.clear();
        setSavedMark(kMarkNew);
    } else if (is(kVerbShowLineCol)) {
        showLinCol();
    } else if (is(kVerbShowElapsedTime)) {
        showElapsedTimeCaption();
    } else if (is(kVerbFileOpenClick)) {
        fileCommand(QStringLiteral("&Load"));
    } else if (is(kVerbColorate)) {
        colorate();
    } else if (is(kVerbPasteSpecial)) {
        pasteSpecial();
    } else if (is(kVerbSetConectado) || is(kVerbSetDesConectado)) {
        RefreshCaption();
        refreshConnectionState();
    }
}

void DataForm::fileCommand(const QString& caption) {
    // The caption is normalised, so "&Save " becomes "save".
    const QString word = QString(caption).remove(QLatin1Char('&')).trimmed().toLower();
    // Save forces the modified flag on; every other command takes the flag from the saved mark.
    if (word == QLatin1String("save"))
        SetModified(true);
    else
        copyMarkToTag();
    // Reset so that only an answer given during this command can trigger the close below.
    lastOpenAnswer_ = MsgAnswer::Yes;
    FileMenuCommand(*this, caption);
    // After a Load the user declined, a window with no file and no unsaved edits closes itself
    // instead of staying empty.
    if (word == QLatin1String("load") && lastOpenAnswer_ == MsgAnswer::No && fileName_.isEmpty() &&
        SavedLb->text() != kMarkModified) {
        // The file is shown elsewhere and this window has nothing of its own.
        if (QMdiSubWindow* sub = SubWindow()) sub->close();
        return;
    }
    // The caption is refreshed after every command except Save.
    if (word != QLatin1String("save")) RefreshCaption();
}

void DataForm::attachToTask() {
    guarded(QStringLiteral("AddtoWks"), [this] {
        // A window without a file must first be saved under a name; if the user cancels, nothing
        // is attached.
        if (fileName_.isEmpty() && !SaveDocumentAs(*this)) return;
        CommandWindow* notes = WindowCommands().taskNotesWindow;
        if (!notes) return;
        const QString path = FileName();
        // For a path "C:/w/q.sql" the argument becomes "q.sql (SQL, C:/w/q.sql)".
        SetCommandArgument(QFileInfo(path).fileName() + QStringLiteral(" (SQL, ") + path + QLatin1Char(')'));
        SendToWindow(*notes, kVerbAdd);
    });
}

void DataForm::expandMacros() {
    // Does nothing when there is no current statement.
    const QString text = runner_.GetCurrentStatement();
    if (text.isEmpty()) return;
    SetClipboardText(text);
    CurrentDialogs().message(QStringLiteral("Expand Macros"), QStringLiteral("Text is on the clipboard."), MsgIcon::Information);
}

// ---- running ----

void DataForm::run() {
    // The editor is re-coloured after the run only when AutoColorate is on.
    runner_.RunStatement(false);
    if (AutoColorate) colorate();
}

// Goes through the button's clicked signal, which calls run.
void DataForm::PressRefresh() { RefreshBtn->click(); }
void DataForm::ExecuteActual() { run(); }

void DataForm::ExecuteFirst() {
    runner_.ExecuteFirst();
    if (AutoColorate) colorate();
}

QString DataForm::GetCurrentStatement() { return runner_.GetCurrentStatement(); }

void DataForm::ExecuteAsScript() {
    // While a script runs the editor is drawn a few times a second, not after every statement:
    // each drawing costs the length of the text up to the caret (QScintilla's accessibility
    // support counts it), which made a long script cost the square of its length.
    QWidget* view = Texto->viewport();
    // scriptPaint_ is the timer that processEvents uses to space the redraws.
    view->setUpdatesEnabled(false);
    scriptPaint_.start();
    // The guard invalidates the timer and turns drawing back on even if the script throws, so the
    // editor is never left frozen.
    const auto drawAgain = qScopeGuard([this, view] {
        scriptPaint_.invalidate();
        view->setUpdatesEnabled(true);
    });
    runner_.ExecuteAsScript();
}
void DataForm::ExecuteAndMove() { runner_.ExecuteAndMove(); }
void DataForm::ExplainPlan() {
    runner_.StopFetch();  // the plan's statements need the connection
    runner_.ExplainPlan();
}

// Colours the whole editor, using the dark-background option.
void DataForm::colorate() { ColourEditor(*Texto, true, CurrentOptions().darkBackground); }

// These settings live in checkable menu entries; Opt(9) holds the log flag and Opt(7) the
// elapsed-time flag.
bool DataForm::IsLogEnabled() const { return Entry(QStringLiteral("Opt(9)"))->isChecked(); }
void DataForm::LogEnabled(bool on) { Entry(QStringLiteral("Opt(9)"))->setChecked(on); }
bool DataForm::showElapsedTime() const { return Entry(QStringLiteral("Opt(7)"))->isChecked(); }
bool DataForm::ignoreErrors() const { return Entry(QStringLiteral("IgnoreErrorsMnu"))->isChecked(); }

EditorBuffer& DataForm::editor() { return Texto->buffer(); }

void DataForm::beforeRun() {
    // Local-mode windows show the activity frame for every run.
    if (LocalSqliteMode) FrameActivity->show();
    List->setGroupByBoxText(kGroupByBoxText);
    List->updateRow();
}

// The grid empties with it: what the window saves, copies to a slot or checks for rows is the
// result of the statement now running, never the rows of an earlier one.
void DataForm::clearResult() {
    query_.rst.reset();
    setUpGrid(List, nullptr);
    // The row caption goes back to the no-rows text together with the grid.
    CantRows->setText(kNoRows);
}

void DataForm::bindResult(const RecordsetRef& rst) {
    query_.bind(rst);
    setUpGrid(List, rst);
    // A null result shows "0 Rows".
    CantRows->setText(QString::number(rst ? rst->recordCount() : 0) + QStringLiteral(" Rows"));
    // In local mode the activity columns are narrowed again after each bind.
    if (LocalSqliteMode) NarrowActivityColumns(*List);
}

void DataForm::setRowsCaption(const QString& caption) { CantRows->setText(caption); }

void DataForm::fetchStarted() {
    CancelFetchBtn->setEnabled(true);
    // Enables Stop and puts the grid into its busy state with the wait text.
    List->setBusy(kWaitForRows);
    CantRows->setText(QStringLiteral("Fetching..."));
}

void DataForm::rowsAppended() { List->rowsAppended(); }

void DataForm::fetchProgress(qint64 rows, double seconds) {
    // For example, 1200 rows after 3.456 s reads "1200 Rows so far, 3.5 s".
    CantRows->setText(QString::number(rows) + QStringLiteral(" Rows so far, ") + QString::number(seconds, 'f', 1) +
                      QStringLiteral(" s"));
}

void DataForm::fetchFinished() {
    CancelFetchBtn->setEnabled(false);
    // An empty busy text clears the grid's busy state.
    List->setBusy(QString());
}

bool DataForm::refuseWhileFetching() {
    // When a fetch is running, tells the user and returns true, so the caller can stop before
    // touching the grid or the connection.
    if (!runner_.Fetching()) return false;
    CurrentDialogs().message(QString(), kWaitForRows, MsgIcon::Information);
    return true;
}
void DataForm::setFromServer(const QString& server) { FromServer->setText(server); }

void DataForm::focusEditor() {
    // The editor gets focus only when it is visible.
    if (Texto->isVisible()) Texto->setFocus();
}

void DataForm::processEvents() {
    constexpr qint64 kScriptDrawMs = 150;
    // Outside a script the timer is invalid, so events are simply processed. Inside one, drawing
    // stays off until 150 ms have passed since the last draw.
    if (!scriptPaint_.isValid() || scriptPaint_.elapsed() < kScriptDrawMs) {
        QApplication::processEvents();
        return;
    }
    QWidget* view = Texto->viewport();
    // For example, at 160 ms drawing is switched on for one round of events, switched off again,
    // and the timer restarts.
    view->setUpdatesEnabled(true);  // asks for the drawing the events below carry out
    QApplication::processEvents();
    view->setUpdatesEnabled(false);
    scriptPaint_.restart();
}

QString DataForm::scriptFolder() const { return TaskFolder(); }

bool DataForm::askVariables(VariableValues& values) { return AskVariableValues(values, this); }

void DataForm::guarded(const QString& position, const std::function<void()>& step) {
    // Every guarded step is reported through RunReporting with its position name.
    RunReporting(position, QStringLiteral("Kelvora"), -1, step);
}

// ---- options, labels and keys ----

void DataForm::optionCommand(int index) {
    guarded(QStringLiteral("OptDo"), [this, index] {
        // Options 6, 7 and 9 are handled here; all other options go to OptionsCommand.
        if (index == 6) {
            showLinCol();
        } else if (index == 7) {
            showElapsedTimeCaption();
        } else if (index == 9) {
            // The tick is the setting; IsLogEnabled reads it.
        } else {
            OptionsCommand(index, *this);
        }
        // After option 5 has been applied, the splitter also lays the editor and grid out again.
        if (index == 5) splitter_->relayout();
    });
}

void DataForm::showLinCol() {
    // The label is shown and filled only while Opt(6) is ticked.
    const bool on = Entry(QStringLiteral("Opt(6)"))->isChecked();
    LinCol->setVisible(on);
    if (on) LinCol->setText(LinColText(Texto->caretLine(), Texto->caretColumn()));
}

void DataForm::showElapsedTimeCaption() {
    // The caption's top margin depends on whether the elapsed time is shown.
    const int top = TwipsToPixels(CantRowsTopTwips(showElapsedTime()));
    CantRows->setContentsMargins(0, top, 0, 0);
    // Without the timing line the count alone stays.
    const QString caption = CantRows->text();
    const qsizetype lineEnd = caption.indexOf(kCrLf);
    // Keeps only the text after the first line break, so a caption "X" + kCrLf + "Y" becomes "Y".
    // The +2 steps over the two characters of kCrLf.
    if (!showElapsedTime() && lineEnd >= 0) CantRows->setText(caption.mid(lineEnd + 2));
}

void DataForm::refreshConnectionState() {
    const bool remote = CurrentConnection().remote;
    // A remote connection shows the AUTO COMMIT label and hides Rollback; the transaction watch is
    // renewed on every connection change.
    AutoCommitWarning->setVisible(remote);
    RollbackBtn->setVisible(!remote);
    watchTransactions();
}

void DataForm::watchTransactions() {
    // The old subscription is dropped first so that only one is ever active; with no connection
    // there is none at all.
    transactionWatch_.reset();
    db::Connection* connection = CurrentConnection().connection.get();
    if (!connection) return;
    transactionWatch_ = connection->onTransactionEnd([this, connection](db::TransactionEnd end) {
        // A statement run by a fetch thread may end it: the grid belongs to this thread.
        QMetaObject::invokeMethod(this, [this, connection, end] { transactionEnded(connection, end); });
    });
}

void DataForm::transactionEnded(const db::Connection* connection, db::TransactionEnd end) {
    const RecordsetRef rows = Result();
    // Only rows fetched over the connection whose transaction ended are told about it; the grid
    // then redraws their statuses.
    if (!rows || !rows->isConnectedTo(connection)) return;
    rows->transactionEnded(end);
    List->statusesChanged();
}

void DataForm::Commit() { transaction(TransactionCommand::Commit); }
void DataForm::Rollback() { transaction(TransactionCommand::Rollback); }

void DataForm::transaction(TransactionCommand command) {
    // Order: refuse during a fetch, ask the plan, commit any pending grid edit, then either hand
    // off to codePendingUpdates or run the plan under guarded.
    if (refuseWhileFetching()) return;
    const TransactionPlan plan = PlanTransaction(command, CurrentConnection().remote, SqlOptions());
    // When the plan does not act, Commit or Rollback does nothing.
    if (!plan.acts) return;
    // A grid edit that cannot be written stops the transaction with an error message.
    if (!List->updateRow()) {
        CurrentDialogs().message(QString(), kGridEditFailed, MsgIcon::Critical);
        return;
    }
    if (plan.codePendingUpdates) return codePendingUpdates();
    guarded(plan.position, [this, &plan, command] {
        // A refusal is raised inside guarded, so it is reported like any other failure at the
        // plan's position.
        if (!plan.refusal.isEmpty()) throw RaisedError(-1, QStringLiteral("Kelvora"), plan.refusal);
        // A plan with a question goes ahead only when the user chooses OK.
        if (!plan.question.isEmpty() && CurrentDialogs().message(kTransactionQuestionTitle, plan.question, plan.icon,
                                                                 MsgButtons::OkCancel) != MsgAnswer::Ok)
            return;
        if (command == TransactionCommand::Commit) {
            // The rows written in place become the table's through watchTransactions.
            CommitWork();
            return;
        }
        RollbackWork();
        // After a rollback the grid's batched changes are dropped and the grid refreshed only when
        // the plan asks for it.
        if (!plan.discardGridChanges) return;
        if (RecordsetRef rows = Result()) {
            rows->cancelBatch();
            List->refresh();
        }
    });
}

bool DataForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Runs for the editor and both grid views; the last argument tells RouteSqlWindowKey whether
    // the key came from the editor.
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const SqlWindowKeyRoute route = RouteSqlWindowKey(key->key(), key->modifiers(), watched == Texto);
        if (route.action != SqlWindowKeyAction::None) {
            // Taken here before the frame's shortcuts: F8 opens the window after this one.
            if (type == QEvent::ShortcutOverride) {
                event->accept();
                return false;
            }
            runKeyAction(route.action);
            // route.passOn decides whether the base filter also sees the key after the action has
            // run.
            return route.passOn ? ChildWindow::eventFilter(watched, event) : true;
        }
        // Any other key pressed in the editor is recorded in insertion_.
        if (watched == Texto && type == QEvent::KeyPress) insertion_.keyPressed = true;
    } else if (watched == Texto && (type == QEvent::KeyRelease || type == QEvent::FocusIn)) {
        // Caret moves after a key release or a change of focus update the line/column label.
        showLinCol();
    }
    return ChildWindow::eventFilter(watched, event);
}

void DataForm::keyPressEvent(QKeyEvent* event) {
    // Keys that reach the window itself, outside the watched widgets, can still cancel a script.
    if (RouteSqlWindowKey(event->key(), event->modifiers(), false).action == SqlWindowKeyAction::CancelScript)
        runner_.Cancel();
    ChildWindow::keyPressEvent(event);
}

void DataForm::runKeyAction(SqlWindowKeyAction action) {
    switch (action) {
    case SqlWindowKeyAction::NextSqlWindow:
        // Passes this window's index so that the tool can move on to the next SQL window.
        ToolsCommand(kToolSqlWindow, SQLWindowIndex);
        break;
    case SqlWindowKeyAction::SearchSource:
        ToolsCommand(kToolSearchSource);
        break;
    case SqlWindowKeyAction::ToggleFocus:
        toggleFocus();
        break;
    case SqlWindowKeyAction::CancelScript:
        runner_.Cancel();
        break;
    case SqlWindowKeyAction::None:
        break;
    }
}

void DataForm::changeEvent(QEvent* event) {
    ChildWindow::changeEvent(event);
    // A font change alters the bars' heights, so the splitter lays the window out again.
    if (event->type() == QEvent::FontChange) splitter_->relayout();
}

// ---- helpers used by other windows ----

void RegisterSqlWindowKinds() {
    WindowKind kind;
    kind.tipo = kTipoDataForm;
    // New windows are created as frame children and initialised with their file name straight
    // away.
    kind.open = [](const QString& fileName) -> CommandWindow* {
        auto* window = &NewFrameChild<DataForm>();
        window->Init(fileName);
        return window;
    };
    // Found again by its file; shown, hence hidden while the task's windows are restored.
    kind.restore = [](const WindowRestoreRequest& request) -> RestorableWindow* {
        return dynamic_cast<RestorableWindow*>(&OpenSqlWindow(request.fileName, true));
    };
    // Marks this kind as found again by its file name when a task's windows are restored.
    kind.restoredByFileName = true;
    Kinds().add(std::move(kind));
    RegisterSqlToolCommands();
}

CommandWindow& OpenSqlWindow(const QString& fileName, bool show) {
    // A window answering kVerbId for this name is reused as is; only a newly opened window gets
    // the AutoSave tag, the file read and the target-window setting.
    if (CommandWindow* found = WindowAnsweringId(fileName)) {
        if (show) ShowChild(*found);
        return *found;
    }
    CommandWindow& window = OpenWindowOfKind(kTipoDataForm, fileName, QStringLiteral("The SQL window"));
    if (auto* document = dynamic_cast<DocumentWindow*>(&window)) SetDocumentTagValue(*document, kTagAutoSave, QStringLiteral("1"));
    if (show) ShowChild(window);
    // The file is read only if it exists under the task path, so a new name opens with an empty
    // editor.
    if (QFileInfo::exists(TaskPath(fileName))) SendToWindow(window, kVerbFileRead);
    SetTargetWindow(&window);
    return window;
}

DataForm& AddToSqlWindow(const QString& fileName, const QString& text, bool colour, bool execute) {
    CommandWindow& window = OpenSqlWindow(fileName, true);
    // The window found or opened must be a DataForm; otherwise the call raises.
    auto* sql = qobject_cast<DataForm*>(window.commandObject());
    if (!sql) RaiseWindowUnavailable(QStringLiteral("The SQL window"));
    // The text is appended as a program change, so it does not set the modified mark.
    sql->AddMsgText(text);
    if (colour) SendToWindow(window, kVerbColorate);
    // Runs through the Refresh button, which calls run.
    if (execute) sql->PressRefresh();
    return *sql;
}

DataForm* ShowInSqlWindow(const QString& fileName, const QString& text, bool run, bool colour) {
    try {
        // The argument order differs between the two functions: this one takes (run, colour),
        // AddToSqlWindow takes (colour, execute).
        return &AddToSqlWindow(fileName, text, colour, run);
    } catch (const std::exception& e) {
        // Failures become a critical message, and the caller receives null.
        CurrentDialogs().message(QString(), ExceptionText(e), MsgIcon::Critical);
    }
    return nullptr;
}

void ViewTableData(const QString& table, const QString& owner) {
    const QString text = ViewTableDataText(table, owner, CurrentDialect());
    // Table views always go to the same query window, "Queries-1.txt".
    const QString file = QStringLiteral("Queries-1.txt");
    // The query is the program's, not the user's: the saved mark is cleared. Not over edits the
    // user has not saved yet: without the mark, closing the window would drop them unasked.
    const CommandWindow* open = WindowAnsweringId(file);
    const auto* shown = open ? qobject_cast<const DataForm*>(open->commandObject()) : nullptr;
    // Checked before the text is added. The appended text does not change the mark, so the mark
    // still shows whether the user had unsaved edits.
    const bool unsavedEdits = shown && shown->SavedMark() == kMarkModified;
    if (DataForm* window = ShowInSqlWindow(file, text, true, true); window && !unsavedEdits) window->SavedLb->clear();
}
