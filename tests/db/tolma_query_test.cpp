// TolmaQuery over in-memory recordsets: navigation, search, pending changes, sums and lists.
#include "db/current_connection.h"
#include "db/scripted_connection.h"
#include "db/session_settings.h"
#include "db/tolma_query.h"
#include "tests/test_support.h"

namespace {

// One row for Objects; a default-constructed QVariant leaves AMOUNT without a value, which Sum and
// ValueList then skip.
struct Row {
    int id;
    const char* type;
    QVariant amount;
};

// ID, OBJECT_TYPE, AMOUNT: four unchanged rows, the cursor on the first.
RecordsetRef Objects(std::initializer_list<Row> rows = {{1, "TABLE", 10.5}, {2, "SYNONYM", {}}, {3, "VIEW", 4}, {4, "SYNONYM", {}}}) {
    auto rst = std::make_shared<db::Recordset>();
    rst->appendField(QStringLiteral("ID"), db::Type::Integer);
    rst->appendField(QStringLiteral("OBJECT_TYPE"), db::Type::VarChar, 30);
    rst->appendField(QStringLiteral("AMOUNT"), db::Type::Double);
    for (const Row& r : rows) {
        EXPECT_TRUE(rst->addNew());
        rst->setValue(0, r.id);
        rst->setValue(1, QString::fromUtf8(r.type));
        rst->setValue(2, r.amount);
        EXPECT_TRUE(rst->update());
    }
    // Accepting the added rows makes them count as unchanged, so a fresh query starts with
    // Modified() false.
    rst->acceptChanges();
    // Tests rely on the cursor starting on ID 1: after bind, NextRecord lands on ID 2.
    rst->moveFirst();
    return rst;
}

// Reads column 0 (ID) of the current row, so call it only while the cursor is on a record.
int CurrentId(const TolmaQuery& q) { return q.rst->value(0).toInt(); }

class TolmaQueryTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        q.bind(Objects());
    }
    void TearDown() override {
        // Resets the shared connection record so that a connection installed by one test does not
        // reach the next.
        CurrentConnection() = ConnectionRecord{};
        DataFolderTest::TearDown();
    }
    TolmaQuery q;
};

TEST_F(TolmaQueryTest, ReadingLoopVisitsEveryRecordOnce) {
    // The cursor is put on the last row so the loop shows that MovePreStart, not the cursor,
    // decides where the first NextRecord lands.
    q.rst->moveLast();
    q.MovePreStart();
    QList<int> ids;
    while (q.NextRecord()) ids << CurrentId(q);
    EXPECT_EQ(ids, (QList<int>{1, 2, 3, 4}));
    EXPECT_TRUE(q.EndOfRecordset());
    // Once past the end, NextRecord keeps answering false rather than wrapping round.
    EXPECT_FALSE(q.NextRecord());

    // Backwards from the end down to the first record; stepping before it says false.
    ids.clear();
    while (q.PreviousRecord()) ids << CurrentId(q);
    EXPECT_EQ(ids, (QList<int>{4, 3, 2, 1}));
    EXPECT_TRUE(q.rst->bof());
    EXPECT_FALSE(q.PreviousRecord());

    // Binding a new result forgets a pending pre-start.
    q.MovePreStart();
    q.bind(Objects());
    // The pre-start was dropped by bind, so NextRecord steps from ID 1 to ID 2 instead of landing
    // on ID 1.
    ASSERT_TRUE(q.NextRecord());
    EXPECT_EQ(CurrentId(q), 2);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(TolmaQueryTest, WithoutRecordsetOrRecords) {
    // Runs the same checks with no recordset at all and with one that has fields but no rows.
    for (const RecordsetRef& rst : {RecordsetRef(), Objects({})}) {
        SCOPED_TRACE(rst ? "empty recordset" : "no recordset");
        TolmaQuery empty;
        empty.bind(rst);
        EXPECT_EQ(empty.RecCount(), 0);
        // EndOfRecordset is true for an empty recordset but false when nothing is bound.
        EXPECT_EQ(empty.EndOfRecordset(), bool(rst));
        EXPECT_FALSE(empty.MoveStart());
        empty.MovePreStart();
        EXPECT_FALSE(empty.NextRecord());
        EXPECT_FALSE(empty.NextRecord());
        EXPECT_FALSE(empty.PreviousRecord());
        EXPECT_FALSE(empty.Find(QStringLiteral("ID=1")));
        EXPECT_FALSE(empty.Modified());
        EXPECT_EQ(empty.Sum(QStringLiteral("AMOUNT")), 0);
        EXPECT_EQ(empty.ValueList(QStringLiteral("ID"), QStringLiteral(",")), QStringLiteral("null"));
        empty.DeleteAllRecords();
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(TolmaQueryTest, FindSearchesFromTheFirstRecord) {
    q.rst->moveLast();
    // The search starts at the first row even though the cursor is on the last, so it finds ID 2,
    // not ID 4; the lower-case field name still matches.
    ASSERT_TRUE(q.Find(QStringLiteral("object_type='SYNONYM'")));
    EXPECT_EQ(CurrentId(q), 2);
    EXPECT_FALSE(q.Find(QStringLiteral("object_type='PACKAGE'")));
    EXPECT_TRUE(q.EndOfRecordset());
    // An unknown field raises RaisedError instead of just answering false.
    EXPECT_THROW(q.Find(QStringLiteral("no_such_field=1")), RaisedError);

    ASSERT_TRUE(q.Position(QStringLiteral("ID"), 3));
    EXPECT_EQ(CurrentId(q), 3);
    // A null id does not search: the cursor stays where it was.
    EXPECT_FALSE(q.Position(QStringLiteral("ID"), QVariant()));
    EXPECT_EQ(CurrentId(q), 3);
}

TEST_F(TolmaQueryTest, SumAndValueListSkipNulls) {
    // 10.5 + 4 = 14.5; the two rows without AMOUNT add nothing.
    EXPECT_DOUBLE_EQ(q.Sum(QStringLiteral("AMOUNT")), 14.5);
    // Null amounts are left out, not written as empty items, so the list has two entries.
    EXPECT_EQ(q.ValueList(QStringLiteral("AMOUNT"), QStringLiteral(";")), QStringLiteral("10.5;4"));
    EXPECT_EQ(q.ValueList(QStringLiteral("object_type"), QStringLiteral(",")), QStringLiteral("TABLE,SYNONYM,VIEW,SYNONYM"));

    ASSERT_TRUE(q.rst->setFilter(QStringLiteral("OBJECT_TYPE='SYNONYM'")));
    // Only the two SYNONYM rows pass the filter and both lack AMOUNT, so the sum is 0 and the list
    // is "null".
    EXPECT_EQ(q.Sum(QStringLiteral("AMOUNT")), 0);
    EXPECT_EQ(q.ValueList(QStringLiteral("AMOUNT"), QStringLiteral(",")), QStringLiteral("null"));
    EXPECT_THROW(q.Sum(QStringLiteral("MISSING")), RaisedError);
}

TEST_F(TolmaQueryTest, ModifiedSeesPendingChangesAndLeavesFilterAndPositionAlone) {
    EXPECT_FALSE(q.Modified());
    ASSERT_TRUE(q.rst->setFilter(QStringLiteral("OBJECT_TYPE='SYNONYM'")));
    ASSERT_TRUE(q.Find(QStringLiteral("ID=4")));
    ASSERT_TRUE(q.rst->setValue(QStringLiteral("AMOUNT"), 7));
    ASSERT_TRUE(q.rst->update());

    EXPECT_TRUE(q.Modified());
    EXPECT_EQ(q.rst->filter().criteria, QStringLiteral("OBJECT_TYPE='SYNONYM'"));
    // RecCount counts through the filter: two SYNONYM rows.
    EXPECT_EQ(q.RecCount(), 2);
    EXPECT_EQ(CurrentId(q), 4);

    // After a reading loop there is no current record: the answer must not change.
    q.MovePreStart();
    while (q.NextRecord()) {
    }
    EXPECT_TRUE(q.Modified());
    EXPECT_TRUE(q.EndOfRecordset());

    q.CancelModifications();
    EXPECT_FALSE(q.Modified());
    ASSERT_TRUE(q.Position(QStringLiteral("ID"), 4));
    // Cancelling restored the edited row, so ID 4 again has no AMOUNT.
    EXPECT_FALSE(q.rst->value(QStringLiteral("AMOUNT")).isValid());
}

TEST_F(TolmaQueryTest, DeleteAllRecordsLeavesThemPending) {
    // Rows are removed as pending deletions, which is why Modified is true and cancelling brings
    // all four back.
    q.DeleteAllRecords();
    EXPECT_EQ(q.RecCount(), 0);
    EXPECT_TRUE(q.Modified());
    q.CancelModifications();
    EXPECT_EQ(q.RecCount(), 4);
}

TEST_F(TolmaQueryTest, PrepareAddNewClearsTheFilter) {
    ASSERT_TRUE(q.rst->setFilter(QStringLiteral("ID=1")));
    ASSERT_TRUE(q.PrepareAddNew());
    EXPECT_EQ(q.rst->filter().kind, db::Filter::Kind::None);
    EXPECT_EQ(q.rst->editMode(), db::EditMode::Add);
    // With the ID=1 filter gone, all four rows plus the one being added are counted.
    EXPECT_EQ(q.RecCount(), 5);

    TolmaQuery none;
    // With nothing bound it fails quietly, with no dialog.
    EXPECT_FALSE(none.PrepareAddNew());
    EXPECT_TRUE(dialogs.shown.empty());

    // The pending new row is discarded before the lock is changed, so the next PrepareAddNew fails
    // only because the recordset is read-only.
    q.CancelModifications();
    q.rst->setLockType(db::LockType::ReadOnly);
    EXPECT_FALSE(q.PrepareAddNew());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Ha ocurrido un error.\r\n\r\n")));
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Critical);
}

TEST_F(TolmaQueryTest, LoadDataRunsTheCurrentQuery) {
    auto server = std::make_unique<db::ScriptedConnection>();
    server->answerQuery(QStringLiteral("select * from all_objects"), *Objects());
    // The reference is kept before ownership moves into CurrentConnection so that the statements
    // sent can be checked afterwards.
    db::ScriptedConnection& sent = *server;
    CurrentConnection().connection = std::move(server);

    TolmaQuery list;
    // Init returns the query itself, so LoadData can be chained onto it.
    list.Init(QStringLiteral("select * from all_objects")).LoadData();
    EXPECT_EQ(list.CurrentQuery(), QStringLiteral("select * from all_objects"));
    EXPECT_EQ(list.RecCount(), 4);
    EXPECT_EQ(sent.statements(), QStringList{QStringLiteral("select * from all_objects")});

    list.SetQuery(QStringLiteral("select * from nowhere"));
    sent.answerError(QStringLiteral("select * from nowhere"), QStringLiteral("ORA-00942: table or view does not exist"));
    // The server's error for the new query reaches the caller as RaisedError.
    EXPECT_THROW(list.LoadData(), RaisedError);
}

}  // namespace
