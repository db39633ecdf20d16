// The general options: the dictionary prefix, the values a fresh installation starts with,
// storing and restoring the window, the version-control switch, the shared Options menu
// command, the font command and the dark colour scheme.
#include "db/current_connection.h"
#include "db/recordset.h"
#include "grid/result_grid_widget.h"
#include "foundation/app_context.h"
#include "foundation/dialogs_qt.h"
#include "foundation/ini_store.h"
#include "foundation/tags.h"
#include "tasks/options.h"
#include "tasks/options_form.h"
#include "foundation/window_commands.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

#include "foundation/control_persistence_qt.h"
#include "tasks/mdi_menus_qt.h"
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Fixture for the option tests. TearDown replaces App() with a default AppContext before the base
// class tears down, so any connector or navigator pointer a test set to a stack-local fake does
// not carry into the next test.
class OptionsTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
    }
    void TearDown() override {
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
    // Reads one key from the Options section of the file App().optionsFile names. A key that was
    // never written comes back empty, which the storage test relies on.
    QString stored(const QString& key) const { return IniRead(QStringLiteral("Options"), key, App().optionsFile); }
};

// DictionaryPrefixFor takes one flag per view choice: the first gives DBA, the second ALL, the
// third USER and the fourth sys.DBA. With no flag set it falls back to DBA, and only single flags
// are checked here.
TEST(OptionsRules, DictionaryPrefixFollowsTheChosenViews) {
    struct Case {
        std::array<bool, 4> on;
        const char* prefix;
    } cases[] = {
        {{true, false, false, false}, "DBA"},
        {{false, true, false, false}, "ALL"},
        {{false, false, true, false}, "USER"},
        {{false, false, false, true}, "sys.DBA"},
        {{false, false, false, false}, "DBA"},
    };
    for (const auto& c : cases) EXPECT_EQ(DictionaryPrefixFor(c.on), QString::fromLatin1(c.prefix)) << c.prefix;
}

// Fixed menu indexes: 1, 2 and 3 open the options, connect and SQL-options windows, and 5 chooses
// a font. 6, 7, 9 and 12 are tick entries, and index 4 is not mapped here.
TEST(OptionsRules, MenuEntriesAndTheirCommands) {
    EXPECT_EQ(OptionsActionFor(1), OptionsAction::ShowOptions);
    EXPECT_EQ(OptionsActionFor(2), OptionsAction::ShowConnect);
    EXPECT_EQ(OptionsActionFor(3), OptionsAction::ShowSqlOptions);
    EXPECT_EQ(OptionsActionFor(5), OptionsAction::ChooseFont);
    for (int toggled : {6, 7, 9, 12}) EXPECT_EQ(OptionsActionFor(toggled), OptionsAction::ToggleEntry) << toggled;

    // OptionEntryCommand takes the verb from a Cmd= value in the tag when there is one. Otherwise
    // it uses the caption with every ampersand removed, so "Show &Line&&Col" becomes "Show
    // LineCol". An Auto= tag without Cmd= leaves the caption as the verb.
    struct Case {
        const char* tag;
        const char* caption;
        const char* command;
    } cases[] = {
        {"", "Show &Line&&Col", "Show LineCol"},
        {"", "Show Elapsed &Time", "Show Elapsed Time"},
        {"Auto=Ini", "Log Session", "Log Session"},
        {"Cmd=Show LineCol,Auto=ini", "Line and column", "Show LineCol"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OptionEntryCommand(QString::fromLatin1(c.tag), QString::fromLatin1(c.caption)),
                  QString::fromLatin1(c.command))
            << c.caption;
}

// Built with no options file on disk, the window stays hidden. It shows the defaults and, on
// construction alone, already puts them into the shared state that DictionaryPrefix() and
// CurrentOptions() read.
TEST_F(OptionsTest, FreshInstallationStartsDarkWithDefaults) {
    Options options;
    EXPECT_FALSE(options.isVisible());
    EXPECT_TRUE(options.DarkBackGroundOpt->isChecked());
    EXPECT_FALSE(options.WindowsColorsOpt->isChecked());
    // The first view choice checked is what gives the DBA prefix asserted below.
    EXPECT_TRUE(options.SysViewPrefix_opt[0]->isChecked());
    EXPECT_EQ(options.BookMark->text(), QStringLiteral("****"));
    EXPECT_EQ(options.Explorer->text(), QStringLiteral("xdg-open [Path]"));
    EXPECT_FALSE(options.WinDiffTxt->text().isEmpty());
    // The label is a fixed name, two spaces, "v" and the compiled-in version string.
    EXPECT_EQ(options.InfoVersionLb->text(), QStringLiteral("Kelvora  v") + QStringLiteral(KELVORA_VERSION));
    EXPECT_EQ(DictionaryPrefix(), QStringLiteral("DBA"));
    EXPECT_TRUE(CurrentOptions().darkBackground);
    EXPECT_EQ(CurrentOptions().bookmark, QStringLiteral("****"));
    // The global accessor hands back this live instance.
    EXPECT_EQ(OptionsWindow(), &options);
    EXPECT_FALSE(QFileInfo::exists(App().optionsFile));  // loading writes nothing
}

// OK applies what the window shows at once, and Unload writes the window's state to the options
// file. A second instance then reads that file back on construction.
TEST_F(OptionsTest, CloseAppliesAndUnloadStoresForTheNextRun) {
    {
        Options options;
        options.SysViewPrefix_opt[3]->setChecked(true);
        options.BookMark->clear();
        // Applying puts the fourth view choice in force as sys.DBA, and refills the emptied
        // bookmark field with the "****" default.
        options.CMdOk->click();
        EXPECT_EQ(DictionaryPrefix(), QStringLiteral("sys.DBA"));
        EXPECT_EQ(options.BookMark->text(), QStringLiteral("****"));

        // These edits are not confirmed with OK; Unload still writes them as the window shows
        // them.
        options.SysViewPrefix_opt[1]->setChecked(true);
        options.WindowsColorsOpt->setChecked(true);
        options.DropEnabled->setChecked(true);
        options.BookMark->setText(QStringLiteral("##"));
        options.Explorer->setText(QStringLiteral("nautilus [Path]"));
        options.Unload();
    }
    // Booleans are stored as "-1" for on and "0" for off. Checking choice 1 unchecks choice 0, so
    // DBA_xxxx is written as "0".
    EXPECT_EQ(stored(QStringLiteral("ALL_xxxx")), QStringLiteral("-1"));
    EXPECT_EQ(stored(QStringLiteral("DBA_xxxx")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("Use Windows Colors")), QStringLiteral("-1"));
    EXPECT_EQ(stored(QStringLiteral("Enable Drop")), QStringLiteral("-1"));
    EXPECT_EQ(stored(QStringLiteral("BookMark")), QStringLiteral("##"));
    EXPECT_EQ(stored(QStringLiteral("Explorer")), QStringLiteral("nautilus [Path]"));
    // No Dark Background key is written. The restored window below shows dark off because Use
    // Windows Colors is on.
    EXPECT_TRUE(stored(QStringLiteral("Dark Background")).isEmpty());
    EXPECT_TRUE(stored(QStringLiteral("NewVerURLTxt")).isEmpty());

    // Construction reads the file and applies it, so the prefix and the shared options change
    // before any click.
    Options again;
    EXPECT_TRUE(again.SysViewPrefix_opt[1]->isChecked());
    EXPECT_FALSE(again.SysViewPrefix_opt[0]->isChecked());
    EXPECT_TRUE(again.WindowsColorsOpt->isChecked());
    EXPECT_FALSE(again.DarkBackGroundOpt->isChecked());
    EXPECT_TRUE(again.DropEnabled->isChecked());
    EXPECT_EQ(DictionaryPrefix(), QStringLiteral("ALL"));
    EXPECT_FALSE(CurrentOptions().darkBackground);
    EXPECT_TRUE(CurrentOptions().dropEnabled);
    EXPECT_EQ(CurrentOptions().bookmark, QStringLiteral("##"));
    EXPECT_EQ(CurrentOptions().explorer, QStringLiteral("nautilus [Path]"));
}

// The run starts on the stored values without building the window; they must be what the
// window shows once it is built from the same file.
TEST_F(OptionsTest, StoredValuesAreWhatTheRestoredWindowShows) {
    using Keys = std::vector<std::pair<const char*, const char*>>;
    // The rounds cover an empty file, every key set, all four view keys off, two view keys on at
    // once, and values that are not valid booleans. Each round demands only that both paths agree,
    // not any particular value.
    const Keys cases[] = {
        {},
        {{"DBA_xxxx", "0"}, {"ALL_xxxx", "-1"}, {"Use Windows Colors", "-1"}, {"Enable Drop", "-1"},
         {"File Load on New", "1"}, {"Disable", "True"}, {"BookMark", "##"}, {"Explorer", "nautilus [Path]"},
         {"Index Tablespace", "IDX2"}, {"TabStopSpaces", "4"}, {"External Editor", "gedit"}, {"WinDiff", "/usr/bin/meld"}},
        {{"DBA_xxxx", "0"}, {"ALL_xxxx", "0"}, {"USER_xxxx", "0"}, {"SYS.obj$", "0"}},
        {{"ALL_xxxx", "-1"}, {"USER_xxxx", "-1"}, {"Use Windows Colors", "0"}},
        {{"SYS.obj$", "-1"}, {"Enable Drop", "maybe"}, {"Use Windows Colors", "junk"}, {"Disable", "false"}},
    };
    // Labels failures, since the cases carry no name.
    int round = 0;
    for (const Keys& keys : cases) {
        ++round;
        // The file is removed and the ini cache forgotten before writing, so each round sees only
        // its own keys.
        QFile::remove(App().optionsFile);
        IniForgetCache();
        for (const auto& [key, value] : keys)
            IniWrite(QStringLiteral("Options"), QString::fromLatin1(key), QString::fromUtf8(value), App().optionsFile);
        // Both sides go through ApplyOptions, so the comparison covers values after any defaults
        // or derivations applied there, field by field.
        const OptionValues stored = ApplyOptions(StoredOptionValues(App().optionsFile));
        Options window;
        const OptionValues shown = ApplyOptions(window.Values());
        EXPECT_EQ(stored.dropEnabled, shown.dropEnabled) << round;
        EXPECT_EQ(stored.fileLoadOnNew, shown.fileLoadOnNew) << round;
        EXPECT_EQ(stored.sysView, shown.sysView) << round;
        EXPECT_EQ(stored.autoAllObjectsDisabled, shown.autoAllObjectsDisabled) << round;
        EXPECT_EQ(stored.indexesTablespace, shown.indexesTablespace) << round;
        EXPECT_EQ(stored.bookmark, shown.bookmark) << round;
        EXPECT_EQ(stored.tabStopSpaces, shown.tabStopSpaces) << round;
        EXPECT_EQ(stored.externalEditor, shown.externalEditor) << round;
        EXPECT_EQ(stored.explorer, shown.explorer) << round;
        EXPECT_EQ(stored.winDiff, shown.winDiff) << round;
        EXPECT_EQ(stored.darkBackground, shown.darkBackground) << round;
        EXPECT_EQ(stored.dictionaryPrefix, shown.dictionaryPrefix) << round;
    }
}

// Double-clicking the version label asks for a password and switches version control off only when
// the answer equals the configured password. A wrong answer shows a critical message and changes
// nothing.
TEST_F(OptionsTest, VersionControlSwitchAsksForTheConfiguredPassword) {
    Options options;
    // Sends a left-button double-click at (2,2) straight to the label, synchronously, so its
    // effects are visible on return.
    auto doubleClick = [&] {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(options.InfoVersionLb, &event);
    };
    // The switch has something to turn off only while the connection has version control on.
    CurrentConnection().versionControlEnabled = true;

    doubleClick();  // cancelled: nothing
    EXPECT_EQ(dialogs.last(QStringLiteral("askText")).title, QStringLiteral("disable version control"));
    EXPECT_EQ(dialogs.last(QStringLiteral("askText")).text, QStringLiteral("pwd"));
    EXPECT_TRUE(dialogs.last().text.isEmpty());

    // Queued answers are consumed by the next prompt. A wrong one yields "invalid pwd" with a
    // critical icon.
    dialogs.texts = {QStringLiteral("letmein")};
    doubleClick();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("invalid pwd"));
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Critical);
    EXPECT_TRUE(CurrentConnection().versionControlEnabled);

    // The password is a setting; the built-in default no longer opens the switch once set.
    UserSettingsSave(kVersionControlPasswordSection, kVersionControlPasswordKey, QStringLiteral("qwerty"));
    // Once a password is saved as a setting, the built-in default is refused.
    dialogs.texts = {kDefaultVersionControlPassword};
    doubleClick();
    EXPECT_TRUE(CurrentConnection().versionControlEnabled);

    // The right password turns version control off on the connection and marks the run's options
    // as switched off.
    dialogs.texts = {QStringLiteral("qwerty")};
    doubleClick();
    EXPECT_FALSE(CurrentConnection().versionControlEnabled);
    EXPECT_TRUE(CurrentOptions().versionControlSwitchedOff);
    options.CMdOk->click();  // applying the window again keeps it off for the run
    EXPECT_TRUE(CurrentOptions().versionControlSwitchedOff);
    EXPECT_TRUE(CurrentConnection().versionControlSwitchedOff) << "what later connections read";
}

// With no setting saved, the default password is the one in force. The comparison is
// case-sensitive, and an empty answer never matches.
TEST_F(OptionsTest, DefaultPasswordWhenNoneIsSet) {
    EXPECT_EQ(VersionControlPassword(), kDefaultVersionControlPassword);
    EXPECT_TRUE(IsVersionControlPassword(kDefaultVersionControlPassword));
    EXPECT_FALSE(IsVersionControlPassword(kDefaultVersionControlPassword.toUpper()));
    EXPECT_FALSE(IsVersionControlPassword(QString()));
}

// A window with an Options menu, taking commands.
class MenuWindow : public QWidget, public CommandWindow {
public:
    // Two checkable entries, 6 and 9, are found later by their "Opt(n)" object names. The window
    // is registered as a command window for its whole life and unregistered in the destructor.
    MenuWindow() {
        menu = new QMenu(this);
        for (int index : {6, 9}) {
            QAction* entry = menu->addAction(index == 6 ? QStringLiteral("Show &Line&&Col") : QStringLiteral("Log Session"));
            entry->setObjectName(QStringLiteral("Opt(%1)").arg(index));
            entry->setCheckable(true);
        }
        RegisterCommandWindow(*this);
    }
    ~MenuWindow() override { UnregisterCommandWindow(*this); }
    // Records each verb in arrival order for the assertions.
    void handleVerb(const QString& verb) override { verbs.append(verb); }
    // The interface method is const but must return a non-const object, hence the cast.
    QObject* commandObject() const override { return const_cast<MenuWindow*>(this); }
    // Returns nullptr when no entry has that index.
    QAction* entry(int index) const { return findChild<QAction*>(QStringLiteral("Opt(%1)").arg(index)); }

    QMenu* menu = nullptr;
    QStringList verbs;
};

// OptionsCommand flips only the given window's entry and sends the entry's verb to that window
// alone. Verbs go out when ticking and unticking alike, which is why "Log Session" appears twice
// in the list below.
TEST_F(OptionsTest, OptionsCommandTogglesTheEntryOfThatWindowOnly) {
    MenuWindow sql, other;
    OptionsCommand(9, sql);
    EXPECT_TRUE(sql.entry(9)->isChecked());
    EXPECT_EQ(sql.verbs, QStringList{QStringLiteral("Log Session")});
    EXPECT_TRUE(other.verbs.isEmpty());
    EXPECT_FALSE(other.entry(9)->isChecked());

    OptionsCommand(6, sql);
    OptionsCommand(9, sql);
    EXPECT_TRUE(sql.entry(6)->isChecked());
    EXPECT_FALSE(sql.entry(9)->isChecked());
    EXPECT_EQ(sql.verbs, (QStringList{QStringLiteral("Log Session"), QStringLiteral("Show LineCol"), QStringLiteral("Log Session")}));

    OptionsCommand(7, sql);  // no such entry on this window
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Pos: OptDo"))) << dialogs.last().text.toStdString();
}

// The Options menu of the main and notes windows: "Show &Line&&Col", "Show Elapsed &Time" and
// "Log Session" start ticked, the first two hidden and kept with the window.
TEST_F(OptionsTest, SharedOptionsMenuStartsWithItsEntriesTicked) {
    // Registers on construction and unregisters on destruction, the same pairing as MenuWindow.
    struct BarWindow : QWidget, CommandWindow {
        BarWindow() { RegisterCommandWindow(*this); }
        ~BarWindow() override { UnregisterCommandWindow(*this); }
        void handleVerb(const QString& verb) override { verbs.append(verb); }
        QObject* commandObject() const override { return const_cast<BarWindow*>(this); }
        QStringList verbs;
    } window;
    auto* bar = new QMenuBar(&window);
    QMenu* menu = AddOptionsMenu(bar, window);
    // The expected tags differ only in letter case, and the comparison is exact, so the case
    // matters.
    const struct {
        int index;
        bool visible;
        const char* tag;
    } entries[] = {{6, false, "Auto=ini"}, {7, false, "Auto=Ini"}, {9, true, ""}};
    for (const auto& e : entries) {
        QAction* entry = menu->findChild<QAction*>(QStringLiteral("Opt(%1)").arg(e.index));
        ASSERT_NE(entry, nullptr) << e.index;
        EXPECT_TRUE(entry->isCheckable()) << e.index;
        EXPECT_TRUE(entry->isChecked()) << e.index;
        EXPECT_EQ(entry->isVisible(), e.visible) << e.index;
        EXPECT_EQ(entry->property("tag").toString(), QString::fromLatin1(e.tag)) << e.index;
    }
    QAction* log = menu->findChild<QAction*>(QStringLiteral("Opt(9)"));
    // Triggering a checkable action flips its tick first; the test then expects the unticked entry
    // and exactly one verb.
    log->trigger();
    EXPECT_FALSE(log->isChecked());
    EXPECT_EQ(window.verbs, QStringList{QStringLiteral("Log Session")});
}

// Commands 1, 2 and 3 reach the Options window, the connector and the navigator, and none of them
// sends a verb to the window.
TEST_F(OptionsTest, OptionsCommandShowsTheOtherWindows) {
    MenuWindow window;
    QStringList shown;
    FakeConnector connector;
    connector.onShowConnectWindow = [&] { shown.append(QStringLiteral("Connect")); };
    App().connector = &connector;
    FakeNavigator navigator;
    navigator.onShowSqlOptions = [&] { shown.append(QStringLiteral("SQLOptions")); };
    App().navigator = &navigator;
    Options options;
    // A zero-delay timer only fires once an event loop runs. It therefore fires inside the modal
    // loop OptionsCommand(1) starts: it records whether the window is visible and modal, then
    // clicks OK so that call can return. If the window were not modal, "?" would be recorded.
    QTimer::singleShot(0, &options, [&] {
        shown.append(options.isVisible() && options.isModal() ? QStringLiteral("Options modal") : QStringLiteral("?"));
        options.CMdOk->click();
    });
    OptionsCommand(1, window);
    OptionsCommand(2, window);
    OptionsCommand(3, window);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Options modal"), QStringLiteral("Connect"), QStringLiteral("SQLOptions")}));
    EXPECT_FALSE(options.isVisible());
    EXPECT_TRUE(window.verbs.isEmpty());
}

// The font command picks the first control whose tag carries Auto=Font, not the active control.
// After a confirmed choice it marks the control with FontMod=1 and keeps its other tag values.
TEST_F(OptionsTest, FontCommandSetsTheFontOfAControlThatKeepsIt) {
    QWidget window;
    auto* plain = new QLineEdit(&window);
    auto* kept = new QLineEdit(&window);
    kept->setProperty("tag", QStringLiteral("Name=Query,Auto=Font"));
    kept->setGeometry(0, 0, 200, 24);

    // The active control does not keep its font: the first one that does is used. Cancelled:
    // nothing changes.
    const QFont before = kept->font();
    EXPECT_FALSE(FontCommandFor(&window, plain));
    EXPECT_EQ(dialogs.last(QStringLiteral("font")).text, QtFontDescription(before));
    EXPECT_EQ(kept->font(), before);
    EXPECT_TRUE(GetTagValue(QStringLiteral("FontMod"), kept->property("tag").toString()).isEmpty());

    dialogs.texts = {QStringLiteral("Monospace, 15, Bold, Italic")};
    // The queued answer is read as family, size and style. Size, bold and italic reach the kept
    // control, and its height stays at the 24 set above.
    EXPECT_TRUE(FontCommandFor(&window, plain));
    EXPECT_EQ(kept->font().pointSize(), 15);
    EXPECT_TRUE(kept->font().bold());
    EXPECT_TRUE(kept->font().italic());
    EXPECT_EQ(kept->height(), 24);
    EXPECT_EQ(GetTagValue(QStringLiteral("FontMod"), kept->property("tag").toString()), QStringLiteral("1"));
    EXPECT_EQ(GetTagValue(QStringLiteral("Name"), kept->property("tag").toString()), QStringLiteral("Query"));
    EXPECT_EQ(plain->font(), QWidget().font());

    // A container with no control tagged for fonts returns false before any dialog opens.
    QWidget none;
    new QLineEdit(&none);
    const size_t boxes = dialogs.shown.size();
    EXPECT_FALSE(FontCommandFor(&none, nullptr));
    EXPECT_EQ(dialogs.shown.size(), boxes);  // no dialog without a control to change
}

// The notes text is a rich-text box whose font is kept under "Font Texto" once chosen: the
// chosen font is the box's own, all its text shows in it, and that is what the window stores.
TEST_F(OptionsTest, AFontChosenForRichTextIsKeptWithTheWindow) {
    // The font lands on the whole rich-text document as well as the widget, without moving the
    // caret or leaving a selection. Saving the window stores the font's description, and restoring
    // a window with the same tag brings it back.
    const QString file = dataPath(QStringLiteral("contents.ini"));
    QWidget window;
    auto* texto = new QTextEdit(&window);
    texto->setObjectName(QStringLiteral("Texto"));
    // The tag is delimited by middle dots and carries Auto=Font,Ini and FontId=Texto.
    texto->setProperty("tag", QStringLiteral("\u00b7Auto=Font,Ini\u00b7\u00b7FontId=Texto\u00b7"));
    texto->setGeometry(0, 0, 300, 120);
    texto->setPlainText(QStringLiteral("primera nota\nsegunda"));
    // The caret is placed at 5 so the test can show it stays there after the font change.
    QTextCursor caret(texto->document());
    caret.setPosition(5);
    texto->setTextCursor(caret);

    SaveWindowQt(&window, QStringLiteral("Task"), file);
    EXPECT_TRUE(IniRead(QStringLiteral("Task"), QStringLiteral("Font Texto"), file).isEmpty()) << "never chosen";

    dialogs.texts = {QStringLiteral("Monospace, 15, Bold, Italic")};
    ASSERT_TRUE(FontCommandFor(&window, texto));
    EXPECT_EQ(texto->font().pointSize(), 15);
    EXPECT_TRUE(texto->font().bold());
    EXPECT_TRUE(texto->font().italic());
    // The format at the document's end shows that existing text, not just newly typed text, took
    // the font.
    QTextCursor last(texto->document());
    last.movePosition(QTextCursor::End);
    EXPECT_EQ(last.charFormat().font().pointSize(), 15);
    EXPECT_TRUE(last.charFormat().font().italic());
    EXPECT_EQ(texto->textCursor().position(), 5);
    EXPECT_FALSE(texto->textCursor().hasSelection());
    EXPECT_EQ(texto->height(), 120);

    // This description string is exactly what the saved key must hold.
    const QString chosen = QtFontDescription(texto->font());
    SaveWindowQt(&window, QStringLiteral("Task"), file);
    EXPECT_EQ(IniRead(QStringLiteral("Task"), QStringLiteral("Font Texto"), file), chosen);
    EXPECT_TRUE(chosen.contains(QStringLiteral("15"))) << chosen.toStdString();

    // The next opening of the window shows it again.
    QWidget again;
    auto* restored = new QTextEdit(&again);
    restored->setObjectName(QStringLiteral("Texto"));
    // The restored control gets the same tag, so the same stored key applies to it.
    restored->setProperty("tag", texto->property("tag"));
    RestoreWindowQt(&again, QStringLiteral("Task"), file);
    EXPECT_EQ(QtFontDescription(restored->font()), chosen);
}

// However the window is left (Close, Esc, the title bar), what it shows is in force.
TEST_F(OptionsTest, EveryWayOfClosingAppliesTheOptions) {
    // The three ways are the OK button, an Escape key press sent to the window, and close(), as
    // the title bar would do.
    const struct {
        const char* way;
        std::function<void(Options&)> close;
    } ways[] = {
        {"Close", [](Options& o) { o.CMdOk->click(); }},
        {"Esc", [](Options& o) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&o, &esc);
         }},
        {"title bar", [](Options& o) { o.close(); }},
    };
    for (const auto& w : ways) {
        Options options;
        options.show();
        options.SysViewPrefix_opt[3]->setChecked(true);
        options.BookMark->clear();
        w.close(options);
        EXPECT_FALSE(options.isVisible()) << w.way;
        EXPECT_EQ(DictionaryPrefix(), QStringLiteral("sys.DBA")) << w.way;
        EXPECT_EQ(CurrentOptions().bookmark, QStringLiteral("****")) << w.way;
        EXPECT_EQ(options.BookMark->text(), QStringLiteral("****")) << w.way;
        // Resetting to the first choice and applying makes the next way start from the DBA prefix.
        // A way that failed to apply would then leave DBA in place and fail the sys.DBA check.
        options.SysViewPrefix_opt[0]->setChecked(true);
        options.ApplyOptions();
    }
}

// The colour dialog starts on the colour it is given, a system colour as the desktop paints
// it; a colour it cannot translate leaves the dialog on its own default. Fully open on request.
TEST_F(OptionsTest, PickColourPresetsWhatItCanTranslateAndOpensAsAsked) {
    // The palette's button colour, masked to its low 24 bits to drop the alpha byte, is the preset
    // expected for the button-face system colour.
    const unsigned buttonFace = QApplication::palette().color(QPalette::Button).rgb() & 0xFFFFFFu;
    // An RGB value, zero included, is preset as given. The system colour numbered 15 becomes the
    // palette's button colour, while number 99, -1 and 0x1000000 (one above the largest 24-bit
    // value) leave no preset.
    const struct {
        long long initial;
        bool full;
        std::optional<unsigned> preset;
    } cases[] = {
        {0x102030, false, 0x102030u},
        {0, true, 0u},
        {kSystemColourFlag | 15, true, buttonFace},  // button face
        {kSystemColourFlag | 99, false, std::nullopt},
        {-1, false, std::nullopt},
        {0x1000000, true, std::nullopt},
    };
    for (const auto& c : cases) {
        dialogs.colours = {0xABCDEF};
        // Each round queues 0xABCDEF as the picked colour, and PickColour returns it whatever the
        // preset.
        EXPECT_EQ(PickColour(c.initial, nullptr, c.full), 0xABCDEF) << c.initial;
        const auto shown = dialogs.last(QStringLiteral("colour"));
        EXPECT_EQ(shown.colourPreset, c.preset) << c.initial;
        EXPECT_EQ(shown.fullOpen, c.full) << c.initial;
    }
    // With nothing queued the dialog counts as cancelled and PickColour returns -1.
    EXPECT_EQ(PickColour(0x102030, nullptr, false), -1) << "cancelled";
}

// A dialog that is not fully open keeps the parts that define a custom colour behind a button.
TEST_F(OptionsTest, ACompactColourDialogShowsTheCustomPartOnRequest) {
    QColorDialog dialog;
    // The non-native dialog is used so its Qt child widgets exist to be searched.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    CompactColourDialog(dialog);
    // Showing the dialog is needed, since isVisible is false for every child of a hidden window.
    dialog.show();
    auto* more = dialog.findChild<QPushButton*>(QStringLiteral("DefineCustomColours"));
    ASSERT_NE(more, nullptr);
    // The picker is Qt's private class, so it is matched by class name instead of by type.
    const auto definingParts = [&dialog] {
        int visible = 0;
        for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (QByteArray(child->metaObject()->className()).endsWith("QColorPicker") && child->isVisible()) ++visible;
        return visible;
    };
    EXPECT_EQ(definingParts(), 0);
    more->click();
    EXPECT_EQ(definingParts(), 1);
    EXPECT_FALSE(more->isEnabled());
}

// A window with the two controls the scheme colours.
struct SchemeWindow {
    // The object name decides which scheme rules apply. Texto and List are the named controls to
    // be coloured, and the unnamed plain-text edit is one the scheme must leave alone.
    explicit SchemeWindow(const QString& name) {
        window.setObjectName(name);
        texto = new QTextEdit(&window);
        texto->setObjectName(QStringLiteral("Texto"));
        texto->setPlainText(QStringLiteral("select 1 from dual"));
        list = new ResultGrid(&window);
        list->setObjectName(QStringLiteral("List"));
        other = new QPlainTextEdit(&window);
    }
    QWidget window;
    QTextEdit* texto = nullptr;
    ResultGrid* list = nullptr;
    QPlainTextEdit* other = nullptr;
};

// With the dark option on, a DataForm window gets black backgrounds and green text in both the
// Texto box and the grid view. Another window type, AllObjects, only darkens its list, and with
// the option off nothing turns black.
TEST_F(OptionsTest, DarkSchemeColoursTheWindowTextAndList) {
    const QColor green(0, 255, 0), black(0, 0, 0);
    SchemeWindow sql(QStringLiteral("DataForm"));
    std::vector<bool> duringChange;
    // Each textChanged raised while colouring records whether ApplyingColours() reports true at
    // that moment, which lets handlers tell recolouring apart from editing.
    QObject::connect(sql.texto, &QTextEdit::textChanged, [&] { duringChange.push_back(ApplyingColours()); });
    ApplyColours(&sql.window);
    EXPECT_EQ(sql.window.palette().color(QPalette::Window), black);
    EXPECT_EQ(sql.texto->palette().color(QPalette::Base), black);
    EXPECT_EQ(sql.texto->palette().color(QPalette::Text), green);
    // A cursor's char format is that of the character before it, so moving one step reads the
    // first character, which must have been recoloured green.
    QTextCursor first(sql.texto->document());
    first.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(first.charFormat().foreground().color(), green);
    EXPECT_EQ(sql.list->view()->palette().color(QPalette::Base), black);
    EXPECT_EQ(sql.list->view()->viewport()->palette().color(QPalette::Window), black);
    EXPECT_NE(sql.other->palette().color(QPalette::Base), black);
    // Colouring must emit textChanged at least once, or the check that all of them came during
    // colouring would pass on nothing.
    ASSERT_FALSE(duringChange.empty());
    EXPECT_TRUE(std::all_of(duringChange.begin(), duringChange.end(), [](bool b) { return b; }));
    EXPECT_FALSE(ApplyingColours());

    SchemeWindow all(QStringLiteral("AllObjects"));
    ApplyColours(&all.window);
    EXPECT_NE(all.texto->palette().color(QPalette::Base), black);
    EXPECT_EQ(all.list->view()->palette().color(QPalette::Base), black);

    // The shared option is switched off directly, without building the Options window.
    CurrentOptions().darkBackground = false;
    SchemeWindow plain(QStringLiteral("DataForm"));
    ApplyColours(&plain.window);
    EXPECT_NE(plain.window.palette().color(QPalette::Window), black);
    EXPECT_NE(plain.texto->palette().color(QPalette::Base), black);
}

}  // namespace
