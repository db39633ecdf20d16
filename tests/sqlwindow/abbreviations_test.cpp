// Abbreviation expansion on tables of typed statements, FROM inference by the naming
// convention (ABC_DEFG_01 is a table; its code is ABCDEFG01), and macro values.
#include "sqlwindow/abbreviations.h"

#include "foundation/app_context.h"
#include "foundation/error.h"
#include "sqlwindow/sql_options.h"
#include "tests/test_support.h"

namespace {

// Each test starts and ends with default SQL options, so a test that disables abbreviations cannot
// pass that setting on to the next test; the data folder comes from the DataFolderTest base.
class AbbreviationsTest : public DataFolderTest {
protected:
    // The base runs first and the options are reset after it, and TearDown undoes the two in
    // reverse order.
    void SetUp() override {
        DataFolderTest::SetUp();
        SqlOptions() = SqlOptionsState{};
    }
    void TearDown() override {
        SqlOptions() = SqlOptionsState{};
        DataFolderTest::TearDown();
    }
};

// One typed text and the exact text expected after expansion, both as UTF-8 C strings.
struct Case {
    const char* typed;
    const char* sent;
};

// Every case must report success and must match exactly, CR LF pairs and blanks included; the
// typed text goes to the failure message so the failing row of a long table can be found.
void ExpectExpansions(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.typed);
        // The result is checked even for cases where nothing expands, such as plain inserts or the
        // empty string.
        EXPECT_TRUE(ExpandAbbreviations(text));
        EXPECT_EQ(text, QString::fromUtf8(c.sent)) << "typed: " << c.typed;
    }
}

// "*", "sf", "+", "last" and "gby" expand when they begin an unindented line: " * EMP" on the next
// line only loses its blank. "last" builds an id filter from the table code, so ABC_DEFG_01 gives
// id_ABCDEFG01 and the max of that column minus 10. "gby" groups by the select column that is not
// in an aggregate, deptno here.
TEST_F(AbbreviationsTest, ColumnZeroFormsExpandOnlyAtTheStartOfAnUnindentedLine) {
    ExpectExpansions({
        {"* EMP", "select * from EMP"},
        {"sf EMP", "select * from EMP"},
        {"SF EMP", "select * from EMP"},
        // indentation is dropped, and the indented form is left alone
        {"* EMP\r\n * EMP", "select * from EMP\r\n* EMP"},
        {"* EMP\r\n* DEPT", "select * from EMP\r\nselect * from DEPT"},
        {"s a\r\n\t* EMP", "Select a\r\n\t* EMP"},
        {"s 2 * 3", "Select 2 * 3"},
        {"+ EMP", "select * from EMP\r\nwhere rownum<100"},
        {"s 1\r\n+ 2", "Select 1\r\n+ 2"},
        {"last ABC_DEFG_01",
         "select * from ABC_DEFG_01\r\n where id_ABCDEFG01> (select max(LAST.id_ABCDEFG01) from ABC_DEFG_01 LAST)-10"},
        {"s deptno, sum(sal) from SCOTT.EMP\r\ngby", "Select deptno,sum(sal) from SCOTT.EMP\r\nGroup by  deptno"},
        {"s deptno, sum(sal) from SCOTT.EMP\r\n gby", "Select deptno,sum(sal) from SCOTT.EMP\r\ngby"},
    });
}

// s, f, w and jn expand wherever they stand as whole tokens, so an alias named s becomes Select
// and WHERE is lowered to where. jn on ABC_DEFG_20 joins on id_ABCDEFG20 = rela_ABCDEFG20, the
// code being the table name without its underscores.
TEST_F(AbbreviationsTest, WordFormsExpandAnywhereEvenAsAliases) {
    ExpectExpansions({
        {"s ename f EMP w sal>10", "Select ename from EMP where sal>10"},
        {"select x s from t", "select x Select from t"},
        {"select * from t WHERE a=1", "select * from t where a=1"},
        {"* ABC_DEFG_01 jn ABC_DEFG_20", "select * from ABC_DEFG_01 join ABC_DEFG_20 on id_ABCDEFG20 = rela_ABCDEFG20"},
        {"* ABC_DEFG_01\r\njn ABC_DEFG_20\r\nw x=1",
         "select * from ABC_DEFG_01\r\njoin ABC_DEFG_20 on id_ABCDEFG20 = rela_ABCDEFG20\r\nwhere x=1"},
    });
}

// Runs of blanks between tokens shrink or vanish as each row shows, but text inside single quotes,
// double-quoted names and doubled apostrophes stays as typed. An unclosed quote keeps the rest of
// the line whole, and the indent of a following line is dropped.
TEST_F(AbbreviationsTest, TokensCollapseBlanksButKeepLiteralsWhole) {
    ExpectExpansions({
        // Quoted names too: their blanks and commas are the name's.
        {"s a as \"x,  y\", t.\"b c\"  f t w \"d , e\" = 1", "Select a as \"x,  y\",t.\"b c\" from t where \"d , e\" = 1"},
        {"* t w \"open, a", "select * from t where \"open, a"},
        {"select  a ,  b\r\n  from t", "select a ,b\r\nfrom t"},
        {"s * f t w name = 'a  w  s'", "Select * from t where name = 'a  w  s'"},
        {"* t w a='it''s' and b = 'f'", "select * from t where a='it''s' and b = 'f'"},
        {"* t w a = 'open", "select * from t where a = 'open"},
    });
}

// Statements without a short form take a shorter way, which must drop exactly the blanks the
// token walk drops and touch nothing else.
TEST_F(AbbreviationsTest, StatementsWithoutShortFormsOnlyLoseTheBlanksBeforeTokens) {
    // Comments, q-quoted literals, non-ASCII literal text and every kind of line break come back
    // untouched. An all-blank text becomes empty, and a tab followed by a blank keeps only the
    // tab. Words that merely begin like a form, such as selects or where1, are not forms, while an
    // indented W still expands.
    ExpectExpansions({
        {"insert into t values(1, 'name 1')\r\n", "insert into t values(1,'name 1')\r\n"},
        {"insert  into   t\r\n  values (1)  ", "insert into t\r\nvalues (1) "},
        {"update t set a = 'x' , b = 2", "update t set a = 'x',b = 2"},
        {"-- note\r\ndelete  from t -- why\r\n", "-- note\r\ndelete from t -- why\r\n"},
        {"insert into t values (q'[it's, b]')", "insert into t values (q'[it's, b]')"},
        {"UPDATE T SET N = '\xc3\x84  \xc3\xb6'", "UPDATE T SET N = '\xc3\x84  \xc3\xb6'"},
        {"\"my  col\" ,x", "\"my  col\" ,x"},
        {"", ""},
        {"   ", ""},
        {"a\nb\rc", "a\nb\rc"},
        {"\r\n\r\n", "\r\n\r\n"},
        {"x\t y", "x\ty"},
        {"'open literal  x", "'open literal  x"},
        {"sel selects ww FROMx S1 where1 jnx lasts", "sel selects ww FROMx S1 where1 jnx lasts"},
        {"insert into t values (1)", "insert into t values (1)"},
        // A letter that folds to a short form is one (the long s is an s).
        {"\xc5\xbf 1", "Select 1"},
        {"x\r\n  W a = 1", "x\r\nwhere a = 1"},
    });
}

// Long statements: many tokens, blanks dropped far in, a short form after many tokens.
TEST_F(AbbreviationsTest, LongStatementsLoseTheSameBlanksAsShortOnes) {
    // Fifty rows each end in a line break followed by two blanks, so the blanks to drop lie far
    // into the text. Each expected row loses the blanks after its commas and the indent of the
    // next line, but keeps the two blanks inside 'a  b'.
    QString typed = QStringLiteral("insert into t values(");
    QString sent = typed;
    for (int i = 0; i < 50; ++i) {
        typed += QStringLiteral("%1,  'a  b' ,\r\n  ").arg(i);
        sent += QStringLiteral("%1,'a  b',\r\n").arg(i);
    }
    // "x   )  " becomes "x ) ": a run before a bracket and a run at the end each shrink to one
    // blank rather than to none.
    typed += QStringLiteral("x   )  ");
    sent += QStringLiteral("x ) ");
    // The UTF-8 temporaries live until the end of the full expression, which covers the call that
    // reads the char pointers.
    ExpectExpansions({{typed.toUtf8().constData(), sent.toUtf8().constData()}});

    // Forty columns come before the f and w forms, so this shows the forms still expand far into
    // the statement.
    QString withForm = QStringLiteral("select");
    for (int i = 0; i < 40; ++i) withForm += QStringLiteral("  c%1,").arg(i);
    withForm += QStringLiteral("  c  f  t   w  a = 1");
    QString expanded = withForm;
    // ASSERT stops the test here if expansion reports failure, before the string checks.
    ASSERT_TRUE(ExpandAbbreviations(expanded));
    // Only the two ends are compared; the columns in between follow the same pattern.
    EXPECT_TRUE(expanded.startsWith(QStringLiteral("select c0,c1,c2,"))) << expanded.toStdString();
    EXPECT_TRUE(expanded.endsWith(QStringLiteral("c39,c from t where a = 1"))) << expanded.toStdString();
}

// A literal that does not start its token (after a bracket, an operator) kept its blanks
// collapsed and its words expanded: the value sent was not the value typed.
TEST_F(AbbreviationsTest, LiteralsInsideATokenKeepTheirBlanksAndWords) {
    // The w and s inside 'a  w  s' stay as typed, and q'<...>' keeps its blanks even across a line
    // break.
    ExpectExpansions({
        {"insert into t values('a  b', 'c  d')", "insert into t values('a  b','c  d')"},
        {"s * f t w name='a  w  s'", "Select * from t where name='a  w  s'"},
        {"x = 'a'||'b  c'", "x = 'a'||'b  c'"},
        {"update t set a=('x  ,  y')", "update t set a=('x  ,  y')"},
        {"insert into t values (q'[it's,  w]', Q'{a  b}')", "insert into t values (q'[it's,  w]',Q'{a  b}')"},
        {"x=q'<one  \r\n  two>'", "x=q'<one  \r\n  two>'"},
        // Closed on its own line only: an apostrophe in a comment changes nothing below it.
        {"s a -- don't\r\nf t", "Select a -- don't\r\nfrom t"},
    });
}

// With no from part, a column that follows the convention supplies the table: ID_ABCDEFG01 and
// ABCDEFG01TIPO both give ABC_DEFG_01, and the table keeps the case the column was typed in. A
// leading w gets "select * from" put before it, and s gets "from" added at the end.
TEST_F(AbbreviationsTest, MissingFromIsInferredFromTheNamingConvention) {
    ExpectExpansions({
        {"w ID_ABCDEFG01=5", "select * from ABC_DEFG_01 where ID_ABCDEFG01=5"},
        {"W id_abcdefg01=5", "select * from abc_defg_01 where id_abcdefg01=5"},
        {"where ABCDEFG01TIPO = 3", "select * from ABC_DEFG_01 where ABCDEFG01TIPO = 3"},
        {"s max(ID_ABCDEFG01)", "Select max(ID_ABCDEFG01) from ABC_DEFG_01"},
        {"s ABCDEFG01TIPO, count(ID_ABCDEFG01)", "Select ABCDEFG01TIPO,count(ID_ABCDEFG01) from ABC_DEFG_01"},
        // an explicit FROM wins, so a relation column in an aggregate is fine there
        {"s max(ID_ABCDEFG01) from ABC_DEFG_01", "Select max(ID_ABCDEFG01) from ABC_DEFG_01"},
        {"s count(RELA_ABCDEFG01) f ABC_HIJK_02", "Select count(RELA_ABCDEFG01) from ABC_HIJK_02"},
    });
}

// The grouping columns are the select-list columns outside aggregate calls, joined by ", " and set
// after "Group by" and two blanks.
TEST_F(AbbreviationsTest, GroupByTakesTheUnaggregatedColumnsOfTheSelectList) {
    ExpectExpansions({
        {"s owner, count(*) \r\nf all_objects\r\ngby", "Select owner,count(*) \r\nfrom all_objects\r\nGroup by  owner"},
        // line breaks after commas leave no empty grouping columns
        {"s owner,\r\n object_type, count(*)\r\nf all_objects\r\ngby",
         "Select owner,\r\nobject_type,count(*)\r\nfrom all_objects\r\nGroup by  owner, object_type"},
        {"select a , b, sum(c) from t\r\ngby", "select a ,b,sum(c) from t\r\nGroup by  a, b"},
        // a call the token splits ends the list: nothing after it is grouped
        {"s a, nvl(b, 0), c f t\r\ngby", "Select a,nvl(b,0),c from t\r\nGroup by  a"},
    });
}

// sc counts rows as Cant. The columns after by lead the select list and form the Group by list,
// while a where or having part stays between From and Group by. Every expected result ends in a
// blank, the last one in two.
TEST_F(AbbreviationsTest, CountFormCountsTheRestGroupedByTheColumnsAfterBy) {
    ExpectExpansions({
        {"sc ABC_DEFG_01 by ABCDEFG01TIPO",
         "Select ABCDEFG01TIPO,count(*) as Cant \r\nFrom ABC_DEFG_01 \r\nGroup by ABCDEFG01TIPO "},
        {"sc ABC_DEFG_01", "Select count(*) as Cant From ABC_DEFG_01 "},
        {"sc f ABC_DEFG_01 w x=1", "Select count(*) as Cant From ABC_DEFG_01 Where x=1 "},
        {"sc w ID_ABCDEFG01=5", "Select count(*) as Cant from ABC_DEFG_01 where ID_ABCDEFG01=5 "},
        {"sc ABC_DEFG_01 w ABCDEFG01TIPO=2 -- solo tipo 2\r\nby ABCDEFG01TIPO",
         "Select ABCDEFG01TIPO,count(*) as Cant \r\nFrom ABC_DEFG_01 Where ABCDEFG01TIPO=2 \r\nGroup by ABCDEFG01TIPO "},
        {"sc all_objects by owner, object_type having count(*)>1",
         "Select owner,object_type ,count(*) as Cant \r\nFrom all_objects having count(*)>1\r\nGroup by owner,object_type  "},
        {"sc all_objects\r\nw owner='SCOTT'", "Select count(*) as Cant From all_objects\r\nWhere owner='SCOTT' "},
    });
}

// RELA_ columns name no table of their own. The description is the fixed message followed by the
// rest of the token from the column on, so "=5" or the closing bracket is kept.
TEST_F(AbbreviationsTest, RelationColumnsNameNoTableToInfer) {
    // The wording must match the raised message character for character.
    const QString message = QStringLiteral("No puedo determinar la tabla 'FROM' en base a al campo llamado: ");
    for (const auto& [typed, column] : std::vector<std::pair<const char*, const char*>>{
             {"w RELA_ABCDEFG01=5", "RELA_ABCDEFG01=5"},
             {"s count(RELA_ABCDEFG01)", "RELA_ABCDEFG01)"},
         }) {
        QString text = QString::fromUtf8(typed);
        // ADD_FAILURE runs only if no error is raised; an exception of another type escapes the
        // catch and fails the test.
        try {
            ExpandAbbreviations(text);
            ADD_FAILURE() << "no error for " << typed;
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.info().description, message + QString::fromUtf8(column));
        }
    }
}

// In these cases the first token ends at '=', ',', ')' or a line break, leading blanks are
// skipped, the ID_ prefix or a suffix such as TIPO is ignored, and lower case stays lower case.
TEST_F(AbbreviationsTest, InferTableFromColumnReadsTheFirstTokenOnly) {
    const std::vector<Case> cases = {
        {"ID_ABCDEFG01=5", "ABC_DEFG_01"},
        {"  id_abcdefg01, x", "abc_defg_01"},
        {"ABCDEFG01TIPO) x", "ABC_DEFG_01"},
        {"ABCDEFG01\r\nrest", "ABC_DEFG_01"},
    };
    for (const Case& c : cases) EXPECT_EQ(InferTableFromColumn(QString::fromUtf8(c.typed)), QString::fromUtf8(c.sent)) << c.typed;
    // A relation column alone raises as well.
    EXPECT_THROW(InferTableFromColumn(QStringLiteral("rela_abcdefg01")), RaisedError);
}

// The return values are not checked here. Only the resulting text is compared.
TEST_F(AbbreviationsTest, DisabledOrLongStatementsAreSentAsTyped) {
    QString text = QStringLiteral("* EMP");
    SqlOptions().disableAbbreviations = true;
    ExpandAbbreviations(text);
    EXPECT_EQ(text, QStringLiteral("* EMP"));

    SqlOptions().disableAbbreviations = false;
    // "* EMP" is 5 characters, so adding kAbbreviationLimit - 5 blanks makes the length exactly
    // the limit, which is left as typed.
    const QString atLimit = QStringLiteral("* EMP") + QString(kAbbreviationLimit - 5, QLatin1Char(' '));
    text = atLimit;
    ExpandAbbreviations(text);
    EXPECT_EQ(text, atLimit);

    // Dropping one blank puts the length just under the limit, so it expands and the trailing
    // blanks shrink to one.
    text = atLimit.left(kAbbreviationLimit - 1);
    ExpandAbbreviations(text);
    EXPECT_EQ(text, QStringLiteral("select * from EMP "));
}

// ---- macro values ----

TEST_F(AbbreviationsTest, SetMacroValueReplacesTheDefiningLineOrAddsOne) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "Curr_ID = 5"},
        {"a = 1\r\nCurr_ID = 4\r\nb = 2", "a = 1\r\nCurr_ID = 5\r\nb = 2"},
        {"  curr_id=4\r\n", "  Curr_ID = 5\r\n"},
        {"a = 1\r\nCurr_ID = 4", "a = 1\r\nCurr_ID = 5"},
        {"a = 1", "a = 1\r\nCurr_ID = 5"},
        {"a = 1\r\n", "a = 1\r\nCurr_ID = 5"},
        // not a definition of Curr_ID: another name, or not at the start of the line
        {"Curr_ID_X = 4\r\n", "Curr_ID_X = 4\r\nCurr_ID = 5"},
        {"x Curr_ID = 4\r\n", "x Curr_ID = 4\r\nCurr_ID = 5"},
        {"Curr_ID\r\n= 4\r\n", "Curr_ID\r\n= 4\r\nCurr_ID = 5"},
    };
    for (const auto& c : cases) {
        // Each case overwrites macroText first, since TearDown resets SqlOptions but not App().
        App().macroText = QString::fromUtf8(c.before);
        SetMacroValue(QStringLiteral("Curr_ID"), QStringLiteral("5"));
        EXPECT_EQ(App().macroText, QString::fromUtf8(c.after)) << "before: " << c.before;
    }
}

// Only names MacroText defines are replaced: SQLite's [quoted identifiers] are left alone.
TEST_F(AbbreviationsTest, BracketedMacroNamesBecomeTheirValues) {
    // A value is the text after '=' with its outer blanks trimmed, so "  1, 2 " gives "1, 2".
    // Names match in any case and the value replaces the brackets too. Undefined names, an empty
    // pair, a name split by a line break and an unclosed bracket stay as typed, and in "[[pais]"
    // only the inner pair is replaced.
    App().macroText = QStringLiteral("Curr_ID =  1, 2 \r\n  pais=3\r\nlast = 'x'");
    const Case cases[] = {
        {"select * from T where ID in ( [Curr_ID] )", "select * from T where ID in ( 1, 2 )"},
        {"select [PAIS] + [pais], [last]", "select 3 + 3, 'x'"},
        {"select [my column] from [table]", "select [my column] from [table]"},
        {"select [Curr_\r\nID], [[pais]", "select [Curr_\r\nID], [3"},
        {"select [], [Curr_ID", "select [], [Curr_ID"},
    };
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.typed);
        ReplaceMacroNames(text);
        EXPECT_EQ(text, QString::fromUtf8(c.sent)) << "typed: " << c.typed;
    }
    // b is itself defined, so [b] surviving shows that values are not scanned again, not that b is
    // unknown.
    App().macroText = QStringLiteral("a = [b]\r\nb = 1");
    QString text = QStringLiteral("[a]");
    ReplaceMacroNames(text);
    EXPECT_EQ(text, QStringLiteral("[b]")) << "a value is not read again for names";
}

}  // namespace
