#pragma once
// Filling a recordset from a query, the same for every connection: the connection appends
// rows straight into the column stores of rows() and ends each batch here; this decides when
// a streamed block is handed over, calls the progress callback and watches the memory limit.
// The finished result then gets its key flags, lock type and link the same way whatever the
// engine.
#include "db/recordset.h"
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace db {

// Streamed block sizes: the first block is small so that the first rows show at once; each
// next one doubles up to kMaxBlockRows (fewer hand-overs on big results). A block also ends
// at kMaxBlockBytes, and as soon as it has rows when kMaxBlockDelay has passed since the last
// hand-over (a slow query still shows its rows as they come).
inline constexpr qint64 kFirstBlockRows = 256;
inline constexpr qint64 kMaxBlockRows = 65536;
inline constexpr size_t kMaxBlockBytes = size_t(16) << 20;
inline constexpr std::chrono::milliseconds kMaxBlockDelay{100};
// Rows appended between two calls of endRows at most (the progress callback's step).
inline constexpr qint64 kBatchRows = 1024;

class BlockFill {
public:
    // result has its fields already.
    BlockFill(Recordset& result, const RecordsetOptions& options);

    // Where the connection appends the next rows: the result, or the block being filled.
    Recordset& rows() { return streaming() ? block_ : *result_; }
    // How many rows to append before the next endRows.
    qint64 room() const;
    // Streamed: the block waits longer than kMaxBlockDelay. An engine that steps row by row asks
    // after every row and ends its batch early, so slow rows still show (a coarse clock: a few
    // nanoseconds a call).
    bool overdue() const { return streaming_ && CoarseNow() - lastHandOverNs_ >= kMaxBlockDelayNs; }
    // The rows appended to every column since the last call become rows; a full block is
    // handed over. False when the fetch is to stop: see stopReason().
    bool endRows(qint64 count);
    // After the last row: hands over what is left. False when the sink said stop.
    bool finish();
    // The rows fetched but not yet handed over are dropped, and the fill goes on into a new
    // result with the same fields (a fetch that starts again). Returns how many rows were
    // handed over already: the new run skips them.
    qint64 restart(Recordset& result);
    // Stops at the caller's word (a cancel seen by the connection): hands over the rows so far.
    void stop(const DbError& reason);

    bool streaming() const { return streaming_; }
    qint64 total() const { return total_; }
    // Why the fetch stopped early; nothing when it did not.
    const std::optional<DbError>& stopReason() const { return stopReason_; }
    // Whether a stopped fetch still gives its result (with the rows so far): streamed, or at
    // the memory limit. A result kept whole and cancelled is a failure.
    bool stopKeepsResult() const {
        return streaming() || (stopReason_ && stopReason_->number == Error::MemoryLimit);
    }

private:
    void startBlock();
    bool handOver();
    bool overLimit(size_t bytes) const;

    static int64_t CoarseNow();
    static constexpr int64_t kMaxBlockDelayNs = std::chrono::nanoseconds(kMaxBlockDelay).count();

    Recordset* result_;
    const RecordsetOptions& options_;
    bool streaming_;
    Recordset block_;
    std::vector<double> bytesPerRow_;  // text and binary columns, as the last block held them
    std::vector<StorageKind> widened_;  // what columns widened to (values of mixed types)
    qint64 blockTarget_ = kFirstBlockRows;
    qint64 total_ = 0;
    qint64 reported_ = 0;
    qint64 handedRows_ = 0;
    size_t handedBytes_ = 0;
    int64_t lastHandOverNs_;
    std::optional<DbError> stopReason_;
};

// Lower-case names of a table's primary-key columns; empty when the engine does not tell.
using KeyColumnsLookup = std::function<std::set<QString>(const QString& schema, const QString& table)>;

// After the fetch: gives back spare room, moves to the first row, marks key columns when the
// options ask for them, attaches a result that stays connected and records why a fetch
// stopped early.
void FinishRecordset(Recordset& rs, const QString& sql, const RecordsetOptions& options,
                     const std::shared_ptr<ConnectionLink>& link, const KeyColumnsLookup& keyColumns,
                     const std::optional<DbError>& stopped = std::nullopt);

// The error of a fetch stopped at the memory limit.
DbError MemoryLimitError(qint64 rows, qint64 limit);

}  // namespace db
