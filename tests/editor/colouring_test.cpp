// Syntax colouring: the colours the keyword rules give, character by character, and the
// editor styled with them.
#include "editor/colouring.h"
#include "editor/sql_editor_widget.h"
#include "tests/test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <random>

namespace {

// One colour digit per character of the text. Also checks the spans' shape: consecutive from
// 0 to the end, none empty, no two neighbours of one colour.
QString Digits(const QString& text, const std::vector<ColourSpan>& spans) {
    // Each span must start where the previous one ended, so `at` holds the end of the span before
    // it, beginning at 0.
    QString digits;
    int at = 0;
    for (const ColourSpan& span : spans) {
        EXPECT_EQ(span.start, at) << "spans leave no hole and do not overlap";
        EXPECT_GT(span.length, 0);
        EXPECT_TRUE(span.colour >= 0 && span.colour <= 3);
        // Comparing addresses skips the first span, so `&span - 1` only ever reaches an earlier
        // element of the same contiguous vector.
        if (&span != &spans.front()) {
            EXPECT_NE(span.colour, (&span - 1)->colour) << "neighbour runs are merged";
        }
        // Each span becomes `length` copies of its colour digit; for example, a span of colour 2
        // and length 3 adds "222".
        digits += QString(span.length, QChar(u'0' + span.colour));
        at = span.start + span.length;
    }
    // For an empty text with no spans, `at` stays 0 and the check passes.
    EXPECT_EQ(at, text.size()) << "spans cover the text";
    return digits;
}

// Runs the colouring under test, then the shape checks of the overload above.
QString Digits(const QString& text, bool abbreviations) { return Digits(text, ColourSpans(text, abbreviations)); }

// A text as pieces of one colour each.
struct Piece {
    const char* text;
    int colour;
};

// `abbreviations` defaults to false, so a case only turns the extra lists on by naming true.
struct Case {
    const char* what;
    std::vector<Piece> pieces;
    bool abbreviations = false;
};

// Joins the pieces into one text and builds the expected digits piece by piece; {"select ", 2},
// {"x", 3} gives "select x" and "22222223". Sizes are UTF-16 units, so "año" adds three digits and
// a character outside the BMP adds two.
void Check(const Case& c) {
    QString text;
    QString expected;
    for (const Piece& p : c.pieces) {
        const QString piece = QString::fromUtf8(p.text);
        text += piece;
        expected += QString(piece.size(), QChar(u'0' + p.colour));
    }
    // On failure, the case's name and the whole text are printed next to the two digit strings.
    EXPECT_EQ(Digits(text, c.abbreviations), expected) << c.what << "\n  text: " << text.toStdString();
}

TEST(ColouringTest, EachKeywordListHasItsColour) {
    // Each keyword piece includes the blanks its entry carries, so "select " is colour 2 through
    // its trailing blank while " t " stays plain.
    const Case cases[] = {
        {"statements", {{"select ", 2}, {"x ", 3}, {"from", 2}, {" t ", 3}, {"where", 2}, {" a", 3}}},
        {"case and a trailing blank", {{"UPDATE ", 2}, {"emp", 3}, {" ", 3}, {"set ", 2}, {"x ", 3}, {"Union", 2}, {" SET", 3}}},
        {"insert into", {{"insert ", 2}, {"into ", 2}, {"t ", 3}, {"for ", 2}, {"x", 3}}},
        {"operators", {{"a ", 3}, {"and", 1}, {" b ", 3}, {"or ", 1}, {"c ", 3}, {"like ", 1}, {"d ", 3}, {"between ", 1}, {"e", 3}}},
        {"program units",
         {{"PROCEDURE ", 0}, {"p is ", 3}, {"Begin", 0}, {" x := 1; ", 3}, {"end if;", 0}, {" ", 3}, {"end loop", 0}, {";", 3}}},
        {"exceptions", {{"exception", 1}, {" ", 3}, {"when", 1}, {" others ", 3}, {"then", 0}, {" null;", 3}}},
        {"types", {{"x t.c", 3}, {"%type", 0}, {"; n ", 3}, {"number", 0}, {"; d ", 3}, {"date ", 0}, {":= c ", 3}, {"char ", 0}}},
        {"comma case", {{"decode(x", 3}, {",case", 0}, {" y", 3}}},
        {"not at the very start: no blank before", {{"and x or", 3}}},
        {"non-ASCII text keeps its offsets", {{"año ", 3}, {"select ", 2}, {"ñandú ", 3}, {"from", 2}, {" peña", 3}}},
        {"a character outside the BMP", {{"'\U0001F600' ", 3}, {"from", 2}, {" t", 3}}},
    };
    for (const Case& c : cases) Check(c);
}

// The rules are textual: no word boundaries, first match wins, and the blank that closes each
// colour switch stands in for the leading blank of a later entry.
TEST(ColouringTest, MatchingLooksAtNoWordBoundaries) {
    // The "after a match's reset" case shows the shared blank: the reset after "when" ends in a
    // blank, which stands in for the leading blank of " date ".
    const Case cases[] = {
        {"inside an identifier", {{"call my", 3}, {"procedure ", 0}, {"x; x", 3}, {"begin", 0}, {"_y", 3}}},
        // The entry is "PROCEDURE " with its blank: without a blank after it nothing matches.
        {"the entry's trailing blank still counts", {{"myprocedure_x", 3}}},
        {"after a match's reset, without a blank", {{"when", 1}, {"date ", 0}, {"x", 3}}},
        {"an earlier list's match opens the way", {{"Union", 2}, {"and", 1}, {" x", 3}}},
        {"a later list's match comes too late", {{"Begin", 0}, {"and x", 3}}},
        {"the first match takes the blank", {{"a ", 3}, {"or ", 1}, {"or b", 3}}},
        {"matches share no blank but the reset's", {{"select ", 2}, {"select ", 2}, {"x", 3}}},
        {"a later entry inside an earlier match", {{"end loop", 0}, {"x ", 3}, {"loop", 0}}},
    };
    for (const Case& c : cases) Check(c);
}

TEST(ColouringTest, LeadingBlankEntriesAlsoMatchAtLineStartsAndAfterTabs) {
    const Case cases[] = {
        {"line start", {{"x\r\n", 3}, {"and", 1}, {" y", 3}}},
        {"after a tab", {{"x\t", 3}, {"or ", 1}, {"z", 3}}},
        {"both, then plain lines", {{"a\r\n", 3}, {"else", 0}, {"\r\n\t", 3}, {"number", 0}, {"\r\nb", 3}}},
        {"the entry's trailing blank is still needed", {{"x\r\nor\r\n\tor", 3}}},
        {"a line start in a line comment", {{"-- x\r\n", 1}, {"and", 1}, {" y", 3}}},
    };
    for (const Case& c : cases) Check(c);
}

// A "--" switches to comment colour without a reset of its own, so the colour lasts until the next
// switch: the line end's reset or a keyword's.
TEST(ColouringTest, LineCommentsRunToTheLineEndOrTheNextKeyword) {
    const Case cases[] = {
        {"to the line end", {{"x ", 3}, {"-- note", 1}, {"\r\ny", 3}}},
        {"a keyword inside resets it", {{"-- ", 1}, {"select ", 2}, {"x\r\ny", 3}}},
        {"three dashes", {{"a", 3}, {"--- b", 1}, {"\r\n", 3}}},
        {"inside a quoted text too", {{"x := '", 3}, {"--'", 1}}},
    };
    for (const Case& c : cases) Check(c);
}

// A block comment recolours switches only: from 5 markup characters before the "/*" (the
// reset just before it), and every line end it spans.
TEST(ColouringTest, BlockCommentsRecolourTheSwitchesTheySpan) {
    const Case cases[] = {
        {"on a line of its own", {{"a", 3}, {"\r\n/* ", 1}, {"select x */ y", 1}, {"\r\nz", 3}}},
        {"unclosed: the rest of the text", {{"x", 3}, {"\r\n/* a\r\nselect b\r\nc", 1}}},
        {"right after a keyword", {{"begin", 0}, {"/* c */ x", 1}}},
        {"mid-line with nothing before it", {{"x := 1; /* c */ y", 3}}},
        {"mid-line, then a line end", {{"x /* c", 3}, {"\r\nd */ ", 1}, {"select ", 2}, {"\r\ne", 3}}},
        {"not after an escaped brace", {{"begin", 0}, {"{/* c", 3}}},
        {"inside a line comment", {{"-- see /* here", 1}, {"\r\nselect x", 1}}},
        {"\"/*/\" does not close", {{"a", 3}, {"\r\n/*/\r\nb", 1}}},
        {"closed: the next line is plain", {{"a", 3}, {"\r\n/* b */", 1}, {"\r\nc", 3}}},
    };
    for (const Case& c : cases) Check(c);
}

TEST(ColouringTest, BracesAndBackslashesStayWhereTheyAre) {
    const Case cases[] = {
        {"braces", {{"{x} ", 3}, {"select ", 2}, {"y", 3}}},
        {"backslashes", {{"'\\' \\\\ ", 3}, {"from", 2}, {" \\cf2 t", 3}}},
        {"a brace as the keyword's neighbour", {{"}", 3}, {"Begin", 0}, {"{", 3}}},
    };
    for (const Case& c : cases) Check(c);
}

// The lists tagged "a" in kListsAsWritten, such as Create and add, only apply when abbreviations
// is true.
TEST(ColouringTest, AbbreviationsAddDdlWordsAndLineStartAbbreviations) {
    const Case cases[] = {
        {"without", {{"create ", 3}, {"table ", 0}, {"t add c", 3}}},
        {"with", {{"create", 2}, {" ", 3}, {"table ", 0}, {"t ", 3}, {"add", 2}, {" c ", 3}, {"references", 2}}, true},
        // "s " and "* " begin with the line end, whose reset to plain comes after their switch.
        {"line-start abbreviations", {{"x\r\ns a\r\n* b\r\n", 3}, {"f ", 2}, {"t\r\n", 3}, {"w ", 2}, {"c ", 3}, {"gby ", 2}}, true},
        {"line-start abbreviations without", {{"x\r\ns a\r\n* b\r\nf t\r\nw c gby ", 3}}},
    };
    for (const Case& c : cases) Check(c);
}

TEST(ColouringTest, TextsWithoutKeywords) {
    // An empty text yields no spans at all, even with abbreviations on.
    EXPECT_TRUE(ColourSpans(QString(), true).empty());
    const QString plain = QStringLiteral("x\r\n\r\ny");
    // Line ends are ordinary plain characters here: the CRLF pairs count two offsets each inside
    // the single span.
    EXPECT_EQ(ColourSpans(plain, false), (std::vector<ColourSpan>{{0, int(plain.size()), kPlainColour}}));
}

TEST(ColouringTest, ColourTable) {
    const struct {
        int index;
        unsigned light, dark;
    } cases[] = {{0, 0xff0000ff, 0xff00ff00}, {1, 0xff008080, 0xff00ffff}, {2, 0xff008000, 0xffffff00}, {3, 0xff000000, 0xffffffff}};
    for (const auto& c : cases) {
        EXPECT_EQ(ColourRgb(c.index, false), c.light) << c.index;
        EXPECT_EQ(ColourRgb(c.index, true), c.dark) << c.index;
    }
}

// The rules carried out literally: the text rewritten into markup with plain text replacements,
// then read back. Slow, written straight from the rules; the colouring must agree with it.
const char* const kListsAsWritten[][2] = {
    {"2", "select , For , into , from, where,Union,Update ,Insert ,Delete , set "},
    {"2a", "Alter,Create,Replace, add,modify,references,Grant,Revoke"},
    {"2a", "\r\ns , f , w ,\r\n* ,gby "},
    {"1", " and, or ,like , between "},
    {"0", " case,|case,PROCEDURE ,FUNCTION ,PACKAGE ,VIEW ,BODY ,TRIGGER ,SEQUENCE ,Begin,elsif , if ,end if;,Then,end Loop,Loop,Exit, End;, else"},
    {"1", "EXCEPTION,WHEN"},
    {"0", " TABLE , Constraint , varchar2, char , number,%type, date "},
};

// Backslashes are escaped before braces; the other order would double the backslashes added by the
// brace escapes.
QString Markup(QString t, bool abbreviations) {
    t.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    t.replace(QStringLiteral("{"), QStringLiteral("\\{"));
    t.replace(QStringLiteral("}"), QStringLiteral("\\}"));
    // Lists run in array order, each on text already carrying earlier markup, so a later entry can
    // match inside an earlier one's keyword text, as in the "end loop" case.
    for (const auto& list : kListsAsWritten) {
        // `left(1)` drops the "a" tag and leaves only the colour digit.
        const QString colour = QString::fromLatin1(list[0]).left(1);
        if (QByteArray(list[0]).endsWith('a') && !abbreviations) continue;
        for (QString e : QString::fromLatin1(list[1]).split(QLatin1Char(','))) {
            // '|' becomes a comma only after the split, so " case,|case" yields the two entries "
            // case" and ",case".
            e.replace(QLatin1Char('|'), QLatin1Char(','));
            // An entry with a leading blank also matches after a CRLF or a tab, with the blank
            // dropped. "\r\nand" becomes "\par  \cf1 and\cf3 ", which shows one blank more than
            // the text has.
            if (e.startsWith(QLatin1Char(' '))) {
                const QString with = QStringLiteral(" \\cf") + colour + e + QStringLiteral("\\cf3 ");
                t.replace(e, with, Qt::CaseInsensitive);
                t.replace(QStringLiteral("\r\n") + e.mid(1), QStringLiteral("\\par ") + with, Qt::CaseInsensitive);
                t.replace(QStringLiteral("\t") + e.mid(1), QStringLiteral("\\tab ") + with, Qt::CaseInsensitive);
            } else {
                // For example, "select " becomes "\cf2 select \cf3 ". The blank after the digit
                // only ends the control word, and the trailing "\cf3 " resets to plain.
                t.replace(e, QStringLiteral("\\cf") + colour + QStringLiteral(" ") + e + QStringLiteral("\\cf3 "), Qt::CaseInsensitive);
            }
        }
    }
    // The comment switch gets no reset, so it holds until the "\cf3" inserted after each line end
    // below or a later keyword's switch.
    t.replace(QStringLiteral("--"), QStringLiteral("\\cf1--"));
    // Dropping CR makes each CRLF one paragraph and makes a lone CR vanish; a lone LF still
    // becomes a paragraph.
    t.remove(QLatin1Char('\r'));
    t.replace(QStringLiteral("\n"), QStringLiteral("\\par \\cf3 "));
    t.replace(QStringLiteral("\t"), QStringLiteral("\\tab "));
    for (qsizetype open = t.indexOf(QStringLiteral("/*")); open >= 0;) {
        qsizetype close = t.indexOf(QStringLiteral("*/"), open + 2);
        if (close < 0) close = t.size();
        for (qsizetype i = std::max<qsizetype>(0, open - 5); i <= close && i + 3 < t.size(); ++i)
            if (t.mid(i, 3) == QLatin1String("\\cf") && t[i + 3].isDigit()) t[i + 3] = QLatin1Char('1');
        open = t.indexOf(QStringLiteral("/*"), close + 2);
    }
    return t;
}

struct Shown {
    QChar c;
    int colour;
};

// The characters the markup shows, with their colours (a paragraph as LF, a tab as a tab).
std::vector<Shown> ReadMarkup(const QString& m) {
    std::vector<Shown> shown;
    int colour = kPlainColour;
    // Plain characters are shown in the current colour; a backslash starts either an escaped
    // symbol or a control word of lowercase letters.
    for (qsizetype i = 0; i < m.size();) {
        if (m[i] != QLatin1Char('\\')) {
            shown.push_back({m[i++], colour});
            continue;
        }
        qsizetype j = i + 1;
        while (j < m.size() && m[j] >= QLatin1Char('a') && m[j] <= QLatin1Char('z')) ++j;
        // No letters follow the backslash, so the next character is shown literally.
        if (j == i + 1) {  // \\ \{ \}
            shown.push_back({m[i + 1], colour});
            i += 2;
            continue;
        }
        const QString word = m.mid(i + 1, j - i - 1);
        qsizetype k = j;
        while (k < m.size() && m[k].isDigit()) ++k;
        // A control word without digits gets parameter 0, which only "cf" uses.
        const int parameter = m.mid(j, k - j).toInt();
        // One blank after a control word is its delimiter and is not shown.
        if (k < m.size() && m[k] == QLatin1Char(' ')) ++k;
        // Control words other than cf, par and tab are dropped without showing anything.
        if (word == QLatin1String("cf"))
            colour = parameter;
        else if (word == QLatin1String("par"))
            shown.push_back({QLatin1Char('\n'), colour});
        else if (word == QLatin1String("tab"))
            shown.push_back({QLatin1Char('\t'), colour});
        i = k;
    }
    return shown;
}

// The colour digits of the literal rules for each character of the text; "." for line ends,
// which show no colour. The markup shows a blank more after a line end or tab that a keyword
// replaced with its own: skipped.
QString LiteralDigits(const QString& text, bool abbreviations) {
    // Walks the text with `i` and the shown characters with `j` in step.
    const std::vector<Shown> shown = ReadMarkup(Markup(text, abbreviations));
    // Positions never overwritten, namely CR and LF, keep '.'.
    QString digits(text.size(), QLatin1Char('.'));
    size_t j = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Markup removed every CR, so a CR has no shown counterpart.
        if (c == QLatin1Char('\r')) continue;
        // A blank right after a shown LF or tab, met where the text has no blank, is the extra one
        // a leading-blank entry inserted, and is skipped.
        if (j > 0 && j < shown.size() && shown[j].c == QLatin1Char(' ') && c != QLatin1Char(' ') &&
            (shown[j - 1].c == QLatin1Char('\n') || shown[j - 1].c == QLatin1Char('\t')))
            ++j;
        // Case is ignored because replacements write the entry as listed, so "AND" may show as
        // "and". A mismatch returns a message that can never equal the digits, so the comparison
        // fails and reports the position.
        if (j >= shown.size() || shown[j].c.toLower() != c.toLower()) return QStringLiteral("misaligned at %1").arg(i);
        if (c != QLatin1Char('\n')) digits[i] = QChar(u'0' + shown[j].colour);
        ++j;
    }
    return digits;
}

TEST(ColouringTest, AgreesWithTheRulesCarriedOutLiterally) {
    const char* const pieces[] = {
        "select ", "SELECT", " from", "From ", " and", "AND ", " or ", "like ", " between ", "procedure ", "Begin",
        "end if;", "end loop", "LOOP", "exception", "when", " when", "date ", " number", "%type", " case", ",case",
        "create", "alter", "gby ", "s ", "f ", "w ", "* ", "update ", "set ", " End;", " else", "then", "table ",
        " ", " ", "  ", "\r\n", "\r\n", "\r\n", "\r", "\n", "\t", "\t", "--", "-", "/*", "*/", "/", "*", "{", "}", "\\", "x",
        "ab", "año", ";", ",", "2", "varchar2", " char ",
    };
    // A fixed seed makes every run draw the same texts.
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> count(1, 40);
    // Draws 3000 texts of 1 to 40 pieces each and checks each text with and without abbreviations.
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int n = count(random); n > 0; --n) text += QString::fromUtf8(pieces[pick(random)]);
        for (const bool abbreviations : {false, true}) {
            QString ours = Digits(text, abbreviations);
            // Line end positions become '.' in our digits too, since the literal reading shows no
            // colour there.
            for (qsizetype i = 0; i < text.size(); ++i)
                if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) ours[i] = QLatin1Char('.');
            const QString literal = LiteralDigits(text, abbreviations);
            // ASSERT stops at the first disagreement; the text is printed with each CRLF shown as
            // '|'.
            ASSERT_EQ(ours, literal) << "abbreviations " << abbreviations << ", text: "
                                     << QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("|")).toStdString();
        }
    }
}

// The editor styled with the spans: UTF-8 positions behind the character offsets, nothing
// else touched.
class ColouriseTest : public DataFolderTest {};

// Scintilla addresses bytes, so the character offset goes through the buffer's byte position. The
// static cast relies on the editor's buffer being a ScintillaBuffer.
int StyleAt(const SqlEditorWidget& editor, int offset) {
    const auto& buffer = static_cast<const ScintillaBuffer&>(editor.buffer());
    return int(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(buffer.bytePosition(offset))));
}

int ForeAt(const SqlEditorWidget& editor, int offset) {
    return int(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, static_cast<unsigned long>(StyleAt(editor, offset))));
}

// Scintilla's colours are 0xBBGGRR.
int Bgr(unsigned rgb) { return int(((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff)); }

TEST_F(ColouriseTest, StylesFollowTheSpansAndKeepCaretSelectionAndScroll) {
    SqlEditorWidget editor;
    editor.resize(400, 120);
    editor.show();
    QString text;
    // Sixty comment lines make the text long enough to scroll. The non-ASCII letters and the emoji
    // before "select" put its byte position ahead of its character offset.
    for (int i = 0; i < 60; ++i) text += QStringLiteral("-- línea %1\r\n").arg(i);
    text += QStringLiteral("año 😀 select x\r\n  from t\r\n");
    editor.setProgramText(text);
    // Bold is set before colouring, and the test expects the keyword's style to stay bold
    // afterwards.
    QFont bold = editor.font();
    bold.setBold(true);
    editor.setFont(bold);
    QApplication::processEvents();
    const int selectAt = int(text.indexOf(QStringLiteral("select")));
    editor.buffer().setSelection(selectAt + 2, 5);
    editor.buffer().scrollToLine(30);
    int userEdits = 0;
    QObject::connect(&editor, &SqlEditorWidget::userEdited, [&] { ++userEdits; });
    const bool modified = editor.isModified();

    ColourEditor(editor, false, true);
    QApplication::processEvents();

    // Colouring must count as no edit: no userEdited signal, the same modified flag, nothing to
    // undo, and the same selection, scroll line and text.
    EXPECT_EQ(userEdits, 0);
    EXPECT_EQ(editor.isModified(), modified);
    EXPECT_FALSE(editor.isUndoAvailable());
    EXPECT_EQ(editor.buffer().selStart(), selectAt + 2);
    EXPECT_EQ(editor.buffer().selLength(), 5);
    EXPECT_EQ(editor.buffer().firstVisibleLine(), 30);
    EXPECT_EQ(editor.buffer().text(), text);

    const int fromAt = int(text.indexOf(QStringLiteral("from")));
    const struct {
        int offset;
        int colour;
    } expected[] = {
        {0, kCommentColour},        {selectAt - 1, kPlainColour}, {selectAt, kStatementColour}, {selectAt + 6, kStatementColour},
        {selectAt + 7, kPlainColour}, {fromAt - 1, kPlainColour},  {fromAt, kStatementColour},  {fromAt + 3, kStatementColour},
        {fromAt + 4, kPlainColour},
    };
    for (const auto& e : expected)
        EXPECT_EQ(ForeAt(editor, e.offset), Bgr(ColourRgb(e.colour, true))) << "offset " << e.offset;
    // The keyword's style keeps a background of 0 and the bold font.
    EXPECT_EQ(int(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, static_cast<unsigned long>(StyleAt(editor, selectAt)))), 0);
    EXPECT_TRUE(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBOLD, static_cast<unsigned long>(StyleAt(editor, selectAt))));
}

// Typing after a colouring is plain until the next one; the colours around it stay.
TEST_F(ColouriseTest, TypedTextIsPlainUntilTheNextColouring) {
    SqlEditorWidget editor;
    editor.setProgramText(QStringLiteral("select x from t"));
    // Colouring with light colours and without bold gives white behind the keyword and no bold.
    editor.colourise(ColourSpans(editor.buffer().text(), false), false, false);
    EXPECT_EQ(ForeAt(editor, 0), Bgr(ColourRgb(kStatementColour, false)));
    EXPECT_FALSE(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBOLD, static_cast<unsigned long>(StyleAt(editor, 0))));
    EXPECT_EQ(int(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, static_cast<unsigned long>(StyleAt(editor, 0)))), 0xffffff);

    // The caret sits between "sel" and "ect", so typing z gives "selzect".
    editor.buffer().setSelection(3, 0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    QApplication::sendEvent(&editor, &press);
    QApplication::processEvents();
    ASSERT_EQ(editor.buffer().text(), QStringLiteral("selzect x from t"));
    EXPECT_EQ(ForeAt(editor, 3), Bgr(ColourRgb(kPlainColour, false))) << "the typed letter";
    EXPECT_EQ(ForeAt(editor, 2), Bgr(ColourRgb(kStatementColour, false)));
    EXPECT_EQ(ForeAt(editor, 4), Bgr(ColourRgb(kStatementColour, false)));
    // Offset 11 lies inside "from", which moved one place right after the typed letter.
    EXPECT_EQ(ForeAt(editor, 11), Bgr(ColourRgb(kStatementColour, false))) << "from";

    // Recolouring finds no keyword in "selzect", so it turns plain while "from" keeps its colour.
    ColourEditor(editor, false, false);
    EXPECT_EQ(ForeAt(editor, 0), Bgr(ColourRgb(kPlainColour, false))) << "selzect is no keyword";
    EXPECT_EQ(ForeAt(editor, 11), Bgr(ColourRgb(kStatementColour, false)));
}

}  // namespace
