// Saved result sets: lossless round trips with pending changes, and clear errors for files
// that are not ours, newer, truncated or damaged.
#include "db/recordset.h"
#include "db/rst_file.h"
#include <QBuffer>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace db;

namespace {

// Pairs a field type code with a sample value stored under that type.
struct TypeCase {
    int type;
    QVariant value;
};

// One field per type code with a value that shows whether it survives exactly.
const std::vector<TypeCase>& TypeCases() {
    // The vector is built once and returned by reference, so every caller sees the same order. The
    // values sit at the edges: a SmallInt minimum, a BigInt one past -2^53 that a double cannot
    // hold, negative zero, the largest double, quotes with CR LF and tabs, characters outside the
    // basic plane, an empty string, and binaries with zero bytes.
    static const std::vector<TypeCase> cases = {
        {Type::SmallInt, -32768},
        {Type::Integer, 2147483647},
        {Type::BigInt, qlonglong(-9007199254740993LL)},
        {Type::TinyInt, 7},
        {Type::UnsignedBigInt, qlonglong(1) << 62},
        {Type::Boolean, true},
        {Type::Single, 0.1},
        {Type::Double, 0.1 + 0.2},
        {Type::Currency, 12345.6789},
        {Type::Decimal, 1e-300},
        {Type::Numeric, -0.0},
        {Type::VarNumeric, std::numeric_limits<double>::max()},
        {Type::Date, QDateTime(QDate(1899, 12, 30), QTime(23, 59, 59, 999))},
        {Type::FileTime, QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8))},
        {Type::DBDate, QDate(1, 1, 1)},
        {Type::DBTime, QTime(13, 45, 30, 250)},
        {Type::DBTimeStamp, QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0, 1))},
        {Type::BSTR, QStringLiteral("bstr")},
        {Type::Guid, QStringLiteral("{0A1B2C3D-0000-1111-2222-333344445555}")},
        {Type::Char, QStringLiteral("fixed  ")},
        {Type::WChar, QStringLiteral("año ñ €")},
        {Type::VarChar, QStringLiteral("it's \"quoted\"\r\nsecond line\ttab")},
        {Type::LongVarChar, QString(70000, u'x')},
        {Type::VarWChar, QStringLiteral("日本語 🙂")},
        {Type::LongVarWChar, QStringLiteral("")},
        {Type::Binary, QByteArray("\x00\x01\xff", 3)},
        {Type::VarBinary, QByteArray(1, '\0')},
        {Type::LongVarBinary, QByteArray(100000, '\xab')},
        {Type::Variant, QVariant(QStringLiteral("a variant"))},
    };
    return cases;
}

// Three rows: accepted values, the same with a pending edit, all nulls as a new row; and a
// deleted row.
Recordset EveryType() {
    // Field names are "F" plus the type code, so "F200" and "F5" below address fields by their
    // type code.
    Recordset rs;
    for (const TypeCase& c : TypeCases()) {
        Field f;
        f.name = QStringLiteral("F%1").arg(c.type);
        f.type = c.type;
        f.definedSize = 50;
        f.precision = c.type == Type::Numeric ? 38 : 0;
        f.numericScale = c.type == Type::Numeric ? 12 : 0;
        // The Integer field is the only key column and the only non-nullable one.
        f.keyColumn = c.type == Type::Integer;
        f.nullable = c.type != Type::Integer;
        f.baseTable = QStringLiteral("T");
        f.baseColumn = f.name.toLower();
        EXPECT_TRUE(rs.appendField(f));
    }
    // Every row gets the same values, and field index f matches TypeCases()[f] because fields were
    // appended in that order.
    for (int row = 0; row < 3; ++row) {
        rs.addNew();
        for (int f = 0; f < rs.fieldCount(); ++f) EXPECT_TRUE(rs.setValue(f, TypeCases()[size_t(f)].value)) << f;
        rs.update();
    }
    // Accepting makes the three rows unchanged originals. The steps after it leave three pending
    // rows: the second is Modified with its originals kept, the third is Deleted, and an all-null
    // row is New.
    rs.acceptChanges();
    rs.moveFirst();
    rs.moveNext();
    rs.setValue(QStringLiteral("F200"), QStringLiteral("edited"));
    rs.setValue(QStringLiteral("F5"), QVariant());
    rs.update();
    rs.moveNext();
    rs.deleteRecord();
    rs.addNew();
    rs.update();
    return rs;
}

// Writes to an in-memory buffer; a failed write is reported through the expectation but the bytes
// are still returned.
QByteArray Encode(const Recordset& rs) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WriteRecordset(rs, buffer));
    return buffer.data();
}

// Validity must match. Doubles are compared bit for bit; anything else needs the same type id and
// equal values, so an int read back as a long long fails.
bool SameValue(const QVariant& a, const QVariant& b) {
    if (a.isValid() != b.isValid()) return false;
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;  // bit for bit: -0.0 stays -0.0
    }
    return a.typeId() == b.typeId() && a == b;
}

// Compares field metadata, then the count under the pending filter, then every row's status and
// current and original values. It leaves both recordsets unfiltered and at their end.
void ExpectSameRows(Recordset& a, Recordset& b) {
    ASSERT_EQ(a.fieldCount(), b.fieldCount());
    for (int f = 0; f < a.fieldCount(); ++f) {
        const Field &x = a.field(f), &y = b.field(f);
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.type, y.type);
        EXPECT_EQ(x.definedSize, y.definedSize);
        EXPECT_EQ(x.precision, y.precision);
        EXPECT_EQ(x.numericScale, y.numericScale);
        EXPECT_EQ(x.keyColumn, y.keyColumn);
        EXPECT_EQ(x.nullable, y.nullable);
        EXPECT_EQ(x.baseColumn, y.baseColumn);
    }
    a.setFilter(Filter::pending());
    b.setFilter(Filter::pending());
    EXPECT_EQ(a.recordCount(), b.recordCount());
    a.setFilter(Filter{});
    b.setFilter(Filter{});
    ASSERT_EQ(a.recordCount(), b.recordCount());
    // The loop tests only a for eof; the row counts asserted just above keep b in step.
    for (a.moveFirst(), b.moveFirst(); !a.eof(); a.moveNext(), b.moveNext()) {
        EXPECT_EQ(a.status(), b.status());
        for (int f = 0; f < a.fieldCount(); ++f) {
            EXPECT_TRUE(SameValue(a.value(f), b.value(f))) << a.field(f).name.toStdString() << " row " << a.absolutePosition();
            EXPECT_TRUE(SameValue(a.originalValue(f), b.originalValue(f))) << a.field(f).name.toStdString();
        }
    }
}

}  // namespace

TEST(RstFile, EveryTypeAndPendingChangeSurvivesSaveAndOpen) {
    QTemporaryDir dir;
    // The file name has spaces and two dots, so saving and loading must not depend on a simple
    // name.
    const QString path = dir.filePath(QStringLiteral("Open Window 3.rst.dat"));
    Recordset original = EveryType();
    DbError error;
    ASSERT_TRUE(SaveRecordsetFile(original, path, &error)) << error.description.toStdString();
    std::unique_ptr<Recordset> loaded = LoadRecordsetFile(path, &error);
    ASSERT_TRUE(loaded) << error.description.toStdString();
    ExpectSameRows(original, *loaded);

    // The deleted row is still there for the pending filter, with its original values.
    loaded->setFilter(Filter::pending());
    ASSERT_EQ(loaded->recordCount(), 3);
    EXPECT_EQ(loaded->statusAt(0), RecordStatus::Modified);
    EXPECT_EQ(loaded->statusAt(1), RecordStatus::Deleted);
    EXPECT_EQ(loaded->statusAt(2), RecordStatus::New);
    // The first pending row is the edited one: "edited" over its original text, and a null over an
    // original value that is still valid.
    loaded->moveFirst();
    EXPECT_EQ(loaded->value(QStringLiteral("F200")).toString(), QStringLiteral("edited"));
    EXPECT_EQ(loaded->originalValue(loaded->fieldIndex(QStringLiteral("F200"))).toString(),
              TypeCases()[size_t(loaded->fieldIndex(QStringLiteral("F200")))].value.toString());
    EXPECT_FALSE(loaded->value(QStringLiteral("F5")).isValid());
    EXPECT_TRUE(loaded->originalValue(loaded->fieldIndex(QStringLiteral("F5"))).isValid());

    // Cancelling after the reopen restores what was read.
    loaded->cancelBatch();
    loaded->setFilter(Filter{});
    EXPECT_EQ(loaded->recordCount(), 3);
    EXPECT_FALSE(loaded->hasPendingChanges());
}

// Reading and writing again must reproduce every byte, pending states and original values
// included.
TEST(RstFile, SavingTwiceGivesTheSameBytes) {
    Recordset rs = EveryType();
    const QByteArray first = Encode(rs);
    std::unique_ptr<Recordset> again = ReadRecordset(first);
    ASSERT_TRUE(again);
    EXPECT_EQ(Encode(*again), first);
}

TEST(RstFile, SortAndEmptyRecordsetsRoundTrip) {
    Recordset rs;
    rs.appendField(QStringLiteral("A"), Type::Integer);
    rs.appendField(QStringLiteral("B"), Type::VarChar);
    std::unique_ptr<Recordset> empty = ReadRecordset(Encode(rs));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->fieldCount(), 2);
    EXPECT_EQ(empty->recordCount(), 0);
    EXPECT_TRUE(empty->eof());

    // Inserted as 3, 1, 2. After the sort "A DESC" survives the round trip, valueAt follows sorted
    // order: position 0 holds 3 and position 2 holds 1.
    for (int i : {3, 1, 2}) {
        rs.addNew();
        rs.setValue(0, i);
        rs.update();
    }
    rs.setSort(QStringLiteral("A DESC"));
    std::unique_ptr<Recordset> sorted = ReadRecordset(Encode(rs));
    ASSERT_TRUE(sorted);
    EXPECT_EQ(sorted->sort(), QStringLiteral("A DESC"));
    EXPECT_EQ(sorted->valueAt(0, 0).toInt(), 3);
    EXPECT_EQ(sorted->valueAt(2, 0).toInt(), 1);

    // A recordset with no fields at all also has to encode and read back.
    Recordset none;
    std::unique_ptr<Recordset> nothing = ReadRecordset(Encode(none));
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->fieldCount(), 0);
}

TEST(RstFile, EveryTruncationIsAnErrorNotACrash) {
    const QByteArray whole = Encode(EveryType());
    ASSERT_GT(whole.size(), 1000);
    // Every cut in the header and field part, then a spread through the data.
    for (qsizetype cut = 0; cut < whole.size(); cut += cut < 2000 ? 1 : 997) {
        // Cuts go byte by byte up to 2000, then in steps of 997. The loop stops before the full
        // size, so each cut is a true prefix that must fail with a message.
        QString error;
        EXPECT_FALSE(ReadRecordset(QByteArrayView(whole.constData(), cut), &error)) << cut;
        EXPECT_FALSE(error.isEmpty()) << cut;
    }
}

TEST(RstFile, ForeignNewerAndDamagedFilesGiveClearErrors) {
    const QByteArray good = Encode(EveryType());
    // Copies the good encoding and overwrites bytes in place at the given offset.
    auto patched = [&](qsizetype at, const QByteArray& bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Both lambdas copy the integer's bytes in host order. The offsets below place the format
    // version at byte 8, the field count at 16 and the first name length at 20.
    auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u64 = [](quint64 v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); };
    // The message for a newer file has to name the version it found.
    const std::string newer = "format " + std::to_string(kRstFormatVersion + 1);
    const struct {
        const char* name;
        QByteArray data;
        const char* expected;
    } cases[] = {
        {"empty", QByteArray(), "not a saved result set"},
        {"text file", QByteArray("ID,NAME\r\n1,ana\r\n"), "not a saved result set"},
        {"another binary format", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\0", 12), "not a saved result set"},
        {"newer version", patched(8, u32(kRstFormatVersion + 1)), newer.c_str()},
        {"huge field count", patched(16, u32(0x7fffffff)), "truncated or damaged"},
        {"huge name length", patched(20, u32(0xfffffff0)), "truncated or damaged"},
        {"end mark missing", good.left(good.size() - 8) + "XXXXXXXX", "truncated or damaged"},
        {"trailing garbage instead of end", good.left(good.size() - 1), "truncated or damaged"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(ReadRecordset(c.data, &error)) << c.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.expected))) << c.name << ": " << error.toStdString();
    }

    // A row count far beyond the file: refused before anything that large is allocated.
    Recordset small;
    small.appendField(QStringLiteral("A"), Type::VarChar);
    small.addNew();
    small.setValue(0, QStringLiteral("x"));
    small.update();
    QByteArray b = Encode(small);
    // The single row count is stored as eight bytes holding 1. The search starts at byte 20, past
    // the header, and overwrites that count with 2^60.
    const qsizetype rowsAt = b.indexOf(QByteArray("\x01\0\0\0\0\0\0\0", 8), 20);
    ASSERT_GT(rowsAt, 0);
    b.replace(rowsAt, 8, u64(quint64(1) << 60));
    QString error;
    EXPECT_FALSE(ReadRecordset(b, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("truncated or damaged")));
}

TEST(RstFile, MissingFileAndUnwritableFolderAreReported) {
    QTemporaryDir dir;
    DbError error;
    EXPECT_FALSE(LoadRecordsetFile(dir.filePath(QStringLiteral("none.rst.dat")), &error));
    // A missing file's message names the file; a save into a folder that does not exist gives a
    // non-empty message.
    EXPECT_TRUE(error.description.contains(QStringLiteral("none.rst.dat")));
    Recordset rs;
    EXPECT_FALSE(SaveRecordsetFile(rs, dir.filePath(QStringLiteral("no/such/folder/x.rst.dat")), &error));
    EXPECT_FALSE(error.description.isEmpty());
}

TEST(RstFile, MixedColumnsAndExactDecimalsComeBackAsTheyWere) {
    Recordset rs;
    rs.appendField(QStringLiteral("MIXED"), Type::Integer);
    Field amount;
    amount.name = QStringLiteral("AMOUNT");
    amount.type = Type::Numeric;
    amount.precision = 30;
    amount.numericScale = 10;
    rs.appendField(amount);
    rs.appendField(QStringLiteral("AT"), Type::DBTimeStamp);
    const QVariant mixed[] = {qlonglong(1), QStringLiteral("xyz"), 0.1 + 0.2, qlonglong(9007199254740993LL),
                              QDateTime(QDate(2024, 1, 2), QTime(10, 30, 0, 250)), QByteArray("\0\1", 2), QVariant()};
    const char* amounts[] = {"12345678901234567890.1234567890", "-0.0000000001", "1.5000000000", "0", "7", "-3", nullptr};
    // The column starts as integer storage holding 1. makeMixed switches it to Variant storage, so
    // the remaining values of any type can be appended.
    rs.column(0).appendInt(1);
    rs.makeMixed(0);
    for (size_t i = 1; i < std::size(mixed); ++i) rs.column(0).appendVariant(mixed[i]);
    for (const char* a : amounts) {
        // Decimals are appended as their text digits, and the nullptr entry becomes a null.
        if (a) rs.column(1).appendBytes(a, std::strlen(a));
        else rs.column(1).appendNull();
    }
    // Dates that met other text: the column holds them as text.
    rs.column(2).appendInt(EncodeDateTime(QDate(2024, 1, 2), QTime(10, 30)));
    // The first date is stored encoded. Widening to Text turns it into "2024-01-02 10:30:00"
    // (checked below), and later values are kept exactly as given.
    rs.widenColumn(2, StorageKind::Text);
    for (size_t i = 1; i < std::size(mixed); ++i) rs.column(2).appendBytes("02/01/2024 10:30", 16);
    // Rows appended straight into the columns become rows only here: seven, one per entry of
    // mixed.
    rs.commitAppendedRows();
    // An edit of the mixed column keeps the value before it.
    ASSERT_TRUE(rs.setAbsolutePosition(2));
    ASSERT_TRUE(rs.setValue(0, QStringLiteral("123")));
    ASSERT_TRUE(rs.update());

    const QByteArray bytes = Encode(rs);
    // Byte 8 holds the format version: 2 when the file has mixed, decimal or widened columns.
    EXPECT_EQ(bytes.mid(8, 4), QByteArray("\x02\0\0\0", 4)) << "a format older versions refuse by name";
    std::unique_ptr<Recordset> back = ReadRecordset(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->column(0).kind(), StorageKind::Variant);
    EXPECT_EQ(back->column(1).kind(), StorageKind::Decimal);
    EXPECT_EQ(back->column(2).kind(), StorageKind::Text);
    EXPECT_EQ(back->valueAt(0, 2), QVariant(QStringLiteral("2024-01-02 10:30:00")));
    EXPECT_EQ(back->valueAt(6, 2), QVariant(QStringLiteral("02/01/2024 10:30")));
    for (qint64 r = 0; r < qint64(std::size(mixed)); ++r) {
        const QVariant expected = r == 1 ? QVariant(qlonglong(123)) : mixed[r];
        EXPECT_TRUE(SameValue(back->valueAt(r, 0), expected)) << r << " " << back->valueAt(r, 0).toString().toStdString();
        EXPECT_TRUE(SameValue(back->valueAt(r, 1), amounts[r] ? QVariant(QString::fromLatin1(amounts[r])) : QVariant())) << r;
    }
    EXPECT_TRUE(SameValue(back->originalValueAt(1, 0), QStringLiteral("xyz")));
    // Descending by number, the amounts run 12345678901234567890.1234567890, 7, 1.5, 0,
    // -0.0000000001, -3. So index 4 is -0.0000000001, which a text comparison would not give,
    // since "7" would come first.
    ASSERT_TRUE(back->setSort(QStringLiteral("AMOUNT DESC")));
    EXPECT_EQ(back->valueAt(0, 1).toString(), QStringLiteral("12345678901234567890.1234567890"));
    EXPECT_EQ(back->valueAt(4, 1).toString(), QStringLiteral("-0.0000000001"));

    // Columns kept as their types were before: a file older versions read.
    Recordset plain;
    plain.appendField(QStringLiteral("N"), Type::BigInt);
    plain.appendField(QStringLiteral("R"), Type::Double);
    plain.addNew();
    plain.setValue(0, qlonglong(9007199254740993LL));
    plain.setValue(1, 0.1);
    plain.update();
    EXPECT_EQ(Encode(plain).mid(8, 4), QByteArray("\x01\0\0\0", 4));
}
