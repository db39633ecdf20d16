// Big results: rows handed over in blocks while the query runs, appended to a recordset that may
// already be shown, and one statement at a time on a connection shared by threads.
#include "db/column_store.h"
#include "db/recordset.h"
#include "db/result_fill.h"
#include "db/scripted_connection.h"
#include "db/sqlite_connection.h"
#include "foundation/startup.h"
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <numeric>
#include <gtest/gtest.h>
#include <thread>

using namespace db;

namespace {

// Every cell of a column as text, nulls as "NULL" (to compare columns built in parts).
QStringList Cells(const ColumnStore& c) {
    QStringList out;
    for (size_t r = 0; r < c.size(); ++r) {
        if (c.isNull(r)) out << QStringLiteral("NULL");
        else if (c.kind() == StorageKind::Int) out << QString::number(c.intAt(r));
        else if (c.kind() == StorageKind::Double) out << QString::number(c.doubleAt(r));
        else out << QString::fromUtf8(c.bytesAt(r).toByteArray());
    }
    return out;
}

// Rows of a recordset in its current order, "a|b" per row.
QStringList Rows(const Recordset& rs) {
    QStringList rows;
    for (qint64 i = 0; i < rs.recordCount(); ++i) {
        QStringList cells;
        for (int f = 0; f < rs.fieldCount(); ++f) {
            const QVariant v = rs.valueAt(i, f);
            cells << (v.isValid() ? v.toString() : QStringLiteral("NULL"));
        }
        rows << cells.join(u'|');
    }
    return rows;
}

// N, NAME rows as a fetch gives them: accepted, no pending changes.
Recordset Numbers(int from, int to) {
    Recordset rs;
    rs.appendField(QStringLiteral("N"), Type::Integer);
    rs.appendField(QStringLiteral("NAME"), Type::VarChar, 20);
    for (int n = from; n <= to; ++n) {
        rs.column(0).appendInt(n);
        if (n % 5 == 0) rs.column(1).appendNull();
        else rs.column(1).appendBytes(QByteArray("n" + QByteArray::number(n)).constData(), size_t(QByteArray::number(n).size() + 1));
    }
    rs.commitAppendedRows();
    rs.moveFirst();
    return rs;
}

}  // namespace

TEST(ColumnAppend, PartsOfAnyLengthJoinToTheWholeColumn) {
    // Null bits are packed 64 to a word: parts that end inside a word must shift the next
    // part's bits; text ends must move by the arena already there; edited cells go along.
    const struct {
        StorageKind kind;
        std::vector<size_t> parts;
    } cases[] = {
        {StorageKind::Text, {1, 63, 64, 65, 130}}, {StorageKind::Text, {64, 64}}, {StorageKind::Int, {3, 200, 1, 61}},
        {StorageKind::Double, {127, 129}},           {StorageKind::Bytes, {0, 7, 0, 90}},
    };
    for (const auto& c : cases) {
        ColumnStore whole(c.kind), joined(c.kind);
        size_t row = 0;
        for (size_t part : c.parts) {
            ColumnStore piece(c.kind);
            for (size_t i = 0; i < part; ++i, ++row) {
                const bool null = row % 3 == 0 || row % 7 == 0;
                for (ColumnStore* target : {&whole, &piece}) {
                    if (null) target->appendNull();
                    else if (c.kind == StorageKind::Int) target->appendInt(int64_t(row) * 1000003);
                    else if (c.kind == StorageKind::Double) target->appendDouble(double(row) / 4);
                    else target->appendBytes(QByteArray::number(qulonglong(row * row)).constData(), size_t(QByteArray::number(qulonglong(row * row)).size()));
                }
            }
            if ((c.kind == StorageKind::Text || c.kind == StorageKind::Bytes) && part > 2) {
                piece.setBytes(1, "edited");  // a replaced cell, kept beside the arena
                whole.setBytes(row - part + 1, "edited");
            }
            joined.append(std::move(piece));
            EXPECT_EQ(piece.size(), 0u);
        }
        ASSERT_EQ(joined.size(), whole.size());
        EXPECT_EQ(Cells(joined), Cells(whole)) << int(c.kind);
        // Cut back inside a word: the rows after the cut are gone, nulls included.
        const size_t cut = whole.size() / 2 + 1;
        joined.truncate(cut);
        if (c.kind == StorageKind::Int) joined.appendInt(-1);
        else if (c.kind == StorageKind::Double) joined.appendDouble(-1);
        else joined.appendBytes("x", 1);
        ASSERT_EQ(joined.size(), cut + 1);
        EXPECT_FALSE(joined.isNull(cut));
        EXPECT_EQ(Cells(joined).mid(0, int(cut)), Cells(whole).mid(0, int(cut)));
    }
}

TEST(ColumnAppend, BlocksJoinWithoutCopyingWhatIsStoredEachTime) {
    // A big result arrives in thousands of blocks: each store may move a logarithmic number
    // of times, not once per block.
    for (StorageKind kind : {StorageKind::Text, StorageKind::Int, StorageKind::Double}) {
        ColumnStore joined(kind);
        int moves = 0;
        const void* last = nullptr;
        for (int block = 0; block < 4000; ++block) {
            ColumnStore piece(kind);
            for (int i = 0; i < 16; ++i) {
                if (i == 5) piece.appendNull();
                else if (kind == StorageKind::Int) piece.appendInt(i);
                else if (kind == StorageKind::Double) piece.appendDouble(i);
                else piece.appendBytes("abc", 3);
            }
            joined.append(std::move(piece));
            const void* now = kind == StorageKind::Text ? static_cast<const void*>(joined.ends().data())
                              : kind == StorageKind::Int ? static_cast<const void*>(joined.ints().data())
                                                         : static_cast<const void*>(joined.doubles().data());
            if (now != last) ++moves;
            last = now;
        }
        EXPECT_EQ(joined.size(), 64000u);
        EXPECT_LT(moves, 40) << int(kind);
        EXPECT_TRUE(joined.isNull(5 + 16 * 3999));
    }
}

TEST(AppendRows, KeepsTheCursorBookmarksAndAnEditInProgress) {
    Recordset rs = Numbers(1, 10);
    ASSERT_TRUE(rs.setAbsolutePosition(4));
    const Bookmark third = rs.bookmarkAt(2);
    ASSERT_TRUE(rs.setValue(1, QStringLiteral("editing")));
    ASSERT_TRUE(rs.appendRows(Numbers(11, 15)));
    EXPECT_EQ(rs.recordCount(), 15);
    EXPECT_EQ(rs.absolutePosition(), 4);
    EXPECT_EQ(rs.editMode(), EditMode::InProgress);
    EXPECT_EQ(rs.value(1).toString(), QStringLiteral("editing"));
    ASSERT_TRUE(rs.update());
    EXPECT_EQ(rs.status(), RecordStatus::Modified);
    ASSERT_TRUE(rs.setBookmark(third));
    EXPECT_EQ(rs.value(0).toInt(), 3);
    EXPECT_EQ(Rows(rs).last(), QStringLiteral("15|NULL"));

    // Past the end stays past the end; a recordset without rows goes to its first new one.
    ASSERT_TRUE(rs.moveLast());
    ASSERT_TRUE(rs.moveNext());
    ASSERT_TRUE(rs.appendRows(Numbers(16, 16)));
    EXPECT_TRUE(rs.eof());
    Recordset shown = Numbers(1, 0);
    EXPECT_TRUE(shown.eof());
    ASSERT_TRUE(shown.appendRows(Numbers(7, 9)));
    EXPECT_EQ(shown.absolutePosition(), 1);
    EXPECT_EQ(shown.value(0).toInt(), 7);
    Recordset bare;  // not even fields yet: it takes the block's
    ASSERT_TRUE(bare.appendRows(Numbers(3, 4)));
    ASSERT_TRUE(bare.appendRows(Numbers(5, 5)));
    EXPECT_EQ(Rows(bare), QStringList({"3|n3", "4|n4", "5|NULL"}));
    EXPECT_EQ(bare.value(0).toInt(), 3);
}

TEST(AppendRows, AFilterShowsTheMatchingNewRowsAndASortMergesThemIn) {
    Recordset filtered = Numbers(1, 10);
    ASSERT_TRUE(filtered.setFilter(QStringLiteral("N > 7")));
    ASSERT_TRUE(filtered.appendRows(Numbers(5, 9)));
    EXPECT_EQ(Rows(filtered), QStringList({"8|n8", "9|n9", "10|NULL", "8|n8", "9|n9"}));

    // Sorted by NAME descending (nulls last): the new rows land in their places, ties after
    // the rows already there; the current row stays current.
    Recordset sorted = Numbers(1, 6);
    ASSERT_TRUE(sorted.setSort(QStringLiteral("NAME DESC")));
    ASSERT_EQ(Rows(sorted), QStringList({"6|n6", "4|n4", "3|n3", "2|n2", "1|n1", "5|NULL"}));
    ASSERT_TRUE(sorted.setAbsolutePosition(3));  // n3
    ASSERT_TRUE(sorted.appendRows(Numbers(3, 5)));
    EXPECT_EQ(Rows(sorted), QStringList({"6|n6", "4|n4", "4|n4", "3|n3", "3|n3", "2|n2", "1|n1", "5|NULL", "5|NULL"}));
    EXPECT_EQ(sorted.absolutePosition(), 4);
    EXPECT_EQ(sorted.bookmark(), 2);
    EXPECT_EQ(sorted.sort(), QStringLiteral("NAME DESC"));

    // A row edited out of sort order keeps its place; new rows still go by the sort.
    ASSERT_TRUE(sorted.moveFirst());
    ASSERT_TRUE(sorted.setValue(1, QStringLiteral("a0")));
    ASSERT_TRUE(sorted.update());
    ASSERT_TRUE(sorted.appendRows(Numbers(7, 7)));
    EXPECT_EQ(Rows(sorted).mid(0, 3), QStringList({"7|n7", "6|a0", "4|n4"}));
    EXPECT_EQ(sorted.recordCount(), 10);

    // Both: only matching rows, in sorted places.
    Recordset both = Numbers(1, 4);
    ASSERT_TRUE(both.setFilter(QStringLiteral("N <> 2")));
    ASSERT_TRUE(both.setSort(QStringLiteral("N DESC")));
    ASSERT_TRUE(both.appendRows(Numbers(2, 3)));
    EXPECT_EQ(Rows(both), QStringList({"4|n4", "3|n3", "3|n3", "1|n1"}));
}

TEST(AppendRows, RefusesRowsOfOtherFieldsOrWithPendingChanges) {
    Recordset rs = Numbers(1, 3);
    Recordset otherTypes;
    otherTypes.appendField(QStringLiteral("N"), Type::VarChar);
    otherTypes.appendField(QStringLiteral("NAME"), Type::VarChar);
    EXPECT_FALSE(rs.appendRows(std::move(otherTypes)));
    EXPECT_EQ(rs.lastError().number, Error::TypeMismatch);
    Recordset fewer;
    fewer.appendField(QStringLiteral("N"), Type::Integer);
    EXPECT_FALSE(rs.appendRows(std::move(fewer)));
    Recordset pending = Numbers(4, 4);
    ASSERT_TRUE(pending.addNew());
    ASSERT_TRUE(pending.setValue(0, 5));
    ASSERT_TRUE(pending.update());
    EXPECT_FALSE(rs.appendRows(std::move(pending)));
    EXPECT_EQ(rs.lastError().number, Error::ReadOnly);
    EXPECT_EQ(rs.recordCount(), 3);
}

TEST(AppendRows, AMixedBlockMakesTheColumnMixedAndAMixedColumnTakesTypedBlocks) {
    Recordset rs = Numbers(1, 3);
    ASSERT_TRUE(rs.setSort(QStringLiteral("N DESC")));
    Recordset mixed;
    mixed.appendField(QStringLiteral("N"), Type::Integer);
    mixed.appendField(QStringLiteral("NAME"), Type::VarChar, 20);
    mixed.column(0).appendInt(4);
    mixed.makeMixed(0);
    mixed.column(0).appendVariant(QStringLiteral("five"));
    mixed.column(1).appendNull();
    mixed.column(1).appendNull();
    mixed.commitAppendedRows();
    ASSERT_TRUE(rs.appendRows(std::move(mixed))) << rs.lastError().description.toStdString();
    EXPECT_EQ(rs.column(0).kind(), StorageKind::Variant);
    ASSERT_TRUE(rs.appendRows(Numbers(6, 7)));
    // Every value as it came, in the sort's place: numbers by value, then text.
    EXPECT_EQ(Rows(rs), QStringList({"five|NULL", "7|n7", "6|n6", "4|NULL", "3|n3", "2|n2", "1|n1"}));
    EXPECT_EQ(rs.valueAt(1, 0).typeId(), QMetaType::LongLong);
}

TEST(AppendRows, ABigResultBuiltFromBlocksHoldsAboutItsRawSize) {
    // 300,000 rows of an integer and a 20-character text: 28 raw bytes a row, plus 8 for the
    // text's end and a byte of row state. Growth leaves room; shrinkToFit gives it back.
    Recordset rs;
    rs.appendField(QStringLiteral("N"), Type::BigInt);
    rs.appendField(QStringLiteral("T"), Type::VarChar, 20);
    const QByteArray text(20, 'x');
    qint64 block = kFirstBlockRows, rows = 0;
    while (rows < 300000) {
        Recordset b;
        b.appendField(QStringLiteral("N"), Type::BigInt);
        b.appendField(QStringLiteral("T"), Type::VarChar, 20);
        for (qint64 i = 0; i < block; ++i, ++rows) {
            b.column(0).appendInt(rows);
            b.column(1).appendBytes(text.constData(), size_t(text.size()));
        }
        b.commitAppendedRows();
        ASSERT_TRUE(rs.appendRows(std::move(b)));
        block = std::min(block * 2, kMaxBlockRows);
    }
    rs.shrinkToFit();
    EXPECT_EQ(rs.recordCount(), rows);
    EXPECT_EQ(rs.valueAt(rows - 1, 0).toLongLong(), rows - 1);
    const double perRow = double(rs.memoryUsage()) / double(rows);
    EXPECT_LE(perRow, 28.0 * 2) << perRow;
    EXPECT_GE(perRow, 28.0);
}

namespace {

enum class Engine { Sqlite, Odbc, Scripted };

class StreamingTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("stream.db3"));
        auto setup = CreateSqliteConnection();
        ASSERT_TRUE(setup->open(SqliteConnectionString(file_), QString(), QString()));
        // 5,000 rows; v is declared varchar(5) but row 3,000 holds a longer text, which sends
        // the ODBC fetch back to the start in row mode after blocks went out.
        for (const char* sql :
             {"create table s(id integer primary key, v varchar(5), r real)",
              "with recursive c(x) as (select 1 union all select x + 1 from c where x < 5000)"
              " insert into s select x, case when x = 3000 then 'a text far longer than its five characters' when x % 7 = 0 then null"
              " else 'v' || (x % 1000) end, x * 0.5 from c"})
            ASSERT_TRUE(setup->execute(QString::fromLatin1(sql))) << setup->errorText().toStdString();
        auto whole = setup->openRecordset(QStringLiteral("select * from s"));
        ASSERT_TRUE(whole);
        expected_ = Rows(*whole);
        if (GetParam() == Engine::Scripted) {
            auto scripted = std::make_unique<ScriptedConnection>();
            Recordset canned = *whole;
            canned.setKeyColumn(0, true);
            scripted->answerQuery(QStringLiteral("select * from s"), canned);
            conn_ = std::move(scripted);
        } else {
            conn_ = GetParam() == Engine::Sqlite ? CreateSqliteConnection() : CreateOdbcConnection();
            ASSERT_TRUE(conn_->open(SqliteConnectionString(file_), QString(), QString())) << conn_->errorText().toStdString();
        }
    }

    QTemporaryDir dir_;
    QString file_;
    QStringList expected_;
    std::unique_ptr<Connection> conn_;
};

}  // namespace

TEST_P(StreamingTest, BlocksGrowFromASmallFirstOneAndJoinToTheWholeResult) {
    RecordsetOptions options;
    options.disconnect = false;
    options.lockType = LockType::Optimistic;
    std::vector<qint64> sizes;
    std::optional<Recordset> shown;
    qint64 progressed = 0;
    options.progress = [&](qint64 rows) {
        progressed = rows;
        return true;
    };
    options.sink = [&](Recordset&& block) {
        sizes.push_back(block.recordCount());
        EXPECT_EQ(block.fieldCount(), 3);
        if (!shown) shown.emplace(std::move(block));
        else EXPECT_TRUE(shown->appendRows(std::move(block)));
        return true;
    };
    auto result = conn_->openRecordset(QStringLiteral("select * from s"), options);
    ASSERT_TRUE(result) << conn_->errorText().toStdString();
    EXPECT_EQ(result->recordCount(), 0);
    EXPECT_EQ(result->fieldCount(), 3);
    EXPECT_FALSE(result->stopped());
    EXPECT_TRUE(result->field(0).keyColumn);
    EXPECT_EQ(result->updateTable(), QStringLiteral("s"));
    EXPECT_GT(progressed, 4000);

    ASSERT_TRUE(shown);
    EXPECT_EQ(Rows(*shown), expected_);
    ASSERT_GE(sizes.size(), 3u);
    // Blocks end on time too (a slow machine), so only their growth is certain.
    EXPECT_EQ(sizes.front(), kFirstBlockRows);
    for (size_t i = 1; i + 1 < sizes.size(); ++i) EXPECT_LE(sizes[i], kFirstBlockRows << i);
    EXPECT_GT(*std::max_element(sizes.begin(), sizes.end()), kFirstBlockRows);

    // The shown recordset takes what the end of the fetch decided and writes through it.
    shown->finishFrom(*result);
    EXPECT_TRUE(shown->field(0).keyColumn);
    EXPECT_EQ(shown->lockType(), LockType::Optimistic);
    EXPECT_EQ(shown->updateTable(), QStringLiteral("s"));
    EXPECT_TRUE(shown->isConnected());
}

TEST_P(StreamingTest, AStopKeepsTheBlocksHandedOverAndTellsWhy) {
    // The sink says stop after two blocks.
    qint64 received = 0;
    int blocks = 0;
    RecordsetOptions options;
    options.sink = [&](Recordset&& block) {
        received += block.recordCount();
        return ++blocks < 2;
    };
    auto result = conn_->openRecordset(QStringLiteral("select * from s"), options);
    ASSERT_TRUE(result) << conn_->errorText().toStdString();
    ASSERT_TRUE(result->stopped());
    EXPECT_EQ(result->stopped()->number, Error::Cancelled);
    EXPECT_EQ(blocks, 2);
    EXPECT_LT(received, 5000);

    // The memory limit: blocks stop before the bytes handed over would pass it.
    size_t handedBytes = 0;
    received = 0;
    options.memoryLimit = 40000;
    options.sink = [&](Recordset&& block) {
        block.shrinkToFit();  // the bytes its rows take
        handedBytes += block.memoryUsage();
        received += block.recordCount();
        return true;
    };
    result = conn_->openRecordset(QStringLiteral("select * from s"), options);
    ASSERT_TRUE(result) << conn_->errorText().toStdString();
    ASSERT_TRUE(result->stopped());
    EXPECT_EQ(result->stopped()->number, Error::MemoryLimit);
    EXPECT_TRUE(result->stopped()->description.contains(QStringLiteral("after %1 rows").arg(received)))
        << result->stopped()->description.toStdString();
    EXPECT_GT(received, 0);
    EXPECT_LE(handedBytes, 40000u);

    // Kept whole, the limit keeps the rows read so far.
    if (GetParam() == Engine::Scripted) return;  // canned results are not fetched
    RecordsetOptions whole;
    whole.memoryLimit = 40000;
    result = conn_->openRecordset(QStringLiteral("select * from s"), whole);
    ASSERT_TRUE(result) << conn_->errorText().toStdString();
    ASSERT_TRUE(result->stopped());
    EXPECT_EQ(result->stopped()->number, Error::MemoryLimit);
    EXPECT_GT(result->recordCount(), 0);
    EXPECT_LT(result->recordCount(), 5000);
    EXPECT_EQ(Rows(*result), expected_.mid(0, int(result->recordCount())));
}

TEST(Streaming, SlowRowsAreHandedOverWithoutWaitingForAFullBlock) {
    // Four rows, each after half a million steps (a tenth of a second or more): waiting for
    // the first block to fill would show them all at the end.
    auto c = CreateSqliteConnection();
    QTemporaryDir dir;
    ASSERT_TRUE(c->open(SqliteConnectionString(dir.filePath(QStringLiteral("slow.db3"))), QString(), QString()));
    std::vector<qint64> blocks;
    RecordsetOptions options;
    options.sink = [&](Recordset&& block) {
        blocks.push_back(block.recordCount());
        return true;
    };
    auto result = c->openRecordset(QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 2000000)"
                                                  " select x from c where x % 500000 = 0"),
                                   options);
    ASSERT_TRUE(result) << c->errorText().toStdString();
    EXPECT_GE(blocks.size(), 2u);
    EXPECT_EQ(std::accumulate(blocks.begin(), blocks.end(), qint64(0)), 4);
}

TEST(Streaming, AHugeValueDoesNotMakeTheNextBlockReserveRoomForHundredsLikeIt) {
    // A block is made ready for the next one's rows by the bytes a row took in the last: after
    // a block of a 100 MB value, that was room for hundreds of them (tens of gigabytes).
    auto c = CreateSqliteConnection();
    QTemporaryDir dir;
    ASSERT_TRUE(c->open(SqliteConnectionString(dir.filePath(QStringLiteral("huge.db3"))), QString(), QString()));
    std::vector<size_t> sizes;
    RecordsetOptions options;
    options.sink = [&](Recordset&& block) {
        for (size_t r = 0; r < block.physicalRowCount(); ++r) sizes.push_back(size_t(block.column(0).bytesAt(r).size()));
        return true;
    };
    std::unique_ptr<Recordset> result;
    EXPECT_NO_THROW(result = c->openRecordset(
                        QStringLiteral("select zeroblob(100000000) as b union all select x'01' union all select x'0203'"), options));
    ASSERT_TRUE(result) << c->errorText().toStdString();
    EXPECT_EQ(sizes, (std::vector<size_t>{100000000, 1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Engines, StreamingTest, ::testing::Values(Engine::Sqlite, Engine::Odbc, Engine::Scripted),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return std::string(info.param == Engine::Sqlite ? "Sqlite" : info.param == Engine::Odbc ? "Odbc" : "Scripted");
                         });

namespace {

class SharedConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        conn_ = CreateSqliteConnection();
        ASSERT_TRUE(conn_->open(SqliteConnectionString(dir_.filePath(QStringLiteral("shared.db3"))), QString(), QString()));
        ASSERT_TRUE(conn_->execute(QStringLiteral("create table t(a integer)")));
    }

    // A query of a hundred million rows, streamed on a thread of its own until cancelled; its
    // first block is awaited.
    void startSlowFetch() {
        options_.sink = [this](Recordset&& block) {
            received_ += block.recordCount();
            if (firstBlockSeen_.exchange(true)) return true;
            if (onFirstBlock_) onFirstBlock_();
            firstBlock_.set_value();
            return true;
        };
        worker_ = std::thread([this] {
            result_ = conn_->openRecordset(QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c"
                                                          " where x < 100000000) select x, 'row ' || x from c"),
                                           options_);
            workerErrors_ = conn_->errors();
        });
        ASSERT_EQ(firstBlock_.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }

    void TearDown() override {
        if (worker_.joinable()) {
            conn_->cancel();
            worker_.join();
        }
    }

    QTemporaryDir dir_;
    std::unique_ptr<Connection> conn_;
    RecordsetOptions options_;
    std::thread worker_;
    std::atomic<qint64> received_{0};
    std::atomic<bool> firstBlockSeen_{false};
    std::promise<void> firstBlock_;
    std::function<void()> onFirstBlock_;  // on the fetching thread
    std::unique_ptr<Recordset> result_;
    std::vector<DbError> workerErrors_;
};

}  // namespace

TEST_F(SharedConnectionTest, CallsFromAnotherThreadFailAtOnceWhileAFetchRuns) {
    startSlowFetch();
    const struct {
        const char* what;
        std::function<bool()> call;
    } calls[] = {
        {"execute", [&] { return conn_->execute(QStringLiteral("insert into t values(1)")); }},
        {"openRecordset", [&] { return bool(conn_->openRecordset(QStringLiteral("select * from t"))); }},
        {"beginTransaction", [&] { return conn_->beginTransaction(); }},
        {"commit", [&] { return conn_->commit(); }},
        {"rollback", [&] { return conn_->rollback(); }},
        {"open", [&] { return conn_->open(conn_->connectionString(), QString(), QString()); }},
    };
    for (const auto& c : calls) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
        ASSERT_EQ(conn_->errors().size(), 1u) << c.what;
        EXPECT_EQ(conn_->errors().front().number, Error::Busy) << c.what;
        EXPECT_EQ(conn_->errorText(), QStringLiteral("The connection is busy with another statement.")) << c.what;
    }
    EXPECT_TRUE(conn_->isOpen());
    EXPECT_FALSE(conn_->inTransaction());

    // Cancel from this thread: the fetch stops, its rows so far stay handed over.
    const qint64 before = received_;
    conn_->cancel();
    worker_.join();
    ASSERT_TRUE(result_);
    ASSERT_TRUE(result_->stopped());
    EXPECT_EQ(result_->stopped()->number, Error::Cancelled);
    EXPECT_GE(received_.load(), before);
    EXPECT_LT(received_.load(), 100000000);
    EXPECT_TRUE(workerErrors_.empty());  // the busy failures were this thread's, not the fetch's

    // Free again: the calls work, and the table never got the refused row.
    EXPECT_TRUE(conn_->execute(QStringLiteral("insert into t values(2)"))) << conn_->errorText().toStdString();
    auto rs = conn_->openRecordset(QStringLiteral("select a from t"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(Rows(*rs), QStringList({"2"}));
}

TEST_F(SharedConnectionTest, TheFetchingThreadMayCallAgainAndCloseWaitsForIt) {
    // From its own sink the fetching thread reaches the connection (a write-back of an edited
    // row does so).
    bool nestedOk = false;
    onFirstBlock_ = [&] { nestedOk = conn_->execute(QStringLiteral("insert into t values(7)")); };
    startSlowFetch();
    EXPECT_TRUE(nestedOk) << conn_->errorText().toStdString();

    // Closing from another thread cancels the fetch and waits for it to end.
    conn_->close();
    EXPECT_FALSE(conn_->isOpen());
    worker_.join();
    ASSERT_TRUE(result_);
    ASSERT_TRUE(result_->stopped());
    EXPECT_EQ(result_->stopped()->number, Error::Cancelled);
    EXPECT_GT(received_.load(), 0);
}
