#include "tasks/mdi_windows.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include "foundation/tags.h"
#include "tasks/document_files.h"
#include "tasks/task_store.h"
#include "tasks/window_kinds.h"
#include "tasks/window_state.h"
#include <QFileInfo>

namespace {

CommandWindow* mainWindow() { return Mdi().host ? Mdi().host->MainCommandWindow() : nullptr; }

// The window that shows the file or object in the argument, as TargetWindow; nullptr if none.
CommandWindow* windowAnsweringId(const QString& argument) {
    SetCommandArgument(argument);
    return FindWindowAnswering(kVerbId, mainWindow()) ? TargetWindow() : nullptr;
}
}  // namespace

MdiContext& Mdi() {
    return ContextPart(App().mdi);
}

void ShowChild(CommandWindow& window) {
    if (!Mdi().host) return;
    // Showing is cosmetic: the window is open whether or not it came to the front.
    IgnoringFailure([&window] { Mdi().host->ShowChild(window); });
}

void BringUp(CommandWindow& window) {
    if (!Mdi().host) return;
    // As for ShowChild: the command that asked has done its work either way.
    IgnoringFailure([&window] { Mdi().host->BringUp(window); });
}

void RaiseWindowUnavailable(const QString& what) { RaiseFeatureUnavailable(what); }

Desktop& DesktopFor(const QString& what) {
    if (!App().desktop) RaiseWindowUnavailable(what);
    return *App().desktop;
}

CommandWindow* WindowAnsweringId(const QString& argument) { return windowAnsweringId(argument); }

CommandWindow& OpenDocumentWindow(const QString& tipo, const QString& argument, bool show, const QString& what) {
    if (CommandWindow* found = windowAnsweringId(argument)) {
        if (show) ShowChild(*found);
        return *found;
    }
    CommandWindow& window = OpenWindowOfKind(tipo, argument, what);
    if (show) ShowChild(window);
    SetTargetWindow(&window);
    return window;
}

QString UniqueWindowFile(const QString& base, const QString& extension) {
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char('-') + QString::number(n) + QLatin1Char('.') + extension;
        if (!windowAnsweringId(candidate)) return candidate;
    }
}
