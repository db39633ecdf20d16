/*
 * Turns a window's text into printable pages. PrintTextLines unifies line ends and expands tabs.
 * LayOutTextPages then wraps each line to the page width and cuts the wrapped lines into pages of
 * a fixed length.
 */
#include "printing/text_print.h"
#include <algorithm>

namespace {
QString expandTabs(const QString& line) {
    if (!line.contains(QLatin1Char('\t'))) return line;
    QString out;
    for (const QChar c : line) {
        // A tab pads with spaces up to the next multiple of kPrintTabWidth in the output built so
        // far. After "ab" a tab adds two spaces; after "abcd" it adds four.
        if (c == QLatin1Char('\t'))
            out += QString(kPrintTabWidth - out.size() % kPrintTabWidth, QLatin1Char(' '));
        else
            out += c;
    }
    return out;
}

void wrapInto(QStringList& out, QString line, int width) {
    while (width > 0 && line.size() > width) {
        // Break after the last space that fits, so words stay whole when they can.
        qsizetype cut = line.lastIndexOf(QLatin1Char(' '), width);
        // A space found at position 0, or no space at all, means a hard cut at width. Otherwise
        // the space stays at the end of the line: at width 10, "hello world again" gives "hello "
        // and then "world again" is wrapped again.
        if (cut <= 0) cut = width;
        else cut += 1;
        out << line.left(cut);
        line = line.mid(cut);
    }
    out << line;
}
}  // namespace

QStringList PrintTextLines(const QString& caption, const QString& text) {
    QStringList lines{caption, QString()};
    if (text.isEmpty()) return lines;
    QString unified = text;
    // CR LF is replaced first, so it becomes one line end and not two.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& line : unified.split(QLatin1Char('\n'))) lines << expandTabs(line);
    return lines;
}

std::vector<QStringList> LayOutTextPages(const QStringList& lines, int charsPerLine, int linesPerPage) {
    QStringList wrapped;
    for (const QString& line : lines) wrapInto(wrapped, line, charsPerLine);
    const int perPage = std::max(1, linesPerPage);
    std::vector<QStringList> pages;
    for (qsizetype i = 0; i < wrapped.size(); i += perPage) pages.push_back(wrapped.mid(i, perPage));
    if (pages.empty()) pages.emplace_back();
    return pages;
}
