/*
 * Keeps one shared recordset in the application context for short look-ups: SqlOpen fills it
 * through OpenQuery, SqlMoveNext and SqlNext step it, SqlField and SqlValue read its current row,
 * and SqlClose drops it. Every reader goes through OpenRecordsetOrRaise, so a read before any open
 * or after SqlClose raises NotConnected. SqlExec runs a statement outside that recordset and logs
 * it.
 */
#include "db/sql_one.h"
#include "foundation/features.h"
#include "foundation/app_context.h"
#include "db/current_connection.h"
#include "db/session_settings.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"

namespace {
const QString kSource = QStringLiteral("Kelvora");

db::Recordset& OpenRecordsetOrRaise() {
    const RecordsetRef& rst = SqlOne().rst;
    if (!rst) throw RaisedError(int(db::Error::NotConnected), kSource, QStringLiteral("No statement is open"));
    return *rst;
}

void RaiseRecordsetError(const db::Recordset& rst) {
    const db::DbError& error = rst.lastError();
    throw RaisedError(int(error.number), error.source, error.description);
}

QVariant FieldValue(int index) {
    const db::Recordset& rst = OpenRecordsetOrRaise();
    if (index < 0 || index >= rst.fieldCount())
        throw RaisedError(int(db::Error::FieldNotFound), kSource, QStringLiteral("No field %1 in the result").arg(index));
    // Before the first row or past the last there is no value to read, so this raises rather than
    // returning one.
    if (rst.bof() || rst.eof())
        throw RaisedError(int(db::Error::NoCurrentRecord), kSource, QStringLiteral("There is no current record"));
    return rst.value(index);
}

int FieldIndexOrRaise(const QString& name) {
    const int index = OpenRecordsetOrRaise().fieldIndex(name);
    if (index < 0) throw RaisedError(int(db::Error::FieldNotFound), kSource, QStringLiteral("No field %1 in the result").arg(name));
    return index;
}

// A null becomes an empty text, so SqlValue cannot tell a null from an empty string.
QString AsText(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

void Log(const QString& statement, const QString& result, const QString& server) {
    LogActivity(QStringLiteral("Exec"), statement, result, server, QString());
}
}  // namespace

SqlOneState& SqlOne() {
    return ContextPart(App().sqlOne);
}

// Each piece starts on a new line after CR LF and a space: "select a" then "from t" gives "select
// a\r\n from t".
void SqlAppend(QString& statement, const QString& text) { statement += QStringLiteral("\r\n ") + text; }

void SqlJoin(QString& target, const QString& op, const QString& text) {
    target = target.isEmpty() ? text : target + QLatin1Char(' ') + op + QLatin1Char(' ') + text;
}

bool SqlOpen(const QString& statement) {
    SqlOneState& state = SqlOne();
    if (state.open)
        CurrentDialogs().message(QStringLiteral("Warning"), QStringLiteral("SQL Open w/o Close"), MsgIcon::Information,
                                 MsgButtons::Ok);
    // Cleared first, so the flag is true only when this open succeeded.
    state.open = false;
    const bool opened = OpenQuery(statement, state.rst);
    state.open = opened;
    return opened;
}

void SqlMoveNext() {
    db::Recordset& rst = OpenRecordsetOrRaise();
    if (!rst.moveNext()) RaiseRecordsetError(rst);
}

bool SqlNext() {
    SqlMoveNext();
    return !SqlOne().rst->eof();
}

QVariant SqlField(int index) { return FieldValue(index); }
QVariant SqlField(const QString& name) { return FieldValue(FieldIndexOrRaise(name)); }
QString SqlValue(int index) { return AsText(SqlField(index)); }
QString SqlValue(const QString& name) { return AsText(SqlField(name)); }

void SqlClose() {
    SqlOne().rst.reset();
    SqlOne().open = false;
}

bool SqlExec(const QString& statement) {
    // Read before the run; the same name goes into the log and the prompt's title.
    const QString server = CurrentConnection().server;
    try {
        ExecuteSql(statement);
    } catch (const RaisedError& error) {
        // The statement, cut to its first 300 characters, goes above the error text; that prompt
        // text is then logged as the result.
        PromptSet(statement.left(300) + kCrLf + StandardErrorText(error.info()));
        Log(statement, PromptText(), server);
        PromptShow(QStringLiteral("SQLExec@") + server);
        return false;
    }
    // An empty result in the log marks a statement that ran without error.
    Log(statement, QString(), server);
    return true;
}
