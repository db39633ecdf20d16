// Saved passwords: the scrambled UserSettings form bound to the login, older entries moved to
// it, damaged values, long passwords, and the secret store falling back to the file form.
#include "connect/saved_passwords.h"
#include "connect/saved_passwords_qt.h"
#include "db/scramble.h"
#include "foundation/app_context.h"
#include "foundation/feature_library.h"
#include "foundation/ini_store.h"
#include "tests/test_support.h"
#include <typeinfo>

namespace {

// Each test starts and ends with no password store installed, so StorePassword, ReadStoredPassword
// and DeleteStoredPassword work on the UserSettings file form. Each test also starts with a fixed
// login, because every stored value is bound to the login that wrote it.
class SavedPasswordsTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        SetPasswordStore(nullptr);
        App().userName = QStringLiteral("alice");
    }
    void TearDown() override {
        SetPasswordStore(nullptr);
        DataFolderTest::TearDown();
    }
    // Raw bytes of the UserSettings file, so a test can check that the plain password never
    // reaches the disk.
    QByteArray settingsBytes() const { return ReadBytes(UserSettingsFile()); }
};

// The section is the server and the key is "<login>/<database user>". The value is Scramble of
// "<login>/<password>", which is 69 characters for a text this short.
TEST_F(SavedPasswordsTest, StoredScrambledUnderServerLoginAndUser) {
    StorePassword(QStringLiteral("DESA"), QStringLiteral("scott"), QStringLiteral("tiger99"));
    const QString value = UserSettingsRead(QStringLiteral("DESA"), QStringLiteral("alice/scott"));
    EXPECT_EQ(value.size(), 69);
    EXPECT_EQ(Unscramble(value), QStringLiteral("alice/tiger99"));
    EXPECT_FALSE(settingsBytes().contains("tiger99"));
    EXPECT_EQ(FileMode(UserSettingsFile()), 0600);
    // The lookup succeeds with the server in lower case and the user in upper case, so the read
    // does not depend on the case of either. The empty third argument means no other users are
    // named.
    EXPECT_EQ(ReadStoredPassword(QStringLiteral("desa"), QStringLiteral("SCOTT"), {}), QStringLiteral("tiger99"));

    DeleteStoredPassword(QStringLiteral("DESA"), QStringLiteral("scott"));
    EXPECT_TRUE(ReadStoredPassword(QStringLiteral("DESA"), QStringLiteral("scott"), {}).isEmpty());
}

TEST_F(SavedPasswordsTest, APasswordOfAnotherLoginReadsEmpty) {
    StorePassword(QStringLiteral("DESA"), QStringLiteral("scott"), QStringLiteral("tiger"));
    App().userName = QStringLiteral("bob");
    // After a login switch, the key for the new login does not exist, so the read gives an empty
    // string rather than the other login's password.
    EXPECT_TRUE(ReadStoredPassword(QStringLiteral("DESA"), QStringLiteral("scott"), {}).isEmpty());

    // Bob's key holding a text bound to alice (a copied settings file) is no password either.
    UserSettingsSave(QStringLiteral("DESA"), QStringLiteral("bob/scott"), Scramble(QStringLiteral("alice/tiger")));
    // The key is right but the unscrambled text starts with a different login, so the value is
    // rejected.
    EXPECT_TRUE(ReadStoredPassword(QStringLiteral("DESA"), QStringLiteral("scott"), {}).isEmpty());
    // A login that only starts like bob's is not bob.
    UserSettingsSave(QStringLiteral("DESA"), QStringLiteral("bob/scott"), Scramble(QStringLiteral("bobby/tiger")));
    // The login before the "/" must match as a whole: "bobby/tiger" is not taken as login "bob"
    // with password "by/tiger" or any other split.
    EXPECT_TRUE(ReadStoredPassword(QStringLiteral("DESA"), QStringLiteral("scott"), {}).isEmpty());
}

// In the older form, each database user had a section "Password <user>" keyed by server, and the
// value held only the scrambled password with no login bound to it.
TEST_F(SavedPasswordsTest, LegacyEntriesAreMovedToTheLoginForm) {
    UserSettingsSave(QStringLiteral("Password scott"), QStringLiteral("DESA"), Scramble(QStringLiteral("tiger")));
    UserSettingsSave(QStringLiteral("Password scott"), QStringLiteral("PROD"), Scramble(QStringLiteral("lion")));
    UserSettingsSave(QStringLiteral("Password hr"), QStringLiteral("DESA"), Scramble(QStringLiteral("hrpass")));

    // One read for scott on DESA moves every legacy entry of scott, including the PROD one. It
    // also moves the entries of the users passed in the list, here hr. Each entry is rewritten in
    // the login-bound form under its own server.
    EXPECT_EQ(ReadStoredPassword(QStringLiteral("DESA"), QStringLiteral("scott"), {"hr"}), QStringLiteral("tiger"));

    EXPECT_EQ(Unscramble(UserSettingsRead(QStringLiteral("DESA"), QStringLiteral("alice/scott"))),
              QStringLiteral("alice/tiger"));
    EXPECT_EQ(Unscramble(UserSettingsRead(QStringLiteral("PROD"), QStringLiteral("alice/scott"))),
              QStringLiteral("alice/lion"));
    EXPECT_EQ(Unscramble(UserSettingsRead(QStringLiteral("DESA"), QStringLiteral("alice/hr"))),
              QStringLiteral("alice/hrpass"));
    // After the move, the legacy sections are left with no keys, so the old values are not read
    // again or moved twice.
    EXPECT_TRUE(IniSectionKeys(QStringLiteral("Password scott"), UserSettingsFile()).isEmpty());
    EXPECT_TRUE(IniSectionKeys(QStringLiteral("Password hr"), UserSettingsFile()).isEmpty());
}

TEST_F(SavedPasswordsTest, DamagedValuesReadEmptyWithoutFailing) {
    // One damaged value is not hexadecimal, one has the right length but bad characters, one has a
    // length that is a multiple of 69 but is made of letters that are not hex digits, and one is
    // far too short.
    const QString damaged[] = {
        QStringLiteral("not hexadecimal at all"),
        QStringLiteral("ZZ") + QString(67, QLatin1Char('Q')),
        QString(69 * 3, QLatin1Char('G')),
        QStringLiteral("7"),
    };
    for (const QString& value : damaged) {
        UserSettingsSave(QStringLiteral("DESA"), QStringLiteral("alice/scott"), value);
        // Each damaged value must give an empty password without throwing; the value is streamed
        // so a failure names it.
        EXPECT_TRUE(ReadStoredPassword(QStringLiteral("DESA"), QStringLiteral("scott"), {}).isEmpty()) << value.toStdString();
    }
}

// With a long login and a long password, the stored text needs two scrambled pieces.
TEST_F(SavedPasswordsTest, LongPasswordsComeBackWhole) {
    // The login, "/" and the password are past the 32 characters one scrambled piece holds.
    App().userName = QStringLiteral("maria.fernandez");
    const QString password = QStringLiteral("correct-horse-battery-staple-2024");
    StorePassword(QStringLiteral("DESA"), QStringLiteral("scott"), password);
    EXPECT_EQ(ReadStoredPassword(QStringLiteral("DESA"), QStringLiteral("scott"), {}), password);
    // Two pieces give 2 × 69 = 138 characters in the stored value.
    EXPECT_EQ(UserSettingsRead(QStringLiteral("DESA"), QStringLiteral("maria.fernandez/scott")).size(), 69 * 2);

    // Edge lengths: empty, one character, exactly 32 (one full piece), 33 (one character past a
    // piece) and 200 (many pieces). Each must round-trip exactly.
    for (const QString& text : {QString(), QStringLiteral("a"), QString(32, QLatin1Char('x')), QString(33, QLatin1Char('y')),
                                QString(200, QLatin1Char('z'))}) {
        const QString scrambled = ScrambleText(text);
        // Only texts of up to 32 characters are held to the single-piece length of 69. Longer ones
        // are only checked for a round trip.
        if (text.size() <= 32) {
            EXPECT_EQ(scrambled.size(), 69);
        }
        EXPECT_EQ(UnscrambleText(scrambled), text) << text.size();
    }
}

TEST_F(SavedPasswordsTest, WithoutASecretServiceTheKeychainStoreUsesTheFileForm) {
    // No session bus at all, then a bus address that leads nowhere: both answer at once.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray disabled = qgetenv("KELVORA_NO_KEYCHAIN");
    qunsetenv("KELVORA_NO_KEYCHAIN");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The runtime folder points at the empty data folder, so no session bus socket is found there
    // either.
    qputenv("XDG_RUNTIME_DIR", dataDir().toUtf8());
    // The file store outlives both keychain stores, which take it by reference as their fallback.
    SettingsPasswordStore file;
    {
        // With no Secret Service reachable, the keychain store reports that it is unavailable. Its
        // store, read and delete calls then go to the file store, as the checks below show.
        KeychainPasswordStore store(file);
        EXPECT_FALSE(store.available());
        SetPasswordStore(&store);
        StorePassword(QStringLiteral("DESA"), QStringLiteral("scott"), QStringLiteral("tiger"));
        EXPECT_EQ(Unscramble(UserSettingsRead(QStringLiteral("DESA"), QStringLiteral("alice/scott"))),
                  QStringLiteral("alice/tiger"));
        EXPECT_EQ(ReadStoredPassword(QStringLiteral("DESA"), QStringLiteral("scott"), {}), QStringLiteral("tiger"));
        DeleteStoredPassword(QStringLiteral("DESA"), QStringLiteral("scott"));
        EXPECT_TRUE(UserSettingsRead(QStringLiteral("DESA"), QStringLiteral("alice/scott")).isEmpty());
        // The installed store is removed before the block ends, because the object is destroyed at
        // the closing brace.
        SetPasswordStore(nullptr);
    }
    // A bus address that points at a socket which does not exist must also fail at once rather
    // than wait.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dataDir().toUtf8() + "/no-bus");
    {
        KeychainPasswordStore store(file);
        EXPECT_FALSE(store.available());
    }
    // The environment switch set to "1" makes the keychain store report that it is unavailable as
    // well.
    qputenv("KELVORA_NO_KEYCHAIN", "1");
    {
        KeychainPasswordStore store(file);
        EXPECT_FALSE(store.available());
    }
    auto restore = [](const char* name, const QByteArray& value) {
        // Distinguishes "was unset" from "was set to an empty value", so each variable is left
        // exactly as it was found.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("DBUS_SESSION_BUS_ADDRESS", bus);
    restore("XDG_RUNTIME_DIR", runtime);
    restore("KELVORA_NO_KEYCHAIN", disabled);
}

}  // namespace

// The secret store is a library of its own, opened when first needed: the store installed is
// the one that library makes, and passwords go through it.
TEST_F(SavedPasswordsTest, TheSecretStoreComesFromItsOwnLibrary) {
    // The switch keeps the store made by the library away from any real Secret Service, so the
    // passwords below go to the file form.
    qputenv("KELVORA_NO_KEYCHAIN", "1");
    InstallSecretStore();
    // typeid gives an implementation-defined (often mangled) name, so only a substring of the
    // class name is looked for.
    EXPECT_NE(QByteArray(typeid(CurrentPasswordStore()).name()).indexOf("KeychainPasswordStore"), -1)
        << typeid(CurrentPasswordStore()).name();
    StorePassword(QStringLiteral("DESA"), QStringLiteral("scott"), QStringLiteral("tiger"));
    EXPECT_EQ(ReadStoredPassword(QStringLiteral("DESA"), QStringLiteral("scott"), {}), QStringLiteral("tiger"));
    // Only the environment is reset here; the fixture's TearDown removes the installed store.
    qunsetenv("KELVORA_NO_KEYCHAIN");
}

TEST(FeatureLibrary, EntriesAndTheirFailures) {
    // Each case names a library, an entry and the expected outcome; errorPart is text the error
    // message must contain, and an empty part always matches.
    struct Case {
        const char* library;
        const char* entry;
        bool found;
        const char* errorPart;
    };
    const Case cases[] = {
        {"kelvora-keyring", "kelvora_keyring_store", true, ""},
        {"kelvora-keyring", "no_such_entry", false, "has no entry no_such_entry"},
        {"kelvora-missing", "anything", false, "libkelvora-missing.so not found"},
    };
    for (const Case& c : cases) {
        QString error;
        // FeatureEntry returns the address of the entry, or null with an explanation in error. A
        // missing library is reported by its file name, lib<name>.so.
        void* entry = FeatureEntry(QString::fromLatin1(c.library), c.entry, &error);
        EXPECT_EQ(entry != nullptr, c.found) << c.library << " " << c.entry << ": " << qPrintable(error);
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.errorPart))) << qPrintable(error);
    }
    // Only the program's own lib/kelvora is searched.
    EXPECT_EQ(FeatureLibraryFolders(QStringLiteral("/opt/k/bin")), QStringList{QStringLiteral("/opt/k/lib/kelvora")});
}
