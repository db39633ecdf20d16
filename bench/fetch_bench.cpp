// Fetch figures of the database-access layer on a 1,000,000-row, 6-column SQLite table:
//   fetch.1m          the table fetched into a disconnected recordset through the SQLite
//                     library, against the sqlite3 shell running the same query into /dev/null
//   fetch.1m.odbc     the same through the SQLite3 ODBC driver, for reference
//   fetch.1m.memory   bytes per row the recordset holds, against the bytes per row of the
//                     data as text
//   rst.roundtrip.1m  save as .rst.dat and open again, against running the query again
#include "bench/bench_data.h"
#include "bench/bench_support.h"
#include "db/odbc_connection.h"
#include "db/recordset.h"
#include "db/rst_file.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {



void fetchAll(benchmark::State& state, BigDatabaseEngine engine) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    auto c = OpenBigDatabase(engine);
    for (auto _ : state) {
        auto rs = FetchBig(*c);
        if (!rs || rs->recordCount() != 1000000) return state.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(rs.get());
    }
}

void BM_FetchRecordset(benchmark::State& state) { fetchAll(state, BigDatabaseEngine::Native); }
BENCHMARK(BM_FetchRecordset)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FetchRecordsetOdbc(benchmark::State& state) { fetchAll(state, BigDatabaseEngine::Odbc); }
BENCHMARK(BM_FetchRecordsetOdbc)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Sqlite3Shell(benchmark::State& state) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("sqlite3"), {BigDatabase(), QString::fromLatin1(kBigQuery)});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) return state.SkipWithError("sqlite3 failed");
    }
}
BENCHMARK(BM_Sqlite3Shell)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RecordsetBytesPerRow(benchmark::State& state) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    auto c = OpenBigDatabase();
    std::unique_ptr<db::Recordset> rs;
    for (auto _ : state) rs = FetchBig(*c);
    if (!rs) return state.SkipWithError("fetch failed");
    state.counters["bytes"] = double(rs->memoryUsage()) / double(rs->recordCount());
}
BENCHMARK(BM_RecordsetBytesPerRow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The data itself: every value as the text the shell prints, summed per row.
void BM_RawBytesPerRow(benchmark::State& state) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    QByteArray out;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"),
                {BigDatabase(), QStringLiteral("select sum(coalesce(length(id),0) + coalesce(length(name),0) + coalesce(length(qty),0)"
                                             " + coalesce(length(price),0) + coalesce(length(created),0) + coalesce(length(note),0))"
                                             " * 1.0 / count(*) from big")});
        p.waitForFinished(-1);
        out = p.readAllStandardOutput().trimmed();
    }
    state.counters["bytes"] = out.toDouble();
}
BENCHMARK(BM_RawBytesPerRow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RstSaveAndOpen(benchmark::State& state) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    auto c = OpenBigDatabase();
    auto rs = FetchBig(*c);
    if (!rs) return state.SkipWithError("fetch failed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Open Window 1.rst.dat"));
    for (auto _ : state) {
        db::DbError error;
        if (!db::SaveRecordsetFile(*rs, path, &error)) return state.SkipWithError("save failed");
        auto again = db::LoadRecordsetFile(path, &error);
        if (!again || again->recordCount() != rs->recordCount()) return state.SkipWithError("open failed");
        benchmark::DoNotOptimize(again.get());
    }
    state.counters["file_bytes"] = double(QFile(path).size());
}
BENCHMARK(BM_RstSaveAndOpen)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    BenchFigure("fetch.1m", "BM_FetchRecordset/iterations:3/real_time", "BM_Sqlite3Shell/iterations:3/real_time", "ms");
    BenchFigure("fetch.1m.odbc", "BM_FetchRecordsetOdbc/iterations:3/real_time", "BM_Sqlite3Shell/iterations:3/real_time", "ms");
    BenchFigure("fetch.1m.memory", "BM_RecordsetBytesPerRow/iterations:1/real_time", "BM_RawBytesPerRow/iterations:1/real_time",
                "bytes");
    BenchFigure("rst.roundtrip.1m", "BM_RstSaveAndOpen/iterations:3/real_time", "BM_FetchRecordset/iterations:3/real_time", "ms");
    return BenchMain(argc, argv);
}
