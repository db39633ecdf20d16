// colour.20k: the colour spans of a 20,000-line package body against the same with 2,000
// lines. Each rule costs one pass over its candidates, so the ratio should be near 10.
// colour.20k.vs.load: colouring an editor that holds the 20,000 lines (the text read from the
// editor, the spans, the styles set) against QScintilla loading that text with setText.
#include "bench/bench_support.h"
#include "editor/colouring.h"
#include "editor/sql_editor_widget.h"
#include <QApplication>

namespace {

// A package body with the usual mix: keywords, line and block comments, tabs, quoted texts,
// accented letters.
QString PackageBody(int lines) {
    const QStringList unit = {
        QStringLiteral("  -- hire %1: checks the año and the department first"),
        QStringLiteral("  PROCEDURE hire_%1(p_id IN number, p_name IN varchar2, p_dept IN dept.id%type) IS"),
        QStringLiteral("    v_count number := 0;"),
        QStringLiteral("    v_when  date := sysdate;"),
        QStringLiteral("  BEGIN"),
        QStringLiteral("    /* only employees that are not there yet,"),
        QStringLiteral("       whatever their name says {or} their \\code */"),
        QStringLiteral("    select count(*) into v_count from emp where id = p_id and name like 'Peña%';"),
        QStringLiteral("    IF v_count > 0 THEN"),
        QStringLiteral("\t\tupdate emp set name = p_name, dept = p_dept where id = p_id;"),
        QStringLiteral("    ELSIF p_dept is null or p_dept between 0 and 9 THEN"),
        QStringLiteral("\t\tinsert into emp(id, name, dept) values (p_id, p_name, p_dept);"),
        QStringLiteral("    END IF;"),
        QStringLiteral("    FOR r IN (select id from dept where parent = p_dept) LOOP"),
        QStringLiteral("      exit when r.id is null; -- the root"),
        QStringLiteral("    END LOOP;"),
        QStringLiteral("  EXCEPTION"),
        QStringLiteral("    WHEN others THEN"),
        QStringLiteral("      raise_application_error(-20001, 'hire_%1 falló: ' || sqlerrm);"),
        QStringLiteral("  END hire_%1;"),
    };
    QString text = QStringLiteral("PACKAGE BODY hr.emp_pkg IS\r\n");
    for (int line = 1; line < lines - 1; ++line) {
        const QString& pattern = unit[(line - 1) % unit.size()];
        text += (pattern.contains(QLatin1String("%1")) ? pattern.arg((line - 1) / unit.size()) : pattern) + QStringLiteral("\r\n");
    }
    return text + QStringLiteral("END emp_pkg;\r\n");
}

const QString& Body(int lines) {
    static const QString large = PackageBody(20000);
    static const QString small = PackageBody(2000);
    return lines == 20000 ? large : small;
}

void BM_ColourSpans(benchmark::State& state) {
    const QString& text = Body(int(state.range(0)));
    size_t spans = 0;
    for (auto _ : state) {
        const std::vector<ColourSpan> result = ColourSpans(text, false);
        spans = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["spans"] = double(spans);
}
BENCHMARK(BM_ColourSpans)->Arg(20000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadEditor(benchmark::State& state) {
    const QString& text = Body(20000);
    SqlEditorWidget editor;
    editor.resize(1000, 700);
    editor.show();
    QApplication::processEvents();
    for (auto _ : state) {
        editor.setText(text);
        benchmark::DoNotOptimize(editor.length());
    }
}
BENCHMARK(BM_LoadEditor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColourEditor(benchmark::State& state) {
    const QString& text = Body(20000);
    SqlEditorWidget editor;
    editor.resize(1000, 700);
    editor.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // A freshly loaded text: the editor has not handed it out yet.
        state.PauseTiming();
        editor.setText(text);
        state.ResumeTiming();
        ColourEditor(editor, false, false);
    }
    if (editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 0UL) == 0) state.SkipWithError("not coloured");
}
BENCHMARK(BM_ColourEditor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    KeepLargeAllocations();
    BenchFigure("colour.20k", "BM_ColourSpans/20000/real_time", "BM_ColourSpans/2000/real_time", "ms");
    BenchFigure("colour.20k.vs.load", "BM_ColourEditor/real_time", "BM_LoadEditor/real_time", "ms");
    return BenchMain(argc, argv);
}
