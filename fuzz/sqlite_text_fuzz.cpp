// A stored CREATE text is read from the database file, which may come from anywhere: the
// tokenizer and the readers of tables and indexes take any text.
#include "db/catalog_sqlite_text.h"
#include "fuzz/fuzz_support.h"

using namespace db::sqlite_text;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype at = 0;
    for (const Token& t : Tokenize(sql)) {
        // In order, not overlapping, inside the text, never empty.
        FUZZ_CHECK(t.start >= at && t.end > t.start && t.end <= sql.size());
        at = t.end;
    }
    const TableText table = ParseCreateTable(sql);
    for (const ColumnText& c : table.columns) FUZZ_CHECK(c.type.size() <= sql.size() && c.generated.size() <= sql.size());
    for (const CheckText& c : table.checks) FUZZ_CHECK(c.expression.size() <= sql.size());
    const IndexText index = ParseCreateIndex(sql);
    for (const QString& term : index.terms) FUZZ_CHECK(!term.isEmpty() && term.size() <= sql.size());
    FUZZ_CHECK(LineOf(sql, sql.size()) == sql.count(u'\n') + 1);
    return 0;
}
