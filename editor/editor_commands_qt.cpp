/*
 * Ties a SQL editor widget, its window and an optional find combo box to the editing and searching
 * commands. The object is parented to the window and filters the key events of the editor and the
 * find box. A ShortcutOverride decides whether the editor or the window's actions get a key, and a
 * key press maps to an EditorKeyCommand and runs it. The Edit menu is built from a comma-separated
 * list whose indexes drive a switch. Search commands share the state from CurrentSearch, and every
 * command goes through run, which turns a std::exception into an error message.
 */
#include "editor/editor_commands_qt.h"
#include "editor/sql_editor_widget.h"
#include "foundation/error.h"
#include "foundation/window_commands.h"
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace {
// One entry per comma, "-" a separator, the "/" before the shortcut text.
const QString kEditItems = QStringLiteral(
    "&Undo/Ctrl-Z,-,C&ut/Ctrl-X,&Copy/Ctrl-C,&Paste/Ctrl-V,P&aste special/Ctrl-Shift-V"
    ",-,&Find/Ctrl-F,Find &Next/F3,Find &Prev/Shift-F3,&Replace/Ctrl-R"
    ",-,&Uppercase/Ctrl-Shift-U,&Lowercase/Ctrl-u");
// The index of Paste special in kEditItems with separators counted; menu entries are named and
// dispatched by that same index.
constexpr int kPasteSpecialEntry = 5;

// Gives each list index its own object name, which editEntry looks up with findChild.
QString EditEntryName(int index) { return QStringLiteral("EditMenu(%1)").arg(index); }

// Used so that pressing a bare modifier does not replace the remembered last editor key.
bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr;
}
}  // namespace

void AddToSearchHistory(QComboBox& box, const QString& text) {
    if (text.isEmpty()) return;
    // The match is exact and case-sensitive, so "Select" and "select" are separate entries.
    // Example: with history [b, a] and text a, a is removed from index 1 and put back at 0; text
    // b, already at 0, is only selected; an empty text changes nothing.
    const int present = box.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (present == 0) {
        box.setCurrentIndex(0);
        return;
    }
    if (present > 0) box.removeItem(present);
    box.insertItem(0, text);
    box.setCurrentIndex(0);
}

EditorCommands::EditorCommands(QWidget* window, SqlEditorWidget* editor, QComboBox* find, Hooks hooks)
    : QObject(window), window_(window), editor_(editor), find_(find), hooks_(std::move(hooks)) {
    // Parented to the window, this object goes when the window does; the filters send the editor's
    // and the find box's key events to eventFilter.
    editor_->installEventFilter(this);
    if (find_) {
        // Both the box and its line edit get this filter, and findBoxKey handles Enter from
        // either.
        find_->installEventFilter(this);
        if (QLineEdit* line = find_->lineEdit()) line->installEventFilter(this);
    }
}

QMenu* EditorCommands::buildEditMenu(QMenuBar* bar) {
    QMenu* menu = bar->addMenu(QStringLiteral("&Edit"));
    menu->setObjectName(QStringLiteral("EditMenu"));
    fillEditMenu(menu);
    return menu;
}

void EditorCommands::fillEditMenu(QMenu* menu) {
    editMenu_ = menu;
    const QStringList items = kEditItems.split(QLatin1Char(','));
    for (int index = 0; index < items.size(); ++index) {
        const QString& item = items[index];
        if (item == QLatin1String("-")) {
            // A named separator keeps the object names in step with the list indexes.
            editMenu_->addSeparator()->setObjectName(EditEntryName(index));
            continue;
        }
        QString caption = item;
        // The first / becomes a tab, which QMenu shows as the shortcut column; no QKeySequence is
        // set on the action, so windowBinds does not count these keys.
        caption.replace(caption.indexOf(QLatin1Char('/')), 1, QLatin1Char('\t'));
        QAction* entry = editMenu_->addAction(caption);
        entry->setObjectName(EditEntryName(index));
        // index is captured by value and picks the command when the entry is triggered; separator
        // indexes 1, 6 and 11 never get an action.
        connect(entry, &QAction::triggered, this, [this, index] {
            run([this, index] {
                switch (index) {
                case 0: editor_->undo(); break;
                case 2: editor_->cut(); break;
                case 3: editor_->copy(); break;
                case 4: editor_->paste(); break;
                case kPasteSpecialEntry:
                    if (hooks_.pasteSpecial) hooks_.pasteSpecial();
                    break;
                case 7: findDialog(); break;
                case 8: findNext(); break;
                case 9: findPrevious(); break;
                case 10: replaceDialog(); break;
                case 12: changeCase(true); break;
                case 13: changeCase(false); break;
                default: break;
                }
            });
        });
    }
    // Paste special starts hidden until setPasteSpecialVisible shows it.
    setPasteSpecialVisible(false);
}

// Null before fillEditMenu has run, or for an index with no entry.
QAction* EditorCommands::editEntry(int index) const {
    return editMenu_ ? editMenu_->findChild<QAction*>(EditEntryName(index)) : nullptr;
}

void EditorCommands::setPasteSpecialVisible(bool visible) {
    if (QAction* entry = editEntry(kPasteSpecialEntry)) entry->setVisible(visible);
}

bool EditorCommands::handleVerb(const QString& verb) {
    // Verbs compare case-insensitively, and false goes back for verbs this object does not handle.
    // run executes at once, so capturing text by reference is valid.
    if (verb.compare(kVerbFind, Qt::CaseInsensitive) == 0) {
        const QString text = CommandArgument();
        run([this, &text] { find(text); });
        return true;
    }
    if (verb.compare(kVerbFindLoad, Qt::CaseInsensitive) == 0) {
        // This verb only answers true; it changes no state.
        SetCommandAnswer(true);
        return true;
    }
    return false;
}

QStringList EditorCommands::findHistory() const {
    QStringList history;
    if (find_)
        for (int i = 0; i < find_->count(); ++i) history << find_->itemText(i);
    return history;
}

// ---- find and replace ----

QComboBox* EditorCommands::searchBox() const {
    // The box recorded in the shared search state wins if it is a combo box, and editorKey records
    // this object's own box there on each editor key press. Otherwise this object's box is used,
    // which may be null.
    if (auto* box = qobject_cast<QComboBox*>(CurrentSearch().searchBox.data())) return box;
    return find_;
}

void EditorCommands::putInSearchBox(const QString& text) {
    if (QComboBox* box = searchBox()) AddToSearchHistory(*box, text);
}

void EditorCommands::takeSearchTextAtCaret() {
    const QString text = SearchTextAt(editor_->buffer());
    // With nothing at the caret, the previous search text is kept.
    if (text.isEmpty()) return;
    CurrentSearch().searchText = text;
    putInSearchBox(text);
}

FindDialogValues EditorCommands::dialogValues() const {
    const SearchState& state = CurrentSearch();
    FindDialogValues values;
    values.text = state.searchText;
    values.history = findHistory();
    values.wholeText = state.wholeText;
    values.matchCase = state.matchCase;
    values.replacement = state.replacement;
    values.confirm = state.confirm;
    return values;
}

void EditorCommands::readBack(const FindDialogValues& values) {
    SearchState& state = CurrentSearch();
    // The replacement and confirm flag are not read back here; replaceDialog copies them itself.
    state.searchText = values.text;
    state.matchCase = values.matchCase;
    state.wholeText = values.wholeText;
    putInSearchBox(values.text);
}

void EditorCommands::showText() {
    editor_->ensureCursorVisible();
    editor_->setFocus();
}

void EditorCommands::searchForward() {
    const SearchOutcome outcome = SearchForward(editor_->buffer(), CurrentSearch(), hooks_.colour);
    // Only when nothing is found is the caret scrolled into view and the editor given focus.
    if (outcome.stop == SearchStop::NotFound) showText();
}

void EditorCommands::searchBackward() {
    // A false result from SearchBackward leads to the same.
    if (!SearchBackward(editor_->buffer(), CurrentSearch())) showText();
}

void EditorCommands::findDialog() {
    // The caret's text is taken before the dialog opens, so it is preset there, and it stays as
    // the search text even if the dialog is cancelled.
    takeSearchTextAtCaret();
    FindDialogValues values = dialogValues();
    if (!CurrentDialogs().askFind(values)) return;
    readBack(values);
    // The position is remembered before the search moves the caret, so goBack can return to it.
    rememberPosition();
    SearchState& state = CurrentSearch();
    // Searching the whole text starts from offset 0.
    if (state.wholeText) editor_->buffer().setSelection(0, 0);
    state.replaceMode = false;
    searchForward();
}

void EditorCommands::replaceDialog() {
    takeSearchTextAtCaret();
    FindDialogValues values = dialogValues();
    if (!CurrentDialogs().askReplace(values)) return;
    SearchState& state = CurrentSearch();
    state.replacement = values.replacement;
    state.confirm = values.confirm;
    readBack(values);
    rememberPosition();
    EditorBuffer& buffer = editor_->buffer();
    // The selection collapses to a caret at its start, or at 0 for the whole text, and replace
    // mode goes into the shared state before the first search.
    buffer.setSelection(state.wholeText ? 0 : buffer.selStart(), 0);
    state.replaceMode = true;
    searchForward();
}

void EditorCommands::findNext() {
    // Caret text is taken only while no search text exists yet.
    if (CurrentSearch().searchText.isEmpty()) takeSearchTextAtCaret();
    rememberPosition();
    searchForward();
}

void EditorCommands::findPrevious() {
    if (CurrentSearch().searchText.isEmpty()) takeSearchTextAtCaret();
    rememberPosition();
    searchBackward();
}

void EditorCommands::findWordFromTop() {
    takeSearchTextAtCaret();
    rememberPosition();
    editor_->buffer().setSelection(0, 0);
    CurrentSearch().replaceMode = false;
    searchForward();
}

void EditorCommands::find(const QString& text) {
    // Unlike the other finders, this remembers no position and leaves the search box history
    // untouched.
    SearchState& state = CurrentSearch();
    state.replaceMode = false;
    state.searchText = text;
    searchForward();
}

// ---- editing ----

void EditorCommands::changeCase(bool upper) { ChangeSelectionCase(editor_->buffer(), upper); }

void EditorCommands::indent(bool indent) { IndentBlock(editor_->buffer(), indent); }

void EditorCommands::goToUnitHeader(bool previous) { GoToUnitHeader(editor_->buffer(), previous); }

void EditorCommands::rememberPosition() { positions_.remember(editor_->buffer()); }

void EditorCommands::goBack() { positions_.goBack(editor_->buffer()); }

bool EditorCommands::goToLine(const QString& number) {
    const bool done = GoToLine(editor_->buffer(), number);
    // Focus returns to the editor whether or not the line was found.
    editor_->setFocus();
    return done;
}

// ---- keys ----

void EditorCommands::run(const std::function<void()>& command) {
    // Only std::exception is caught; the message has no title and a critical icon.
    try {
        command();
    } catch (const std::exception& e) {
        CurrentDialogs().message(QString(), ExceptionText(e), MsgIcon::Critical);
    }
}

bool EditorCommands::windowBinds(int key, Qt::KeyboardModifiers modifiers) const {
    if (!window_) return false;
    // The keypad flag is dropped, so a key pressed on the keypad matches the same shortcut as its
    // main-keyboard twin.
    const QKeySequence pressed(QKeyCombination(modifiers & ~Qt::KeypadModifier, Qt::Key(key)));
    QList<QAction*> actions = window_->actions();
    // Both the window's own actions and every action among its descendants count, but only enabled
    // and visible ones bind a key.
    actions += window_->findChildren<QAction*>();
    for (const QAction* action : actions)
        if (action->isEnabled() && action->isVisible() && action->shortcuts().contains(pressed)) return true;
    return false;
}

bool EditorCommands::eventFilter(QObject* watched, QEvent* event) {
    // With the editor gone, every event passes through unfiltered.
    if (!editor_) return false;
    // Returning true stops the event from reaching the watched object.
    if (watched == editor_.data()) return editorKey(event);
    if (find_ && (watched == find_.data() || watched == find_->lineEdit())) return findBoxKey(event);
    return false;
}

bool EditorCommands::editorKey(QEvent* event) {
    const QEvent::Type type = event->type();
    // In Qt a ShortcutOverride comes before the key press and decides whether the key goes to a
    // shortcut or to the widget.
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const EditorKeyCommand command = EditorKeyCommandFor(key->key(), key->modifiers());
    // A key is the editor's only if it maps to an editor command and no window action has it.
    const bool mine = command != EditorKeyCommand::None && !windowBinds(key->key(), key->modifiers());
    if (type == QEvent::ShortcutOverride) {
        // A key of the window's menu is the window's, even where the editor binds it too
        // (Ctrl+T swaps lines there, Ctrl+Y redoes).
        const bool character = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                               key->key() < Qt::Key_Escape;
        // A key without Ctrl, Alt or Meta and below Key_Escape is typed text and is left to the
        // editor even if the window binds it.
        if (command == EditorKeyCommand::None && !character && windowBinds(key->key(), key->modifiers())) {
            // Consumed but not accepted, the override never reaches the editor, so the window's
            // shortcut fires.
            event->ignore();
            return true;
        }
        if (command == EditorKeyCommand::None) return false;
        // Taken here, the key comes back as a key press; left, the window's shortcut runs and
        // the editor cannot claim it for one of its own bindings.
        if (mine)
            event->accept();
        else
            event->ignore();
        // The override is consumed either way, so the editor widget's own handling cannot change
        // the outcome.
        return true;
    }
    SearchState& state = CurrentSearch();
    // Each key press makes this window's find box the one the shared search state uses.
    state.searchBox = find_.data();
    const int combined = QKeyCombination(key->modifiers(), Qt::Key(key->key())).toCombined();
    if (mine) runKey(command);
    // Recorded after runKey, so a RememberAndMove command still sees the key before it; bare
    // modifiers are not recorded, so a modifier pressed between such keys does not break the run.
    if (!IsModifierKey(key->key())) state.lastEditorKey = combined;
    // The press is consumed unless the command lets the editor act on the key too.
    return mine && !EditorKeyPassesOn(command);
}

void EditorCommands::runKey(EditorKeyCommand command) {
    using C = EditorKeyCommand;
    run([this, command] {
        switch (command) {
        case C::FindNext: findNext(); break;
        case C::FindPrevious: findPrevious(); break;
        case C::FindWordFromTop: findWordFromTop(); break;
        case C::Indent: indent(true); break;
        case C::Outdent: indent(false); break;
        case C::OpenCode:
            if (hooks_.openCode) hooks_.openCode();
            break;
        case C::FindDialog: findDialog(); break;
        case C::ReplaceDialog: replaceDialog(); break;
        case C::LowerCase: changeCase(false); break;
        case C::UpperCase: changeCase(true); break;
        case C::PasteSpecial:
            if (hooks_.pasteSpecial) hooks_.pasteSpecial();
            break;
        case C::PreviousUnit: goToUnitHeader(true); break;
        case C::NextUnit: goToUnitHeader(false); break;
        case C::RememberAndMove: {
            // A run of these keys is one jump: only its first position is kept.
            const QKeyCombination last = QKeyCombination::fromCombined(CurrentSearch().lastEditorKey);
            if (EditorKeyCommandFor(last.key(), last.keyboardModifiers()) != C::RememberAndMove) rememberPosition();
            break;
        }
        case C::GoBack: goBack(); break;
        case C::None: break;
        }
    });
}

bool EditorCommands::findBoxKey(QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    const QString text = find_->currentText();
    // Enter on an empty box is consumed without a search.
    if (text.isEmpty()) return true;
    // The typed text goes to the top of the history before the search, and the position is
    // remembered so goBack can return to it.
    run([this, &text] {
        AddToSearchHistory(*find_, text);
        SearchState& state = CurrentSearch();
        state.searchText = text;
        state.replaceMode = false;
        rememberPosition();
        searchForward();
    });
    return true;
}
