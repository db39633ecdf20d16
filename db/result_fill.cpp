#include "db/result_fill.h"
#include "db/write_back.h"
#include <QLocale>
#include <algorithm>
#include <map>
#include <time.h>

namespace db {

namespace {

void MarkKeyColumns(Recordset& rs, const QString& schema, const QString& table, const KeyColumnsLookup& keyColumns) {
    std::map<QString, std::pair<QString, QString>> tables;  // lower-case key -> schema, table
    for (const Field& f : rs.fields())
        if (!f.baseTable.isEmpty()) tables[(f.baseSchema + u'.' + f.baseTable).toLower()] = {f.baseSchema, f.baseTable};
    // Engines that do not name base tables: the table of a plain single-table query.
    const bool byName = tables.empty();
    if (byName && !table.isEmpty()) tables[table.toLower()] = {schema, table};
    for (const auto& [key, names] : tables) {
        const std::set<QString> keys = keyColumns ? keyColumns(names.first, names.second) : std::set<QString>();
        if (keys.empty()) continue;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const Field& f = rs.field(i);
            if (!byName && f.baseTable.compare(names.second, Qt::CaseInsensitive) != 0) continue;
            if (keys.count((f.baseColumn.isEmpty() ? f.name : f.baseColumn).toLower())) rs.setKeyColumn(i, true);
        }
    }
}

// The bytes the rows of a block take, without the room reserved for more: what appending it
// adds to a recordset.
size_t UsedBytes(const Recordset& rs) {
    size_t bytes = rs.physicalRowCount();  // row states
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const ColumnStore& c = rs.column(i);
        bytes += c.nullBits().size() * 8 + c.ints().size() * 8 + c.doubles().size() * 8 + c.ends().size() * 8 + c.arena().size();
        if (c.kind() == StorageKind::Variant) bytes += c.size() * sizeof(QVariant);
    }
    return bytes;
}

}  // namespace

DbError MemoryLimitError(qint64 rows, qint64 limit) {
    const QLocale c = QLocale::c();
    return DbError{Error::MemoryLimit, QStringLiteral("Connection"),
                   QStringLiteral("The result was stopped after %1 rows: more rows would pass the memory limit of %2 MB.")
                       .arg(c.toString(rows), c.toString(double(limit) / (1 << 20), 'f', limit % (1 << 20) ? 1 : 0)),
                   QStringLiteral("HY001"), 0};
}

int64_t BlockFill::CoarseNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

BlockFill::BlockFill(Recordset& result, const RecordsetOptions& options)
    : result_(&result), options_(options), streaming_(bool(options.sink)), lastHandOverNs_(CoarseNow()) {
    if (streaming()) startBlock();
}

void BlockFill::startBlock() {
    block_ = Recordset();
    for (const Field& f : result_->fields()) block_.appendField(f);
    block_.setLockType(options_.lockType);
    // Room for the whole block up front (text by the last block's bytes a row): no regrowth
    // while it fills, and its size is about what it costs the receiver.
    bytesPerRow_.resize(size_t(block_.fieldCount()), 0.0);
    for (int i = 0; i < block_.fieldCount(); ++i) {
        // A column widened for values of mixed types stays so in the next blocks.
        if (size_t(i) < widened_.size()) block_.widenColumn(i, widened_[size_t(i)]);
        ColumnStore& c = block_.column(i);
        c.reserve(size_t(blockTarget_));
        // A block ends at kMaxBlockBytes: after one huge value, no room for hundreds more.
        if (bytesPerRow_[size_t(i)] > 0)
            c.reserveBytes(size_t(std::min(bytesPerRow_[size_t(i)] * double(blockTarget_) * 1.1, double(kMaxBlockBytes))));
    }
}

qint64 BlockFill::room() const {
    if (!streaming()) return kBatchRows;
    return std::clamp<qint64>(blockTarget_ - qint64(block_.physicalRowCount()), 1, kBatchRows);
}

bool BlockFill::overLimit(size_t bytes) const { return options_.memoryLimit > 0 && bytes > size_t(options_.memoryLimit); }

bool BlockFill::handOver() {
    const size_t bytes = UsedBytes(block_);
    if (overLimit(handedBytes_ + bytes)) {
        stopReason_ = MemoryLimitError(handedRows_, options_.memoryLimit);
        return false;
    }
    const qint64 rows = qint64(block_.physicalRowCount());
    widened_.resize(size_t(block_.fieldCount()));
    for (int i = 0; i < block_.fieldCount(); ++i) {
        bytesPerRow_[size_t(i)] = double(block_.column(i).arena().size()) / double(std::max<qint64>(rows, 1));
        widened_[size_t(i)] = block_.column(i).kind();
    }
    block_.moveFirst();
    const bool more = options_.sink(std::move(block_));
    handedRows_ += rows;
    handedBytes_ += bytes;
    lastHandOverNs_ = CoarseNow();
    if (!more) {
        stopReason_ = CancelledError();
        return false;
    }
    blockTarget_ = std::min(blockTarget_ * 2, kMaxBlockRows);
    startBlock();
    return true;
}

bool BlockFill::endRows(qint64 count) {
    Recordset& target = rows();
    target.commitAppendedRows();
    total_ += count;
    // Rows may come one at a time: the callback still comes about every kBatchRows.
    if (total_ / kBatchRows != reported_ / kBatchRows || count >= kBatchRows) {
        reported_ = total_;
        if (options_.progress && !options_.progress(total_)) {
            stop(CancelledError());
            return false;
        }
    }
    if (!streaming()) {
        if (overLimit(result_->memoryUsage())) {
            stopReason_ = MemoryLimitError(total_, options_.memoryLimit);
            return false;
        }
        return true;
    }
    const qint64 held = qint64(block_.physicalRowCount());
    if (held == 0) return true;
    if (held >= blockTarget_ || UsedBytes(block_) >= kMaxBlockBytes || overdue()) return handOver();
    return true;
}

bool BlockFill::finish() {
    if (!streaming() || stopReason_ || block_.physicalRowCount() == 0) return !stopReason_;
    return handOver();
}

void BlockFill::stop(const DbError& reason) {
    if (stopReason_) return;
    // The whole rows fetched before the stop are the caller's; a row cut short is dropped.
    if (streaming()) {
        for (int i = 0; i < block_.fieldCount(); ++i) block_.column(i).truncate(block_.physicalRowCount());
        if (block_.physicalRowCount() > 0 && !handOver()) return;
    }
    stopReason_ = reason;
}

qint64 BlockFill::restart(Recordset& result) {
    result_ = &result;
    total_ = reported_ = handedRows_;
    stopReason_.reset();
    if (streaming()) startBlock();
    return handedRows_;
}

void FinishRecordset(Recordset& rs, const QString& sql, const RecordsetOptions& options,
                     const std::shared_ptr<ConnectionLink>& link, const KeyColumnsLookup& keyColumns,
                     const std::optional<DbError>& stopped) {
    rs.shrinkToFit();
    rs.moveFirst();
    rs.setLockType(options.lockType);
    QString schema, table;
    DetermineUpdateTable(rs.fields(), sql, &schema, &table);
    if (rs.fieldCount() > 0 && (options.keyInfo || !options.disconnect)) MarkKeyColumns(rs, schema, table, keyColumns);
    if (!options.disconnect) rs.attach(link, schema, table);
    rs.setStopped(stopped);
}

}  // namespace db
