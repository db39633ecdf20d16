// script.window.10k: a script of 10,000 inserts into SQLite run by "Execute as Script" in a
// SQL window (its QScintilla editor, its run loop, a run line written per statement), against
// the same with 1,000 statements. A run that costs the same per statement whatever the length
// of the text gives a ratio near 10.
#include "bench/bench_support.h"
#include "db/connection.h"
#include "db/current_connection.h"
#include "db/recordset.h"
#include "db/session.h"
#include "db/session_settings.h"
#include "editor/editor_buffer.h"
#include "foundation/startup.h"
#include "sqlwindow/sql_window.h"
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString Script(int inserts) {
    QString text;
    for (int i = 1; i <= inserts; ++i)
        text += QStringLiteral("insert into t values(%1, 'name %1')\r\n--*--\r\n").arg(i);
    return text + QStringLiteral("commit\r\n--*--\r\n");
}

// A fresh database with the empty table, open as the current connection inside its transaction.
bool ConnectFresh(const QString& file) {
    QFile::remove(file);
    const QString connectionString = SqliteConnectionString(file);
    std::unique_ptr<db::Connection> connection = NewConnection(connectionString, true);
    if (!connection->open(connectionString, QString(), QString()) ||
        !connection->execute(QStringLiteral("create table t(a integer, b text)")))
        return false;
    ConnectionRecord& cc = CurrentConnection();
    cc.connection = std::move(connection);
    cc.connectionString = connectionString;
    cc.explicitTransactions = true;
    cc.engine = ServerEngine::Sqlite;
    cc.server = QStringLiteral("SQLITE:") + file;
    cc.connected = true;
    StartTransaction();
    return true;
}

long long Rows() {
    auto rs = CurrentConnection().connection->openRecordset(QStringLiteral("select count(*) from t"));
    return rs && !rs->eof() ? rs->value(0).toLongLong() : -1;
}

void RunInWindow(benchmark::State& state, int inserts) {
    QTemporaryDir dir;
    const QString script = Script(inserts);
    for (auto _ : state) {
        state.PauseTiming();
        if (!ConnectFresh(dir.filePath(QStringLiteral("bench.db3")))) return state.SkipWithError("cannot open the database");
        auto window = std::make_unique<DataForm>();
        window->resize(1000, 700);
        window->show();
        window->SetTexto(script);
        window->editor().setSelection(0, 0);
        QApplication::processEvents();
        state.ResumeTiming();

        window->ExecuteAsScript();

        state.PauseTiming();
        const bool allRun = window->editor().text().count(QStringLiteral("--Run #1 @")) == inserts + 1;
        const bool inserted = Rows() == inserts;
        window.reset();
        Disconnect();
        if (!allRun || !inserted) return state.SkipWithError("the script did not run whole");
        state.ResumeTiming();
    }
    state.counters["statements"] = inserts + 1;
}
void BM_WindowScript10k(benchmark::State& state) { RunInWindow(state, 10000); }
void BM_WindowScript1k(benchmark::State& state) { RunInWindow(state, 1000); }
BENCHMARK(BM_WindowScript10k)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_WindowScript1k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchFigure("script.window.10k", "BM_WindowScript10k/iterations:2/real_time", "BM_WindowScript1k/iterations:5/real_time", "ms");
    return BenchMain(argc, argv);
}
