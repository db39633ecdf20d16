#pragma once
// Running one statement on the current server and on every server of the current fast-connect
// group marked "Sincronize", then going back to the server the run started from. The result
// table has one row per server reached.
#include "db/query.h"
#include "foundation/features.h"
#include <QString>
#include <QStringList>

struct AppContext;

// The result table's fields and their sizes.
inline const QString kSyncDateField = QStringLiteral("Date");
inline const QString kSyncServerField = QStringLiteral("Server");
inline const QString kSyncResultField = QStringLiteral("Result");
inline constexpr int kSyncServerSize = 300;
inline constexpr int kSyncResultSize = 1000;
// The SQL window where statements that ran on the current server are recorded.
inline const QString kSyncRecordFile = QStringLiteral("SQL-Utils.txt");

// The server texts of the current group's buttons marked "Sincronize", in button order.
QStringList SynchronizedServerTexts();

// Runs statement on the current server and then on each synchronized server other than it;
// the current connection is put back at the end. Asks first when ask is
// set: nothing (no table) when declined. A server that cannot be connected gets no row. Raises,
// running nothing, while the current connection holds changes not yet committed.
RecordsetRef ExecuteOnSynchronizedServers(const QString& statement, bool ask);

// step while connected to each synchronized server other than the current one; the current
// connection is put back at the end. Raises, visiting none, while the current connection holds
// changes not yet committed.
void ForEachOtherSynchronizedServer(const std::function<void()>& step);

class SynchronizedServersFeature : public SynchronizedServers {
public:
    void install(AppContext& app);
    void uninstall(AppContext& app);
    std::shared_ptr<db::Recordset> executeOnAll(const QString& statement, bool ask) override;
    void forEachOtherServer(const std::function<void()>& step) override;
};
