#include "sqlwindow/macro_text.h"
#include "foundation/app_context.h"

namespace {
MacroWindowContext& context() { return ContextPart(App().macroWindow); }
}  // namespace

int MacroWindowState() { return context().state; }

MacroTextView* MacroWindowView() { return context().view; }

void MacroWindowOpened(MacroTextView& view) {
    MacroWindowContext& c = context();
    c.view = &view;
    view.showMacroText(App().macroText);
    c.state = kMacroWindowInStep;
}

void MacroWindowEdited() {
    if (context().state != kMacroWindowClosed) context().state = kMacroWindowEdited;
}

void SyncMacroText() {
    MacroWindowContext& c = context();
    if (c.state != kMacroWindowEdited || !c.view) return;
    App().macroText = c.view->macroViewText();
    c.state = kMacroWindowInStep;
}

void MacroTextChanged() {
    MacroWindowContext& c = context();
    if (c.state == kMacroWindowClosed || !c.view) return;
    c.view->showMacroText(App().macroText);
    c.state = kMacroWindowInStep;
}

void MacroWindowClosed(MacroTextView& view) {
    MacroWindowContext& c = context();
    if (c.view != &view) return;
    if (c.state == kMacroWindowEdited) App().macroText = view.macroViewText();
    c.state = kMacroWindowClosed;
    c.view = nullptr;
}
