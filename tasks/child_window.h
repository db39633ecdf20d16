#pragma once
// The base of every child window of the main window: it takes window commands (handleVerb),
// carries a tag, gets a tab when it is activated, saves or forgets its task section when it
// closes, and forwards the global control keys. A window that is a DocumentWindow also asks
// whether to save its file when it closes, and writes it.
#include "foundation/window_commands.h"
#include "tasks/window_state.h"
#include <QWidget>

class MdiWindow;
class QMdiSubWindow;

class ChildWindow : public QWidget, public CommandWindow, public RestorableWindow {
    Q_OBJECT
public:
    explicit ChildWindow(QWidget* parent = nullptr);
    ~ChildWindow() override;

    // A kind that keeps no task section leaves Tipo empty (the task notes window, dialogs).
    QString Tipo() const override { return {}; }
    QString Caption() const override { return windowTitle(); }
    void SaveState(const QString& section) override {}
    void RestoreState(const QString& section) override {}
    // Unknown verbs are ignored.
    void handleVerb(const QString& verb) override {}
    QObject* commandObject() const override { return const_cast<ChildWindow*>(this); }

    // The window's tag (key=value entries).
    QString Tag() const;
    void SetTag(const QString& tag);
    QString TagValue(const QString& key) const;
    void SetTagValue(const QString& key, const QString& value);
    // Tag key Modified as "1"/"0".
    bool Modified() const;
    void SetModified(bool modified);

    // Run when the window loads: the "Show &Line&&Col" entry Opt(6) shows only when the tag
    // key Opt lists LinCol; FromServer gets the current server and FileName is cleared
    // (windows without those controls are left alone).
    void CommonWindowSetup();
    // Closes the window as the program does (its state is saved). False when it refused.
    bool UnloadByProgram();
    bool IsUnloaded() const { return unloaded_; }
    // Sees the control keys of a widget (an editor) before the widget uses them.
    void WatchControlKeys(QWidget* widget);

    MdiWindow* Host() const { return host_; }
    QMdiSubWindow* SubWindow() const;

protected:
    // Query unload: false cancels the close. A document asks whether to save here.
    virtual bool QueryUnload(CloseReason reason);
    // The close goes ahead: a document writes its file here; an error cancels the close.
    virtual void Unload();
    // Whether the window forwards the global control keys (the task notes window does not).
    virtual bool ForwardsControlKeys() const { return true; }
    // While the program closes the window (closing the task, ending the run).
    bool ClosingByProgram() const { return programClose_; }

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MdiWindow;
    bool controlKey(QKeyEvent* event);

    MdiWindow* host_ = nullptr;
    bool programClose_ = false;
    bool unloaded_ = false;
};
