// Running statements and reporting their outcome: one statement, scripts, Execute and move,
// the explain plan and the script text commands.
#include "db/catalog.h"
#include "db/current_connection.h"
#include "db/remote_call.h"
#include "foundation/features.h"
#include "db/session_settings.h"
#include "db/sql_one.h"
#include "editor/editor_buffer.h"
#include "editor/parse_check.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/background_fetch.h"
#include "sqlwindow/script_text.h"
#include "sqlwindow/server_output.h"
#include "sqlwindow/sql_options.h"
#include "sqlwindow/statement_runner.h"
#include <QElapsedTimer>
#include <QTime>
#include <cmath>
#include <optional>

namespace {
// Messages this long go into the text as a comment even where a box would show them.
constexpr qsizetype kLongMessage = 401;

// A whole number's digits, appended without a string of its own.
void AppendNumber(QString& out, qint64 value) {
    char digits[24];
    int n = sizeof digits;
    const bool negative = value < 0;
    quint64 rest = negative ? 0 - quint64(value) : quint64(value);
    do {
        digits[--n] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative) digits[--n] = '-';
    out += QLatin1String(digits + n, int(sizeof digits) - n);
}

// Seconds rounded to 3 decimals, without trailing zeros.
void AppendSeconds(QString& out, double seconds) {
    // Twice per statement: whole milliseconds written as digits, not through a double's text.
    const double ms = std::round(seconds * 1000.0);
    if (ms >= 0 && ms < 1e15) {
        const qint64 whole = qint64(ms);
        AppendNumber(out, whole / 1000);
        if (const int fraction = int(whole % 1000); fraction != 0) {
            char digits[4] = {'.', char('0' + fraction / 100), char('0' + fraction / 10 % 10), char('0' + fraction % 10)};
            int n = 4;
            while (digits[n - 1] == '0') --n;
            out += QLatin1String(digits, n);
        }
        return;
    }
    QString text = QString::number(std::round(seconds * 1000.0) / 1000.0, 'f', 3);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    out += text;
}

// Result messages show CR LF line ends only.
QString NormalizeLineEnds(QString message) {
    if (!message.contains(QLatin1Char('\r')) && !message.contains(QLatin1Char('\n'))) return message;
    message.remove(QLatin1Char('\r'));
    message.replace(QLatin1Char('\n'), kCrLf);
    return message;
}

db::Connection& LocalDb() {
    db::Connection* local = App().localDb;
    if (!local || !local->isOpen()) RaiseNotConnected();
    return *local;
}

long long ExecuteLocal(const QString& statement, std::vector<db::Parameter> parameters) {
    db::Connection& local = LocalDb();
    long long rows = -1;
    if (!local.execute(statement, parameters, &rows)) RaiseConnectionError(local);
    return rows;
}

RecordsetRef OpenLocal(const QString& query, const std::vector<db::Parameter>& parameters) {
    db::Connection& local = LocalDb();
    db::RecordsetOptions options;
    options.lockType = db::LockType::BatchOptimistic;
    options.disconnect = true;
    options.parameters = parameters;
    std::unique_ptr<db::Recordset> rst = local.openRecordset(query, options);
    if (!rst) RaiseConnectionError(local);
    return RecordsetRef(std::move(rst));
}

// The offset of the line after the next separator from `from`; -1 when there is none.
int NextStatementStart(const EditorBuffer& editor, int from) {
    const int separator = editor.indexOf(kStatementSeparator, from);
    if (separator < 0) return -1;
    const int eol = editor.indexOf(kCrLf, separator);
    return eol < 0 ? -1 : eol + 2;
}
}  // namespace

QString StoppedFetchText(const db::DbError& reason) {
    return reason.number == db::Error::MemoryLimit ? QStringLiteral(" (memory limit reached)") : QStringLiteral(" (cancelled)");
}

StatementRunner::StatementRunner(StatementHost& host) : host_(host) {}

// The worker ends before the host it reports to.
StatementRunner::~StatementRunner() = default;

Preparation StatementRunner::Prepare(bool keepMacroNames) {
    PrepareContext context;
    context.keepMacroNames = keepMacroNames;
    // The local activity database is SQLite whatever the server connection is.
    context.translateOracleFunctions = CurrentDialect().translatesOracleFunctions() || host_.localSqliteMode();
    context.gridRows = host_.currentResult();
    context.programmaticChange = [this](bool on) { host_.setProgrammaticChange(on); };
    context.detailRewrite = [this](QString& text, const db::Recordset* rows) { return host_.rewriteDetail(text, rows); };
    Preparation preparation = PrepareStatement(host_.editor(), context);
    if (preparation.error.isSet()) ReportError(QStringLiteral("Comando SQL"), preparation.error);
    return preparation;
}

QString StatementRunner::GetCurrentStatement() {
    const Preparation preparation = Prepare();
    return preparation.statement ? preparation.statement->text : QString();
}

RunResult StatementRunner::RunStatement(bool scriptMode) {
    // One run at a time per window: the one still fetching ends first, with the rows it has.
    StopFetch();
    const bool interactive = !scriptMode;
    Preparation preparation;
    RunResult result;
    // A run of its own forgets the values of the one before; a script keeps them to its end.
    if (!inScript_) {
        runValues_.clear();
        scriptVariables_.clear();
    }
    try {
        host_.autoSaveState();
        host_.beforeRun();
        preparation = Prepare();
        if (preparation.statement && !bindVariables(*preparation.statement)) {
            RunResult cancelled;
            cancelled.cancelled = true;
            return finishRun(std::move(cancelled), preparation.statement->range.resume, interactive);
        }
        if (preparation.statement)
            result = run(*preparation.statement, interactive);
        else  // a statement that failed to prepare is a failed statement of a script
            result.message = preparation.error.description;
    } catch (const std::exception& error) {
        return failedOutside(error, preparation);
    }
    if (result.pending) {
        result.resume = preparation.statement->range.resume;
        return result;
    }
    return finishRun(std::move(result), preparation.statement ? preparation.statement->range.resume : preparation.resume,
                     interactive);
}

bool StatementRunner::bindVariables(PreparedStatement& statement) {
    if (statement.kind == StatementKind::ScriptCommand) return true;
    const VariableValues needed = VariablesOf(FindVariables(statement.text));
    if (needed.empty()) return true;
    VariableValues asked;
    for (const VariableValue& v : needed)
        if (!FindValue(runValues_, v.kind, v.name)) asked.push_back(v);
    if (!asked.empty()) {
        // One dialog per run: what the rest of the script needs comes with it.
        for (const VariableValue& v : scriptVariables_)
            if (!FindValue(runValues_, v.kind, v.name) && !FindValue(asked, v.kind, v.name)) asked.push_back(v);
        LoadRememberedValues(asked);
        if (!host_.askVariables(asked)) return false;
        RememberValues(asked);
        runValues_.insert(runValues_.end(), asked.begin(), asked.end());
    }
    BoundStatement bound = BindStatement(statement.text, runValues_);
    statement.sent = std::move(bound.sql);
    statement.parameters = std::move(bound.parameters);
    // The log and the history show what ran: substitutions made, bind variables by name.
    statement.raw = SubstituteVariables(statement.raw, runValues_);
    return true;
}

RunResult StatementRunner::failedOutside(const std::exception& error, const Preparation& preparation) {
    // Outside the guarded execution, for example while binding the grid.
    const ErrorInfo info = ErrorFromException(error, QStringLiteral("Kelvora"), -1);
    CurrentDialogs().message(info.source, info.description, MsgIcon::Critical);
    RunResult result{false, NormalizeLineEnds(info.description)};
    result.resume = preparation.statement ? preparation.statement->range.resume : preparation.resume;
    return result;
}

RunResult StatementRunner::finishRun(RunResult result, int resume, bool interactive) {
    result.resume = resume;
    result.message = NormalizeLineEnds(result.message);
    if (interactive) host_.focusEditor();
    return result;
}

bool StatementRunner::fetchesInBackground(bool resultExpected, bool interactive) const {
    const ConnectionRecord& cc = CurrentConnection();
    // Remote batches and the local activity database answer at once; scripts and the
    // command-line companion want each outcome before the next statement.
    return resultExpected && interactive && !host_.localSqliteMode() && !cc.remote && host_.fetchInBackground() &&
           cc.connection && cc.connection->isOpen();
}

RunResult StatementRunner::run(PreparedStatement& statement, bool interactive) {
    Fetch fetch;
    fetch.timer.start();
    host_.clearResult();

    const QString& text = statement.sentText();
    StatementKind kind = statement.kind;
    // Such a block has an after-part that only the query path sends to a remote data server.
    if (kind == StatementKind::Block && text.contains(QLatin1String("DO AFTER:"), Qt::CaseInsensitive))
        kind = StatementKind::Other;
    if (kind == StatementKind::ScriptCommand) return runScriptCommand(text, interactive);
    fetch.resultExpected = kind == StatementKind::Query || kind == StatementKind::Other;
    const bool local = host_.localSqliteMode();
    fetch.withOutput = (kind == StatementKind::Dml || kind == StatementKind::Block) && !local;
    fetch.interactive = interactive;

    // A remote call lets the window take keys while it waits: the statement's range follows
    // what is typed meanwhile, as it does during a background fetch.
    std::optional<StatementRangeTracker> range;
    if (!local && CurrentConnection().remote) range.emplace(host_.editor(), statement.range);
    try {
        if (fetchesInBackground(fetch.resultExpected, interactive)) {
            startFetch(statement, std::move(fetch));
            RunResult pending;
            pending.pending = true;
            return pending;
        }
        if (!fetch.resultExpected) {
            if (local) {
                fetch.count = ExecuteLocal(text, statement.parameters);
            } else {
                if (fetch.withOutput && SqlOptions().serverOutputOn) EnableServerOutput();
                fetch.count = ExecuteSql(text, statement.parameters);
            }
        } else {
            fetch.rst = local ? OpenLocal(text, statement.parameters) : GetRecordset(text, true, statement.parameters);
        }
    } catch (const std::exception& error) {
        fetch.failure = ErrorFromException(error, QStringLiteral("Kelvora"), -1);
        // Esc ended the wait for the server: a script stops there too.
        if (fetch.failure->number == int(db::Error::Cancelled)) cancel_ = true;
    }
    if (range) {
        statement.range = range->range();
        fetch.statementEdited = range->edited();
        fetch.statementLost = range->lost();
        range.reset();
    }
    return report(statement, fetch);
}

void StatementRunner::startFetch(const PreparedStatement& statement, Fetch fetch) {
    BeforeCurrentQuery();
    // Read the connection only now: a reconnection replaces it.
    ConnectionRecord& cc = CurrentConnection();
    db::RecordsetOptions options = RecordsetOptionsFor(statement.sentText(), true);
    options.memoryLimit = FetchMemoryLimit();
    options.parameters = statement.parameters;
    if (!background_) {
        background_ = std::make_unique<BackgroundFetch>();
        QObject::connect(background_.get(), &BackgroundFetch::blocksArrived, [this] { takeBlocks(); });
        QObject::connect(background_.get(), &BackgroundFetch::finished, [this] { fetchEnded(); });
    }
    pending_ = std::make_unique<Pending>(Pending{statement, std::move(fetch), nullptr});
    rowsUnannounced_ = false;
    if (growTimer_) growTimer_->stop();
    pending_->range = std::make_unique<StatementRangeTracker>(host_.editor(), statement.range);
    if (!background_->start(cc.connection.get(), statement.sentText(), std::move(options))) {
        pending_.reset();
        RaiseNotConnected();
    }
    host_.fetchStarted();
}

void StatementRunner::takeBlocks() {
    if (!pending_) return;
    Fetch& fetch = pending_->fetch;
    bool first = false;
    for (db::Recordset& block : background_->takeBlocks()) {
        if (!fetch.rst) {
            fetch.rst = std::make_shared<db::Recordset>();
            first = true;
        }
        fetch.rst->appendRows(std::move(block));
    }
    if (!fetch.rst) return;
    // The first rows show at once; later ones grow the grid the user may be looking at, a few
    // times a second.
    if (first) {
        host_.bindResult(fetch.rst);
        sinceGrown_.start();
        rowsUnannounced_ = false;
    } else {
        rowsUnannounced_ = true;
        const qint64 waited = sinceGrown_.isValid() ? sinceGrown_.elapsed() : kGrowIntervalMs;
        if (waited >= kGrowIntervalMs) {
            announceRows();
        } else {
            if (!growTimer_) {
                growTimer_ = std::make_unique<QTimer>();
                growTimer_->setSingleShot(true);
                QObject::connect(growTimer_.get(), &QTimer::timeout, [this] { announceRows(); });
            }
            if (!growTimer_->isActive()) growTimer_->start(int(kGrowIntervalMs - waited));
        }
    }
    host_.fetchProgress(fetch.rst->recordCount(), double(fetch.timer.nsecsElapsed()) / 1e9);
}

void StatementRunner::announceRows() {
    if (growTimer_) growTimer_->stop();
    if (!rowsUnannounced_ || !pending_ || !pending_->fetch.rst) return;
    rowsUnannounced_ = false;
    host_.rowsAppended();
    sinceGrown_.start();
}

void StatementRunner::fetchEnded() {
    if (!pending_) return;
    // Every row that came is in the grid before the fetch is reported.
    announceRows();
    std::unique_ptr<Pending> pending = std::move(pending_);
    Fetch& fetch = pending->fetch;
    // What the report writes goes where the statement is now; its own writes it follows itself.
    pending->statement.range = pending->range->range();
    fetch.statementEdited = pending->range->edited();
    fetch.statementLost = pending->range->lost();
    pending->range.reset();
    BackgroundFetch::Outcome outcome = background_->takeOutcome();
    if (outcome.result) {
        if (fetch.rst) {
            fetch.rst->finishFrom(*outcome.result);
            fetch.rst->shrinkToFit();
        } else {
            fetch.rst = RecordsetRef(std::move(outcome.result));
        }
    } else if (!outcome.errors.empty() && outcome.errors.front().number == db::Error::Cancelled) {
        // Stopped by Esc or by the next run before the result was complete: not an error.
        if (!fetch.rst) {
            host_.fetchFinished();
            host_.setRowsCaption(QStringLiteral("0 Rows") + StoppedFetchText(outcome.errors.front()));
            RunResult result;
            result.message = outcome.errors.front().description;
            lastFetchResult_ = finishRun(std::move(result), pending->statement.range.resume, fetch.interactive);
            return;
        }
        fetch.rst->setStopped(outcome.errors.front());
    } else {
        fetch.failure = outcome.errors.empty()
                            ? ErrorInfo{int(db::Error::Generic), QStringLiteral("Kelvora"),
                                        QStringLiteral("The database call failed without an error message")}
                            : ErrorInfo{int(outcome.errors.front().number), outcome.errors.front().source,
                                        outcome.errors.front().description};
        // A failure shows no rows, even those that came before it, and no "Fetching..." either.
        host_.clearResult();
        fetch.rst.reset();
    }
    host_.fetchFinished();
    RunResult result;
    try {
        result = report(pending->statement, fetch);
    } catch (const std::exception& error) {
        Preparation preparation;
        preparation.statement = pending->statement;
        lastFetchResult_ = failedOutside(error, preparation);
        return;
    }
    lastFetchResult_ = finishRun(std::move(result), pending->statement.range.resume, fetch.interactive);
}

void StatementRunner::CancelFetch() {
    if (background_) background_->cancel();
}

void StatementRunner::StopFetch() {
    if (background_) background_->stop();
}

void StatementRunner::WaitForFetch() {
    if (background_) background_->wait();
}

bool StatementRunner::Fetching() const { return pending_ != nullptr; }

RunResult StatementRunner::report(PreparedStatement& statement, Fetch& fetch) {
    const QString& text = statement.text;
    const bool interactive = fetch.interactive;
    const bool local = host_.localSqliteMode();
    const ConnectionRecord& cc = CurrentConnection();
    RunResult result;
    if (fetch.failure) {
        result.message = fetch.failure->description;
        // Server error positions then refer to the text as shown. SQLite-like engines give no
        // positions, and their prepared text has lost its "--" lines: the typed text stays. So
        // does a statement the user edited while it ran.
        const bool asSent = !fetch.statementEdited;
        if (asSent && !CurrentDialect().translatesOracleFunctions() && !local)
            ReplaceStatementText(host_.editor(), statement.range, text);
        // A server that gave no verdict is not asked where the error lies.
        if (asSent && interactive && !local && !RemoteCallUnanswered(fetch.failure->number))
            ShowParseError(text, host_.editor(), statement.range.start);
        if ((result.message.size() >= kLongMessage || (!fetch.resultExpected && interactive)) && !fetch.statementLost)
            insertErrorComment(statement.range, result.message);
        else if (interactive)
            CurrentDialogs().message(QString(), result.message, MsgIcon::Critical);
        if (!fetch.resultExpected && host_.logEnabled() && !local) log(statement, result.message);
        if (!local) recordRun(statement, fetch, -1, &result.message);
        return result;
    }

    result.success = true;
    if (statement.kind == StatementKind::Query) host_.setFromTable(statement.fromTable);
    const RecordsetRef& rst = fetch.rst;
    long long count = fetch.count;
    bool shown = false;
    if (rst) {
        count = rst->recordCount();
        shown = rst->fieldCount() > 0;
    }
    // A fetch stopped early shows the rows it has, and says so.
    const QString stopped = rst && rst->stopped() ? StoppedFetchText(*rst->stopped()) : QString();
    if (host_.logEnabled() && !local)
        log(statement, shown ? QString::number(count) + QStringLiteral(" rows") + stopped : QString());
    const double executeSeconds = double(fetch.timer.nsecsElapsed()) / 1e9;
    if (!local) recordRun(statement, fetch, count, nullptr);
    fetch.timer.restart();
    if (shown) {
        // Rows fetched in the background are on the grid already: it keeps its place.
        if (rst != host_.currentResult()) host_.bindResult(rst);
        const GroupingDirectives directives = ReadGroupingDirectives(text, *rst);
        if (!directives.isEmpty()) host_.applyGrouping(directives);
    } else if (fetch.withOutput && ServerOutputReadable()) {
        // What the statement wrote with DBMS_OUTPUT, in the grid.
        if (RecordsetRef lines = FetchServerOutput(); lines && lines->recordCount() > 0) host_.bindResult(lines);
    }
    const double displaySeconds = double(fetch.timer.nsecsElapsed()) / 1e9;
    if (shown && count == 0 && interactive && stopped.isEmpty())
        CurrentDialogs().message(QString(), QStringLiteral("No rows selected."), MsgIcon::Information);
    // Once per statement of a script: the message built in one piece, the caption from its parts.
    QString& message = result.message;
    message.reserve(56 + stopped.size());
    message += QLatin1String("OK, ");
    const qsizetype rowsAt = message.size();
    AppendNumber(message, count);
    message += QLatin1String(" Rows");
    message += stopped;
    const qsizetype rowsEnd = message.size();
    message += QLatin1String(" - ");
    const qsizetype timingAt = message.size();
    AppendSeconds(message, executeSeconds);
    message += QLatin1Char('-');
    AppendSeconds(message, displaySeconds);
    const QStringView rows = QStringView(message).mid(rowsAt, rowsEnd - rowsAt);
    const QStringView timing = QStringView(message).mid(timingAt);
    if (host_.showElapsedTime()) {
        QString caption;
        caption.reserve(timing.size() + 2 + rows.size());
        caption += timing;
        caption += kCrLf;
        caption += rows;
        host_.setRowsCaption(caption);
    } else {
        host_.setRowsCaption(rows.toString());
    }
    host_.setFromServer(cc.server);
    if (!shown && interactive)
        CurrentDialogs().message(QStringLiteral("Execute"),
                                 text.left(50) + QStringLiteral("...") + kCrLf + kCrLf + result.message,
                                 MsgIcon::Information);
    return result;
}

void StatementRunner::insertErrorComment(StatementRange& range, const QString& message) {
    QString text = ToCrLf(message);
    qsizetype lead = 0;
    while (lead < text.size() && (text[lead] == QLatin1Char('\r') || text[lead] == QLatin1Char('\n'))) ++lead;
    text.remove(0, lead);
    if (!text.endsWith(kCrLf)) text += kCrLf;
    const QString comment = QStringLiteral("/*") + kCrLf + text + QStringLiteral("*/") + kCrLf;
    EditorBuffer& editor = host_.editor();
    const int selStart = editor.selStart();
    const int selLength = editor.selLength();
    editor.replaceRange(range.resume, 0, comment);
    range.resume += int(comment.size());
    editor.setSelection(selStart, selLength);
}

void StatementRunner::log(const PreparedStatement& statement, const QString& result) const {
    LogActivity(statement.firstWord, statement.raw, result, CurrentConnection().server, QString());
}

void StatementRunner::recordRun(const PreparedStatement& statement, const Fetch& fetch, long long rows,
                                const QString* error) const {
    StatementRun run;
    run.statement = statement.raw;
    run.server = CurrentConnection().server;
    run.user = CurrentConnection().user;
    run.seconds = double(fetch.timer.nsecsElapsed()) / 1e9;
    run.rows = rows;
    run.failed = error != nullptr;
    if (error) run.error = *error;
    RecordRun(run);
}

RunResult StatementRunner::ExecuteFirst() {
    host_.editor().setSelection(0, 0);
    return RunStatement(false);
}

ScriptOutcome StatementRunner::ExecuteAsScript() {
    ScriptOutcome outcome;
    ++runCounter_;
    cancel_ = false;
    EditorBuffer& editor = host_.editor();
    // Run lines show whole seconds: the local time (a time zone look-up that reads the zone
    // file again) and its text are made once a second rather than once a statement, and so is
    // the start of the line they share (a "connect" of the script changes its server).
    qint64 second = -1;
    QString timeText;
    QString headServer;
    QString head;
    const auto commentHead = [&]() -> const QString& {
        const QString& server = CurrentConnection().server;
        const qint64 s = QDateTime::currentSecsSinceEpoch();
        if (s != second || head.isEmpty() || server != headServer) {
            if (s != second) timeText = RunCommentTime(QDateTime::currentDateTime());
            second = s;
            headServer = server;
            head = RunCommentHead(runCounter_, server, timeText);
        }
        return head;
    };
    QString scratch;
    // The variables of every statement from here to the end are asked together, once.
    runValues_.clear();
    const int sepSize = int(kStatementSeparator.size());
    const int cursor = editor.selStart();
    const int separator = cursor >= sepSize ? editor.lastIndexOf(kStatementSeparator, cursor - sepSize) : -1;
    const int from = std::max(separator, 0);
    scriptVariables_ = ScriptVariables(editor.textRange(from, editor.length() - from));
    inScript_ = true;
    struct ScriptEnd {
        StatementRunner& runner;
        ~ScriptEnd() {
            runner.inScript_ = false;
            runner.runValues_.clear();
            runner.scriptVariables_.clear();
        }
    } scriptEnd{*this};
    try {
        for (;;) {
            const int statementCursor = editor.selStart();
            const RunResult run = RunStatement(true);
            // The user declined the variables: the script stops where it is, nothing reported.
            if (run.cancelled) {
                outcome.cancelled = true;
                break;
            }
            int resume = run.resume;
            // Nothing located (an empty tail), or a failure shown before anything was.
            if (resume < 0) {
                if (!run.success && !run.message.isEmpty()) ++outcome.failures;
                break;
            }
            if (!run.message.isEmpty()) {
                bool failed = !run.success;
                QString comment = RunCommentFromHead(commentHead(), run.message);
                if (editor.viewRange(resume, int(kStatementSeparator.size()), scratch) != kStatementSeparator) {
                    comment += kCrLf + QStringLiteral("NRV Internal Textbox position error");
                    failed = true;
                }
                // The comment becomes the last line of the statement, above its separator.
                editor.replaceRange(resume, 0, comment);
                resume += int(comment.size());
                ++outcome.statements;
                if (failed) ++outcome.failures;
                host_.scriptStatementDone(comment, failed);
                if (failed && !host_.ignoreErrors()) break;
            }
            // Mostly the separator is a line of its own right there: no search for it.
            const QStringView after = editor.viewRange(resume, sepSize + 2, scratch);
            const int next = after.startsWith(kStatementSeparator) && after.endsWith(kCrLf) && after.size() == sepSize + 2
                                 ? resume + sepSize + 2
                                 : NextStatementStart(editor, resume);
            // No progress: the script is done.
            if (next < 0 || next <= statementCursor) break;
            editor.setSelection(next, 0);
            host_.processEvents();
            if (cancel_) {
                outcome.cancelled = true;
                throw RaisedError(-1, QStringLiteral("Kelvora"), QStringLiteral("Cancelled by the user!"));
            }
        }
    } catch (const std::exception& error) {
        ReportError(QStringLiteral("Execute Script"), ErrorFromException(error, QStringLiteral("Kelvora"), -1));
    }
    host_.focusEditor();
    return outcome;
}

void StatementRunner::ExecuteAndMove() {
    try {
        const RunResult run = RunStatement(true);
        if (!run.success) {
            if (!run.message.isEmpty()) CurrentDialogs().message(QStringLiteral("Error"), run.message, MsgIcon::Critical);
            host_.focusEditor();
            return;
        }
        EditorBuffer& editor = host_.editor();
        const int next = NextStatementStart(editor, run.resume);
        if (next >= 0) editor.setSelection(next, 0);
    } catch (const std::exception& error) {
        CurrentDialogs().message(QString(), ExceptionText(error), MsgIcon::Critical);
    }
}

QStringList StatementRunner::catalogPlan(const db::Dialect& dialect, const QString& statement) {
    const QString what = QStringLiteral("Explain Plan");
    dialect.require(db::Capability::ExplainPlan, what);
    const db::Catalog* catalog = dialect.catalog();
    db::Connection* connection = CurrentConnection().connection.get();
    // A remote data server has no connection here to ask for the plan.
    if (!catalog || !connection) dialect.notAvailable(what);
    return catalog->planLines(*connection, statement);
}

void StatementRunner::writePlan(const PreparedStatement& statement, const QStringList& lines) {
    QString plan = kCrLf + QStringLiteral("--------------------") + kCrLf + QStringLiteral("--/ Explain Plan /--") +
                   kCrLf + QStringLiteral("--------------------");
    // Every line stays a comment, also the pieces of a plan line that holds line breaks.
    for (const QString& line : lines)
        for (const QString& piece : QString(line).replace(kCrLf, QStringLiteral("\n")).split(QLatin1Char('\n')))
            plan += kCrLf + QStringLiteral("-- ") + piece;
    EditorBuffer& editor = host_.editor();
    const int selStart = editor.selStart();
    const int selLength = editor.selLength();
    editor.replaceRange(statement.range.start + statement.range.length, 0, plan);
    editor.setSelection(selStart, selLength);
}

void StatementRunner::ExplainPlan() {
    try {
        host_.autoSaveState();
        const Preparation preparation = Prepare();
        if (!preparation.statement) return;
        const PreparedStatement& statement = *preparation.statement;
        const db::Dialect& dialect = CurrentDialect();
        if (!dialect.oracleDictionary()) {
            writePlan(statement, catalogPlan(dialect, statement.text));
            return;
        }
        const double secondsSinceMidnight = double(QTime(0, 0).msecsTo(QTime::currentTime())) / 1000.0;
        // The user of the Connect window names the plan; without one (the command-line
        // companion) the connection's user does.
        const Connector* connector = App().connector;
        const QString user = connector ? connector->connectWindowUser() : CurrentConnection().user;
        const QString id = DoubleSingleQuotes(QString::number(double(float(secondsSinceMidnight * 100.0)), 'g', 7) +
                                              QLatin1Char('.') + user);
        const QString explain = QStringLiteral("Explain plan set statement_id = '") + id + QLatin1Char('\'') +
                                QStringLiteral(" for ") + kCrLf + statement.text;
        QString sql = QStringLiteral("select lpad(' ',2*(level-1))||operation||' '||options||' '||object_name||'  '||optimizer");
        SqlAppend(sql, QStringLiteral("||chr(9)||' Cost = '||Cost ||chr(9)||' Bytes = '||Bytes as LINEA"));
        SqlAppend(sql, QStringLiteral(" from plan_table"));
        SqlAppend(sql, QStringLiteral(" start with id=0 and statement_id='") + id + QLatin1Char('\''));
        SqlAppend(sql, QStringLiteral(" connect by prior id=parent_id and statement_id='") + id + QLatin1Char('\''));
        QStringList lines;
        if (CurrentConnection().remote) {
            SqlOne().rst = RemoteBatch(explain + kCrLf + QStringLiteral("DO AFTER:") + kCrLf + sql);
        } else {
            ExecuteSql(explain);
            if (!SqlOpen(sql)) return;
        }
        for (const RecordsetRef rst = SqlOne().rst; rst && !rst->eof(); rst->moveNext())
            lines << SqlValue(0);
        SqlClose();
        writePlan(statement, lines);
    } catch (const std::exception& error) {
        SqlClose();
        ReportError(QStringLiteral("Explain Plan"), ErrorFromException(error, QStringLiteral("Kelvora"), -1));
    }
}

void StatementRunner::ConvertToSeparators() {
    try {
        EditorBuffer& editor = host_.editor();
        const QString before = editor.text();
        const QString after = ConvertSemicolonsToSeparators(before);
        if (SameScriptText(before, after)) {
            CurrentDialogs().message(QString(), QStringLiteral("No separators added."), MsgIcon::Information);
            return;
        }
        const int cursor = editor.selStart();
        editor.setText(after);
        editor.setSelection(cursor + 2, 0);
        if (host_.autoColorate()) host_.colorate();
        CurrentDialogs().message(QString(),
                                 QStringLiteral("Text converted.") + kCrLf + QStringLiteral("Statement separators were added."),
                                 MsgIcon::Information);
        host_.focusEditor();
    } catch (const std::exception& error) {
        CurrentDialogs().message(QString(), ExceptionText(error), MsgIcon::Critical);
    }
}

void StatementRunner::AddSemicolonToEveryLine() {
    EditorBuffer& editor = host_.editor();
    const int cursor = editor.selStart();
    editor.setText(AddSemicolons(editor.text()));
    editor.setSelection(cursor, 0);
}

void StatementRunner::ClearRunComments() {
    host_.saveState();
    EditorBuffer& editor = host_.editor();
    int cursor = editor.selStart();
    const QString before = editor.text();
    const QString after = RemoveRunComments(before, &cursor);
    if (after == before) return;
    editor.setText(after);
    editor.setSelection(cursor, 0);
}
