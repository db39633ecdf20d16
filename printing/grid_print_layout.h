#pragma once
// The grid printer's logic: what a grid looks like as pages. The rows are read once from the
// grid as it shows them; the totals are computed over all of them; rows, then the totals
// block, are cut into pages; the six page texts have their page number filled in.
#include "db/recordset.h"
#include <QString>
#include <QStringList>
#include <vector>

// The page texts in the component's order: header left, centre, right; footer left, centre,
// right. "[:Page:]" stands for the page number, "[:Pages:]" for the number of pages.
inline constexpr int kPageTextCount = 6;
QStringList DefaultPageTexts();
QString PageText(const QString& text, int page, int pages);

// A grid as the printer reads it: every column (hidden ones too, totals may name them) and
// every row's texts as the grid shows them.
struct GridPrintData {
    QString title;
    QStringList keys;      // field names
    QStringList captions;  // column headers
    std::vector<bool> visible;
    std::vector<QStringList> rows;

    int columnOf(const QString& name) const;  // by key, then caption, case ignored; -1 when none
    std::vector<int> visibleColumns() const;
};

// The totals list of a result: "count " + name for ID_ and RELA_ columns, "sum " + name for
// the other columns without "(" or " " in their names; date and text columns are skipped.
QStringList GridTotals(const std::vector<db::Field>& fields);

enum class TotalKind { Count, Sum };
struct GridTotal {
    TotalKind kind = TotalKind::Sum;
    QString column;
    bool operator==(const GridTotal&) const = default;
};
// "count A, sum B": items of another kind are skipped.
std::vector<GridTotal> ParseTotalsList(const QString& list);
QString TotalsListText(const std::vector<GridTotal>& totals);

// Count: the values that are not empty. Sum: the numeric ones added, written with as many
// decimals as the values had, and with a decimal comma when they used one.
QString CountTotal(const QStringList& values);
QString SumTotal(const QStringList& values);

struct TotalLine {
    QString label;  // "Count of ID_X", "Sum of PRICE"
    QString value;
};
// The totals of the list over every row; a total of a column the grid lacks is left out.
std::vector<TotalLine> ComputeTotals(const GridPrintData& data, const std::vector<GridTotal>& totals);

// Adds the total of a column, or removes it when the list has it: a numeric column sums, any
// other counts.
void ToggleTotal(std::vector<GridTotal>& totals, const GridPrintData& data, const QString& column);

// One printed page: a run of rows, then (on the last pages) a run of the totals block's lines.
struct GridPage {
    int firstRow = 0;
    int rowCount = 0;
    int firstTotal = 0;
    int totalCount = 0;
    bool operator==(const GridPage&) const = default;
};
// Rows fill pages of linesPerPage lines; the totals block (an empty line, then one line per
// total) follows the last row, on a new page when it does not fit whole on the last one. There
// is always at least one page.
std::vector<GridPage> LayOutGridPages(int rows, int totals, int linesPerPage);

// Column widths that fit available: the natural widths when they fit, else the widest
// columns narrowed to one cap (never below minimum) until they do.
std::vector<int> FitColumnWidths(const std::vector<int>& natural, int available, int minimum);
