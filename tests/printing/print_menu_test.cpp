// The print menu on a bare window: captions made at load, "Print &Text" only beside a Texto
// control, and the commands of other indices doing nothing.
#include "printing/print_menu_qt.h"
#include "printing/printer_qt.h"
#include "tests/test_support.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

class PrintMenuTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        window.setWindowTitle(QStringLiteral("Notes"));
        for (const char* name : {"PrintMenu(0)", "PrintMenu(1)"}) menu->addAction(QStringLiteral("PrintMenu"))->setObjectName(QString::fromLatin1(name));
        pdf = dataPath(QStringLiteral("menu.pdf"));
        CurrentPrinter().setOutputFormat(QPrinter::PdfFormat);
        CurrentPrinter().setOutputFileName(pdf);
    }
    QAction* item(int index) const { return window.findChild<QAction*>(QStringLiteral("PrintMenu(%1)").arg(index)); }

    QWidget window;
    QMenu* menu = new QMenu(&window);
    QString pdf;
};

TEST_F(PrintMenuTest, PrintTextShowsOnlyBesideATextoControl) {
    SetUpPrintMenu(window);
    EXPECT_EQ(item(0)->text(), QStringLiteral("Printer &Setup"));
    EXPECT_EQ(item(1)->text(), QStringLiteral("Print &Text"));
    EXPECT_FALSE(item(1)->isVisible());

    auto* texto = new QPlainTextEdit(&window);
    texto->setObjectName(QStringLiteral("Texto"));
    SetUpPrintMenu(window);
    EXPECT_TRUE(item(1)->isVisible());
}

TEST_F(PrintMenuTest, OtherIndicesDoNothing) {
    int asked = 0;
    for (int index : {-1, 2, 7}) PrintMenuCommand(window, index, [&asked] { return QString::number(++asked); });
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.busyCalls.empty());
    EXPECT_FALSE(QFile::exists(pdf));

    // Set up, then printed: the printer the dialog left is the one that prints.
    dialogs.printerAnswers = {true};
    PrintMenuCommand(window, 0, {});
    PrintMenuCommand(window, 1, [] { return QStringLiteral("one\r\ntwo"); });
    EXPECT_EQ(PdfText(pdf).split(QLatin1Char('\n')).mid(0, 4),
              QStringList({QStringLiteral("Notes"), QString(), QStringLiteral("one"), QStringLiteral("two")}));
}

}  // namespace
