#pragma once
// WorkForm, "Task Notes": the home window of an open task. It holds the task's free notes
// (Notes.txt), the board of items (section Content of _contents.ini) and the grid of objects
// recently opened or compiled in the task. Opening a task creates it before any other window;
// it lives until the task closes (a close by the user is refused) and is the activity logger
// meanwhile. Other windows add references with AddItemString or the verb "Add".
#include "tasks/child_window.h"
#include "tasks/task_board.h"
#include <QDateTime>
#include <QKeySequence>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>

class BoardItemWidget;
class MdiWindow;
class QGroupBox;
class GridPrint;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTextEdit;
class ResultGrid;
class Splitter;

class WorkForm : public ChildWindow {
    Q_OBJECT
public:
    explicit WorkForm(QWidget* parent = nullptr);

    // Reads the current task: placement and fonts from section Task, the task's name, the
    // notes, the splitter, the items and the fast-connect group. False when it failed (reported
    // under "Load Task"); the window must then be unloaded, and it saves nothing.
    bool Load();

    // Adds an item for a caption text unless one with that caption exists or the board is full.
    void AddItemString(const QString& itemString);
    bool AddActivity(const QDateTime& fecha, const QString& action, const QString& objName, const QString& result,
                     const QString& server, const QString& fileName, const QString& fileNamePrev);
    // Writes the notes to Notes.txt and the items to section Content. Raises when the notes
    // cannot be written.
    void Save();
    void ClearFocus();
    // False after every AddActivity: the grid is refreshed when the window is next activated.
    bool RecentIsFresh() const;
    void RefreshRecent();
    // What a double click in the grid does: opens the object of the current row.
    void OpenRecentRow();

    // "ID": is CommandArgument the task's name; "Add": an item for CommandArgument.
    void handleVerb(const QString& verb) override;

    QString TaskName() const { return taskName_; }
    const TaskBoard& Board() const { return board_; }
    // The board's size in twips.
    QSize BoardSize() const;
    BoardItemWidget* ItemButton(int number) const;
    QWidget* BoardFrame() const;
    QTextEdit* Notes() const { return texto_; }
    ResultGrid* ActivityGrid() const { return list_; }
    GridPrint* ActivityPrinter() const { return Gp_Aux; }
    // The item the item menu acts on: the one pressed or focused last.
    int SelectedItem() const { return selectedItem_; }
    void SelectItem(int number) { selectedItem_ = number; }

    // Menu commands.
    void Rename();
    void ExplorePath();
    void ArrangeItems();
    void Archive();
    void OpenItemNumber(int number, int mode);
    void ReferencedBy(int number);
    void EditReference(int number);
    void CutItem(int number);
    void CopyItem(int number);
    void PasteItem();
    void DeleteItem(int number);
    void SearchAllObjects();
    void NewFromModel(const QString& kind);
    void AddFileReference();
    void AddExeDocReference();
    // The first of the files becomes an item; it is copied into the task unless it is there.
    void DropFiles(const QStringList& paths);

protected:
    bool QueryUnload(CloseReason reason) override;
    void Unload() override;
    bool ForwardsControlKeys() const override { return false; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void placeControls();
    QAction* addEntry(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& shortcut,
                      QWidget* scope, std::function<void()> action);
    void buildWindowsMenu(QMenu* menu);
    void activated();
    void syncItems();
    void itemDragged(int number, const QPoint& topLeft);
    void showItemMenu(int number, const QPoint& globalPos);
    // Runs a command; what it raises is reported under the position.
    void guarded(const QString& position, const std::function<void()>& command);

    QMenuBar* menuBar_ = nullptr;
    QMenu* taskMenu_ = nullptr;
    QMenu* itemMenu_ = nullptr;
    QWidget* upper_ = nullptr;
    QTextEdit* texto_ = nullptr;
    QGroupBox* boardFrame_ = nullptr;
    QWidget* split_ = nullptr;
    QGroupBox* activity_ = nullptr;
    ResultGrid* list_ = nullptr;
    // Prints the activity grid; never shown here.
    GridPrint* Gp_Aux = nullptr;
    QPushButton* dummyFocus_ = nullptr;
    QLabel* fromServer_ = nullptr;
    QLabel* control_ = nullptr;
    Splitter* splitter_ = nullptr;

    TaskBoard board_;
    std::map<int, QPointer<BoardItemWidget>> buttons_;
    int selectedItem_ = 0;
    int taskId_ = 0;
    QString folder_;
    QString contents_;
    QString taskName_;
    bool loaded_ = false;
};

// What opening a task calls: a new notes window in the frame, loaded and shown. Null when it
// could not load (reported; the window is gone again).
WorkForm* CreateWorkForm(MdiWindow& mdi);
