// The connection each request gets to the database it names.
#include "db/sqlite_connection.h"
#include "tools/dataserver.h"
#include "tools/dataserver_front.h"
#include <algorithm>
#include <sqlite3.h>

std::unique_ptr<db::SqliteConnection> ServedConnection(const DataServerState& state, const QString& name,
                                                       const QString& refuseWrites) {
    const DataServerOptions& o = state.options;
    db::SqliteServing serving;
    // A database is a read-only file only when its name is among the options' readOnly names; any
    // other name opens for writing.
    serving.readOnlyFile = o.readOnly.count(name) > 0;
    serving.refuseWrites = refuseWrites;
    // A value is held about four times over on its way out (the engine's, the rows', the text
    // of the answer): one that could not be sent is refused before it is made.
    serving.maxValueBytes = qint64(std::min<std::uint64_t>(MaxValueBytes(o), 1000000000));
    // Capped at 1000000000 before narrowing to int, so a larger --max-request such as 4000000000
    // still fits an int instead of wrapping.
    serving.maxStatementBytes = int(std::min<std::size_t>(o.maxRequestBytes, 1000000000));
    // Outside a request there is no time limit and no stop callback, so the statement runs until
    // it ends.
    if (dataserver::RequestContext* request = dataserver::CurrentRequest()) {
        request->limitRunTime(std::chrono::seconds(o.maxSeconds));
        // The connection polls this to end a statement early; StoppedStatementText later gives the
        // reason.
        serving.stop = [request] { return request->shouldStop(); };
    }
    auto connection = std::make_unique<db::SqliteConnection>();
    connection->serve(std::move(serving));
    return connection;
}

// A quarter of the answer limit: with maxAnswerBytes 100000000, one value may hold 25000000 bytes.
std::uint64_t MaxValueBytes(const DataServerOptions& options) { return options.maxAnswerBytes / 4; }

QString StatementErrorText(const DataServerState& state, const db::Connection& connection) {
    const auto& errors = connection.errors();
    if (errors.empty()) return QStringLiteral("The statement failed");
    // The low byte is SQLite's primary result code, so an extended code whose primary code is
    // SQLITE_TOOBIG is caught too.
    if ((errors.front().nativeCode & 0xff) == SQLITE_TOOBIG)
        return QStringLiteral("A value is larger than this server sends (%1 bytes, a quarter of --max-answer)")
            .arg(MaxValueBytes(state.options));
    return errors.front().description;
}

QString StoppedStatementText(const DataServerState& state) {
    dataserver::RequestContext* request = dataserver::CurrentRequest();
    // Records the outcome word in the request's log and passes the text through; it is reached
    // only when request is non-null.
    const auto told = [request](const char* outcome, const QString& text) {
        request->log.outcome = outcome;
        return text;
    };
    // An empty text means the statement was not stopped, and a missing request counts as not
    // stopped.
    switch (request ? request->stopReason() : dataserver::RequestContext::Stop::None) {
    case dataserver::RequestContext::Stop::None: return {};
    case dataserver::RequestContext::Stop::TimeLimit:
        return told("stopped", QStringLiteral("The statement was stopped after %1 s, the longest this server lets one run (--max-seconds)")
                                   .arg(state.options.maxSeconds));
    case dataserver::RequestContext::Stop::ClientGone: return told("gone", QStringLiteral("The client went away: the statement was stopped"));
    case dataserver::RequestContext::Stop::ServerStopping:
        return told("stopping", QStringLiteral("The server is stopping: the statement was stopped"));
    }
    return {};
}
