#pragma once
// Small window-management helpers over real widgets: finding windows by caption, tag or
// handle, finding a control by its persisted name, centring, the Modified tag of any window,
// and showing or hiding the controls of a group.
#include <QString>
#include <QStyle>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QMdiArea;
class QToolButton;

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

// A window's toolbar: a strip named name with a row layout; leftMargin in pixels.
QHBoxLayout* NewToolbar(QWidget* window, const char* name, QWidget** toolbar, int leftMargin = 2);
// A flat button of a toolbar with a standard icon and its tip.
QToolButton* NewToolButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& tip);
// A hidden label of a window: the named state other windows read or write (FileName, Control...).
QLabel* NewHiddenLabel(QWidget* parent, const char* name);
