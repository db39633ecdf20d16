/*
 * Keeps the command-line tool's run history in local.db3 in the resolved data folder. While a
 * CommandLineHistory lives, it registers a BackgroundRunHistory as App().runHistory; that object
 * opens the database on its writer thread through a lambda. On destruction it unregisters it,
 * flushes it, and reports any failure on standard error. HistoryCommand parses its arguments into
 * a HistoryQuery, opens the database itself on the calling thread, searches it, and prints one
 * tab-separated line per entry.
 */
#include "app/sql_history.h"
#include "app/sql_usage.h"
#include "db/connection.h"
#include "db/current_connection.h"
#include "db/run_history.h"
#include "db/sqlite_connection.h"
#include "foundation/app_context.h"
#include "foundation/paths.h"
#include "foundation/startup.h"
#include <cstdio>

const char* const kHistoryUsage =
    "  kelvora-sql history [--server TEXT] [--since DATE] [--until DATE] [--errors] [--limit N] [WORDS...]\n"
    "      Prints the statements run (from the program's windows and from kelvora-sql script and\n"
    "      query) that hold all the WORDS (the last one as a prefix), newest first, one per line:\n"
    "      time, server, duration and rows or the error, the statement on one line, separated by\n"
    "      tabs. DATE is YYYY-MM-DD, optionally with HH:MM[:SS]. At most N lines (100 by default).\n"
    "      Exit status 1 when nothing matches.\n";

namespace {
// Returned when the search matches nothing.
constexpr int kExitNone = kSqlExitFailed;
constexpr int kExitUsage = kSqlExitUsage;

// Recording and searching resolve the path the same way, so both reach the same file.
QString LocalDbPath() {
    return PathJoin(ResolveDataFolder(ResolveDocumentsFolder()), QStringLiteral("local.db3"));
}

void Err(const QString& text) {
    // stdout is flushed first so the error appears after the lines already printed when both
    // streams share a terminal.
    std::fflush(stdout);
    std::fputs((QStringLiteral("kelvora-sql: ") + text + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

QString Outcome(const HistoryEntry& e) {
    // Below 10 ms one decimal is kept, otherwise none: 4.56 prints "4.6 ms" and 250.4 prints "250
    // ms".
    QString text = QString::number(e.milliseconds, 'f', e.milliseconds < 10 ? 1 : 0) + QStringLiteral(" ms");
    if (e.failed) return text + QStringLiteral(", error: ") + OneLineStatement(e.error);
    // A negative row count means there is no count, and it is left out. A failed entry shows its
    // error instead.
    if (e.rows >= 0) text += QStringLiteral(", ") + QString::number(e.rows) + QStringLiteral(" rows");
    return text;
}
}  // namespace

CommandLineHistory::CommandLineHistory() {
    const QString path = LocalDbPath();
    QString error;
    // When the folders cannot be made, history_ stays null, the destructor does nothing and the
    // run goes on unrecorded.
    if (!EnsureFolders(path, &error)) {
        Err(QStringLiteral("the run history is not kept: ") + error);
        return;
    }
    // local.db3 is opened (and its tables checked) on the writer's thread while the script starts.
    const auto open = [path](QString* error) -> std::unique_ptr<db::Connection> {
        auto db = db::CreateLocalDatabaseConnection();
        if (db->open(SqliteConnectionString(path), {}, {}) && CreateHistoryTables(*db)) return db;
        *error = db->errorText();
        return nullptr;
    };
    const QString options = PathJoin(ResolveDataFolder(ResolveDocumentsFolder()), QStringLiteral("Options.ini"));
    history_ = std::make_unique<BackgroundRunHistory>(open, HistoryLimitIn(options));
    App().runHistory = history_.get();
}

CommandLineHistory::~CommandLineHistory() {
    if (!history_) return;
    // Cleared only while it still points at this history.
    if (App().runHistory == history_.get()) App().runHistory = nullptr;
    // The message tells apart a database that never opened from runs that could not be written.
    if (!history_->flush())
        Err((history_->opened() ? QStringLiteral("the runs could not be added to the history: ")
                                : QStringLiteral("the run history is not kept: ")) +
            history_->errorText());
    history_.reset();
}

int HistoryCommand(const QStringList& args) {
    HistoryQuery query;
    query.limit = 100;
    QStringList words;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Advances i past the consumed value so the loop does not read it as a word. Returns false
        // when the option is the last argument.
        const auto value = [&](QString* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--server")) {
            if (!value(&query.server)) return UsageError(QStringLiteral("history"), QStringLiteral("--server needs a value"));
        } else if (a == QLatin1String("--since") || a == QLatin1String("--until")) {
            const bool since = a == QLatin1String("--since");
            if (!value(&v)) return UsageError(QStringLiteral("history"), a + QStringLiteral(" needs a date"));
            const QDateTime when = HistoryDate(v, !since);
            if (!when.isValid()) return UsageError(QStringLiteral("history"), QStringLiteral("not a date (YYYY-MM-DD [HH:MM[:SS]]): ") + v);
            (since ? query.since : query.until) = when;
        } else if (a == QLatin1String("--errors")) {
            query.errorsOnly = true;
        } else if (a == QLatin1String("--limit")) {
            bool ok = false;
            // A missing value leaves ok false. "--limit 0" and "--limit x" are both rejected.
            if (value(&v)) query.limit = v.toInt(&ok);
            if (!ok || query.limit <= 0) return UsageError(QStringLiteral("history"), QStringLiteral("--limit needs a positive number"));
        } else if (a.startsWith(QLatin1String("--"))) {
            return UsageError(QStringLiteral("history"), ArgumentProblem(a));
        } else {
            words << a;
        }
    }
    // Words given whole: the last is still a prefix, as when typed.
    query.words = words.join(QLatin1Char(' '));
    const QString path = LocalDbPath();
    std::unique_ptr<db::Connection> db = db::CreateLocalDatabaseConnection();
    // The same table step as the recorder runs before searching.
    if (!db->open(SqliteConnectionString(path), {}, {}) || !CreateHistoryTables(*db)) {
        Err(QStringLiteral("cannot read the history in ") + path + QStringLiteral(": ") + db->errorText());
        // An unreadable history gets the usage status, as the header describes.
        return kExitUsage;
    }
    QString error;
    const std::vector<HistoryEntry> found = SearchHistory(*db, query, &error);
    // Closed before printing, since all results are already in found.
    db->close();
    if (!error.isEmpty()) {
        Err(error);
        return kExitUsage;
    }
    // All lines are built in one buffer and written with a single fwrite.
    QByteArray out;
    for (const HistoryEntry& e : found)
        out += (e.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\t') + e.server + QLatin1Char('\t') +
                Outcome(e) + QLatin1Char('\t') + OneLineStatement(e.statement) + QLatin1Char('\n'))
                   .toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return found.empty() ? kExitNone : 0;
}
