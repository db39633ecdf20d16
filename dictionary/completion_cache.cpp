#include "dictionary/completion_cache.h"
#include "foundation/app_context.h"

// Placeholder until the reader lands: nothing is ever known.
CompletionCache::CompletionCache(QObject* parent) : QObject(parent) {}
CompletionCache::~CompletionCache() = default;

std::shared_ptr<const CompletionDictionary> CompletionCache::current() { return nullptr; }
void CompletionCache::want(const QString&, const QString&) {}
void CompletionCache::refresh() {}

struct CompletionState {
    CompletionCache cache;
};

CompletionCache& Completions() { return ContextPart(App().completion).cache; }

std::shared_ptr<CompletionDictionary> ReadCompletionDictionary(db::Connection&, const db::Dialect&) {
    auto d = std::make_shared<CompletionDictionary>();
    d->finish();
    return d;
}

std::shared_ptr<CompletionDictionary> ReadCompletionObject(db::Connection&, const db::Dialect&,
                                                           const CompletionDictionary&, const QString&,
                                                           const QString&) {
    auto d = std::make_shared<CompletionDictionary>();
    d->finish();
    return d;
}
