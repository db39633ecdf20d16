// kelvora-sql: the SQL window's statement logic without windows, for pipelines and scripts.
// The commands and their arguments: sql_usage.cpp (kelvora-sql --help).
#include "app/sql_history.h"
#include "app/sql_login.h"
#include "app/sql_query.h"
#include "app/sql_usage.h"
#include "app/stderr_dialogs.h"
#include "connect/connection_open.h"
#include "db/current_connection.h"
#include "db/session.h"
#include "db/session_settings.h"
#include "dictionary/completion_cache.h"
#include "dictionary/object_search.h"
#include "dictionary/spec_from_body.h"
#include "dictionary/table_columns.h"
#include "editor/colouring.h"
#include "editor/completion.h"
#include "editor/editor_buffer.h"
#include "editor/sql_format.h"
#include "foundation/error.h"
#include "foundation/startup.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/statement_runner.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {
constexpr int kExitFailed = kSqlExitFailed;
constexpr int kExitUsage = kSqlExitUsage;

// The command being run, named by its usage errors.
QString gCommand;

// A terminal sees each line as it comes; a pipe or a file gets them at least every 100 ms,
// without a write per statement.
void WriteOut(const QByteArray& bytes) {
    // Whether standard output is a terminal is checked once, on the first write, and kept for the
    // rest of the process.
    static const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    static QElapsedTimer sinceFlush;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // The first write always flushes, because the timer has not started yet. After that, a pipe is
    // flushed only when 100 ms or more have passed since the last flush. Bytes written sooner wait
    // for a later write, a PrintErr, or the exit.
    if (terminal || !sinceFlush.isValid() || sinceFlush.elapsed() >= 100) {
        std::fflush(stdout);
        sinceFlush.start();
    }
}

void PrintOut(const QString& text) { WriteOut(text.toUtf8()); }

// A run line per statement: CR LF become LF in its UTF-8 bytes, where both are single bytes.
void PrintOutUnixLineEnds(const QString& text) {
    // Trace for the bytes a CR LF b CR c: the first CR is followed by LF and dropped, and the lone
    // CR before c is kept, leaving a LF b CR c. Bytes are moved down in place with kept as the
    // write position, which never passes i.
    QByteArray bytes = text.toUtf8();
    char* d = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype kept = 0;
    // From one CR to the next: a line holds one or two.
    for (qsizetype i = 0; i < size;) {
        const void* cr = std::memchr(d + i, '\r', size_t(size - i));
        const qsizetype at = cr ? static_cast<const char*>(cr) - d : size;
        if (kept != i) std::memmove(d + kept, d + i, size_t(at - i));
        kept += at - i;
        if (at >= size) break;
        // A CR is written back unless an LF follows it, so a CR as the last byte is kept too.
        if (at + 1 >= size || d[at + 1] != '\n') d[kept++] = '\r';
        i = at + 1;
    }
    bytes.truncate(kept);
    WriteOut(bytes);
}

void PrintErr(const QString& text) {
    std::fflush(stdout);  // run lines written so far come first
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

int Usage(const QString& problem) { return UsageError(gCommand, problem); }

// -x and --xyz are options; a lone - is not.
bool IsOption(const QString& a) { return a.size() > 1 && a.startsWith(QLatin1Char('-')); }

// Each CR LF pair becomes LF; a lone CR stays.
QString UnixLineEnds(QString text) { return text.replace(kCrLf, QStringLiteral("\n")); }

// A SQL window without a window: the plain buffer, no grid, no log.
class CommandLineHost : public StatementHost {
public:
    // given is moved in, and every statement that asks for variables is answered from it.
    CommandLineHost(const QString& text, const QString& folder, bool ignoreErrors, VariableValues given)
        : buffer_(text), folder_(folder), ignoreErrors_(ignoreErrors), given_(std::move(given)) {}
    EditorBuffer& editor() override { return buffer_; }
    bool logEnabled() const override { return false; }
    bool ignoreErrors() const override { return ignoreErrors_; }
    QString scriptFolder() const override { return folder_; }
    // Each statement's run line is printed as soon as it finishes, with LF line ends. The second
    // argument is not used.
    void scriptStatementDone(const QString& runComment, bool) override { PrintOutUnixLineEnds(runComment); }
    // The values come from --bind; a name without one stops the script.
    bool askVariables(VariableValues& values) override {
        // FillVariables returns the names it found no value for, and any one of them stops the
        // script.
        const QStringList missing = FillVariables(values, given_);
        if (missing.isEmpty()) return true;
        PrintErr(QStringLiteral("kelvora-sql: no value for ") + missing.join(QStringLiteral(", ")) +
                 QStringLiteral(" (give --bind NAME=VALUE): the script stopped before its first statement with variables"));
        return false;
    }

private:
    PlainEditorBuffer buffer_;
    QString folder_;
    bool ignoreErrors_;
    VariableValues given_;
};

// Opens the server text as the current connection. SQLite statements run inside the
// BEGIN/COMMIT transaction every connection starts with.
bool OpenServer(const QString& serverText, const QString& user, const QString& password) {
    ConnectionRecord& cc = CurrentConnection();
    QString connectionString;
    bool sqlite = false;
    // There are three server text forms. SQLITE: with no = names a file: the seven prefix
    // characters are cut and a relative path is made absolute against the current folder. SQLITE:
    // with =, or any other non-blank text, goes to BuildConnectionString. Blank text is refused
    // before any connection is tried.
    const bool sqlitePrefix = serverText.startsWith(QLatin1String("SQLITE:"), Qt::CaseInsensitive);
    if (sqlitePrefix && !serverText.contains(QLatin1Char('='))) {
        // "SQLITE:<file>": a database file named directly.
        connectionString = SqliteConnectionString(QFileInfo(serverText.mid(7)).absoluteFilePath());
        sqlite = true;
    } else if (!serverText.trimmed().isEmpty()) {
        // Server texts as the Connect window takes them: "SQLITE:DRIVER=...,Database=...",
        // full connection strings, data source names.
        connectionString = BuildConnectionString(sqlitePrefix ? QStringLiteral("SQLITE") : QString(), serverText);
        // Without the prefix, the word sqlite anywhere in the text, in any case, is enough to
        // treat the connection as SQLite.
        sqlite = sqlitePrefix || serverText.contains(QLatin1String("sqlite"), Qt::CaseInsensitive);
    } else {
        PrintErr(QStringLiteral("kelvora-sql: --server takes a server text: SQLITE:<file>, SQLITE:DRIVER=...,Database=..., a connection string or a data source name"));
        return false;
    }
    std::unique_ptr<db::Connection> connection = NewConnection(connectionString, sqlitePrefix);
    // Both the server text and the driver's message pass through HidePasswords before they are
    // printed.
    if (!connection->open(connectionString, user, password)) {
        PrintErr(QStringLiteral("kelvora-sql: cannot connect to ") + HidePasswords(serverText) + QStringLiteral(": ") +
                 HidePasswords(connection->errorText()));
        return false;
    }
    // The connection record is filled only after open succeeds, so a failed connect leaves the
    // current connection as it was.
    cc.connection = std::move(connection);
    cc.connectionString = connectionString;
    cc.explicitTransactions = sqlite;
    // For SQLite the engine is set directly; for any other server it comes from the DBMS name the
    // connection reports.
    cc.engine = sqlite ? ServerEngine::Sqlite : EngineOfDbms(cc.connection->dbmsName());
    ChooseDialect(cc, cc.connection->identifierQuote());
    // The server text goes into every --Run # line: never with a password.
    cc.server = HidePasswords(serverText);
    cc.user = user;
    cc.label = user + QLatin1Char('@') + cc.server;
    cc.connected = true;
    // If the first transaction cannot start, Disconnect is called on the record just filled before
    // false is returned.
    try {
        StartTransaction();
    } catch (const RaisedError& error) {
        PrintErr(QStringLiteral("kelvora-sql: ") + error.info().description);
        Disconnect();
        return false;
    }
    return true;
}

// Steps run in this order: the arguments, the file's existence, the password (which may prompt),
// reading the file, and only then the connection. This way each usage problem is reported before
// any server is reached. After the run, the buffer, now holding the statements' run lines, is
// written back over the file.
int RunScript(const QStringList& args) {
    QString file;
    LoginArguments login;
    bool ignoreErrors = false;
    VariableValues given;
    // Login and bind options are tried first, so their values are never taken for the file, even
    // values starting with -. One bare argument is the file; a second one, or an unknown option,
    // is a usage error.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (const std::optional<QString> problem = TakeLoginArgument(args, i, login)) {
            if (!problem->isEmpty()) return Usage(*problem);
        } else if (const std::optional<QString> problem = TakeBindArgument(args, i, given)) {
            if (!problem->isEmpty()) return Usage(*problem);
        } else if (a == QLatin1String("--ignore-errors")) {
            ignoreErrors = true;
        } else if (IsOption(a) || !file.isEmpty()) {
            return Usage(ArgumentProblem(a));
        } else {
            file = a;
        }
    }
    // The server may also come from KELVORA_SERVER through LoginArguments; it is missing only when
    // neither gives text.
    if (file.isEmpty() || login.server.isEmpty()) return Usage(QStringLiteral("script needs FILE and --server"));
    if (!QFileInfo(file).isFile()) {
        PrintErr(QStringLiteral("kelvora-sql: no such file: ") + file);
        return kExitUsage;
    }
    QString password, problem;
    if (!LoginPassword(login, &password, &problem)) {
        PrintErr(QStringLiteral("kelvora-sql: ") + problem);
        return kExitUsage;
    }

    // The file goes back as it came: same encoding, same line ends (LF for one without any,
    // as files made on this platform have). Anything but text is refused before connecting.
    TextDocument script;
    // A file with no line ends is treated as LF, which decides how it is written back.
    if (!ReadTextDocument(file, script, LineEnds::Lf)) return kExitUsage;
    if (!script.isText()) {
        PrintErr(QStringLiteral("kelvora-sql: ") + file + QStringLiteral(" is not a text file (") + script.notTextReason +
                 QStringLiteral("): nothing was run and the file was not changed"));
        return kExitUsage;
    }
    // Connection problems are printed inside OpenServer and give the failure status, not the usage
    // status.
    if (!OpenServer(login.server, login.user, password)) return kExitFailed;

    // The script's absolute folder is what the host returns from scriptFolder.
    CommandLineHost host(script.text, QFileInfo(file).absolutePath(), ignoreErrors, std::move(given));
    StatementRunner runner(host);
    host.editor().setSelection(0, 0);
    const ScriptOutcome outcome = runner.ExecuteAsScript();
    // The connection is closed before the file is written, so a write failure does not leave it
    // open.
    Disconnect();

    TextFormat written;
    // The statements ran: a file that cannot take their run lines is a failure, not a usage error.
    if (!WriteTextDocument(file, host.editor().text(), script.format, &written)) return kExitFailed;
    // WriteTextDocument reports the encoding it actually used, and a difference means the text
    // could not be kept in the file's own encoding.
    if (written.encoding != script.format.encoding)
        PrintErr(QStringLiteral("kelvora-sql: ") + file +
                 QStringLiteral(" now holds characters Windows-1252 has no code for: it was written as UTF-8"));
    if (outcome.cancelled) return kExitFailed;
    // A cancelled run always fails. Failed statements fail the run only without --ignore-errors;
    // with it the status is 0 however many fail.
    return outcome.failures > 0 && !ignoreErrors ? kExitFailed : 0;
}

// Returns the index of the first dot outside double quotes, or -1 when there is none. For "A.B".T,
// the quote at 0 opens, the dot at 2 is skipped, the quote at 4 closes, and 5 is returned. For
// a.b.c it returns 1, giving owner a and table b.c.
qsizetype DotOutsideQuotes(const QString& text) {
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('"')) quoted = !quoted;
        else if (text[i] == QLatin1Char('.') && !quoted) return i;
    }
    return -1;
}

// All rows are gathered into one string before printing, so a dictionary error prints none of
// them.
int ObjectsCommand(const QStringList& args) {
    QString pattern;
    QString type;
    LoginArguments login;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (const std::optional<QString> problem = TakeLoginArgument(args, i, login)) {
            if (!problem->isEmpty()) return Usage(*problem);
        } else if (a == QLatin1String("--type")) {
            if (++i >= args.size()) return Usage(QStringLiteral("--type needs a type"));
            // The type is upper-cased, and a repeated --type keeps the last one.
            type = args[i].toUpper();
        } else if (IsOption(a) || !pattern.isEmpty()) {
            return Usage(ArgumentProblem(a));
        } else {
            pattern = a;
        }
    }
    if (login.server.isEmpty()) return Usage(QStringLiteral("objects needs --server"));
    QString password, problem;
    if (!LoginPassword(login, &password, &problem)) {
        PrintErr(QStringLiteral("kelvora-sql: ") + problem);
        return kExitUsage;
    }
    if (!OpenServer(login.server, login.user, password)) return kExitFailed;
    int status = 0;
    try {
        QString out;
        // A shell-style * in the pattern becomes the SQL wildcard %. With no pattern, an empty one
        // is passed.
        for (const db::CatalogObject& o : ServerObjects(type, QString(pattern).replace(QLatin1Char('*'), QLatin1Char('%'))))
            out += o.type + QLatin1Char('\t') + o.owner + QLatin1Char('\t') + o.name + QLatin1Char('\t') +
                   (o.status.isEmpty() ? QStringLiteral("VALID") : o.status) + QLatin1Char('\n');
        PrintOut(out);
    } catch (const RaisedError& error) {
        PrintErr(QStringLiteral("kelvora-sql: ") + error.info().description);
        status = kExitFailed;
    }
    // The connection is closed on both paths before the status is returned.
    Disconnect();
    return status;
}

int DdlCommand(const QStringList& args) {
    QString table;
    LoginArguments login;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (const std::optional<QString> problem = TakeLoginArgument(args, i, login)) {
            if (!problem->isEmpty()) return Usage(*problem);
        } else if (IsOption(a) || !table.isEmpty()) {
            return Usage(ArgumentProblem(a));
        } else {
            table = a;
        }
    }
    if (table.isEmpty() || login.server.isEmpty()) return Usage(QStringLiteral("ddl needs TABLE and --server"));
    QString password, problem;
    if (!LoginPassword(login, &password, &problem)) {
        PrintErr(QStringLiteral("kelvora-sql: ") + problem);
        return kExitUsage;
    }
    if (!OpenServer(login.server, login.user, password)) return kExitFailed;
    // OWNER.TABLE, or TABLE alone; a dot inside double quotes is part of a name.
    const qsizetype dot = DotOutsideQuotes(table);
    const std::optional<QString> ddl =
        dot < 0 ? TableCreateDDL(table, QString()) : TableCreateDDL(table.mid(dot + 1), table.left(dot));
    // The connection closes before the result is checked, so a missing table, already reported
    // through the dialogs main sets up, still closes it.
    Disconnect();
    if (!ddl) return kExitFailed;
    QString text = UnixLineEnds(*ddl);
    while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    PrintOut(text + QLatin1Char('\n'));
    return 0;
}

// Times completion may ask for objects it has not loaded yet: each round adds what the previous
// answer named.
constexpr int kCompletionRounds = 3;

// The text to complete comes from standard input, and --at is an offset in UTF-16 code units of
// the decoded text. No positional argument is accepted.
int CompleteCommand(const QStringList& args) {
    LoginArguments login;
    std::optional<int> at;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (const std::optional<QString> problem = TakeLoginArgument(args, i, login)) {
            if (!problem->isEmpty()) return Usage(*problem);
        } else if (a == QLatin1String("--at")) {
            if (++i >= args.size()) return Usage(QStringLiteral("--at needs an offset"));
            bool ok = false;
            const int offset = args[i].toInt(&ok);
            // toInt must read the whole value, so "5x" is refused, and "-1" is refused for being
            // below zero.
            if (!ok || offset < 0) return Usage(QStringLiteral("--at takes an offset of 0 or more: ") + args[i]);
            at = offset;
        } else {
            return Usage(ArgumentProblem(a));
        }
    }
    if (login.server.isEmpty() || !at) return Usage(QStringLiteral("complete needs --server and --at"));
    QString password, problem;
    if (!LoginPassword(login, &password, &problem)) {
        PrintErr(QStringLiteral("kelvora-sql: ") + problem);
        return kExitUsage;
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return Usage(QStringLiteral("cannot read standard input"));
    CompletionRequest request;
    request.text = QString::fromUtf8(in.readAll());
    // An offset equal to the length, meaning the end of the text, is allowed. One past it is
    // refused before any connection is made.
    if (*at > request.text.size())
        return Usage(QStringLiteral("--at %1 is past the end of the text (%2 characters)").arg(*at).arg(request.text.size()));
    request.offset = *at;
    if (!OpenServer(login.server, login.user, password)) return kExitFailed;
    int status = 0;
    try {
        db::Connection& connection = *CurrentConnection().connection;
        const db::Dialect& dialect = CurrentDialect();
        std::shared_ptr<CompletionDictionary> dictionary = ReadCompletionDictionary(connection, dialect);
        request.dictionary = dictionary.get();
        request.dialect = &dialect;
        CompletionResult result = Complete(request);
        // Complete may name objects its dictionary lacks, and each round loads every named one and
        // completes again. After three rounds the candidates are used as they stand, even if more
        // objects were wanted.
        for (int round = 0; round < kCompletionRounds && !result.wanted.empty(); ++round) {
            for (const WantedObject& wanted : result.wanted)
                dictionary = ReadCompletionObject(connection, dialect, *dictionary, wanted.owner, wanted.name);
            // request.dictionary is pointed at the newest dictionary, because the shared pointer
            // was replaced by the loads.
            request.dictionary = dictionary.get();
            result = Complete(request);
        }
        QString out;
        for (const Candidate& c : result.candidates) {
            out += CandidateKindName(c.kind) + QLatin1Char('\t') + c.text;
            if (!c.detail.isEmpty()) out += QLatin1Char('\t') + c.detail;
            out += QLatin1Char('\n');
        }
        PrintOut(out);
    } catch (const std::exception& error) {
        PrintErr(QStringLiteral("kelvora-sql: the dictionary could not be read: ") + ExceptionText(error));
        status = kExitFailed;
    }
    Disconnect();
    return status;
}

// Needs no server. The statement on standard input is prepared with a default PrepareContext, and
// the prepared text is printed.
int Expand(const QStringList& args) {
    if (!args.isEmpty()) return Usage(QStringLiteral("expand takes no arguments"));
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return Usage(QStringLiteral("cannot read standard input"));
    // Input is turned into CR LF text before the editor code sees it, and output is turned back to
    // LF; the three commands after this one do the same.
    const QString statement = ToCrLf(QString::fromUtf8(in.readAll()));
    PlainEditorBuffer buffer(statement);
    buffer.setSelection(0, 0);
    const Preparation preparation = PrepareStatement(buffer, PrepareContext{});
    // When there is no statement, the preparation's error is printed if it is set, otherwise
    // Nothing to run, and the status is failure.
    if (!preparation.statement) {
        PrintErr(preparation.error.isSet() ? preparation.error.description : QStringLiteral("Nothing to run."));
        return kExitFailed;
    }
    PrintOut(UnixLineEnds(preparation.statement->text) + QLatin1Char('\n'));
    return 0;
}

int SpecFromBodyCommand(const QStringList& args) {
    if (!args.isEmpty()) return Usage(QStringLiteral("spec-from-body takes no arguments"));
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return Usage(QStringLiteral("cannot read standard input"));
    const QString body = ToCrLf(QString::fromUtf8(in.readAll()));
    PrintOut(UnixLineEnds(SpecFromBody(body)) + QLatin1Char('\n'));
    return 0;
}

int FormatCommand(const QStringList& args) {
    if (!args.isEmpty()) return Usage(QStringLiteral("format takes no arguments"));
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return Usage(QStringLiteral("cannot read standard input"));
    const QString statement = ToCrLf(QString::fromUtf8(in.readAll()));
    PrintOut(UnixLineEnds(PrettySQL(statement)) + QLatin1Char('\n'));
    return 0;
}

int ColourCommand(const QStringList& args) {
    bool abbreviations = false;
    for (const QString& a : args) {
        // --abbreviations is the only argument accepted, whether given once or several times.
        if (a != QLatin1String("--abbreviations")) return Usage(ArgumentProblem(a));
        abbreviations = true;
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return Usage(QStringLiteral("cannot read standard input"));
    const QString text = ToCrLf(QString::fromUtf8(in.readAll()));
    QString out;
    for (const ColourSpan& span : ColourSpans(text, abbreviations))
        out += QStringLiteral("%1 %2 %3\n").arg(span.start).arg(span.length).arg(span.colour);
    PrintOut(out);
    return 0;
}
}  // namespace

// Dispatches on the first argument. Help and version are answered before any command runs. script
// and ddl send dialog boxes to standard error while they run, and script and query keep history
// unless --no-history is given.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvora-sql"));
    QStringList args = QCoreApplication::arguments();
    // The program's own name is dropped, so the command comes first.
    args.removeFirst();
    const auto print = [](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return 0;
    };
    const QString version = QStringLiteral("kelvora-sql " KELVORA_VERSION "\n");
    if (args.isEmpty())
        return UsageError(QString(), QStringLiteral("no command given (") + CommandNames().join(QStringLiteral(", ")) + QLatin1Char(')'));
    const QString command = args.takeFirst();
    // --help, -h, or help with no command prints the program's help. help X prints X's help, or a
    // usage error when X is unknown.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        // "help COMMAND" as "COMMAND --help".
        if (command == QLatin1String("help") && !args.isEmpty()) {
            const QString help = CommandHelp(args.first());
            return help.isEmpty() ? UsageError(QString(), QStringLiteral("unknown command ") + args.first()) : print(help);
        }
        return print(ProgramHelp());
    }
    if (command == QLatin1String("--version")) return print(version);
    // A command counts as known when it has help text. A first word starting with - that was not
    // handled above gets the wrong-argument message instead.
    if (CommandHelp(command).isEmpty())
        return UsageError(QString(), command.startsWith(QLatin1Char('-')) ? ArgumentProblem(command)
                                                                          : QStringLiteral("unknown command ") + command);
    // It is set only now, so usage errors before this point name no command.
    gCommand = command;
    // Help and version come before anything is read or connected.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) return print(CommandHelp(command));
    if (args.contains(QLatin1String("--version"))) return print(version);
    if (command == QLatin1String("script")) {
        // Boxes (a statement that cannot be prepared, a file that cannot be written) go to
        // standard error.
        StderrDialogs dialogs;
        SetDialogs(&dialogs);
        // removeAll takes out every --no-history, so RunScript never sees it, and history is kept
        // only when none was given.
        const bool keep = !args.removeAll(QStringLiteral("--no-history"));
        std::optional<CommandLineHistory> history;
        // The history object lives until this block ends, which covers the whole run.
        if (keep) history.emplace();
        const int status = RunScript(args);
        // SetDialogs is given null before dialogs is destroyed at the return.
        SetDialogs(nullptr);
        return status;
    }
    if (command == QLatin1String("ddl")) {
        // A table not found or a failed dictionary query is told on standard error.
        StderrDialogs dialogs;
        SetDialogs(&dialogs);
        const int status = DdlCommand(args);
        SetDialogs(nullptr);
        return status;
    }
    // objects and complete set no dialogs, because both print their own errors.
    if (command == QLatin1String("objects")) return ObjectsCommand(args);
    if (command == QLatin1String("complete")) return CompleteCommand(args);
    // The error message is printed once, not also as a box.
    if (command == QLatin1String("expand")) return Expand(args);
    if (command == QLatin1String("query")) {
        const bool keep = !args.removeAll(QStringLiteral("--no-history"));
        std::optional<CommandLineHistory> history;
        if (keep) history.emplace();
        return RunQuery(args);
    }
    if (command == QLatin1String("history")) return HistoryCommand(args);
    if (command == QLatin1String("spec-from-body")) return SpecFromBodyCommand(args);
    if (command == QLatin1String("format")) return FormatCommand(args);
    if (command == QLatin1String("colour")) return ColourCommand(args);
    // A name that has help text but no branch above still ends as an unknown command.
    return UsageError(QString(), QStringLiteral("unknown command ") + command);
}
