#pragma once
// The decisions of the SQL window that need no widget: its file name rules and caption, how
// generated text is appended, what the grid inserts into the editor, the literals,
// clipboard and row texts, the session-kill statement, the slot files and the activity queries.
#include "editor/editor_buffer.h"
#include "db/dialect.h"
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace db {
class Recordset;
struct Field;
}  // namespace db

// Captions and texts of the window.
inline const QString kSqlWindowCaption = QStringLiteral("SQL Window");
inline const QString kMarkNew = QStringLiteral("(New)");
inline const QString kMarkSaved = QStringLiteral("[Saved]");
inline const QString kMarkModified = QStringLiteral("*Modified*");
inline const QString kNoRows = QStringLiteral("No Rows");
inline const QString kActivityCaption = QStringLiteral("Activity");
inline const QString kActivityFile = QStringLiteral("activity.txt");
inline const QString kSqlUtilsFile = QStringLiteral("SQL-Utils.txt");
inline const QString kSqlWindowFileFilter = QStringLiteral(
    "SQL Window (*.sqw;*.sql;*.log)|*.sqw;*.sql;*.log|Text Files (*.txt)|*.txt|All Files|*.*");
inline const QString kDataFormTag = QStringLiteral("\u00B7Opt=LinCol\u00B7\u00B7caption=no\u00B7\u00B7Prevsize=7095,5355\u00B7");
inline const QString kTextoTag = QStringLiteral("\u00B7Auto=Font,Ini\u00B7\u00B7FontId=Texto\u00B7");
inline const QString kFindTag = QStringLiteral("\u00B7Name=Find\u00B7\u00B7Auto=Ini,Save\u00B7\u00B7Rsz=N\u00B7");

// N of a name "Queries-" + N + ".txt": the text between the first "-" and the next "." when
// it is a number; 0 otherwise.
int SqlWindowIndexOf(const QString& fileName);
QString QueriesFileName(int n);
bool IsActivityFile(const QString& fileName);
// "Activity" in local mode, else the connection label + " - " + the file's title.
QString SqlWindowCaption(bool localMode, const QString& connectionLabel, const QString& fileName);
// What the window's tab is cut from: the file's title first, then the rest of the caption, so
// that the tabs of windows on one server differ. The caption as it is in local mode or without
// a file.
QString SqlWindowTabTitle(bool localMode, const QString& caption, const QString& fileName);

// Appends the message as a new statement (AddMsgText): not when the text already begins with
// it (any case); a separator line first unless the text is short or already ends with one; the
// caret then lies inside the new statement, or at 0 when the text was short.
void AddMessageText(EditorBuffer& buffer, const QString& message);

// What the grid has inserted into the editor so far.
struct GridInsertionState {
    bool keyPressed = false;   // a key went to the editor since the last insertion
    bool hasPrevious = false;  // a cell was inserted since the last header insertion
    int previousRow = 0;       // its row: records from 1, other grid rows 0 or below
    qint64 headerClickMs = -1; // when a header was last clicked (ms since the epoch)
    int headerColumn = -1;
};
// A header double-click: the caption and a blank.
QString HeaderInsertionText(const QString& caption);
// A header dragged above the grid: " ," + caption + " ", or " " + caption + " " after typing.
QString HeaderDropText(const QString& caption, bool keyPressed);
// The drop counts when released more than 400 twips above the grid's top within 20 seconds of
// the header click. aboveTopTwips is how far above the top edge (negative below it).
bool HeaderDropInserts(int aboveTopTwips, qint64 msSinceHeaderClick);
// The joiner before a cell literal: none after typing; ", " when this and the previous row
// are records, or it is the previous row again; " and " after another row; " = " first.
QString CellJoiner(const GridInsertionState& state, int row);
// Records an insertion: a cell (row) or a header (nullopt), clearing the typed-key flag.
void NoteInsertion(GridInsertionState& state, std::optional<int> row);

// The literal of a value in generated SQL, by field type: "null" for null or empty text;
// numbers with a period and a leading blank when not negative; dates through to_date; text
// quoted with quotes doubled; anything else as its plain text.
QString SqlLiteral(const QVariant& value, int type);
// SqlLiteral of a grid cell (record index in the current order); empty for a negative column.
QString GridCellLiteral(const db::Recordset& rs, int column, qint64 record);

// Long values are edited in the multi-line input window: over 120 characters, holding a line
// break, or when "&Multiline Edit Box" is checked.
bool NeedsMultiLineEditor(const QString& value, bool multilineChecked);
inline const QString kMultiLineTitle = QStringLiteral("Multiple Lines");

// "Lin " + (line + 1) + " Col " + column.
QString LinColText(int line, int column);
// Top of CantRows in twips: 60 with the elapsed time shown, else 120.
int CantRowsTopTwips(bool showElapsedTime);

// "Paste Special": the clipboard lines as a value list, quoted unless every line is a number.
QString PasteSpecialText(const QString& clipboard);
// "Columns List": the keys one per line joined by "," lines, ending with CR LF.
QString ColumnsListText(const QStringList& keys);
// "&To SQL Window": one line per row, each field's text followed by a blank.
QString RowsAsText(const db::Recordset& rs);

// "Kill Session": the statement and the question; nothing when SID is empty. SID and SERIAL#
// that are not whole numbers give a refusal (the text to show) and no statement.
struct KillSessionRequest {
    QString statement;
    QString question;
    QString refusal;
};
std::optional<KillSessionRequest> KillSessionFor(const QString& sid, const QString& serial, const QString& user,
                                                 QString machine);
inline const QString kKillSessionTitle = QStringLiteral("Kill session");
// "Kill Session" on an engine whose catalogue ends sessions: the same question and refusal,
// with the session id the catalogue takes in statement; nothing when it is empty.
std::optional<KillSessionRequest> KillCatalogSessionFor(const QString& id, const QString& user, QString machine);

// "Open Object": the first columns whose names end with OWNER, NAME and TYPE.
struct GridObjectRef {
    QString type;
    QString owner;
    QString name;
    int line = 0;  // from a LINE column; 0: none
};
GridObjectRef ObjectOfRow(const QStringList& columnNames, const QStringList& values);

// Auxiliary slots: tabs 1 "None" .. 4 "Aux3"; a slot's file is "Aux" + tab + ".rst.dat".
inline constexpr int kAuxTabNone = 1;
inline constexpr int kAuxTabCount = 4;
QString AuxSlotFile(int tab);

// The state is saved before a run when more than 2 minutes passed since the last save or restore.
bool StateSaveDue(const QDateTime& lastStateTime, const QDateTime& now);

// The text of the activity window for a task: three queries, each closed by a separator line.
QString ActivityQueriesText(int taskId);
// ViewTableData: the first rows of a table, "LIMIT 50" on SQLite-like engines.
QString ViewTableDataText(const QString& table, const QString& owner, const db::Dialect& dialect);

// The where text of the last Set Current, for "Where [Curr_..." (one for all SQL windows).
QString PendingWhereText();
void SetPendingWhereText(const QString& text);
// column + " in ( [Curr_" + column + "] )".
QString PendingWhereFor(const QString& column);
