/*
 * Wraps a QTableView over a ResultGridModel, with a group-by panel above it and a delegate that
 * draws the grid lines and the full-width group rows. Keys, mouse and edit triggers reach the view
 * subclass, which first offers them to the window through the grid's signals and then turns them
 * into model calls: sort, group, expand, moveTo, updateRow and delete. The model's signals come
 * back the other way: arrangement changes rebuild the panel chips and the header arrow, and every
 * model reset is bracketed by saveCurrent and restoreCurrent, which find the current record again
 * by bookmark. Three flags tie this together: resets_ counts resets so onCurrentChanged can tell
 * the rows were laid out again under it, rebinding_ stops the position restore while a new
 * recordset is bound, and reverting_ stops re-entry while the current cell is put back. Any open
 * editor is committed or dropped before the arrangement or the recordset changes.
 */
#include "grid/result_grid_widget.h"
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Both kIndent and kExpander are used by the delegate's paint and by inExpander, so the clickable
// arrow is where it is drawn. At level 2, for example, the arrow starts 32 px right of the first
// visible column.
constexpr int kIndent = 16;    // per group level
constexpr int kExpander = 18;  // the arrow in front of a group row's text
// Caps only the width measured from content in fitColumnWidths; a caption wider than this still
// gets its full width.
constexpr int kMaxAutoWidth = 300;
}  // namespace

// ---- pieces ----

class ResultGridView : public QTableView {
public:
    // The view reads the grid's members directly (delegate_, model_, allowDelete_) and reports
    // most of its events back through the grid's signals.
    explicit ResultGridView(ResultGrid* grid) : QTableView(grid), grid_(grid) {}

    // With keep true the editor's value is written into the model before it closes; with false it
    // is dropped.
    void commitOpenEditor(bool keep);
    bool editorOpen() const { return state() == EditingState; }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    ResultGrid* grid_;
};

class ResultGridDelegate : public QStyledItemDelegate {
public:
    ResultGridDelegate(ResultGrid* grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}

    // Remembers the last editor made so commitOpenEditor can find it; the QPointer goes null by
    // itself once Qt destroys the editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor_ = editor;
        return editor;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* openEditor() const { return editor_.data(); }

private:
    ResultGrid* grid_;
    // Mutable because createEditor is a const override.
    mutable QPointer<QWidget> editor_;
};

// Holds a placeholder label at layout index 0, then one chip per group level, then a stretch; the
// label shows only while nothing is grouped.
class GroupByPanel : public QFrame {
public:
    explicit GroupByPanel(ResultGrid* grid) : QFrame(grid), grid_(grid) {
        setFrameShape(QFrame::StyledPanel);
        layout_ = new QHBoxLayout(this);
        layout_->setContentsMargins(4, 2, 4, 2);
        layout_->setSpacing(4);
        label_ = new QLabel(kGroupByBoxText, this);
        label_->setForegroundRole(QPalette::PlaceholderText);
        layout_->addWidget(label_);
        layout_->addStretch(1);
        // The height comes from the label, so the panel keeps it when the label is hidden and only
        // chips show.
        setMinimumHeight(label_->sizeHint().height() + 8);
    }

    QString text() const { return label_->text(); }
    void setText(const QString& text) { label_->setText(text); }

    // One button per group column: a click turns its order round, a right click ungroups.
    void rebuild() {
        for (QToolButton* chip : chips_) {
            chip->hide();
            layout_->removeWidget(chip);
            chip->deleteLater();  // it may be the button whose click got us here
        }
        chips_.clear();
        const std::vector<GridSortKey>& groups = grid_->model()->groupBy();
        // The placeholder text shows only while there is no grouping.
        label_->setVisible(groups.empty());
        for (int level = 0; level < int(groups.size()); ++level) {
            const GridSortKey& key = groups[size_t(level)];
            auto* chip = new QToolButton(this);
            chip->setText(grid_->columnCaption(key.column) + (key.descending ? QStringLiteral(" \u25BC") : QStringLiteral(" \u25B2")));
            chip->setContextMenuPolicy(Qt::CustomContextMenu);
            // Each lambda captures its level by value. That index stays right because every
            // arrangement change reaches syncArrangement, which rebuilds all chips.
            connect(chip, &QToolButton::clicked, grid_, [grid = grid_, level] { grid->toggleGroupDirection(level); });
            connect(chip, &QToolButton::customContextMenuRequested, grid_, [grid = grid_, level] { grid->removeGroupLevel(level); });
            // Index 1 + level puts the chips after the label and before the stretch, in group
            // order: with two groups the layout is label, chip 0, chip 1, stretch.
            layout_->insertWidget(1 + level, chip);
            chips_.push_back(chip);
        }
    }

private:
    ResultGrid* grid_;
    QHBoxLayout* layout_;
    QLabel* label_;
    std::vector<QToolButton*> chips_;
};

// The view draws no grid: grid lines drawn here can leave group rows whole.
void ResultGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The view's own grid is switched off, so the line colour is asked from the style to match
    // what the view would have drawn.
    const QColor gridColor = QColor::fromRgba(QRgb(style->styleHint(QStyle::SH_Table_GridLineColor, &option, widget)));
    const QRect& r = option.rect;
    // Record and new-row cells paint normally and then draw only their right and bottom edges;
    // neighbouring cells together make a full grid without doubled lines.
    if (index.data(ResultGridModel::RowKindRole).toInt() != int(GridRowKind::Group)) {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(gridColor);
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
        return;
    }
    // The group row's text runs across the whole row; each cell paints its own slice of it.
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->save();
    // The whole cell is filled so nothing of the normal cell look shows under the group text.
    painter->fillRect(r, selected ? palette.highlight() : palette.button());
    painter->setPen(gridColor);
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    // Every cell of the row draws the same text at the same row-wide position; the clip keeps each
    // cell to its own slice, so the slices join into one caption.
    painter->setClipRect(r);
    // The same left edge inExpander uses, so the drawn arrow and the click area line up.
    const int x = grid_->groupRowLeft() + index.data(ResultGridModel::GroupLevelRole).toInt() * kIndent;
    QStyleOption arrow;
    // A 10 px arrow, 3 px in from x and centred vertically: in a 24 px row its top is 7 px below
    // the row's top.
    arrow.rect = QRect(x + 3, option.rect.top() + (option.rect.height() - 10) / 2, 10, 10);
    arrow.palette = palette;
    arrow.state = QStyle::State_Enabled;
    const bool expanded = index.data(ResultGridModel::GroupExpandedRole).toBool();
    style->drawPrimitive(expanded ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight, &arrow, painter, widget);
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
    // The text runs to the right edge of the viewport rather than of this cell, so a short first
    // column does not cut it off.
    const int right = widget ? widget->width() : option.rect.right();
    // Clamped at 0 so a very narrow viewport gives an empty rectangle instead of a negative width.
    const QRect textRect(x + kExpander, option.rect.top(), std::max(0, right - x - kExpander), option.rect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(ResultGridModel::GroupTextRole).toString());
    painter->restore();
}

void ResultGridView::commitOpenEditor(bool keep) {
    QWidget* editor = grid_->delegate_->openEditor();
    // Does nothing when no editor is open or the delegate's pointer has already gone null.
    if (state() != EditingState || !editor) return;
    if (keep) commitData(editor);
    // NoHint closes the editor without moving to another cell.
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool ResultGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // A delayed click edit comes back later as AllEditTriggers; ask the window then.
    const bool opens = index.isValid() && state() != EditingState && trigger != SelectedClicked &&
                       (trigger == AllEditTriggers || (editTriggers() & trigger)) &&
                       (model()->flags(index) & Qt::ItemIsEditable);
    if (opens) {
        bool cancel = false;
        emit grid_->beforeEdit(index.row(), index.column(), &cancel);
        // Returning true reports the trigger as handled, so the base class opens no editor here.
        if (cancel) return true;  // handled: the window edits elsewhere
    }
    return QTableView::edit(index, trigger, event);
}

void ResultGridView::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    // The window sees each key first; anything it marks handled goes no further.
    emit grid_->keyPressed(event, &handled);
    if (handled) {
        event->accept();
        return;
    }
    const QModelIndex current = currentIndex();
    ResultGridModel* model = grid_->model_;
    if (current.isValid() && model->rowKind(current.row()) == GridRowKind::Group) {
        const int key = event->key();
        // On a group row Left and Minus collapse, Right and Plus expand; these keys then do not
        // move the current cell.
        if (key == Qt::Key_Left || key == Qt::Key_Minus || key == Qt::Key_Right || key == Qt::Key_Plus) {
            model->setGroupExpanded(current.row(), key == Qt::Key_Right || key == Qt::Key_Plus);
            event->accept();
            return;
        }
    }
    // Delete only without modifiers and only when the grid allows deleting; other combinations go
    // to the base handler.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && grid_->allowDelete_) {
        grid_->deleteSelectedRows();
        event->accept();
        return;
    }
    // Escape drops the pending row edit only while the model holds one; otherwise the base class
    // handles it.
    if (event->key() == Qt::Key_Escape && model->isEditing()) {
        grid_->cancelRowEdit();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ResultGridView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // The cell under the press is found before the base handler runs; the base handler makes the
    // cell current, and only then does a press on the arrow toggle the group.
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && index.isValid() && grid_->inExpander(index.row(), pos))
        grid_->toggleGroup(index.row());
}

void ResultGridView::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    // HitTest expects grid coordinates, so the viewport point is mapped into the grid first; this
    // is emitted for every release and every button.
    emit grid_->clicked(grid_->HitTest(viewport()->mapTo(grid_, event->position().toPoint())), event->button());
}

void ResultGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const GridHit hit = grid_->HitTest(viewport()->mapTo(grid_, pos));
    QTableView::mouseDoubleClickEvent(event);
    // A double click elsewhere on a group row toggles it; on the arrow it does not, since the
    // press there already toggled it.
    if (hit.area == GridArea::GroupRow && !grid_->inExpander(hit.row, pos)) grid_->toggleGroup(hit.row);
    emit grid_->doubleClicked(hit);
}

void ResultGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);  // commits an editor left behind first
    grid_->onCurrentChanged(current, previous);
}

// ---- the grid ----

ResultGrid::ResultGrid(QWidget* parent) : QWidget(parent) {
    // Children go in the order they were made: the view before the model it shows.
    panel_ = new GroupByPanel(this);
    view_ = new ResultGridView(this);
    model_ = new ResultGridModel(this);
    view_->setModel(model_);
    // The delegate is parented to the view but keeps the grid pointer for groupRowLeft.
    delegate_ = new ResultGridDelegate(this, view_);
    view_->setItemDelegate(delegate_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel_);
    layout->addWidget(view_, 1);
    // Focus given to the grid goes to the table.
    setFocusProxy(view_);

    view_->setWordWrap(false);
    // The delegate draws the lines itself, so group rows can stay whole.
    view_->setShowGrid(false);
    view_->setSortingEnabled(false);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectItems);
    // There is no double-click trigger, which leaves a double click free for doubleClicked and for
    // toggling groups.
    view_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked);
    QHeaderView* header = view_->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    // Content resizing samples a limited number of rows instead of walking every row of a large
    // result; fitColumnWidths adds a middle row and the last row.
    header->setResizeContentsPrecision(100);
    // Watches header presses and releases to tell column drags apart from clicks; see eventFilter.
    header->viewport()->installEventFilter(this);
    // A header click sorts; it must not select the column and move the current row.
    QObject::disconnect(header, SIGNAL(sectionPressed(int)), view_, nullptr);
    // sectionEntered is cut too, so dragging across captions does not extend a column selection.
    QObject::disconnect(header, SIGNAL(sectionEntered(int)), view_, nullptr);
    QHeaderView* rows = view_->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);  // uniform heights: nothing measured per row
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setHighlightSections(false);
    // Leaves room for the row-header marks.
    rows->setMinimumWidth(22);
    updateRowHeight();

    connect(header, &QHeaderView::sectionClicked, this, &ResultGrid::onHeaderClicked);
    connect(header, &QHeaderView::sectionDoubleClicked, this, &ResultGrid::headerDoubleClicked);
    connect(rows, &QHeaderView::sectionClicked, this, [this](int row) {
        // sectionClicked carries no position, so the cursor is read and mapped into grid
        // coordinates at the time of the click.
        emit clicked(GridHit{GridArea::RowHeader, row, -1, mapFromGlobal(QCursor::pos())}, Qt::LeftButton);
    });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ResultGrid::selectionChanged);
    connect(model_, &ResultGridModel::arrangementChanged, this, &ResultGrid::syncArrangement);
    connect(model_, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation orientation) {
        // The chips show column captions, so they are rebuilt when a caption changes, but only
        // while there are any.
        if (orientation == Qt::Horizontal && !model_->groupBy().empty()) panel_->rebuild();  // captions on the buttons
    });
    // Each model reset is bracketed: the current record is saved by bookmark before and looked up
    // again after, since a reset can move records to other rows.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &ResultGrid::saveCurrent);
    connect(model_, &QAbstractItemModel::modelReset, this, &ResultGrid::restoreCurrent);
    connect(model_, &ResultGridModel::editFailed, this, &ResultGrid::editFailed);
    connect(model_, &ResultGridModel::refused, this, &ResultGrid::refused);
    connect(model_, &ResultGridModel::beforeRowUpdate, this,
            [this](qint64 record, bool* cancel) { emit beforeUpdate(model_->rowOfRecord(record), cancel); });
    connect(model_, &ResultGridModel::cellEdited, this,
            [this](qint64 record, int column) { emit afterEdit(model_->rowOfRecord(record), column); });
}

ResultGrid::~ResultGrid() {
    // The children outlive this part of the object; their last signals must not reach it.
    model_->disconnect(this);
    view_->selectionModel()->disconnect(this);
    view_->horizontalHeader()->disconnect(this);
    view_->verticalHeader()->disconnect(this);
    view_->horizontalHeader()->viewport()->removeEventFilter(this);
}

QTableView* ResultGrid::view() const { return view_; }

void ResultGrid::setRecordset(std::shared_ptr<db::Recordset> recordset) {
    // The open editor is dropped rather than written, since its value belongs to the old
    // recordset.
    view_->commitOpenEditor(false);
    {
        // rebinding_ makes saveCurrent and restoreCurrent skip the position restore for the new
        // binding; the rollback resets it at the end of the block.
        QScopedValueRollback<bool> guard(rebinding_, true);
        model_->setRecordset(std::move(recordset));
    }
    // Columns hidden for the previous recordset are shown again.
    for (int c = 0; c < model_->columnCount(); ++c) view_->setColumnHidden(c, false);
    fitColumnWidths();
    if (rowCount() > 0) setCurrentCell(0, std::max(0, firstVisibleColumn()));
}

std::shared_ptr<db::Recordset> ResultGrid::recordset() const { return model_->recordset(); }

void ResultGrid::commitEditor() { view_->commitOpenEditor(true); }

void ResultGrid::refresh() {
    commitEditor();
    model_->refresh();
}

// A group row or the new-row line gives record -1 here.
void ResultGrid::refreshRow(int row) { model_->refreshRecord(model_->recordAt(row)); }

// Widths from the caption, the first rows and a few rows further down, never from every row.
void ResultGrid::fitColumnWidths() {
    view_->resizeColumnsToContents();
    const int rows = model_->rowCount();
    const QFontMetrics metrics = view_->fontMetrics();
    for (int c = 0; c < model_->columnCount(); ++c) {
        int width = view_->columnWidth(c);
        // Besides the sample taken by resizeColumnsToContents, the middle and last rows are
        // measured: with 1000 rows, rows 500 and 999.
        for (int row : {rows / 2, rows - 1}) {
            const QString text = model_->data(model_->index(row, c)).toString();
            // 12 px of padding around the measured text.
            if (!text.isEmpty()) width = std::max(width, metrics.horizontalAdvance(text) + 12);
        }
        // Content width is capped at kMaxAutoWidth but never goes below the caption: content 450
        // and caption 80 gives 300; content 40 and caption 80 gives 80.
        view_->setColumnWidth(c, std::max(std::min(width, kMaxAutoWidth), captionWidth(c)));
    }
}

bool ResultGrid::isColumnVisible(int column) const { return !view_->isColumnHidden(column); }
void ResultGrid::setColumnVisible(int column, bool visible) { view_->setColumnHidden(column, !visible); }
int ResultGrid::columnWidth(int column) const { return view_->columnWidth(column); }
// A width set by the window can never cut the caption.
void ResultGrid::setColumnWidth(int column, int pixels) { view_->setColumnWidth(column, std::max(pixels, captionWidth(column))); }

void ResultGrid::setColumnCaption(int column, const QString& caption) {
    model_->setColumnCaption(column, caption);
    keepCaptionWhole(column);
}

int ResultGrid::captionWidth(int column) const {
    const QHeaderView* header = view_->horizontalHeader();
    // The section showing the sort arrow: the header's own measure, which leaves room for it.
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column) return header->sectionSizeHint(column);
    // Any other: the caption in the room the style leaves for a label.
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = Qt::Horizontal;
    option.section = column;
    option.text = columnCaption(column);
    // A wide rectangle lets the style lay the label out; the difference between this rectangle and
    // the label is the style's margin round the caption.
    option.rect = QRect(0, 0, 1000, std::max(header->height(), header->sizeHint().height()));
    const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
    // For example, text 60 px wide and a label 12 px narrower than the rectangle give 72.
    return option.fontMetrics.horizontalAdvance(option.text) + option.rect.width() - label.width();
}

void ResultGrid::keepCaptionWhole(int column) {
    if (column < 0 || column >= model_->columnCount()) return;
    // Only widens the column; a column already wide enough is left alone.
    if (const int needed = captionWidth(column); view_->columnWidth(column) < needed) view_->setColumnWidth(column, needed);
}

int ResultGrid::firstVisibleColumn() const {
    const QHeaderView* header = view_->horizontalHeader();
    // Walks the sections in visual order and returns the logical index of the first one shown, or
    // -1 when every column is hidden.
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical)) return logical;
    }
    return -1;
}

// ---- sorting and grouping ----

bool ResultGrid::addGroupColumn(int column, bool descending) {
    // Regrouping re-sorts the rows, so an open editor is written first.
    commitEditor();
    std::vector<GridSortKey> groups = model_->groupBy();
    if (std::any_of(groups.begin(), groups.end(), [column](const GridSortKey& k) { return k.column == column; }))
        return true;
    groups.push_back({column, descending});
    return model_->setGroupBy(groups);
}

void ResultGrid::toggleGroupDirection(int level) {
    commitEditor();
    std::vector<GridSortKey> groups = model_->groupBy();
    // A level out of range is ignored. The result of setGroupBy is not checked here; a refusal
    // leaves the old grouping and sets the model's lastError.
    if (level < 0 || level >= int(groups.size())) return;
    groups[size_t(level)].descending = !groups[size_t(level)].descending;
    model_->setGroupBy(groups);
}

void ResultGrid::removeGroupLevel(int level) {
    commitEditor();
    std::vector<GridSortKey> groups = model_->groupBy();
    if (level < 0 || level >= int(groups.size())) return;
    groups.erase(groups.begin() + level);
    model_->setGroupBy(groups);
}

bool ResultGrid::isGroupByBoxVisible() const { return !panel_->isHidden(); }
void ResultGrid::setGroupByBoxVisible(bool visible) { panel_->setVisible(visible); }
QString ResultGrid::groupByBoxText() const { return panel_->text(); }
void ResultGrid::setGroupByBoxText(const QString& text) { panel_->setText(text); }

void ResultGrid::syncArrangement() {
    // The chips and the header arrow are both rebuilt from the model's keys; only the first sort
    // key gets an arrow.
    panel_->rebuild();
    QHeaderView* header = view_->horizontalHeader();
    const std::vector<GridSortKey>& keys = model_->sortKeys();
    header->setSortIndicatorShown(!keys.empty());
    if (!keys.empty()) {
        header->setSortIndicator(keys.front().column, keys.front().descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        // The arrow takes room from the caption.
        keepCaptionWhole(keys.front().column);
    }
}

void ResultGrid::onHeaderClicked(int column) {
    bool handled = false;
    // The window may take the click itself; only an unhandled click sorts.
    emit headerClicked(column, &handled);
    if (!handled) {
        commitEditor();
        model_->sortByHeader(column);
    }
    syncArrangement();  // the header turns its own indicator on a click: put ours back
}

int ResultGrid::groupRowLeft() const {
    const int first = firstVisibleColumn();
    // The viewport position can be negative when the view is scrolled sideways, so group text
    // scrolls with the columns.
    return first < 0 ? 0 : view_->columnViewportPosition(first);
}

bool ResultGrid::inExpander(int row, const QPoint& viewportPos) const {
    if (model_->rowKind(row) != GridRowKind::Group) return false;
    // At level 1 with the first column at 0, the arrow area covers x from 16 to 33.
    const int x = groupRowLeft() + model_->groupLevel(row) * kIndent;
    return viewportPos.x() >= x && viewportPos.x() < x + kExpander;
}

void ResultGrid::toggleGroup(int row) { model_->setGroupExpanded(row, !model_->isGroupExpanded(row)); }

// ---- rows ----

int ResultGrid::currentRow() const { return view_->currentIndex().isValid() ? view_->currentIndex().row() : -1; }
int ResultGrid::currentColumn() const { return view_->currentIndex().isValid() ? view_->currentIndex().column() : -1; }

bool ResultGrid::setCurrentCell(int row, int column) {
    const QModelIndex index = model_->index(row, column);
    if (!index.isValid()) return false;
    // Leaving a changed row may regroup the rows: follow the record, not the row number.
    const std::shared_ptr<db::Recordset>& rs = model_->recordset();
    const qint64 record = model_->recordAt(row);
    // The bookmark is taken before moving: setCurrentIndex runs onCurrentChanged, which may write
    // a pending edit and regroup the rows.
    const db::Bookmark mark = record >= 0 ? rs->bookmarkAt(record) : -1;
    view_->setCurrentIndex(index);
    view_->scrollTo(view_->currentIndex());
    // Group rows and the new-row line have no bookmark, so only the row number is checked for
    // them.
    if (mark < 0) return currentRow() == row;
    // For a record, success means the current record is the same one, wherever it now sits.
    return currentRecord() >= 0 && rs->bookmarkAt(currentRecord()) == mark;
}

void ResultGrid::followRecordset() {
    const std::shared_ptr<db::Recordset>& rs = model_->recordset();
    if (!rs) return;
    // absolutePosition is 1-based and records are 0-based, so position 5 is record 4; a record in
    // a collapsed group gives -1 and nothing moves.
    const int row = model_->rowOfRecord(rs->absolutePosition() - 1);
    if (row >= 0) setCurrentCell(row, currentColumn() >= 0 ? currentColumn() : std::max(0, firstVisibleColumn()));
}

std::vector<int> ResultGrid::selectedRows() const {
    std::vector<int> rows;
    for (const QItemSelectionRange& range : view_->selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::vector<qint64> ResultGrid::selectedRecords() const {
    std::vector<qint64> records;
    for (int row : selectedRows()) {
        const qint64 record = model_->recordAt(row);
        // Group rows and the new-row line have no record and are left out.
        if (record >= 0) records.push_back(record);
    }
    return records;
}

QVariant ResultGrid::cellValue(int row, int column) const {
    return model_->data(model_->index(row, column), ResultGridModel::ValueRole);
}

QString ResultGrid::cellText(int row, int column) const {
    return model_->data(model_->index(row, column), Qt::EditRole).toString();
}

// Keeps the recordset's cursor on the current row; leaving a row writes its pending edit.
void ResultGrid::onCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // reverting_ keeps the step back to the previous cell from running this again.
    if (reverting_ || !current.isValid()) return;
    // moveTo or updateRow may reset the model; restoreCurrent then raises resets_ and has already
    // placed the current cell.
    const quint64 before = resets_;
    qint64 record = model_->recordAt(current.row());
    // A record row becomes the recordset's current row, with any pending edit of another row
    // written first; a group row or the new-row line only writes the pending edit.
    const bool ok = record >= 0 ? model_->moveTo(record) : model_->updateRow();
    if (resets_ != before) return;  // the rows were laid out again and the current cell restored
    // When the write is refused, the current cell goes back to the previous one and
    // currentCellChanged is not emitted.
    if (!ok && previous.isValid()) {
        QScopedValueRollback<bool> guard(reverting_, true);
        view_->selectionModel()->setCurrentIndex(previous, selectCommand());
        return;
    }
    emit currentCellChanged(current.row(), current.column());
}

void ResultGrid::saveCurrent() {
    savedBookmark_ = -1;
    savedOnNewRow_ = false;
    // The column is kept in every case, but while rebinding no row is saved and restoreCurrent
    // leaves the position alone.
    savedColumn_ = currentColumn();
    if (rebinding_) return;
    const int row = currentRow();
    const qint64 record = model_->recordAt(row);
    if (record >= 0 && model_->recordset()) savedBookmark_ = model_->recordset()->bookmarkAt(record);
    savedOnNewRow_ = model_->rowKind(row) == GridRowKind::NewRow;
}

void ResultGrid::restoreCurrent() {
    // Counted on every reset, rebinding included, so onCurrentChanged sees any layout change.
    ++resets_;
    if (rebinding_) return;
    int row = -1;
    if (savedBookmark_ >= 0) row = model_->rowOfRecord(model_->recordOfBookmark(savedBookmark_));
    else if (savedOnNewRow_ && model_->allowAddNew()) row = model_->rowCount() - 1;
    // Nothing is restored when the record went into a collapsed group or no column was current.
    if (row < 0 || savedColumn_ < 0) return;
    const QModelIndex index = model_->index(row, savedColumn_);
    view_->selectionModel()->setCurrentIndex(index, selectCommand());
    view_->scrollTo(index);
}

QItemSelectionModel::SelectionFlags ResultGrid::selectCommand() const {
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    // With whole-row selection the restored cell selects its row, as a click would.
    if (view_->selectionBehavior() == QAbstractItemView::SelectRows) flags |= QItemSelectionModel::Rows;
    return flags;
}

// ---- editing ----

bool ResultGrid::isEditing() const {
    // Editing covers both an editor still open in a cell and a row edit pending in the model.
    return view_->editorOpen() || model_->isEditing();
}

bool ResultGrid::updateRow() {
    commitEditor();
    return model_->updateRow();
}

void ResultGrid::cancelRowEdit() {
    // The editor is dropped first so its value does not land in the row being cancelled.
    view_->commitOpenEditor(false);
    model_->cancelRowEdit();
}

bool ResultGrid::deleteSelectedRows() {
    commitEditor();
    std::vector<qint64> records = selectedRecords();
    // With no record selected, for example only group rows, the current record is deleted instead.
    if (records.empty() && currentRecord() >= 0) records.push_back(currentRecord());
    return model_->deleteRecords(std::move(records));
}

// ---- look ----

bool ResultGrid::rowHeadersVisible() const { return !view_->verticalHeader()->isHidden(); }
void ResultGrid::setRowHeadersVisible(bool visible) { view_->verticalHeader()->setVisible(visible); }

void ResultGrid::setMultiSelect(bool multi) {
    view_->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void ResultGrid::setWholeRowSelection(bool wholeRows) {
    view_->setSelectionBehavior(wholeRows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void ResultGrid::updateRowHeight() {
    // The font height plus 6 px: a 13 px font gives 19 px rows.
    const int height = fontMetrics().height() + 6;
    QHeaderView* rows = view_->verticalHeader();
    // The minimum is lowered when needed so a small font's default size is not raised to the
    // header's minimum.
    rows->setMinimumSectionSize(std::min(rows->minimumSectionSize(), height));
    rows->setDefaultSectionSize(height);
}

void ResultGrid::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateRowHeight();
    QWidget::changeEvent(event);
}

// ---- hit-testing and header drags ----

GridHit ResultGrid::HitTest(const QPoint& pos) const {
    // pos is in grid coordinates and the areas are tried in order: panel, column header, row
    // header, then cells; a point in none of them returns the hit with its area left unset.
    GridHit hit;
    hit.pos = pos;
    if (!panel_->isHidden() && panel_->geometry().contains(pos)) {
        hit.area = GridArea::GroupByBox;
        return hit;
    }
    if (!view_->geometry().contains(pos)) return hit;
    const QPoint inView = view_->mapFrom(this, pos);
    const QHeaderView* header = view_->horizontalHeader();
    if (!header->isHidden() && header->geometry().contains(inView)) {
        hit.column = header->logicalIndexAt(header->mapFrom(view_, inView));
        if (hit.column >= 0) hit.area = GridArea::ColumnHeader;
        return hit;
    }
    const QHeaderView* rows = view_->verticalHeader();
    if (!rows->isHidden() && rows->geometry().contains(inView)) {
        hit.row = rows->logicalIndexAt(rows->mapFrom(view_, inView));
        if (hit.row >= 0) hit.area = GridArea::RowHeader;
        return hit;
    }
    const QWidget* viewport = view_->viewport();
    if (!viewport->geometry().contains(inView)) return hit;
    const QModelIndex index = view_->indexAt(viewport->mapFrom(view_, inView));
    if (!index.isValid()) return hit;
    hit.row = index.row();
    hit.column = index.column();
    switch (model_->rowKind(hit.row)) {
    case GridRowKind::Record: hit.area = GridArea::Cell; break;
    case GridRowKind::Group: hit.area = GridArea::GroupRow; break;
    case GridRowKind::NewRow: hit.area = GridArea::NewRow; break;
    case GridRowKind::None: break;
    }
    return hit;
}

// A header pressed and released outside the header row is a drag: onto the group-by box it
// groups by that column; elsewhere the window hears of it. Either way it is not a click.
bool ResultGrid::eventFilter(QObject* watched, QEvent* event) {
    QHeaderView* header = view_->horizontalHeader();
    if (watched == header->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const int x = mouse->position().toPoint().x();
            const int column = header->logicalIndexAt(x);
            // Only a left press can start a drag.
            headerPress_ = mouse->button() == Qt::LeftButton ? column : -1;
            // A press on a section edge resizes the column: its release is no drag.
            if (column >= 0) {
                const int margin = header->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header);
                const int left = header->sectionViewportPosition(column);
                const int right = left + header->sectionSize(column);
                // Presses within the grip margin of either edge are resizes: with a 4 px margin
                // and a section from 100 to 200, x from 100 to 103 or from 196 to 200 does not
                // count.
                if (x - left < margin || right - x <= margin) headerPress_ = -1;
            }
            if (headerPress_ >= 0) emit headerPressed(headerPress_);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The press is cleared on every release, so a later release never reuses it.
            const int column = std::exchange(headerPress_, -1);
            const QPoint pos = mouse->position().toPoint();
            // A release inside the header is left to the header as an ordinary click, which sorts.
            if (column >= 0 && mouse->button() == Qt::LeftButton && !header->viewport()->rect().contains(pos)) {
                const QPoint global = header->viewport()->mapToGlobal(pos);
                // The panel is hit-tested in global coordinates, since the release point belongs
                // to the header viewport.
                if (!panel_->isHidden() && panel_->rect().contains(panel_->mapFromGlobal(global)))
                    addGroupColumn(column);
                else
                    emit headerDragReleased(column, global);
                // Repaints the header so the section no longer looks pressed.
                header->viewport()->update();
                // Eating the release keeps the header from reporting a click and sorting the
                // dragged column.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
