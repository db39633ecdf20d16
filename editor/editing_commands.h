#pragma once
// The editing commands the SQL and source windows share, on the editor's text: block indent,
// case change, jumps between program units, the position history, going to a line, and which
// command each editor key runs.
#include "editor/editor_buffer.h"
#include <QtCore/qnamespace.h>
#include <deque>

// Indent (a tab at each line) or outdent (up to 8 columns of leading blanks and tabs, a tab
// counting 8) the lines of the selection, from the selection start and then every line
// starting before its end; the selection then covers the changed lines. A selection within
// one line (or a bare caret) is replaced by a tab either way.
void IndentBlock(EditorBuffer& editor, bool indent);

// The selection to upper or lower case; it stays selected.
void ChangeSelectionCase(EditorBuffer& editor, bool upper);

// The caret to the previous unit header (searched from 4 characters before the caret, so
// that a caret on a header goes to the one before) or the next one.
void GoToUnitHeader(EditorBuffer& editor, bool previous);

// Where the user was: (first visible line, caret position), newest last. Over 100 entries
// the 41 oldest go.
class PositionHistory {
public:
    struct Entry {
        int firstVisibleLine = 0;
        int position = 0;
    };
    void remember(const EditorBuffer& editor);
    void remember(int firstVisibleLine, int position);
    // The caret back to the newest entry, its first visible line at the top; the entry goes.
    // False when there is none.
    bool goBack(EditorBuffer& editor);
    const std::deque<Entry>& entries() const { return entries_; }

private:
    std::deque<Entry> entries_;
};

// The caret to the start of the line numbered from 1. Anything but a line of the text
// ("abc", 0, past the end) shows "Linea inválida" and gives false.
bool GoToLine(EditorBuffer& editor, const QString& number);

// What an editor key does. Keys not listed give None and go to the editor as typed.
enum class EditorKeyCommand {
    None,
    FindNext,          // F3
    FindPrevious,      // Shift+F3
    FindWordFromTop,   // Ctrl+F3: the word at the caret, from the top
    Indent,            // Tab, Ctrl+P
    Outdent,           // Shift+Tab, Ctrl+Shift+P
    OpenCode,          // F12, Shift+F2: the code of the identifier at the caret
    FindDialog,        // Ctrl+F, Ctrl+B
    ReplaceDialog,     // Ctrl+R
    LowerCase,         // Ctrl+U
    UpperCase,         // Ctrl+Shift+U
    PasteSpecial,      // Ctrl+Shift+V
    PreviousUnit,      // Ctrl+Up
    NextUnit,          // Ctrl+Down
    RememberAndMove,   // Ctrl+PageUp, Ctrl+PageDown, Ctrl+Home, Ctrl+End: the editor moves
    GoBack,            // Ctrl+minus, Ctrl+F2, Ctrl+Shift+keypad minus, Ctrl+Shift+F2
};
EditorKeyCommand EditorKeyCommandFor(int key, Qt::KeyboardModifiers modifiers);
// Whether the editor still gets the key after the command ran.
inline bool EditorKeyPassesOn(EditorKeyCommand command) { return command == EditorKeyCommand::RememberAndMove; }
