/*
 * Builds and runs the task notes window's recent-activity query and turns the grid's current row
 * into an object to open. RecentActivitySql gives the text, and LoadRecentActivity runs it on the
 * local database into a disconnected read-only recordset, raising when there is no open connection
 * or no recordset. OpenActivityRow reads the current row through ObjectOfRow, asks the
 * source-window navigator to show that object's code and, when the row carries a line, sends Goto
 * Line to the target window.
 */
#include "tasks/work_activity.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/object_text.h"
#include "foundation/text_helpers.h"
#include "tasks/mdi_windows.h"
#include "foundation/window_commands.h"

namespace {

// A null column gives an empty QString, so a missing part stays empty rather than taking the
// variant's text.
QString textOf(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }
}  // namespace

// Keeps one row per action, object and server with its latest fecha, only Open and Compile rows of
// this task, newest first; for taskId 7 the second line reads "where taskid=7".
QString RecentActivitySql(int taskId) {
    return QStringList{QStringLiteral("select max(fecha) as fecha,  action, object,server from activity"),
                       QStringLiteral("where taskid=") + QString::number(taskId),
                       QStringLiteral("and action in ('Open', 'Compile' )"),
                       QStringLiteral("group by action, object,server"),
                       QStringLiteral("order by fecha desc")}
        .join(kCrLf);
}

RecordsetRef LoadRecentActivity(int taskId) {
    db::Connection* db = App().localDb;
    if (!db || !db->isOpen()) RaiseNotConnected();
    db::RecordsetOptions options;
    options.lockType = db::LockType::ReadOnly;
    options.disconnect = true;
    std::unique_ptr<db::Recordset> rows = db->openRecordset(RecentActivitySql(taskId), options);
    if (!rows) RaiseConnectionError(*db);
    return RecordsetRef(std::move(rows));
}


WorkObject ObjectOfRow(const db::Recordset& row) {
    WorkObject object;
    // Columns are matched in their recordset order, so when a row has both OBJECT and TYPE,
    // whichever column comes later sets the type.
    for (int i = 0; i < row.fieldCount(); ++i) {
        const QString field = row.field(i).name.toUpper();
        const QVariant value = row.value(i);
        if (field == QLatin1String("TYPE") || field == QLatin1String("OBJECT_TYPE")) {
            object.type = textOf(value);
        } else if (field == QLatin1String("NAME") || field == QLatin1String("OBJECT_NAME")) {
            object.name = textOf(value);
        } else if (field == QLatin1String("OWNER")) {
            object.owner = textOf(value);
        } else if (field == QLatin1String("LINE")) {
            object.line = value.toInt();
        } else if (field == QLatin1String("OBJECT")) {
            QString described = textOf(value);
            // The one text is split into type, owner and name, and all three replace whatever
            // earlier columns set.
            const ObjectText named = TakeObjectText(described);
            object.type = named.type;
            object.owner = named.owner;
            object.name = named.name;
        }
    }
    return object;
}

bool OpenActivityRow(const db::Recordset& row) {
    // A recordset positioned before its first or after its last row names no object.
    if (row.bof() || row.eof()) return false;
    const WorkObject object = ObjectOfRow(row);
    if (object.name.isEmpty() || object.type.isEmpty()) return false;
    if (!NavigatorFor(QStringLiteral("The source window")).showObjectCode(object.type, object.owner, object.name, 0))
        return false;
    // The line goes over as the command argument before the verb is sent; with no target window
    // the object stays open at its start and the result is still true.
    if (object.line > 0 && TargetWindow()) {
        SetCommandArgument(QString::number(object.line));
        SendToWindow(*TargetWindow(), kVerbGotoLine);
    }
    return true;
}
