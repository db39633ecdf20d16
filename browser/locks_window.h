#pragma once
// LocksFrm, the sessions-and-locks window: the server's user sessions in a tree by state, each
// blocking session under the session it blocks (locks_tree.h), and the same rows in a grid.
#include "db/tolma_query.h"
#include "tasks/child_window.h"
#include <memory>

class QAction;
class GridPrint;
class QFrame;
class QLabel;
class QMenuBar;
class QTreeWidget;
class ResultGrid;
class Splitter;
struct LocksTree;

inline const QString kTipoLocks = QStringLiteral("Locks");
inline const QString kLocksCaption = QStringLiteral("Sessions and Locks");

class LocksFrm : public ChildWindow {
    Q_OBJECT
public:
    explicit LocksFrm(QWidget* parent = nullptr);
    ~LocksFrm() override;

    // Set-up of a new window, run once right after it is created.
    void Init();
    // "&Execute Query": runs the sessions query and rebuilds grid and tree.
    void LoadData();
    // Binds a result to the wrapper and the grid.
    void rst(RecordsetRef rows);
    // Enter or a double-click on a row: its session shown in the tree, where it hangs under
    // the session it blocks. Nothing for an empty list or a session the tree does not hold.
    void ListActivate();

    TolmaQuery TolmaQ;

    QString Tipo() const override { return kTipoLocks; }
    void SaveState(const QString& section) override;
    void RestoreState(const QString& section) override;

    QAction* Entry(const QString& name) const;

    QMenuBar* MenuBar = nullptr;
    QTreeWidget* Tree = nullptr;
    QFrame* Split = nullptr;
    ResultGrid* List = nullptr;
    GridPrint* GridPrint_ggp = nullptr;
    QLabel* FileName = nullptr;
    QLabel* FromServer = nullptr;
    QLabel* Control = nullptr;

protected:
    void Unload() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenus();  // locks_window_menus_qt.cpp
    void layoutTop();
    void fillTree(const LocksTree& tree);

    std::unique_ptr<Splitter> splitter_;
    bool initialised_ = false;
};

// The "Locks" window kind.
void RegisterLocksWindowKind();
// Tools entry "Locks Tree": a new sessions-and-locks window, shown and loaded.
void OpenLocksWindow();
