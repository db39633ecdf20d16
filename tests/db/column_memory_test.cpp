// A big result is built block by block, as the SQL window shows a streamed query: at no point
// may the process hold the rows already stored twice (a regrowth or a final trim that copies
// them), or a 10,000,000-row result needs twice its size to arrive.
#include "db/column_store.h"
#include "db/recordset.h"
#include <QByteArray>
#include <QFile>
#include <gtest/gtest.h>

using namespace db;

namespace {

// A field of /proc/self/status in bytes, -1 when unknown.
qint64 StatusBytes(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Starts the high-water mark again at what the process holds now.
bool ResetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && (refs.close(), true);
}

constexpr int kBlockRows = 65536;

// One block as a fetch hands it over: an id and a 24-character name a row.
Recordset Block(int first) {
    Recordset rs;
    rs.appendField(QStringLiteral("ID"), Type::Integer);
    rs.appendField(QStringLiteral("NAME"), Type::VarChar, 24);
    rs.column(0).reserve(kBlockRows);
    rs.column(1).reserve(kBlockRows);
    rs.column(1).reserveBytes(size_t(kBlockRows) * 24);
    char name[25];
    for (int i = 0; i < kBlockRows; ++i) {
        const int id = first + i;
        rs.column(0).appendInt(id);
        std::snprintf(name, sizeof name, "name %019d", id);
        rs.column(1).appendBytes(name, 24);
    }
    rs.commitAppendedRows();
    rs.moveFirst();
    return rs;
}

}  // namespace

TEST(BigResultMemory, BlocksAppendedAndTrimmedNeverHoldTheStoredRowsTwice) {
    // 2,621,440 rows, about 105 MB: each array lives in pages of its own, and 40 blocks end
    // past a doubling of the arrays, where a copy on regrowth or at the trim shows most.
    const int blocks = 40;
    if (!ResetPeak() || StatusBytes("VmHWM:") < 0) GTEST_SKIP() << "the memory high-water mark cannot be read here";
    const qint64 before = StatusBytes("VmRSS:");
    Recordset shown;
    for (int b = 0; b < blocks; ++b) ASSERT_TRUE(shown.appendRows(Block(b * kBlockRows)));
    const qint64 rows = shown.recordCount();
    // An id, a text end, 24 bytes of text, a row state and a null bit a row.
    const qint64 stored = rows * (8 + 8 + 24 + 1) + rows / 8;
    const qint64 appendingPeak = StatusBytes("VmHWM:") - before;
    shown.shrinkToFit();
    const qint64 trimmingPeak = StatusBytes("VmHWM:") - before;

    ASSERT_EQ(rows, qint64(blocks) * kBlockRows);
    for (const qint64 row : {qint64(0), qint64(kBlockRows) - 1, qint64(kBlockRows), rows - 1}) {
        EXPECT_EQ(shown.valueAt(row, 0).toLongLong(), row);
        EXPECT_EQ(shown.valueAt(row, 1).toString(), QStringLiteral("name %1").arg(row, 19, 10, QLatin1Char('0')));
    }
    EXPECT_LT(qint64(shown.memoryUsage()), stored * 11 / 10);
    // A copy of the stored rows at a regrowth or at the trim puts the peak near twice them.
    EXPECT_LT(appendingPeak, stored * 12 / 10) << "rows of " << stored << " bytes";
    EXPECT_LT(trimmingPeak, stored * 12 / 10) << "rows of " << stored << " bytes";
}

TEST(BigResultMemory, TrimmingAColumnGivesBackItsSpareRoomWithoutACopy) {
    // The arrays of a column that grew geometrically hold up to twice their rows; trimming
    // them must not make a second array of the rows to move them into.
    for (const StorageKind kind : {StorageKind::Text, StorageKind::Int, StorageKind::Double}) {
        ColumnStore column(kind);
        const size_t rows = size_t(10) << 20;  // 80 MB of 8-byte values
        for (size_t i = 0; i < rows; ++i) {
            if (kind == StorageKind::Int) column.appendInt(int64_t(i));
            else if (kind == StorageKind::Double) column.appendDouble(double(i));
            else column.appendBytes("abcdefgh", 8);
        }
        ASSERT_TRUE(ResetPeak());
        const qint64 before = StatusBytes("VmRSS:");
        const size_t grown = column.memoryUsage();
        column.shrinkToFit();
        const qint64 rise = StatusBytes("VmHWM:") - before;
        EXPECT_LT(column.memoryUsage(), grown) << int(kind);
        EXPECT_LT(rise, qint64(rows) / 4) << int(kind) << ": the trim raised the peak by " << rise << " bytes";
        ASSERT_EQ(column.size(), rows);
        if (kind == StorageKind::Int) EXPECT_EQ(column.intAt(rows - 1), int64_t(rows - 1));
        else if (kind == StorageKind::Double) EXPECT_EQ(column.doubleAt(rows - 1), double(rows - 1));
        else EXPECT_EQ(column.bytesAt(rows - 1), QByteArrayView("abcdefgh"));
    }
}
