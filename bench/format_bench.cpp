// format.1mb: PrettySQL of one 1 MB statement against one of 100 KB made of the same parts.
// The formatter is one pass that never looks back over its output, so the ratio should be
// near 10.
#include "bench/bench_support.h"
#include "editor/sql_format.h"
#include <QCoreApplication>

namespace {

// One branch of a union: lists, nvl, decode, nested case, between, a comment, joins, an in
// list, a call whose arguments pass 120 characters, literals with commas and quotes.
QString Branch(int i) {
    QString arguments;
    for (int a = 0; a < 16; ++a) arguments += QStringLiteral("%1argument_%2").arg(a ? QStringLiteral(", ") : QString()).arg(a);
    return QStringLiteral(
               "select a_%1, nvl(b_%1, 0) as b, decode(c_%1, 1, 'uno', 2, 'dos, tres', 'it''s') c,\r\n"
               "\tcase when d_%1 between 1 and 9 and e_%1 = 'x' then case when f_%1 = 1 then 'a' else 'b' end else 'z' end k,\r\n"
               "\tf_%1(") +
           arguments +
           QStringLiteral(
               ") as long_call\r\n"
               "  -- branch %1, with commas (and parentheses)\r\n"
               "  from t_%1 left outer join u_%1 on u_%1.id = t_%1.id join v_%1 on v_%1.id = t_%1.id\r\n"
               " where x_%1 = 1 or y_%1 in (1, 2, 3) and w_%1 := 1\r\n"
               " group by a_%1, b_%1 having count(*) > 1 order by 1\r\n"
               "union all\r\n")
               .arg(i);
}

QString Statement(int size) {
    QString text;
    for (int i = 0; text.size() < size; ++i) text += Branch(i);
    return text + QStringLiteral("select 1 from dual");
}

const QString& Text(int size) {
    static const QString large = Statement(1000000);
    static const QString small = Statement(100000);
    return size == 1000000 ? large : small;
}

void BM_PrettySql(benchmark::State& state) {
    const QString& text = Text(int(state.range(0)));
    qsizetype out = 0;
    for (auto _ : state) {
        const QString formatted = PrettySQL(text);
        out = formatted.size();
        benchmark::DoNotOptimize(formatted.constData());
    }
    state.counters["in_chars"] = double(text.size());
    state.counters["out_chars"] = double(out);
}
BENCHMARK(BM_PrettySql)->Arg(1000000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    KeepLargeAllocations();
    BenchFigure("format.1mb", "BM_PrettySql/1000000/real_time", "BM_PrettySql/100000/real_time", "ms");
    return BenchMain(argc, argv);
}
