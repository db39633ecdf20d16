#pragma once
// The application container: one object for the whole run that the rest of the program hands
// around. Its default member is a text (the position text of periodic-save error reports); it
// runs the batches of remote connections.
#include "db/recordset.h"
#include <QString>
#include <memory>

class DataBatch;
class DataServerHolder;

class AppContainer {
public:
    virtual ~AppContainer() = default;
    // The default member, read as text.
    QString text() const { return QStringLiteral("Kelvora"); }
    // A deep copy that shares nothing with the source and has no connection: a result kept
    // aside survives edits, requeries and reconnection of the original.
    std::unique_ptr<db::Recordset> CopyRecordset(const db::Recordset& recordset) const;

    // Remote batches run on TolmaK's data server as the user of ConnectString. Both are set
    // before each batch; the connect string holds a clear password and stays in memory.
    std::shared_ptr<DataServerHolder> TolmaK;
    QString ConnectString;
    // Runs the batch's commands and gives it their recordsets; raises the server's description.
    void ExecuteBatch(DataBatch& batch);
};

// Creation cannot fail for our own container; start-up still treats a null as fatal.
std::unique_ptr<AppContainer> CreateAppContainer();
