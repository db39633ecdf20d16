#include "editor/completion.h"
#include "db/dialect.h"
#include "foundation/text_helpers.h"
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <map>

QString CandidateKindName(CandidateKind kind) {
    switch (kind) {
    case CandidateKind::Keyword: return QStringLiteral("keyword");
    case CandidateKind::Table: return QStringLiteral("table");
    case CandidateKind::View: return QStringLiteral("view");
    case CandidateKind::Synonym: return QStringLiteral("synonym");
    case CandidateKind::Sequence: return QStringLiteral("sequence");
    case CandidateKind::Column: return QStringLiteral("column");
    case CandidateKind::Package: return QStringLiteral("package");
    case CandidateKind::Procedure: return QStringLiteral("procedure");
    case CandidateKind::Function: return QStringLiteral("function");
    case CandidateKind::Owner: return QStringLiteral("owner");
    case CandidateKind::Alias: return QStringLiteral("alias");
    case CandidateKind::Abbreviation: return QStringLiteral("abbreviation");
    case CandidateKind::Macro: return QStringLiteral("macro");
    case CandidateKind::Type: return QStringLiteral("type");
    }
    return {};
}

QString CandidateLabel(const Candidate& candidate) {
    // The part after the last dot outside double quotes: "hr.employees" shows as "employees".
    const QString& text = candidate.text;
    bool quoted = false;
    qsizetype after = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'"') quoted = !quoted;
        else if (text[i] == u'.' && !quoted) after = i + 1;
    }
    return text.mid(after);
}

namespace {

constexpr std::size_t kMaxCandidates = 300;
// How deep subqueries and WITH names are followed for their columns (a recursive WITH names itself).
constexpr int kMaxDepth = 8;
// Words longer than this are no keyword (STRAIGHT_JOIN is the longest compared).
constexpr int kLongestKeyword = 13;

// ---------------------------------------------------------------------------------------------
// Tokens

enum class Tok { Word, Quoted, Literal, Number, Punct, Boundary };

struct Token {
    Tok kind = Tok::Punct;
    int start = 0;
    int end = 0;   // exclusive
    QString name;  // a quoted name without its quotes
    // A word of keyword length in ASCII upper case (what keywords are compared with).
    std::array<char, 14> upper{};
    std::uint8_t upperLength = 0;
    QChar punct;
    bool open = false;  // a quote not closed before the end of the text
};

bool IsWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }
bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool IsLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

QChar ClosingOf(QChar c) {
    switch (c.unicode()) {
    case '(': return u')';
    case '[': return u']';
    case '{': return u'}';
    case '<': return u'>';
    default: return c;
    }
}

struct Scan {
    std::vector<Token> tokens;
    // The caret is inside a comment or a literal: nothing to complete there.
    bool caretInert = false;
};

class Tokenizer {
public:
    Tokenizer(const QString& text, int caret) : s_(text), n_(int(text.size())), caret_(caret) {}

    Scan run() {
        out_.tokens.reserve(std::size_t(n_ / 5 + 16));
        int i = 0;
        while (i < n_) {
            const QChar c = s_[i];
            if (c.isSpace()) {
                ++i;
            } else if (c == u'-' && at(i + 1) == u'-') {
                i = lineComment(i);
            } else if (c == u'/' && at(i + 1) == u'*') {
                const int close = int(s_.indexOf(QStringLiteral("*/"), i + 2));
                inert(i, close < 0 ? n_ : close + 2, close < 0);
                i = close < 0 ? n_ : close + 2;
            } else if (c == u'/' && aloneOnLine(i)) {
                push(Tok::Boundary, i, i + 1);
                ++i;
            } else if (c == u'\'') {
                i = literal(i, i, false);
            } else if (c == u'"' || c == u'`') {
                i = quotedName(i, c);
            } else if (c == u'$' && dollarTag(i) > i) {
                // A dollar-quoted body ($$ or $tag$) is a routine's code far more often than a
                // text: read through it.
                i = dollarTag(i);
            } else if (c.isDigit() || (c == u'.' && at(i + 1).isDigit())) {
                i = number(i);
            } else if (IsWordStart(c)) {
                i = word(i);
            } else {
                Token& t = push(c == u';' ? Tok::Boundary : Tok::Punct, i, i + 1);
                t.punct = c;
                ++i;
            }
        }
        return std::move(out_);
    }

private:
    QChar at(int i) const { return i >= 0 && i < n_ ? s_[i] : QChar(); }

    Token& push(Tok kind, int start, int end) {
        out_.tokens.push_back(Token{kind, start, end, {}, {}, {}, {}, false});
        return out_.tokens.back();
    }
    // A comment or literal from start to end: the caret strictly inside it (or at the end of one
    // that never closes) is in it.
    void inert(int start, int end, bool unclosed) {
        if (caret_ > start && (caret_ < end || (unclosed && caret_ == end))) out_.caretInert = true;
    }

    bool aloneOnLine(int i) const {
        for (int b = i - 1; b >= 0 && !IsLineEnd(s_[b]); --b)
            if (!IsBlank(s_[b])) return false;
        for (int a = i + 1; a < n_ && !IsLineEnd(s_[a]); ++a)
            if (!IsBlank(s_[a])) return false;
        return true;
    }

    int lineComment(int i) {
        int end = i;
        while (end < n_ && !IsLineEnd(s_[end])) ++end;
        // The SQL window's separator line ends a statement like ";".
        if (QStringView(s_).mid(i, 5) == QLatin1String("--*--") && aloneBefore(i)) push(Tok::Boundary, i, end);
        if (caret_ > i && caret_ <= end) out_.caretInert = true;
        return end;
    }
    bool aloneBefore(int i) const {
        for (int b = i - 1; b >= 0 && !IsLineEnd(s_[b]); --b)
            if (!IsBlank(s_[b])) return false;
        return true;
    }

    // A '...' literal from quote (the prefix, such as N or E, starts at start). q'[...]' when
    // alternative; E'...' takes backslash escapes.
    int literal(int start, int quote, bool alternative, bool backslashes = false) {
        int end = n_;
        bool closed = false;
        if (alternative && quote + 1 < n_) {
            const QChar close = ClosingOf(s_[quote + 1]);
            for (int j = quote + 2; j + 1 < n_; ++j)
                if (s_[j] == close && s_[j + 1] == u'\'') {
                    end = j + 2;
                    closed = true;
                    break;
                }
        } else {
            for (int j = quote + 1; j < n_; ++j) {
                if (backslashes && s_[j] == u'\\') {
                    ++j;
                    continue;
                }
                if (s_[j] == u'\'') {
                    if (at(j + 1) == u'\'') {
                        ++j;
                        continue;
                    }
                    end = j + 1;
                    closed = true;
                    break;
                }
            }
        }
        inert(start, end, !closed);
        push(Tok::Literal, start, end).open = !closed;
        return end;
    }

    int quotedName(int i, QChar quote) {
        QString name;
        int j = i + 1;
        bool closed = false;
        for (; j < n_; ++j) {
            if (s_[j] == quote) {
                if (at(j + 1) == quote) {
                    name += quote;
                    ++j;
                    continue;
                }
                closed = true;
                ++j;
                break;
            }
            name += s_[j];
        }
        Token& t = push(Tok::Quoted, i, j);
        t.name = name;
        t.open = !closed;
        return j;
    }

    // Past a $$ or $tag$; i itself when none starts here.
    int dollarTag(int i) const {
        if (i > 0 && IsWordChar(s_[i - 1])) return i;
        int j = i + 1;
        while (j < n_ && (s_[j].isLetterOrNumber() || s_[j] == u'_')) ++j;
        if (j >= n_ || s_[j] != u'$' || (j > i + 1 && s_[i + 1].isDigit())) return i;
        return j + 1;
    }

    int number(int i) {
        int j = i;
        while (j < n_ && (s_[j].isDigit() || s_[j] == u'.')) ++j;
        if (j < n_ && (s_[j] == u'e' || s_[j] == u'E') && (at(j + 1).isDigit() || ((at(j + 1) == u'+' || at(j + 1) == u'-') && at(j + 2).isDigit())))
            for (j += 2; j < n_ && s_[j].isDigit();) ++j;
        push(Tok::Number, i, j);
        return j;
    }

    int word(int i) {
        int j = i;
        while (j < n_ && IsWordChar(s_[j])) ++j;
        if (j < n_ && s_[j] == u'\'') {
            const QString prefix = s_.mid(i, j - i).toUpper();
            if (prefix == u"Q" || prefix == u"NQ") return literal(i, j, true);
            if (prefix == u"N" || prefix == u"B" || prefix == u"X" || prefix == u"U") return literal(i, j, false);
            if (prefix == u"E") return literal(i, j, false, true);
        }
        Token& t = push(Tok::Word, i, j);
        // Only keywords are compared in upper case, and they are short.
        if (j - i <= kLongestKeyword) {
            int k = i;
            for (; k < j && s_[k].unicode() < 128; ++k) {
                const char c = char(s_[k].unicode());
                t.upper[std::size_t(k - i)] = c >= 'a' && c <= 'z' ? char(c - 32) : c;
            }
            if (k == j) t.upperLength = std::uint8_t(j - i);
        }
        return j;
    }

    const QString& s_;
    const int n_;
    const int caret_;
    Scan out_;
};

// ---------------------------------------------------------------------------------------------
// Keywords

const QStringList& Keywords() {
    static const QStringList words = [] {
        QStringList w = QStringLiteral(
                            "SELECT FROM WHERE AND OR NOT IN IS NULL LIKE BETWEEN EXISTS ANY SOME ALL DISTINCT "
                            "GROUP BY ORDER HAVING ASC DESC NULLS FIRST LAST JOIN INNER LEFT RIGHT FULL OUTER "
                            "CROSS NATURAL ON USING AS UNION INTERSECT MINUS EXCEPT WITH RECURSIVE CASE WHEN "
                            "THEN ELSE END INSERT INTO VALUES UPDATE SET DELETE MERGE MATCHED RETURNING LIMIT "
                            "OFFSET FETCH NEXT ROWS ONLY FOR OVER PARTITION CONNECT PRIOR START LEVEL ROWNUM "
                            "ROWID SYSDATE CREATE ALTER DROP TRUNCATE RENAME COMMENT GRANT REVOKE TABLE VIEW "
                            "INDEX SEQUENCE SYNONYM PACKAGE BODY PROCEDURE FUNCTION TRIGGER TYPE REPLACE "
                            "CONSTRAINT PRIMARY KEY FOREIGN REFERENCES UNIQUE CHECK DEFAULT COMMIT ROLLBACK "
                            "SAVEPOINT BEGIN DECLARE EXCEPTION LOOP WHILE EXIT CONTINUE IF ELSIF RETURN CURSOR "
                            "OPEN CLOSE RAISE PRAGMA COUNT SUM MIN MAX AVG NVL COALESCE DECODE CAST TO_CHAR "
                            "TO_DATE TO_NUMBER SUBSTR INSTR TRIM UPPER LOWER LENGTH ROUND TRUNC NUMBER VARCHAR2 "
                            "VARCHAR CHAR DATE TIMESTAMP INTEGER CLOB BLOB BOOLEAN TRUE FALSE")
                            .split(u' ');
        w.sort();
        return w;
    }();
    return words;
}

// Words that end a FROM item instead of naming its alias.
bool IsReserved(std::string_view upper) {
    // By first letter: most words of a statement are names, told apart in a compare or two.
    static const std::array<std::vector<std::string_view>, 26> byLetter = [] {
        const std::string_view w[] = {
            "WHERE", "GROUP", "ORDER", "HAVING", "CONNECT", "START", "UNION", "INTERSECT", "EXCEPT", "MINUS", "JOIN",
            "INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS", "NATURAL", "ON", "USING", "SET", "VALUES", "SELECT",
            "FROM", "LIMIT", "OFFSET", "FETCH", "FOR", "RETURNING", "RETURN", "WINDOW", "PIVOT", "UNPIVOT", "MODEL",
            "PARTITION", "SAMPLE", "AS", "WITH", "INTO", "LATERAL", "APPLY", "WHEN", "THEN", "ELSE", "END", "AND",
            "OR", "NOT", "IS", "IN", "LIKE", "BETWEEN", "QUALIFY", "LOOP", "BULK", "DEFAULT", "LOG", "BY", "ASC",
            "DESC", "STRAIGHT_JOIN", "UPDATE", "DELETE", "INSERT", "MERGE", "TABLESAMPLE", "LOCK", "NOWAIT"};
        std::array<std::vector<std::string_view>, 26> made;
        for (std::string_view word : w) made[std::size_t(word[0] - 'A')].push_back(word);
        return made;
    }();
    if (upper.empty() || upper[0] < 'A' || upper[0] > 'Z') return false;
    for (std::string_view word : byLetter[std::size_t(upper[0] - 'A')])
        if (word == upper) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// The statement at the caret

struct Source {
    enum Kind { Object, Subquery, With } kind = Object;
    QString owner;  // Object
    QString name;   // Object, With
    QString alias;
    int group = -1;  // Subquery: the token index of its "("
};

struct WithName {
    QString name;
    QStringList columns;  // as listed after the name; empty: the query's own
    int group = -1;       // the "(" of its query
};

class Statement {
public:
    // fold: how the engine stores a name typed without quotes (null: as typed).
    Statement(const QString& text, std::vector<Token> tokens, const db::Dialect* fold)
        : text_(text), t_(std::move(tokens)), fold_(fold) {
        close_.assign(t_.size(), -1);
        open_.assign(t_.size(), -1);
        parent_.assign(t_.size(), -1);
        std::vector<int> stack;
        for (int i = 0; i < int(t_.size()); ++i) {
            parent_[std::size_t(i)] = stack.empty() ? -1 : stack.back();
            if (isPunct(i, u'(')) {
                stack.push_back(i);
            } else if (isPunct(i, u')') && !stack.empty()) {
                close_[std::size_t(stack.back())] = i;
                open_[std::size_t(i)] = stack.back();
                stack.pop_back();
            }
        }
        // A "(" never closed runs to the end.
        for (int open : stack) close_[std::size_t(open)] = int(t_.size());
        findWithNames();
    }

    int size() const { return int(t_.size()); }
    const Token& at(int i) const { return t_[std::size_t(i)]; }
    bool isPunct(int i, QChar c) const { return i >= 0 && i < size() && at(i).kind == Tok::Punct && at(i).punct == c; }
    bool isName(int i) const { return i >= 0 && i < size() && (at(i).kind == Tok::Word || at(i).kind == Tok::Quoted); }
    // The word in upper case; empty for anything else.
    std::string_view upper(int i) const {
        return i >= 0 && i < size() ? std::string_view(at(i).upper.data(), at(i).upperLength) : std::string_view();
    }
    bool isWord(int i, const char* word) const { return upper(i) == word; }
    // A name as the engine stores it: a word folded, a quoted name as it is.
    QString name(int i) const {
        const Token& t = at(i);
        if (t.kind != Tok::Word) return t.name;
        const QString typed = text_.mid(t.start, t.end - t.start);
        return fold_ ? fold_->foldName(typed) : typed;
    }
    const std::vector<WithName>& withNames() const { return with_; }

    // The group (token index of its "(", -1 for the whole statement) a token position lies in.
    int groupAt(int position) const {
        for (int i = position - 1; i >= 0; --i) {
            if (isPunct(i, u'(') && close_[std::size_t(i)] >= position) return i;
            // Back over a closed group.
            if (isPunct(i, u')') && open_[std::size_t(i)] >= 0) i = open_[std::size_t(i)];
        }
        return -1;
    }
    int parentGroup(int group) const { return group < 0 ? -2 : parent_[std::size_t(group)]; }

    // The tokens of a group at its own depth: a child group is its "(" alone.
    std::vector<int> own(int group) const {
        std::vector<int> out;
        const int from = group + 1;
        const int to = group < 0 ? size() : close_[std::size_t(group)];
        for (int i = from; i < to && i < size(); ++i) {
            out.push_back(i);
            if (isPunct(i, u'(')) i = close_[std::size_t(i)];
        }
        return out;
    }

    // A group's tokens split where UNION and the like join queries; the part holding position.
    std::vector<int> partOf(int group, int position) const {
        std::vector<int> part;
        for (int i : own(group)) {
            const std::string_view w = upper(i);
            if (w == "UNION" || w == "INTERSECT" || w == "EXCEPT" || w == "MINUS") {
                if (i >= position) break;
                part.clear();
                continue;
            }
            part.push_back(i);
        }
        return part;
    }

    // A group holds a query when it starts with SELECT or WITH (after any "(").
    bool isQuery(int group) const {
        const std::vector<int> tokens = own(group);
        for (int i : tokens) {
            if (isPunct(i, u'(')) return isQuery(i);
            const std::string_view w = upper(i);
            return w == "SELECT" || w == "WITH";
        }
        return false;
    }

    // The FROM, JOIN, UPDATE, INTO and USING items of a part of a group.
    std::vector<Source> sources(const std::vector<int>& part) const {
        std::vector<Source> out;
        bool inFrom = false;
        for (std::size_t k = 0; k < part.size(); ++k) {
            const int i = part[k];
            const std::string_view w = upper(i);
            const std::string_view before = upper(k > 0 ? part[k - 1] : -1);
            if (w == "FROM" || w == "JOIN" || w == "STRAIGHT_JOIN") {
                inFrom = true;
                k = item(part, k + 1, out);
            } else if (w == "INTO" && (before == "INSERT" || before == "MERGE" || before == "ALL" || before == "FIRST")) {
                inFrom = false;
                k = item(part, k + 1, out);
            } else if (w == "UPDATE" && (k == 0 || !IsReserved(before) || before == "THEN" || before == "ELSE" ||
                                          before == "LOOP")) {
                // Only "UPDATE t [alias] SET": FOR UPDATE, ON UPDATE and triggers' UPDATE name no table.
                std::vector<Source> one;
                const std::size_t next = item(part, k + 1, one);
                if (next + 1 < part.size() && isWord(part[next + 1], "SET")) {
                    out.insert(out.end(), one.begin(), one.end());
                    k = next;
                }
            } else if (w == "DELETE" && k + 1 < part.size() && !isWord(part[k + 1], "FROM") && isName(part[k + 1])) {
                k = item(part, k + 1, out);
            } else if (w == "USING" && k + 1 < part.size() &&
                       (!isPunct(part[k + 1], u'(') || isQuery(part[k + 1]))) {
                k = item(part, k + 1, out);
            } else if (inFrom && isPunct(i, u',')) {
                k = item(part, k + 1, out);
            } else if (IsReserved(w) && w != "ON" && w != "USING" && w != "AND" && w != "OR" &&
                       w != "NOT" && w != "IN" && w != "IS" && w != "LIKE" && w != "BETWEEN" && w != "INNER" &&
                       w != "LEFT" && w != "RIGHT" && w != "FULL" && w != "OUTER" && w != "CROSS" &&
                       w != "NATURAL" && w != "LATERAL" && w != "AS") {
                inFrom = false;
            }
        }
        return out;
    }

    // The select list of a query group: names as the query's columns are called (alias or
    // column), with the item's tokens; "*" and "x.*" stand for the sources' columns.
    struct SelectItem {
        QString name;     // empty for an expression without a name, and for stars
        QString star;     // "*" or the qualifier of "x.*"
        bool isStar = false;
        std::vector<int> tokens;
        std::size_t expression = 0;  // how many of the tokens are the expression (the rest name it)
    };
    std::vector<SelectItem> selectList(int group) const {
        // A query in parentheses inside the group: (select ...) union ...
        const std::vector<int> part = partOf(group, -1);
        if (!part.empty() && isPunct(part.front(), u'(') && isQuery(part.front())) return selectList(part.front());
        std::vector<SelectItem> items;
        std::size_t k = 0;
        while (k < part.size() && !isWord(part[k], "SELECT")) ++k;
        if (k == part.size()) return items;
        ++k;
        while (k < part.size() && (isWord(part[k], "DISTINCT") || isWord(part[k], "UNIQUE") || isWord(part[k], "ALL")))
            ++k;
        SelectItem current;
        for (; k < part.size(); ++k) {
            const int i = part[k];
            if (isWord(i, "FROM") || isWord(i, "INTO") || at(i).kind == Tok::Boundary) break;
            if (isPunct(i, u',')) {
                items.push_back(finishItem(std::move(current)));
                current = {};
                continue;
            }
            current.tokens.push_back(i);
        }
        if (!current.tokens.empty()) items.push_back(finishItem(std::move(current)));
        return items;
    }

private:
    SelectItem finishItem(SelectItem item) const {
        const std::vector<int>& t = item.tokens;
        item.expression = t.size();
        if (t.empty()) return item;
        const int last = t.back();
        if (isPunct(last, u'*')) {
            item.isStar = true;
            if (t.size() >= 3 && isPunct(t[t.size() - 2], u'.') && isName(t[t.size() - 3])) item.star = name(t[t.size() - 3]);
            return item;
        }
        if (!isName(last)) return item;
        if (t.size() == 1) {
            item.name = name(last);
            return item;
        }
        const int before = t[t.size() - 2];
        // x.column; expression AS name; expression name (the expression ends in an operand).
        const bool operandEnd = isName(before) || isPunct(before, u')') || at(before).kind == Tok::Literal ||
                                at(before).kind == Tok::Number;
        if (isPunct(before, u'.')) {
            item.name = name(last);
        } else if (isWord(before, "AS")) {
            item.name = name(last);
            item.expression = t.size() - 2;
        } else if (operandEnd && (at(last).kind == Tok::Quoted || !IsReserved(upper(last)))) {
            item.name = name(last);
            item.expression = t.size() - 1;
        }
        return item;
    }

    // One FROM item from part[k]: a name (owner.name, a WITH name) or a subquery, and its alias.
    // Returns the index of its last token.
    std::size_t item(const std::vector<int>& part, std::size_t k, std::vector<Source>& out) const {
        while (k < part.size() && (isWord(part[k], "LATERAL") || isWord(part[k], "ONLY"))) ++k;
        if (k >= part.size()) return k;
        Source source;
        const int first = part[k];
        if (isPunct(first, u'(')) {
            if (isQuery(first)) {
                source.kind = Source::Subquery;
                source.group = first;
            } else {
                // A join in parentheses: its own items.
                std::vector<Source> nested = sourcesOfList(own(first));
                out.insert(out.end(), nested.begin(), nested.end());
                return aliasAfter(part, k, nullptr);
            }
        } else if (isWord(first, "TABLE") && k + 1 < part.size() && isPunct(part[k + 1], u'(')) {
            return k + 1;
        } else if (isName(first) && !(at(first).kind == Tok::Word && IsReserved(upper(first)))) {
            QStringList names{name(first)};
            while (k + 2 < part.size() && isPunct(part[k + 1], u'.') && isName(part[k + 2])) {
                names << name(part[k + 2]);
                k += 2;
            }
            // A database link names no local object; a function call is no table.
            if (k + 1 < part.size() && isPunct(part[k + 1], u'@')) k += 2;
            if (k + 1 < part.size() && isPunct(part[k + 1], u'(')) return k + 1;
            source.name = names.back();
            if (names.size() >= 2) source.owner = names[names.size() - 2];
        } else {
            return k > 0 ? k - 1 : 0;
        }
        const std::size_t end = aliasAfter(part, k, &source.alias);
        out.push_back(source);
        return end;
    }
    std::vector<Source> sourcesOfList(const std::vector<int>& tokens) const {
        // Read as if a FROM stood before them.
        std::vector<Source> out;
        std::size_t k = item(tokens, 0, out);
        for (++k; k < tokens.size(); ++k) {
            const std::string_view w = upper(tokens[k]);
            if (w == "JOIN" || isPunct(tokens[k], u',')) k = item(tokens, k + 1, out);
        }
        return out;
    }
    // Past the alias of the item whose last token is part[k]: [AS] name, and a column list.
    std::size_t aliasAfter(const std::vector<int>& part, std::size_t k, QString* alias) const {
        std::size_t next = k + 1;
        if (next < part.size() && isWord(part[next], "AS")) ++next;
        if (next < part.size() && isName(part[next]) &&
            (at(part[next]).kind == Tok::Quoted || !IsReserved(upper(part[next])))) {
            if (alias) *alias = name(part[next]);
            k = next;
            if (k + 1 < part.size() && isPunct(part[k + 1], u'(')) ++k;
        }
        return k;
    }

    // WITH [RECURSIVE] name [(columns)] AS [NOT] [MATERIALIZED] (query) [, ...], anywhere.
    void findWithNames() {
        for (int i = 0; i < size(); ++i) {
            if (!isWord(i, "WITH")) continue;
            int k = i + 1;
            if (isWord(k, "RECURSIVE")) ++k;
            while (isName(k)) {
                WithName w;
                w.name = name(k);
                int j = k + 1;
                if (isPunct(j, u'(')) {
                    for (int c = j + 1; c < close_[std::size_t(j)] && c < size(); ++c)
                        if (isName(c)) w.columns << name(c);
                    j = close_[std::size_t(j)] + 1;
                }
                if (!isWord(j, "AS")) break;
                ++j;
                if (isWord(j, "NOT")) ++j;
                if (isWord(j, "MATERIALIZED")) ++j;
                if (!isPunct(j, u'(')) break;
                w.group = j;
                with_.push_back(w);
                const int after = close_[std::size_t(j)] + 1;
                if (!isPunct(after, u',')) break;
                k = after + 1;
            }
        }
    }

    const QString& text_;
    std::vector<Token> t_;
    const db::Dialect* fold_;
    std::vector<int> close_;  // of a "(": its ")" (size() when never closed)
    std::vector<int> open_;   // of a ")": its "("
    std::vector<int> parent_;
    std::vector<WithName> with_;
};

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// ---------------------------------------------------------------------------------------------
// Answering

struct Column {
    QString name;
    QString type;
};

class Completer {
public:
    explicit Completer(const CompletionRequest& request)
        : r_(request), d_(request.dictionary),
          foldsTyped_(request.dialect && request.dialect->foldName(QStringLiteral("a")) != QStringLiteral("a")) {}

    CompletionResult run() {
        const int caret = std::clamp(r_.offset, 0, int(r_.text.size()));
        result_.replaceFrom = caret;
        // The SQL window's separator lines bound a statement whatever comes before them (an
        // unclosed quote included): only the text between them is read.
        const int sepSize = int(kStatementSeparator.size());
        qsizetype from = caret >= sepSize ? r_.text.lastIndexOf(kStatementSeparator, caret - sepSize) : -1;
        if (from >= 0) {
            while (from < r_.text.size() && !IsLineEnd(r_.text[from])) ++from;
        } else {
            from = 0;
        }
        if (from > caret) return result_;  // on a separator line
        qsizetype to = r_.text.indexOf(kStatementSeparator, caret);
        if (to < 0) to = r_.text.size();
        base_ = int(from);
        const QString text = r_.text.mid(from, to - from);
        const int offset = caret - base_;
        Scan scan = Tokenizer(text, offset).run();
        if (scan.caretInert) return result_;

        // The statement around the caret: between the boundaries before and after it.
        int begin = 0;
        int end = int(scan.tokens.size());
        for (int i = 0; i < int(scan.tokens.size()); ++i) {
            const Token& t = scan.tokens[std::size_t(i)];
            if (t.kind != Tok::Boundary) continue;
            if (t.end <= offset) begin = i + 1;
            else if (t.start >= offset) {
                end = i;
                break;
            }
        }
        std::vector<Token> tokens(scan.tokens.begin() + begin, scan.tokens.begin() + end);
        // The caret's position among the tokens; the word it stands in or just after.
        int position = 0;
        while (position < int(tokens.size()) && tokens[std::size_t(position)].start < offset) ++position;
        int word = -1;
        if (position > 0) {
            const Token& t = tokens[std::size_t(position - 1)];
            if ((t.kind == Tok::Word || t.kind == Tok::Quoted) && t.end >= offset) word = position - 1;
            else if (t.kind == Tok::Number && t.end >= offset) return result_;
            else if (t.kind == Tok::Literal && t.end >= offset) return result_;
        }
        if (word >= 0) {
            const Token& t = tokens[std::size_t(word)];
            result_.replaceFrom = base_ + t.start;
            result_.prefix = text.mid(t.start, offset - t.start);
            // A quoted name is matched by what is inside the quotes.
            matchPrefix_ = t.kind == Tok::Quoted ? t.name.left(std::max(0, offset - t.start - 1)) : result_.prefix;
            matchCase_ = t.kind == Tok::Quoted;
        }
        const int before = word >= 0 ? word : position;  // the first token not before the word
        Statement st(text, std::move(tokens), r_.dialect);
        st_ = &st;
        caret_ = before;

        // "[name" : a macro.
        if (st.isPunct(before - 1, u'[') && st.at(before - 1).end == (word >= 0 ? st.at(word).start : offset)) {
            result_.replaceFrom = base_ + st.at(before - 1).start;
            result_.prefix = text.mid(st.at(before - 1).start, offset - st.at(before - 1).start);
            macros(0);
            return finish();
        }

        // owner.name.word: the qualifiers before the word.
        QStringList chain;
        int k = before - 1;
        while (st.isPunct(k, u'.') && st.isName(k - 1) && chain.size() < 3) {
            chain.prepend(st.name(k - 1));
            k -= 2;
        }
        const bool objectPlace = tablePlace(k);
        if (st.isPunct(before - 1, u'.')) {
            if (!chain.isEmpty()) afterDot(chain, objectPlace);
        } else if (objectPlace) {
            inTablePlace();
        } else {
            elsewhere();
        }
        return finish();
    }

private:
    // ----- names as written into the text

    static bool Plain(const QString& name) {
        if (name.isEmpty() || !(name[0].isLetter() || name[0] == u'_')) return false;
        for (QChar c : name)
            if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'))) return false;
        return true;
    }
    // Names are mostly ASCII: lowered without the Unicode tables then.
    static QString Lower(const QString& name) {
        QString out(name.size(), Qt::Uninitialized);
        QChar* to = out.data();
        for (QChar c : name) {
            if (c.unicode() >= 128) return name.toLower();
            *to++ = c.unicode() >= u'A' && c.unicode() <= u'Z' ? QChar(c.unicode() + 32) : c;
        }
        return out;
    }
    static QString DoubleQuoted(const QString& name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

    // A name as the engine reads it back: quoted where typing it plain would name something else,
    // in lower case where the engine reads names in any case.
    QString written(const QString& name, bool member) const {
        const db::Dialect* d = r_.dialect;
        if (name.isEmpty()) return name;
        if (!d) return Plain(name) ? name : DoubleQuoted(name);
        const QString quoted = d->quoteIdentifier(name);
        const bool ordinary = Plain(name) && d->foldName(name) == name;
        if (!ordinary) return quoted == name ? DoubleQuoted(name) : quoted;
        if (quoted != name) return quoted;  // a reserved word
        // Columns and members are read in any case; an object only where the engine folds what is typed.
        if (d->caseInsensitiveNames() && (member || foldsTyped_)) return Lower(name);
        return name;
    }
    // In the case the word was started in: "sel" select, "SEL" SELECT, "Sel" Select.
    QString keywordInCase(const QString& keyword) const {
        const QString& p = matchPrefix_;
        bool lower = false, upper = false;
        for (QChar c : p) {
            lower = lower || c.isLower();
            upper = upper || c.isUpper();
        }
        if (!lower) return keyword;
        if (!upper) return keyword.toLower();
        return keyword.left(1) + keyword.mid(1).toLower();
    }

    // Without case, but in the case typed after a double quote.
    bool matches(const QString& name) const {
        return name.startsWith(matchPrefix_, matchCase_ ? Qt::CaseSensitive : Qt::CaseInsensitive);
    }

    // ----- groups of candidates

    void add(CandidateKind kind, const QString& text, const QString& detail, int group) {
        if (text.isEmpty()) return;
        // Tables of a statement share column names; a member may be overloaded (a detail of its own).
        if (kind == CandidateKind::Column || kind == CandidateKind::Procedure || kind == CandidateKind::Function) {
            const QString key = kind == CandidateKind::Column ? text : text + u'\x1f' + detail;
            if (seen_.contains(key)) return;
            seen_.insert(key);
        }
        pending_.push_back({group, Candidate{kind, text, detail}});
    }

    CandidateKind kindOf(const DictObject& o) const {
        const QString& t = o.type;
        if (t == u"TABLE") return CandidateKind::Table;
        if (t == u"VIEW" || t == u"MATERIALIZED VIEW") return CandidateKind::View;
        if (t == u"SYNONYM") return CandidateKind::Synonym;
        if (t == u"SEQUENCE") return CandidateKind::Sequence;
        if (t == u"PACKAGE") return CandidateKind::Package;
        if (t == u"PROCEDURE") return CandidateKind::Procedure;
        if (t == u"FUNCTION") return CandidateKind::Function;
        return CandidateKind::Type;
    }
    static bool Relation(const DictObject& o) {
        return o.type == u"TABLE" || o.type == u"VIEW" || o.type == u"SYNONYM" || o.type == u"MATERIALIZED VIEW";
    }
    bool currentOwners(const QString& owner) const {
        return d_ && (owner == d_->currentOwner || SameName(owner, d_->currentOwner));
    }
    // An object as named from the current owner: other owners' qualified (public synonyms are not).
    QString objectText(const DictObject& o, bool qualify) {
        const QString name = written(o.name, false);
        if (!qualify || o.owner.isEmpty() || currentOwners(o.owner) || SameName(o.owner, QStringLiteral("PUBLIC")))
            return name;
        auto known = ownerTexts_.find(o.owner);
        if (known == ownerTexts_.end()) known = ownerTexts_.insert(o.owner, written(o.owner, false) + u'.');
        return *known + name;
    }
    void objects(const QString& owner, bool relationsOnly, int mineGroup, int othersGroup, bool qualify) {
        if (!d_) return;
        const auto accept = [&](const DictObject& o) {
            return (!relationsOnly || Relation(o)) && (!matchCase_ || o.name.startsWith(matchPrefix_));
        };
        for (const DictObject* o : d_->objectsStartingWith(owner, matchPrefix_, kMaxCandidates, accept))
            add(kindOf(*o), objectText(*o, qualify), o->owner, currentOwners(o->owner) ? mineGroup : othersGroup);
    }
    void keywords(int group) {
        for (const QString& k : Keywords())
            if (matches(k)) add(CandidateKind::Keyword, keywordInCase(k), {}, group);
    }
    void macros(int group) {
        for (const QString& m : r_.macros)
            if (matches(m)) add(CandidateKind::Macro, u'[' + m + u']', {}, group);
    }

    // ----- where names come from

    // What follows position k (the token before the word or its qualifiers) names a table.
    bool tablePlace(int k) const {
        const Statement& st = *st_;
        const std::string_view w = st.upper(k);
        if (w == "FROM" || w == "JOIN" || w == "STRAIGHT_JOIN" || w == "UPDATE" || w == "TABLE") return true;
        // DESC names a table only as a command of its own, not after ORDER BY x.
        if (w == "DESC" || w == "DESCRIBE") return k == 0;
        // INSERT INTO and MERGE INTO; SELECT ... INTO names variables.
        if (w == "INTO") {
            const std::string_view b = st.upper(k - 1);
            return b == "INSERT" || b == "MERGE" || b == "ALL" || b == "FIRST";
        }
        // MERGE ... USING; a join's USING is followed by its columns in parentheses.
        if (w == "USING") return mergeUsing(k);
        if (st.isPunct(k, u',')) {
            // A comma of a FROM list: the nearest clause word before it at the same depth is FROM
            // (or a join's condition, which a comma also ends).
            const int group = st.groupAt(k);
            const std::vector<int> tokens = st.own(group);
            std::string_view clause;
            for (int i : tokens) {
                if (i >= k) break;
                const std::string_view u = st.upper(i);
                if (u == "FROM" || u == "SELECT" || u == "WHERE" || u == "GROUP" || u == "ORDER" || u == "HAVING" ||
                    u == "SET" || u == "VALUES" || u == "BY" || u == "CONNECT" || u == "START" || u == "INTO" ||
                    u == "RETURNING" || u == "UNION" || u == "WINDOW" || u == "USING")
                    clause = u;
            }
            return clause == "FROM";
        }
        return false;
    }
    bool mergeUsing(int k) const {
        for (int i = k - 1; i >= 0; --i)
            if (st_->isWord(i, "MERGE")) return true;
        return false;
    }

    // The sources seen from the caret: its own query's first, then the enclosing queries'.
    std::vector<Source> visibleSources() const {
        const Statement& st = *st_;
        std::vector<Source> out;
        int position = caret_;
        for (int group = st.groupAt(caret_);; group = st.parentGroup(group)) {
            if (group < -1) break;
            const std::vector<Source> s = st.sources(st.partOf(group, position));
            out.insert(out.end(), s.begin(), s.end());
            if (group < 0) break;
            position = group;
        }
        return out;
    }

    const WithName* withNamed(const QString& name) const {
        for (const WithName& w : st_->withNames())
            if (SameName(w.name, name)) return &w;
        return nullptr;
    }

    // The object a name means, synonyms followed. Null when the dictionary does not know it.
    const DictObject* resolve(const QString& owner, const QString& name, QString* targetOwner = nullptr,
                              QString* targetName = nullptr) const {
        if (!d_) return nullptr;
        const DictObject* o = d_->find(owner, name);
        for (int hops = 0; o && o->type == u"SYNONYM" && hops < 8; ++hops) {
            const DictObject* next = d_->find(o->targetOwner, o->targetName);
            if (!next) {
                if (targetOwner) *targetOwner = o->targetOwner;
                if (targetName) *targetName = o->targetName;
                return o;
            }
            o = next;
        }
        return o;
    }
    void want(const QString& owner, const QString& name) {
        const WantedObject w{owner, name};
        if (std::find(result_.wanted.begin(), result_.wanted.end(), w) == result_.wanted.end()) result_.wanted.push_back(w);
    }

    // An object's columns, asked for when not loaded.
    std::vector<Column> objectColumns(const QString& owner, const QString& name) {
        std::vector<Column> out;
        if (!d_) return out;
        QString targetOwner, targetName;
        const DictObject* o = resolve(owner, name, &targetOwner, &targetName);
        if (!o) return out;
        const QString& wantOwner = targetName.isEmpty() ? o->owner : targetOwner;
        const QString& wantName = targetName.isEmpty() ? o->name : targetName;
        const std::vector<DictColumn>* columns = d_->columnsOf(wantOwner, wantName);
        if (!columns) {
            if (targetName.isEmpty() && !Relation(*o)) return out;
            want(wantOwner, wantName);
            return out;
        }
        for (const DictColumn& c : *columns) out.push_back({c.name, c.type});
        return out;
    }

    std::vector<Column> sourceColumns(const Source& s, int depth) {
        if (depth > kMaxDepth) return {};
        if (s.kind == Source::Subquery) return queryColumns(s.group, depth + 1);
        if (s.owner.isEmpty()) {
            if (const WithName* w = withNamed(s.name)) return withColumns(*w, depth + 1);
        }
        return objectColumns(s.owner, s.name);
    }
    std::vector<Column> withColumns(const WithName& w, int depth) {
        if (w.columns.isEmpty()) return queryColumns(w.group, depth);
        std::vector<Column> out;
        for (const QString& c : w.columns) out.push_back({c, {}});
        return out;
    }
    // A query's columns: its select list's names, its stars expanded.
    std::vector<Column> queryColumns(int group, int depth) {
        if (depth > kMaxDepth) return {};
        const Statement& st = *st_;
        std::vector<Column> out;
        std::vector<Source> sources;
        bool sourcesRead = false;
        const auto querySources = [&]() -> const std::vector<Source>& {
            if (!sourcesRead) {
                sources = st.sources(st.partOf(group, -1));
                sourcesRead = true;
            }
            return sources;
        };
        for (const Statement::SelectItem& item : st.selectList(group)) {
            if (item.isStar) {
                for (const Source& s : querySources()) {
                    if (!item.star.isEmpty() && !SameName(item.star, s.alias.isEmpty() ? s.name : s.alias)) continue;
                    const std::vector<Column> c = sourceColumns(s, depth + 1);
                    out.insert(out.end(), c.begin(), c.end());
                }
            } else if (!item.name.isEmpty()) {
                Column c{item.name, {}};
                // A plain column, named again or not, keeps its type.
                const std::vector<int>& t = item.tokens;
                const std::size_t e = item.expression;
                if ((e == 1 && st.isName(t[0])) || (e == 3 && st.isPunct(t[1], u'.') && st.isName(t[2]))) {
                    const QString column = st.name(t[e - 1]);
                    for (const Source& s : querySources()) {
                        if (e == 3 && !SameName(st.name(t[0]), s.alias.isEmpty() ? s.name : s.alias)) continue;
                        for (const Column& known : sourceColumns(s, depth + 1))
                            if (SameName(known.name, column)) {
                                c.type = known.type;
                                break;
                            }
                        if (!c.type.isEmpty()) break;
                    }
                }
                out.push_back(c);
            }
        }
        return out;
    }

    void addColumns(const std::vector<Column>& columns, int group) {
        for (const Column& c : columns)
            if (matches(c.name)) add(CandidateKind::Column, written(c.name, true), c.type, group);
    }

    // ----- the places

    void afterDot(const QStringList& chain, bool objectPlace) {
        const QString& last = chain.back();
        if (chain.size() == 1) {
            // An alias or a name of the statement, a WITH name, then the dictionary's.
            const std::vector<Source> visible = visibleSources();
            for (const Source& s : visible)
                if (!s.alias.isEmpty() && SameName(s.alias, last)) return addColumns(sourceColumns(s, 0), 0);
            for (const Source& s : visible)
                if (s.alias.isEmpty() && !s.owner.isEmpty() && SameName(s.name, last) && resolve(s.owner, s.name))
                    return addColumns(sourceColumns(s, 0), 0);
            if (const WithName* w = withNamed(last)) return addColumns(withColumns(*w, 1), 0);
        }
        const QString owner = chain.size() >= 2 ? chain[chain.size() - 2] : QString();
        if (const DictObject* o = resolve(owner, last)) {
            if (o->type == u"PACKAGE" || o->type == u"TYPE") return members(*o);
            if (o->type == u"SEQUENCE") {
                for (const char* k : {"NEXTVAL", "CURRVAL"})
                    if (matches(QLatin1String(k))) add(CandidateKind::Keyword, keywordInCase(QLatin1String(k)), {}, 0);
                return;
            }
            return addColumns(objectColumns(owner, last), 0);
        }
        if (chain.size() == 1 && d_ && d_->hasOwner(last)) objects(last, objectPlace, 0, 0, false);
    }

    void members(const DictObject& package) {
        const std::vector<DictMember>* list = d_->membersOf(package.owner, package.name);
        if (!list) return want(package.owner, package.name);
        for (const DictMember& m : *list) {
            if (!matches(m.name)) continue;
            QString detail = m.parameters;
            if (!m.returns.isEmpty()) detail += QStringLiteral(" return ") + m.returns;
            add(m.kind == u"FUNCTION" ? CandidateKind::Function : CandidateKind::Procedure, written(m.name, true), detail, 0);
        }
    }

    void inTablePlace() {
        for (const WithName& w : st_->withNames())
            if (matches(w.name)) add(CandidateKind::Table, written(w.name, true), QStringLiteral("with"), 0);
        objects({}, true, 1, 3, true);
        if (d_)
            for (const QString& owner : d_->owners())
                if (matches(owner)) add(CandidateKind::Owner, written(owner, false), {}, 2);
    }

    void elsewhere() {
        const std::vector<Source> visible = visibleSources();
        for (const Source& s : visible) addColumns(sourceColumns(s, 0), 0);
        for (const Source& s : visible) {
            const QString alias = s.alias.isEmpty() ? QString() : s.alias;
            if (!alias.isEmpty() && matches(alias))
                add(CandidateKind::Alias, alias, s.kind == Source::Subquery ? QStringLiteral("(subquery)") : s.name, 1);
        }
        for (const QString& a : r_.abbreviations)
            if (matches(a)) add(CandidateKind::Abbreviation, a, {}, 2);
        macros(2);
        keywords(3);
        if (!matchPrefix_.isEmpty()) objects({}, false, 4, 5, true);
    }

    // Groups in order; in each, a name equal to the word first, then those starting with it in
    // the same case, then the rest as they came.
    CompletionResult finish() {
        const QString& p = matchPrefix_;
        std::vector<std::pair<int, std::size_t>> order;  // (group and rank, position)
        order.reserve(pending_.size());
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            const QString label = CandidateLabel(pending_[i].second);
            const QStringView bare = label.startsWith(u'"') ? QStringView(label).mid(1).chopped(label.endsWith(u'"') ? 1 : 0)
                                                            : QStringView(label);
            const int rank = bare.compare(p, Qt::CaseInsensitive) == 0 ? 0 : bare.startsWith(p) ? 1 : 2;
            order.emplace_back(pending_[i].first * 3 + rank, i);
        }
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [key, i] : order) {
            if (result_.candidates.size() >= kMaxCandidates) break;
            result_.candidates.push_back(std::move(pending_[i].second));
        }
        return std::move(result_);
    }

    const CompletionRequest& r_;
    const CompletionDictionary* d_;
    const bool foldsTyped_;  // the engine changes the case of names typed without quotes
    int base_ = 0;  // where the statement's text starts in the request's
    const Statement* st_ = nullptr;
    int caret_ = 0;
    QString matchPrefix_;
    bool matchCase_ = false;
    CompletionResult result_;
    std::vector<std::pair<int, Candidate>> pending_;
    QSet<QString> seen_;
    QHash<QString, QString> ownerTexts_;  // "owner." as written, by owner
};

}  // namespace

CompletionResult Complete(const CompletionRequest& request) { return Completer(request).run(); }
