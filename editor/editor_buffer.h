#pragma once
// The text of an editor as the window logic sees it: CR LF line ends, offsets in characters
// from 0 with CR LF counting as two. The plain buffer serves tests and command-line tools;
// the QScintilla adapter serves the windows (it converts its UTF-8 byte positions).
#include <QString>
#include <functional>
#include <utility>
#include <vector>

// A change of the text: removed characters at start replaced by inserted ones.
struct TextEdit {
    int start = 0;
    int removed = 0;
    int inserted = 0;
};

// Where an offset is after the edit. An offset in the removed text, or where text is inserted,
// goes to the edit's start, or with `after` past the inserted text; one just after the removed
// text stays after whatever replaced it.
int OffsetAfterEdit(int offset, const TextEdit& edit, bool after);

class EditorBuffer {
public:
    virtual ~EditorBuffer() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    virtual int length() const { return static_cast<int>(text().size()); }
    virtual int selStart() const = 0;
    virtual int selLength() const = 0;
    // Clamped to the text; a negative length selects backwards from start.
    virtual void setSelection(int start, int length) = 0;
    virtual QString selectedText() const { return text().mid(selStart(), selLength()); }
    // Length characters from start, clamped to the text.
    virtual QString textRange(int start, int length) const { return text().mid(start, length); }
    // The same characters as a view: into the buffer itself where it keeps them in one piece,
    // else into scratch. Valid until the text or scratch changes.
    virtual QStringView viewRange(int start, int length, QString& scratch) const {
        scratch = textRange(start, length);
        return scratch;
    }
    // The first occurrence of what at or after from, and the last one starting at or before
    // from (case-sensitive, as QString's indexOf and lastIndexOf with from >= 0); -1 when
    // there is none. They read the text near from in growing pieces, so a search that ends
    // close by costs the same in a short text and a long one.
    virtual int indexOf(const QString& what, int from) const;
    virtual int lastIndexOf(const QString& what, int from) const;
    virtual int firstVisibleLine() const = 0;
    virtual void scrollToLine(int line) = 0;
    // Lines from 0; a line's offset is that of its first character.
    virtual int lineCount() const = 0;
    virtual int lineFromOffset(int offset) const = 0;
    virtual int lineStart(int line) const = 0;
    // The line's text without its line end.
    virtual QString lineText(int line) const = 0;
    // Replaces length characters at start; the selection is left as a caret after the text.
    virtual void replaceRange(int start, int length, const QString& text) = 0;

    // Watchers hear of every change of the text once it is made, the user's and the program's
    // alike. unwatchEdits takes the number watchEdits gave.
    using EditWatcher = std::function<void(const TextEdit&)>;
    int watchEdits(EditWatcher watcher);
    void unwatchEdits(int id);

protected:
    bool editsWatched() const { return !watchers_.empty(); }
    void editMade(const TextEdit& edit);

private:
    std::vector<std::pair<int, EditWatcher>> watchers_;
    int lastWatcher_ = 0;
};

// A buffer in memory. Bare LF line ends given to setText are turned into CR LF.
// The text is kept with a gap at the last edit, and the line starts after the gap are kept
// from the end of the text: a script that writes a line after each of its statements edits
// near where it edited last, and pays for the distance, not for the length of the text.
class PlainEditorBuffer : public EditorBuffer {
public:
    PlainEditorBuffer() = default;
    explicit PlainEditorBuffer(const QString& text) { setText(text); }
    QString text() const override;
    void setText(const QString& text) override;
    int length() const override { return static_cast<int>(buf_.size() - gapLength()); }
    QString textRange(int start, int length) const override;
    QStringView viewRange(int start, int length, QString& scratch) const override;
    // Searched on both sides of the gap in place.
    int indexOf(const QString& what, int from) const override;
    int lastIndexOf(const QString& what, int from) const override;
    int selStart() const override { return selStart_; }
    int selLength() const override { return selLength_; }
    void setSelection(int start, int length) override;
    int firstVisibleLine() const override { return firstVisible_; }
    void scrollToLine(int line) override;
    int lineCount() const override { return static_cast<int>(headLines_.size() + tailLines_.size()); }
    int lineFromOffset(int offset) const override;
    int lineStart(int line) const override;
    QString lineText(int line) const override;
    void replaceRange(int start, int length, const QString& text) override;

private:
    qsizetype gapLength() const { return gapEnd_ - gapStart_; }
    // Moves the gap (and the split of the line starts) to offset.
    void moveGap(qsizetype offset);
    void growGap(qsizetype needed);

    QString buf_;  // the text with the gap [gapStart_, gapEnd_) in it
    qsizetype gapStart_ = 0;
    qsizetype gapEnd_ = 0;
    // Line starts at or before the gap, as offsets, ascending (line 0's start is always here).
    std::vector<int> headLines_{0};
    // Line starts after the gap, as distances from the end of the text; the nearest to the
    // gap last.
    std::vector<int> tailLines_;
    int selStart_ = 0;
    int selLength_ = 0;
    int firstVisible_ = 0;
};

// Bare LF (and lone CR) line ends as CR LF.
QString ToCrLf(const QString& text);

// The first occurrence of what (not empty) starting at or after from, and the last one starting
// at or before from; -1 when there is none. For the short texts looked for per statement (a
// line end, a separator): a scan for the first character, then a comparison.
qsizetype FindInText(QStringView text, QStringView what, qsizetype from = 0);
qsizetype FindLastInText(QStringView text, QStringView what, qsizetype from);
