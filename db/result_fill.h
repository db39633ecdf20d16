#pragma once
// Filling a recordset from a query, the same for every connection: the connection appends
// each block of rows straight into the column stores and ends the block here; the finished
// result then gets its key flags, lock type and link the same way whatever the engine.
#include "db/recordset.h"
#include <functional>
#include <memory>
#include <set>

namespace db {

class BlockFill {
public:
    BlockFill(Recordset& rs, const RecordsetOptions& options) : rs_(rs), options_(options) {}

    // The rows appended to every column since the last block become rows of the recordset.
    // False when the progress callback asks to stop.
    bool endBlock(qint64 rows);
    qint64 total() const { return total_; }

private:
    Recordset& rs_;
    const RecordsetOptions& options_;
    qint64 total_ = 0;
    qint64 reported_ = 0;
};

// Lower-case names of a table's primary-key columns; empty when the engine does not tell.
using KeyColumnsLookup = std::function<std::set<QString>(const QString& schema, const QString& table)>;

// After the fetch: gives back spare room, moves to the first row, marks key columns when the
// options ask for them and attaches a result that stays connected.
void FinishRecordset(Recordset& rs, const QString& sql, const RecordsetOptions& options,
                     const std::shared_ptr<ConnectionLink>& link, const KeyColumnsLookup& keyColumns);

}  // namespace db
