// The QScintilla adapter must count exactly as the plain buffer does, whatever the bytes of
// UTF-8 behind: accented letters, a character outside the BMP, CR LF line ends.
#include "editor/editor_buffer.h"
#include "editor/sql_editor_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

const QString kText = QStringLiteral("select año, 'ñandú' from t\r\n--*--\r\nupdate peña set x = '\U0001F600' where y = 1\r\nzz");

struct Pair {
    SqlEditorWidget editor;
    PlainEditorBuffer plain;
    Pair() {
        editor.buffer().setText(kText);
        plain.setText(kText);
    }
};

TEST(ScintillaBufferTest, OffsetsLinesAndTextMatchThePlainBufferOnNonAsciiText) {
    Pair p;
    EditorBuffer& s = p.editor.buffer();
    ASSERT_EQ(s.text(), p.plain.text());
    EXPECT_EQ(s.length(), p.plain.length());
    EXPECT_EQ(s.lineCount(), p.plain.lineCount());
    for (int line = -1; line <= p.plain.lineCount(); ++line) {
        EXPECT_EQ(s.lineStart(line), p.plain.lineStart(line)) << "line " << line;
        EXPECT_EQ(s.lineText(line), p.plain.lineText(line)) << "line " << line;
    }
    for (int offset = 0; offset <= p.plain.length(); ++offset)
        EXPECT_EQ(s.lineFromOffset(offset), p.plain.lineFromOffset(offset)) << "offset " << offset;
}

TEST(ScintillaBufferTest, SelectionsAndReplacementsLandOnTheSameCharacters) {
    const struct {
        int start, length;
        QString replacement;
    } cases[] = {
        {7, 3, QString()},                                     // "año"
        {13, 5, QStringLiteral("ÑANDÚ")},                      // inside the quoted word
        {int(kText.indexOf(QStringLiteral("peña"))), 4, QStringLiteral("x")},
        {int(kText.indexOf(QChar(0xD83D))), 2, QStringLiteral("é")},  // the surrogate pair as two units
        {int(kText.size()) - 2, 2, QStringLiteral("fin\nmás")},       // bare LF becomes CR LF
        {10, -4, QStringLiteral("¿")},                         // backwards from 10
        {0, 999, QStringLiteral("todo")},                      // clamped to the text
    };
    for (const auto& c : cases) {
        Pair p;
        EditorBuffer& s = p.editor.buffer();
        s.setSelection(c.start, c.length);
        p.plain.setSelection(c.start, c.length);
        EXPECT_EQ(s.selStart(), p.plain.selStart()) << c.start;
        EXPECT_EQ(s.selLength(), p.plain.selLength()) << c.start;
        EXPECT_EQ(s.selectedText(), p.plain.selectedText()) << c.start;

        s.replaceRange(s.selStart(), s.selLength(), c.replacement);
        p.plain.replaceRange(p.plain.selStart(), p.plain.selLength(), c.replacement);
        EXPECT_EQ(s.text(), p.plain.text()) << c.start;
        EXPECT_EQ(s.selStart(), p.plain.selStart()) << "caret after the replacement, " << c.start;
        EXPECT_EQ(s.selLength(), 0);
    }
}

TEST(ScintillaBufferTest, BareLineFeedsBecomeCrLfAndTypedReturnsToo) {
    SqlEditorWidget editor;
    editor.buffer().setText(QStringLiteral("uno\ndos\rtres"));
    EXPECT_EQ(editor.buffer().text(), QStringLiteral("uno\r\ndos\r\ntres"));

    editor.buffer().setSelection(3, 0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(&editor, &press);
    EXPECT_EQ(editor.buffer().text(), QStringLiteral("uno\r\n\r\ndos\r\ntres"));
    EXPECT_EQ(editor.buffer().selStart(), 5);
}

TEST(ScintillaBufferTest, ProgramWritesAreNotUserEdits) {
    SqlEditorWidget editor;
    int userEdits = 0;
    QObject::connect(&editor, &SqlEditorWidget::userEdited, [&] { ++userEdits; });
    editor.setProgramText(QStringLiteral("select 1"));
    {
        SqlEditorWidget::ProgramChange change(editor);
        editor.buffer().replaceRange(0, 0, QStringLiteral("--\r\n"));
    }
    EXPECT_EQ(userEdits, 0);

    editor.buffer().setSelection(editor.buffer().length(), 0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&editor, &press);
    EXPECT_GT(userEdits, 0);
    EXPECT_EQ(editor.caretLine(), 1);
    EXPECT_EQ(editor.caretColumn(), 9);
}

// Ranges and searches read the editor's bytes piece by piece; they must find what a search of
// the whole text finds, on any offset, across the borders of the pieces, next to characters of
// two and four bytes.
TEST(ScintillaBufferTest, RangesAndSearchesMatchTheWholeText) {
    QString text;
    for (int i = 0; i < 400; ++i) text += kText + QStringLiteral("\r\n--*--\r\n");
    SqlEditorWidget editor;
    EditorBuffer& s = editor.buffer();
    s.setText(text);
    const int total = int(text.size());
    ASSERT_EQ(s.length(), total);
    const QString needles[] = {QStringLiteral("--*--"), QStringLiteral("\r\n--*--"), QStringLiteral("peña"),
                               QStringLiteral("\U0001F600"), QStringLiteral("zz\r\n--"), QStringLiteral("absent")};
    for (int offset = 0; offset <= total; offset += offset < 400 || total - offset < 400 ? 1 : 97) {
        for (const QString& what : needles) {
            ASSERT_EQ(s.indexOf(what, offset), int(text.indexOf(what, offset))) << "indexOf at " << offset;
            ASSERT_EQ(s.lastIndexOf(what, offset), int(text.lastIndexOf(what, offset))) << "lastIndexOf at " << offset;
        }
        for (int length : {0, 1, 2, 5, 300})
            ASSERT_EQ(s.textRange(offset, length), text.mid(offset, length)) << offset << "+" << length;
    }
    EXPECT_EQ(s.indexOf(QStringLiteral("--*--"), -5), 0 + int(text.indexOf(QStringLiteral("--*--"))));
    EXPECT_EQ(s.lastIndexOf(QStringLiteral("--*--"), -1), -1);
}

// The whole text is kept between calls: every way the document changes must drop it.
TEST(ScintillaBufferTest, TheKeptTextFollowsEveryChange) {
    SqlEditorWidget editor;
    EditorBuffer& s = editor.buffer();
    s.setText(QStringLiteral("select 1"));
    EXPECT_EQ(s.text(), QStringLiteral("select 1"));

    s.setSelection(s.length(), 0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&editor, &press);
    EXPECT_EQ(s.text(), QStringLiteral("select 1x"));
    EXPECT_EQ(s.textRange(7, 5), QStringLiteral("1x"));

    editor.undo();
    EXPECT_EQ(s.text(), QStringLiteral("select 1"));
    s.replaceRange(0, 6, QStringLiteral("SELECT"));
    EXPECT_EQ(s.text(), QStringLiteral("SELECT 1"));
    editor.setText(QStringLiteral("otro"));
    EXPECT_EQ(s.text(), QStringLiteral("otro"));
    EXPECT_EQ(s.indexOf(QStringLiteral("ro"), 0), 2);

    // A long text takes the program's edits without the editor's edit notices: the kept text
    // and the signals must follow all the same.
    const QString line = QStringLiteral("insert into t values(1, 'año')\r\n--*--\r\n");
    s.setText(line.repeated(3000));
    int changes = 0;
    int lineChanges = 0;
    QObject::connect(&editor, &QsciScintilla::textChanged, [&] { ++changes; });
    QObject::connect(&editor, &QsciScintilla::linesChanged, [&] { ++lineChanges; });
    EXPECT_EQ(s.textRange(0, 6), QStringLiteral("insert"));
    s.text();
    s.replaceRange(int(line.size()) - 7, 0, QStringLiteral("--Run #1\r\n"));
    EXPECT_EQ(s.text(), line.left(line.size() - 7) + QStringLiteral("--Run #1\r\n--*--\r\n") + line.repeated(2999));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(lineChanges, 1);
    EXPECT_EQ(s.lineCount(), 3000 * 2 + 2);
}

// What watchers hear is in characters, whatever the bytes behind: replaying each edit on a copy
// of the text, with the inserted characters taken from the editor, gives the editor's text.
TEST(ScintillaBufferTest, EditWatchersHearEveryChangeInCharacters) {
    Pair p;
    EditorBuffer& s = p.editor.buffer();
    QString mirror = s.text();
    std::vector<TextEdit> heard;
    const int id = s.watchEdits([&](const TextEdit& e) {
        heard.push_back(e);
        mirror.replace(e.start, e.removed, s.textRange(e.start, e.inserted));
    });
    const auto key = [&](Qt::Key k, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(&p.editor, &press);
    };

    // Typed after "año", a character of two bytes.
    s.setSelection(10, 0);
    key(Qt::Key_Ntilde, QStringLiteral("ñ"));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard.back().start, 10);
    EXPECT_EQ(heard.back().inserted, 1);
    // Backspace over the character of four bytes: two UTF-16 units.
    const int emojiEnd = int(s.text().indexOf(QChar(0xD83D))) + 2;
    s.setSelection(emojiEnd, 0);
    key(Qt::Key_Backspace, QString());
    EXPECT_EQ(heard.back().start, emojiEnd - 2);
    EXPECT_EQ(heard.back().removed, 2);
    EXPECT_EQ(mirror, s.text());

    s.replaceRange(3, 10, QStringLiteral("ÉÉ\nü"));
    EXPECT_EQ(mirror, s.text());
    p.editor.undo();
    EXPECT_EQ(mirror, s.text());
    s.setText(QStringLiteral("otro año"));
    EXPECT_EQ(mirror, s.text());

    // A long text takes the program's edits without the editor's notices: heard all the same.
    s.setText(kText.repeated(2000));
    mirror = s.text();
    const size_t before = heard.size();
    s.replaceRange(5, 2, QStringLiteral("ñ"));
    ASSERT_EQ(heard.size(), before + 1);
    EXPECT_EQ(heard.back().start, 5);
    EXPECT_EQ(heard.back().removed, 2);
    EXPECT_EQ(heard.back().inserted, 1);
    EXPECT_EQ(mirror, s.text());

    s.unwatchEdits(id);
    s.replaceRange(0, 1, QStringLiteral("x"));
    EXPECT_EQ(heard.size(), before + 1) << "no longer watched";
}

TEST(ScintillaBufferTest, FirstVisibleLineFollowsScrolling) {
    SqlEditorWidget editor;
    editor.resize(300, 100);
    QString text;
    for (int i = 0; i < 200; ++i) text += QStringLiteral("línea %1\r\n").arg(i);
    editor.buffer().setText(text);
    editor.buffer().scrollToLine(57);
    EXPECT_EQ(editor.buffer().firstVisibleLine(), 57);
}

}  // namespace
