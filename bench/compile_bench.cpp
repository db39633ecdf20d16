// Building the compile statement of a package body of 20,000 lines against one of 2,000: the
// buffer is written in place and grows in steps, so ten times the lines should cost about ten
// times as much. Every line goes through the debug range and each procedure uses a macro, so
// the statement outgrows the text and the buffer has to grow.
#include "bench/bench_support.h"
#include "editor/compile.h"
#include <QStringList>
#include <map>

namespace {

const QString& PackageBody(int lines) {
    static std::map<int, QString> made;
    auto it = made.find(lines);
    if (it != made.end()) return it->second;
    QStringList text = {QStringLiteral("PACKAGE BODY pk_bench IS"), QStringLiteral("--*MACRO trace"),
                        QStringLiteral("    dbms_output.put_line('trace ' || v_count);"),
                        QStringLiteral("    v_count := v_count + 1;"), QStringLiteral("--*END MACRO")};
    for (int unit = 0; text.size() < lines - 1; ++unit) {
        text << QStringLiteral("  PROCEDURE p_%1(a IN NUMBER, b IN VARCHAR2) IS").arg(unit)
             << QStringLiteral("    v_count NUMBER := 0;") << QStringLiteral("  BEGIN");
        for (int i = 0; i < 12; ++i)
            text << QStringLiteral("    UPDATE t_%1 SET c = a + %2 WHERE name = b; -- step %2").arg(unit).arg(i);
        text << QStringLiteral("--*USE MACRO trace") << QStringLiteral("  END p_%1;").arg(unit) << QString();
    }
    while (text.size() > lines - 1) text.removeLast();
    text << QStringLiteral("END pk_bench;");
    return made.emplace(lines, text.join(QStringLiteral("\r\n"))).first->second;
}

void BM_BuildCompileText(benchmark::State& state) {
    CompileInput input;
    input.text = PackageBody(int(state.range(0)));
    input.owner = QStringLiteral("HR");
    input.debugFrom = 0;
    input.debugTo = int(state.range(0));
    for (auto _ : state) {
        const CompileText built = BuildCompileText(input);
        if (built.stopped) return state.SkipWithError("a macro was not found");
        benchmark::DoNotOptimize(built.statement.size());
    }
}
BENCHMARK(BM_BuildCompileText)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    BenchFigure("compile.build.20k", "BM_BuildCompileText/20000/real_time", "BM_BuildCompileText/2000/real_time", "ms");
    return BenchMain(argc, argv);
}
