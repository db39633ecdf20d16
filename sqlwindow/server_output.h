#pragma once
// Server output and parse check: objects the system creates in the user's schema (the table
// TEMP_VURD$ and the procedure TEMP_VURD_PARSE$) so that it can show the lines PL/SQL code
// writes and where the server found a syntax error.
#include "db/query.h"
#include <QString>

class EditorBuffer;

// The output lines as the grid shows them.
inline constexpr const char* kServerOutputQuery = "select orden as LINE, linea as DBMS_OUTPUT from TEMP_VURD$";

// Makes sure TEMP_VURD$ exists on the current connection, creating it when missing. False,
// after a warning box, when it cannot be created.
bool EnsureOutputTable();
// Enables the session's output buffer; a failure is reported and the caller goes on.
void EnableServerOutput();

struct ParseCheckResult {
    bool ok = false;      // the check itself ran
    int errorOffset = 0;  // 0-based offset of the parse error in the text; 0 when none
};
// Parses the statement on the server. ok is false when the check could not run, even after
// creating the parse procedure once.
ParseCheckResult ParseCheck(const QString& text);
// Creates or replaces TEMP_VURD_PARSE$; false after a warning box.
bool CreateParseProcedure();
// Selects, in the editor, the word at which the server reports the parse error of text, the
// statement that begins at start. Nothing on SQLite-like engines or when the check fails.
void ShowParseError(const QString& text, EditorBuffer& editor, int start);

// The parse procedure's input: each line (CR LF separated) with tabs and "--" comments blanked
// to the same length, followed by "//". A CR LF and a "//" are both two characters, so the
// server's offsets fall where they do in the text.
QString ParseCommandText(const QString& text);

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
