#pragma once
// A client-side recordset: fields, rows kept column-wise, a current-row cursor, edits with
// pending status and original values, find, filters, sorting and bookmarks. It is filled by a
// connection (then usually disconnected) or built in memory by appending fields and rows.
#include "db/column_store.h"
#include "db/connection.h"
#include "db/criteria.h"
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace db {

struct Field {
    QString name;
    int type = Type::VarChar;
    qint64 definedSize = 0;  // characters for text, bytes for binary, the column size otherwise
    int precision = 0;
    int numericScale = 0;
    bool keyColumn = false;  // part of the source table's primary key
    bool nullable = true;
    // Where the column comes from, when the driver tells (used to write changes back).
    QString baseSchema;
    QString baseTable;
    QString baseColumn;
};

enum class RecordStatus : uint8_t { Unchanged = 0, Modified = 1, New = 2, Deleted = 3 };
enum class EditMode { None, InProgress, Add };
enum class SearchDirection { Forward, Backward };

struct Filter {
    enum class Kind { None, Criteria, PendingRecords };
    Kind kind = Kind::None;
    QString criteria;

    static Filter pending() { return {Kind::PendingRecords, {}}; }
    bool operator==(const Filter&) const = default;
};

// Positions as they are reported when there is no current row.
namespace Position {
enum : qint64 { Unknown = -1, BOF = -2, EOF_ = -3 };
}

using Bookmark = qint64;  // stable across sorting and filtering; -1 is no bookmark

class Recordset {
public:
    Recordset() = default;
    // Copies are independent and deep, and never connected.
    Recordset(const Recordset& other) = default;
    Recordset& operator=(const Recordset& other) = default;
    Recordset(Recordset&&) noexcept = default;
    Recordset& operator=(Recordset&&) noexcept = default;
    std::unique_ptr<Recordset> copy() const { return std::make_unique<Recordset>(*this); }

    // Fields. Appending is allowed while the recordset has no rows.
    bool appendField(const Field& field);
    bool appendField(const QString& name, int type, qint64 definedSize = 0, bool nullable = true);
    int fieldCount() const { return int(fields_.size()); }
    const Field& field(int index) const { return fields_[size_t(index)]; }
    const std::vector<Field>& fields() const { return fields_; }
    // Case-insensitive; -1 when there is no such field.
    int fieldIndex(const QString& name) const;
    void setKeyColumn(int index, bool key);

    // Cursor. Positions are 1-based; recordCount counts the rows the filter shows.
    qint64 recordCount() const;
    bool bof() const;
    bool eof() const;
    bool moveFirst();
    bool moveLast();
    bool moveNext();
    bool movePrevious();
    bool move(qint64 rows);
    qint64 absolutePosition() const;
    bool setAbsolutePosition(qint64 position);
    Bookmark bookmark() const;
    bool setBookmark(Bookmark bookmark);

    // Values of the current row (the edit buffer while editing); null is an invalid QVariant.
    QVariant value(int field) const;
    QVariant value(const QString& name) const;
    // The value as read from the source (or as last accepted); null for a new row.
    QVariant originalValue(int field) const;
    RecordStatus status() const;
    // Rows by 0-based index in the current order, without moving the cursor (for grids).
    QVariant valueAt(qint64 index, int field) const;
    RecordStatus statusAt(qint64 index) const;
    // originalValue of a row by index.
    QVariant originalValueAt(qint64 index, int field) const;
    Bookmark bookmarkAt(qint64 index) const;

    // Editing. setValue starts an edit of the current row; update ends it (and, on an
    // optimistic connected recordset, writes the row to the source table). A row written that
    // way keeps its status and its values before editing: the write sits in the connection's
    // open transaction, so they stay pending until acceptWrittenRows (commit) or cancelBatch
    // (rollback).
    bool setValue(int field, const QVariant& value);
    bool setValue(const QString& name, const QVariant& value);
    bool addNew();
    bool update();
    bool cancelUpdate();
    bool deleteRecord();
    EditMode editMode() const { return editMode_; }
    // Writes every pending change to the source table (connected recordsets only). Rows that
    // fail stay pending; the result is false when any failed.
    bool updateBatch();
    // Undoes every pending change.
    void cancelBatch();
    // Makes the pending changes the new original values, without writing anything.
    void acceptChanges();
    // The transaction that holds the rows written in place was committed: their values become
    // the originals. Pending changes not yet written stay pending.
    void acceptWrittenRows();
    // The transaction that held the rows written in place ended, in whatever way: committed,
    // as acceptWrittenRows; rolled back, the rows are pending changes again, not yet written.
    void transactionEnded(TransactionEnd end);
    bool hasPendingChanges() const;

    // Searching, filtering and sorting.
    bool find(const QString& criteria, qint64 skipRecords = 0, SearchDirection direction = SearchDirection::Forward);
    const Filter& filter() const { return filter_; }
    bool setFilter(const Filter& filter);
    bool setFilter(const QString& criteria);  // empty text clears the filter
    QString sort() const { return sortText_; }
    // "A, B DESC"; empty restores the fetched order. The current record stays current.
    bool setSort(const QString& sort);

    // Connection.
    LockType lockType() const { return lockType_; }
    void setLockType(LockType type) { lockType_ = type; }
    bool isConnected() const;
    // Connected, and to that connection.
    bool isConnectedTo(const Connection* connection) const { return isConnected() && link_.link->connection == connection; }
    void detach();
    // Attaches to a connection for writing back to table (schema-qualified when schema is set).
    void attach(std::shared_ptr<ConnectionLink> link, const QString& schema, const QString& table);
    QString updateTable() const { return updateTable_; }

    // The error of the last failed call.
    const DbError& lastError() const { return lastError_; }
    // Bytes held for the rows (column arrays, arenas, row state).
    size_t memoryUsage() const;

    // For the fetch code and the file codec: raw column access and bulk row appends.
    ColumnStore& column(int field) { return columns_[size_t(field)]; }
    const ColumnStore& column(int field) const { return columns_[size_t(field)]; }
    // Rows appended straight into the columns; every column must have grown by the same count.
    void commitAppendedRows();
    // Appends the rows of a streamed block (a recordset of the same fields, as
    // RecordsetOptions::sink gives them) after the last row; the block's column data moves
    // over. A recordset without fields becomes the block. The current row, bookmarks and an edit in progress stay; a current position past
    // the end stays past the end, and a recordset that showed no rows moves to its first. An
    // active filter shows only the new rows it matches; an active sort puts each new row in
    // its sorted place (ties after the rows already there), while the rows already shown keep
    // their order. False (with TypeMismatch) when the fields differ, or (ReadOnly) when the
    // block holds pending changes.
    bool appendRows(Recordset&& block);
    // For a streamed result: takes the key flags, lock type, update table and connection link
    // that the fetch's end gave to the recordset openRecordset returned, and why it stopped.
    void finishFrom(const Recordset& result);
    // Why the fetch that filled this recordset stopped before its last row (cancelled, stopped
    // by its sink, the memory limit); nothing when it read every row.
    const std::optional<DbError>& stopped() const { return stopped_; }
    void setStopped(const std::optional<DbError>& reason) { stopped_ = reason; }
    // The file these rows were last saved to or read from, so a later save that fails can
    // point at it; bookkeeping beside the rows, so it may be set on a const recordset. A copy
    // starts without it: its rows go their own way from then on.
    const QString& storedIn() const { return storedIn_.file; }
    void setStoredIn(const QString& file) const { storedIn_.file = file; }
    // Gives back the room that growing the columns left over (after a fetch).
    void shrinkToFit();
    size_t physicalRowCount() const { return statuses_.size(); }
    RecordStatus physicalStatus(size_t row) const;
    bool isRemoved(size_t row) const;
    // Original values of a row that has them: the index into originalColumn(), or -1.
    qint64 originalIndex(size_t row) const;
    const ColumnStore& originalColumn(int field) const { return originals_[size_t(field)]; }
    // Rebuilds a recordset from raw parts (the file codec).
    void restoreRows(std::vector<RecordStatus> statuses, std::vector<ColumnStore> columns,
                     std::vector<ColumnStore> originals, std::unordered_map<size_t, size_t> originalIndex);

    // Value conversions between a field's storage and QVariant.
    static QVariant cellValue(const Field& field, const ColumnStore& column, size_t row);
    // Converts value to the kind of the column; false (and error) when it does not convert. A
    // column of mixed values takes any value as the type it is.
    static bool storeCell(const Field& field, ColumnStore& column, size_t row, const QVariant& value, DbError* error);
    // Converts value to the field's type (to the given column kind).
    static std::optional<QVariant> convertValue(const Field& field, const QVariant& value, DbError* error);
    static std::optional<QVariant> convertValue(const Field& field, StorageKind kind, const QVariant& value, DbError* error);
    // Widens a column for a value its kind cannot hold exactly: to Variant (values of any type)
    // or, from dates, to Text. Its cells and their values before editing keep their values: a
    // date becomes its text ("2024-01-02 10:30:00") where the column becomes text or mixed, as
    // an engine that keeps dates as text holds it; others their own type.
    void widenColumn(int field, StorageKind kind);
    void makeMixed(int field) { widenColumn(field, StorageKind::Variant); }
    // The kind two parts of one column widen to when they differ: Text for dates and text,
    // Variant otherwise.
    static StorageKind CommonKind(StorageKind a, StorageKind b);

private:
    enum : uint8_t { Removed = 4 };  // a physical row that no longer exists (new row undone)

    bool fail(long number, const QString& description);
    void succeed() { lastError_ = DbError{}; }
    bool hasCurrent() const;
    qint64 currentPhysical() const;
    bool finishEdit();  // implicit update before moving
    void rebuildView();
    void materializeView();
    bool visible(size_t row) const;
    QVariant criteriaValue(int field, size_t row) const;
    void snapshotOriginal(size_t row);
    void restoreOriginal(size_t row);
    void dropOriginal(size_t row);
    bool writeRow(size_t row, RecordStatus change, const std::vector<std::optional<QVariant>>* buffer);
    void removeFromView(size_t row);
    qint64 viewSize() const;
    size_t viewAt(qint64 index) const;

    std::vector<Field> fields_;
    std::vector<ColumnStore> columns_;
    std::vector<uint8_t> statuses_;  // RecordStatus or Removed, per physical row
    std::vector<ColumnStore> originals_;
    std::unordered_map<size_t, size_t> originalIndex_;  // physical row -> row in originals_
    // Rows written in place whose transaction has not ended: the source holds their current
    // values (a deleted one is gone from it).
    std::unordered_set<size_t> written_;

    // The visible order. When identity_ is set the view is every physical row in order.
    bool identity_ = true;
    std::vector<uint32_t> view_;
    qint64 pos_ = 0;             // view index; -1 BOF, viewSize() EOF
    qint64 deletedCurrent_ = -1;  // physical row just deleted: stays current until a move

    Filter filter_;
    std::optional<Criteria> criteria_;
    QString sortText_;
    std::vector<std::pair<int, bool>> sortKeys_;  // field, descending

    EditMode editMode_ = EditMode::None;
    std::vector<std::optional<QVariant>> editBuffer_;

    LockType lockType_ = LockType::BatchOptimistic;
    struct DetachedOnCopy {
        std::shared_ptr<ConnectionLink> link;
        DetachedOnCopy() = default;
        DetachedOnCopy(const DetachedOnCopy&) {}
        DetachedOnCopy& operator=(const DetachedOnCopy&) {
            link.reset();
            return *this;
        }
        DetachedOnCopy(DetachedOnCopy&&) noexcept = default;
        DetachedOnCopy& operator=(DetachedOnCopy&&) noexcept = default;
    } link_;
    QString updateSchema_;
    QString updateTable_;
    std::optional<DbError> stopped_;
    struct NotCopied {
        QString file;
        NotCopied() = default;
        NotCopied(const NotCopied&) {}
        NotCopied(NotCopied&&) noexcept = default;
        NotCopied& operator=(const NotCopied&) { file.clear(); return *this; }
        NotCopied& operator=(NotCopied&&) noexcept = default;
    };
    mutable NotCopied storedIn_;

    DbError lastError_;
};

}  // namespace db
