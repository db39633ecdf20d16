// complete.100k: the cost of a keystroke with the completion list open. Complete() at the caret
// of a 200-line statement, with a dictionary of 100,000 objects of 40 owners and the columns of
// 2,500 tables, for a 2 or 3-letter word after FROM and after "alias." in turn; against one
// repaint of a SQL editor of a SQL window's size showing that statement, coloured.
#include "bench/bench_support.h"
#include "db/dialect.h"
#include "editor/colouring.h"
#include "editor/completion.h"
#include "editor/sql_editor_widget.h"
#include <QApplication>

namespace {

constexpr int kObjects = 100'000;
constexpr int kOwners = 40;
constexpr int kTablesWithColumns = kObjects / kOwners;  // every object of the current owner
constexpr int kColumnsEach = 12;

// Names as such a schema has them: a module, an entity, a number (GEN_EMPRESA01, VEN_CLIENTE07).
QString ObjectName(int i) {
    static const char* const modules[] = {"GEN", "VEN", "COM", "CON", "INV", "RRHH", "TES", "PRD", "LOG", "FAC"};
    static const char* const entities[] = {"EMPRESA", "CLIENTE", "PEDIDO", "ARTICULO", "ASIENTO", "CUENTA",
                                           "EMPLEADO", "FACTURA", "ALMACEN", "PROVEEDOR", "LINEA", "PAGO"};
    return QStringLiteral("%1_%2%3")
        .arg(QLatin1String(modules[i % 10]), QLatin1String(entities[(i / 10) % 12]))
        .arg(i / 120, 3, 10, QLatin1Char('0'));
}

const CompletionDictionary& Dictionary() {
    static const CompletionDictionary d = [] {
        CompletionDictionary made;
        made.currentOwner = QStringLiteral("OWNER00");
        static const char* const types[] = {"TABLE", "TABLE", "TABLE", "VIEW", "SYNONYM", "PACKAGE", "PROCEDURE", "FUNCTION", "SEQUENCE", "TABLE"};
        for (int i = 0; i < kObjects; ++i) {
            const QString owner = QStringLiteral("OWNER%1").arg(i % kOwners, 2, 10, QLatin1Char('0'));
            made.addObject({owner, ObjectName(i), QLatin1String(types[i % 10]), {}, {}});
        }
        // The tables of the statement among those with columns.
        for (int i = 0; i < kTablesWithColumns; ++i) {
            const int object = i * kOwners;  // OWNER00's
            std::vector<DictColumn> columns;
            for (int c = 0; c < kColumnsEach; ++c)
                columns.push_back({QStringLiteral("COLUMNA_%1_%2").arg(c).arg(i), QStringLiteral("VARCHAR2(40)")});
            columns.push_back({QStringLiteral("NOMBRE"), QStringLiteral("VARCHAR2(80)")});
            made.setColumns(QStringLiteral("OWNER00"), ObjectName(object), std::move(columns));
        }
        made.finish();
        return made;
    }();
    return d;
}

// A 200-line query joining tables of the current owner, with the caret's two places marked:
// "@1" a FROM item being typed, "@2" a column after an alias.
QString Statement() {
    QString text = QStringLiteral("select e.nombre, c.@2\r\n");
    for (int line = 1; line < 100; ++line)
        text += QStringLiteral("     , t%1.nombre as nombre_%1, nvl(t%1.columna_1_%1, 'sin dato') dato_%1\r\n").arg(line);
    text += QStringLiteral("  from %1 e\r\n  join @1\r\n").arg(ObjectName(0));
    for (int line = 1; line < 96; ++line) {
        const int object = line * kOwners;
        text += QStringLiteral("  left join %1 t%2 on t%2.nombre = e.nombre\r\n").arg(ObjectName(object)).arg(line);
    }
    text += QStringLiteral("  join %1 c on c.nombre = e.nombre\r\n where e.nombre like 'A%'\r\n order by 1\r\n")
                .arg(ObjectName(kOwners * 20));
    return text;
}

struct Keystroke {
    QString text;
    int offset;
};
// The statement with "ve" typed after the JOIN and "col" after "c.".
const std::vector<Keystroke>& Keystrokes() {
    static const std::vector<Keystroke> k = [] {
        const QString s = Statement();
        std::vector<Keystroke> made;
        for (const auto& [mark, word, other] : {std::tuple{"@1", "ve", "@2"}, std::tuple{"@2", "col", "@1"}}) {
            QString text = s;
            text.replace(QLatin1String(other), QString());
            const int at = int(text.indexOf(QLatin1String(mark)));
            text.replace(at, 2, QLatin1String(word));
            made.push_back({text, at + int(qstrlen(word))});
        }
        return made;
    }();
    return k;
}

void BM_Complete(benchmark::State& state) {
    const CompletionDictionary& d = Dictionary();
    const auto dialect = db::MakeDialect(ServerEngine::Oracle);
    std::size_t i = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const Keystroke& k = Keystrokes()[i++ % 2];
        CompletionRequest request;
        request.text = k.text;
        request.offset = k.offset;
        request.dictionary = &d;
        request.dialect = dialect.get();
        const CompletionResult r = Complete(request);
        if (r.candidates.empty()) return state.SkipWithError("nothing offered");
        found += r.candidates.size();
        benchmark::DoNotOptimize(r.candidates.data());
    }
    state.counters["candidates"] = double(found) / double(std::max<std::size_t>(1, i));
}
BENCHMARK(BM_Complete)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RepaintEditor(benchmark::State& state) {
    SqlEditorWidget editor;
    // A SQL window's editor on a 1600x1000 screen.
    editor.resize(1000, 700);
    editor.setProgramText(Keystrokes()[0].text);
    ColourEditor(editor, true, true);
    editor.show();
    QApplication::processEvents();
    for (auto _ : state) editor.repaint();
}
BENCHMARK(BM_RepaintEditor)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchFigure("complete.100k", "BM_Complete/real_time", "BM_RepaintEditor/real_time", "us");
    return BenchMain(argc, argv);
}
