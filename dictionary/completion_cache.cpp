#include "dictionary/completion_cache.h"
#include "db/current_connection.h"
#include "db/scramble.h"
#include "db/session_settings.h"
#include "dictionary/completion_store.h"
#include "dictionary/object_identity.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include <QMetaObject>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// How long a closing cache waits for its worker to let go before leaving it to end on its own
// (a driver's connect may not be cancelled).
constexpr auto kStopWait = std::chrono::seconds(3);
// A database file locked by a writer (the user's own commits) past its busy timeout: the read
// gives way and tries again, so many times.
constexpr int kLockedRetries = 10;
constexpr auto kLockedPause = std::chrono::milliseconds(100);

// The last call failed because another connection holds the file's lock (SQLITE_BUSY, SQLITE_LOCKED).
bool Locked(const db::Connection& c) {
    const int code = c.errors().empty() ? 0 : int(c.errors().front().nativeCode & 0xff);
    return code == 5 || code == 6;
}

QString KeyOf(const QString& server, const QString& user) { return server + QChar(0x1F) + user; }

// The server as the cache names it: a database file's server text ("SQLITE:") is the same for
// every file, so the file's connection string (which holds no password) names it instead.
QString CurrentServer() {
    const ConnectionRecord& cc = CurrentConnection();
    return CurrentDialect().fileDatabase() ? cc.connectionString : cc.server;
}

// An object asked for, as asked: the same name in another case is the same request.
QString AskedKey(const QString& key, const QString& owner, const QString& name) {
    return key + QChar(0x1F) + owner.toUpper() + QChar(0x1F) + name.toUpper();
}

// An error as the cache keeps it to tell: never with the login's password in it.
QString Told(QString error, const QString& password) {
    if (password.size() >= 4) error.replace(password, QStringLiteral("****"));
    return error.isEmpty() ? QStringLiteral("The dictionary could not be read") : error;
}

// The login of the last good open: the descriptor's user and password fields
// (provider;server;user;scrambled password, the server text may hold ";").
std::pair<QString, QString> LoginOf(const ConnectionRecord& cc) {
    const QStringList parts = cc.descriptor.split(u';');
    if (parts.size() < 4) return {cc.user, cc.password};
    return {parts[parts.size() - 2], UnscrambleText(parts.last())};
}

}  // namespace

// What the window thread and the worker share; the worker keeps it alive while it runs.
struct CompletionCache::Shared {
    struct Job {
        bool whole = true;  // the whole dictionary, else one object
        QString server, user;
        QString key;
        std::unique_ptr<db::Connection> connection;  // made on the window thread, not opened
        QString connectionString, login, password;
        std::shared_ptr<const db::Dialect> dialect;
        QString prefix;
        QString localDb;  // local.db3's connection string; empty: not kept there
        QString owner, name;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<Job> queue;
    bool stopping = false;
    bool done = false;
    CompletionCache* cache = nullptr;     // null once the cache is gone
    db::Connection* running = nullptr;    // the worker's open connection, for cancel()
    std::map<QString, std::shared_ptr<const CompletionDictionary>> memory;
    std::set<QString> wholeQueued;        // keys with a whole read waiting in the queue
    std::set<QString> objectsAsked;       // key + owner + name asked for since the last whole read
    std::map<QString, QString> errors;    // the last failed read's reason, by key

    void run();
    // After a failed attempt: true, once a pause is over, when the file was only locked by
    // another connection and attempts are left.
    bool retry(const db::Connection& c, const Job& job, int attempt);
    void process(Job& job, std::unique_ptr<db::Connection>& open, QString& openKey);
    void publish(const QString& key, std::shared_ptr<const CompletionDictionary> dictionary);
};

void CompletionCache::Shared::publish(const QString& key, std::shared_ptr<const CompletionDictionary> dictionary) {
    std::lock_guard<std::mutex> lock(mutex);
    memory[key] = std::move(dictionary);
    // Delivered on the cache's thread, and dropped with the cache if it goes first.
    if (cache) QMetaObject::invokeMethod(cache, &CompletionCache::updated, Qt::QueuedConnection);
}

bool CompletionCache::Shared::retry(const db::Connection& c, const Job& job, int attempt) {
    if (attempt >= kLockedRetries || !job.dialect->fileDatabase() || !Locked(c)) return false;
    std::unique_lock<std::mutex> lock(mutex);
    return !wake.wait_for(lock, kLockedPause, [&] { return stopping; });
}

void CompletionCache::Shared::process(Job& job, std::unique_ptr<db::Connection>& open, QString& openKey) {
    if (!open || openKey != job.key) {
        if (open) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                running = nullptr;
            }
            open->close();
            open.reset();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) return;
            running = job.connection.get();
        }
        bool opened = false;
        for (int attempt = 0; !(opened = job.connection->open(job.connectionString, job.login, job.password)); ++attempt)
            if (!retry(*job.connection, job, attempt)) break;
        if (!opened) {
            const QString why = Told(job.connection->errorText(), job.password);
            std::lock_guard<std::mutex> lock(mutex);
            running = nullptr;
            errors[job.key] = why;
            return;
        }
        open = std::move(job.connection);
        openKey = job.key;
    }
    std::shared_ptr<const CompletionDictionary> base;
    if (!job.whole) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = memory.find(job.key);
        if (it == memory.end() || !it->second) {
            // Nothing to add to yet: the whole read will be asked for; so may the object again.
            objectsAsked.erase(AskedKey(job.key, job.owner, job.name));
            return;
        }
        base = it->second;
    }
    std::shared_ptr<CompletionDictionary> read;
    for (int attempt = 0; !read; ++attempt) {
        try {
            read = job.whole ? ReadCompletionDictionary(*open, *job.dialect, job.prefix)
                             : ReadCompletionObject(*open, *job.dialect, *base, job.owner, job.name, job.prefix);
        } catch (const std::exception& e) {
            if (retry(*open, job, attempt)) continue;
            std::lock_guard<std::mutex> lock(mutex);
            errors[job.key] = Told(ExceptionText(e), job.password);
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        errors.erase(job.key);
        // A new whole read forgets what was added: asking again reads it fresh.
        if (job.whole)
            for (auto it = objectsAsked.begin(); it != objectsAsked.end();)
                it = it->startsWith(job.key + QChar(0x1F)) ? objectsAsked.erase(it) : std::next(it);
    }
    publish(job.key, std::move(read));
}

void CompletionCache::Shared::run() {
    std::unique_ptr<db::Connection> open;
    QString openKey;
    // What changed since local.db3 was written, by key, with where to write it.
    struct Target {
        QString server, user, localDb;
    };
    std::map<QString, Target> toStore;
    const auto release = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            running = nullptr;
        }
        if (open) open->close();
        open.reset();
        openKey.clear();
    };
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (queue.empty() && !stopping && (open || !toStore.empty())) {
                lock.unlock();
                // Idle: the server's session and local.db3's copy are settled before waiting.
                release();
                for (auto& [key, target] : toStore) {
                    std::shared_ptr<const CompletionDictionary> latest;
                    {
                        std::lock_guard<std::mutex> guard(mutex);
                        latest = memory[key];
                    }
                    if (!latest) continue;
                    std::unique_ptr<db::Connection> local = db::CreateSqliteConnection();
                    if (local->open(target.localDb, {}, {})) StoreCompletionDictionary(*local, target.server, target.user, *latest);
                }
                toStore.clear();
                lock.lock();
            }
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            if (stopping) break;
            job = std::move(queue.front());
            queue.pop_front();
            if (job.whole) wholeQueued.erase(job.key);
        }
        Target target{job.server, job.user, job.localDb};
        const QString key = job.key;
        process(job, open, openKey);
        if (!target.localDb.isEmpty()) {
            std::lock_guard<std::mutex> lock(mutex);
            // A cache only: a copy that cannot be written is read from the server next run.
            if (!errors.count(key)) toStore[key] = std::move(target);
        }
    }
    release();
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    ended.notify_all();
}

CompletionCache::CompletionCache(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->cache = this;
}

CompletionCache::~CompletionCache() {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->cache = nullptr;
    shared_->stopping = true;
    shared_->queue.clear();
    if (shared_->running) shared_->running->cancel();
    shared_->wake.notify_all();
    if (!worker_.joinable()) return;
    const bool ended = shared_->ended.wait_for(lock, kStopWait, [&] { return shared_->done; });
    lock.unlock();
    // The worker holds the shared state: left to end on its own, it touches nothing else.
    if (ended) worker_.join();
    else worker_.detach();
}

QString CompletionCache::currentKey() const {
    const ConnectionRecord& cc = CurrentConnection();
    // A remote data server offers no dictionary reads off the window thread: keywords only there.
    if (!cc.connected || cc.remote || cc.httpMode || !cc.connection) return {};
    return KeyOf(CurrentServer(), cc.user);
}

void CompletionCache::enqueue(bool whole, const QString& owner, const QString& name) {
    const ConnectionRecord& cc = CurrentConnection();
    Shared::Job job;
    job.whole = whole;
    job.server = CurrentServer();
    job.user = cc.user;
    job.key = KeyOf(job.server, cc.user);
    // A connection of its own, opened like the current one: a user's statement never waits on it.
    job.connection = NewConnection(cc.connectionString, cc.explicitTransactions);
    job.connectionString = cc.connectionString;
    std::tie(job.login, job.password) = LoginOf(cc);
    CurrentDialect();  // chosen for cc.engine when not yet
    job.dialect = cc.dialect;
    job.prefix = DictionaryPrefix();
    if (db::Connection* local = App().localDb) job.localDb = local->connectionString();
    job.owner = owner;
    job.name = name;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->stopping) return;
        if (whole) shared_->wholeQueued.insert(job.key);
        shared_->queue.push_back(std::move(job));
    }
    shared_->wake.notify_all();
    if (!worker_.joinable()) worker_ = std::thread([shared = shared_] { shared->run(); });
}

std::shared_ptr<const CompletionDictionary> CompletionCache::current() {
    const QString key = currentKey();
    if (key.isEmpty()) return nullptr;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        auto it = shared_->memory.find(key);
        if (it != shared_->memory.end() && it->second) return it->second;
    }
    if (readThisRun_.count(key)) return nullptr;
    readThisRun_.insert(key);
    // The copy kept by an earlier run answers at once; it is read again all the same, once a run.
    std::shared_ptr<const CompletionDictionary> kept;
    if (db::Connection* local = App().localDb) {
        const ConnectionRecord& cc = CurrentConnection();
        kept = LoadCompletionDictionary(*local, CurrentServer(), cc.user);
        if (kept) {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            std::shared_ptr<const CompletionDictionary>& slot = shared_->memory[key];
            if (!slot) slot = kept;
            kept = slot;
        }
    }
    enqueue(true, {}, {});
    return kept;
}

void CompletionCache::want(const QString& owner, const QString& name) {
    const QString key = currentKey();
    if (key.isEmpty() || name.isEmpty()) return;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (!shared_->objectsAsked.insert(AskedKey(key, owner, name)).second) return;
    }
    enqueue(false, owner, name);
}

void CompletionCache::refresh() {
    const QString key = currentKey();
    if (key.isEmpty()) return;
    readThisRun_.insert(key);
    {
        // A read already waiting will see everything this one would.
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->wholeQueued.count(key)) return;
    }
    enqueue(true, {}, {});
}

QString CompletionCache::lastError() {
    const QString key = currentKey();
    std::lock_guard<std::mutex> lock(shared_->mutex);
    auto it = shared_->errors.find(key);
    return it == shared_->errors.end() ? QString() : it->second;
}

void CompletionCache::statementRan(const QString& statement) {
    // A dictionary never read yet is read fresh on first use anyway.
    const QString key = currentKey();
    if (!db::ChangesDictionary(statement) || key.isEmpty() || !readThisRun_.count(key)) return;
    ConnectionRecord& cc = CurrentConnection();
    if (EngineDdlCommits(cc.engine)) {
        refresh();
        return;
    }
    // Where DDL joins the transaction, another connection sees it once committed.
    commitWatch_ = cc.connection->onTransactionEnd([this, generation = ++watchGeneration_](db::TransactionEnd end) {
        if (end != db::TransactionEnd::Committed) return;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation != watchGeneration_) return;
                ++watchGeneration_;
                refresh();
            },
            Qt::QueuedConnection);
    });
}

void CompletionDdlWatch::statementRan(const StatementRun& run) {
    try {
        Completions().statementRan(run.statement);
    } catch (...) {  // completion must never fail a statement's run
    }
}

struct CompletionState {
    CompletionCache cache;
};

CompletionCache& Completions() { return ContextPart(App().completion).cache; }
