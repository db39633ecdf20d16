/*
 * Builds the source window and keeps its state in step with the editor. It lays out a menu bar, a
 * toolbar, the editor, a split bar and an error list. It records which object or file the window
 * shows: ProcTipo, ProcOwner, ProcName and FromServer give databaseId_, and a "File:" FromServer
 * gives fileName_. Text the program sets goes through ModifyTexto, whose programChanges_ counter
 * tells textEdited to ignore it. Only user edits set modified_ and the SavedLb label, which
 * copyMarkToTag, QueryUnload and the task state read back. Init must run once after construction,
 * and SaveState writes a cache file that RestoreState reads and Unload relies on.
 */
#include "sourcewindow/source_window.h"
#include "db/current_connection.h"
#include "editor/completion_popup_qt.h"
#include "editor/editor_buffer.h"
#include "editor/editor_commands_qt.h"
#include "editor/identifier_lookup.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/layout_qt.h"
#include "foundation/messages.h"
#include "foundation/ini_store.h"
#include "foundation/paths.h"
#include "foundation/text_helpers.h"
#include "tasks/activity_log.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/options.h"
#include "tasks/mdi_windows.h"
#include "tasks/task_store.h"
#include "tasks/window_state.h"
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolButton>

namespace {
// Height of the Split bar between the editor and the error list, used by layoutTop.
constexpr int kSplitBarPixels = 5;
// Typing saves the window's state when the last save is older than this.
constexpr qint64 kStateSaveSeconds = 180;
// Format of LoadFromDBDate as written into the task state by SaveState.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// A file window's FromServer is this prefix plus its path, so identityFromServer can bind a
// restored window to its file again.
const QString kFilePrefix = QStringLiteral("File:");

// Case-insensitive, so a ProcTipo of "View" or "view" matches "VIEW".
bool isType(const QString& type, const char* name) { return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }
}  // namespace

// The controls are built first because EditorCommands, the completion popup and the Splitter are
// all handed Texto, Find, Split or List.
TextForm::TextForm(QWidget* parent) : ChildWindow(parent) {
    setObjectName(QStringLiteral("TextForm"));
    SetTag(kTextFormTag);
    setWindowTitle(QStringLiteral("(Untitled)"));
    buildControls();
    // After the window's own key watch on the editor, so that the editor keys come first.
    EditorCommands::Hooks hooks;
    hooks.pasteSpecial = [this] { pasteSpecial(); };
    hooks.openCode = [this] { viewCode(); };
    hooks.colour = [this] { colorate(); };
    editCommands_ = new EditorCommands(this, Texto, Find, std::move(hooks));
    buildMenus();
    // After every other key watch on the editor: the open list takes Esc, Tab and Enter first.
    AddCompletionOptions(MenuBar->findChild<QMenu*>(QStringLiteral("OptionsMenu")), this, new CompletionPopup(Texto, {}));
    // The splitter takes over the editor, split bar and list once layoutTop has placed them, and
    // resizeEvent asks it to relayout.
    splitter_ = std::make_unique<Splitter>(this, Texto, Split, List);
    // The same size, in twips, as the Prevsize in kTextFormTag.
    resize(TwipsToPixels(7095), TwipsToPixels(5355));
}

TextForm::~TextForm() = default;

void TextForm::buildControls() {
    // Toolbar is filled in through the pointer passed here, and row is the layout the widgets
    // below are added to.
    QHBoxLayout* row = NewToolbar(this, "Toolbar", &Toolbar, 0);

    // White text on a black band: the caption, or the header of the unit at the cursor.
    PositionLb = new QLabel(QStringLiteral(">> Position "), Toolbar);
    PositionLb->setObjectName(QStringLiteral("PositionLb"));
    PositionLb->setAutoFillBackground(true);
    PositionLb->setStyleSheet(QStringLiteral("QLabel { background: black; color: white; padding: 2px 6px; }"));
    PositionLb->setTextFormat(Qt::PlainText);

    Find = new QComboBox(Toolbar);
    Find->setObjectName(QStringLiteral("Find"));
    Find->setEditable(true);
    Find->setToolTip(QStringLiteral("Find"));
    Find->setMinimumContentsLength(14);
    Find->setProperty("tag", QStringLiteral("·Name=Find··Auto=Ini,Save·"));

    CompileBtn = NewToolButton(Toolbar, "CompileBtn", QStyle::SP_MediaPlay, QStringLiteral("Compile (F9)"));
    // The Proc group is hidden by SetTextMode in text mode, and this button with it.
    CompileBtn->setProperty("tag", QStringLiteral("Groups=Proc"));
    connect(CompileBtn, &QToolButton::clicked, this, [this] { compileCommand(); });
    DropBtn = NewToolButton(Toolbar, "DropBtn", QStyle::SP_TrashIcon, QStringLiteral("Drop"));
    DropBtn->setProperty("tag", QStringLiteral("Groups=Proc"));
    connect(DropBtn, &QToolButton::clicked, this, [this] { dropObject(); });

    VersionControlLb = new QLabel(QStringLiteral("No Version Control"), Toolbar);
    VersionControlLb->setObjectName(QStringLiteral("VersionControlLb"));
    // The filter turns a double click on this label into a check-out request (see eventFilter).
    VersionControlLb->installEventFilter(this);
    LinCol = new QLabel(QStringLiteral("Pos: 0000,000"), Toolbar);
    LinCol->setObjectName(QStringLiteral("LinCol"));
    // SavedLb's text doubles as the save state: copyMarkToTag and QueryUnload compare it with the
    // kSource* texts. Init replaces this placeholder.
    SavedLb = new QLabel(QStringLiteral("Stored at PROD"), Toolbar);
    SavedLb->setObjectName(QStringLiteral("SavedLb"));

    row->addWidget(PositionLb);
    row->addWidget(Find);
    row->addWidget(CompileBtn);
    row->addWidget(DropBtn);
    row->addStretch(1);
    row->addWidget(VersionControlLb);
    row->addWidget(LinCol);
    row->addWidget(SavedLb);

    Texto = new SqlEditorWidget(this);
    Texto->setObjectName(QStringLiteral("Texto"));
    Texto->setProperty("tag", QStringLiteral("FontId=Texto"));
    Texto->setTabWidth(4);
    Texto->setMarginWidth(1, TwipsToPixels(160));
    // userEdited also fires for text set by the program, so textEdited drops it while
    // programChanges_ is above zero.
    connect(Texto, &SqlEditorWidget::userEdited, this, [this] { textEdited(); });
    connect(Texto, &QsciScintilla::cursorPositionChanged, this, [this] { cursorMoved(); });
    Texto->installEventFilter(this);
    // Context menu events may reach the editor or its viewport, and eventFilter handles both.
    Texto->viewport()->installEventFilter(this);
    WatchControlKeys(Texto);

    Split = NewSplitBar(this);

    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    connect(List, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { errorSelected(item); });
    // Only while the list has focus, so arrow keys in the list follow the errors, while row
    // changes made from elsewhere do not move the caret through this signal.
    connect(List, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item && List->hasFocus()) errorSelected(item);
    });
    connect(List, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { showErrorEntry(item); });
    List->installEventFilter(this);
    WatchControlKeys(List);
}

// Stacks the menu bar and toolbar at the top. Example: height 500, menu 20, toolbar 30 gives top
// 50 and rest 450. The editor then gets 360, the bar sits at 410, and the list starts at 415 with
// height 85.
void TextForm::layoutTop() {
    const int menuHeight = MenuBar->sizeHint().height();
    MenuBar->setGeometry(0, 0, width(), menuHeight);
    const int barHeight = Toolbar->sizeHint().height();
    Toolbar->setGeometry(0, menuHeight, width(), barHeight);
    const int top = menuHeight + barHeight;
    // The lower controls are placed only when the editor's top has to move, so an ordinary resize
    // leaves their split to the splitter.
    if (Texto->y() != top) {
        const int rest = std::max(0, height() - top);
        const int upper = rest * 4 / 5;
        Texto->setGeometry(0, top, width(), upper);
        Split->setGeometry(0, top + upper, width(), kSplitBarPixels);
        List->setGeometry(0, top + upper + kSplitBarPixels, width(), std::max(0, rest - upper - kSplitBarPixels));
    }
}

// The top must be laid out before the splitter relayouts the area under it.
void TextForm::resizeEvent(QResizeEvent* event) {
    layoutTop();
    ChildWindow::resizeEvent(event);
    splitter_->relayout();
}

// ---- creation ----

void TextForm::Init() {
    // A new window belongs to the current connection's server and user until SetInfo, a file read
    // or a header parse changes them.
    FromServer = CurrentConnection().server;
    ProcOwner = CurrentConnection().user;
    fileName_.clear();
    BusyOn();
    RunReporting(QStringLiteral("Init"), QStringLiteral("Init"), 5, [this] {
        RestoreWindowQt(this, QStringLiteral("TextForm"), App().optionsFile);
        layoutTop();
        splitter_->setup(QStringLiteral("TextForm"), 80, App().optionsFile);
    });
    BusyOff();
    // The line/column entry must exist, because showLinCol reads its checked state without a null
    // check.
    Entry(QStringLiteral("Opt(6)"))->setVisible(true);
    // A new window holds one empty line and reads "(New)". ModifyTexto keeps this from counting as
    // an edit.
    ModifyTexto(kCrLf);
    SetSavedText(kSourceNew);
    if (CurrentConnection().versionControlEnabled) {
        VersionControlLb->setText(QStringLiteral("* View Mode *"));
        VersionControlLb->setStyleSheet(QStringLiteral("QLabel { background: #00c000; }"));
    }
    typeChanged();
    RefreshCaption();
    showLinCol();
    // The activation hook is only connected when the window has a host area. Other windows'
    // activations are filtered out by comparing the sub-window.
    if (Host())
        connect(Host()->Area(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
            if (sub && sub == SubWindow()) activated();
        });
    // The first typing-triggered state save can only come kStateSaveSeconds after Init.
    lastStateSave_ = QDateTime::currentDateTime();
    // Unload saves the window's geometry and splitter only once this is set.
    initialised_ = true;
}

// Colouring waits for activation after SetTexto, a file read or a restore, which set
// ColorateOnActivate.
void TextForm::activated() {
    layoutTop();
    RefreshCaption();
    if (ColorateOnActivate) {
        ColorateOnActivate = false;
        colorate();
    }
    Texto->setFocus();
}

// Views are queries: they get the SQL window's abbreviation words too.
void TextForm::colorate() {
    ColourEditor(*Texto, ProcTipo.compare(QLatin1String("VIEW"), Qt::CaseInsensitive) == 0, CurrentOptions().darkBackground);
    // GotoLine colours first when this is still false.
    coloured_ = true;
}

void TextForm::pasteSpecial() {
    // Clipboards here often end lines with LF alone.
    const QString text = Mdi().host ? ToCrLf(Mdi().host->ClipboardText()) : QString();
    // Line breaks become ", ", so clipboard lines A and B are pasted as "A, B".
    Texto->insertAtCaret(QString(text).replace(kCrLf, QStringLiteral(", ")));
}

// ---- identity and caption ----

void TextForm::SetInfo(const OraObjInfo& ObjInfo) {
    // The owner is filled from the connection before recomputeIdentity, which builds databaseId_
    // from ProcOwner.
    ObjInfo.CopyTo(MyObjInfo);
    ProcName = ObjInfo.Nom;
    ProcTipo = ObjInfo.Tipo;
    ProcOwner = ObjInfo.owner;
    adoptConnectedUser();
    ProcObjectID = QString::number(ObjInfo.ID);
    typeChanged();
    recomputeIdentity();
    RefreshCaption();
}

void TextForm::recomputeIdentity() {
    // Empty for a file or untitled window, so AnswersDatabaseId never matches one. Otherwise the
    // form is the object title, "@", then the server.
    databaseId_ = ProcName.isEmpty() ? QString()
                                     : ObjectTitle(ProcTipo, ProcOwner, ProcName) + QLatin1Char('@') + FromServer;
}

bool TextForm::AnswersDatabaseId(const QString& id) const {
    if (databaseId_.isEmpty()) return false;
    // An exact identity match comes first, compared case-insensitively.
    if (databaseId_.compare(id, Qt::CaseInsensitive) == 0) return true;
    // Asked with a label that names no owner: the connected user's object.
    if (!ProcOwner.isEmpty() && ProcOwner.compare(CurrentConnection().user, Qt::CaseInsensitive) != 0) return false;
    // A label built without the owner is tried only when the owner is empty or is the connected
    // user. The server part must still match.
    OraObjInfo shown;
    shown.Tipo = ProcTipo;
    shown.Nom = ProcName;
    return (ObjectLabel(shown) + QLatin1Char('@') + FromServer).compare(id, Qt::CaseInsensitive) == 0;
}

void TextForm::adoptConnectedUser() {
    // A server engine's login is no schema or database: an object named without one is the
    // current one's.
    const db::Dialect& dialect = CurrentDialect();
    // The owner is filled only when it is empty, and only for a dialect with an Oracle dictionary
    // or one without owners.
    if (ProcOwner.isEmpty() && (dialect.oracleDictionary() || !dialect.owners())) ProcOwner = CurrentConnection().user;
}

void TextForm::RefreshCaption() {
    QString caption;
    // Text mode shows the file name or "(Untitled)" even when an object is named.
    if (!ProcName.isEmpty() && !textMode_)
        caption = ObjectTitle(ProcTipo, ProcOwner, ProcName) + QLatin1Char('@') + FromServer;
    else if (!fileName_.isEmpty())
        caption = fileName_;
    else
        caption = QStringLiteral("(Untitled)");
    setWindowTitle(caption);
    // The position label follows the caption only while the cursor is outside any unit header (see
    // cursorMoved).
    if (unitHeader_.isEmpty()) PositionLb->setText(caption);
}

void TextForm::typeChanged() {
    QString caption = QStringLiteral("Object");
    // "PACKAGE BODY" gives the menu title "Package body". An empty type gives "Object".
    if (!ProcTipo.isEmpty()) caption = ProcTipo.left(1).toUpper() + ProcTipo.mid(1).toLower();
    if (QMenu* menu = MenuBar->findChild<QMenu*>(QStringLiteral("ProcMenu"))) menu->setTitle(caption);
    const bool view = isType(ProcTipo, "VIEW");
    if (QAction* entry = Entry(QStringLiteral("BodySpecMnu"))) {
        entry->setText(view ? QStringLiteral("View Data") : QStringLiteral("Body / Spec"));
        // The entry is hidden for triggers and shows "View Data" for views.
        entry->setVisible(!isType(ProcTipo, "TRIGGER"));
    }
    if (QAction* entry = Entry(QStringLiteral("ReformatMnu"))) entry->setVisible(view);
}

bool TextForm::ParseHeader() {
    // A window made before connecting names no owner yet.
    adoptConnectedUser();
    const SourceHeader header = ::ParseHeader(Text(), ProcOwner);
    // ProcName is cleared first, so a text with no header returns false. ProcTipo and ProcOwner
    // keep their previous values in that case.
    ProcName.clear();
    if (header.found) {
        ProcTipo = header.type;
        ProcName = header.name;
        ProcOwner = header.owner;
        MyObjInfo.Tipo = ProcTipo;
        MyObjInfo.Nom = ProcName;
        MyObjInfo.owner = ProcOwner;
        typeChanged();
    }
    return !ProcName.isEmpty();
}

// ---- text ----

QString TextForm::Text() const { return Texto->buffer().text(); }

bool TextForm::ModifyTexto(const QString& text) {
    try {
        // A counter rather than a flag, so nested program changes still hide userEdited from
        // textEdited. It is decremented on both the success and the exception path.
        ++programChanges_;
        Texto->setProgramText(text);
        --programChanges_;
        return true;
    } catch (const std::exception& e) {
        --programChanges_;
        ReportError(QStringLiteral("ModifiyTexto"), ErrorFromException(e, QStringLiteral("ModifiyTexto")));
        return false;
    }
}

// The label is left to the caller: SetTexto only clears modified_ and defers colouring.
bool TextForm::SetTexto(const QString& text) {
    if (!ModifyTexto(text)) return false;
    modified_ = false;
    ColorateOnActivate = true;
    return true;
}

void TextForm::SetStatus_EnDB() {
    // While the label keeps this "Stored at" prefix, QueryUnload closes a window with no file
    // without asking.
    SetSavedText(kSourceStoredAt + QLatin1Char(' ') + CurrentConnection().server);
    LoadFromDBDate = QDateTime::currentDateTime();
}

QString TextForm::SavedText() const { return SavedLb->text(); }

void TextForm::SetSavedText(const QString& text) {
    SavedLb->setText(text);
    SavedLb->setToolTip(text);
}

void TextForm::textEdited() {
    // Text set by ModifyTexto is not a user edit.
    if (programChanges_ > 0) return;
    const ConnectionRecord& cc = CurrentConnection();
    // Under version control, an existing object that is not checked out asks first. A refusal
    // leaves modified_ and the label unchanged.
    if (cc.versionControlEnabled && !checkedOut_ && !IsNew && !askCheckOut()) return;
    modified_ = true;
    SetSavedText(kSourceModified);
}

// Edits brought back from the task cache are unsaved edits too, though the label says where
// the text came from.
void TextForm::copyMarkToTag() {
    SetModified(SavedLb->text() == kSourceModified || (SavedLb->text() == kSourceTaskCache && modified_));
}

QStringList TextForm::ErrorEntries() const {
    QStringList entries;
    // The list's texts, in row order.
    for (int i = 0; i < List->count(); ++i) entries << List->item(i)->text();
    return entries;
}

QString TextForm::PositionText() const { return PositionLb->text(); }

// ---- cursor, position label ----

void TextForm::cursorMoved() {
    showLinCol();
    const int cursor = Texto->buffer().selStart();
    // The unit header is recomputed only when the caret enters another 50-character block. Offsets
    // 0 to 49 are block 0 and offset 50 is block 1. lastBlock_ starts at -1, so the first move
    // always computes it.
    const int block = cursor / 50;
    if (block == lastBlock_) return;
    lastBlock_ = block;
    unitHeader_ = CurrentUnitHeader(Text(), cursor);
    if (unitHeader_.isEmpty()) {
        PositionLb->setText(windowTitle());
    } else {
        PositionLb->setText(UnitHeaderLabel(unitHeader_));
    }
}

void TextForm::showLinCol() {
    const bool on = Entry(QStringLiteral("Opt(6)"))->isChecked();
    LinCol->setVisible(on);
    // The line is shown counted from 1, the column as caretColumn gives it.
    if (on) LinCol->setText(QStringLiteral("Pos: %1,%2").arg(Texto->caretLine() + 1).arg(Texto->caretColumn()));
}

void TextForm::GotoLine(const QString& line) {
    // Colouring comes before moving to the line.
    if (!coloured_) colorate();
    editCommands_->goToLine(line);
}

// ---- keys ----

void TextForm::keyPressEvent(QKeyEvent* event) {
    // Ctrl+S compiles rather than saving. Only a bare Control modifier counts, so Ctrl+Shift+S
    // falls through.
    if (event->key() == Qt::Key_S && event->modifiers() == Qt::ControlModifier) {
        compileCommand();
        return;
    }
    ChildWindow::keyPressEvent(event);
}

bool TextForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == VersionControlLb && event->type() == QEvent::MouseButtonDblClick) {
        if (CurrentConnection().versionControlEnabled) askCheckOut();
        // The double click is consumed whether or not version control is on.
        return true;
    }
    if ((watched == Texto || watched == Texto->viewport()) && event->type() == QEvent::ContextMenu) {
        itemMenuAt(*static_cast<QContextMenuEvent*>(event));
        return true;
    }
    // The list's own keys come before the window's shortcuts (F6 is also "Body / Spec").
    if (watched == List && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_F6 || key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
             key->key() == Qt::Key_Enter)) {
            // Accepting the override lets the list's KeyPress handling below run instead of the
            // window shortcut.
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == Texto) {
            if (key->key() == Qt::Key_S && key->modifiers() == Qt::ControlModifier) {
                compileCommand();
                return true;
            }
            // Typing keeps the task cache fresh.
            if (!key->text().isEmpty() && lastStateSave_.secsTo(QDateTime::currentDateTime()) > kStateSaveSeconds &&
                TaskOpenWindowIndex() > 0)
                SaveWindowState(*this);
        } else if (watched == List) {
            // Space goes to the error and returns focus to the editor. Enter shows the whole
            // entry, and F6 only returns focus.
            if (key->key() == Qt::Key_Space) {
                if (QListWidgetItem* item = List->currentItem()) errorSelected(item);
                Texto->setFocus();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                showErrorEntry(List->currentItem());
                return true;
            }
            if (key->key() == Qt::Key_F6) {
                Texto->setFocus();
                return true;
            }
        }
    }
    return ChildWindow::eventFilter(watched, event);
}

// The Item menu on a right click (or the menu key): for the word clicked, or for the selection
// when the click falls inside it; no text or no identifier there, no menu.
void TextForm::itemMenuAt(const QContextMenuEvent& event) {
    EditorBuffer& text = Texto->buffer();
    // A mouse click moves the caret to the clicked offset unless the offset is inside the
    // selection. Example: a selection starting at 10 with length 5 covers 10 to 14, so a click at
    // 15 collapses it to 15. The menu key keeps the caret and selection as they are.
    if (event.reason() == QContextMenuEvent::Mouse) {
        const int at = Texto->offsetAt(Texto->viewport()->mapFromGlobal(event.globalPos()));
        // A negative offset means no text was hit, so no menu is shown.
        if (at < 0) return;
        const bool inSelection = text.selLength() > 0 && at >= text.selStart() && at < text.selStart() + text.selLength();
        if (!inSelection) text.setSelection(at, 0);
    }
    if (IdentifierAt(text).isEmpty()) return;
    if (auto* menu = MenuBar->findChild<QMenu*>(QStringLiteral("ItemMenu")))
        menu->popup(event.globalPos() + QPoint(0, TwipsToPixels(100)));
}

// ---- error list ----

void TextForm::errorSelected(QListWidgetItem* item) {
    if (!item) return;
    // Only Oracle counts a trigger's error lines from its block; other engines from the text's start.
    GoToError(Texto->buffer(), item->text(), CurrentDialect().oracleDictionary() ? ProcTipo : QString());
}

void TextForm::showErrorEntry(QListWidgetItem* item) {
    if (!item) return;
    // The full error text goes in a message box titled with the window caption.
    CurrentDialogs().message(windowTitle(), item->text(), MsgIcon::Information);
}

void TextForm::NextError(int step) {
    const int count = List->count();
    if (count == 0) return;
    // The row is clamped to the list. Row 0 with step -1 stays 0. With no current row (-1), step 1
    // gives row 0.
    const int row = std::clamp(List->currentRow() + step, 0, count - 1);
    List->setCurrentRow(row);
    errorSelected(List->item(row));
}

// ---- files ----

void TextForm::MakeFileName() {
    // A bound name is never replaced. ProcName "PKG" gives "PKG.sql", with no folder.
    if (fileName_.isEmpty()) fileName_ = ProcName + QStringLiteral(".sql");
}

void TextForm::TextFormReadFile(const QString& aFileName) {
    // The name is bound before the checks, so it stays bound even when the read stops early.
    // CommandAnswer stays false until the end.
    fileName_ = aFileName;
    SetCommandAnswer(false);
    if (!CheckAlreadyOpen(*this)) return;
    QString text;
    if (!ReadDocumentText(aFileName, text)) return;
    SetTexto(text);
    // Clearing ProcName empties databaseId_, so the caption becomes the file name. The "File:"
    // server lets a restored task bind the window to this file again.
    FromServer = kFilePrefix + fileName_;
    ProcTipo = QStringLiteral("File");
    ProcName.clear();
    typeChanged();
    recomputeIdentity();
    RefreshCaption();
    DebugFrom = DebugTo = 0;
    SetSavedText(kSourceSaved);
    ColorateOnActivate = true;
    SetCommandAnswer(true);
}

bool TextForm::WriteSourceFile(const QString& target, bool sqlplusForm) {
    return ::WriteSourceFile(target, Text(), !textMode_, sqlplusForm);
}

void TextForm::SaveForSqlPlus() {
    // The same "1.sql" in the data folder is written each time.
    const QString target = PathJoin(App().dataFolder, QStringLiteral("1.sql"));
    if (!WriteSourceFile(target, true)) return;
    CurrentDialogs().message(QStringLiteral("Save for sqlplus"), QStringLiteral("Saved as:") + kCrLf + target,
                             MsgIcon::Information);
    BringUpWindowsCaptioned(QStringLiteral("oracle sql*plus"));
}

QString TextForm::FileMenuCaption(int index) const {
    const QAction* entry = Entry(QStringLiteral("FileMenu(%1)").arg(index));
    // A missing entry gives an empty caption.
    return entry ? entry->text() : QString();
}

void TextForm::RestoreFocus() { Texto->setFocus(); }

void TextForm::fileCommand(const QString& caption) {
    // "&Save " becomes "save". Save forces the modified mark, and other commands take it from the
    // label through copyMarkToTag.
    const QString word = QString(caption).remove(QLatin1Char('&')).trimmed().toLower();
    if (word == QLatin1String("save"))
        SetModified(true);
    else
        copyMarkToTag();
    FileMenuCommand(*this, caption);
    // The caption is refreshed because it depends on fileName_ when no object is shown in text
    // mode.
    RefreshCaption();
}

void TextForm::SetTextMode(bool textMode) {
    textMode_ = textMode;
    ShowGroup(this, QStringLiteral("Proc"), !textMode);
    // Entries marked with the menuGroup property hide with the Proc group.
    for (QAction* entry : MenuBar->findChildren<QAction*>())
        if (entry->property("menuGroup").toBool()) entry->setVisible(!textMode);
    if (QAction* entry = Entry(QStringLiteral("EditModeMnu")))
        entry->setText(textMode ? QStringLiteral("Edit Mode Procedure") : QStringLiteral("Edit Mode Text"));
    if (QWidget* main = window()) {
        // Text mode gives the main window this window's icon and keeps the old icon. Leaving text
        // mode puts the old icon back only if one was kept.
        if (textMode) {
            mainIcon_ = main->windowIcon();
            main->setWindowIcon(windowIcon());
        } else if (!mainIcon_.isNull()) {
            main->setWindowIcon(mainIcon_);
        }
    }
    RefreshCaption();
}

// ---- verbs ----

void TextForm::handleVerb(const QString& verb) {
    // The editor commands get each verb first.
    if (editCommands_->handleVerb(verb)) return;
    auto is = [&verb](const QString& name) { return verb.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(kVerbDataBaseId)) {
        if (AnswersDatabaseId(CommandArgument())) SetCommandAnswer(true);
    } else if (is(kVerbId)) {
        // Id compares file names ignoring case, while IsEditing below needs an exact match.
        if (!fileName_.isEmpty() && fileName_.compare(CommandArgument(), Qt::CaseInsensitive) == 0) SetCommandAnswer(true);
    } else if (is(kVerbIsEditing)) {
        if (!fileName_.isEmpty() && fileName_ == CommandArgument()) SetCommandAnswer(true);
    } else if (is(kVerbColorate)) {
        colorate();
    } else if (is(kVerbSetText)) {
        // The answer tells whether the text was set, and colouring runs either way.
        SetCommandAnswer(SetTexto(PromptText()));
        colorate();
    } else if (is(kVerbFileRead) || is(kVerbFileLoad)) {
        // Both verbs re-read the bound file. TextFormReadFile sets the answer.
        TextFormReadFile(fileName_);
    } else if (is(kVerbFileWrite)) {
        // The answer is false unless a bound file was written.
        SetCommandAnswer(false);
        if (!fileName_.isEmpty() && WriteSourceFile(fileName_, false)) {
            SetSavedText(kSourceSaved);
            modified_ = false;
            SetCommandAnswer(true);
        }
    } else if (is(kVerbFileClear)) {
        SetTexto(kCrLf);
        SetSavedText(kSourceNew);
    } else if (is(kVerbShowLineCol)) {
        showLinCol();
    } else if (is(kVerbGotoLine)) {
        GotoLine(CommandArgument());
    } else if (is(kVerbPasteSpecial)) {
        pasteSpecial();
    } else if (is(kVerbSetConectado) || is(kVerbSetDesConectado)) {
        RefreshCaption();
    }
}

// ---- task state ----

void TextForm::SaveState(const QString& section) {
    const QString title = ObjectTitle(ProcTipo, ProcOwner, ProcName);
    // Each save names a new file: a timestamp to the second, then the server and title passed
    // through SafeFileName.
    const QString cacheName = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-') +
                              SafeFileName(FromServer + QLatin1Char('-') + title + QStringLiteral(".txt"));
    WriteTaskKey(section, QStringLiteral("FromServer"), FromServer);
    WriteTaskKey(section, QStringLiteral("SelStart"), QString::number(Texto->buffer().selStart()));
    WriteTaskKey(section, QStringLiteral("TopLine"), QString::number(Texto->buffer().firstVisibleLine()));
    WriteTaskKey(section, QStringLiteral("SavedLb"), SavedLb->text());
    WriteTaskKey(section, QStringLiteral("LoadFromDBDate"),
                 LoadFromDBDate.isValid() ? LoadFromDBDate.toString(kDateFormat) : QString());
    // The text first: a section never names a cache file that was not written.
    cacheWritten_ = WriteDocumentText(TaskPath(cacheName), Text());
    // The file name key is written only after its file is; Unload reads cacheWritten_.
    if (cacheWritten_) WriteTaskKey(section, QStringLiteral("ActualTextFName"), cacheName);
    WriteTaskKey(section, QStringLiteral("ObjName"), title);
    // Stored as "1" or "0", read back by RestoreState through LeadingNumber.
    WriteTaskKey(section, QStringLiteral("Modified"), modified_ ? QStringLiteral("1") : QStringLiteral("0"));
    AddActivity(QDateTime::currentDateTime(), QStringLiteral("Cached"), title, QString(), FromServer, cacheName, QString());
    lastStateSave_ = QDateTime::currentDateTime();
}

void TextForm::RestoreState(const QString& section) {
    // Each step runs under IgnoringFailure, so a bad TopLine or SelStart key cannot stop the
    // restore.
    const auto step = [](const std::function<void()>& f) { IgnoringFailure(f); };
    FromServer = ReadTaskKey(section, QStringLiteral("FromServer"));
    const QString cacheName = ReadTaskKey(section, QStringLiteral("ActualTextFName"));
    QString text;
    // With no cache name, or an unreadable file, the editor keeps its current text. ModifyTexto
    // keeps the restore from counting as an edit.
    if (!cacheName.isEmpty() && ReadDocumentText(TaskPath(cacheName), text)) ModifyTexto(text);
    modified_ = LeadingNumber(ReadTaskKey(section, QStringLiteral("Modified"))) != 0;
    // With this label, copyMarkToTag counts the window as unsaved only when modified_ was restored
    // true.
    SetSavedText(kSourceTaskCache);
    LoadFromDBDate = QDateTime::currentDateTime();
    // This must follow the text, because ParseHeader reads the object's header from it.
    identityFromServer();
    RefreshCaption();
    ColorateOnActivate = true;
    step([&] { Texto->buffer().scrollToLine(int(LeadingNumber(ReadTaskKey(section, QStringLiteral("TopLine"))))); });
    step([&] { Texto->buffer().setSelection(int(LeadingNumber(ReadTaskKey(section, QStringLiteral("SelStart")))), 0); });
    lastStateSave_ = QDateTime::currentDateTime();
}

void TextForm::identityFromServer() {
    // The prefix is matched ignoring case. "File:/tmp/a.sql" binds fileName_ to "/tmp/a.sql", and
    // databaseId_ is not recomputed.
    if (FromServer.startsWith(kFilePrefix, Qt::CaseInsensitive)) {
        // A file window stays bound to its file.
        fileName_ = FromServer.mid(kFilePrefix.size());
        ProcTipo = QStringLiteral("File");
        typeChanged();
    } else {
        // The object comes from the text's header, and an empty ProcName leaves databaseId_ empty.
        ParseHeader();
        recomputeIdentity();
    }
}

// ---- recovery ----

RecoveredText TextForm::RecoveryLabel() const {
    RecoveredText label;
    label.tipo = Tipo();
    // The key is the database identity when there is one, else the file name. Both are empty for
    // an untitled window.
    label.key = databaseId_.isEmpty() ? fileName_ : databaseId_;
    label.caption = Caption();
    label.fileName = fileName_;
    label.fromServer = FromServer;
    return label;
}

void TextForm::RecoverText(const RecoveredText& recovered) {
    ModifyTexto(recovered.text);
    // Only a window showing neither an object nor a file takes the identity of the recovered text.
    if (databaseId_.isEmpty() && fileName_.isEmpty()) {
        // A window made for the text: it shows the file or object it was kept from.
        FromServer = recovered.fromServer;
        identityFromServer();
    }
    // A recovered text always counts as an unsaved edit.
    modified_ = true;
    SetSavedText(kSourceModified);
    RefreshCaption();
    colorate();
}

// ---- closing ----

bool TextForm::QueryUnload(CloseReason reason) {
    // The exit tag is set to No before any of the returns below.
    SetTagValue(kTagOnExit, QString::number(kAnswerNo));
    // Closing the task keeps the window for the next opening: nothing is asked or written.
    if (reason == CloseReason::Program) return true;
    // The label still says "Stored at" and no file is bound, so nothing has replaced it since the
    // load or compile, and the window closes unasked.
    if (SavedLb->text().startsWith(kSourceStoredAt) && fileName_.isEmpty()) return true;
    copyMarkToTag();
    // The modified mark is copied from the label before ConfirmSave decides.
    return ConfirmSave(*this);
}

void TextForm::Unload() {
    // The task brings the text back from its cache only: without it the window stays open.
    if (ClosingByProgram() && !cacheWritten_)
        throw RaisedError(5, QStringLiteral("Close"), QStringLiteral("The text of ") + Caption() +
                                                          QStringLiteral(" could not be kept in the task; the window stays open."));
    ChildWindow::Unload();
    // The check-out is released after the base unload.
    releaseCheckOut();
    IgnoringFailure([this] {
        // Geometry and splitter are saved only for a window that finished Init. Failures here do
        // not stop the close.
        if (initialised_) {
            SaveWindowQt(this, QStringLiteral("TextForm"), App().optionsFile);
            splitter_->save(QStringLiteral("TextForm"), App().optionsFile);
        }
    });
}
