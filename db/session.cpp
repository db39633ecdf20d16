#include "db/session.h"
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "db/current_connection.h"
#include "db/query.h"
#include "db/session_settings.h"
#include "foundation/dialogs.h"
#include "foundation/text_helpers.h"
#include <QRegularExpression>
#include <cmath>

namespace {
constexpr double kInactivityDays = 0.25;
constexpr double kMsecsPerDay = 86400000.0;

db::Connection& OpenConnectionOrRaise() {
    db::Connection* connection = CurrentConnection().connection.get();
    if (!connection || !connection->isOpen()) RaiseNotConnected();
    return *connection;
}

void Execute(db::Connection& connection, const QString& statement) {
    if (!connection.execute(statement)) RaiseConnectionError(connection);
}

// The engine's answer to BEGIN inside an open transaction. Drivers put their "[name]" tags
// in front of the engine's message.
bool IsNestedTransactionError(const ErrorInfo& error) {
    static const QRegularExpression tags(QStringLiteral("^(\\[[^\\]]*\\])*"));
    return error.description.sliced(tags.match(error.description).capturedLength())
        .startsWith(QStringLiteral("cannot start a transaction within a transaction"));
}
}  // namespace

SessionSettings& CurrentSessionSettings() { return ContextPart(App().session); }

std::unique_ptr<db::Connection> NewConnection() {
    const auto& create = CurrentSessionSettings().createConnection;
    return create ? create() : db::CreateOdbcConnection();
}

namespace {
// A "Database =" item (any case, blanks around the name) at the start or after a ";". A scan:
// every command-line run opens a connection, and compiling an expression for it cost more.
bool NamesDatabaseItem(QStringView text) {
    const qsizetype n = text.size();
    for (qsizetype start = 0;;) {
        qsizetype i = start;
        while (i < n && text[i].isSpace()) ++i;
        if (i + 8 <= n && text.mid(i, 8).compare(QLatin1String("database"), Qt::CaseInsensitive) == 0) {
            i += 8;
            while (i < n && text[i].isSpace()) ++i;
            if (i < n && text[i] == QLatin1Char('=')) return true;
        }
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), start);
        if (semicolon < 0) return false;
        start = semicolon + 1;
    }
}
}  // namespace

std::unique_ptr<db::Connection> NewConnection(const QString& connectionString, bool sqlite) {
    if (CurrentSessionSettings().createConnection) return NewConnection();
    if (sqlite && NamesDatabaseItem(connectionString)) return db::CreateSqliteConnection();
    return db::CreateOdbcConnection();
}

QDateTime SessionNow() {
    const auto& now = CurrentSessionSettings().now;
    return now ? now() : QDateTime::currentDateTime();
}

void CheckInactivity() {
    ConnectionRecord& cc = CurrentConnection();
    if (!cc.lastActivity.isValid()) return;
    const double days = double(cc.lastActivity.msecsTo(SessionNow())) / kMsecsPerDay;
    if (days <= kInactivityDays) return;
    const QString text = QStringLiteral("Han pasado ") + QString::number(std::lround(days * 24)) +
                         QStringLiteral(" hs desde la ultima actividad.") + kCrLf +
                         QStringLiteral("¿Desea intentar una reconexión?");
    if (CurrentDialogs().message(QStringLiteral("Alerta de Inactividad"), text, MsgIcon::Warning, MsgButtons::OkCancel) !=
        MsgAnswer::Ok)
        return;
    Connector* connector = App().connector;
    // Copied: a reconnection rewrites the record.
    const QString descriptor = cc.descriptor;
    if (!connector || !connector->connectByDescriptor(descriptor))
        throw RaisedError(int(db::Error::Generic), QStringLiteral("Kelvora"), QStringLiteral("Error reconectando"));
}

void StartTransaction() {
    db::Connection& connection = OpenConnectionOrRaise();
    if (!CurrentConnection().explicitTransactions) {
        if (!connection.beginTransaction()) RaiseConnectionError(connection);
        return;
    }
    try {
        Execute(connection, QStringLiteral("BEGIN TRANSACTION"));
    } catch (const RaisedError& error) {
        if (!IsNestedTransactionError(error.info())) throw;
        // A transaction left open by an earlier session: drop it and start clean.
        Execute(connection, QStringLiteral("ROLLBACK"));
        Execute(connection, QStringLiteral("BEGIN TRANSACTION"));
    }
}

void CommitWork() {
    const ConnectionRecord& cc = CurrentConnection();
    if (cc.remote) return;
    db::Connection& connection = OpenConnectionOrRaise();
    if (cc.explicitTransactions) {
        Execute(connection, QStringLiteral("COMMIT"));
        Execute(connection, QStringLiteral("BEGIN TRANSACTION"));
    } else if (!connection.commit()) {
        RaiseConnectionError(connection);
    }
}

void RollbackWork() {
    const ConnectionRecord& cc = CurrentConnection();
    if (cc.remote) return;
    db::Connection& connection = OpenConnectionOrRaise();
    if (cc.explicitTransactions) {
        Execute(connection, QStringLiteral("ROLLBACK"));
        Execute(connection, QStringLiteral("BEGIN TRANSACTION"));
    } else if (!connection.rollback()) {
        RaiseConnectionError(connection);
    }
}

int AddConnectionUser(std::function<void()> stop) {
    ConnectionRecord& cc = CurrentConnection();
    const int id = ++cc.nextUser;
    cc.users.emplace(id, std::move(stop));
    return id;
}

void RemoveConnectionUser(int id) { CurrentConnection().users.erase(id); }

bool Disconnect() {
    ConnectionRecord& cc = CurrentConnection();
    // A worker may still be inside the connection: it must be done before the object goes.
    // One at a time off the list: stopping one may end others (their windows close).
    while (!cc.users.empty()) {
        std::function<void()> stop = std::move(cc.users.begin()->second);
        cc.users.erase(cc.users.begin());
        IgnoringFailure(stop);
    }
    // Closing the connection below drops the open transaction all the same.
    IgnoringFailure([] { RollbackWork(); });
    if (cc.connection && cc.connection->isOpen()) cc.connection->close();
    cc.connection.reset();
    // A remote connection ends here too, and its clear password with it.
    cc.remote = false;
    cc.httpMode = false;
    cc.dataServer.reset();
    cc.remoteConnectString.clear();
    cc.httpPassword.clear();
    cc.connected = false;
    return true;
}
