#pragma once
// Saved passwords in the desktop secret store (through QtKeychain), keyed by server, login
// and user. When no secret store answers, or it stops answering, every call goes to the
// fallback store (the scrambled UserSettings form). Entries found only in the fallback are
// moved into the secret store when they are read.
#include "connect/saved_passwords.h"
#include <memory>

class KeychainPasswordStore : public PasswordStore {
public:
    // The fallback is not owned. timeoutMs bounds each secret-store call.
    explicit KeychainPasswordStore(PasswordStore& fallback, int timeoutMs = 3000);
    ~KeychainPasswordStore() override;

    // Whether a secret store answers; decided on first use and kept for the run.
    // KELVORA_NO_KEYCHAIN=1, no session bus, or no secret service on it: false, at once.
    bool available();

    QString read(const QString& server, const QString& login, const QString& user) override;
    bool write(const QString& server, const QString& login, const QString& user, const QString& password) override;
    void remove(const QString& server, const QString& login, const QString& user) override;

    // The name entries are filed under in the secret store.
    static QString serviceName();
    static QString entryKey(const QString& server, const QString& login, const QString& user);

private:
    enum class Outcome { Done, NotFound, Failed };
    Outcome run(class QObject* job, QString* text);

    PasswordStore& fallback_;
    int timeoutMs_;
    int availability_ = -1;  // -1 not probed yet, 0 no, 1 yes
};

// The entry of the library this source is built into (opened by InstallSecretStore): one
// KeychainPasswordStore over fallback, kept for the run.
extern "C" __attribute__((visibility("default"))) PasswordStore* kelvora_keyring_store(PasswordStore* fallback);
