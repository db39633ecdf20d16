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
constexpr int kFileNotFound = 5;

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

Navigator& NavigatorFor(const QString& what) {
    if (!App().navigator) RaiseWindowUnavailable(what);
    return *App().navigator;
}

Desktop& DesktopFor(const QString& what) {
    if (!App().desktop) RaiseWindowUnavailable(what);
    return *App().desktop;
}

CommandWindow& OpenSqlWindow(const QString& fileName, bool show) {
    if (CommandWindow* found = windowAnsweringId(fileName)) {
        if (show) ShowChild(*found);
        return *found;
    }
    CommandWindow& window = OpenWindowOfKind(kTipoDataForm, fileName, QStringLiteral("The SQL window"));
    if (auto* document = dynamic_cast<DocumentWindow*>(&window)) SetDocumentTagValue(*document, kTagAutoSave, QStringLiteral("1"));
    if (show) ShowChild(window);
    if (QFileInfo::exists(TaskPath(fileName))) SendToWindow(window, kVerbFileRead);
    SetTargetWindow(&window);
    return window;
}

CommandWindow& OpenAllObjectsWindow(const QString& fileName) {
    if (CommandWindow* found = windowAnsweringId(fileName)) {
        ShowChild(*found);
        return *found;
    }
    CommandWindow& window = OpenWindowOfKind(kTipoAllObjects, fileName, QStringLiteral("The all-objects window"));
    ShowChild(window);
    SetTargetWindow(&window);
    return window;
}

bool OpenFileWindow(const QString& path) {
    if (path.isEmpty()) return false;
    try {
        if (CommandWindow* found = windowAnsweringId(path)) {
            ShowChild(*found);
            return true;
        }
        if (!QFileInfo::exists(path))
            throw RaisedError(kFileNotFound, QStringLiteral("OpenFileWindow"), QStringLiteral("No se halló el Archivo ") + path);
        CommandWindow& window = OpenWindowOfKind(kTipoTextForm, path, QStringLiteral("The source window"));
        ShowChild(window);
        SetTargetWindow(&window);
        return true;
    } catch (const RaisedError& e) {
        ReportError(QStringLiteral("Edit File"), e.info());
    }
    return false;
}

QString UniqueWindowFile(const QString& base, const QString& extension) {
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char('-') + QString::number(n) + QLatin1Char('.') + extension;
        if (!windowAnsweringId(candidate)) return candidate;
    }
}

CommandWindow& AddToSqlWindow(const QString& fileName, const QString& text, bool colour, bool execute) {
    CommandWindow& window = OpenSqlWindow(fileName, true);
    auto* sql = dynamic_cast<SqlTextWindow*>(&window);
    if (!sql) RaiseWindowUnavailable(QStringLiteral("The SQL window"));
    sql->AddMsgText(text);
    if (colour) SendToWindow(window, kVerbColorate);
    if (execute) sql->PressRefresh();
    return window;
}
