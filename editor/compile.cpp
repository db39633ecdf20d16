/*
 * Builds the statement that compiles the source window's text and handles what follows the
 * compile. BuildCompileText splits the text on CR LF and passes each line through header matching
 * (which can put the owner in front of the name), DebugLines and Macros, writing every line into
 * one CompileBuffer that is read back once as the statement. The macro table and the debug block
 * state live only for one build, so a macro must be defined on earlier lines than the one that
 * uses it. ReadErrorList reads the object's errors from the dictionary, and GoToError turns one of
 * its entries back into a selection. The version-control helpers build package calls and read the
 * compile login from the user settings.
 */
#include "editor/compile.h"
#include "db/sql_one.h"
#include "dictionary/object_identity.h"
#include "editor/editor_buffer.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/ini_store.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include <utility>
#include <vector>

namespace {

// The buffer grows by this much, and does so while less than kMargin would be left.
constexpr qsizetype kGrowStep = 4096;
// After a line is written, the buffer grows if fewer than this many blanks would remain beyond it,
// so statement() always has a blank after the last LF.
constexpr qsizetype kMargin = 512;
// The part of the text where a view's query is looked for.
constexpr qsizetype kSelectWindow = 4096;

// Compared case-insensitively at the start of a line; the blank after MACRO means "--*MACROX"
// starts no definition.
const QLatin1StringView kMacroStart("--*MACRO ");
const QLatin1StringView kMacroEnd("--*END MACRO");
const QLatin1StringView kMacroUse("--*USE MACRO");

// Matches anywhere in the line, so "begin" inside a longer word or a comment also counts.
bool Has(QStringView line, QLatin1StringView what) { return line.contains(what, Qt::CaseInsensitive); }
bool Starts(QStringView line, QLatin1StringView what) { return line.startsWith(what, Qt::CaseInsensitive); }

// The text after a directive, without the blanks around it.
QString DirectiveArgument(QStringView line, QLatin1StringView directive) {
    // Assumes the line starts with the directive, which every caller checks with Starts first.
    return line.mid(directive.size()).trimmed().toString();
}

// Debug instrumentation: whether a line stands inside a begin block, line by line.
class DebugLines {
public:
    DebugLines(int from, int to) : from_(from), to_(to) {}
    // The line as compiled: with "LINE:=" n + 2 when it is a statement of the debug range.
    void instrument(QString& line, int n) {
        // An empty or inverted range disables instrumentation, and lines past to are left alone.
        // Lines before from still move inBlock_, so a begin seen earlier counts.
        if (from_ >= to_ || n > to_) return;
        if (Has(line, QLatin1StringView("begin")))
            inBlock_ = true;
        else if (Has(line, QLatin1StringView("procedure")) || Has(line, QLatin1StringView("function")) ||
                 Has(line, QLatin1StringView("declare")))
            inBlock_ = false;
        if (inBlock_ && n > from_ && !Has(line, QLatin1StringView("End")) &&
            QStringView(line).trimmed().endsWith(QLatin1Char(';')))
            line += QStringLiteral("LINE:=") + QString::number(n + 2) + QLatin1Char(';');
    }

private:
    int from_;
    int to_;
    bool inBlock_ = false;
};

// Reads the directives of each compiled line; a used macro's body goes into the buffer.
class Macros {
public:
    // False when the line uses a macro that is not defined: the text must end there.
    bool follow(QStringView line, CompileBuffer& buffer, QString& undefined) {
        // While defining, every line goes into the body until END MACRO, including other
        // directives.
        if (defining_) {
            if (Starts(line, kMacroEnd)) {
                // A name defined twice is kept twice; the lookup stops at the first entry, so the
                // earliest definition wins.
                table_.emplace_back(std::move(name_), std::move(body_));
                defining_ = false;
                name_.clear();
                body_.clear();
            } else {
                // Each body line keeps CR LF inside the body. The whole body is then written by
                // one appendLine call, followed by a single LF.
                body_ += line;
                body_ += kCrLf;
            }
            return true;
        }
        if (Starts(line, kMacroStart)) {
            defining_ = true;
            name_ = DirectiveArgument(line, kMacroStart);
            return true;
        }
        // Any other line, a directive or not, needs nothing here.
        if (!Starts(line, kMacroUse)) return true;
        const QString name = DirectiveArgument(line, kMacroUse);
        for (const auto& [defined, body] : table_) {
            if (defined.compare(name, Qt::CaseInsensitive) != 0) continue;
            buffer.appendLine(body);
            buffer.appendLine(QStringLiteral("--*END USE MACRO"));
            buffer.appendLine(QStringLiteral("----------------"));
            return true;
        }
        // The caller has already written the USE line, so the stopped statement ends with it.
        undefined = name;
        return false;
    }

private:
    std::vector<std::pair<QString, QString>> table_;
    bool defining_ = false;
    QString name_;
    QString body_;
};

QString Quoted(const QString& value) { return QLatin1Char('\'') + DoubleSingleQuotes(value) + QLatin1Char('\''); }

bool IsWordSeparator(QChar c) { return WordSeparators().contains(c); }

// Characters from start up to the next word separator (or the end of the text).
int WordLength(const EditorBuffer& editor, int start) {
    // The text is read in chunks of 256 characters. A chunk shorter than that means the end of the
    // text was reached without a separator.
    constexpr int kChunk = 256;
    int length = 0;
    for (;;) {
        const QString chunk = editor.textRange(start + length, kChunk);
        for (const QChar c : chunk) {
            if (IsWordSeparator(c)) return length;
            ++length;
        }
        if (chunk.size() < kChunk) return length;
    }
}

}  // namespace

void CompileBuffer::prepare(qsizetype textLength) {
    // The buffer is filled with blanks, so unused space reads as blanks rather than uninitialised
    // characters.
    buffer_ = QString(textLength + kGrowStep, QLatin1Char(' '));
    used_ = 0;
}

void CompileBuffer::appendLine(QStringView line) {
    const qsizetype end = used_ + line.size() + 1;
    if (buffer_.size() - end < kMargin) {
        // Example: size 5000, used 4400 and a line of 200 give end 4601, which leaves 399 (less
        // than 512). Steps is then (4601 + 512 - 5000 + 4095) / 4096 = 1, so the size becomes
        // 9096.
        const qsizetype steps = (end + kMargin - buffer_.size() + kGrowStep - 1) / kGrowStep;
        buffer_.resize(buffer_.size() + steps * kGrowStep, QLatin1Char(' '));
    }
    QChar* at = buffer_.data() + used_;
    std::copy(line.begin(), line.end(), at);
    at[line.size()] = QLatin1Char('\n');
    used_ = end;
}

// The extra character is one of the blanks that the margin keeps after the last LF.
QString CompileBuffer::statement() const { return buffer_.left(used_ + 1); }

void CompileBuffer::clear() {
    buffer_ = QString();
    used_ = 0;
}

QString TrimTrailingBlankLines(const QString& text) {
    // Finds the last character that is not a blank or a line end, then keeps text through the CR
    // LF that ends its line. Example: "a\r\n\r\n  " gives "a\r\n". Without a CR LF after it, the
    // text is returned unchanged; an all-blank text gives an empty string.
    qsizetype last = text.size() - 1;
    while (last >= 0) {
        const QChar c = text[last];
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n')) break;
        --last;
    }
    if (last < 0) return {};
    const qsizetype lineEnd = text.indexOf(kCrLf, last + 1);
    return lineEnd < 0 ? text : text.left(lineEnd + 2);
}

CompileText BuildCompileText(const CompileInput& input) {
    BusyOn();
    CompileText out;
    CompileBuffer buffer;
    buffer.prepare(input.text.size());

    const QStringView head = QStringView(input.text).left(kSelectWindow);
    // Searched in the raw text, comments included.
    out.selectPosition = int(head.indexOf(QLatin1StringView("select"), 0, Qt::CaseInsensitive));
    // Only the statement's own first word decides: a CREATE in a comment or a literal is not it.
    if (FirstCodeWord(input.text).compare(QLatin1StringView("CREATE"), Qt::CaseInsensitive) != 0) {
        // The prefix is written as a line of its own, so a LF follows "CREATE OR REPLACE " before
        // the text's first line.
        out.prefixed = true;
        if (input.replaceByDrop) {
            // These engines have no CREATE OR REPLACE.
            const SourceHeader header = ParseHeader(input.text, input.owner);
            // Type and name come from parsing the whole text, not from the header found line by
            // line.
            buffer.appendLine(QStringLiteral("DROP ") + header.type + QStringLiteral(" IF EXISTS ") + header.name +
                              QLatin1Char(';') + kCrLf + QStringLiteral("CREATE "));
        } else {
            buffer.appendLine(QStringLiteral("CREATE OR REPLACE "));
        }
    }

    DebugLines debug(input.debugFrom, input.debugTo);
    Macros macros;
    CodeState code = CodeState::Code;
    const QString& text = input.text;
    // Only CR LF splits lines, so a lone LF stays inside a line. A text ending in CR LF yields no
    // empty last line.
    qsizetype from = 0;
    for (int n = 1; from < text.size(); ++n) {
        qsizetype end = text.indexOf(kCrLf, from);
        if (end < 0) end = text.size();
        QString line = text.mid(from, end - from);
        from = end + 2;

        if (!out.header.found) {
            // The code state carries across lines, so a header spread over comments or lines is
            // matched in context; matching stops once a header is found.
            SourceHeader header = MatchHeaderLine(line, input.owner, code);
            if (header.found) {
                // header.line is stored as 0-based (n - 1).
                header.line = n - 1;
                if (input.insertOwner) line = header.qualifiedLine;
                out.header = std::move(header);
            }
        }
        debug.instrument(line, n);
        // The line is written before follow reads it, so directive lines stay in the statement as
        // comments and a used macro's body follows its USE line.
        buffer.appendLine(line);
        if (!macros.follow(line, buffer, out.undefinedMacro)) {
            out.stopped = true;
            CurrentDialogs().message(QString(), QStringLiteral("Macro \"") + out.undefinedMacro +
                                                    QStringLiteral("\" Not Defined."),
                                     MsgIcon::None, MsgButtons::Ok);
            break;
        }
    }
    // The statement is filled even when the build stopped.
    out.statement = buffer.statement();
    BusyOff();
    return out;
}

QStringList ReadErrorList(const QString& type, const QString& owner, const QString& name, const QString& headerEntry) {
    QStringList entries{headerEntry};
    if (type.compare(QLatin1StringView("VIEW"), Qt::CaseInsensitive) == 0 || name.isEmpty()) return entries;
    const QString failure = QStringLiteral("Error recuperando lista de errores");
    // The dictionary reads an empty owner as NULL: no rows, which would pass for "no errors".
    if (owner.isEmpty()) {
        entries << failure;
        return entries;
    }
    // The name is upper-cased; the owner is compared as given.
    const QString upperName = DoubleSingleQuotes(name.toUpper());
    QString sql;
    if (UseSysObj()) {
        sql = QStringLiteral("select e.line, e.") + QStringLiteral("position# ") + QStringLiteral(", e.text");
        SqlAppend(sql, QStringLiteral("from sys.obj$ o, sys.error$ e, sys.user$ u"));
        SqlAppend(sql, QStringLiteral("where o.obj# = e.obj#"));
        SqlAppend(sql, QStringLiteral("and o.owner# = u.user#"));
        SqlAppend(sql, QStringLiteral("and o.") + QStringLiteral("type# ") + QStringLiteral(" = ") + ObjectTypeCode(type));
        SqlAppend(sql, QStringLiteral("and o.name = '") + upperName + QLatin1Char('\''));
        SqlAppend(sql, QStringLiteral("and u.name = '") + DoubleSingleQuotes(owner) + QLatin1Char('\''));
    } else {
        sql = QStringLiteral("Select line,position,text from ") + DictionaryPrefix() + QStringLiteral("_errors");
        SqlAppend(sql, QStringLiteral("Where name = '") + upperName + QLatin1Char('\''));
        SqlAppend(sql, QStringLiteral("and Type = '") + DoubleSingleQuotes(type.toUpper()) + QLatin1Char('\''));
        SqlAppend(sql, QStringLiteral("and Owner = '") + DoubleSingleQuotes(owner) + QLatin1Char('\''));
    }
    // The query is closed whether or not it opened.
    if (!SqlOpen(sql)) {
        SqlClose();
        entries << failure;
        return entries;
    }
    try {
        // The first row is tested with eof before SqlNext advances. Each entry is "line,position"
        // TAB text, the form GoToError parses.
        for (bool more = !SqlOne().rst->eof(); more; more = SqlNext())
            entries << SqlValue(0) + QLatin1Char(',') + SqlValue(1) + QLatin1Char('\t') + SqlValue(2);
    } catch (const RaisedError&) {
        entries << failure;
    }
    SqlClose();
    return entries;
}

bool GoToError(EditorBuffer& editor, const QString& entry, const QString& type) {
    // An entry without a TAB is taken whole. The header entry then fails the number test below and
    // returns false.
    const QString position = entry.section(QLatin1Char('\t'), 0, 0);
    if (position.isEmpty()) return false;
    bool isNumber = false;
    // Dictionary lines and positions are 1-based. A missing or non-numeric position gives toInt 0,
    // which max turns into column 0.
    int line = position.section(QLatin1Char(','), 0, 0).trimmed().toInt(&isNumber) - 1;
    if (!isNumber) return false;
    const int column = std::max(position.section(QLatin1Char(','), 1, 1).trimmed().toInt() - 1, 0);
    // A trigger's errors count their lines from its block.
    if (type.compare(QLatin1StringView("Trigger"), Qt::CaseInsensitive) == 0) {
        // The first "Begin" anywhere in the text, case-insensitive, comments included.
        const qsizetype begin = editor.text().indexOf(QLatin1StringView("Begin"), 0, Qt::CaseInsensitive);
        if (begin >= 0) line += editor.lineFromOffset(int(begin));
    }
    line = Clamp(line, 0, std::max(editor.lineCount() - 1, 0));
    // The column is clamped to the text length, not to the line's own length.
    const int cursor = std::min(editor.lineStart(line) + column, editor.length());
    const int word = WordLength(editor, cursor);
    // Example: a one-character word at offset 40 selects offsets 37 to 41.
    if (word > 2)
        editor.setSelection(cursor, word);
    else
        editor.setSelection(std::max(cursor - 3, 0), 5);
    return true;
}

QString VersionControlCall(const QString& procedure, const QString& type, const QString& owner, const QString& name,
                           const QString& user, const QString& machine, const QString* reason) {
    // Type, owner and name are upper-cased here; user and machine go in as given.
    QString call = QStringLiteral("Begin ZORPA.PA_SYS_DESA_UTILS.") + procedure + QLatin1Char('(') +
                   Quoted(type.toUpper()) + QLatin1Char(',') + Quoted(owner.toUpper()) + QLatin1Char(',') +
                   Quoted(name.toUpper()) + QLatin1Char(',') + Quoted(user) + QLatin1Char(',') + Quoted(machine);
    // A null reason leaves the sixth argument out entirely.
    if (reason) call += QLatin1Char(',') + Quoted(*reason);
    return call + QStringLiteral("); End;");
}

QString VersionControlCompileUser() {
    const QString stored = UserSettingsRead(kVersionControlCompileSection, kVersionControlCompileUserKey);
    // An empty stored value, whether unset or blank, falls back to the default.
    return stored.isEmpty() ? kDefaultVersionControlCompileUser : stored;
}

QString VersionControlCompilePassword() {
    const QString stored = UserSettingsRead(kVersionControlCompileSection, kVersionControlCompilePasswordKey);
    return stored.isEmpty() ? kDefaultVersionControlCompilePassword : stored;
}
