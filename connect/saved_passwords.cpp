/*
 * Keeps and finds the Connect window's saved passwords. SettingsPasswordStore files each one in
 * the user settings under its server text, scrambled together with the saving login, so another
 * login reads nothing. The store in use is either that store or one returned by a feature library
 * entry, which InstallSecretStore tries once. The free functions add the current login
 * (App().userName) and move older per-user sections into the current form when a read finds
 * nothing but an older entry exists.
 */
#include "connect/saved_passwords.h"
#include "db/scramble.h"
#include "foundation/app_context.h"
#include "foundation/feature_library.h"
#include "foundation/ini_store.h"
#include <cstdio>

namespace {
PasswordStore* g_store = nullptr;

QString legacySection(const QString& user) { return QStringLiteral("Password ") + user; }

// The password bound to the login, or empty when the clear text names another login.
QString passwordOfLogin(const QString& clear, const QString& login) {
    // For login "ana", the clear text "ana/secret" gives "secret" and "bob/secret" gives empty.
    // The match ignores case, and a password holding "/" is kept whole.
    const QString prefix = login + QLatin1Char('/');
    if (!clear.startsWith(prefix, Qt::CaseInsensitive)) return {};
    return clear.mid(prefix.size());
}
}  // namespace

QString StoredPasswordKey(const QString& login, const QString& user) { return login + QLatin1Char('/') + user; }

QString SettingsPasswordStore::read(const QString& server, const QString& login, const QString& user) {
    const QString value = UserSettingsRead(server, StoredPasswordKey(login, user));
    if (value.isEmpty()) return {};
    return passwordOfLogin(UnscrambleText(value), login);
}

bool SettingsPasswordStore::write(const QString& server, const QString& login, const QString& user,
                                  const QString& password) {
    // Nothing is kept for an empty server text or an empty password; the caller gets false.
    if (server.isEmpty() || password.isEmpty()) return false;
    UserSettingsSave(server, StoredPasswordKey(login, user), ScrambleText(login + QLatin1Char('/') + password));
    return true;
}

void SettingsPasswordStore::remove(const QString& server, const QString& login, const QString& user) {
    if (server.isEmpty()) return;
    // An empty value deletes the key.
    UserSettingsSave(server, StoredPasswordKey(login, user), QString());
}

PasswordStore& CurrentPasswordStore() {
    // Used whenever no store has been set or SetPasswordStore was given nullptr.
    static SettingsPasswordStore settings;
    return g_store ? *g_store : settings;
}

void SetPasswordStore(PasswordStore* store) { g_store = store; }

void InstallSecretStore() {
    static SettingsPasswordStore settings;
    // The lambda runs once per run, so the library is looked up and its store made only on the
    // first call; later calls just set the same store again.
    static PasswordStore* const store = []() -> PasswordStore* {
        using MakeStore = PasswordStore* (*)(PasswordStore*);
        QString error;
        auto make = reinterpret_cast<MakeStore>(FeatureEntry(QStringLiteral("kelvora-keyring"), "kelvora_keyring_store", &error));
        // The library's store gets the settings store as its fallback.
        if (make) return make(&settings);
        std::fprintf(stderr, "kelvora: saved passwords stay in the settings file: %s\n", qPrintable(error));
        return &settings;
    }();
    SetPasswordStore(store);
}

QString ReadStoredPassword(const QString& server, const QString& user, const QStringList& users) {
    if (server.isEmpty()) return {};
    const QString login = App().userName;
    PasswordStore& store = CurrentPasswordStore();
    QString password = store.read(server, login, user);
    // Migration runs only when the current form has nothing and the older section has an entry for
    // this server; the read is then repeated.
    if (password.isEmpty() && !UserSettingsRead(legacySection(user), server).isEmpty()) {
        // The user asking is moved too, even when the list does not hold it yet.
        QStringList all = users;
        if (!all.contains(user, Qt::CaseInsensitive)) all.append(user);
        MigrateStoredPasswords(all);
        password = store.read(server, login, user);
    }
    return password;
}

void StorePassword(const QString& server, const QString& user, const QString& password) {
    CurrentPasswordStore().write(server, App().userName, user, password);
}

void DeleteStoredPassword(const QString& server, const QString& user) {
    CurrentPasswordStore().remove(server, App().userName, user);
}

void MigrateStoredPasswords(const QStringList& users) {
    const QString login = App().userName;
    PasswordStore& store = CurrentPasswordStore();
    for (const QString& user : users) {
        const QString section = legacySection(user);
        for (const QString& server : IniSectionKeys(section, UserSettingsFile())) {
            if (server.isEmpty()) continue;
            const QString clear = UnscrambleText(UserSettingsRead(section, server));
            // The older key is deleted even when its value unscrambles to empty, so each server
            // entry is moved at most once.
            if (!clear.isEmpty()) store.write(server, login, user, clear);
            UserSettingsSave(section, server, QString());
        }
    }
}

void RemoveLegacyPasswords(const QString& user) {
    if (user.isEmpty()) return;
    // An empty key deletes the whole section.
    UserSettingsSave(legacySection(user), QString(), QString());
}
