/*
 * Turns a grid's rows into printed pages. A totals list made by GridTotals, or edited with
 * ToggleTotal, is read by ParseTotalsList. ComputeTotals finds each total's column with columnOf,
 * gathers that column's text from every row and passes it to CountTotal or SumTotal.
 * LayOutGridPages then splits the rows, followed by the totals block, into pages, and PageText
 * fills each page's header and footer texts. FitColumnWidths narrows the natural column widths to
 * fit the printable width.
 */
#include "printing/grid_print_layout.h"
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace {
// GridTotals uses this to skip date and text fields. The two ranges are inclusive and depend on
// the order of the db::Type values.
bool isDateOrTextType(int type) {
    using namespace db::Type;
    return type == Date || type == FileTime || type == Char || type == WChar || (type >= DBDate && type <= DBTimeStamp) ||
           (type >= VarChar && type <= LongVarWChar);
}

// decimals counts the characters after the decimal mark, and comma is set when that mark was a
// comma.
struct Number {
    double value = 0;
    int decimals = 0;
    bool comma = false;
};

// A value as the grid shows it: "1234.5", "-3", "1.234,56", "1,234.56".
std::optional<Number> parseNumber(QString text) {
    text.remove(QLatin1Char(' '));
    if (text.isEmpty()) return std::nullopt;
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    Number n;
    qsizetype decimalAt = -1;
    // For "1.234,56" the dot is at 1 and the comma at 5, so the comma is the decimal mark and the
    // dot is removed, giving "1234,56".
    if (dot >= 0 && comma >= 0) {
        // The later mark is the decimal one; the other groups thousands.
        n.comma = comma > dot;
        decimalAt = std::max(dot, comma);
        text.remove(n.comma ? QLatin1Char('.') : QLatin1Char(','));
        // Removing the grouping marks shifts positions, so the decimal mark is searched again: in
        // "1234,56" it is at 4, not 5.
        decimalAt = text.lastIndexOf(n.comma ? QLatin1Char(',') : QLatin1Char('.'));
    } else if (comma >= 0) {
        // With no dot, a text such as "1,234,567" has several commas and is not read as a number.
        if (text.count(QLatin1Char(',')) > 1) return std::nullopt;
        n.comma = true;
        decimalAt = comma;
    } else {
        decimalAt = dot;
    }
    if (decimalAt >= 0) {
        n.decimals = int(text.size() - decimalAt - 1);
        text[decimalAt] = QLatin1Char('.');
    }
    bool ok = false;
    n.value = text.toDouble(&ok);
    // Non-numeric text, infinity and NaN all give no number, so SumTotal and ToggleTotal treat
    // them as not numeric.
    if (!ok || !std::isfinite(n.value)) return std::nullopt;
    return n;
}

// Gives the same words ParseTotalsList accepts, so TotalsListText output can be read back.
QString kindWord(TotalKind kind) { return kind == TotalKind::Count ? QStringLiteral("count") : QStringLiteral("sum"); }
}  // namespace

QStringList DefaultPageTexts() {
    // The fifth text is the footer centre, so by default only the footer centre shows the page
    // number.
    return {QString(), QString(), QString(), QString(), QStringLiteral("Pág [:Page:]"), QString()};
}

QString PageText(const QString& text, int page, int pages) {
    QString out = text;
    out.replace(QStringLiteral("[:Page:]"), QString::number(page), Qt::CaseInsensitive);
    out.replace(QStringLiteral("[:Pages:]"), QString::number(pages), Qt::CaseInsensitive);
    return out;
}

int GridPrintData::columnOf(const QString& name) const {
    // Keys are searched before captions, so a key wins over another column's caption with the same
    // text.
    for (int c = 0; c < keys.size(); ++c)
        if (keys[c].compare(name, Qt::CaseInsensitive) == 0) return c;
    for (int c = 0; c < captions.size(); ++c)
        if (captions[c].compare(name, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

std::vector<int> GridPrintData::visibleColumns() const {
    std::vector<int> columns;
    for (int c = 0; c < keys.size(); ++c)
        if (c >= int(visible.size()) || visible[c]) columns.push_back(c);
    return columns;
}

QStringList GridTotals(const std::vector<db::Field>& fields) {
    QStringList totals;
    for (const db::Field& field : fields) {
        if (isDateOrTextType(field.type)) continue;
        const QString& name = field.name;
        if (name.startsWith(QLatin1String("ID_"), Qt::CaseInsensitive) ||
            name.startsWith(QLatin1String("RELA_"), Qt::CaseInsensitive))
            totals << QStringLiteral("count ") + name;
        else if (!name.contains(QLatin1Char('(')) && !name.contains(QLatin1Char(' ')))
            totals << QStringLiteral("sum ") + name;
    }
    return totals;
}

std::vector<GridTotal> ParseTotalsList(const QString& list) {
    std::vector<GridTotal> totals;
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = item.trimmed();
        const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
        // An item with no space has no kind word and is skipped.
        if (space <= 0) continue;
        const QString word = trimmed.left(space);
        const QString column = trimmed.mid(space + 1).trimmed();
        if (column.isEmpty()) continue;
        if (word.compare(QLatin1String("count"), Qt::CaseInsensitive) == 0)
            totals.push_back({TotalKind::Count, column});
        else if (word.compare(QLatin1String("sum"), Qt::CaseInsensitive) == 0)
            totals.push_back({TotalKind::Sum, column});
    }
    return totals;
}

QString TotalsListText(const std::vector<GridTotal>& totals) {
    QStringList items;
    for (const GridTotal& t : totals) items << kindWord(t.kind) + QLatin1Char(' ') + t.column;
    return items.join(QStringLiteral(", "));
}

QString CountTotal(const QStringList& values) {
    return QString::number(std::count_if(values.begin(), values.end(), [](const QString& v) { return !v.trimmed().isEmpty(); }));
}

QString SumTotal(const QStringList& values) {
    double sum = 0;
    int decimals = 0;
    bool comma = false;
    for (const QString& v : values) {
        const auto n = parseNumber(v);
        if (!n) continue;
        sum += n->value;
        decimals = std::max(decimals, n->decimals);
        // For "1,5" and "2" the sum is 3.5 with 1 decimal and a comma, so the result is "3,5". A
        // comma value with no decimals does not switch to a comma.
        comma = comma || (n->comma && n->decimals > 0);
    }
    // At most 9 decimals are written.
    decimals = std::min(decimals, 9);
    QString text = QString::number(sum, 'f', decimals);
    // A small negative sum such as -0.001 with 2 decimals prints as "-0.00"; the sign is dropped
    // to give "0.00".
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0) text.remove(0, 1);
    if (comma) text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

std::vector<TotalLine> ComputeTotals(const GridPrintData& data, const std::vector<GridTotal>& totals) {
    std::vector<TotalLine> lines;
    for (const GridTotal& total : totals) {
        const int column = data.columnOf(total.column);
        if (column < 0) continue;
        QStringList values;
        values.reserve(qsizetype(data.rows.size()));
        for (const QStringList& row : data.rows) values << row.value(column);
        // When captions is shorter than keys, the label falls back to the key.
        const QString caption = data.captions.value(column, data.keys.value(column));
        if (total.kind == TotalKind::Count)
            lines.push_back({QStringLiteral("Count of ") + caption, CountTotal(values)});
        else
            lines.push_back({QStringLiteral("Sum of ") + caption, SumTotal(values)});
    }
    return lines;
}

void ToggleTotal(std::vector<GridTotal>& totals, const GridPrintData& data, const QString& column) {
    const int index = data.columnOf(column);
    if (index < 0) return;
    const QString key = data.keys[index];
    const auto found = std::find_if(totals.begin(), totals.end(),
                                    [&](const GridTotal& t) { return data.columnOf(t.column) == index; });
    if (found != totals.end()) {
        totals.erase(found);
        return;
    }
    bool numeric = false;
    bool other = false;
    for (const QStringList& row : data.rows) {
        const QString value = row.value(index);
        if (value.trimmed().isEmpty()) continue;
        (parseNumber(value) ? numeric : other) = true;
    }
    // A column sums only if every non-blank value parses. If any value does not parse, or every
    // value is blank, it counts.
    totals.push_back({numeric && !other ? TotalKind::Sum : TotalKind::Count, key});
}

std::vector<GridPage> LayOutGridPages(int rows, int totals, int linesPerPage) {
    const int perPage = std::max(1, linesPerPage);
    std::vector<GridPage> pages;
    int row = 0;
    while (row < rows) {
        const int count = std::min(perPage, rows - row);
        pages.push_back({row, count, 0, 0});
        row += count;
    }
    if (totals > 0) {
        // The block is an empty line and the totals; it stays whole when a page can hold it.
        const int block = totals + 1;
        // With no rows, used is set to a full page, so the totals always start on a new page.
        const int used = pages.empty() ? perPage : pages.back().rowCount;
        int first = 0;
        // With 25 rows, 20 lines per page and 3 totals, the pages are rows 0-19 and rows 20-24.
        // Then 5 + 4 <= 20, so the totals join the second page.
        if (!pages.empty() && used + block <= perPage) {
            pages.back().totalCount = totals;
            first = totals;
        }
        while (first < totals) {
            // An overflow page keeps one line for the empty line before the totals. With one line
            // per page it still takes one total per page.
            const int count = std::min(totals - first, perPage - 1 > 0 ? perPage - 1 : 1);
            pages.push_back({rows, 0, first, count});
            first += count;
        }
    }
    if (pages.empty()) pages.push_back({});
    return pages;
}

std::vector<int> FitColumnWidths(const std::vector<int>& natural, int available, int minimum) {
    const auto totalAt = [&](int cap) {
        // Each column is capped, but never below minimum.
        long long total = 0;
        for (int w : natural) total += std::min(w, std::max(cap, minimum));
        return total;
    };
    const int widest = natural.empty() ? 0 : *std::max_element(natural.begin(), natural.end());
    if (totalAt(widest) <= available) return natural;
    // The highest cap on every column's width that fits: the widest columns give way together.
    int low = minimum, high = widest;
    while (low < high) {
        // The +1 rounds mid up, so low = mid always makes progress. If nothing fits, low stays at
        // minimum and the widths may still exceed available.
        const int mid = low + (high - low + 1) / 2;
        if (totalAt(mid) <= available) low = mid;
        else high = mid - 1;
    }
    std::vector<int> widths;
    // For natural widths {100,50,30}, available 150 and minimum 20, cap 70 sums to 150 and cap 71
    // to 151, so the result is {70,50,30}.
    for (int w : natural) widths.push_back(std::min(w, std::max(low, minimum)));
    return widths;
}
