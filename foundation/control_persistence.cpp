/*
 * Saves and restores a window's placement and its controls' values to and from one section of an
 * INI file, steered by the tags on the window and on each control. SetPersistContext sets the
 * current INI file and fills one shared context with the section and the direction. PersistControl
 * reads a control's tags, picks its key and hands the control to a handler for its kind. Each
 * handler either writes or reads, depending on that direction. RestoreWindow and SaveWindow do the
 * placement first and then each control in window order, and they clear the current INI file at
 * the end. A save reports its first error and stops; a restore ignores errors one control at a
 * time.
 */
#include "foundation/control_persistence.h"
#include "foundation/window_commands.h"

#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/ini_store.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/tags.h"
#include "foundation/text_helpers.h"

#include <QFileInfo>
#include <cmath>
#include <exception>

namespace {

// Cap on a stored list when its tag has no positive "max".
constexpr int kDefaultListMax = 100;
// Twips added to both left and top at each step when moving a "Multiple" window off an occupied
// origin.
constexpr int kMultipleStep = 300;

// Function-local static shared by every call here; SetPersistContext replaces it as a whole, so
// section and direction are always those of its latest call.
PersistContext& Context() {
    static PersistContext context;
    return context;
}

// Restored menu entries send their command to the window's registered commands.
void SendThroughRegistry(WindowAdapter& window, const QString& command) {
    if (CommandWindow* target = CommandWindowOf(window.object())) SendToWindow(*target, command);
}

// Starts as SendThroughRegistry; SetSendToWindowHandler swaps it.
SendToWindowHandler& SendHandler() {
    static SendToWindowHandler handler = SendThroughRegistry;
    return handler;
}

// Example: {10, 20, 300, 400} gives "10, 20, 300, 400".
QString JoinNumbers(std::initializer_list<int> numbers) {
    QStringList parts;
    for (const int n : numbers) parts.append(QString::number(n));
    return parts.join(QStringLiteral(", "));
}

QString PlacementText(const Placement& p) { return JoinNumbers({p.left, p.top, p.width, p.height}); }

// Reads a double and rounds half away from zero, so " 12.5" gives 13; ok is false for text that is
// not a number.
int RoundedNumber(const QString& text, bool* ok) { return static_cast<int>(std::lround(text.trimmed().toDouble(ok))); }

// "left, top, width, height[, Min|Max]"; false when the four numbers are not all there.
bool ParsePos(const QString& text, Placement& placement, QString& stateWord) {
    // Items past the fifth are ignored. Example: "100, 200, 3000, 2000, Max" gives {100, 200,
    // 3000, 2000} and stateWord "Max", while "120, x, 5, 5" fails because ok[1] is false.
    const QStringList items = text.split(QLatin1Char(','));
    if (items.size() < 4) return false;
    bool ok[4] = {};
    placement = {RoundedNumber(items[0], &ok[0]), RoundedNumber(items[1], &ok[1]), RoundedNumber(items[2], &ok[2]),
                 RoundedNumber(items[3], &ok[3])};
    stateWord = items.size() > 4 ? items[4].trimmed() : QString();
    return ok[0] && ok[1] && ok[2] && ok[3];
}

// Key "Font" by default, or "Font 2" when FontId is 2, so several controls can keep separate fonts
// in one section.
QString FontKey(const ControlAdapter& control) {
    const QString id = GetTagValue(QStringLiteral("FontId"), control);
    return id.isEmpty() ? QStringLiteral("Font") : QStringLiteral("Font ") + id;
}

// Both use the shared context's section and the INI file made current by SetPersistContext.
void IniWriteKey(const QString& key, const QString& value) { IniWriteCurrent(Context().section, key, value); }
QString IniReadKey(const QString& key) { return IniReadCurrent(Context().section, key); }

// Save writes "x" for a ticked entry and empty text otherwise. Restore acts only when the stored
// value is non-empty and the entry is not yet ticked: it toggles the entry and sends its Cmd tag,
// or the key when Cmd is empty, to the window so the command runs again. An empty stored value
// never unticks an entry.
void PersistMenuEntry(ControlAdapter& control, const QString& key) {
    if (Context().direction == PersistDirection::Save) {
        IniWriteKey(key, control.ticked() ? QStringLiteral("x") : QString());
        return;
    }
    if (IniReadKey(key).isEmpty() || control.ticked()) return;
    control.toggle();
    QString command = GetTagValue(QStringLiteral("Cmd"), control);
    if (command.isEmpty()) command = key;
    if (SendHandler()) SendHandler()(control.window(), command);
}

// Stored under "<key> Path" and "<key> Pattern"; on restore an empty stored value leaves the
// control's own value.
void PersistFileList(ControlAdapter& control, const QString& key) {
    const QString pathKey = key + QStringLiteral(" Path");
    const QString patternKey = key + QStringLiteral(" Pattern");
    if (Context().direction == PersistDirection::Save) {
        IniWriteKey(pathKey, control.path());
        IniWriteKey(patternKey, control.pattern());
        return;
    }
    const QString path = IniReadKey(pathKey);
    if (!path.isEmpty()) control.setPath(path);
    const QString pattern = IniReadKey(patternKey);
    if (!pattern.isEmpty()) control.setPattern(pattern);
}

// Only a non-empty chosen file name is saved, so a cancelled dialog keeps the last one; restore
// passes the stored value, even an empty one, as the initial folder.
void PersistFileDialog(ControlAdapter& control, const QString& key) {
    const QString pathKey = key + QStringLiteral(" Path");
    if (Context().direction == PersistDirection::Save) {
        const QString name = control.dialogFileName();
        if (!name.isEmpty()) IniWriteKey(pathKey, name);
        return;
    }
    control.setDialogInitialFolder(IniReadKey(pathKey));
}

// Most recently used first: the current text goes to the top before the entries are written.
void SaveList(ControlAdapter& control, const QString& key) {
    const QString text = control.listText();
    // An empty first entry would end the stored list and lose every entry after it.
    if (!text.isEmpty()) {
        // Example with entries {"a","b","c"}: text "c" is at 2, so it is removed and reinserted at
        // 0, giving {"c","a","b"}. New text "d" goes to the top, giving {"d","a","b","c"}; with
        // max 3 the count of 4 removes the last one. Only one entry is removed per save.
        const int at = static_cast<int>(control.listEntries().indexOf(text));
        if (at < 0) {
            control.insertEntry(0, text);
            SetTagValue(QStringLiteral("Mod"), QStringLiteral("1"), control);
            // A "max" tag that is missing, zero or negative falls back to kDefaultListMax.
            long long max = LeadingNumber(GetTagValue(QStringLiteral("max"), control));
            if (max <= 0) max = kDefaultListMax;
            const int count = static_cast<int>(control.listEntries().size());
            if (count > max) control.removeEntry(count - 1);
        } else if (at > 0) {
            control.removeEntry(at);
            control.insertEntry(0, text);
            SetTagValue(QStringLiteral("Mod"), QStringLiteral("1"), control);
            // Sets the shown text again after the entry was moved.
            control.setListText(text);
        }
    }
    // The list is written even when the current text is empty.
    IniWriteList(Context().section, key, control.listEntries());
}

// Stored entries are appended after any entries the control already has, in stored order. The
// first one, the most recent since saves put it on top, becomes the current text.
void RestoreList(ControlAdapter& control, const QString& key) {
    const QStringList stored = IniReadList(Context().section, key);
    for (const QString& entry : stored) control.insertEntry(static_cast<int>(control.listEntries().size()), entry);
    if (!stored.isEmpty()) control.setListText(stored.first());
}

void PersistList(ControlAdapter& control, const QString& key) {
    // A list needs a key of its own, so a missing one is reported in a message box and nothing is
    // stored or read.
    if (key.isEmpty()) {
        CurrentDialogs().message(QString(), QStringLiteral("Can't persist list Name in tag is missing "),
                                 MsgIcon::Critical);
        return;
    }
    const bool saving = Context().direction == PersistDirection::Save;
    if (saving)
        SaveList(control, key);
    else
        RestoreList(control, key);
    SetTagValue(QStringLiteral("Mod"), QStringLiteral("0"), control);

    // Only when the Auto tag lists SavePos is the selected index kept too, under the list's key.
    // On restore, non-numeric text leaves the selection as it is, and setSelectedIndex turns down
    // an index out of range.
    if (!InList(QStringLiteral("SavePos"), GetTagValue(QStringLiteral("Auto"), control))) return;
    if (saving) {
        IniWriteKey(key, QString::number(control.selectedIndex()));
    } else {
        bool ok = false;
        const int index = IniReadKey(key).toInt(&ok);
        if (ok) control.setSelectedIndex(index);
    }
}

// Keeps the text in its own file under the data path, named by the File tag, rather than in the
// INI; on restore a missing file leaves the control unchanged.
void PersistTextFile(ControlAdapter& control, const QString& fileName) {
    const QString path = DataPath(fileName);
    if (Context().direction == PersistDirection::Save) {
        WriteTextFile(path, control.defaultValue());
        return;
    }
    if (!QFileInfo::exists(path)) return;
    QString text;
    if (ReadTextFile(path, text)) control.setDefaultValue(text);
}

void PersistValue(ControlAdapter& control, const QString& key) {
    // Without a key nothing is stored or read; on restore the stored value is set even when it is
    // empty.
    if (key.isEmpty()) return;
    if (Context().direction == PersistDirection::Save)
        IniWriteKey(key, control.defaultValue());
    else
        control.setDefaultValue(IniReadKey(key));
}

// Saved only when the FontMod tag holds a non-zero leading number; restore applies only a
// non-empty stored description.
void PersistFont(ControlAdapter& control) {
    const QString fontKey = FontKey(control);
    if (Context().direction == PersistDirection::Save) {
        if (LeadingNumber(GetTagValue(QStringLiteral("FontMod"), control)) != 0)
            IniWriteKey(fontKey, FontDescription(control.font()));
        return;
    }
    const QString description = IniReadKey(fontKey);
    if (!description.isEmpty()) ApplyFontDescription(control, description);
}

void RestorePlacement(WindowAdapter& window) {
    // A window named MDI, in any case, is only maximized and takes no stored Pos.
    if (window.name().compare(QStringLiteral("MDI"), Qt::CaseInsensitive) == 0) {
        window.setState(WindowShowState::Maximized);
        return;
    }
    // Windows that are not inside the main window record their inner size as PrevSize and, when
    // normal, their placement as NormSize before anything moves them.
    if (!window.isChildOfMain()) {
        SetTagValue(QStringLiteral("PrevSize"), JoinNumbers({window.innerWidth(), window.innerHeight()}), window);
        if (window.state() == WindowShowState::Normal)
            SetTagValue(QStringLiteral("NormSize"), PlacementText(window.placement()), window);
    }
    const QString pos = IniReadKey(QStringLiteral("Pos"));
    if (pos.isEmpty()) return;
    Placement placement;
    QString stateWord;
    if (!ParsePos(pos, placement, stateWord)) return;
    // Moves only a normal window, and only when the stored left and top are both positive, so "0,
    // 0, ..." leaves the position alone; a fixed border gets a move without a resize.
    if (window.state() == WindowShowState::Normal && placement.left > 0 && placement.top > 0) {
        if (window.sizableBorder())
            window.moveResize(placement);
        else
            window.move(placement.left, placement.top);
    }
    if (stateWord.compare(QStringLiteral("Max"), Qt::CaseInsensitive) == 0) {
        // Max is ignored for MDI children, though Min applies to any window.
        if (!window.isChildOfMain()) window.setState(WindowShowState::Maximized);
    } else if (stateWord.compare(QStringLiteral("Min"), Qt::CaseInsensitive) == 0) {
        window.setState(WindowShowState::Minimized);
    }
}

// Steps a window off any other window that sits exactly where it does.
void SeparateFromOthers(WindowAdapter& window) {
    // Example: this window at (600, 600) with others at (600, 600) and (900, 900) steps to (900,
    // 900), which is taken, then to (1200, 1200), where it moves.
    const std::vector<QPoint> others = window.otherWindowOrigins();
    Placement p = window.placement();
    auto taken = [&others](int left, int top) {
        for (const QPoint& o : others)
            if (o.x() == left && o.y() == top) return true;
        return false;
    };
    if (!taken(p.left, p.top)) return;
    while (taken(p.left, p.top)) {
        p.left += kMultipleStep;
        p.top += kMultipleStep;
    }
    window.move(p.left, p.top);
}

void SavePlacement(WindowAdapter& window) {
    // A normal window stores its live placement. A minimized or maximized one stores its last
    // normal placement with ", Min" or ", Max" added, so restore first places and then sets the
    // state. An empty normal placement writes an empty Pos, which restore skips.
    const WindowShowState state = window.state();
    QString pos = state == WindowShowState::Normal ? PlacementText(window.placement()) : window.normSize();
    if (!pos.isEmpty() && state != WindowShowState::Normal)
        pos += state == WindowShowState::Minimized ? QStringLiteral(", Min") : QStringLiteral(", Max");
    IniWriteKey(QStringLiteral("Pos"), pos);
}

// Runs a save and reports its first error once; what was written before it stays written.
template <typename Body>
void ReportingSaveErrors(Body body) {
    // Only std::exception is caught; the first one ends the body, so the controls after it are not
    // written.
    try {
        body();
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("Ini"), ErrorFromException(e, QStringLiteral("Ini"), -1));
    }
}

}  // namespace

// Examples: " -1 " and "2" tick, "0" unticks, "TRUE" ticks, "FALSE" unticks; "yes" or "" returns
// false and leaves ticked untouched.
bool ParseTickValue(const QString& text, bool& ticked) {
    const QString t = text.trimmed();
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (ok) {
        ticked = number != 0;
        return true;
    }
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) ticked = true;
    else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) ticked = false;
    else return false;
    return true;
}

// Reads the NormSize tag, which RestorePlacement fills for windows outside the main window.
QString WindowAdapter::normSize() const { return GetTagValue(QStringLiteral("NormSize"), tag()); }

QString GetTagValue(const QString& key, const ControlAdapter& control) { return GetTagValue(key, control.tag()); }

// The whole tag string is rebuilt with this one key changed and stored back on the control.
void SetTagValue(const QString& key, const QString& value, ControlAdapter& control) {
    control.setTag(SetTagValue(key, value, control.tag()));
}

QString GetTagValue(const QString& key, const WindowAdapter& window) { return GetTagValue(key, window.tag()); }

void SetTagValue(const QString& key, const QString& value, WindowAdapter& window) {
    window.setTag(SetTagValue(key, value, window.tag()));
}

// Example: caption "&Open " gives "Open".
QString ControlName(const ControlAdapter& control) {
    if (control.kind() == PersistKind::RichTextBox) return {};
    const QString name = GetTagValue(QStringLiteral("Name"), control);
    if (!name.isEmpty()) return name;
    return QString(control.caption()).remove(QLatin1Char('&')).trimmed();
}

const PersistContext& CurrentPersistContext() { return Context(); }

void SetPersistContext(const QString& file, const QString& section, PersistDirection direction) {
    SetCurrentIniFile(file);
    // Also clears the key left by the previous PersistControl.
    Context() = PersistContext{section, direction, QString()};
}

void PersistControl(ControlAdapter& control) {
    // A control persists its value when its tag has a Name or its Auto list holds Ini. The key is
    // the Name, or else ControlName. The font is handled on its own, so Auto "Font" alone keeps
    // only the font.
    const QString autoList = GetTagValue(QStringLiteral("Auto"), control);
    QString key = GetTagValue(QStringLiteral("Name"), control);
    if (!key.isEmpty() || InList(QStringLiteral("Ini"), autoList)) {
        if (key.isEmpty()) key = ControlName(control);
        // Leaves the key in the context for anything reading CurrentPersistContext during the
        // call.
        Context().key = key;
        const QString textFile = GetTagValue(QStringLiteral("File"), control);
        switch (control.kind()) {
        case PersistKind::MenuEntry:
            // An empty key would address the whole section and wipe it.
            if (!key.isEmpty()) PersistMenuEntry(control, key);
            break;
        case PersistKind::FolderList:
        case PersistKind::FileList:
            PersistFileList(control, key);
            break;
        case PersistKind::FileDialog:
            PersistFileDialog(control, key);
            break;
        case PersistKind::List:
            PersistList(control, key);
            break;
        case PersistKind::TextBox:
            // A File tag sends a text box's text to its own file instead of the INI key.
            if (!textFile.isEmpty()) {
                PersistTextFile(control, textFile);
                break;
            }
            PersistValue(control, key);
            break;
        // Check boxes, option buttons, rich-text boxes and the rest store their value under the
        // key; a rich-text box has an empty ControlName, so it is kept only when it has a Name
        // tag.
        default:
            PersistValue(control, key);
            break;
        }
    }
    if (InList(QStringLiteral("Font"), autoList)) PersistFont(control);
}

void RestoreWindow(WindowAdapter& window, const QString& section, const QString& file) {
    // Placement comes before the controls, and the current INI file is cleared only after every
    // control.
    SetPersistContext(file, section, PersistDirection::Restore);
    try {
        RestorePlacement(window);
        if (!GetTagValue(QStringLiteral("Multiple"), window).isEmpty()) SeparateFromOthers(window);
    } catch (const std::exception&) {
        // A window that refuses a placement keeps its own.
    }
    for (ControlAdapter* control : window.controls()) {
        try {
            // Each control has its own try, so one rejected value does not stop the controls after
            // it.
            PersistControl(*control);
        } catch (const std::exception&) {
            // A control that rejects a stored value keeps its design value.
        }
    }
    ClearCurrentIniFile();
}

void SaveWindow(WindowAdapter& window, const QString& section, const QString& file) {
    // One rewrite of the file for the whole window instead of one per control.
    const IniWriteBatch batch;
    // Set inside the batch so the placement and every control are written in the one rewrite.
    SetPersistContext(file, section, PersistDirection::Save);
    ReportingSaveErrors([&window] {
        SavePlacement(window);
        for (ControlAdapter* control : window.controls()) PersistControl(*control);
    });
    ClearCurrentIniFile();
}

QString WindowIniFile(WindowAdapter& window) {
    // With no IniFile tag the default is DataPath of "<window name>.ini", and that path goes into
    // the tag; a tag without ".ini" gets it added, in either case. Whichever branch ran, the
    // result is DataPath of the tag value.
    QString file = GetTagValue(QStringLiteral("IniFile"), window);
    if (file.isEmpty()) {
        file = DataPath(window.name() + QStringLiteral(".ini"));
        SetTagValue(QStringLiteral("IniFile"), file, window);
    } else if (!file.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive)) {
        file += QStringLiteral(".ini");
        SetTagValue(QStringLiteral("IniFile"), file, window);
    }
    return DataPath(file);
}

void SaveControl(ControlAdapter& control) {
    // Like SaveWindow for a single control, but always in section "Form Controls" of the window's
    // own INI file.
    SetPersistContext(WindowIniFile(control.window()), QStringLiteral("Form Controls"), PersistDirection::Save);
    ReportingSaveErrors([&control] { PersistControl(control); });
    ClearCurrentIniFile();
}

void RestoreControl(ControlAdapter& control) {
    // Errors are ignored here, where SaveControl reports them.
    SetPersistContext(WindowIniFile(control.window()), QStringLiteral("Form Controls"), PersistDirection::Restore);
    try {
        PersistControl(control);
    } catch (const std::exception&) {
        // Rejected values are ignored, as in a whole-window restore.
    }
    ClearCurrentIniFile();
}

bool ApplyFontDescription(ControlAdapter& control, const QString& description) {
    // RealH, or the current height when RealH is missing or not positive, is the layout height put
    // back if the font changes the height. Example: RealH 300, height 285 before and 315 after the
    // font, so the height is set to 300.
    const int heightBefore = control.height();
    int realHeight = static_cast<int>(LeadingNumber(GetTagValue(QStringLiteral("RealH"), control)));
    if (realHeight <= 0) realHeight = heightBefore;
    FontAttributes font = control.font();
    // A description that does not parse, or a refused name, returns false before anything is
    // applied.
    if (!ParseFontDescription(description, font) || !control.setFont(font)) return false;
    // Controls that snap to whole lines change height with the font; the layout's height stays.
    if (control.height() != heightBefore) control.setHeight(realHeight);
    return true;
}

void SetSendToWindowHandler(SendToWindowHandler handler) {
    // An empty handler puts SendThroughRegistry back rather than leaving none.
    SendHandler() = handler ? std::move(handler) : SendToWindowHandler(SendThroughRegistry);
}
