// "Execute on All Sync Servers": the statement under the cursor on the current server and on
// every synchronized one; what happened on each is the window's result.
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/features.h"
#include "foundation/messages.h"
#include "sqlwindow/bind_variables.h"
#include "sqlwindow/sql_window.h"

void DataForm::ExecuteOnAllSyncServers() {
    // The run switches the connection: a fetch still reading from it ends first.
    runner_.StopFetch();
    try {
        const Preparation preparation = runner_.Prepare();
        if (!preparation.statement) return;
        SynchronizedServers* servers = App().synchronizedServers;
        if (!servers) RaiseFeatureUnavailable(QStringLiteral("Execution on synchronized servers"));
        // The record in SQL-Utils.txt is the statement and ";": no line break between them.
        QString statement = preparation.statement->text;
        // The servers take text only: values would have to be pasted into it.
        if (!FindVariables(statement).empty())
            throw RaisedError(-1, QStringLiteral("Kelvora"),
                              QStringLiteral("Execute on All Sync Servers sends the text only: write the values of its "
                                             ":name and &name variables into the statement"));
        while (!statement.isEmpty() && statement.back().isSpace()) statement.chop(1);
        const RecordsetRef outcomes = servers->executeOnAll(statement, true);
        if (!outcomes) return;
        // These rows are no table's: grid DML must not aim at the last query's table.
        setFromTable(QString());
        bindResult(outcomes);
    } catch (const std::exception& e) {
        SetPendingError(ErrorFromException(e, QStringLiteral("Kelvora")));
        GeneralErrorBox();
    }
}
