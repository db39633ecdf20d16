// The script commands CONNECT, SAVE and COMPILE: lines of a SQL text that the program acts on
// instead of sending them to the server.
#include "db/current_connection.h"
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "foundation/object_text.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/statement_runner.h"
#include <QDir>

namespace {
// A relative file name is taken against the script's folder, while an absolute one is used as it
// stands.
QString Resolve(const QString& folder, const QString& file) {
    return QDir::isAbsolutePath(file) ? file : QDir(folder).filePath(file);
}

// A failure carries only its message, so resume stays -1 and pending and cancelled stay false.
RunResult Failure(const QString& message) { return RunResult{false, message}; }

// COMPILE with no file name returns the default RunResult: not a success, and an empty message,
// which the header reads as nothing to run.
RunResult Compile(QString rest, const QString& folder) {
    const QString file = rest.trimmed();
    if (file.isEmpty()) return {};
    StoredCode* code = App().storedCode;
    if (!code) return Failure(QStringLiteral("Compiling files is not available - ") + file);
    if (code->compileFile(Resolve(folder, file))) return RunResult{true, QStringLiteral("Compiled ") + file};
    return Failure(QStringLiteral("Compilation Errors - ") + file);
}

// The rest of the line is consumed in order: the object's text, then one word that must be AS,
// then whatever remains as the file name.
RunResult Save(QString rest, const QString& folder) {
    const ObjectText object = TakeObjectText(rest);
    const QString as = TakeWord(rest);
    const QString file = rest.trimmed();
    if (as.compare(QLatin1String("as"), Qt::CaseInsensitive) != 0 || file.isEmpty())
        return Failure(QStringLiteral("se esperaba: SAVE [type] [owner.name] AS [filename]"));
    StoredCode* code = App().storedCode;
    if (!code) return Failure(QStringLiteral("Reading stored source is not available - ") + file);
    // The source is read only after the syntax and the stored-code service have been checked, so a
    // malformed line reports the expected form and never touches the database.
    const std::optional<QString> source = code->readObjectSource(object.type, object.owner, object.name);
    if (!source)
        return Failure(QStringLiteral("No text on database for ") + object.type + QLatin1Char(' ') + object.owner +
                       QLatin1Char('.') + object.name);
    // A failed write has been reported by WriteTextFile.
    if (!WriteTextFile(Resolve(folder, file), *source)) return Failure(QStringLiteral("Could not write ") + file);
    return RunResult{true, QStringLiteral("Saved ") + file};
}

// A server or user left out comes from the current connection: "CONNECT AS scott" keeps the
// current server and takes scott as the user, while "CONNECT prod scott" takes prod and scott.
void Connect(QString rest) {
    const ConnectionRecord& cc = CurrentConnection();
    QString word = TakeWord(rest);
    const bool serverOmitted = word.compare(QLatin1String("as"), Qt::CaseInsensitive) == 0;
    const QString server = serverOmitted ? cc.server : word;
    if (!serverOmitted) word = TakeWord(rest);
    // The optional AS before the user is skipped here, both after a server and when AS came first.
    if (word.compare(QLatin1String("as"), Qt::CaseInsensitive) == 0) word = TakeWord(rest);
    const QString user = word.isEmpty() ? cc.user : word;
    Connector* connector = App().connector;
    if (!connector) RaiseFeatureUnavailable(QStringLiteral("Connecting"));
    // No password is taken from the script line, so an empty one is passed.
    connector->tryConnect(server, user, QString());
}
}  // namespace

// Only the first line of the text is read, and its first word picks the command without regard to
// case.
RunResult StatementRunner::runScriptCommand(const QString& text, bool interactive) {
    QString line = text.left(text.indexOf(kCrLf)).trimmed();
    const QString command = TakeWord(line);
    if (command.compare(QLatin1String("compile"), Qt::CaseInsensitive) == 0) return Compile(line, host_.scriptFolder());
    if (command.compare(QLatin1String("save"), Qt::CaseInsensitive) == 0) return Save(line, host_.scriptFolder());
    // CONNECT: a script stops here; typed alone, the line connects.
    if (interactive) Connect(line);
    // Any first word other than compile or save ends here and is treated as CONNECT; the result is
    // a failure even after an interactive connect, and that failure is what stops a script.
    return Failure(QStringLiteral("Script Play Stopped - Script Command - Connect/save/compile"));
}
