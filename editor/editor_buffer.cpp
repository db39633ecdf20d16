#include "editor/editor_buffer.h"
#include "foundation/text_helpers.h"
#include <algorithm>

QString ToCrLf(const QString& text) {
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) return text;
    QString out;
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

namespace {
// Pieces start small (the next separator is usually a line or two away) and double.
constexpr int kFirstPiece = 256;
constexpr int kLargestPiece = 64 * 1024;
}  // namespace

int EditorBuffer::indexOf(const QString& what, int from) const {
    const int size = int(what.size());
    const int total = length();
    int begin = std::max(0, from);
    if (size == 0) return begin <= total ? begin : -1;
    for (int piece = kFirstPiece; begin + size <= total; piece = std::min(piece * 2, kLargestPiece)) {
        const int end = std::min(total, begin + std::max(piece, size));
        const qsizetype at = textRange(begin, end - begin).indexOf(what);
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
    // A match starting at or before from ends at or before from + size.
    int end = std::min(total, from + size);
    for (int piece = kFirstPiece; end >= size; piece = std::min(piece * 2, kLargestPiece)) {
        const int begin = std::max(0, end - std::max(piece, size));
        const qsizetype at = textRange(begin, end - begin).lastIndexOf(what);
        if (at >= 0) return begin + int(at);
        if (begin == 0) break;
        end = begin + size - 1;
    }
    return -1;
}

int PlainEditorBuffer::indexOf(const QString& what, int from) const {
    return int(text_.indexOf(what, std::max(0, from)));
}

int PlainEditorBuffer::lastIndexOf(const QString& what, int from) const {
    return from < 0 ? -1 : int(text_.lastIndexOf(what, from));
}

void PlainEditorBuffer::setText(const QString& text) {
    text_ = ToCrLf(text);
    indexLines();
    selStart_ = selLength_ = 0;
    firstVisible_ = 0;
}

void PlainEditorBuffer::indexLines() {
    lineStarts_.assign(1, 0);
    const QChar* d = text_.constData();
    for (qsizetype i = 0; i < text_.size(); ++i)
        if (d[i] == QLatin1Char('\n')) lineStarts_.push_back(static_cast<int>(i + 1));
}

void PlainEditorBuffer::setSelection(int start, int length) {
    start = std::clamp(start, 0, this->length());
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
    auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    return static_cast<int>(it - lineStarts_.begin()) - 1;
}

int PlainEditorBuffer::lineStart(int line) const {
    if (line < 0) return 0;
    if (line >= lineCount()) return length();
    return lineStarts_[static_cast<size_t>(line)];
}

QString PlainEditorBuffer::lineText(int line) const {
    if (line < 0 || line >= lineCount()) return {};
    const int start = lineStart(line);
    int end = line + 1 < lineCount() ? lineStarts_[static_cast<size_t>(line + 1)] : length();
    if (end > start && text_[end - 1] == QLatin1Char('\n')) --end;
    if (end > start && text_[end - 1] == QLatin1Char('\r')) --end;
    return text_.mid(start, end - start);
}

void PlainEditorBuffer::replaceRange(int start, int length, const QString& text) {
    start = std::clamp(start, 0, this->length());
    length = std::clamp(length, 0, this->length() - start);
    const QString inserted = ToCrLf(text);
    text_.replace(start, length, inserted);
    // Only the line starts after the edit move: drop those inside the replaced range, shift the
    // rest, and add the ones the new text brings.
    const int shift = static_cast<int>(inserted.size()) - length;
    auto first = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), start);
    auto last = std::upper_bound(first, lineStarts_.end(), start + length);
    std::vector<int> added;
    for (qsizetype i = 0; i < inserted.size(); ++i)
        if (inserted[i] == QLatin1Char('\n')) added.push_back(start + static_cast<int>(i) + 1);
    for (auto it = last; it != lineStarts_.end(); ++it) *it += shift;
    const auto at = lineStarts_.erase(first, last);
    lineStarts_.insert(at, added.begin(), added.end());
    selStart_ = start + static_cast<int>(inserted.size());
    selLength_ = 0;
}
