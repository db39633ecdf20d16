#include "foundation/system_desktop.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include <QProcess>
#include <QStandardPaths>

namespace {
constexpr int kFileNotFound = 53;  // the old runtime's "file not found" when a program cannot start

bool started(const QString& program, const QStringList& arguments, const QString& folder) {
    if (!program.isEmpty() && QProcess::startDetached(program, arguments, folder)) return true;
    ReportError(QStringLiteral("Shell Execute"),
                {kFileNotFound, QStringLiteral("Shell"), QStringLiteral("Could not start ") + program});
    return false;
}
}  // namespace

bool SystemDesktop::shellOpen(const QString& file, const QString& folder) {
    return started(QStringLiteral("xdg-open"), {file}, folder);
}

bool SystemDesktop::shellRun(const QString& commandLine, const QString& folder) {
    const CommandLineParts parts = SplitCommandLine(commandLine);
    return started(parts.program, parts.arguments, folder);
}

void SystemDesktop::compareFiles(const QString& left, const QString& right) {
    for (const char* tool : {"meld", "kdiff3", "kompare"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        if (program.isEmpty()) continue;
        if (QProcess::startDetached(program, {left, right})) return;
    }
    throw RaisedError(kFileNotFound, QStringLiteral("Windiff"), QStringLiteral("No compare tool found (meld, kdiff3 or kompare)"));
}

CommandLineParts SplitCommandLine(const QString& commandLine) {
    const QString text = commandLine.trimmed();
    CommandLineParts parts;
    QString rest;
    if (text.startsWith(QLatin1Char('"'))) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), 1);
        parts.program = close < 0 ? text.mid(1) : text.mid(1, close - 1);
        rest = close < 0 ? QString() : text.mid(close + 1);
    } else {
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        parts.program = blank < 0 ? text : text.left(blank);
        rest = blank < 0 ? QString() : text.mid(blank + 1);
    }
    parts.arguments = QProcess::splitCommand(rest.trimmed());
    return parts;
}
