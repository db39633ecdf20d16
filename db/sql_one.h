#pragma once
// Statements written line by line, and one shared recordset for short dictionary look-ups:
//   QString sql = "Select name from sys.user$"; SqlAppend(sql, "where user#=" + n);
//   if (SqlOpen(sql) && !SqlOne().rst->eof()) name = SqlValue(0);
//   SqlClose();
// The statement is the caller's own value: nothing else can change it between building and
// running (connecting to a server runs look-ups of its own).
#include "db/query.h"
#include <QString>
#include <QVariant>

struct SqlOneState {
    RecordsetRef rst;    // result of the last SqlOpen
    bool open = false;   // opened and not yet closed
};

SqlOneState& SqlOne();

// A new line of statement.
void SqlAppend(QString& statement, const QString& text);
// target + " " + op + " " + text, or just text when target is empty.
void SqlJoin(QString& target, const QString& op, const QString& text);

// Opens statement into the shared recordset (which may be empty); false when the open
// failed (the error has been shown). Warns when the previous open was not closed.
bool SqlOpen(const QString& statement);
void SqlMoveNext();
// Moves to the next row; true when not at the end.
bool SqlNext();
// A value of the current row; raises without a current row or for an unknown field.
QVariant SqlField(int index);
QVariant SqlField(const QString& name);
// The same as text; empty for a null.
QString SqlValue(int index);
QString SqlValue(const QString& name);
void SqlClose();

// Executes statement; logs it, and on failure shows the error with the statement and returns
// false.
bool SqlExec(const QString& statement);
