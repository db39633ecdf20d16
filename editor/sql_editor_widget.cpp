#include "editor/sql_editor_widget.h"
#include <QColor>
#include <QFontDatabase>
#include <algorithm>

namespace {

// Typed and inserted text gets style 0, so that is the plain colour's style.
unsigned long StyleOf(int colour) { return colour == kPlainColour ? 0UL : static_cast<unsigned long>(colour + 1); }

// Walks the editor's UTF-8 bytes and the UTF-16 character offsets of the same text together.
class ByteWalk {
public:
    ByteWalk(const char* bytes, long length) : bytes_(reinterpret_cast<const unsigned char*>(bytes)), length_(length) {}
    // The byte position of a character offset at or after the last one asked for.
    long to(long offset) {
        if (offset < offset_) byte_ = offset_ = 0;
        while (offset_ < offset && byte_ < length_) {
            const unsigned char lead = bytes_[byte_];
            const int size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            byte_ = std::min(length_, byte_ + size);
            offset_ += size == 4 ? 2 : 1;  // a surrogate pair
        }
        return byte_;
    }

private:
    const unsigned char* bytes_;
    long length_;
    long byte_ = 0;
    long offset_ = 0;
};

}  // namespace

SqlEditorWidget::SqlEditorWidget(QWidget* parent) : QsciScintilla(parent) {
    buffer_ = std::make_unique<ScintillaBuffer>(this);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setEolVisibility(false);
    setWrapMode(WrapNone);
    setTabWidth(4);
    setMarginWidth(1, 0);
    setBraceMatching(NoBraceMatch);
    // The horizontal scroll bar follows the longest line instead of a fixed width.
    SendScintilla(SCI_SETSCROLLWIDTH, 1UL);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1UL);
    // Pasted text keeps the CR LF form of the buffer.
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 1UL);
    connect(this, &QsciScintilla::textChanged, this, [this] {
        if (!programChanging()) emit userEdited();
    });
}

SqlEditorWidget::~SqlEditorWidget() {
    // The buffer talks to this editor: release it while the editor still exists.
    buffer_.reset();
}

void SqlEditorWidget::setProgramText(const QString& text) {
    ProgramChange change(*this);
    buffer_->setText(text);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
}

void SqlEditorWidget::insertAtCaret(const QString& text) {
    const int at = buffer_->selStart();
    buffer_->replaceRange(at, buffer_->selLength(), text);
}

int SqlEditorWidget::caretOffset() const { return buffer_->characterOffset(SendScintilla(SCI_GETCURRENTPOS)); }

int SqlEditorWidget::caretLine() const { return buffer_->lineFromOffset(caretOffset()); }

int SqlEditorWidget::offsetAt(const QPoint& viewportPoint) const {
    const long position = SendScintilla(SCI_POSITIONFROMPOINTCLOSE, viewportPoint.x(), viewportPoint.y());
    return position < 0 ? -1 : buffer_->characterOffset(position);
}

int SqlEditorWidget::caretColumn() const {
    const int caret = caretOffset();
    return caret - buffer_->lineStart(buffer_->lineFromOffset(caret));
}

void SqlEditorWidget::colourise(const std::vector<ColourSpan>& spans, bool dark, bool bold) {
    // Styling is no text change, but the colouring counts as the program's all the same.
    ProgramChange change(*this);
    const QColor paper = dark ? QColor(Qt::black) : QColor(Qt::white);
    const QFont f = font();
    const QByteArray family = f.family().toUtf8();
    for (int colour = 0; colour <= kPlainColour; ++colour) {
        const unsigned long style = StyleOf(colour);
        SendScintilla(SCI_STYLESETFORE, style, QColor::fromRgb(ColourRgb(colour, dark)));
        SendScintilla(SCI_STYLESETBACK, style, paper);
        SendScintilla(SCI_STYLESETFONT, style, family.constData());
        SendScintilla(SCI_STYLESETSIZEFRACTIONAL, style, long(f.pointSizeF() * int(SC_FONT_SIZE_MULTIPLIER)));
        SendScintilla(SCI_STYLESETBOLD, style, long(bold));
        SendScintilla(SCI_STYLESETITALIC, style, long(f.italic()));
    }
    // The space after the line ends and the caret in the same scheme.
    SendScintilla(SCI_STYLESETBACK, static_cast<unsigned long>(STYLE_DEFAULT), paper);
    SendScintilla(SCI_SETCARETFORE, QColor::fromRgb(ColourRgb(kPlainColour, dark)));

    // One style byte per byte of the text, set in one call.
    const long length = SendScintilla(SCI_GETLENGTH);
    const auto* bytes = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    QByteArray styles(length, char(StyleOf(kPlainColour)));
    ByteWalk walk(bytes, length);
    for (const ColourSpan& span : spans) {
        if (span.colour == kPlainColour || span.length <= 0) continue;
        const long from = walk.to(span.start);
        const long to = walk.to(long(span.start) + span.length);
        std::fill(styles.data() + from, styles.data() + to, char(StyleOf(span.colour)));
    }
    SendScintilla(SCI_STARTSTYLING, 0UL, 0L);
    SendScintilla(SCI_SETSTYLINGEX, static_cast<uintptr_t>(length), styles.constData());
}

void ColourEditor(SqlEditorWidget& editor, bool withAbbreviations, bool dark) {
    editor.colourise(ColourSpans(editor.buffer().text(), withAbbreviations), dark, editor.font().bold());
}
