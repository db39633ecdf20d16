// Fetch figures of the ODBC layer on server engines, each a private server started for the run:
//   fetch.pg.1m     1,000,000 rows of 6 columns through PostgreSQL's ODBC driver into a
//                   disconnected recordset, against psql printing the same rows to /dev/null
//   fetch.maria.1m  the same through MariaDB's ODBC driver, against the mariadb client
#include "bench/bench_support.h"
#include "db/odbc_connection.h"
#include "db/recordset.h"
#include "tests/private_servers.h"
#include <QCoreApplication>
#include <cstdio>
#include <map>

using testservers::Engine;
using testservers::PrivateServer;

namespace {

constexpr qint64 kRows = 1000000;
const char* const kQuery = "select * from big";

struct Prepared {
    std::unique_ptr<PrivateServer> server;
    QString error;
};
std::map<Engine, Prepared>& servers() {
    static std::map<Engine, Prepared> s;
    return s;
}

// The same rows on both engines: numbers, text with NULLs, a decimal and a timestamp.
QString FillSql(Engine engine) {
    if (engine == Engine::Postgres)
        return QStringLiteral(
            "create table big(id integer primary key, name varchar(40), qty integer, price numeric(12,2), created timestamp,"
            " note varchar(40));"
            "insert into big select g, 'name ' || g, g % 1000, g * 0.25, timestamp '2024-01-01' + g * interval '1 second',"
            " case when g % 7 = 0 then null else 'note ' || (g % 100) end from generate_series(1, %1) g;"
            "analyze big;")
            .arg(kRows);
    return QStringLiteral(
               "create table big(id integer primary key, name varchar(40), qty integer, price decimal(12,2), created datetime,"
               " note varchar(40)) engine=InnoDB;"
               "insert into big select seq, concat('name ', seq), seq % 1000, seq * 0.25, '2024-01-01' + interval seq second,"
               " if(seq % 7 = 0, null, concat('note ', seq % 100)) from seq_1_to_%1;")
        .arg(kRows);
}

PrivateServer* Server(Engine engine, benchmark::State& state) {
    Prepared& p = servers()[engine];
    if (!p.server && p.error.isEmpty()) {
        p.server = PrivateServer::Start(engine, &p.error);
        if (p.server && !p.server->runClient(FillSql(engine), QStringLiteral("/dev/null"), &p.error)) p.server.reset();
        if (!p.error.isEmpty()) std::fprintf(stderr, "bench: %s\n", qPrintable(p.error));
    }
    if (!p.server) state.SkipWithError("the private server could not start");
    return p.server.get();
}

void FetchThroughOdbc(benchmark::State& state, Engine engine) {
    PrivateServer* server = Server(engine, state);
    if (!server) return;
    auto c = db::CreateOdbcConnection();
    if (!c->open(server->connectionString(), server->user(), server->password())) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(c->errorText()));
        return state.SkipWithError("no connection");
    }
    for (auto _ : state) {
        auto rs = c->openRecordset(QString::fromLatin1(kQuery));
        if (!rs || rs->recordCount() != kRows) {
            std::fprintf(stderr, "bench: %s\n", qPrintable(c->errorText()));
            return state.SkipWithError("fetch failed");
        }
        benchmark::DoNotOptimize(rs.get());
    }
}

void ClientToDevNull(benchmark::State& state, Engine engine) {
    PrivateServer* server = Server(engine, state);
    if (!server) return;
    for (auto _ : state) {
        QString error;
        if (!server->runClient(QString::fromLatin1(kQuery), QStringLiteral("/dev/null"), &error)) {
            std::fprintf(stderr, "bench: %s\n", qPrintable(error));
            return state.SkipWithError("client failed");
        }
    }
}

void BM_FetchPostgres(benchmark::State& state) { FetchThroughOdbc(state, Engine::Postgres); }
BENCHMARK(BM_FetchPostgres)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
void BM_PsqlPostgres(benchmark::State& state) { ClientToDevNull(state, Engine::Postgres); }
BENCHMARK(BM_PsqlPostgres)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
void BM_FetchMariaDb(benchmark::State& state) { FetchThroughOdbc(state, Engine::MariaDb); }
BENCHMARK(BM_FetchMariaDb)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
void BM_ClientMariaDb(benchmark::State& state) { ClientToDevNull(state, Engine::MariaDb); }
BENCHMARK(BM_ClientMariaDb)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    KeepLargeAllocations();
    BenchFigure("fetch.pg.1m", "BM_FetchPostgres/iterations:3/real_time", "BM_PsqlPostgres/iterations:3/real_time", "ms");
    BenchFigure("fetch.maria.1m", "BM_FetchMariaDb/iterations:3/real_time", "BM_ClientMariaDb/iterations:3/real_time", "ms");
    const int status = BenchMain(argc, argv);
    servers().clear();  // stops them
    return status;
}
