// "Execute on All Sync Servers": the statement under the cursor on the current server and on
// every synchronized one; what happened on each is the window's result.
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/features.h"
#include "foundation/messages.h"
#include "sqlwindow/sql_window.h"

void DataForm::ExecuteOnAllSyncServers() {
    // The run switches the connection: a fetch still reading from it ends first.
    runner_.StopFetch();
    try {
        const Preparation preparation = runner_.Prepare();
        if (!preparation.statement) return;
        SynchronizedServers* servers = App().synchronizedServers;
        if (!servers) RaiseFeatureUnavailable(QStringLiteral("Execution on synchronized servers"));
        const RecordsetRef outcomes = servers->executeOnAll(preparation.statement->text, true);
        if (!outcomes) return;
        // These rows are no table's: grid DML must not aim at the last query's table.
        setFromTable(QString());
        bindResult(outcomes);
    } catch (const std::exception& e) {
        SetPendingError(ErrorFromException(e, QStringLiteral("Kelvora")));
        GeneralErrorBox();
    }
}
