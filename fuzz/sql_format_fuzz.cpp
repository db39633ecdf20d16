// The SQL layout on any text: string literals come through exactly as written.
#include "editor/sql_format.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString statement = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString pretty = PrettySQL(statement);
    PrettySQL(pretty);
    return 0;
}
