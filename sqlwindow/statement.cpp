#include "sqlwindow/statement.h"
#include "editor/editor_buffer.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/abbreviations.h"
#include <QRegularExpression>
#include <string_view>

namespace {

bool IsLineBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

QString LineBreaksAsSpaces(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

bool IsBlankText(QStringView text) {
    for (QChar c : text)
        if (c != QLatin1Char(' ') && !IsLineBreak(c)) return false;
    return true;
}

// Which of the words the preparation acts on a text holds, caselessly, anywhere. Asked for every
// statement run: one pass over ASCII text; a letter outside ASCII may fold into an ASCII one,
// and Qt decides then.
struct WordsHeld {
    bool begin = false;
    bool toChar = false;
    bool nvl = false;
};

WordsHeld FindWordsHeld(const QString& text) {
    const char16_t* d = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    // rest: the word after its first letter, in lower case.
    const auto restAt = [&](qsizetype i, std::string_view rest) {
        if (n - i - 1 < qsizetype(rest.size())) return false;
        for (size_t k = 0; k < rest.size(); ++k) {
            char16_t c = d[i + 1 + qsizetype(k)];
            if (c >= u'A' && c <= u'Z') c += 32;
            if (c != char16_t(rest[k])) return false;
        }
        return true;
    };
    WordsHeld held;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i];
        if (c >= 0x80)
            return {IndexOfCaseless(text, QLatin1String("begin")) >= 0, IndexOfCaseless(text, QLatin1String("to_char(")) >= 0,
                    IndexOfCaseless(text, QLatin1String("nvl(")) >= 0};
        // Only B and b give b here, and so on.
        switch (c | 0x20) {
        case u'b': held.begin = held.begin || restAt(i, "egin"); break;
        case u't': held.toChar = held.toChar || restAt(i, "o_char("); break;
        case u'n': held.nvl = held.nvl || restAt(i, "vl("); break;
        default: break;
        }
    }
    return held;
}

// The first word of a text: a "double-quoted" token with its quotes, else up to a blank.
QString FirstWord(const QString& text) {
    if (text.startsWith(QLatin1Char('"'))) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), 1);
        return close < 0 ? text : text.left(close + 1);
    }
    qsizetype end = 0;
    while (end < text.size() && text[end] != QLatin1Char(' ') && text[end] != QLatin1Char('\t')) ++end;
    return text.left(end);
}

// A NOT NULL check written as a table constraint becomes the column constraint the server
// keeps as NOT NULL: T add CONSTRAINT C CHECK ("X" IS NOT NULL) -> T Modify X Constraint C not null.
void RewriteNotNullConstraint(QString& text) {
    static const QRegularExpression shape(QStringLiteral("Constraint.*CHECK.*Not null"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    if (!shape.match(text).hasMatch()) return;
    if (text.contains(QLatin1String(" and "), Qt::CaseInsensitive) ||
        text.contains(QLatin1String(" or "), Qt::CaseInsensitive))
        return;
    const QLatin1String add(" add CONSTRAINT");
    const QLatin1String check(" CHECK");
    const qsizetype addAt = text.indexOf(add, 0, Qt::CaseInsensitive);
    if (addAt < 0) return;
    const qsizetype checkAt = text.indexOf(check, addAt + add.size(), Qt::CaseInsensitive);
    const qsizetype quote1 = text.indexOf(QLatin1Char('"'));
    const qsizetype quote2 = quote1 < 0 ? -1 : text.indexOf(QLatin1Char('"'), quote1 + 1);
    // Any other shape (an inline constraint of a CREATE TABLE) is sent as written.
    if (checkAt < 0 || quote2 < 0) return;
    const QString table = text.left(addAt);
    const QString name = LineBreaksAsSpaces(text.mid(addAt + add.size(), checkAt - addAt - add.size())).trimmed();
    const QString column = text.mid(quote1 + 1, quote2 - quote1 - 1);
    text = table + QStringLiteral(" Modify ") + column + QStringLiteral(" Constraint ") + name +
           QStringLiteral(" not null");
}

// Header lines of stored query definitions.
bool StartsWithHeader(QStringView text) {
    for (const char* header : {"Name: ", "ConfigurationName: ", "CurrentQuery: "})
        if (text.startsWith(QLatin1String(header), Qt::CaseInsensitive)) return true;
    return false;
}

std::vector<GridSortKey> DirectiveKeys(const QString& text, const QString& directive, const db::Recordset& rst) {
    std::vector<GridSortKey> keys;
    const qsizetype at = text.indexOf(directive, 0, Qt::CaseInsensitive);
    if (at < 0) return keys;
    const qsizetype from = at + directive.size();
    qsizetype eol = text.indexOf(QLatin1Char('\r'), from);
    const qsizetype lf = text.indexOf(QLatin1Char('\n'), from);
    if (eol < 0 || (lf >= 0 && lf < eol)) eol = lf;
    const QString list = text.mid(from, eol < 0 ? -1 : eol - from);
    for (QString name : list.split(QLatin1Char(','))) {
        name = name.trimmed();
        bool descending = false;
        if (name.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
            descending = true;
            name = name.left(name.indexOf(QLatin1Char(' ')));
        }
        const int column = rst.fieldIndex(name);
        if (!name.isEmpty() && column >= 0) keys.push_back(GridSortKey{column, descending});
    }
    return keys;
}
bool IsWordOneOf(QStringView word, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        const QLatin1String candidate(w);
        // Caseless comparison keeps lengths: most words are told apart by theirs.
        if (word.size() == candidate.size() && word.compare(candidate, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// The kind by the first word; a query also names its FROM table and a NOT NULL check is rewritten.
void Classify(PreparedStatement& statement) {
    // Line breaks count as blanks: the first word ends at one, as at a blank or a TAB.
    const QStringView trimmed = QStringView(statement.text).trimmed();
    if (trimmed.startsWith(QLatin1Char('"'))) {
        // A quoted word may span lines, which become blanks in it.
        statement.firstWord = FirstWord(LineBreaksAsSpaces(statement.text).trimmed());
    } else {
        qsizetype end = 0;
        while (end < trimmed.size() && trimmed[end] != QLatin1Char(' ') && trimmed[end] != QLatin1Char('\t') &&
               !IsLineBreak(trimmed[end]))
            ++end;
        statement.firstWord = trimmed.left(end).toString();
    }
    const QStringView word = statement.firstWord;
    if (IsWordOneOf(word, {"select", "with"})) {
        statement.kind = StatementKind::Query;
        const QString flat = LineBreaksAsSpaces(statement.text).trimmed();
        const qsizetype from = flat.indexOf(QLatin1String("from"), 0, Qt::CaseInsensitive);
        if (from >= 0) statement.fromTable = FirstWord(flat.mid(from + 4).trimmed());
    } else if (IsWordOneOf(word, {"update", "insert", "delete"})) {
        statement.kind = StatementKind::Dml;
    } else if (IsWordOneOf(word, {"create", "drop", "alter", "analyze", "grant", "revoke", "comment", "rename", "truncate"})) {
        statement.kind = StatementKind::Ddl;
        RewriteNotNullConstraint(statement.text);
    } else if (IsWordOneOf(word, {"commit", "rollback"})) {
        statement.kind = StatementKind::Ddl;
    } else if (IsWordOneOf(word, {"connect", "save", "compile"})) {
        statement.kind = StatementKind::ScriptCommand;
    } else if (IsWordOneOf(word, {"begin"})) {
        statement.kind = StatementKind::Block;
    } else {
        statement.kind = StatementKind::Other;
    }
}

// Fills out step by step, so that a failure still tells where the statement was. The editor
// is read in ranges near the statement, never whole, and as views where it can: in a script
// each statement costs the same however long the text, and its text is copied only into what
// the statement keeps (the text as typed and the text that is sent).
void Prepare(EditorBuffer& editor, const PrepareContext& context, Preparation& out) {
    const int cursor = editor.selStart();
    const int selected = editor.selLength();
    static const QString separatorLine = kCrLf + kStatementSeparator;
    QString scratch;

    int start = 0;
    int length = 0;
    if (selected > 0) {
        start = cursor;
        length = selected;
    } else {
        // One backward scan from the cursor; the separator must lie wholly before it.
        const int sepSize = int(kStatementSeparator.size());
        if (cursor >= sepSize) {
            const int at = editor.lastIndexOf(kStatementSeparator, cursor - sepSize);
            if (at >= 0) {
                const int eol = editor.indexOf(kCrLf, at);
                if (eol < 0) return;  // the separator is the last line
                start = eol + 2;
            }
        }
        int end = editor.indexOf(separatorLine, start);
        if (end < 0) {
            end = editor.length();
            if (IsBlankText(editor.viewRange(start, end - start, scratch))) return;
            // Every statement that runs is closed by a separator line.
            if (context.programmaticChange) context.programmaticChange(true);
            editor.replaceRange(editor.length(), 0, separatorLine);
            if (context.programmaticChange) context.programmaticChange(false);
        }
        length = end - start;
    }
    StatementRange range{start, length, start + length + 2};
    out.resume = range.resume;

    // The statement and the line end after it: what the steps below look at. A view into the
    // editor, good until the editor's text changes (the detail rewrite below).
    const QStringView text = editor.viewRange(range.start, range.length + 2, scratch);
    const auto at = [&](int offset) { return text.at(offset - start); };
    const auto mid = [&](int offset, int count) { return text.mid(offset - start, count); };
    const auto nextLineEnd = [&](int offset) {
        const qsizetype eol = FindInText(text, kCrLf, offset - start);
        return eol >= 0 ? start + int(eol) : editor.indexOf(kCrLf, offset);
    };

    while (range.length > 0 && IsLineBreak(at(range.start))) {
        ++range.start;
        --range.length;
    }
    QString raw = range.length > 0 ? mid(range.start, range.length).toString() : QString();
    // Comment and blank lines before the statement are neither sent nor counted in start.
    QString lineScratch;
    while (range.length > 0) {
        const int eol = nextLineEnd(range.start);
        if (eol < 0) break;
        const QStringView line = (eol - start + 2 <= text.size()
                                      ? mid(range.start, eol - range.start)
                                      : editor.viewRange(range.start, eol - range.start, lineScratch))
                                     .trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1String("--"))) break;
        range.length -= eol + 2 - range.start;
        range.start = eol + 2;
    }
    if (range.length <= 0) return;

    QStringView body = mid(range.start, range.length).trimmed();
    while (StartsWithHeader(body)) {
        const qsizetype eol = FindInText(body, kCrLf);
        body = eol < 0 ? QStringView() : body.mid(eol + 2);
    }
    QString work;
    if (context.translateOracleFunctions) {
        if (body.startsWith(QLatin1String("--")) || FindInText(body, u"\r\n--") >= 0) {
            for (const QStringView line : body.split(kCrLf))
                if (!line.startsWith(QLatin1String("--"))) {
                    work += line;
                    work += kCrLf;
                }
        } else {
            // The lines as they are, each followed by CR LF.
            work.reserve(body.size() + 2);
            work += body;
            work += kCrLf;
        }
    } else {
        work = body.toString();
    }
    editor.setSelection(cursor, selected);

    // Terminators: a block keeps (or gets) the ";" after its last "end"; other statements
    // lose their final ";" (line breaks are blanks to trimming).
    WordsHeld held = FindWordsHeld(work);
    if (held.begin) {
        const qsizetype end = LastIndexOfCaseless(work, QLatin1String("end"));
        if (end >= 0 && (end + 3 >= work.size() || work[end + 3] != QLatin1Char(';'))) work.insert(end + 3, QLatin1Char(';'));
    } else if (QStringView(work).trimmed().endsWith(QLatin1Char(';'))) {
        work.truncate(work.lastIndexOf(QLatin1Char(';')));
    }

    // Adding the terminator or dropping the last one changes none of the words.
    bool changed = false;
    if (context.detailRewrite && context.detailRewrite(work, context.gridRows.get())) {
        changed = true;
        // The editor gets the statement as typed with the condition in it: the lines the sent
        // text leaves out (comments, headers) stay where the user wrote them. Copied before the
        // editor changes under the view.
        QString shown = mid(range.start, range.length).toString();
        context.detailRewrite(shown, context.gridRows.get());
        ReplaceStatementText(editor, range, shown);
        out.resume = range.resume;
    }
    // After the rewrite, which writes into the editor: the text there keeps the macro names.
    if (!context.keepMacroNames && work.contains(QLatin1Char('['))) {
        ReplaceMacroNames(work);
        changed = true;
    }
    if (context.translateOracleFunctions) {
        if (changed) held = FindWordsHeld(work);
        if (held.toChar) work.replace(QLatin1String("to_char("), QLatin1String("trim("), Qt::CaseInsensitive);
        // Renaming to_char( never makes an nvl( nor unmakes one.
        if (held.nvl) work.replace(QLatin1String("nvl("), QLatin1String("coalesce("), Qt::CaseInsensitive);
    }
    ExpandAbbreviations(work);
    PreparedStatement statement;
    statement.range = range;
    statement.text = std::move(work);
    statement.raw = std::move(raw);
    Classify(statement);
    if (!statement.text.isEmpty()) out.statement = std::move(statement);
}
}  // namespace


GroupingDirectives ReadGroupingDirectives(const QString& text, const db::Recordset& rst) {
    return {DirectiveKeys(text, QStringLiteral("--group by"), rst), DirectiveKeys(text, QStringLiteral("--order by"), rst)};
}

Preparation PrepareStatement(EditorBuffer& editor, const PrepareContext& context) {
    Preparation preparation;
    try {
        Prepare(editor, context, preparation);
    } catch (const std::exception& error) {
        preparation.error = ErrorFromException(error, QStringLiteral("Kelvora"), -1);
    }
    return preparation;
}

StatementRangeTracker::StatementRangeTracker(EditorBuffer& editor, const StatementRange& range)
    : editor_(editor), range_(range) {
    watch_ = editor_.watchEdits([this](const TextEdit& edit) { follow(edit); });
}

StatementRangeTracker::~StatementRangeTracker() { editor_.unwatchEdits(watch_); }

void StatementRangeTracker::follow(const TextEdit& edit) {
    const int end = range_.start + range_.length;
    const int removedEnd = edit.start + edit.removed;
    if (edit.removed == 0 ? edit.start >= range_.start && edit.start <= end : edit.start < end && removedEnd > range_.start)
        edited_ = true;
    if (edit.removed > 0 && edit.start <= range_.start && removedEnd >= end) lost_ = true;
    const int start = OffsetAfterEdit(range_.start, edit, false);
    range_.length = OffsetAfterEdit(end, edit, true) - start;
    range_.start = start;
    // Text typed at the start of the separator line stays below the comments written there.
    range_.resume = OffsetAfterEdit(range_.resume, edit, false);
}

void ReplaceStatementText(EditorBuffer& editor, StatementRange& range, const QString& text) {
    const int selStart = editor.selStart();
    const int selLength = editor.selLength();
    const int delta = int(text.size()) - range.length;
    editor.replaceRange(range.start, range.length, text);
    range.length = int(text.size());
    range.resume += delta;
    editor.setSelection(selStart >= range.start + range.length - delta ? selStart + delta : selStart, selLength);
}
