// A package spec written from any body text: a filter of its lines, closed by "END;".
#include "dictionary/spec_from_body.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString spec = SpecFromBody(body);
    FUZZ_CHECK(spec.endsWith(QLatin1String("\r\n\r\nEND;")));
    FUZZ_CHECK(spec.count(QLatin1String("\r\n")) <= body.count(QLatin1String("\r\n")) + 3);
    return 0;
}
