// Colour spans of any editor text: consecutive runs from the first character to the last,
// none empty, neighbours of different colours, every colour one of the table's.
#include "editor/colouring.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const bool withAbbreviations = in.flag();
    const QString text = in.text();
    const std::vector<ColourSpan> spans = ColourSpans(text, withAbbreviations);
    int at = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        FUZZ_CHECK(spans[i].start == at);
        FUZZ_CHECK(spans[i].length > 0);
        FUZZ_CHECK(spans[i].colour >= kKeywordColour && spans[i].colour <= kPlainColour);
        if (i > 0) FUZZ_CHECK(spans[i].colour != spans[i - 1].colour);
        at += spans[i].length;
    }
    FUZZ_CHECK(at == text.size());
    return 0;
}
