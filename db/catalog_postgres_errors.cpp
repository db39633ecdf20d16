#include "db/catalog_postgres_sql.h"
#include "db/connection.h"
#include <QRegularExpression>
#include <functional>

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

// Where the routine's parameter list starts, after CREATE [OR REPLACE] FUNCTION|PROCEDURE name.
int ParametersAt(const QString& statement) {
    static const QRegularExpression head(QStringLiteral("^(?:\\s|--[^\\n]*\\n|/\\*.*?\\*/)*create\\s+(?:or\\s+replace\\s+)?(?:function|procedure)\\s+"),
                                         QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = head.match(statement);
    if (!m.hasMatch()) return -1;
    bool quoted = false;
    for (int i = m.capturedEnd(); i < statement.size(); ++i) {
        if (statement[i] == u'"') quoted = !quoted;
        if (!quoted && statement[i] == u'(') return i;
    }
    return -1;
}

// Runs check, a definition that is never run, and tells whether the server then says message.
// Whatever it made goes again: rolled back inside the caller's transaction, dropped outside one.
bool SaysTheSame(Connection& c, const QString& check, const QString& drop, const QString& message) {
    const bool savepoint = c.inTransaction();
    if (savepoint && !c.execute(QStringLiteral("SAVEPOINT kelvora_check"))) return false;
    const bool created = c.execute(check);
    const QString said = created ? QString() : MessageOf(c.errorText());
    if (savepoint) {
        c.execute(QStringLiteral("ROLLBACK TO SAVEPOINT kelvora_check"));
        c.execute(QStringLiteral("RELEASE SAVEPOINT kelvora_check"));
    } else if (created) {
        c.execute(drop);
    }
    return said == message;
}

// The routine with its body cut after a candidate place, as a temporary routine of the same
// header. endOfInput: the body is closed after the cut, so that a sound part ends cleanly and
// only an unfinished statement fails at its end.
bool RoutineSaysTheSameAt(Connection& c, const QString& statement, const Body& body, int cut, bool endOfInput, const QString& message) {
    const int parameters = ParametersAt(statement);
    if (parameters < 0) return false;
    const QString keyword = statement.left(parameters).contains(QStringLiteral("procedure"), Qt::CaseInsensitive) ? QStringLiteral("PROCEDURE")
                                                                                                                  : QStringLiteral("FUNCTION");
    const QString check = QStringLiteral("CREATE ") + keyword + QStringLiteral(" pg_temp.kelvora_check") +
                          statement.mid(parameters, body.start - parameters) + statement.mid(body.start, cut - body.start) +
                          (endOfInput ? QStringLiteral("\nEND;\n") : QString()) + statement.mid(body.end);
    return SaysTheSame(c, check, QStringLiteral("DROP ROUTINE IF EXISTS pg_temp.kelvora_check"), message);
}

// Where a view's query starts, after CREATE [OR REPLACE] VIEW name [(columns)] [WITH (...)] AS.
int QueryAt(const QString& statement) {
    static const QRegularExpression head(QStringLiteral("^(?:\\s|--[^\\n]*\\n|/\\*.*?\\*/)*create\\s+(?:or\\s+replace\\s+)?view\\s"),
                                         QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression as(QStringLiteral("\\bas\\b"), QRegularExpression::CaseInsensitiveOption);
    const auto m = head.match(statement);
    if (!m.hasMatch()) return -1;
    bool quoted = false;
    for (int i = m.capturedEnd(); i < statement.size(); ++i) {
        if (statement[i] == u'"') quoted = !quoted;
        if (quoted) continue;
        const auto a = as.match(statement, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (a.hasMatch()) return int(a.capturedEnd());
    }
    return -1;
}

// The view's query cut after a candidate place, as a temporary view: made, never run.
bool ViewSaysTheSameAt(Connection& c, const QString& statement, int queryAt, int cut, const QString& message) {
    return SaysTheSame(c, QStringLiteral("CREATE TEMPORARY VIEW kelvora_check AS ") + statement.mid(queryAt, cut - queryAt),
                       QStringLiteral("DROP VIEW IF EXISTS pg_temp.kelvora_check"), message);
}

// Places to try, in order, and never so many that a failed compile takes long.
constexpr size_t kMostCandidates = 40;

}  // namespace

CompileError CompileErrorOf(Connection& c, const QString& statement, const QString& description) {
    CompileError error;
    error.text = MessageOf(description);
    const Body body = BodyOf(statement);
    int offset = -1;

    static const QRegularExpression bodyLine(QStringLiteral("\\bline (\\d+)\\b"));
    static const QRegularExpression near(QStringLiteral("at or near \"(.*)\"$"));
    static const QRegularExpression named(QStringLiteral("\"([^\"]+)\""));
    const auto lineMatch = bodyLine.match(error.text);
    const auto nearMatch = near.match(error.text);
    const bool endOfInput = error.text.endsWith(QStringLiteral("at end of input"));
    if (lineMatch.hasMatch() && body.start >= 0) {
        // A line of the body, counted from the line the body starts on.
        error.line = statement.left(body.start).count(u'\n') + lineMatch.captured(1).toInt();
        return error;
    }
    if (nearMatch.hasMatch() || endOfInput) {
        // The token it stopped at; at the end of input inside a body, an unfinished statement's end.
        const QString token = endOfInput ? QStringLiteral(";") : nearMatch.captured(1);
        const int queryAt = body.start < 0 ? QueryAt(statement) : -1;
        std::vector<int> candidates;
        std::function<bool(int)> saysTheSame;
        if (body.start >= 0 && (body.plpgsql || !endOfInput)) {
            candidates = Occurrences(statement, token, body.start, body.end);
            saysTheSame = [&](int cut) { return RoutineSaysTheSameAt(c, statement, body, cut, endOfInput, error.text); };
        } else if (queryAt >= 0 && !endOfInput) {
            candidates = Occurrences(statement, token, queryAt, int(statement.size()));
            saysTheSame = [&](int cut) { return ViewSaysTheSameAt(c, statement, queryAt, cut, error.text); };
        }
        if (candidates.size() > kMostCandidates) candidates.resize(kMostCandidates);
        for (int at : candidates)
            if (candidates.size() == 1 || saysTheSame(at + int(token.size()))) {
                offset = at;
                break;
            }
        if (offset < 0 && !candidates.empty() && !endOfInput) offset = candidates.front();
        if (offset < 0 && endOfInput) offset = body.plpgsql ? body.end : int(statement.trimmed().size());
        if (offset < 0) {
            const std::vector<int> all = Occurrences(statement, token, 0, int(statement.size()));
            if (!all.empty()) offset = all.front();
        }
    } else if (const auto m = named.match(error.text); m.hasMatch()) {
        // A name the server did not know: where it first stands.
        const std::vector<int> all = Occurrences(statement, m.captured(1), 0, int(statement.size()));
        if (!all.empty()) offset = all.front();
    }
    if (offset >= 0) {
        error.line = statement.left(offset).count(u'\n') + 1;
        error.column = offset - (statement.lastIndexOf(u'\n', offset - 1) + 1) + 1;
    }
    return error;
}

}  // namespace db::postgres_sql
