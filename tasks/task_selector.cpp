#include "tasks/task_selector.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "tasks/options.h"
#include "tasks/task_store.h"

QString SelectorCaption() { return QStringLiteral("Kelvora v.") + ProgramVersion(); }

std::optional<QString> TaskFilterForKey(const QString& textBeforeKey) {
    if (textBeforeKey.trimmed().isEmpty()) return std::nullopt;
    // A quote typed into the box is searched for, not taken as the end of the text.
    return QStringLiteral("UcaseName like '*") + DoubleSingleQuotes(TaskFilterName(textBeforeKey)) +
           QStringLiteral("*'");
}

HeaderSort HeaderClickSort(int firstSortColumn, int clickedColumn) {
    return {clickedColumn, firstSortColumn == clickedColumn};
}

namespace {
template <typename F, typename... Args>
void run(const F& step, Args&&... args) {
    if (step) step(std::forward<Args>(args)...);
}
}  // namespace

bool OpenTask(int taskId, bool isNew, const OpenTaskSteps& steps) {
    try {
        SelectTask(taskId);
        run(steps.showMainWindow);
        run(steps.createNotesWindow);
        run(steps.loadTaskWindows);
        if (isNew) {
            run(steps.openAllObjectsWindow);
        } else {
            // A saved tab that cannot be shown leaves the task on the tab it has.
            IgnoringFailure([&steps] { run(steps.showSavedTab); });
        }
        run(steps.hideSelector);
        run(steps.connect);
        run(steps.releaseDrawing);
        run(steps.offerRecoveredTexts);
        return true;
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("open task"), ErrorFromException(e, QStringLiteral("OpenTask")));
    }
    // The failure is reported above; this only lets the frozen windows draw again.
    IgnoringFailure([&steps] { run(steps.releaseDrawing); });
    return false;
}

bool ShouldWriteMacros(bool unreadableAtStart, const QString& textAtStart, const QString& textNow) {
    return !unreadableAtStart || textNow != textAtStart;
}
