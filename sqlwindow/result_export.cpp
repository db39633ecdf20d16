/*
 * Builds the texts of the SQL window's export and compare commands from recordsets. These are
 * semicolon-separated CSV header and data lines, group file names kept distinct, a
 * record-by-record comparison report with its headings, compare file names, and a statement made
 * into string literal lines. Values become text through ResultGridModel::DisplayText, with two
 * exceptions: CSV dates are written in a fixed year-month-day form, and nulls in comparisons get
 * fixed texts. ResultExport hands out the per-run state kept in the application context.
 */
#include "sqlwindow/result_export.h"
#include "db/values.h"
#include "editor/source_header.h"
#include "foundation/app_context.h"
#include "foundation/text_helpers.h"
#include "grid/result_grid_model.h"
#include <QSet>

namespace {
// Two nulls compare equal through this fixed text whatever DisplayText shows for a null, and the
// report prints them as (null).
const QString kNullForCompare = QStringLiteral("#nulo#");
const QString kNullShown = QStringLiteral("(null)");

QString compareText(const db::Field& field, const QVariant& value) {
    return db::IsNullValue(value) ? kNullForCompare : ResultGridModel::DisplayText(field, value);
}

QString shownText(const db::Field& field, const QVariant& value) {
    return db::IsNullValue(value) ? kNullShown : ResultGridModel::DisplayText(field, value);
}
}  // namespace

QString CsvField(const QString& text) {
    // ';' is the separator, so a comma alone needs no quotes; "a;b" is written as "\"a;b\"".
    const bool quote = text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote) return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvHeaderLine(const QStringList& captions) {
    QStringList quoted;
    quoted.reserve(captions.size());
    for (QString caption : captions)
        quoted << QLatin1Char('"') + caption.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return quoted.join(QLatin1Char(';'));
}

QString CsvValueText(const db::Field& field, const QVariant& value) {
    const int type = value.typeId();
    // Nulls, DBTime fields and values of other types fall through to the grid's text.
    if (!db::IsNullValue(value) && field.type != db::Type::DBTime && (type == QMetaType::QDateTime || type == QMetaType::QDate)) {
        // The file must read the same on any machine: no locale's date form, no lost time.
        const QDateTime at = type == QMetaType::QDate ? value.toDate().startOfDay() : value.toDateTime();
        // A date alone is written when the value is a QDate, the field is DBDate, or the time is
        // midnight; a DBDate value with a time of day still loses that time. The date goes in
        // single quotes and does not pass through CsvField.
        if (type == QMetaType::QDate || field.type == db::Type::DBDate || at.time() == QTime(0, 0))
            return QLatin1Char('\'') + at.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
        // Milliseconds are written only when they are not zero.
        return at.toString(at.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return CsvField(ResultGridModel::DisplayText(field, value));
}

QString CsvDataLine(const db::Recordset& rs, qint64 record, const std::vector<int>& fields) {
    QStringList values;
    values.reserve(qsizetype(fields.size()));
    // The order of the fields vector sets the column order, and its entries are field indexes into
    // rs.
    for (const int f : fields) values << CsvValueText(rs.field(f), rs.valueAt(record, f));
    return values.join(QLatin1Char(';'));
}

QString GroupCsvFileName(const QString& groupValue) { return SafeFileName(groupValue) + QStringLiteral(".csv"); }

QStringList GroupCsvFileNames(const QStringList& groupValues) {
    QStringList names;
    QSet<QString> used;
    for (const QString& value : groupValues) {
        const QString base = SafeFileName(value);
        QString name = base + QStringLiteral(".csv");
        // Names are compared lowercased. If SafeFileName keeps them, the values "A", "a", "a" give
        // "A.csv", "a (2).csv" and "a (3).csv". Suffixed names are recorded too, so a later value
        // "a (2)" gets "a (2) (2).csv".
        for (int n = 2; used.contains(name.toLower()); ++n) name = base + QStringLiteral(" (%1).csv").arg(n);
        used.insert(name.toLower());
        names << name;
    }
    return names;
}

QString CountDifferenceText(const QString& heading, qint64 thisCount, qint64 otherCount) {
    return heading + kCrLf + QStringLiteral("This:  ") + QString::number(thisCount) + kCrLf + QStringLiteral("Other: ") +
           QString::number(otherCount);
}

QString CompareServerName(const QString& sourceServer) {
    // Without "=" the text is taken as a plain server name.
    if (!sourceServer.contains(QLatin1Char('='))) return sourceServer;
    // The search is case-sensitive: "Provider=X;Data Source=SRV1;User=u" finds "Data", then the
    // next "=", and gives "SRV1".
    const qsizetype data = sourceServer.indexOf(QStringLiteral("Data"));
    if (data < 0) return sourceServer;
    const qsizetype equals = sourceServer.indexOf(QLatin1Char('='), data);
    if (equals < 0) return sourceServer;
    const qsizetype end = sourceServer.indexOf(QLatin1Char(';'), equals);
    // With no ";" after the "=", the value runs to the end of the text.
    return sourceServer.mid(equals + 1, end < 0 ? -1 : end - equals - 1);
}

QString CompareHeadLine(const QString& fromTable, const QString& user, const QString& sourceServer) {
    return kCrLf + QStringLiteral("Start Compare, this is ") + fromTable + QStringLiteral(" - ") + user + QLatin1Char('@') +
           CompareServerName(sourceServer) + QLatin1Char(' ');
}

ResultComparison CompareResults(const db::Recordset& self, const db::Recordset& other) {
    ResultComparison result;
    result.records = self.recordCount();
    const qint64 otherRecords = other.recordCount();
    // Fields beyond the other result's last one were reported by the column count.
    const int fields = std::min(self.fieldCount(), other.fieldCount());
    QString& out = result.lines;
    const auto line = [&out](const QString& text) { out += kCrLf + text; };
    // Only this result's records are walked, so extra records in the other result add no line
    // here.
    for (qint64 r = 0; r < result.records; ++r) {
        const QString position = QString::number(r + 1);
        line(QStringLiteral("Row ") + position);
        if (r >= otherRecords) {
            line(QStringLiteral("   EXTRA - Row ") + position);
            continue;
        }
        bool same = true;
        for (int f = 0; f < fields; ++f) {
            const QVariant mine = self.valueAt(r, f);
            const QVariant theirs = other.valueAt(r, f);
            // Values are compared as displayed text, so values of different types that show the
            // same text count as equal.
            if (compareText(self.field(f), mine) == compareText(other.field(f), theirs)) continue;
            same = false;
            line(QStringLiteral("   Difference in data, Col ") + self.field(f).name);
            line(QStringLiteral("   This:  ") + shownText(self.field(f), mine));
            line(QStringLiteral("   Other: ") + shownText(other.field(f), theirs));
            line(QStringLiteral("   --"));
        }
        // Set on each compared record, so it stays 0 when no record was compared.
        result.fields = fields;
        if (same) line(QStringLiteral("   OK - Row ") + position + QStringLiteral(" identical."));
    }
    return result;
}

QString CompareOkText(const ResultComparison& comparison) {
    // With fields 5 and records 3 this gives "Compare OK, 4 cols 3 rows."
    return QStringLiteral("Compare OK, ") + QString::number(comparison.fields - 1) + QStringLiteral(" cols ") +
           QString::number(comparison.records) + QStringLiteral(" rows.");
}

QString CompareFileName(int number, const QString& server) {
    QString name = server;
    // (1, "srv/db") gives "1.srv-db.txt", with no "/" left in the name.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QString::number(number) + QLatin1Char('.') + name + QStringLiteral(".txt");
}

ResultExportState& ResultExport() { return ContextPart(App().resultExport); }

QString CopyForVbText(const QString& statement) {
    QString text = statement;
    // Only CR LF pairs are split, so a lone LF stays inside a literal. "select *" CR LF "from t"
    // becomes "select * " & _, then CR LF, then " from t".
    text.replace(kCrLf, QStringLiteral(" \" & _") + kCrLf + QStringLiteral("\" "));
    return QLatin1Char('"') + text + QLatin1Char('"');
}
