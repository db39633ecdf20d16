/*
 * Rewrites script text so that it can be split into statements, and builds and removes the run
 * lines written into it. ConvertSemicolonsToSeparators first normalises the whole text: tabs
 * before line ends, "/" lines, ";;" and "?". It then walks the text block by block. NextBlock
 * locates the next PL/SQL block, and the text before it has its semicolons turned into separators.
 * BlockEnd finds the block's closing "end;", and the block is copied unchanged up to that line's
 * end. The text after the last block goes through SeparateStatements. The run-comment functions
 * build "--Run #" lines from a shared head, and RemoveRunComments strips them again while keeping
 * a caret position in step.
 */
#include "sqlwindow/script_text.h"
#include "editor/editor_buffer.h"
#include "foundation/text_helpers.h"

namespace {
// Semicolons of plain statements become separators.
QString SeparateStatements(QString text) {
    // Each ";" becomes its own separator line. The next two replaces then drop the blank or
    // single-space line that is left when the semicolon already ended its line.
    text.replace(QLatin1Char(';'), kCrLf + kStatementSeparator + kCrLf);
    // Example: "a;" CR LF "b" first gives "a" CR LF sep CR LF CR LF "b", and this replace makes it
    // "a" CR LF sep CR LF "b".
    text.replace(kStatementSeparator + kCrLf + kCrLf, kStatementSeparator + kCrLf);
    text.replace(kStatementSeparator + kCrLf + QStringLiteral(" ") + kCrLf, kStatementSeparator + kCrLf);
    return text;
}

// The start of the next block in text from `from`: "begin", or a "declare" before it. -1
// when there is none; beginAt gets the block's "begin".
qsizetype NextBlock(const QString& text, qsizetype from, qsizetype* beginAt) {
    const qsizetype begin = text.indexOf(QLatin1String("begin"), from, Qt::CaseInsensitive);
    *beginAt = begin;
    if (begin < 0) return -1;
    // A "declare" counts only when it lies before the found "begin", so the block starts at its
    // declaration section. With no "begin" at all, no block is reported even if a "declare" is
    // present.
    const qsizetype declare = text.indexOf(QLatin1String("declare"), from, Qt::CaseInsensitive);
    return declare >= 0 && declare < begin ? declare : begin;
}

// The "end;" that closes the block whose "begin" is at begin, stepping over nested blocks.
qsizetype BlockEnd(const QString& text, qsizetype begin) {
    const QLatin1String endMark("end;");
    const QLatin1String beginMark("begin");
    qsizetype end = text.indexOf(endMark, begin, Qt::CaseInsensitive);
    // Nesting is handled by pairing: while another "begin" comes before the current candidate
    // "end;", both searches move on by one. Example: in "begin begin x; end; end;" the inner
    // "begin" lies before the first "end;", so the second "end;" is returned. The result is -1
    // when the closing "end;" is missing.
    qsizetype nested = text.indexOf(beginMark, begin + beginMark.size(), Qt::CaseInsensitive);
    while (end >= 0 && nested >= 0 && nested < end) {
        end = text.indexOf(endMark, end + endMark.size(), Qt::CaseInsensitive);
        nested = text.indexOf(beginMark, nested + beginMark.size(), Qt::CaseInsensitive);
    }
    return end;
}
}  // namespace

QString ConvertSemicolonsToSeparators(const QString& original) {
    QString text = original;
    // A tab just before a line end is removed, so the later patterns that expect CR LF right after
    // a mark still match.
    text.replace(QStringLiteral("\t") + kCrLf, kCrLf);
    // "/*" at a line start is a comment, not the "/" that ends a block.
    const QString guard = QStringLiteral("{$oraro$tmp}");
    text.replace(QStringLiteral("/*"), guard);
    // Only the "/" character is replaced, so the rest of that line follows the separator.
    text.replace(kCrLf + QStringLiteral("/"), kCrLf + kStatementSeparator);
    text.replace(guard, QStringLiteral("/*"));
    // A doubled semicolon ends a statement explicitly even inside a block, because block text is
    // later copied verbatim.
    text.replace(QStringLiteral(";;"), QStringLiteral(";") + kCrLf + kStatementSeparator);
    text.replace(QLatin1Char('?'), QChar(0x00BF));

    // done collects the output. p is where the unprocessed text starts: 0 at first, then the line
    // break after the last copied block.
    QString done;
    qsizetype p = 0;
    for (;;) {
        qsizetype begin = -1;
        const qsizetype block = NextBlock(text, p, &begin);
        if (block < 0) {
            done += SeparateStatements(text.mid(p));
            break;
        }
        QString before = text.mid(p, block - p);
        // Semicolons before a block become a line break plus a separator, without the extra line
        // break SeparateStatements adds. For example, "a;" CR LF "begin" becomes "a" CR LF sep CR
        // LF "begin".
        before.replace(QLatin1Char(';'), kCrLf + kStatementSeparator);
        done += before;
        const qsizetype end = BlockEnd(text, begin);
        // end + 4 steps past "end;". The block is kept up to, but not including, the next CR LF,
        // which then opens the next segment. When there is no "end;" or no line break after it,
        // the block and everything after it are appended unchanged.
        const qsizetype lineEnd = end < 0 ? -1 : text.indexOf(kCrLf, end + 4);
        if (lineEnd < 0) {
            done += text.mid(block);
            break;
        }
        done += text.mid(block, lineEnd - block);
        p = lineEnd;
    }
    return done;
}

// Only CR and LF are removed; blanks and tabs inside lines still count. For example, "a;" CR LF
// and "a;" compare equal.
bool SameScriptText(const QString& a, const QString& b) {
    auto flat = [](QString s) {
        s.remove(QLatin1Char('\r'));
        s.remove(QLatin1Char('\n'));
        return s.trimmed();
    };
    return flat(a) == flat(b);
}

// A last line without CR LF gets no semicolon, and a text without line breaks comes back
// unchanged.
QString AddSemicolons(const QString& text) {
    QString out = text;
    out.replace(kCrLf, QStringLiteral(";") + kCrLf);
    return out;
}

// The mark is found anywhere in a line, and the text before it on the same line stays. Each run is
// removed up to and including its CR LF, or to the end of the text. Every removed character before
// the caret is subtracted from it, and a caret inside a removed run lands at that run's start.
// Example: "ab--Run #1" CR LF "cd" with cursor 14 removes 10 characters before it, leaving "abcd"
// with cursor 4.
QString RemoveRunComments(const QString& text, int* cursor) {
    const QString mark = QStringLiteral("--Run #");
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    int removedBefore = 0;
    const int at = cursor ? *cursor : 0;
    for (;;) {
        const qsizetype found = text.indexOf(mark, from);
        if (found < 0) break;
        const qsizetype eol = text.indexOf(kCrLf, found);
        const qsizetype to = eol < 0 ? text.size() : eol + 2;
        out += QStringView(text).mid(from, found - from);
        if (found < at) removedBefore += int(std::min<qsizetype>(to, at) - found);
        from = to;
    }
    out += QStringView(text).mid(from);
    if (cursor) *cursor = at - removedBefore;
    return out;
}

// The format is fixed, with a 24-hour clock. The QString overload of RunComment expects a time
// written this way.
QString RunCommentTime(const QDateTime& when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString RunComment(int runCounter, const QString& server, const QDateTime& when, const QString& message) {
    return RunComment(runCounter, server, RunCommentTime(when), message);
}

QString RunComment(int runCounter, const QString& server, const QString& when, const QString& message) {
    return RunCommentFromHead(RunCommentHead(runCounter, server, when), message);
}

QString RunCommentHead(int runCounter, const QString& server, const QString& when) {
    QString head;
    // The 24 covers the fixed parts (13 characters) plus up to 11 characters for a negative int.
    head.reserve(server.size() + when.size() + 24);
    head += QLatin1String("--Run #");
    head += QString::number(runCounter);
    head += QLatin1String(" @");
    head += server;
    head += QLatin1Char(' ');
    head += when;
    head += QLatin1String(" - ");
    return head;
}

QString RunCommentFromHead(const QString& head, const QString& message) {
    // One per statement of a script: built in place.
    QString comment;
    comment.reserve(head.size() + message.size() + 2);
    comment += head;
    // The message stays on the line: each CR LF in it becomes a blank.
    QStringView rest(message);
    // Each CR LF in the message becomes one blank, so "a" CR LF "b" gives "a b". The extra 2
    // reserved above are for the closing CR LF.
    for (qsizetype crlf = FindInText(rest, kCrLf); crlf >= 0; crlf = FindInText(rest, kCrLf)) {
        comment += rest.left(crlf);
        comment += QLatin1Char(' ');
        rest = rest.mid(crlf + 2);
    }
    comment += rest;
    comment += kCrLf;
    return comment;
}
