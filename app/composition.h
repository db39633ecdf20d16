#pragma once
// The program's composition: the objects that implement the features' interfaces, bound into
// the application context, and every folder's window kinds and frame commands registered (the
// editor windows' when their library is first opened). main and the wiring test build exactly
// this.
#include "foundation/features.h"
#include <memory>

struct AppContext;
class EditorWindows;

class Composition {
public:
    Composition();
    ~Composition();
    // Binds the interfaces and registers the kinds and commands into the context.
    void install(AppContext& app);
    // Unbinds what install bound (the context may outlive the composition).
    void uninstall(AppContext& app);
    // The editor windows, their library opened and installed into the context on first use
    // (after install). RaisedError when the library cannot be opened.
    EditorWindows& editorWindows();
    // Null until then.
    EditorWindows* loadedEditorWindows() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
