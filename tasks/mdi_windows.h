#pragma once
// Showing child windows and opening the document windows of a task. The main window is reached
// through MdiHost; windows are made by the kinds other folders register (window_kinds.h). A
// kind that is not registered raises, so the caller reports it.
#include "foundation/features.h"
#include "foundation/window_commands.h"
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

struct MdiContext {
    MdiHost* host = nullptr;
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

// The error raised when a window kind or feature is not part of the run.
[[noreturn]] void RaiseWindowUnavailable(const QString& what);
// The context's navigator and desktop; raise "<what> is not available" when none is bound.
Navigator& NavigatorFor(const QString& what);
Desktop& DesktopFor(const QString& what);
