/*
 * Keeps saved passwords in the desktop secret store through QtKeychain, with another PasswordStore
 * as fallback. Whether to use the secret store is decided once, from an environment switch, the
 * session bus and the secret services on it, and the first failing call turns it off for the run.
 * Each call starts a keychain job and waits for it in a local event loop bounded by the timeout.
 * Reads move fallback-only entries into the secret store, and successful writes drop the fallback
 * copy.
 */
#include "connect/saved_passwords_qt.h"
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

bool disabledByEnvironment() {
    const QByteArray value = qgetenv("KELVORA_NO_KEYCHAIN");
    // Any non-empty value other than "0" turns the secret store off.
    return !value.isEmpty() && value != "0";
}

// A session bus must exist before QtDBus is asked anything, or it may wait for one.
bool sessionBusExists() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool secretServiceOnBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    // A running secret service or wallet daemon under any of these bus names counts as available.
    for (const char* name : {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5", "org.kde.kwalletd"}) {
        const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(QString::fromLatin1(name));
        if (registered.isValid() && registered.value()) return true;
    }
    // A secret service that the bus starts on demand counts too.
    QDBusInterface daemon(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                          QStringLiteral("org.freedesktop.DBus"), bus);
    // Bounds the call, so a slow bus delays the first use by at most about a second.
    daemon.setTimeout(1000);
    const QDBusReply<QStringList> activatable = daemon.call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(kSecretService);
}
}  // namespace

KeychainPasswordStore::KeychainPasswordStore(PasswordStore& fallback, int timeoutMs)
    : fallback_(fallback), timeoutMs_(timeoutMs) {}

KeychainPasswordStore::~KeychainPasswordStore() = default;

QString KeychainPasswordStore::serviceName() { return QStringLiteral("Kelvora"); }

QString KeychainPasswordStore::entryKey(const QString& server, const QString& login, const QString& user) {
    // For login "ana", user "scott" and server "PROD", the key is "ana/scott@PROD".
    return login + QLatin1Char('/') + user + QLatin1Char('@') + server;
}

bool KeychainPasswordStore::available() {
    // Probed on the first call only. run also sets the cached value to 0 when a job fails.
    if (availability_ < 0) availability_ = !disabledByEnvironment() && sessionBusExists() && secretServiceOnBus() ? 1 : 0;
    return availability_ == 1;
}

KeychainPasswordStore::Outcome KeychainPasswordStore::run(QObject* object, QString* text) {
    auto* job = static_cast<QKeychain::Job*>(object);
    // The job deletes itself once finished, so nothing here frees it, even when the wait times
    // out.
    job->setAutoDelete(true);
    QEventLoop loop;
    Outcome outcome = Outcome::Failed;
    // Guards against a job that finishes while start() runs; without this flag, exec would wait
    // for the timer.
    bool finished = false;
    // The loop is the context: once it is gone, a late answer reaches nothing here.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        finished = true;
        if (done->error() == QKeychain::NoError) {
            outcome = Outcome::Done;
            if (text)
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) *text = read->textData();
        } else if (done->error() == QKeychain::EntryNotFound || done->error() == QKeychain::CouldNotDeleteEntry) {
            // A missing entry and a delete that found nothing both count as NotFound, which leaves
            // the store available.
            outcome = Outcome::NotFound;
        }
        loop.quit();
    });
    // On timeout the loop quits with the outcome still Failed.
    QTimer::singleShot(timeoutMs_, &loop, &QEventLoop::quit);
    job->start();
    if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A store that did not answer in time, has no backend or refused access is not asked
    // again in this run.
    if (outcome == Outcome::Failed) availability_ = 0;
    return outcome;
}

QString KeychainPasswordStore::read(const QString& server, const QString& login, const QString& user) {
    if (server.isEmpty() || !available()) return fallback_.read(server, login, user);
    auto* job = new QKeychain::ReadPasswordJob(serviceName());
    job->setKey(entryKey(server, login, user));
    QString password;
    const Outcome outcome = run(job, &password);
    if (outcome == Outcome::Done) return password;
    // Any outcome other than Done reads the fallback. The entry is moved only on NotFound, that
    // is, when the secret store answered.
    password = fallback_.read(server, login, user);
    // A scrambled entry moves into the secret store on its first read.
    if (outcome == Outcome::NotFound && !password.isEmpty() && write(server, login, user, password))
        fallback_.remove(server, login, user);
    return password;
}

bool KeychainPasswordStore::write(const QString& server, const QString& login, const QString& user,
                                  const QString& password) {
    if (server.isEmpty() || password.isEmpty()) return false;
    if (available()) {
        auto* job = new QKeychain::WritePasswordJob(serviceName());
        job->setKey(entryKey(server, login, user));
        job->setTextData(password);
        if (run(job, nullptr) == Outcome::Done) {
            // After a successful write the fallback copy is removed, so the password is kept in
            // one place.
            fallback_.remove(server, login, user);
            return true;
        }
    }
    return fallback_.write(server, login, user, password);
}

void KeychainPasswordStore::remove(const QString& server, const QString& login, const QString& user) {
    if (server.isEmpty()) return;
    if (available()) {
        auto* job = new QKeychain::DeletePasswordJob(serviceName());
        job->setKey(entryKey(server, login, user));
        run(job, nullptr);
    }
    // The fallback copy is removed whatever the secret store answered.
    fallback_.remove(server, login, user);
}

PasswordStore* kelvora_keyring_store(PasswordStore* fallback) {
    // Made on the first call with that call's fallback; later calls get the same store whatever
    // they pass.
    static KeychainPasswordStore keychain(*fallback);
    return &keychain;
}
