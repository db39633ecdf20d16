/*
 * Opens, creates and compiles source windows, and exposes these actions as the stored-code feature
 * on the application context. Every window comes from newWindow, which opens a window of the
 * source kind and raises when its command object is not a TextForm. Callers then fill the window
 * (object info, file or model text) and show it. install registers both window kinds and sets
 * app.storedCode. uninstall clears storedCode only if it still points here, then removes both
 * kinds.
 */
#include "sourcewindow/source_feature_qt.h"
#include "db/current_connection.h"
#include "db/tolma_query.h"
#include "dictionary/source.h"
#include "dictionary/spec_from_body.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/features.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text_helpers.h"
#include "sourcewindow/debug_external_form.h"
#include "sourcewindow/source_window.h"
#include "tasks/document_files.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/window_kinds.h"
#include <QFileInfo>
#include <QLabel>

namespace {
const QString kWhat = QStringLiteral("The source window");

bool isType(const QString& type, const char* name) { return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

// Raises instead of returning null, so callers use the result without checking it.
TextForm& newWindow() {
    CommandWindow& window = OpenWindowOfKind(kTipoTextForm, QString(), kWhat);
    auto* form = qobject_cast<TextForm*>(window.commandObject());
    if (!form) RaiseWindowUnavailable(kWhat);
    return *form;
}

// The window that shows an object read from the current server, as TargetWindow.
TextForm* windowShowing(const OraObjInfo& info) {
    // The object's id goes in as the command argument, and a window answering the database-id verb
    // becomes TargetWindow. Returns null when no window answers or the target is not a TextForm.
    SetCommandArgument(DatabaseObjectId(info));
    CommandWindow* main = Mdi().host ? Mdi().host->MainCommandWindow() : nullptr;
    if (!FindWindowAnswering(kVerbDataBaseId, main)) return nullptr;
    return qobject_cast<TextForm*>(TargetWindow()->commandObject());
}
}  // namespace

void RegisterSourceWindowKinds() {
    WindowKind kind;
    kind.tipo = kTipoTextForm;
    // open builds and initialises a window without showing it, while restore goes through
    // newWindow and shows the window.
    kind.open = [](const QString&) -> CommandWindow* {
        auto* window = &NewFrameChild<TextForm>();
        window->Init();
        return window;
    };
    kind.restore = [](const WindowRestoreRequest&) -> RestorableWindow* {
        TextForm& window = newWindow();
        ShowChild(window);
        return &window;
    };
    kind.cachedSource = true;
    Kinds().add(std::move(kind));
}

TextForm& NewSourceWindow() {
    TextForm& window = newWindow();
    ShowChild(window);
    return window;
}

void NewSourceFromModel(const QString& kind) {
    const QString path = PathJoin(App().dataFolder, QStringLiteral("Model.") + kind + QStringLiteral(".txt"));
    QString text;
    // A missing or unreadable model file opens no window.
    if (!ReadDocumentText(path, text)) return;
    TextForm& window = NewSourceWindow();
    // Marked new, so a compile under version control checks the object out itself instead of
    // refusing.
    window.IsNew = true;
    window.VersionControlLb->setText(QStringLiteral("Nuevo Proc"));
    window.SetTexto(text);
    SendToWindow(window, kVerbColorate);
}

bool ShowObjectCode(const OraObjInfo& info) {
    // Sequences and synonyms do not get a source window. Their text goes to the SQL window, and
    // the result says whether any text was found.
    if (isType(info.Tipo, "SEQUENCE") || isType(info.Tipo, "SYNONYM")) {
        const StoredText source = GetSource(info, false);
        if (source.found)
            NavigatorFor(QStringLiteral("The SQL window")).showInSqlWindow(QStringLiteral("SQL-Utils.txt"), source.text, false, true);
        return source.found;
    }
    TextForm* shown = windowShowing(info);
    // The order is an open window, then the stored source, then a spec built from an open body
    // window. A package whose body is not open yields false.
    if (shown) {
        ShowChild(*shown);
    } else if (const StoredText source = GetSource(info, false); source.found) {
        TextForm& window = newWindow();
        window.SetInfo(info);
        window.SetTexto(source.text);
        window.SetStatus_EnDB();
        ShowChild(window);
        shown = &window;
    } else if (isType(info.Tipo, "PACKAGE")) {
        OraObjInfo body;
        info.CopyTo(body);
        body.Tipo = QStringLiteral("PACKAGE BODY");
        if (TextForm* bodyWindow = windowShowing(body)) {
            const QString spec = SpecFromBody(bodyWindow->Text());
            TextForm& window = newWindow();
            window.SetInfo(info);
            window.SetTexto(spec);
            ShowChild(window);
            shown = &window;
            CurrentDialogs().message(QStringLiteral("Auto Package Specs"), QStringLiteral("Package Specs created from Package Body"),
                                     MsgIcon::Information);
        }
    }
    if (!shown) return false;
    // The shown window becomes the target, so showObjectCode can send it the line afterwards.
    SetTargetWindow(shown);
    LogActivity(QStringLiteral("Open"), ObjectLabel(info), QString(), CurrentConnection().server, QString());
    return true;
}

bool OpenSourceFile(const QString& path) {
    if (CommandWindow* open = WindowAnsweringId(path)) {
        ShowChild(*open);
        return true;
    }
    if (!QFileInfo::exists(path)) {
        CurrentDialogs().message(QStringLiteral("Open"), path + kCrLf + QStringLiteral("File not found."), MsgIcon::Warning);
        return false;
    }
    TextForm& window = newWindow();
    window.TextFormReadFile(path);
    // CommandAnswer reports whether the read succeeded; on failure the new window is unloaded.
    if (!CommandAnswer()) {
        window.UnloadByProgram();
        return false;
    }
    ShowChild(window);
    SetTargetWindow(&window);
    return true;
}

bool CompileSourceFile(const QString& path) {
    TextForm& window = newWindow();
    window.TextFormReadFile(path);
    if (!CommandAnswer()) {
        window.UnloadByProgram();
        return false;
    }
    // Batch compile: a clean compile closes the window, while a failed one is shown with its error
    // list.
    if (window.Compile(true)) {
        window.UnloadByProgram();
        return true;
    }
    ShowChild(window);
    return false;
}

// ---- the feature ----

void SourceWindowFeature::install(AppContext& app) {
    RegisterSourceWindowKinds();
    RegisterDebugWindowKind();
    app.storedCode = this;
}

void SourceWindowFeature::uninstall(AppContext& app) {
    // storedCode is cleared only if it still points to this feature, so another feature set since
    // then is left in place.
    if (app.storedCode == this) app.storedCode = nullptr;
    Kinds().remove(kTipoTextForm);
    Kinds().remove(kTipoDebugExternal);
}

bool SourceWindowFeature::compileFile(const QString& file) { return CompileSourceFile(file); }

std::optional<QString> SourceWindowFeature::readObjectSource(const QString& type, const QString& owner, const QString& name) {
    const StoredText stored = ReadStoredText(name, type, owner);
    if (!stored.found) return std::nullopt;
    return stored.text;
}

bool SourceWindowFeature::showObjectCode(const QString& type, const QString& owner, const QString& name, int line) {
    OraObjInfo info;
    info.Tipo = type;
    info.owner = owner;
    info.Nom = name;
    info.line = line;
    if (!ShowObjectCode(info)) return false;
    // A line of 0 or less only opens the object; a positive line is sent to the target window as a
    // go-to-line.
    if (line > 0) {
        if (CommandWindow* window = TargetWindow()) {
            SetCommandArgument(QString::number(line));
            SendToWindow(*window, kVerbGotoLine);
        }
    }
    return true;
}

void SourceWindowFeature::newStoredCode(const QString& kind) { NewSourceFromModel(kind); }

bool SourceWindowFeature::openFileWindow(const QString& path) { return OpenSourceFile(path); }
