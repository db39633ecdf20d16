#include "editor/sql_format.h"
#include "foundation/text_helpers.h"

namespace {

const QString kColonEquals = QStringLiteral(":=");

struct Token {
    QString text;
    // A comment glued to its "--" (or to the token before it): the rest of its line, as typed.
    bool comment = false;
    // Blank, ",", ";", "=", ":=", "(", ")" or CR LF (a bare LF counts as one); empty at the
    // end of the text, after a token that starts with a literal and before a comment.
    QString delimiter;
};

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

bool IsDelimiter(QChar c) {
    switch (c.unicode()) {
    case ' ': case '\t': case ',': case ';': case '=': case '(': case ')': case '\n': return true;
    default: return false;
    }
}

// Reads the statement token by token. A TAB counts as a blank, and blanks before a token are
// dropped. A literal or a "quoted name" is never cut: a doubled quote stays inside it, a
// delimiter inside it does not end the token, and its TABs stay TABs. A comment is never cut
// either: "--" followed by a blank is a token of its own, to be followed by the rest of its
// line; "--" followed by anything else starts a comment token that holds the rest of the line.
class Tokens {
public:
    explicit Tokens(const QString& text) : text_(text) {}

    bool atEnd() {
        while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
        return pos_ >= text_.size();
    }

    // Call after atEnd() gave false.
    Token next() {
        Token token;
        const qsizetype size = text_.size();
        if (text_[pos_] == QLatin1Char('\'')) {
            const qsizetype end = literalEnd(pos_);
            token.text = text_.mid(pos_, end - pos_);
            pos_ = end;
            return token;
        }
        if (dashesAt(pos_) && pos_ + 2 < size && !IsDelimiter(text_[pos_ + 2]) && text_[pos_ + 2] != QLatin1Char('\r')) {
            token.text = restOfLine();
            token.comment = true;
            return token;
        }
        qsizetype d = pos_;
        while (d < size) {
            const QChar c = text_[d];
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                d = literalEnd(d);
            } else if (IsDelimiter(c)) {
                break;
            } else if (d > pos_ && dashesAt(d)) {
                // The comment is the next token.
                token.text = text_.mid(pos_, d - pos_);
                pos_ = d;
                return token;
            } else {
                ++d;
            }
        }
        if (d >= size) {
            token.text = text_.mid(pos_);
            pos_ = size;
            return token;
        }
        qsizetype end = d;
        const QChar c = text_[d];
        if (c == QLatin1Char('\n')) {
            if (d > pos_ && text_[d - 1] == QLatin1Char('\r')) end = d - 1;
            token.delimiter = kCrLf;
        } else if (c == QLatin1Char('=') && d > pos_ && text_[d - 1] == QLatin1Char(':')) {
            end = d - 1;
            token.delimiter = kColonEquals;
        } else {
            token.delimiter = c == QLatin1Char('\t') ? QChar(QLatin1Char(' ')) : c;
        }
        token.text = text_.mid(pos_, end - pos_);
        pos_ = d + 1;
        return token;
    }

    // The text up to the next line end, which is consumed with it.
    QString restOfLine() {
        const qsizetype lf = text_.indexOf(QLatin1Char('\n'), pos_);
        const qsizetype stop = lf < 0 ? text_.size() : lf;
        qsizetype end = stop;
        if (end > pos_ && text_[end - 1] == QLatin1Char('\r')) --end;
        QString rest = text_.mid(pos_, end - pos_);
        pos_ = lf < 0 ? text_.size() : lf + 1;
        return rest.replace(QLatin1Char('\t'), QLatin1Char(' '));
    }

private:
    bool dashesAt(qsizetype at) const {
        return at + 1 < text_.size() && text_[at] == QLatin1Char('-') && text_[at + 1] == QLatin1Char('-');
    }

    // Just after the literal or quoted name whose opening quote is at from; the end of the
    // text when it is not closed.
    qsizetype literalEnd(qsizetype from) const {
        const QChar quote = text_[from];
        qsizetype i = from + 1;
        for (;;) {
            const qsizetype close = text_.indexOf(quote, i);
            if (close < 0) return text_.size();
            if (close + 1 < text_.size() && text_[close + 1] == quote) {
                i = close + 2;
                continue;
            }
            return close + 1;
        }
    }

    QString text_;
    qsizetype pos_ = 0;
};

// The output, with the start of its last line kept so that its length never needs a scan.
class Output {
public:
    void append(const QString& s) {
        const qsizetype lf = s.lastIndexOf(QLatin1Char('\n'));
        if (lf >= 0) lineStart_ = text_.size() + lf + 1;
        text_ += s;
    }
    void append(QChar c) {
        text_ += c;
        if (c == QLatin1Char('\n')) lineStart_ = text_.size();
    }
    // CR LF and tabs tabs.
    void newLine(int tabs) {
        text_ += kCrLf;
        lineStart_ = text_.size();
        for (int i = 0; i < tabs; ++i) text_ += QLatin1Char('\t');
    }
    void chopBlanks() {
        qsizetype end = text_.size();
        while (end > 0 && text_[end - 1] == QLatin1Char(' ')) --end;
        text_.truncate(end);
    }
    qsizetype lineLength() const { return text_.size() - lineStart_; }
    QString& text() { return text_; }

private:
    QString text_;
    qsizetype lineStart_ = 0;
};

bool Is(const QString& token, const char* word) { return token.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; }

constexpr int kLongLine = 120;

}  // namespace

QString PrettySQL(const QString& statement) {
    Tokens tokens(statement);
    Output o;
    int n = 1;
    int k = 0;  // commas seen since the last decode
    QString previous;
    bool afterNvl = false;
    bool inDecode = false;
    bool afterBetween = false;
    bool afterAs = false;

    // t, then its delimiter, then a blank.
    const auto word = [&o](const QString& t, const QString& d) {
        o.append(t);
        o.append(d);
        o.append(QLatin1Char(' '));
    };

    while (!tokens.atEnd()) {
        const Token token = tokens.next();
        const QString& t = token.text;
        if (token.comment) {
            o.append(t);
            o.append(kCrLf);
            previous = t;
            continue;
        }
        const bool comment = t == QLatin1String("--");
        QString d = token.delimiter;
        if ((d == kCrLf && !comment) || d == QLatin1String(" ")) d.clear();
        if (d == QLatin1String("(")) n += 2;

        if (d == QLatin1String(",")) {
            // List items begin their line with the comma.
            o.chopBlanks();
            o.append(QLatin1Char(' '));
            o.append(t);
            ++k;
            if (afterAs || (!afterNvl && n < 2) || (inDecode && k % 2 == 0) || o.lineLength() > kLongLine) o.newLine(n);
            o.append(QLatin1Char(','));
            afterNvl = false;
            afterAs = false;
        } else {
            if (Is(t, "select") || Is(t, "from") || Is(t, "where") || Is(t, "having") || Is(t, "union")) {
                o.newLine(n - 1);
                o.append(t);
                o.append(d);
                o.newLine(n);
            } else if (Is(t, "group") || Is(t, "order")) {
                o.newLine(n - 1);
                word(t, d);
            } else if (Is(t, "or") || Is(t, "left") || Is(t, "right")) {
                o.newLine(n);
                word(t, d);
            } else if (Is(t, "and")) {
                // The "and" of a between stays on its line.
                if (afterBetween)
                    afterBetween = false;
                else
                    o.newLine(n);
                word(t, d);
            } else if (Is(t, "case")) {
                o.newLine(n);
                word(t, d);
                n += 2;
            } else if (Is(t, "end")) {
                n -= 2;
                o.newLine(n);
                word(t, d);
            } else if (Is(t, "as")) {
                word(t, d);
                afterAs = true;
            } else if (Is(t, "join")) {
                if (!Is(previous, "left") && !Is(previous, "right") && !Is(previous, "outer")) o.newLine(n);
                word(t, d);
            } else if (comment) {
                // The comment stays whole and ends its line.
                o.append(t);
                o.append(QLatin1Char(' '));
                o.append(d);
                o.append(tokens.restOfLine());
                o.append(kCrLf);
            } else if (Is(t, "by") && Is(previous, "group")) {
                o.append(t);
                o.append(d);
                o.newLine(n);
            } else if (Is(t, "when") || Is(t, "else")) {
                // Its blank delimiter goes; a "(" glued to it stays.
                o.newLine(n);
                word(t, d);
            } else {
                word(t, d);
            }
            if (t.startsWith(QLatin1String("nvl"), Qt::CaseInsensitive)) afterNvl = true;
            if (Is(t, "between")) afterBetween = true;
            if (Is(t, "decode")) {
                inDecode = true;
                k = 1;
            }
        }

        if (d == QLatin1String(")")) {
            inDecode = false;
            n -= 2;
        }
        if (!t.isEmpty()) previous = t;
        if (n <= 0) n = 1;
    }

    QString& out = o.text();
    qsizetype first = 0;
    while (first < out.size() && out[first] == QLatin1Char(' ')) ++first;
    qsizetype last = out.size();
    while (last > first && out[last - 1] == QLatin1Char(' ')) --last;
    QString result = out.mid(first, last - first);
    if (result.startsWith(kCrLf)) result.remove(0, 2);
    return result;
}
