#include "tasks/window_state.h"
#include "db/connection.h"
#include "db/criteria.h"
#include "db/recordset.h"
#include "db/rst_file.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/ini_store.h"
#include "tasks/activity_log.h"
#include "tasks/task_store.h"
#include "tasks/text_recovery.h"
#include "tasks/window_kinds.h"
#include <QFileInfo>

struct WindowStateContext {
    bool restoringWindows = false;
};

namespace {
WindowStateContext& context() { return ContextPart(App().windowState); }

// Sets RestoringWindows for one scope, whatever leaves it.
class RestoringScope {
public:
    RestoringScope() { context().restoringWindows = true; }
    ~RestoringScope() { context().restoringWindows = false; }
    RestoringScope(const RestoringScope&) = delete;
    RestoringScope& operator=(const RestoringScope&) = delete;
};

const QString kData = QStringLiteral("Data");

// Recreates the window of one section; nullptr when the section is skipped.
RestorableWindow* recreate(int index, const QString& tipo) {
    const QString section = OpenWindowSection(index);
    const WindowKind* kind = Kinds().find(tipo);
    if (!kind || !kind->restore) return nullptr;
    if (kind->cachedSource &&
        SourceCacheTooOld(ReadTaskKey(section, QStringLiteral("LoadFromDBDate")), QDateTime::currentDateTime())) {
        AddActivity(QDateTime::currentDateTime(), QStringLiteral("Cache Discarded"),
                    ReadTaskKey(section, QStringLiteral("ObjName")), QStringLiteral("Task cache too old"),
                    ReadTaskKey(section, QStringLiteral("FromServer")),
                    ReadTaskKey(section, QStringLiteral("ActualTextFName")), QString());
        return nullptr;
    }
    const WindowRestoreRequest request{index, section, tipo, ReadTaskKey(section, QStringLiteral("FileName"))};
    if (kind->restoredByFileName && request.fileName.isEmpty()) return nullptr;
    return kind->restore(request);
}
}  // namespace

QString OpenWindowSection(int index) { return QStringLiteral("Open Window ") + QString::number(index); }

void RegisterWindowKind(const QString& tipo, WindowFactory factory) {
    if (!factory) {
        Kinds().remove(tipo);
        return;
    }
    WindowKind kind = Kinds().find(tipo) ? *Kinds().find(tipo) : WindowKind{tipo, {}, {}};
    kind.restore = std::move(factory);
    Kinds().add(std::move(kind));
}

bool RestoringWindows() { return context().restoringWindows; }

double CacheAgeLimitDays() {
    bool ok = false;
    const double days = IniRead(kCacheAgeSection, kCacheAgeKey, App().optionsFile).toDouble(&ok);
    return ok && days > 0 ? days : kDefaultCacheAgeDays;
}

bool SourceCacheTooOld(const QString& loadFromDBDate, const QDateTime& now) {
    const QDateTime loaded = db::ParseDateTimeText(loadFromDBDate);
    if (!loaded.isValid()) return false;
    return double(loaded.secsTo(now)) > CacheAgeLimitDays() * 86400.0;
}

// Window by window: one that cannot come back is skipped (its section stays until the task
// closes) and must not keep the others from theirs.
void LoadTaskWindows(WindowHost& host) {
    IgnoringFailure([&] { host.ShowMainWindow(); });
    const RestoringScope restoring;
    for (int i = 1; i <= kMaxOpenWindows; ++i) {
        QString tipo;
        IgnoringFailure([&] { tipo = ReadTaskKey(OpenWindowSection(i), QStringLiteral("Tipo")); });
        if (tipo.isEmpty()) {
            // Windows closed one by one leave holes among the first sections.
            if (i > 10) break;
            continue;
        }
        RestorableWindow* window = nullptr;
        IgnoringFailure([&] {
            window = recreate(i, tipo);
            if (!window) return;
            window->SetTaskOpenWindowIndex(i);
            window->RestoreState(OpenWindowSection(i));
        });
        // A window that exists gets its tab even when its restore failed: hidden and tabless,
        // it could never be reached again.
        if (window) IgnoringFailure([&] { host.RegisterTab(*window); });
    }
}

void SaveWindowState(RestorableWindow& window) {
    const QString section = OpenWindowSection(window.TaskOpenWindowIndex());
    const IniWriteBatch batch;
    WriteTaskKey(section, QStringLiteral("Tipo"), window.Tipo());
    WriteTaskKey(section, QStringLiteral("Caption"), window.Caption());
    window.SaveState(section);
}

void ForgetWindowState(int index) { WriteTaskKey(OpenWindowSection(index), QString(), QString()); }

void WindowQueryUnload(RestorableWindow& window, CloseReason reason) {
    if (reason == CloseReason::User)
        ForgetWindowState(window.TaskOpenWindowIndex());
    else
        SaveWindowState(window);
}

// Every step is tried: a window or a write that fails must not keep the others from closing
// the task and saving their state.
void UnloadTask(WindowHost& host) {
    IgnoringFailure([&] {
        WriteTaskKey(QStringLiteral("State"), QStringLiteral("Selected Tab"),
                     QString::number(host.SelectedTabPosition()));
    });
    IgnoringFailure([] { LogTaskClose(); });
    {
        // The deletions and every window's fresh section reach the disk in one rewrite.
        const IniWriteBatch batch;
        IgnoringFailure([] {
            for (int i = 1; i <= kMaxOpenWindows; ++i) ForgetWindowState(i);
        });
        int count = 0;
        IgnoringFailure([&] { count = host.TabCount(); });
        for (int position = count; position >= 1; --position) {
            IgnoringFailure([&] {
                if (RestorableWindow* window = host.TabWindow(position)) window->SetTaskOpenWindowIndex(position);
                host.UnloadTab(position);
            });
        }
    }
    IgnoringFailure([&] { host.UnloadRemainingWindows(); });
    // The windows' recovery files went as they closed; a normal close leaves none behind.
    IgnoringFailure([] { EndTextRecovery(); });
}

bool SaveResultRows(const QString& section, const db::Recordset* rows, db::DbError* error) {
    if (!rows || rows->physicalRowCount() == 0) {
        WriteTaskKey(section, kData, QString());
        return true;
    }
    const QString fileName = section + QStringLiteral(".rst.dat");
    db::DbError failure;
    if (!db::SaveRecordsetFile(*rows, TaskPath(fileName), &failure)) {
        // The rows saved before are still whole in their file: Data keeps pointing at them
        // rather than leaving them behind, unreachable.
        // The window may have moved to another tab since those rows were saved or read.
        QString kept = rows->storedIn();
        if (kept.isEmpty() || !QFileInfo(TaskPath(kept)).isFile())
            kept = QFileInfo(TaskPath(fileName)).isFile() ? fileName : QString();
        const bool previous = !kept.isEmpty();
        WriteTaskKey(section, kData, kept);
        if (error) {
            *error = failure;
        } else {
            CurrentDialogs().message(QString(),
                                     failure.description + (previous ? QStringLiteral("\nThe result saved before is kept.")
                                                                     : QString()),
                                     MsgIcon::Critical);
        }
        return false;
    }
    WriteTaskKey(section, kData, fileName);
    rows->setStoredIn(fileName);
    return true;
}

std::unique_ptr<db::Recordset> RestoreResultRows(const QString& section, db::DbError* error) {
    const QString fileName = ReadTaskKey(section, kData);
    if (fileName.isEmpty()) return nullptr;
    db::DbError failure;
    std::unique_ptr<db::Recordset> rows = db::LoadRecordsetFile(TaskPath(fileName), &failure);
    if (rows) {
        rows->setStoredIn(fileName);
        return rows;
    }
    if (error) {
        *error = failure;
    } else {
        // Told, and the file left alone: the window opens empty and saves no rows over it.
        CurrentDialogs().message(QString(),
                                 failure.description +
                                     QStringLiteral("\nThe window opens without its result; the file is left as it is."),
                                 MsgIcon::Warning);
    }
    return nullptr;
}
