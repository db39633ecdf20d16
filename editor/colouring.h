#pragma once
// Syntax colouring of the SQL and source editors. Colouring is a command, not a live lexer.
// Its rules are text replacements that write colour switches into a rich-text markup of the
// text, one keyword at a time; users know the colours they give, oddities included (no word
// boundaries, list order, each match ending in a switch back to plain, block comments that
// only recolour switches). They are reproduced exactly, as colour spans over the editor's
// text, which the editor applies as styles.
#include <QString>
#include <vector>

// Colour indexes of the colour table.
inline constexpr int kKeywordColour = 0;  // blue / green
inline constexpr int kCommentColour = 1;  // teal / cyan
inline constexpr int kStatementColour = 2;  // green / yellow
inline constexpr int kPlainColour = 3;  // black / white

// Offsets and lengths in characters (UTF-16 units) of the text, CR LF counting as two.
struct ColourSpan {
    int start;
    int length;
    int colour;

    bool operator==(const ColourSpan&) const = default;
};

// The whole text, as consecutive runs of one colour (plain runs included; an empty text has
// none). withAbbreviations adds the DDL words and the SQL window's abbreviations. Line-end
// characters take the colour set at their line end (plain, or the comment colour inside a
// block comment); they are never painted. Linear in the length of the text.
std::vector<ColourSpan> ColourSpans(const QString& text, bool withAbbreviations);

// The colour table as 0xffRRGGBB (a QRgb): the light scheme, or the "Dark Background" one.
unsigned ColourRgb(int index, bool dark);
