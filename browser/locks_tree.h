#pragma once
// The sessions tree of the sessions-and-locks window, as logic: from the rows of the sessions
// query to nodes grouped by state, where the session that blocks another hangs under the
// session it blocks.
#include "db/catalog.h"
#include "db/query.h"
#include "db/recordset.h"
#include <QString>
#include <QStringList>
#include <vector>

inline const QString kLocksActiveKey = QStringLiteral("Active");
inline const QString kLocksInactiveKey = QStringLiteral("Inactive");

// The statement the window runs (CR LF line breaks, as the query helpers build it).
QString SessionsTreeQuery();

// The sessions of an engine's own catalogue in the columns of the sessions query: a session
// waiting for a lock names its holder in bloqueando_a_sid and the object in lockwait; columns
// the engine has nothing for stay empty.
RecordsetRef CatalogSessionRows(const std::vector<db::CatalogSession>& sessions, const std::vector<db::CatalogLock>& locks);

// One row of the sessions query, as the grid shows its values.
struct SessionRow {
    QString logonTime, instId, sid, serial, username, status, blockingInstance, blockingSid, sql;
};

// The rows of a result of the sessions query; raises when a column is missing.
std::vector<SessionRow> SessionRowsOf(const db::Recordset& rows);

// "I" + instance + "-Sess." + SID.
QString SessionKey(const QString& instance, const QString& sid);
// The key of the session a record of the sessions query shows; empty without its columns.
QString SessionKeyOfRecord(const db::Recordset& rows, qint64 record);

struct LocksTreeNode {
    QString key;
    QString text;
    QString parent;       // empty for the two state groups
    QStringList children; // keys, in display order
};

struct LocksTree {
    // The state groups first, then the sessions in row order.
    std::vector<LocksTreeNode> nodes;
    // Set when the build stopped: nodes then hold what was built up to that point.
    QString error;

    const LocksTreeNode* find(const QString& key) const;
};

LocksTree BuildLocksTree(const std::vector<SessionRow>& rows);
