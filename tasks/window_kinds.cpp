/*
 * Keeps the run's registry of window kinds and contributed frame commands. Kinds are keyed by
 * their lower-cased Tipo, so "SQL" and "sql" are one kind and a later add replaces the earlier
 * one. Commands use their key exactly.
 */
#include "tasks/window_kinds.h"
#include "foundation/app_context.h"
#include "foundation/features.h"

// Index 3 gives "Tools 3", and button "Switch" gives "Toolbar Switch".
QString ToolsCommandKey(int index) { return QStringLiteral("Tools ") + QString::number(index); }
QString ToolbarCommandKey(const QString& button) { return QStringLiteral("Toolbar ") + button; }

void WindowKinds::add(WindowKind kind) {
    const QString key = kind.tipo.toLower();
    kinds_[key] = std::move(kind);
}

void WindowKinds::remove(const QString& tipo) { kinds_.erase(tipo.toLower()); }

const WindowKind* WindowKinds::find(const QString& tipo) const {
    const auto it = kinds_.find(tipo.toLower());
    return it == kinds_.end() ? nullptr : &it->second;
}

// Returns each Tipo as it was registered, in the order of the lower-cased keys.
QStringList WindowKinds::names() const {
    QStringList list;
    for (const auto& [key, kind] : kinds_) list << kind.tipo;
    return list;
}

void WindowKinds::addCommand(const QString& key, FrameCommand run) { commands_[key] = std::move(run); }

const FrameCommand* WindowKinds::command(const QString& key) const {
    const auto it = commands_.find(key);
    // A command stored with an empty function counts as missing, so RunFrameCommand treats it as
    // not contributed.
    return it == commands_.end() || !it->second ? nullptr : &it->second;
}

QStringList WindowKinds::commandKeys() const {
    QStringList list;
    for (const auto& [key, run] : commands_) list << key;
    return list;
}

WindowKinds& Kinds() { return ContextPart(App().kinds); }

CommandWindow& OpenWindowOfKind(const QString& tipo, const QString& argument, const QString& what) {
    const WindowKind* kind = Kinds().find(tipo);
    // A kind with no open function, or whose open returns null, is reported as unavailable instead
    // of being dereferenced.
    if (!kind || !kind->open) RaiseFeatureUnavailable(what);
    CommandWindow* window = kind->open(argument);
    if (!window) RaiseFeatureUnavailable(what);
    return *window;
}

void RunFrameCommand(const QString& key, const QString& entry, const QString& what) {
    const FrameCommand* run = Kinds().command(key);
    if (!run) RaiseFeatureUnavailable(what);
    (*run)(entry);
}
