#pragma once
// The texts of the SQL window's export and compare commands: CSV lines of the result grid, the
// row-by-row report comparing two results, the names of the text compare files and the
// "Copy for VB" string lines.
#include "db/recordset.h"
#include <QString>
#include <QStringList>
#include <vector>

// ---- Save to File (.csv) ----

// The folder of the data folder the CSV files go to, and the one file of an ungrouped grid.
inline const QString kExportedFolder = QStringLiteral("Exported");
inline const QString kUngroupedCsvFile = QStringLiteral("DataGrid.csv");

// Each caption in double quotes (a quote in it doubled), joined by ";".
QString CsvHeaderLine(const QStringList& captions);
// A field's text in double quotes, its quotes doubled, when it holds ";", a double quote or a
// line break, so the line reads back into the same fields; otherwise as it is.
QString CsvField(const QString& text);
// A value as written: a date with a time of day as "yyyy-MM-dd HH:mm:ss" (milliseconds when it
// has them), a date alone as 'yyyy-MM-dd' between single quotes, whatever the system's locale;
// anything else as the grid shows it, through CsvField.
QString CsvValueText(const db::Field& field, const QVariant& value);
// The values of the fields of one record (0-based, in the current order), joined by ";".
QString CsvDataLine(const db::Recordset& rs, qint64 record, const std::vector<int>& fields);
// The file of a group: its value made a safe file name (no "/" or "\" can leave the folder)
// and ".csv".
QString GroupCsvFileName(const QString& groupValue);
// The files of the groups in order: a group whose name comes out as an earlier group's
// (without regard to case) gets " (2)", " (3)"... before ".csv", so no group overwrites another.
QStringList GroupCsvFileNames(const QStringList& groupValues);

// ---- Compare Results ----

inline const QString kRowCountDifference = QStringLiteral("Difference in number of result rows");
inline const QString kColumnCountDifference = QStringLiteral("Difference in number of result columns");
inline const QString kSelectOtherSqlWindow = QStringLiteral("Select the other SQL Window to compare");

// heading, "This:  " + this count, "Other: " + other count, one per line.
QString CountDifferenceText(const QString& heading, qint64 thisCount, qint64 otherCount);
// The server a result came from as the report names it: for a connection string (it holds
// "=") the value after "Data" and "=" up to ";", else the text itself.
QString CompareServerName(const QString& sourceServer);
// CR LF + "Start Compare, this is " + table + " - " + user + "@" + server + " ".
QString CompareHeadLine(const QString& fromTable, const QString& user, const QString& sourceServer);

struct ResultComparison {
    QString lines;       // every line, each preceded by CR LF
    int fields = 0;      // fields compared on the last record that was compared
    qint64 records = 0;  // records of this result
};
// Record by record in the current orders: "Row n", then "   EXTRA - Row n" when the other
// result has no record n, the differences field by field (fields both results have), or
// "   OK - Row n identical.".
ResultComparison CompareResults(const db::Recordset& self, const db::Recordset& other);
// "Compare OK, " + (fields - 1) + " cols " + records + " rows."
QString CompareOkText(const ResultComparison& comparison);

// ---- Save for Compare / Compare to Saved ----

inline const QString kMustSaveFirst = QStringLiteral("Debe salvar para comparar primero");

// "1." (saved) or "2." (compared) + the server with "/" made "-" + ".txt".
QString CompareFileName(int number, const QString& server);

// The file Save for Compare wrote last, kept for the run of the program.
struct ResultExportState {
    QString savedCompareFile;
};
ResultExportState& ResultExport();

// ---- Copy for VB ----

// The statement as string literals: each line in double quotes, lines joined by " & _".
QString CopyForVbText(const QString& statement);
