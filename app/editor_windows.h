#pragma once
// The windows that carry the editor component: the SQL, source and table windows and what they
// open. They are built into a library of their own (libkelvora-editor-windows.so), opened the
// first time one of them is needed (the first task's frame, or a command that opens one), so
// that starting the program and its task selector does not load the editor component.
#include <QtGlobal>

struct AppContext;
class Navigator;

class EditorWindows {
public:
    virtual ~EditorWindows() = default;
    // Registers the windows' kinds and commands and binds their features into the context.
    virtual void install(AppContext& app) = 0;
    virtual void uninstall(AppContext& app) = 0;
    // Opens these windows and shows things in them.
    virtual Navigator& navigator() = 0;
    // The SQL options, kept by a hidden window made with the first frame; unloaded (saved) at
    // the end of the program, then dropped.
    virtual void loadSqlOptions() = 0;
    virtual void unloadSqlOptions() = 0;
    virtual void dropSqlOptions() = 0;
    // The SQL windows' "Enable DBMS_Output" switch.
    virtual bool serverOutputOn() const = 0;
};

// The library's entry: a new part, owned by the caller. A program that links the part itself
// (the tests) has it defined; the program opens the library instead.
extern "C" Q_DECL_EXPORT EditorWindows* kelvora_editor_windows();
