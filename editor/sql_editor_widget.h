#pragma once
// The text editor of the SQL and source windows: QScintilla in UTF-8 and CR LF mode, a fixed
// pitch font, and the EditorBuffer the window logic works on. It tells user edits apart from
// the program's own writes, so a window marks its text modified only for the former.
#include "editor/colouring.h"
#include "editor/scintilla_buffer_qt.h"
#include <Qsci/qsciscintilla.h>
#include <memory>
#include <vector>

class SqlEditorWidget : public QsciScintilla {
    Q_OBJECT
public:
    explicit SqlEditorWidget(QWidget* parent = nullptr);
    ~SqlEditorWidget() override;

    EditorBuffer& buffer() { return *buffer_; }
    const EditorBuffer& buffer() const { return *buffer_; }

    // While one lives, edits are the program's: userEdited is not emitted. Nests.
    class ProgramChange {
    public:
        explicit ProgramChange(SqlEditorWidget& editor) : editor_(editor) { ++editor_.programChanges_; }
        ~ProgramChange() { --editor_.programChanges_; }
        ProgramChange(const ProgramChange&) = delete;
        ProgramChange& operator=(const ProgramChange&) = delete;

    private:
        SqlEditorWidget& editor_;
    };
    bool programChanging() const { return programChanges_ > 0; }

    // The whole text replaced by the program: not a user edit, and the undo history starts again.
    void setProgramText(const QString& text);
    // Replaces the selection (at a bare caret: inserts) as typing would; the caret ends after the text.
    void insertAtCaret(const QString& text);
    // The caret's line (from 0) and column (characters from the line start, from 0).
    int caretLine() const;
    int caretColumn() const;
    // The caret as a character offset of the text, and a character offset as the editor's byte position.
    int caretOffset() const;
    long bytePosition(int offset) const { return buffer_->bytePosition(offset); }
    // The character offset of the text at a point of the viewport; -1 away from any text.
    int offsetAt(const QPoint& viewportPoint) const;

    // Styles the whole text with the colour spans (character offsets of the text) in the
    // colour table's light or dark scheme, in the editor's font, bold when asked. Neither the
    // text nor the caret, selection or scroll position changes, and it is not a user edit.
    // Text typed afterwards is plain until the next colouring.
    void colourise(const std::vector<ColourSpan>& spans, bool dark, bool bold);

signals:
    void userEdited();

private:
    std::unique_ptr<ScintillaBuffer> buffer_;
    int programChanges_ = 0;
};

// Colours the editor's text (bold when the editor's font is).
void ColourEditor(SqlEditorWidget& editor, bool withAbbreviations, bool dark);
