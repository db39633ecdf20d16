// The SQL window's decisions without a window: file rules, caption, appended messages, what
// the grid inserts into the editor, literals, clipboard lists, killing a session.
#include "db/field_types.h"
#include "db/recordset.h"
#include "editor/editor_buffer.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/activity_compare.h"
#include "sqlwindow/sql_window_logic.h"

#include <gtest/gtest.h>

namespace {


// Each row gives a file name, the index SqlWindowIndexOf must read from it, and whether
// IsActivityFile treats it as the activity window. A number after the last dash gives the index,
// even behind a relative path ("..\\Global SQLWindow-1.txt" gives 1). A name with no number there
// gives 0, as "SQL-Utils.txt" and "Queries.txt" show. The activity check ignores case, since
// "Activity.TXT" matches.
TEST(SqlWindowLogicTest, FileNamesGiveTheWindowIndexAndLocalMode) {
    const struct {
        const char* name;
        int index;
        bool activity;
    } cases[] = {
        {"Queries-3.txt", 3, false},
        {"Queries-12.sql", 12, false},
        {"SQL-Utils.txt", 0, false},
        {"..\\Global SQLWindow-1.txt", 1, false},
        {"Queries.txt", 0, false},
        {"Sessions.txt", 0, false},
        {"activity.txt", 0, true},
        {"Activity.TXT", 0, true},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(SqlWindowIndexOf(name), c.index) << c.name;
        EXPECT_EQ(IsActivityFile(name), c.activity) << c.name;
    }
    // Round trip: index 3 is read from "Queries-3.txt", and 3 + 1 must give "Queries-4.txt", so
    // the two functions agree on the name pattern.
    EXPECT_EQ(QueriesFileName(SqlWindowIndexOf(QStringLiteral("Queries-3.txt")) + 1), QStringLiteral("Queries-4.txt"));
}

// The caption is the connection label, " - ", then the file name without its directory and without
// only its last extension ("cierre.mes.sql" gives "cierre.mes"). In activity mode the connection
// and file are ignored.
TEST(SqlWindowLogicTest, CaptionIsTheConnectionAndTheFileTitleOrActivity) {
    EXPECT_EQ(SqlWindowCaption(false, QStringLiteral("scott@ORCL"), QStringLiteral("Queries-3.txt")),
              QStringLiteral("scott@ORCL - Queries-3"));
    EXPECT_EQ(SqlWindowCaption(false, QStringLiteral("(not connected)"), QStringLiteral("/home/u/informes/cierre.mes.sql")),
              QStringLiteral("(not connected) - cierre.mes"));
    EXPECT_EQ(SqlWindowCaption(true, QStringLiteral("scott@ORCL"), QStringLiteral("activity.txt")), QStringLiteral("Activity"));
}

// Windows on one server differ in their tabs only if the file comes first: the tab is cut at
// the first word after "@".
TEST(SqlWindowLogicTest, TabTitleStartsWithTheFile) {
    const struct {
        bool local;
        const char* caption;
        const char* fileName;
        const char* title;
    } cases[] = {
        {false, "demo@SQLITE: /home/u/demo.db3 - Queries-2", "Queries-2.txt", "Queries-2 - demo@SQLITE: /home/u/demo.db3"},
        {false, "scott@ORCL - cierre.mes", "/home/u/informes/cierre.mes.sql", "cierre.mes - scott@ORCL"},
        // A caption left by the opener that does not end with the file.
        {false, "scott@ORCL", "Queries-1.txt", "Queries-1 - scott@ORCL"},
        {false, "SQL Window", "", "SQL Window"},
        {true, "Activity", "activity.txt", "Activity"},
    };
    // Each expected title moves the file title to the front and drops the " - title" the caption
    // ends with. A caption that lacks that ending ("scott@ORCL") still gets the file put first. An
    // empty file name leaves the caption unchanged, and local mode keeps "Activity".
    for (const auto& c : cases)
        EXPECT_EQ(SqlWindowTabTitle(c.local, QString::fromUtf8(c.caption), QString::fromUtf8(c.fileName)),
                  QString::fromUtf8(c.title))
            << c.caption;
}

TEST(SqlWindowLogicTest, AddMessageTextAppendsOneStatementAndPutsTheCaretInIt) {
    // The message brings its own closing "--*--" and line break, so each appended statement is
    // already closed for the next one.
    const QString message = QStringLiteral("select * from dual") + kCrLf + QStringLiteral("--*--") + kCrLf;
    const struct {
        const char* name;
        QString before;
        QString after;
        // Worked value: the message ends in "--*--" plus CR LF, which is 5 + 2 = 7 characters. So
        // 7 before the end is the first character of the message's own separator, right after
        // "dual" and its line break.
        int caret;  // -1: 7 characters before the end
    } cases[] = {
        {"empty window: no separator before the message", QString(), message, 0},
        {"short text: appended as it is", QStringLiteral("x"), QStringLiteral("x") + message, 0},
        {"text without a closing separator gets one",
         QStringLiteral("select 1 from t"),
         QStringLiteral("select 1 from t") + kCrLf + QStringLiteral("--*--") + kCrLf + message, -1},
        {"text already closed by a separator",
         QStringLiteral("select 1 from t") + kCrLf + QStringLiteral("--*--") + kCrLf,
         QStringLiteral("select 1 from t") + kCrLf + QStringLiteral("--*--") + kCrLf + message, -1},
        {"the same message again is not added", message.toUpper(), message.toUpper(), 0},
    };
    for (const auto& c : cases) {
        // The caret is put at 3 first, so each case shows that AddMessageText sets the caret
        // itself rather than keeping it. In "x" that position is past the end of the text.
        PlainEditorBuffer buffer(c.before);
        buffer.setSelection(3, 0);
        AddMessageText(buffer, message);
        EXPECT_EQ(buffer.text(), c.after) << c.name;
        // For the cases that hold 0, the caret lands at the very start of the buffer. This holds
        // even when "x" comes before the message.
        const int caret = c.caret < 0 ? int(c.after.size()) - 7 : c.caret;
        EXPECT_EQ(buffer.selStart(), caret) << c.name;
        EXPECT_EQ(buffer.selLength(), 0) << c.name;
    }

    // The second call must find the text that the first call appended and add nothing. Together
    // with the upper-case case, this shows the duplicate check ignores case.
    PlainEditorBuffer buffer;
    AddMessageText(buffer, message);
    AddMessageText(buffer, message);
    EXPECT_EQ(buffer.text(), message) << "an empty window given the same message twice holds it once";
}

// With "x" as the message, the caret must sit right before the x. Seven characters from the end
// would fall inside the separator added before it.
TEST(SqlWindowLogicTest, AShortMessageStillLeavesTheCaretInsideTheNewStatement) {
    PlainEditorBuffer buffer(QStringLiteral("select 1 from t"));
    AddMessageText(buffer, QStringLiteral("x"));
    EXPECT_EQ(buffer.text().mid(buffer.selStart()), QStringLiteral("x"));
}

// The expected joiners give the rules. The first cell gets " = ", and a following record row gets
// ", ". Typing since the last insertion gives no joiner. Row 0 after a record gets " and ". Row -1
// repeated acts like a record row. A header insertion resets the sequence to " = ".
TEST(SqlWindowLogicTest, CellJoinersFollowTheSequenceOfInsertions) {
    // Each step: a cell of a row (or a header: row 0 and header true), a key typed before it.
    struct Step {
        int row;
        bool header;
        bool typedBefore;
        const char* joiner;  // expected for cells
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"first cell", {{3, false, false, " = "}}},
        {"two records", {{3, false, false, " = "}, {5, false, false, ", "}}},
        {"typing in between drops the joiner", {{3, false, false, " = "}, {5, false, true, ""}, {6, false, false, ", "}}},
        {"a non-record row after a record", {{3, false, false, " = "}, {0, false, false, " and "}}},
        {"the same non-record row twice", {{-1, false, false, " = "}, {-1, false, false, ", "}}},
        {"a header insertion starts again", {{3, false, false, " = "}, {0, true, false, ""}, {4, false, false, " = "}}},
    };
    for (const auto& c : cases) {
        GridInsertionState state;
        for (const Step& step : c.steps) {
            // keyPressed stands for a key typed in the editor before this step. NoteInsertion is
            // the only call that can clear it again.
            if (step.typedBefore) state.keyPressed = true;
            if (step.header) {
                // A header goes to NoteInsertion as nullopt, and no joiner is checked for it.
                NoteInsertion(state, std::nullopt);
                continue;
            }
            // The joiner is asked before the insertion is noted, so each expectation depends only
            // on the steps before it.
            EXPECT_EQ(CellJoiner(state, step.row), QString::fromLatin1(step.joiner)) << c.name << ", row " << step.row;
            NoteInsertion(state, step.row);
        }
    }
}

// A column name is inserted with a trailing space. When dropped, it gets a leading " ," unless the
// flag is true. The drop only inserts when the first value is above 400 and the second below
// 20000, as 401/19999 passes while 400, -2000 and 20001 fail.
TEST(SqlWindowLogicTest, HeaderInsertions) {
    EXPECT_EQ(HeaderInsertionText(QStringLiteral("ID_EMP")), QStringLiteral("ID_EMP "));
    EXPECT_EQ(HeaderDropText(QStringLiteral("NAME"), false), QStringLiteral(" ,NAME "));
    EXPECT_EQ(HeaderDropText(QStringLiteral("NAME"), true), QStringLiteral(" NAME "));
    EXPECT_TRUE(HeaderDropInserts(401, 19999));
    EXPECT_FALSE(HeaderDropInserts(400, 100)) << "not far enough above the grid";
    EXPECT_FALSE(HeaderDropInserts(-2000, 100)) << "released inside the grid";
    EXPECT_FALSE(HeaderDropInserts(3000, 20001)) << "too long after the header click";
}

TEST(SqlWindowLogicTest, SqlLiteralsByFieldType) {
    using namespace db::Type;
    // A leap day with one-digit minutes and seconds checks that each field is zero-padded
    // ("13:05:09").
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 9));
    const struct {
        QVariant value;
        int type;
        const char* literal;
    } cases[] = {
        {QVariant(), VarChar, "null"},
        {QVariant(QString()), VarChar, "null"},
        {QVariant(5), Double, " 5"},
        {QVariant(-2.5), Numeric, "-2.5"},
        {QVariant(0.25), Decimal, " 0.25"},
        {QVariant(42), Integer, "42"},
        {QVariant(when), DBTimeStamp, "to_date('2024-02-29 13:05:09','yyyy-mm-dd hh24:mi:ss' ) "},
        {QVariant(QDate(2024, 1, 2)), DBDate, "to_date('2024-01-02 00:00:00','yyyy-mm-dd hh24:mi:ss' ) "},
        {QVariant(QStringLiteral("O'Brien")), VarChar, "'O''Brien'"},
        {QVariant(QStringLiteral("año")), VarWChar, "'año'"},
        {QVariant(QStringLiteral("AB  ")), Char, "'AB  '"},
        {QVariant(true), Boolean, "true"},
        // Every digit of an exact number: a 16-digit key in exponent form finds no row.
        {QVariant(1234567890123456.0), Double, " 1234567890123456"},
        {QVariant(qlonglong(1234567890123456789LL)), Numeric, " 1234567890123456789"},
        {QVariant(qlonglong(-9007199254740993LL)), BigInt, "-9007199254740993"},
        {QVariant(0.1 + 0.2), Double, " 0.30000000000000004"},
        {QVariant(QStringLiteral("12345678901234567890.1234567890")), Numeric, " 12345678901234567890.1234567890"},
        {QVariant(QStringLiteral("-.5")), Decimal, "-.5"},
        // A value of another type than its column's (a column of mixed values) by its own type.
        {QVariant(QStringLiteral("xyz")), Integer, "'xyz'"},
        {QVariant(QStringLiteral("1e5")), Double, "'1e5'"},
        {QVariant(1.5), Integer, "1.5"},
        {QVariant(2.5), VarChar, " 2.5"},
        {QVariant(qlonglong(20240102)), DBDate, " 20240102"},
        {QVariant(QStringLiteral("02/01/2024")), DBDate, "'02/01/2024'"},
        {QVariant(QStringLiteral("2024-01-02 10:30:00")), DBDate, "to_date('2024-01-02 10:30:00','yyyy-mm-dd hh24:mi:ss' ) "},
        {QVariant(QStringLiteral("2024-01-02")), DBTimeStamp, "to_date('2024-01-02 00:00:00','yyyy-mm-dd hh24:mi:ss' ) "},
        {QVariant(QStringLiteral("2024-01-02 10:30:00.5")), DBTimeStamp, "'2024-01-02 10:30:00.5'"},
        {QVariant(QDate(2024, 1, 2)), VarChar, "to_date('2024-01-02 00:00:00','yyyy-mm-dd hh24:mi:ss' ) "},
    };
    // The table shows these rules. Null and an empty string both give "null". Non-negative numbers
    // get a leading space, except in Integer and BigInt columns. Quotes are doubled. Full digits
    // are kept, so 0.1 + 0.2 prints as 0.30000000000000004. A date or a "yyyy-mm-dd[ hh:mm:ss]"
    // string becomes to_date. Strings in other formats, and those with fractional seconds, stay
    // quoted. A value of another type than its column is written by its own type.
    for (const auto& c : cases)
        EXPECT_EQ(SqlLiteral(c.value, c.type), QString::fromUtf8(c.literal)) << c.literal;

    // A one-row recordset checks that GridCellLiteral quotes the cell through the same rules. Row
    // -1, meaning no row, gives an empty string.
    db::Recordset rs;
    rs.appendField(QStringLiteral("NAME"), VarChar, 20);
    rs.addNew();
    rs.setValue(0, QStringLiteral("x'y"));
    rs.update();
    EXPECT_EQ(GridCellLiteral(rs, 0, 0), QStringLiteral("'x''y'"));
    EXPECT_EQ(GridCellLiteral(rs, -1, 0), QString());
}

// Lines split on CR LF or LF alone. Spaces and tabs are trimmed and empty lines dropped. If every
// line is a number, each is written with a leading space for non-negatives and rounded to 4
// decimals (1.23456 gives 1.2346), then joined by ", ". One non-number line quotes them all, "12"
// included, and inner quotes are not doubled.
TEST(SqlWindowLogicTest, PasteSpecialMakesAValueList) {
    const struct {
        const char* clipboard;
        const char* list;
    } cases[] = {
        {"10\r\n20\r\n\r\n-3.5\r\n", " 10,  20, -3.5"},
        {" 7 \r\n\t8\t\r\n", " 7,  8"},
        {"1.23456\r\n0", " 1.2346,  0"},
        {"ABC\r\n12\r\n", "'ABC', '12'"},
        {"juan\t\r\nO'Hara\r\n", "'juan', 'O'Hara'"},
        {"1\n2", " 1,  2"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasteSpecialText(QString::fromUtf8(c.clipboard)), QString::fromUtf8(c.list)) << c.clipboard;
}

TEST(SqlWindowLogicTest, ColumnsListAndRowsAsText) {
    // Every name gets its own line ending in CR LF. A comma follows every name but the last.
    EXPECT_EQ(ColumnsListText({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}),
              QStringLiteral("A,\r\nB,\r\nC\r\n"));
    EXPECT_EQ(ColumnsListText({QStringLiteral("ONLY")}), QStringLiteral("ONLY\r\n"));

    db::Recordset rs;
    rs.appendField(QStringLiteral("N"), db::Type::Integer);
    rs.appendField(QStringLiteral("T"), db::Type::VarChar, 10);
    for (int i = 1; i <= 2; ++i) {
        rs.addNew();
        rs.setValue(0, i);
        if (i == 1) rs.setValue(1, QStringLiteral("uno"));
        rs.update();
    }
    // Each field is followed by one space, and rows are joined by CR LF with none after the last.
    // Row 2's null T is empty, so the row gives "2", space, nothing, space.
    EXPECT_EQ(RowsAsText(rs), QStringLiteral("1 uno \r\n2  "));
}

TEST(SqlWindowLogicTest, KillSessionAsksWithTheStatement) {
    // An empty SID gives no request at all, unlike the invalid numbers below, which get a request
    // with a refusal.
    EXPECT_FALSE(KillSessionFor(QString(), QStringLiteral("7"), QStringLiteral("SCOTT"), QStringLiteral("pc")));
    const auto request =
        KillSessionFor(QStringLiteral("123"), QStringLiteral("4567"), QStringLiteral("SCOTT"), QStringLiteral("pc-01") + QChar(0));
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->refusal.isEmpty());
    EXPECT_EQ(request->statement, QStringLiteral("ALTER SYSTEM KILL SESSION '123,4567'"));
    // The question names the user and machine, then repeats the exact statement that will run.
    EXPECT_EQ(request->question, QStringLiteral("Kill the session of SCOTT at pc-01\r\nALTER SYSTEM KILL SESSION '123,4567'?"));
}

// The grid's cells can be edited: only whole numbers reach the statement.
TEST(SqlWindowLogicTest, KillSessionRefusesSidAndSerialThatAreNotWholeNumbers) {
    // Only the SID " 12 " is accepted, after trimming. An empty serial, a comma, a minus sign, a
    // fraction or letters are each refused.
    const struct {
        const char* sid;
        const char* serial;
        const char* statement;  // nullptr: refused
    } cases[] = {
        {" 12 ", "345", "ALTER SYSTEM KILL SESSION '12,345'"},
        {"12", "", nullptr},
        {"12", "345' immediate --", nullptr},
        {"12,1", "345", nullptr},
        {"-12", "345", nullptr},
        {"12.5", "345", nullptr},
        {"x", "345", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sid) + " / " + c.serial);
        const auto request = KillSessionFor(QString::fromUtf8(c.sid), QString::fromUtf8(c.serial), QStringLiteral("SCOTT"),
                                            QStringLiteral("pc"));
        // A refusal is still a request: it comes with an empty statement and the refusal text
        // filled.
        ASSERT_TRUE(request);
        if (c.statement) {
            EXPECT_EQ(request->statement, QString::fromUtf8(c.statement));
            EXPECT_TRUE(request->refusal.isEmpty());
        } else {
            EXPECT_TRUE(request->statement.isEmpty());
            // The refusal echoes SID and SERIAL# as given, untrimmed, each on its own line.
            EXPECT_EQ(request->refusal, QStringLiteral("SID and SERIAL# must be whole numbers.\r\nSID: ") +
                                            QString::fromUtf8(c.sid) + QStringLiteral("\r\nSERIAL#: ") +
                                            QString::fromUtf8(c.serial));
        }
    }
}

// Engines that end a session by its id alone: the same question, only whole numbers asked about.
TEST(SqlWindowLogicTest, KillCatalogSessionAsksAboutAWholeNumberOnly) {
    // An empty id gives no request. " 4711 " is trimmed, and the bare number becomes the
    // statement, shown as "Session 4711?".
    EXPECT_FALSE(KillCatalogSessionFor(QString(), QStringLiteral("ana"), QStringLiteral("pc")));
    const auto asked = KillCatalogSessionFor(QStringLiteral(" 4711 "), QStringLiteral("ana"), QStringLiteral("pc-01") + QChar(0));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->statement, QStringLiteral("4711"));
    EXPECT_EQ(asked->question, QStringLiteral("Kill the session of ana at pc-01\r\nSession 4711?"));
    // Text after a number, a negative, a fraction and letters are each refused, with an empty
    // statement.
    for (const char* id : {"4711); select pg_sleep(9", "-1", "12.5", "x"}) {
        SCOPED_TRACE(id);
        const auto refused = KillCatalogSessionFor(QString::fromUtf8(id), QStringLiteral("ana"), QStringLiteral("pc"));
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->statement.isEmpty());
        EXPECT_EQ(refused->refusal, QStringLiteral("The session id must be a whole number.\r\nSID: ") + QString::fromUtf8(id));
    }
}

TEST(SqlWindowLogicTest, OpenObjectTakesTheFirstOwnerNameAndTypeColumns) {
    // The parallel lists are column names and row values. OWNER, OBJECT_NAME and OBJECT_TYPE are
    // picked by name, and SUBOBJECT_NAME is skipped.
    const GridObjectRef ref = ObjectOfRow(
        {QStringLiteral("OWNER"), QStringLiteral("OBJECT_NAME"), QStringLiteral("SUBOBJECT_NAME"), QStringLiteral("OBJECT_TYPE")},
        {QStringLiteral("SCOTT"), QStringLiteral("PA_FACTURAS"), QString(), QStringLiteral("PACKAGE BODY")});
    EXPECT_EQ(ref.owner, QStringLiteral("SCOTT"));
    EXPECT_EQ(ref.name, QStringLiteral("PA_FACTURAS"));
    EXPECT_EQ(ref.type, QStringLiteral("PACKAGE BODY"));
}

TEST(SqlWindowLogicTest, SlotFilesCarryTheTabNumber) {
    // Slot 2 belongs to tab Aux1, so the file carries the slot number, which is one more than the
    // tab's.
    EXPECT_EQ(AuxSlotFile(2), QStringLiteral("Aux2.rst.dat")) << "tab Aux1";
    EXPECT_EQ(AuxSlotFile(4), QStringLiteral("Aux4.rst.dat")) << "tab Aux3";
}

TEST(SqlWindowLogicTest, LongValuesGoToTheMultiLineEditor) {
    // A value goes to the multi-line editor when it is longer than 120 characters, holds a line
    // break, or the flag is true.
    EXPECT_FALSE(NeedsMultiLineEditor(QString(120, QLatin1Char('x')), false));
    EXPECT_TRUE(NeedsMultiLineEditor(QString(121, QLatin1Char('x')), false));
    EXPECT_TRUE(NeedsMultiLineEditor(QStringLiteral("a\nb"), false));
    EXPECT_TRUE(NeedsMultiLineEditor(QStringLiteral("a"), true));
}

TEST(SqlWindowLogicTest, StateIsSavedAfterTwoMinutes) {
    const QDateTime last(QDate(2025, 5, 1), QTime(10, 0, 0));
    // Exactly 120 seconds is not due, but 121 is. An invalid QDateTime as the last save is always
    // due.
    EXPECT_FALSE(StateSaveDue(last, last.addSecs(120)));
    EXPECT_TRUE(StateSaveDue(last, last.addSecs(121)));
    EXPECT_TRUE(StateSaveDue(QDateTime(), last)) << "never saved";
}

TEST(SqlWindowLogicTest, ActivityQueriesAndTableData) {
    // Splitting on CR LF gives 18 parts: 17 lines and the empty piece after the final break.
    const QStringList lines = ActivityQueriesText(10000042).split(kCrLf);
    ASSERT_EQ(lines.size(), 18) << "17 lines and a final line break";
    EXPECT_EQ(lines[1], QStringLiteral("where taskid=10000042"));
    EXPECT_EQ(lines[7], QStringLiteral("where taskid=10000042"));
    EXPECT_EQ(lines[13], QStringLiteral("where fecha > date('now','-1 day')"));
    EXPECT_EQ(lines[15], QStringLiteral("--*--"));
    EXPECT_EQ(lines[16], QStringLiteral("--*--"));
    EXPECT_EQ(lines[17], QString());

    // With Oracle the owner qualifies the table and rows stop at rownum<50. With SQLite and no
    // owner it is "LIMIT 50".
    EXPECT_EQ(ViewTableDataText(QStringLiteral("EMP"), QStringLiteral("SCOTT"), *db::MakeDialect(ServerEngine::Oracle)),
              QStringLiteral("Select * from\r\nSCOTT.EMP\r\nWhere rownum<50"));
    EXPECT_EQ(ViewTableDataText(QStringLiteral("EMP"), QString(), *db::MakeDialect(ServerEngine::Sqlite)), QStringLiteral("Select * from\r\nEMP\r\nLIMIT 50"));
}

TEST(SqlWindowLogicTest, ActivityRowsNameTheirObjectAndCompareFiles) {
    const struct {
        const char* label;
        const char* type;
        const char* owner;
        const char* name;
    } cases[] = {
        {"PACKAGE BODY SCOTT.PKG_X", "PACKAGE BODY", "SCOTT", "PKG_X"},
        {"PROCEDURE HR.P1(a number)", "PROCEDURE", "HR", "P1"},
        {"TABLE EMP", "TABLE", "EMP", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        // The label is "TYPE OWNER.NAME(args)", where the type may have spaces and the arguments
        // are dropped. With no dot, the single word lands in owner and name stays empty ("TABLE
        // EMP"). An empty label gives all empty.
        const ActivityObject object = ParseActivityObject(QString::fromLatin1(c.label));
        EXPECT_EQ(object.type, QString::fromLatin1(c.type)) << c.label;
        EXPECT_EQ(object.owner, QString::fromLatin1(c.owner)) << c.label;
        EXPECT_EQ(object.name, QString::fromLatin1(c.name)) << c.label;
    }
    // Only "/" becomes "-"; spaces and dots stay.
    EXPECT_EQ(SafeTitle(QStringLiteral("DEV/ORCL-PACKAGE BODY HR.P.txt")), QStringLiteral("DEV-ORCL-PACKAGE BODY HR.P.txt"));
    // In the first trace "http:" is dropped and the rest of each "/" and ":" becomes "-". In the
    // second, "SQLITE:" keeps its name and both separators become "-". Both end in "-Hoy.txt".
    EXPECT_EQ(TodaysSourceFile(QStringLiteral("http://srv:8080/db")), QStringLiteral("--srv-8080-db-Hoy.txt"));
    EXPECT_EQ(TodaysSourceFile(QStringLiteral("SQLITE:/home/u/demo.db3")), QStringLiteral("SQLITE--home-u-demo.db3-Hoy.txt"));
}

}  // namespace
