/*
 * Splits SQLite SQL text into tokens and reads CREATE TABLE and CREATE INDEX statements from them.
 * Tokenize skips whitespace and comments and records each token's start and end offsets in the
 * source. The parsers match parentheses and split items on commas at depth 0, then cut expressions
 * back out of the original text by those offsets so their spacing survives. Table parsing collects
 * columns, checks, foreign-key column lists, the primary key's constraint name and trailing
 * options, while index parsing collects terms and the WHERE clause.
 */
#include "db/catalog_sqlite_text.h"
#include <algorithm>

namespace db::sqlite_text {

// Only Word tokens can match, so a quoted "primary" is never taken as a keyword.
bool Token::is(const char* keyword) const {
    return kind == Word && text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

namespace {

// Code points at or above 0x80 count as word characters, so non-ASCII identifiers stay one token;
// digits and '$' may continue a word but not start one.
bool WordStart(QChar ch) { return ch.isLetter() || ch == u'_' || ch.unicode() >= 0x80; }
bool WordPart(QChar ch) { return WordStart(ch) || ch.isDigit() || ch == u'$'; }

// Reads a quoted run starting at i (the opening quote); a doubled closing quote stands for one.
qsizetype QuotedEnd(const QString& sql, qsizetype i, QChar close, QString* inner) {
    const qsizetype n = sql.size();
    qsizetype j = i + 1;
    while (j < n) {
        if (sql[j] == close) {
            // Square brackets have no doubled-quote escape, so "]]" ends at the first ']'. For
            // 'it''s' the doubled quote appends a single quote and skips both, leaving inner as
            // it's; an unterminated run returns the text's end.
            if (close != u']' && j + 1 < n && sql[j + 1] == close) {
                inner->append(close);
                j += 2;
                continue;
            }
            return j + 1;
        }
        inner->append(sql[j++]);
    }
    return n;
}

}  // namespace

std::vector<Token> Tokenize(const QString& sql) {
    std::vector<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = sql[i];
        if (ch.isSpace()) {
            ++i;
            continue;
        }
        // The newline is left in place and skipped as whitespace on the next pass.
        if (ch == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n') ++i;
            continue;
        }
        if (ch == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            // An unterminated block comment swallows the rest of the text.
            const qsizetype close = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = close < 0 ? n : close + 2;
            continue;
        }
        Token t;
        t.start = i;
        // String tokens keep their quotes in text; the unescaped inner value is discarded.
        if (ch == u'\'') {
            QString inner;
            i = QuotedEnd(sql, i, u'\'', &inner);
            t.kind = Token::String;
            t.text = sql.mid(t.start, i - t.start);
        } else if ((ch == u'x' || ch == u'X') && i + 1 < n && sql[i + 1] == u'\'') {
            QString inner;
            i = QuotedEnd(sql, i + 1, u'\'', &inner);
            t.kind = Token::String;
            t.text = sql.mid(t.start, i - t.start);
        } else if (ch == u'"' || ch == u'`' || ch == u'[') {
            i = QuotedEnd(sql, i, ch == u'[' ? QChar(u']') : ch, &t.text);
            t.kind = Token::QuotedName;
        } else if (WordStart(ch)) {
            while (i < n && WordPart(sql[i])) ++i;
            t.kind = Token::Word;
            t.text = sql.mid(t.start, i - t.start);
        } else if (ch.isDigit() || (ch == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'.' || sql[i] == u'_' ||
                             ((sql[i] == u'+' || sql[i] == u'-') && (sql[i - 1] == u'e' || sql[i - 1] == u'E'))))
                ++i;
            t.kind = Token::Number;
            t.text = sql.mid(t.start, i - t.start);
        } else {
            // Longer operators come before their prefixes ("->>" before "->"), so the first match
            // is the longest; anything else is a one-character Punct.
            static const char* const pairs[] = {"->>", "||", "<=", ">=", "<>", "!=", "==", "<<", ">>", "->"};
            qsizetype length = 1;
            for (const char* p : pairs) {
                const QLatin1String op(p);
                if (sql.mid(i, op.size()) == op) {
                    length = op.size();
                    break;
                }
            }
            i += length;
            t.kind = Token::Punct;
            t.text = sql.mid(t.start, length);
        }
        t.end = i;
        tokens.push_back(std::move(t));
    }
    return tokens;
}

namespace {

using Tokens = std::vector<Token>;

// The index of the ")" that closes the "(" at open; the end when it is never closed.
size_t Closing(const Tokens& t, size_t open) {
    // Returns t.size() when the parenthesis is never closed, so callers must check the result
    // before indexing.
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (t[i].isPunct('(')) ++depth;
        else if (t[i].isPunct(')') && --depth == 0) return i;
    }
    return t.size();
}

// The text between the parentheses opening at open.
QString Inside(const QString& sql, const Tokens& t, size_t open) {
    const size_t close = Closing(t, open);
    // Empty or unclosed parentheses give an empty string; otherwise the slice spans from the first
    // inner token to the last, keeping any comments between them.
    if (open + 1 >= close || close >= t.size()) return {};
    return sql.mid(t[open + 1].start, t[close - 1].end - t[open + 1].start).trimmed();
}

// Ranges [first, last) of the comma-separated items between from and to, at depth 0.
std::vector<std::pair<size_t, size_t>> Items(const Tokens& t, size_t from, size_t to) {
    std::vector<std::pair<size_t, size_t>> items;
    size_t start = from;
    for (size_t i = from; i < to; ++i) {
        // Nested parentheses are jumped whole, so commas in DECIMAL(10,2) or IN (1,2) do not split
        // items.
        if (t[i].isPunct('(')) {
            i = Closing(t, i);
            if (i >= to) break;
        } else if (t[i].isPunct(',')) {
            items.emplace_back(start, i);
            start = i + 1;
        }
    }
    // Two adjacent commas yield an empty range with first equal to last, which callers skip.
    if (start < to) items.emplace_back(start, to);
    return items;
}

// The names listed between the parentheses at open, each the first name of its item.
QStringList NameList(const Tokens& t, size_t open) {
    QStringList names;
    const size_t close = Closing(t, open);
    // Only each item's first token is taken, so "a COLLATE nocase, b DESC" gives a and b.
    for (const auto& [a, b] : Items(t, open + 1, close))
        if (a < b && t[a].isName()) names << t[a].text;
    return names;
}

bool ConstraintStart(const Token& t) {
    return t.is("CONSTRAINT") || t.is("PRIMARY") || t.is("UNIQUE") || t.is("CHECK") || t.is("FOREIGN");
}

// The column type ends at the first of these words.
bool ColumnConstraintStart(const Token& t) {
    for (const char* word : {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT", "COLLATE", "REFERENCES",
                             "GENERATED", "AS"})
        if (t.is(word)) return true;
    return false;
}

void ReadColumn(const QString& sql, const Tokens& t, size_t a, size_t b, TableText& table) {
    ColumnText column;
    column.name = t[a].text;
    size_t typeEnd = a + 1;
    // For "price DECIMAL(10,2) NOT NULL" the type spans DECIMAL(10,2) and stops at NOT; clamping
    // to b - 1 keeps an unclosed parenthesis from running past the item.
    while (typeEnd < b && !(t[typeEnd].kind == Token::Word && ColumnConstraintStart(t[typeEnd]))) {
        if (t[typeEnd].isPunct('(')) typeEnd = std::min(Closing(t, typeEnd), b - 1);
        ++typeEnd;
    }
    if (typeEnd > a + 1) column.type = sql.mid(t[a + 1].start, t[typeEnd - 1].end - t[a + 1].start);
    QString pending;  // CONSTRAINT name, for the constraint that follows
    for (size_t i = a + 1; i < b; ++i) {
        const Token& k = t[i];
        // Parentheses not claimed by CHECK or AS, such as DEFAULT (expr) or type arguments, are
        // skipped so words inside are not read as constraints.
        if (k.isPunct('(')) {
            i = Closing(t, i);
        } else if (k.is("CONSTRAINT") && i + 1 < b) {
            pending = t[++i].text;
        } else if (k.is("CHECK") && i + 1 < b && t[i + 1].isPunct('(')) {
            table.checks.push_back({pending, Inside(sql, t, i + 1)});
            pending.clear();
            i = Closing(t, i + 1);
        } else if (k.is("AS") && i + 1 < b && t[i + 1].isPunct('(')) {
            column.generated = Inside(sql, t, i + 1);
            pending.clear();
            i = Closing(t, i + 1);
        } else if (k.is("COLLATE") && i + 1 < b) {
            column.collation = t[++i].text;
        } else if (k.is("AUTOINCREMENT")) {
            column.autoIncrement = true;
        } else if (k.is("REFERENCES")) {
            // An inline REFERENCES yields a foreign key listing only this column; the referenced
            // table is not recorded.
            table.foreignKeys.push_back({pending, {column.name}});
            pending.clear();
        } else if (k.is("PRIMARY")) {
            // The name is stored even when empty, replacing any earlier primary key name.
            table.primaryKeyName = pending;
            pending.clear();
        } else if (k.is("UNIQUE") || k.is("NOT") || k.is("DEFAULT") || k.is("GENERATED")) {
            pending.clear();
        }
    }
    table.columns.push_back(std::move(column));
}

void ReadConstraint(const QString& sql, const Tokens& t, size_t a, size_t b, TableText& table) {
    QString pending;
    // Every branch past the first keyword returns, so each item yields at most one table
    // constraint.
    for (size_t i = a; i < b; ++i) {
        const Token& k = t[i];
        if (k.is("CONSTRAINT") && i + 1 < b) {
            pending = t[++i].text;
        } else if (k.is("PRIMARY")) {
            table.primaryKeyName = pending;
            while (i < b && !t[i].isPunct('(')) ++i;
            if (i >= b) return;
            const size_t close = Closing(t, i);
            // For PRIMARY KEY(id AUTOINCREMENT), each AUTOINCREMENT inside the list appends the
            // list's names.
            for (size_t j = i; j < close && j < b; ++j)
                if (t[j].is("AUTOINCREMENT")) table.autoIncrementColumns << NameList(t, i);
            return;
        } else if (k.is("CHECK") && i + 1 < b && t[i + 1].isPunct('(')) {
            table.checks.push_back({pending, Inside(sql, t, i + 1)});
            return;
        } else if (k.is("FOREIGN")) {
            while (i < b && !t[i].isPunct('(')) ++i;
            // Only the local column list is kept; without a '(' nothing is recorded.
            if (i < b) table.foreignKeys.push_back({pending, NameList(t, i)});
            return;
        } else if (k.is("UNIQUE")) {
            return;
        }
    }
}

}  // namespace

TableText ParseCreateTable(const QString& sql) {
    TableText table;
    const Tokens t = Tokenize(sql);
    size_t open = 0;
    while (open < t.size() && !t[open].isPunct('(')) {
        // An AS before the first '(' means CREATE TABLE ... AS SELECT, which has no column list,
        // so the table comes back empty.
        if (t[open].is("AS")) return table;
        ++open;
    }
    if (open >= t.size()) return table;
    const size_t close = Closing(t, open);
    for (const auto& [a, b] : Items(t, open + 1, close)) {
        if (a >= b) continue;
        // Constraint keywords are checked only on Word tokens, so a quoted column named "check"
        // still reads as a column.
        if (t[a].kind == Token::Word && ConstraintStart(t[a])) ReadConstraint(sql, t, a, b, table);
        else if (t[a].isName()) ReadColumn(sql, t, a, b, table);
    }
    // Options after the closing parenthesis are collected in text order, so ") STRICT, WITHOUT
    // ROWID" gives STRICT then WITHOUT ROWID.
    for (size_t i = close + 1; i < t.size(); ++i) {
        if (t[i].is("WITHOUT") && i + 1 < t.size() && t[i + 1].is("ROWID")) table.options << QStringLiteral("WITHOUT ROWID");
        else if (t[i].is("STRICT")) table.options << QStringLiteral("STRICT");
    }
    return table;
}

IndexText ParseCreateIndex(const QString& sql) {
    IndexText index;
    const Tokens t = Tokenize(sql);
    size_t open = 0;
    while (open < t.size() && !t[open].isPunct('(')) ++open;
    if (open >= t.size()) return index;
    const size_t close = Closing(t, open);
    for (auto [a, b] : Items(t, open + 1, close)) {
        if (a >= b) continue;
        // A trailing ASC or DESC is dropped while COLLATE stays, so "lower(name) DESC" gives
        // lower(name); a one-token item is kept even if it reads desc.
        if (b - a > 1 && (t[b - 1].is("ASC") || t[b - 1].is("DESC"))) --b;
        index.terms << sql.mid(t[a].start, t[b - 1].end - t[a].start);
    }
    for (size_t i = close + 1; i < t.size(); ++i) {
        // The clause runs to the end of the text minus trailing semicolons, so "WHERE x > 0;"
        // gives x > 0.
        if (t[i].is("WHERE") && i + 1 < t.size()) {
            size_t last = t.size();
            while (last > i + 1 && t[last - 1].isPunct(';')) --last;
            if (last > i + 1) index.where = sql.mid(t[i + 1].start, t[last - 1].end - t[i + 1].start);
            break;
        }
    }
    return index;
}

// Name tokens come back in text order, duplicates included.
QStringList NamesIn(const QString& sql) {
    QStringList names;
    for (const Token& token : Tokenize(sql))
        if (token.isName()) names << token.text;
    return names;
}

int LineOf(const QString& text, qsizetype offset) {
    // Lines are 1-based: offset 0 gives 1, and each newline before the offset adds one.
    return int(text.left(offset).count(u'\n')) + 1;
}

}  // namespace db::sqlite_text
