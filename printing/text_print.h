#pragma once
// "Print &Text": what a window's text becomes on paper. The window's caption, an empty line,
// then its text as plain lines, wrapped to the page width and cut into pages.
#include <QString>
#include <QStringList>
#include <vector>

// Editors show tabs at every fourth column; paper keeps that look.
inline constexpr int kPrintTabWidth = 4;

// The caption, an empty line, then the lines of the text (CR LF, LF or CR ends; tabs expanded).
QStringList PrintTextLines(const QString& caption, const QString& text);

// Lines longer than charsPerLine are wrapped (at the last space that fits, else cut);
// charsPerLine <= 0 keeps them whole. Pages hold linesPerPage lines (at least one); an empty
// text still gives one empty page.
std::vector<QStringList> LayOutTextPages(const QStringList& lines, int charsPerLine, int linesPerPage);
