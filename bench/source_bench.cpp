// source.load.20k: the stored source of a 20,000-line package body, served by the scripted
// server one row per line as the dictionary serves it, against the same with 2,000 lines. The
// rows are read into one text: linear work gives a ratio near 10 (a little more: the larger
// text does not fit the processor's cache).
#include "bench/bench_support.h"
#include "db/current_connection.h"
#include "db/scripted_connection.h"
#include "dictionary/source.h"
#include <QCoreApplication>
#include <random>

namespace {

QString BodyName(int lines) { return QStringLiteral("PKG_BENCH_%1").arg(lines); }

QString SourceQuery(const QString& name) {
    return QStringLiteral("Select text from DBA_source\r\n where name = '") + name +
           QStringLiteral("'\r\n and type = 'PACKAGE BODY'\r\n and owner = 'SCOTT'\r\n order by line");
}

// Lines of 40 to 80 characters ending in LF, as stored source lines are.
db::Recordset BodyRows(int lines) {
    std::mt19937 random(lines);
    std::uniform_int_distribution<int> width(40, 80);
    const QString filler = QStringLiteral("  v_total := v_total + nvl(p_amount, 0) * c_rate; -- running sum of the amounts");
    db::Recordset rs;
    rs.appendField(QStringLiteral("TEXT"), db::Type::VarChar, 4000);
    for (int i = 0; i < lines; ++i) {
        rs.addNew();
        rs.setValue(0, i == 0 ? QStringLiteral("package body ") + BodyName(lines).toLower() + QStringLiteral(" is\n")
                              : filler.left(width(random)) + QLatin1Char('\n'));
        rs.update();
    }
    rs.acceptChanges();
    return rs;
}

void Serve() {
    static bool served = false;
    if (served) return;
    auto server = std::make_unique<db::ScriptedConnection>();
    for (int lines : {2000, 20000}) server->answerQuery(SourceQuery(BodyName(lines)), BodyRows(lines));
    ConnectionRecord& cc = CurrentConnection();
    cc.connection = std::move(server);
    cc.connected = true;
    served = true;
}

void BM_ReadStoredText(benchmark::State& state) {
    Serve();
    const int lines = int(state.range(0));
    const QString name = BodyName(lines);
    const QString type = QStringLiteral("PACKAGE BODY");
    const QString owner = QStringLiteral("SCOTT");
    const StoredText first = ReadStoredText(name, type, owner);
    if (first.text.count(QLatin1Char('\n')) != lines || !first.text.startsWith(QLatin1String("PACKAGE BODY SCOTT.")))
        return state.SkipWithError("source not read");
    for (auto _ : state) {
        const StoredText source = ReadStoredText(name, type, owner);
        benchmark::DoNotOptimize(source.text.constData());
    }
    state.counters["text_chars"] = double(first.text.size());
}
BENCHMARK(BM_ReadStoredText)->Arg(20000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    KeepLargeAllocations();
    BenchFigure("source.load.20k", "BM_ReadStoredText/20000/real_time", "BM_ReadStoredText/2000/real_time", "ms");
    return BenchMain(argc, argv);
}
