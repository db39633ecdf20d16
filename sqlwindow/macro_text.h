#pragma once
// MacroText and the Macros window that edits it, kept in step through MacroWindowState: the
// window's edits are taken into MacroText before any macro is looked up or changed, and a
// change made by the program is shown in the window at once.
#include <QString>

// The window's side: its text box, read and written by the program.
class MacroTextView {
public:
    virtual ~MacroTextView() = default;
    // The text box, lines ending in CR LF.
    virtual QString macroViewText() const = 0;
    // Replaces the text box's text; not an edit.
    virtual void showMacroText(const QString& text) = 0;
};

// MacroWindowState values.
inline constexpr int kMacroWindowClosed = 0;
inline constexpr int kMacroWindowInStep = 1;  // open, showing MacroText
inline constexpr int kMacroWindowEdited = 2;  // open, with edits MacroText does not have yet

struct MacroWindowContext {
    int state = kMacroWindowClosed;
    MacroTextView* view = nullptr;  // the open window; null while closed
};

int MacroWindowState();
// The open Macros window, or null.
MacroTextView* MacroWindowView();

// The window has loaded: it shows MacroText and is in step.
void MacroWindowOpened(MacroTextView& view);
// The user changed the window's text.
void MacroWindowEdited();
// Before a macro is looked up or changed: pending edits of the window become MacroText.
void SyncMacroText();
// After the program changed MacroText: the open window shows it and is in step.
void MacroTextChanged();
// The window unloads: pending edits become MacroText; closed.
void MacroWindowClosed(MacroTextView& view);
