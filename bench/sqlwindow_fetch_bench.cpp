// The SQL window's run of the 1,000,000-row query, its rows fetched on a worker thread:
//   fetch.first.1m  the time from Execute Query until the grid shows its first rows, against
//                   the time until the whole result is in the window (aim: 0.02 or less)
//   fetch.stall.1m  the longest the window's event loop stood still during that whole fetch
//                   (a 1 ms timer's longest gap), against a 16 ms frame (aim: 3 or less)
#include "bench/bench_data.h"
#include "bench/bench_support.h"
#include "db/connection.h"
#include "db/current_connection.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/sql_window.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

DataForm& Window() {
    static DataForm* window = [] {
        CurrentConnection().connection = OpenBigDatabase();
        CurrentConnection().connected = true;
        CurrentConnection().server = QStringLiteral("SQLITE:big");
        auto* w = new DataForm;
        w->LogEnabled(false);
        w->resize(1000, 700);
        w->show();
        QApplication::processEvents();
        return w;
    }();
    return *window;
}

// Runs the event loop until done(); the longest gap between two ticks of a 1 ms timer, in ms.
double PumpUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer tick;
    QElapsedTimer clock;
    double longest = 0;
    clock.start();
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        longest = std::max(longest, double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        if (done()) loop.quit();
    });
    tick.start(1);
    if (!done()) loop.exec();
    return longest;
}

void Run(DataForm& window) {
    window.SetTexto(QString::fromLatin1(kBigQuery));
    window.ExecuteActual();
}

void BM_WindowFirstRows(benchmark::State& state) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    DataForm& window = Window();
    for (auto _ : state) {
        Run(window);
        PumpUntil([&] { return window.Grid()->rowCount() > 0 || !window.Fetching(); });
        if (window.Grid()->rowCount() == 0) return state.SkipWithError("no rows");
        state.PauseTiming();
        window.Runner().StopFetch();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowFirstRows)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_WindowWholeFetch(benchmark::State& state) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    DataForm& window = Window();
    double stall = 0;
    for (auto _ : state) {
        Run(window);
        stall = std::max(stall, PumpUntil([&] { return !window.Fetching(); }));
        if (window.Grid()->rowCount() != kBigRows) return state.SkipWithError("fetch incomplete");
    }
    state.counters["stall_ms"] = stall;
}
BENCHMARK(BM_WindowWholeFetch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchFigure("fetch.first.1m", "BM_WindowFirstRows/iterations:10/real_time", "BM_WindowWholeFetch/iterations:3/real_time", "ms");
    BenchFigure("fetch.stall.1m", "BM_WindowWholeFetch/iterations:3/real_time", FrameBaseline(), "stall_ms");
    const int status = BenchMain(argc, argv);
    delete &Window();
    CurrentConnection().connection.reset();
    return status;
}
