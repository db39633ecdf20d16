// The DML text of result rows, the update model, pasted blocks and Set Current value lists,
// over small in-memory recordsets.
#include "db/field_types.h"
#include "db/recordset.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/dml_code.h"
#include "sqlwindow/sql_window_logic.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

using db::RecordStatus;

// Restores the default locale captured when the guard was built, so a test that switches to German
// cannot leave comma decimals behind for the tests that follow.
struct LocaleGuard {
    QLocale saved;
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

// Hire timestamp shared by the first two EMP rows; kHiredLit is the exact to_date literal,
// trailing space included, that the generated DML is expected to hold for it.
const QDateTime kHired(QDate(2024, 3, 1), QTime(17, 30, 0));
const QString kHiredLit = QStringLiteral("to_date('2024-03-01 17:30:00','yyyy-mm-dd hh24:mi:ss' ) ");

// EMP(ID_EMP, NAME, SAL, HIRED): three rows as read from the table.
db::Recordset Emp() {
    // Each row is added with addNew, setValue and update, then acceptChanges makes all three count
    // as rows read from the table rather than new ones, so only later edits produce DML.
    db::Recordset rs;
    rs.appendField(QStringLiteral("ID_EMP"), db::Type::Integer);
    rs.appendField(QStringLiteral("NAME"), db::Type::VarChar, 40);
    rs.appendField(QStringLiteral("SAL"), db::Type::Numeric);
    rs.appendField(QStringLiteral("HIRED"), db::Type::DBTimeStamp);
    // Bob has a null SAL and Eva a null HIRED, which the expected texts write as IS NULL in
    // conditions and as null in values.
    const QVariantList rows[] = {
        {1, QStringLiteral("ana"), 100.5, kHired},
        {2, QStringLiteral("bob"), QVariant(), kHired},
        {3, QStringLiteral("eva"), 300, QVariant()},
    };
    for (const QVariantList& row : rows) {
        rs.addNew();
        // The bound of four matches the four appended fields, so every row list must have exactly
        // four entries.
        for (int f = 0; f < 4; ++f) rs.setValue(f, row[f]);
        rs.update();
    }
    rs.acceptChanges();
    return rs;
}

// Joins with CRLF and adds no trailing separator; a leading "" gives the empty first line every
// generated statement starts with.
QString Lines(std::initializer_list<const char*> lines) {
    QStringList list;
    for (const char* line : lines) list << QString::fromUtf8(line);
    return list.join(kCrLf);
}

TEST(DmlCodeTest, LiteralsByTypeFamilyWhateverTheLocale) {
    LocaleGuard guard;
    // Under this locale Qt formats decimals with a comma, yet every expected literal uses a point,
    // so SqlLiteral must not follow the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // a comma for decimals
    using namespace db::Type;
    const struct {
        QVariant value;
        int type;
        const char* literal;
    } cases[] = {
        {QVariant(1234.5), Double, " 1234.5"},
        {QVariant(0), Numeric, " 0"},
        {QVariant(-0.75), Currency, "-0.75"},
        {QVariant(7.25f), Single, " 7.25"},
        {QVariant(QStringLiteral("3.5")), Decimal, " 3.5"},
        {QVariant(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58))), Date,
         "to_date('2023-12-31 23:59:58','yyyy-mm-dd hh24:mi:ss' ) "},
        {QVariant(QDate(2024, 7, 4)), DBDate, "to_date('2024-07-04 00:00:00','yyyy-mm-dd hh24:mi:ss' ) "},
        {QVariant(QStringLiteral("it's 'quoted'")), VarChar, "'it''s ''quoted'''"},
        {QVariant(QStringLiteral("'")), LongVarWChar, "''''"},
        {QVariant(QString()), VarWChar, "null"},
        {QVariant(), Integer, "null"},
        {QVariant(12), Integer, "12"},
    };
    // Non-negative numeric-family values start with a space that a minus sign takes over (" 0"
    // against "-0.75"), while Integer 12 has none; quotes are doubled, and both a null string and
    // an invalid variant give null.
    for (const auto& c : cases) EXPECT_EQ(SqlLiteral(c.value, c.type), QString::fromUtf8(c.literal)) << c.literal;
}

TEST(DmlCodeTest, EditedNewAndDeletedRowsGiveTheirStatements) {
    db::Recordset rs = Emp();
    // Positions are 1-based here: position 1 is the first row (ana, renamed O'Brien) and position
    // 2 is bob, which is edited and then deleted.
    rs.setAbsolutePosition(1);
    rs.setValue(QStringLiteral("NAME"), QStringLiteral("O'Brien"));
    rs.setValue(QStringLiteral("SAL"), 1000);
    rs.update();
    rs.setAbsolutePosition(2);
    rs.setValue(QStringLiteral("NAME"), QStringLiteral("bobby"));  // edited, then deleted
    rs.update();
    rs.deleteRecord();
    rs.addNew();
    rs.setValue(0, 9);
    rs.setValue(1, QStringLiteral("zoe"));
    rs.update();
    // The pending filter keeps the edited, deleted and new rows and drops unchanged eva, so
    // records 0, 1 and 2 below are O'Brien, bob and zoe.
    ASSERT_TRUE(rs.setFilter(db::Filter::pending()));  // deleted rows show only there
    ASSERT_EQ(rs.recordCount(), 3);

    const struct {
        qint64 record;
        DmlKind asked;
        DmlKind written;
        QString text;
    } cases[] = {
        {0, DmlKind::Update, DmlKind::Update,
         Lines({"", "Update EMP", "Set  NAME = 'O''Brien'", ", SAL =  1000", "Where ID_EMP = 1;"})},
        {1, DmlKind::Update, DmlKind::Delete,
         Lines({"", "Delete From EMP", "Where ID_EMP = 2 and NAME = 'bob' and SAL IS NULL and HIRED = "}) + kHiredLit +
             QStringLiteral(";")},
        {2, DmlKind::Update, DmlKind::Insert,
         Lines({"", "Insert Into EMP", " ( ID_EMP, NAME, SAL, HIRED)", "values ( 9, 'zoe', null, null);"})},
        // Asking for an INSERT of a row read from the table writes it as it is now.
        {0, DmlKind::Insert, DmlKind::Insert,
         Lines({"", "Insert Into EMP", " ( ID_EMP, NAME, SAL, HIRED)", "values ( 1, 'O''Brien',  1000, "}) + kHiredLit +
             QStringLiteral(");")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        DmlKind kind = c.asked;
        // kind is in and out: the row's status can override the asked kind, as bob's deletion
        // turns an Update into a Delete. The DELETE conditions use every column with the values as
        // read ('bob', not 'bobby'), while the UPDATE finds its row by ID_EMP alone.
        EXPECT_EQ(GenerateRowDml(kind, rs, c.record, QStringLiteral("EMP"), QString(), true, true), c.text);
        EXPECT_EQ(kind, c.written);
    }
}

// Originally NAME is 'x', CODE null and QTY 4; the edit sets NAME 'y' and CODE 'AB', so the
// condition uses 'x', CODE IS NULL and the unchanged QTY = 4.
TEST(DmlCodeTest, UpdateConditionsFindTheRowAsItWasRead) {
    // Without a key column every column is a condition; an edited one keeps its old value.
    db::Recordset rs;
    rs.appendField(QStringLiteral("NAME"), db::Type::VarChar, 20);
    rs.appendField(QStringLiteral("CODE"), db::Type::VarChar, 5);
    rs.appendField(QStringLiteral("QTY"), db::Type::Double);
    rs.addNew();
    rs.setValue(0, QStringLiteral("x"));
    rs.setValue(2, 4);
    rs.update();
    rs.acceptChanges();
    rs.moveFirst();
    rs.setValue(0, QStringLiteral("y"));
    rs.setValue(1, QStringLiteral("AB"));
    rs.update();

    DmlKind kind = DmlKind::Update;
    EXPECT_EQ(GenerateRowDml(kind, rs, 0, QStringLiteral("T"), QString(), true, true),
              Lines({"", "Update T", "Set  NAME = 'y'", ", CODE = 'AB'", "Where NAME = 'x' and CODE IS NULL and QTY =  4;"}));
    // Every column is set when not only the modified ones are asked for.
    EXPECT_EQ(GenerateRowDml(kind, rs, 0, QStringLiteral("T"), QString(), true, false),
              Lines({"", "Update T", "Set  NAME = 'y'", ", CODE = 'AB'", ", QTY =  4",
                     "Where NAME = 'x' and CODE IS NULL and QTY =  4;"}));
}

// Only SAL changes, from 10 to 20, so every case shares the Set line and differs only in its
// Where.
TEST(DmlCodeTest, GroupColumnsAndKeysMakeTheConditions) {
    db::Recordset rs;
    rs.appendField(QStringLiteral("DEPT"), db::Type::VarChar, 10);
    rs.appendField(QStringLiteral("emp_id"), db::Type::Integer);  // "*_ID" in any case is a key
    rs.appendField(QStringLiteral("SAL"), db::Type::Double);
    rs.addNew();
    rs.setValue(0, QStringLiteral("A"));
    rs.setValue(1, 7);
    rs.setValue(2, 10);
    rs.update();
    rs.acceptChanges();
    rs.moveFirst();
    rs.setValue(2, 20);
    rs.update();

    const struct {
        const char* groups;
        bool includeKeys;
        const char* where;
    } cases[] = {
        {"", true, "Where emp_id = 7;"},
        {"[dept]", true, "Where DEPT = 'A' and emp_id = 7;"},
        {"[DEPT]", false, "Where DEPT = 'A';"},
        {"[DEPTNO]", false, "Where ;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groups);
        DmlKind kind = DmlKind::Update;
        // Group names match columns regardless of case but are written with the field's own name;
        // with keys left out, a group naming no column leaves an empty condition, "Where ;".
        EXPECT_EQ(GenerateRowDml(kind, rs, 0, QStringLiteral("T"), QString::fromLatin1(c.groups), c.includeKeys, true),
                  Lines({"", "Update T", "Set  SAL =  20"}) + kCrLf + QString::fromLatin1(c.where));
    }
    // Wraps each column name in brackets and concatenates them with no separator.
    EXPECT_EQ(GroupColumnsText({QStringLiteral("DEPT"), QStringLiteral("SAL")}), QStringLiteral("[DEPT][SAL]"));
}

TEST(DmlCodeTest, UnchangedRowsGiveNothingAndAddAnEmptyLine) {
    db::Recordset rs = Emp();
    DmlKind kind = DmlKind::Update;
    // An unchanged row gives an empty string and leaves the asked kind as it was.
    EXPECT_EQ(GenerateRowDml(kind, rs, 1, QStringLiteral("EMP"), QString(), true, true), QString());
    EXPECT_EQ(kind, DmlKind::Update);

    // A value set back to what it was is no change either.
    rs.setAbsolutePosition(3);
    rs.setValue(1, QStringLiteral("EVA"));
    rs.update();
    rs.setValue(1, QStringLiteral("eva"));
    rs.update();
    // The status stays Modified, yet with every value equal to what was read no statement is
    // produced.
    EXPECT_EQ(rs.status(), RecordStatus::Modified);
    // Each of the three rows adds a CRLF before its text, so three unchanged rows give just three
    // CRLFs.
    EXPECT_EQ(RowsDmlText(rs, DmlKind::Update, QStringLiteral("EMP"), QString()), kCrLf + kCrLf + kCrLf);

    rs.setAbsolutePosition(2);
    rs.setValue(2, 5);
    rs.update();
    // Bob's statement carries its own leading CRLF after the CRLF for its row, so three line
    // breaks come before "Update"; eva adds the last one. An empty recordset gives an empty
    // string.
    EXPECT_EQ(RowsDmlText(rs, DmlKind::Update, QStringLiteral("EMP"), QString()),
              kCrLf + kCrLf + Lines({"", "Update EMP", "Set  SAL =  5", "Where ID_EMP = 2;"}) + kCrLf);
    EXPECT_EQ(RowsDmlText(db::Recordset(), DmlKind::Insert, QStringLiteral("EMP"), QString()), QString());
}

TEST(DmlCodeTest, UpdateAllRowsModelSetsEveryFieldButTheFirst) {
    db::Recordset rs = Emp();
    // The filter leaves ana and bob, so the model holds two update blocks.
    rs.setFilter(QStringLiteral("ID_EMP <= 2"));
    // The first field, ID_EMP, is the Where column and each other field is set. Values follow the
    // literal rules, so SAL gets " 100.5" with its sign space, and bob's null SAL is written as
    // null.
    EXPECT_EQ(UpdateAllRowsModel(rs, QStringLiteral("EMP")),
              Lines({"--MODEL: Update EMP: ", " -- set:  NAME SAL HIRED", " -- where: ID_EMP", "", " -- Begin",
                     "update EMP set ", "\tNAME='ana'", "\t,SAL= 100.5"}) +
                  kCrLf + QStringLiteral("\t,HIRED=") + kHiredLit + kCrLf +
                  Lines({"Where ", "\tID_EMP=1;", "", "update EMP set ", "\tNAME='bob'", "\t,SAL=null"}) + kCrLf +
                  QStringLiteral("\t,HIRED=") + kHiredLit + kCrLf + Lines({"Where ", "\tID_EMP=2;", "", " -- end;"}));
}

TEST(DmlCodeTest, PastedBlocksSplitIntoLinesAndSkipTheHeader) {
    // Lines may end in CRLF or LF, and a final line break adds no empty line; an empty line
    // between two others is kept.
    EXPECT_EQ(ClipboardLines(QStringLiteral("a\tb\r\nc\td\r\n")), QStringList({QStringLiteral("a\tb"), QStringLiteral("c\td")}));
    EXPECT_EQ(ClipboardLines(QStringLiteral("a\nb")), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(ClipboardLines(QStringLiteral("a\r\n\r\nb\r\n")),
              QStringList({QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_TRUE(ClipboardLines(QString()).isEmpty());
    EXPECT_EQ(ClipboardLines(QStringLiteral("\r\n")), QStringList({QString()})) << "one empty value still pastes";

    const db::Recordset rs = Emp();
    const QString header = PasteHeaderLine(rs);
    // Every field name is followed by a TAB, the last one included.
    EXPECT_EQ(header, QStringLiteral("ID_EMP\tNAME\tSAL\tHIRED\t"));
    // A line equal to the header except for letter case is still taken as the header, and an empty
    // line is not data.
    EXPECT_FALSE(IsPasteDataLine(QStringLiteral("id_emp\tname\tsal\thired\t"), header));
    EXPECT_FALSE(IsPasteDataLine(QString(), header));
    EXPECT_TRUE(IsPasteDataLine(QStringLiteral("ID_EMP\tNAME\tSAL\tHIRED"), header)) << "the header ends with a TAB";
}

// Under the German locale, a pasted value for a Numeric with scale above zero is read as a number
// accepting either a point or a comma, rounded to four decimals (3.141592 becomes 3.1416). With
// scale 0, or for text, the string is kept as pasted, spaces included.
TEST(DmlCodeTest, PastedValuesAreCurrencyForScaledNumbersAndTextOtherwise) {
    LocaleGuard guard;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    db::Field money;
    money.name = QStringLiteral("PRECIO");
    money.type = db::Type::Numeric;
    money.numericScale = 2;
    db::Field whole = money;
    whole.numericScale = 0;
    db::Field text;
    text.type = db::Type::VarChar;

    const struct {
        const db::Field& field;
        const char* pasted;
        QVariant value;  // invalid: nothing set
        bool error;
    } cases[] = {
        {money, "12.5", QVariant(12.5), false},
        {money, "1,25", QVariant(1.25), false},
        {money, "3.141592", QVariant(3.1416), false},
        {money, "", QVariant(), false},
        {money, "abc", QVariant(), true},
        {whole, "12", QVariant(QStringLiteral("12")), false},
        {text, " x ", QVariant(QStringLiteral(" x ")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        QString error;
        const std::optional<QVariant> value = PastedFieldValue(c.field, QString::fromUtf8(c.pasted), &error);
        EXPECT_EQ(value.has_value(), c.value.isValid());
        if (value) {
            EXPECT_EQ(*value, c.value);
        }
        EXPECT_EQ(!error.isEmpty(), c.error);
    }
    EXPECT_EQ(PasteInsertErrorText(2, QStringLiteral("SAL"), QStringLiteral("abc"), QStringLiteral("1\tabc")),
              QStringLiteral("Linea: 2, SAL=abc\r\n1\tabc"));
    // The count is written in front of a fixed message.
    EXPECT_EQ(PasteInsertErrorsText(3), QStringLiteral("3 Registros dieron error al insertar"));
}

TEST(DmlCodeTest, EntireColumnValuesAreSortedAndEachRunOnce) {
    db::Recordset rs;
    rs.appendField(QStringLiteral("CITY"), db::Type::VarChar, 20);
    rs.appendField(QStringLiteral("N"), db::Type::Integer);
    for (const char* city : {"Lima", "Quito", "Lima", "", "Bogota", "Quito", "O'Higgins"}) {
        rs.addNew();
        rs.setValue(0, QString::fromUtf8(city));
        rs.update();
    }
    rs.acceptChanges();
    QString refusal;
    // Distinct values come sorted with the empty string first as null, and the apostrophe in
    // O'Higgins is doubled.
    EXPECT_EQ(EntireColumnValues(rs, 0, &refusal),
              std::optional<QString>(QStringLiteral("null,'Bogota','Lima','O''Higgins','Quito'")));
    EXPECT_EQ(rs.sort(), QStringLiteral("[CITY]")) << "the sort stays on the recordset";

    // 7 city rows plus 994 rows with only N set make 1001, one over the limit, so the call is
    // refused with kSetCurrentTooMany as its refusal text.
    for (int i = 0; i < 994; ++i) {
        rs.addNew();
        rs.setValue(1, i);
        rs.update();
    }
    ASSERT_EQ(rs.recordCount(), 1001);
    EXPECT_EQ(EntireColumnValues(rs, 1, &refusal), std::nullopt);
    EXPECT_EQ(refusal, kSetCurrentTooMany);
    // Position 1001 is the last row; with it deleted, 1000 rows remain, which is still allowed.
    rs.setAbsolutePosition(1001);
    rs.deleteRecord();
    EXPECT_TRUE(EntireColumnValues(rs, 1, &refusal).has_value()) << "1000 rows are allowed";
    EXPECT_EQ(CurrentMacroName(QStringLiteral("CITY")), QStringLiteral("Curr_CITY"));
}

}  // namespace
