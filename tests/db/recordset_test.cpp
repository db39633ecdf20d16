// In-memory recordsets: cursor, edits with pending status, find, filters, sort, bookmarks.
#include "db/recordset.h"
#include <gtest/gtest.h>

using namespace db;

namespace {

// An invalid QVariant stands for SQL null throughout these tests.
QVariant Null() { return QVariant(); }

// ID, NAME, SAL, HIRED with five accepted rows (no pending changes).
Recordset People() {
    // All fields must be appended before the first row. Each row goes through addNew, setValue and
    // update. acceptChanges then marks all five Unchanged, and moveFirst leaves the cursor on ID
    // 1. "Bob" and "bob" serve the case checks, ID 4 has a null NAME and ID 2 a null SAL.
    Recordset rs;
    rs.appendField(QStringLiteral("ID"), Type::Integer);
    rs.appendField(QStringLiteral("NAME"), Type::VarChar, 50);
    rs.appendField(QStringLiteral("SAL"), Type::Double);
    rs.appendField(QStringLiteral("HIRED"), Type::DBTimeStamp);
    const struct {
        int id;
        QVariant name, sal;
        QDateTime hired;
    } rows[] = {
        {1, QStringLiteral("ana"), 100.0, QDateTime(QDate(2020, 1, 1), QTime(9, 0))},
        {2, QStringLiteral("Bob"), Null(), QDateTime(QDate(2021, 6, 1), QTime(0, 0))},
        {3, QStringLiteral("carla"), 300.0, QDateTime(QDate(2019, 3, 15), QTime(12, 30))},
        {4, Null(), 50.0, QDateTime(QDate(2022, 1, 1), QTime(0, 0))},
        {5, QStringLiteral("bob"), 200.0, QDateTime(QDate(2021, 1, 1), QTime(0, 0))},
    };
    for (const auto& r : rows) {
        EXPECT_TRUE(rs.addNew());
        rs.setValue(0, r.id);
        rs.setValue(1, r.name);
        rs.setValue(2, r.sal);
        rs.setValue(3, r.hired);
        EXPECT_TRUE(rs.update());
    }
    rs.acceptChanges();
    rs.moveFirst();
    return rs;
}

// Reads the rows that the current filter and sort expose, by 0-based index, without moving the
// cursor.
QList<qlonglong> Ids(Recordset& rs) {
    QList<qlonglong> ids;
    for (qint64 i = 0; i < rs.recordCount(); ++i) ids << rs.valueAt(i, 0).toLongLong();
    return ids;
}

}  // namespace

TEST(Recordset, CursorWalksRowsAndReportsEnds) {
    // A recordset with fields but no rows is at both BOF and EOF, and its position is the BOF
    // marker.
    Recordset empty;
    empty.appendField(QStringLiteral("A"), Type::Integer);
    EXPECT_TRUE(empty.bof());
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.absolutePosition(), Position::BOF);

    Recordset rs = People();
    EXPECT_EQ(rs.recordCount(), 5);
    EXPECT_FALSE(rs.bof());
    QList<qlonglong> seen;
    // moveNext from the last row succeeds and lands on EOF. Only the following move fails, with
    // NoCurrentRecord.
    while (!rs.eof()) {
        seen << rs.value(QStringLiteral("id")).toLongLong();
        ASSERT_TRUE(rs.moveNext());
    }
    EXPECT_EQ(seen, QList<qlonglong>({1, 2, 3, 4, 5}));
    EXPECT_FALSE(rs.moveNext());
    EXPECT_EQ(rs.lastError().number, Error::NoCurrentRecord);
    // Absolute positions are 1-based: the last of five rows is 5, position 2 holds ID 2, and 6 is
    // refused.
    ASSERT_TRUE(rs.moveLast());
    EXPECT_EQ(rs.absolutePosition(), 5);
    ASSERT_TRUE(rs.movePrevious());
    EXPECT_EQ(rs.value(0).toLongLong(), 4);
    ASSERT_TRUE(rs.setAbsolutePosition(2));
    EXPECT_EQ(rs.value(1).toString(), QStringLiteral("Bob"));
    EXPECT_FALSE(rs.setAbsolutePosition(6));
}

TEST(Recordset, ValuesComeBackWithTheirTypesAndNullsApartFromEmptyText) {
    // An empty string is stored as a valid empty value, distinct from null. Text given to a date
    // or numeric field is converted to that type. The second row is added and updated with no
    // values, so every field is null.
    Recordset rs;
    rs.appendField(QStringLiteral("T"), Type::VarChar);
    rs.appendField(QStringLiteral("B"), Type::Boolean);
    rs.appendField(QStringLiteral("D"), Type::DBDate);
    rs.appendField(QStringLiteral("N"), Type::Numeric);
    rs.addNew();
    rs.setValue(0, QString(""));
    rs.setValue(1, true);
    rs.setValue(2, QStringLiteral("2024-02-29"));
    rs.setValue(3, QStringLiteral("12.5"));
    rs.update();
    rs.addNew();
    rs.update();
    rs.moveFirst();
    EXPECT_TRUE(rs.value(0).isValid());
    EXPECT_EQ(rs.value(0).toString(), QString());
    EXPECT_EQ(rs.value(1).typeId(), QMetaType::Bool);
    EXPECT_EQ(rs.value(2).toDate(), QDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(rs.value(3).toDouble(), 12.5);
    rs.moveNext();
    for (int f = 0; f < rs.fieldCount(); ++f) EXPECT_FALSE(rs.value(f).isValid()) << f;
}

TEST(Recordset, FindSearchesFromTheCurrentRow) {
    // A search includes the current row unless skip moves past it. Backward from row 5 finds row 5
    // itself; with skip 1 it goes on to row 2. Text compares ignore case, * and % both act as
    // wildcards, and "= NULL" matches nulls. Dates may be #…# or quoted text, brackets may wrap a
    // field name, and a doubled quote is one quote. A miss leaves the cursor at EOF going forward
    // or at BOF going backward.
    const struct {
        const char* criteria;
        int startPosition;  // 1-based
        SearchDirection direction;
        qint64 skip;
        qlonglong foundId;  // 0: not found
    } cases[] = {
        {"NAME='bob'", 1, SearchDirection::Forward, 0, 2},  // text compares without case
        {"NAME='bob'", 3, SearchDirection::Forward, 0, 5},
        {"NAME='bob'", 5, SearchDirection::Backward, 0, 5},
        {"NAME='bob'", 5, SearchDirection::Backward, 1, 2},
        {"ID=5", 1, SearchDirection::Forward, 0, 5},
        {"ID = 3", 4, SearchDirection::Forward, 0, 0},
        {"SAL>150", 1, SearchDirection::Forward, 0, 3},
        {"SAL>=100 AND SAL<250", 2, SearchDirection::Forward, 0, 5},
        {"NAME like 'C*'", 1, SearchDirection::Forward, 0, 3},
        {"NAME like '%o%'", 1, SearchDirection::Forward, 0, 2},
        {"NAME = NULL", 1, SearchDirection::Forward, 0, 4},
        {"SAL = NULL or ID = 1", 1, SearchDirection::Forward, 0, 1},
        {"HIRED>=#2021-06-01#", 1, SearchDirection::Forward, 0, 2},
        {"HIRED<'2020-01-01 09:00:01' and HIRED>#2019-12-31#", 2, SearchDirection::Backward, 0, 1},
        {"[NAME]<>'ana'", 1, SearchDirection::Forward, 0, 2},
        {"NAME='o''hara'", 1, SearchDirection::Forward, 0, 0},
    };
    // For example, "SAL>=100 AND SAL<250" from row 2 passes the null of row 2, the 300 of row 3
    // and the 50 of row 4, and stops at row 5 with 200.
    for (const auto& c : cases) {
        Recordset rs = People();
        ASSERT_TRUE(rs.setAbsolutePosition(c.startPosition));
        const bool found = rs.find(QString::fromUtf8(c.criteria), c.skip, c.direction);
        EXPECT_EQ(found, c.foundId != 0) << c.criteria;
        if (c.foundId) EXPECT_EQ(rs.value(0).toLongLong(), c.foundId) << c.criteria;
        else EXPECT_TRUE(c.direction == SearchDirection::Forward ? rs.eof() : rs.bof()) << c.criteria;
    }
}

TEST(Recordset, BadCriteriaAreErrorsThatLeaveTheCursorAlone) {
    // Each text is malformed in a different way: unknown field, missing operand, dangling AND,
    // open quote, open parenthesis, unknown operator, bad date literal. find and setFilter both
    // reject it with BadCriteria and a description, leaving the cursor at 3 and all five rows
    // visible.
    for (const char* bad : {"NOPE=1", "ID=", "ID=1 AND", "NAME='open", "(ID=1", "ID ~ 3", "HIRED=#not a date#"}) {
        Recordset rs = People();
        rs.setAbsolutePosition(3);
        EXPECT_FALSE(rs.find(QString::fromUtf8(bad))) << bad;
        EXPECT_EQ(rs.lastError().number, Error::BadCriteria) << bad;
        EXPECT_FALSE(rs.lastError().description.isEmpty()) << bad;
        EXPECT_EQ(rs.absolutePosition(), 3) << bad;
        EXPECT_FALSE(rs.setFilter(QString::fromUtf8(bad))) << bad;
        EXPECT_EQ(rs.recordCount(), 5) << bad;
    }
}

TEST(Recordset, FilterShowsMatchingRowsAndEmptyTextClearsIt) {
    // 'b*' matches "Bob" and "bob" regardless of case. Applying the filter puts the cursor on the
    // first visible row, and empty text sets the filter kind back to None.
    Recordset rs = People();
    ASSERT_TRUE(rs.setFilter(QStringLiteral("NAME like 'b*'")));
    EXPECT_EQ(Ids(rs), QList<qlonglong>({2, 5}));
    EXPECT_EQ(rs.absolutePosition(), 1);
    EXPECT_EQ(rs.filter().kind, Filter::Kind::Criteria);
    ASSERT_TRUE(rs.setFilter(QString()));
    EXPECT_EQ(rs.filter().kind, Filter::Kind::None);
    EXPECT_EQ(rs.recordCount(), 5);
}

TEST(Recordset, PendingFilterShowsModifiedNewAndDeletedRows) {
    // Row 2 is modified, row 3 deleted and row 6 added. The pending filter shows exactly these
    // three, the deleted row included, each with its status. The default filter hides the deleted
    // row. After acceptChanges nothing is pending and the pending view is empty.
    Recordset rs = People();
    rs.setAbsolutePosition(2);
    rs.setValue(QStringLiteral("SAL"), 150);
    rs.update();
    rs.setAbsolutePosition(3);
    rs.deleteRecord();
    rs.addNew();
    rs.setValue(0, 6);
    rs.update();
    EXPECT_TRUE(rs.hasPendingChanges());

    ASSERT_TRUE(rs.setFilter(Filter::pending()));
    ASSERT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(Ids(rs), QList<qlonglong>({2, 3, 6}));
    EXPECT_EQ(rs.statusAt(0), RecordStatus::Modified);
    EXPECT_EQ(rs.statusAt(1), RecordStatus::Deleted);
    EXPECT_EQ(rs.statusAt(2), RecordStatus::New);

    rs.setFilter(Filter{});
    EXPECT_EQ(Ids(rs), QList<qlonglong>({1, 2, 4, 5, 6}));
    rs.acceptChanges();
    EXPECT_FALSE(rs.hasPendingChanges());
    rs.setFilter(Filter::pending());
    EXPECT_EQ(rs.recordCount(), 0);
}

TEST(Recordset, EditsKeepOriginalValuesUntilAcceptedOrCancelled) {
    // setValue opens an edit that becomes Modified only on update. originalValue keeps the value
    // from before the first accepted edit, even across a later edit to null.
    Recordset rs = People();
    rs.setAbsolutePosition(3);
    ASSERT_TRUE(rs.setValue(QStringLiteral("NAME"), QStringLiteral("Carla Díaz")));
    EXPECT_EQ(rs.editMode(), EditMode::InProgress);
    EXPECT_EQ(rs.value(1).toString(), QStringLiteral("Carla Díaz"));
    EXPECT_EQ(rs.status(), RecordStatus::Unchanged);  // not until update
    ASSERT_TRUE(rs.update());
    EXPECT_EQ(rs.status(), RecordStatus::Modified);
    EXPECT_EQ(rs.originalValue(1).toString(), QStringLiteral("carla"));

    // A second edit keeps the first original value.
    rs.setValue(1, Null());
    rs.update();
    EXPECT_FALSE(rs.value(1).isValid());
    EXPECT_EQ(rs.originalValue(1).toString(), QStringLiteral("carla"));

    // An edit abandoned before update leaves nothing behind.
    rs.setAbsolutePosition(1);
    rs.setValue(2, 999);
    ASSERT_TRUE(rs.cancelUpdate());
    EXPECT_DOUBLE_EQ(rs.value(2).toDouble(), 100.0);
    EXPECT_EQ(rs.status(), RecordStatus::Unchanged);

    // Setting a value equal to the stored one is no change.
    rs.setValue(2, 100.0);
    rs.update();
    EXPECT_EQ(rs.status(), RecordStatus::Unchanged);

    // cancelBatch returns every pending row to its original values, so row 3's name is "carla"
    // again and nothing is pending.
    rs.cancelBatch();
    rs.setAbsolutePosition(3);
    EXPECT_EQ(rs.value(1).toString(), QStringLiteral("carla"));
    EXPECT_FALSE(rs.hasPendingChanges());
}

TEST(Recordset, MovingOffAnEditedRowUpdatesIt) {
    // A pending edit on the current row is applied as if by update when the cursor moves, leaving
    // edit mode None and the row Modified.
    Recordset rs = People();
    rs.setValue(1, QStringLiteral("ANA"));
    ASSERT_TRUE(rs.moveNext());
    EXPECT_EQ(rs.editMode(), EditMode::None);
    rs.moveFirst();
    EXPECT_EQ(rs.value(1).toString(), QStringLiteral("ANA"));
    EXPECT_EQ(rs.status(), RecordStatus::Modified);
}

TEST(Recordset, DeletingTheCurrentRowThenMovingNextVisitsEveryRow) {
    // The usual "delete all" loop: a deleted row stays current until the next move.
    Recordset rs = People();
    rs.moveFirst();
    int deleted = 0;
    while (!rs.eof()) {
        ASSERT_TRUE(rs.deleteRecord());
        EXPECT_EQ(rs.status(), RecordStatus::Deleted);
        EXPECT_FALSE(rs.eof());
        ++deleted;
        ASSERT_TRUE(rs.moveNext());
    }
    EXPECT_EQ(deleted, 5);
    // Deleted rows are left out of recordCount but come back through the pending filter.
    // cancelBatch restores all five in fetched order.
    EXPECT_EQ(rs.recordCount(), 0);
    rs.setFilter(Filter::pending());
    EXPECT_EQ(rs.recordCount(), 5);
    rs.cancelBatch();
    rs.setFilter(Filter{});
    EXPECT_EQ(Ids(rs), QList<qlonglong>({1, 2, 3, 4, 5}));
}

TEST(Recordset, NewRowsDisappearWhenUndoneOrDeleted) {
    // A new row counts toward recordCount as soon as addNew runs, before update. cancelUpdate
    // removes it again and leaves no pending change.
    Recordset rs = People();
    rs.addNew();
    rs.setValue(0, 7);
    EXPECT_EQ(rs.recordCount(), 6);
    rs.cancelUpdate();
    EXPECT_EQ(rs.recordCount(), 5);
    EXPECT_FALSE(rs.hasPendingChanges());

    rs.addNew();
    rs.setValue(0, 8);
    rs.update();
    rs.deleteRecord();  // a new row that is deleted never existed
    rs.setFilter(Filter::pending());
    EXPECT_EQ(rs.recordCount(), 0);
}

TEST(Recordset, SortByOneOrMoreFieldsKeepsBookmarks) {
    // The bookmark is taken on row 3 and restored before each sort, so each case checks that
    // sorting keeps that row current at its new position. Nulls sort first ascending and last
    // descending, and text ignores case. Equal keys keep fetched order unless a later key breaks
    // the tie, and an empty sort restores fetched order. For "[name] asc, id desc": null (4), ana
    // (1), then the Bob/bob tie gives 5 before 2 by ID desc, then carla (3).
    Recordset rs = People();
    rs.setAbsolutePosition(3);
    const Bookmark carla = rs.bookmark();

    const struct {
        const char* sort;
        QList<qlonglong> ids;
    } cases[] = {
        {"NAME", {4, 1, 2, 5, 3}},  // null first, case ignored, ties in fetched order
        {"NAME DESC", {3, 2, 5, 1, 4}},
        {"SAL DESC, ID ASC", {3, 5, 1, 4, 2}},
        {"HIRED", {3, 1, 5, 2, 4}},
        {"[name] asc, id desc", {4, 1, 5, 2, 3}},
        {"", {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        rs.moveFirst();
        ASSERT_TRUE(rs.setBookmark(carla)) << c.sort;
        ASSERT_TRUE(rs.setSort(QString::fromUtf8(c.sort))) << c.sort;
        EXPECT_EQ(Ids(rs), c.ids) << c.sort;
        EXPECT_EQ(rs.value(1).toString(), QStringLiteral("carla")) << c.sort;  // still the current record
        EXPECT_EQ(rs.valueAt(rs.absolutePosition() - 1, 0).toInt(), 3) << c.sort;
    }
    // An unknown sort field is refused with FieldNotFound.
    EXPECT_FALSE(rs.setSort(QStringLiteral("NOPE")));
    EXPECT_EQ(rs.lastError().number, Error::FieldNotFound);
}

TEST(Recordset, SortByAFieldWhoseNameHasAComma) {
    // Square brackets keep the comma inside "NVL(A,0)" from splitting the sort list. The values 2,
    // 3, 1 sorted descending put 3 first and 1 last.
    Recordset rs;
    rs.appendField(QStringLiteral("NVL(A,0)"), Type::Integer);
    rs.appendField(QStringLiteral("B"), Type::Integer);
    for (int v : {2, 3, 1}) {
        rs.addNew();
        rs.setValue(0, v);
        rs.setValue(1, -v);
        rs.update();
    }
    ASSERT_TRUE(rs.setSort(QStringLiteral("[NVL(A,0)] DESC, B"))) << rs.lastError().description.toStdString();
    EXPECT_EQ(rs.valueAt(0, 0).toInt(), 3);
    EXPECT_EQ(rs.valueAt(2, 0).toInt(), 1);
}

TEST(Recordset, BookmarksOfHiddenRowsAreRefused) {
    // A bookmark for a row the filter hides is refused, as is one that names no row. Clearing the
    // filter makes the same bookmark usable again.
    Recordset rs = People();
    rs.setAbsolutePosition(2);
    const Bookmark bob = rs.bookmark();
    rs.setFilter(QStringLiteral("ID>2"));
    EXPECT_FALSE(rs.setBookmark(bob));
    EXPECT_FALSE(rs.setBookmark(999));
    rs.setFilter(QString());
    EXPECT_TRUE(rs.setBookmark(bob));
    EXPECT_EQ(rs.value(0).toLongLong(), 2);
}

TEST(Recordset, ValuesThatDoNotSuitTheFieldAreRefused) {
    // The integer field takes whole-number text but refuses other text and fractions such as 2.6
    // and "2.5". The double field takes "1e3" but not "x1". The timestamp field takes a date-time
    // string or a QDate but not "tomorrow", and the VarChar field takes 42. Each refusal sets
    // TypeMismatch.
    const struct {
        int field;
        QVariant value;
        bool accepted;
    } cases[] = {
        {0, QStringLiteral("12"), true},  {0, QStringLiteral("abc"), false}, {0, 2.6, false}, {0, QStringLiteral("2.5"), false},
        {2, QStringLiteral("1e3"), true}, {2, QStringLiteral("x1"), false},  {3, QStringLiteral("2024-02-03 04:05:06"), true},
        {3, QStringLiteral("tomorrow"), false}, {3, QDate(2024, 1, 1), true}, {1, 42, true},
    };
    for (const auto& c : cases) {
        Recordset rs = People();
        EXPECT_EQ(rs.setValue(c.field, c.value), c.accepted) << c.field << " " << c.value.toString().toStdString();
        if (!c.accepted) {
            EXPECT_EQ(rs.lastError().number, Error::TypeMismatch);
        }
    }
    // A whole number written with a fraction part is still that number.
    Recordset rs = People();
    EXPECT_TRUE(rs.setValue(0, QStringLiteral("3.0")));
    EXPECT_EQ(rs.value(0).toLongLong(), 3);
}

TEST(Recordset, ReadOnlyRecordsetsRefuseEveryChange) {
    // ReadOnly stops setValue, addNew and deleteRecord, while sort and find, which change no data,
    // still work.
    Recordset rs = People();
    rs.setLockType(LockType::ReadOnly);
    EXPECT_FALSE(rs.setValue(0, 9));
    EXPECT_EQ(rs.lastError().number, Error::ReadOnly);
    EXPECT_FALSE(rs.addNew());
    EXPECT_FALSE(rs.deleteRecord());
    EXPECT_TRUE(rs.setSort(QStringLiteral("NAME")));
    EXPECT_TRUE(rs.find(QStringLiteral("ID=3")));
}

TEST(Recordset, CopiesAreDeepAndIndependent) {
    // The copy carries the source's pending edit to row 2 along with its original "Bob". The
    // copy's own edit to row 1 leaves the source's row 1 unchanged, and the copy has no
    // connection.
    Recordset rs = People();
    rs.setAbsolutePosition(2);
    rs.setValue(1, QStringLiteral("Robert"));
    rs.update();
    std::unique_ptr<Recordset> copy = rs.copy();
    copy->moveFirst();
    copy->setValue(1, QStringLiteral("Anne"));
    copy->update();
    copy->setAbsolutePosition(2);
    EXPECT_EQ(copy->status(), RecordStatus::Modified);
    EXPECT_EQ(copy->originalValue(1).toString(), QStringLiteral("Bob"));

    rs.moveFirst();
    EXPECT_EQ(rs.value(1).toString(), QStringLiteral("ana"));
    EXPECT_FALSE(copy->isConnected());
}

TEST(Recordset, FieldsCanOnlyBeAppendedBeforeRows) {
    // Once rows exist, no field can be added. fieldIndex ignores case and returns -1 for an
    // unknown name.
    Recordset rs = People();
    EXPECT_FALSE(rs.appendField(QStringLiteral("X"), Type::Integer));
    EXPECT_EQ(rs.fieldCount(), 4);
    EXPECT_EQ(rs.fieldIndex(QStringLiteral("sal")), 2);
    EXPECT_EQ(rs.fieldIndex(QStringLiteral("missing")), -1);
}

TEST(Recordset, UpdateBatchNeedsAConnection) {
    // Without a connection, updateBatch fails with NotConnected and the pending change stays.
    Recordset rs = People();
    rs.setValue(0, 10);
    EXPECT_FALSE(rs.updateBatch());
    EXPECT_EQ(rs.lastError().number, Error::NotConnected);
    EXPECT_TRUE(rs.hasPendingChanges());
}
