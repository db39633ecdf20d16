#pragma once
// SelectTaskForm: the first window of a run. It lists the active or archived tasks, filters
// them as the user types, creates, archives and reactivates tasks and opens the chosen one,
// handing over to the main window. It is loaded hidden at start-up and kept for the run;
// closing it ends the program.
#include "db/tolma_query.h"
#include <QWidget>
#include <functional>

class MdiWindow;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class GridPrint;
class ResultGrid;
struct GridHit;


class SelectTaskForm : public QWidget {
    Q_OBJECT
public:
    // Loads the window: placement, colours, caption and the active tasks. A task list that
    // cannot be read raises.
    explicit SelectTaskForm(QWidget* parent = nullptr);
    ~SelectTaskForm() override;

    // The main window, made on first use by whoever owns it.
    void SetMainWindowProvider(std::function<MdiWindow*()> provider) { mainWindow_ = std::move(provider); }
    // What ends the program once the selector has unloaded; the default quits the event loop.
    void SetEndProgram(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }

    // Lists the active (true) or archived tasks, newest first, the first row current. Showing
    // the selector after it was hidden lists again what it listed last.
    void LoadTareas(bool active);
    // Hands over to the main window with the task; false when an error was reported.
    bool OpenTask(int taskId, bool isNew);
    // Maximized, in front.
    void ShowSelector();

    // The ID of the current row, 0 when there is none.
    int CurrentTaskRowId() const;
    bool ListingActive() const { return active_; }
    TolmaQuery& Query() { return query_; }

    QLabel* Label2 = nullptr;
    QLineEdit* NewTaskTxt = nullptr;
    QPushButton* CrearTareaCmd = nullptr;
    QTabBar* TabStrip1 = nullptr;
    ResultGrid* List = nullptr;
    GridPrint* GridPrint_ggp = nullptr;
    QWidget* Toolbar1 = nullptr;
    QAction* ArchivarBtn = nullptr;
    QAction* ReactivarBtn = nullptr;
    QLabel* Control = nullptr;
    QLabel* Tipo = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void arrangeColumns();
    void searchKey(const QString& textBeforeKey);
    void createTask();
    void tabClicked(int index);
    void toolbarClick(const QString& key);
    void gridKey(QKeyEvent* event, bool* handled);
    void gridDoubleClick(const GridHit& hit);
    void headerClick(int column, bool* handled);
    MdiWindow* mainWindow() const;

    TolmaQuery query_;
    bool active_ = true;
    // Tasks change while the selector is hidden (opened, archived from the notes window):
    // the list is read again when it shows after having been hidden.
    bool listCurrent_ = false;
    std::function<MdiWindow*()> mainWindow_;
    std::function<void()> endProgram_;
};
