#pragma once
// The print menu of the text windows: the control array PrintMenu in the window's menu,
// item 0 "Printer &Setup" and item 1 "Print &Text". The windows' menu tables hold the entries
// (named "PrintMenu(0)" and "PrintMenu(1)") and route them to PrintMenuCommand.
#include <QString>
#include <functional>

class QWidget;

inline const QString kPrinterSetupCaption = QStringLiteral("Printer &Setup");
inline const QString kPrintTextCaption = QStringLiteral("Print &Text");

// Captions of the two items; item 1 is hidden when the window has no control named "Texto".
// Errors are ignored: a window without the entries still opens.
void SetUpPrintMenu(QWidget& window);

// 0: the printer dialog over the current printer (cancel: the focus goes back, nothing else).
// 1: the window's caption, an empty line and text() printed on the current printer, the busy
// pointer on meanwhile; an error is shown in a box. Any other index does nothing.
void PrintMenuCommand(QWidget& window, int index, const std::function<QString()>& text);
