// history.search.1m: a word search of the run history over 1,000,000 stored statements (the
// word in 50 of them, so every one must be found), against a LIKE scan of the same table for the
// same word, newest first, through the same connection.
#include "bench/bench_support.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "db/run_history.h"
#include "foundation/startup.h"
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

namespace {
constexpr int kStatements = 1'000'000;
constexpr int kTables = 20'000;  // each table name is in 50 statements
const char* const kWord = "tab01234";

QString StatementText(int i) {
    static const char* const columns[] = {"nombre", "importe", "fecha", "estado", "cliente", "codigo_iso"};
    const QString table = QStringLiteral("tab%1").arg(i % kTables, 5, 10, QLatin1Char('0'));
    switch (i % 4) {
    case 0: return QStringLiteral("select id, %1, %2\r\n  from %3\r\n where id = %4").arg(columns[i % 6], columns[(i / 6) % 6], table).arg(i);
    case 1: return QStringLiteral("update %1 set %2 = %3 where id = %4").arg(table, columns[i % 6]).arg(i % 97).arg(i);
    case 2: return QStringLiteral("insert into %1(id, %2) values (%3, 'valor %3')").arg(table, columns[i % 6]).arg(i);
    default: return QStringLiteral("select count(*) from %1 t join ven_clie_01 c on c.id_venclie01 = t.rela_venclie01").arg(table);
    }
}

struct History {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> db;
    bool ok = false;
};

History& Stored() {
    static History h = [] {
        History made;
        made.db = db::CreateSqliteConnection();
        if (!made.db->open(SqliteConnectionString(made.dir.filePath(QStringLiteral("local.db3"))), {}, {})) return made;
        RunHistory history(*made.db, kStatements, [] { return std::make_pair(16LL, QStringLiteral("Pedidos")); });
        StatementRun run;
        run.server = QStringLiteral("SQLITE:demo.db3");
        run.user = QStringLiteral("demo");
        run.seconds = 0.004;
        for (int i = 0; i < kStatements; ++i) {
            run.statement = StatementText(i);
            run.rows = i % 50;
            history.record(run);
            if (history.queued() >= 20'000 && !history.flush()) {
                std::fprintf(stderr, "history: %s\n", qPrintable(history.errorText()));
                return made;
            }
        }
        made.ok = history.flush();
        // The runs are indexed by the first word search: done here, so that the figure is the
        // search of an index that is current (BM_HistoryWordSearchAfterRuns times the catching up).
        HistoryQuery first;
        first.words = QStringLiteral("select");
        first.limit = 1;
        QString error;
        SearchHistory(*made.db, first, &error);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "history: %s\n", qPrintable(error));
            made.ok = false;
        }
        return made;
    }();
    return h;
}

void BM_HistoryWordSearch(benchmark::State& state) {
    History& h = Stored();
    if (!h.ok) return state.SkipWithError("no history");
    HistoryQuery query;
    query.words = QString::fromLatin1(kWord);
    for (auto _ : state) {
        const std::vector<HistoryEntry> found = SearchHistory(*h.db, query);
        if (found.size() != size_t(kStatements / kTables)) return state.SkipWithError("wrong matches");
        benchmark::DoNotOptimize(found.data());
    }
}
// The first word search after a script of 1,000 statements: the runs written since are indexed
// on the way (the recording itself is not timed).
void BM_HistoryWordSearchAfterRuns(benchmark::State& state) {
    History& h = Stored();
    if (!h.ok) return state.SkipWithError("no history");
    RunHistory history(*h.db, kStatements);
    StatementRun run;
    run.server = QStringLiteral("SQLITE:demo.db3");
    HistoryQuery query;
    query.words = QString::fromLatin1(kWord);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i) {
            run.statement = StatementText(i + round * 1000);
            history.record(run);
        }
        ++round;
        if (!history.flush()) return state.SkipWithError("the history could not be written");
        state.ResumeTiming();
        const std::vector<HistoryEntry> found = SearchHistory(*h.db, query);
        if (found.size() < size_t(kStatements / kTables)) return state.SkipWithError("wrong matches");
        benchmark::DoNotOptimize(found.data());
    }
}
void BM_HistoryLikeScan(benchmark::State& state) {
    History& h = Stored();
    if (!h.ok) return state.SkipWithError("no history");
    const QString sql = QStringLiteral(
                            "select id, fecha, statement, server, username, taskid, taskname, ms, rows, error from run_history "
                            "where statement like '%") + QString::fromLatin1(kWord) + QStringLiteral("%' order by id desc limit 500");
    db::RecordsetOptions options;
    options.lockType = db::LockType::ReadOnly;
    for (auto _ : state) {
        const std::unique_ptr<db::Recordset> rst = h.db->openRecordset(sql, options);
        if (!rst || rst->recordCount() != kStatements / kTables) return state.SkipWithError("wrong matches");
        benchmark::DoNotOptimize(rst.get());
    }
}
BENCHMARK(BM_HistoryWordSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistoryLikeScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistoryWordSearchAfterRuns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchFigure("history.search.1m", "BM_HistoryWordSearch/real_time", "BM_HistoryLikeScan/real_time", "ms");
    BenchFigure("history.search.after1k", "BM_HistoryWordSearchAfterRuns/iterations:20/real_time", "BM_HistoryLikeScan/real_time", "ms");
    return BenchMain(argc, argv);
}
