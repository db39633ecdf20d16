#pragma once
// Find and replace in an editor: the search state every editor window shares, the search
// text taken from the caret, and the forward and backward searches with their messages.
#include "editor/editor_buffer.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// One for the whole program: a search started in one window goes on in another.
struct SearchState {
    // As typed: "[vbcrlf]" stands for a line break and "[TAB]" for a tab, in any case.
    QString searchText;
    QString replacement;
    bool wholeText = false;    // a search from a dialog starts at the top
    bool matchCase = false;
    bool replaceMode = false;  // on while a replace runs
    bool confirm = false;      // ask before each replacement
    // The search box: the Find combo of the window whose editor had the last key.
    QPointer<QObject> searchBox;
    // That key with its modifiers (QKeyCombination::toCombined), 0 before any.
    int lastEditorKey = 0;
};

SearchState& CurrentSearch();

// The markers as a line break (CR LF) and a tab.
QString ExpandSearchMarkers(const QString& text);

// The selection, or else the word at the caret (up to WordSeparators on both sides, without
// enclosing double quotes), which then becomes the selection. Line breaks are written as
// "[vbcrlf]". Empty when the caret touches no word.
QString SearchTextAt(EditorBuffer& editor);

enum class SearchStop {
    Found,        // a match is selected
    NotFound,     // nothing (more) found; the message was shown
    Cancelled,    // the user cancelled a confirmation
    ReplacedAll,  // replace without confirmation
};

struct SearchOutcome {
    SearchStop stop = SearchStop::NotFound;
    int replaced = 0;
};

// The search forward from the end of the selection. In replace mode without confirmation
// every match in the text is replaced at once and recolour runs; with confirmation each match
// is asked about ("Editor": Yes replaces, No skips, Cancel stops). The end tells what was
// found or replaced. Replace mode is off afterwards.
SearchOutcome SearchForward(EditorBuffer& editor, SearchState& state, const std::function<void()>& recolour = {});
// The last match that ends at or before the start of the selection is selected; none: the
// not-found message. True when found.
bool SearchBackward(EditorBuffer& editor, const SearchState& state);
