#pragma once
// EditorBuffer over a QScintilla editor. The editor keeps UTF-8 and counts positions in bytes;
// the window logic counts characters (UTF-16 units, CR LF as two). Scintilla's UTF-16 line index
// converts one way or the other in a line's length, so a 1 MB text costs no full scan per call.
// The whole text is converted once and kept until the document changes; ranges and searches
// read only the bytes they need, so a script run costs the same per statement however long
// the text.
#include "editor/editor_buffer.h"
#include <QMetaObject>
#include <QPointer>

class QsciScintilla;

class ScintillaBuffer : public EditorBuffer {
public:
    // Puts the editor in UTF-8 and CR LF mode and keeps a UTF-16 line index in it. Not owned.
    explicit ScintillaBuffer(QsciScintilla* editor);
    ~ScintillaBuffer() override;

    QString text() const override;
    // Bare LF and lone CR become CR LF.
    void setText(const QString& text) override;
    int length() const override;
    int selStart() const override;
    int selLength() const override;
    void setSelection(int start, int length) override;
    QString selectedText() const override;
    QString textRange(int start, int length) const override;
    int firstVisibleLine() const override;
    void scrollToLine(int line) override;
    int lineCount() const override;
    int lineFromOffset(int offset) const override;
    int lineStart(int line) const override;
    QString lineText(int line) const override;
    void replaceRange(int start, int length, const QString& text) override;

    // Character offset <-> the editor's byte position.
    long bytePosition(int offset) const;
    int characterOffset(long bytePosition) const;

    QsciScintilla* editor() const { return editor_; }

private:
    long send(unsigned message, unsigned long wParam = 0, long lParam = 0) const;
    // The editor's edit notices as TextEdits for the watchers (byte positions made offsets).
    void noticeModified(long position, int type, long length);
    QPointer<QsciScintilla> editor_;
    QMetaObject::Connection changed_;
    QMetaObject::Connection modified_;
    // A deletion measured before it is made, when its bytes can still be counted.
    TextEdit deleting_;
    bool deletingKnown_ = false;
    mutable QString text_;
    mutable bool textKept_ = false;
};
