#pragma once
// The column captions a grid's header cuts short: for each visible column, the room the style
// leaves for the label in the section as wide as it is (less the sort arrow where one shows),
// against the caption's text.
#include "grid/result_grid_widget.h"
#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <algorithm>

inline QStringList CutCaptions(const ResultGrid& grid) {
    const QHeaderView* header = grid.view()->horizontalHeader();
    QStringList cut;
    for (int c = 0; c < grid.columnCount(); ++c) {
        if (!grid.isColumnVisible(c)) continue;
        QStyleOptionHeader option;
        option.initFrom(header);
        option.orientation = Qt::Horizontal;
        option.rect = QRect(0, 0, header->sectionSize(c), std::max(header->height(), header->sizeHint().height()));
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == c) option.sortIndicator = QStyleOptionHeader::SortUp;
        const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        if (option.fontMetrics.horizontalAdvance(grid.columnCaption(c)) > label.width())
            cut << grid.columnCaption(c) + QStringLiteral(" in ") + QString::number(header->sectionSize(c)) + QStringLiteral(" px");
    }
    return cut;
}
