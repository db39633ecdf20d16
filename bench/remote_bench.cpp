// Remote results over the web script:
//   remote.fetch.100k  100,000 rows of the big table fetched through kelvora-dataserver and
//                      HttpQuery, against the same rows fetched directly through the db layer
// HttpQuery cuts answers at kHttpAnswerMaxChars, far below 100,000 rows: the figure measures
// the path with the bound lifted, so that it shows what the path costs per row.
#include "bench/bench_data.h"
#include "bench/bench_support.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "db/remote_http.h"
#include "foundation/startup.h"
#include <QProcess>

namespace {

const char kQuery[] = "select id, name, qty, price, created, note from big where id <= 100000";
constexpr qint64 kRows = 100000;

// The data server on the big table, started once for the run.
struct Server {
    QProcess process;
    QString url;
    Server() {
        if (BigDatabase().isEmpty()) return;
        process.start(QStringLiteral(KELVORA_DATASERVER_PROGRAM),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--database"),
                       QStringLiteral("big=") + BigDatabase()});
        QByteArray line;
        while (!line.contains('\n') && process.waitForReadyRead(10000)) line += process.readAllStandardOutput();
        const QString port = QString::fromUtf8(line).trimmed().section(QLatin1Char(':'), -1);
        if (port.toInt() > 0) url = QStringLiteral("http://127.0.0.1:%1/big.php").arg(port);
    }
    ~Server() {
        process.kill();
        process.waitForFinished(5000);
    }
};

Server& TheServer() {
    static Server server;
    return server;
}

void BM_RemoteFetch(benchmark::State& state) {
    const QString url = TheServer().url;
    if (url.isEmpty()) return state.SkipWithError("no data server");
    for (auto _ : state) {
        const auto rs = HttpQuery(url, QString::fromLatin1(kQuery), qsizetype(1) << 30);
        if (rs->recordCount() != kRows) return state.SkipWithError("fetch failed");
    }
}
BENCHMARK(BM_RemoteFetch)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// Where the time goes: the exchange alone (server and transfer), and the parse alone.
void BM_RemoteExchangeOnly(benchmark::State& state) {
    const QString url = TheServer().url;
    if (url.isEmpty()) return state.SkipWithError("no data server");
    const QString full = url + QStringLiteral("?q=") + EscapeHttpStatement(QString::fromLatin1(kQuery));
    for (auto _ : state) {
        const QString body = HttpRequest(HttpMethod::Get, full, 0, 0, false, qsizetype(1) << 30);
        if (body.size() < kRows) return state.SkipWithError("fetch failed");
    }
}
BENCHMARK(BM_RemoteExchangeOnly)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_RemoteParseOnly(benchmark::State& state) {
    const QString url = TheServer().url;
    if (url.isEmpty()) return state.SkipWithError("no data server");
    // As the query gets it: the body's UTF-8.
    const QByteArray body =
        HttpRequest(HttpMethod::Get, url + QStringLiteral("?q=") + EscapeHttpStatement(QString::fromLatin1(kQuery)), 0, 0,
                    false, qsizetype(1) << 30)
            .toUtf8();
    for (auto _ : state) {
        const auto rs = ParseHttpAnswer(body);
        if (rs->recordCount() != kRows) return state.SkipWithError("parse failed");
    }
}
BENCHMARK(BM_RemoteParseOnly)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_DirectFetch(benchmark::State& state) {
    if (BigDatabase().isEmpty()) return state.SkipWithError("no data");
    auto c = OpenBigDatabase();
    for (auto _ : state) {
        const auto rs = c->openRecordset(QString::fromLatin1(kQuery));
        if (!rs || rs->recordCount() != kRows) return state.SkipWithError("fetch failed");
    }
}
BENCHMARK(BM_DirectFetch)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    BenchFigure("remote.fetch.100k", "BM_RemoteFetch/iterations:10/real_time", "BM_DirectFetch/iterations:10/real_time", "ms");
    return BenchMain(argc, argv);
}
