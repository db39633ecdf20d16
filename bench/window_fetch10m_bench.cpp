// The SQL window's run of the 10,000,000-row query, each run in a fresh child process of this
// program so that nothing else raises its memory mark:
//   fetch.10m.window  the time from Execute Query until the last row is in the window's grid,
//                     against kelvora-sql query --format csv of the same query into /dev/null
//                     (aim: 1.5 or less)
//   fetch.10m.peak    the child's memory high-water mark (VmHWM), against the bytes of the rows
//                     as the text the shell prints (aim: 2 or less)
//   fetch.stall.10m   the longest the window's event loop stood still while the rows came (a
//                     1 ms timer's longest gap), against a 16 ms frame (aim: 3 or less)
#include "bench/bench_data.h"
#include "bench/bench_support.h"
#include "db/connection.h"
#include "db/current_connection.h"
#include "foundation/startup.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/sql_window.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

const char* const kChildArgument = "--fetch-child";

// The process's memory high-water mark in bytes, 0 when unknown.
double HighWaterMark() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    }
    return 0;
}

// The child: one window, one fetch of the 10M rows, its figures on stdout.
int FetchChild(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto connection = db::CreateSqliteConnection();
    if (!connection->open(SqliteConnectionString(BigDatabase10m()), QString(), QString())) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(connection->errorText()));
        return 1;
    }
    CurrentConnection().connection = std::move(connection);
    CurrentConnection().connected = true;
    CurrentConnection().server = QStringLiteral("SQLITE:big10m");
    auto* window = new DataForm;
    window->LogEnabled(false);
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    window->SetTexto(QString::fromLatin1(kBigQuery));

    QEventLoop loop;
    QTimer tick;
    QElapsedTimer clock, gap;
    double longest = 0;
    const auto done = [&] { return !window->Fetching(); };
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
        if (done()) loop.quit();
    });
    clock.start();
    window->ExecuteActual();
    gap.start();
    tick.start(1);
    if (!done()) loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const long long rows = window->Grid()->rowCount();
    std::printf("rows=%lld ms=%.3f stall_ms=%.3f hwm_bytes=%.0f\n", rows, ms, longest, HighWaterMark());
    std::fflush(stdout);
    delete window;
    CurrentConnection().connection.reset();
    return rows == kBig10mRows ? 0 : 2;
}

double Field(const QByteArray& line, const char* name) {
    for (const QByteArray& part : line.trimmed().split(' '))
        if (part.startsWith(QByteArray(name) + '=')) return part.mid(qsizetype(std::strlen(name)) + 1).toDouble();
    return -1;
}

QString g_self;

void BM_Window10m(benchmark::State& state) {
    if (BigDatabase10m().isEmpty()) return state.SkipWithError("no data");
    double stall = 0, peak = 0;
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(g_self, {QString::fromLatin1(kChildArgument)});
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return state.SkipWithError("the window's fetch failed or was incomplete");
        const QByteArray out = child.readAllStandardOutput();
        const double ms = Field(out, "ms");
        if (ms < 0) return state.SkipWithError("no figures from the child");
        state.SetIterationTime(ms / 1e3);
        stall = std::max(stall, Field(out, "stall_ms"));
        peak = std::max(peak, Field(out, "hwm_bytes"));
    }
    state.counters["stall_ms"] = stall;
    state.counters["bytes"] = peak;
}
BENCHMARK(BM_Window10m)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

void BM_QueryCsv10m(benchmark::State& state) {
    if (BigDatabase10m().isEmpty()) return state.SkipWithError("no data");
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral(KELVORA_SQL_PROGRAM),
                {QStringLiteral("query"), QStringLiteral("--server"), QStringLiteral("SQLITE:") + BigDatabase10m(),
                 QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("-")});
        if (!p.waitForStarted(-1)) return state.SkipWithError("kelvora-sql did not start");
        p.write(kBigQuery);
        p.closeWriteChannel();
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return state.SkipWithError("kelvora-sql query failed");
    }
}
BENCHMARK(BM_QueryCsv10m)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Every value as the text the shell prints, summed over all rows.
void BM_Raw10mBytes(benchmark::State& state) {
    if (BigDatabase10m().isEmpty()) return state.SkipWithError("no data");
    double bytes = 0;
    for (auto _ : state) bytes = BigTableTextBytes(BigDatabase10m());
    if (bytes <= 0) return state.SkipWithError("sqlite3 gave no size");
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_Raw10mBytes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kChildArgument) == 0) return FetchChild(argc, argv);
    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    BenchFigure("fetch.10m.window", "BM_Window10m/iterations:2/manual_time", "BM_QueryCsv10m/iterations:2/real_time", "ms");
    BenchFigure("fetch.10m.peak", "BM_Window10m/iterations:2/manual_time", "BM_Raw10mBytes/iterations:1/real_time", "bytes");
    BenchFigure("fetch.stall.10m", "BM_Window10m/iterations:2/manual_time", FrameBaseline(), "stall_ms");
    return BenchMain(argc, argv);
}
