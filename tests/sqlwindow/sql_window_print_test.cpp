// Printing from the SQL window: the two print entries of its File menu, its text on paper,
// and its result grid handed to the grid printer with the window's caption and totals.
#include "db/recordset.h"
#include "foundation/app_context.h"
#include "printing/grid_print_widget.h"
#include "printing/printer_qt.h"
#include "tasks/mdi_window.h"
#include "tests/sqlwindow/sql_window_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace {

class SqlWindowPrintTest : public SqlWindowFixture {
protected:
    // This points the shared current printer at a PDF under the test data path and returns that
    // path, so PdfText can read back what a print wrote.
    QString printToPdf(const QString& name) {
        const QString pdf = dataPath(name);
        CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
        CurrentPrinter().setOutputFileName(pdf);
        return pdf;
    }
};

TEST_F(SqlWindowPrintTest, TheFileMenuHasTheTwoPrintEntriesAndPrintsTheText) {
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    QStringList captions;
    for (QAction* action : window.MenuBar->findChild<QMenu*>(QStringLiteral("FileMenu"))->actions())
        if (action->isVisible() && !action->isSeparator()) captions << action->text();
    // Of the visible, non-separator File menu entries, exactly these two contain "Print", in menu
    // order.
    EXPECT_EQ(captions.filter(QStringLiteral("Print")), QStringList({QStringLiteral("Printer &Setup"), QStringLiteral("Print &Text")}));

    window.SetTexto(QStringLiteral("select *\r\n  from GEN_PAIS_01\r\n--*--\r\nselect 2"));
    const QString pdf = printToPdf(QStringLiteral("sql.pdf"));
    window.Entry(QStringLiteral("PrintMenu(1)"))->trigger();
    // No dialog may appear. On failure, the last dialog's text is printed.
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.last().text.toStdString();
    const QStringList lines = PdfText(pdf).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 6);
    // The paper starts with the window title, then a blank line. After that comes the text split
    // at its CR LF breaks, indent kept.
    EXPECT_EQ(lines[0].trimmed(), window.windowTitle());
    EXPECT_EQ(lines.mid(1, 5), QStringList({QString(), QStringLiteral("select *"), QStringLiteral("  from GEN_PAIS_01"),
                                            QStringLiteral("--*--"), QStringLiteral("select 2")}));
}

TEST_F(SqlWindowPrintTest, ABoundResultReachesTheGridPrinterWithCaptionAndTotals) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    // The grid printer stays hidden, and keeps the default page texts, until a query's rows are
    // bound.
    EXPECT_FALSE(window.GridPrint_ggp->isVisibleTo(&window)) << "hidden until rows are bound";
    EXPECT_EQ(window.GridPrint_ggp->PageTexts(), DefaultPageTexts());
    window.SetTexto(QStringLiteral("select * from INV_PROD_01"));
    window.ExecuteActual();
    WaitForFetches();
    ASSERT_EQ(window.Grid()->rowCount(), 6);

    GridPrint& printer = *window.GridPrint_ggp;
    EXPECT_TRUE(printer.isVisibleTo(&window));
    EXPECT_EQ(printer.Grid(), window.Grid());
    EXPECT_EQ(printer.Title(), window.windowTitle());
    ASSERT_FALSE(window.GridTotals().isEmpty());
    // The printer's totals must be the window's GridTotals, parsed and formatted again.
    EXPECT_EQ(printer.TotalsList(), TotalsListText(ParseTotalsList(window.GridTotals().join(QLatin1Char(',')))));

    // A header click reaches the printer: its total can be switched from the printer's menu.
    const QString before = printer.TotalsList();
    bool handled = false;
    // The signal is emitted directly, with the column's index and a flag pointer, as a header
    // click would.
    emit window.Grid()->headerClicked(window.Grid()->columnIndex(QStringLiteral("DESCRIPCION")), &handled);
    printer.findChild<QAction*>(QStringLiteral("GridTotalMnu"))->trigger();
    // Triggering GridTotalMnu after the click appends a count for that column.
    EXPECT_EQ(printer.TotalsList(), before + QStringLiteral(", count DESCRIPCION"));

    const QString pdf = dataPath(QStringLiteral("grid.pdf"));
    ASSERT_TRUE(printer.SaveAsPdf(pdf));
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(window.windowTitle()));
    EXPECT_TRUE(text.contains(QStringLiteral("Pág 1")));
    // The count is 6, matching the six rows asserted above, and "Pág 1" is the page footer.
    EXPECT_TRUE(text.contains(QStringLiteral("Count of DESCRIPCION: 6"))) << text.toStdString();
}

}  // namespace
