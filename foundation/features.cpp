#include "foundation/features.h"
#include "foundation/app_context.h"
#include "foundation/error.h"

namespace {
constexpr int kNotAvailable = 438;  // the old runtime's "object doesn't support this method"
}

void RaiseFeatureUnavailable(const QString& what) {
    throw RaisedError(kNotAvailable, QStringLiteral("MDI"), what + QStringLiteral(" is not available"));
}

Navigator& NavigatorFor(const QString& what) {
    if (!App().navigator) RaiseFeatureUnavailable(what);
    return *App().navigator;
}

void LogActivity(const QString& action, const QString& text, const QString& result, const QString& server,
                 const QString& fileName) {
    if (ActivitySink* sink = App().activity) sink->log(action, text, result, server, fileName);
}

void RecordRun(const StatementRun& run) {
    if (RunHistorySink* sink = App().runHistory) sink->record(run);
    // Copied: an observer may change the list.
    const std::vector<StatementObserver*> observers = App().statementObservers;
    for (StatementObserver* observer : observers) observer->statementRan(run);
}
