#pragma once
// The program's start-up and end: prepares the data folder, opens the local activity
// database, creates the process-wide objects and the task selector, then opens the task named
// on the command line or shows the selector. The other single windows are built on first use.
#include "app/composition.h"
#include <QStringList>
#include <memory>

class QWidget;
class AppContainer;
class MdiWindow;
class Options;
class SelectTaskForm;
namespace db { class Connection; }

class Application {
public:
    Application();
    ~Application();
    // Runs start-up; returns 0 when the program should go on running, else the exit status.
    int start(const QString& applicationFolder, const QStringList& arguments);
    // The end of the program, after the selector unloaded or a run opened from the command line
    // closed its main window: macros.txt written, the hidden windows unloaded, the connection
    // and LocalDb closed, the event loop left. Runs once.
    void endProgram();
    // Closes what start-up opened; safe to call twice.
    void finish();

    // The window the run shows first: the main window of a task opened from the command line,
    // else the task selector.
    QWidget* firstWindow() const;
    // "selector", "options" or "main" (made when missing); any other name: firstWindow.
    QWidget* window(const QString& name);

    SelectTaskForm* selector() const { return selector_.get(); }
    // Built on first use.
    Options* options();
    MdiWindow* mainWindow();
    bool ended() const { return ended_; }

private:
    bool openLocalDb();
    void loadWindows();
    void openCommandLineTask(int taskNumber, const QString& name);
    void writeMacros();

    Composition composition_;
    std::unique_ptr<db::Connection> localDb_;
    std::unique_ptr<AppContainer> container_;
    std::unique_ptr<SelectTaskForm> selector_;
    std::unique_ptr<MdiWindow> main_;
    QString macrosAtStart_;
    bool macrosUnreadable_ = false;
    bool ended_ = false;
    bool firstStart_ = false;  // no Options.ini when the run began
};
