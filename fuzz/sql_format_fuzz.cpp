// The SQL layout on any text. It moves blanks and line ends and changes the case of words,
// nothing else: what is not blank reaches the layout in order, every quote included.
#include "editor/sql_format.h"
#include "fuzz/fuzz_support.h"

namespace {
QString Ink(const QString& text) {
    QString ink;
    for (QChar c : text)
        if (!c.isSpace()) ink += c.toLower();
    return ink;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString statement = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString pretty = PrettySQL(statement);
    FUZZ_CHECK(Ink(pretty) == Ink(statement));
    return 0;
}
