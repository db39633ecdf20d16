#pragma once
// The UPDATE, INSERT and DELETE text the SQL window writes for rows of its result, the model of
// an update loop over every row, the clipboard blocks pasted into the grid and the value lists
// that Set Current keeps as macros. No widget here: the window's commands bind these to the grid.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace db {
class Recordset;
struct Field;
}  // namespace db

// The statement verbs by number: "0=Update,1=Insert Into,2=Delete From".
enum class DmlKind { Update = 0, Insert = 1, Delete = 2 };
inline const QString kDmlVerbs = QStringLiteral("0=Update,1=Insert Into,2=Delete From");
QString DmlVerb(DmlKind kind);

// A column named "ID_*" or "*_ID" (any case) identifies its row.
bool IsKeyColumnName(const QString& name);
// The group-by columns as the generators take them: "[" + key + "]" for each.
QString GroupColumnsText(const QStringList& keys);

// The statement for one record (an index in the recordset's current order). A new record
// gives an INSERT and a deleted one a DELETE whatever kind asked for; kind tells which was
// written. Conditions name the group columns, the key columns when includeKeys is set, or
// every column when the row has no key column (or for a DELETE), always with the values
// before editing, so that they find the row as it was read. An UPDATE with nothing to
// set is empty text: with onlyModified only the values that differ from the ones before
// editing are set.
QString GenerateRowDml(DmlKind& kind, const db::Recordset& rs, qint64 record, const QString& table,
                       const QString& groups, bool includeKeys, bool onlyModified);

// "Code Update (modified values)" and "Code Insert": each record's statement as a line (an
// unchanged record adds an empty line). Empty when the recordset shows no record.
QString RowsDmlText(const db::Recordset& rs, DmlKind kind, const QString& table, const QString& groups);

// "Code Update (all rows)": a commented model, then for each record an UPDATE of every field
// but the first, found by the first.
QString UpdateAllRowsModel(const db::Recordset& rs, const QString& table);

// Clipboard blocks: lines as a spreadsheet copies them (CR LF, or LF alone), values by TAB.
// The line ending the block is no line of its own.
QStringList ClipboardLines(const QString& text);
// The header line the grid copies: the field names, each followed by a TAB.
QString PasteHeaderLine(const db::Recordset& rs);
// Paste Inserting takes every line but empty ones and the header (any case).
bool IsPasteDataLine(const QString& line, const QString& header);
// The value a pasted text puts into a field: nothing for empty text (the field stays unset);
// a currency number (four decimals) for fields with a numeric scale of 1 to 19; text
// otherwise. A number that does not read is an error (error set, nullopt).
std::optional<QVariant> PastedFieldValue(const db::Field& field, const QString& text, QString* error);
// The text reported for a line that could not be inserted.
QString PasteInsertErrorText(int line, const QString& field, const QString& value, const QString& wholeLine);
inline const QString kPasteOverPosition = QStringLiteral("Paste over");
inline const QString kPasteInsertPosition = QStringLiteral("Paste as Insert");
inline const QString kPasteOverFailed = QStringLiteral("Error actualizando los datos");
inline const QString kPasteOverQuestion = QStringLiteral("Continuar con el pegado?");
inline const QString kPasteInsertQuestion = QStringLiteral("Continue inserting?");
inline const QString kPasteInsertTitle = QStringLiteral("Paste inserting");
inline constexpr int kPasteOverAskEvery = 3;
inline constexpr int kPasteInsertAskEvery = 10;
QString PasteInsertErrorsText(int errors);
// Paste Over ran out of rows with lines still to paste.
QString PasteOverLeftOverText(int notPasted, int lines);

// Set Current: the macro "Curr_" + column.
QString CurrentMacroName(const QString& column);
// The literals of a column over every record, sorted by it (the sort stays on the
// recordset), each value once per run of equal values, joined by ",". Refused (nullopt,
// refusal set) over 1000 records or when the recordset cannot sort.
std::optional<QString> EntireColumnValues(db::Recordset& rs, int field, QString* refusal);
inline constexpr qint64 kSetCurrentMaxRows = 1000;
inline const QString kSetCurrentTooMany = QStringLiteral("Not recommended for more than 1000 rows");

// Messages of the generators.
inline const QString kCodeDmlTitle = QStringLiteral("Code Insert/Update");
inline const QString kCodeDmlNoRows = QStringLiteral("No rows");
