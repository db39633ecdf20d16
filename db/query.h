#pragma once
// Every statement sent to a server goes through these helpers: open a recordset, execute a
// statement, execute as another user. They raise RaisedError to their caller; OpenQuery turns
// errors into the "Not Connected!" prompt or a message box and a false result.
#include "db/connection.h"
#include "db/recordset.h"
#include "foundation/error.h"
#include <QString>
#include <memory>

// A recordset shared by a window, its grid and its print component.
using RecordsetRef = std::shared_ptr<db::Recordset>;

// Runs a query on the current connection (after the inactivity check). Not updatable gives a
// recordset detached from the connection, so it outlives it.
RecordsetRef GetRecordset(const QString& query, bool updatable);
// The same with values for the "?" markers of the query, in order. A remote data server takes
// text only: parameters there raise.
RecordsetRef GetRecordset(const QString& query, bool updatable, const std::vector<db::Parameter>& parameters);
// What GetRecordset does before it sends a query on the current connection: the inactivity
// check and the activity time (for callers that send it themselves, as a background fetch).
void BeforeCurrentQuery();
// Opens source on connection: optimistic and connected when updatable, batch-optimistic and
// detached otherwise; read-only whenever the source groups or aggregates. A null connection
// raises the closed-connection error.
RecordsetRef OpenRecordset(db::Connection* connection, const QString& source, bool updatable,
                           const std::vector<db::Parameter>& parameters = {});
// The options OpenRecordset opens with.
db::RecordsetOptions RecordsetOptionsFor(const QString& source, bool updatable);

// Executes a statement on the current connection; the rows affected (-1 when unknown or remote).
long long ExecuteSql(const QString& statement);
// The same with values for its "?" markers, in order (not on a remote data server).
long long ExecuteSql(const QString& statement, std::vector<db::Parameter> parameters);
// Executes a statement on a second connection opened as user (compiling as the
// version-control user); the rows affected.
long long ExecuteAsUser(const QString& statement, const QString& user, const QString& password);

// The PL/SQL block that moves the server output lines into TEMP_VURD$.
QString ServerOutputDrainBlock();
// Server output buffer asked of the server: 10 MB.
inline constexpr long long kServerOutputBufferBytes = 10LL * 1024 * 1024;
// The block that enables the session's output buffer.
QString ServerOutputEnableBlock();
// The output lines as the grid shows them.
inline constexpr const char* kServerOutputQuery = "select orden as LINE, linea as DBMS_OUTPUT from TEMP_VURD$";

// GetRecordset (not updatable) into target; on a closed connection offers the Connect window
// and tries once more. False, with the error shown, when nothing came back.
bool OpenQuery(const QString& query, RecordsetRef& target);

// "Ha ocurrido un error." CR LF CR LF source ": " description.
QString StandardErrorText(const ErrorInfo& error);
// Raises the most important error of the connection's last failed call.
[[noreturn]] void RaiseConnectionError(const db::Connection& connection);
// Raises the closed-connection error (number 3709).
[[noreturn]] void RaiseNotConnected();

// The batch of a text on the remote data server; raises when this run has none.
RecordsetRef RemoteBatch(const QString& text);
