#pragma once
// Small window-management helpers over real widgets: finding windows by caption, tag or
// handle, finding a control by its persisted name, centring, the Modified tag of any window,
// and showing or hiding the controls of a group.
#include <QString>
#include <QWidget>

class QMdiArea;

// The loaded windows: top-level windows and the child windows of the main window.
QList<QWidget*> LoadedWindows();
// Brings up the window whose native handle is the given one; false when none has it.
bool BringUpWindowHandle(WId handle);
// Brings up every window whose caption, in lower case, starts with the text. True when any did.
bool BringUpWindowsCaptioned(const QString& start);
// The first window whose tag key has the value (compared as text), or nullptr.
QWidget* FindWindowByTag(const QString& key, const QString& value);
// The control of a window whose persisted name is the name (trimmed, any case), or nullptr.
QObject* FindControl(QWidget* window, const QString& name);
void CentreWindow(QWidget* window);
// Tag key Modified of any window, "1"/"0".
bool WindowModified(const QWidget* window);
void SetWindowModified(QWidget* window, bool modified);
// Shows or hides every control of the window whose tag key Groups lists the group.
void ShowGroup(QWidget* window, const QString& group, bool visible);

// The Windows menu of every window: cascade; tile vertical puts the shown children side by
// side, tile horizontal stacks them; arrange icons lines the minimized ones up along the bottom
// and leaves the others where they are.
enum class ChildArrangement { Cascade, TileVertical, TileHorizontal, ArrangeIcons };
void ArrangeChildWindows(QMdiArea* area, ChildArrangement arrangement);
