// Find and Filter criteria (and the sort text) on a small recordset with a column of each
// kind and some nulls. A filter that parses shows only rows the criteria match, and a find
// stops only on such a row.
#include "db/criteria.h"
#include "db/recordset.h"
#include "fuzz/fuzz_support.h"

using namespace db;

namespace {
const Recordset& People() {
    static const Recordset people = [] {
        Recordset rs;
        rs.appendField(QStringLiteral("ID"), Type::Integer);
        rs.appendField(QStringLiteral("NAME"), Type::VarChar, 50);
        rs.appendField(QStringLiteral("SAL"), Type::Double);
        rs.appendField(QStringLiteral("HIRED"), Type::DBTimeStamp);
        rs.appendField(QStringLiteral("Last Name"), Type::WChar, 20);
        rs.appendField(QStringLiteral("OK"), Type::Boolean);
        const QVariant rows[][6] = {
            {1, QStringLiteral("ana"), 100.0, QDateTime(QDate(2020, 1, 1), QTime(9, 0)), QStringLiteral("O'Neil"), true},
            {2, QStringLiteral("Bob"), QVariant(), QDateTime(QDate(2021, 6, 1), QTime(0, 0)), QVariant(), false},
            {3, QStringLiteral("*%"), -0.5, QVariant(), QStringLiteral("año"), QVariant()},
            {QVariant(), QVariant(), 1e300, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QStringLiteral(""), true},
        };
        for (const auto& row : rows) {
            rs.addNew();
            for (int f = 0; f < 6; ++f) rs.setValue(f, row[f]);
            rs.update();
        }
        rs.acceptChanges();
        return rs;
    }();
    return people;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const QString sort = in.textPart();
    const QString criteria = in.text();

    Recordset rs = People();
    QString error;
    const std::optional<Criteria> parsed =
        Criteria::parse(criteria, [&](const QString& name) { return rs.fieldIndex(name); }, &error);
    if (!parsed) FUZZ_CHECK(!error.isEmpty());
    rs.setSort(sort);
    // A find that lands on a row lands on one the criteria match.
    const auto current = [&](int field) { return rs.value(field); };
    if (rs.find(criteria) && parsed && !rs.eof() && !rs.bof()) FUZZ_CHECK(parsed->matches(current));
    if (rs.find(criteria, 1, SearchDirection::Backward) && parsed && !rs.eof() && !rs.bof())
        FUZZ_CHECK(parsed->matches(current));
    if (rs.setFilter(criteria) && parsed) {
        FUZZ_CHECK(rs.recordCount() <= People().recordCount());
        for (qint64 row = 0; row < rs.recordCount(); ++row)
            FUZZ_CHECK(parsed->matches([&](int field) { return rs.valueAt(row, field); }));
    }
    ParseDateTimeText(criteria);
    LikeMatch(sort, criteria);
    return 0;
}
