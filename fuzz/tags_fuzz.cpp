// The tag codec: reads, writes and list look-ups on any tag text. A value set on a key reads
// back from the tag that comes out, in both forms, unless the key or value hold the separators.
// (Removal takes the first entry of the key only, so a hand-made tag may still hold another.)
#include "foundation/tags.h"
#include "fuzz/fuzz_support.h"

namespace {
bool Holds(const QString& text, QStringView chars) {
    for (QChar c : chars)
        if (text.contains(c)) return true;
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const QString key = in.textPart();
    const QString value = in.textPart();
    const QString tag = in.text();

    GetTagValue(key, tag);
    TagKeyOf(value, tag);
    InList(key, value);
    const QString written = SetTagValue(key, value, tag);

    const QString name = key.trimmed();
    const QString separators = QStringLiteral("=,") + kTagDot;
    if (!name.isEmpty() && !Holds(name, separators) && !value.isEmpty() && !value.contains(kTagDot))
        FUZZ_CHECK(GetTagValue(key, written) == value);
    return 0;
}
