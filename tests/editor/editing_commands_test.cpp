// The editing commands on the editor's text: block indent and outdent, case change, unit
// header jumps, the position history, going to a line, and which command each key runs.
#include "editor/editing_commands.h"

#include "tests/test_support.h"

#include <QKeySequence>

namespace {

class EditingCommandsTest : public DataFolderTest {};

// Texts with the selection between "[" and "]", or a caret at "|".
PlainEditorBuffer Marked(const QString& marked) {
    QString text = marked;
    int start = int(text.indexOf(QLatin1Char('[')));
    int length = 0;
    if (start >= 0) {
        text.remove(start, 1);
        const int end = int(text.indexOf(QLatin1Char(']')));
        text.remove(end, 1);
        length = end - start;
    } else {
        start = int(text.indexOf(QLatin1Char('|')));
        text.remove(start, 1);
    }
    PlainEditorBuffer editor(text);
    editor.setSelection(start, length);
    return editor;
}

QString WithSelection(const EditorBuffer& editor) {
    QString text = editor.text();
    if (editor.selLength() == 0) return text.insert(editor.selStart(), QLatin1Char('|'));
    text.insert(editor.selStart() + editor.selLength(), QLatin1Char(']'));
    return text.insert(editor.selStart(), QLatin1Char('['));
}

TEST(IndentBlock, IndentsAndOutdentsTheLinesOfTheSelection) {
    const struct {
        const char* before;
        bool indent;
        const char* after;
    } cases[] = {
        // within one line (or at a bare caret) the selection becomes a tab, for outdent too
        {"if x then| null;", false, "if x then\t| null;"},
        {"  [begin]\r\n", false, "  \t|\r\n"},
        {"a|b", true, "a\t|b"},
        // a block: a tab before the selection start and every line that starts before its end
        {"[a\r\nb\r\nc]", true, "[\ta\r\n\tb\r\n\tc]"},
        // a selection ending at a line start leaves that line alone
        {"[a\r\nb\r\n]c", true, "[\ta\r\n\tb\r\n]c"},
        // the first place is the selection start, not its line's start
        {"x [y\r\nz]", true, "x [\ty\r\n\tz]"},
        // outdent: a leading tab and nothing of the code after it
        {"[\tselect\r\n\t\tfrom]", false, "[select\r\n\tfrom]"},
        // 12 blanks lose 8
        {"[            a\r\n   b]", false, "[    a\r\nb]"},
        // blanks and a tab up to 8 columns: the tab that ends the column goes too
        {"[   \tx\r\ny]", false, "[x\r\ny]"},
        // nothing to take away: the text stays
        {"[a\r\nb]", false, "[a\r\nb]"},
        // blanks past the selection end go, and the end stays at the code
        {"[a\r\n  ]  b", false, "[a\r\n]b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        PlainEditorBuffer editor = Marked(QString::fromUtf8(c.before));
        IndentBlock(editor, c.indent);
        EXPECT_EQ(WithSelection(editor), QString::fromUtf8(c.after));
    }
}

TEST(ChangeSelectionCase, ChangesTheSelectionAndKeepsItSelected) {
    const struct {
        const char* before;
        bool upper;
        const char* after;
    } cases[] = {
        {"select [emp.Name] from", true, "select [EMP.NAME] from"},
        {"[BEGIN\r\nNull]", false, "[begin\r\nnull]"},
        {"calle [straße]", true, "calle [STRASSE]"},  // longer in upper case: the selection follows
        {"no sel|ection", true, "no sel|ection"},
    };
    for (const auto& c : cases) {
        PlainEditorBuffer editor = Marked(QString::fromUtf8(c.before));
        ChangeSelectionCase(editor, c.upper);
        EXPECT_EQ(WithSelection(editor), QString::fromUtf8(c.after)) << c.before;
    }
}

TEST(GoToUnitHeader, CtrlUpSkipsACommentedHeaderAndStepsBackOneUnitAtATime) {
    const QString text = QStringLiteral(
        "PACKAGE BODY p IS\r\n"
        "PROCEDURE first IS\r\nBEGIN\r\n  null;\r\nEND;\r\n"
        "--PROCEDURE old IS\r\nBEGIN\r\n  y := 2;\r\nEND;\r\n"
        "FUNCTION second RETURN number IS\r\nBEGIN\r\n  x := 1;\r\nEND;\r\n");
    const int first = int(text.indexOf(QStringLiteral("PROCEDURE first")));
    const int second = int(text.indexOf(QStringLiteral("FUNCTION second")));
    PlainEditorBuffer editor(text);

    // inside the procedure under the commented header: to the real header before it
    editor.setSelection(int(text.indexOf(QStringLiteral("y := 2"))), 0);
    GoToUnitHeader(editor, true);
    EXPECT_EQ(editor.selStart(), first);

    editor.setSelection(int(text.indexOf(QStringLiteral("x := 1"))), 0);
    GoToUnitHeader(editor, true);
    EXPECT_EQ(editor.selStart(), second);
    GoToUnitHeader(editor, true);  // on a header: the one before
    EXPECT_EQ(editor.selStart(), first);

    GoToUnitHeader(editor, false);
    EXPECT_EQ(editor.selStart(), second) << "Ctrl+Down passes the commented header";
}

TEST(PositionHistory, OverAHundredEntriesTheOldestFortyOneGo) {
    PositionHistory history;
    for (int i = 0; i < 100; ++i) history.remember(0, i);
    EXPECT_EQ(history.entries().size(), 100u);
    history.remember(0, 100);
    ASSERT_EQ(history.entries().size(), 60u);
    EXPECT_EQ(history.entries().front().position, 41);
    EXPECT_EQ(history.entries().back().position, 100);
}

TEST(PositionHistory, GoingBackRestoresTheCaretAndTheTopLineOfTheNewestEntry) {
    QString text;
    for (int i = 0; i < 40; ++i) text += QStringLiteral("line %1\r\n").arg(i);
    PlainEditorBuffer editor(text);
    PositionHistory history;
    EXPECT_FALSE(history.goBack(editor));

    editor.scrollToLine(3);
    editor.setSelection(editor.lineStart(5) + 2, 0);
    history.remember(editor);
    editor.scrollToLine(20);
    editor.setSelection(editor.lineStart(25), 3);
    history.remember(editor);
    editor.scrollToLine(30);
    editor.setSelection(editor.lineStart(35), 0);

    EXPECT_TRUE(history.goBack(editor));
    EXPECT_EQ(editor.selStart(), editor.lineStart(25));
    EXPECT_EQ(editor.selLength(), 0);
    EXPECT_EQ(editor.firstVisibleLine(), 20);
    EXPECT_TRUE(history.goBack(editor));
    EXPECT_EQ(editor.selStart(), editor.lineStart(5) + 2);
    EXPECT_EQ(editor.firstVisibleLine(), 3);
    EXPECT_TRUE(history.entries().empty());
}

TEST_F(EditingCommandsTest, GoToLinePutsTheCaretAtTheLineStartOrSaysTheLineIsInvalid) {
    PlainEditorBuffer editor(QStringLiteral("one\r\ntwo\r\nthree"));
    EXPECT_TRUE(GoToLine(editor, QStringLiteral(" 3 ")));
    EXPECT_EQ(editor.selStart(), 10);
    EXPECT_TRUE(GoToLine(editor, QStringLiteral("1")));
    EXPECT_EQ(editor.selStart(), 0);
    EXPECT_TRUE(dialogs.shown.empty());

    editor.setSelection(5, 0);
    for (const char* wrong : {"0", "4", "-2", "abc", ""}) {
        dialogs.shown.clear();
        EXPECT_FALSE(GoToLine(editor, QString::fromUtf8(wrong))) << wrong;
        EXPECT_EQ(dialogs.last().text, QStringLiteral("Linea inválida")) << wrong;
        EXPECT_EQ(editor.selStart(), 5) << wrong;
    }
}

TEST(EditorKeyCommand, KeysWithTheirModifiers) {
    using C = EditorKeyCommand;
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
                                ctrlShift = Qt::ControlModifier | Qt::ShiftModifier, alt = Qt::AltModifier,
                                keypad = Qt::KeypadModifier;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        C command;
    } cases[] = {
        {Qt::Key_F3, none, C::FindNext},
        {Qt::Key_F3, shift, C::FindPrevious},
        {Qt::Key_F3, ctrl, C::FindWordFromTop},
        {Qt::Key_F3, ctrlShift, C::None},  // the windows' Search All Source
        {Qt::Key_Tab, none, C::Indent},
        {Qt::Key_Backtab, shift, C::Outdent},
        {Qt::Key_Tab, ctrl, C::None},
        {Qt::Key_Tab, alt, C::None},
        {Qt::Key_P, ctrl, C::Indent},
        {Qt::Key_P, ctrlShift, C::Outdent},
        {Qt::Key_P, none, C::None},
        {Qt::Key_F12, none, C::OpenCode},
        {Qt::Key_F12, shift, C::None},  // the SQL window's Execute and move
        {Qt::Key_F2, shift, C::OpenCode},
        {Qt::Key_F2, none, C::None},
        {Qt::Key_F, ctrl, C::FindDialog},
        {Qt::Key_B, ctrl, C::FindDialog},
        {Qt::Key_R, ctrl, C::ReplaceDialog},
        {Qt::Key_U, ctrl, C::LowerCase},
        {Qt::Key_U, ctrlShift, C::UpperCase},
        {Qt::Key_V, ctrlShift, C::PasteSpecial},
        {Qt::Key_V, ctrl, C::None},
        {Qt::Key_Up, ctrl, C::PreviousUnit},
        {Qt::Key_Down, ctrl, C::NextUnit},
        {Qt::Key_Up, none, C::None},
        {Qt::Key_Home, ctrl, C::RememberAndMove},
        {Qt::Key_End, ctrl, C::RememberAndMove},
        {Qt::Key_PageUp, ctrl, C::RememberAndMove},
        {Qt::Key_PageDown, ctrl, C::RememberAndMove},
        {Qt::Key_Home, none, C::None},
        {Qt::Key_Minus, ctrl, C::GoBack},
        {Qt::Key_Minus, ctrl | keypad, C::GoBack},
        {Qt::Key_Minus, ctrlShift | keypad, C::GoBack},
        {Qt::Key_Minus, ctrlShift, C::None},
        {Qt::Key_F2, ctrl, C::GoBack},
        {Qt::Key_F2, ctrlShift, C::GoBack},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditorKeyCommandFor(c.key, c.modifiers), c.command)
            << QKeySequence(QKeyCombination(c.modifiers, Qt::Key(c.key))).toString().toStdString();
}

}  // namespace
