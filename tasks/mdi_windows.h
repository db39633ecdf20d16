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

struct MdiContext {
    MdiHost* host = nullptr;
};

MdiContext& Mdi();

// Through the host; nothing without one. Errors are ignored.
void ShowChild(CommandWindow& window);
void BringUp(CommandWindow& window);

// The window that answers "ID" for the argument (a file or an object), as TargetWindow;
// nullptr when none does.
CommandWindow* WindowAnsweringId(const QString& argument);
// The window of a kind for an argument: the one that answers "ID" for it, else a new one of the
// kind; shown when asked. It becomes TargetWindow. Raises "<what> is not available" when the
// kind is not part of the run.
CommandWindow& OpenDocumentWindow(const QString& tipo, const QString& argument, bool show, const QString& what);
// base + "-" + n + "." + extension for the first n from 2 that no window answers "ID" for.
QString UniqueWindowFile(const QString& base, const QString& extension);

// The error raised when a window kind or feature is not part of the run.
[[noreturn]] void RaiseWindowUnavailable(const QString& what);
// The context's desktop; raises "<what> is not available" when none is bound (NavigatorFor,
// for the navigator, is in foundation/features.h).
Desktop& DesktopFor(const QString& what);
