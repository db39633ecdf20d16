#pragma once
// What SQLite keeps only in an object's stored CREATE text (checks, collations, generated
// expressions, constraint names, index expressions), read with a tokenizer that knows its
// strings, quoted names, comments and parentheses.
#include <QString>
#include <QStringList>
#include <vector>

namespace db::sqlite_text {

struct Token {
    enum Kind { Word, QuotedName, String, Number, Punct };
    Kind kind = Punct;
    qsizetype start = 0;  // offsets into the text
    qsizetype end = 0;
    QString text;  // a quoted name without its quotes; anything else as written

    bool isName() const { return kind == Word || kind == QuotedName; }
    // A bare word equal to keyword, case ignored.
    bool is(const char* keyword) const;
    bool isPunct(char ch) const { return kind == Punct && text.size() == 1 && text[0] == QLatin1Char(ch); }
};

// Comments and blanks are dropped.
std::vector<Token> Tokenize(const QString& sql);

struct ColumnText {
    QString name;
    QString type;  // as written
    QString collation;
    QString generated;  // the expression of AS (...)
    bool autoIncrement = false;
};

struct CheckText {
    QString name;
    QString expression;
};

struct ForeignKeyText {
    QString name;
    QStringList columns;
};

struct TableText {
    std::vector<ColumnText> columns;
    std::vector<CheckText> checks;
    std::vector<ForeignKeyText> foreignKeys;  // in the order written
    QString primaryKeyName;
    QStringList autoIncrementColumns;  // named inside a table PRIMARY KEY (... AUTOINCREMENT)
    QStringList options;               // "WITHOUT ROWID", "STRICT"
};

// A CREATE TABLE statement; CREATE TABLE ... AS SELECT gives an empty TableText.
TableText ParseCreateTable(const QString& sql);

struct IndexText {
    QStringList terms;  // each indexed term as written, without ASC/DESC
    QString where;      // the partial index predicate
};

IndexText ParseCreateIndex(const QString& sql);

// The names a statement's text mentions (quoted ones unquoted), outside strings and comments.
QStringList NamesIn(const QString& sql);

// The 1-based line of offset in text.
int LineOf(const QString& text, qsizetype offset);

}  // namespace db::sqlite_text
