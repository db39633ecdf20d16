#pragma once
// The model behind ResultGrid: a view over a shared Recordset that reads cells on demand, so a
// million-row result costs no more than the rows on screen. Grouping sorts the recordset by the
// group columns (then the sort keys) once and keeps only the group boundaries; group rows, the
// records of expanded groups and the new-row line are laid out as flat rows of one table.
//
// Rows: "row" is a flat grid row (group rows included); "record" is a 0-based index into the
// recordset's current order, as valueAt takes it.
#include "db/connection.h"
#include "db/recordset.h"
#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

struct GridSortKey {
    int column = -1;
    bool descending = false;
    bool operator==(const GridSortKey&) const = default;
};

enum class GridRowKind { None, Record, Group, NewRow };

// Row-header marks.
inline const QString kNewRowMark = QStringLiteral("*");
inline const QString kEditingMark = QStringLiteral("\u270E");
inline const QString kNewRecordMark = QStringLiteral("+");
inline const QString kModifiedMark = QStringLiteral("~");
inline const QString kDeletedMark = QStringLiteral("x");

class ResultGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        ValueRole = Qt::UserRole + 1,  // the cell's value as the recordset gives it (null: invalid)
        RowKindRole,                   // int(GridRowKind)
        RecordRole,                    // record index, -1 for group rows and the new-row line
        StatusRole,                    // int(db::RecordStatus)
        GroupLevelRole,                // 0 for the outer grouping
        GroupExpandedRole,
        GroupTextRole,                 // caption + ": " + value + " (" + count + ")"
    };

    explicit ResultGridModel(QObject* parent = nullptr);

    // The grid shares the recordset with its window (the window's query wrapper keeps it too).
    // Binding clears captions, sort keys and grouping.
    void setRecordset(std::shared_ptr<db::Recordset> recordset);
    const std::shared_ptr<db::Recordset>& recordset() const { return rs_; }
    // Rows were appended to the recordset after its last one (a fetch still running): they
    // are inserted after the rows shown, so the view keeps its place and selection. A grouped
    // or sorted grid re-reads everything instead (refresh).
    void rowsAppended();
    // While set (a fetch still running), sorting, grouping, editing and deleting are refused
    // with this text (refused and lastError); reading and selecting go on.
    void setBusy(const QString& reason) { busy_ = reason; }
    const QString& busyReason() const { return busy_; }
    // Re-reads the recordset after changes made outside the grid (rows added, filter, sort).
    // A grouped grid sorts again so that every record sits in its group.
    void refresh();
    // Repaints one record after its values were changed outside the grid.
    void refreshRecord(qint64 record);
    // Repaints the rows after their statuses changed outside the grid (a transaction ended).
    // Unlike refresh it writes no pending edit: the rows are laid out again only when the
    // recordset now shows another number of them.
    void statusesChanged();

    // Columns are the recordset's fields in order; the key is the field name.
    int columnIndex(const QString& key) const;  // case-insensitive; -1 when none
    QString columnKey(int column) const;
    QString columnCaption(int column) const;
    void setColumnCaption(int column, const QString& caption);

    // Sorting and grouping, applied through the recordset's sort. False (lastError) when the
    // recordset refuses; the previous arrangement then stays.
    const std::vector<GridSortKey>& sortKeys() const { return sortKeys_; }
    const std::vector<GridSortKey>& groupBy() const { return groupBy_; }
    bool setSortKeys(const std::vector<GridSortKey>& keys) { return arrange(groupBy_, keys); }
    bool setGroupBy(const std::vector<GridSortKey>& groups) { return arrange(groups, sortKeys_); }
    bool arrange(std::vector<GridSortKey> groups, std::vector<GridSortKey> sortKeys);
    // A header click: ascending, or descending when the column is already the first sort key;
    // earlier sort keys are dropped.
    bool sortByHeader(int column);
    // The recordset's sort text for groups followed by sort keys ("[A], [B] DESC").
    QString sortText(const std::vector<GridSortKey>& groups, const std::vector<GridSortKey>& keys) const;

    // Flat rows.
    GridRowKind rowKind(int row) const;
    qint64 recordAt(int row) const;        // -1 for group rows, the new-row line and out of range
    int rowOfRecord(qint64 record) const;  // -1 when the record is in a collapsed group
    qint64 recordOfBookmark(db::Bookmark bookmark) const;
    int groupLevel(int row) const;
    int groupColumn(int row) const;
    QVariant groupValue(int row) const;
    qint64 groupRecordCount(int row) const;
    QString groupText(int row) const;
    bool isGroupExpanded(int row) const;
    void setGroupExpanded(int row, bool expanded);
    void setAllGroupsExpanded(bool expanded);

    // Editing. Cells write into the recordset's edit buffer; the row is written (update) when
    // the grid leaves it or updateRow is called.
    bool allowEdit() const { return allowEdit_; }
    void setAllowEdit(bool allow);
    bool allowAddNew() const { return allowAddNew_; }
    void setAllowAddNew(bool allow);
    bool isCellEditable(int row, int column) const;
    // Writes a value into a cell whatever the edit flags (windows writing back a value). The
    // new-row line adds a record.
    bool writeCell(int row, int column, const QVariant& value);
    // Makes record the recordset's current row, writing a pending edit of another row first.
    // record is updated when that write regrouped the rows.
    bool moveTo(qint64& record);
    bool isEditing() const;
    qint64 editingRecord() const;  // -1 when not editing
    bool updateRow();
    void cancelRowEdit();
    // Deletes records (indices in the current order). False at the first refusal.
    bool deleteRecords(std::vector<qint64> records);
    const db::DbError& lastError() const { return lastError_; }

    // Text of a value as the grid shows it: empty for null, ISO dates, numbers with a period.
    static QString DisplayText(const db::Field& field, const QVariant& value);

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void arrangementChanged();                              // sort keys or grouping
    void beforeRowUpdate(qint64 record, bool* cancel);      // before a row is written
    void editFailed(const db::DbError& error);              // a cell or row the recordset refused
    void cellEdited(qint64 record, int column);
    void refused(const QString& reason);                    // a change asked for while busy

private:
    struct Group {
        int level = 0;
        int parent = -1;
        int end = 0;  // index after its last descendant in groups_
        qint64 first = 0;
        qint64 count = 0;
        bool expanded = true;
        QVariant value;
    };
    // A stretch of flat rows: one group row, or a run of consecutive records.
    struct Segment {
        qint64 row = 0;
        qint64 record = 0;  // first record covered (a group row: its group's first)
        int group = -1;     // group row of groups_[group]; -1 for a run of records
    };
    struct RowRef {
        GridRowKind kind = GridRowKind::None;
        int group = -1;
        qint64 record = -1;
    };

    RowRef ref(int row) const;
    void computeGroups();
    void layoutRows();
    QString groupKey(int group) const;
    int leafGroupOf(qint64 record) const;
    bool groupValuesChanged(qint64 record) const;
    void notifyRecord(qint64 record);
    void notifyRow(int row);
    bool fail(const db::DbError& error);
    bool refuseWhileBusy();
    void resetRows();

    std::shared_ptr<db::Recordset> rs_;
    std::vector<QString> captions_;
    std::vector<GridSortKey> sortKeys_;
    std::vector<GridSortKey> groupBy_;
    bool appliedSort_ = false;  // the recordset's sort was set by the grid
    QString appliedSortText_;

    qint64 recordCount_ = 0;
    qint64 groupedCount_ = 0;  // records covered by groups_; later ones (new rows) follow them
    std::vector<Group> groups_;
    std::vector<Segment> segments_;  // empty when ungrouped: row == record
    qint64 rows_ = 0;                // flat rows without the new-row line
    QSet<QString> collapsed_;        // keys of collapsed groups, kept across regrouping
    quint64 resets_ = 0;             // counts re-sorts, so callers notice that records moved

    QString busy_;
    bool allowEdit_ = true;
    bool allowAddNew_ = false;
    db::DbError lastError_;
};
