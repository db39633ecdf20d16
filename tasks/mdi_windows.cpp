#include "tasks/mdi_windows.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include "foundation/tags.h"
#include "tasks/document_files.h"
#include "tasks/task_store.h"
#include "tasks/window_state.h"
#include <QFileInfo>

namespace {
constexpr int kFileNotFound = 5;
constexpr int kNotAvailable = 438;  // the old runtime's "object doesn't support this method"

CommandWindow* mainWindow() { return Mdi().host ? Mdi().host->MainCommandWindow() : nullptr; }

// The window that shows the file or object in the argument, as TargetWindow; nullptr if none.
CommandWindow* windowAnsweringId(const QString& argument) {
    SetCommandArgument(argument);
    return FindWindowAnswering(kVerbId, mainWindow()) ? TargetWindow() : nullptr;
}

CommandWindow& created(CommandWindow* window, const QString& what) {
    if (!window) RaiseWindowUnavailable(what);
    return *window;
}
}  // namespace

MdiContext& Mdi() {
    static MdiContext context;
    return context;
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

void RaiseWindowUnavailable(const QString& what) {
    throw RaisedError(kNotAvailable, QStringLiteral("MDI"), what + QStringLiteral(" is not available"));
}

CommandWindow& OpenSqlWindow(const QString& fileName, bool show) {
    if (CommandWindow* found = windowAnsweringId(fileName)) {
        if (show) ShowChild(*found);
        return *found;
    }
    if (!Mdi().openers.sqlWindow) RaiseWindowUnavailable(QStringLiteral("The SQL window"));
    CommandWindow& window = created(Mdi().openers.sqlWindow(fileName), QStringLiteral("The SQL window"));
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
    if (!Mdi().openers.allObjectsWindow) RaiseWindowUnavailable(QStringLiteral("The all-objects window"));
    CommandWindow& window =
        created(Mdi().openers.allObjectsWindow(fileName), QStringLiteral("The all-objects window"));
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
        if (!Mdi().openers.sourceFileWindow) RaiseWindowUnavailable(QStringLiteral("The source window"));
        CommandWindow& window = created(Mdi().openers.sourceFileWindow(path), QStringLiteral("The source window"));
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

CommandWindow& AddToSqlWindow(const QString& fileName, bool colour, bool execute) {
    CommandWindow& window = OpenSqlWindow(fileName, true);
    auto* sql = dynamic_cast<SqlTextWindow*>(&window);
    if (!sql) RaiseWindowUnavailable(QStringLiteral("The SQL window"));
    sql->AddMsgText();
    if (colour) SendToWindow(window, kVerbColorate);
    if (execute) sql->PressRefresh();
    return window;
}

void RegisterFileWindowKinds() {
    if (!IsWindowKindRegistered(kTipoDataForm))
        RegisterWindowKind(kTipoDataForm, [](const WindowRestoreRequest& request) -> RestorableWindow* {
        return dynamic_cast<RestorableWindow*>(&OpenSqlWindow(request.fileName, true));
    });
    if (!IsWindowKindRegistered(kTipoAllObjects))
        RegisterWindowKind(kTipoAllObjects, [](const WindowRestoreRequest& request) -> RestorableWindow* {
        return dynamic_cast<RestorableWindow*>(&OpenAllObjectsWindow(request.fileName));
    });
}
