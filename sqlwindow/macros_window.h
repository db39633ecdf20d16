#pragma once
// GenTextForm, the Macros window: MacroText in a text box, edited in place. One instance at a
// time for the whole run, opened from the SQL window's Command menu and recreated with its
// task. Its text is kept in step with MacroText (macro_text.h); closing it writes macros.txt.
#include "sqlwindow/macro_text.h"
#include "tasks/child_window.h"

class QLabel;
class QMenuBar;
class QPlainTextEdit;

// The kind name of the Macros window in the task state.
inline const QString kTipoGenTextForm = QStringLiteral("GenTextForm");
inline const QString kGenTextFormTag = QStringLiteral("·Section=Macros··PrevSize=4710, 3345·");
// The text box keeps its font in the window's section and its text in macros.txt.
inline const QString kMacrosTextBoxTag = QStringLiteral("·Auto=Font,Ini··File=macros.txt··Rsz=WH·");

class GenTextForm : public ChildWindow, public MacroTextView {
    Q_OBJECT
public:
    explicit GenTextForm(QWidget* parent = nullptr);
    ~GenTextForm() override;

    // Loading, run once right after the window is created: settings from the options file,
    // then MacroText into the text box.
    void Init();

    // RestorableWindow: Tipo and Caption only; restoring shows MacroText.
    QString Tipo() const override { return kTipoGenTextForm; }
    void RestoreState(const QString& section) override;

    // MacroTextView
    QString macroViewText() const override;
    void showMacroText(const QString& text) override;

    // Controls, named as the window's design names them.
    QMenuBar* MenuBar = nullptr;
    QPlainTextEdit* Tb = nullptr;
    QLabel* Control = nullptr;
    QLabel* TipoLb = nullptr;  // object name "Tipo"

protected:
    void Unload() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenus();
    void layoutControls();
    // The window's section of the options file (tag Section).
    QString section() const;

    bool loaded_ = false;
    int programWrites_ = 0;  // the program is writing the text box: not an edit
};

// The Macros window: the open one, else a new one; shown. Raises when it cannot be made.
GenTextForm& ShowMacrosWindow();
// The "GenTextForm" window kind: the single instance, recreated with its task.
void RegisterMacrosWindowKind();
