#pragma once
// The control keys every editing window forwards from its key-down handler: Ctrl+1 opens the
// global SQL window, Ctrl+W closes the active window, Ctrl+F5..Ctrl+F8 press the first four
// fast-connect buttons.
#include "foundation/features.h"
#include <QtCore/qnamespace.h>

// The SQL window file shared by all tasks, in the Tasks folder.
inline constexpr const char* kGlobalSqlWindowFile = "..\\Global SQLWindow-1.txt";

// key is a Qt::Key; nothing happens unless Ctrl alone is held (keypad keys count as plain).
// Returns whether the key was used. Errors are reported under "WsCtrlKey".
bool WsCtrlKey(int key, Qt::KeyboardModifiers modifiers);

// WsCtrlKey for windows of other folders.
class FrameControlKeys : public ControlKeys {
public:
    bool handle(int key, Qt::KeyboardModifiers modifiers) override;
};
