#pragma once
// The general options as the rest of the program reads them, and the decisions behind the
// options window, the shared Options menu command and the colour scheme. The window
// (options_form.h) fills these values when it loads and whenever it is closed.
#include "dictionary/object_identity.h"
#include <QString>
#include <QStringList>
#include <array>

// Captions of the dictionary view options, in option order; the caption is also the key the
// option is stored under.
inline const std::array<QString, 4> kSysViewCaptions = {
    QStringLiteral("DBA_xxxx"), QStringLiteral("ALL_xxxx"), QStringLiteral("USER_xxxx"), QStringLiteral("SYS.obj$")};
inline constexpr int kSysObjOption = 3;

inline const QString kDefaultBookmark = QStringLiteral("****");
// "[Path]" stands for the folder to show.
inline const QString kDefaultExplorer = QStringLiteral("xdg-open [Path]");
// Compare programs looked for on PATH, in order of preference.
inline const QStringList kCompareTools = {QStringLiteral("meld"), QStringLiteral("kdiff3"), QStringLiteral("kompare")};

// The version-control switch password: a setting in UserSettings, with this default.
inline const QString kVersionControlPasswordSection = QStringLiteral("Options");
inline const QString kVersionControlPasswordKey = QStringLiteral("Version Control Switch Password");
inline const QString kDefaultVersionControlPassword = QStringLiteral("kvlock");

struct OptionValues {
    bool dropEnabled = false;
    bool fileLoadOnNew = false;
    std::array<bool, 4> sysView = {true, false, false, false};
    bool autoAllObjectsDisabled = false;
    QString indexesTablespace;
    QString bookmark = kDefaultBookmark;
    QString tabStopSpaces;
    QString externalEditor;
    QString explorer = kDefaultExplorer;
    QString winDiff;
    bool darkBackground = true;

    // Worked out by ApplyOptions.
    QString dictionaryPrefix = QStringLiteral("DBA");
    // Set by the administrator switch; the connection code then leaves version control off.
    bool versionControlSwitchedOff = false;
};

// The values in force for the run.
OptionValues& CurrentOptions();

// "DBA" unless one of the first three options is on (then its caption up to "_"), with "sys."
// in front when the SYS.obj$ option is on.
QString DictionaryPrefixFor(const std::array<bool, 4>& sysView);
// Completes the values as the options window's Close does (prefix worked out, an empty
// bookmark becomes "****") and makes them the values in force. Returns the completed values.
OptionValues ApplyOptions(OptionValues values);

// The values the options window would show once restored from section "Options" of an INI
// file, with its load defaults: what the run works with until the window is first opened.
OptionValues StoredOptionValues(const QString& optionsFile);

// Load defaults for empty boxes: Explorer, and the first compare program found on PATH (the
// first candidate's name when none is installed).
QString DefaultWinDiff();

// "Kelvora  v" + major.minor.revision (the options window's version label) and the version
// alone.
QString ProgramVersion();
QString InfoVersionText();

// The administrator switch: whether the answer is the configured password, and switching
// version control off for the rest of the run.
QString VersionControlPassword();
bool IsVersionControlPassword(const QString& answer);
void SwitchOffVersionControl();

// The shared Options menu command: what an entry index does.
enum class OptionsAction { ShowOptions, ShowConnect, ShowSqlOptions, ChooseFont, ToggleEntry };
OptionsAction OptionsActionFor(int index);
// The command a toggled entry sends to its window: its tag Cmd, else its caption without "&".
QString OptionEntryCommand(const QString& tag, const QString& caption);

// Whether a control's tag asks for its font to be kept (Font in its Auto list).
bool PersistsFont(const QString& tag);

// The "Dark Background" scheme: text and background (0xRRGGBB) and the controls it colours
// besides the window itself. The all-objects window keeps its Texto as it is.
inline constexpr unsigned kDarkText = 0x00FF00;
inline constexpr unsigned kDarkBackground = 0x000000;
QStringList DarkSchemeControls(const QString& windowName);

// True while a colour scheme is being applied: text-change handlers then know the change is
// not an edit.
bool ApplyingColours();
class ColourApplication {
public:
    ColourApplication();
    ~ColourApplication();
    ColourApplication(const ColourApplication&) = delete;
    ColourApplication& operator=(const ColourApplication&) = delete;

private:
    bool previous_;
};
