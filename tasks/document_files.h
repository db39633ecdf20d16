#pragma once
// The File menu and the closing of document windows (the SQL and source windows): new, open,
// save, save as and clear, the save-changes question, refusing a file another window edits,
// telling other windows that a file changed, and the caption that shows the file name.
// The logic knows no editor: it reads and sets a few members of the window, its tag keys, and
// sends it verbs ("File Read", "File Write", "File Clear"), which the window answers.
#include "foundation/dialogs.h"
#include "foundation/window_commands.h"
#include <QString>

class DocumentWindow {
public:
    virtual ~DocumentWindow() = default;
    // Where the verbs of this window are sent.
    virtual CommandWindow& DocumentCommands() = 0;
    // Full path of the window's file; empty for a new text never saved.
    virtual QString FileName() const = 0;
    virtual void SetFileName(const QString& path) = 0;
    virtual QString DocumentCaption() const = 0;
    virtual void SetDocumentCaption(const QString& caption) = 0;
    virtual QString DocumentTag() const = 0;
    virtual void SetDocumentTag(const QString& tag) = 0;
    // The filter the window presets for its file dialog, as "Name|pattern|..."; empty for none.
    virtual QString FileDialogFilter() const { return {}; }
    // The caption of File menu entry n (1 the Open entry, 3 the Save As entry); empty when
    // the window has no such entry.
    virtual QString FileMenuCaption(int index) const { return {}; }
    // After a cancelled dialog the focus goes back to the window's active control.
    virtual void RestoreFocus() {}
};

// Tag keys of document state.
inline const QString kTagModified = QStringLiteral("Modified");  // "1" when the text differs from the file
inline const QString kTagAutoSave = QStringLiteral("AutoSave");  // not 0: save on closing without asking
inline const QString kTagOnExit = QStringLiteral("On exit");     // last save-changes answer: 6 yes, 7 no
inline const QString kTagCaption = QStringLiteral("Caption");    // base caption; "no": never rewritten

QString DocumentTagValue(const DocumentWindow& window, const QString& key);
void SetDocumentTagValue(DocumentWindow& window, const QString& key, const QString& value);
bool DocumentModified(const DocumentWindow& window);
void SetDocumentModified(DocumentWindow& window, bool modified);

// Answers stored under On exit.
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// Modes of ChooseFile.
inline constexpr int kChooseOpen = 1;
inline constexpr int kChooseSaveAs = 3;
inline constexpr int kChooseSetFile = 4;

// The File menu's click handler; the action comes from the entry's caption ("&" removed,
// trimmed, any case). Unknown captions show "<caption>: Opción deshabilitada.".
bool FileMenuCommand(DocumentWindow& window, const QString& entryCaption);
// The save-changes question before New, Open and closing; false means stop.
bool ConfirmSave(DocumentWindow& window);
// After ConfirmSave: writes the file unless the stored answer was No.
bool SaveIfAnswered(DocumentWindow& window);
bool WriteDocument(DocumentWindow& window);
bool SaveDocument(DocumentWindow& window);
bool SaveDocumentAs(DocumentWindow& window);
bool OpenDocument(DocumentWindow& window);
bool NewDocument(DocumentWindow& window);
bool ReadDocument(DocumentWindow& window, const QString& path);
// Base caption, " - " and the file name, or " - (nuevo)" without one.
void RefreshDocumentCaption(DocumentWindow& window);
// Before reading a file: when another window answers "ID" for the window's file, asks whether
// to open a new copy (the answer goes to answer), brings that window up on No and returns
// false. True when no other window has the file.
bool CheckAlreadyOpen(DocumentWindow& window, MsgAnswer* answer = nullptr);
// The file dialog of a mode, asked again for Open and Save As while another window edits the
// chosen file. False when cancelled.
bool ChooseFile(DocumentWindow& window, int mode, QString& chosen);

// The text of a file read into a document window ("File Read"), line ends as in the file. A
// file that is not text is refused with a box and the window never holds it, so no later save
// can write over it. False: refused, or a read failure (reported).
bool ReadDocumentText(const QString& path, QString& text);
// The window's text written into its file ("File Write"): a file it did not create keeps its
// encoding and line ends; a new or empty one becomes UTF-8 with CR LF. Never over a file that
// is not text. False on failure (reported).
bool WriteDocumentText(const QString& path, const QString& text);

// The dialog's filter in "Name|pattern|" form: the window's, else "All Files|*.*|", with
// "*.ext Files|*.ext|" in front when the file's extension is not mentioned.
QString DocumentDialogFilter(const QString& windowFilter, const QString& fileName);
// "Name|pattern|Name|pattern|" as the Qt dialogs take it: "Name (pattern);;Name (pattern)".
QString QtFileFilter(const QString& filter);
