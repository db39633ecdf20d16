#pragma once
// Showing child windows and opening the common window kinds. The main window is reached
// through MdiHost; the kinds built by other parts of the program (SQL, all-objects, source,
// constraint, sessions windows...) are reached through ChildOpeners, which those parts fill
// in when they start. An opener that is not filled in raises, so the caller reports it.
#include "tasks/window_commands.h"
#include <QString>
#include <functional>

// What window management needs of the main window.
class MdiHost {
public:
    virtual ~MdiHost() = default;
    // While RestoringWindows: hide the window. Otherwise show it maximized, in front.
    virtual void ShowChild(CommandWindow& window) = 0;
    // Nothing while RestoringWindows; a child comes to the front, any other window is shown;
    // a minimized one is restored.
    virtual void BringUp(CommandWindow& window) = 0;
    virtual CommandWindow* ActiveChild() const = 0;
    // Unloads a child window as its close box does.
    virtual void CloseChild(CommandWindow& window) = 0;
    // The main window itself (it takes commands too, and is left out of identity searches).
    virtual CommandWindow* MainCommandWindow() = 0;
    virtual QString ClipboardText() const = 0;
    // Closes the open task and shows the task selector.
    virtual bool SwitchTasks() = 0;
};

// What an SQL window offers to the code that puts generated text into it.
class SqlTextWindow {
public:
    virtual ~SqlTextWindow() = default;
    // Appends the text as a new statement.
    virtual void AddMsgText(const QString& text) = 0;
    // Presses the execute button (RefreshBtn).
    virtual void PressRefresh() = 0;
};

// The window kinds other parts build. Each returns the new window, loaded and initialised but
// not shown, or raises.
struct ChildOpeners {
    // DataForm: loaded, Init run with the file name.
    std::function<CommandWindow*(const QString& fileName)> sqlWindow;
    // AllObjects: loaded, Init run with the file name.
    std::function<CommandWindow*(const QString& fileName)> allObjectsWindow;
    // TextForm: TextFormReadFile run with the path.
    std::function<CommandWindow*(const QString& path)> sourceFileWindow;
    // ConstraintForm.
    std::function<CommandWindow*()> constraintWindow;
    // LocksFrm: shows the window (ShowChild) and runs its LoadData.
    std::function<void()> openLocksWindow;
    // New stored code from the model file of a kind: "Package", "View" or "Trigger".
    std::function<void(const QString& kind)> newStoredCode;
    // The activity SQL window with the task's activity queries.
    std::function<void()> activityWindow;
    // Lists the objects whose names are like the pattern.
    std::function<void(const QString& pattern)> listObjectsLike;
    // Presses fast-connect button n (0..3) of the Connect window.
    std::function<void(int button)> pressFastConnect;
    // The shared options command of every window's Options menu (entries 1..9).
    std::function<void(int index, CommandWindow& window)> optionsCommand;
    // The colour (0xRRGGBB) of the connected server's fast-connect slot; unset or empty
    // answers leave the main window's default.
    std::function<int(const QString& server)> serverColour;
};

struct MdiContext {
    MdiHost* host = nullptr;
    ChildOpeners openers;
};

MdiContext& Mdi();

// Through the host; nothing without one. Errors are ignored.
void ShowChild(CommandWindow& window);
void BringUp(CommandWindow& window);

// The SQL window of a task file: the one that answers "ID" for it, else a new one (AutoSave
// set, and "File Read" sent when the file exists in the task). It becomes TargetWindow.
CommandWindow& OpenSqlWindow(const QString& fileName, bool show);
// The all-objects window of a file name, found by "ID" or new; shown. It becomes TargetWindow.
CommandWindow& OpenAllObjectsWindow(const QString& fileName);
// A source window for a file: the one that answers "ID", else a new one when the file exists.
// An empty path does nothing; a missing file is reported under "Edit File". False when nothing
// was shown.
bool OpenFileWindow(const QString& path);
// base + "-" + n + "." + extension for the first n from 2 that no window answers "ID" for.
QString UniqueWindowFile(const QString& base, const QString& extension);

// Opens the SQL window of the file (shown) and hands it the text; "Colorate" is sent when
// colour is asked and the execute button pressed when execute is asked.
CommandWindow& AddToSqlWindow(const QString& fileName, const QString& text, bool colour, bool execute);

// Registers the recreation of the kinds found again by file name: "DataForm" through
// OpenSqlWindow (shown, hence hidden while restoring) and "AllO" through OpenAllObjectsWindow,
// unless a kind has its own factory already.
void RegisterFileWindowKinds();

// The error raised when an opener was not filled in.
[[noreturn]] void RaiseWindowUnavailable(const QString& what);
