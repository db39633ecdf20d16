#pragma once
// Moving along the schema's relations from a SQL window: a "RELA_" + code column names the
// table of that code, whose key is "ID_" + code. From a reference value of the grid to the row
// it references, back to where the user was, and from the master row shown to its detail rows.
#include <QString>

class EditorBuffer;
class PositionHistory;
namespace db {
class Recordset;
}  // namespace db

// Site renames of the tables reached through a relation, in the options file:
//   [Relation Tables]
//   ABC_DEFG_HIJ=ABC_DEFG_HIJN
// Empty by default.
inline const QString kRelationTablesSection = QStringLiteral("Relation Tables");

// The table a column caption refers to: the caption without its first 5 characters is the
// code, split as AAA_BBBB_ + the rest; then the site's rename, if any.
QString RelationTable(const QString& caption);
// The site's name for a table (the [Relation Tables] entry, any case); the table itself when
// there is none.
QString SiteTableName(const QString& table);
// "Select * from " + table + " where " + the caption with RELA_ made ID_ + "=" + value. The
// value goes in as it is, unquoted.
QString NavigationStatement(const QString& caption, const QString& value);

// Where the editor is, remembered before a navigation; a caret at offset 0 is not.
bool RememberNavigationPosition(PositionHistory& positions, const EditorBuffer& editor);

// The caret to the end of the text, a CR LF there unless the text already ends with one, then
// the statement; the caret stays after it.
void AppendNavigationStatement(EditorBuffer& editor, const QString& statement);

// " Where " + the pending where text + CR LF at the caret (over a selection).
void InsertWhereText(EditorBuffer& editor, const QString& pendingWhere);

// The markers of a detail query, tried in this order, any case.
inline constexpr const char* kDetailMarkers[] = {"wdet", "w is det", "w es det", "w det"};
// The first marker of kDetailMarkers in the text becomes "w " + the master condition at every
// occurrence, each a whole word outside literals, quoted names and comments: "RELA" + the first ID_ field of the first row without its "ID" + "=" + its
// value; no condition without rows or such a field. False when the text holds no marker.
bool RewriteDetailMarker(QString& text, const db::Recordset* masterRows);
