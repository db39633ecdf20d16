#include "connect/synchronized_servers.h"
#include "connect/connection_open.h"
#include "connect/server_registry.h"
#include "db/current_connection.h"
#include "db/recordset.h"
#include "db/session.h"
#include "db/sql_one.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include <QRegularExpression>

namespace {
const QString kAskTitle = QStringLiteral("All Sincronized Servers");

bool sameServer(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

RecordsetRef newResultTable() {
    auto table = std::make_shared<db::Recordset>();
    table->appendField(kSyncDateField, db::Type::Date);
    table->appendField(kSyncServerField, db::Type::VarChar, kSyncServerSize);
    table->appendField(kSyncResultField, db::Type::VarChar, kSyncResultSize);
    return table;
}

// What ran on the current server is kept in the utilities window for the user to see later.
void recordStatement(const QString& statement) {
    Navigator* navigator = App().navigator;
    if (!navigator) return;
    // The statement has run: a window that cannot take its record must not stop the others.
    IgnoringFailure([&] { navigator->appendToSqlWindow(kSyncRecordFile, statement + QLatin1Char(';')); });
}

// The current server as the table names it. Every SQLite server is shown as "SQLITE:": those
// are named by their database file, else by the server text they were connected with.
QString serverName() {
    const ConnectionRecord& cc = CurrentConnection();
    DescriptorFields fields;
    if (!cc.connected || !cc.explicitTransactions || !SplitDescriptor(cc.descriptor, fields) || fields.server.isEmpty())
        return cc.server;
    static const QRegularExpression database(QStringLiteral("(?:^|[:;,])\\s*Database\\s*=\\s*([^;,]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch file = database.match(fields.server);
    if (!cc.remote && file.hasMatch()) return QStringLiteral("SQLITE:") + file.captured(1).trimmed();
    return HidePasswords(fields.server);
}

// The user's own work on the server the run starts from would be committed with the run's
// statement, or dropped when the run leaves the server: it must be finished first.
void refuseUncommittedChanges() {
    const ConnectionRecord& cc = CurrentConnection();
    if (cc.remote || !cc.connection || !cc.connection->isOpen() || !cc.connection->holdsUncommittedChanges()) return;
    throw RaisedError(int(db::Error::Generic), QStringLiteral("Kelvora"),
                      serverName() + QStringLiteral(" holds changes that are not committed yet. Commit or roll them back "
                                                    "first: the run on the synchronized servers commits on each server "
                                                    "it visits, and leaving a server drops what is pending there."));
}

// One row for the server now current, with the statement's outcome there.
void runOnCurrentServer(db::Recordset& table, const QString& statement, bool record) {
    table.addNew();
    table.setValue(kSyncDateField, SessionNow());
    table.setValue(kSyncServerField, serverName().left(kSyncServerSize));
    QString result = QStringLiteral("ok");
    if (!SqlExec(statement)) {
        result = PromptText().left(kSyncResultSize);
    } else {
        // Leaving a server rolls back what is pending there: an "ok" must stay done.
        try {
            CommitWork();
            if (record) recordStatement(statement);
        } catch (const RaisedError& error) {
            result = StandardErrorText(error.info()).left(kSyncResultSize);
        }
    }
    table.setValue(kSyncResultField, result);
    table.update();
    table.acceptChanges();
}

// step on each synchronized server other than the current one, then back to where it started.
void visitOtherServers(const std::function<void()>& step) {
    const ConnectionRecord& cc = CurrentConnection();
    const QString startServer = cc.server;
    const QString startDescriptor = cc.connected ? cc.descriptor : QString();
    // The shown name of an SQLite server is "SQLITE:" alone: its button names the server text.
    DescriptorFields start;
    SplitDescriptor(startDescriptor, start);
    bool switched = false;
    const auto goBack = [&] {
        if (!switched) return;
        if (!startDescriptor.isEmpty()) {
            ConnectByDescriptor(startDescriptor);
        } else {  // started without a connection: it must not end on some other server
            Disconnect();
            SetDisconnected();
        }
    };
    try {
        for (const QString& server : SynchronizedServerTexts()) {
            if (sameServer(server, startServer) || (!start.server.isEmpty() && sameServer(server, start.server))) continue;
            if (!switched) refuseUncommittedChanges();
            switched = true;
            if (ConnectServer(server)) step();
        }
    } catch (...) {
        goBack();
        throw;
    }
    goBack();
}
}  // namespace

QStringList SynchronizedServerTexts() {
    const ConnectState& s = Registry();
    QStringList servers;
    for (int i = 0; i < kFastConnButtons; ++i) {
        if (!s.table.slotList[size_t(i + kFastConnButtons * s.group)].sincro) continue;
        const QString server = getFastConnServer(i);
        if (!server.isEmpty()) servers << server;
    }
    return servers;
}

RecordsetRef ExecuteOnSynchronizedServers(const QString& statement, bool ask) {
    refuseUncommittedChanges();
    if (ask && CurrentDialogs().message(kAskTitle, statement, MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return {};
    RecordsetRef table = newResultTable();
    runOnCurrentServer(*table, statement, true);
    visitOtherServers([&] { runOnCurrentServer(*table, statement, false); });
    table->moveFirst();
    return table;
}

void ForEachOtherSynchronizedServer(const std::function<void()>& step) { visitOtherServers(step); }

void SynchronizedServersFeature::install(AppContext& app) { app.synchronizedServers = this; }

void SynchronizedServersFeature::uninstall(AppContext& app) {
    if (app.synchronizedServers == this) app.synchronizedServers = nullptr;
}

std::shared_ptr<db::Recordset> SynchronizedServersFeature::executeOnAll(const QString& statement, bool ask) {
    return ExecuteOnSynchronizedServers(statement, ask);
}

void SynchronizedServersFeature::forEachOtherServer(const std::function<void()>& step) {
    ForEachOtherSynchronizedServer(step);
}
