#pragma once
// Saved passwords of the Connect window, one per server, login and user. A PasswordStore
// keeps them: the desktop secret store when one answers (saved_passwords_qt), otherwise
// UserSettings in scrambled form bound to the login that saved them. Older entries (section
// "Password " + user, without the login) are still read and moved to the current form.
// A password is never written anywhere in clear text by this module.
#include "db/scramble.h"
#include <QString>
#include <QStringList>

class PasswordStore {
public:
    virtual ~PasswordStore() = default;
    // The clear password, or empty when nothing is stored for that login.
    virtual QString read(const QString& server, const QString& login, const QString& user) = 0;
    // False when the store could not keep it.
    virtual bool write(const QString& server, const QString& login, const QString& user, const QString& password) = 0;
    virtual void remove(const QString& server, const QString& login, const QString& user) = 0;
};

// UserSettings: section = the server text, key = login + "/" + user, value = the scrambled
// text of login + "/" + password. A value that does not unscramble to this login reads empty.
class SettingsPasswordStore : public PasswordStore {
public:
    QString read(const QString& server, const QString& login, const QString& user) override;
    bool write(const QString& server, const QString& login, const QString& user, const QString& password) override;
    void remove(const QString& server, const QString& login, const QString& user) override;
};

// The store in use (not owned); nullptr restores the UserSettings store.
PasswordStore& CurrentPasswordStore();
void SetPasswordStore(PasswordStore* store);

// Makes the desktop secret store the current store, over the UserSettings store (kept for the
// run). Its library is opened here, on first use; without it the UserSettings store stays,
// and the reason goes to stderr once.
void InstallSecretStore();

// The key of a saved password in its server's section.
QString StoredPasswordKey(const QString& login, const QString& user);

// The saved password of the user on the server for the current login (App().userName). When
// only an older entry exists, the entries of every user in users are moved first.
QString ReadStoredPassword(const QString& server, const QString& user, const QStringList& users);
void StorePassword(const QString& server, const QString& user, const QString& password);
void DeleteStoredPassword(const QString& server, const QString& user);
// For every user: each entry of the section "Password " + user is written in the current
// form under its server and deleted.
void MigrateStoredPasswords(const QStringList& users);
// Deletes the older section of one user.
void RemoveLegacyPasswords(const QString& user);
