/*
 * Pure helpers behind the SQL window: window file names and captions, SQL literals for grid cells,
 * text inserted from headers, cells and the clipboard, kill-session statements, object references
 * read from a row, and aux slot names. Literals flow GridCellLiteral → SqlLiteral → ruleFor, which
 * picks a LiteralRule from the column type and then lets the value's own type override it.
 * CellJoiner reads a GridInsertionState and NoteInsertion resets it after each insertion, so the
 * two run as a pair around every insertion. The pending WHERE text is a single process-wide string
 * shared by its getter and setter.
 */
#include "sqlwindow/sql_window_logic.h"
#include "db/field_types.h"
#include "db/recordset.h"
#include "db/values.h"
#include "grid/result_grid_model.h"
#include "foundation/text_helpers.h"
#include <cmath>

namespace {

bool isNumberLiteralType(int type) {
    using namespace db::Type;
    return type == Single || type == Double || type == Currency || type == Decimal || type == Numeric ||
           type == VarNumeric;
}

bool isDateLiteralType(int type) {
    using namespace db::Type;
    return type == Date || type == FileTime || type == DBDate || type == DBTime || type == DBTimeStamp;
}

// Char and WChar are quoted too: left bare, a fixed-length text column gave broken SQL.
bool isQuotedLiteralType(int type) {
    using namespace db::Type;
    // The range test depends on VarChar through LongVarBinary being consecutive in db::Type.
    return type == BSTR || type == Binary || type == Char || type == WChar || (type >= VarChar && type <= LongVarBinary);
}

// Every digit of the value, a period whatever the locale, a blank before non-negative
// numbers: a 16-digit key written in exponent form would find no row.
QString numberText(const QString& digits) {
    // Example: "-5" stays "-5", and "5" becomes " 5".
    return digits.startsWith(QLatin1Char('-')) ? digits : QLatin1Char(' ') + digits;
}

enum class LiteralRule { Number, Date, Quoted, Plain };

// Number is tested before Date, and Date before Quoted. Types in none of the groups are Plain.
LiteralRule ruleForType(int type) {
    if (isNumberLiteralType(type)) return LiteralRule::Number;
    if (isDateLiteralType(type)) return LiteralRule::Date;
    if (isQuotedLiteralType(type)) return LiteralRule::Quoted;
    return LiteralRule::Plain;
}

// A date kept as text, as to_date's mask writes it: only "yyyy-MM-dd" and "yyyy-MM-dd
// HH:mm:ss" are; any other text (another layout, a fraction the mask would drop) is no date.
QString dateTextOf(const QString& text) {
    // A 10-character date gets " 00:00:00" appended. A 19-character text needs a blank at 10 and a
    // valid time. Any other length, such as one with milliseconds, returns empty.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) return {};
    if (text.size() == 10) return text + QStringLiteral(" 00:00:00");
    const bool time = text.size() == 19 && text[10] == QLatin1Char(' ') &&
                      QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss")).isValid();
    return time ? text : QString();
}

// A column may hold values of other types than its own (an engine that types each value): the
// value's own type decides where it and the column's type disagree, so a text is never written
// bare and a number never quoted.
LiteralRule ruleFor(const QVariant& value, int type) {
    // Example: "abc" in a numeric column is quoted, text that is no date in a date column is
    // quoted, and a number value in a text column becomes Number. A Plain column keeps numbers
    // Plain.
    const LiteralRule rule = ruleForType(type);
    switch (value.typeId()) {
    case QMetaType::Bool: return rule;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime: return LiteralRule::Date;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        switch (rule) {
        case LiteralRule::Number:
        case LiteralRule::Plain: return db::IsDecimalText(QStringView(text)) ? rule : LiteralRule::Quoted;
        case LiteralRule::Date: return dateTextOf(text).isEmpty() ? LiteralRule::Quoted : rule;
        case LiteralRule::Quoted: return rule;
        }
        return rule;
    }
    case QMetaType::QByteArray: return rule;
    default:
        if (db::IsNumberValue(value)) return rule == LiteralRule::Plain ? rule : LiteralRule::Number;
        return rule;
    }
}

// Currency keeps four decimals.
QString currencyText(double value) {
    // Rounds to four decimals, then trims trailing zeros and the dot. Example: 2.50 gives " 2.5",
    // and -0.00001 rounds to "-0.0000", trims to "-0", and gives " 0".
    QString text = QString::number(std::round(value * 10000.0) / 10000.0, 'f', 4);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char(' ') + text;
}

bool endsWithName(const QString& column, const char* suffix) {
    return column.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}
}  // namespace

int SqlWindowIndexOf(const QString& fileName) {
    // Example: "Queries-3.txt" gives 3. A name with no dash, no dot after the dash or no number
    // between them gives 0.
    const qsizetype dash = fileName.indexOf(QLatin1Char('-'));
    if (dash < 0) return 0;
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'), dash + 1);
    if (dot < 0) return 0;
    bool ok = false;
    const int n = fileName.mid(dash + 1, dot - dash - 1).trimmed().toInt(&ok);
    return ok ? n : 0;
}

QString QueriesFileName(int n) { return QStringLiteral("Queries-") + QString::number(n) + QStringLiteral(".txt"); }

bool IsActivityFile(const QString& fileName) { return fileName.compare(kActivityFile, Qt::CaseInsensitive) == 0; }

QString SqlWindowCaption(bool localMode, const QString& connectionLabel, const QString& fileName) {
    if (localMode) return kActivityCaption;
    return connectionLabel + QStringLiteral(" - ") + FileTitle(fileName);
}

QString SqlWindowTabTitle(bool localMode, const QString& caption, const QString& fileName) {
    if (localMode || fileName.isEmpty()) return caption;
    const QString title = FileTitle(fileName);
    const QString joint = QStringLiteral(" - ");
    // Puts the file title first. Example: caption "C - T" with title T gives "T - C"; a caption
    // starting with T is kept as it is.
    if (caption.endsWith(joint + title)) return title + joint + caption.chopped(joint.size() + title.size());
    if (caption.startsWith(title)) return caption;
    return title + joint + caption;
}

void AddMessageText(EditorBuffer& buffer, const QString& message) {
    const QString sep = kStatementSeparator + kCrLf;
    const QString before = buffer.text();
    // A buffer that already starts with the message, ignoring case, only gets its caret moved to
    // the start.
    if (before.startsWith(message, Qt::CaseInsensitive)) {
        buffer.setSelection(0, 0);
        return;
    }
    // Text no longer than a separator line gets the message appended with no separator and the
    // caret at 0. Longer text not already ending in a separator first gets a line break and a
    // separator.
    const bool longBefore = before.size() > sep.size();
    if (longBefore && !before.endsWith(sep)) buffer.replaceRange(buffer.length(), 0, kCrLf + sep);
    const int messageStart = buffer.length();
    buffer.replaceRange(messageStart, 0, message);
    if (longBefore) {
        // Inside the new statement even when the message is shorter than a separator line.
        buffer.setSelection(std::max(messageStart, buffer.length() - int(sep.size())), 0);
    } else {
        buffer.setSelection(0, 0);
    }
}

QString HeaderInsertionText(const QString& caption) { return caption + QLatin1Char(' '); }

QString HeaderDropText(const QString& caption, bool keyPressed) {
    return (keyPressed ? QStringLiteral(" ") : QStringLiteral(" ,")) + caption + QLatin1Char(' ');
}

// The drop must be more than 400 twips above the grid, within 20000 ms of the header click. A
// negative time, which means no click was recorded, never inserts.
bool HeaderDropInserts(int aboveTopTwips, qint64 msSinceHeaderClick) {
    return aboveTopTwips > 400 && msSinceHeaderClick >= 0 && msSinceHeaderClick <= 20000;
}

QString CellJoiner(const GridInsertionState& state, int row) {
    // A key pressed since the last insertion means the user typed the joiner, so none is added.
    if (state.keyPressed) return {};
    // Two records give ", ", and so do two new-row lines, whose rows are equal. A record followed
    // by the new-row line, or the other way round, gives " and ".
    if (state.hasPrevious && ((row > 0 && state.previousRow > 0) || row == state.previousRow)) return QStringLiteral(", ");
    if (state.hasPrevious) return QStringLiteral(" and ");
    return QStringLiteral(" = ");
}

void NoteInsertion(GridInsertionState& state, std::optional<int> row) {
    state.keyPressed = false;
    // A header insertion passes no row, which clears hasPrevious and sets previousRow to 0.
    state.hasPrevious = row.has_value();
    state.previousRow = row.value_or(0);
}

QString SqlLiteral(const QVariant& value, int type) {
    // Invalid, null and empty-string values all become the bare word null.
    if (!value.isValid() || value.isNull()) return QStringLiteral("null");
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty()) return QStringLiteral("null");
    switch (ruleFor(value, type)) {
    case LiteralRule::Number: {
        const QString digits = db::ExactNumberText(value);
        // When no exact digits come back, the break falls through to the plain toString after the
        // switch.
        if (!digits.isEmpty()) return numberText(digits);
        break;
    }
    case LiteralRule::Date: {
        const QString mask = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        QString when;
        // Text passes only in the two layouts dateTextOf accepts. A bare time is placed on the
        // fixed base date set here.
        if (value.typeId() == QMetaType::QString) when = dateTextOf(value.toString().trimmed());
        else if (value.typeId() == QMetaType::QTime) when = QDateTime(QDate(1899, 12, 30), value.toTime()).toString(mask);
        else if (value.typeId() == QMetaType::QDate) when = value.toDate().startOfDay().toString(mask);
        else when = value.toDateTime().toString(mask);
        return QStringLiteral("to_date('") + when + QStringLiteral("','yyyy-mm-dd hh24:mi:ss' ) ");
    }
    // Single quotes are doubled: O'Neil becomes 'O''Neil'.
    case LiteralRule::Quoted: return QLatin1Char('\'') + DoubleSingleQuotes(value.toString()) + QLatin1Char('\'');
    case LiteralRule::Plain: {
        // Integers with all their digits; a double in its shortest exact form.
        const QString digits = value.typeId() == QMetaType::Bool ? QString() : db::ExactNumberText(value);
        return digits.isEmpty() ? value.toString() : digits;
    }
    }
    return value.toString();
}

QString GridCellLiteral(const db::Recordset& rs, int column, qint64 record) {
    // An out-of-range column gives an empty string, not null.
    if (column < 0 || column >= rs.fieldCount()) return {};
    return SqlLiteral(rs.valueAt(record, column), rs.field(column).type);
}

bool NeedsMultiLineEditor(const QString& value, bool multilineChecked) {
    // Over 120 characters, any CR or LF, or the multiline setting selects the dialog editor.
    return multilineChecked || value.size() > 120 || value.contains(QLatin1Char('\r')) ||
           value.contains(QLatin1Char('\n'));
}

QString LinColText(int line, int column) {
    // The line is 0-based and shown 1-based; the column is shown as given. Example: (0, 5) gives
    // "Lin 1 Col 5".
    return QStringLiteral("Lin ") + QString::number(line + 1) + QStringLiteral(" Col ") + QString::number(column);
}

int CantRowsTopTwips(bool showElapsedTime) { return showElapsedTime ? 60 : 120; }

QString PasteSpecialText(const QString& clipboard) {
    // Text copied on this platform may end its lines with LF alone.
    const QStringList lines = ToCrLf(clipboard).split(kCrLf);
    bool numeric = true;
    // The first pass decides whether every non-blank line, with tabs read as blanks, parses as a
    // number. Blank lines do not count, so an all-blank clipboard gives an empty result.
    for (QString line : lines) {
        line.replace(QLatin1Char('\t'), QLatin1Char(' '));
        line = line.trimmed();
        if (line.isEmpty()) continue;
        bool ok = false;
        line.toDouble(&ok);
        if (!ok) numeric = false;
    }
    QStringList items;
    for (QString line : lines) {
        QString clean = line;
        clean.replace(QLatin1Char('\t'), QLatin1Char(' '));
        clean = clean.trimmed();
        if (clean.isEmpty()) continue;
        // Example: numeric lines "1" and "2.50" give " 1,  2.5". Text lines are quoted as they
        // were, with one trailing tab removed and inner tabs kept.
        if (numeric) {
            items << currencyText(clean.toDouble());
        } else {
            if (line.endsWith(QLatin1Char('\t'))) line.chop(1);
            items << QLatin1Char('\'') + line + QLatin1Char('\'');
        }
    }
    return items.join(QStringLiteral(", "));
}

QString ColumnsListText(const QStringList& keys) {
    QString text;
    for (const QString& key : keys) text += QLatin1Char(',') + kCrLf + key;
    // Each key is preceded by a comma and a line break, and mid(3) drops the first of these. Keys
    // A and B give "A", a comma and line break, then "B" and a final line break.
    return text.mid(3) + kCrLf;
}

QString RowsAsText(const db::Recordset& rs) {
    QStringList lines;
    const qint64 rows = rs.recordCount();
    for (qint64 r = 0; r < rows; ++r) {
        QString line;
        for (int f = 0; f < rs.fieldCount(); ++f)
            line += ResultGridModel::DisplayText(rs.field(f), rs.valueAt(r, f)) + QLatin1Char(' ');
        lines << line;
    }
    return lines.join(kCrLf);
}

namespace {
// Only ASCII digits pass; a sign, a blank or empty text fails.
bool IsWholeNumber(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}
}  // namespace

std::optional<KillSessionRequest> KillSessionFor(const QString& sid, const QString& serial, const QString& user,
                                                 QString machine) {
    // An empty SID gives no request at all, so the caller shows nothing.
    if (sid.isEmpty()) return std::nullopt;
    KillSessionRequest request;
    // The cells are editable: whatever they hold must not become part of the statement.
    const QString sidNumber = sid.trimmed();
    const QString serialNumber = serial.trimmed();
    if (!IsWholeNumber(sidNumber) || !IsWholeNumber(serialNumber)) {
        // The refusal quotes the raw cell values, and the statement stays empty.
        request.refusal = QStringLiteral("SID and SERIAL# must be whole numbers.") + kCrLf + QStringLiteral("SID: ") + sid +
                          kCrLf + QStringLiteral("SERIAL#: ") + serial;
        return request;
    }
    machine.remove(QChar(0));
    // Built from the trimmed numbers only. Example: SID " 12 " and SERIAL# "345" give ALTER SYSTEM
    // KILL SESSION '12,345'.
    request.statement = QStringLiteral("ALTER SYSTEM KILL SESSION '") + sidNumber + QLatin1Char(',') + serialNumber + QLatin1Char('\'');
    request.question = QStringLiteral("Kill the session of ") + user + QStringLiteral(" at ") + machine + kCrLf +
                       request.statement + QLatin1Char('?');
    return request;
}

std::optional<KillSessionRequest> KillCatalogSessionFor(const QString& id, const QString& user, QString machine) {
    if (id.isEmpty()) return std::nullopt;
    KillSessionRequest request;
    // For the catalog the statement is only the id, which Catalog::killSession receives. A refusal
    // clears it.
    request.statement = id.trimmed();
    if (!IsWholeNumber(request.statement)) {
        request.refusal = QStringLiteral("The session id must be a whole number.") + kCrLf + QStringLiteral("SID: ") + id;
        request.statement.clear();
        return request;
    }
    machine.remove(QChar(0));
    request.question = QStringLiteral("Kill the session of ") + user + QStringLiteral(" at ") + machine + kCrLf +
                       QStringLiteral("Session ") + request.statement + QLatin1Char('?');
    return request;
}

GridObjectRef ObjectOfRow(const QStringList& columnNames, const QStringList& values) {
    GridObjectRef ref;
    bool owner = false, name = false, type = false;
    // The first column ending in OWNER, NAME or TYPE fills each field; the tests run in that
    // order. LINE must match exactly, and the last LINE column wins; text that is no number gives
    // 0. Example: OWNER, OBJECT_NAME, OBJECT_TYPE and LINE fill all four.
    for (int i = 0; i < columnNames.size() && i < values.size(); ++i) {
        const QString& column = columnNames[i];
        if (!owner && endsWithName(column, "OWNER")) {
            ref.owner = values[i];
            owner = true;
        } else if (!name && endsWithName(column, "NAME")) {
            ref.name = values[i];
            name = true;
        } else if (!type && endsWithName(column, "TYPE")) {
            ref.type = values[i];
            type = true;
        } else if (column.compare(QLatin1String("LINE"), Qt::CaseInsensitive) == 0) {
            ref.line = values[i].trimmed().toInt();
        }
    }
    return ref;
}

// Callers pass the tab index plus one; 1 gives "Aux1.rst.dat".
QString AuxSlotFile(int tab) { return QStringLiteral("Aux") + QString::number(tab) + QStringLiteral(".rst.dat"); }

bool StateSaveDue(const QDateTime& lastStateTime, const QDateTime& now) {
    // An invalid last time is always due; otherwise a save is due once more than 120 seconds have
    // passed.
    return !lastStateTime.isValid() || lastStateTime.secsTo(now) > 120;
}

QString ActivityQueriesText(int taskId) {
    const QString task = QString::number(taskId);
    // Three queries, each closed by a separator, with the task id filled into the first two. The
    // list ends with a second separator.
    const QStringList lines = {
        QStringLiteral("Select * from activity"),
        QStringLiteral("where taskid=") + task,
        QStringLiteral("order by fecha desc"),
        kStatementSeparator,
        QStringLiteral("-- Compile, Alter, Update"),
        QStringLiteral("select taskid, fecha  ,action  ,object  ,server  ,filename  ,filenameprev"),
        QStringLiteral("from activity"),
        QStringLiteral("where taskid=") + task,
        QStringLiteral("    and action in ('Compile','Alter','Update')"),
        QStringLiteral("order by fecha desc"),
        kStatementSeparator,
        QStringLiteral("-- Activity, all tasks"),
        QStringLiteral("select * from activity"),
        QStringLiteral("where fecha > date('now','-1 day')"),
        QStringLiteral("order by fecha desc"),
        kStatementSeparator,
        kStatementSeparator,
    };
    return lines.join(kCrLf) + kCrLf;
}

QString ViewTableDataText(const QString& table, const QString& owner, const db::Dialect& dialect) {
    return dialect.firstRowsStatement(owner, table);
}

namespace {
QString& pendingWhere() {
    // A function-local static, created on first use, so all three functions below share one
    // string.
    static QString text;
    return text;
}
}  // namespace

QString PendingWhereText() { return pendingWhere(); }
void SetPendingWhereText(const QString& text) { pendingWhere() = text; }
QString PendingWhereFor(const QString& column) {
    // Example: "ID" gives "ID in ( [Curr_ID] )".
    return column + QStringLiteral(" in ( [Curr_") + column + QStringLiteral("] )");
}
