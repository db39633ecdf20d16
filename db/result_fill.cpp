#include "db/result_fill.h"
#include "db/write_back.h"
#include <map>

namespace db {

namespace {

constexpr qint64 kProgressRows = 1024;

void MarkKeyColumns(Recordset& rs, const QString& schema, const QString& table, const KeyColumnsLookup& keyColumns) {
    std::map<QString, std::pair<QString, QString>> tables;  // lower-case key -> schema, table
    for (const Field& f : rs.fields())
        if (!f.baseTable.isEmpty()) tables[(f.baseSchema + u'.' + f.baseTable).toLower()] = {f.baseSchema, f.baseTable};
    // Engines that do not name base tables: the table of a plain single-table query.
    const bool byName = tables.empty();
    if (byName && !table.isEmpty()) tables[table.toLower()] = {schema, table};
    for (const auto& [key, names] : tables) {
        const std::set<QString> keys = keyColumns(names.first, names.second);
        if (keys.empty()) continue;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const Field& f = rs.field(i);
            if (!byName && f.baseTable.compare(names.second, Qt::CaseInsensitive) != 0) continue;
            if (keys.count((f.baseColumn.isEmpty() ? f.name : f.baseColumn).toLower())) rs.setKeyColumn(i, true);
        }
    }
}

}  // namespace

bool BlockFill::endBlock(qint64 rows) {
    rs_.commitAppendedRows();
    total_ += rows;
    // Blocks may be single rows: the callback still comes about every 1,024.
    if (total_ / kProgressRows == reported_ / kProgressRows && rows < kProgressRows) return true;
    reported_ = total_;
    return !options_.progress || options_.progress(total_);
}

void FinishRecordset(Recordset& rs, const QString& sql, const RecordsetOptions& options,
                     const std::shared_ptr<ConnectionLink>& link, const KeyColumnsLookup& keyColumns) {
    rs.shrinkToFit();
    rs.moveFirst();
    rs.setLockType(options.lockType);
    QString schema, table;
    DetermineUpdateTable(rs.fields(), sql, &schema, &table);
    if (rs.fieldCount() > 0 && (options.keyInfo || !options.disconnect)) MarkKeyColumns(rs, schema, table, keyColumns);
    if (!options.disconnect) rs.attach(link, schema, table);
}

}  // namespace db
