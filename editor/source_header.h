#pragma once
// What the source window reads from the text itself: the header that names the object (type,
// owner, name), the header of the program unit around the cursor, and the texts built from
// them (the position label, Code Call, file names from titles, the file forms of the text).
#include <QString>

struct SourceHeader {
    bool found = false;     // a line with a header keyword was found (the name may be empty)
    QString type;           // "PROCEDURE", "FUNCTION", "PACKAGE BODY", "PACKAGE", "VIEW", "TRIGGER"
    QString owner;          // the owner written in front of the name, else the owner passed in
    QString name;
    int line = -1;          // index of the header line (from 0)
    QString qualifiedLine;  // that line, with the owner put in front of an unqualified name
};

// What a line of code is in at its start: comments, 'literals' and "quoted names" may run on
// from the line before.
enum class CodeState { Code, BlockComment, Literal, QuotedName };
// The line with every character outside code (comments, literals, quoted names) made a blank;
// state goes in as the line starts and comes out as it ends.
QString CodeOfLine(QStringView line, CodeState& state);
// The first word of code in the text (letters, digits, "_", "$", "#"), past comments and blanks.
QString FirstCodeWord(const QString& text);

// The header keyword match on one line (PROCEDURE, FUNCTION, BODY, PACKAGE, VIEW, TRIGGER, in
// that order, any case): a keyword counts as a whole word of code, never inside a name, a
// comment or a literal. owner: the window's owner; empty leaves the line as it is. state: as
// CodeOfLine's, for a line inside a text; the first overload reads the line on its own.
SourceHeader MatchHeaderLine(const QString& line, const QString& owner);
SourceHeader MatchHeaderLine(const QString& line, const QString& owner, CodeState& state);
// The first line of the text (split at CR LF) with a header keyword.
SourceHeader ParseHeader(const QString& text, const QString& owner);

// The unit header search: backward (or forward) from cursor + offset for "PROCEDURE",
// "FUNCTION" or the separator "--*--", any case, skipping matches commented out with "--".
// The position (from 0) of the keyword, or just after a separator and its line break. When
// none is found: backward gives 0, forward the position just before the cursor.
int FindUnitHeader(const QString& text, int cursor, bool backward, int offset);
// The current unit header at the cursor: up to 400 characters from the unit header found
// backward from 10 characters after the cursor; empty when none stands before the cursor.
QString CurrentUnitHeader(const QString& text, int cursor);
// The position label's text for a unit header: its first line cut to 80 characters and one
// blank.
QString UnitHeaderLabel(const QString& header);
// Code Call: the clipboard text calling the unit (a block for procedures, a select otherwise).
// The header's CR LF become blanks and it is cut before " RETURN ", " IS ", " AS " (any case):
// its first word is the unit's kind, the rest its signature.
QString CodeCallText(const QString& unitHeader, const QString& owner, const QString& name);

// A title made safe as a file name: quotes, "*", "?", "/" and backslash become "-", "http:"
// is removed, ":" becomes "-".
QString SafeFileName(QString title);
// The text as written to a file: in procedure mode every empty line is written as "--" (SQL*Plus
// form) or nothing, and the SQL*Plus form ends with a "/" line; text mode writes it unchanged.
QString SourceFileText(const QString& text, bool procedureMode, bool sqlplusForm);
// Writes through a temporary file "TMP" + hundredths of a second since midnight in the target's
// folder, copied over the target, then removed. On failure "Error saving" shows the error with
// "saving " + target, the temporary file stays, and false is returned.
bool WriteSourceFile(const QString& target, const QString& text, bool procedureMode, bool sqlplusForm);
