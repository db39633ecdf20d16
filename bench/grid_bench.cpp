// Scrolling a 1,000,000-row result: rendering the grid's last page after its first, against
// rendering its first page. The grid reads only the rows on screen, so the two should cost the
// same whatever the row count.
#include "bench/bench_support.h"
#include "grid/result_grid_widget.h"
#include <QApplication>
#include <QImage>
#include <QTableView>
#include <memory>

namespace {

constexpr qint64 kRows = 1'000'000;
ResultGrid* g_grid = nullptr;

void AppendText(db::ColumnStore& column, const QByteArray& text) { column.appendBytes(text.constData(), size_t(text.size())); }

// Six columns of the usual kinds, appended straight into the columns as a fetch does.
std::shared_ptr<db::Recordset> MakeRows() {
    auto rs = std::make_shared<db::Recordset>();
    rs->appendField(QStringLiteral("ID"), db::Type::Integer);
    rs->appendField(QStringLiteral("OBJECT_NAME"), db::Type::VarChar, 40);
    rs->appendField(QStringLiteral("OBJECT_TYPE"), db::Type::VarChar, 20);
    rs->appendField(QStringLiteral("AMOUNT"), db::Type::Double);
    rs->appendField(QStringLiteral("CREATED"), db::Type::DBTimeStamp);
    rs->appendField(QStringLiteral("COMMENTS"), db::Type::VarChar, 100);
    static const QByteArray types[] = {"TABLE", "VIEW", "PACKAGE", "PACKAGE BODY", "TRIGGER"};
    const int64_t start = db::EncodeDateTime(QDate(2020, 1, 1), QTime(0, 0));
    for (qint64 i = 0; i < kRows; ++i) {
        rs->column(0).appendInt(i + 1);
        AppendText(rs->column(1), "OBJECT_" + QByteArray::number(i));
        AppendText(rs->column(2), types[i % 5]);
        rs->column(3).appendDouble(double(i % 10007) * 1.25);
        rs->column(4).appendInt(start + (i % 86400) * 1000000);
        if (i % 3 == 0)
            rs->column(5).appendNull();
        else
            AppendText(rs->column(5), "comment for row " + QByteArray::number(i));
    }
    rs->commitAppendedRows();
    return rs;
}

// Each iteration scrolls away and back, so every render draws a freshly scrolled page.
void RenderAfterScroll(benchmark::State& state, bool lastPage) {
    QTableView* view = g_grid->view();
    QImage image(g_grid->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (lastPage) {
            view->scrollToTop();
            view->scrollToBottom();
        } else {
            view->scrollToBottom();
            view->scrollToTop();
        }
        g_grid->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_GridFirstPage(benchmark::State& state) { RenderAfterScroll(state, false); }
void BM_GridLastPage(benchmark::State& state) { RenderAfterScroll(state, true); }

BENCHMARK(BM_GridFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridLastPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto grid = std::make_unique<ResultGrid>();
    grid->resize(1000, 700);
    grid->setRecordset(MakeRows());
    grid->show();
    QApplication::processEvents();
    g_grid = grid.get();
    BenchFigure("grid.scroll.1m", "BM_GridLastPage", "BM_GridFirstPage", "ms");
    const int status = BenchMain(argc, argv);
    g_grid = nullptr;
    grid.reset();
    return status;
}
