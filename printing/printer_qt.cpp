/*
 * Owns the run's single printer and draws on it with QPainter. PrintLines prints text pages laid
 * out by LayOutTextPages. PrintGrid draws a table, taking column widths from FitColumnWidths,
 * pages from LayOutGridPages and total lines from ComputeTotals. Both use the same 9-point
 * fixed-pitch font, and GridRowsPerPage measures with that font and the same gridMetrics as
 * PrintGrid. Failures come back as message text built by startError, not as exceptions.
 */
#include "printing/printer_qt.h"
#include "foundation/app_context.h"
#include "printing/text_print.h"
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinterInfo>
#include <algorithm>

namespace {
QFont printFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    return font;
}

QString startError(const QPrinter& printer) {
    // For PDF output the message depends on whether a file name is set. Any other output names the
    // printer in the message.
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        if (printer.outputFileName().isEmpty()) return QStringLiteral("No printer is set up: choose one in Printer Setup.");
        return QStringLiteral("Cannot write the document ") + printer.outputFileName();
    }
    return QStringLiteral("The printer ") + printer.printerName() + QStringLiteral(" cannot start the document.");
}

// The page's lines: headers and footers take one line each of the page texts.
struct GridMetrics {
    int lineHeight = 0;
    int ascent = 0;
    int top = 0;        // first row's top
    int linesPerPage = 1;
};

// Worked example: with a 100-pixel line height and a page from top 0 to bottom 5999, rows start at
// 450 and must end by 5799. That gives (5799 - 450) / 100 = 53 rows per page.
GridMetrics gridMetrics(const QRect& page, const QFontMetrics& fm) {
    GridMetrics m;
    m.lineHeight = fm.lineSpacing();
    m.ascent = fm.ascent();
    // Header texts, title, an empty line, column headers and their rule; footer texts below.
    m.top = page.top() + 4 * m.lineHeight + m.lineHeight / 2;
    const int bottom = page.bottom() - 2 * m.lineHeight;
    // At least one row is kept per page, even on a page too short for the header and footer lines.
    m.linesPerPage = std::max(1, (bottom - m.top) / m.lineHeight);
    return m;
}

void drawInCell(QPainter& p, const QFontMetrics& fm, int x, int y, int width, const QString& text, Qt::Alignment align) {
    // The text is elided to leave one average character of room. A right-aligned value ends one
    // average character before the cell's right side: in a 400-pixel cell at x 100 with 20-pixel
    // characters, a 120-pixel value starts at 100 + 400 - 20 - 120 = 360.
    const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(0, width - fm.averageCharWidth()));
    const int w = fm.horizontalAdvance(shown);
    // A right-aligned value keeps a character's gap before the next column.
    const int left = (align & Qt::AlignRight) ? x + width - fm.averageCharWidth() - w : x;
    p.drawText(left, y, shown);
}

// Commas are read as decimal points and surrounding spaces are ignored, so "1,5" and " 1.5 " both
// count as numbers.
bool looksNumeric(const QString& text) {
    bool ok = false;
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    t.toDouble(&ok);
    return ok;
}
}  // namespace

QPrinter& CurrentPrinter() {
    PrintState& state = ContextPart(App().printing);
    // The printer is made on first use in high resolution and kept in the application's printing
    // state. Settings chosen in Printer Setup therefore reach every later job.
    if (!state.printer) state.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *state.printer;
}

QString PrintLines(QPrinter& printer, const QStringList& lines) {
    QPainter painter;
    if (!painter.begin(&printer)) return startError(printer);
    painter.setFont(printFont());
    const QFontMetrics fm(painter.font(), painter.device());
    const QRect page = painter.viewport();
    // The line height and the width of "M" are each kept at least one, so neither division below
    // can be by zero.
    const int lineHeight = std::max(1, fm.lineSpacing());
    // Characters per line come from the width of "M" in the fixed font. A 4800-pixel page with
    // 60-pixel characters wraps at 80.
    const int chars = std::max(1, page.width() / std::max(1, fm.horizontalAdvance(QLatin1Char('M'))));
    const std::vector<QStringList> pages = LayOutTextPages(lines, chars, page.height() / lineHeight);
    for (size_t i = 0; i < pages.size(); ++i) {
        // newPage is called only between pages, never before the first one.
        if (i > 0 && !printer.newPage()) return QStringLiteral("The printer refused a new page.");
        // The first baseline is one ascent down, so the first line's glyphs begin at the top of
        // the viewport.
        int y = fm.ascent();
        for (const QString& line : pages[i]) {
            painter.drawText(0, y, line);
            y += lineHeight;
        }
    }
    // Ending the painter finishes the document. A printer left in the error state afterwards is
    // reported as a failure too.
    if (!painter.end() || printer.printerState() == QPrinter::Error) return startError(printer);
    return {};
}

int GridRowsPerPage(QPrinter& printer) {
    const QFontMetrics fm(printFont(), &printer);
    // Applies the same font and gridMetrics as PrintGrid to the printer's paint rectangle at the
    // printer's resolution.
    return gridMetrics(QRect(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size()), fm).linesPerPage;
}

QString PrintGrid(QPrinter& printer, const GridPrintData& data, const QStringList& pageTexts,
                  const std::vector<GridTotal>& totals) {
    printer.setDocName(data.title);
    QPainter painter;
    if (!painter.begin(&printer)) return startError(printer);
    const QFont font = printFont();
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(font);
    const QFontMetrics fm(font, painter.device());
    const QFontMetrics bfm(bold, painter.device());
    const QRect page = painter.viewport();
    const GridMetrics m = gridMetrics(QRect(QPoint(0, 0), page.size()), fm);

    // Column widths from the captions and the values (a sample is enough for long grids).
    const std::vector<int> columns = data.visibleColumns();
    std::vector<int> natural;
    std::vector<bool> numeric;
    const int pad = fm.averageCharWidth() * 2;
    // Only the first 500 rows are measured, both for width and for whether a column is numeric. A
    // longer value further down is elided in its cell by drawInCell.
    const size_t sample = std::min<size_t>(data.rows.size(), 500);
    for (int c : columns) {
        int width = bfm.horizontalAdvance(data.captions.value(c));
        bool allNumbers = true, any = false;
        for (size_t r = 0; r < sample; ++r) {
            const QString value = data.rows[r].value(c);
            width = std::max(width, fm.horizontalAdvance(value));
            // Blank cells neither make a column numeric nor stop it from being numeric. A column
            // with only blank cells is left-aligned, because any stays false.
            if (value.trimmed().isEmpty()) continue;
            any = true;
            allNumbers = allNumbers && looksNumeric(value);
        }
        // A column's natural width is capped at half the page, so one long column cannot take the
        // whole width before the columns are fitted.
        natural.push_back(std::min(width + pad, page.width() / 2));
        numeric.push_back(any && allNumbers);
    }
    const std::vector<int> widths = FitColumnWidths(natural, page.width(), fm.averageCharWidth() * 4);

    const std::vector<TotalLine> totalLines = ComputeTotals(data, totals);
    const std::vector<GridPage> pages = LayOutGridPages(int(data.rows.size()), int(totalLines.size()), m.linesPerPage);
    const int pageCount = int(pages.size());
    const int w = page.width();
    // The footer's baseline sits on the last line of the page.
    const int footerY = page.height() - m.lineHeight + m.ascent;
    for (int p = 0; p < pageCount; ++p) {
        if (p > 0 && !printer.newPage()) return QStringLiteral("The printer refused a new page.");
        // The six page texts: header left, centre, right; footer left, centre, right.
        for (int i = 0; i < kPageTextCount; ++i) {
            // Page numbers given to PageText start at 1, together with the total page count.
            const QString text = PageText(pageTexts.value(i), p + 1, pageCount);
            if (text.isEmpty()) continue;
            const int y = i < 3 ? m.ascent : footerY;
            const int tw = fm.horizontalAdvance(text);
            // Texts 0 and 3 go to the left, 1 and 4 are centred, and 2 and 5 end at the right
            // edge. A 300-pixel text on a 4800-pixel page is centred at x 2250.
            const int x = i % 3 == 0 ? 0 : i % 3 == 1 ? (w - tw) / 2 : w - tw;
            painter.drawText(x, y, text);
        }
        painter.setFont(bold);
        painter.drawText(0, m.lineHeight + m.ascent, bfm.elidedText(data.title, Qt::ElideRight, w));
        int x = 0;
        // Column headers go on the fourth line, below the title and a blank line, and are repeated
        // on every page. The rule under them is drawn a quarter line further down.
        const int headerY = 3 * m.lineHeight + m.ascent;
        for (size_t i = 0; i < columns.size(); ++i) {
            drawInCell(painter, bfm, x, headerY, widths[i], data.captions.value(columns[i]),
                       numeric[i] ? Qt::AlignRight : Qt::AlignLeft);
            x += widths[i];
        }
        painter.setFont(font);
        // The rule stops at the last column's right side, or at the page width when the columns
        // run past it.
        painter.drawLine(0, 4 * m.lineHeight + m.lineHeight / 4, std::min(x, w), 4 * m.lineHeight + m.lineHeight / 4);
        int y = m.top + m.ascent;
        const GridPage& part = pages[p];
        for (int r = part.firstRow; r < part.firstRow + part.rowCount; ++r) {
            x = 0;
            for (size_t i = 0; i < columns.size(); ++i) {
                drawInCell(painter, fm, x, y, widths[i], data.rows[r].value(columns[i]),
                           numeric[i] ? Qt::AlignRight : Qt::AlignLeft);
                x += widths[i];
            }
            y += m.lineHeight;
        }
        if (part.totalCount > 0) {
            // A blank line separates the totals from the rows on the same page. A page holding
            // only totals starts them at the first row position.
            if (part.rowCount > 0) y += m.lineHeight;
            painter.setFont(bold);
            for (int t = part.firstTotal; t < part.firstTotal + part.totalCount; ++t) {
                painter.drawText(0, y, totalLines[t].label + QStringLiteral(": ") + totalLines[t].value);
                y += m.lineHeight;
            }
            painter.setFont(font);
        }
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error) return startError(printer);
    return {};
}
