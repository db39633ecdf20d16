// Locating and preparing the statement under the cursor of a SQL window's text. The range
// handed back lies inside the text and ends where the text as typed ends, whatever the cursor,
// the selection and the separators.
#include "editor/editor_buffer.h"
#include "foundation/app_context.h"
#include "fuzz/fuzz_support.h"
#include "sqlwindow/bind_variables.h"
#include "sqlwindow/statement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int cursorByte = in.byte();
    const int selectionByte = in.byte();
    const bool translate = in.flag();
    App().macroText = in.textPart();
    PlainEditorBuffer editor(in.text());

    const int length = editor.length();
    const int cursor = length == 0 ? 0 : int((qint64(cursorByte) * 257 + selectionByte) % (length + 1));
    const int selection = selectionByte & 1 ? selectionByte / 2 : 0;
    editor.setSelection(cursor, selection);
    PrepareContext context;
    context.translateOracleFunctions = translate;
    const Preparation prepared = PrepareStatement(editor, context);

    const int after = editor.length();
    FUZZ_CHECK(prepared.resume >= -1 && prepared.resume <= after + 2);
    if (prepared.statement) {
        const StatementRange& range = prepared.statement->range;
        FUZZ_CHECK(range.start >= 0 && range.length > 0 && range.start + range.length <= after);
        FUZZ_CHECK(range.resume == range.start + range.length + 2);
        // The text as typed runs from the leading comments to the end of the range.
        FUZZ_CHECK(prepared.statement->raw.endsWith(editor.textRange(range.start, range.length)));

        // Variables lie in the text in order, apart; with a value for each name the text binds
        // to one parameter per bind marker.
        const QString& text = prepared.statement->text;
        const std::vector<VariableMarker> markers = FindVariables(text);
        int end = 0;
        int binds = 0;
        for (const VariableMarker& m : markers) {
            FUZZ_CHECK(m.start >= end && m.length > 1 && m.start + m.length <= text.size());
            FUZZ_CHECK(text[m.start] == QLatin1Char(m.kind == VariableKind::Bind ? ':' : '&'));
            end = m.start + m.length;
            binds += m.kind == VariableKind::Bind;
        }
        VariableValues values = VariablesOf(markers);
        for (VariableValue& v : values) v.value = QStringLiteral("x");
        if (binds == 0 || !HasPlainMarkers(text)) {
            const BoundStatement bound = BindStatement(text, values);
            FUZZ_CHECK(int(bound.parameters.size()) == binds);
        }
    }
    return 0;
}
