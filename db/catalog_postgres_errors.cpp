#include "db/catalog_postgres_sql.h"
#include "db/connection.h"
#include <QRegularExpression>

namespace db::postgres_sql {
namespace {

// The driver passes the server's message without its position: "ERROR: <text>;\nError while ...".
QString MessageOf(const QString& description) {
    QString text = description;
    const int tail = text.indexOf(QStringLiteral(";\nError while executing"));
    if (tail >= 0) text.truncate(tail);
    if (text.startsWith(QStringLiteral("ERROR:"))) text = text.mid(6).trimmed();
    return text.trimmed();
}

bool IsWordChar(QChar ch) { return ch.isLetterOrNumber() || ch == u'_' || ch == u'$'; }

// Where token stands in text as a token of its own, from `from` to `to`.
std::vector<int> Occurrences(const QString& text, const QString& token, int from, int to) {
    std::vector<int> at;
    if (token.isEmpty()) return at;
    const bool word = IsWordChar(token.front()) && IsWordChar(token.back());
    for (int i = text.indexOf(token, from, Qt::CaseInsensitive); i >= 0 && i + token.size() <= to;
         i = text.indexOf(token, i + 1, Qt::CaseInsensitive)) {
        if (word && ((i > 0 && IsWordChar(text[i - 1])) || (i + token.size() < text.size() && IsWordChar(text[i + token.size()]))))
            continue;
        at.push_back(i);
    }
    return at;
}

struct Body {
    int start = -1;  // first character after the opening $tag$
    int end = -1;    // the closing $tag$
    bool plpgsql = false;
};

Body BodyOf(const QString& statement) {
    static const QRegularExpression open(QStringLiteral("\\$([A-Za-z_][A-Za-z_0-9]*)?\\$"));
    Body body;
    const auto m = open.match(statement);
    if (!m.hasMatch()) return body;
    const int close = statement.indexOf(m.captured(0), m.capturedEnd());
    if (close < 0) return body;
    body.start = m.capturedEnd();
    body.end = close;
    static const QRegularExpression language(QStringLiteral("\\blanguage\\s+'?plpgsql\\b"), QRegularExpression::CaseInsensitiveOption);
    const QString outside = statement.left(body.start) + statement.mid(close);
    body.plpgsql = language.match(outside).hasMatch();
    return body;
}

// The server's own answer to a body cut after a candidate token: it fails at that token when
// the token is the one it stopped at. Only compiled as a temporary function, never run.
bool BodyFailsAt(Connection& c, const QString& bodyPrefix, const QString& token) {
    QString tag = QStringLiteral("$kelvora_check$");
    for (int n = 0; bodyPrefix.contains(tag); ++n) tag = QStringLiteral("$kelvora_check%1$").arg(n);
    const QString create = QStringLiteral("CREATE FUNCTION pg_temp.kelvora_check() RETURNS void LANGUAGE plpgsql AS ") + tag + bodyPrefix + tag;
    const bool savepoint = c.inTransaction();
    if (savepoint && !c.execute(QStringLiteral("SAVEPOINT kelvora_check"))) return false;
    const bool created = c.execute(create);
    const QString message = created ? QString() : MessageOf(c.errorText());
    if (savepoint) {
        c.execute(QStringLiteral("ROLLBACK TO SAVEPOINT kelvora_check"));
        c.execute(QStringLiteral("RELEASE SAVEPOINT kelvora_check"));
    } else if (created) {
        c.execute(QStringLiteral("DROP FUNCTION IF EXISTS pg_temp.kelvora_check()"));
    }
    return message.contains(QStringLiteral("at or near \"") + token + u'"');
}

}  // namespace

CompileError CompileErrorOf(Connection& c, const QString& statement, const QString& description) {
    CompileError error;
    error.text = MessageOf(description);
    const Body body = BodyOf(statement);
    int offset = -1;

    static const QRegularExpression bodyLine(QStringLiteral("\\bline (\\d+)\\b"));
    static const QRegularExpression near(QStringLiteral("at or near \"(.*)\"$"));
    const auto lineMatch = bodyLine.match(error.text);
    const auto nearMatch = near.match(error.text);
    if (lineMatch.hasMatch() && body.start >= 0) {
        // A line of the body, counted from the line the body starts on.
        const int lines = lineMatch.captured(1).toInt();
        error.line = statement.left(body.start).count(u'\n') + lines;
        return error;
    }
    if (nearMatch.hasMatch()) {
        const QString token = nearMatch.captured(1);
        std::vector<int> inBody;
        if (body.start >= 0) inBody = Occurrences(statement, token, body.start, body.end);
        if (body.plpgsql && !inBody.empty()) {
            for (int at : inBody)
                if (inBody.size() == 1 || BodyFailsAt(c, statement.mid(body.start, at + token.size() - body.start), token)) {
                    offset = at;
                    break;
                }
        }
        if (offset < 0) {
            const std::vector<int> all = Occurrences(statement, token, 0, int(statement.size()));
            if (!all.empty()) offset = all.front();
        }
    } else if (error.text.contains(QStringLiteral("at end of input"))) {
        offset = body.plpgsql ? body.end : int(statement.trimmed().size());
    }
    if (offset >= 0) {
        error.line = statement.left(offset).count(u'\n') + 1;
        error.column = offset - (statement.lastIndexOf(u'\n', offset - 1) + 1) + 1;
    }
    return error;
}

}  // namespace db::postgres_sql
