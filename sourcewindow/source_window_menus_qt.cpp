// The source window's menu bar, built from one table of entries, and the commands of its
// Procedure, Debug and Item menus.
#include "db/current_connection.h"
#include "db/sql_one.h"
#include "dictionary/source.h"
#include "editor/editor_buffer.h"
#include "editor/editor_commands_qt.h"
#include "editor/identifier_lookup.h"
#include "editor/sql_editor_widget.h"
#include "editor/sql_format.h"
#include "foundation/app_context.h"
#include "foundation/clipboard_qt.h"
#include "foundation/dialogs.h"
#include "foundation/features.h"
#include "foundation/layout_qt.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "printing/print_menu_qt.h"
#include "sourcewindow/debug_external_form.h"
#include "sourcewindow/source_window.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/mdi_menus_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/options_form.h"
#include "tasks/window_state.h"
#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {
using Row = WindowMenuRow<TextForm>;
// The procedure commands, hidden in text mode.
constexpr unsigned Proc = EntryGrouped;


// The owner and name of an identifier written as owner.name or name.
std::pair<QString, QString> splitIdentifier(const QString& identifier) {
    // Only the first dot splits. "HR.EMP" gives ("HR", "EMP") and "A.B.C" gives ("A", "B.C").
    // Without a dot the owner is an empty string and the whole identifier is the name.
    const qsizetype dot = identifier.indexOf(QLatin1Char('.'));
    if (dot < 0) return {QString(), identifier};
    return {identifier.left(dot), identifier.mid(dot + 1)};
}

SynchronizedServers& synchronizedServers() {
    // When the application context holds no synchronized servers, RaiseFeatureUnavailable is
    // called before the pointer is dereferenced on the next line.
    if (!App().synchronizedServers) RaiseFeatureUnavailable(QStringLiteral("Execution on synchronized servers"));
    return *App().synchronizedServers;
}
}  // namespace

QAction* TextForm::addEntry(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut,
                            std::function<void()> action) {
    // This wraps AddWindowMenuEntry with this form as the owner. It is used for the Tools entry
    // added after the table.
    return AddWindowMenuEntry(this, menu, name, caption, shortcut, std::move(action));
}

// The name is the first field of a row in the table in buildMenus, such as "CompileMnu". findChild
// returns null when no action under MenuBar has that name.
QAction* TextForm::Entry(const QString& name) const { return MenuBar->findChild<QAction*>(name); }

void TextForm::buildMenus() {
    using W = TextForm;
    // The rows go to AddWindowMenuRows in order. Each row gives an object name, a caption, a
    // shortcut, a command run on the form, and optional flags such as MenuOfBar or Proc. Proc is
    // set on the Procedure menu row itself, but only on single rows of the Debug menu.
    static const Row rows[] = {
        {"FileMenu", "&File", {}, nullptr, MenuOfBar},
        {"FileMenu(0)", "&New", {}, [](W& w) { w.fileCommand(QStringLiteral("&New")); }},
        {"FileMenu(1)", "&Open", {}, [](W& w) { w.fileCommand(QStringLiteral("&Open")); }},
        {"FileMenu(2)", "&Save", {}, [](W& w) { w.fileCommand(QStringLiteral("&Save")); }},
        {"FileMenu(3)", "Save &As...", {}, [](W& w) { w.fileCommand(QStringLiteral("Save &As...")); }},
        {nullptr, nullptr, {}, nullptr},
        {"SqlPlusMnu", "Save for Sql &Plus (1.sql)", {}, [](W& w) { w.SaveForSqlPlus(); }},
        {"EditModeMnu", "Edit Mode Text", {}, [](W& w) { w.SetTextMode(!w.TextMode()); }},
        {nullptr, nullptr, {}, nullptr},
        {"PrintMenu(0)", "PrintMenu", {}, [](W& w) { PrintMenuCommand(w, 0, {}); }},
        {"PrintMenu(1)", "PrintMenu", {}, [](W& w) { PrintMenuCommand(w, 1, [&w] { return w.Text(); }); }},

        {"ProcMenu", "&Procedure", {}, nullptr, MenuOfBar | Proc},
        {"ColorMnu", "&Color", {}, [](W& w) { w.colorate(); }},
        // The whole text: the formatter keeps a view's "VIEW name as" header on its line.
        {"ReformatMnu", "&Reformat SQL", Qt::CTRL | Qt::Key_Q,
         [](W& w) {
             // Replacing the range from 0 to the length rewrites the whole buffer with the
             // formatted text. The selection is then put at the start and colorate runs again on
             // the new text.
             EditorBuffer& text = w.Texto->buffer();
             text.replaceRange(0, text.length(), PrettySQL(text.text()));
             text.setSelection(0, 0);
             w.colorate();
         }},
        {"CompileMnu", "Com&pile", Qt::Key_F9, [](W& w) { w.compileCommand(); }},
        {"CompileSyncMnu", "Compile on sincronized servers", Qt::CTRL | Qt::SHIFT | Qt::Key_F9,
         [](W& w) { w.CompileOnSynchronizedServers(); }},
        {"DropMnu", "Drop", {}, [](W& w) { w.dropObject(); }},
        {nullptr, nullptr, {}, nullptr},
        {"NextErrorMnu", "&Next Error", Qt::Key_F7, [](W& w) { w.NextError(1); }},
        {"PreviousErrorMnu", "&Previous Error", Qt::SHIFT | Qt::Key_F7, [](W& w) { w.NextError(-1); }},
        {"GotoLineMnu", "Goto  &Line", Qt::CTRL | Qt::Key_G,
         [](W& w) {
             QString line;
             // GotoLine is only called when AskText returns true. The line it gets is whatever the
             // user typed into the initially empty string.
             if (AskText(QStringLiteral("Goto Line"), QStringLiteral("Goto Line"), line)) w.GotoLine(line);
         }},
        {"BreakpointMnu", "Set breakpoint", Qt::CTRL | Qt::Key_F8, [](W& w) { w.setBreakpoint(); }},
        {"RefreshErrorsMnu", "Refresh &Error list", {}, [](W& w) { w.RefreshErrorList(); }},
        {nullptr, nullptr, {}, nullptr},
        {"PublicSynonymMnu", "Create Public Synonym", Qt::SHIFT | Qt::Key_F9, [](W& w) { w.createPublicSynonym(); }},
        {"ToTaskNotesMnu", "To &Task Notes...", {}, [](W& w) { w.toTaskNotes(); }},
        {"VersionHistoryMnu", "Version History", {}, [](W& w) { w.versionHistory(); }},
        {"CodeCallMnu", "Code &Call PROC(param...", Qt::CTRL | Qt::Key_F2, [](W& w) { w.codeCall(); }},
        {"BodySpecMnu", "View Data / Show PKG Spec", Qt::Key_F6, [](W& w) { w.bodySpecOrData(); }},
        {"CompareMnu", "Compare to ...", Qt::Key_F11, [](W& w) { w.CompareTo(); }},
        {"ReferencedByMnu", "&Referenced by...", {},
         [](W& w) { NavigatorFor(QStringLiteral("The references list")).referencedBy(w.ProcName); }},

        {"DebugMenu", "Debug", {}, nullptr, MenuOfBar},
        {"DebugFromMnu", "Debug Line, &From", {}, [](W& w) { w.setDebugLine(true); }, Proc},
        {"DebugToMnu", "Debug Line, &To", {}, [](W& w) { w.setDebugLine(false); }, Proc},
        {"FixSynonymMnu", "Fix by creating Table Synonym", Qt::SHIFT | Qt::Key_F6, [](W& w) { w.fixWithTableSynonym(); }},

        {"ItemMenu", "&Item", {}, nullptr, MenuOfBar},
        {"ColumnOfMnu", "Co&lumn of ?", {},
         [](W& w) { NavigatorFor(QStringLiteral("The object lists")).columnOf(IdentifierAt(w.Texto->buffer())); }},
        {"DescTableMnu", "&Desc Table", {},
         [](W& w) {
             // The identifier under the caret is split into owner and name. Nothing opens when the
             // name part is empty, as with no identifier at the caret or with "HR.".
             const auto [owner, name] = splitIdentifier(IdentifierAt(w.Texto->buffer()));
             if (!name.isEmpty()) NavigatorFor(QStringLiteral("The table window")).describeTable(name, owner);
         }},
        {"ViewDataMnu", "View &Data", {},
         [](W& w) {
             const auto [owner, name] = splitIdentifier(IdentifierAt(w.Texto->buffer()));
             if (!name.isEmpty()) NavigatorFor(QStringLiteral("The SQL window")).viewTableData(name, owner);
         }},
        {"ViewCodeMnu", "View &Code", Qt::Key_F12, [](W& w) { w.viewCode(); }},
        {"ItemReferencedByMnu", "&Referenced by...", {},
         [](W& w) {
             // Only the name part is passed, so the owner of "HR.EMP" is dropped.
             const QString name = splitIdentifier(IdentifierAt(w.Texto->buffer())).second;
             if (!name.isEmpty()) NavigatorFor(QStringLiteral("The references list")).referencedBy(name);
         }},
        {"ToSqlWindowMnu", "to &SQL Window", {},
         [](W& w) {
             // Only selected text is sent. With nothing selected the command does nothing.
             const QString text = w.Texto->buffer().selectedText();
             if (!text.isEmpty()) NavigatorFor(QStringLiteral("The SQL window")).showInSqlWindow(QStringLiteral("Queries-1.txt"), text, true, true);
         }},

        {"EditMenu", "&Edit", {}, nullptr, MenuOfBar},
    };

    // The bar must exist first, because the later steps find menus such as "EditMenu" among its
    // children.
    MenuBar = NewWindowMenuBar(this);
    // The callback receives each row's position and command. It wraps the call in RunReporting,
    // passing the position twice and 5, as Show Context and Compile do by hand below.
    AddWindowMenuRows(MenuBar, *this, rows, [](const QString& position, const std::function<void()>& call) { RunReporting(position, position, 5, call); });
    SetUpPrintMenu(*this);

    // The Edit menu's row in the table has no entries. editCommands_ fills it, so this must follow
    // AddWindowMenuRows, which creates the menu found here by name.
    editCommands_->fillEditMenu(MenuBar->findChild<QMenu*>(QStringLiteral("EditMenu")));
    // Pasting a column of values as a list is as handy here as in a SQL window.
    editCommands_->setPasteSpecialVisible(true);

    QMenu* tools = AddToolsMenu(MenuBar, MenuShortcuts::TextOnly);
    tools->addSeparator();
    // Show Context is added by hand after a separator, wrapped in the same RunReporting call the
    // table's commands get.
    addEntry(tools, "ToolMenu(10)", QStringLiteral("Show Context"), QKeySequence(Qt::Key_F2),
             [this] { RunReporting(QStringLiteral("Show Context"), QStringLiteral("Show Context"), 5, [this] { showContext(); }); });
    QMenu* options = AddOptionsMenu(MenuBar, *this, MenuShortcuts::TextOnly);
    // This reacts by object name to two Options entries. "Opt(6)" refreshes the line and column
    // display. "Opt(5)" lays out the top area and only then the splitter.
    connect(options, &QMenu::triggered, this, [this](QAction* entry) {
        if (entry->objectName() == QLatin1String("Opt(6)")) showLinCol();
        if (entry->objectName() == QLatin1String("Opt(5)")) {
            layoutTop();
            splitter_->relayout();
        }
    });

    AddWindowsMenu(MenuBar, *this);
}

// ---- Procedure menu ----

void TextForm::compileCommand() {
    // Compile(false) runs inside RunReporting under the label "Compile", the same way the table's
    // commands are run.
    RunReporting(QStringLiteral("Compile"), QStringLiteral("Compile"), 5, [this] { Compile(false); });
}

void TextForm::dropObject() {
    // When ParseHeader returns false nothing is dropped. Otherwise the statement is ProcTipo, one
    // blank, then QualifiedName(ProcOwner, ProcName).
    if (!ParseHeader()) return;
    DropObject(ProcTipo + QLatin1Char(' ') + QualifiedName(ProcOwner, ProcName));
}

void TextForm::createPublicSynonym() {
    if (!ParseHeader()) return;
    // The synonym is named by the bare ProcName and points at the owner-qualified name. If no
    // synchronized servers exist, synchronizedServers() raises before anything runs.
    synchronizedServers().executeOnAll(
        QStringLiteral("CREATE PUBLIC SYNONYM ") + ProcName + QStringLiteral(" for ") + QualifiedName(ProcOwner, ProcName), true);
}

void TextForm::setBreakpoint() {
    // Without a name the package would be asked for a breakpoint in nothing.
    if (!ParseHeader()) {
        CurrentDialogs().message(QStringLiteral("Set breakpoint"),
                                 QStringLiteral("The text names no object (no PROCEDURE, FUNCTION, PACKAGE, TRIGGER "
                                                "or VIEW header): no breakpoint was set."),
                                 MsgIcon::Warning);
        return;
    }
    // The breakpoint goes on the line holding the selection start. With a selection made upward or
    // downward, that is where the selection begins, whichever end the caret is on.
    const EditorBuffer& text = Texto->buffer();
    DebugWindow(false).SetBreakpoint(ProcTipo, ProcOwner, ProcName, text.lineFromOffset(text.selStart()));
    DebugWindow(true);
}

void TextForm::toTaskNotes() {
    // The window state is saved before the header is parsed. It is therefore saved even when the
    // header fails or no notes window exists.
    if (TaskOpenWindowIndex() > 0) SaveWindowState(*this);
    if (!ParseHeader()) return;
    CommandWindow* notes = WindowCommands().taskNotesWindow;
    if (!notes) return;
    // For ProcName "PAY", ProcTipo "PACKAGE" and ProcOwner "HR" the argument is "PAY (PACKAGE,
    // HR)". It must be set before SendToWindow sends kVerbAdd.
    SetCommandArgument(ProcName + QStringLiteral(" (") + ProcTipo + QStringLiteral(", ") + ProcOwner + QLatin1Char(')'));
    SendToWindow(*notes, kVerbAdd);
}

void TextForm::versionHistory() {
    // The header is not parsed here, so the query uses whatever ProcTipo, ProcOwner and ProcName
    // hold. Single quotes in ObjectTitle's text are doubled so it stays one SQL literal. Rows come
    // newest first by fecha.
    const QString text = QStringLiteral("Select * from activity") + kCrLf + QStringLiteral("where object='") +
                         DoubleSingleQuotes(ObjectTitle(ProcTipo, ProcOwner, ProcName)) + QLatin1Char('\'') + kCrLf +
                         QStringLiteral("order by fecha desc");
    NavigatorFor(QStringLiteral("The activity window")).showInSqlWindow(QStringLiteral("activity.txt"), text, true, true);
}

void TextForm::codeCall() {
    const QString text = CodeCallText(unitHeader_, ProcOwner, ProcName);
    // An empty result from CodeCallText leaves the clipboard as it was and shows no message.
    if (text.isEmpty()) return;
    SetClipboardText(text);
    CurrentDialogs().message(QStringLiteral("Call ") + ProcName, QStringLiteral("Text is on the clipboard."), MsgIcon::Information);
}

void TextForm::bodySpecOrData() {
    if (!ParseHeader()) return;
    // The counterpart starts as a copy of this object's info with ID and line cleared, and only
    // its type is changed below.
    OraObjInfo other;
    MyObjInfo.CopyTo(other);
    other.ID = 0;
    other.line = 0;
    // The type is compared ignoring case. PACKAGE opens the PACKAGE BODY and PACKAGE BODY opens
    // the PACKAGE. Any other type shows the data of ProcOwner.ProcName instead.
    if (ProcTipo.compare(QLatin1String("PACKAGE"), Qt::CaseInsensitive) == 0) {
        other.Tipo = QStringLiteral("PACKAGE BODY");
        ShowObjectCode(other);
    } else if (ProcTipo.compare(QLatin1String("PACKAGE BODY"), Qt::CaseInsensitive) == 0) {
        other.Tipo = QStringLiteral("PACKAGE");
        ShowObjectCode(other);
    } else {
        NavigatorFor(QStringLiteral("The SQL window")).viewTableData(ProcName, ProcOwner);
    }
}

void TextForm::fixWithTableSynonym() {
    // An identifier that is empty after upper-casing stops the command before any query runs.
    const QString name = IdentifierAt(Texto->buffer()).toUpper();
    if (name.isEmpty()) return;
    QString pattern = name;
    // Underscores are escaped with '/' so each one matches literally. "ABC_DEF" becomes
    // "ABC/_DEF", and the pattern then matches names starting with "ABC_DEF_", followed by any
    // four characters, then "_" and anything.
    pattern.replace(QLatin1Char('_'), QStringLiteral("/_"));
    const QString sql = QStringLiteral("Select OWNER ,OWNER ,TABLE_NAME from dba_tables where table_name like '") +
                        DoubleSingleQuotes(pattern) + QStringLiteral("/____/_%' escape '/'");
    if (!SqlOpen(sql)) return;
    QString statement;
    // OWNER is selected twice, so SqlValue(0) is the owner and SqlValue(2) the table name. Only
    // the first row is used.
    if (!SqlOne().rst->eof())
        statement = QStringLiteral("CREATE PUBLIC SYNONYM ") + name + QStringLiteral(" for ") + SqlValue(0) + QLatin1Char('.') +
                    SqlValue(2);
    // The query is closed before the empty check, so it is closed on both the error path and the
    // success path.
    SqlClose();
    if (statement.isEmpty()) {
        ReportError(name + QStringLiteral(" not found on dba_tables"));
        return;
    }
    synchronizedServers().executeOnAll(statement, true);
}

// What a user reading long code wants at a glance: the unit the caret is in and where.
void TextForm::showContext() {
    const int cursor = Texto->buffer().selStart();
    // The unit header is searched from the selection start. With no header, the window title is
    // shown in its place.
    const QString header = CurrentUnitHeader(Text(), cursor);
    // The line is shown counting from 1 (caretLine + 1), while the column is shown as caretColumn
    // returns it.
    QString text = QStringLiteral("Line %1, column %2").arg(Texto->caretLine() + 1).arg(Texto->caretColumn());
    text += kCrLf + kCrLf + (header.isEmpty() ? windowTitle() : header.trimmed());
    CurrentDialogs().message(QStringLiteral("Context"), text, MsgIcon::Information);
}

void TextForm::setDebugLine(bool from) {
    // The caret line is stored as caretLine returns it. Each of the two Debug entries sets only
    // one of DebugFrom and DebugTo.
    const int line = Texto->caretLine();
    if (from)
        DebugFrom = line;
    else
        DebugTo = line;
}

void TextForm::CompileOnSynchronizedServers() {
    synchronizedServers().forEachOtherServer([this] {
        // CurrentConnection() is checked inside the callback on each call, so Compile(false) only
        // runs where that check finds a connection.
        if (CurrentConnection().connected) Compile(false);
    });
}

void TextForm::viewCode() {
    // The owner is passed empty, and the whole identifier under the caret, dots included, goes as
    // the first argument.
    NavigatorFor(QStringLiteral("The object lists")).viewCode(IdentifierAt(Texto->buffer()), QString());
}
