// The SQL window's grids: what they insert into the editor, long-cell editing, the commands
// that read the current row, and the auxiliary slots.
#include "db/app_container.h"
#include "db/catalog.h"
#include "db/current_connection.h"
#include "grid/result_grid_widget.h"
#include "db/rst_file.h"
#include "db/sql_one.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/layout_qt.h"
#include "foundation/messages.h"
#include "foundation/error.h"
#include "printing/grid_print_layout.h"
#include "printing/grid_print_widget.h"
#include "sqlwindow/sql_window.h"
#include "editor/identifier_lookup.h"
#include "sqlwindow/identifier_at_qt.h"
#include "tasks/task_store.h"
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QTabBar>
#include <QTableView>

namespace {
// Shows the exception's text as a critical message titled "Error"; the row commands below use it
// in their catch blocks.
void errorBox(const std::exception& e) {
    CurrentDialogs().message(QStringLiteral("Error"), ExceptionText(e), MsgIcon::Critical);
}

// The current row's value of a column, as the grid shows it; empty when there is no such column.
QString currentValue(const ResultGrid& grid, const QString& column) {
    // Returns empty for a missing column, no current record and no recordset alike. A caller
    // cannot tell a missing column from an empty cell.
    const int field = grid.columnIndex(column);
    const qint64 record = grid.currentRecord();
    const RecordsetRef rs = grid.recordset();
    if (field < 0 || record < 0 || !rs) return {};
    return ResultGridModel::DisplayText(rs->field(field), rs->valueAt(record, field));
}
}  // namespace

// Each lambda captures the grid that signalled, so the handlers and the insertion text work on
// that grid.
void DataForm::connectGrid(ResultGrid* grid) {
    connect(grid, &ResultGrid::clicked, this, [this, grid](const GridHit& hit, Qt::MouseButton) { gridClicked(grid, hit); });
    connect(grid, &ResultGrid::doubleClicked, this, [this, grid](const GridHit& hit) { gridDoubleClicked(grid, hit); });
    // The press counts as the header click: a drag into the editor starts with it, and the
    // grid reports no click for a press released elsewhere.
    connect(grid, &ResultGrid::headerPressed, this, [this](int column) {
        insertion_.headerColumn = column;
        insertion_.headerClickMs = QDateTime::currentMSecsSinceEpoch();
    });
    // A click also records lastClickColumn_, as a cell click does. The bool* out-parameter is
    // ignored.
    connect(grid, &ResultGrid::headerClicked, this, [this](int column, bool*) {
        insertion_.headerColumn = column;
        insertion_.headerClickMs = QDateTime::currentMSecsSinceEpoch();
        lastClickColumn_ = column;
    });
    // Inserts the caption and a blank. NoteInsertion with no row clears hasPrevious, so the next
    // cell double-click starts with " = ".
    connect(grid, &ResultGrid::headerDoubleClicked, this, [this, grid](int column) {
        insertion_.headerColumn = column;
        insertion_.headerClickMs = QDateTime::currentMSecsSinceEpoch();
        insertIntoEditor(HeaderInsertionText(grid->columnCaption(column)));
        NoteInsertion(insertion_, std::nullopt);
    });
    connect(grid, &ResultGrid::headerDragReleased, this,
            [this, grid](int column, const QPoint& globalPos) { headerDragReleased(grid, column, globalPos); });
    connect(grid, &ResultGrid::refused, this,
            [](const QString& reason) { CurrentDialogs().message(QString(), reason, MsgIcon::Information); });
    connect(grid, &ResultGrid::beforeEdit, this,
            [this, grid](int row, int column, bool* cancel) { beforeCellEdit(grid, row, column, cancel); });
    // A row the table refused (a constraint, a lost row): the grid stays on it for a correction.
    connect(grid, &ResultGrid::editFailed, this, [](const db::DbError& error) {
        ReportError(QStringLiteral("update grid"), ErrorInfo{int(error.number), error.source, error.description});
    });
}

void DataForm::setUpGrid(ResultGrid* grid, const RecordsetRef& rst) {
    grid->setRecordset(rst);
    grid->setGroupByBoxText(kGroupByBoxText);
    // Totals are worked out before the null check, so setting a null recordset on List clears the
    // previous totals. Other grids leave totals_ as it is.
    if (grid == List) totals_ = rst ? ::GridTotals(rst->fields()) : QStringList();
    if (!rst) return;
    // A failure while binding the print components is ignored; the grid keeps its recordset either
    // way.
    IgnoringFailure([&] {
        if (grid == List) {
            GridPrint_ggp->Bind(List, Caption(), totals_.join(QLatin1Char(',')));
        } else {
            TolmaGridPrint_Aux->AttachGrid(GridEXAux);
            TolmaGridPrint_Aux->ShowComponent();
        }
    });
}

void DataForm::applyGrouping(const GroupingDirectives& directives) {
    List->arrange(directives.groupBy, directives.orderBy);
}

void DataForm::gridClicked(ResultGrid* grid, const GridHit& hit) {
    if (hit.column >= 0) lastClickColumn_ = hit.column;
}

void DataForm::gridDoubleClicked(ResultGrid* grid, const GridHit& hit) {
    // Only cells and the new-row line react; headers and other areas are ignored.
    if (hit.area != GridArea::Cell && hit.area != GridArea::NewRow) return;
    try {
        const RecordsetRef rs = grid->recordset();
        if (!rs) return;
        const qint64 record = grid->recordAt(hit.row);
        // A row that names an object opens it and inserts nothing. Otherwise the cell's literal is
        // inserted after a joiner. Example: a first double-click on record 2 gives " = 42 "; a
        // second one on any record gives ", 'X' ". On the new-row line after a record the joiner
        // is " and " and the literal is null.
        if (record >= 0 && openObjectOfRecord(*grid, record)) return;
        // Records count from 1; the new-row line is not a record.
        const int row = record >= 0 ? int(record + 1) : -1;
        const QString literal = record >= 0 ? GridCellLiteral(*rs, hit.column, record) : QStringLiteral("null");
        insertIntoEditor(CellJoiner(insertion_, row) + literal + QLatin1Char(' '));
        NoteInsertion(insertion_, row);
    } catch (const std::exception& e) {
        errorBox(e);
    }
}

void DataForm::headerDragReleased(ResultGrid* grid, int column, const QPoint& globalPos) {
    // The twips the drop point lies above the grid's top edge; it is negative for a drop below the
    // top.
    const int aboveTop = PixelsToTwips(grid->mapToGlobal(QPoint(0, 0)).y() - globalPos.y());
    // headerClickMs below zero means no header press was recorded. since is then -1, which
    // HeaderDropInserts refuses.
    const qint64 since = insertion_.headerClickMs < 0 ? -1 : QDateTime::currentMSecsSinceEpoch() - insertion_.headerClickMs;
    // Inserts only for a drop more than 400 twips above the grid within 20 seconds of the header
    // press.
    if (!HeaderDropInserts(aboveTop, since)) return;
    insertIntoEditor(HeaderDropText(grid->columnCaption(column), insertion_.keyPressed));
    NoteInsertion(insertion_, std::nullopt);
    Texto->setFocus();
}

void DataForm::beforeCellEdit(ResultGrid* grid, int row, int column, bool* cancel) {
    const QVariant value = grid->cellValue(row, column);
    const QString text = value.isValid() ? value.toString() : QString();
    // A value over 120 characters, one with CR or LF, or a checked multiline menu entry moves
    // editing into a dialog.
    if (!NeedsMultiLineEditor(text, Entry(QStringLiteral("MultilineMnu"))->isChecked())) return;
    *cancel = true;
    QString edited = text;
    if (AskText(kMultiLineTitle, grid->columnCaption(column), edited, true) && !grid->setCellValue(row, column, edited))
        CurrentDialogs().message(QStringLiteral("Error"), grid->lastError().description, MsgIcon::Critical);
}

void DataForm::insertIntoEditor(const QString& text) { Texto->insertAtCaret(text); }

void DataForm::viewCode(const QString& identifier) {
    // An empty identifier looks up the statement's FROM table, whose columns can come back here.
    NavigatorFor(QStringLiteral("The object lists"))
        .viewCodeAskedBy(identifier, GetCurrentStatement(), *this, [this] { return Texto->buffer().selLength() > 0; },
                         [this](const QString& text) { insertIntoEditor(text); });
}

void DataForm::toggleFocus() {
    if (Texto->hasFocus())
        List->setFocus();
    else
        Texto->setFocus();
}

// Warns and returns false when there is no result or it has no records. The commands that read the
// current row call this first.
bool DataForm::requireRows() {
    const RecordsetRef rs = Result();
    if (rs && rs->recordCount() > 0) return true;
    CurrentDialogs().message(QStringLiteral("No data"), QStringLiteral("You must select cells from the grid"), MsgIcon::Warning);
    return false;
}

void DataForm::toSqlWindow() {
    // Refused while rows are still being fetched. Every row goes as text to kSqlUtilsFile with run
    // and colour set.
    if (refuseWhileFetching() || !requireRows()) return;
    ShowInSqlWindow(kSqlUtilsFile, RowsAsText(*Result()), true, true);
}

void DataForm::columnsList() {
    try {
        QStringList keys;
        // Uses List's column keys in column order; the result has one key per line, with the
        // commas at line ends.
        for (int c = 0; c < List->columnCount(); ++c) keys << List->columnKey(c);
        insertIntoEditor(ColumnsListText(keys));
        Texto->setFocus();
    } catch (const std::exception& e) {
        // A failure is reported under "list cols" with number -1.
        ReportError(QStringLiteral("list cols"), ErrorFromException(e, QStringLiteral("Kelvora"), -1));
    }
}

void DataForm::pasteSpecial() { insertIntoEditor(PasteSpecialText(QApplication::clipboard()->text())); }

// The caller checks that the recordset exists before calling. Every field of the record is read,
// not just the grid's visible columns.
bool DataForm::openObjectOfRecord(const ResultGrid& grid, qint64 record) {
    const RecordsetRef rs = grid.recordset();
    QStringList columns, values;
    for (int f = 0; f < rs->fieldCount(); ++f) {
        columns << rs->field(f).name;
        const QVariant value = rs->valueAt(record, f);
        values << (value.isValid() ? value.toString() : QString());
    }
    const GridObjectRef object = ObjectOfRow(columns, values);
    // A row that names an object (its type and its name) opens it, at its line when it has one.
    if (object.name.isEmpty() || object.type.isEmpty()) return false;
    NavigatorFor(QStringLiteral("The source window")).showObjectCode(object.type, object.owner, object.name, object.line);
    return true;
}

void DataForm::openObject() {
    if (!requireRows()) return;
    try {
        QStringList columns, values;
        for (int c = 0; c < List->columnCount(); ++c) {
            // Reads List's columns and its current row, not the row under the mouse.
            columns << List->columnKey(c);
            values << currentValue(*List, List->columnKey(c));
        }
        const GridObjectRef object = ObjectOfRow(columns, values);
        if (object.name.isEmpty()) return;
        NavigatorFor(QStringLiteral("The source window")).showObjectCode(object.type, object.owner, object.name, 0);
    } catch (const std::exception& e) {
        errorBox(e);
    }
}

void DataForm::killSession() {
    if (!requireRows()) return;
    try {
        const db::Dialect& dialect = CurrentDialect();
        // require stops the command when the dialect cannot kill sessions. Dialects without an
        // Oracle dictionary use the catalog path.
        dialect.require(db::Capability::KillSession, QStringLiteral("Kill Session"));
        if (!dialect.oracleDictionary()) {
            killCatalogSession(dialect);
            return;
        }
        const auto request = KillSessionFor(currentValue(*List, QStringLiteral("SID")), currentValue(*List, QStringLiteral("SERIAL#")),
                                            currentValue(*List, QStringLiteral("USERNAME")),
                                            currentValue(*List, QStringLiteral("MACHINE")));
        // No SID means no row to act on, so nothing happens. A refusal is shown as a warning.
        if (!request) return;
        if (!request->refusal.isEmpty()) {
            CurrentDialogs().message(kKillSessionTitle, request->refusal, MsgIcon::Warning);
            return;
        }
        // The confirmation defaults to No, and only Yes runs the statement.
        if (CurrentDialogs().message(kKillSessionTitle, request->question, MsgIcon::Question, MsgButtons::YesNo,
                                     MsgAnswer::No) != MsgAnswer::Yes)
            return;
        SqlExec(request->statement);
    } catch (const std::exception& e) {
        errorBox(e);
    }
}

void DataForm::killCatalogSession(const db::Dialect& dialect) {
    // The engines' own session lists call the id pid or id.
    QString id = currentValue(*List, QStringLiteral("SID"));
    // The loop fills id only while it is still empty, so SID wins over PID and PID over ID.
    for (const char* other : {"PID", "ID"})
        if (id.isEmpty()) id = currentValue(*List, QString::fromLatin1(other));
    const auto request = KillCatalogSessionFor(id, currentValue(*List, QStringLiteral("USERNAME")),
                                               currentValue(*List, QStringLiteral("MACHINE")));
    if (!request) return;
    if (!request->refusal.isEmpty()) {
        CurrentDialogs().message(kKillSessionTitle, request->refusal, MsgIcon::Warning);
        return;
    }
    if (CurrentDialogs().message(kKillSessionTitle, request->question, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No) !=
        MsgAnswer::Yes)
        return;
    const db::Catalog* catalog = dialect.catalog();
    db::Connection* connection = CurrentConnection().connection.get();
    if (!catalog || !connection) dialect.notAvailable(QStringLiteral("Kill Session"));
    // The catalog receives only the validated numeric id as the statement.
    catalog->killSession(*connection, request->statement);
}

void DataForm::toAux() {
    if (refuseWhileFetching()) return;
    try {
        // When the tab just before kAuxTabNone is current, the tab moves to kAuxTabNone, so the
        // rows go to a slot tab.
        if (TabStripAux->currentIndex() == kAuxTabNone - 1) TabStripAux->setCurrentIndex(kAuxTabNone);
        const RecordsetRef rs = Result();
        if (!rs) return;
        // The slot's rows come from the container's CopyRecordset when the app has a container,
        // otherwise from the recordset's copy().
        std::shared_ptr<db::Recordset> copy =
            App().container ? App().container->CopyRecordset(*rs) : std::shared_ptr<db::Recordset>(rs->copy());
        // Replaced whole by the save: a failed one keeps the slot's previous rows.
        const QString path = TaskPath(AuxSlotFile(TabStripAux->currentIndex() + 1));
        db::DbError error;
        // The file index is the tab index plus one. A failed save throws before the grid changes.
        if (!db::SaveRecordsetFile(*copy, path, &error)) throw RaisedError(int(error.number), error.source, error.description);
        setUpGrid(GridEXAux, copy);
        // The aux grid takes List's grouping and sort keys.
        GridEXAux->arrange(List->groupBy(), List->sortKeys());
        GridEXAux->show();
    } catch (const std::exception& e) {
        CurrentDialogs().message(QString(), ExceptionText(e), MsgIcon::Critical);
    }
}

void DataForm::auxTabSelected(int index) {
    try {
        // Tabs before kAuxTabNone hide the aux grid and its print component.
        if (index < kAuxTabNone) {
            GridEXAux->hide();
            TolmaGridPrint_Aux->hide();
            return;
        }
        const QString path = TaskPath(AuxSlotFile(index + 1));
        std::shared_ptr<db::Recordset> rows;
        // A slot with no file leaves rows null, and setUpGrid then shows an empty grid. A file
        // that fails to load throws with the DbError's fields.
        if (QFile::exists(path)) {
            db::DbError error;
            rows = db::LoadRecordsetFile(path, &error);
            if (!rows) throw RaisedError(int(error.number), error.source, error.description);
        }
        setUpGrid(GridEXAux, rows);
        GridEXAux->show();
        GridEXAux->raise();
        if (TolmaGridPrint_Aux->isVisible()) TolmaGridPrint_Aux->raise();
    } catch (const std::exception& e) {
        CurrentDialogs().message(QString(), ExceptionText(e), MsgIcon::Critical);
    }
}

void DataForm::itemCommand(ItemCommand command) {
    try {
        // The control the user was in: the editor's word, or the grid row's object.
        QWidget* focus = QApplication::focusWidget();
        // Focus outside this form falls back to the editor.
        if (!focus || !isAncestorOf(focus)) focus = Texto;
        const ControlIdentifier at = IdentifierAt(focus);
        Navigator& navigator = NavigatorFor(QStringLiteral("The object lists"));
        // Splits at the last dot: "HR.EMP" gives owner "HR" and name "EMP"; "A.B.C" gives owner
        // "A.B" and name "C". Text without a dot is all name.
        const qsizetype dot = at.text.lastIndexOf(QLatin1Char('.'));
        const QString owner = dot < 0 ? QString() : at.text.left(dot);
        const QString name = dot < 0 ? at.text : at.text.mid(dot + 1);
        switch (command) {
        case ItemCommand::ColumnOf:
            navigator.columnOf(at.text);
            break;
        case ItemCommand::DescTable:
            if (!name.isEmpty()) {
                navigator.describeTable(name, owner);
            } else if (const QString table = TableAfterFrom(GetCurrentStatement()); !table.isEmpty()) {
                // The statement's table: its columns can come back here with Enter for a while.
                navigator.describeTableAskedBy(
                    table, *this, [this] { return Texto->buffer().selLength() > 0; },
                    [this](const QString& text) { insertIntoEditor(text); });
            }
            break;
        case ItemCommand::ViewData:
            if (!name.isEmpty()) navigator.viewTableData(name, owner);
            break;
        case ItemCommand::ViewCode:
            // An object identified from the control opens at its line. Otherwise the text goes to
            // viewCode, where empty text means the FROM table.
            if (!at.object.Nom.isEmpty())
                navigator.showObjectCode(at.object.Tipo, at.object.owner, at.object.Nom, at.object.line);
            else
                viewCode(at.text);
            break;
        case ItemCommand::ReferencedBy:
            // Only the last part of the dotted name is searched for.
            if (!name.isEmpty()) navigator.referencedBy(LastNamePart(at.text));
            break;
        }
    } catch (const std::exception& e) {
        errorBox(e);
    }
}
