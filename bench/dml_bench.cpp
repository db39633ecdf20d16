// dml.100k: "Code Update (modified values)" text for 100,000 modified rows, against 10,000 (a
// ratio near 10 means the text grows linearly with the rows).
#include "bench/bench_support.h"
#include "db/field_types.h"
#include "db/recordset.h"
#include "sqlwindow/dml_code.h"
#include <QCoreApplication>
#include <QDateTime>
#include <map>

namespace {

// EMP rows as read, then every one edited in two columns.
const db::Recordset& ModifiedRows(qint64 rows) {
    // One recordset per row count, built on the first request and reused by later repetitions. It
    // is built before the timed loop, so building never counts.
    static std::map<qint64, db::Recordset> made;
    auto it = made.find(rows);
    if (it != made.end()) return it->second;
    db::Recordset rs;
    rs.appendField(QStringLiteral("ID_EMP"), db::Type::Integer);
    rs.appendField(QStringLiteral("NAME"), db::Type::VarChar, 40);
    rs.appendField(QStringLiteral("SAL"), db::Type::Numeric);
    rs.appendField(QStringLiteral("HIRED"), db::Type::DBTimeStamp);
    rs.appendField(QStringLiteral("NOTE"), db::Type::VarChar, 80);
    const QDateTime hired(QDate(2020, 1, 1), QTime(9, 0));
    for (qint64 i = 0; i < rows; ++i) {
        rs.addNew();
        rs.setValue(0, i + 1);
        rs.setValue(1, QStringLiteral("name %1").arg(i));
        rs.setValue(2, 1000.5 + double(i));
        rs.setValue(3, hired.addSecs(i * 60));
        rs.setValue(4, QStringLiteral("it's row %1").arg(i));
        rs.update();
    }
    // Accepting before the edits marks the added rows as read, so that only the second pass counts
    // as changes.
    rs.acceptChanges();
    // moveFirst reports false on an empty recordset, and the eof check stops the pass after the
    // last row.
    for (bool more = rs.moveFirst(); more && !rs.eof(); more = rs.moveNext()) {
        // Row 0, for example, becomes "name 0 (changed)" with SAL 1000.5 × 1.1 = 1100.55.
        rs.setValue(1, rs.value(1).toString() + QStringLiteral(" (changed)"));
        rs.setValue(2, rs.value(2).toDouble() * 1.1);
        rs.update();
    }
    // std::map nodes never move, so the returned reference stays valid as other sizes are added.
    return made.emplace(rows, std::move(rs)).first->second;
}

void BM_CodeUpdate(benchmark::State& state) {
    const db::Recordset& rs = ModifiedRows(state.range(0));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString text = RowsDmlText(rs, DmlKind::Update, QStringLiteral("EMP"), QString());
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    // Expects at least 40 characters per row. With 10,000 rows, text under 400,000 characters
    // means the rows did not produce update text.
    if (bytes < state.range(0) * 40) state.SkipWithError("too little text: rows were not modified");
    state.counters["chars"] = double(bytes);
}
BENCHMARK(BM_CodeUpdate)->Arg(100000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchFigure("dml.100k", "BM_CodeUpdate/100000/real_time", "BM_CodeUpdate/10000/real_time", "ms");
    return BenchMain(argc, argv);
}
