#pragma once
// ResultGrid: the one result grid of every window. A table view over ResultGridModel (cells read
// on demand, uniform row heights, no widget per row) with the "Agrupar" box above it, where a
// column header dropped there groups the rows by that column.
//
// Ownership: the grid shares its recordset (std::shared_ptr) with the window, whose query
// wrapper holds the same pointer; either side may outlive the other. Changes made to the
// recordset outside the grid are shown after refresh() (or refreshRow() for one row).
//
// The grid keeps the recordset's cursor on its current row, so a window's row commands read the
// current record straight from the recordset. Rows are flat grid rows (group rows and the
// new-row line included); records are indices into the recordset's current order.
#include "grid/result_grid_model.h"
#include <QItemSelectionModel>
#include <QPoint>
#include <QWidget>
#include <memory>
#include <vector>

class QKeyEvent;
class QTableView;
class ResultGridView;
class ResultGridDelegate;
class GroupByPanel;

enum class GridArea { Nothing, Cell, ColumnHeader, RowHeader, GroupRow, NewRow, GroupByBox };

struct GridHit {
    GridArea area = GridArea::Nothing;
    int row = -1;     // flat row (cells, row headers, group rows, the new-row line)
    int column = -1;  // field index (cells, column headers, group rows, the new-row line)
    QPoint pos;       // in grid coordinates
};

inline const QString kGroupByBoxText = QStringLiteral("Agrupar");

class ResultGrid : public QWidget {
    Q_OBJECT
public:
    explicit ResultGrid(QWidget* parent = nullptr);
    ~ResultGrid() override;

    // Binding shows every column with its field name as caption, clears sorting and grouping
    // and makes the first row current.
    void setRecordset(std::shared_ptr<db::Recordset> recordset);
    std::shared_ptr<db::Recordset> recordset() const;
    void refresh();
    void refreshRow(int row);
    // ResultGridModel::statusesChanged: marks repainted, a pending edit left alone.
    void statusesChanged() { model_->statusesChanged(); }
    // Rows appended to the recordset after its last one (ResultGridModel::rowsAppended).
    void rowsAppended() { model_->rowsAppended(); }
    // ResultGridModel::setBusy: changes are refused (refused) while reason is set.
    void setBusy(const QString& reason) { model_->setBusy(reason); }

    ResultGridModel* model() const { return model_; }
    QTableView* view() const;

    // Columns, by field index; keys are the field names.
    int columnCount() const { return model_->columnCount(); }
    int columnIndex(const QString& key) const { return model_->columnIndex(key); }
    QString columnKey(int column) const { return model_->columnKey(column); }
    QString columnCaption(int column) const { return model_->columnCaption(column); }
    // A column is never narrower than its caption needs (the sort arrow included when it shows
    // one): a longer caption widens it, and a width asked for below that is raised to it.
    void setColumnCaption(int column, const QString& caption);
    bool isColumnVisible(int column) const;
    void setColumnVisible(int column, bool visible);
    int columnWidth(int column) const;  // pixels
    void setColumnWidth(int column, int pixels);
    // The narrowest width that shows the column's caption whole.
    int captionWidth(int column) const;

    // Sorting and grouping. False when the recordset refuses (see lastError()).
    const std::vector<GridSortKey>& sortKeys() const { return model_->sortKeys(); }
    bool setSortKeys(const std::vector<GridSortKey>& keys) {
        commitEditor();
        return model_->setSortKeys(keys);
    }
    bool sortBy(int column, bool descending = false) { return setSortKeys({GridSortKey{column, descending}}); }
    const std::vector<GridSortKey>& groupBy() const { return model_->groupBy(); }
    bool setGroupBy(const std::vector<GridSortKey>& groups) {
        commitEditor();
        return model_->setGroupBy(groups);
    }
    bool addGroupColumn(int column, bool descending = false);
    // Both at once: one sort of the recordset instead of two.
    bool arrange(const std::vector<GridSortKey>& groups, const std::vector<GridSortKey>& keys) {
        commitEditor();
        return model_->arrange(groups, keys);
    }
    void setAllGroupsExpanded(bool expanded) { model_->setAllGroupsExpanded(expanded); }
    bool isGroupByBoxVisible() const;
    void setGroupByBoxVisible(bool visible);
    QString groupByBoxText() const;
    void setGroupByBoxText(const QString& text);

    // Rows.
    int rowCount() const { return model_->rowCount(); }
    GridRowKind rowKind(int row) const { return model_->rowKind(row); }
    qint64 recordAt(int row) const { return model_->recordAt(row); }
    int rowOfRecord(qint64 record) const { return model_->rowOfRecord(record); }
    int currentRow() const;
    int currentColumn() const;
    qint64 currentRecord() const { return model_->recordAt(currentRow()); }
    // False when the row cannot be left (its pending edit was refused) or does not exist.
    bool setCurrentCell(int row, int column);
    // Makes the recordset's current record the grid's current row.
    void followRecordset();
    std::vector<int> selectedRows() const;
    std::vector<qint64> selectedRecords() const;
    QVariant cellValue(int row, int column) const;
    QString cellText(int row, int column) const;
    // Writes a value as the cell editor would, whatever the edit flags (a value edited
    // elsewhere, a mark toggled by the window).
    bool setCellValue(int row, int column, const QVariant& value) { return model_->writeCell(row, column, value); }

    // Editing.
    bool allowEdit() const { return model_->allowEdit(); }
    void setAllowEdit(bool allow) { model_->setAllowEdit(allow); }
    bool allowAddNew() const { return model_->allowAddNew(); }
    void setAllowAddNew(bool allow) {
        commitEditor();
        model_->setAllowAddNew(allow);
    }
    bool allowDelete() const { return allowDelete_; }
    void setAllowDelete(bool allow) { allowDelete_ = allow; }
    // A cell editor is open or the current row has unsaved changes.
    bool isEditing() const;
    // Closes an open cell editor keeping its text and writes the pending row. False (and the
    // row still pending) when the recordset refuses it.
    bool updateRow();
    // Drops the open editor and the pending changes of the row (a row being added goes).
    void cancelRowEdit();
    bool deleteSelectedRows();
    const db::DbError& lastError() const { return model_->lastError(); }

    // Look and selection.
    bool rowHeadersVisible() const;
    void setRowHeadersVisible(bool visible);
    void setMultiSelect(bool multi);
    void setWholeRowSelection(bool wholeRows);

    // What lies at pos (grid coordinates).
    GridHit HitTest(const QPoint& pos) const;

signals:
    void clicked(const GridHit& hit, Qt::MouseButton button);
    void doubleClicked(const GridHit& hit);
    // Before the grid acts on a key; set *handled to swallow it.
    void keyPressed(QKeyEvent* event, bool* handled);
    // Before a header click sorts; set *handled to take the click instead.
    void headerClicked(int column, bool* handled);
    void headerDoubleClicked(int column);
    // A left press on a header (not on a section edge): the start of a click or of a drag.
    void headerPressed(int column);
    // A header pressed and released outside the header row (not on the group-by box).
    void headerDragReleased(int column, const QPoint& globalPos);
    void selectionChanged();
    void currentCellChanged(int row, int column);
    // Before a cell editor opens; set *cancel to keep it closed (and edit elsewhere).
    void beforeEdit(int row, int column, bool* cancel);
    void afterEdit(int row, int column);
    // Before a changed row is written to the recordset; set *cancel to keep it pending.
    void beforeUpdate(int row, bool* cancel);
    void editFailed(const db::DbError& error);
    // A sort, grouping, edit or deletion asked for while the grid is busy.
    void refused(const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class ResultGridView;
    friend class ResultGridDelegate;
    friend class GroupByPanel;

    // Keeps the text of an open cell editor before the rows are laid out again.
    void commitEditor();
    void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void onHeaderClicked(int column);
    void syncArrangement();
    void saveCurrent();
    void restoreCurrent();
    void updateRowHeight();
    void fitColumnWidths();
    void keepCaptionWhole(int column);
    QItemSelectionModel::SelectionFlags selectCommand() const;
    int firstVisibleColumn() const;
    int groupRowLeft() const;  // viewport x where group rows start
    bool inExpander(int row, const QPoint& viewportPos) const;
    void toggleGroup(int row);
    void toggleGroupDirection(int level);
    void removeGroupLevel(int level);

    ResultGridModel* model_ = nullptr;
    ResultGridView* view_ = nullptr;
    ResultGridDelegate* delegate_ = nullptr;
    GroupByPanel* panel_ = nullptr;
    bool allowDelete_ = false;
    bool rebinding_ = false;
    bool reverting_ = false;
    int headerPress_ = -1;
    quint64 resets_ = 0;
    db::Bookmark savedBookmark_ = -1;
    bool savedOnNewRow_ = false;
    int savedColumn_ = -1;
};
