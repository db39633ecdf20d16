#pragma once
// The column captions a grid's header cuts short: the section showing the sort arrow narrower
// than the header's own size hint for it (which leaves the arrow its room), any other section
// leaving the caption's text less room than the style gives a label.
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
        const QString shown = grid.columnCaption(c) + QStringLiteral(" in ") + QString::number(header->sectionSize(c)) + QStringLiteral(" px");
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == c) {
            if (header->sectionSize(c) < header->sectionSizeHint(c)) cut << shown;
            continue;
        }
        QStyleOptionHeader option;
        option.initFrom(header);
        option.orientation = Qt::Horizontal;
        option.rect = QRect(0, 0, header->sectionSize(c), std::max(header->height(), header->sizeHint().height()));
        const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        if (option.fontMetrics.horizontalAdvance(grid.columnCaption(c)) > label.width()) cut << shown;
    }
    return cut;
}
