/*
 * Copies recordsets through the recordset itself and runs remote batches on the data server,
 * turning its answer into recordsets.
 */
#include "db/app_container.h"
#include "db/data_server.h"
#include "db/rst_file.h"
#include "foundation/error.h"

std::unique_ptr<db::Recordset> AppContainer::CopyRecordset(const db::Recordset& recordset) const {
    return recordset.copy();
}

void AppContainer::ExecuteBatch(DataBatch& batch) {
    const QString source = QStringLiteral("DataServer");
    // Without a holder or its data server nothing is sent: the batch raises ConnectionClosed.
    if (!TolmaK || !TolmaK->DataServer)
        throw RaisedError(int(db::Error::ConnectionClosed), source, QStringLiteral("No data server is set for the batch"));
    const dataserver::BatchAnswer answer = TolmaK->DataServer->run(ConnectString, batch.commands());
    // The server's description is raised as the error text, before any recordset is read.
    if (!answer.description.isEmpty()) throw RaisedError(int(db::Error::Generic), source, answer.description);
    std::vector<std::shared_ptr<db::Recordset>> recordsets;
    // One unreadable result raises before setRecordsets, so the batch never receives a partial
    // list.
    for (const QByteArray& bytes : answer.recordsets) {
        QString error;
        std::unique_ptr<db::Recordset> rs = db::ReadRecordset(bytes, &error);
        if (!rs) throw RaisedError(int(db::Error::Generic), source, QStringLiteral("A result could not be read: ") + error);
        recordsets.emplace_back(std::move(rs));
    }
    batch.setRecordsets(std::move(recordsets));
}

std::unique_ptr<AppContainer> CreateAppContainer() { return std::make_unique<AppContainer>(); }
