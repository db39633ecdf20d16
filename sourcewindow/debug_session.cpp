/*
 * Builds debug-package command text and sends it through the session's two hooks. Each send runs
 * one anonymous block, then reads the package's output and running code. The code is kept for
 * runningCode().
 */
#include "sourcewindow/debug_session.h"
#include "foundation/text_helpers.h"
#include <QVariant>

namespace {
QString quoted(const QString& text) { return QLatin1Char('\'') + DoubleSingleQuotes(text) + QLatin1Char('\''); }

// The package's text has LF line ends; the log box shows CR LF lines.
QString crLfLines(QString text) {
    // CR LF pairs are turned into LF first, so the second replace cannot produce CR CR LF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}
}  // namespace

QString DebugCommandBlock(const QString& command) {
    return QStringLiteral("Begin VURD_DEBUG.") + command + QStringLiteral("; end;");
}

QString BreakpointCommand(const QString& type, const QString& owner, const QString& name, int line) {
    return QStringLiteral("Set_Breakpoint(") + quoted(type) + QLatin1Char(',') + quoted(owner) + QLatin1Char(',') +
           quoted(name) + QLatin1Char(',') + QString::number(line) + QLatin1Char(')');
}

DebugReply DebugSession::send(const QString& command) {
    DebugReply reply;
    try {
        execute_(DebugCommandBlock(command));
        const auto [output, code] = query_(kDebugStateQuery);
        reply.log = output.isNull() ? QString() : crLfLines(output.toString());
        // A null code is nothing running.
        reply.runningCode = code.isNull() ? 0 : code.toLongLong();
        // Only a successful send stores the code, so a failed send leaves the previous running
        // code in place.
        runningCode_ = reply.runningCode;
        reply.ok = true;
    } catch (const std::exception& e) {
        reply.error = ErrorFromException(e, QStringLiteral("VURD_DEBUG"));
        reply.log = reply.error.description;
    }
    return reply;
}
