// Abbreviation and macro expansion of a typed statement, with macro definitions of any text.
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "fuzz/fuzz_support.h"
#include "sqlwindow/abbreviations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    App().macroText = in.textPart();
    QString text = in.text();
    try {
        ReplaceMacroNames(text);
        ExpandAbbreviations(text);
    } catch (const RaisedError&) {
        // A FROM table that cannot be inferred is reported to the user.
    }
    try {
        InferTableFromColumn(text);
    } catch (const RaisedError&) {
    }
    return 0;
}
