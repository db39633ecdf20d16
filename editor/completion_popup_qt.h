#pragma once
// The completion list of the SQL and source editors, one for both: Ctrl+Space opens it, and it
// opens by itself a moment after a "." or the third letter of a word unless "Auto Complete" is
// off. Typing narrows it, Enter or Tab puts the chosen name in place of the word at the caret,
// Esc closes it. It reads the run's completion cache as it is and never waits on the database:
// names whose columns are not loaded yet are asked for, and the list follows when they come.
#include "editor/completion.h"
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QWidget;
class SqlEditorWidget;

namespace db {
class Dialect;
}

// What a window offers besides the dictionary and the keywords (the SQL window's abbreviations
// and macros): an empty function offers nothing. The dictionary is the run's cache's unless
// given; names are written as the current connection's dialect writes them.
struct CompletionSources {
    std::function<QStringList()> abbreviations;
    std::function<QStringList()> macros;
    std::function<std::shared_ptr<const CompletionDictionary>()> dictionary;
};

class CompletionPopup : public QObject {
    Q_OBJECT
public:
    // The pause after a "." or a third letter before the list opens by itself.
    static constexpr int kAutoDelayMs = 300;

    // Watches the editor's keys; a child of the editor. Attach it after the window's own key
    // watches on the editor, so that Esc, Tab and Enter reach the open list first.
    CompletionPopup(SqlEditorWidget* editor, CompletionSources sources);

    // Opens the list at the caret (Ctrl+Space); false when nothing fits there.
    bool open();
    bool isOpen() const;
    // The rows the list shows, best first: name, kind and detail.
    QStringList rows() const { return rows_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CompletionResult ask() const;
    bool show(bool asked);
    bool show(bool asked, const CompletionResult& result);
    void refresh();
    void charAdded(int ch);
    void chosen(const char* row);
    int caret() const;

    QPointer<SqlEditorWidget> editor_;
    CompletionSources sources_;
    QTimer autoTimer_;
    int autoCaret_ = -1;
    int listFrom_ = -1;  // where the word of the open list starts
    bool refreshPosted_ = false;
    // The list waits for names asked of the cache; where the caret was then.
    int waitingCaret_ = -1;
    bool waitingAsked_ = false;
    std::vector<Candidate> shown_;
    QStringList rows_;
};

// "Auto Complete": the list opens by itself while typing (on unless turned off). Kept in
// Options.ini, section Options.
bool AutoCompleteOn();
void SetAutoCompleteOn(bool on);
// Adds "Complete" (the popup's list at the caret, Ctrl+Space), "Auto Complete" (a check item)
// and "Refresh Completion" (the dictionary read again) to a window's Options menu, after a
// separator.
void AddCompletionOptions(QMenu* options, QWidget* window, CompletionPopup* popup);
