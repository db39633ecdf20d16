#include "sqlwindow/abbreviations.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/macro_text.h"
#include "sqlwindow/sql_options.h"
#include <cstring>
#include <string_view>

namespace {

const QString kSelectAllFrom = QStringLiteral("select * from");

struct Token {
    QString text;
    QString delimiter;  // blank, ",", TAB, LF, CR LF, or empty at the end and after a literal
    bool quoted = false;
    bool column0 = false;  // first token of a line that does not start with a blank or TAB
};

bool IsDelimiter(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

// Where the token read from pos lies. Leading blanks before each token are dropped, which is
// why indentation does not survive expansion.
struct TokenSpan {
    qsizetype start = 0;  // after the blanks dropped before it
    qsizetype end = 0;    // the end of its text
    qsizetype next = 0;   // after its delimiter: text[end, next) is the delimiter
    bool quoted = false;
    bool crlf = false;    // the delimiter is CR LF
};

// Where a literal whose quote is at `quote`, inside the token that starts at `token`, ends.
// q'[...]' runs to its closing bracket and quote, over lines too; a plain one is closed on its
// own line only, so that an apostrophe in a comment leaves the lines below as they were. An
// unclosed quote is a character like any other.
qsizetype LiteralEnd(QStringView text, qsizetype token, qsizetype quote) {
    const bool q = quote > token && (text[quote - 1] == QLatin1Char('q') || text[quote - 1] == QLatin1Char('Q')) &&
                   (quote - 1 == token || !(text[quote - 2].isLetterOrNumber() || text[quote - 2] == QLatin1Char('_')));
    if (q && quote + 1 < text.size()) {
        const QChar open = text[quote + 1];
        const QChar close = open == QLatin1Char('[')   ? QLatin1Char(']')
                            : open == QLatin1Char('{') ? QLatin1Char('}')
                            : open == QLatin1Char('(') ? QLatin1Char(')')
                            : open == QLatin1Char('<') ? QLatin1Char('>')
                                                       : open;
        const QChar closing[2] = {close, QLatin1Char('\'')};
        const qsizetype at = text.indexOf(QStringView(closing, 2), quote + 2);
        if (at >= 0) return at + 2;
    }
    const qsizetype close = text.indexOf(QLatin1Char('\''), quote + 1);
    const qsizetype eol = text.indexOf(QLatin1Char('\n'), quote + 1);
    return close >= 0 && (eol < 0 || close < eol) ? close + 1 : quote + 1;
}

TokenSpan ScanToken(QStringView text, qsizetype pos) {
    TokenSpan span;
    const qsizetype size = text.size();
    while (pos < size && text[pos] == QLatin1Char(' ')) ++pos;
    span.start = pos;
    if (pos < size && text[pos] == QLatin1Char('\'')) {
        const qsizetype close = text.indexOf(QLatin1Char('\''), pos + 1);
        span.end = span.next = close < 0 ? size : close + 1;
        span.quoted = true;
        return span;
    }
    qsizetype d = pos;
    while (d < size && !IsDelimiter(text[d])) {
        // A "quoted name" is part of its token whatever blanks or commas it holds.
        if (text[d] == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(QLatin1Char('"'), d + 1);
            d = close < 0 ? size : close + 1;
        } else if (text[d] == QLatin1Char('\'')) {
            // So is a literal inside the token, values('a  b'): its blanks are data.
            d = LiteralEnd(text, pos, d);
        } else {
            ++d;
        }
    }
    if (d >= size) {
        span.end = span.next = size;
        return span;
    }
    span.end = d;
    if (text[d] == QLatin1Char('\n') && d > pos && text[d - 1] == QLatin1Char('\r')) {
        span.end = d - 1;
        span.crlf = true;
    }
    span.next = d + 1;
    return span;
}

// Reads a statement token by token (ScanToken).
class TokenReader {
public:
    explicit TokenReader(const QString& text) : text_(text) {}

    bool atEnd() {
        skipBlanks();
        return pos_ >= text_.size();
    }

    Token next() {
        Token token;
        token.column0 = column0_;
        column0_ = false;
        const TokenSpan span = ScanToken(text_, pos_);
        token.text = text_.mid(span.start, span.end - span.start);
        token.quoted = span.quoted;
        if (span.crlf) {
            token.delimiter = kCrLf;
            // Decided here: the blanks that start the next line are skipped before it is read.
            const QChar next = span.next < text_.size() ? text_[span.next] : QChar();
            column0_ = next != QLatin1Char(' ') && next != QLatin1Char('\t');
        } else if (span.next > span.end) {
            token.delimiter = text_[span.end];
        }
        pos_ = span.next;
        return token;
    }

    void append(const QString& more) { text_ += more; }

private:
    void skipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == QLatin1Char(' ')) ++pos_;
    }

    QString text_;
    qsizetype pos_ = 0;
    // The first token of the statement is at column 0 whatever precedes it.
    bool column0_ = true;
};

// The short forms the walk below replaces, also offered for completion.
constexpr std::string_view kShortForms[] = {"s", "f", "w", "jn", "sf", "last", "sc", "gby"};
// Other tokens the walk rewrites or that change its state.
constexpr std::string_view kWalkWords[] = {"where", "select", "*", "+"};

// A token that the walk below may replace or that changes its state: any other token goes to
// the output as it is, with its delimiter.
bool MayExpand(QStringView token) {
    if (token.isEmpty() || token.size() > 6) return false;
    char lower[6];
    bool ascii = true;
    for (qsizetype i = 0; ascii && i < token.size(); ++i) {
        const char16_t c = token[i].unicode();
        ascii = c < 0x80;
        lower[i] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    // Caseless comparison folds a few letters outside ASCII into ASCII ones (the long s).
    const auto matches = [&](std::string_view form) {
        return ascii ? std::string_view(lower, size_t(token.size())) == form
                     : token.compare(QLatin1String(form.data(), qsizetype(form.size())), Qt::CaseInsensitive) == 0;
    };
    for (std::string_view form : kShortForms)
        if (matches(form)) return true;
    for (std::string_view form : kWalkWords)
        if (matches(form)) return true;
    return false;
}

// Most statements hold no short form: then expanding only drops the blanks before each token.
// Done in place, without the walk's copies; false (the text untouched) when some token may expand.
bool DropBlanksUnlessExpanding(QString& text) {
    const QStringView view(text);
    const qsizetype size = view.size();
    bool dropped = false;
    qsizetype pos = 0;
    // The tokens of a short statement are remembered, so that dropping does not read them again.
    struct Kept {
        qsizetype start;
        qsizetype next;
    };
    constexpr int kRemembered = 32;
    Kept spans[kRemembered];
    int remembered = 0;
    for (;;) {
        const TokenSpan span = ScanToken(view, pos);
        if (span.start >= size) {
            dropped = dropped || span.start > pos;  // blanks at the end
            break;
        }
        if (!span.quoted && MayExpand(view.mid(span.start, span.end - span.start))) return false;
        dropped = dropped || span.start > pos;
        if (remembered < kRemembered) spans[remembered++] = {span.start, span.next};
        pos = span.next;
    }
    if (!dropped) return true;
    QChar* out = text.data();
    qsizetype kept = 0;
    const auto keep = [&](qsizetype start, qsizetype next) {
        if (kept != start) std::memmove(out + kept, out + start, size_t(next - start) * sizeof(QChar));
        kept += next - start;
    };
    pos = 0;
    for (int i = 0; i < remembered; ++i) {
        keep(spans[i].start, spans[i].next);
        pos = spans[i].next;
    }
    // Read from the original positions: only what lies before pos has moved.
    for (;;) {
        const TokenSpan span = ScanToken(view, pos);
        if (span.start >= size) break;
        keep(span.start, span.next);
        pos = span.next;
    }
    text.truncate(kept);
    return true;
}

// Folding keeps lengths: a token of another length is no match, and most are not.
bool Is(const QString& token, const char* word) {
    const QLatin1String w(word);
    return token.size() == w.size() && token.compare(w, Qt::CaseInsensitive) == 0;
}

// The table the select list's aggregates name. A "RELA_" argument only fails the statement
// when the table is really needed, so an explicit FROM still runs.
struct AggregateTable {
    bool seen = false;
    QString table;
    ErrorInfo failure;

    void inferFrom(const QString& argument) {
        seen = true;
        try {
            table = InferTableFromColumn(argument);
            failure = {};
        } catch (const RaisedError& e) {
            table.clear();
            failure = e.info();
        }
    }
    const QString& get() const {
        if (failure.isSet()) throw RaisedError(failure);
        return table;
    }
};

enum class SelectList { Before, Inside, Finished };

struct Walk {
    QString out;
    int n = 0;
    bool needFrom = false;
    SelectList selectList = SelectList::Before;
    QString groupBy;  // ", col" per grouping column
    AggregateTable aggregate;

    void scanSelectItem(const QString& item) {
        const qsizetype open = item.indexOf(QLatin1Char('('));
        if (open >= 0 && !item.contains(QLatin1Char(')'))) {
            selectList = SelectList::Finished;
            return;
        }
        const QString head = (open < 0 ? item : item.left(open)).trimmed();
        const QString argument = open < 0 ? QString() : item.mid(open + 1);
        if (Is(head, "count") || Is(head, "sc") || Is(head, "max") || Is(head, "min") || Is(head, "avg") ||
            Is(head, "sum")) {
            aggregate.inferFrom(argument);
        } else if (Is(head, "from")) {
            selectList = SelectList::Finished;
        } else if (!head.isEmpty()) {
            // Empty tokens come from line breaks and blanks around commas: no column there.
            groupBy += QStringLiteral(", ") + head;
        }
    }

    // "sc" at column 0: a count of the rest, grouped by the columns after "by".
    QString countForm(TokenReader& reader) {
        QString body = out;
        QString group;
        bool collecting = false;
        bool inComment = false;
        while (!reader.atEnd()) {
            const Token t = reader.next();
            ++n;
            if (inComment) {
                inComment = t.delimiter != kCrLf;
                continue;
            }
            if (!t.quoted && t.text.startsWith(QLatin1String("--"))) {
                inComment = t.delimiter != kCrLf;
                continue;
            }
            if (Is(t.text, "w") || Is(t.text, "where")) {
                if (n == 2) needFrom = true;
                collecting = false;
                body += QStringLiteral("Where") + t.delimiter;
            } else if (Is(t.text, "f") || Is(t.text, "from")) {
                collecting = false;
                body += QStringLiteral("From") + t.delimiter;
            } else if (Is(t.text, "having")) {
                collecting = false;
                body += t.text + t.delimiter;
            } else if (Is(t.text, "by")) {
                collecting = true;
                group.clear();
            } else {
                (collecting ? group : body) += t.text + t.delimiter;
            }
        }
        if (!body.startsWith(QLatin1String("From"), Qt::CaseInsensitive) && !needFrom)
            body.prepend(QStringLiteral("From "));
        QString result;
        if (group.isEmpty())
            result = QStringLiteral("Select count(*) as Cant ") + body;
        else
            result = QStringLiteral("Select ") + group + QStringLiteral(",count(*) as Cant ") + kCrLf + body + kCrLf +
                     QStringLiteral("Group by ") + group;
        return result + QLatin1Char(' ');
    }

    void finish() {
        if (needFrom) {
            const qsizetype at = out.indexOf(QLatin1String("where"), 0, Qt::CaseInsensitive);
            const QString table = InferTableFromColumn(at < 0 ? QString() : out.mid(at + 5));
            out.replace(QStringLiteral("where"), QStringLiteral("from ") + table + QStringLiteral(" where"),
                        Qt::CaseInsensitive);
            if (out.startsWith(QLatin1String("From "), Qt::CaseInsensitive)) out.prepend(QStringLiteral("select * "));
        } else if (aggregate.seen) {
            QString flat = out;
            flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (!flat.contains(QLatin1String(" from "), Qt::CaseInsensitive))
                out += QStringLiteral(" from ") + aggregate.get();
        }
    }
};

}  // namespace

bool ExpandAbbreviations(QString& text) {
    if (SqlOptions().disableAbbreviations || text.size() >= kAbbreviationLimit) return true;
    if (DropBlanksUnlessExpanding(text)) return true;
    TokenReader reader(text);
    Walk walk;
    walk.out.reserve(text.size() + 16);
    while (!reader.atEnd()) {
        const Token t = reader.next();
        ++walk.n;
        QString r = t.text;
        QString delimiter = t.delimiter;
        if (t.quoted) {
            // literals are copied as they are
        } else if (Is(t.text, "s")) {
            r = QStringLiteral("Select");
        } else if (Is(t.text, "f")) {
            r = QStringLiteral("from");
        } else if (Is(t.text, "w") || Is(t.text, "where")) {
            r = QStringLiteral("where");
            if (walk.n == 1) walk.needFrom = true;
        } else if (Is(t.text, "jn")) {
            const Token table = reader.next();
            ++walk.n;
            const QString code = table.text.left(11).remove(QLatin1Char('_'));
            r = QStringLiteral("join ") + table.text + QStringLiteral(" on id_") + code + QStringLiteral(" = rela_") + code;
            delimiter = table.delimiter;
        } else if (t.column0) {
            if (Is(t.text, "sf") || t.text == QLatin1String("*")) {
                r = kSelectAllFrom;
            } else if (t.text == QLatin1String("+") && walk.n == 1) {
                r = kSelectAllFrom;
                reader.append(kCrLf + QStringLiteral(" w rownum<100"));
            } else if (Is(t.text, "last")) {
                const Token table = reader.next();
                ++walk.n;
                const QString code = QString(table.text).remove(QLatin1Char('_'));
                r = QStringLiteral("select * from ") + table.text + kCrLf + QStringLiteral(" where id_") + code +
                    QStringLiteral("> (select max(LAST.id_") + code + QStringLiteral(") from ") + table.text +
                    QStringLiteral(" LAST)-10");
                delimiter = table.delimiter;
            } else if (Is(t.text, "sc")) {
                walk.out = walk.countForm(reader);
                break;
            } else if (Is(t.text, "gby")) {
                r = QStringLiteral("Group by ") + walk.groupBy.mid(1);
            }
        }

        if (walk.selectList == SelectList::Before) {
            if (Is(r, "select")) walk.selectList = SelectList::Inside;
        } else if (walk.selectList == SelectList::Inside) {
            walk.scanSelectItem(r);
        }
        walk.out += r;
        walk.out += delimiter;
    }
    walk.finish();
    text = walk.out;
    return true;
}

QStringList AbbreviationKeys() {
    if (SqlOptions().disableAbbreviations) return {};
    QStringList keys;
    for (std::string_view form : kShortForms) keys << QString::fromLatin1(form.data(), qsizetype(form.size()));
    return keys;
}

QStringList MacroNames() {
    SyncMacroText();
    QStringList names;
    for (const QString& line : App().macroText.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) continue;
        const QString name = line.left(equals).trimmed();
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive)) names << name;
    }
    return names;
}

QString InferTableFromColumn(const QString& text) {
    TokenReader reader(text);
    const QString column = reader.atEnd() ? QString() : reader.next().text;
    QString code;
    if (column.startsWith(QLatin1String("ID_"), Qt::CaseInsensitive)) {
        code = column.mid(3);
    } else if (column.startsWith(QLatin1String("RELA_"), Qt::CaseInsensitive)) {
        throw RaisedError(5, QStringLiteral("InferTableFromColumn"),
                          QStringLiteral("No puedo determinar la tabla 'FROM' en base a al campo llamado: ") + column);
    } else {
        code = column.left(9);
    }
    return code.left(3) + QLatin1Char('_') + code.mid(3, 4) + QLatin1Char('_') + code.mid(7, 2);
}

namespace {

// Where the line defining name starts: the name at the start of a line (blanks before it
// allowed), then optional blanks and "=". -1 when no line defines it.
qsizetype FindMacroLine(const QString& macros, const QString& name) {
    if (name.isEmpty()) return -1;
    for (qsizetype at = macros.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
         at = macros.indexOf(name, at + 1, Qt::CaseInsensitive)) {
        qsizetype before = at;
        while (before > 0 && macros[before - 1] == QLatin1Char(' ')) --before;
        if (before > 0 && macros[before - 1] != QLatin1Char('\n')) continue;
        qsizetype after = at + name.size();
        while (after < macros.size() && macros[after] == QLatin1Char(' ')) ++after;
        if (after < macros.size() && macros[after] == QLatin1Char('=')) return at;
    }
    return -1;
}

}  // namespace

void SetMacroValue(const QString& name, const QString& value) {
    SyncMacroText();
    QString& macros = App().macroText;
    const QString line = name + QStringLiteral(" = ") + value;
    const qsizetype at = FindMacroLine(macros, name);
    if (at >= 0) {
        // The last line counts too: files edited by hand rarely end with a line break, and
        // missing it would add a second, shadowed definition at every change.
        qsizetype end = macros.indexOf(kCrLf, at);
        if (end < 0) end = macros.size();
        macros.replace(at, end - at, line);
    } else {
        if (!macros.isEmpty() && !macros.endsWith(kCrLf)) macros += kCrLf;
        macros += line;
    }
    MacroTextChanged();
}

std::optional<QString> MacroValue(const QString& name) {
    SyncMacroText();
    const QString& macros = App().macroText;
    const qsizetype at = FindMacroLine(macros, name);
    if (at < 0) return std::nullopt;
    const qsizetype equals = macros.indexOf(QLatin1Char('='), at + name.size());
    qsizetype end = macros.indexOf(kCrLf, equals);
    if (end < 0) end = macros.size();
    return macros.mid(equals + 1, end - equals - 1).trimmed();
}

void ReplaceMacroNames(QString& text) {
    if (!text.contains(QLatin1Char('['))) return;
    QString out;
    qsizetype from = 0;
    for (qsizetype open = text.indexOf(QLatin1Char('[')); open >= 0; open = text.indexOf(QLatin1Char('['), from)) {
        const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) break;
        const QString name = text.mid(open + 1, close - open - 1);
        // A name never spans lines nor holds another "[".
        if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('['))) {
            out += text.mid(from, open + 1 - from);
            from = open + 1;
            continue;
        }
        const std::optional<QString> value = MacroValue(name);
        out += text.mid(from, open - from);
        out += value ? *value : text.mid(open, close + 1 - open);
        from = close + 1;
    }
    out += text.mid(from);
    text = out;
}
