#pragma once
// DataForm, the SQL window: an editor holding any number of statements over a result grid.
// The statement under the cursor runs on the current connection (or, for "activity.txt", on
// the local activity database) and a query's rows fill the grid. Each window is bound to a
// text file of the task; its text, cursor and last result come back when the task reopens.
// The decisions live in sql_window_logic, sql_window_commands and statement_runner; this
// file binds them to widgets.
#include "db/tolma_query.h"
#include "sqlwindow/dml_code.h"
#include "sqlwindow/sql_window_commands.h"
#include "sqlwindow/sql_window_logic.h"
#include "sqlwindow/statement_runner.h"
#include "tasks/child_window.h"
#include "tasks/document_files.h"
#include "tasks/mdi_windows.h"
#include "tasks/text_recovery_qt.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <functional>
#include <memory>

class EditorCommands;
class GridPrint;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabBar;
class QToolButton;
class ResultGrid;
class Splitter;
class SqlEditorWidget;
struct GridHit;

// The Item menu's commands on the identifier at the cursor (the editor's word or the grid row's
// object).
enum class ItemCommand { ColumnOf, DescTable, ViewData, ViewCode, ReferencedBy };

// The kind name of SQL windows in the task state.
inline const QString kTipoDataForm = QStringLiteral("DataForm");

class DataForm : public ChildWindow, public DocumentWindow, public StatementHost, public RecoverableText {
    Q_OBJECT
public:
    explicit DataForm(QWidget* parent = nullptr);
    ~DataForm() override;

    // Set-up of a new window bound to a task file (run once, right after it is created).
    void Init(const QString& fileName);
    // The whole text, without marking it modified.
    void SetTexto(const QString& text);
    // The text appended as a new statement.
    void AddMsgText(const QString& text);
    QString GetCurrentStatement();
    void ExecuteFirst();
    void ExecuteActual();
    void ReFormatSQL();
    bool IsLogEnabled() const;
    void LogEnabled(bool on);
    // The execute button.
    void PressRefresh();

    // Public members of the window.
    bool AutoColorate = false;
    bool LocalSqliteMode = false;
    int SQLWindowIndex = 0;

    // RestorableWindow / CommandWindow
    QString Tipo() const override { return kTipoDataForm; }
    QString Caption() const override;
    QString TabTitle() const override;
    void SaveState(const QString& section) override;
    void RestoreState(const QString& section) override;
    void handleVerb(const QString& verb) override;

    // DocumentWindow: the file name is the task file ("Queries-1.txt") or a chosen path.
    CommandWindow& DocumentCommands() override { return *this; }
    QString FileName() const override;
    void SetFileName(const QString& path) override;
    QString DocumentCaption() const override;
    void SetDocumentCaption(const QString& caption) override;
    QString DocumentTag() const override { return Tag(); }
    void SetDocumentTag(const QString& tag) override { SetTag(tag); }
    QString FileDialogFilter() const override { return kSqlWindowFileFilter; }
    QString FileMenuCaption(int index) const override;
    void RestoreFocus() override;

    // RecoverableText: unsaved is any text other than the file's as last read or written
    // (a generated script too).
    SqlEditorWidget* RecoveryEditor() const override { return Texto; }
    bool TextUnsaved(const QString& text) const override { return text != fileText_; }
    RecoveredText RecoveryLabel() const override;
    void RecoverText(const RecoveredText& recovered) override;

    // What the window shows, for other parts and tests.
    QString QueryFileName() const;  // the FileName label
    QString SavedMark() const;
    QString RowsCaption() const;    // CantRows
    QString FromServerText() const;
    QString FromTable() const { return fromTable_; }
    QStringList GridTotals() const { return totals_; }  // for the grid printer
    RecordsetRef Result() const;                          // the grid's recordset
    TolmaQuery& Query() { return query_; }
    StatementRunner& Runner() { return runner_; }
    SqlEditorWidget* Editor() const { return Texto; }
    ResultGrid* Grid() const { return List; }
    void RefreshCaption();
    // Writes the query file into the task folder ("File Write"); true on success.
    bool WriteQueryFile();
    // The Command menu's script commands, as their entries run them.
    void ExecuteAsScript();
    void ExecuteAndMove();
    void ExplainPlan();
    // Commit and rollback of the connection's transaction, a pending grid edit written first.
    void Commit();
    void Rollback();
    // The statement under the cursor on the current and every synchronized server; the table of
    // outcomes per server becomes the result (sql_window_sync_qt.cpp).
    void ExecuteOnAllSyncServers();

    // Grid editing and the DML text of its rows (sql_window_dml_qt.cpp).
    void allowAddNew();
    void pasteOverData();
    void pasteInsertingData();
    void codeDml(DmlKind kind);
    void codeUpdateAllRows();
    void setCurrent(bool entireRow);
    // Relation navigation (sql_window_navigation_qt.cpp).
    void navigateRela();
    void navigateBack();
    void whereCurr();
    // Export and compare (sql_window_export_qt.cpp).
    void saveToCsv();
    void compareResults();
    void saveForCompare();
    void compareToSaved();
    void copyForVb();

    // Controls, named as the window's design names them.
    QMenuBar* MenuBar = nullptr;
    QWidget* Toolbar1 = nullptr;
    SqlEditorWidget* Texto = nullptr;
    QFrame* Split = nullptr;
    QWidget* GridPanel = nullptr;
    ResultGrid* List = nullptr;
    ResultGrid* GridEXAux = nullptr;
    QComboBox* Find = nullptr;
    QLabel* CantRows = nullptr;
    QToolButton* RefreshBtn = nullptr;
    QToolButton* CancelFetchBtn = nullptr;  // enabled while a query's rows are arriving
    QToolButton* CommitBtn = nullptr;
    QToolButton* RollbackBtn = nullptr;
    QLabel* AutoCommitWarning = nullptr;
    QLabel* LinCol = nullptr;
    QLabel* SavedLb = nullptr;
    QCheckBox* DBMSOutputChk = nullptr;
    QTabBar* TabStripAux = nullptr;
    QPushButton* ToAux = nullptr;
    QFrame* FrameActivity = nullptr;
    QLabel* FileNameLb = nullptr;  // object name "FileName"
    QLabel* FromServer = nullptr;
    QListWidget* Poss = nullptr;
    // The grid printers of the result grid and of the auxiliary grid.
    GridPrint* GridPrint_ggp = nullptr;
    GridPrint* TolmaGridPrint_Aux = nullptr;

    // The entry of a menu by its object name ("ExecuteQ", "Opt(6)", "IgnoreErrorsMnu"...).
    QAction* Entry(const QString& name) const;

    // StatementHost
    EditorBuffer& editor() override;
    void setProgrammaticChange(bool on) override;
    bool localSqliteMode() const override { return LocalSqliteMode; }
    bool logEnabled() const override { return IsLogEnabled(); }
    bool showElapsedTime() const override;
    bool ignoreErrors() const override;
    bool autoColorate() const override { return AutoColorate; }
    void autoSaveState() override;
    void beforeRun() override;
    RecordsetRef currentResult() const override { return Result(); }
    void clearResult() override;
    void bindResult(const RecordsetRef& rst) override;
    void applyGrouping(const GroupingDirectives& directives) override;
    void setRowsCaption(const QString& caption) override;
    void setFromServer(const QString& server) override;
    void setFromTable(const QString& table) override { fromTable_ = table; }
    void focusEditor() override;
    void processEvents() override;
    void saveState() override;
    void colorate() override;
    QString scriptFolder() const override;
    bool askVariables(VariableValues& values) override;
    bool fetchInBackground() const override { return true; }
    void fetchStarted() override;
    void rowsAppended() override;
    void fetchProgress(qint64 rows, double seconds) override;
    void fetchFinished() override;
    bool rewriteDetail(QString& text, const db::Recordset* gridRows) override;

    // A query's rows are still arriving.
    bool Fetching() const { return runner_.Fetching(); }
    // Waits until the running fetch ends by itself and its run is reported (tests, scripting).
    void WaitForFetch() { runner_.WaitForFetch(); }

protected:
    bool QueryUnload(CloseReason reason) override;
    void Unload() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    // Menus (sql_window_menus_qt.cpp).
    void buildMenus();
    QAction* addEntry(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut,
                      std::function<void()> action);
    void run();
    void guarded(const QString& position, const std::function<void()>& step);
    void fileCommand(const QString& caption);
    void copyMarkToTag();
    void setSavedMark(const QString& mark);
    void readQueryFile();
    void optionCommand(int index);
    void showLinCol();
    void showElapsedTimeCaption();
    void refreshConnectionState();
    // The grid's rows written in place follow the end of the current connection's transaction,
    // however it ended (this window's Commit, another's, a typed COMMIT, DDL that commits).
    void watchTransactions();
    void transactionEnded(const db::Connection* connection, db::TransactionEnd end);
    void attachToTask();
    void expandMacros();
    void layoutTop();
    void runKeyAction(SqlWindowKeyAction action);
    void transaction(TransactionCommand command);
    // Commit on a remote connection: "Code Update (modified values)" over the pending rows only.
    void codePendingUpdates();

    // Grid side (sql_window_grid_qt.cpp).
    void connectGrid(ResultGrid* grid);
    void setUpGrid(ResultGrid* grid, const RecordsetRef& rst);
    void gridClicked(ResultGrid* grid, const GridHit& hit);
    void gridDoubleClicked(ResultGrid* grid, const GridHit& hit);
    void headerDragReleased(ResultGrid* grid, int column, const QPoint& globalPos);
    void beforeCellEdit(ResultGrid* grid, int row, int column, bool* cancel);
    void insertIntoEditor(const QString& text);
    // "View &Code" of an identifier (empty: the statement's FROM table).
    void viewCode(const QString& identifier);
    void toggleFocus();
    void toSqlWindow();
    void columnsList();
    void pasteSpecial();
    void openObject();
    void itemCommand(ItemCommand command);
    // Opens the object a row of the grid names; false when it names none.
    bool openObjectOfRecord(const ResultGrid& grid, qint64 record);
    void killSession();
    void killCatalogSession(const db::Dialect& dialect);
    void toAux();
    void auxTabSelected(int index);
    bool requireRows();
    // While a fetch runs: says so and gives true (the command waits for the whole result).
    bool refuseWhileFetching();
    // Relation navigation (sql_window_navigation_qt.cpp): Ctrl+W is "Where [Curr_..." here,
    // so the sub-window's own menu gives the key up.
    void keepCtrlWForWhere();

    TolmaQuery query_;
    StatementRunner runner_{*this};
    EditorCommands* editCommands_ = nullptr;
    std::unique_ptr<Splitter> splitter_;
    QString fileName_;
    QString fileText_;  // the text as last read from or written to the file
    QString fromTable_;
    QStringList totals_;
    QDateTime lastStateTime_;
    QElapsedTimer scriptPaint_;  // running while a script runs: since the editor was last drawn
    GridInsertionState insertion_;
    MsgAnswer lastOpenAnswer_ = MsgAnswer::Yes;
    int programChanges_ = 0;
    int lastClickColumn_ = -1;
    bool initialised_ = false;
    bool active_ = false;
    db::TransactionListening transactionWatch_;
};

// The last SQL window that was deactivated (the target of result compare and lookups).
DataForm* LastActiveSqlWindow();


// The "DataForm" window kind and the Tools and toolbar commands that open SQL windows.
void RegisterSqlWindowKinds();
void RegisterSqlToolCommands();
// The SQL window of a task file: the one that answers "ID" for it, else a new one (AutoSave
// set, and "File Read" sent when the file exists in the task). It becomes TargetWindow.
CommandWindow& OpenSqlWindow(const QString& fileName, bool show);
// Opens the SQL window of the file (shown) and hands it the text; "Colorate" is sent when
// colour is asked and the execute button pressed when execute is asked.
DataForm& AddToSqlWindow(const QString& fileName, const QString& text, bool colour, bool execute);
// ShowInSqlWindow: the text appended to the window of the task file, coloured and run when
// asked. Errors show their text in a box. The window, or nullptr when it failed.
DataForm* ShowInSqlWindow(const QString& fileName, const QString& text, bool run, bool colour);
// The first rows of a table in "Queries-1.txt", run at once.
void ViewTableData(const QString& table, const QString& owner);
