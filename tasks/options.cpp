#include "tasks/options.h"
#include "foundation/app_context.h"
#include "db/current_connection.h"
#include "foundation/control_persistence.h"
#include "foundation/ini_store.h"
#include "foundation/tags.h"
#include <QStandardPaths>

OptionValues& CurrentOptions() {
    return ContextPart(App().options);
}

QString DictionaryPrefixFor(const std::array<bool, 4>& sysView) {
    QString prefix = QStringLiteral("DBA");
    for (int i = 0; i < kSysObjOption; ++i)
        if (sysView[size_t(i)]) prefix = kSysViewCaptions[size_t(i)].section(QLatin1Char('_'), 0, 0);
    if (sysView[kSysObjOption]) prefix = QStringLiteral("sys.") + prefix;
    return prefix;
}

OptionValues ApplyOptions(OptionValues values) {
    values.dictionaryPrefix = DictionaryPrefixFor(values.sysView);
    if (values.bookmark.isEmpty()) values.bookmark = kDefaultBookmark;
    // The switch holds for the whole run, whatever the window shows.
    values.versionControlSwitchedOff = CurrentOptions().versionControlSwitchedOff;
    CurrentOptions() = values;
    DictionaryOptions& dictionary = CurrentDictionaryOptions();
    dictionary.prefix = values.dictionaryPrefix;
    dictionary.useSysObj = values.sysView[kSysObjOption];
    dictionary.dropEnabled = values.dropEnabled;
    return values;
}

OptionValues StoredOptionValues(const QString& optionsFile) {
    const QString section = QStringLiteral("Options");
    const auto stored = [&](const QString& key) { return IniRead(section, key, optionsFile); };
    // A check box keeps its design value unless the stored text reads as a tick.
    const auto tick = [&](const QString& key, bool& value) {
        bool ticked = false;
        if (ParseTickValue(stored(key), ticked)) value = ticked;
    };
    OptionValues v;
    tick(QStringLiteral("Enable Drop"), v.dropEnabled);
    tick(QStringLiteral("File Load on New"), v.fileLoadOnNew);
    // Option buttons of one frame, restored in order: a tick moves the choice there; the chosen
    // one cannot be unticked.
    int chosen = 0;
    for (int i = 0; i < int(kSysViewCaptions.size()); ++i) {
        bool ticked = false;
        if (ParseTickValue(stored(kSysViewCaptions[size_t(i)]), ticked) && ticked) chosen = i;
    }
    for (int i = 0; i < int(kSysViewCaptions.size()); ++i) v.sysView[size_t(i)] = i == chosen;
    tick(QStringLiteral("Disable"), v.autoAllObjectsDisabled);
    // Text boxes take what is stored, nothing included.
    v.indexesTablespace = stored(QStringLiteral("Index Tablespace"));
    v.bookmark = stored(QStringLiteral("BookMark"));
    v.tabStopSpaces = stored(QStringLiteral("TabStopSpaces"));
    v.externalEditor = stored(QStringLiteral("External Editor"));
    v.explorer = stored(QStringLiteral("Explorer"));
    v.winDiff = stored(QStringLiteral("WinDiff"));
    // "Dark Background" is not stored: it is on unless "Use Windows Colors" was.
    bool windowsColours = false;
    v.darkBackground = !(ParseTickValue(stored(QStringLiteral("Use Windows Colors")), windowsColours) && windowsColours);
    if (v.explorer.isEmpty()) v.explorer = kDefaultExplorer;
    if (v.winDiff.isEmpty()) v.winDiff = DefaultWinDiff();
    return v;
}

QString DefaultWinDiff() {
    for (const QString& tool : kCompareTools)
        if (const QString path = QStandardPaths::findExecutable(tool); !path.isEmpty()) return path;
    return kCompareTools.front();
}

QString ProgramVersion() {
    // major.minor.revision, whatever else the build adds.
    const QStringList parts = QStringLiteral(KELVORA_VERSION).split(QLatin1Char('.'));
    QStringList three;
    for (int i = 0; i < 3; ++i) three.append(i < parts.size() ? parts[i] : QStringLiteral("0"));
    return three.join(QLatin1Char('.'));
}

QString InfoVersionText() { return QStringLiteral("Kelvora  v") + ProgramVersion(); }

QString VersionControlPassword() {
    const QString stored = UserSettingsRead(kVersionControlPasswordSection, kVersionControlPasswordKey);
    return stored.isEmpty() ? kDefaultVersionControlPassword : stored;
}

bool IsVersionControlPassword(const QString& answer) { return answer == VersionControlPassword(); }

void SwitchOffVersionControl() {
    CurrentOptions().versionControlSwitchedOff = true;
    CurrentConnection().versionControlEnabled = false;
    CurrentConnection().versionControlSwitchedOff = true;
}

OptionsAction OptionsActionFor(int index) {
    switch (index) {
    case 1: return OptionsAction::ShowOptions;
    case 2: return OptionsAction::ShowConnect;
    case 3: return OptionsAction::ShowSqlOptions;
    case 5: return OptionsAction::ChooseFont;
    default: return OptionsAction::ToggleEntry;
    }
}

QString OptionEntryCommand(const QString& tag, const QString& caption) {
    const QString command = GetTagValue(QStringLiteral("Cmd"), tag);
    if (!command.isEmpty()) return command;
    return QString(caption).remove(QLatin1Char('&'));
}

bool PersistsFont(const QString& tag) {
    return InList(QStringLiteral("Font"), GetTagValue(QStringLiteral("Auto"), tag));
}

QStringList DarkSchemeControls(const QString& windowName) {
    if (windowName.compare(QStringLiteral("AllObjects"), Qt::CaseInsensitive) == 0) return {QStringLiteral("List")};
    return {QStringLiteral("Texto"), QStringLiteral("List")};
}

namespace {
bool& applyingColours() {
    static bool flag = false;
    return flag;
}
}  // namespace

bool ApplyingColours() { return applyingColours(); }

ColourApplication::ColourApplication() : previous_(applyingColours()) { applyingColours() = true; }

ColourApplication::~ColourApplication() { applyingColours() = previous_; }
