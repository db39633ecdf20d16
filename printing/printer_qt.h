#pragma once
// The current printer (chosen by "Printer &Setup", used by every later print job) and the two
// ways of putting pages on a printer: plain lines and a grid.
#include "printing/grid_print_layout.h"
#include <QPrinter>
#include <QString>
#include <memory>

// The state part: one printer for the run, made on first use with the system's defaults.
struct PrintState {
    std::unique_ptr<QPrinter> printer;
};
QPrinter& CurrentPrinter();

// Lines in a fixed-pitch font, wrapped to the page and cut into pages; the document is ended
// so that it goes to the printer. The error's description, or empty on success.
QString PrintLines(QPrinter& printer, const QStringList& lines);

// The grid under its title on every page, column headers repeated, the page texts in their
// six places and the totals after the last row. Empty on success, else the error.
QString PrintGrid(QPrinter& printer, const GridPrintData& data, const QStringList& pageTexts,
                  const std::vector<GridTotal>& totals);
// How many rows of a grid one page of the printer holds.
int GridRowsPerPage(QPrinter& printer);

// Sets GridPrint's jobs and the dialogs' printer dialog (grid_print_jobs_qt.cpp): the library
// that links the printer support runs it when it is opened.
extern "C" __attribute__((visibility("default"))) void kelvora_install_print_jobs();
