#pragma once
// The completion dictionaries of the servers connected to, one per server and user: read in the
// background on first use, kept in memory and in local.db3 (so that the next start has them at
// once), read again on refresh() and after a compile or DDL run from the program. Nothing here
// waits on the database on the calling (window) thread.
#include "dictionary/completion_dictionary.h"
#include <QObject>
#include <QString>
#include <memory>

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
    // Reads the current connection's dictionary again (the command, a compile, a DDL run).
    void refresh();

signals:
    // A newer dictionary of the current connection is ready.
    void updated();
};

// The run's cache (a part of the application context).
CompletionCache& Completions();

// Reading, for the cache's worker and for kelvora-sql complete (which may wait). Raises the
// connection's error.
// Objects of every owner and the columns of the current owner's tables and views.
std::shared_ptr<CompletionDictionary> ReadCompletionDictionary(db::Connection& c, const db::Dialect& dialect);
// A snapshot like from, with the columns of one table or view, or the members of one package, read.
std::shared_ptr<CompletionDictionary> ReadCompletionObject(db::Connection& c, const db::Dialect& dialect,
                                                           const CompletionDictionary& from, const QString& owner,
                                                           const QString& name);
