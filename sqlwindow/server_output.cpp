/*
 * Keeps the TEMP_VURD$ table and the server-output switch in step with the current connection, and
 * reads buffered output back through that table. The switch and its failure flag live in
 * SqlOptions(). SetServerOutput and ServerOutputConnected reset the flag and make sure the table
 * exists. ServerOutputReadable decides whether a run should read output back. FetchServerOutput
 * drains, queries and empties the table, and sets the flag when this fails.
 */
#include "sqlwindow/server_output.h"
#include "db/current_connection.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/sql_options.h"

namespace {

const QString kCreateOutputTable = QStringLiteral("Create TABLE TEMP_VURD$(orden number(6), linea varchar2(2000))");

void Warn(const QString& description, const QString& what) {
    CurrentDialogs().message(QString(), QStringLiteral("Error ") + description + kCrLf + what, MsgIcon::Warning);
}

}  // namespace

bool EnsureOutputTable() {
    ConnectionRecord& cc = CurrentConnection();
    // The probe asks for no rows, so it fails only when the table cannot be read. It reports
    // through the connection's error list, which is cleared so the failure does not surface later.
    // Without an open connection the probe is skipped and creation is tried directly.
    if (db::Connection* connection = cc.connection.get(); connection && connection->isOpen()) {
        connection->execute(QStringLiteral("select * from TEMP_VURD$ where rownum<1"));
        if (connection->errors().empty()) return true;
        connection->clearErrors();
    }
    try {
        ExecuteSql(kCreateOutputTable);
        return true;
    } catch (const RaisedError& e) {
        Warn(e.info().description, QStringLiteral("creando tabla TEMP_VURD$"));
        return false;
    }
}

void EnableServerOutput() {
    try {
        ExecuteSql(ServerOutputEnableBlock());
    } catch (const RaisedError& e) {
        ReportError(QStringLiteral("enabling DBMS_OUTPUT"), e.info());
    }
}

namespace {
bool DirectConnectionOpen() {
    const ConnectionRecord& cc = CurrentConnection();
    return !cc.remote && CurrentDialect().has(db::Capability::PlSql) && cc.connection && cc.connection->isOpen();
}
}  // namespace

void SetServerOutput(bool on) {
    SqlOptionsState& options = SqlOptions();
    options.serverOutputOn = on;
    // Any change of the switch clears the failure flag, so switching off and on again retries the
    // read-back.
    options.serverOutputReadFailed = false;
    if (on && DirectConnectionOpen()) EnsureOutputTable();
}

void ServerOutputConnected() {
    SqlOptions().serverOutputReadFailed = false;
    if (SqlOptions().serverOutputOn && DirectConnectionOpen()) EnsureOutputTable();
}

bool ServerOutputReadable() {
    const SqlOptionsState& options = SqlOptions();
    return options.serverOutputOn && !options.serverOutputReadFailed && DirectConnectionOpen();
}

RecordsetRef FetchServerOutput() {
    try {
        // The order matters: the drain block fills the table, the query reads it, and only then
        // are the rows deleted.
        ExecuteSql(ServerOutputDrainBlock());
        RecordsetRef lines = GetRecordset(QString::fromLatin1(kServerOutputQuery), false);
        try {
            ExecuteSql(QStringLiteral("Delete from TEMP_VURD$"));
        } catch (const RaisedError&) {
            // the next drain empties it anyway
        }
        return lines;
    } catch (const RaisedError& e) {
        // Once: every later statement would fail the same way.
        SqlOptions().serverOutputReadFailed = true;
        CurrentDialogs().message(QString(),
                                 QStringLiteral("Command executed OK. ERROR retrieving DBMS_OUTPUT ") +
                                     e.info().description,
                                 MsgIcon::Critical);
        return nullptr;
    }
}
