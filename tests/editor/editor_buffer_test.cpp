#include "editor/editor_buffer.h"
#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(PlainEditorBuffer, CountsCrLfAsTwoAndIndexesLines) {
    PlainEditorBuffer b(QStringLiteral("select 1\nfrom dual\r\n--*--\rlast"));
    EXPECT_EQ(b.text(), QStringLiteral("select 1\r\nfrom dual\r\n--*--\r\nlast"));
    EXPECT_EQ(b.lineCount(), 4);
    const struct {
        int offset, line;
    } cases[] = {{0, 0}, {8, 0}, {9, 0}, {10, 1}, {19, 1}, {21, 2}, {28, 3}, {32, 3}, {999, 3}, {-5, 0}};
    for (const auto& c : cases) EXPECT_EQ(b.lineFromOffset(c.offset), c.line) << c.offset;
    EXPECT_EQ(b.lineStart(1), 10);
    EXPECT_EQ(b.lineText(1), QStringLiteral("from dual"));
    EXPECT_EQ(b.lineText(3), QStringLiteral("last"));
    EXPECT_EQ(b.lineStart(9), b.length());
}

TEST(PlainEditorBuffer, SelectionAndReplaceStayInside) {
    PlainEditorBuffer b(QStringLiteral("abc\ndef"));
    b.setSelection(2, 100);
    EXPECT_EQ(b.selStart(), 2);
    EXPECT_EQ(b.selLength(), 6);
    b.setSelection(5, -3);
    EXPECT_EQ(b.selStart(), 2);
    EXPECT_EQ(b.selectedText(), QStringLiteral("c\r\n"));
    b.replaceRange(3, 2, QStringLiteral("\nX\n"));
    EXPECT_EQ(b.text(), QStringLiteral("abc\r\nX\r\ndef"));
    EXPECT_EQ(b.selStart(), 8);
    EXPECT_EQ(b.selLength(), 0);
    EXPECT_EQ(b.lineCount(), 3);
    b.scrollToLine(50);
    EXPECT_EQ(b.firstVisibleLine(), 2);
}

}  // namespace

namespace {

// The line index kept across edits must match one built from scratch.
TEST(PlainEditorBuffer, LineIndexFollowsEdits) {
    PlainEditorBuffer b(QStringLiteral("a\nbb\nccc\n--*--\ndd"));
    const struct {
        int start, length;
        const char* text;
    } edits[] = {
        {0, 0, "x\n"}, {3, 4, ""}, {2, 0, "\r\n\r\n"}, {5, 3, "q\nr"}, {0, 1000, "one\ntwo"}, {7, 0, "\n"}, {8, 0, "end"},
    };
    for (const auto& e : edits) {
        b.replaceRange(e.start, e.length, QString::fromUtf8(e.text));
        std::vector<int> starts{0};
        const QString t = b.text();
        for (int i = 0; i < t.size(); ++i)
            if (t[i] == QLatin1Char('\n')) starts.push_back(i + 1);
        ASSERT_EQ(b.lineCount(), static_cast<int>(starts.size())) << e.text;
        for (int line = 0; line < b.lineCount(); ++line) EXPECT_EQ(b.lineStart(line), starts[size_t(line)]) << e.text;
    }
}

}  // namespace

namespace {

// Inserted text comes in CR LF form whatever its line ends were; a lone CR or LF anywhere in it
// (first, last, after a CR LF) is made one too, and the line index follows.
TEST(PlainEditorBuffer, InsertedLineEndsBecomeCrLf) {
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {
        {"", ""},
        {"--Run #1 \xc3\xa9\r\n--*--\r\n", "--Run #1 \xc3\xa9\r\n--*--\r\n"},
        {"\r\n", "\r\n"},
        {"a\nb", "a\r\nb"},
        {"\na", "\r\na"},
        {"a\r", "a\r\n"},
        {"\ra", "\r\na"},
        {"a\r\n\nb", "a\r\n\r\nb"},
        {"a\r\r\nb", "a\r\n\r\nb"},
        {"a\n\rb", "a\r\n\r\nb"},
        {"x\r\ny\rz\r\n", "x\r\ny\r\nz\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PlainEditorBuffer b(QStringLiteral("one\r\ntwo\r\n"));
        b.replaceRange(5, 0, QString::fromUtf8(c.text));
        const QString stored = QString::fromUtf8(c.stored);
        EXPECT_EQ(b.text(), QStringLiteral("one\r\n") + stored + QStringLiteral("two\r\n"));
        EXPECT_EQ(b.selStart(), 5 + stored.size());
        std::vector<int> starts{0};
        const QString t = b.text();
        for (int i = 0; i < t.size(); ++i)
            if (t[i] == QLatin1Char('\n')) starts.push_back(i + 1);
        ASSERT_EQ(b.lineCount(), static_cast<int>(starts.size()));
        for (int line = 0; line < b.lineCount(); ++line) EXPECT_EQ(b.lineStart(line), starts[size_t(line)]);
    }
}

// Edits here and there, against the same edits on a plain string: whatever was edited where
// before, every reading of the buffer answers as the string does.
TEST(PlainEditorBuffer, ReadsAsAStringAfterEditsAnywhere) {
    const QString pieces[] = {QString(), QStringLiteral("x"), QStringLiteral("--*--\r\n"), QStringLiteral("a\r\nb\r\n"),
                              QStringLiteral("\r\n\r\n"), QString(3000, QLatin1Char('y'))};
    PlainEditorBuffer buffer(QStringLiteral("select 1\r\n--*--\r\nselect 2\r\n"));
    QString model = buffer.text();
    quint32 seed = 7;
    auto next = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(below));
    };
    for (int round = 0; round < 400; ++round) {
        const int start = next(int(model.size()) + 1);
        const int length = next(std::min<int>(40, int(model.size()) - start) + 1);
        const QString& inserted = pieces[next(6)];
        buffer.replaceRange(start, length, inserted);
        model.replace(start, length, inserted);
        ASSERT_EQ(buffer.length(), model.size()) << round;
        ASSERT_EQ(buffer.text(), model) << round;
        const int from = next(int(model.size()) + 1);
        EXPECT_EQ(buffer.textRange(from, 50), model.mid(from, 50)) << round;
        // Searches find what lies across the gap as well as on either side of it.
        for (const QString& what : {QStringLiteral("x"), QStringLiteral("\r\n"), QStringLiteral("--*--"),
                                    QStringLiteral("\r\n--*--"), QStringLiteral("y\r\na")}) {
            EXPECT_EQ(buffer.indexOf(what, from), model.indexOf(what, from)) << round << " " << what.toStdString();
            EXPECT_EQ(buffer.lastIndexOf(what, from), model.lastIndexOf(what, from)) << round << " " << what.toStdString();
        }
        // In place or through the scratch string, whichever side of the gap the range is on.
        QString scratch;
        const int viewFrom = next(int(model.size()) + 1);
        const int viewLength = next(int(model.size()) - viewFrom + 1);
        EXPECT_EQ(buffer.viewRange(viewFrom, viewLength, scratch), QStringView(model).mid(viewFrom, viewLength)) << round;
        // The line index: every line's start and text, and the line of its first offset. Edits
        // may split a CR LF: a line ends at each LF.
        const QStringList lines = model.split(QLatin1Char('\n'));
        ASSERT_EQ(buffer.lineCount(), lines.size()) << round;
        int offset = 0;
        for (int line = 0; line < lines.size(); ++line) {
            QString expected = lines[line];
            if (expected.endsWith(QLatin1Char('\r'))) expected.chop(1);
            ASSERT_EQ(buffer.lineStart(line), offset) << round << " line " << line;
            ASSERT_EQ(buffer.lineText(line), expected) << round << " line " << line;
            ASSERT_EQ(buffer.lineFromOffset(offset), line) << round;
            offset += int(lines[line].size()) + 1;
        }
        EXPECT_EQ(buffer.lineFromOffset(int(model.size())), lines.size() - 1) << round;
    }
}

}  // namespace

namespace {

// Every place of the gap, every start of the search: a match split by the gap is found as one.
TEST(PlainEditorBuffer, SearchesFindMatchesSplitByTheGap) {
    const QString text = QStringLiteral("a\r\n--*--\r\nb\r\n--*--");
    for (int split = 0; split <= text.size(); ++split) {
        PlainEditorBuffer buffer(text);
        buffer.replaceRange(split, 0, QString());  // the gap goes to split
        for (const QString& what : {QStringLiteral("\r\n--*--"), QStringLiteral("--*--"), QStringLiteral("\r\n")}) {
            for (int from = 0; from <= text.size(); ++from) {
                ASSERT_EQ(buffer.indexOf(what, from), text.indexOf(what, from)) << split << " " << from;
                ASSERT_EQ(buffer.lastIndexOf(what, from), text.lastIndexOf(what, from)) << split << " " << from;
            }
        }
    }
}

}  // namespace
