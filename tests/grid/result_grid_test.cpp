// The result grid: the model without widgets (cells read on demand, grouping, display, the
// new-row line, edits into the recordset) and the widget offscreen (header clicks, the group-by
// box, the cell editor, the before-edit hook, hit-testing).
#include "grid/result_grid_model.h"
#include "grid/result_grid_widget.h"
#include "tests/grid/cut_captions.h"
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace {

using db::RecordStatus;
using db::Type::DBDate;
using db::Type::DBTime;
using db::Type::DBTimeStamp;

// Each value is both a field index into the recordset built by MakeRecordset and a grid column, so
// the enum order must match the order in which the fields are appended there.
enum Col { kId = 0, kName, kType, kOwner, kAmount };

// One fixture record; the four QVariant members let a case store a null (a default QVariant), as
// the TYPE of item 6 and the AMOUNT of item 2 do.
struct Item {
    qlonglong id;
    QVariant name, type, owner, amount;
};

// Fetched order mixes the types (and the case of one of them) so grouping must sort.
const std::vector<Item> kItems = {
    {1, "EMP", "TABLE", "SCOTT", 10.5},
    {2, "V1", "VIEW", "SCOTT", QVariant()},
    {3, "dept", "table", "HR", 3.0},
    {4, "PK", "PACKAGE", "SCOTT", 7.0},
    {5, "V2", "VIEW", "HR", 1.0},
    {6, "X", QVariant(), "HR", 2.0},
};

// Builds the five fields in Col order, adds each item through addNew, setValue and update, then
// accepts the changes so every record starts Unchanged; the edit tests rely on that starting
// status before they check for Modified or New.
std::shared_ptr<db::Recordset> MakeRecordset(const std::vector<Item>& items = kItems) {
    auto rs = std::make_shared<db::Recordset>();
    rs->appendField(QStringLiteral("ID"), db::Type::Integer);
    rs->appendField(QStringLiteral("NAME"), db::Type::VarChar, 50);
    rs->appendField(QStringLiteral("TYPE"), db::Type::VarChar, 30);
    rs->appendField(QStringLiteral("OWNER"), db::Type::VarChar, 30);
    rs->appendField(QStringLiteral("AMOUNT"), db::Type::Double);
    for (const Item& item : items) {
        // EXPECT rather than ASSERT here because gtest's ASSERT macros return void and cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(rs->addNew());
        rs->setValue(kId, item.id);
        rs->setValue(kName, item.name);
        rs->setValue(kType, item.type);
        rs->setValue(kOwner, item.owner);
        rs->setValue(kAmount, item.amount);
        EXPECT_TRUE(rs->update());
    }
    // Without this the fixture records would still carry the status of freshly added ones, and the
    // tests that expect RecordStatus::Unchanged before an edit would fail.
    rs->acceptChanges();
    // Leaves the recordset on its first record, so a test starts with the recordset on grid row 0.
    rs->moveFirst();
    return rs;
}

// The flat rows in one line: "+VALUE(count)" for a group row (one "+" per level), the ID of a
// record, "*" for the new-row line.
std::string Layout(const ResultGridModel& m) {
    // A group row yields groupLevel + 1 plus signs, so level 0 gives "+TABLE(2)" and level 1 gives
    // "++HR(1)"; a null group value converts to an empty string, which is why the null-TYPE group
    // reads "+(1)".
    QStringList parts;
    for (int r = 0; r < m.rowCount(); ++r) {
        switch (m.rowKind(r)) {
        case GridRowKind::Group:
            parts << QString(m.groupLevel(r) + 1, QLatin1Char('+')) + m.groupValue(r).toString() +
                         QStringLiteral("(%1)").arg(m.groupRecordCount(r));
            break;
        // Uses the default display role, so the text compared is what the grid shows for the ID,
        // not the raw value.
        case GridRowKind::Record: parts << m.data(m.index(r, kId)).toString(); break;
        case GridRowKind::NewRow: parts << QStringLiteral("*"); break;
        // A row of kind None should not occur; the "?" makes one visible in the compared string
        // instead of silently dropping it.
        case GridRowKind::None: parts << QStringLiteral("?"); break;
        }
    }
    // Parts are joined with single spaces, e.g. "1 2 3 4 5 6" for the ungrouped fixture.
    return parts.join(QLatin1Char(' ')).toStdString();
}

// A linear scan over the visible rows comparing the raw ID through ValueRole; returns -1 when no
// visible row holds that ID, which includes a record inside a collapsed group.
int RowOfId(const ResultGridModel& m, qlonglong id) {
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.rowKind(r) == GridRowKind::Record && m.data(m.index(r, kId), ResultGridModel::ValueRole).toLongLong() == id)
            return r;
    return -1;
}

// Matches the group's shown value exactly, case included; since a group shows its first record's
// value, the same group can be "TABLE" or "table" depending on the sort, and callers must ask for
// whichever text is current.
int RowOfGroup(const ResultGridModel& m, const QString& value) {
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.rowKind(r) == GridRowKind::Group && m.groupValue(r).toString() == value) return r;
    return -1;
}

// The row's vertical header text, compared against the kModifiedMark, kEditingMark, kNewRowMark
// and kNewRecordMark constants.
QString RowMark(const ResultGridModel& m, int row) { return m.headerData(row, Qt::Vertical).toString(); }

}  // namespace

// ---- model ----

TEST(ResultGridModelTest, ReadsTheRecordsetOnDemand) {
    auto rs = MakeRecordset();
    ResultGridModel m;
    m.setRecordset(rs);
    // Six rows for six records: no new-row line, since adding was not allowed.
    EXPECT_EQ(m.rowCount(), 6);
    EXPECT_EQ(m.columnCount(), 5);
    // Grid row 1 is the second fixture item, V1.
    EXPECT_EQ(m.data(m.index(1, kName)).toString(), "V1");

    // A change made straight in the recordset shows at once: nothing is copied.
    ASSERT_TRUE(rs->setAbsolutePosition(2));
    ASSERT_TRUE(rs->setValue(kName, QStringLiteral("CHANGED")));
    // The update writes the value and marks the record modified, which the row header then
    // reflects.
    ASSERT_TRUE(rs->update());
    EXPECT_EQ(m.data(m.index(1, kName)).toString(), "CHANGED");
    EXPECT_EQ(RowMark(m, 1), kModifiedMark);
}

TEST(ResultGridModelTest, GroupsAndSortsThroughTheRecordset) {
    struct Case {
        const char* what;
        // The second member of a GridSortKey turns the order round: {kType, true} lists the groups
        // VIEW first, while a header click's first, ascending key reads {kAmount, false}.
        std::vector<GridSortKey> groups, sort;
        std::string layout;
    };
    // Traced on "one level": item 6 has a null TYPE and forms the first group; EMP's "TABLE" and
    // dept's "table" fold into one group holding 1 then 3 in fetched order. With ID descending
    // inside groups, 3 comes first, so that group shows "table". In the last case OWNER is both
    // grouped and a sort key, yet the groups stay HR before SCOTT, and only the ID key orders
    // their members (6 5 3).
    const std::vector<Case> cases = {
        {"ungrouped", {}, {}, "1 2 3 4 5 6"},
        {"one level, nulls first, case folded", {{kType, false}}, {}, "+(1) 6 +PACKAGE(1) 4 +TABLE(2) 1 3 +VIEW(2) 2 5"},
        // The group shows the value of its first record.
        {"sorted inside the groups", {{kType, false}}, {{kId, true}}, "+(1) 6 +PACKAGE(1) 4 +table(2) 3 1 +VIEW(2) 5 2"},
        {"descending groups", {{kType, true}}, {}, "+VIEW(2) 2 5 +TABLE(2) 1 3 +PACKAGE(1) 4 +(1) 6"},
        {"two levels", {{kType, false}, {kOwner, false}}, {},
         "+(1) ++HR(1) 6 +PACKAGE(1) ++SCOTT(1) 4 +table(2) ++HR(1) 3 ++SCOTT(1) 1 +VIEW(2) ++HR(1) 5 ++SCOTT(1) 2"},
        {"a grouped column is not a sort key too", {{kOwner, false}}, {{kOwner, true}, {kId, true}},
         "+HR(3) 6 5 3 +SCOTT(3) 4 2 1"},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message from this iteration.
        SCOPED_TRACE(c.what);
        // A fresh recordset per case, so each arrangement starts from the fetched order rather
        // than the previous case's result.
        auto rs = MakeRecordset();
        ResultGridModel m;
        m.setRecordset(rs);
        // arrange sets the group levels and the sort keys in one call.
        ASSERT_TRUE(m.arrange(c.groups, c.sort));
        EXPECT_EQ(Layout(m), c.layout);
        // Rows and records map both ways.
        for (int r = 0; r < m.rowCount(); ++r) {
            // Group rows give a negative record index, so only record rows are checked for the
            // round trip row to record and back.
            if (m.recordAt(r) >= 0) {
                EXPECT_EQ(m.rowOfRecord(m.recordAt(r)), r);
            }
        }
    }
}

TEST(ResultGridModelTest, HeaderClickSortsAscendingThenDescendingAndDropsOtherKeys) {
    ResultGridModel m;
    m.setRecordset(MakeRecordset());
    ASSERT_TRUE(m.sortByHeader(kName));
    // Ascending by NAME with case ignored: dept(3), EMP(1), PK(4), V1(2), V2(5), X(6).
    EXPECT_EQ(Layout(m), "3 1 4 2 5 6");  // dept EMP PK V1 V2 X, case folded
    // A second click on the same column reverses that order.
    ASSERT_TRUE(m.sortByHeader(kName));
    EXPECT_EQ(Layout(m), "6 5 2 4 1 3");
    // Clicking another column replaces the keys rather than adding one.
    ASSERT_TRUE(m.sortByHeader(kAmount));
    EXPECT_EQ(m.sortKeys(), (std::vector<GridSortKey>{{kAmount, false}}));
    // AMOUNT ascending with the null first: 2 (null), 5 (1.0), 6 (2.0), 3 (3.0), 4 (7.0), 1
    // (10.5).
    EXPECT_EQ(Layout(m), "2 5 6 3 4 1");
}

TEST(ResultGridModelTest, CollapsedGroupsHideTheirRowsAndStayCollapsedAfterResorting) {
    ResultGridModel m;
    m.setRecordset(MakeRecordset());
    ASSERT_TRUE(m.setGroupBy({{kType, false}}));
    const int table = RowOfGroup(m, "TABLE");
    // setGroupExpanded takes the group's row number, not its value.
    m.setGroupExpanded(table, false);
    EXPECT_EQ(Layout(m), "+(1) 6 +PACKAGE(1) 4 +TABLE(2) +VIEW(2) 2 5");
    EXPECT_EQ(m.rowOfRecord(m.recordAt(RowOfId(m, 2)) - 1), -1);  // the hidden TABLE record before V1

    // After the resort the TABLE group stays collapsed even though its shown value changes to
    // "table", because record 3 now comes first in it.
    ASSERT_TRUE(m.setSortKeys({{kId, true}}));
    EXPECT_EQ(Layout(m), "+(1) 6 +PACKAGE(1) 4 +table(2) +VIEW(2) 5 2");
    // Looked up by its new text, "table", for the reason above.
    m.setGroupExpanded(RowOfGroup(m, "table"), true);
    EXPECT_EQ(Layout(m), "+(1) 6 +PACKAGE(1) 4 +table(2) 3 1 +VIEW(2) 5 2");

    // Collapsing every group leaves only the group rows.
    m.setAllGroupsExpanded(false);
    EXPECT_EQ(Layout(m), "+(1) +PACKAGE(1) +table(2) +VIEW(2)");
}

TEST(ResultGridModelTest, ShowsValuesPlainlyWhateverTheLocale) {
    struct Case {
        int type;
        QVariant value;
        QString shown;
    };
    // Nulls show empty whatever the type; doubles show with a dot and no grouping separator,
    // switching to exponent form only for large values such as 1e20; a DBTimeStamp at midnight
    // drops the time while a db::Type::Date keeps it; DBDate and DBTime show only their part;
    // binary shows as "0x" and lowercase hex.
    const std::vector<Case> cases = {
        {db::Type::Double, QVariant(), ""},
        {db::Type::VarChar, QVariant(), ""},
        {db::Type::Double, 1234.5, "1234.5"},
        {db::Type::Double, 1e6, "1000000"},
        {db::Type::Double, -0.25, "-0.25"},
        {db::Type::Double, 1e20, "1e+20"},
        {db::Type::Currency, 12.3, "12.3"},
        {db::Type::Integer, qlonglong(-42), "-42"},
        {db::Type::Boolean, true, "True"},
        {DBTimeStamp, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), "2024-03-05 14:07:09"},
        {DBTimeStamp, QDateTime(QDate(2024, 3, 5), QTime(0, 0)), "2024-03-05"},
        {db::Type::Date, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), "1999-12-31 23:59:59"},
        {DBDate, QDate(2024, 3, 5), "2024-03-05"},
        {DBTime, QTime(8, 30, 0), "08:30:00"},
        {db::Type::VarBinary, QByteArray("\x01\xab", 2), "0x01ab"},
    };
    // Restores the saved default locale when the test ends, including when an ASSERT returns from
    // the test early, so later tests do not inherit the German locale.
    struct LocaleGuard {
        QLocale saved;
        ~LocaleGuard() { QLocale::setDefault(saved); }
    } guard;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // a comma for decimals
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        auto rs = std::make_shared<db::Recordset>();
        // A one-field recordset per case, so each value is shown through its own declared type.
        ASSERT_TRUE(rs->appendField(QStringLiteral("F"), c.type, 20));
        ASSERT_TRUE(rs->addNew());
        ASSERT_TRUE(rs->setValue(0, c.value));
        ASSERT_TRUE(rs->update());
        ResultGridModel m;
        m.setRecordset(rs);
        EXPECT_EQ(m.data(m.index(0, 0)).toString(), c.shown);
    }
}

TEST(ResultGridModelTest, AColumnOfMixedValuesShowsAlignsGroupsAndEditsEachAsWhatItIs) {
    // An integer column that met other values (as SQLite gives them).
    auto rs = std::make_shared<db::Recordset>();
    ASSERT_TRUE(rs->appendField(QStringLiteral("V"), db::Type::Integer));
    // Lets the integer column hold values of other types, which the following appends then put in.
    rs->makeMixed(0);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly; showing it digit for digit
    // proves the value stays an integer.
    const QVariant values[] = {qlonglong(7), QStringLiteral("xyz"), 1.5, qlonglong(9007199254740993LL), QStringLiteral("XYZ"), 7.0};
    // Values go straight into the column rather than through addNew and setValue.
    for (const QVariant& v : values) rs->column(0).appendVariant(v);
    rs->commitAppendedRows();
    rs->setLockType(db::LockType::BatchOptimistic);
    rs->moveFirst();
    ResultGridModel m;
    m.setRecordset(rs);
    // 7.0 shows as "7", with no decimal part.
    const char* shown[] = {"7", "xyz", "1.5", "9007199254740993", "XYZ", "7"};
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(m.data(m.index(r, 0)).toString(), QString::fromLatin1(shown[r])) << r;
        // Rows 1 and 4 hold text and are expected left-aligned; every numeric row is expected
        // right-aligned.
        const bool text = r == 1 || r == 4;
        EXPECT_EQ(m.data(m.index(r, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
                  text ? Qt::AlignLeft : Qt::AlignRight)
            << r;
    }
    // An edit becomes a number where it reads as one, else stays text.
    ASSERT_TRUE(m.setData(m.index(3, 0), QStringLiteral("12"), Qt::EditRole));
    ASSERT_TRUE(m.setData(m.index(2, 0), QStringLiteral("1/2"), Qt::EditRole));
    // Both pending cell edits are written to the recordset together.
    ASSERT_TRUE(m.updateRow());
    EXPECT_EQ(m.data(m.index(3, 0), ResultGridModel::ValueRole), QVariant(qlonglong(12)));
    EXPECT_EQ(m.data(m.index(2, 0), ResultGridModel::ValueRole), QVariant(QStringLiteral("1/2")));

    // Grouped: numbers by value, then text; 7 and 7.0 are one group, as are "xyz" and "XYZ".
    ASSERT_TRUE(m.setGroupBy({GridSortKey{0}}));
    QStringList groups;
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.rowKind(r) == GridRowKind::Group) groups << m.groupValue(r).toString() + u'(' + QString::number(m.groupRecordCount(r)) + u')';
    // After the edits the column holds 7, "xyz", "1/2", 12, "XYZ" and 7.0, giving 7(2), 12(1),
    // "1/2"(1) and xyz(2): numbers by value first, then text with case ignored.
    EXPECT_EQ(groups, QStringList({"7(2)", "12(1)", "1/2(1)", "xyz(2)"}));
}

TEST(ResultGridModelTest, LongAndMultiLineTextShowsOnOneLineButEditsWhole) {
    auto rs = MakeRecordset({{1, QStringLiteral("first\r\nsecond"), "T", "O", 1.0}});
    ResultGridModel m;
    m.setRecordset(rs);
    // CR and LF each become one space in the shown text, giving two spaces here; the edit role
    // below keeps the original line break.
    EXPECT_EQ(m.data(m.index(0, kName)).toString(), "first  second");
    EXPECT_EQ(m.data(m.index(0, kName), Qt::EditRole).toString(), "first\r\nsecond");
}

TEST(ResultGridModelTest, EditsStayPendingUntilTheRowIsLeftThenKeepTheOriginal) {
    auto rs = MakeRecordset();
    ResultGridModel m;
    m.setRecordset(rs);
    // The edit lives in the model: the cell already shows it and the row carries the editing mark,
    // while the recordset record is still Unchanged.
    ASSERT_TRUE(m.setData(m.index(0, kName), QStringLiteral("Zeta")));
    EXPECT_EQ(m.data(m.index(0, kName)).toString(), "Zeta");
    EXPECT_EQ(RowMark(m, 0), kEditingMark);
    EXPECT_EQ(rs->statusAt(0), RecordStatus::Unchanged);

    qint64 next = 1;
    ASSERT_TRUE(m.moveTo(next));  // leaving the row writes it
    EXPECT_FALSE(m.isEditing());
    EXPECT_EQ(rs->statusAt(0), RecordStatus::Modified);
    // Once written, the mark changes from editing to modified.
    EXPECT_EQ(RowMark(m, 0), kModifiedMark);
    // Position 1 is grid row 0, the edited record.
    ASSERT_TRUE(rs->setAbsolutePosition(1));
    EXPECT_EQ(rs->value(kName).toString(), "Zeta");
    // The recordset keeps the original value beside the new one.
    EXPECT_EQ(rs->originalValue(kName).toString(), "EMP");

    // An editor closed without a change starts no edit.
    ASSERT_TRUE(m.setData(m.index(2, kName), QStringLiteral("dept")));
    EXPECT_FALSE(m.isEditing());
    // A value the field cannot take is refused and reported.
    EXPECT_FALSE(m.setData(m.index(2, kAmount), QStringLiteral("abc")));
    EXPECT_EQ(m.lastError().number, db::Error::TypeMismatch);
}

TEST(ResultGridModelTest, BeforeRowUpdateCanKeepTheRowPending) {
    auto rs = MakeRecordset();
    ResultGridModel m;
    m.setRecordset(rs);
    bool refuse = true;
    qint64 asked = -1;
    // The slot receives the record index and a flag; setting the flag keeps the row pending and
    // makes every write attempt fail.
    QObject::connect(&m, &ResultGridModel::beforeRowUpdate, [&](qint64 record, bool* cancel) {
        asked = record;
        *cancel = refuse;
    });
    ASSERT_TRUE(m.setData(m.index(3, kName), QStringLiteral("P2")));
    // The refused write leaves the row still being edited, with record 3 reported to the slot.
    EXPECT_FALSE(m.updateRow());
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(m.isEditing());
    qint64 other = 0;
    // Moving to another row would write the pending row, so it is refused too.
    EXPECT_FALSE(m.moveTo(other));
    // Sorting is refused for the same reason and leaves the sort keys empty.
    EXPECT_FALSE(m.setSortKeys({{kName, false}}));  // sorting would write the row
    EXPECT_TRUE(m.sortKeys().empty());
    refuse = false;
    // With the flag cleared, the same pending edit is written.
    EXPECT_TRUE(m.updateRow());
    EXPECT_EQ(rs->statusAt(3), RecordStatus::Modified);
}

TEST(ResultGridModelTest, NewRowLineAddsRecords) {
    auto rs = MakeRecordset();
    ResultGridModel m;
    m.setRecordset(rs);
    m.setAllowAddNew(true);
    // Seven rows: the six records plus the new-row line at the end.
    ASSERT_EQ(m.rowCount(), 7);
    EXPECT_EQ(m.rowKind(6), GridRowKind::NewRow);
    EXPECT_EQ(RowMark(m, 6), kNewRowMark);
    EXPECT_TRUE(m.flags(m.index(6, kName)) & Qt::ItemIsEditable);

    // Nothing typed, nothing added.
    ASSERT_TRUE(m.setData(m.index(6, kName), QString()));
    EXPECT_EQ(rs->recordCount(), 6);

    // The first non-empty value adds a record at once, so the record count is 7 and a fresh line
    // appears below it at row 7.
    ASSERT_TRUE(m.setData(m.index(6, kName), QStringLiteral("NEW")));
    EXPECT_EQ(rs->recordCount(), 7);
    EXPECT_EQ(m.rowCount(), 8);
    EXPECT_EQ(m.rowKind(6), GridRowKind::Record);
    EXPECT_EQ(m.rowKind(7), GridRowKind::NewRow);
    // Further values on the same row go into the record already being added, so the count stays 7.
    ASSERT_TRUE(m.setData(m.index(6, kId), QStringLiteral("10")));  // same row, still being added
    EXPECT_EQ(rs->recordCount(), 7);
    // Writing the row gives the record the New status and the row the new-record mark.
    ASSERT_TRUE(m.updateRow());
    EXPECT_EQ(rs->statusAt(6), RecordStatus::New);
    EXPECT_EQ(RowMark(m, 6), kNewRecordMark);
    EXPECT_EQ(rs->valueAt(6, kId).toLongLong(), 10);
    EXPECT_EQ(rs->valueAt(6, kName).toString(), "NEW");

    // A refused first value adds nothing.
    EXPECT_FALSE(m.setData(m.index(7, kAmount), QStringLiteral("abc")));
    EXPECT_EQ(rs->recordCount(), 7);
    EXPECT_EQ(m.rowCount(), 8);

    // Cancelling a row being added takes it away again.
    ASSERT_TRUE(m.setData(m.index(7, kName), QStringLiteral("tmp")));
    EXPECT_EQ(m.rowCount(), 9);
    // Cancelling the row being added removes its record and puts the line back at row 7.
    m.cancelRowEdit();
    EXPECT_EQ(rs->recordCount(), 7);
    EXPECT_EQ(m.rowCount(), 8);
    EXPECT_EQ(m.rowKind(7), GridRowKind::NewRow);

    // Without adding, the line disappears and the row count equals the record count.
    m.setAllowAddNew(false);
    EXPECT_EQ(m.rowCount(), 7);
}

TEST(ResultGridModelTest, EditsAndNewRowsMoveIntoTheirGroups) {
    auto rs = MakeRecordset();
    ResultGridModel m;
    m.setRecordset(rs);
    m.setAllowAddNew(true);
    ASSERT_TRUE(m.setGroupBy({{kType, false}}));

    // ID 2 changes from VIEW to PACKAGE; after the write it sits in the PACKAGE group, whose count
    // becomes 2 while VIEW's falls to 1, and the "*" line stays last.
    ASSERT_TRUE(m.setData(m.index(RowOfId(m, 2), kType), QStringLiteral("PACKAGE")));
    ASSERT_TRUE(m.updateRow());
    EXPECT_EQ(Layout(m), "+(1) 6 +PACKAGE(2) 2 4 +TABLE(2) 1 3 +VIEW(1) 5 *");

    const int line = m.rowCount() - 1;
    // The line's first value adds record 7 with type "view"; until the row is written it stays
    // below the last group rather than in VIEW.
    ASSERT_TRUE(m.setData(m.index(line, kType), QStringLiteral("view")));
    ASSERT_TRUE(m.setData(m.index(line, kId), QStringLiteral("7")));
    EXPECT_EQ(Layout(m), "+(1) 6 +PACKAGE(2) 2 4 +TABLE(2) 1 3 +VIEW(1) 5 7 *");  // not grouped yet
    // Written, it joins the VIEW group, case ignored; the group still shows "VIEW", the value of
    // its first record, 5.
    ASSERT_TRUE(m.updateRow());
    EXPECT_EQ(Layout(m), "+(1) 6 +PACKAGE(2) 2 4 +TABLE(2) 1 3 +VIEW(2) 5 7 *");
}

TEST(ResultGridModelTest, DeletingRecordsRemovesTheirRowsAndRecountsGroups) {
    auto rs = MakeRecordset();
    ResultGridModel m;
    m.setRecordset(rs);
    // IDs 2 and 5 are the two VIEW records; with no grouping only their rows go.
    ASSERT_TRUE(m.deleteRecords({m.recordAt(RowOfId(m, 2)), m.recordAt(RowOfId(m, 5))}));
    EXPECT_EQ(Layout(m), "1 3 4 6");

    ASSERT_TRUE(m.setGroupBy({{kType, false}}));
    // Removing ID 1 leaves record 3 first in its group, so the group now shows "table" and counts
    // 1.
    ASSERT_TRUE(m.deleteRecords({m.recordAt(RowOfId(m, 1))}));
    EXPECT_EQ(Layout(m), "+(1) 6 +PACKAGE(1) 4 +table(1) 3");
    // Removing the only PACKAGE record removes its group row as well.
    ASSERT_TRUE(m.deleteRecords({m.recordAt(RowOfId(m, 4))}));
    EXPECT_EQ(Layout(m), "+(1) 6 +table(1) 3");
}

TEST(ResultGridModelTest, RefreshShowsChangesMadeOutsideTheGrid) {
    auto rs = MakeRecordset();
    ResultGridModel m;
    m.setRecordset(rs);
    ASSERT_TRUE(m.setGroupBy({{kType, false}}));
    // A record added straight in the recordset, behind the model's back.
    ASSERT_TRUE(rs->addNew());
    rs->setValue(kId, 8);
    rs->setValue(kType, QStringLiteral("PACKAGE"));
    ASSERT_TRUE(rs->update());
    // Still 10 rows, four group rows and six records: the model does not see the new record until
    // refresh.
    EXPECT_EQ(m.rowCount(), 10);  // not yet
    m.refresh();
    EXPECT_EQ(Layout(m), "+(1) 6 +PACKAGE(2) 4 8 +TABLE(2) 1 3 +VIEW(2) 2 5");

    // Ungrouped, a sort made by someone else wins over the grid's own.
    ASSERT_TRUE(m.arrange({}, {{kId, true}}));
    // The recordset's own sort on NAME replaces the grid's ID key on refresh, as the empty sort
    // keys show.
    ASSERT_TRUE(rs->setSort(QStringLiteral("NAME")));
    m.refresh();
    EXPECT_TRUE(m.sortKeys().empty());
    // Traced: record 8 has a null NAME and comes first, then dept(3), EMP(1), PK(4), V1(2), V2(5),
    // X(6); dept before EMP shows case is ignored.
    EXPECT_EQ(Layout(m), "8 3 1 4 2 5 6");  // nulls first
}

// ---- the widget, offscreen ----

namespace {

void SendMouse(QWidget* target, QEvent::Type type, const QPoint& pos) {
    // Qt expects the buttons state after the event, so a press carries the left button and a
    // release carries none.
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void Click(QWidget* target, const QPoint& pos) {
    SendMouse(target, QEvent::MouseButtonPress, pos);
    SendMouse(target, QEvent::MouseButtonRelease, pos);
}

// A press followed by a release, then pending events are run so queued work finishes before the
// test checks.
void SendKey(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();  // editors commit through a queued call
}

// Looks for a visible QLineEdit under the view's viewport and returns the first one, or nullptr
// when no editor is open.
QLineEdit* OpenEditor(QTableView* view) {
    for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) return e;
    return nullptr;
}

class ResultGridTest : public ::testing::Test {
protected:
    // A fixed size gives the offscreen grid room to lay out its columns and rows, and processing
    // events after show lets that layout finish before any test measures positions.
    void SetUp() override {
        rs = MakeRecordset();
        grid = std::make_unique<ResultGrid>();
        grid->resize(700, 420);
        grid->setRecordset(rs);
        grid->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The grid is destroyed first, then objects scheduled for deferred deletion are deleted,
        // so nothing from this test survives into the next.
        grid.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QHeaderView* header() const { return grid->view()->horizontalHeader(); }
    // The middle of a column's header section in header-viewport coordinates;
    // sectionViewportPosition accounts for any horizontal scroll.
    QPoint headerPoint(int column) const {
        return {header()->sectionViewportPosition(column) + header()->sectionSize(column) / 2, header()->height() / 2};
    }
    void clickHeader(int column) { Click(header()->viewport(), headerPoint(column)); }
    // The box is found through its label text; the label's parent is the box itself, or nullptr
    // when no label matches.
    QWidget* groupBox() const {
        for (QLabel* label : grid->findChildren<QLabel*>())
            if (label->text() == kGroupByBoxText) return label->parentWidget();
        return nullptr;
    }
    // Center of a cell in grid coordinates.
    QPoint cellPoint(int row, int column) const {
        // The cell's rectangle in the view's viewport, whose centre is then mapped into grid
        // coordinates for HitTest.
        const QRect r = grid->view()->visualRect(grid->model()->index(row, column));
        return grid->view()->viewport()->mapTo(grid.get(), r.center());
    }

    std::shared_ptr<db::Recordset> rs;
    std::unique_ptr<ResultGrid> grid;
};

}  // namespace

TEST_F(ResultGridTest, HeaderClickSortsUnlessTheWindowTakesIt) {
    clickHeader(kName);
    // The first click sorts ascending and moves the sort indicator to NAME.
    EXPECT_EQ(grid->sortKeys(), (std::vector<GridSortKey>{{kName, false}}));
    EXPECT_EQ(grid->cellText(0, kName), "dept");
    EXPECT_EQ(header()->sortIndicatorSection(), kName);
    clickHeader(kName);
    // The second click sorts descending, so X comes first.
    EXPECT_EQ(grid->cellText(0, kName), "X");

    int taken = -1;
    // Setting the flag in the slot tells the grid the click was dealt with, so it does not sort:
    // the keys stay {kName, true} and the indicator stays on NAME.
    QObject::connect(grid.get(), &ResultGrid::headerClicked, [&](int column, bool* handled) {
        taken = column;
        *handled = true;
    });
    clickHeader(kId);
    EXPECT_EQ(taken, kId);
    EXPECT_EQ(grid->sortKeys(), (std::vector<GridSortKey>{{kName, true}}));
    EXPECT_EQ(header()->sortIndicatorSection(), kName);
}

TEST_F(ResultGridTest, HeaderDroppedOnTheAgruparBoxGroupsAndElsewhereIsReported) {
    QWidget* box = groupBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());

    QPoint released;
    int releasedColumn = -1;
    QObject::connect(grid.get(), &ResultGrid::headerDragReleased, [&](int column, const QPoint& global) {
        releasedColumn = column;
        released = global;
    });
    QWidget* headerViewport = header()->viewport();
    // Released far above the grid (towards the editor): reported, and not a sorting click.
    SendMouse(headerViewport, QEvent::MouseButtonPress, headerPoint(kName));
    SendMouse(headerViewport, QEvent::MouseButtonRelease, headerPoint(kName) - QPoint(0, 300));
    EXPECT_EQ(releasedColumn, kName);
    // The reported position is global: the release point mapped from the header viewport.
    EXPECT_EQ(released, headerViewport->mapToGlobal(headerPoint(kName) - QPoint(0, 300)));
    // The drag neither sorts nor groups.
    EXPECT_TRUE(grid->sortKeys().empty());
    EXPECT_TRUE(grid->groupBy().empty());

    // Released on the box: grouped by that column.
    releasedColumn = -1;
    // The centre of the box converted into header-viewport coordinates, so the release is sent to
    // the header but falls on the box.
    const QPoint onBox = headerViewport->mapFromGlobal(box->mapToGlobal(box->rect().center()));
    SendMouse(headerViewport, QEvent::MouseButtonPress, headerPoint(kType));
    SendMouse(headerViewport, QEvent::MouseButtonRelease, onBox);
    // A drop on the box groups instead of being reported as a drag release.
    EXPECT_EQ(releasedColumn, -1);
    EXPECT_EQ(grid->groupBy(), (std::vector<GridSortKey>{{kType, false}}));
    EXPECT_EQ(Layout(*grid->model()), "+(1) 6 +PACKAGE(1) 4 +TABLE(2) 1 3 +VIEW(2) 2 5");
    QApplication::processEvents();
    // The box gets one chip per group level; events are processed first so it is shown.
    const auto chips = box->findChildren<QToolButton*>();
    ASSERT_EQ(chips.size(), 1);
    // The chip shows the field name followed by the arrow for an ascending group.
    EXPECT_EQ(chips.front()->text(), QStringLiteral("TYPE \u25B2"));

    chips.front()->click();  // turns the group order round
    EXPECT_EQ(grid->groupBy(), (std::vector<GridSortKey>{{kType, true}}));
    // Descending groups put VIEW first.
    EXPECT_EQ(grid->model()->groupValue(0).toString(), "VIEW");
}

TEST_F(ResultGridTest, CellEditorWritesIntoTheRecordset) {
    ASSERT_TRUE(grid->setCurrentCell(0, kName));
    QTableView* view = grid->view();
    // Opens the delegate's editor on the cell.
    view->edit(grid->model()->index(0, kName));
    QLineEdit* editor = OpenEditor(view);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "EMP");
    editor->setText(QStringLiteral("Zeta"));
    // Return commits the editor's text to the model: the cell shows it and the row is being
    // edited, but the recordset record is still Unchanged.
    SendKey(editor, Qt::Key_Return);
    EXPECT_EQ(grid->cellText(0, kName), "Zeta");
    EXPECT_TRUE(grid->isEditing());
    EXPECT_EQ(rs->statusAt(0), RecordStatus::Unchanged);

    ASSERT_TRUE(grid->setCurrentCell(2, kName));  // leaving the row writes it
    EXPECT_FALSE(grid->isEditing());
    EXPECT_EQ(rs->statusAt(0), RecordStatus::Modified);
    // The recordset moves with the current row; row 2 is position 3 because positions count from
    // 1.
    EXPECT_EQ(rs->absolutePosition(), 3);  // the recordset follows the current row
    ASSERT_TRUE(rs->setAbsolutePosition(1));
    EXPECT_EQ(rs->value(kName).toString(), "Zeta");
    EXPECT_EQ(rs->originalValue(kName).toString(), "EMP");
}

TEST_F(ResultGridTest, HeaderClickKeepsTextTypedInAnOpenEditor) {
    ASSERT_TRUE(grid->setCurrentCell(3, kName));  // PK
    grid->view()->edit(grid->model()->index(3, kName));
    QLineEdit* editor = OpenEditor(grid->view());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("AAA"));
    // The header click first commits the editor's "AAA" and writes the row, then sorts; after the
    // sort statusAt(0) refers to the edited record, now first by name.
    clickHeader(kName);
    EXPECT_EQ(grid->cellText(0, kName), "AAA");
    EXPECT_EQ(rs->statusAt(0), RecordStatus::Modified);
}

TEST_F(ResultGridTest, TypingIntoTheNewRowLineAddsARecordThatEscapeTakesBack) {
    grid->setAllowAddNew(true);
    QTableView* view = grid->view();
    const int line = grid->rowCount() - 1;
    ASSERT_EQ(grid->rowKind(line), GridRowKind::NewRow);
    ASSERT_TRUE(grid->setCurrentCell(line, kName));
    // A printable key on the new-row line opens an editor holding that character.
    SendKey(view, Qt::Key_N, QStringLiteral("N"));
    QLineEdit* editor = OpenEditor(view);
    ASSERT_NE(editor, nullptr);
    // Return adds the record; the line becomes that record and stays current, with a fresh line
    // below.
    SendKey(editor, Qt::Key_Return);
    // The line became the new record, which stays current; a fresh line follows it.
    EXPECT_EQ(rs->recordCount(), 7);
    EXPECT_EQ(grid->rowKind(line), GridRowKind::Record);
    EXPECT_EQ(grid->rowKind(line + 1), GridRowKind::NewRow);
    EXPECT_EQ(grid->currentRow(), line);
    EXPECT_EQ(grid->cellText(line, kName), "N");

    // Escape on the view cancels the row being added, so its record goes and the line returns to
    // the same row.
    SendKey(view, Qt::Key_Escape);
    EXPECT_EQ(rs->recordCount(), 6);
    EXPECT_EQ(grid->rowKind(line), GridRowKind::NewRow);
    EXPECT_EQ(grid->rowCount(), line + 1);

    SendKey(view, Qt::Key_M, QStringLiteral("M"));
    // Type again and commit; the row stays pending until another row is chosen.
    SendKey(OpenEditor(view), Qt::Key_Return);
    // Leaving the row writes it, so the record at index line is New with the typed value.
    ASSERT_TRUE(grid->setCurrentCell(0, kName));
    EXPECT_EQ(rs->recordCount(), 7);
    EXPECT_EQ(rs->statusAt(line), RecordStatus::New);
    EXPECT_EQ(rs->valueAt(line, kName).toString(), "M");
}

TEST_F(ResultGridTest, BeforeEditHookCancelsTheEditorWhateverStartsIt) {
    std::vector<std::pair<int, int>> asked;
    // The hook refuses every NAME cell and lets the rest open.
    QObject::connect(grid.get(), &ResultGrid::beforeEdit, [&](int row, int column, bool* cancel) {
        asked.emplace_back(row, column);
        *cancel = column == kName;
    });
    QTableView* view = grid->view();
    ASSERT_TRUE(grid->setCurrentCell(1, kName));
    // Both the explicit edit and the typed key ask the hook and both are refused, so two identical
    // entries are recorded and no editor opens.
    view->edit(grid->model()->index(1, kName));
    SendKey(view, Qt::Key_A, QStringLiteral("a"));  // typing starts an edit too
    EXPECT_EQ(OpenEditor(view), nullptr);
    EXPECT_FALSE(grid->isEditing());
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, kName}, {1, kName}}));

    ASSERT_TRUE(grid->setCurrentCell(1, kAmount));
    // AMOUNT is allowed, so typing opens an editor with the digit.
    SendKey(view, Qt::Key_7, QStringLiteral("7"));
    QLineEdit* editor = OpenEditor(view);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(asked.back(), std::make_pair(1, int(kAmount)));
    SendKey(editor, Qt::Key_Return);
    // The editor's "7" is written as the double 7.0.
    EXPECT_TRUE(grid->updateRow());
    EXPECT_DOUBLE_EQ(rs->valueAt(1, kAmount).toDouble(), 7.0);
}

TEST_F(ResultGridTest, RefusedRowKeepsTheCurrentRow) {
    // The hook refuses every row write.
    QObject::connect(grid.get(), &ResultGrid::beforeUpdate, [](int, bool* cancel) { *cancel = true; });
    ASSERT_TRUE(grid->setCurrentCell(0, kName));
    ASSERT_TRUE(grid->setCellValue(0, kName, QStringLiteral("Q")));
    // Moving off the pending row needs a write, which is refused, so the current row stays 0 and
    // still in edit.
    EXPECT_FALSE(grid->setCurrentCell(3, kName));
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_TRUE(grid->isEditing());
    // Cancelling drops the pending value, so EMP shows again and nothing blocks moving away.
    grid->cancelRowEdit();
    EXPECT_EQ(grid->cellText(0, kName), "EMP");
    EXPECT_TRUE(grid->setCurrentCell(3, kName));
}

TEST_F(ResultGridTest, SortingKeepsTheCurrentRecord) {
    // Row 4 is V2 in the fetched order.
    ASSERT_TRUE(grid->setCurrentCell(4, kAmount));  // V2
    // A bookmark identifies the record independently of its position, so it can be compared across
    // the sort.
    const db::Bookmark mark = rs->bookmarkAt(grid->currentRecord());
    clickHeader(kName);
    EXPECT_EQ(rs->bookmarkAt(grid->currentRecord()), mark);
    EXPECT_EQ(grid->cellText(grid->currentRow(), kName), "V2");
    EXPECT_EQ(grid->currentColumn(), kAmount);
    // The recordset position is the current record index plus 1.
    EXPECT_EQ(rs->absolutePosition(), grid->currentRecord() + 1);
}

TEST_F(ResultGridTest, GroupRowsToggleAndDeleteKeyObeysTheWindow) {
    ASSERT_TRUE(grid->setGroupBy({{kType, false}}));
    const int table = RowOfGroup(*grid->model(), "TABLE");
    const QRect rect = grid->view()->visualRect(grid->model()->index(table, 0));
    // A click five pixels into the group row's first cell lands on the expand arrow and collapses
    // the group.
    Click(grid->view()->viewport(), QPoint(rect.left() + 5, rect.center().y()));  // the arrow
    EXPECT_FALSE(grid->model()->isGroupExpanded(table));
    grid->setCurrentCell(table, kName);
    // Right on a collapsed group row expands it again.
    SendKey(grid->view(), Qt::Key_Right);
    EXPECT_TRUE(grid->model()->isGroupExpanded(table));

    grid->setAllowDelete(true);
    bool swallow = true;
    // While swallow is true the slot claims Delete, so the grid does not act on it.
    QObject::connect(grid.get(), &ResultGrid::keyPressed, [&](QKeyEvent* event, bool* handled) {
        *handled = swallow && event->key() == Qt::Key_Delete;
    });
    ASSERT_TRUE(grid->setCurrentCell(RowOfId(*grid->model(), 3), kName));
    // Swallowed: the record count stays 6.
    SendKey(grid->view(), Qt::Key_Delete);
    EXPECT_EQ(rs->recordCount(), 6);
    swallow = false;
    // Passed on, Delete removes the current record, ID 3, leaving TABLE with only ID 1.
    SendKey(grid->view(), Qt::Key_Delete);
    EXPECT_EQ(rs->recordCount(), 5);
    EXPECT_EQ(Layout(*grid->model()), "+(1) 6 +PACKAGE(1) 4 +TABLE(1) 1 +VIEW(2) 2 5");
}

TEST_F(ResultGridTest, HitTestNamesWhatLiesUnderAPoint) {
    ASSERT_TRUE(grid->setGroupBy({{kType, false}}));
    grid->setAllowAddNew(true);
    QApplication::processEvents();
    const ResultGridModel& m = *grid->model();
    const int record = RowOfId(m, 4);
    const int newRow = m.rowCount() - 1;
    QHeaderView* rows = grid->view()->verticalHeader();
    // Three pixels into the record's section of the row header, at half its width, mapped into
    // grid coordinates.
    const QPoint rowHeader = rows->mapTo(grid.get(), QPoint(rows->width() / 2, rows->sectionViewportPosition(record) + 3));
    const QRect last = grid->view()->visualRect(m.index(newRow, kName));
    // Three row heights below the new-row line's centre, past the last row.
    const QPoint belowRows = grid->view()->viewport()->mapTo(grid.get(), last.center() + QPoint(0, 3 * last.height()));

    struct Case {
        const char* what;
        QPoint pos;
        GridArea area;
        int row, column;
    };
    // Row 0 is the group row for the null TYPE; a column-header hit has no row, a row-header hit
    // has no column, and the box or empty space give -1 for both.
    const std::vector<Case> cases = {
        {"column header", header()->viewport()->mapTo(grid.get(), headerPoint(kOwner)), GridArea::ColumnHeader, -1, kOwner},
        {"cell", cellPoint(record, kAmount), GridArea::Cell, record, kAmount},
        {"group row", cellPoint(0, kName), GridArea::GroupRow, 0, kName},
        {"new-row line", cellPoint(newRow, kType), GridArea::NewRow, newRow, kType},
        {"row header", rowHeader, GridArea::RowHeader, record, -1},
        {"group-by box", groupBox()->mapTo(grid.get(), groupBox()->rect().center()), GridArea::GroupByBox, -1, -1},
        {"below the rows", belowRows, GridArea::Nothing, -1, -1},
        {"outside", QPoint(-5, -5), GridArea::Nothing, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // HitTest takes a point in grid coordinates.
        const GridHit hit = grid->HitTest(c.pos);
        EXPECT_EQ(hit.area, c.area);
        EXPECT_EQ(hit.row, c.row);
        EXPECT_EQ(hit.column, c.column);
    }

    std::optional<GridHit> clicked;
    QObject::connect(grid.get(), &ResultGrid::clicked, [&](const GridHit& hit, Qt::MouseButton) { clicked = hit; });
    // A real click on the same cell, mapped back into viewport coordinates, reports the same hit
    // through the clicked signal.
    Click(grid->view()->viewport(), grid->view()->viewport()->mapFrom(grid.get(), cellPoint(record, kAmount)));
    ASSERT_TRUE(clicked.has_value());
    EXPECT_EQ(clicked->area, GridArea::Cell);
    EXPECT_EQ(clicked->row, record);
    EXPECT_EQ(clicked->column, kAmount);
}

// A caption made longer after the widths were fitted, a sort arrow added beside a caption, and
// a width asked for below what the caption needs: no caption is cut.
TEST_F(ResultGridTest, ColumnsAreNeverNarrowerThanTheirCaptions) {
    // A caption made longer after the widths were fitted.
    grid->setColumnCaption(kId, QStringLiteral("Identificador del pedido"));
    grid->setColumnCaption(kOwner, QStringLiteral("Último Uso"));
    // Sorting on OWNER adds the sort arrow beside its accented caption.
    grid->sortBy(kOwner, true);
    // Five pixels is far below what the TYPE caption needs, so the column must come out wider.
    grid->setColumnWidth(kType, 5);
    // A caption that fits keeps the width asked for.
    grid->setColumnCaption(kAmount, QStringLiteral("x"));
    // "x" fits in 40 pixels, so this width must be kept exactly, as the last check confirms.
    grid->setColumnWidth(kAmount, 40);
    QApplication::processEvents();
    // CutCaptions compares the sorted column against the header's size hint and every other
    // visible column against the style's label rectangle; empty means none is cut.
    EXPECT_EQ(CutCaptions(*grid), QStringList());
    EXPECT_EQ(grid->columnWidth(kAmount), 40);
}
