// prepare.20k: PrepareStatement with the cursor in the last of 20,000 statements of a 1 MB
// query file, against the cursor in the first (one backward scan: the ratio stays small).
// script.1k: 1,000 inserts into SQLite run as a script by kelvora-sql, against the sqlite3
// shell running the same statements in one transaction. script.1k.floor: a bare Qt program
// running them through the library, against the shell: the part of script.1k no work of ours
// can remove. script.1k.overfloor: kelvora-sql against that bare program.
// history.add: 1,000 runs recorded as kelvora-sql records a script's (into the history that
// writes on its own thread), against script.1k's 1,000 statements: the ratio is what recording
// costs a statement. history.write: the writing itself (1,000 runs written in one transaction,
// on that other thread in kelvora-sql), against the same.
#include "bench/bench_support.h"
#include "db/connection.h"
#include "db/run_history.h"
#include "foundation/startup.h"
#include "editor/editor_buffer.h"
#include "sqlwindow/statement.h"
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr int kStatements = 20000;
constexpr int kInserts = 1000;

const QString& QueryFile() {
    static const QString text = [] {
        QString t;
        for (int i = 0; i < kStatements; ++i)
            t += QStringLiteral("select id, name\r\n  from tab_%1\r\n where id = %1\r\n--*--\r\n").arg(i, 5, 10, QLatin1Char('0'));
        return t;
    }();
    return text;
}

void Prepare(benchmark::State& state, bool last) {
    PlainEditorBuffer buffer(QueryFile());
    const int cursor = last ? buffer.length() - 20 : 10;
    for (auto _ : state) {
        buffer.setSelection(cursor, 0);
        const Preparation preparation = PrepareStatement(buffer, PrepareContext{});
        if (!preparation.statement) return state.SkipWithError("nothing prepared");
        benchmark::DoNotOptimize(preparation.statement->text.size());
    }
    state.counters["text_bytes"] = double(QueryFile().size());
}
void BM_PrepareLast(benchmark::State& state) { Prepare(state, true); }
void BM_PrepareFirst(benchmark::State& state) { Prepare(state, false); }
BENCHMARK(BM_PrepareLast)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PrepareFirst)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct ScriptFiles {
    QTemporaryDir dir;
    QString db;
    QString script;      // --*-- separated, ending with a commit
    QByteArray scriptText;
    QString shellInput;  // the same inserts for the shell
};

ScriptFiles& Files() {
    static ScriptFiles f = [] {
        ScriptFiles s;
        s.db = s.dir.filePath(QStringLiteral("bench.db3"));
        s.script = s.dir.filePath(QStringLiteral("inserts.sql"));
        s.shellInput = s.dir.filePath(QStringLiteral("inserts.shell.sql"));
        QByteArray shell = "BEGIN;\n";
        for (int i = 1; i <= kInserts; ++i) {
            const QByteArray insert = "insert into t values(" + QByteArray::number(i) + ", 'name " + QByteArray::number(i) + "')";
            s.scriptText += insert + "\r\n--*--\r\n";
            shell += insert + ";\n";
        }
        s.scriptText += "commit\r\n--*--\r\n";
        shell += "COMMIT;\n";
        QFile out(s.shellInput);
        if (out.open(QIODevice::WriteOnly)) out.write(shell);
        return s;
    }();
    return f;
}

// A fresh database with the empty table, and a fresh script (runs write their lines into it).
bool Reset() {
    ScriptFiles& f = Files();
    QFile::remove(f.db);
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {f.db, QStringLiteral("create table t(a integer, b text)")});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return false;
    QFile out(f.script);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(f.scriptText) == f.scriptText.size();
}

bool Inserted() {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {Files().db, QStringLiteral("select count(*) from t")});
    return p.waitForFinished(-1) && p.readAllStandardOutput().trimmed() == QByteArray::number(kInserts);
}

// Times one program run per iteration on a fresh database; the rows are checked untimed.
void TimeScriptRun(benchmark::State& state, const QString& program, const QStringList& args, const QString& input = {}) {
    for (auto _ : state) {
        state.PauseTiming();
        if (!Reset()) return state.SkipWithError("cannot prepare the database");
        state.ResumeTiming();
        QProcess p;
        if (!input.isEmpty()) p.setStandardInputFile(input);
        p.setStandardOutputFile(QProcess::nullDevice());
        // kelvora-sql's run history goes to the bench's own data folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVORA_DATA"), Files().dir.path());
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0) return state.SkipWithError("the program failed");
        state.PauseTiming();
        if (!Inserted()) return state.SkipWithError("rows missing");
        state.ResumeTiming();
    }
}
void BM_KelvoraSqlScript(benchmark::State& state) {
    TimeScriptRun(state, QStringLiteral(KELVORA_SQL_PROGRAM),
                  {QStringLiteral("script"), Files().script, QStringLiteral("--server"), QStringLiteral("SQLITE:") + Files().db});
}
void BM_Sqlite3Shell(benchmark::State& state) {
    TimeScriptRun(state, QStringLiteral("sqlite3"), {Files().db}, Files().shellInput);
}
// The same statements through the SQLite library from a bare Qt program: the floor any
// program built on Qt stands on.
void BM_BareQtScript(benchmark::State& state) {
    TimeScriptRun(state, QStringLiteral(BARE_SCRIPT_PROGRAM), {Files().script, Files().db});
}
std::unique_ptr<db::Connection> HistoryDb(const QTemporaryDir& dir) {
    auto db = db::CreateSqliteConnection();
    if (!db->open(SqliteConnectionString(dir.filePath(QStringLiteral("local.db3"))), {}, {}) || !CreateHistoryTables(*db))
        return nullptr;
    return db;
}

// 1,000 runs recorded into history per iteration; only the recording is timed unless the
// writing is history's own (writtenApart false).
void RecordRuns(benchmark::State& state, RunHistorySink& history, bool writtenApart) {
    StatementRun run;
    run.server = QStringLiteral("SQLITE:bench.db3");
    run.user = QStringLiteral("demo");
    run.seconds = 0.0001;
    run.rows = 1;
    std::vector<QString> texts;
    for (int i = 1; i <= kInserts; ++i) texts.push_back(QStringLiteral("insert into t values(%1, 'name %1')").arg(i));
    for (auto _ : state) {
        for (const QString& text : texts) {
            run.statement = text;
            history.record(run);
        }
        if (writtenApart) state.PauseTiming();
        if (!history.flush()) return state.SkipWithError("the history could not be written");
        if (writtenApart) state.ResumeTiming();
    }
}

void BM_HistoryAdd1k(benchmark::State& state) {
    QTemporaryDir dir;
    auto db = HistoryDb(dir);
    if (!db) return state.SkipWithError("cannot open the history");
    BackgroundRunHistory history(std::move(db));
    RecordRuns(state, history, true);
}
void BM_HistoryWrite1k(benchmark::State& state) {
    QTemporaryDir dir;
    auto db = HistoryDb(dir);
    if (!db) return state.SkipWithError("cannot open the history");
    RunHistory history(*db, kDefaultHistoryLimit, [] { return std::make_pair(16LL, QStringLiteral("Pedidos")); });
    RecordRuns(state, history, false);
}
BENCHMARK(BM_HistoryWrite1k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistoryAdd1k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KelvoraSqlScript)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Sqlite3Shell)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_BareQtScript)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchFigure("prepare.20k", "BM_PrepareLast/real_time", "BM_PrepareFirst/real_time", "us");
    BenchFigure("script.1k", "BM_KelvoraSqlScript/iterations:5/real_time", "BM_Sqlite3Shell/iterations:5/real_time", "ms");
    BenchFigure("script.1k.floor", "BM_BareQtScript/iterations:5/real_time", "BM_Sqlite3Shell/iterations:5/real_time", "ms");
    BenchFigure("script.1k.overfloor", "BM_KelvoraSqlScript/iterations:5/real_time", "BM_BareQtScript/iterations:5/real_time", "ms");
    BenchFigure("history.add", "BM_HistoryAdd1k/real_time", "BM_KelvoraSqlScript/iterations:5/real_time", "ms");
    BenchFigure("history.write", "BM_HistoryWrite1k/real_time", "BM_KelvoraSqlScript/iterations:5/real_time", "ms");
    return BenchMain(argc, argv);
}
