// Big results fetched in blocks:
//   fetch.10m.memory  bytes a row that a 10,000,000-row result holds when its streamed blocks
//                     are appended into one recordset (and shrunk once), against the bytes a row
//                     of the data as text
//   fetch.1m.first    the time until the first block of the 1,000,000-row query is handed over,
//                     against fetching the whole result
//   fetch.1m.streamed the same query streamed and its blocks appended into one recordset (as the
//                     SQL window shows a result), against fetching the whole result
//   query.csv.1m      kelvora-sql query --format csv of the 1,000,000-row table into /dev/null,
//                     against the sqlite3 shell's CSV output of the same query
#include "bench/bench_data.h"
#include "bench/bench_support.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "foundation/startup.h"
#include <QProcess>
#include <chrono>

namespace {

void BM_Streamed10mBytesPerRow(benchmark::State& state) {
    if (BigDatabase10m().isEmpty()) return state.SkipWithError("no data");
    auto c = db::CreateSqliteConnection();
    if (!c->open(SqliteConnectionString(BigDatabase10m()), QString(), QString())) return state.SkipWithError("cannot open");
    double perRow = 0;
    for (auto _ : state) {
        db::Recordset shown;
        db::RecordsetOptions options;
        options.sink = [&](db::Recordset&& block) { return shown.appendRows(std::move(block)); };
        auto result = c->openRecordset(QString::fromLatin1(kBigQuery), options);
        if (!result || shown.recordCount() != kBig10mRows) return state.SkipWithError("fetch failed");
        shown.finishFrom(*result);
        shown.shrinkToFit();
        perRow = double(shown.memoryUsage()) / double(shown.recordCount());
    }
    state.counters["bytes"] = perRow;
}
BENCHMARK(BM_Streamed10mBytesPerRow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Every value as the text the shell prints, summed per row.
void BM_Raw10mBytesPerRow(benchmark::State& state) {
    if (BigDatabase10m().isEmpty()) return state.SkipWithError("no data");
    double perRow = 0;
    for (auto _ : state) perRow = BigTableTextBytes(BigDatabase10m()) / double(kBig10mRows);
    state.counters["bytes"] = perRow;
}
BENCHMARK(BM_Raw10mBytesPerRow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FirstBlock(benchmark::State& state) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    auto c = OpenBigDatabase();
    for (auto _ : state) {
        db::RecordsetOptions options;
        qint64 rows = 0;
        options.sink = [&](db::Recordset&& block) {
            rows = block.recordCount();
            return false;  // the first block is what is measured
        };
        auto result = c->openRecordset(QString::fromLatin1(kBigQuery), options);
        if (!result || rows == 0) return state.SkipWithError("fetch failed");
    }
}
BENCHMARK(BM_FirstBlock)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_StreamedFetch(benchmark::State& state) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    auto c = OpenBigDatabase();
    for (auto _ : state) {
        db::Recordset shown;
        db::RecordsetOptions options;
        options.sink = [&](db::Recordset&& block) { return shown.appendRows(std::move(block)); };
        auto result = c->openRecordset(QString::fromLatin1(kBigQuery), options);
        if (!result || shown.recordCount() != kBigRows) return state.SkipWithError("fetch failed");
        shown.shrinkToFit();
    }
}
BENCHMARK(BM_StreamedFetch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_WholeFetch(benchmark::State& state) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    auto c = OpenBigDatabase();
    for (auto _ : state) {
        auto rs = FetchBig(*c);
        if (!rs || rs->recordCount() != kBigRows) return state.SkipWithError("fetch failed");
    }
}
BENCHMARK(BM_WholeFetch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

bool RunToNull(const QString& program, const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted(-1)) return false;
    p.write(input);
    p.closeWriteChannel();
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_QueryCsv(benchmark::State& state) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    for (auto _ : state) {
        if (!RunToNull(QStringLiteral(KELVORA_SQL_PROGRAM),
                       {QStringLiteral("query"), QStringLiteral("--server"), QStringLiteral("SQLITE:") + BigDatabase(),
                        QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("-")},
                       QByteArray(kBigQuery)))
            return state.SkipWithError("kelvora-sql query failed");
    }
}
BENCHMARK(BM_QueryCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Sqlite3Csv(benchmark::State& state) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    for (auto _ : state) {
        if (!RunToNull(QStringLiteral("sqlite3"),
                       {QStringLiteral("-csv"), QStringLiteral("-header"), BigDatabase(), QString::fromLatin1(kBigQuery)}, {}))
            return state.SkipWithError("sqlite3 failed");
    }
}
BENCHMARK(BM_Sqlite3Csv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    BenchFigure("fetch.10m.memory", "BM_Streamed10mBytesPerRow/iterations:1/real_time", "BM_Raw10mBytesPerRow/iterations:1/real_time",
                "bytes");
    BenchFigure("fetch.1m.first", "BM_FirstBlock/iterations:20/real_time", "BM_WholeFetch/iterations:3/real_time", "ms");
    BenchFigure("fetch.1m.streamed", "BM_StreamedFetch/iterations:3/real_time", "BM_WholeFetch/iterations:3/real_time", "ms");
    BenchFigure("query.csv.1m", "BM_QueryCsv/iterations:3/real_time", "BM_Sqlite3Csv/iterations:3/real_time", "ms");
    return BenchMain(argc, argv);
}
