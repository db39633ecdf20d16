// Completion at every caret of any text, on each engine's names: it answers (never throws or
// reads past the text), the word it replaces is the text before the caret, and the list stays
// short and holds no empty name.
#include "db/dialect.h"
#include "editor/completion.h"
#include "fuzz/fuzz_support.h"

namespace {

const CompletionDictionary& Dictionary() {
    static const CompletionDictionary d = [] {
        CompletionDictionary made;
        made.currentOwner = QStringLiteral("HR");
        const char* const objects[][3] = {{"HR", "EMPLOYEES", "TABLE"}, {"HR", "EMP_PKG", "PACKAGE"},
                                          {"HR", "Order Items", "TABLE"}, {"SALES", "ORDERS", "TABLE"},
                                          {"PUBLIC", "ORDERS", "SYNONYM"}, {"HR", "EMP_SEQ", "SEQUENCE"}};
        for (const auto& o : objects)
            made.addObject({QString::fromLatin1(o[0]), QString::fromLatin1(o[1]), QString::fromLatin1(o[2]),
                            QStringLiteral("SALES"), QStringLiteral("ORDERS")});
        made.setColumns(QStringLiteral("HR"), QStringLiteral("EMPLOYEES"),
                        {{QStringLiteral("EMPLOYEE_ID"), QStringLiteral("NUMBER")}, {QStringLiteral("Last Name"), {}}});
        made.setMembers(QStringLiteral("HR"), QStringLiteral("EMP_PKG"),
                        {{QStringLiteral("HIRE"), QStringLiteral("PROCEDURE"), QStringLiteral("(p NUMBER)"), {}}});
        made.finish();
        return made;
    }();
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::shared_ptr<const db::Dialect> dialects[] = {
        db::MakeDialect(ServerEngine::Oracle), db::MakeDialect(ServerEngine::Postgres),
        db::MakeDialect(ServerEngine::Sqlite), db::MakeDialect(ServerEngine::MariaDb)};
    FuzzInput in(data, size);
    const std::uint8_t engine = in.byte();
    CompletionRequest request;
    request.dialect = engine % 5 == 4 ? nullptr : dialects[engine % 5].get();
    request.dictionary = in.flag() ? &Dictionary() : nullptr;
    request.macros = {QStringLiteral("sucursal")};
    request.abbreviations = {QStringLiteral("sf")};
    request.text = in.text();
    const int length = int(request.text.size());
    // Every caret of a short text; some of a long one, and the ends.
    const int step = std::max(1, length / 64);
    for (int at = -1; at <= length + 1; at += (at < 0 || at >= length ? 1 : step)) {
        request.offset = at;
        const CompletionResult r = Complete(request);
        const int caret = std::clamp(at, 0, length);
        FUZZ_CHECK(r.replaceFrom >= 0 && r.replaceFrom <= caret);
        FUZZ_CHECK(r.prefix == request.text.mid(r.replaceFrom, caret - r.replaceFrom));
        FUZZ_CHECK(r.candidates.size() <= 300);
        for (const Candidate& c : r.candidates) FUZZ_CHECK(!c.text.isEmpty());
    }
    return 0;
}
