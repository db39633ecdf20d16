#pragma once
// Short forms and macros typed in a SQL window, expanded before a statement is sent.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Expands the statement in place; true (the text is left unchanged when expansion is off or
// the text is too long). Raises RaisedError when a FROM table has to be inferred from a
// "RELA_" column.
bool ExpandAbbreviations(QString& text);
// Statements of this many characters or more are sent as typed.
inline constexpr int kAbbreviationLimit = 4096;

// The short forms ExpandAbbreviations turns into words, for the completion list; none while
// expansion is off.
QStringList AbbreviationKeys();
// The names MacroText defines, in its order (edits pending in the Macros window count).
QStringList MacroNames();

// The table of the first token of the text by the naming convention (key "ID_" + code, other
// columns begin with the code). Raises RaisedError for a "RELA_" column: it names another
// table, not its own.
QString InferTableFromColumn(const QString& text);

// Writes name + " = " + value into MacroText, replacing that name's line or adding one. Edits
// pending in the Macros window are taken first, and the window shows the result.
void SetMacroValue(const QString& name, const QString& value);

// The value MacroText gives a name: the rest of its line after "=", trimmed. Nothing when no
// line defines the name. Edits pending in the Macros window count.
std::optional<QString> MacroValue(const QString& name);

// Every "[" + name + "]" of the text whose name MacroText defines becomes its value (values
// are not read again for names). Other bracketed text, such as a quoted identifier, stays.
void ReplaceMacroNames(QString& text);
