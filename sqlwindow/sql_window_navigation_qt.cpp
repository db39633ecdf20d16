// Relation navigation in the SQL window: along RELA_ columns, back, and the detail rows of the
// master row shown.
#include "editor/editing_commands.h"
#include "editor/sql_editor_widget.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/relation_navigation.h"
#include "sqlwindow/sql_window.h"
#include <QAction>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>

namespace {
// Poss is the window's stack of positions: an item's text is the first visible line, its
// number the caret offset; the newest is the last item.
PositionHistory ReadPositions(const QListWidget& list) {
    PositionHistory positions;
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem* item = list.item(i);
        positions.remember(item->text().toInt(), item->data(Qt::UserRole).toInt());
    }
    return positions;
}

void WritePositions(QListWidget& list, const PositionHistory& positions) {
    list.clear();
    for (const PositionHistory::Entry& entry : positions.entries()) {
        auto* item = new QListWidgetItem(QString::number(entry.firstVisibleLine), &list);
        item->setData(Qt::UserRole, entry.position);
    }
}

// The current cell as the grid shows it; a group row gives its own text.
QString CurrentCellText(const ResultGrid& grid) {
    const int column = grid.currentColumn();
    const qint64 record = grid.currentRecord();
    const auto rows = grid.recordset();
    if (rows && record >= 0 && column >= 0)
        return ResultGridModel::DisplayText(rows->field(column), rows->valueAt(record, column));
    return grid.cellText(grid.currentRow(), column);
}
}  // namespace

void DataForm::navigateRela() {
    if (!requireRows()) return;
    const QString statement = NavigationStatement(List->columnCaption(List->currentColumn()), CurrentCellText(*List));
    PositionHistory positions = ReadPositions(*Poss);
    if (RememberNavigationPosition(positions, Texto->buffer())) WritePositions(*Poss, positions);
    AppendNavigationStatement(Texto->buffer(), statement);
    run();
}

void DataForm::navigateBack() {
    PositionHistory positions = ReadPositions(*Poss);
    if (positions.goBack(Texto->buffer())) WritePositions(*Poss, positions);
    run();
}

void DataForm::whereCurr() {
    InsertWhereText(Texto->buffer(), PendingWhereText());
    Texto->setFocus();
}

bool DataForm::rewriteDetail(QString& text, const db::Recordset* gridRows) {
    return RewriteDetailMarker(text, gridRows);
}

// The toolkit's sub-window menu closes on Ctrl+W as well, and a key bound twice fires neither.
// Other windows keep closing on Ctrl+W through the global control keys.
void DataForm::keepCtrlWForWhere() {
    QMdiSubWindow* sub = SubWindow();
    if (!sub || !sub->systemMenu()) return;
    const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
    for (QAction* action : sub->systemMenu()->actions()) {
        QList<QKeySequence> keys = action->shortcuts();
        if (keys.removeAll(ctrlW) > 0) action->setShortcuts(keys);
    }
}
