#pragma once
// The parse check: the procedure TEMP_VURD_PARSE$, created in the user's schema on demand,
// parses a failed statement again on the server and reports the offset of the error, which
// is then selected in the editor. The SQL window and the source window's compile use it.
#include <QString>

class EditorBuffer;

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
