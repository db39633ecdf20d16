/*
 * Runs the editor commands the SQL and source windows share on an EditorBuffer, each working from
 * the current selection or caret and leaving a new selection. IndentBlock and ChangeSelectionCase
 * rebuild the selected text and write it back with one replaceRange, while GoToUnitHeader and
 * GoToLine only move the caret. PositionHistory is a capped stack of places that goBack pops, and
 * EditorKeyCommandFor maps a key and its modifiers to the command a window then runs.
 */
#include "editor/editing_commands.h"
#include "editor/source_header.h"
#include "foundation/dialogs.h"
#include <algorithm>

namespace {
// The most columns an outdent takes from a line, and the width a tab counts for while taking them.
constexpr int kOutdentWidth = 8;
constexpr size_t kMostPositions = 100;
// Once a push makes 101 entries, 41 go and 60 remain, so trimming happens once every 41 pushes
// rather than on each one.
constexpr size_t kPositionsDropped = 41;

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
}  // namespace

void IndentBlock(EditorBuffer& editor, bool indent) {
    const int start = editor.selStart();
    const int end = start + editor.selLength();
    const int firstLine = editor.lineFromOffset(start);
    if (firstLine == editor.lineFromOffset(end)) {
        editor.replaceRange(start, end - start, QStringLiteral("\t"));
        return;
    }
    // The block runs to the end of the last line that starts before the selection end, so an
    // outdent may take blanks past the end.
    int lastLine = firstLine;
    while (lastLine + 1 < editor.lineCount() && editor.lineStart(lastLine + 1) < end) ++lastLine;
    // The last line is taken whole even past the selection end, so that an outdent can see all of
    // that line's leading blanks.
    const int blockEnd = std::max(end, editor.lineStart(lastLine) + int(editor.lineText(lastLine).size()));
    const QString block = editor.textRange(start, blockEnd - start);

    QString changed;
    // One extra character per line covers the tab an indent adds to each line.
    changed.reserve(block.size() + (lastLine - firstLine + 1));
    int newEnd = end;
    bool any = false;
    // The first place is the selection start, not its line's start, so a selection that begins
    // mid-line is indented from there.
    qsizetype at = 0;  // a place to indent or outdent: the selection start, then line starts
    while (true) {
        qsizetype copyFrom = at;
        if (indent) {
            changed += QLatin1Char('\t');
            ++newEnd;
            any = true;
        } else {
            int width = 0;
            qsizetype k = at;
            // Blanks are taken until they reach 8 columns: two spaces and a tab stop at 10
            // columns, all three taken.
            while (k < block.size() && width < kOutdentWidth && IsBlank(block[k])) {
                width += block[k] == QLatin1Char('\t') ? kOutdentWidth : 1;
                ++k;
            }
            if (k > at) {
                const int p = start + int(at);
                // Only the removed blanks that lie before the old end move it: with the end 3
                // characters into 8 removed spaces, newEnd drops by 3, not 8.
                newEnd -= std::min(end, p + int(k - at)) - p;
                any = true;
            }
            copyFrom = k;
        }
        const qsizetype lineEnd = block.indexOf(QLatin1Char('\n'), copyFrom);
        // Stops when the next line starts at or after the selection end, so a line the selection
        // merely touches at its start stays as it is.
        if (lineEnd < 0 || start + lineEnd + 1 >= end) {
            changed += QStringView(block).mid(copyFrom);
            break;
        }
        changed += QStringView(block).mid(copyFrom, lineEnd + 1 - copyFrom);
        at = lineEnd + 1;
    }
    // With nothing to outdent, the text is left alone and only the selection is set.
    if (any) editor.replaceRange(start, int(block.size()), changed);
    editor.setSelection(start, newEnd - start);
}

void ChangeSelectionCase(EditorBuffer& editor, bool upper) {
    const int start = editor.selStart();
    const int length = editor.selLength();
    if (length == 0) return;
    const QString text = editor.selectedText();
    const QString changed = upper ? text.toUpper() : text.toLower();
    if (changed != text) editor.replaceRange(start, length, changed);
    // Case mapping can change the length, so the new selection is measured on the changed text.
    editor.setSelection(start, int(changed.size()));
}

void GoToUnitHeader(EditorBuffer& editor, bool previous) {
    const int at = FindUnitHeader(editor.text(), editor.selStart(), previous, previous ? -4 : 0);
    editor.setSelection(at, 0);
}

void PositionHistory::remember(const EditorBuffer& editor) { remember(editor.firstVisibleLine(), editor.selStart()); }

void PositionHistory::remember(int firstVisibleLine, int position) {
    entries_.push_back({firstVisibleLine, position});
    // Erasing from the front keeps the newest places, which goBack takes from the back.
    if (entries_.size() > kMostPositions) entries_.erase(entries_.begin(), entries_.begin() + kPositionsDropped);
}

bool PositionHistory::goBack(EditorBuffer& editor) {
    if (entries_.empty()) return false;
    const Entry entry = entries_.back();
    entries_.pop_back();
    // The caret is placed first so that the scroll to the remembered top line is the last step.
    editor.setSelection(entry.position, 0);
    editor.scrollToLine(entry.firstVisibleLine);
    return true;
}

bool GoToLine(EditorBuffer& editor, const QString& number) {
    bool ok = false;
    // The number counts from 1, so " 5 " goes to line index 4, and "0" gives -1 and is refused.
    const int line = number.trimmed().toInt(&ok) - 1;
    if (!ok || line < 0 || line >= editor.lineCount()) {
        CurrentDialogs().message(QString(), QStringLiteral("Linea inválida"), MsgIcon::Warning);
        return false;
    }
    editor.setSelection(editor.lineStart(line), 0);
    return true;
}

EditorKeyCommand EditorKeyCommandFor(int key, Qt::KeyboardModifiers modifiers) {
    using C = EditorKeyCommand;
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Keypad and other flags are masked out, so Ctrl with the keypad minus still counts as plain
    // Ctrl; keypad is checked apart only for Ctrl+Shift+minus.
    const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_F3:
        // Ctrl+Shift+F3 is the windows' "Search All Source".
        if (held == none) return C::FindNext;
        if (held == shift) return C::FindPrevious;
        if (held == ctrl) return C::FindWordFromTop;
        return C::None;
    case Qt::Key_Tab:
        if (held == none) return C::Indent;
        if (held == shift) return C::Outdent;
        return C::None;
    case Qt::Key_Backtab:
        // Shift+Tab can arrive as Backtab with Shift held, so both keys outdent.
        return held == shift ? C::Outdent : C::None;
    case Qt::Key_P:
        if (held == ctrl) return C::Indent;
        if (held == ctrlShift) return C::Outdent;
        return C::None;
    case Qt::Key_F12:
        return held == none ? C::OpenCode : C::None;
    case Qt::Key_F2:
        if (held == shift) return C::OpenCode;
        if (held == ctrl || held == ctrlShift) return C::GoBack;
        return C::None;
    case Qt::Key_F:
    case Qt::Key_B:
        return held == ctrl ? C::FindDialog : C::None;
    case Qt::Key_R:
        return held == ctrl ? C::ReplaceDialog : C::None;
    case Qt::Key_U:
        if (held == ctrl) return C::LowerCase;
        if (held == ctrlShift) return C::UpperCase;
        return C::None;
    case Qt::Key_V:
        return held == ctrlShift ? C::PasteSpecial : C::None;
    case Qt::Key_Up:
        return held == ctrl ? C::PreviousUnit : C::None;
    case Qt::Key_Down:
        return held == ctrl ? C::NextUnit : C::None;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return held == ctrl ? C::RememberAndMove : C::None;
    case Qt::Key_Minus:
        if (held == ctrl || (held == ctrlShift && keypad)) return C::GoBack;
        return C::None;
    default:
        return C::None;
    }
}
