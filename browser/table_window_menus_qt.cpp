// The table window's menu bar, built from one table of entries; the Columns menu is also the
// grid's right-click menu and the Item menu the text area's.
#include "browser/table_window.h"
#include "dictionary/source.h"
#include "editor/identifier_lookup.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/clipboard_qt.h"
#include "foundation/dialogs.h"
#include "foundation/features.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "foundation/window_commands.h"
#include "grid/result_grid_widget.h"
#include "printing/print_menu_qt.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/mdi_menus_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/options.h"
#include "tasks/document_files.h"
#include "tasks/task_store.h"
#include "foundation/paths.h"
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

namespace {
using Row = WindowMenuRow<ColumnsForm>;
using W = ColumnsForm;


// Scripts go to the SQL window's "SQL-Utils.txt" document. The text is first stored with
// PromptSet, and what PromptText then returns is what the SQL window gets. Constraint templates,
// DDL and drop scripts all take this route.
void toUtilities(const QString& text) {
    PromptSet(text);
    NavigatorFor(QStringLiteral("The SQL window")).showInSqlWindow(QStringLiteral("SQL-Utils.txt"), PromptText(), false, true);
}

// Used for fragments meant to be pasted elsewhere (field lists, selects, declarations,
// parameters). The caller's title heads the confirmation message.
void toClipboard(const QString& text, const QString& title) {
    SetClipboardText(text);
    CurrentDialogs().message(title, QStringLiteral("Text is on the clipboard."), MsgIcon::Information);
}

// Splits at the first dot only: "HR.EMP" gives {"HR", "EMP"}, "EMP" gives {"", "EMP"} and "A.B.C"
// gives {"A", "B.C"}. An empty owner is passed on unchanged.
std::pair<QString, QString> splitIdentifier(const QString& identifier) {
    const qsizetype dot = identifier.indexOf(QLatin1Char('.'));
    if (dot < 0) return {QString(), identifier};
    return {identifier.left(dot), identifier.mid(dot + 1)};
}

// The Item menu entries act on the identifier that IdentifierAt finds in the text area's buffer,
// not on the grid.
QString identifier(W& w) { return IdentifierAt(w.Texto->buffer()); }

// The whole table's query from ViewDataText goes through the prompt store to "Queries-1.txt". Its
// first flag is true, unlike the script route.
void viewTableData(W& w) {
    PromptSet(w.ViewDataText());
    NavigatorFor(QStringLiteral("The SQL window")).showInSqlWindow(QStringLiteral("Queries-1.txt"), PromptText(), true, true);
}

// The note reads "NAME (TYPE, OWNER)", for example "EMP (TABLE, HR)", built from the hidden
// labels. The text is set as the command argument before the add verb is sent to the notes window.
void attachToTask(W& w) {
    CommandWindow* notes = WindowCommands().taskNotesWindow;
    if (!notes) RaiseFeatureUnavailable(QStringLiteral("The task notes"));
    SetCommandArgument(w.TableNom->text() + QStringLiteral(" (") + w.TableTipo->text() + QStringLiteral(", ") +
                       w.TableOwner->text() + QLatin1Char(')'));
    SendToWindow(*notes, kVerbAdd);
}

// A new source window with a text: the text goes to a file of the task folder of its own,
// which the source window then shows.
void toNewSourceWindow(const QString& table, const QString& text) {
    // The file name is made unique from "View-" plus the table name, so each joined view gets its
    // own file. When the write fails, no window is opened.
    const QString path = PathJoin(TaskFolder(), UniqueWindowFile(QStringLiteral("View-") + table, QStringLiteral("sql")));
    if (!WriteDocumentText(path, text)) return;
    NavigatorFor(QStringLiteral("The source window")).openFileWindow(path);
}

// One row per entry: object name, caption, shortcut, action and an optional kind. Entries sit
// under the MenuOfBar row that heads them (Table, Columns, Item). Rows with a null action get
// their handler in buildMenus through Entry, so their object names must stay as written there.
const Row kRows[] = {
    {"TableMenu", "&Table", {}, nullptr, MenuOfBar},
    {"ViewDataMnu", "View &Data", {}, [](W& w) { viewTableData(w); }},
    {"ViewJoinedMnu", "View Joined Data", {},
     [](W& w) {
         // The joined select is passed directly as the text, not through the prompt store.
         NavigatorFor(QStringLiteral("The SQL window")).showInSqlWindow(QStringLiteral("Queries-1.txt"), w.JoinedSelect(), false, true);
     }},
    {"KeysMnu", "F&K && Constraints", Qt::CTRL | Qt::Key_K, [](W& w) { w.LoadKeys(); }},
    {"IndexesMnu", "&Indexes", Qt::CTRL | Qt::Key_I, [](W& w) { w.ShowIndexes(); }},
    {"TriggersMnu", "&Triggers", Qt::CTRL | Qt::Key_T,
     [](W& w) { NavigatorFor(QStringLiteral("The references list")).referencedBy(w.TableNom->text(), QStringLiteral("Trigger")); }},
    {"ReferencedMnu", "&Referenced by...", {},
     [](W& w) { NavigatorFor(QStringLiteral("The references list")).referencedBy(w.TableNom->text()); }},
    {"AttachMnu", "Adjuntar a la Tarea", {}, [](W& w) { attachToTask(w); }},
    {nullptr, nullptr, {}, nullptr},
    {"PrintMenu(0)", "PrintMenu", {}, [](W& w) { PrintMenuCommand(w, 0, {}); }},
    {"PrintMenu(1)", "PrintMenu", {}, [](W& w) { PrintMenuCommand(w, 1, [&w] { return w.ReportText(); }); }},
    {nullptr, nullptr, {}, nullptr},
    {"CodeCreateMnu", "Code CREATE TABLE", {}, [](W& w) { toUtilities(w.getDDL()); }},
    {"MoveRebuildMnu", "Move && Rebuild Indexes", {}, [](W& w) { toUtilities(w.Columns().MoveAndRebuildScript()); }},
    {"EnableFkMnu", "Enable FK Constraints", {},
     [](W& w) {
         // Foreign keys are loaded only when keysLoaded reports false, so later uses reuse the
         // keys already loaded. The two entries that follow do the same before building their
         // scripts.
         if (!w.Columns().keysLoaded()) w.LoadKeys();
         toUtilities(w.Columns().EnableDisableScript(true));
     }},
    {"DisableFkMnu", "Disable FK Constraints", {},
     [](W& w) {
         if (!w.Columns().keysLoaded()) w.LoadKeys();
         toUtilities(w.Columns().EnableDisableScript(false));
     }},
    {"DropCheckMnu", "Drop Check Constraints", {},
     [](W& w) {
         if (!w.Columns().keysLoaded()) w.LoadKeys();
         toUtilities(w.Columns().dropCheckScript());
     }},
    {nullptr, nullptr, {}, nullptr},
    {"DropMnu", "&Drop", {}, [](W& w) { DropObject(ObjectTitle(w.TableTipo->text(), w.TableOwner->text(), w.TableNom->text())); }},

    {"ColumnsMenu", "&Columns", {}, nullptr, MenuOfBar},
    {"AddMnu", "&Add", {}, [](W& w) { w.SetAddMode(!w.AddMode()); }, EntryCheckable},
    {"InvertMnu", "Invert Selection", {}, [](W& w) { w.InvertSelection(); }},
    {nullptr, nullptr, {}, nullptr},
    {"ColViewDataMnu", "&View Data", {},
     [](W& w) {
         PromptSet(w.SelectText());
         NavigatorFor(QStringLiteral("The SQL window")).showInSqlWindow(QStringLiteral("Queries-1.txt"), PromptText(), true, true);
     }},
    {"ColViewJoinedMnu", "View Joined Data", {},
     [](W& w) {
         NavigatorFor(QStringLiteral("The SQL window")).showInSqlWindow(QStringLiteral("Queries-1.txt"), w.JoinedSelect(), false, true);
     }},
    {"FieldsListMnu", "Fields List", {}, [](W& w) { toClipboard(w.FieldsList(), QStringLiteral("Fields List...")); }},
    {"JoinedViewMnu", "Create a Joined &View", {}, nullptr},
    {nullptr, nullptr, {}, nullptr},
    {"CodeFkMnu", "Code &Foreign Key", {}, [](W& w) { toUtilities(w.Columns().ForeignKeyTemplate(w.CurrentRecord())); }},
    {"CodeUniqueMnu", "Code &Unique Constraint", {},
     [](W& w) { toUtilities(w.Columns().UniqueConstraintTemplate(w.CurrentRecord())); }},
    {"CodeCheckMnu", "Code &Conditional constraint", {},
     [](W& w) { toUtilities(w.Columns().CheckConstraintTemplate(w.CurrentRecord())); }},
    {"CreateIndexMnu", "Create &Index", {},
     [](W& w) { toUtilities(w.Columns().CreateIndexTemplate(w.CurrentRecord(), CurrentOptions().indexesTablespace)); }},
    {nullptr, nullptr, {}, nullptr},
    {"CodeSelectMnu", "&Code Select...", {}, [](W& w) { toClipboard(w.SelectText(), QStringLiteral("Select...")); }},
    {"CodeTypeMnu", "Code ...%&TYPE", {}, [](W& w) { toClipboard(w.TypeDeclarations(), QStringLiteral("Declarations ...%TYPE")); }},
    {"CodeParamsMnu", "Code parameters", {}, [](W& w) { toClipboard(w.CodeParameters(), QStringLiteral("Code Parameters")); }},
    {"CodeDropColsMnu", "Code Drop columns", {}, [](W& w) { toUtilities(w.DropColumnsScript()); }},
    {"CodeAddColsMnu", "Code ALTER TABLE Add Columns...", {}, nullptr},
    {"ColCodeCreateMnu", "Code CREATE TABLE", {}, [](W& w) { toUtilities(w.getDDL()); }},
    {"CodeJoinMnu", "Code Join", {},
     [](W& w) {
         const QString text = w.CodeJoin();
         if (!text.isEmpty()) toClipboard(text, QStringLiteral("Code Join"));
     }},

    {"ItemMenu", "&Item", {}, nullptr, MenuOfBar},
    {"ColumnOfMnu", "&Column of ?", {}, [](W& w) { NavigatorFor(QStringLiteral("The object lists")).columnOf(identifier(w)); }},
    {"DescTableMnu", "&Desc Table", Qt::SHIFT | Qt::Key_F2, [](W& w) { DescByName(identifier(w)); }},
    {"ItemViewDataMnu", "View &Data", {},
     [](W& w) {
         // With focus in the grid, this acts like the table's View Data. Otherwise it views the
         // identifier at the text cursor: "HR.EMP" views EMP of HR, while "EMP" passes an empty
         // owner. An empty name does nothing.
         if (w.List->view()->hasFocus()) return viewTableData(w);
         const auto [owner, name] = splitIdentifier(identifier(w));
         if (!name.isEmpty()) NavigatorFor(QStringLiteral("The SQL window")).viewTableData(name, owner);
     }},
    {"ItemReferencedMnu", "&Referenced by...", {},
     [](W& w) {
         // Only the name part is used; any owner before the first dot is dropped.
         const QString name = splitIdentifier(identifier(w)).second;
         if (!name.isEmpty()) NavigatorFor(QStringLiteral("The references list")).referencedBy(name);
     }},
};
}  // namespace

// Searches the whole menu bar for an action with that object name. It returns nullptr when no row
// carries that name.
QAction* ColumnsForm::Entry(const QString& name) const { return MenuBar->findChild<QAction*>(name); }

// The rows must be added first, because the connects below and the menu look-ups find their
// actions and menus by object name.
void ColumnsForm::buildMenus() {
    MenuBar = NewWindowMenuBar(this);
    // Every row's action runs through RunCommand, with the row's position text as its caption.
    AddWindowMenuRows(MenuBar, *this, kRows, [this](const QString& position, const std::function<void()>& call) { RunCommand(position, call); });
    SetUpPrintMenu(*this);
    // Entries that open other windows with this window's texts.
    connect(Entry(QStringLiteral("JoinedViewMnu")), &QAction::triggered, this, [this] {
        RunCommand(QStringLiteral("Create a Joined View"), [this] {
            // For owner HR and table EMP, this gives "CREATE VIEW HR.EMP as", then a line break
            // and the joined select. The new source window's file is named from the table.
            const QString text = QStringLiteral("CREATE VIEW ") + TableOwner->text() + QLatin1Char('.') + TableNom->text() +
                                 QStringLiteral(" as ") + kCrLf + JoinedSelect();
            toNewSourceWindow(TableNom->text(), text);
        });
    });
    connect(Entry(QStringLiteral("CodeAddColsMnu")), &QAction::triggered, this, [this] {
        RunCommand(QStringLiteral("Code ALTER TABLE Add Columns"), [this] {
            // The grid row is updated before the marks are read.
            List->updateRow();
            // The script takes the marked rows; with none, the current one.
            bool any = false;
            // The loop stops at the first marked record. With no column set bound (TolmaQ.rst
            // null) it never runs, and any stays false.
            for (int r = 0; TolmaQ.rst && r < TolmaQ.rst->recordCount() && !any; ++r) any = IsMarked(r);
            // With nothing marked, the current row is marked and stays marked after the script.
            // With no current row either, the script gets no marked rows.
            if (!any && CurrentRecord() >= 0) SetMark(CurrentRecord(), true);
            toUtilities(Columns().ColumnsScript(QStringLiteral("ADD")));
        });
    });
    // These look-ups return nullptr if the MenuOfBar rows' object names change.
    columnsMenu_ = MenuBar->findChild<QMenu*>(QStringLiteral("ColumnsMenu"));
    itemMenu_ = MenuBar->findChild<QMenu*>(QStringLiteral("ItemMenu"));

    // These menus are added after the window's own menus, so they appear to their right.
    AddToolsMenu(MenuBar, MenuShortcuts::TextOnly);
    AddOptionsMenu(MenuBar, *this, MenuShortcuts::TextOnly);

    AddWindowsMenu(MenuBar, *this);
}
