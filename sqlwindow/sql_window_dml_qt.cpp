// The SQL window's grid editing commands and the DML text it writes for its rows.
#include "db/recordset.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "grid/result_grid_widget.h"
#include "sqlwindow/abbreviations.h"
#include "sqlwindow/sql_window.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>

namespace {
// Source named on errors raised here when the grid or recordset supplies none of its own.
const QString kSource = QStringLiteral("Kelvora");

// An empty description means no database error was recorded, so the fallback text is used with
// number -1; otherwise the error's own number and text are kept, with kSource when its source is
// empty.
ErrorInfo errorOf(const db::DbError& error, const QString& fallback) {
    if (error.description.isEmpty()) return ErrorInfo{-1, kSource, fallback};
    return ErrorInfo{int(error.number), error.source.isEmpty() ? kSource : error.source, error.description};
}

// The next flat row after row that takes values: a record or the new-row line.
int nextDataRow(const ResultGrid& grid, int row) {
    // Starting after row lets -1 yield the first data row; group and other rows are skipped, and
    // -1 means none is left.
    for (int r = row + 1; r < grid.rowCount(); ++r) {
        const GridRowKind kind = grid.rowKind(r);
        if (kind == GridRowKind::Record || kind == GridRowKind::NewRow) return r;
    }
    return -1;
}
}  // namespace

void DataForm::allowAddNew() {
    QAction* entry = Entry(QStringLiteral("AllowAddNewMnu"));
    // A refused toggle puts the tick back to the grid's actual state, undoing the user's click.
    if (refuseWhileFetching()) {
        entry->setChecked(List->allowAddNew());
        return;
    }
    List->setAllowAddNew(entry->isChecked());
    entry->setChecked(List->allowAddNew());
}

void DataForm::pasteOverData() {
    if (refuseWhileFetching() || !Result()) return;
    const QStringList lines = ClipboardLines(QApplication::clipboard()->text());
    // With no current row the paste starts at the first data row; if there is none, row is -1, the
    // loop never runs and every line is reported as left over.
    int row = List->currentRow() >= 0 ? List->currentRow() : nextDataRow(*List, -1);
    const int startColumn = std::max(List->currentColumn(), 0);
    int errors = 0;
    bool stopped = false;
    qsizetype i = 0;
    // i lives outside the loop so it counts the lines used: with 5 lines and rows running out
    // after 3, i is 3 and the warning reports 2 of 5 left.
    for (; i < lines.size() && row >= 0; ++i) {
        ErrorInfo failure;
        const QStringList values = lines[i].split(QLatin1Char('\t'));
        for (qsizetype v = 0; v < values.size(); ++v) {
            const int column = startColumn + int(v);
            // A value past the last column fails the whole line, not just that value.
            if (column >= List->columnCount()) {
                failure = ErrorInfo{-1, kSource, QStringLiteral("There is no column %1 to paste into").arg(column + 1)};
                break;
            }
            if (!List->setCellValue(row, column, values[v])) {
                failure = errorOf(List->lastError(), kPasteOverFailed);
                break;
            }
        }
        // A row that does not save, or stays in edit after the save, fails the line with the
        // grid's error number and the generic text.
        if (!failure.isSet() && (!List->updateRow() || List->isEditing()))
            failure = ErrorInfo{int(List->lastError().number), kSource, kPasteOverFailed};
        if (failure.isSet()) {
            // The line's values go, so that the next row can be written.
            List->cancelRowEdit();
            ++errors;
            ReportError(kPasteOverPosition, failure);
            // Every kPasteOverAskEvery-th error asks whether to go on; any answer but Yes stops,
            // and stopped suppresses the leftover warning.
            if (errors % kPasteOverAskEvery == 0 &&
                CurrentDialogs().message(QString(), kPasteOverQuestion, MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes) {
                stopped = true;
                break;
            }
        }
        if (i + 1 < lines.size()) {
            // A new record written on the new-row line moved that line down by one.
            row = nextDataRow(*List, row);
            if (row >= 0) List->setCurrentCell(row, startColumn);
        }
    }
    // Lines the grid had no rows for (the user who stopped the paste knows what is left).
    if (!stopped && i < lines.size())
        CurrentDialogs().message(QString(), PasteOverLeftOverText(int(lines.size() - i), int(lines.size())), MsgIcon::Warning);
}

void DataForm::pasteInsertingData() {
    if (refuseWhileFetching()) return;
    const RecordsetRef rs = Result();
    if (!rs) return;
    // The pending edit is written first; if that fails, nothing is inserted.
    if (!List->updateRow()) {
        CurrentDialogs().message(QString(), kGridEditFailed, MsgIcon::Critical);
        return;
    }
    // Inserting needs the new-row line, so it is switched on and the menu tick follows the grid.
    List->setAllowAddNew(true);
    Entry(QStringLiteral("AllowAddNewMnu"))->setChecked(List->allowAddNew());
    const QString header = PasteHeaderLine(*rs);
    const QStringList lines = ClipboardLines(QApplication::clipboard()->text());
    int dataLine = 0;
    int errors = 0;
    for (const QString& line : lines) {
        // Lines IsPasteDataLine rejects against the header are skipped and not counted, so
        // dataLine numbers data lines only.
        if (!IsPasteDataLine(line, header)) continue;
        ++dataLine;
        const QStringList values = line.split(QLatin1Char('\t'));
        QString fieldName, fieldValue;
        std::optional<ErrorInfo> failure;
        if (!rs->addNew()) failure = errorOf(rs->lastError(), QString());
        // Extra values beyond the field count are ignored, and fields with no value are left
        // unset; the loop ends at the first failure.
        for (int f = 0; !failure && f < rs->fieldCount() && f < values.size(); ++f) {
            fieldName = rs->field(f).name;
            fieldValue = values[f];
            QString conversion;
            const std::optional<QVariant> value = PastedFieldValue(rs->field(f), fieldValue, &conversion);
            // No value with empty conversion text just skips the field; a conversion message
            // becomes a type-mismatch failure.
            if (!value) {
                if (!conversion.isEmpty()) failure = ErrorInfo{int(db::Error::TypeMismatch), kSource, conversion};
                continue;
            }
            if (!rs->setValue(f, *value)) failure = errorOf(rs->lastError(), QString());
        }
        if (!failure && !rs->update()) failure = errorOf(rs->lastError(), QString());
        if (!failure) continue;
        // The failed record is dropped, and its error text is rewritten to name the data line and
        // the last field tried; only the first error carries the position.
        rs->cancelUpdate();
        ++errors;
        failure->description = PasteInsertErrorText(dataLine, fieldName, fieldValue, line);
        ReportError(errors == 1 ? kPasteInsertPosition : QString(), *failure);
        if (errors % kPasteInsertAskEvery == 0 &&
            CurrentDialogs().message(kPasteInsertTitle, kPasteInsertQuestion, MsgIcon::Question, MsgButtons::YesNo) !=
                MsgAnswer::Yes)
            break;
    }
    // One refresh after all inserts shows the added records.
    List->refresh();
    if (errors > 0) CurrentDialogs().message(QString(), PasteInsertErrorsText(errors), MsgIcon::Warning);
}

void DataForm::codeDml(DmlKind kind) {
    if (refuseWhileFetching()) return;
    try {
        BusyOn();
        // The value being typed counts as the row's.
        List->updateRow();
        QStringList groupKeys;
        // The grid's group-by columns become text that RowsDmlText uses for the statements.
        for (const GridSortKey& group : List->groupBy()) groupKeys << List->columnKey(group.column);
        // The query's recordset is preferred and the grid's is used otherwise; with neither, text
        // stays empty and the warning shows.
        const RecordsetRef rs = query_.rst ? query_.rst : List->recordset();
        const QString text = rs ? RowsDmlText(*rs, kind, fromTable_, GroupColumnsText(groupKeys)) : QString();
        BusyOff();
        if (text.isEmpty())
            CurrentDialogs().message(kCodeDmlTitle, kCodeDmlNoRows, MsgIcon::Warning);
        else
            ShowInSqlWindow(kSqlUtilsFile, text, false, true);
    } catch (const std::exception& e) {
        // BusyOff is repeated here because the exception can come between BusyOn and BusyOff.
        BusyOff();
        CurrentDialogs().message(QStringLiteral("Error"), ExceptionText(e), MsgIcon::Critical);
    }
}

void DataForm::codePendingUpdates() {
    // Without a result codeDml says there are no rows.
    const RecordsetRef rs = query_.rst ? query_.rst : List->recordset();
    if (rs) {
        // The pending filter leaves codeDml only the rows with unsaved changes; codeDml catches
        // its own errors, so the filter is always cleared afterwards.
        rs->setFilter(db::Filter::pending());
        List->refresh();
    }
    codeDml(DmlKind::Update);
    if (rs) {
        rs->setFilter(db::Filter{});
        List->refresh();
    }
}

void DataForm::codeUpdateAllRows() {
    if (refuseWhileFetching()) return;
    try {
        List->updateRow();
        const RecordsetRef rs = query_.rst ? query_.rst : List->recordset();
        if (!rs) return;
        ShowInSqlWindow(kSqlUtilsFile, UpdateAllRowsModel(*rs, fromTable_), false, true);
    } catch (const std::exception& e) {
        CurrentDialogs().message(QString(), ExceptionText(e), MsgIcon::Critical);
    }
}

void DataForm::setCurrent(bool entireRow) {
    if (refuseWhileFetching() || !requireRows()) return;
    try {
        const RecordsetRef rs = Result();
        // The column last clicked; before any click, the grid's current one.
        int column = lastClickColumn_;
        // A remembered column out of range, such as one from an earlier, wider result, falls back
        // to the current column, or 0.
        if (column < 0 || column >= List->columnCount()) column = std::max(List->currentColumn(), 0);
        const QString key = List->columnKey(column);
        QString values;
        if (!entireRow) {
            // With no current record the first record is used.
            const qint64 record = List->currentRecord() >= 0 ? List->currentRecord() : 0;
            values = GridCellLiteral(*rs, column, record);
        } else {
            // The pending edit is written first so the column's values include it.
            if (!List->updateRow()) throw RaisedError(errorOf(List->lastError(), kGridEditFailed));
            QString refusal;
            const std::optional<QString> list = EntireColumnValues(*rs, column, &refusal);
            if (!list) throw RaisedError(-1, kSource, refusal);
            values = *list;
            List->refresh();
        }
        SetPendingWhereText(PendingWhereFor(key));
        SetMacroValue(CurrentMacroName(key), values);
    } catch (const std::exception& e) {
        SetPendingError(ErrorFromException(e, kSource));
        GeneralErrorBox();
    }
}
