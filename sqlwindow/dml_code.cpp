/*
 * Writes DML text and the paste and Set Current helpers for the SQL window's result grid. planFor
 * reads the recordset's fields once into a RowPlan (names, types, key and group flags, verbs), and
 * appendRowDml writes one record's statement from that plan; RowsDmlText plans once and appends
 * for each record, while GenerateRowDml plans for a single one. UpdateAllRowsModel, the clipboard
 * helpers and EntireColumnValues read the recordset directly, and all of them turn values into
 * text with SqlLiteral.
 */
#include "sqlwindow/dml_code.h"
#include "db/recordset.h"
#include "db/values.h"
#include "editor/editor_buffer.h"
#include "foundation/tags.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/sql_window_logic.h"
#include <QLocale>
#include <cmath>
#include <vector>

namespace {

// What a generator needs of each field, worked out once for all records.
struct FieldPlan {
    QString name;
    int type = 0;
    // True when IsKeyColumnName accepts the name.
    bool key = false;
    // True when groups holds "[" + name + "]".
    bool grouped = false;
};

struct RowPlan {
    std::vector<FieldPlan> fields;
    // True when any field is a key column; with none, every column goes into the condition.
    bool hasKey = false;
    QString table;
    // Indexed by DmlKind's value, looked up once here rather than for each record.
    QString verbs[3];
};

RowPlan planFor(const db::Recordset& rs, const QString& table, const QString& groups) {
    RowPlan plan;
    plan.table = table;
    plan.fields.reserve(size_t(rs.fieldCount()));
    for (int f = 0; f < rs.fieldCount(); ++f) {
        FieldPlan p;
        p.name = rs.field(f).name;
        p.type = rs.field(f).type;
        p.key = IsKeyColumnName(p.name);
        // A case-insensitive substring search: groups "[Dept][Code]" marks both a field "dept" and
        // a field "CODE".
        p.grouped = groups.contains(QLatin1Char('[') + p.name + QLatin1Char(']'), Qt::CaseInsensitive);
        plan.hasKey = plan.hasKey || p.key;
        plan.fields.push_back(std::move(p));
    }
    for (int k = 0; k < 3; ++k) plan.verbs[k] = DmlVerb(DmlKind(k));
    return plan;
}

// Appends the record's statement to out; false (and out untouched) for an UPDATE that sets
// nothing.
bool appendRowDml(QString& out, DmlKind& kind, const RowPlan& plan, const db::Recordset& rs, qint64 record,
                  bool includeKeys, bool onlyModified) {
    // The record's status overrides the kind asked for: New writes an INSERT, Deleted a DELETE,
    // anything else keeps the caller's kind. kind is a reference, so the caller learns which was
    // written.
    const db::RecordStatus status = rs.statusAt(record);
    if (status == db::RecordStatus::New) kind = DmlKind::Insert;
    else if (status == db::RecordStatus::Deleted) kind = DmlKind::Delete;

    // start marks where this record began, so an UPDATE that sets nothing can be cut back whole,
    // leading line break included.
    const qsizetype start = out.size();
    out += kCrLf;
    out += plan.verbs[int(kind)];
    out += QLatin1Char(' ');
    out += plan.table;
    out += kCrLf;
    if (kind == DmlKind::Update) {
        out += QStringLiteral("Set ");
    } else if (kind == DmlKind::Insert) {
        // An INSERT lists every field, keys too: for table T with fields a and b it reads "Insert
        // Into T", then " ( a, b)", then "values ( 1, 'x')".
        out += QStringLiteral(" (");
        for (size_t f = 0; f < plan.fields.size(); ++f) {
            out += f == 0 ? QStringLiteral(" ") : QStringLiteral(", ");
            out += plan.fields[f].name;
        }
        out += QLatin1Char(')');
        out += kCrLf;
        out += QStringLiteral("values (");
    }

    QString conditions;
    int sets = 0;
    bool firstValue = true;
    for (size_t i = 0; i < plan.fields.size(); ++i) {
        const FieldPlan& f = plan.fields[i];
        const int field = int(i);
        // Conditions find the row as it was read: an edited condition column must not look for
        // its new value.
        const QVariant before = kind == DmlKind::Insert ? QVariant() : rs.originalValueAt(record, field);
        // A DELETE writes the original values, since its condition must match the row as it was
        // read.
        const QVariant value = kind == DmlKind::Delete ? before : rs.valueAt(record, field);
        const QString lit = SqlLiteral(value, f.type);
        if (kind == DmlKind::Update) {
            // Key columns are never set; with onlyModified, a field equal to its original is left
            // out.
            if (!f.key && (!onlyModified || !db::SameValue(value, before))) {
                out += sets == 0 ? QStringLiteral(" ") : QStringLiteral(", ");
                out += f.name;
                out += QStringLiteral(" = ");
                out += lit;
                out += kCrLf;
                ++sets;
            }
        } else if (kind == DmlKind::Insert) {
            out += firstValue ? QStringLiteral(" ") : QStringLiteral(", ");
            out += lit;
            firstValue = false;
        }
        if (kind == DmlKind::Insert) continue;  // an INSERT has no condition
        // Condition columns: all of them when the row has no key column or for a DELETE; otherwise
        // the grouped columns, plus the key columns when includeKeys is set.
        if (!plan.hasKey || f.grouped || (includeKeys && f.key) || kind == DmlKind::Delete) {
            // An unchanged value is matched by its current literal; an edited one by the literal
            // of its original.
            const QString found = kind == DmlKind::Delete || db::SameValue(value, before) ? lit : SqlLiteral(before, f.type);
            if (!conditions.isEmpty()) conditions += QStringLiteral(" and ");
            conditions += f.name;
            // Both the empty-text literal and null are matched with IS NULL, because "= null"
            // finds no row.
            if (found == QLatin1String("''") || found == QLatin1String("null")) {
                conditions += QStringLiteral(" IS NULL");
            } else {
                conditions += QStringLiteral(" = ");
                conditions += found;
            }
        }
    }
    // The whole UPDATE is dropped, so the caller gets false and out as it was.
    if (kind == DmlKind::Update && sets == 0) {
        out.truncate(start);
        return false;
    }
    if (kind == DmlKind::Insert) {
        out += QLatin1Char(')');
    } else {
        out += QStringLiteral("Where ");
        out += conditions;
    }
    out += QLatin1Char(';');
    return true;
}

}  // namespace

// The kind's number is the key in kDmlVerbs: Insert, 1, gives "Insert Into".
QString DmlVerb(DmlKind kind) { return GetTagValue(QString::number(int(kind)), kDmlVerbs); }

// "id_client" and "CLIENT_ID" match; "IDENT" and "VALID" do not.
bool IsKeyColumnName(const QString& name) {
    return name.startsWith(QLatin1String("ID_"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String("_ID"), Qt::CaseInsensitive);
}

// ["Dept", "Code"] gives "[Dept][Code]"; an empty list gives empty text, so no column is grouped.
QString GroupColumnsText(const QStringList& keys) {
    QString text;
    for (const QString& key : keys) text += QLatin1Char('[') + key + QLatin1Char(']');
    return text;
}

QString GenerateRowDml(DmlKind& kind, const db::Recordset& rs, qint64 record, const QString& table,
                       const QString& groups, bool includeKeys, bool onlyModified) {
    QString out;
    // When appendRowDml refuses an empty UPDATE, out stays empty.
    appendRowDml(out, kind, planFor(rs, table, groups), rs, record, includeKeys, onlyModified);
    return out;
}

QString RowsDmlText(const db::Recordset& rs, DmlKind kind, const QString& table, const QString& groups) {
    const RowPlan plan = planFor(rs, table, groups);
    const qint64 records = rs.recordCount();
    QString out;
    for (qint64 r = 0; r < records; ++r) {
        // The kind is reset for each record so that one new record's INSERT does not carry over to
        // the next.
        DmlKind rowKind = kind;
        // This line break plus the one appendRowDml writes separate records; an unchanged record
        // keeps only this one, giving the empty line. Here includeKeys and onlyModified are always
        // set.
        out += kCrLf;
        appendRowDml(out, rowKind, plan, rs, r, true, true);
    }
    return out;
}

QString UpdateAllRowsModel(const db::Recordset& rs, const QString& table) {
    const int fields = rs.fieldCount();
    // With no fields there is no "where" column, so no text.
    if (fields == 0) return {};
    QString out = QStringLiteral("--MODEL: Update ") + table + QStringLiteral(": ");
    out += kCrLf + QStringLiteral(" -- set: ");
    // The first field is the condition column; every other field is set, so a single field gives
    // UPDATEs with no set lines.
    for (int f = 1; f < fields; ++f) out += QLatin1Char(' ') + rs.field(f).name;
    out += kCrLf + QStringLiteral(" -- where: ") + rs.field(0).name;
    out += kCrLf;
    out += kCrLf + QStringLiteral(" -- Begin");
    const qint64 records = rs.recordCount();
    for (qint64 r = 0; r < records; ++r) {
        out += kCrLf;
        out += QStringLiteral("update ") + table + QStringLiteral(" set ") + kCrLf;
        for (int f = 1; f < fields; ++f) {
            out += QLatin1Char('\t');
            // From the second set line on the comma leads the line: "\tb=2", then "\t,c=3".
            if (f >= 2) out += QLatin1Char(',');
            out += rs.field(f).name;
            out += QLatin1Char('=');
            out += SqlLiteral(rs.valueAt(r, f), rs.field(f).type);
            out += kCrLf;
        }
        out += QStringLiteral("Where ") + kCrLf + QLatin1Char('\t') + rs.field(0).name + QLatin1Char('=') +
               SqlLiteral(rs.valueAt(r, 0), rs.field(0).type) + QLatin1Char(';');
        out += kCrLf;
    }
    out += kCrLf + QStringLiteral(" -- end;");
    return out;
}

QStringList ClipboardLines(const QString& text) {
    if (text.isEmpty()) return {};
    // ToCrLf turns LF-only breaks into CR LF before the split.
    QStringList lines = ToCrLf(text).split(kCrLf);
    // A spreadsheet ends its block with a line break: no empty line to write after it.
    if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QString PasteHeaderLine(const db::Recordset& rs) {
    QString header;
    // A TAB follows the last name too: fields A and B give "A\tB\t", which IsPasteDataLine
    // compares against the whole line, any case.
    for (int f = 0; f < rs.fieldCount(); ++f) header += rs.field(f).name + QLatin1Char('\t');
    return header;
}

bool IsPasteDataLine(const QString& line, const QString& header) {
    return !line.isEmpty() && line.compare(header, Qt::CaseInsensitive) != 0;
}

std::optional<QVariant> PastedFieldValue(const db::Field& field, const QString& text, QString* error) {
    if (text.isEmpty()) return std::nullopt;
    // Outside the scale range 1 to 19 the text goes in as it is, untrimmed.
    if (field.numericScale < 1 || field.numericScale > 19) return QVariant(text);
    const QString trimmed = text.trimmed();
    bool ok = false;
    double number = trimmed.toDouble(&ok);  // "12.5" whatever the locale
    // When the C-locale reading fails, the current locale is tried, so "12,5" reads where the
    // comma is the decimal mark.
    if (!ok) number = QLocale().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(number)) {
        if (error) *error = QStringLiteral("Type mismatch: ") + text;
        return std::nullopt;
    }
    // Rounded to four decimals: 2.34567 becomes 23456.7, rounds to 23457 and gives 2.3457.
    return QVariant(std::round(number * 10000.0) / 10000.0);
}

QString PasteInsertErrorText(int line, const QString& field, const QString& value, const QString& wholeLine) {
    return QStringLiteral("Linea: ") + QString::number(line) + QStringLiteral(", ") + field + QLatin1Char('=') + value +
           kCrLf + wholeLine;
}

QString PasteInsertErrorsText(int errors) {
    return QString::number(errors) + QStringLiteral(" Registros dieron error al insertar");
}

QString PasteOverLeftOverText(int notPasted, int lines) {
    // With 1 of 5 lines left over: "1 of the 5 lines was not pasted...".
    return QStringLiteral("%1 of the %2 lines %3 not pasted: the grid has no more rows. With Allow Add New on, pasting adds "
                          "rows for them.")
        .arg(notPasted)
        .arg(lines)
        .arg(notPasted == 1 ? QStringLiteral("was") : QStringLiteral("were"));
}

QString CurrentMacroName(const QString& column) { return QStringLiteral("Curr_") + column; }

std::optional<QString> EntireColumnValues(db::Recordset& rs, int field, QString* refusal) {
    // The count is checked before sorting, so a refused recordset keeps its order.
    if (rs.recordCount() > kSetCurrentMaxRows) {
        if (refusal) *refusal = kSetCurrentTooMany;
        return std::nullopt;
    }
    if (field < 0 || field >= rs.fieldCount() ||
        !rs.setSort(QLatin1Char('[') + rs.field(field).name + QLatin1Char(']'))) {
        if (refusal) *refusal = rs.lastError().description;
        return std::nullopt;
    }
    const int type = rs.field(field).type;
    QString values;
    QString previous;
    bool first = true;
    const qint64 records = rs.recordCount();
    for (qint64 r = 0; r < records; ++r) {
        const QString lit = SqlLiteral(rs.valueAt(r, field), type);
        // After the sort equal values are adjacent, so comparing with the previous literal drops
        // each repeat: 3, 3, 5 gives "3,5". No records gives empty text, not nullopt.
        if (!first && lit == previous) continue;
        if (!first) values += QLatin1Char(',');
        values += lit;
        previous = lit;
        first = false;
    }
    return values;
}
