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
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchFigure("history.search.1m", "BM_HistoryWordSearch/real_time", "BM_HistoryLikeScan/real_time", "ms");
    return BenchMain(argc, argv);
}
