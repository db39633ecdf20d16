/*
 * Shows one table's columns in an editable grid above a report editor, and builds SQL texts from
 * the columns the user marks with an "x" in the Selected column. DescByName and DescribeTable
 * resolve a name to a table, then DescTable either reuses a window whose full name matches or
 * opens a new one and calls ShowTable. The grid reads TolmaQ.rst, while columns_ holds the loaded
 * columns. After RestoreState the two differ until ensureColumns reloads the table and copies the
 * marks across. LoadKeys and ShowIndexes append reports to the editor, and JoinedSelect parses the
 * FK lines back out of that text. Add mode lets the user type new rows and turns them into an
 * add-columns script.
 */
#include "browser/table_window.h"
#include "printing/grid_print_widget.h"
#include "db/current_connection.h"
#include "db/query.h"
#include "db/recordset.h"
#include "db/sql_one.h"
#include "dictionary/catalog_lookup.h"
#include "dictionary/object_search.h"
#include "editor/identifier_lookup.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/features.h"
#include "foundation/layout_qt.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "grid/result_grid_widget.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/task_store.h"
#include "tasks/window_kinds.h"
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTreeWidget>
#include <algorithm>
#include <map>

namespace {
// Names the window in the OpenWindowOfKind call and in the unavailable-window error.
const QString kWhat = QStringLiteral("The table window");
// IsMarked compares a cell exactly to this value, so a blank, empty or other value counts as
// unmarked.
const QString kMark = QStringLiteral("x");
const QString kNoMark = QStringLiteral(" ");

bool OracleDictionary() { return CurrentDialect().oracleDictionary(); }

// Opens a new window of the columns kind and returns its form. If the opened window's command
// object is not a ColumnsForm, the call goes to RaiseWindowUnavailable.
ColumnsForm& newWindow() {
    CommandWindow& window = OpenWindowOfKind(kTipoColumnsForm, QString(), kWhat);
    auto* form = qobject_cast<ColumnsForm*>(window.commandObject());
    if (!form) RaiseWindowUnavailable(kWhat);
    return *form;
}
}  // namespace

// The controls are built before the splitter because the splitter is given List, Split and Texto.
// The starting size of 7095 by 5355 twips is converted to pixels.
ColumnsForm::ColumnsForm(QWidget* parent) : ChildWindow(parent) {
    setObjectName(QStringLiteral("ColumnsForm"));
    setWindowTitle(kColumnsFormCaption);
    buildControls();
    buildMenus();
    splitter_ = std::make_unique<Splitter>(this, List, Split, Texto);
    resize(TwipsToPixels(7095), TwipsToPixels(5355));
}

ColumnsForm::~ColumnsForm() = default;

// The grid's view is filtered so that F6 and Enter are handled in eventFilter. A left click on a
// cell goes to gridClicked, which toggles marks. A right click anywhere on the grid pops the
// columns menu at the clicked point.
void ColumnsForm::buildControls() {
    List = new ResultGrid(this);
    List->setObjectName(QStringLiteral("List"));
    List->setAllowEdit(true);
    List->view()->installEventFilter(this);
    WatchControlKeys(List->view());
    connect(List, &ResultGrid::clicked, this, [this](const GridHit& hit, Qt::MouseButton button) {
        if (button == Qt::LeftButton && hit.area == GridArea::Cell) gridClicked(hit.row, hit.column);
        if (button == Qt::RightButton && columnsMenu_) columnsMenu_->popup(List->mapToGlobal(hit.pos));
    });
    connect(List, &ResultGrid::beforeEdit, this, [this](int, int column, bool* cancel) {
        // Marks are toggled by a click; names of existing columns are not edited in place.
        if (!addMode_ && List->columnKey(column) == ColumnField::Selected) *cancel = true;
    });
    connect(List, &ResultGrid::afterEdit, this, [this](int row, int column) { cellEdited(row, column); });
    // Outside add mode nothing is blocked. In add mode a row with a blank DataType cell is not
    // written, and the cursor moves to that cell. GenerateAddColumns relies on this when updateRow
    // fails.
    connect(List, &ResultGrid::beforeUpdate, this, [this](int row, bool* cancel) {
        if (!addMode_) return;
        const int type = List->columnIndex(ColumnField::DataType);
        if (type >= 0 && List->cellText(row, type).trimmed().isEmpty()) {
            *cancel = true;
            List->setCurrentCell(row, type);
        }
    });
    // The grid's database error is passed on with its number, source and description under the
    // caption "Grid".
    connect(List, &ResultGrid::editFailed, this, [](const db::DbError& error) {
        ReportError(QStringLiteral("Grid"), ErrorInfo{int(error.number), error.source, error.description});
    });

    Split = NewSplitBar(this);

    // The filter is installed on both the editor and its viewport. Key releases (F6) arrive at the
    // editor, while double clicks and right clicks arrive at the viewport.
    Texto = new SqlEditorWidget(this);
    Texto->setObjectName(QStringLiteral("Texto"));
    Texto->installEventFilter(this);
    Texto->viewport()->installEventFilter(this);
    WatchControlKeys(Texto);

    // Hidden until SetAddMode turns add mode on. Running through RunCommand turns an exception
    // from script generation into an error report.
    ExecuteAddCmd = new QPushButton(QStringLiteral(">> Generate Add Columns Script"), this);
    ExecuteAddCmd->setObjectName(QStringLiteral("ExecuteAddCmd"));
    ExecuteAddCmd->hide();
    connect(ExecuteAddCmd, &QPushButton::clicked, this,
            [this] { RunCommand(QStringLiteral("Generate Add Columns Script"), [this] { GenerateAddColumns(); }); });

    // The tree of constraints starts hidden. The "Tr" button places it over the editor's exact
    // geometry, and the "Tx" button hides it again.
    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    Tree->hide();

    Command1_0 = new QPushButton(QStringLiteral("Tx"), this);
    Command1_0->setObjectName(QStringLiteral("Command1(0)"));
    Command1_0->hide();
    connect(Command1_0, &QPushButton::clicked, this, [this] {
        Tree->hide();
        Texto->show();
        Texto->raise();
    });
    Command1_1 = new QPushButton(QStringLiteral("Tr"), this);
    Command1_1->setObjectName(QStringLiteral("Command1(1)"));
    Command1_1->hide();
    connect(Command1_1, &QPushButton::clicked, this, [this] {
        Tree->setGeometry(Texto->geometry());
        Tree->show();
        Tree->raise();
    });

    // These hidden labels hold the shown table's identity. TableInfo reads them back and SaveState
    // writes them. TableID is parsed with toInt, so text that is not a number becomes 0.
    TableID = NewHiddenLabel(this, "TableID");
    TableTipo = NewHiddenLabel(this, "TableTipo");
    TableNom = NewHiddenLabel(this, "TableNom");
    TableOwner = NewHiddenLabel(this, "TableOwner");
    GridPrint_ggp = new GridPrint(this);
}

// Places the menu bar, then in add mode the button under it. In add mode the grid starts at least
// 500 twips (1100 minus 600) from the top. The grid is only moved when its top has changed. Its
// bottom is the split bar when the bar lies below the top; otherwise it is half the remaining
// height. For example, with height 400, top 20 and the bar at 0, the grid gets height 190.
// SetAddMode moves the grid to y -1 to force this layout.
void ColumnsForm::layoutTop() {
    const int menuHeight = MenuBar->sizeHint().height();
    MenuBar->setGeometry(0, 0, width(), menuHeight);
    int top = menuHeight;
    if (addMode_) {
        const int buttonHeight = ExecuteAddCmd->sizeHint().height();
        ExecuteAddCmd->setGeometry(4, top + 2, ExecuteAddCmd->sizeHint().width(), buttonHeight);
        top = std::max(top + buttonHeight + 4, TwipsToPixels(1100) - TwipsToPixels(600));
    }
    if (List->y() != top) {
        const int bar = Split->y() > top ? Split->y() : top + (height() - top) / 2;
        List->setGeometry(0, top, width(), std::max(0, bar - top));
    }
}

// The top area is laid out before the base resize, and the splitter is laid out after it, so the
// splitter sees the grid's new top.
void ColumnsForm::resizeEvent(QResizeEvent* event) {
    layoutTop();
    ChildWindow::resizeEvent(event);
    splitter_->relayout();
}

// Print setup and placement restore each run in their own IgnoringFailure, so a failure in one
// still lets the other run. initialised_ is set only at the end, and Unload checks it before
// saving placement.
void ColumnsForm::Init() {
    BusyOn();
    IgnoringFailure([this] { GridPrint_ggp->SetUp(App().container); });
    IgnoringFailure([this] {
        // A window without saved placement keeps its defaults.
        RestoreWindowQt(this, kColumnsFormSection, App().optionsFile);
        layoutTop();
        splitter_->setup(kColumnsFormSection, 50, App().optionsFile);
    });
    BusyOff();
    initialised_ = true;
}

void ColumnsForm::Unload() {
    ChildWindow::Unload();
    // Placement is a convenience: a file that cannot be written must not keep the window open.
    GridPrint_ggp->Release();
    IgnoringFailure([this] {
        // A window that never completed Init does not write its placement, so it cannot overwrite
        // a saved one with defaults.
        if (initialised_) {
            SaveWindowQt(this, kColumnsFormSection, App().optionsFile);
            splitter_->save(kColumnsFormSection, App().optionsFile);
        }
    });
}

// A std::exception thrown by the step becomes an error report under the caption. BusyOff runs
// first, so a busy pointer the step left on is cleared. Other exception types pass through
// unchanged.
void ColumnsForm::RunCommand(const QString& caption, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        BusyOff();
        ReportError(caption, ErrorFromException(e, caption));
    }
}

// ---- the table ----

void ColumnsForm::SetDBFullName(const QString& id) {
    // An empty id restores the default caption. columns_ receives whichever caption results.
    dbFullName_ = id;
    setWindowTitle(id.isEmpty() ? kColumnsFormCaption : id);
    columns_.setCaption(windowTitle());
}

// The dialect's qualified owner and table name. It is used in generated texts and compared with
// the argument of kVerbId.
QString ColumnsForm::OwnerYTab() const { return CurrentDialect().qualified(TableOwner->text(), TableNom->text()); }

// Rebuilds the table's identity from the hidden labels. ensureColumns uses it to reload a restored
// window.
OraObjInfo ColumnsForm::TableInfo() const {
    OraObjInfo info;
    info.ID = TableID->text().toInt();
    info.Tipo = TableTipo->text();
    info.Nom = TableNom->text();
    info.owner = TableOwner->text();
    return info;
}

// The labels and full name change only after LoadColumns succeeds, so a failed load leaves the
// previous table's identity in place. The PK column shows only outside the Oracle dictionary, and
// the FK count stays hidden until LoadKeys. The hint lines written to the editor are what the
// double-click handler searches for ("Ctrl-K", "Ctrl-I").
bool ColumnsForm::ShowTable(const OraObjInfo& table) {
    columns_.setCaption(DatabaseObjectId(table));
    if (!columns_.LoadColumns(table)) return false;
    TableID->setText(QString::number(table.ID));
    TableTipo->setText(table.Tipo);
    TableNom->setText(table.Nom);
    TableOwner->setText(table.owner);
    SetDBFullName(DatabaseObjectId(table));
    rst(columns_.columns());
    if (const int pk = List->columnIndex(ColumnField::PK); pk >= 0) List->setColumnVisible(pk, !OracleDictionary());
    if (const int fk = List->columnIndex(ColumnField::FKCount); fk >= 0) List->setColumnVisible(fk, false);
    Texto->setProgramText(windowTitle() + kCrLf + kCrLf + kCrLf + QStringLiteral("(press Ctrl-K to view FK & Constraints)") +
                          kCrLf + QStringLiteral("(press Ctrl-I to view Indexes)") + kCrLf);
    return true;
}

// Binding TolmaQ makes this recordset the one that the marks, cell and every text builder read.
void ColumnsForm::rst(RecordsetRef columns) {
    TolmaQ.bind(columns);
    List->setRecordset(columns);
    // The narrow mark column is headed by the mark it shows, as in the all-objects window.
    if (const int selected = List->columnIndex(ColumnField::Selected); selected >= 0) {
        List->setColumnCaption(selected, kMark);
        List->setColumnWidth(selected, TwipsToPixels(300));
    }
    if (const int colId = List->columnIndex(ColumnField::ColID); colId >= 0) List->setColumnVisible(colId, false);
    // A list of columns has nothing worth adding up: no totals.
    if (columns) IgnoringFailure([&] { GridPrint_ggp->Bind(List, windowTitle(), QString()); });
    // The bar sits under the last row, within reach on the screen.
    const int rows = columns ? int(columns->recordCount()) : 0;
    const int rowHeight = List->view()->verticalHeader()->defaultSectionSize();
    int twips = (rows + 1) * (PixelsToTwips(rowHeight) + 20) + 520;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenTwips = screen ? PixelsToTwips(screen->size().height()) : 12000;
    twips = std::clamp(twips, 2000, std::max(2000, screenTwips - 800));
    Split->move(Split->x(), TwipsToPixels(twips));
    layoutTop();
    splitter_->relayout();
}

// Returns at once while the grid still shows columns_' own recordset. Otherwise, for example after
// RestoreState, the marks are keyed by column name and the table is reloaded. The marks are then
// set again on the rows whose names match. With duplicate names, the last row's mark wins. Names
// no longer present lose their mark.
bool ColumnsForm::ensureColumns() {
    if (columns_.columns() && columns_.columns() == TolmaQ.rst) return true;
    // A restored window reads its table again, keeping the marks.
    std::map<QString, QString> marks;
    for (int r = 0; TolmaQ.rst && r < TolmaQ.rst->recordCount(); ++r)
        marks[cell(r, ColumnField::Colname)] = cell(r, ColumnField::Selected);
    if (!columns_.LoadColumns(TableInfo())) return false;
    rst(columns_.columns());
    db::Recordset& set = *columns_.columns();
    for (int r = 0; r < set.recordCount(); ++r) {
        const auto found = marks.find(cell(r, ColumnField::Colname));
        if (found != marks.end() && found->second == kMark) SetMark(r, true);
    }
    List->refresh();
    return true;
}

// Returns an empty text when the table cannot be loaded.
QString ColumnsForm::getDDL() {
    if (!ensureColumns()) return {};
    return columns_.getDDL();
}

// ---- state ----

void ColumnsForm::SaveState(const QString& section) {
    // Commits any pending grid edit first, so the saved rows include it.
    List->updateRow();
    WriteTaskKey(section, QStringLiteral("TableID"), TableID->text());
    WriteTaskKey(section, QStringLiteral("TableTipo"), TableTipo->text());
    WriteTaskKey(section, QStringLiteral("TableNom"), TableNom->text());
    WriteTaskKey(section, QStringLiteral("TableOwner"), TableOwner->text());
    WriteTaskKey(section, QStringLiteral("DBFullName"), dbFullName_);
    SaveResultRows(section, TolmaQ.rst.get());
}

// Restored rows become TolmaQ.rst without loading columns_. The first later call to ensureColumns
// therefore reloads the table from the restored labels.
void ColumnsForm::RestoreState(const QString& section) {
    // Item by item: one that cannot be restored keeps its default and the others still come back.
    IgnoringFailure([&] {
        if (std::unique_ptr<db::Recordset> rows = RestoreResultRows(section)) {
            rst(RecordsetRef(std::move(rows)));
            if (const int fk = List->columnIndex(ColumnField::FKCount); fk >= 0) List->setColumnVisible(fk, false);
        }
    });
    IgnoringFailure([&] {
        TableID->setText(ReadTaskKey(section, QStringLiteral("TableID")));
        TableTipo->setText(ReadTaskKey(section, QStringLiteral("TableTipo")));
        TableNom->setText(ReadTaskKey(section, QStringLiteral("TableNom")));
        TableOwner->setText(ReadTaskKey(section, QStringLiteral("TableOwner")));
    });
    IgnoringFailure([&] { SetDBFullName(ReadTaskKey(section, QStringLiteral("DBFullName"))); });
}

// kVerbId is a case-sensitive match on the qualified name. Verbs not listed here leave the answer
// untouched.
void ColumnsForm::handleVerb(const QString& verb) {
    if (verb == kVerbId) {
        SetCommandAnswer(OwnerYTab() == CommandArgument());
    } else if (verb == kVerbDataBaseId) {
        // Lists name a type as "TABLE", look-ups as "Table": the same table either way.
        SetCommandAnswer(!dbFullName_.isEmpty() && dbFullName_.compare(CommandArgument(), Qt::CaseInsensitive) == 0);
    } else if (verb == kVerbListFields) {
        SetCommandArgument(FieldsList());
        SetCommandAnswer(true);
    } else if (verb == kVerbIdField) {
        // The last row with a non-blank PK cell gives the key. The key is empty when no row has
        // one.
        QString key;
        for (int r = 0; TolmaQ.rst && r < TolmaQ.rst->recordCount(); ++r)
            if (!cell(r, ColumnField::PK).trimmed().isEmpty()) key = cell(r, ColumnField::Colname);
        SetCommandArgument(key);
        SetCommandAnswer(true);
    }
}

// ---- marks ----

int ColumnsForm::fieldIndex(const QString& field) const { return TolmaQ.rst ? TolmaQ.rst->fieldIndex(field) : -1; }

// Returns an empty text when there is no recordset or the field is not in it.
QString ColumnsForm::cell(int record, const QString& field) const {
    const int index = fieldIndex(field);
    if (index < 0) return {};
    return TolmaQ.rst->valueAt(record, index).toString();
}

bool ColumnsForm::IsMarked(int record) const { return cell(record, ColumnField::Selected) == kMark; }

// Does nothing without a Selected column. Absolute positions count from 1 while records count from
// 0, hence record+1. Only the grid row showing that record is refreshed.
void ColumnsForm::SetMark(int record, bool marked) {
    db::Recordset* set = TolmaQ.rst.get();
    if (!set || fieldIndex(ColumnField::Selected) < 0) return;
    set->setAbsolutePosition(record + 1);
    set->setValue(ColumnField::Selected, marked ? kMark : kNoMark);
    set->update();
    const int row = List->rowOfRecord(record);
    if (row >= 0) List->refreshRow(row);
}

void ColumnsForm::ToggleMark(int record) { SetMark(record, !IsMarked(record)); }

void ColumnsForm::InvertSelection() {
    for (int r = 0; TolmaQ.rst && r < TolmaQ.rst->recordCount(); ++r) SetMark(r, !IsMarked(r));
    List->refresh();
}

// Maps the grid's current row to its record, or gives -1 when there is no current row.
int ColumnsForm::CurrentRecord() const {
    const int row = List->currentRow();
    return row < 0 ? -1 : int(List->recordAt(row));
}

// Does nothing once any row is marked. Otherwise it marks every row (all true) or only the current
// record. So FieldsList with no marks lists every column, while DropColumnsScript drops just the
// current one. These marks stay set afterwards.
void ColumnsForm::defaultMarks(bool all) {
    const int count = TolmaQ.rst ? int(TolmaQ.rst->recordCount()) : 0;
    for (int r = 0; r < count; ++r)
        if (IsMarked(r)) return;
    if (all) {
        for (int r = 0; r < count; ++r) SetMark(r, true);
    } else if (const int current = CurrentRecord(); current >= 0 && current < count) {
        SetMark(current, true);
    }
}

// Names in record order, read from the Colname field.
QStringList ColumnsForm::markedNames() const {
    QStringList names;
    for (int r = 0; TolmaQ.rst && r < TolmaQ.rst->recordCount(); ++r)
        if (IsMarked(r)) names << cell(r, ColumnField::Colname);
    return names;
}

// Ignored in add mode, for other columns, and for rows that are not records, such as the new-row
// line.
void ColumnsForm::gridClicked(int row, int column) {
    if (addMode_ || List->columnKey(column) != ColumnField::Selected || List->rowKind(row) != GridRowKind::Record) return;
    ToggleMark(int(List->recordAt(row)));
}

// In add mode only edits of the name or type recompute the default type. The type cell is written
// only when the default is non-empty and differs from what is there.
void ColumnsForm::cellEdited(int row, int column) {
    if (addMode_) {
        // A new column's type follows its name.
        const QString key = List->columnKey(column);
        if (key != ColumnField::Colname && key != ColumnField::DataType) return;
        const int type = List->columnIndex(ColumnField::DataType);
        const int name = List->columnIndex(ColumnField::Colname);
        const QString fill = AddModeDefaultType(List->cellText(row, name), List->cellText(row, type));
        if (!fill.isEmpty() && fill != List->cellText(row, type)) List->setCellValue(row, type, fill);
        return;
    }
    // editing_ stops a nested call while EditCell runs. The field and value are read before
    // updateRow commits the row.
    if (editing_ || List->rowKind(row) != GridRowKind::Record) return;
    editing_ = true;
    const QString field = List->columnKey(column);
    const QString value = List->cellText(row, column);
    RunCommand(QStringLiteral("Grid"), [&] {
        List->updateRow();
        if (ensureColumns()) columns_.EditCell(int(List->recordAt(row)), field, value);
    });
    editing_ = false;
}

// ---- texts ----

QString ColumnsForm::FieldsList() {
    // Each name is written the way the dialect writes a column in text. Names are joined by ", ",
    // which SelectText and JoinedSelect split on.
    defaultMarks(true);
    QStringList names = markedNames();
    for (QString& name : names) name = CurrentDialect().columnInText(name);
    return names.join(QStringLiteral(", "));
}

// Each ", " becomes a line break, a tab and a comma, so "A, B" becomes "A" then "\t,B". The text
// ends with the dialect's first-rows clause.
QString ColumnsForm::SelectText() {
    QString fields = FieldsList();
    fields.replace(QStringLiteral(", "), kCrLf + QLatin1Char('\t') + QLatin1Char(','));
    return QStringLiteral("Select") + kCrLf + QLatin1Char('\t') + fields + kCrLf + QStringLiteral("From ") + OwnerYTab() + kCrLf +
           CurrentDialect().firstRowsClause() + kCrLf;
}

// One line per marked column: the qualified table, a dot, the column, then "%TYPE;".
QString ColumnsForm::TypeDeclarations() {
    defaultMarks(true);
    QString text;
    for (const QString& name : markedNames())
        text += OwnerYTab() + QLatin1Char('.') + name + QStringLiteral("%TYPE;") + kCrLf;
    return text;
}

// The type is cut at its first "(", so "NUMBER(10,2)" gives "NUMBER". For a column ID this yields
// the line "  ,ID\t IN NUMBER".
QString ColumnsForm::CodeParameters() {
    defaultMarks(true);
    QString text;
    for (int r = 0; TolmaQ.rst && r < TolmaQ.rst->recordCount(); ++r) {
        if (!IsMarked(r)) continue;
        const QString type = cell(r, ColumnField::DataType);
        const qsizetype paren = type.indexOf(QLatin1Char('('));
        text += QStringLiteral("  ,") + cell(r, ColumnField::Colname) + QLatin1Char('\t') + QStringLiteral(" IN ") +
                (paren < 0 ? type : type.left(paren)) + kCrLf;
    }
    return text;
}

// Uses defaultMarks(false), so with no marks only the current column is dropped. Names are
// lowercased, and each statement ends with a "--*--" line.
QString ColumnsForm::DropColumnsScript() {
    defaultMarks(false);
    QString text;
    for (const QString& name : markedNames())
        text += QStringLiteral("ALTER TABLE ") + OwnerYTab() + kCrLf + QStringLiteral("DROP COLUMN ") + kCrLf + QLatin1Char('\t') +
                name.toLower() + kCrLf + QStringLiteral("--*--") + kCrLf;
    return text;
}

QString ColumnsForm::ViewDataText() const {
    return CurrentDialect().firstRowsStatement(TableOwner->text(), TableNom->text());
}

// Keys are loaded first because the FK lines parsed below come from the report. A pair such as "FK
// ...:" followed by "\tDEPTNO -> Table DEPT" gives the foreign column "DEPTNO" (only the first of
// a comma list) and the table "DEPT". The mid offset of 10 is the length of " -> Table ". Table
// names are cut to 11 characters where they are written in the From clause.
QString ColumnsForm::JoinedSelect() {
    if (!columns_.keysLoaded()) LoadKeys();
    const QString table = TableNom->text();
    QString select = QStringLiteral("Select ") + kCrLf + QStringLiteral("--") + table + kCrLf +
                     FieldsList().replace(QLatin1Char(','), kCrLf + QLatin1Char(','));
    QString from = QStringLiteral("From ") + table.left(11);
    const QStringList lines = ReportText().split(kCrLf);
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith(QStringLiteral("FK ")) || !lines[i].endsWith(QLatin1Char(':'))) continue;
        const QString& detail = lines[i + 1];
        const qsizetype arrow = detail.indexOf(QStringLiteral(" -> Table "));
        if (!detail.startsWith(QLatin1Char('\t')) || arrow < 0) continue;
        const QString foreignColumn = detail.mid(1, arrow - 1).section(QLatin1Char(','), 0, 0).trimmed();
        const QString referenced = detail.mid(arrow + 10).trimmed();
        std::vector<CommandWindow*> open = LoadedCommandWindows();
        // DescribeTable finds or opens the referenced table's window, and TargetWindow then points
        // at it. If the table is not found, that FK is skipped.
        if (!DescribeTable(referenced, TableOwner->text())) continue;
        auto* other = qobject_cast<ColumnsForm*>(TargetWindow() ? TargetWindow()->commandObject() : nullptr);
        if (!other) continue;
        SendToWindow(*other, kVerbIdField);
        QString key = CommandArgument();
        // When the other window reports no key, KeyColumnOf is asked using TableCode of the table
        // name.
        if (key.isEmpty()) key = KeyColumnOf(TableCode(referenced));
        from += kCrLf + QStringLiteral(" join ") + referenced.left(11) + QStringLiteral(" on ") + key + QLatin1Char('=') +
                foreignColumn;
        SendToWindow(*other, kVerbListFields);
        QString list = CommandArgument();
        // The join key plus its comma is removed, ignoring case, so the key is not listed twice.
        list.remove(key + QLatin1Char(','), Qt::CaseInsensitive);
        select += kCrLf + kCrLf + QStringLiteral("--") + referenced + kCrLf + QLatin1Char(',') +
                  list.replace(QLatin1Char(','), kCrLf + QLatin1Char(','));
        // A window the user had open stays open.
        if (std::find(open.begin(), open.end(), static_cast<CommandWindow*>(other)) == open.end()) other->close();
    }
    return select + kCrLf + kCrLf + from + kCrLf;
}

// Cancelling either alias prompt returns an empty text. The aliases are stored as typed, before a
// dot is appended. With no marks, only rows whose PK cell is exactly "PK" are marked. For example,
// aliases a and b with ID marked give "Where a.ID = b.ID".
QString ColumnsForm::CodeJoin() {
    QString first = App().joinAliasA;
    if (!AskText(QStringLiteral("Code Join"), QStringLiteral("First") + QStringLiteral(" Alias:"), first)) return {};
    QString second = App().joinAliasB;
    if (!AskText(QStringLiteral("Code Join"), QStringLiteral("Second") + QStringLiteral(" Alias:"), second)) return {};
    App().joinAliasA = first;
    App().joinAliasB = second;
    if (!first.endsWith(QLatin1Char('.'))) first += QLatin1Char('.');
    if (!second.endsWith(QLatin1Char('.'))) second += QLatin1Char('.');
    const int count = TolmaQ.rst ? int(TolmaQ.rst->recordCount()) : 0;
    if (markedNames().isEmpty())
        for (int r = 0; r < count; ++r)
            if (cell(r, ColumnField::PK) == QLatin1String("PK")) SetMark(r, true);
    QStringList conditions;
    for (const QString& name : markedNames()) conditions << first + name + QStringLiteral(" = ") + second + name;
    return QStringLiteral("Where ") + conditions.join(kCrLf + QStringLiteral("  and ")) + kCrLf;
}

// ---- report area ----

QString ColumnsForm::ReportText() const { return Texto->buffer().text(); }

// Replaces the whole editor text with the old text plus a line break, the new text and a line
// break.
void ColumnsForm::AppendReport(const QString& text) {
    Texto->setProgramText(ReportText() + kCrLf + text + kCrLf);
}

// Each node goes under the item registered for its parent key, or under the root when that key is
// unknown. A child listed before its parent therefore lands at the root.
void ColumnsForm::fillTree() {
    Tree->clear();
    std::map<QString, QTreeWidgetItem*> byKey;
    auto* root = new QTreeWidgetItem(Tree, {windowTitle()});
    byKey[QStringLiteral("root")] = root;
    for (const ConstraintNode& node : columns_.constraintTree()) {
        const auto parent = byKey.find(node.parent);
        QTreeWidgetItem* item = parent == byKey.end() ? new QTreeWidgetItem(root, {node.text})
                                                      : new QTreeWidgetItem(parent->second, {node.text});
        if (!node.key.isEmpty()) byKey[node.key] = item;
    }
}

// Shows the PK and FK count columns once their values are loaded. It then rebuilds the tree and
// appends the report.
void ColumnsForm::LoadKeys() {
    if (!ensureColumns()) return;
    BusyOn();
    const QString report = columns_.LoadKeys();
    BusyOff();
    if (const int pk = List->columnIndex(ColumnField::PK); pk >= 0) List->setColumnVisible(pk, true);
    if (const int fk = List->columnIndex(ColumnField::FKCount); fk >= 0) List->setColumnVisible(fk, true);
    List->refresh();
    fillTree();
    AppendReport(report);
}

// The busy pointer's scope ends before the report is appended.
void ColumnsForm::ShowIndexes() {
    if (!ensureColumns()) return;
    QString report;
    {
        BusyPointer busy;
        report = columns_.DescribeIndexes();
    }
    AppendReport(report);
}

// ---- add mode ----

void ColumnsForm::SetAddMode(bool on) {
    // Does nothing when the mode is unchanged. The pending row is committed before the mode flips.
    if (addMode_ == on) return;
    List->updateRow();
    addMode_ = on;
    List->setAllowAddNew(on);
    ExecuteAddCmd->setVisible(on);
    if (QAction* entry = Entry(QStringLiteral("AddMnu"))) entry->setChecked(on);
    if (on) List->setCurrentCell(std::max(0, List->currentRow()), List->columnIndex(ColumnField::Colname));
    // Each toggle adds 20 to the "Split" tag.
    SetTagValue(QStringLiteral("Split"), QString::number(TagValue(QStringLiteral("Split")).toInt() + 20));
    // Moving the grid to y -1 makes its top differ, so layoutTop places it again.
    List->move(List->x(), -1);
    layoutTop();
    splitter_->relayout();
}

void ColumnsForm::GenerateAddColumns() {
    // Stops when the pending row cannot be committed, for example a new row with a blank type. The
    // script is built from the "ADDNEW" rows before add mode is turned off.
    if (!List->updateRow()) return;
    if (!ensureColumns()) return;
    const QString script = columns_.ColumnsScript(QStringLiteral("ADDNEW"));
    SetAddMode(false);
    NavigatorFor(QStringLiteral("The SQL window")).showInSqlWindow(QStringLiteral("SQL-Utils.txt"), script, false, true);
}

// ---- keys and clicks ----

AskingSqlWindow& ColumnInsertTarget() {
    static AskingSqlWindow target;
    return target;
}

void RememberAskingSqlWindow(CommandWindow& window, std::function<bool()> hasSelection,
                             std::function<void(const QString& text)> insert) {
    // The asking window is accepted for 15 seconds after it registers.
    ColumnInsertTarget() = {&window, QDateTime::currentDateTime().addSecs(15), std::move(hasSelection), std::move(insert)};
}

// Inserts only when the target is still registered and within its time, has an insert function,
// and has no selection. It inserts a space and the current column's lowercased name, then brings
// the asking window forward.
bool ColumnsForm::insertIntoAskingWindow() {
    AskingSqlWindow& target = ColumnInsertTarget();
    if (!target.window || !IsCommandWindowRegistered(target.window) || QDateTime::currentDateTime() > target.until) return false;
    if (!target.insert || (target.hasSelection && target.hasSelection())) return false;
    const int record = CurrentRecord();
    if (record < 0) return false;
    target.insert(QLatin1Char(' ') + cell(record, ColumnField::Colname).toLower());
    ShowChild(*target.window);
    return true;
}

// F6 moves focus from the grid to the editor on a key press, and back to the grid on a key release
// in the editor. Enter outside add mode is consumed only when a column was inserted; otherwise the
// grid handles it.
bool ColumnsForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == List->view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F6) {
            Texto->setFocus();
            return true;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !addMode_ && insertIntoAskingWindow()) return true;
    }
    if (watched == Texto && event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F6) {
        List->view()->setFocus();
        return true;
    }
    if (watched == Texto->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The line under the pointer: the caret moves only after this filter.
        const int at = Texto->lineAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // When no line lies under the pointer, the caret's line is used instead.
        const QString line = ReportText().split(kCrLf).value(at < 0 ? Texto->caretLine() : at);
        if (line.contains(QStringLiteral("Ctrl-K"))) {
            RunCommand(QStringLiteral("F&K && Constraints"), [this] { LoadKeys(); });
            return true;
        }
        if (line.contains(QStringLiteral("Ctrl-I"))) {
            RunCommand(QStringLiteral("Indexes"), [this] { ShowIndexes(); });
            return true;
        }
    }
    if (watched == Texto->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && itemMenu_) {
        // The menu opens 100 twips below the pointer.
        itemMenu_->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() + QPoint(0, TwipsToPixels(100)));
        return true;
    }
    return ChildWindow::eventFilter(watched, event);
}

// ---- opening ----

ColumnsForm* TableWindowShowing(const QString& databaseId) {
    // Matches the full name exactly and case-sensitively, and skips unloaded windows. An empty id
    // gives null.
    if (databaseId.isEmpty()) return nullptr;
    for (CommandWindow* window : LoadedCommandWindows()) {
        auto* form = qobject_cast<ColumnsForm*>(window->commandObject());
        if (form && !form->IsUnloaded() && form->DBFullName() == databaseId) return form;
    }
    return nullptr;
}

void RegisterTableWindowKind() {
    WindowKind kind;
    kind.tipo = kTipoColumnsForm;
    // A window opened by kind runs Init before it is returned.
    kind.open = [](const QString&) -> CommandWindow* {
        auto* window = &NewFrameChild<ColumnsForm>();
        window->Init();
        return window;
    };
    kind.restore = [](const WindowRestoreRequest&) -> RestorableWindow* {
        ColumnsForm& window = newWindow();
        ShowChild(window);
        return &window;
    };
    Kinds().add(std::move(kind));
}

// The object id is sent with kVerbDataBaseId, so a window already showing this table is brought
// forward and becomes the target instead of opening a second one. A new window that cannot load
// the table is closed. An exception closes it, clears the busy pointer and is rethrown. Only a
// successful open is logged.
bool DescTable(const OraObjInfo& table) {
    const QString id = DatabaseObjectId(table);
    SetCommandArgument(id);
    CommandWindow* main = Mdi().host ? Mdi().host->MainCommandWindow() : nullptr;
    if (FindWindowAnswering(kVerbDataBaseId, main)) {
        CommandWindow* found = TargetWindow();
        ShowChild(*found);
        SetTargetWindow(found);
        return true;
    }
    BusyOn();
    ColumnsForm* window = nullptr;
    try {
        window = &newWindow();
        if (!window->ShowTable(table)) {
            // Closed as the user closes it: a window that never showed a table keeps no state.
            window->close();
            BusyOff();
            return false;
        }
    } catch (...) {
        BusyOff();
        if (window) window->close();
        throw;
    }
    ShowChild(*window);
    SetTargetWindow(window);
    BusyOff();
    LogActivity(QStringLiteral("Open"), ObjectLabel(table), QString(), CurrentConnection().server, QString());
    return true;
}

// A blank name returns false. Catalogue dialects fold the names as the engine stores them and may
// keep a type other than TABLE, such as a view. Other dialects without the Oracle dictionary pass
// the trimmed name on unchanged, with no ID.
bool DescribeTable(const QString& name, const QString& owner) {
    if (name.trimmed().isEmpty()) return false;
    OraObjInfo table;
    table.Tipo = QStringLiteral("Table");
    table.Nom = name.trimmed();
    const db::Dialect& dialect = CurrentDialect();
    if (dialect.catalog()) {
        table.Nom = dialect.storedName(table.Nom);
        table.owner = CatalogOwner(dialect.storedName(owner));
        try {
            const CatalogAccess access = CurrentCatalog(QStringLiteral("Desc Table"));
            const std::optional<db::CatalogTable> found = access.catalog.table(access.connection, table.owner, table.Nom);
            if (!found) {
                PromptSet(QStringLiteral("Table not found:"));
                PromptAddLine(dialect.qualified(table.owner, table.Nom));
                PromptShow(QStringLiteral("Desc Table"));
                return false;
            }
            table.Nom = found->name;
            table.owner = found->owner;
            if (found->type != QLatin1String("TABLE")) table.Tipo = found->type;
        } catch (const RaisedError& error) {
            ReportError(QStringLiteral("Desc Table"), error.info());
            return false;
        }
    } else if (dialect.oracleDictionary()) {
        // The name and owner are uppercased, and the owner defaults to the connected user.
        // DoubleSingleQuotes keeps a quote in a name from ending the literal.
        table.Nom = table.Nom.toUpper();
        table.owner = (owner.isEmpty() ? CurrentConnection().user : owner).toUpper();
        const bool userViews = DictionaryPrefix().compare(QLatin1String("USER"), Qt::CaseInsensitive) == 0;
        QString sql = QStringLiteral("Select object_id ObjID, object_type from ") + DictionaryPrefix() + QStringLiteral("_objects");
        SqlAppend(sql, QStringLiteral("where object_name = '") + DoubleSingleQuotes(table.Nom) + QLatin1Char('\''));
        SqlAppend(sql, QStringLiteral("and object_type in ('TABLE', 'VIEW')"));
        // The USER_ views have no owner column: they hold the connected user's objects only.
        if (!userViews) SqlAppend(sql, QStringLiteral("and owner = '") + DoubleSingleQuotes(table.owner) + QLatin1Char('\''));
        try {
            const RecordsetRef found = GetRecordset(sql, false);
            // The ID is taken only from a row that has both columns. An ID of 0 afterwards means
            // not found.
            if (!found->eof() && found->fieldCount() > 1) {
                table.ID = found->value(0).toInt();
                table.Tipo = found->value(1).toString();
            }
        } catch (const RaisedError& error) {
            ReportError(QStringLiteral("Desc Table"), error.info());
            return false;
        }
        if (table.ID == 0) {
            PromptSet(QStringLiteral("Table not found:"));
            PromptAddLine(QualifiedName(table.owner, table.Nom));
            PromptShow(QStringLiteral("Desc Table"));
            return false;
        }
    }
    return DescTable(table);
}

namespace {
// One chooser for the process. It stays empty until SetTableChooser installs one.
ObjectChooser& tableChooser() {
    static ObjectChooser chooser;
    return chooser;
}
}  // namespace

void SetTableChooser(std::function<int(const QString& caption, TolmaQuery& rows)> chooser) {
    tableChooser() = std::move(chooser);
}

// A blank name does nothing. Without the dictionary capability the name goes straight to
// DescribeTable. Without an installed chooser the fallback returns -1. Exceptions are shown as a
// critical message rather than passed on.
void DescByName(const QString& name) {
    if (name.trimmed().isEmpty()) return;
    try {
        QString pattern = name.trimmed();
        // No dictionary to search there: the name is the table's.
        if (!CurrentDialect().has(db::Capability::Dictionary)) {
            DescribeTable(pattern, QString());
            return;
        }
        OraObjInfo info;
        const ObjectChooser choose = tableChooser() ? tableChooser() : [](const QString&, TolmaQuery&) { return -1; };
        if (!FindObjectNamed(pattern, QStringLiteral("4,2"), info, choose)) return;
        DescTable(info);
    } catch (const std::exception& e) {
        CurrentDialogs().message(QStringLiteral("Desc Table"), ExceptionText(e), MsgIcon::Critical);
    }
}
