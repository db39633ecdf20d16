#pragma once
// Window kinds and the commands features contribute to the frame. Each feature folder
// registers its kinds (how a window of the kind opens, how it is recreated when its task
// reopens) and the Tools and toolbar entries it answers, from its one registration
// function, called by the program's composition. The frame knows no concrete kind: it opens
// windows and runs commands by name.
#include "tasks/window_state.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class CommandWindow;

struct WindowKind {
    // The kind's name in the task state (Tipo); matched without regard to case.
    QString tipo;
    // A new window for an argument (a file name for document windows), loaded and initialised
    // but not shown. Raises when it cannot be made.
    std::function<CommandWindow*(const QString& argument)> open;
    // Recreates a window from its task section; unset: the kind is not recreated.
    WindowFactory restore;
    // A section without FileName is skipped (windows found again by their file).
    bool restoredByFileName = false;
    // The cache-age rule: source read from the database too long ago is not recreated and is
    // logged as "Cache Discarded".
    bool cachedSource = false;
};

// A contributed command; entry is the drop-down entry of a toolbar button (empty for the
// button itself) or the text a menu passes.
using FrameCommand = std::function<void(const QString& entry)>;

// Command keys: "Tools <n>" for Tools entry n, "Toolbar <button>" for a toolbar button and
// its drop-down entries.
QString ToolsCommandKey(int index);
QString ToolbarCommandKey(const QString& button);
// Run as a new task opens, with the file of its first all-objects window as the entry.
inline const QString kNewTaskCommand = QStringLiteral("New Task");

class WindowKinds {
public:
    // Registering a kind again replaces it.
    void add(WindowKind kind);
    void remove(const QString& tipo);
    const WindowKind* find(const QString& tipo) const;
    QStringList names() const;

    void addCommand(const QString& key, FrameCommand run);
    const FrameCommand* command(const QString& key) const;
    QStringList commandKeys() const;

private:
    std::map<QString, WindowKind> kinds_;  // by lower-cased Tipo
    std::map<QString, FrameCommand> commands_;
};

// The registry of the run.
WindowKinds& Kinds();

// A new window of a registered kind; raises "<what> is not available" when the kind is not
// registered or gave no window.
CommandWindow& OpenWindowOfKind(const QString& tipo, const QString& argument, const QString& what);
// Runs a contributed command; raises "<what> is not available" when nobody contributed it.
void RunFrameCommand(const QString& key, const QString& entry, const QString& what);
