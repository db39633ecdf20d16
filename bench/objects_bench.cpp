// Showing an object list in the all-objects window: SetRst (marks blanked, trigger types
// copied, changes accepted) and the grid grouped by type and sorted by name, for 100,000
// objects against 10,000. The work is per row, so the ratio should stay near 10.
#include "bench/bench_support.h"
#include "browser/all_objects_window.h"
#include "db/recordset.h"
#include "grid/result_grid_widget.h"
#include <QApplication>
#include <memory>

namespace {

AllObjects* g_window = nullptr;

void AppendText(db::ColumnStore& column, const QByteArray& text) { column.appendBytes(text.constData(), size_t(text.size())); }

// The list as the views form answers it; one object in seven a trigger.
std::shared_ptr<db::Recordset> MakeRows(qint64 count) {
    auto rs = std::make_shared<db::Recordset>();
    for (const char* field : {"Selected", "object_name", "object_type", "owner", "status", "Enabled", "Comments", "TriggerType"})
        rs->appendField(QString::fromLatin1(field), db::Type::VarChar, 128);
    rs->appendField(QStringLiteral("ObjID"), db::Type::Integer);
    static const QByteArray types[] = {"TABLE", "VIEW", "PACKAGE", "PACKAGE BODY", "PROCEDURE", "FUNCTION", "TRIGGER"};
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray& type = types[i % 7];
        // Names in no particular order, so that the sort has work to do.
        AppendText(rs->column(0), "HR");
        AppendText(rs->column(1), "OBJ_" + QByteArray::number((i * 7919) % count));
        AppendText(rs->column(2), type);
        AppendText(rs->column(3), "HR");
        AppendText(rs->column(4), "VALID");
        if (type == "TRIGGER") {
            AppendText(rs->column(5), "ENABLED");
            rs->column(6).appendNull();
            AppendText(rs->column(7), "INSERT BEFORE EACH ROW");
        } else {
            rs->column(5).appendNull();
            AppendText(rs->column(6), "comment " + QByteArray::number(i));
            rs->column(7).appendNull();
        }
        rs->column(8).appendInt(i + 1);
    }
    rs->commitAppendedRows();
    return rs;
}

void BM_ShowObjectList(benchmark::State& state) {
    const std::shared_ptr<db::Recordset> rows = MakeRows(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_shared<db::Recordset>(*rows);
        state.ResumeTiming();
        g_window->SetRst(copy);
        benchmark::DoNotOptimize(g_window->List->rowCount());
    }
}

BENCHMARK(BM_ShowObjectList)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto window = std::make_unique<AllObjects>();
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    g_window = window.get();
    BenchFigure("objects.list.100k", "BM_ShowObjectList/100000/real_time", "BM_ShowObjectList/10000/real_time", "ms");
    const int status = BenchMain(argc, argv);
    g_window = nullptr;
    window.reset();
    return status;
}
