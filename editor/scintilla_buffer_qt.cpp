/*
 * Implements the editor buffer over QScintilla by converting character offsets to and from the
 * editor's UTF-8 byte positions through its UTF-16 line index. Each conversion finds the line,
 * takes the line's start in both counts, and measures only within that line. A kept copy of the
 * whole text is dropped on every textChanged signal; textRange reads that copy when it exists and
 * only the needed bytes otherwise. SCN_MODIFIED notices become character-based TextEdits for
 * watchers, and large program edits switch those notices off and report the edit themselves.
 */
#include "editor/scintilla_buffer_qt.h"
#include <Qsci/qsciscintilla.h>
#include <algorithm>

namespace {
// Selects the UTF-16 form of Scintilla's line character index in every allocate, release and
// index-position message.
constexpr unsigned long kUtf16Index = QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16;
// Texts longer than this get the program's edits without the editor's own edit notices.
constexpr long kQuietEditBytes = 64 * 1024;
}

ScintillaBuffer::ScintillaBuffer(QsciScintilla* editor) : editor_(editor) {
    editor_->setUtf8(true);
    editor_->setEolMode(QsciScintilla::EolWindows);
    // Needed by every INDEXPOSITION message below; the destructor releases it.
    send(QsciScintillaBase::SCI_ALLOCATELINECHARACTERINDEX, kUtf16Index);
    // Every insertion and deletion, by the user or the program, passes here.
    changed_ = QObject::connect(editor_, &QsciScintilla::textChanged, [this] {
        // Clearing textKept_ makes the next text() call read the editor again.
        textKept_ = false;
        text_.clear();
    });
    modified_ = QObject::connect(editor_, &QsciScintillaBase::SCN_MODIFIED,
                                 [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                                     noticeModified(position, type, length);
                                 });
}

void ScintillaBuffer::noticeModified(long position, int type, long length) {
    if (!editsWatched()) return;
    // A deletion's bytes can be converted to offsets only while they still exist. Its size is
    // therefore measured at the before-delete notice and reported at the delete notice.
    if (type & QsciScintillaBase::SC_MOD_BEFOREDELETE) {
        const int start = characterOffset(position);
        deleting_ = TextEdit{start, characterOffset(position + length) - start, 0};
        deletingKnown_ = true;
    } else if ((type & QsciScintillaBase::SC_MOD_DELETETEXT) && deletingKnown_) {
        deletingKnown_ = false;
        editMade(deleting_);
    } else if (type & QsciScintillaBase::SC_MOD_INSERTTEXT) {
        const int start = characterOffset(position);
        editMade(TextEdit{start, 0, characterOffset(position + length) - start});
    }
}

ScintillaBuffer::~ScintillaBuffer() {
    QObject::disconnect(changed_);
    QObject::disconnect(modified_);
    // editor_ is a QPointer and is null once the widget is gone; the index is then not released.
    if (editor_) send(QsciScintillaBase::SCI_RELEASELINECHARACTERINDEX, kUtf16Index);
}

long ScintillaBuffer::send(unsigned message, unsigned long wParam, long lParam) const {
    return editor_->SendScintilla(message, wParam, lParam);
}

// The line holding the clamped offset is found by the UTF-16 index, then the remaining units are
// walked from that line's first byte. For example, in a line at offset 8 and byte 10, offset 11
// walks 3 units from byte 10: byte 13 for ASCII, further for multibyte characters.
long ScintillaBuffer::bytePosition(int offset) const {
    offset = std::clamp(offset, 0, length());
    const long line = send(QsciScintillaBase::SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(offset), long(kUtf16Index));
    const long lineIndex = send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line), long(kUtf16Index));
    const long lineByte = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long units = offset - lineIndex;
    // At a line start no walk is needed.
    if (units <= 0) return lineByte;
    return send(QsciScintillaBase::SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(lineByte), units);
}

// Inverse of bytePosition: the line's UTF-16 start plus the units counted from the line's first
// byte up to the position.
int ScintillaBuffer::characterOffset(long bytePosition) const {
    const long total = send(QsciScintillaBase::SCI_GETLENGTH);
    bytePosition = std::clamp(bytePosition, 0L, total);
    const long line = send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(bytePosition));
    const long lineIndex = send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line), long(kUtf16Index));
    const long lineByte = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    return int(lineIndex + send(QsciScintillaBase::SCI_COUNTCODEUNITS, static_cast<unsigned long>(lineByte), bytePosition));
}

QString ScintillaBuffer::text() const {
    // The text is converted once per document change; later calls return the kept copy.
    if (!textKept_) {
        text_ = editor_->text();
        textKept_ = true;
    }
    return text_;
}

QString ScintillaBuffer::textRange(int start, int length) const {
    const int total = this->length();
    start = std::clamp(start, 0, total);
    const int end = start + std::clamp(length, 0, total - start);
    // With a kept copy the range is cut from it, and no bytes are read.
    if (textKept_) return text_.mid(start, end - start);
    // An offset inside a surrogate pair has no byte position of its own: the piece is read
    // from the pair's start or to its end, then cut to the offsets asked for.
    long from = bytePosition(start);
    if (characterOffset(from) != start) from = bytePosition(start - 1);
    long to = bytePosition(end);
    if (characterOffset(to) != end) to = bytePosition(end + 1);
    const int fromOffset = characterOffset(from);
    // fromOffset is start - 1 when the read began at a pair's start, so the cut begins one unit
    // in.
    return editor_->text(int(from), int(to)).mid(start - fromOffset, end - start);
}

void ScintillaBuffer::setText(const QString& text) { editor_->setText(ToCrLf(text)); }

// Gives the length in UTF-16 units without converting the text: the last line's index plus the
// units inside that line.
int ScintillaBuffer::length() const {
    const long lastLine = send(QsciScintillaBase::SCI_GETLINECOUNT) - 1;
    const long lastIndex = send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(lastLine), long(kUtf16Index));
    const long lastByte = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastLine));
    return int(lastIndex + send(QsciScintillaBase::SCI_COUNTCODEUNITS, static_cast<unsigned long>(lastByte),
                                send(QsciScintillaBase::SCI_GETLENGTH)));
}

int ScintillaBuffer::selStart() const { return characterOffset(send(QsciScintillaBase::SCI_GETSELECTIONSTART)); }

int ScintillaBuffer::selLength() const {
    return characterOffset(send(QsciScintillaBase::SCI_GETSELECTIONEND)) - selStart();
}

void ScintillaBuffer::setSelection(int start, int length) {
    const int total = this->length();
    start = std::clamp(start, 0, total);
    // A negative length selects backward from start as a forward range. Start 10 with length -4
    // selects 6 to 10, stopping at 0 if it would pass the text start.
    if (length < 0) {
        const int from = std::max(0, start + length);
        length = start - from;
        start = from;
    }
    length = std::clamp(length, 0, total - start);
    // The caret at the end of the selection, as a forward selection leaves it.
    send(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(bytePosition(start)), bytePosition(start + length));
}

QString ScintillaBuffer::selectedText() const { return editor_->selectedText(); }

int ScintillaBuffer::firstVisibleLine() const {
    // The first display line is mapped back to a document line; the two differ when lines are
    // folded or wrapped.
    const long visible = send(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    return int(send(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(visible)));
}

void ScintillaBuffer::scrollToLine(int line) {
    // Scintilla reports at least one line, so the clamp range stays valid for an empty text.
    line = std::clamp(line, 0, lineCount() - 1);
    const long visible = send(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line));
    send(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(visible));
}

int ScintillaBuffer::lineCount() const { return int(send(QsciScintillaBase::SCI_GETLINECOUNT)); }

int ScintillaBuffer::lineFromOffset(int offset) const {
    offset = std::clamp(offset, 0, length());
    return int(send(QsciScintillaBase::SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(offset), long(kUtf16Index)));
}

int ScintillaBuffer::lineStart(int line) const {
    // Out-of-range lines give the text's ends: 0 below the first line and the length past the
    // last.
    if (line < 0) return 0;
    if (line >= lineCount()) return length();
    return int(send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line), long(kUtf16Index)));
}

QString ScintillaBuffer::lineText(int line) const {
    if (line < 0 || line >= lineCount()) return {};
    QString text = editor_->text(line);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
    return text;
}

void ScintillaBuffer::replaceRange(int start, int length, const QString& text) {
    const int total = this->length();
    start = std::clamp(start, 0, total);
    length = std::clamp(length, 0, total - start);
    const long from = bytePosition(start);
    const long to = bytePosition(start + length);
    // Line ends become CR LF before the UTF-8 size is taken, so the byte count sent matches the
    // inserted text.
    const QString inserted = ToCrLf(text);
    const QByteArray bytes = inserted.toUtf8();
    send(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
    // QScintilla hands every edit notice to its accessibility support with the edit's character
    // offset, counted from the start of the text: in a long text each edit would cost the whole
    // text, and a script of n statements n squared. There the program's own edit goes without
    // notices, and the signals they would have raised are raised here.
    const bool quiet = send(QsciScintillaBase::SCI_GETLENGTH) > kQuietEditBytes;
    const long mask = quiet ? send(QsciScintillaBase::SCI_GETMODEVENTMASK) : 0;
    const int linesBefore = quiet ? lineCount() : 0;
    // With a mask of 0 Scintilla sends no SCN_MODIFIED, so noticeModified does not see this edit;
    // the mask is restored right after.
    if (quiet) send(QsciScintillaBase::SCI_SETMODEVENTMASK, 0);
    editor_->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<uintptr_t>(bytes.size()), bytes.constData());
    if (quiet) {
        send(QsciScintillaBase::SCI_SETMODEVENTMASK, static_cast<unsigned long>(mask));
        emit editor_->textChanged();
        // linesChanged is emitted only when the line count moved.
        if (lineCount() != linesBefore) emit editor_->linesChanged();
        // The inserted size counts the CR LF text; for example, replacing 3 characters with "a\nb"
        // reports 3 removed and 4 inserted.
        editMade(TextEdit{start, length, int(inserted.size())});
    }
    // The caret moves after the inserted bytes and any selection collapses.
    const long caret = from + bytes.size();
    send(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(caret), caret);
}
