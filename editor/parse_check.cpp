/*
 * Checks a failed statement's syntax on the server and selects the error in the editor. The text
 * is reshaped into the parse procedure's input, and the procedure is called either through a
 * remote recordset command or as a direct parameterised call. When that first call raises an
 * error, the procedure is created or replaced once and the call is tried again. ParseCheck is the
 * entry point, and ShowParseError adds the dialect test and turns the returned offset into a
 * selection.
 */
#include "editor/parse_check.h"
#include "db/current_connection.h"
#include "db/query.h"
#include "editor/editor_buffer.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/text_helpers.h"
#include <QStringList>
#include <optional>

namespace {

// ODBC call escape with two placeholders, which are matched in order by the two parameters that
// CallParseProcedure builds.
const QString kParseCall = QStringLiteral("{CALL TEMP_VURD_PARSE$(?,?)}");
// Parameter size of the parse procedure's input.
constexpr qint64 kParseTextSize = 4000;
// Selected when the error position is not at a word.
constexpr int kFallbackSelection = 10;

// The message reads "Error " plus the description, then a CR LF, then what was being done.
void Warn(const QString& description, const QString& what) {
    CurrentDialogs().message(QString(), QStringLiteral("Error ") + description + kCrLf + what, MsgIcon::Warning);
}

// A null or invalid value reads as offset 0, which is the same as no error.
int OffsetOf(const QVariant& value) { return value.isNull() || !value.isValid() ? 0 : value.toInt(); }

// One call of the parse procedure; nothing when the call raised an error.
std::optional<ParseCheckResult> CallParseProcedure(const QString& command) {
    ConnectionRecord& cc = CurrentConnection();
    try {
        // On a remote connection the call is written as one command string for GetRecordset: input
        // Cmdsql of size 4000, output ErrPos, read back as the first record's ErrPos field.
        if (cc.remote) {
            const RecordsetRef rows =
                GetRecordset(QStringLiteral("Execute:TEMP_VURD_PARSE$;I:Cmdsql=\"") + command +
                                 QStringLiteral("\":String:4000;O:ErrPos=0:Number"),
                             false);
            // No rows gives ok false without raising, so ParseCheck does not recreate the
            // procedure in that case.
            if (!rows || rows->recordCount() == 0) return ParseCheckResult{};
            return ParseCheckResult{true, OffsetOf(rows->valueAt(0, rows->fieldIndex(QStringLiteral("ErrPos"))))};
        }
        db::Connection* connection = cc.connection.get();
        if (!connection || !connection->isOpen()) RaiseNotConnected();
        // The output starts at 0.0 and is declared Double to match the procedure's number type;
        // OffsetOf turns it into an int.
        std::vector<db::Parameter> parameters = {
            {QStringLiteral("P_CmdSql"), db::Type::VarChar, db::ParameterDirection::Input, kParseTextSize, command},
            {QStringLiteral("ErrPos"), db::Type::Double, db::ParameterDirection::Output, 0, QVariant(0.0)},
        };
        if (!connection->execute(kParseCall, parameters)) RaiseConnectionError(*connection);
        // ErrPos is the second parameter and is read from the vector after the call.
        return ParseCheckResult{true, OffsetOf(parameters[1].value)};
    } catch (const RaisedError&) {
        // Any raised error gives nullopt, and ParseCheck answers it by creating the procedure and
        // calling again.
        return std::nullopt;
    }
}

// PL/SQL source of the parse procedure, with lines joined by CR LF. It splits its input at each
// "//" into a dbms_sql.varchar2s table, adding a blank to each piece, then parses the table with
// DBMS_SQL.PARSE and returns LAST_ERROR_POSITION. On an exception it sets ErrPos the same way
// before closing the cursor, and a null input leaves ErrPos at 0.
QString ParseProcedureText() {
    const QStringList lines = {
        QStringLiteral("CREATE OR REPLACE PROCEDURE TEMP_VURD_PARSE$(P_Cmdsql In VARCHAR2, ErrPos Out number)"),
        QStringLiteral(" IS "),
        QStringLiteral("cursor_name INTEGER; Cmdsql varchar2(4000); stmt dbms_sql.varchar2s; "),
        QStringLiteral("ub integer;  n integer; "),
        QStringLiteral("Begin "),
        QStringLiteral("Cmdsql:=P_Cmdsql; ub:=0; ErrPos:=0; "),
        QStringLiteral("if Cmdsql is NOT NULL then  "),
        QStringLiteral("  Loop "),
        QStringLiteral("    n:=instr(cmdsql,'//'); "),
        QStringLiteral("    If n = 0 Then n:=length(cmdsql)+1; end if; "),
        QStringLiteral("    ub:=ub+1; stmt(ub):=substr(cmdsql,1,n-1) ||' '; "),
        QStringLiteral("    cmdsql := substr(cmdsql,n+2); "),
        QStringLiteral("    Exit WHEN cmdsql is null; "),
        QStringLiteral("  end Loop; "),
        QStringLiteral("  cursor_name := dbms_sql.open_cursor; "),
        QStringLiteral("  DBMS_SQL.PARSE(cursor_name, stmt, 1,ub, TRUE, dbms_sql.native); "),
        QStringLiteral("  ErrPos := DBMS_SQL.LAST_ERROR_POSITION; "),
        QStringLiteral("  DBMS_SQL.close_cursor(cursor_name); "),
        QStringLiteral("end if; "),
        QStringLiteral("EXCEPTION WHEN OTHERS Then "),
        QStringLiteral("    ErrPos := DBMS_SQL.LAST_ERROR_POSITION; "),
        QStringLiteral("    DBMS_SQL.CLOSE_CURSOR(cursor_name); "),
        QStringLiteral("End; "),
    };
    return lines.join(kCrLf);
}

}  // namespace

QString ParseCommandText(const QString& text) {
    QString statement = text;
    // A closing ";" is not part of what the server parses; a blank keeps the offsets.
    const qsizetype semicolon = statement.lastIndexOf(QLatin1Char(';'));
    // Only a semicolon followed by nothing but blanks and line ends is blanked; in "a; b" the
    // semicolon is kept.
    if (semicolon >= 0) {
        bool onlySpaceAfter = true;
        for (qsizetype i = semicolon + 1; i < statement.size() && onlySpaceAfter; ++i) {
            const QChar c = statement[i];
            onlySpaceAfter = c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
                             c == QLatin1Char('\n');
        }
        if (onlySpaceAfter) statement[semicolon] = QLatin1Char(' ');
    }
    QString command;
    command.reserve(statement.size() + 2);
    // The text is split on CR LF only, so a lone LF stays inside its line.
    for (QString line : statement.split(kCrLf)) {
        line.replace(QLatin1Char('\t'), QLatin1Char(' '));
        const qsizetype comment = line.indexOf(QLatin1String("--"));
        // From the first "--" to the end of the line becomes blanks of the same count; the line is
        // not scanned for quotes first.
        if (comment >= 0) line.replace(comment, line.size() - comment, QString(line.size() - comment, QLatin1Char(' ')));
        // A line ending in "/" would merge with the "//" appended below into "///"; the blank
        // keeps them apart.
        if (line.endsWith(QLatin1Char('/'))) line += QLatin1Char(' ');
        // The procedure cuts its input at "//": none may be left inside a line ("///" too).
        while (line.contains(QLatin1String("//"))) line.replace(QStringLiteral("//"), QStringLiteral("/ /"));
        // Every line, the last one too, is followed by "//"; for example "select 1;" becomes
        // "select 1 //".
        command += line + QStringLiteral("//");
    }
    return command;
}

// The procedure is created only when the first call raised an error. A failed creation has already
// shown a warning, so it returns ok false without a second call; a second call that also raises
// gives ok false as well.
ParseCheckResult ParseCheck(const QString& text) {
    const QString command = ParseCommandText(text);
    std::optional<ParseCheckResult> result = CallParseProcedure(command);
    if (!result) {
        if (!CreateParseProcedure()) return {};
        result = CallParseProcedure(command);
    }
    return result.value_or(ParseCheckResult{});
}

bool CreateParseProcedure() {
    try {
        ExecuteSql(ParseProcedureText());
        return true;
    } catch (const RaisedError& e) {
        Warn(e.info().description, QStringLiteral("creando PROCEDURE TEMP_VURD_PARSE$"));
        return false;
    }
}

void ShowParseError(const QString& text, EditorBuffer& editor, int start) {
    // The check is a PL/SQL procedure: Oracle only.
    if (!CurrentDialect().has(db::Capability::PlSql)) return;
    const ParseCheckResult check = ParseCheck(text);
    // When ok is false nothing is selected; an ok check with offset 0 still selects at start.
    if (!check.ok) return;
    // errorOffset counts within text, and start places it in the whole editor; for example start
    // 100 and offset 7 select from 107.
    const int at = start + check.errorOffset;
    const QString content = editor.text();
    int end = at;
    while (end >= 0 && end < content.size() && !WordSeparators().contains(content[end])) ++end;
    // An empty word, at a separator or past the end, selects kFallbackSelection characters
    // instead.
    editor.setSelection(at, end > at ? end - at : kFallbackSelection);
}
