/*
 * Keeps an editor's text with CR LF line ends and answers offset, line and search questions about
 * it. PlainEditorBuffer holds the text in one QString with a gap at the last edit point. It also
 * keeps two lists of line starts split at the gap: offsets before it, and distances from the end
 * after it. Every edit moves the gap with moveGap, widens it with growGap when needed, writes into
 * it and then tells the watchers through editMade. Base-class searches read the text in growing
 * pieces through viewRange, while the plain buffer scans both sides of the gap in place and joins
 * the few characters that straddle it.
 */
#include "editor/editor_buffer.h"
#include "foundation/text_helpers.h"
#include <QVarLengthArray>
#include <algorithm>
#include <cstring>

QString ToCrLf(const QString& text) {
    // Most texts come in CR LF form already (a script's run lines): a look at each line end
    // (found by a character search), no copy.
    const QStringView view(text);
    const qsizetype size = view.size();
    // Stays true only while each LF found has a CR just before it; the second scan then checks
    // that each CR has an LF just after it, and either scan stops at the first failure.
    bool crlfOnly = true;
    for (qsizetype lf = view.indexOf(QLatin1Char('\n')); crlfOnly && lf >= 0; lf = view.indexOf(QLatin1Char('\n'), lf + 1))
        crlfOnly = lf > 0 && view[lf - 1] == QLatin1Char('\r');
    for (qsizetype cr = view.indexOf(QLatin1Char('\r')); crlfOnly && cr >= 0; cr = view.indexOf(QLatin1Char('\r'), cr + 1))
        crlfOnly = cr + 1 < size && view[cr + 1] == QLatin1Char('\n');
    if (crlfOnly) return text;
    // Example: "a\nb\rc\r\n" becomes "a\r\nb\r\nc\r\n": a lone LF or CR turns into CR LF, and an
    // existing pair is written once, its LF skipped at the CR.
    QString out;
    // Leaves room for one added CR per 16 characters before the string has to grow.
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            out += kCrLf;
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('\n')) {
            out += kCrLf;
        } else {
            out += c;
        }
    }
    return out;
}

qsizetype FindInText(QStringView text, QStringView what, qsizetype from) {
    // Needs a non-empty what, since front() is read; last is the highest start a whole match can
    // have, and a candidate past it ends the search. Example: text "abcab", what "ab", from 1:
    // last is 3, the next 'a' is at 3 and 'b' follows, so 3 is returned; a negative from counts as
    // 0.
    const qsizetype last = text.size() - what.size();
    const QChar first = what.front();
    const QStringView rest = what.mid(1);
    for (from = std::max<qsizetype>(from, 0); from <= last;) {
        const qsizetype at = text.indexOf(first, from);
        if (at < 0 || at > last) return -1;
        if (text.mid(at + 1, rest.size()) == rest) return at;
        from = at + 1;
    }
    return -1;
}

qsizetype FindLastInText(QStringView text, QStringView what, qsizetype from) {
    const QChar first = what.front();
    const QStringView rest = what.mid(1);
    // Starts at the last position where a whole match fits, or at from if lower, and each round
    // jumps back to the previous first character. A text shorter than what gives a negative start
    // and -1. Example: text "abab", what "ab", from 10: the start is 2, 'b' follows the 'a' there,
    // so 2.
    for (qsizetype at = std::min(from, text.size() - what.size()); at >= 0; --at) {
        at = text.lastIndexOf(first, at);
        if (at < 0) return -1;
        if (text.mid(at + 1, rest.size()) == rest) return at;
    }
    return -1;
}

int OffsetAfterEdit(int offset, const TextEdit& edit, bool after) {
    // Example with start 10, removed 3, inserted 5: offset 5 stays 5, 14 becomes 16, and 13, just
    // after the removed text, becomes 15. Offset 10 stays 10, and 11 becomes 15 with after, else
    // 10. With removed 0 the start is the insertion point, so only after moves it past the new
    // text.
    const int removedEnd = edit.start + edit.removed;
    if (offset < edit.start) return offset;
    if (offset > removedEnd || (offset == removedEnd && edit.removed > 0)) return offset + edit.inserted - edit.removed;
    if (offset == edit.start && edit.removed > 0) return edit.start;
    return after ? edit.start + edit.inserted : edit.start;
}

int EditorBuffer::watchEdits(EditWatcher watcher) {
    // Ids count up from 1 and are not reused after unwatchEdits; an unknown id passed there
    // changes nothing.
    watchers_.emplace_back(++lastWatcher_, std::move(watcher));
    return lastWatcher_;
}

void EditorBuffer::unwatchEdits(int id) {
    std::erase_if(watchers_, [id](const auto& w) { return w.first == id; });
}

void EditorBuffer::editMade(const TextEdit& edit) {
    if (watchers_.empty()) return;
    // A watcher may stop watching as it hears.
    const auto watchers = watchers_;
    // Because this loop runs over a copy, a watcher removed by an earlier one in the same round
    // still hears this edit, and one added during it hears only later edits.
    for (const auto& w : watchers) w.second(edit);
}

namespace {
// Pieces start small (the next separator is usually a line or two away) and double.
constexpr int kFirstPiece = 256;
// Pieces grow 256, 512, 1024 and so on up to this cap, so a long search reads at most this many
// characters at a time.
constexpr int kLargestPiece = 64 * 1024;
}  // namespace

int EditorBuffer::indexOf(const QString& what, int from) const {
    const int size = int(what.size());
    const int total = length();
    int begin = std::max(0, from);
    // An empty what matches at the clamped from, even at the very end of the text.
    if (size == 0) return begin <= total ? begin : -1;
    QString scratch;
    for (int piece = kFirstPiece; begin + size <= total; piece = std::min(piece * 2, kLargestPiece)) {
        // A piece is never shorter than what, so it can always hold a whole match. Example with
        // size 4: the first piece is [0, 256), and the next starts at 253, the first start whose
        // match could not fit in it.
        const int end = std::min(total, begin + std::max(piece, size));
        const qsizetype at = viewRange(begin, end - begin, scratch).indexOf(what);
        if (at >= 0) return begin + int(at);
        if (end == total) break;
        // The next piece overlaps this one by what a match across the border needs.
        begin = end - size + 1;
    }
    return -1;
}

int EditorBuffer::lastIndexOf(const QString& what, int from) const {
    const int size = int(what.size());
    const int total = length();
    if (from < 0) return -1;
    if (size == 0) return std::min(from, total);
    QString scratch;
    // A match starting at or before from ends at or before from + size.
    int end = std::min(total, from + size);
    for (int piece = kFirstPiece; end >= size; piece = std::min(piece * 2, kLargestPiece)) {
        const int begin = std::max(0, end - std::max(piece, size));
        const qsizetype at = viewRange(begin, end - begin, scratch).lastIndexOf(what);
        if (at >= 0) return begin + int(at);
        if (begin == 0) break;
        // Example with from 1000 and size 3: the first piece is [747, 1003), and the next is [237,
        // 749). A match starting at 745 or 746, which runs over 747, is therefore still seen.
        end = begin + size - 1;
    }
    return -1;
}

int PlainEditorBuffer::indexOf(const QString& what, int from) const {
    const qsizetype size = what.size();
    const qsizetype total = length();
    qsizetype begin = std::max(0, from);
    if (size == 0) return begin <= total ? int(begin) : -1;
    if (begin + size > total) return -1;
    const QStringView head = QStringView(buf_).left(gapStart_);
    const QStringView tail = QStringView(buf_).mid(gapEnd_);
    // The search goes head, then across the gap, then tail, so the first hit is the lowest offset;
    // FindInText on head only finds matches that lie wholly before the gap.
    if (begin < gapStart_) {
        if (const qsizetype at = FindInText(head, what, begin); at >= 0) return int(at);
        // A match across the gap: its start is in the last size - 1 characters before it.
        if (size > 1 && !tail.isEmpty()) {
            // Example: gapStart_ 10, size 4, begin 2: low is 7, and joined holds head[7, 10) plus
            // the tail's first 3 characters, so a hit at joined index 1 gives 8. Any hit in joined
            // must cross the gap: one wholly in head was found above, and the tail part is too
            // short to hold one.
            const qsizetype low = std::max(begin, gapStart_ - size + 1);
            QVarLengthArray<QChar, 64> joined;
            joined.append(head.data() + low, gapStart_ - low);
            joined.append(tail.data(), std::min(size - 1, tail.size()));
            if (const qsizetype at = FindInText(QStringView(joined.data(), joined.size()), what); at >= 0) return int(low + at);
        }
        begin = gapStart_;
    }
    // The tail is searched from begin's place in it, which is 0 when begin was before the gap;
    // tail indexes skip the head, so gapStart_ is added back.
    const qsizetype at = FindInText(tail, what, begin - gapStart_);
    return at < 0 ? -1 : int(gapStart_ + at);
}

int PlainEditorBuffer::lastIndexOf(const QString& what, int from) const {
    const qsizetype size = what.size();
    const qsizetype total = length();
    if (from < 0) return -1;
    if (size == 0) return int(std::min<qsizetype>(from, total));
    // The start of the last match that fits in the text.
    const qsizetype last = std::min<qsizetype>(from, total - size);
    if (last < 0) return -1;
    const QStringView head = QStringView(buf_).left(gapStart_);
    const QStringView tail = QStringView(buf_).mid(gapEnd_);
    // The search runs in reverse order, tail, then across the gap, then head, so the first hit is
    // the highest start not past last.
    if (last >= gapStart_) {
        if (const qsizetype at = FindLastInText(tail, what, last - gapStart_); at >= 0) return int(gapStart_ + at);
    }
    // With no characters on one side of the gap, nothing can cross it.
    if (size > 1 && !tail.isEmpty() && gapStart_ > 0) {
        const qsizetype low = std::max<qsizetype>(0, gapStart_ - size + 1);
        // Crossing starts lie in [low, high]: at most size - 1 back from the gap, before it, and
        // not past last. Searching joined from high - low keeps every hit at or before last.
        const qsizetype high = std::min(last, gapStart_ - 1);
        if (high >= low) {
            QVarLengthArray<QChar, 64> joined;
            joined.append(head.data() + low, gapStart_ - low);
            joined.append(tail.data(), std::min(size - 1, tail.size()));
            const qsizetype at = FindLastInText(QStringView(joined.data(), joined.size()), what, high - low);
            if (at >= 0) return int(low + at);
        }
    }
    // FindLastInText clamps to the head's own length, so only matches wholly before the gap are
    // seen here.
    return int(FindLastInText(head, what, last));
}

QString PlainEditorBuffer::text() const {
    QString text = buf_.left(gapStart_);
    text.append(QStringView(buf_).mid(gapEnd_));
    return text;
}

QString PlainEditorBuffer::textRange(int start, int length) const {
    const qsizetype total = this->length();
    const qsizetype from = std::clamp<qsizetype>(start, 0, total);
    const qsizetype to = from + std::clamp<qsizetype>(length, 0, total - from);
    // Example with gapStart_ 10 and a 100-character gap: range [12, 15) is read at 112, and [8,
    // 14) joins head [8, 10) with 4 characters from gapEnd_.
    if (to <= gapStart_) return buf_.mid(from, to - from);
    if (from >= gapStart_) return buf_.mid(from + gapLength(), to - from);
    QString text = buf_.mid(from, gapStart_ - from);
    text.append(QStringView(buf_).mid(gapEnd_, to - gapStart_));
    return text;
}

QStringView PlainEditorBuffer::viewRange(int start, int length, QString& scratch) const {
    const qsizetype total = this->length();
    const qsizetype from = std::clamp<qsizetype>(start, 0, total);
    const qsizetype to = from + std::clamp<qsizetype>(length, 0, total - from);
    if (to <= gapStart_) return QStringView(buf_).mid(from, to - from);
    if (from >= gapStart_) return QStringView(buf_).mid(from + gapLength(), to - from);
    // Only a range that straddles the gap is copied; textRange clamps start and length the same
    // way as above.
    scratch = textRange(start, length);
    return scratch;
}

void PlainEditorBuffer::setText(const QString& text) {
    const int before = length();
    // ToCrLf runs first, so the line starts below and every later offset count CR LF as two.
    buf_ = ToCrLf(text);
    // The gap starts empty at the end of the text, and the first edit moves and widens it.
    gapStart_ = gapEnd_ = buf_.size();
    headLines_.assign(1, 0);
    tailLines_.clear();
    const QChar* d = buf_.constData();
    for (qsizetype i = 0; i < buf_.size(); ++i)
        if (d[i] == QLatin1Char('\n')) headLines_.push_back(static_cast<int>(i + 1));
    selStart_ = selLength_ = 0;
    firstVisible_ = 0;
    // Reported as one edit that replaces the whole old text.
    editMade({0, before, int(buf_.size())});
}

void PlainEditorBuffer::moveGap(qsizetype offset) {
    // Moving the gap leaves the length unchanged, so total holds throughout.
    const int total = length();
    QChar* d = buf_.data();
    // Moving left, the characters [offset, gapStart_) go to just before gapEnd_. Head starts above
    // offset move to tailLines_ as distances from the end, nearest the gap pushed last, while a
    // start equal to offset stays in head. Example: length 100, gap moved to 30: a start at 40
    // becomes distance 60.
    if (offset < gapStart_) {
        const qsizetype count = gapStart_ - offset;
        // memmove, because source and destination overlap when the gap is shorter than the moved
        // run.
        std::memmove(d + gapEnd_ - count, d + offset, size_t(count) * sizeof(QChar));
        gapStart_ -= count;
        gapEnd_ -= count;
        while (headLines_.back() > offset) {
            tailLines_.push_back(total - headLines_.back());
            headLines_.pop_back();
        }
    } else if (offset > gapStart_) {
        const qsizetype count = offset - gapStart_;
        std::memmove(d + gapStart_, d + gapEnd_, size_t(count) * sizeof(QChar));
        gapStart_ += count;
        gapEnd_ += count;
        // Moving right, tail starts at or before offset come back into headLines_ as offsets,
        // keeping the rule that a start at the gap belongs to head.
        while (!tailLines_.empty() && total - tailLines_.back() <= offset) {
            headLines_.push_back(total - tailLines_.back());
            tailLines_.pop_back();
        }
    }
}

void PlainEditorBuffer::growGap(qsizetype needed) {
    if (gapLength() >= needed) return;
    // Room for this edit and the whole text again, so that a text that grows by many small
    // edits (a script's run lines) is copied a few times, not once per edit. The gap itself is
    // never read: it is left as it comes.
    const qsizetype gap = needed + std::max<qsizetype>(length(), 1024);
    // Example: a 5000-character text needing 10 gets a 5010-character gap, with head and tail
    // copied to either side of it.
    const qsizetype tail = buf_.size() - gapEnd_;
    QString grown(gapStart_ + gap + tail, Qt::Uninitialized);
    std::copy_n(buf_.constData(), gapStart_, grown.data());
    std::copy_n(buf_.constData() + gapEnd_, tail, grown.data() + gapStart_ + gap);
    buf_ = std::move(grown);
    gapEnd_ = gapStart_ + gap;
}

void PlainEditorBuffer::setSelection(int start, int length) {
    start = std::clamp(start, 0, this->length());
    // Example: start 10, length -4 selects [6, 10); start 2, length -5 selects [0, 2). The length
    // is then cut to end at the text's end.
    if (length < 0) {
        const int from = std::max(0, start + length);
        length = start - from;
        start = from;
    }
    selStart_ = start;
    selLength_ = std::clamp(length, 0, this->length() - start);
}

void PlainEditorBuffer::scrollToLine(int line) { firstVisible_ = std::clamp(line, 0, lineCount() - 1); }

int PlainEditorBuffer::lineFromOffset(int offset) const {
    offset = std::clamp(offset, 0, length());
    // head counts head starts at or before offset; if any head start is above offset, every tail
    // start is too, so the line is head - 1.
    const int head = static_cast<int>(std::upper_bound(headLines_.begin(), headLines_.end(), offset) - headLines_.begin());
    if (head < static_cast<int>(headLines_.size())) return head - 1;
    // Starts after the gap at or before offset: distances from the end of at least this.
    const int tail = static_cast<int>(tailLines_.end() - std::lower_bound(tailLines_.begin(), tailLines_.end(), length() - offset));
    // Example: length 100, headLines_ [0, 20], tailLines_ [10, 50] (starts 90 and 50), offset 60.
    // Both head starts are at or before it and one tail distance, 50, is at least 40, so the line
    // is 2 + 1 - 1 = 2.
    return head + tail - 1;
}

int PlainEditorBuffer::lineStart(int line) const {
    if (line < 0) return 0;
    if (line >= lineCount()) return length();
    const size_t index = static_cast<size_t>(line);
    if (index < headLines_.size()) return headLines_[index];
    return length() - tailLines_[tailLines_.size() - 1 - (index - headLines_.size())];
}

QString PlainEditorBuffer::lineText(int line) const {
    if (line < 0 || line >= lineCount()) return {};
    const int start = lineStart(line);
    const int end = line + 1 < lineCount() ? lineStart(line + 1) : length();
    QString text = textRange(start, end - start);
    // The LF is taken off first, then a CR before it.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
    return text;
}

void PlainEditorBuffer::replaceRange(int start, int length, const QString& text) {
    start = std::clamp(start, 0, this->length());
    length = std::clamp(length, 0, this->length() - start);
    // The gap is moved to start, so the removed characters lie right after it.
    moveGap(start);
    // The removed characters join the gap, and with them the line starts their line ends made.
    const int total = this->length();
    while (!tailLines_.empty() && total - tailLines_.back() <= start + length) tailLines_.pop_back();
    // Widening the gap over the removed characters leaves every remaining tail distance valid,
    // since text after them keeps its distance from the end. The loop above drops a start even at
    // start + length, because the LF before it was removed.
    gapEnd_ += length;
    // Most texts come in CR LF form already (a script's run lines): copied into the gap as they
    // are, their line starts taken on the way. A lone CR or LF sends the text through ToCrLf.
    const size_t linesBefore = headLines_.size();
    const qsizetype size = text.size();
    growGap(size);
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    QChar* out = buf_.data() + gapStart_;
    qsizetype i = 0;
    for (; i < size; ++i) {
        const char16_t c = in[i];
        out[i] = QChar(c);  // the gap is never read: a text given up on leaves no trace
        // Characters above CR cannot be line ends and skip the checks. A CR LF pair records the
        // start after the LF, while an LF without a CR, or a CR without an LF (a CR last in the
        // text included), stops the copy.
        if (c > u'\r') continue;
        if (c == u'\n') {
            if (i == 0 || in[i - 1] != u'\r') break;
            headLines_.push_back(start + static_cast<int>(i) + 1);
        } else if (c == u'\r' && (i + 1 >= size || in[i + 1] != u'\n')) {
            break;
        }
    }
    qsizetype inserted = size;
    // The starts recorded so far are dropped, and the converted text is written over the partial
    // copy. Example: "x\ny" at 5 stops at the LF and becomes "x\r\ny", four characters, with a
    // line start at 8.
    if (i < size) {
        headLines_.resize(linesBefore);
        const QString converted = ToCrLf(text);
        inserted = converted.size();
        // Grown again because conversion lengthens the text; growGap keeps only head and tail, so
        // the partial copy needs no undoing.
        growGap(inserted);
        std::copy(converted.cbegin(), converted.cend(), buf_.data() + gapStart_);
        for (qsizetype k = 0; k < inserted; ++k)
            if (converted[k] == QLatin1Char('\n')) headLines_.push_back(start + static_cast<int>(k) + 1);
    }
    gapStart_ += inserted;
    // The caret lands after the inserted text, and watchers hear the inserted count as it is after
    // any conversion.
    selStart_ = start + static_cast<int>(inserted);
    selLength_ = 0;
    editMade({start, length, int(inserted)});
}
