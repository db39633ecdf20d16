/*
 * Builds the sessions-and-locks tree. Session rows come from a query over GV$SESSION, or from
 * catalog session and lock lists shaped into a recordset with the same column names. SessionRowsOf
 * turns that recordset into rows of display texts. BuildLocksTree first hangs each session under
 * an active or inactive root, then moves each named blocker under the row's session. Node keys
 * come from SessionKey over the instance and SID texts, so SessionKeyOfRecord must build them from
 * the same display texts to find a grid record's node.
 */
#include "browser/locks_tree.h"
#include "db/sql_one.h"
#include "foundation/error.h"
#include "db/field_types.h"
#include "grid/result_grid_model.h"
#include <algorithm>
#include <map>

// The sql column takes the statement of the session's sql_id, or of prev_sql_id when sql_id is
// null. blocking_session is read later under its alias.
QString SessionsTreeQuery() {
    static const char* const lines[] = {
        "select logon_time, inst_id, SID, serial#, username, status",
        ", blocking_instance, blocking_session bloqueando_a_sid, lockwait",
        ",( select sql_text from v$sqlarea sqlarea where sqlarea.sql_id = nvl(sesion.sql_id, prev_sql_id)) as sql",
        ",osuser ,machine ,program",
        "from SYS.GV_$SESSION sesion",
        "Where sesion.username Is Not Null",
        "order by bloqueando_a_sid,logon_time, status",
    };
    QString sql;
    for (const char* line : lines) SqlAppend(sql, QString::fromLatin1(line));
    return sql;
}

// Mirrors the query's column names. logon_time is a timestamp and the rest are VarChar(4000).
// inst_id, serial#, blocking_instance and osuser are never set here.
RecordsetRef CatalogSessionRows(const std::vector<db::CatalogSession>& sessions, const std::vector<db::CatalogLock>& locks) {
    auto rows = std::make_shared<db::Recordset>();
    rows->appendField(QStringLiteral("logon_time"), db::Type::DBTimeStamp);
    for (const char* name : {"inst_id", "SID", "serial#", "username", "status", "blocking_instance", "bloqueando_a_sid",
                             "lockwait", "sql", "osuser", "machine", "program"})
        rows->appendField(QString::fromLatin1(name), db::Type::VarChar, 4000);
    // Empty texts become null, so they read like the query's nulls.
    const auto textOrNull = [](const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    for (const db::CatalogSession& session : sessions) {
        // Only the first lock the session waits on (not granted, with a blocker) counts. Its
        // blocker fills bloqueando_a_sid, and its object, owner-qualified when an owner is known,
        // fills lockwait.
        const auto waiting = std::find_if(locks.begin(), locks.end(), [&](const db::CatalogLock& lock) {
            return lock.sessionId == session.id && !lock.granted && !lock.blockedBy.isEmpty();
        });
        rows->addNew();
        rows->setValue(QStringLiteral("logon_time"), session.since.isValid() ? QVariant(session.since) : QVariant());
        rows->setValue(QStringLiteral("SID"), session.id);
        rows->setValue(QStringLiteral("username"), textOrNull(session.user));
        rows->setValue(QStringLiteral("status"), textOrNull(session.status));
        if (waiting != locks.end()) {
            rows->setValue(QStringLiteral("bloqueando_a_sid"), waiting->blockedBy);
            const QString object = waiting->objectOwner.isEmpty() ? waiting->objectName
                                                                  : waiting->objectOwner + QLatin1Char('.') + waiting->objectName;
            rows->setValue(QStringLiteral("lockwait"), textOrNull(object));
        }
        rows->setValue(QStringLiteral("sql"), textOrNull(session.statement));
        rows->setValue(QStringLiteral("machine"), textOrNull(session.machine));
        rows->setValue(QStringLiteral("program"), textOrNull(session.program));
        rows->update();
    }
    rows->acceptChanges();
    rows->moveFirst();
    return rows;
}

// Resolves the nine column indexes once. A missing one raises an error naming the first absent
// column before any row is read.
std::vector<SessionRow> SessionRowsOf(const db::Recordset& rows) {
    static const char* const names[] = {"logon_time",        "inst_id",          "SID", "serial#", "username", "status",
                                        "blocking_instance", "bloqueando_a_sid", "sql"};
    int index[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i) {
        index[i] = rows.fieldIndex(QString::fromLatin1(names[i]));
        if (index[i] < 0)
            throw RaisedError(5, QStringLiteral("Sessions"), QStringLiteral("Column not found: ") + QString::fromLatin1(names[i]));
    }
    std::vector<SessionRow> result;
    for (qint64 r = 0; r < rows.recordCount(); ++r) {
        // Values are turned into the grid's display texts, so tree keys match what
        // SessionKeyOfRecord later derives from the grid.
        auto text = [&](size_t i) { return ResultGridModel::DisplayText(rows.field(index[i]), rows.valueAt(r, index[i])); };
        result.push_back({text(0), text(1), text(2), text(3), text(4), text(5), text(6), text(7), text(8)});
    }
    return result;
}

// For example, instance "1" and SID "57" give "I1-Sess.57". Catalog rows leave the instance empty,
// giving "I-Sess.57" on both the session and the blocker side.
QString SessionKey(const QString& instance, const QString& sid) {
    return QLatin1Char('I') + instance + QStringLiteral("-Sess.") + sid;
}

QString SessionKeyOfRecord(const db::Recordset& rows, qint64 record) {
    const int instance = rows.fieldIndex(QStringLiteral("inst_id"));
    const int sid = rows.fieldIndex(QStringLiteral("SID"));
    // A missing column or an out-of-range record gives an empty key.
    if (instance < 0 || sid < 0 || record < 0 || record >= rows.recordCount()) return {};
    // As the tree's keys were made: from the texts the grid shows.
    return SessionKey(ResultGridModel::DisplayText(rows.field(instance), rows.valueAt(record, instance)),
                      ResultGridModel::DisplayText(rows.field(sid), rows.valueAt(record, sid)));
}

// Linear search that returns the first node with the key, or null.
const LocksTreeNode* LocksTree::find(const QString& key) const {
    for (const LocksTreeNode& node : nodes)
        if (node.key == key) return &node;
    return nullptr;
}

namespace {
// index_ maps each key to its position in tree.nodes. Nodes are only appended and never removed,
// so positions stay valid. Any failure stores its message in tree.error and returns false.
class Builder {
public:
    explicit Builder(LocksTree& tree) : tree_(tree) {}

    bool add(const QString& key, const QString& text, const QString& parent) {
        // A duplicate key fails, and the first node with that key is kept.
        if (index_.count(key)) return fail(QStringLiteral("Two sessions have the key ") + key);
        index_[key] = tree_.nodes.size();
        tree_.nodes.push_back({key, text, parent, {}});
        // The parent must already be indexed, since index_.at throws otherwise. The roots are
        // added first for this reason.
        if (!parent.isEmpty()) node(parent).children << key;
        return true;
    }

    // Moves a node with its children to the end of another node's children.
    bool move(const QString& key, const QString& parent) {
        if (!index_.count(key)) return fail(QStringLiteral("The blocking session ") + key + QStringLiteral(" is not listed"));
        // Walks up from the new parent to its root. Meeting key means the parent lies in key's
        // subtree. For example, if A names B as blocker, B moves under A. If B then names A, the
        // walk from B reaches A and fails.
        for (QString up = parent; !up.isEmpty(); up = node(up).parent)
            if (up == key) return fail(QStringLiteral("The sessions ") + key + QStringLiteral(" and ") + parent + QStringLiteral(" block each other"));
        LocksTreeNode& moved = node(key);
        // Children hold keys, so the moved node keeps its whole subtree. A blocker named by
        // several rows ends up under the last of them.
        node(moved.parent).children.removeOne(key);
        moved.parent = parent;
        node(parent).children << key;
        return true;
    }

private:
    LocksTreeNode& node(const QString& key) { return tree_.nodes[index_.at(key)]; }
    bool fail(const QString& error) {
        tree_.error = error;
        return false;
    }

    LocksTree& tree_;
    std::map<QString, size_t> index_;
};
}  // namespace

// Two passes, so that a blocker listed after the row naming it already exists when it is moved.
// Any status other than INACTIVE (case-insensitive) counts as active. The first error returns the
// tree built so far with error set.
LocksTree BuildLocksTree(const std::vector<SessionRow>& rows) {
    LocksTree tree;
    Builder build(tree);
    build.add(kLocksActiveKey, kLocksActiveKey, QString());
    build.add(kLocksInactiveKey, kLocksInactiveKey, QString());
    for (const SessionRow& row : rows) {
        const QString text = row.logonTime + QLatin1Char(' ') + row.username + QLatin1Char(' ') + row.sid + QLatin1Char(',') +
                             row.serial + QLatin1Char(' ') + row.sql;
        const bool inactive = row.status.compare(QLatin1String("INACTIVE"), Qt::CaseInsensitive) == 0;
        if (!build.add(SessionKey(row.instId, row.sid), text, inactive ? kLocksInactiveKey : kLocksActiveKey)) return tree;
    }
    for (const SessionRow& row : rows) {
        if (row.blockingSid.isEmpty()) continue;
        // The blocker key comes from blocking_instance and the blocker SID. It is moved under the
        // row's own session.
        if (!build.move(SessionKey(row.blockingInstance, row.blockingSid), SessionKey(row.instId, row.sid))) return tree;
    }
    return tree;
}
