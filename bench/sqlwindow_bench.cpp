// grid.bind.1m: a 1,000,000-row result bound to a SQL window's grid the way a query's result
// is (DataForm::bindResult: the query wrapper, the grid, its totals and the row count) and
// painted once, against fetching those rows from a SQLite file through the ODBC layer. The grid
// reads only the rows on screen, so binding should cost a small part of the fetch.
#include "bench/bench_data.h"
#include "bench/bench_support.h"
#include "db/odbc_connection.h"
#include "db/recordset.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/sql_window.h"
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

// Fetched once for the binding figure; released before the program ends.
std::shared_ptr<db::Recordset>& BoundRows() {
    static std::shared_ptr<db::Recordset> rows;
    return rows;
}

void BM_FetchMillionRows(benchmark::State& state) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    auto c = OpenBigDatabase();
    for (auto _ : state) {
        auto rs = FetchBig(*c);
        if (!rs || rs->recordCount() != kBigRows) return state.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(rs.get());
    }
}
BENCHMARK(BM_FetchMillionRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BindMillionRows(benchmark::State& state) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    if (!BoundRows()) {
        auto c = OpenBigDatabase();
        BoundRows() = FetchBig(*c);
        if (!BoundRows()) return state.SkipWithError("fetch failed");
    }
    DataForm window;
    window.resize(1000, 700);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.bindResult(BoundRows());
        if (window.Grid()->rowCount() != kBigRows) return state.SkipWithError("binding failed");
        // The first page drawn, as the user sees it.
        window.Grid()->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        window.bindResult(nullptr);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BindMillionRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchFigure("grid.bind.1m", "BM_BindMillionRows/iterations:5/real_time", "BM_FetchMillionRows/iterations:3/real_time", "ms");
    const int status = BenchMain(argc, argv);
    BoundRows().reset();
    return status;
}
