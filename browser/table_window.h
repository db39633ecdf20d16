#pragma once
// ColumnsForm, the table window: one table or view of a server, its columns in a grid on top
// and a report area below (keys, indexes, hints). The column set, its keys and every script
// come from TableColumns (dictionary/); this window marks columns, writes the texts that only
// need the marked names, and hands scripts to the SQL and source windows through the
// navigator. A window knows its table by DatabaseObjectId, so a table is never shown twice
// for one server, and its columns come back from the task folder without a connection.
#include "db/tolma_query.h"
#include "dictionary/object_identity.h"
#include "dictionary/table_columns.h"
#include "tasks/child_window.h"
#include <QDateTime>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTreeWidget;
class GridPrint;
class ResultGrid;
class Splitter;
class SqlEditorWidget;

inline const QString kTipoColumnsForm = QStringLiteral("ColumnsForm");
inline const QString kColumnsFormCaption = QStringLiteral("Table Desc");
inline const QString kColumnsFormSection = QStringLiteral("ColumnsForm");

class ColumnsForm : public ChildWindow {
    Q_OBJECT
public:
    explicit ColumnsForm(QWidget* parent = nullptr);
    ~ColumnsForm() override;

    // Set-up of a new window, run once right after it is created.
    void Init();
    // Reads the table's columns and shows them; false when the column query failed (reported).
    bool ShowTable(const OraObjInfo& table);
    // Binds a column set to the wrapper and the grid.
    void rst(RecordsetRef columns);

    TolmaQuery TolmaQ;
    QString DBFullName() const { return dbFullName_; }
    // The identity; also the caption.
    void SetDBFullName(const QString& id);
    QString OwnerYTab() const;
    QString getDDL();
    TableColumns& Columns() { return columns_; }
    // The table as the hidden labels name it.
    OraObjInfo TableInfo() const;

    // RestorableWindow / CommandWindow
    QString Tipo() const override { return kTipoColumnsForm; }
    QString Caption() const override { return windowTitle(); }
    void SaveState(const QString& section) override;
    void RestoreState(const QString& section) override;
    void handleVerb(const QString& verb) override;

    // Column marks. Records count from 0 in the column set's order.
    bool IsMarked(int record) const;
    void SetMark(int record, bool marked);
    void ToggleMark(int record);
    void InvertSelection();
    // The record of the grid's current row; -1 when none.
    int CurrentRecord() const;

    // Texts of the marked columns (with the default marking when none is).
    QString FieldsList();
    QString SelectText();
    QString TypeDeclarations();
    QString CodeParameters();
    QString DropColumnsScript();
    // Select * of the table (first rows).
    QString ViewDataText() const;
    // Joins the tables of the foreign keys the text area lists (loading the keys first).
    QString JoinedSelect();
    // Where clause joining two aliases on the marked (else the key) columns; empty when
    // either alias was cancelled.
    QString CodeJoin();

    // Report area.
    void LoadKeys();
    void ShowIndexes();
    void AppendReport(const QString& text);
    QString ReportText() const;

    // Add mode: new rows with their types, then ALTER TABLE ... ADD of the new rows.
    bool AddMode() const { return addMode_; }
    void SetAddMode(bool on);
    void GenerateAddColumns();

    // Commands of the menus (table_window_menus_qt.cpp).
    QAction* Entry(const QString& name) const;
    void RunCommand(const QString& caption, const std::function<void()>& step);

    // Controls, named as the window's design names them.
    QMenuBar* MenuBar = nullptr;
    ResultGrid* List = nullptr;
    GridPrint* GridPrint_ggp = nullptr;
    SqlEditorWidget* Texto = nullptr;
    QFrame* Split = nullptr;
    QPushButton* ExecuteAddCmd = nullptr;
    QTreeWidget* Tree = nullptr;
    // Hidden: bring the text area ("Tx") or the constraint tree ("Tr") to the front.
    QPushButton* Command1_0 = nullptr;
    QPushButton* Command1_1 = nullptr;
    QLabel* TableID = nullptr;
    QLabel* TableTipo = nullptr;
    QLabel* TableNom = nullptr;
    QLabel* TableOwner = nullptr;

protected:
    void Unload() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();  // table_window_menus_qt.cpp
    void layoutTop();
    void fillTree();
    // Makes the window's TableColumns hold the table (read again after a restore).
    bool ensureColumns();
    // With nothing marked: every row (all) or the current one.
    void defaultMarks(bool all);
    QStringList markedNames() const;
    int fieldIndex(const QString& field) const;
    QString cell(int record, const QString& field) const;
    void gridClicked(int row, int column);
    void cellEdited(int row, int column);
    // Enter in the grid: the current column into the asking SQL window. False when none asks.
    bool insertIntoAskingWindow();

    TableColumns columns_;
    std::unique_ptr<Splitter> splitter_;
    QMenu* columnsMenu_ = nullptr;
    QMenu* itemMenu_ = nullptr;
    QString dbFullName_;
    bool addMode_ = false;
    bool editing_ = false;
    bool initialised_ = false;
};

// The SQL window that started an identifier look-up: for 15 seconds, Enter on a column of a
// table window inserts the column's name there. The SQL window side sets it (through the
// composition: neither window includes the other).
struct AskingSqlWindow {
    CommandWindow* window = nullptr;
    QDateTime until;
    std::function<bool()> hasSelection;
    std::function<void(const QString& text)> insert;
};
AskingSqlWindow& ColumnInsertTarget();
// Remembers the window that asks, from now for 15 seconds.
void RememberAskingSqlWindow(CommandWindow& window, std::function<bool()> hasSelection,
                             std::function<void(const QString& text)> insert);

// The "ColumnsForm" window kind.
void RegisterTableWindowKind();
// The table window of a table or view of an owner (empty: the connected user) on the current
// server: the open one brought up, else a new one, shown. False with the reason shown when the
// table is not found.
bool DescribeTable(const QString& name, const QString& owner);
// The table window of an object already identified.
bool DescTable(const OraObjInfo& table);
// How "&Desc Table" picks among several tables of a name (the composition binds the list
// chooser of the SQL window feature); unset, none is picked.
void SetTableChooser(std::function<int(const QString& caption, TolmaQuery& rows)> chooser);
// "&Desc Table" of an identifier: a table or view by name; nothing for an empty name.
void DescByName(const QString& name);
// The table window that shows an identity on the current server, or nullptr.
ColumnsForm* TableWindowShowing(const QString& databaseId);
