#include "foundation/window_commands.h"
#include "foundation/app_context.h"
#include "foundation/control_persistence.h"
#include <QObject>
#include <algorithm>

namespace {
// Each registration gets a serial number, so that a walk over a snapshot can tell a window
// that left (or a new object at the same address) from one still loaded.
struct Entry {
    quint64 serial = 0;
    CommandWindow* window = nullptr;
};

struct Registry {
    std::vector<Entry> entries;
    quint64 nextSerial = 1;
};

Registry& registry() {
    static Registry r;
    return r;
}

quint64 serialOf(const CommandWindow* window) {
    for (const Entry& e : registry().entries)
        if (e.window == window) return e.serial;
    return 0;
}

bool stillLoaded(const Entry& e) {
    const auto& all = registry().entries;
    return std::any_of(all.begin(), all.end(),
                       [&](const Entry& x) { return x.serial == e.serial && x.window == e.window; });
}

// Handlers may open or unload windows: walk a copy and skip whoever left meanwhile.
template <typename Visit>
void forEachOther(const CommandWindow* except, Visit visit) {
    const std::vector<Entry> snapshot = registry().entries;
    for (const Entry& e : snapshot) {
        if (e.window == except || !stillLoaded(e)) continue;
        if (visit(*e.window)) return;
    }
}
}  // namespace

CommandWindow::~CommandWindow() { UnregisterCommandWindow(*this); }

WindowCommandState& WindowCommands() {
    return ContextPart(App().windowCommands);
}

CommandWindow* TargetWindow() { return WindowCommands().targetWindow; }
void SetTargetWindow(CommandWindow* window) { WindowCommands().targetWindow = window; }
const QString& CommandArgument() { return WindowCommands().commandArgument; }
void SetCommandArgument(const QString& argument) { WindowCommands().commandArgument = argument; }
bool CommandAnswer() { return WindowCommands().commandAnswer; }
void SetCommandAnswer(bool answer) { WindowCommands().commandAnswer = answer; }

void RegisterCommandWindow(CommandWindow& window) {
    if (IsCommandWindowRegistered(&window)) return;
    registry().entries.push_back({registry().nextSerial++, &window});
}

void UnregisterCommandWindow(CommandWindow& window) {
    auto& all = registry().entries;
    all.erase(std::remove_if(all.begin(), all.end(), [&](const Entry& e) { return e.window == &window; }), all.end());
    WindowCommandState& state = WindowCommands();
    if (state.targetWindow == &window) state.targetWindow = nullptr;
    if (state.taskNotesWindow == &window) state.taskNotesWindow = nullptr;
}

bool IsCommandWindowRegistered(const CommandWindow* window) {
    const auto& all = registry().entries;
    return window && std::any_of(all.begin(), all.end(), [&](const Entry& e) { return e.window == window; });
}

std::vector<CommandWindow*> LoadedCommandWindows() {
    std::vector<CommandWindow*> windows;
    for (const Entry& e : registry().entries) windows.push_back(e.window);
    return windows;
}

CommandWindow* CommandWindowOf(const QObject* object) {
    if (!object) return nullptr;
    for (const Entry& e : registry().entries)
        if (e.window->commandObject() == object) return e.window;
    return nullptr;
}

CommandWindowRef::CommandWindowRef(CommandWindow* window) : window_(window), serial_(serialOf(window)) {}

CommandWindow* CommandWindowRef::get() const {
    return serial_ != 0 && stillLoaded({serial_, window_}) ? window_ : nullptr;
}

void SendToWindow(CommandWindow& window, const QString& verb) {
    if (verb.isEmpty()) return;
    window.handleVerb(verb);
}

bool FindWindowAnswering(const QString& verb, CommandWindow* except) {
    bool found = false;
    forEachOther(except, [&](CommandWindow& window) {
        const CommandWindowRef answering(&window);
        WindowCommandState& state = WindowCommands();
        state.commandAnswer = false;
        state.targetWindow = except;
        try {
            SendToWindow(window, verb);
        } catch (...) {  // a window that fails the question has not answered it
            return false;
        }
        if (!WindowCommands().commandAnswer) return false;
        // The handler may have unloaded the window that answered.
        WindowCommands().targetWindow = answering.get();
        found = true;
        return true;
    });
    return found;
}

void SendToAllWindows(const QString& verb, const QString& argument, CommandWindow* except) {
    const CommandWindowRef before(TargetWindow());
    forEachOther(except, [&](CommandWindow& window) {
        SetCommandArgument(argument);
        SetTargetWindow(except);
        try {
            SendToWindow(window, verb);
        } catch (...) {  // a window that fails the verb must not keep it from the others
        }
        return false;
    });
    SetTargetWindow(before.get());
}

bool AskAllWindows(const QString& verb, const QString& argument, CommandWindow* except) {
    bool allAgree = true;
    forEachOther(except, [&](CommandWindow& window) {
        const CommandWindowRef asked(&window);
        SetCommandArgument(argument);
        SetCommandAnswer(true);
        SetTargetWindow(except);
        try {
            SendToWindow(window, verb);
        } catch (...) {  // a window that fails the question raises no objection
            return false;
        }
        if (CommandAnswer()) return false;
        SetTargetWindow(asked.get());
        allAgree = false;
        return true;
    });
    return allAgree;
}
