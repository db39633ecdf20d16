#pragma once
// ObjListForm, the object list: the rows of an object search grouped by type and owner, a
// double-click opening the object of a row as the list's kind says. It puts its query into a
// SQL window ("&Query"), extracts the code of all its objects into one script, and keeps its
// rows across task switches in a recordset file.
#include "dictionary/object_search.h"
#include "tasks/child_window.h"

class GridPrint;
class QLabel;
class QMenuBar;
class ResultGrid;

inline const QString kTipoObjListForm = QStringLiteral("ObjListForm");

class ObjListForm : public ChildWindow, public ObjectListView {
    Q_OBJECT
public:
    explicit ObjListForm(QWidget* parent = nullptr);

    // Loading, run once right after the window is created.
    void Init();

    // The rows: bound to the query wrapper and the grid, grouped by OBJECT_TYPE then OWNER,
    // sorted by OBJECT_NAME.
    void setRst(RecordsetRef rows);
    RecordsetRef rst() const { return TolmaQ.rst; }

    // RestorableWindow
    QString Tipo() const override { return kTipoObjListForm; }
    void SaveState(const QString& section) override;
    void RestoreState(const QString& section) override;

    // ObjectListView
    QString listCaption() const override { return windowTitle(); }
    void setListCaption(const QString& caption) override { setWindowTitle(caption); }
    void setListKind(const QString& kind) override;
    TolmaQuery& listQuery() override { return TolmaQ; }
    void bindRows(RecordsetRef rows) override { setRst(std::move(rows)); }
    void showList() override;
    void closeList() override;

    QString listKind() const;
    // "&Query": the list's query into a SQL window.
    void showQuery();
    // "Extract ALL Code": the CREATE text of every object of the list, in one script.
    void extractAllCode();

    TolmaQuery TolmaQ;
    QMenuBar* MenuBar = nullptr;
    ResultGrid* List = nullptr;
    GridPrint* GridPrint_ggp = nullptr;
    QLabel* Control = nullptr;
    QLabel* TipoLb = nullptr;  // object name "Tipo": the list kind

protected:
    void Unload() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenus();
    bool loaded_ = false;
};

// The double-click of a list: by its kind, opens the object of the first selected row and
// asks the opened window to find its name. An empty list does nothing.
void ListActivate(ObjListForm& window);

// A new, hidden object list window in the main window.
ObjListForm& NewObjectListWindow();
// The same as the factory the object searches take.
NewObjectList ObjectListWindows();

// The "ObjListForm" window kind (recreated with its task) and the Tools entry "Objects Like".
void RegisterObjectListWindowKind();
