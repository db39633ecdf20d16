#pragma once
// The editor windows' side of text recovery (text_recovery.h). A window that implements
// RecoverableText gets a watch when the frame takes it: a few seconds after the text last
// changed, an unsaved text is kept in the task's recovery folder, and its file goes once the
// text is saved (seen within as many seconds) or the window closes. When a task opens, the texts an earlier run left behind
// are offered, one by one, to put back into their windows or to discard.
#include "tasks/text_recovery.h"
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class ChildWindow;
class MdiWindow;
class SqlEditorWidget;

// What an editor window offers to have its unsaved text kept.
class RecoverableText {
public:
    virtual ~RecoverableText() = default;
    // The editor whose changes are watched.
    virtual SqlEditorWidget* RecoveryEditor() const = 0;
    // Whether this text (the editor's, now) is work that the task would not bring back as it is.
    virtual bool TextUnsaved(const QString& text) const = 0;
    // Which window this is: kind, key, caption, file and server (no text, time or path).
    virtual RecoveredText RecoveryLabel() const = 0;
    // A kept text put back into the window as unsaved work. A window made for it (nothing
    // matched its key) takes its identity from what was kept.
    virtual void RecoverText(const RecoveredText& recovered) = 0;
};

class UnsavedTextWatch : public QObject {
    Q_OBJECT
public:
    UnsavedTextWatch(ChildWindow& window, RecoverableText& text);
    // Keeps the text now when it changed since the last look and is unsaved; removes its file
    // when the text is no longer unsaved.
    void check();
    // The text changed: it is looked at once typing pauses (or has gone on for too long).
    Q_SLOT void changed();
    // The window closed: its file goes.
    void windowClosed();
    // The file that keeps the text; empty while none does.
    QString path() const { return kept_ ? path_ : QString(); }

private:
    void dropFile();

    RecoverableText& text_;
    QTimer timer_;
    QTimer saved_;  // while a file keeps the text: has the text been saved meanwhile?
    QElapsedTimer waiting_;  // since the first change not looked at yet
    QString path_;
    size_t keptHash_ = 0;
    qsizetype keptSize_ = -1;
    bool dirty_ = false;
    bool kept_ = false;
    bool closed_ = false;
};

// Run when the frame takes a child window: an editor window gets its watch.
void WatchUnsavedText(ChildWindow& window);
// The watch of a window, or nullptr.
UnsavedTextWatch* UnsavedTextWatchOf(const QObject& window);
// Run as a task opens, after its windows: each text an earlier run left in the task is offered
// (which window, kept when). Yes puts it back (into the window with its key, else a new window
// of its kind), No discards it, Cancel leaves it for the next opening. A text equal to what its
// window shows already is removed without a word.
void OfferRecoveredTexts(MdiWindow& frame);
