#pragma once
// TextForm, the source window: stored code (package, body, procedure, function, trigger, view)
// or any text file, read, edited, saved and compiled. A window knows which object it shows and
// from which server it read it, so the object is found again when asked for twice, a compile on
// another server asks first, and the text comes back from the task cache when the task reopens.
// The decisions live in editor/ (header parse, compile text, error list) and dictionary/
// (stored text); this file binds them to widgets.
#include "dictionary/object_identity.h"
#include "editor/compile.h"
#include "tasks/child_window.h"
#include "tasks/document_files.h"
#include "tasks/text_recovery_qt.h"
#include <QDateTime>
#include <QIcon>
#include <functional>
#include <memory>

class EditorCommands;
class QAction;
class QComboBox;
class QContextMenuEvent;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
class QToolButton;
class Splitter;
class SqlEditorWidget;

// The kind name of source windows in the task state.
inline const QString kTipoTextForm = QStringLiteral("TextForm");
inline const QString kTextFormTag = QStringLiteral("·Section=TextForm··caption=no··Opt=LinCol··Prevsize=7095,5355·");
inline const QString kTextFormFileFilter = QStringLiteral("SQL(*.sql)|*.sql|Text Files (*.txt)|*.txt|All Files|*.*");

// SavedLb texts.
inline const QString kSourceNew = QStringLiteral("(New)");
inline const QString kSourceModified = QStringLiteral("*Modified*");
inline const QString kSourceSaved = QStringLiteral("[Saved]");
inline const QString kSourceTaskCache = QStringLiteral("Task Cache");
inline const QString kSourceStoredAt = QStringLiteral("Stored at ");

class TextForm : public ChildWindow, public DocumentWindow, public RecoverableText {
    Q_OBJECT
public:
    explicit TextForm(QWidget* parent = nullptr);
    ~TextForm() override;

    // Set-up of a new window, run once right after it is created.
    void Init();

    void SetInfo(const OraObjInfo& ObjInfo);
    // The whole text replaced by the program (no change recorded). False on failure (reported).
    bool ModifyTexto(const QString& text);
    // ModifyTexto, then the text counts as unmodified and is coloured when next activated.
    bool SetTexto(const QString& text);
    void SetStatus_EnDB();
    // Reads a file into the window; CommandAnswer tells whether it did.
    void TextFormReadFile(const QString& aFileName);
    void MakeFileName();
    // True when the compile found no errors; batch mode shows no "No errors." box.
    bool Compile(bool ModoBatch);
    void RefreshErrorList();
    void NextError(int step);
    // Writes the text to the file bound or to target; false on failure (reported).
    bool WriteSourceFile(const QString& target, bool sqlplusForm);
    void SaveForSqlPlus();
    // Text mode hides the procedure commands; procedure mode shows them.
    void SetTextMode(bool textMode);
    bool TextMode() const { return textMode_; }
    // The header of the text: type, owner and name into the window's state. False: no name.
    bool ParseHeader();
    // Go to a line counted from 1; "Linea inválida" when it cannot.
    void GotoLine(const QString& line);
    void CompileOnSynchronizedServers();

    // Hidden state.
    QString ProcTipo;
    QString ProcName;
    QString ProcOwner;
    QString ProcObjectID;
    QString FromServer;
    OraObjInfo MyObjInfo;
    bool IsNew = false;
    QDateTime LoadFromDBDate;
    bool ColorateOnActivate = false;
    // Debug line range (lines from 0), set from the Debug menu.
    int DebugFrom = 0;
    int DebugTo = 0;

    // What the window shows, for other parts and tests.
    QString SavedText() const;
    void SetSavedText(const QString& text);
    QString DatabaseIdentity() const { return databaseId_; }
    // Whether the window shows the object of an identity (DatabaseObjectId).
    bool AnswersDatabaseId(const QString& id) const;
    QString Text() const;
    // "Compare to ...": the text against the stored version of an object the user names, on
    // this or another server, in the compare program.
    void CompareTo();
    bool TextModified() const { return modified_; }
    QStringList ErrorEntries() const;
    QString PositionText() const;
    QString UnitHeader() const { return unitHeader_; }
    SqlEditorWidget* Editor() const { return Texto; }
    bool CheckedOut() const { return checkedOut_; }
    void RefreshCaption();
    // The entry of a menu by its object name.
    QAction* Entry(const QString& name) const;

    // RestorableWindow / CommandWindow
    QString Tipo() const override { return kTipoTextForm; }
    QString Caption() const override { return windowTitle(); }
    void SaveState(const QString& section) override;
    void RestoreState(const QString& section) override;
    void handleVerb(const QString& verb) override;

    // DocumentWindow
    CommandWindow& DocumentCommands() override { return *this; }
    QString FileName() const override { return fileName_; }
    void SetFileName(const QString& path) override { fileName_ = path; }
    QString DocumentCaption() const override { return windowTitle(); }
    void SetDocumentCaption(const QString& caption) override { setWindowTitle(caption); }
    QString DocumentTag() const override { return Tag(); }
    void SetDocumentTag(const QString& tag) override { SetTag(tag); }
    QString FileDialogFilter() const override { return kTextFormFileFilter; }
    QString FileMenuCaption(int index) const override;
    void RestoreFocus() override;

    // RecoverableText: unsaved is an edit since the text was loaded, compiled or saved.
    SqlEditorWidget* RecoveryEditor() const override { return Texto; }
    bool TextUnsaved(const QString&) const override { return modified_; }
    RecoveredText RecoveryLabel() const override;
    void RecoverText(const RecoveredText& recovered) override;

    // Controls, named as the window's design names them.
    QMenuBar* MenuBar = nullptr;
    QWidget* Toolbar = nullptr;
    SqlEditorWidget* Texto = nullptr;
    QFrame* Split = nullptr;
    QListWidget* List = nullptr;
    QLabel* PositionLb = nullptr;
    QComboBox* Find = nullptr;
    QToolButton* CompileBtn = nullptr;
    QToolButton* DropBtn = nullptr;
    QLabel* VersionControlLb = nullptr;
    QLabel* LinCol = nullptr;
    QLabel* SavedLb = nullptr;

protected:
    bool QueryUnload(CloseReason reason) override;
    void Unload() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();  // source_window_menus_qt.cpp
    QAction* addEntry(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut,
                      std::function<void()> action);
    void layoutTop();
    void typeChanged();
    void recomputeIdentity();
    // No owner named: the connected user's.
    void adoptConnectedUser();
    // A text kept with its server text: a "File:" server binds the window to that file, else
    // the text's header names the object.
    void identityFromServer();
    void textEdited();
    bool askCheckOut();
    // False when the check-out failed (reported).
    bool checkOut(const QString& reason);
    void releaseCheckOut();
    void cursorMoved();
    void itemMenuAt(const QContextMenuEvent& event);
    void showLinCol();
    void activated();
    void colorate();
    void pasteSpecial();
    void fileCommand(const QString& caption);
    void copyMarkToTag();
    void errorSelected(QListWidgetItem* item);
    void showErrorEntry(QListWidgetItem* item);
    void optionCommand(int index);
    // Procedure menu commands (source_window_commands_qt.cpp).
    void dropObject();
    void createPublicSynonym();
    void toTaskNotes();
    void versionHistory();
    void codeCall();
    void bodySpecOrData();
    void fixWithTableSynonym();
    void showContext();
    void viewCode();
    void setDebugLine(bool from);
    void setBreakpoint();
    void compileCommand();

    std::unique_ptr<Splitter> splitter_;
    EditorCommands* editCommands_ = nullptr;
    QString fileName_;
    QString databaseId_;
    QString unitHeader_;
    QString lastReason_;
    QDateTime lastStateSave_;
    QIcon mainIcon_;
    int lastBlock_ = -1;
    int programChanges_ = 0;
    bool modified_ = false;
    bool cacheWritten_ = true;  // the last SaveState wrote its cache file
    bool checkedOut_ = false;
    bool textMode_ = false;
    bool coloured_ = false;
    bool initialised_ = false;
};

// The "TextForm" window kind and the menus' commands that open source windows.
void RegisterSourceWindowKinds();
// A new empty source window (owner: the connected user), shown.
TextForm& NewSourceWindow();
// New stored code from the model file of a kind ("Package", "View", "Trigger").
void NewSourceFromModel(const QString& kind);
// The code of an object: a DROP/CREATE script in the SQL window for sequences and synonyms;
// the window already showing it; else a new window with the stored text (or a package spec
// written from an open body). False when nothing was shown (the reasons were).
bool ShowObjectCode(const OraObjInfo& info);
// A text file in a source window: the one showing it, else a new one. False when nothing shown.
bool OpenSourceFile(const QString& path);
// COMPILE of a script: the file compiled in a hidden window, closed on success and shown with
// its errors otherwise.
bool CompileSourceFile(const QString& path);
