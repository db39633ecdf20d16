#include "sqlwindow/identifier_at_qt.h"
#include "editor/identifier_lookup.h"
#include "editor/sql_editor_widget.h"
#include "grid/result_grid_widget.h"
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
// The nearest widget of a kind at or above a widget (a grid's inner view, an editor's viewport).
template <typename T>
T* Enclosing(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* found = qobject_cast<T*>(w)) return found;
    return nullptr;
}

QString CellText(const ResultGrid& grid, int row, int column) {
    const QVariant value = grid.cellValue(row, column);
    return value.isNull() ? QString() : value.toString();
}
}  // namespace

ControlIdentifier IdentifierAt(QWidget* control) {
    ControlIdentifier found;
    if (!control) return found;
    if (auto* editor = Enclosing<SqlEditorWidget>(control)) {
        found.text = IdentifierAt(editor->buffer());
    } else if (auto* grid = Enclosing<ResultGrid>(control)) {
        const int row = grid->currentRow();
        if (row < 0 || grid->recordAt(row) < 0) return found;
        found.text = CleanIdentifier(CellText(*grid, row, grid->currentColumn()));
        QStringList fields, values;
        for (int c = 0; c < grid->columnCount(); ++c) {
            fields << grid->columnKey(c);
            values << CellText(*grid, row, c);
        }
        found.object = ObjectOfGridRow(fields, values);
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
        found.text = IdentifierInText(line->text(), line->selectedText());
    } else if (auto* box = Enclosing<QPlainTextEdit>(control)) {
        QString selected = box->textCursor().selectedText();
        selected.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
        found.text = IdentifierInText(box->toPlainText(), selected);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        found.text = CleanIdentifier(label->text());
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        found.text = CleanIdentifier(button->text());
    }
    return found;
}
