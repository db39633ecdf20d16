#pragma once
// Saving and rebuilding a task's windows. Each open window keeps one section of the task's
// _contents.ini, "Open Window " + its TaskOpenWindowIndex (its tab position), holding Tipo,
// Caption and the kind's own keys. Closing the task rewrites every section from 1 in tab
// order; opening it recreates the windows through the factory each kind registered.
//
// The window side stays abstract: a window kind implements RestorableWindow, the main window
// implements WindowHost, and neither needs a change here to add a kind.
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

namespace db {
class Recordset;
struct DbError;
}  // namespace db

inline constexpr int kMaxOpenWindows = 100;

// "Open Window " + index.
QString OpenWindowSection(int index);

class RestorableWindow {
public:
    virtual ~RestorableWindow() = default;
    virtual QString Tipo() const = 0;
    virtual QString Caption() const = 0;
    // What the window's tab shows, cut to size: the caption, unless the caption does not start
    // with what tells the window apart from others of its kind.
    virtual QString TabTitle() const { return Caption(); }
    // The kind's own keys, written into / read from the task's section (SaveWindowState has
    // written Tipo and Caption already). RestoreState rebuilds the window's content.
    virtual void SaveState(const QString& section) = 0;
    virtual void RestoreState(const QString& section) = 0;

    int TaskOpenWindowIndex() const { return taskOpenWindowIndex_; }
    void SetTaskOpenWindowIndex(int index) { taskOpenWindowIndex_ = index; }

private:
    int taskOpenWindowIndex_ = 0;
};

// What the main window offers the framework. Tab positions run from 1.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Shows the main window and brings it to the front.
    virtual void ShowMainWindow() = 0;
    // Gives a recreated window a tab at the end of the strip; the host sets the window's
    // TaskOpenWindowIndex to that tab's position (and makes it the target window).
    virtual void RegisterTab(RestorableWindow& window) = 0;
    virtual int SelectedTabPosition() const = 0;
    virtual int TabCount() const = 0;
    // The window of a tab, or nullptr for a tab whose window keeps no section (task notes).
    virtual RestorableWindow* TabWindow(int position) const = 0;
    // Unloads the window of a tab as the program does: a restorable window's close handler
    // then calls WindowQueryUnload with CloseReason::Program, which saves it.
    virtual void UnloadTab(int position) = 0;
    // Unloads every child window that is left.
    virtual void UnloadRemainingWindows() = 0;
};

// What a factory is given to recreate one window.
struct WindowRestoreRequest {
    int index = 0;     // the section number
    QString section;   // "Open Window " + index
    QString tipo;      // as saved
    QString fileName;  // the saved FileName key (SQL and all-objects windows find theirs by it)
};

// Creates (or finds) the window for a request, or returns nullptr to skip it. The window is
// owned by the window side (its Qt parent), never by the framework.
using WindowFactory = std::function<RestorableWindow*(const WindowRestoreRequest&)>;

// Sets the recreation of a kind (window_kinds.h), adding the kind when missing; an empty
// factory removes the kind.
void RegisterWindowKind(const QString& tipo, WindowFactory factory);

// True while LoadTaskWindows runs: ShowChild then creates windows hidden and leaves the tab
// selection alone.
bool RestoringWindows();

// The cache-age rule's limit: setting "Task Cache Days" of section Options in Options.ini, a
// number of days (fractions allowed); empty, non-numeric or not above 0 means 7.
inline const QString kCacheAgeSection = QStringLiteral("Options");
inline const QString kCacheAgeKey = QStringLiteral("Task Cache Days");
inline constexpr double kDefaultCacheAgeDays = 7;
double CacheAgeLimitDays();
// Whether a source window read from the database at loadFromDBDate (as saved) is too old to
// recreate at now. An empty or invalid date is never too old.
bool SourceCacheTooOld(const QString& loadFromDBDate, const QDateTime& now);

// Recreates the current task's windows from sections 1..100. An empty Tipo is a gap while
// the index is 10 or less and ends the loop past 10. A section of a kind that is not
// registered is skipped; a kind's recreation rules are its flags (window_kinds.h): one whose
// source cache is too old is not recreated and is logged as "Cache Discarded". Any error skips
// that window only.
void LoadTaskWindows(WindowHost& host);

// Tipo, Caption and the window's own keys into its section, written to disk once.
void SaveWindowState(RestorableWindow& window);
// Deletes section "Open Window " + index.
void ForgetWindowState(int index);

enum class CloseReason {
    User,     // the close box or the window's control menu: the window's state is forgotten
    Program,  // closing the task or ending the program: the window's state is saved
};
// The close rule, called from every restorable window's query-unload handler once the close
// goes ahead.
void WindowQueryUnload(RestorableWindow& window, CloseReason reason);

// Closing the open task's windows: [State] Selected Tab, the "Close" row of the activity log,
// every Open Window section deleted, then the tabs unloaded from the last to the first, each
// restorable window numbered by its tab position first so that the sections it writes on the
// way out run from 1 in tab order; then the remaining windows, and the run's text recovery in
// the task ends (text_recovery.h). Errors are ignored throughout.
void UnloadTask(WindowHost& host);

// Result rows: a recordset with at least one row is saved to the task file section +
// ".rst.dat" and its name written under Data; no rows removes Data and leaves any old file in place.
// Returns false when the file could not be written: error tells why, or without error a box
// does. Data then names the file saved before when there is one (it is whole), else is removed.
bool SaveResultRows(const QString& section, const db::Recordset* rows, db::DbError* error = nullptr);
// The rows saved under Data of the section; nothing when there is no Data key or the file
// cannot be opened (error tells which; without error a box tells the user).
std::unique_ptr<db::Recordset> RestoreResultRows(const QString& section, db::DbError* error = nullptr);
