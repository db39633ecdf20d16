/*
 * Carries out find and replace over an EditorBuffer with the program-wide SearchState. Before
 * searching, both searches turn the "[vbcrlf]" and "[TAB]" markers into real characters, and
 * matchCase decides case sensitivity. The forward search starts at the end of the selection. It
 * either replaces every match in one edit or moves from match to match, asking before each
 * replacement. The backward search looks only before the selection. SearchTextAt writes line
 * breaks back as the marker so the text can be searched for again.
 */
#include "editor/find_replace.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/text_helpers.h"
#include <algorithm>

namespace {
const QString kEditorTitle = QStringLiteral("Editor");
const QString kLineBreakMarker = QStringLiteral("[vbcrlf]");
const QString kTabMarker = QStringLiteral("[TAB]");

Qt::CaseSensitivity Sensitivity(const SearchState& state) {
    return state.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

void NotFound(const SearchState& state, const QString& where) {
    CurrentDialogs().message(kEditorTitle,
                             QStringLiteral("No se encuentra el texto \"") + state.searchText + QLatin1Char('"') + kCrLf + where,
                             MsgIcon::Information);
}

// Every match replaced in one edit over the span from the first match to the end of the last,
// so the text before it, the caret there and the view stay as they were.
int ReplaceAll(EditorBuffer& editor, const QString& what, const QString& with, Qt::CaseSensitivity cs) {
    const QString text = editor.text();
    const qsizetype first = text.indexOf(what, 0, cs);
    if (first < 0) return 0;
    const qsizetype last = text.lastIndexOf(what, -1, cs);
    const qsizetype spanEnd = last + what.size();
    // The caret keeps its place in the text around it; inside a match it goes to the start of
    // the match's replacement.
    const int caret = editor.selStart();
    // Read before the edit so that, after replaceRange, the view can be put back on the same top
    // line.
    const int topLine = editor.firstVisibleLine();
    // A caret before the first match keeps its offset; -1 means not placed yet.
    qsizetype newCaret = caret < first ? caret : -1;
    QString span;
    int count = 0;
    qsizetype from = first;
    // Matches don't overlap: each search resumes at the end of the previous match and stops once
    // it passes spanEnd.
    for (qsizetype at = first; at >= 0 && at < spanEnd; at = text.indexOf(what, from, cs)) {
        // A caret in the gap before this match keeps its distance from the gap's start. Example:
        // text "abXabYab", "ab" to "c", caret 2 (on X): span is "c" here, so newCaret = 0 + 1 + 0
        // = 1, which is X in "cXcYc".
        if (newCaret < 0 && caret < at) newCaret = first + span.size() + (caret - from);
        span += QStringView(text).mid(from, at - from);
        // A caret inside a match goes to the start of its replacement: caret 4 in the same text
        // gives 0 + 2 = 2.
        if (newCaret < 0 && caret < at + what.size()) newCaret = first + span.size();
        span += with;
        from = at + what.size();
        ++count;
    }
    if (newCaret < 0 && caret < spanEnd) newCaret = first + span.size() + (caret - from);
    span += QStringView(text).mid(from, spanEnd - from);
    // A caret after the span moves by the change in length: 8 characters became 5, so caret 8 (the
    // end) becomes 5.
    if (newCaret < 0) newCaret = caret + (span.size() - (spanEnd - first));
    editor.replaceRange(int(first), int(spanEnd - first), span);
    editor.setSelection(int(newCaret), 0);
    editor.scrollToLine(topLine);
    return count;
}
}  // namespace

SearchState& CurrentSearch() { return ContextPart(App().search); }

QString ExpandSearchMarkers(const QString& text) {
    QString expanded = text;
    expanded.replace(kLineBreakMarker, kCrLf, Qt::CaseInsensitive);
    expanded.replace(kTabMarker, QStringLiteral("\t"), Qt::CaseInsensitive);
    return expanded;
}

QString SearchTextAt(EditorBuffer& editor) {
    QString found;
    if (editor.selLength() > 0) {
        found = editor.selectedText();
    } else {
        const QString& separators = WordSeparators();
        const int caret = editor.selStart();
        const int lineStart = editor.lineStart(editor.lineFromOffset(caret));
        const QString line = editor.lineText(editor.lineFromOffset(caret));
        // The caret's column, capped at the line's length; both ends then grow outward until a
        // separator or the line's edge.
        int start = std::min(caret - lineStart, int(line.size()));
        int end = start;
        while (start > 0 && !separators.contains(line.at(start - 1))) --start;
        while (end < line.size() && !separators.contains(line.at(end))) ++end;
        // No word at the caret: the result is empty and the selection is left as it was.
        if (end == start) return {};
        // The selection covers the word as found, quotes included; only the returned text loses
        // them.
        editor.setSelection(lineStart + start, end - start);
        found = line.mid(start, end - start);
        if (found.size() >= 2 && found.startsWith(QLatin1Char('"')) && found.endsWith(QLatin1Char('"')))
            found = found.mid(1, found.size() - 2);
    }
    // Written as the marker so that ExpandSearchMarkers restores the line break when this text is
    // searched for.
    found.replace(kCrLf, kLineBreakMarker);
    return found;
}

SearchOutcome SearchForward(EditorBuffer& editor, SearchState& state, const std::function<void()>& recolour) {
    SearchOutcome outcome;
    const QString what = ExpandSearchMarkers(state.searchText);
    const QString with = ExpandSearchMarkers(state.replacement);
    const Qt::CaseSensitivity cs = Sensitivity(state);

    // Replace-all needs a non-empty search text; with an empty one the loop below shows the
    // not-found message.
    if (state.replaceMode && !state.confirm && !what.isEmpty()) {
        outcome.replaced = ReplaceAll(editor, what, with, cs);
        outcome.stop = SearchStop::ReplacedAll;
        if (outcome.replaced > 0 && recolour) recolour();
        state.replaceMode = false;
        return outcome;
    }

    while (true) {
        // Each pass starts at the end of the current selection, so a match that is already
        // selected, or one skipped with No, is passed over.
        const qsizetype at = what.isEmpty() ? -1 : editor.text().indexOf(what, editor.selStart() + editor.selLength(), cs);
        if (at < 0) {
            // The not-found message follows a plain find or a replace that changed nothing; the
            // count is shown only for two or more replacements, so a single replacement ends
            // without a message.
            if (!state.replaceMode || outcome.replaced == 0)
                NotFound(state, QStringLiteral("de aquí al final del texto."));
            else if (outcome.replaced > 1)
                CurrentDialogs().message(kEditorTitle, QString::number(outcome.replaced) + QStringLiteral(" reemplazos."),
                                         MsgIcon::Information);
            outcome.stop = SearchStop::NotFound;
            break;
        }
        editor.setSelection(int(at), int(what.size()));
        if (!state.replaceMode) {
            outcome.stop = SearchStop::Found;
            break;
        }
        const MsgAnswer answer = CurrentDialogs().message(
            kEditorTitle, QStringLiteral("Confirma reemplazar por \"") + state.replacement + QStringLiteral("\" ?"),
            MsgIcon::Question, MsgButtons::YesNoCancel);
        if (answer == MsgAnswer::Yes) {
            editor.replaceRange(int(at), int(what.size()), with);
            ++outcome.replaced;
        } else if (answer != MsgAnswer::No) {
            editor.setSelection(int(at), 0);
            outcome.stop = SearchStop::Cancelled;
            break;
        }
    }
    state.replaceMode = false;
    return outcome;
}

bool SearchBackward(EditorBuffer& editor, const SearchState& state) {
    const QString what = ExpandSearchMarkers(state.searchText);
    // lastIndexOf from this index finds matches that start here or earlier, which end at or before
    // the selection start: a selection at 10 with "ab" searches from 8. A negative start leaves no
    // room for a match.
    const int from = editor.selStart() - int(what.size());
    const qsizetype at = what.isEmpty() || from < 0 ? -1 : editor.text().lastIndexOf(what, from, Sensitivity(state));
    if (at < 0) {
        NotFound(state, QStringLiteral("de aquí al inicio del texto."));
        return false;
    }
    editor.setSelection(int(at), int(what.size()));
    return true;
}
