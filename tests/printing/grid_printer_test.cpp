// The grid printer over a real result grid: where it sits and what its calls keep, and the
// PDF it writes (rows over several pages, the page texts, the title, the totals).
#include "db/field_types.h"
#include "db/recordset.h"
#include "foundation/layout_qt.h"
#include "grid/result_grid_widget.h"
#include "printing/grid_print_widget.h"
#include "printing/printer_qt.h"
#include "tests/test_support.h"

#include <QAction>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class GridPrinterTest : public DataFolderTest {
protected:
    // The base SetUp runs first so the data folder and the recorded dialogs are ready before any
    // widget exists; the 600 pixel width is the figure the right-edge check is measured against.
    void SetUp() override {
        DataFolderTest::SetUp();
        window.resize(600, 400);
        grid = new ResultGrid(&window);
        printer = new GridPrint(&window);
        // A window that was never shown gets no resize events.
        window.show();
    }

    // rows products; the third column hidden, as windows hide their helper columns.
    static std::shared_ptr<db::Recordset> products(int rows) {
        // Builds a recordset whose third column, SECRET, holds "hidden-N" text that the PDF test
        // hides and then expects to find nowhere in the output.
        auto rs = std::make_shared<db::Recordset>();
        rs->appendField(QStringLiteral("ID_PROD"), db::Type::Integer, 4);
        rs->appendField(QStringLiteral("NAME"), db::Type::VarChar, 40);
        rs->appendField(QStringLiteral("SECRET"), db::Type::VarChar, 40);
        rs->appendField(QStringLiteral("PRICE"), db::Type::Double, 8);
        for (int i = 1; i <= rows; ++i) {
            rs->addNew();
            rs->setValue(0, i);
            rs->setValue(1, QStringLiteral("Item %1").arg(i));
            rs->setValue(2, QStringLiteral("hidden-%1").arg(i));
            // Odd ids get 1.25 and even ids an empty QVariant, so with 5 rows ids 1, 3 and 5 are
            // priced: 3 priced rows and a sum of 3.75.
            rs->setValue(3, i % 2 ? QVariant(1.25) : QVariant());
            // Each row is committed by update before the next addNew starts another one.
            rs->update();
        }
        return rs;
    }

    QWidget window;
    ResultGrid* grid = nullptr;
    GridPrint* printer = nullptr;
};

// Visibility follows Bind and Release, not SetUp; the totals list comes back normalised with ", "
// between its items.
TEST_F(GridPrinterTest, HiddenUntilBoundKeptAtTheRightEdgeAndReleased) {
    EXPECT_FALSE(printer->isVisibleTo(&window));
    printer->SetUp(nullptr);
    EXPECT_EQ(printer->PageTexts(), DefaultPageTexts());
    EXPECT_FALSE(printer->isVisibleTo(&window)) << "set-up does not show it";

    grid->setRecordset(products(3));
    printer->Bind(grid, QStringLiteral("Products"), QStringLiteral("count ID_PROD,sum PRICE"));
    EXPECT_TRUE(printer->isVisibleTo(&window));
    EXPECT_EQ(printer->Grid(), grid);
    EXPECT_EQ(printer->TotalsList(), QStringLiteral("count ID_PROD, sum PRICE"));
    // geometry().right() is left + width - 1, so adding 1 gives the printer's outer right edge,
    // which sits 200 twips inside the window's width.
    const int inset = TwipsToPixels(200);
    EXPECT_EQ(printer->geometry().right() + 1, window.width() - inset);
    window.resize(900, 400);
    EXPECT_EQ(printer->geometry().right() + 1, 900 - inset) << "it follows the window's right edge";

    // A header click offers that column's total: the menu's entry adds it, again removes it.
    QAction* total = printer->findChild<QAction*>(QStringLiteral("GridTotalMnu"));
    ASSERT_NE(total, nullptr);
    ResultGrid other(&window);
    // Column 1 of a grid the printer is not bound to: the menu entry triggered next must leave the
    // list unchanged.
    printer->HeaderClicked(1, &other);
    total->trigger();
    EXPECT_EQ(printer->TotalsList(), QStringLiteral("count ID_PROD, sum PRICE")) << "a click on another grid is not ours";
    // Column 1 of the bound grid is NAME, a text column, so the toggle appends a count for it.
    printer->HeaderClicked(1, grid);
    total->trigger();
    EXPECT_EQ(printer->TotalsList(), QStringLiteral("count ID_PROD, sum PRICE, count NAME"));
    // Column 3 is PRICE, which already has a sum in the list, so this toggle removes that item
    // instead of adding one.
    printer->HeaderClicked(3, grid);
    total->trigger();
    EXPECT_EQ(printer->TotalsList(), QStringLiteral("count ID_PROD, count NAME"));

    printer->Release();
    EXPECT_FALSE(printer->isVisibleTo(&window));
    EXPECT_EQ(printer->Grid(), nullptr);
    // No dialog was shown at any step of binding, toggling or releasing.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(GridPrinterTest, ThreePagesWithPageTextsTitleAndTotalsAfterTheLastRow) {
    const QString pdf = dataPath(QStringLiteral("products.pdf"));
    // The probe copies the current printer's page layout, so the test's rows-per-page figure
    // matches the pages SaveAsPdf lays out, which the page assertions rely on.
    QPrinter probe(QPrinter::HighResolution);
    probe.setOutputFormat(QPrinter::PdfFormat);
    probe.setPageLayout(CurrentPrinter().pageLayout());
    const int perPage = GridRowsPerPage(probe);
    ASSERT_GT(perPage, 10);
    // Two full pages, then a few rows with room for the totals under them.
    const int rows = 2 * perPage + 4;
    grid->setRecordset(products(rows));
    grid->setColumnVisible(grid->columnIndex(QStringLiteral("SECRET")), false);
    printer->SetUp(nullptr);
    printer->Bind(grid, QStringLiteral("SQLITE:demo.db3 - Queries-1.txt"), QStringLiteral("count ID_PROD,sum PRICE,count PRICE"));

    // If the save fails, the last dialog's text is printed to show why.
    ASSERT_TRUE(printer->SaveAsPdf(pdf)) << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(dialogs.busy);
    ASSERT_EQ(PdfPageCount(pdf), 3);
    for (int page = 1; page <= 3; ++page) {
        const QString text = PdfText(pdf, page);
        EXPECT_TRUE(text.contains(QStringLiteral("Pág %1").arg(page))) << "page " << page << ":\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("SQLITE:demo.db3 - Queries-1.txt"))) << "page " << page;
        EXPECT_TRUE(text.contains(QStringLiteral("ID_PROD"))) << "the headers on every page";
        EXPECT_FALSE(text.contains(QStringLiteral("hidden-"))) << "hidden columns stay off paper";
        // The totals block appears only on the last page.
        EXPECT_EQ(text.contains(QStringLiteral("Sum of PRICE")), page == 3);
    }
    const QString first = PdfText(pdf, 1);
    // The trailing space keeps "Item 1" from matching "Item 12" or "Item 100".
    EXPECT_TRUE(first.contains(QStringLiteral("Item 1 ")));
    EXPECT_TRUE(first.contains(QStringLiteral("Item %1").arg(perPage)));
    EXPECT_FALSE(first.contains(QStringLiteral("Item %1").arg(perPage + 1)));

    const QStringList last = PdfText(pdf, 3).split(QLatin1Char('\n'));
    // Returns the index of the first line of page 3 that contains part, or -1 when no line does.
    const auto lineOf = [&](const QString& part) {
        for (int i = 0; i < last.size(); ++i)
            if (last[i].contains(part)) return i;
        return -1;
    };
    const int lastRow = lineOf(QStringLiteral("Item %1").arg(rows));
    const int count = lineOf(QStringLiteral("Count of ID_PROD: %1").arg(rows));
    ASSERT_GE(lastRow, 0);
    ASSERT_GT(count, lastRow) << "the totals come after the last row";
    // Every other row has a price of 1.25; empty prices are not counted.
    const int priced = (rows + 1) / 2;
    EXPECT_GT(lineOf(QStringLiteral("Sum of PRICE: %1").arg(QString::number(priced * 1.25, 'f', 2))), count);
    EXPECT_GT(lineOf(QStringLiteral("Count of PRICE: %1").arg(priced)), count);
}

TEST_F(GridPrinterTest, AFileThatCannotBeWrittenIsAnErrorBox) {
    grid->setRecordset(products(2));
    printer->Bind(grid, QStringLiteral("Products"), QString());
    // The folders "missing/folder" do not exist under the data folder, so the file cannot be
    // created.
    const QString pdf = dataPath(QStringLiteral("missing/folder/products.pdf"));
    EXPECT_FALSE(printer->SaveAsPdf(pdf));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Critical);
    EXPECT_TRUE(dialogs.last().text.contains(pdf)) << dialogs.last().text.toStdString();
    EXPECT_FALSE(dialogs.busy);
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(GridPrinterTest, SaveAsPdfAsksForTheFileAndSaysWhereItWent) {
    grid->setRecordset(products(2));
    printer->Bind(grid, QStringLiteral("demo@SQLITE: - Queries-1"), QString());
    QAction* save = printer->findChild<QAction*>(QStringLiteral("GridPdfMnu"));
    ASSERT_NE(save, nullptr);

    // No answer is queued, so the save dialog is cancelled and is the only dialog recorded.
    save->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1u) << "cancelled: no file, no box";
    // The suggested file name comes from the title: '@', ": " and " " each come out as one '_',
    // and ".pdf" is appended.
    EXPECT_EQ(dialogs.last(QStringLiteral("save")).text, QStringLiteral("demo_SQLITE_-_Queries-1.pdf"));

    const QString pdf = dataPath(QStringLiteral("grid.pdf"));
    // Queues the path as the next save dialog's answer.
    dialogs.texts = {pdf};
    save->trigger();
    // Two more dialogs: the save dialog and the information box.
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Saved to ") + pdf);
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Information);
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Item 2")));

    // A failure is an error box only, never a "Saved to".
    const QString nowhere = dataPath(QStringLiteral("missing/folder/grid.pdf"));
    dialogs.texts = {nowhere};
    save->trigger();
    // The save dialog again and one error box, for five dialogs in total.
    ASSERT_EQ(dialogs.shown.size(), 5u);
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Critical);
    EXPECT_FALSE(dialogs.last().text.startsWith(QStringLiteral("Saved to")));
}

TEST_F(GridPrinterTest, PrintAsksForThePrinterAndACancelPrintsNothing) {
    const QString pdf = dataPath(QStringLiteral("printed.pdf"));
    // The current printer is pointed at a PDF file, so a real print leaves a file the test can
    // read.
    CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter().setOutputFileName(pdf);
    grid->setRecordset(products(2));
    printer->Bind(grid, QStringLiteral("Products"), QString());

    // With no printer answer queued, the printer dialog is cancelled and nothing is written.
    printer->PrintCommand();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last(QStringLiteral("printer")).kind, QStringLiteral("printer"));
    EXPECT_FALSE(QFile::exists(pdf));

    dialogs.printerAnswers = {true};
    printer->PrintCommand();
    // Only the accepted printer dialog is added; a successful print shows no message box.
    EXPECT_EQ(dialogs.shown.size(), 2u) << "the dialog again, and no box";
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Item 2")));
}

}  // namespace
