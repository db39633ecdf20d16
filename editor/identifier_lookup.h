#pragma once
// The identifier the "Item" commands act on (editor word, text box, grid row), and the
// look-ups built on it: the tables that have a column ("Column of ?") and the code of a
// procedure, package, view or table ("View Code").
#include "dictionary/object_identity.h"
#include "dictionary/object_search.h"
#include <QString>
#include <QStringList>
#include <functional>

class EditorBuffer;

// The selection, or else the word at the caret (up to WordSeparators on each side), which then
// becomes the selection; line breaks as blanks, trimmed, without enclosing double quotes.
QString IdentifierAt(EditorBuffer& editor);
// A text box: its whole text when nothing is selected, else the selection; cleaned the same way.
QString IdentifierInText(const QString& text, const QString& selected);
// Trimmed; a text that starts and ends with a double quote loses both.
QString CleanIdentifier(const QString& text);
// The object a grid row names, by the data fields of its columns (case ignored): TYPE or
// OBJECT_TYPE, NAME or OBJECT_NAME, OWNER, LINE, and "object" holding type, owner and name in
// one text. Nom stays empty when the row names no object.
OraObjInfo ObjectOfGridRow(const QStringList& fields, const QStringList& values);

// The last non-empty part of a name dotted at most twice, without "%TYPE", "%ROWTYPE" or ";".
QString LastNamePart(const QString& text);

// "Co&lumn of ?": the column named by an identifier ("TABLE.COLUMN" or "COLUMN").
QString ColumnOfName(const QString& identifier);
// The group a row of the column list goes to: convention tables (the 10th and 11th characters
// of the name are digits) first.
QString ColumnOfGroup(const QString& objectName);
// The tables that have a column like the identifier's column, in a new list of kind "C" grouped
// by ColumnOfGroup and shown. Nothing for an empty column; a failed query is reported.
void ColumnOf(const QString& identifier, const NewObjectList& newList);

// What "View &Code" looks for, read from an identifier such as OWNER.PKG.PROC(args).
struct CodeTarget {
    QString owner;
    QString name;
    QString member;            // a procedure inside the package name
    bool memberSearch = false;
    QString key;               // ObjectTitle("", owner, name): the "FastBuscado" tag of the result
};
CodeTarget CodeTargetOf(const QString& identifier);
// The word after the first "From" of a statement (line breaks as blanks); empty when none.
QString TableAfterFrom(const QString& statement);

struct GotoCodeRequest {
    QString identifier;      // ActiveIdentifier
    OraObjInfo rowObject;    // the object the focused grid row names (Nom empty: none)
    bool sqlWindow = false;  // the statement below may stand in for an empty identifier
    QString statement;       // the SQL window's current statement
};
struct GotoCodeResult {
    enum End { Nothing, Opened, ListShown } end = Nothing;
    QString key;                    // the tag to set on the window opened or found
    ObjectListView* list = nullptr; // the list shown (ListShown)
    bool fromStatement = false;     // the name came from the statement's FROM
};
// An open window already showing the result of a key: brought up, true.
using BringUpFound = std::function<bool(const QString& key)>;
// "View &Code": opens the object (finding a package member in its body), brings up the window
// of an earlier identical look-up, or shows the candidates. Errors are reported with the
// position "GotoProc " + key.
GotoCodeResult GotoCode(const GotoCodeRequest& request, const NewObjectList& newList, const BringUpFound& bringUp);
