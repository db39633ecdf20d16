#pragma once
// MDI, the frame that holds every window of the open task: the task's name, two bars in the
// connected server's colour, the toolbar and menus that open the task's SQL windows and
// tools, and a tab strip with one tab per child window. It is loaded once, shown by opening a
// task and hidden (not unloaded) between tasks.
#include "tasks/mdi_task_close.h"
#include "tasks/mdi_tabs.h"
#include "tasks/mdi_windows.h"
#include "foundation/window_commands.h"
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class ChildWindow;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTabBar;
class QToolBar;
class TerminationSignals;

class MdiWindow : public QMainWindow, public CommandWindow, public MdiHost, public TaskFrame {
    Q_OBJECT
public:
    explicit MdiWindow(QWidget* parent = nullptr);
    ~MdiWindow() override;

    // Puts a new child window into the frame (hidden; ShowChild shows it), registers it for
    // window commands and runs its CommonWindowSetup. The frame owns it from now on.
    QMdiSubWindow* AddChild(ChildWindow* child);
    // Any window: a child is shown maximized in front, another window maximized on top.
    // While RestoringWindows the window is hidden instead.
    void ShowChild(QWidget* window);
    void BringUp(QWidget* window);

    // The task's name in TareaLb and the caption ("name - server").
    void SetTaskName(const QString& name);
    void RefreshCaption();
    // Paints both connection colour bars (0xRRGGBB).
    void SetConnectionColour(int rgb);
    int ConnectionColour() const { return connectionColour_; }

    // Tab registration, run when a child is activated, and its removal when a child unloads.
    void RegisterTab(ChildWindow& child);
    void ChildUnloaded(ChildWindow& child);
    ChildWindow* TabChild(int position) const;

    // After LoadTaskWindows: the window of the tab saved as [State] Selected Tab comes to the
    // front (empty counts as 1). Errors are ignored.
    void ShowSavedTab();
    // LoadTaskWindows, ShowSavedTab, then the unsaved texts an earlier run left in the task
    // offered: the part of opening a task that is this frame's.
    void OpenTaskWindows();

    bool CloseTask() { return ::CloseTask(*this); }
    bool SwitchTasks() override { return ::SwitchTasks(*this); }
    void UnloadTask() { ::UnloadTask(*this); }

    void FreezeDrawing();
    void ReleaseDrawing();

    // The windows the frame shows or hides: the task selector (shown by SwitchTasks, hidden
    // when the frame is activated) and the Connect window (kept in front of the frame).
    void SetTaskSelector(QWidget* selector) { taskSelector_ = selector; }
    void SetConnectWindow(QWidget* connect) { connectWindow_ = connect; }
    // What ends the program; the default quits the event loop.
    void SetEndProgram(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }
    // SIGTERM, SIGINT and the end of the desktop session close the open task as Exit does,
    // then end the program.
    void WatchSessionEnd();

    QTabBar* TabStrip() const { return tabStrip_; }
    QMdiArea* Area() const { return area_; }

    // CommandWindow: "SetConectado" and "SetDesConectado" refresh the caption and the bars.
    void handleVerb(const QString& verb) override;
    QObject* commandObject() const override { return const_cast<MdiWindow*>(this); }

    // MdiHost
    void ShowChild(CommandWindow& window) override;
    void BringUp(CommandWindow& window) override;
    CommandWindow* ActiveChild() const override;
    void CloseChild(CommandWindow& window) override;
    CommandWindow* MainCommandWindow() override { return this; }
    QString ClipboardText() const override;

    // WindowHost / TaskFrame
    void ShowMainWindow() override;
    void RegisterTab(RestorableWindow& window) override;
    int SelectedTabPosition() const override;
    int TabCount() const override { return tabs_.Count(); }
    RestorableWindow* TabWindow(int position) const override;
    void UnloadTab(int position) override;
    void UnloadRemainingWindows() override;
    void HideMainWindow() override;
    void ShowTaskSelector() override;
    void EndProgram() override;
    bool HasChildWindows() const override;
    bool TaskIsOpen() const override { return isVisible(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildMenus();
    void buildTopPanel();
    void tabClicked(int index);
    void subWindowActivated(QMdiSubWindow* sub);
    void refreshTab(ChildWindow& child);
    std::vector<ChildWindow*> children() const;

    QMdiArea* area_ = nullptr;
    QTabBar* tabStrip_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QLabel* tareaLb_ = nullptr;
    QLabel* colourBars_[2] = {nullptr, nullptr};
    MdiTabList tabs_;
    QString taskName_;
    int connectionColour_ = 0;
    int freeze_ = 0;
    bool ending_ = false;
    QPointer<QWidget> taskSelector_;
    QPointer<QWidget> connectWindow_;
    std::function<void()> endProgram_;
    std::unique_ptr<TerminationSignals> termination_;
};

// The main window that holds the task's windows; raises when there is none.
MdiWindow& MainFrame();

// A new window of type T put into the main window (hidden until shown).
template <class T>
T& NewFrameChild() {
    auto* window = new T;
    MainFrame().AddChild(window);
    return *window;
}
