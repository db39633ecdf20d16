// GridPrint's print jobs and the printer dialog: the part of printing that needs the printer
// support, set into the core's hooks when this library is opened.
#include "foundation/dialogs.h"
#include "foundation/dialogs_qt.h"
#include "printing/grid_print_widget.h"
#include "printing/printer_qt.h"
#include <QPrintDialog>

namespace {
bool PrinterSetUpDialog(QPrinter& printer, QWidget* owner) {
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(QStringLiteral("Printer Setup"));
    return dialog.exec() == QDialog::Accepted;
}

bool PrintShowingErrors(GridPrint& grid, QPrinter& printer) {
    CurrentDialogs().setBusyPointer(true);
    QString error;
    try {
        error = PrintGrid(printer, grid.Data(), grid.PageTexts(), grid.Totals());
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    CurrentDialogs().setBusyPointer(false);
    if (error.isEmpty()) return true;
    CurrentDialogs().message(QString(), error, MsgIcon::Critical);
    return false;
}

bool PrintOnCurrentPrinter(GridPrint& grid) {
    QPrinter& printer = CurrentPrinter();
    if (!CurrentDialogs().setUpPrinter(printer)) return false;
    return PrintShowingErrors(grid, printer);
}

bool SaveGridAsPdf(GridPrint& grid, const QString& path) {
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(path);
    // The page the user set up for the printer, on paper.
    pdf.setPageLayout(CurrentPrinter().pageLayout());
    return PrintShowingErrors(grid, pdf);
}
}  // namespace

void kelvora_install_print_jobs() {
    SetPrinterDialog(&PrinterSetUpDialog);
    GridPrintJobs jobs;
    jobs.printOnCurrentPrinter = &PrintOnCurrentPrinter;
    jobs.saveAsPdf = &SaveGridAsPdf;
    SetGridPrintJobs(jobs);
}
