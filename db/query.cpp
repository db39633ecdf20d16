/*
 * Runs queries and statements on the session's current connection, sending them to the remote
 * batch service when that connection is remote and to its db::Connection otherwise. Every failure
 * becomes a RaisedError, built from the connection's first error or from a fixed description.
 * OpenQuery catches these errors, offers to reconnect when the connection is closed, and shows any
 * other error in a message box. Two helpers build PL/SQL blocks that enable DBMS_OUTPUT and copy
 * its lines into TEMP_VURD$.
 */
#include "db/query.h"
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "db/current_connection.h"
#include "db/session.h"
#include "db/session_settings.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"

namespace {
// Source reported by Raise, and by ExecuteAsUser when the failed second connection gives no error
// of its own.
const QString kSource = QStringLiteral("Kelvora");
// Longer statements bypass the remote batch and go to the data server directly.
constexpr qsizetype kRemoteBatchLimit = 60000;

[[noreturn]] void Raise(const QString& description) {
    throw RaisedError(int(db::Error::Generic), kSource, description);
}

// Every remote path comes through here, so a session with no remote service fails with a message
// instead of dereferencing null.
RemoteBatches& remote() {
    RemoteBatches* remote = CurrentSessionSettings().remote;
    if (!remote) Raise(QStringLiteral("Remote data servers are not supported by this build"));
    return *remote;
}

// send returns an empty description on success, and any other text is raised as the error.
void RemoteDirect(const QString& statement, const QString& connectString) {
    const QString description = remote().send(statement, connectString);
    if (!description.isEmpty()) Raise(description);
}

// A remote batch is text: values would have to be pasted into it.
[[noreturn]] void RaiseNoRemoteParameters() {
    Raise(QStringLiteral("Bind variables cannot be sent to a remote data server: give the values in the text"));
}
}  // namespace

// GetRecordset returns this result to its caller, while ExecuteSql and ExecuteAsUser discard it.
RecordsetRef RemoteBatch(const QString& text) { return remote().run(text); }


// Gives the fixed heading, two CRLF line breaks, then "source: description".
QString StandardErrorText(const ErrorInfo& error) {
    return QStringLiteral("Ha ocurrido un error.") + kCrLf + kCrLf + error.source + QStringLiteral(": ") +
           error.description;
}

// Only the first of the connection's errors becomes the exception, and an empty list still raises
// a generic error.
void RaiseConnectionError(const db::Connection& connection) {
    const auto& errors = connection.errors();
    if (errors.empty()) Raise(QStringLiteral("The database call failed without an error message"));
    const db::DbError& first = errors.front();
    throw RaisedError(int(first.number), first.source, first.description);
}

void RaiseNotConnected() {
    throw RaisedError(int(db::Error::ConnectionClosed), QStringLiteral("Connection"),
                      QStringLiteral("The connection is closed or not valid for this operation"));
}

// Example: "select x, Count(*) from t group by x" with updatable true gives ReadOnly, but
// disconnect stays false because it follows only updatable. The markers are case-insensitive
// substrings, so a marker inside a string literal also makes the recordset read-only.
db::RecordsetOptions RecordsetOptionsFor(const QString& source, bool updatable) {
    db::RecordsetOptions options;
    options.lockType = updatable ? db::LockType::Optimistic : db::LockType::BatchOptimistic;
    // Grouped and aggregated rows map to no single table row: never writable.
    for (const char* marker : {"Group by", "Count(", "Sum("}) {
        if (source.contains(QLatin1String(marker), Qt::CaseInsensitive)) {
            options.lockType = db::LockType::ReadOnly;
            break;
        }
    }
    options.disconnect = !updatable;
    return options;
}

RecordsetRef OpenRecordset(db::Connection* connection, const QString& source, bool updatable,
                           const std::vector<db::Parameter>& parameters) {
    if (!connection || !connection->isOpen()) RaiseNotConnected();
    db::RecordsetOptions options = RecordsetOptionsFor(source, updatable);
    options.parameters = parameters;
    std::unique_ptr<db::Recordset> rst = connection->openRecordset(source, options);
    // A null recordset means failure, and its cause is read from the connection's error list.
    if (!rst) RaiseConnectionError(*connection);
    return RecordsetRef(std::move(rst));
}

// The inactivity check runs only for a local, non-file connection with a descriptor. It runs
// before lastActivity is updated, so it measures the time since the previous query.
void BeforeCurrentQuery() {
    ConnectionRecord& cc = CurrentConnection();
    if (!cc.descriptor.isEmpty() && !cc.remote && !CurrentDialect().fileDatabase()) CheckInactivity();
    cc.lastActivity = SessionNow();
}

RecordsetRef GetRecordset(const QString& query, bool updatable) { return GetRecordset(query, updatable, {}); }

RecordsetRef GetRecordset(const QString& query, bool updatable, const std::vector<db::Parameter>& parameters) {
    BeforeCurrentQuery();
    ConnectionRecord& cc = CurrentConnection();
    if (cc.remote) {
        if (!parameters.empty()) RaiseNoRemoteParameters();
        return RemoteBatch(query);
    }
    // Read the connection only now: a reconnection replaces it.
    return OpenRecordset(cc.connection.get(), query, updatable, parameters);
}

long long ExecuteSql(const QString& statement) { return ExecuteSql(statement, {}); }

// Returns rows affected, or -1 for remote statements and whenever the driver leaves the count
// unset.
long long ExecuteSql(const QString& statement, std::vector<db::Parameter> parameters) {
    ConnectionRecord& cc = CurrentConnection();
    if (cc.remote) {
        if (!parameters.empty()) RaiseNoRemoteParameters();
        // Example: a 60,000-character statement goes as a batch, while 60,001 characters go
        // directly with the stored connect string.
        if (statement.size() <= kRemoteBatchLimit)
            RemoteBatch(statement);
        else
            RemoteDirect(statement, cc.remoteConnectString);
        return -1;
    }
    db::Connection* connection = cc.connection.get();
    if (!connection || !connection->isOpen()) RaiseNotConnected();
    long long rows = -1;
    const bool ran = parameters.empty() ? connection->execute(statement, &rows) : connection->execute(statement, parameters, &rows);
    if (!ran) RaiseConnectionError(*connection);
    // A typed COMMIT or ROLLBACK (as the SQL window sends it, with its line break) ends the
    // statement-driven transaction: open the next one.
    if (cc.explicitTransactions) {
        // A failed BEGIN has its error cleared so that it cannot surface on a later call, and the
        // statement's own row count is still returned.
        const db::StatementEffect effect = db::TransactionEffectOf(statement, connection->ddlCommits());
        if ((effect == db::StatementEffect::Commits || effect == db::StatementEffect::RollsBack) &&
            !connection->execute(QStringLiteral("BEGIN")))
            connection->clearErrors();
    }
    return rows;
}

// Runs one statement under another login on a separate connection, which is closed after success.
// On a remote connection, user A, database D and password P give the connect string
// "(Direct)A:D;P", and without a database name it is "(Direct)A;P".
long long ExecuteAsUser(const QString& statement, const QString& user, const QString& password) {
    const ConnectionRecord& cc = CurrentConnection();
    if (cc.remote) {
        if (statement.size() > kRemoteBatchLimit || cc.versionControlEnabled) {
            QString connectString = QStringLiteral("(Direct)") + user;
            if (!cc.databaseName.isEmpty()) connectString += QLatin1Char(':') + cc.databaseName;
            connectString += QLatin1Char(';') + password;
            RemoteDirect(statement, connectString);
        } else {
            RemoteBatch(statement);
        }
        return -1;
    }
    std::unique_ptr<db::Connection> second = NewConnection();
    // The description is prefixed with a fixed text, and when the driver reports nothing the error
    // falls back to Generic with kSource.
    if (!second->open(cc.connectionString, user, password) || !second->isOpen()) {
        db::DbError first{db::Error::Generic, kSource, QString(), QString(), 0};
        if (!second->errors().empty()) first = second->errors().front();
        throw RaisedError(int(first.number), first.source,
                          QStringLiteral("Error conectado PARA COMPILAR Control de Versiones ") + first.description);
    }
    long long rows = -1;
    if (!second->execute(statement, &rows)) RaiseConnectionError(*second);
    second->close();
    return rows;
}

// Empties TEMP_VURD$, then inserts each DBMS_OUTPUT line with an order number counting from 1
// until get_line reports status 1. The lines are joined with CRLF.
QString ServerOutputDrainBlock() {
    const QString lines[] = {
        QStringLiteral("Begin declare lin varchar2(2000); eo number(1); orden number(6):=1;"),
        QStringLiteral("Begin Delete from TEMP_VURD$; "),
        QStringLiteral("Loop "),
        QStringLiteral("  dbms_output.get_line(lin,eo); "),
        QStringLiteral("  Exit WHEN EO=1; "),
        QStringLiteral("  Insert into TEMP_VURD$ values ( orden, lin ); "),
        QStringLiteral("  orden:=orden+1; "),
        QStringLiteral("end Loop; "),
        QStringLiteral("End; "),
        QStringLiteral("End; "),
    };
    QString block;
    for (const QString& line : lines) block += line + kCrLf;
    return block;
}

QString ServerOutputEnableBlock() {
    return QStringLiteral("Begin  DBMS_OUTPUT.ENABLE (") + QString::number(kServerOutputBufferBytes) +
           QStringLiteral("); end;");
}

// Returns true only for a non-null recordset. A caught error is parked as the pending error and
// read back, so errors from both paths are handled alike below.
bool OpenQuery(const QString& query, RecordsetRef& target) {
    try {
        target = GetRecordset(query, false);
        return bool(target);
    } catch (const RaisedError& error) {
        SetPendingError(error.info());
    }
    const ErrorInfo error = PendingError();
    // Only a closed connection offers to reconnect. Busy display is suppressed around the connect
    // window and restored whether or not that window throws.
    if (error.number == db::Error::ConnectionClosed &&
        CurrentDialogs().message(QStringLiteral("Not Connected!"), QStringLiteral("Connect to Server?"), MsgIcon::Warning,
                                 MsgButtons::YesNo) == MsgAnswer::Yes) {
        ClearPendingError();
        BusySuppress();
        try {
            if (Connector* connector = App().connector) connector->showConnectWindow();
        } catch (...) {
            BusyAllow();
            throw;
        }
        BusyAllow();
        // A failure now belongs to the caller.
        target = GetRecordset(query, false);
        return bool(target);
    }
    // Any other error, or a declined reconnect, is shown, cleared and reported as false.
    CurrentDialogs().message(QString(), error.description, MsgIcon::Critical, MsgButtons::Ok);
    ClearPendingError();
    return false;
}
