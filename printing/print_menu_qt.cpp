/*
 * Sets up and runs the two-item print menu of text windows. SetUpPrintMenu finds the entries by
 * object name and sets their captions. PrintMenuCommand dispatches on the item index, either to
 * the printer dialog or to printing the window's text with PrintTextLines and PrintLines on the
 * shared current printer.
 */
#include "printing/print_menu_qt.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "printing/printer_qt.h"
#include "printing/text_print.h"
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QWidget>

void SetUpPrintMenu(QWidget& window) {
    IgnoringFailure([&window] {
        QAction* setup = window.findChild<QAction*>(QStringLiteral("PrintMenu(0)"));
        QAction* print = window.findChild<QAction*>(QStringLiteral("PrintMenu(1)"));
        if (setup) setup->setText(kPrinterSetupCaption);
        if (!print) return;
        print->setText(kPrintTextCaption);
        print->setVisible(window.findChild<QWidget*>(QStringLiteral("Texto")) != nullptr);
    });
}

void PrintMenuCommand(QWidget& window, int index, const std::function<QString()>& text) {
    if (index == 0) {
        // The focused widget is held in a QPointer, so one destroyed while the dialog is open is
        // not refocused.
        const QPointer<QWidget> hadFocus = QApplication::focusWidget();
        // Cancelling is no error: only the focus comes back.
        CurrentDialogs().setUpPrinter(CurrentPrinter());
        if (hadFocus) hadFocus->setFocus();
        return;
    }
    if (index != 1) return;
    QString error;
    CurrentDialogs().setBusyPointer(true);
    try {
        error = PrintLines(CurrentPrinter(), PrintTextLines(window.windowTitle(), text ? text() : QString()));
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // This line runs after any exception from printing, because the exception is caught into the
    // error text. The busy pointer is therefore always off before an error box appears.
    CurrentDialogs().setBusyPointer(false);
    if (!error.isEmpty()) CurrentDialogs().message(QString(), error, MsgIcon::Critical);
}
