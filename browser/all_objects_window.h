#pragma once
// AllObjects: the objects of the current connection listed by type, owner, name, status and
// date, with the commands that act on the listed rows. Each window is bound to a name
// ("AllObj-2.txt") under which its filters and its last list are kept in the task. The query
// text and the row command texts live in object_list_query; this file binds them to widgets.
#include "browser/object_list_query.h"
#include "db/tolma_query.h"
#include "tasks/child_window.h"
#include <array>
#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QRadioButton;
class QToolButton;
class GridPrint;
class ResultGrid;
struct GridHit;
class OraObjInfo;

// The kind name of all-objects windows in the task state.
inline const QString kTipoAllObjects = QStringLiteral("AllO");

class AllObjects : public ChildWindow {
    Q_OBJECT
public:
    explicit AllObjects(QWidget* parent = nullptr);
    ~AllObjects() override;

    // Binds the window to its name and restores its filters from the task.
    void Init(const QString& aFileName);
    TolmaQuery& TolmaQ() { return query_; }
    // Shows a list; raises "Rst is nothing" without one.
    void SetRst(RecordsetRef aRst);

    QString FileName() const { return fileName_; }
    QString FromServer() const { return fromServer_; }
    ObjectListFilters Filters() const;
    void SetFilters(const ObjectListFilters& filters);

    // The commands, as the menus run them.
    void RunQuery();
    void Refresh();
    void ShowQuery();
    void OpenRow();
    void OpenRowMode(int mode);
    void ReferencedBy();
    void Compile();
    void SetTriggerEnabled(bool enable);
    void CreatePublicSynonym();
    void CodeCreate();
    void CodeCreateForAll();
    void ToTaskNotes();
    void DropMarked();
    void EditComment();
    // Toggles the mark of a grid row.
    void ToggleMark(int row);

    // RestorableWindow / CommandWindow
    QString Tipo() const override { return kTipoAllObjects; }
    void SaveState(const QString& section) override;
    void RestoreState(const QString& section) override;
    void handleVerb(const QString& verb) override;

    QAction* Entry(const QString& name) const;

    // Controls, named as the window's design names them.
    QMenuBar* MenuBar = nullptr;
    QWidget* Toolbar = nullptr;
    QWidget* Filters_ = nullptr;     // the bar "Filters"
    QWidget* StatusFilt = nullptr;
    std::array<QCheckBox*, kTypeFilterCount> Filtro{};
    QCheckBox* ProgCH = nullptr;
    QCheckBox* TableCH = nullptr;
    QCheckBox* SeqsCheck = nullptr;
    QCheckBox* SynonymsCheck = nullptr;
    std::array<QRadioButton*, 3> Valid{};
    std::array<QRadioButton*, 4> OptDias{};
    QLineEdit* OwnerFilter = nullptr;
    QComboBox* ProcName = nullptr;
    QToolButton* RefreshBtn = nullptr;
    QToolButton* FromClipCmd = nullptr;
    QToolButton* ShowCodeBtn = nullptr;
    QToolButton* DescBtn = nullptr;
    QToolButton* DataShow = nullptr;
    QToolButton* DropBtn = nullptr;
    QLabel* LbCant = nullptr;
    ResultGrid* List = nullptr;
    GridPrint* GridPrint_ggp = nullptr;
    QLineEdit* FocusGetter = nullptr;
    QLabel* FromServerLb = nullptr;  // object name "FromServer"
    QMenu* ItemMenu = nullptr;

protected:
    bool QueryUnload(CloseReason reason) override;
    void Unload() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void layoutControls();
    void refreshCaption();
    void guarded(const QString& position, const std::function<void()>& step);
    void typeBoxChanged();
    void groupBoxClicked(bool procedures);
    void daysChosen(int index);
    void gridClicked(const GridHit& hit, Qt::MouseButton button);
    void gridDoubleClicked(const GridHit& hit);
    // Moves the list to the grid's current row; false when there is none.
    bool toCurrentRow();
    // The object of the current row; false for a row without a name.
    bool currentObject(OraObjInfo& info);
    QString rowValue(const QString& column) const;
    void setRowValue(const QString& column, const QString& value);
    void setCell(qint64 record, const QString& column, const QString& value);
    // After a command changed a cell: the message when the grid does not show the column.
    void confirmShown(const QString& column, const QString& text, const QString& title);
    // The list was read from another server: the row's object looked up again here; false
    // when not found (reported).
    bool relocateRow();
    // No record above the grid's current row (group rows do not count).
    bool firstRecordRow() const;
    // A left click in the mark column, or within 200 twips past it.
    bool inMarkArea(const GridHit& hit) const;

    TolmaQuery query_;
    QString fileName_;
    QString fromServer_;
    int commentsColumn_ = -1;
    int mouseColumn_ = -1;
    bool ctrlDown_ = false;
    bool updatingBoxes_ = false;
    bool initialised_ = false;
    bool exporting_ = false;
};

// The "AllO" window kind and the commands that open all-objects windows.
void RegisterAllObjectsKind();
// The window bound to a name: the one answering "ID" for it, else a new one; shown.
AllObjects& OpenAllObjectsWindow(const QString& fileName);
