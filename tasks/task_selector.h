#pragma once
// The rules behind the task selector: the filter typed into its search box, the sort of a
// header click, the caption, and opening a task, which hands the program over from the
// selector to the main window and the task's windows.
#include <QString>
#include <functional>
#include <optional>

// "Kelvora v." + major.minor.revision.
QString SelectorCaption();

// The filter for a key arriving in the search box, from the box's text before that key is
// applied: rows whose UcaseName holds the text folded as task names are. Nothing when the
// trimmed text is empty: the current filter then stays.
std::optional<QString> TaskFilterForKey(const QString& textBeforeKey);

// A header click: ascending on that column, descending when it is already the first sort key.
// Earlier sort keys are dropped. firstSortColumn is -1 when the list is not sorted.
struct HeaderSort {
    int column = -1;
    bool descending = false;
    bool operator==(const HeaderSort&) const = default;
};
HeaderSort HeaderClickSort(int firstSortColumn, int clickedColumn);

// What opening a task asks of the windows, in the order it asks. An unset step is skipped.
struct OpenTaskSteps {
    // The main window maximized in front, its drawing frozen, pending events run.
    std::function<void()> showMainWindow;
    // A new task notes window, loaded and shown.
    std::function<void()> createNotesWindow;
    // The task's saved windows recreated.
    std::function<void()> loadTaskWindows;
    // A new task: the all-objects window of "AllObj-0.txt".
    std::function<void()> openAllObjectsWindow;
    // Otherwise: the window of the saved tab in front. Its errors are ignored.
    std::function<void()> showSavedTab;
    // Pending events run, then the selector hidden.
    std::function<void()> hideSelector;
    // The task's stored connection, else the Connect window's initial one, else the window.
    std::function<void()> connect;
    std::function<void()> releaseDrawing;
    // Unsaved texts an earlier run left in the task offered, once the windows are drawn.
    std::function<void()> offerRecoveredTexts;
};

// Selects the task, then runs the steps. Any error is reported under "open task" and the
// drawing freeze released; what was opened stays open. Returns false after an error.
bool OpenTask(int taskId, bool isNew, const OpenTaskSteps& steps);

// Whether the end of the program writes MacroText back to macros.txt. A file that could not be
// read at start-up is only replaced when the macros were changed since.
bool ShouldWriteMacros(bool unreadableAtStart, const QString& textAtStart, const QString& textNow);
