// The SQL window's menu bar, built from one table of entries.
#include "editor/editor_commands_qt.h"
#include "printing/print_menu_qt.h"
#include "sqlwindow/sql_window.h"
#include "sqlwindow/macros_window.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/mdi_menus_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/tools_commands.h"
#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {
using Row = WindowMenuRow<DataForm>;
}  // namespace

// Adds one named entry to a menu of this window, owned by the window; the callable is moved into
// AddWindowMenuEntry, so the caller's copy is left moved-from.
QAction* DataForm::addEntry(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut,
                            std::function<void()> action) {
    return AddWindowMenuEntry(this, menu, name, caption, shortcut, std::move(action));
}

// Looks the action up by object name among all descendants of MenuBar, so buildMenus must have set
// MenuBar before any call. It gives nullptr when no entry has that name, and an unspecified one of
// equal depth when two share it.
QAction* DataForm::Entry(const QString& name) const { return MenuBar->findChild<QAction*>(name); }

// The steps are in order: the bar is created, the table's rows are added, the print and Windows
// menus are set up, and the Edit menu, which the table names but leaves empty, is filled last.
// Each later step finds what an earlier one made.
void DataForm::buildMenus() {
    using W = DataForm;
    // The table is static and built once for every window: its lambdas capture nothing and get the
    // window as W&, so one table serves all instances. MenuOfBar rows name the bar's menus, and
    // "EditMenu" among them is found by that name below. Rows such as IgnoreErrorsMnu and
    // MultilineMnu carry no action and only hold a checked state. The PrintMenu(1) text supplier
    // captures the window by reference, so it must not be kept past the window.
    static const Row rows[] = {
        {"FileMenu", "&File", {}, nullptr, MenuOfBar},
        {"FileMenu(1)", "&Load", {}, [](W& w) { w.fileCommand(QStringLiteral("&Load")); }},
        {"FileMenu(2)", "&Save", Qt::CTRL | Qt::Key_S, [](W& w) { w.fileCommand(QStringLiteral("&Save")); }},
        {"FileMenu(3)", "Save &As...", {}, [](W& w) { w.fileCommand(QStringLiteral("Save &As...")); }},
        {"SaveCompareMnu", "Save for Compare", {}, [](W& w) { w.saveForCompare(); }},
        {"CompareSavedMnu", "Compare to Saved", {}, [](W& w) { w.compareToSaved(); }},
        {"AttachMnu", "Adjuntar a la Tarea", {}, [](W& w) { w.attachToTask(); }},
        {nullptr, nullptr, {}, nullptr},
        {"FileMenu(5)", "&Clear", {}, [](W& w) { w.fileCommand(QStringLiteral("&Clear")); }},
        {nullptr, nullptr, {}, nullptr},
        {"PrintMenu(0)", "PrintMenu", {}, [](W& w) { PrintMenuCommand(w, 0, {}); }},
        {"PrintMenu(1)", "PrintMenu", {}, [](W& w) { PrintMenuCommand(w, 1, [&w] { return w.editor().text(); }); }},

        {"EditMenu", "&Edit", {}, nullptr, MenuOfBar},

        {"CommandMenu", "&Command", {}, nullptr, MenuOfBar},
        {"ExecuteQ", "&Execute Query", Qt::Key_F9, [](W& w) { w.run(); }},
        {"ReformatMnu", "&Reformat", Qt::CTRL | Qt::Key_Q, [](W& w) { w.ReFormatSQL(); }},
        {"ExplainPlanMnu", "Explain &Plan", Qt::Key_F11, [](W& w) { w.ExplainPlan(); }},
        {"ExecuteSyncMnu", "Execute on All Sync Servers", Qt::CTRL | Qt::SHIFT | Qt::Key_F9,
         [](W& w) { w.ExecuteOnAllSyncServers(); }},
        {nullptr, nullptr, {}, nullptr},
        {"ConvertMnu", "Convert ; to --*--", {}, [](W& w) { w.runner_.ConvertToSeparators(); }},
        {"ExecuteMoveMnu", "Execute and move", Qt::SHIFT | Qt::Key_F12, [](W& w) { w.ExecuteAndMove(); }},
        {"ExecuteScriptMnu", "Execute as &Script", Qt::CTRL | Qt::Key_F12, [](W& w) { w.ExecuteAsScript(); }},
        {"ClearRunMnu", "Clear Run comments", {}, [](W& w) { w.runner_.ClearRunComments(); }},
        {"IgnoreErrorsMnu", "Ignore Errors", {}, nullptr, EntryCheckable},
        {"CopyVBMnu", "Copy for &VB", {}, [](W& w) { w.copyForVb(); }},
        {nullptr, nullptr, {}, nullptr},
        {"AddSemicolonMnu", "Add ; to every line", {}, [](W& w) { w.runner_.AddSemicolonToEveryLine(); }},
        {"ExpandMacrosMnu", "E&xpand macros", {}, [](W& w) { w.expandMacros(); }},
        {"ColorateMnu", "Colorate", {}, [](W& w) { w.colorate(); }},
        {"MacrosMnu", "&Macros", Qt::CTRL | Qt::Key_K, [](W& w) { w.guarded(QStringLiteral("Macros"), [] { ShowMacrosWindow(); }); }},

        {"DataMenu", "&Data", {}, nullptr, MenuOfBar},
        {"AllowAddNewMnu", "Allow Add &New", {}, [](W& w) { w.allowAddNew(); }, EntryCheckable},
        {"MultilineMnu", "&Multiline Edit Box", {}, nullptr, EntryCheckable},
        {"PasteOverMnu", "Paste Over Data", {}, [](W& w) { w.pasteOverData(); }},
        {"PasteInsertMnu", "Paste Inserting Data", {}, [](W& w) { w.pasteInsertingData(); }},
        {nullptr, nullptr, {}, nullptr},
        {"CommitMnu", "&Commit", Qt::SHIFT | Qt::Key_F9, [](W& w) { w.Commit(); }},
        {"RollbackMnu", "&RollBack", {}, [](W& w) { w.Rollback(); }},
        {nullptr, nullptr, {}, nullptr},
        {"CompareResultsMnu", "Co&mpare Results", {}, [](W& w) { w.compareResults(); }},
        {"SaveCsvMnu", "Save to File (.csv)", {}, [](W& w) { w.saveToCsv(); }},

        {"ItemMenu", "&Item", {}, nullptr, MenuOfBar},
        {"ColumnOfMnu", "Co&lumn of ?", {}, [](W& w) { w.itemCommand(ItemCommand::ColumnOf); }},
        {"DescTableMnu", "&Desc Table", {}, [](W& w) { w.itemCommand(ItemCommand::DescTable); }},
        {"ViewDataMnu", "View &Data", {}, [](W& w) { w.itemCommand(ItemCommand::ViewData); }},
        {"ViewCodeMnu", "View &Code", Qt::SHIFT | Qt::Key_F2, [](W& w) { w.itemCommand(ItemCommand::ViewCode); }},
        {"ReferencedByMnu", "&Referenced by...", {}, [](W& w) { w.itemCommand(ItemCommand::ReferencedBy); }},
        {nullptr, nullptr, {}, nullptr},
        {"ToSqlWindowMnu", "&To SQL Window", {}, [](W& w) { w.toSqlWindow(); }},
        {"ColumnsListMnu", "Columns List", {}, [](W& w) { w.columnsList(); }},
        {"CodeUpdateMnu", "Code Update (modified values)", {}, [](W& w) { w.codeDml(DmlKind::Update); }},
        {"CodeInsertMnu", "Code Insert", {}, [](W& w) { w.codeDml(DmlKind::Insert); }},
        {"CodeUpdateAllMnu", "Code Update (all rows)", {}, [](W& w) { w.codeUpdateAllRows(); }},
        {nullptr, nullptr, {}, nullptr},
        {"OpenObjectMnu", "Open Object", {}, [](W& w) { w.openObject(); }},
        {"KillSessionMnu", "Kill Session", {}, [](W& w) { w.killSession(); }},
        {nullptr, nullptr, {}, nullptr},
        {"NavigateMnu", "&Navigate RELA_", Qt::CTRL | Qt::Key_N, [](W& w) { w.navigateRela(); }},
        {"NavigateBackMnu", "Navigate &Back", {}, [](W& w) { w.navigateBack(); }},
        {"SetCurrentMnu", "S&et Current (single value)", Qt::CTRL | Qt::Key_Y, [](W& w) { w.setCurrent(false); }},
        {"SetCurrentRowMnu", "Set Curr. (Entire &Row)", Qt::CTRL | Qt::Key_T, [](W& w) { w.setCurrent(true); }},
        {"WhereCurrMnu", "Where [Curr_...", Qt::CTRL | Qt::Key_W, [](W& w) { w.whereCurr(); }},

        // F8 and Ctrl+Shift+F3 are the frame's keys too: this window takes them in eventFilter.
        {"ToolsMenu", "&Tools", {}, nullptr, MenuOfBar},
        {"ToolMenu(0)", "&SQL Window\tF8", {}, [](W& w) { ToolsCommand(kToolSqlWindow, w.SQLWindowIndex); }},
        {"ToolMenu(1)", "Search All Source\tCtrl+Shift+F3", {}, [](W&) { ToolsCommand(kToolSearchSource); }},
        {nullptr, nullptr, {}, nullptr},
        {"ToolMenu(6)", "DB Sessio&ns", {}, [](W&) { ToolsCommand(kToolSessions); }},
        {"ToolMenu(7)", "DB Loc&ks", {}, [](W&) { ToolsCommand(kToolLocks); }},
        {nullptr, nullptr, {}, nullptr},
        {"ToolMenu(9)", "&History", Qt::CTRL | Qt::Key_H, [](W&) { ToolsCommand(kToolHistory); }},

        {"OptionsMenu", "&Options", {}, nullptr, MenuOfBar},
        {"Opt(1)", "&General", {}, [](W& w) { w.optionCommand(1); }},
        {"Opt(2)", "&Connection", {}, [](W& w) { w.optionCommand(2); }},
        {"Opt(3)", "&SQL Window", {}, [](W& w) { w.optionCommand(3); }},
        {"Opt(4)", nullptr, {}, nullptr},
        {"Opt(5)", "&Font", {}, [](W& w) { w.optionCommand(5); }},
        {"Opt(6)", "Show &Line&&Col", {}, [](W& w) { w.optionCommand(6); }, EntryCheckable | EntryChecked | EntryHidden | EntryIniTag},
        {"Opt(7)", "Show Elapsed &Time", {}, [](W& w) { w.optionCommand(7); }, EntryCheckable | EntryChecked | EntryHidden | EntryIniTag},
        {"Opt(8)", nullptr, {}, nullptr},
        {"Opt(9)", "Log Session", {}, [](W& w) { w.optionCommand(9); }, EntryCheckable | EntryChecked},
    };

    // MenuBar is assigned before any row is added, so Entry and the findChild calls below search
    // this bar.
    MenuBar = NewWindowMenuBar(this);
    // Passing *this makes each row's lambda run against this window when its action fires, rather
    // than against any one fixed at table construction.
    AddWindowMenuRows(MenuBar, *this, rows);
    // This runs after the rows, because the PrintMenu(0) and PrintMenu(1) entries it works on
    // exist only once AddWindowMenuRows has added them.
    SetUpPrintMenu(*this);
    AddWindowsMenu(MenuBar, *this);
    // This depends on the table's "EditMenu" object name: renaming that row makes findChild return
    // nullptr here, and that null menu is handed to fillEditMenu.
    editCommands_->fillEditMenu(MenuBar->findChild<QMenu*>(QStringLiteral("EditMenu")));
}
