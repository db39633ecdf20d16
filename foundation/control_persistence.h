#pragma once
// Control persistence: a window's placement and its controls' values saved to and restored
// from a section of an INI file, as the tags of the window and its controls declare (Name,
// Auto, File, max, Mod, FontId, FontMod, Cmd, IniFile, Multiple, NormSize). Windows and
// controls are reached through the adapters below; control_persistence_qt binds them to
// widgets. Positions and sizes are in twips.
#include "foundation/font_description.h"
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QObject;
class WindowAdapter;

enum class PersistKind { MenuEntry, FolderList, FileList, FileDialog, List, TextBox, RichTextBox, CheckOption, Other };
enum class WindowShowState { Normal, Minimized, Maximized };
enum class PersistDirection { Save, Restore };

struct Placement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// One control as the rules see it. Members that do not apply to a kind keep their defaults.
class ControlAdapter {
public:
    virtual ~ControlAdapter() = default;
    virtual PersistKind kind() const = 0;
    virtual WindowAdapter& window() const = 0;
    virtual QString tag() const = 0;
    virtual void setTag(const QString& tag) = 0;
    // Empty for controls without a caption.
    virtual QString caption() const { return {}; }

    // The value a plain control stores; yes/no values as "-1"/"0". False when rejected.
    virtual QString defaultValue() const { return {}; }
    virtual bool setDefaultValue(const QString& value) { return false; }

    // Menu entries.
    virtual bool ticked() const { return false; }
    virtual void toggle() {}

    // List and combo boxes.
    virtual QStringList listEntries() const { return {}; }
    virtual void insertEntry(int index, const QString& text) {}
    virtual void removeEntry(int index) {}
    virtual QString listText() const { return {}; }
    virtual void setListText(const QString& text) {}
    virtual int selectedIndex() const { return -1; }
    // Selects the entry and marks it selected; false when rejected.
    virtual bool setSelectedIndex(int index) { return false; }

    // Folder and file lists.
    virtual QString path() const { return {}; }
    virtual void setPath(const QString& path) {}
    virtual QString pattern() const { return {}; }
    virtual void setPattern(const QString& pattern) {}

    // File dialogs.
    virtual QString dialogFileName() const { return {}; }
    virtual void setDialogInitialFolder(const QString& folder) {}

    // Font. setFont applies the whole font, or nothing and false when the name is refused.
    virtual FontAttributes font() const { return {}; }
    virtual bool setFont(const FontAttributes& font) { return false; }
    virtual int height() const { return 0; }
    virtual void setHeight(int height) {}
};

// One window as the rules see it.
class WindowAdapter {
public:
    virtual ~WindowAdapter() = default;
    virtual QString name() const = 0;
    virtual QString tag() const = 0;
    virtual void setTag(const QString& tag) = 0;
    virtual WindowShowState state() const = 0;
    virtual void setState(WindowShowState state) = 0;
    virtual bool isChildOfMain() const = 0;
    virtual bool sizableBorder() const = 0;
    virtual Placement placement() const = 0;
    virtual void move(int left, int top) = 0;
    virtual void moveResize(const Placement& placement) = 0;
    virtual int innerWidth() const = 0;
    virtual int innerHeight() const = 0;
    // The last normal placement "left, top, width, height"; the tag's NormSize unless the
    // platform knows better.
    virtual QString normSize() const;
    // The controls in the window's control order.
    virtual std::vector<ControlAdapter*> controls() = 0;
    // Left and top of every other loaded window that could overlap this one.
    virtual std::vector<QPoint> otherWindowOrigins() const = 0;
    // The real window behind the adapter, for whoever handles commands sent to it.
    virtual QObject* object() const { return nullptr; }
};

QString GetTagValue(const QString& key, const ControlAdapter& control);
void SetTagValue(const QString& key, const QString& value, ControlAdapter& control);
QString GetTagValue(const QString& key, const WindowAdapter& window);
void SetTagValue(const QString& key, const QString& value, WindowAdapter& window);

// Empty for rich-text boxes; else tag Name; else the caption without "&", trimmed.
QString ControlName(const ControlAdapter& control);

// The persistence context of the save or restore in hand.
struct PersistContext {
    QString section;
    PersistDirection direction = PersistDirection::Restore;
    QString key;
};
const PersistContext& CurrentPersistContext();
// Sets the current INI file, the section and the direction for PersistControl.
void SetPersistContext(const QString& file, const QString& section, PersistDirection direction);

void RestoreWindow(WindowAdapter& window, const QString& section, const QString& file);
void SaveWindow(WindowAdapter& window, const QString& section, const QString& file);
// One control in section "Form Controls" of its window's own INI file.
void SaveControl(ControlAdapter& control);
void RestoreControl(ControlAdapter& control);
// One control in the current context. Save errors propagate as RaisedError.
void PersistControl(ControlAdapter& control);

// The window's own INI file from its tag IniFile, recording the default in the tag.
QString WindowIniFile(WindowAdapter& window);

// "Courier New, 10, Bold": name, size rounded half up, then Bold, Italic, Under, Strike.
// Applies a description to the control, keeping its real height. False when the name was refused.
bool ApplyFontDescription(ControlAdapter& control, const QString& description);

// A stored value of a check box or option button: numbers (non-zero is ticked) and True/False.
// False for empty or other text, which leaves the control as designed.
bool ParseTickValue(const QString& text, bool& ticked);

// Where restored menu entries send their command: the window-command registry, unless a test
// sets another handler (an empty one puts the registry back).
using SendToWindowHandler = std::function<void(WindowAdapter& window, const QString& command)>;
void SetSendToWindowHandler(SendToWindowHandler handler);
