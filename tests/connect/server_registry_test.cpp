// The server registry: the fast-connect table and its UserSettings form, the "http://" group
// titles, the start group, the user sent to the server, the lists and the colour rule.
#include "connect/connection_open.h"
#include "db/current_connection.h"
#include "connect/server_registry.h"
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "foundation/ini_store.h"
#include "tests/test_support.h"

namespace {

// Each test starts with a fixed login. TearDown resets the whole application context so a changed
// group, task settings or user cannot leak into the next test.
class ServerRegistryTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        App().userName = QStringLiteral("alice");
    }
    void TearDown() override {
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
    // Reads a key from the connection section of the UserSettings file, where the registry is
    // saved.
    static QString setting(const QString& key) { return UserSettingsRead(kConnectionSection, key); }
};

TEST_F(ServerRegistryTest, FirstStartGivesTheDefaultGroupsButtonsColoursAndInputs) {
    LoadRegistry();
    const ConnectState& s = Registry();
    // On first start every group gets the same five servers and default colours. Slot b of group g
    // is slotList[b + 5 * g], so group 2's third button is slot 12.
    const QStringList buttons = {"DESA", "PROD", "TEST", "STAGE", "AUX"};
    const QList<int> rgb = {0x008000, 0xFF8000, 0x0000FF, 0xC0C000, 0x8080FF};
    for (int g = 0; g < kFastConnGroups; ++g) {
        EXPECT_EQ(s.table.groupTitles[size_t(g)], QStringLiteral("Grupo %1").arg(g + 1));
        for (int b = 0; b < kFastConnButtons; ++b) {
            const FastConnSlot& slot = s.table.slotList[size_t(b + 5 * g)];
            EXPECT_EQ(slot.server, buttons[b]);
            EXPECT_EQ(slot.sincro, 0);
            // Colours are compared as RGB because the stored form uses a different byte order; see
            // the Color17 check below.
            EXPECT_EQ(RgbOfStoredColour(slot.colour), rgb[b]) << "button " << b;
        }
    }
    EXPECT_EQ(s.group, 0);
    EXPECT_EQ(s.fastConnTxt[0], QStringLiteral("DESA"));
    EXPECT_EQ(s.provider, QStringLiteral("MSDAORA.1"));
    EXPECT_EQ(s.serverText, QStringLiteral("DESA"));
    EXPECT_EQ(s.userText, kDefaultUserName);
    // Filling in the defaults is not an edit, so nothing is marked to be saved.
    EXPECT_FALSE(s.modified);
}

TEST_F(ServerRegistryTest, StoredColoursOfZeroOrLessFallBackToTheButtonsDefault) {
    // Color6, Color7 and Color8 are slots 6 to 8, which are buttons 1 to 3 of group 1, so the
    // defaults expected are those of buttons 1 and 2.
    UserSettingsSave(kConnectionSection, QStringLiteral("Color6"), QStringLiteral("-1"));
    UserSettingsSave(kConnectionSection, QStringLiteral("Color7"), QStringLiteral("0"));
    UserSettingsSave(kConnectionSection, QStringLiteral("Color8"), QStringLiteral("255"));
    const FastConnTable t = LoadFastConnTable();
    EXPECT_EQ(t.slotList[6].colour, DefaultSlotColour(1));
    EXPECT_EQ(t.slotList[7].colour, DefaultSlotColour(2));
    // A stored 255 (0x0000FF) reads back as RGB 0xFF0000, which shows the byte order of the stored
    // form.
    EXPECT_EQ(RgbOfStoredColour(t.slotList[8].colour), 0xFF0000);
}

TEST_F(ServerRegistryTest, TheTableSurvivesSavingAndLoading) {
    LoadRegistry();
    // Group 3, button 2 is slot 3 × 5 + 2 = 17, which is why the keys checked below end in 17.
    SetFastConnGroup(3);
    SetGroupTitle(QStringLiteral("Clientes"));
    Registry().fastConnTxt[2] = QStringLiteral("CLI_TEST");
    // The box text only reaches the slot when the change is reported for that button index.
    FastConnTxtChanged(2);
    SetSlotSincro(2, true);
    EXPECT_TRUE(SetSlotColour(2, 0x123456));
    // Setting the same colour again returns false, so an unchanged colour does not count as an
    // edit.
    EXPECT_FALSE(SetSlotColour(2, 0x123456));
    EXPECT_TRUE(Registry().modified);
    SaveRegistry();
    // Saving clears the modified flag.
    EXPECT_FALSE(Registry().modified);

    EXPECT_EQ(setting(QStringLiteral("FastConnGroup3")), QStringLiteral("Clientes"));
    EXPECT_EQ(setting(QStringLiteral("FastConn17")), QStringLiteral("CLI_TEST"));
    EXPECT_EQ(setting(QStringLiteral("Sincro17")), QStringLiteral("1"));
    // RGB 0x123456 is stored with its bytes swapped, as the decimal of 0x563412. LoadFastConnTable
    // swaps them back.
    EXPECT_EQ(setting(QStringLiteral("Color17")), QString::number(0x563412));
    const FastConnTable t = LoadFastConnTable();
    EXPECT_EQ(t.slotList[17].server, QStringLiteral("CLI_TEST"));
    EXPECT_EQ(t.slotList[17].sincro, 1);
    EXPECT_EQ(RgbOfStoredColour(t.slotList[17].colour), 0x123456);
    EXPECT_EQ(FileMode(UserSettingsFile()), 0600);
}

TEST_F(ServerRegistryTest, HttpGroupTitlesPrefixSlotTexts) {
    struct Case {
        const char* title;
        const char* box;
        const char* server;   // getFastConnServer
        const char* caption;  // button caption
    };
    const Case cases[] = {
        {"http://srv.example", "ventas.php", "http://srv.example/ventas.php", ".../ventas.php"},
        {"HTTP://Srv.example", "ventas", "HTTP://Srv.example/ventas", ".../ventas"},
        {"http://srv.example", "http://other.example/x.php", "http://other.example/x.php", "http://other.example/x.php"},
        {"Grupo 1", "DESA", "DESA", "DESA"},
        {"DES", "DESA", "DESA", "...A"},
        {"", "DESA", "DESA", "DESA"},
    };
    for (const Case& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        const QString server = FastConnServerText(title, QString::fromUtf8(c.box));
        EXPECT_EQ(server, QString::fromUtf8(c.server)) << c.title << " " << c.box;
        EXPECT_EQ(FastConnCaption(title, server), QString::fromUtf8(c.caption)) << c.title << " " << c.box;
    }
    // Shown in a box the title and its "/" are left out, in any case.
    EXPECT_EQ(FastConnBoxText(QStringLiteral("http://srv.example"), QStringLiteral("HTTP://SRV.example/ventas")),
              QStringLiteral("ventas"));
    EXPECT_EQ(FastConnBoxText(QStringLiteral("http://srv.example"), QStringLiteral("http://other.example/x")),
              QStringLiteral("http://other.example/x"));
}

TEST_F(ServerRegistryTest, AnHttpGroupShowsShortTextsButKeepsFullServers) {
    // Group 1's title and the full server of its first button, slot 1 × 5 + 0 = 5, are stored
    // before loading.
    UserSettingsSave(kConnectionSection, QStringLiteral("FastConnGroup1"), QStringLiteral("http://srv.example"));
    UserSettingsSave(kConnectionSection, QStringLiteral("FastConn5"), QStringLiteral("http://srv.example/ventas.php"));
    LoadRegistry();
    SetFastConnGroup(1);
    ConnectState& s = Registry();
    // The box shows the slot's server with the http title and "/" taken off, while
    // getFastConnServer gives back the full text.
    EXPECT_EQ(s.fastConnTxt[0], QStringLiteral("ventas.php"));
    EXPECT_EQ(getFastConnServer(0), QStringLiteral("http://srv.example/ventas.php"));
    EXPECT_EQ(s.serverText, QStringLiteral("DESA")) << "showing a group does not touch the server box";
    EXPECT_FALSE(s.modified);

    // The user types a short text: the slot and the server box get the full one.
    s.fastConnTxt[1] = QStringLiteral("compras.php");
    FastConnTxtChanged(1);
    // Slot 6 is group 1, button 1. The short text typed there is stored with the group's title in
    // front.
    EXPECT_EQ(s.table.slotList[6].server, QStringLiteral("http://srv.example/compras.php"));
    EXPECT_EQ(s.serverText, QStringLiteral("http://srv.example/compras.php"));
    EXPECT_TRUE(s.modified);
}

TEST_F(ServerRegistryTest, StartGroupIsClampedAndGroupChangesAreRemembered) {
    struct Case {
        const char* stored;
        int group;
    };
    // A stored start group is clamped into 0..7, and text that is not a number gives 0. Registry
    // is reset before each load so no earlier case carries over.
    for (const Case c : {Case{"12", 7}, Case{"-3", 0}, Case{"5", 5}, Case{"x", 0}}) {
        UserSettingsSave(kConnectionSection, QStringLiteral("Start Group"), QString::fromLatin1(c.stored));
        Registry() = ConnectState{};
        LoadRegistry();
        EXPECT_EQ(Registry().group, c.group) << c.stored;
    }

    // An open task's settings, recording what is written.
    struct OpenTask : TaskSettings {
        QStringList writes;
        bool taskOpen() const override { return true; }
        QString read(const QString&, const QString&) const override { return {}; }
        void write(const QString& section, const QString& key, const QString& value) override {
            writes << section + QLatin1Char(' ') + key + QLatin1Char('=') + value;
        }
    } task;
    App().taskSettings = &task;
    // A group change is remembered in two places: the UserSettings "Start Group" key, and the open
    // task's State section. Showing the group also refills the button texts.
    SetFastConnGroup(2);
    EXPECT_EQ(setting(QStringLiteral("Start Group")), QStringLiteral("2"));
    EXPECT_EQ(task.writes, QStringList{QStringLiteral("State FastConnGroup=2")});
    EXPECT_EQ(Registry().fastConnTxt[4], QStringLiteral("AUX"));
}

TEST_F(ServerRegistryTest, UserSentToTheServer) {
    // A user ending in "_" loses that "_" and gets "SOC$_" in front, so "X_" is sent as "SOC$_X"
    // and "_" alone as "SOC$_". An inner "_" or an empty user is sent unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"X_", "SOC$_X"}, {"ventas_", "SOC$_ventas"}, {"scott", "scott"}, {"A_B", "A_B"}, {"_", "SOC$_"}, {"", ""}};
    for (const auto& [user, sent] : cases) {
        Registry().userText = QString::fromLatin1(user);
        EXPECT_EQ(getDBUser(), QString::fromLatin1(sent)) << user;
    }
}

TEST_F(ServerRegistryTest, ListsKeepTheMostRecentFirstAndAtMostAHundred) {
    QStringList list = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // Pushing an existing entry moves it to the front without duplicating it.
    PushMostRecent(list, QStringLiteral("B"));
    EXPECT_EQ(list, QStringList({"B", "A", "C"}));
    // An empty text is ignored, so the size stays 3.
    PushMostRecent(list, QString());
    EXPECT_EQ(list.size(), 3);

    QStringList full;
    for (int i = 0; i < kServerListMax; ++i) full << QStringLiteral("S%1").arg(i);
    // A full list of kServerListMax entries drops its oldest entry to make room, so "S99" goes and
    // "S98" becomes the last.
    PushMostRecent(full, QStringLiteral("NEW"));
    EXPECT_EQ(full.size(), kServerListMax);
    EXPECT_EQ(full.first(), QStringLiteral("NEW"));
    EXPECT_EQ(full.last(), QStringLiteral("S98"));
}

TEST_F(ServerRegistryTest, ConnectionColourPrefersTheCurrentGroupThenAnySlotThenRed) {
    LoadRegistry();
    FastConnTable& t = Registry().table;
    // Slots 1, 12 and 33 lie in groups 0, 2 and 6 (index / 5). The first two servers differ only
    // in case.
    t.slotList[1].server = QStringLiteral("SHARED");     // group 0
    t.slotList[1].colour = StoredColourOfRgb(0x111111);
    t.slotList[12].server = QStringLiteral("shared");    // group 2
    t.slotList[12].colour = StoredColourOfRgb(0x222222);
    t.slotList[33].server = QStringLiteral("ONLY6");     // group 6
    t.slotList[33].colour = StoredColourOfRgb(0x333333);

    SetFastConnGroup(2);
    // Server texts are matched without regard to case. A match in the current group wins, here
    // slot 12.
    EXPECT_EQ(ConnectionColour(QStringLiteral("Shared")), 0x222222);
    SetFastConnGroup(4);
    // With no match in group 4, the first matching slot over all groups is used, so slot 1 wins
    // over slot 12.
    EXPECT_EQ(ConnectionColour(QStringLiteral("SHARED")), 0x111111) << "first of all slots";
    EXPECT_EQ(ConnectionColour(QStringLiteral("ONLY6")), 0x333333);
    // A server that is on no button gets the fixed fallback 0xFF2020.
    EXPECT_EQ(ConnectionColour(QStringLiteral("nowhere")), 0xFF2020);
}

}  // namespace
