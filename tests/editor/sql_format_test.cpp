// The SQL formatter: the house layout of clauses, lists, conditions, CASE and DECODE, comments
// and literals.
#include "editor/sql_format.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Expected texts are written with "\n" for each CR LF.
QString Crlf(const char* text) { return QString::fromUtf8(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")); }

TEST(PrettySql, OneLineQueryBecomesEightLines) {
    const QString out = PrettySQL(QStringLiteral("select a, b from t where x = 1 and y = 2"));
    EXPECT_EQ(out, Crlf("select\n\t a\n\t,b \nfrom\n\tt \nwhere\n\tx = 1 \n\tand y = 2"));
    EXPECT_EQ(out.count(QStringLiteral("\r\n")), 7);
}

TEST(PrettySql, LayoutRules) {
    const struct {
        const char* name;
        const char* in;  // "\n" is CR LF here too
        const char* out;
    } cases[] = {
        {"keywords in any case", "SELECT A FROM T", "SELECT\n\tA \nFROM\n\tT"},
        {"input layout and tabs do not count", "  select\ta,\n\t\tb\nfrom   t\n",
         "select\n\t a\n\t, b \nfrom\n\tt"},
        {"items inside parentheses stay on one line", "select f(a, b, c) from t", "select\n\tf( a, b,c) \nfrom\n\tt"},
        {"decode breaks before every second comma", "select decode(x, 1, 'a', 2, 'b', 'c') from t",
         "select\n\tdecode( x\n\t\t\t, 1,'a' \n\t\t\t, 2,'b' \n\t\t\t,'c' ) \nfrom\n\tt"},
        {"the and of a between stays, the next and breaks", "select * from t where a between 1 and 2 and b = 3",
         "select\n\t* \nfrom\n\tt \nwhere\n\ta between 1 and 2 \n\tand b = 3"},
        {"or breaks like and", "select * from t where a = 1 or b = 2", "select\n\t* \nfrom\n\tt \nwhere\n\ta = 1 \n\tor b = 2"},
        {"-- keeps the rest of its line, tabs made blanks", "select a --\tthe, key (where)\nfrom t",
         "select\n\ta -- the, key (where)\n\nfrom\n\tt"},
        // Formatted as ordinary tokens, its words and commas would break the line and leave part
        // of it outside the comment, or join the next line to it.
        {"--x keeps the rest of its line as typed", "select a, --total, net\nb from t where c = 1--one, where\nand d = 2",
         "select\n\t a\n\t,--total, net\nb \nfrom\n\tt \nwhere\n\tc = 1 --one, where\n\n\tand d = 2"},
        // Its line end is kept, and the line after it is the comment's rest.
        {"-- at a line end", "select a --\nfrom t", "select\n\ta -- \nfrom t\n"},
        {"nested case, two tabs a level",
         "select case when a = 1 then case when b = 2 then 'x' else 'y' end else 'z' end as c from t",
         "select\n\t\n\tcase \n\t\t\twhen a = 1 then \n\t\t\tcase \n\t\t\t\t\twhen b = 2 then 'x' \n\t\t\t\t\telse 'y' "
         "\n\t\t\tend \n\t\t\telse 'z' \n\tend as c \nfrom\n\tt"},
        {"group by lists its columns, order by starts on its line",
         "select a, count(*) from t group by a, b order by a, b desc",
         "select\n\t a\n\t,count( *) \nfrom\n\tt \ngroup by\n\t a\n\t,b \norder by a\n\t,b desc"},
        {"left outer join on one line, a plain join on its own",
         "select * from a left outer join b on a.id = b.id join c on c.id = a.id",
         "select\n\t* \nfrom\n\ta \n\tleft outer join b on a.id = b.id \n\tjoin c on c.id = a.id"},
        {"union", "select a from t union select b from u", "select\n\ta \nfrom\n\tt \nunion\n\t\nselect\n\tb \nfrom\n\tu"},
        {":= is a delimiter", "x := 1; y:=2", "x := 1; y:= 2"},
        {"a comma after as always breaks", "select f(a as b, c) from t", "select\n\tf( a as b\n\t\t\t,c) \nfrom\n\tt"},
        {"a ( glued to when is kept", "select case when(a = 1) then 1 end from t",
         "select\n\t\n\tcase \n\t\t\t\t\twhen( a = 1) then 1 \n\tend \nfrom\n\tt"},
        {"empty", "  ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PrettySQL(Crlf(c.in)), Crlf(c.out)) << c.name;
}

// Whatever the layout does around them, the text of a literal or a quoted name is what was typed.
TEST(PrettySql, LiteralsAndQuotedNamesComeThroughUnchanged) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"select a||', '||b from t", "select\n\ta||', '||b \nfrom\n\tt"},
        {"select * from t where c = 'it''s, (ok)  --where'", "select\n\t* \nfrom\n\tt \nwhere\n\tc = 'it''s, (ok)  --where'"},
        {"select 'a\nb' x from t", "select\n\t'a\nb' x \nfrom\n\tt"},
        {"select x from t where c = 'not closed, from", "select\n\tx \nfrom\n\tt \nwhere\n\tc = 'not closed, from"},
        {"select replace(x, '\t', ' ') from t", "select\n\treplace( x,'\t' ,' ' ) \nfrom\n\tt"},
        // A quoted name is one item wherever its commas, blanks, "--" or "=" are.
        {"select \"my col, x\", b from t", "select\n\t \"my col, x\"\n\t,b \nfrom\n\tt"},
        {"select t.\"a--b\" from \"my table\" t where \"x=y\" = 1",
         "select\n\tt.\"a--b\" \nfrom\n\t\"my table\" t \nwhere\n\t\"x=y\" = 1"},
        {"select a as \"say \"\"hi\"\", (x)\" from t", "select\n\ta as \"say \"\"hi\"\", (x)\" \nfrom\n\tt"},
        {"select \"not closed, from t", "select\n\t\"not closed, from t"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrettySQL(Crlf(c.in)), Crlf(c.out)) << c.in;
}

// 25 arguments of 11 characters: the line breaks once it passes 120 characters, and again on
// the next line.
TEST(PrettySql, ItemsInsideParenthesesBreakPastOneHundredTwentyCharacters) {
    QStringList arguments;
    for (int i = 1; i <= 25; ++i) arguments << QStringLiteral("argument_%1").arg(i, 2, 10, QLatin1Char('0'));
    const QString out = PrettySQL(QStringLiteral("select f(") + arguments.join(QStringLiteral(", ")) + QStringLiteral(") from t"));
    const QStringList lines = out.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 6) << qPrintable(out);
    EXPECT_EQ(lines[1], QStringLiteral("\tf( ") + arguments.mid(0, 10).join(QStringLiteral(", ")));
    EXPECT_EQ(lines[2], QStringLiteral("\t\t\t, ") + arguments.mid(10, 10).join(QStringLiteral(", ")));
    EXPECT_EQ(lines[3], QStringLiteral("\t\t\t, ") + arguments.mid(20, 4).join(QStringLiteral(", ")) +
                            QStringLiteral(",argument_25) "));
    EXPECT_GT(lines[1].size(), 120);
    EXPECT_LE(lines[1].size() - 13, 120) << "one item earlier the line was still short";
}

}  // namespace
