#include "browser/locks_tree.h"
#include "db/sql_one.h"
#include "foundation/error.h"
#include "grid/result_grid_model.h"
#include <map>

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
    SqlStart(QString());
    for (const char* line : lines) SqlAppend(QString::fromLatin1(line));
    return SqlOne().statement;
}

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
        auto text = [&](size_t i) { return ResultGridModel::DisplayText(rows.field(index[i]), rows.valueAt(r, index[i])); };
        result.push_back({text(0), text(1), text(2), text(3), text(4), text(5), text(6), text(7), text(8)});
    }
    return result;
}

QString SessionKey(const QString& instance, const QString& sid) {
    return QLatin1Char('I') + instance + QStringLiteral("-Sess.") + sid;
}

QString SessionKeyOfRecord(const db::Recordset& rows, qint64 record) {
    const int instance = rows.fieldIndex(QStringLiteral("inst_id"));
    const int sid = rows.fieldIndex(QStringLiteral("SID"));
    if (instance < 0 || sid < 0 || record < 0 || record >= rows.recordCount()) return {};
    // As the tree's keys were made: from the texts the grid shows.
    return SessionKey(ResultGridModel::DisplayText(rows.field(instance), rows.valueAt(record, instance)),
                      ResultGridModel::DisplayText(rows.field(sid), rows.valueAt(record, sid)));
}

const LocksTreeNode* LocksTree::find(const QString& key) const {
    for (const LocksTreeNode& node : nodes)
        if (node.key == key) return &node;
    return nullptr;
}

namespace {
class Builder {
public:
    explicit Builder(LocksTree& tree) : tree_(tree) {}

    bool add(const QString& key, const QString& text, const QString& parent) {
        if (index_.count(key)) return fail(QStringLiteral("Two sessions have the key ") + key);
        index_[key] = tree_.nodes.size();
        tree_.nodes.push_back({key, text, parent, {}});
        if (!parent.isEmpty()) node(parent).children << key;
        return true;
    }

    // Moves a node with its children to the end of another node's children.
    bool move(const QString& key, const QString& parent) {
        if (!index_.count(key)) return fail(QStringLiteral("The blocking session ") + key + QStringLiteral(" is not listed"));
        for (QString up = parent; !up.isEmpty(); up = node(up).parent)
            if (up == key) return fail(QStringLiteral("The sessions ") + key + QStringLiteral(" and ") + parent + QStringLiteral(" block each other"));
        LocksTreeNode& moved = node(key);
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
        if (!build.move(SessionKey(row.blockingInstance, row.blockingSid), SessionKey(row.instId, row.sid))) return tree;
    }
    return tree;
}
