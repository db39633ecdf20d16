/*
 * Turns relation column captions into table names and navigation SELECTs, edits the SQL editor
 * text around a navigation, and rewrites detail markers in a query into a condition on the master
 * row. RelationTable and NavigationStatement go through SiteTableName, which reads the [Relation
 * Tables] section of the options file on each call. RewriteDetailMarker first blanks literals,
 * quoted names and comments in a copy through SqlWordsOnly. It then finds whole-word markers in
 * that copy with MarkerOffsets and edits the original text at the same offsets.
 */
#include "sqlwindow/relation_navigation.h"
#include "db/recordset.h"
#include "editor/editing_commands.h"
#include "editor/editor_buffer.h"
#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "foundation/text_helpers.h"
#include "grid/result_grid_model.h"
#include <vector>

QString SiteTableName(const QString& table) {
    // With no options file or an empty name, nothing is read and the name comes back unchanged.
    if (App().optionsFile.isEmpty() || table.isEmpty()) return table;
    const QString site = IniRead(kRelationTablesSection, table, App().optionsFile);
    return site.isEmpty() ? table : site;
}

QString RelationTable(const QString& caption) {
    // "RELA_ABCDEFGHIJ" gives the code "ABCDEFGHIJ" and then "ABC_DEFG_HIJ"; a short caption such
    // as "RELA_AB" gives "AB__".
    const QString code = caption.mid(5);
    return SiteTableName(code.left(3) + QLatin1Char('_') + code.mid(3, 4) + QLatin1Char('_') + code.mid(7));
}

QString NavigationStatement(const QString& caption, const QString& value) {
    // Every RELA_ in any case becomes ID_. For example, "RELA_ABCDEFGHIJ" with "42" gives "Select
    // * from ABC_DEFG_HIJ where ID_ABCDEFGHIJ=42" when the site has no rename.
    const QString key = QString(caption).replace(QLatin1String("RELA_"), QLatin1String("ID_"), Qt::CaseInsensitive);
    return QStringLiteral("Select * from ") + RelationTable(caption) + QStringLiteral(" where ") + key +
           QLatin1Char('=') + value;
}

bool RememberNavigationPosition(PositionHistory& positions, const EditorBuffer& editor) {
    // False tells the caller that nothing was stored.
    if (editor.selStart() == 0) return false;
    positions.remember(editor);
    return true;
}

void AppendNavigationStatement(EditorBuffer& editor, const QString& statement) {
    const int end = editor.length();
    // A text shorter than two characters, the empty one included, always gets the CR LF first.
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
    // Without rows the condition is empty, so the marker becomes just "w ".
    if (!rows || rows->recordCount() <= 0) return {};
    for (int f = 0; f < rows->fieldCount(); ++f) {
        const db::Field& field = rows->field(f);
        if (!field.name.startsWith(QLatin1String("ID_"), Qt::CaseInsensitive)) continue;
        // mid(2) keeps the underscore: a field "ID_ABC" with value 7 gives "RELA_ABC=7", using the
        // value as the grid displays it.
        return QStringLiteral("RELA") + field.name.mid(2) + QLatin1Char('=') +
               ResultGridModel::DisplayText(field, rows->valueAt(0, f));
    }
    return {};
}

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

// The text with quoted literals and identifiers and comments blanked out (to NUL), at the same
// offsets: what is left is what the server reads as SQL words. An unclosed quote or comment runs
// to the end of the text.
QString SqlWordsOnly(const QString& text) {
    QString words = text;
    const qsizetype n = text.size();
    const auto blank = [&words](qsizetype from, qsizetype to) {
        // NUL is not a word character, so a marker right next to a blanked literal still counts as
        // a whole word, and all offsets stay the same.
        for (qsizetype i = from; i < to; ++i) words[i] = QChar(u'\0');
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        qsizetype end = -1;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote closes and at once reopens the literal: in 'it''s' the parts 'it'
            // and 's' are both blanked, so the whole literal goes.
            const qsizetype close = text.indexOf(c, i + 1);
            end = close < 0 ? n : close + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            // A line comment ends before the line break, which stays in the text.
            end = i + 2;
            while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n')) ++end;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
            end = close < 0 ? n : close + 2;
        }
        if (end < 0) {
            ++i;
            continue;
        }
        blank(i, end);
        i = end;
    }
    return words;
}

// Where the marker stands as a whole word among the SQL words, from the start.
std::vector<qsizetype> MarkerOffsets(const QString& words, QLatin1String marker) {
    std::vector<qsizetype> offsets;
    for (qsizetype at = words.indexOf(marker, 0, Qt::CaseInsensitive); at >= 0;
         at = words.indexOf(marker, at + 1, Qt::CaseInsensitive)) {
        const qsizetype after = at + marker.size();
        // A match with a word character on either side is part of a longer word and is skipped.
        if ((at > 0 && IsWordChar(words[at - 1])) || (after < words.size() && IsWordChar(words[after]))) continue;
        offsets.push_back(at);
        // The loop's at + 1 then resumes the search just after this marker, so overlapping matches
        // are not counted.
        at = after - 1;
    }
    return offsets;
}
}  // namespace

bool RewriteDetailMarker(QString& text, const db::Recordset* masterRows) {
    // A marker inside a literal, a quoted name, a comment or a longer word is the user's text.
    const QString words = SqlWordsOnly(text);
    // Markers are tried in kDetailMarkers order; the first that has any whole-word hit is
    // rewritten, and any other marker is left as it is.
    for (const char* marker : kDetailMarkers) {
        const QLatin1String found(marker);
        const std::vector<qsizetype> offsets = MarkerOffsets(words, found);
        if (offsets.empty()) continue;
        const QString condition = QStringLiteral("w ") + MasterCondition(masterRows);
        // Replaces from the last offset back to the first, because the condition's length differs
        // from the marker's and would shift the later offsets.
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) text.replace(*it, found.size(), condition);
        return true;
    }
    return false;
}
