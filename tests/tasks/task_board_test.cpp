// The task board without windows: captions and their parsing, what opening an item does, the
// placement and arrangement of items, their storage in _contents.ini, dropped files, and the
// object named by a row of the recent-activity grid.
#include "foundation/object_text.h"
#include "db/recordset.h"
#include "foundation/error.h"
#include "foundation/ini_store.h"
#include "tasks/task_board.h"
#include "tasks/task_store.h"
#include "tasks/work_activity.h"
#include "foundation/system_desktop.h"
#include "tasks/work_items.h"
#include "tests/test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Every caption 700 twips wide: items are 1000 x 900.
TaskBoard FixedBoard() {
    // A fixed measuring function makes item sizes independent of the fonts on the machine running
    // the tests.
    return TaskBoard([](const QString&) { return 700; });
}

// Gives each index a distinct caption, so none is refused as a duplicate.
QString Caption(int i) { return QStringLiteral("T%1 (TABLE, SCOTT)").arg(i); }

// ItemCaption writes "name (type, location)", or "name (type)" when the location is empty.
// ParseItemCaption reverses it, with or without the inserted line break, even for locations with
// spaces or slashes.
TEST(ItemCaptions, BuildAndParseBack) {
    const ItemRef refs[] = {
        {"EMP", "TABLE", "SCOTT"},
        {"report.xls", "File", ""},
        {"PK_INVOICES", "PACKAGE BODY", "HR"},
        {"Queries", "SQL", "Queries-3.txt"},
        {"File", "Exe", "/opt/tools/run it"},
        {"notes.txt", "File", "/home/ana/docs"},
    };
    for (const ItemRef& ref : refs) {
        const QString caption = ItemCaption(ref);
        EXPECT_EQ(ParseItemCaption(caption), ref) << caption.toStdString();
        EXPECT_EQ(ParseItemCaption(WithLineBreak(caption)), ref) << caption.toStdString();
    }
    EXPECT_EQ(ItemCaption({"EMP", "TABLE", "SCOTT"}), "EMP (TABLE, SCOTT)");
    EXPECT_EQ(ItemCaption({"report.xls", "File", ""}), "report.xls (File)");
}

// WithLineBreak puts "\n" before the last "(" and keeps the space before it. A caption that
// already has a line break, or has no parenthesis, is left unchanged. The second check shows the
// inserted break is the only change.
TEST(ItemCaptions, LineBreakGoesBeforeTheLastParenthesis) {
    const struct {
        const char* caption;
        const char* shown;
    } cases[] = {
        {"EMP (TABLE, SCOTT)", "EMP \n(TABLE, SCOTT)"},
        {"f(x) (PACKAGE, HR)", "f(x) \n(PACKAGE, HR)"},
        {"EMP \n(TABLE, SCOTT)", "EMP \n(TABLE, SCOTT)"},  // already in two lines
        {"two\r\nlines (File)", "two\r\nlines (File)"},
        {"no parenthesis", "no parenthesis"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithLineBreak(QString::fromUtf8(c.caption)), QString::fromUtf8(c.shown)) << c.caption;
        EXPECT_EQ(WithoutLineBreaks(WithLineBreak(QString::fromUtf8(c.caption))),
                  WithoutLineBreaks(QString::fromUtf8(c.caption)));
    }
}

// Parsing trims spaces and splits at the last "(", so parentheses inside the name stay. Only the
// first comma divides type from location, so later commas stay in the location. An empty name and
// type fails CaptionParses, while the empty caption parses as a File with no name.
TEST(ItemCaptions, ParsingTable) {
    const struct {
        const char* caption;
        ItemRef item;
        bool parses;
    } cases[] = {
        {" PK ( PACKAGE BODY , HR ) ", {"PK", "PACKAGE BODY", "HR"}, true},
        {"f(x) (PACKAGE, HR)", {"f(x)", "PACKAGE", "HR"}, true},
        {"report.xls (file)", {"report.xls", "file", ""}, true},
        // A single word that is not "file" is a location of a file.
        {"budget.pdf (/home/ana/docs)", {"budget.pdf", "File", "/home/ana/docs"}, true},
        {"plain name", {"plain name", "File", ""}, true},
        {"A (Objects, C:\\x, y)", {"A", "Objects", "C:\\x, y"}, true},
        {"(, SCOTT)", {"", "", "SCOTT"}, false},
        {"", {"", "File", ""}, true},
    };
    for (const auto& c : cases) {
        const ItemRef got = ParseItemCaption(QString::fromUtf8(c.caption));
        EXPECT_EQ(got, c.item) << c.caption;
        EXPECT_EQ(CaptionParses(got), c.parses) << c.caption;
    }
}

// A schema-like or empty location resolves to the task folder, and a path location is kept as it
// is. Picture names are matched trimmed and without regard to case, and unknown types fall back to
// File.
TEST(ItemCaptions, FullPathAndPicture) {
    const QString task = QStringLiteral("/data/Tasks/00000015");
    const struct {
        const char* location;
        const char* fullPath;
    } paths[] = {{"SCOTT", "/data/Tasks/00000015"},
                 {"", "/data/Tasks/00000015"},
                 {"/home/ana/docs", "/home/ana/docs"},
                 {"C:\\Docs\\a.doc", "C:\\Docs\\a.doc"}};
    for (const auto& p : paths)
        EXPECT_EQ(ItemFullPath({"x", "File", QString::fromUtf8(p.location)}, task), QString::fromUtf8(p.fullPath));

    const struct {
        const char* type;
        const char* image;
    } pictures[] = {{"PACKAGE BODY", "Texto"}, {"package", "Compile"}, {"TABLE", "Desc"},  {"View", "Data"},
                    {"TRIGGER", "Texto"},      {"FUNCTION", "Texto"},  {"PROCEDURE", "Texto"}, {"objects", "Norvane"},
                    {" file ", "File"},        {"SEQUENCE", "File"},   {"BODY", "File"},   {"", "File"}};
    for (const auto& p : pictures)
        EXPECT_EQ(ItemImageName(QString::fromUtf8(p.type)), QString::fromUtf8(p.image)) << p.type;
}

// Mode 0 and mode 1 differ for tables and views: mode 0 describes a table or shows a view's code,
// mode 1 shows data. A File item opens in the file window when its extension is .txt in any case;
// otherwise it goes to the desktop handler.
TEST(ItemOpening, ActionByTypeAndMode) {
    const struct {
        const char* name;
        const char* type;
        int mode;
        ItemAction action;
    } cases[] = {
        {"EMP", "Table", 0, ItemAction::DescTable},  {"EMP", " TABLE ", 1, ItemAction::ViewData},
        {"V1", "view", 0, ItemAction::ShowCode},     {"V1", "VIEW", 1, ItemAction::ViewData},
        {"a.xls", "File", 0, ItemAction::OpenFile},  {"a.xls", "File", 1, ItemAction::OpenFile},
        {"q.TXT", "file", 0, ItemAction::FileWindow}, {"q.txt", "File", 1, ItemAction::FileWindow},
        {"x", "SQL", 1, ItemAction::SqlWindow},      {"x", "Objects", 0, ItemAction::AllObjects},
        {"File", "exe", 1, ItemAction::RunProgram},  {"File", "Doc", 0, ItemAction::OpenDocument},
        {"PK", "PACKAGE BODY", 1, ItemAction::ShowCode}, {"TRG", "TRIGGER", 0, ItemAction::ShowCode},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemActionFor({c.name, c.type, ""}, c.mode), c.action) << c.name << " " << c.type << " " << c.mode;
    EXPECT_FALSE(CanListReferences({"a.xls", "file", ""}));
    EXPECT_TRUE(CanListReferences({"EMP", "TABLE", "SCOTT"}));
}

// A file inside the task folder gets an empty location. One elsewhere keeps its directory, so the
// full path plus "/" plus the name rebuilds the chosen file. ExeDocReference always names the item
// "File", stores the whole path, and chooses Exe only for an .exe extension in any case, so
// ".exec" is a Doc.
TEST(ItemOpening, ReferencesFromPathsAndTypedPaths) {
    const QString task = QDir::tempPath();
    EXPECT_EQ(FileReference(task + "/a.sql", task), (ItemRef{"a.sql", "File", ""}));
    EXPECT_EQ(FileReference("/home/ana/docs/budget.pdf", task), (ItemRef{"budget.pdf", "File", "/home/ana/docs"}));
    // Chosen elsewhere, the item opens the chosen file again.
    const ItemRef chosen = ParseItemCaption(ItemCaption(FileReference("/home/ana/docs/budget.pdf", task)));
    EXPECT_EQ(ItemFullPath(chosen, task) + "/" + chosen.name, "/home/ana/docs/budget.pdf");

    EXPECT_EQ(ExeDocReference("/opt/x/Tool.ExE"), (ItemRef{"File", "Exe", "/opt/x/Tool.ExE"}));
    EXPECT_EQ(ExeDocReference("/opt/x/setup.exec"), (ItemRef{"File", "Doc", "/opt/x/setup.exec"}));
    EXPECT_EQ(ExeDocReference("/home/ana/plan.odt"), (ItemRef{"File", "Doc", "/home/ana/plan.odt"}));
}

// Quotes group a program or argument containing spaces and are removed, and leading blanks are
// skipped. A drag starts only past 60 in either axis: moving from (100,100) to (160,40) is 60 and
// 60, so no drag; to (161,100) is 61, and to (100,39) is 61, so both drag.
TEST(ItemOpening, CommandLineSplitAndDragDistance) {
    const CommandLineParts quoted = SplitCommandLine("\"/opt/my tools/run\" -a \"b c\"");
    EXPECT_EQ(quoted.program, "/opt/my tools/run");
    EXPECT_EQ(quoted.arguments, (QStringList{"-a", "b c"}));
    const CommandLineParts plain = SplitCommandLine("  xdg-open \"/data/Tasks/00000015\"");
    EXPECT_EQ(plain.program, "xdg-open");
    EXPECT_EQ(plain.arguments, QStringList{"/data/Tasks/00000015"});

    EXPECT_FALSE(DragStarted({100, 100}, {160, 40}));
    EXPECT_TRUE(DragStarted({100, 100}, {161, 100}));
    EXPECT_TRUE(DragStarted({100, 100}, {100, 39}));
}

// On a 3000x4000 board the first 1000x900 item sits at (200,300). The next x is 200+1000+100=1300,
// rounded up to the grid as 1400. After that, 1400+1000+100=2500 rounds to 2600, and 2600+1000
// passes 3000, so the row ends and the third item goes to x 200, y 300+900+100=1300.
TEST(BoardPlacement, RowsThenBelowTheItemInTheWay) {
    TaskBoard board = FixedBoard();
    const QSize size(3000, 4000);
    const int a = board.AddItemString(Caption(1), size);
    const int b = board.AddItemString(Caption(2), size);
    const int c = board.AddItemString(Caption(3), size);
    const int d = board.AddItemString(Caption(4), size);
    EXPECT_EQ(board.Item(a)->rect, QRect(200, 300, 1000, 900));
    // 100 twips clear of the first item, on the 200-twip grid.
    EXPECT_EQ(board.Item(b)->rect.topLeft(), QPoint(1400, 300));
    // The row is full: back to the left, 100 below the item that blocked the last place.
    EXPECT_EQ(board.Item(c)->rect.topLeft(), QPoint(200, 1300));
    EXPECT_EQ(board.Item(d)->rect.topLeft(), QPoint(1400, 1300));
    // Placing an item again does not count it as in its own way.
    EXPECT_EQ(board.Place(a, size), QPoint(200, 300));
}

// On a 1200x1000 board each row holds one item. The third item's next row would start at
// 1300+900+100=2300, past 2000, so the search stops and the test expects it on b's place,
// overlapping b.
TEST(BoardPlacement, StopsOnceTheItemPassesTwiceTheBoardHeight) {
    TaskBoard board = FixedBoard();
    const QSize size(1200, 1000);  // one column; places end below 2000
    const int a = board.AddItemString(Caption(1), size);
    const int b = board.AddItemString(Caption(2), size);
    ASSERT_EQ(board.Item(b)->rect.topLeft(), QPoint(200, 1300));
    const int c = board.AddItemString(Caption(3), size);
    EXPECT_EQ(board.Item(c)->rect.topLeft(), QPoint(200, 1300));
    EXPECT_TRUE(board.Item(c)->rect.intersects(board.Item(b)->rect));
    EXPECT_EQ(board.Item(a)->rect.topLeft(), QPoint(200, 300));
}

// Arrange ignores where items stand: item 2, moved to (200,300), still ends second in the row,
// because placement follows item numbers.
TEST(BoardPlacement, ArrangePlacesEveryItemInBoardOrder) {
    TaskBoard board = FixedBoard();
    const QSize size(3000, 4000);
    for (int i = 1; i <= 3; ++i) board.AddItemString(Caption(i), size);
    board.Move(1, {5000, 5000});
    board.Move(2, {200, 300});
    board.Move(3, {900, 2000});
    board.Arrange(size);
    EXPECT_EQ(board.Item(1)->rect.topLeft(), QPoint(200, 300));
    EXPECT_EQ(board.Item(2)->rect.topLeft(), QPoint(1400, 300));
    EXPECT_EQ(board.Item(3)->rect.topLeft(), QPoint(200, 1300));
}

// AddItemString returns the new item's number, or 0 for a caption already on the board. That
// comparison ignores line breaks but respects letter case. A removed number is handed out again
// and keeps its position among Items(), and SetCaption re-inserts the line break.
TEST(BoardItems, OneItemPerCaptionAndNumbersReused) {
    TaskBoard board = FixedBoard();
    const QSize size(9000, 9000);
    EXPECT_EQ(board.AddItemString("EMP (TABLE, SCOTT)", size), 1);
    EXPECT_EQ(board.AddItemString("EMP (TABLE, SCOTT)", size), 0);
    EXPECT_EQ(board.AddItemString("EMP \n(TABLE, SCOTT)", size), 0);
    EXPECT_EQ(board.AddItemString("emp (TABLE, SCOTT)", size), 2);
    EXPECT_EQ(board.AddItemString("DEPT (TABLE, SCOTT)", size), 3);
    EXPECT_EQ(board.Item(1)->caption, "EMP \n(TABLE, SCOTT)");
    ASSERT_TRUE(board.Remove(2));
    EXPECT_EQ(board.AddItemString("BONUS (TABLE, SCOTT)", size), 2);
    EXPECT_EQ(board.Items()[1].caption, "BONUS \n(TABLE, SCOTT)");

    board.SetCaption(2, "A much longer caption (TABLE, SCOTT)");
    EXPECT_EQ(board.Item(2)->caption, "A much longer caption \n(TABLE, SCOTT)");
}

// The default measuring function is enough here, since only numbers are checked. One past the
// limit is refused with 0, and freeing number 77 lets the next item take it.
TEST(BoardItems, NoMoreThan128AtOnce) {
    TaskBoard board;
    const QSize size(9000, 9000);
    for (int i = 1; i <= kMaxLiveItems; ++i) ASSERT_EQ(board.AddItemString(Caption(i), size), i);
    EXPECT_EQ(board.AddItemString(Caption(129), size), 0);
    EXPECT_EQ(board.Count(), kMaxLiveItems);
    board.Remove(77);
    EXPECT_EQ(board.AddItemString(Caption(129), size), 77);
}

// Each test starts from an empty task context with task 15 selected, and writes to that task's
// contents file.
class BoardFileTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        CurrentTask() = TaskContext{};
        SelectTask(15);
        contents = TaskContentsFile();
    }
    QString contents;
};

// Save drops every old Content key, here the stale 3, and writes keys 1..n in board order as
// "x,y,w,h,caption". The caption is last and without its line break, so commas inside it survive.
// Other sections are untouched.
TEST_F(BoardFileTest, SaveRewritesTheSectionInBoardOrder) {
    IniWrite("Content", "3", "1,1,1,1,stale (File)", contents);
    IniWrite("Task", "Name", "Facturas", contents);
    TaskBoard board = FixedBoard();
    const QSize size(3000, 4000);
    board.AddItemString("EMP (TABLE, SCOTT)", size);
    board.AddItemString("a, b.txt (File)", size);
    board.Save(contents);
    EXPECT_EQ(IniSectionKeys("Content", contents), (QStringList{"1", "2"}));
    EXPECT_EQ(IniRead("Content", "1", contents), "200,300,1000,900,EMP (TABLE, SCOTT)");
    EXPECT_EQ(IniRead("Content", "2", contents), "1400,300,1000,900,a, b.txt (File)");
    EXPECT_EQ(IniRead("Task", "Name", contents), "Facturas");

    TaskBoard again = FixedBoard();
    again.Load(contents, size);
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.Items()[1].caption, "a, b.txt \n(File)");
    EXPECT_EQ(again.Items()[1].rect, QRect(1400, 300, 1000, 900));
}

// On a 3000x2000 board, Load pulls positions past 3000-400=2600 or 2000-400=1600 back to those
// limits and leaves negative ones alone. A value it cannot read still becomes an item at (0,0)
// with an empty caption. Key 6 is missing, so key 7 is never read.
TEST_F(BoardFileTest, LoadPullsItemsBackInsideAndStopsAtTheFirstGap) {
    const struct {
        const char* value;
        QPoint place;
    } cases[] = {
        {"5000,300,10,10,A (File)", {2600, 300}},   // beyond the right edge
        {"200,9000,10,10,B (File)", {200, 1600}},   // beyond the bottom
        {"2600,1600,10,10,C (File)", {2600, 1600}}, // at the limit: stays
        {"-50,-80,10,10,D (File)", {-50, -80}},
        {"garbage", {0, 0}},                         // still an item, with what it carries
    };
    int key = 0;
    for (const auto& c : cases) IniWrite("Content", QString::number(++key), QString::fromUtf8(c.value), contents);
    IniWrite("Content", "7", "200,300,10,10,after the gap (File)", contents);

    TaskBoard board = FixedBoard();
    board.Load(contents, QSize(3000, 2000));
    ASSERT_EQ(board.Count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(board.Items()[i].number, i + 1);
        EXPECT_EQ(board.Items()[i].rect.topLeft(), cases[i].place) << cases[i].value;
        // The size comes from the caption, not from the file.
        EXPECT_EQ(board.Items()[i].rect.size(), QSize(1000, 900));
    }
    EXPECT_EQ(board.Items()[4].caption, "");
    EXPECT_EQ(board.Items()[0].caption, "A \n(File)");
}

// Loading reads as many keys as items can exist, so a full board comes back whole.
TEST_F(BoardFileTest, EveryItemSavedComesBack) {
    // The default board and a 20000x20000 size are used; only the captions and their order are
    // checked.
    TaskBoard board;
    const QSize size(20000, 20000);
    for (int i = 1; i <= kMaxLiveItems; ++i) board.AddItemString(Caption(i), size);
    board.Save(contents);
    TaskBoard again;
    again.Load(contents, size);
    ASSERT_EQ(again.Count(), kMaxLiveItems);
    // Index 100 holding caption 101 shows that Load keeps the saved order.
    EXPECT_EQ(WithoutLineBreaks(again.Items()[100].caption), Caption(101));
    EXPECT_EQ(WithoutLineBreaks(again.Items().back().caption), Caption(128));
}

// A dropped file is copied into the task folder and overwrites an older copy, and its caption is
// returned. Dropping the task's own copy changes nothing, and a missing source raises RaisedError
// without creating a file.
TEST_F(BoardFileTest, DroppedFilesAreCopiedIntoTheTask) {
    const QString outside = dataPath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    WriteBytes(outside + "/plan.odt", "v1");
    EXPECT_EQ(DropFileIntoTask(outside + "/plan.odt", TaskFolder()), "plan.odt (File)");
    EXPECT_EQ(ReadBytes(TaskPath("plan.odt")), "v1");

    WriteBytes(outside + "/plan.odt", "v2");
    DropFileIntoTask(outside + "/plan.odt", TaskFolder());
    EXPECT_EQ(ReadBytes(TaskPath("plan.odt")), "v2");

    // The task's own file is left as it is.
    EXPECT_EQ(DropFileIntoTask(TaskPath("plan.odt"), TaskFolder()), "plan.odt (File)");
    EXPECT_EQ(ReadBytes(TaskPath("plan.odt")), "v2");
    EXPECT_EQ(QDir(TaskFolder()).entryList(QDir::Files), QStringList{"plan.odt"});

    EXPECT_THROW(DropFileIntoTask(outside + "/missing.odt", TaskFolder()), RaisedError);
    EXPECT_FALSE(QFile::exists(TaskPath("missing.odt")));
}

// TakeObjectText removes the type, owner and name from the front of the text, keeping their letter
// case, and leaves the rest in the string. A "(" after the name is consumed along with it, and a
// quoted owner loses its quotes.
TEST(ActivityRows, ObjectTextAsTheLogWritesIt) {
    const struct {
        const char* text;
        WorkObject object;
        const char* rest;
    } cases[] = {
        {"PACKAGE BODY SCOTT.PKG_X as PROD", {"PACKAGE BODY", "SCOTT", "PKG_X", 0}, "as PROD"},
        {"package body hr.emp_pkg", {"package body", "hr", "emp_pkg", 0}, ""},
        {"PROCEDURE HR.P1(a number) x", {"PROCEDURE", "HR", "P1", 0}, "a number) x"},
        {"TABLE SCOTT.EMP", {"TABLE", "SCOTT", "EMP", 0}, ""},
        {"VIEW V1", {"VIEW", "V1", "", 0}, ""},
        {"TABLE \"My Owner\".x", {"TABLE", "My Owner", "", 0}, ".x"},
        {"", {"", "", "", 0}, ""},
    };
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.text);
        const ObjectText object = TakeObjectText(text);
        EXPECT_EQ((WorkObject{object.type, object.owner, object.name}), c.object) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.rest)) << c.text;
    }
}

// ObjectOfRow parses the object text of a log row, and reads the separate columns of a listing row
// even when they differ in letter case. The owner left unset comes back empty, and LINE gives 42.
TEST(ActivityRows, RowColumnsNameTheObject) {
    db::Recordset rows;
    rows.appendField("fecha", db::Type::VarChar, 30);
    rows.appendField("action", db::Type::VarChar, 50);
    rows.appendField("object", db::Type::VarChar, 300);
    rows.appendField("server", db::Type::VarChar, 50);
    ASSERT_TRUE(rows.addNew());
    rows.setValue(0, "2024-03-05 14:07:09");
    rows.setValue(1, "Compile");
    rows.setValue(2, "PACKAGE BODY SCOTT.PK_INV");
    rows.setValue(3, "prod");
    ASSERT_TRUE(rows.update());
    rows.moveFirst();
    EXPECT_EQ(ObjectOfRow(rows), (WorkObject{"PACKAGE BODY", "SCOTT", "PK_INV", 0}));

    db::Recordset listed;
    listed.appendField("OBJECT_NAME", db::Type::VarChar, 30);
    listed.appendField("object_type", db::Type::VarChar, 30);
    listed.appendField("Owner", db::Type::VarChar, 30);
    listed.appendField("LINE", db::Type::Integer);
    ASSERT_TRUE(listed.addNew());
    listed.setValue(0, "P1");
    listed.setValue(1, "PROCEDURE");
    listed.setValue(3, 42);
    ASSERT_TRUE(listed.update());
    listed.moveFirst();
    EXPECT_EQ(ObjectOfRow(listed), (WorkObject{"PROCEDURE", "", "P1", 42}));
}

}  // namespace
