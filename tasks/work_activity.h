#pragma once
// The recent-activity grid of the task notes window: the objects opened or compiled in the
// task, newest first, read from the activity log of local.db3; a row opens its object.
#include "db/query.h"
#include <QString>

// A database object as the notes window names it.
struct WorkObject {
    QString type;
    QString owner;
    QString name;
    int line = 0;  // a source line to show once opened; 0 = none
    bool operator==(const WorkObject&) const = default;
};

// The grid's query, one line each joined by CR LF.
QString RecentActivitySql(int taskId);
// Runs it on LocalDb into a disconnected read-only recordset. Raises when that fails.
RecordsetRef LoadRecentActivity(int taskId);

// The object a grid row names, read by column name without regard to case: TYPE or
// OBJECT_TYPE, NAME or OBJECT_NAME, OWNER, LINE, and "object" holding type, owner and name in
// one text. Missing columns and nulls leave parts empty.
WorkObject ObjectOfRow(const db::Recordset& row);
// A double click on the current row: when its object has a name and a type, its code is
// opened, and a line the row carries is shown with "Goto Line". Returns whether it opened.
bool OpenActivityRow(const db::Recordset& row);
