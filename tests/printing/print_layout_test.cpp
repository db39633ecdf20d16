// The printers' logic without a printer: text lines and their pages, the grid's totals list and
// totals, its pages and page texts, and the column widths.
#include "db/field_types.h"
#include "printing/grid_print_layout.h"
#include "printing/text_print.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(TextPrintTest, CaptionEmptyLineThenTheTextLines) {
    // Each of \r\n, \n and \r ends one line; in the next check "ab\tc" has its tab at column 2, so
    // two spaces bring "c" to column 4.
    EXPECT_EQ(PrintTextLines(QStringLiteral("SQLITE:demo - PROCEDURE P"), QStringLiteral("a\r\nb\nc\rd")),
              QStringList({QStringLiteral("SQLITE:demo - PROCEDURE P"), QString(), QStringLiteral("a"), QStringLiteral("b"),
                           QStringLiteral("c"), QStringLiteral("d")}));
    // Empty lines and a last line end are kept; tabs go to the next fourth column.
    EXPECT_EQ(PrintTextLines(QStringLiteral("T"), QStringLiteral("x\r\n\r\n\tif\r\nab\tc\r\n")),
              QStringList({QStringLiteral("T"), QString(), QStringLiteral("x"), QString(), QStringLiteral("    if"),
                           QStringLiteral("ab  c"), QString()}));
    // An empty text still yields the caption and the empty line that follows it, but no text line.
    EXPECT_EQ(PrintTextLines(QStringLiteral("T"), QString()), QStringList({QStringLiteral("T"), QString()}));
}

// The arguments are a width of 10 characters and 3 lines per page: the five wrapped lines fill one
// page of 3 and a second page of 2.
TEST(TextPrintTest, LongLinesWrapAndLinesFillPages) {
    const QStringList lines{QStringLiteral("select a, b from t"), QStringLiteral("xxxxxxxxxxxxxx"), QStringLiteral("end")};
    const auto pages = LayOutTextPages(lines, 10, 3);
    ASSERT_EQ(pages.size(), 2u);
    // At the last space that fits; a word longer than the line is cut.
    EXPECT_EQ(pages[0], QStringList({QStringLiteral("select a, "), QStringLiteral("b from t"), QStringLiteral("xxxxxxxxxx")}));
    EXPECT_EQ(pages[1], QStringList({QStringLiteral("xxxx"), QStringLiteral("end")}));
    // No width: lines whole; an empty text still has its page.
    EXPECT_EQ(LayOutTextPages(lines, 0, 10).front(), lines);
    EXPECT_EQ(LayOutTextPages({}, 80, 60).size(), 1u);
    // A page size of 0 is treated as one line per page, so 3 lines give 3 pages.
    EXPECT_EQ(LayOutTextPages(lines, 80, 0).size(), 3u) << "a page holds at least one line";
}

TEST(GridTotalsTest, CountKeysAndSumOtherNumbers) {
    using namespace db::Type;
    std::vector<db::Field> fields;
    auto add = [&](const char* name, int type) {
        db::Field f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        fields.push_back(f);
    };
    // Only the ID_ and RELA_ number columns are counted and ABCDEFG01IMPORTE is summed; the text,
    // the timestamp, "count(*)", "TOTAL IMPORTE" and the text column ID_TEXTO get no total.
    add("ID_ABCDEFG01", Integer);
    add("RELA_XYZWVUT02", Numeric);
    add("ABCDEFG01IMPORTE", Double);
    add("ABCDEFG01NOMBRE", VarChar);
    add("ABCDEFG01FECHA", DBTimeStamp);
    add("count(*)", Integer);
    add("TOTAL IMPORTE", Double);
    add("ID_TEXTO", VarChar);
    EXPECT_EQ(GridTotals(fields), QStringList({QStringLiteral("count ID_ABCDEFG01"), QStringLiteral("count RELA_XYZWVUT02"),
                                               QStringLiteral("sum ABCDEFG01IMPORTE")}));
}

TEST(GridTotalsTest, TotalsListReadsCountAndSumItems) {
    // Items are split on commas and trimmed; the kind is read without regard to case, the column
    // name is kept as written, and "avg X", a "sum" with no column and empty items are dropped.
    const std::vector<GridTotal> totals = ParseTotalsList(QStringLiteral("count ID_A,sum PRECIO , avg X, sum , COUNT rela_b,,"));
    EXPECT_EQ(totals, (std::vector<GridTotal>{{TotalKind::Count, QStringLiteral("ID_A")},
                                               {TotalKind::Sum, QStringLiteral("PRECIO")},
                                               {TotalKind::Count, QStringLiteral("rela_b")}}));
    EXPECT_EQ(TotalsListText(totals), QStringLiteral("count ID_A, sum PRECIO, count rela_b"));
    EXPECT_TRUE(ParseTotalsList(QString()).empty());
}

TEST(GridTotalsTest, CountsFilledValuesAndSumsNumbers) {
    const struct {
        QStringList values;
        const char* count;
        const char* sum;
    } cases[] = {
        {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, "3", "6"},
        {{QStringLiteral("1.5"), QString(), QStringLiteral("2.25"), QStringLiteral(" ")}, "2", "3.75"},
        // The grid's decimal comma stays a comma; thousands marks are read either way.
        {{QStringLiteral("1,5"), QStringLiteral("2,25")}, "2", "3,75"},
        {{QStringLiteral("1.234,5"), QStringLiteral("1,234.5")}, "2", "2469,0"},
        {{QStringLiteral("0.1"), QStringLiteral("0.2")}, "2", "0.3"},
        {{QStringLiteral("-2"), QStringLiteral("2.00")}, "2", "0.00"},
        {{QStringLiteral("abc"), QStringLiteral("4")}, "2", "4"},
        {{}, "0", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountTotal(c.values), QString::fromLatin1(c.count)) << c.values.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(SumTotal(c.values), QString::fromLatin1(c.sum)) << c.values.join(QLatin1Char('|')).toStdString();
    }
}

GridPrintData sampleGrid() {
    GridPrintData data;
    data.title = QStringLiteral("Products");
    // Keys and captions differ only for NAME, so the tests can tell which one a total uses; the
    // HIDDEN column adds up to 7 + 1 + 1 = 9.
    data.keys = {QStringLiteral("ID_PROD"), QStringLiteral("NAME"), QStringLiteral("PRICE"), QStringLiteral("HIDDEN")};
    data.captions = {QStringLiteral("ID_PROD"), QStringLiteral("Name"), QStringLiteral("PRICE"), QStringLiteral("HIDDEN")};
    data.visible = {true, true, true, false};
    data.rows = {{QStringLiteral("1"), QStringLiteral("Bolt"), QStringLiteral("2.5"), QStringLiteral("7")},
                 {QStringLiteral("2"), QStringLiteral("Nut"), QString(), QStringLiteral("1")},
                 {QStringLiteral("3"), QString(), QStringLiteral("10"), QStringLiteral("1")}};
    return data;
}

TEST(GridTotalsTest, TotalsComeOutOverEveryRowInListOrder) {
    const GridPrintData data = sampleGrid();
    EXPECT_EQ(data.visibleColumns(), (std::vector<int>{0, 1, 2}));
    // Names are matched against the keys without regard to case; NOPE matches no column, so five
    // items give four lines.
    const auto lines = ComputeTotals(data, ParseTotalsList(QStringLiteral("sum price, count ID_PROD, count name, sum NOPE, sum HIDDEN")));
    ASSERT_EQ(lines.size(), 4u) << "a column the grid lacks has no total";
    EXPECT_EQ(lines[0].label, QStringLiteral("Sum of PRICE"));
    // 2.5 plus the empty price plus 10 gives 12.5; the count of NAME is 2 because row 3 is empty,
    // and its label uses the caption "Name".
    EXPECT_EQ(lines[0].value, QStringLiteral("12.5"));
    EXPECT_EQ(lines[1].value, QStringLiteral("3"));
    EXPECT_EQ(lines[2].label, QStringLiteral("Count of Name"));
    EXPECT_EQ(lines[2].value, QStringLiteral("2"));
    EXPECT_EQ(lines[3].value, QStringLiteral("9")) << "a hidden column still totals";
}

TEST(GridTotalsTest, ToggleAddsSumOrCountAndRemovesAgain) {
    const GridPrintData data = sampleGrid();
    std::vector<GridTotal> totals;
    // PRICE gets a sum and NAME a count, each stored under the key's spelling; a name the grid
    // lacks is ignored.
    ToggleTotal(totals, data, QStringLiteral("PRICE"));
    ToggleTotal(totals, data, QStringLiteral("Name"));
    ToggleTotal(totals, data, QStringLiteral("missing"));
    EXPECT_EQ(TotalsListText(totals), QStringLiteral("sum PRICE, count NAME"));
    // Matching ignores case, so "price" removes the sum on PRICE.
    ToggleTotal(totals, data, QStringLiteral("price"));
    EXPECT_EQ(TotalsListText(totals), QStringLiteral("count NAME"));
}

TEST(GridPagesTest, RowsFillPagesAndTheTotalsFollowTheLastRow) {
    using P = GridPage;
    // As the cases read, each page is its first row, its row count, its first totals line and its
    // totals line count; the totals block takes one extra empty line before it.
    const struct {
        const char* what;
        int rows, totals, perPage;
        std::vector<GridPage> pages;
    } cases[] = {
        {"nothing: one empty page", 0, 0, 10, {P{0, 0, 0, 0}}},
        {"rows only", 25, 0, 10, {P{0, 10, 0, 0}, P{10, 10, 0, 0}, P{20, 5, 0, 0}}},
        {"the block fits under the last rows", 25, 2, 10, {P{0, 10, 0, 0}, P{10, 10, 0, 0}, P{20, 5, 0, 2}}},
        {"exactly full with the empty line", 7, 2, 10, {P{0, 7, 0, 2}}},
        {"one line short: the block moves whole", 8, 2, 10, {P{0, 8, 0, 0}, P{8, 0, 0, 2}}},
        {"a block longer than a page is split", 10, 12, 10, {P{0, 10, 0, 0}, P{10, 0, 0, 9}, P{10, 0, 9, 3}}},
        {"totals of no rows", 0, 2, 10, {P{0, 0, 0, 2}}},
    };
    for (const auto& c : cases) EXPECT_EQ(LayOutGridPages(c.rows, c.totals, c.perPage), c.pages) << c.what;
}

TEST(GridPagesTest, PageTextsTakeThePageNumber) {
    // The default is six page texts, of which only the fifth is filled; [:Page:] becomes the page
    // number and [:Pages:] the page count.
    EXPECT_EQ(DefaultPageTexts(), QStringList({QString(), QString(), QString(), QString(), QStringLiteral("Pág [:Page:]"), QString()}));
    EXPECT_EQ(PageText(QStringLiteral("Pág [:Page:]"), 3, 7), QStringLiteral("Pág 3"));
    EXPECT_EQ(PageText(QStringLiteral("[:Page:] / [:Pages:]"), 2, 7), QStringLiteral("2 / 7"));
    EXPECT_EQ(PageText(QString(), 1, 1), QString());
}

TEST(GridPagesTest, WideColumnsNarrowFirstAndNeverBelowTheMinimum) {
    // The arguments are the widths, the room and the minimum width. 450 in 250 is 200 too wide, so
    // the 300 column narrows to the next widest, 100; in 200, the two 100s then share the last 50
    // and become 75 each.
    EXPECT_EQ(FitColumnWidths({100, 50}, 200, 10), (std::vector<int>{100, 50}));
    EXPECT_EQ(FitColumnWidths({300, 50, 100}, 250, 10), (std::vector<int>{100, 50, 100}));
    EXPECT_EQ(FitColumnWidths({300, 50, 100}, 200, 10), (std::vector<int>{75, 50, 75}));
    // Three columns at the minimum of 20 still need 60 pixels, more than the 20 available; they
    // stay at 20 and the room is exceeded.
    EXPECT_EQ(FitColumnWidths({30, 30, 30}, 20, 20), (std::vector<int>{20, 20, 20})) << "too many columns: clipped at the minimum";
}

}  // namespace
