#pragma once
// The completion dictionaries of the servers connected to, one per server and user: read in the
// background on first use, kept in memory and in local.db3 (so that the next start has them at
// once), read again on refresh() and after a compile or DDL run from the program. Nothing here
// waits on the database on the calling (window) thread.
#include "db/connection.h"
#include "dictionary/completion_dictionary.h"
#include "foundation/features.h"
#include <QObject>
#include <QString>
#include <memory>
#include <set>
#include <thread>

namespace db {
class Connection;
class Dialect;
}

class CompletionCache : public QObject {
    Q_OBJECT
public:
    explicit CompletionCache(QObject* parent = nullptr);
    ~CompletionCache() override;

    // The current connection's dictionary as known now: from memory, else from local.db3, else
    // null (a read is started). Null when not connected.
    std::shared_ptr<const CompletionDictionary> current();
    // The columns of a table or view, or the members of a package, not loaded yet: read in the
    // background; updated() follows. Owner empty: as the dictionary resolves the name.
    void want(const QString& owner, const QString& name);
    // Reads the current connection's dictionary again (the command, a compile, a DDL run). At
    // most one read runs at a time; a request while one waits to start joins it.
    void refresh();
    // Why the last read of the current connection's dictionary failed; empty when it did not.
    QString lastError();
    // A statement was run from the program: after one that changes the dictionary, refresh (where
    // the engine's DDL joins the transaction, once the transaction is committed). Nothing for a
    // dictionary not read in this run.
    void statementRan(const QString& statement);

signals:
    // A newer dictionary is ready (the current connection's, or another one's read before).
    void updated();

private:
    struct Shared;
    // The current connection's key (server and user); empty: none to complete from.
    QString currentKey() const;
    void enqueue(bool whole, const QString& owner, const QString& name);

    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    std::set<QString> readThisRun_;  // keys read (or being read) since the cache was made
    db::TransactionListening commitWatch_;
    int watchGeneration_ = 0;
};

// Refreshes the cache after the program runs DDL or compiles: the composition binds it into the
// context's statement observers.
class CompletionDdlWatch : public StatementObserver {
public:
    void statementRan(const StatementRun& run) override;
};

// The run's cache (a part of the application context).
CompletionCache& Completions();

// Reading, for the cache's worker and for kelvora-sql complete (which may wait). Raises the
// connection's error. On Oracle the views of dictionaryPrefix are read ("ALL", "DBA"...; empty:
// DictionaryPrefix(), which a worker thread must not reach: it passes the prefix in).
// Objects of every owner and the columns of the current owner's tables and views.
std::shared_ptr<CompletionDictionary> ReadCompletionDictionary(db::Connection& c, const db::Dialect& dialect,
                                                               const QString& dictionaryPrefix = QString());
// A snapshot like from, with the columns of one table or view, or the members of one package or
// routine, read (an unknown name gets no columns: it is not asked for again).
std::shared_ptr<CompletionDictionary> ReadCompletionObject(db::Connection& c, const db::Dialect& dialect,
                                                           const CompletionDictionary& from, const QString& owner,
                                                           const QString& name, const QString& dictionaryPrefix = QString());
