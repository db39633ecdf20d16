#pragma once
// The debugger's side of a two-session debug: the program under test runs in another session,
// and this connection drives it through the server package VURD_DEBUG. Each command is one
// anonymous block, followed by a query of the package's output text and running code.
#include "foundation/error.h"
#include <QString>
#include <functional>

// The query read after every command: output text, then running code (0: nothing attached).
inline const QString kDebugStateQuery =
    QStringLiteral("select VURD_DEBUG.GetSalida(), VURD_DEBUG.GetCode()  from dual");
// What the user runs in the session to be debugged; this window never runs it.
inline const QString kDebugeeSetup = QStringLiteral(
    "alter session set plsql_debug = TRUE;\r\ndbms_debug.initialize('VURD');\r\ndbms_debug.debug_on;\r\n");

// "Begin VURD_DEBUG." + command + "; end;"
QString DebugCommandBlock(const QString& command);
// Set_Breakpoint('type','owner','name',line). Quotes inside the names are doubled, so a name
// read from a file cannot end the literal and add statements to the block.
QString BreakpointCommand(const QString& type, const QString& owner, const QString& name, int line);

struct DebugReply {
    bool ok = false;
    QString log;              // the output text (CR LF lines), or the error text on failure
    long long runningCode = 0;
    ErrorInfo error;          // set on failure
};

// Sends commands through two hooks: execute runs a statement, query returns the first row's
// two values of a query. Both raise RaisedError on failure.
class DebugSession {
public:
    using Execute = std::function<void(const QString& statement)>;
    using Query = std::function<std::pair<QVariant, QVariant>(const QString& query)>;
    DebugSession(Execute execute, Query query) : execute_(std::move(execute)), query_(std::move(query)) {}

    DebugReply send(const QString& command);
    long long runningCode() const { return runningCode_; }

private:
    Execute execute_;
    Query query_;
    long long runningCode_ = 0;
};
