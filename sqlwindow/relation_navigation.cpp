#include "sqlwindow/relation_navigation.h"
#include "db/recordset.h"
#include "editor/editing_commands.h"
#include "editor/editor_buffer.h"
#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "foundation/text_helpers.h"
#include "grid/result_grid_model.h"

QString SiteTableName(const QString& table) {
    if (App().optionsFile.isEmpty() || table.isEmpty()) return table;
    const QString site = IniRead(kRelationTablesSection, table, App().optionsFile);
    return site.isEmpty() ? table : site;
}

QString RelationTable(const QString& caption) {
    const QString code = caption.mid(5);
    return SiteTableName(code.left(3) + QLatin1Char('_') + code.mid(3, 4) + QLatin1Char('_') + code.mid(7));
}

QString NavigationStatement(const QString& caption, const QString& value) {
    const QString key = QString(caption).replace(QLatin1String("RELA_"), QLatin1String("ID_"), Qt::CaseInsensitive);
    return QStringLiteral("Select * from ") + RelationTable(caption) + QStringLiteral(" where ") + key +
           QLatin1Char('=') + value;
}

bool RememberNavigationPosition(PositionHistory& positions, const EditorBuffer& editor) {
    if (editor.selStart() == 0) return false;
    positions.remember(editor);
    return true;
}

void AppendNavigationStatement(EditorBuffer& editor, const QString& statement) {
    const int end = editor.length();
    const bool lineEnded = end >= 2 && editor.textRange(end - 2, 2) == kCrLf;
    const QString added = (lineEnded ? QString() : kCrLf) + statement;
    editor.replaceRange(end, 0, added);
    editor.setSelection(end + int(added.size()), 0);
}

void InsertWhereText(EditorBuffer& editor, const QString& pendingWhere) {
    const QString text = QStringLiteral(" Where ") + pendingWhere + kCrLf;
    const int at = editor.selStart();
    editor.replaceRange(at, editor.selLength(), text);
    editor.setSelection(at + int(text.size()), 0);
}

namespace {
// "RELA" + the first ID_ field of the first row without its "ID" + "=" + its value.
QString MasterCondition(const db::Recordset* rows) {
    if (!rows || rows->recordCount() <= 0) return {};
    for (int f = 0; f < rows->fieldCount(); ++f) {
        const db::Field& field = rows->field(f);
        if (!field.name.startsWith(QLatin1String("ID_"), Qt::CaseInsensitive)) continue;
        return QStringLiteral("RELA") + field.name.mid(2) + QLatin1Char('=') +
               ResultGridModel::DisplayText(field, rows->valueAt(0, f));
    }
    return {};
}
}  // namespace

bool RewriteDetailMarker(QString& text, const db::Recordset* masterRows) {
    for (const char* marker : kDetailMarkers) {
        const QLatin1String found(marker);
        if (!text.contains(found, Qt::CaseInsensitive)) continue;
        text.replace(found, QStringLiteral("w ") + MasterCondition(masterRows), Qt::CaseInsensitive);
        return true;
    }
    return false;
}
