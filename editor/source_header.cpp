/*
 * Reads SQL source text for the units it declares. CodeOfLine blanks comments, literals and quoted
 * names, while a CodeState carries an open block comment or literal across CR LF breaks. The
 * header matcher searches only that remaining code for unit keywords, then reads the name from the
 * original line. Other functions search backward or forward for PROCEDURE, FUNCTION or a "--*--"
 * separator to find where a unit starts. They also build the call text, the label and the written
 * file text from a unit's header.
 */
#include "editor/source_header.h"
#include "dictionary/object_identity.h"
#include "foundation/text_helpers.h"
#include <QStringList>
#include <algorithm>

namespace {

// Holds the word searched for and the type it reports. BODY is tried before PACKAGE, so "PACKAGE
// BODY x" reports PACKAGE BODY; a line containing both PROCEDURE and FUNCTION reports PROCEDURE.
struct HeaderKeyword {
    QLatin1StringView keyword;
    QLatin1StringView type;
};
// Tried in this order: the first one found in the line wins, wherever it stands.
constexpr HeaderKeyword kHeaderKeywords[] = {
    {QLatin1StringView("PROCEDURE"), QLatin1StringView("PROCEDURE")},
    {QLatin1StringView("FUNCTION"), QLatin1StringView("FUNCTION")},
    {QLatin1StringView("BODY"), QLatin1StringView("PACKAGE BODY")},
    {QLatin1StringView("PACKAGE"), QLatin1StringView("PACKAGE")},
    {QLatin1StringView("VIEW"), QLatin1StringView("VIEW")},
    {QLatin1StringView("TRIGGER"), QLatin1StringView("TRIGGER")},
};

// The keywords the unit search looks for, besides the separator.
const QLatin1StringView kProcedure("PROCEDURE");
const QLatin1StringView kFunction("FUNCTION");

// Characters that end the object name in a header line.
bool EndsName(QChar c) {
    // A "." does not end the name, so an owner.name pair is read whole and split later.
    switch (c.unicode()) {
    case ' ': case '\t': case ';': case ',': case '(': case ')': case '\r': case '\n': return true;
    default: return false;
    }
}

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// $ and # count as identifier characters, as in TEMP_VURD_PARSE$.
bool IdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

// The first place where keyword stands as a word of its own in a line of code; -1 when none.
// After a "." it is a member's name (rec.view), not the keyword.
qsizetype KeywordIndex(const QString& code, QLatin1StringView keyword) {
    // Each case-insensitive match is tested for word bounds. VIEW in "create view v" counts, while
    // "rec.view" and "viewer" are skipped and the search goes on.
    for (qsizetype at = code.indexOf(keyword, 0, Qt::CaseInsensitive); at >= 0;
         at = code.indexOf(keyword, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + keyword.size();
        const bool starts = at == 0 || (!IdentifierChar(code[at - 1]) && code[at - 1] != QLatin1Char('.'));
        if (starts && (end >= code.size() || !IdentifierChar(code[end]))) return at;
    }
    return -1;
}

QStringView TrimLeft(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return text.mid(i);
}

// "--" two or three characters before a match (at 3 or later, from 0) comments it out.
bool CommentedOut(const QString& text, qsizetype at) {
    // Checks both "--x" and "-- x": for "-- PROCEDURE" the match at 3 has dashes at 0. Dashes
    // further back on the line are not seen.
    if (at < 3) return false;
    const QLatin1StringView dashes("--");
    return QStringView(text).mid(at - 2, 2) == dashes || QStringView(text).mid(at - 3, 2) == dashes;
}

// The last match of what that ends at or before end; -1 when none.
qsizetype LastEndingBy(const QString& text, QLatin1StringView what, qsizetype end) {
    // lastIndexOf from end - size finds a match ending by end; for example, end 20 with FUNCTION
    // (8 characters) searches from 12.
    const qsizetype from = std::min(end, text.size()) - what.size();
    if (from < 0) return -1;
    return text.lastIndexOf(what, from, Qt::CaseInsensitive);
}

struct UnitHeaderMatch {
    bool found = false;
    qsizetype position = 0;
};

// A keyword found at at, of size characters, is part of a longer word: a name (f_function_x)
// or a dollar quote's tag ($function$ around a PostgreSQL body), not a unit's header.
bool InsideWord(const QString& text, qsizetype at, qsizetype size) {
    return (at > 0 && IdentifierChar(text[at - 1])) || (at + size < text.size() && IdentifierChar(text[at + size]));
}

// Searching backward from cursor + offset takes the latest-starting of the three candidates that
// end by the bound. Searching forward from one past it takes the earliest. Matches inside words or
// after "--" are skipped and the search continues.
UnitHeaderMatch SearchUnitHeader(const QString& text, int cursor, bool backward, int offset) {
    const QLatin1StringView separator("--*--");
    const qsizetype start = qsizetype(cursor) + offset;
    if (backward) {
        qsizetype end = start;
        while (end > 0) {
            qsizetype at = -1;
            qsizetype size = 0;
            for (const QLatin1StringView what : {kProcedure, kFunction, separator}) {
                const qsizetype found = LastEndingBy(text, what, end);
                if (found > at) {
                    at = found;
                    size = what.size();
                }
            }
            if (at < 0) break;
            if (InsideWord(text, at, size)) {
                // The bound moves to one before this match's end, so it no longer fits and an
                // earlier or overlapping match can be found.
                end = at + size - 1;
                continue;
            }
            if (!CommentedOut(text, at)) return {true, at};
            // A commented match moves the bound to three before its start, past the dashes already
            // checked.
            end = at - 3;
        }
        return {false, 0};
    }
    qsizetype from = std::max<qsizetype>(start + 1, 0);
    while (from < text.size()) {
        qsizetype at = -1;
        qsizetype size = 0;
        for (const QLatin1StringView what : {kProcedure, kFunction, separator}) {
            const qsizetype found = text.indexOf(what, from, Qt::CaseInsensitive);
            if (found >= 0 && (at < 0 || found < at)) {
                at = found;
                size = what.size();
            }
        }
        if (at < 0) break;
        if (InsideWord(text, at, size)) {
            // Going forward, a match inside a word moves on by one character and a commented one
            // by four.
            from = at + 1;
            continue;
        }
        if (!CommentedOut(text, at)) return {true, at};
        from = at + 4;
    }
    // A failed forward search gives the position before the cursor, and FindUnitHeader returns it
    // as it is.
    return {false, std::max(cursor - 1, 0)};
}

// A separator's unit starts after the separator line; a keyword's at the keyword.
qsizetype UnitStart(const QString& text, qsizetype at) {
    // A keyword match is its own unit start. When kStatementSeparator begins at the match, the
    // unit starts after CR LF, a single LF or CR, or directly after the separator at the text end.
    if (!QStringView(text).mid(at).startsWith(kStatementSeparator)) return at;
    qsizetype after = at + kStatementSeparator.size();
    if (QStringView(text).mid(after).startsWith(kCrLf)) return after + 2;
    if (after < text.size() && (text[after] == QLatin1Char('\n') || text[after] == QLatin1Char('\r'))) return after + 1;
    return after;
}

// The unit header as one line, without what follows the signature.
QString UnitSignatureLine(const QString& header) {
    // RETURN, IS and AS are tried in that order and each cuts the line at its first match;
    // "FUNCTION f(a NUMBER) RETURN NUMBER IS" becomes "FUNCTION f(a NUMBER)".
    QString line = header;
    line.replace(kCrLf, QStringLiteral(" "));
    for (const char* cut : {" RETURN ", " IS ", " AS "}) {
        const qsizetype at = line.indexOf(QLatin1StringView(cut), 0, Qt::CaseInsensitive);
        if (at >= 0) line.truncate(at);
    }
    return line.trimmed();
}

}  // namespace

// The result has the line's length, with code characters in place and everything else blank, so
// offsets found in it hold in the line. Quote characters and comment marks become blanks too.
QString CodeOfLine(QStringView line, CodeState& state) {
    QString code(line.size(), QLatin1Char(' '));
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
        switch (state) {
        case CodeState::BlockComment:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                state = CodeState::Code;
                ++i;
            }
            break;
        case CodeState::Literal:
            // A doubled quote closes the literal and opens it again.
            if (c == QLatin1Char('\'')) state = CodeState::Code;
            break;
        case CodeState::QuotedName:
            if (c == QLatin1Char('"')) state = CodeState::Code;
            break;
        case CodeState::Code:
            // The rest of the line is a comment: the code so far is returned, with the state left
            // as Code.
            if (c == QLatin1Char('-') && next == QLatin1Char('-')) return code;
            if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                state = CodeState::BlockComment;
                ++i;
            } else if (c == QLatin1Char('\'')) {
                state = CodeState::Literal;
            } else if (c == QLatin1Char('"')) {
                state = CodeState::QuotedName;
            } else {
                code[i] = c;
            }
            break;
        }
    }
    return code;
}

// Finds the first identifier run after the blanks of the first line that holds any code. A line
// whose code starts with another character, such as "(", gives an empty word.
QString FirstCodeWord(const QString& text) {
    CodeState state = CodeState::Code;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = text.indexOf(kCrLf, from);
        if (end < 0) end = text.size();
        const QString code = CodeOfLine(QStringView(text).mid(from, end - from), state);
        qsizetype at = 0;
        while (at < code.size() && code[at].isSpace()) ++at;
        if (at < code.size()) {
            qsizetype length = 0;
            while (at + length < code.size() && IdentifierChar(code[at + length])) ++length;
            return code.mid(at, length);
        }
        from = end + 2;
    }
    return {};
}

SourceHeader MatchHeaderLine(const QString& line, const QString& owner) {
    CodeState state = CodeState::Code;
    // Starts from plain code, as if no comment or literal were open before the line.
    return MatchHeaderLine(line, owner, state);
}

SourceHeader MatchHeaderLine(const QString& line, const QString& owner, CodeState& state) {
    SourceHeader header;
    header.owner = owner;
    header.qualifiedLine = line;
    const QString code = CodeOfLine(line, state);
    for (const HeaderKeyword& k : kHeaderKeywords) {
        const qsizetype at = KeywordIndex(code, k.keyword);
        if (at < 0) continue;
        // found is set even when no name follows the keyword.
        header.found = true;
        header.type = k.type;
        const qsizetype keywordEnd = at + k.keyword.size();
        // One character after the keyword is skipped: the blank that separates the name.
        QStringView name = TrimLeft(QStringView(line).mid(std::min(keywordEnd + 1, line.size())));
        qsizetype length = 0;
        while (length < name.size() && !EndsName(name[length])) ++length;
        name = name.left(length);
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        // With owner.name, the text before the first dot replaces the given owner.
        if (dot >= 0) {
            header.owner = name.left(dot).toString();
            header.name = name.mid(dot + 1).toString();
        } else {
            header.name = name.toString();
            // Without an owner in the line, the given owner is written into qualifiedLine; owner
            // APP and "PROCEDURE p IS" give "PROCEDURE APP.p IS".
            if (!owner.isEmpty() && !header.name.isEmpty())
                header.qualifiedLine = line.left(keywordEnd) + QLatin1Char(' ') + owner + QLatin1Char('.') +
                                       TrimLeft(QStringView(line).mid(keywordEnd)).toString();
        }
        break;
    }
    return header;
}

SourceHeader ParseHeader(const QString& text, const QString& owner) {
    CodeState state = CodeState::Code;
    qsizetype from = 0;
    // Lines are cut at CR LF and numbered from 0, with the state carried across them. The test
    // from <= size also tries an empty last line. When no line matches, only the owner is set.
    for (int n = 0; from <= text.size(); ++n) {
        qsizetype end = text.indexOf(kCrLf, from);
        if (end < 0) end = text.size();
        SourceHeader header = MatchHeaderLine(text.mid(from, end - from), owner, state);
        if (header.found) {
            header.line = n;
            return header;
        }
        from = end + 2;
    }
    SourceHeader none;
    none.owner = owner;
    return none;
}

int FindUnitHeader(const QString& text, int cursor, bool backward, int offset) {
    const UnitHeaderMatch match = SearchUnitHeader(text, cursor, backward, offset);
    // A found header gives its unit start; a failed backward search gives 0 and a failed forward
    // one cursor - 1.
    return int(match.found ? UnitStart(text, match.position) : match.position);
}

QString CurrentUnitHeader(const QString& text, int cursor) {
    // The bound reaches 10 past the cursor, so a PROCEDURE keyword starting at the cursor still
    // ends by it. The header is the first 400 characters from the unit start.
    const UnitHeaderMatch match = SearchUnitHeader(text, cursor, true, 10);
    if (!match.found) return {};
    return text.mid(UnitStart(text, match.position), 400);
}

QString UnitHeaderLabel(const QString& header) {
    qsizetype end = header.indexOf(kCrLf);
    if (end < 0) end = header.size();
    // The first line, at most 80 characters, followed by a blank.
    return header.left(std::min<qsizetype>(end, 80)) + QLatin1Char(' ');
}

QString CodeCallText(const QString& unitHeader, const QString& owner, const QString& name) {
    const QString line = UnitSignatureLine(unitHeader);
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    const QString kind = blank < 0 ? line : line.left(blank);
    const QString signature = blank < 0 ? QString() : TrimLeft(QStringView(line).mid(blank)).toString();
    const QString call = QualifiedName(owner, name) + QLatin1Char('.') + signature;
    QStringList lines;
    // A kind beginning with PROC gives a block that calls the unit and rolls back; any other kind
    // gives a SELECT of the call FROM DUAL. The call is the qualified name, a dot and the
    // signature after the kind word. The trailing empty line makes both forms end with CR LF.
    if (kind.startsWith(QLatin1StringView("PROC"), Qt::CaseInsensitive))
        lines = {QStringLiteral("Begin"), call + QLatin1Char(';'), QStringLiteral("ROLLBACK;"), QStringLiteral("End;"),
                 QString()};
    else
        lines = {QStringLiteral("Select ") + call, QStringLiteral("FROM DUAL;"), QString()};
    return lines.join(kCrLf);
}

QString SafeFileName(QString title) {
    // Characters that file names do not allow become "-". "http:" is removed before colons are
    // replaced, so it leaves nothing rather than "http-".
    for (const QChar c : {QLatin1Char('"'), QLatin1Char('*'), QLatin1Char('?'), QLatin1Char('/'), QLatin1Char('\\')})
        title.replace(c, QLatin1Char('-'));
    title.remove(QStringLiteral("http:"), Qt::CaseInsensitive);
    title.replace(QLatin1Char(':'), QLatin1Char('-'));
    return title;
}

QString SourceFileText(const QString& text, bool procedureMode, bool sqlplusForm) {
    if (!procedureMode || !sqlplusForm) return text;
    // An empty line would end the statement in SQL*Plus: it is written as a comment.
    QStringList lines = text.split(kCrLf);
    const qsizetype terminated = lines.size() - 1;  // the last piece has no line end after it
    for (qsizetype i = 0; i < terminated; ++i)
        if (lines[i].isEmpty()) lines[i] = QStringLiteral("--");
    QString written = lines.join(kCrLf);
    // The text then ends with CR LF and a "/" line; for example "a\r\n\r\nb" becomes
    // "a\r\n--\r\nb\r\n/\r\n".
    if (!written.isEmpty() && !written.endsWith(kCrLf)) written += kCrLf;
    return written + QStringLiteral("/") + kCrLf;
}
