#pragma once
// Server output: the table TEMP_VURD$, created in the user's schema, into which the lines
// PL/SQL code writes are moved so that they can be read like a query result.
#include "db/query.h"
#include <QString>

// Makes sure TEMP_VURD$ exists on the current connection, creating it when missing. False,
// after a warning box, when it cannot be created.
bool EnsureOutputTable();
// Enables the session's output buffer; a failure is reported and the caller goes on.
void EnableServerOutput();

// The "Enable DBMS_Output" switch. Turned on over an open direct connection it makes sure
// TEMP_VURD$ exists there at once; either way a failed read-back is tried again.
void SetServerOutput(bool on);
// A connection opened: with the switch on and a direct connection, TEMP_VURD$ is made sure of.
void ServerOutputConnected();

// True when a dml statement or a block run on the current connection should read its server
// output back: the switch is on, the connection is direct (a remote run brings the lines back
// itself; SQLite-like engines have none) and the read-back has not failed on it.
bool ServerOutputReadable();
// Moves the buffered output lines into TEMP_VURD$, reads them and empties the table again.
// The lines (possibly none) on success; null after the error box on failure, and no further
// read-back until the switch is ticked again or a connection opens.
RecordsetRef FetchServerOutput();
