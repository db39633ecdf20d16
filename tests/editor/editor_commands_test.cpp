// The editing commands on a small window like the editors' own (a menu bar, an editor and a
// Find box): the Edit menu, the keys as a user presses them, the Find box and the verbs.
#include "editor/editor_commands_qt.h"
#include "editor/sql_editor_widget.h"

#include "foundation/app_context.h"
#include "foundation/window_commands.h"
#include "tests/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window shaped like the editors': the menu bar on top, the editable Find box, then the editor.
// The EditorCommands under test wire all three together. The counters record which hooks the
// commands called, in place of the real paste-special, open-code and colour actions.
class TestWindow : public QWidget {
public:
    TestWindow() {
        auto* layout = new QVBoxLayout(this);
        MenuBar = new QMenuBar(this);
        // Keeps the menu bar a child of this window, so that on platforms with a native menu bar
        // the Edit menu still lives here and findChild can reach it.
        MenuBar->setNativeMenuBar(false);
        Find = new QComboBox(this);
        Find->setEditable(true);
        Texto = new SqlEditorWidget(this);
        layout->addWidget(MenuBar);
        layout->addWidget(Find);
        layout->addWidget(Texto);
        // Each hook only bumps a counter, so a test can tell that a key or a menu entry reached
        // the hook without any real dialog or view opening.
        EditorCommands::Hooks hooks;
        hooks.pasteSpecial = [this] { ++pastedSpecial; };
        hooks.openCode = [this] { ++codeOpened; };
        hooks.colour = [this] { ++coloured; };
        // Built after the three widgets exist, since it is handed the window, the editor and the
        // Find box. buildEditMenu then fills the menu bar with the entries that tests reach
        // through editEntry.
        commands = new EditorCommands(this, Texto, Find, hooks);
        commands->buildEditMenu(MenuBar);
        resize(500, 400);
    }
    // Shown, active and typing into the editor, as a window the user works in.
    void activate() {
        // Qt dispatches shortcuts only to the active window, so key tests call this first. A
        // failed assertion returns only from this helper, not from the test. processEvents flushes
        // the activation and focus events before the first key arrives.
        show();
        activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(this));
        Texto->setFocus();
        QApplication::processEvents();
    }
    EditorBuffer& buffer() { return Texto->buffer(); }
    // QTest sends the key to the editor and runs Qt's shortcut matching first, so both the
    // window's shortcuts and the editor's own key handling get their chance, as they would with a
    // real key press.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Texto, Qt::Key(key), modifiers);
    }

    QMenuBar* MenuBar = nullptr;
    QComboBox* Find = nullptr;
    SqlEditorWidget* Texto = nullptr;
    EditorCommands* commands = nullptr;
    // Calls made to the three hooks, read by the tests.
    int pastedSpecial = 0;
    int codeOpened = 0;
    int coloured = 0;
};

class EditorCommandsTest : public DataFolderTest {
protected:
    // The one search state of the program, shared by every window and by the search functions.
    // Tests read it, and sometimes preset it, through this accessor.
    SearchState& state() { return CurrentSearch(); }
};

// The menu is built from an item list. A "-" item becomes a separator, every entry is named
// EditMenu(i) by its index, and the text after the tab is only a caption.
TEST_F(EditorCommandsTest, TheEditMenuIsBuiltFromItsItemList) {
    TestWindow w;
    QMenu* menu = w.MenuBar->findChild<QMenu*>(QStringLiteral("EditMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("&Edit"));
    const QStringList expected = {
        "&Undo\tCtrl-Z", "-", "C&ut\tCtrl-X", "&Copy\tCtrl-C", "&Paste\tCtrl-V", "P&aste special\tCtrl-Shift-V", "-",
        "&Find\tCtrl-F", "Find &Next\tF3", "Find &Prev\tShift-F3", "&Replace\tCtrl-R", "-",
        "&Uppercase\tCtrl-Shift-U", "&Lowercase\tCtrl-u"};
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), expected.size());
    for (int i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        // Names follow the index with separators counted, so editEntry(i) uses the same positions:
        // Paste special is 5, Find Next 8, Find Prev 9, Uppercase 12 and Lowercase 13.
        EXPECT_EQ(entries[i]->objectName(), QStringLiteral("EditMenu(%1)").arg(i));
        if (expected[i] == QLatin1String("-"))
            EXPECT_TRUE(entries[i]->isSeparator());
        else
            EXPECT_EQ(entries[i]->text(), expected[i]);
        // The shortcuts are captions: the keys are the editor's.
        EXPECT_TRUE(entries[i]->shortcut().isEmpty());
        // Only entry 5, Paste special, starts hidden, and setPasteSpecialVisible(true) shows it.
        EXPECT_EQ(entries[i]->isVisible(), i != 5);
    }
    w.commands->setPasteSpecialVisible(true);
    EXPECT_TRUE(w.commands->editEntry(5)->isVisible());
}

// Menu entries run their commands when triggered, without the window being shown or active.
TEST_F(EditorCommandsTest, EditMenuEntriesRunTheirCommands) {
    TestWindow w;
    w.buffer().setText(QStringLiteral("select Emp from emp"));
    w.buffer().setSelection(7, 3);
    // Selection (7,3) is "Emp". Uppercase turns it into "EMP" in place and keeps it selected, so
    // Lowercase then acts on the same three characters.
    w.commands->editEntry(12)->trigger();
    EXPECT_EQ(w.buffer().text(), QStringLiteral("select EMP from emp"));
    EXPECT_EQ(w.buffer().selectedText(), QStringLiteral("EMP"));
    w.commands->editEntry(13)->trigger();
    EXPECT_EQ(w.buffer().selectedText(), QStringLiteral("emp"));
    // Undo reverts only the last change, the lowercasing, and leaves the uppercase made before it.
    w.commands->editEntry(0)->trigger();
    EXPECT_EQ(w.buffer().text(), QStringLiteral("select EMP from emp")) << "undo";

    w.buffer().setSelection(7, 3);
    w.commands->editEntry(8)->trigger();  // Find Next with no search text: the selection
    EXPECT_EQ(state().searchText, QStringLiteral("EMP"));
    // The selected "EMP" becomes the search text. Case does not count by default, so the next
    // match is "emp" at 16 ("from" is 11–14, the blank 15), and Find Prev goes back to 7.
    EXPECT_EQ(w.buffer().selStart(), 16);
    w.commands->editEntry(9)->trigger();
    EXPECT_EQ(w.buffer().selStart(), 7);

    // A hidden entry still runs when triggered: Paste special calls its hook.
    w.commands->editEntry(5)->trigger();
    EXPECT_EQ(w.pastedSpecial, 1);
}

TEST_F(EditorCommandsTest, FindKeysSearchAndRememberWhereTheyStarted) {
    TestWindow w;
    w.activate();
    // "total" first sits at 14 (begin 0–4, CRLF 5–6, two blanks, "x := " 9–13) and again at 29.
    w.buffer().setText(QStringLiteral("begin\r\n  x := total;\r\n  y := total + x;\r\nend;"));
    w.buffer().setSelection(15, 0);  // inside the first "total"

    w.press(Qt::Key_F3, Qt::ControlModifier);  // the word, from the top
    EXPECT_EQ(state().searchText, QStringLiteral("total"));
    EXPECT_EQ(w.buffer().selStart(), 14);
    EXPECT_EQ(w.buffer().selLength(), 5);
    EXPECT_EQ(w.Find->currentText(), QStringLiteral("total")) << "the search box shows it";
    EXPECT_EQ(w.Find->itemText(0), QStringLiteral("total"));
    // Each find that moves the caret pushes one entry onto the position history. The Ctrl+F3 jump
    // gives one, and F3 and Shift+F3 bring it to three.
    ASSERT_EQ(w.commands->positions().entries().size(), 1u);

    w.press(Qt::Key_F3);
    EXPECT_EQ(w.buffer().selStart(), 29);
    w.press(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(w.buffer().selStart(), 14);
    EXPECT_EQ(w.commands->positions().entries().size(), 3u);
    // Nothing shown by the scripted dialogs means every search so far found its match.
    EXPECT_TRUE(dialogs.shown.empty());

    // There is no "total" before 14, so this Shift+F3 ends with the not-found message toward the
    // start of the text.
    w.press(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("No se encuentra el texto \"total\"\r\nde aquí al inicio del texto."));
    EXPECT_EQ(w.buffer().text().count(QStringLiteral("\t")), 0) << "no key reached the text";
}

TEST_F(EditorCommandsTest, FindDialogShowsTheWordAndTheHistoryAndSearchesFromTheTopWhenAsked) {
    TestWindow w;
    w.activate();
    w.Find->addItems({QStringLiteral("older"), QStringLiteral("oldest")});
    // "BEGIN" is at 0, "END;" at 12, the second "begin" at 18 and "end;" at 27.
    w.buffer().setText(QStringLiteral("BEGIN null; END;\r\nbegin x; end;"));
    w.buffer().setSelection(20, 0);  // in the second "begin"

    FindDialogValues answer;
    answer.text = QStringLiteral("end;");
    answer.wholeText = true;
    answer.matchCase = true;
    dialogs.findAnswers = {answer};
    // Ctrl+F opens the find dialog through the scripted dialogs, which record what they were shown
    // and hand back the queued answer.
    w.press(Qt::Key_F, Qt::ControlModifier);

    const ScriptedDialogs::Shown shown = dialogs.last(QStringLiteral("find"));
    ASSERT_TRUE(shown.find.has_value());
    EXPECT_EQ(shown.find->text, QStringLiteral("begin"));
    // The dialog's history is the word at the caret followed by the Find box's items, in the box's
    // order.
    EXPECT_EQ(shown.find->history, (QStringList{"begin", "older", "oldest"}));
    EXPECT_EQ(state().searchText, QStringLiteral("end;"));
    EXPECT_TRUE(state().matchCase);
    EXPECT_TRUE(state().wholeText);
    // The accepted text is stored in the shared state together with its options, and it is put at
    // the top of the Find box.
    EXPECT_EQ(w.Find->itemText(0), QStringLiteral("end;"));
    EXPECT_EQ(w.buffer().selStart(), 27) << "from the top, case counting: not END;";

    // Cancel leaves everything where it is; the next dialog starts from the state.
    w.buffer().setSelection(3, 0);
    // A nullopt in the answer queue plays the user cancelling the dialog.
    dialogs.findAnswers = {std::nullopt};
    // Ctrl+B also opens the find dialog, recorded under "find". Taking the word at caret 3 selects
    // "BEGIN" (0, 5) before the dialog shows.
    w.press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(dialogs.last(QStringLiteral("find")).find->text, QStringLiteral("BEGIN"));
    // matchCase comes from the shared state, set by the previous dialog, which was accepted.
    EXPECT_TRUE(dialogs.last(QStringLiteral("find")).find->matchCase);
    EXPECT_EQ(w.buffer().selStart(), 0);
    EXPECT_EQ(w.buffer().selLength(), 5) << "the word at the caret stays selected";
}

TEST_F(EditorCommandsTest, ReplaceWithoutConfirmChangesEveryMatchColoursAndF3ThenOnlySearches) {
    TestWindow w;
    w.activate();
    // The caret is at the end and confirm is off, yet all three matches are replaced, V_OLD too
    // because case does not count. A replace without confirmation does not start at the caret.
    w.buffer().setText(QStringLiteral("v_old := 1;\r\nx := v_old + V_OLD;"));
    w.buffer().setSelection(w.buffer().length(), 0);

    FindDialogValues answer;
    answer.text = QStringLiteral("v_old");
    answer.replacement = QStringLiteral("v_new");
    answer.confirm = false;
    dialogs.findAnswers = {answer};
    w.press(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(dialogs.last(QStringLiteral("replace")).title, QStringLiteral("Reemplazar"));
    EXPECT_EQ(w.buffer().text(), QStringLiteral("v_new := 1;\r\nx := v_new + v_new;"));
    // The colour hook runs once after the bulk replace. replaceMode is cleared, so the next F3 is
    // a plain search.
    EXPECT_EQ(w.coloured, 1);
    EXPECT_FALSE(state().replaceMode);

    // Sets the search text directly, as the dialog would. F3 from the top then finds the first
    // "v_new" and leaves the text unchanged.
    state().searchText = QStringLiteral("v_new");
    w.buffer().setSelection(0, 0);
    w.press(Qt::Key_F3);
    EXPECT_EQ(w.buffer().text(), QStringLiteral("v_new := 1;\r\nx := v_new + v_new;"));
    EXPECT_EQ(w.buffer().selStart(), 0);
    EXPECT_EQ(w.buffer().selLength(), 5);
}

TEST_F(EditorCommandsTest, ConfirmedReplaceFromTheCaretReportsTheCount) {
    TestWindow w;
    w.activate();
    // Confirmation asks once for each match from the caret on: "a" at 2 (Yes), at 4 (No) and at 6
    // (Yes). The "a" at 0 is never reached, which gives "a b a b".
    w.buffer().setText(QStringLiteral("a a a a"));
    w.buffer().setSelection(2, 0);  // on the second "a": the search starts there

    FindDialogValues answer;
    answer.text = QStringLiteral("a");
    answer.replacement = QStringLiteral("b");
    answer.confirm = true;
    dialogs.findAnswers = {answer};
    // The queue of replies to the message boxes, one for each confirmation question.
    dialogs.answers = {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Yes};
    w.press(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(w.buffer().text(), QStringLiteral("a b a b"));
    // The closing message gives the number of Yes answers and carries the title "Editor".
    EXPECT_EQ(dialogs.last().text, QStringLiteral("2 reemplazos."));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Editor"));
    EXPECT_TRUE(state().confirm) << "kept for the next replace dialog";
}

TEST_F(EditorCommandsTest, EditingKeysChangeTheTextAndAreNotTyped) {
    TestWindow w;
    w.activate();
    // "select a\r\nfrom t" has 16 characters. The selection 0–15 spans both lines, so Tab and
    // Ctrl+P indent every line it touches, and Shift+Tab and Ctrl+Shift+P take the indent back
    // off.
    w.buffer().setText(QStringLiteral("select a\r\nfrom t"));
    w.buffer().setSelection(0, 15);
    w.press(Qt::Key_Tab);
    EXPECT_EQ(w.buffer().text(), QStringLiteral("\tselect a\r\n\tfrom t"));
    w.press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(w.buffer().text(), QStringLiteral("select a\r\nfrom t"));
    w.press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(w.buffer().text(), QStringLiteral("\tselect a\r\n\tfrom t"));
    w.press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.buffer().text(), QStringLiteral("select a\r\nfrom t"));

    // (7,1) is the "a" of the first line. The case keys keep it selected after changing it.
    w.buffer().setSelection(7, 1);
    w.press(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.buffer().text(), QStringLiteral("select A\r\nfrom t"));
    EXPECT_EQ(w.buffer().selectedText(), QStringLiteral("A"));
    w.press(Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(w.buffer().selectedText(), QStringLiteral("a"));

    w.buffer().setSelection(3, 0);
    w.press(Qt::Key_Backtab, Qt::ShiftModifier);  // within one line: a tab
    EXPECT_EQ(w.buffer().text(), QStringLiteral("sel\tect a\r\nfrom t"));

    // Each of these keys goes to a hook instead of the text. Ctrl+Shift+V goes to paste special,
    // and F12 and Shift+F2 both go to open code, so codeOpened ends at 2.
    w.press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    w.press(Qt::Key_F12);
    w.press(Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(w.pastedSpecial, 1);
    EXPECT_EQ(w.codeOpened, 2);
    EXPECT_EQ(w.buffer().text(), QStringLiteral("sel\tect a\r\nfrom t"));
}

TEST_F(EditorCommandsTest, UnitHeadersAndThePositionHistoryByKey) {
    TestWindow w;
    w.activate();
    // Two units with 60 filler lines between them. b is where "PROCEDURE b" starts, and b+20 falls
    // inside its BEGIN.
    QString text = QStringLiteral("PROCEDURE a IS\r\nBEGIN\r\n  null;\r\nEND;\r\n");
    for (int i = 0; i < 60; ++i) text += QStringLiteral("-- filler %1\r\n").arg(i);
    text += QStringLiteral("PROCEDURE b IS\r\nBEGIN\r\n  null;\r\nEND;\r\n");
    w.buffer().setText(text);
    const int b = int(text.indexOf(QStringLiteral("PROCEDURE b")));

    w.buffer().setSelection(b + 20, 0);
    // Ctrl+Up moves to the header of the unit holding the caret and then to the previous unit's
    // header. Ctrl+Down moves to the next header.
    w.press(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w.buffer().selStart(), b);
    w.press(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w.buffer().selStart(), 0);
    w.press(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(w.buffer().selStart(), b);
    EXPECT_TRUE(w.commands->positions().entries().empty()) << "unit jumps are not remembered";

    // A run of Ctrl+Home / Ctrl+End is one jump: its first position is kept, and the editor moves.
    w.buffer().setSelection(b + 3, 0);
    w.press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w.buffer().selStart(), 0);
    w.press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w.buffer().selStart(), w.buffer().length());
    w.press(Qt::Key_Home, Qt::ControlModifier);
    // The Home/End/Home run leaves a single entry, holding b+3, where the run began.
    ASSERT_EQ(w.commands->positions().entries().size(), 1u);
    EXPECT_EQ(w.commands->positions().entries().back().position, b + 3);

    // Ctrl+minus goes back to the last remembered position and removes it from the history.
    w.press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(w.buffer().selStart(), b + 3);
    EXPECT_TRUE(w.commands->positions().entries().empty());
    EXPECT_EQ(w.buffer().text(), text) << "Ctrl+minus is not typed";
    EXPECT_EQ(w.Texto->SendScintilla(QsciScintillaBase::SCI_GETZOOM), 0) << "nor does it zoom out";

    // After another key the next Ctrl+End is remembered again.
    w.press(Qt::Key_Right);
    // Right moved the caret to b+4 and ended the earlier run. This Ctrl+End pushes b+4, and
    // Ctrl+F2 goes back to it.
    w.press(Qt::Key_End, Qt::ControlModifier);
    w.press(Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(w.buffer().selStart(), b + 4);
}

// Window actions on F12 and Ctrl+F2 with WidgetWithChildrenShortcut stand in for the window's
// menus. A key bound there must reach the action instead of the editor's own handling of the same
// key.
TEST_F(EditorCommandsTest, KeysTheWindowsMenusBindStayWithTheMenus) {
    TestWindow w;
    int viewCode = 0;
    int codeCall = 0;
    for (auto [key, counter] : {std::pair{QKeySequence(Qt::Key_F12), &viewCode}, std::pair{QKeySequence(Qt::CTRL | Qt::Key_F2), &codeCall}}) {
        auto* action = new QAction(&w);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The init-capture copies the pointer out of the structured binding, which a C++17 lambda
        // cannot capture by name.
        QObject::connect(action, &QAction::triggered, &w, [counter = counter] { ++*counter; });
        w.addAction(action);
    }
    w.activate();
    w.buffer().setText(QStringLiteral("x"));
    // One remembered position, so a Ctrl+F2 that went back would leave the history empty.
    w.commands->rememberPosition();

    w.press(Qt::Key_F12);
    w.press(Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(viewCode, 1);
    EXPECT_EQ(codeCall, 1);
    // The window's action took F12, so the editor's open-code hook was not called.
    EXPECT_EQ(w.codeOpened, 0);
    EXPECT_EQ(w.commands->positions().entries().size(), 1u) << "Ctrl+F2 did not go back";

    w.press(Qt::Key_F2, Qt::ShiftModifier);  // not bound by the window: the editor's
    EXPECT_EQ(w.codeOpened, 1);
}

TEST_F(EditorCommandsTest, EnterInTheFindBoxSearchesAndKeepsTheHistoryNewestFirst) {
    TestWindow w;
    w.activate();
    w.Find->addItems({QStringLiteral("loop"), QStringLiteral("emp")});
    // The Find box starts with loop and emp. "emp" is at 9, and "loop" at 13 and 32.
    w.buffer().setText(QStringLiteral("for r in emp loop\r\n  null;\r\nend loop;"));
    w.Find->setFocus();
    w.Find->setEditText(QStringLiteral("loop"));
    // Enter in the box's line edit searches forward with the box's text, first to 13 and then to
    // 32.
    QTest::keyClick(w.Find->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(state().searchText, QStringLiteral("loop"));
    EXPECT_EQ(w.buffer().selStart(), 13);
    QTest::keyClick(w.Find->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(w.buffer().selStart(), 32);
    w.Find->setEditText(QStringLiteral("emp"));
    QTest::keyClick(w.Find->lineEdit(), Qt::Key_Return);
    // Searching for "emp" moves it to the front without leaving a second copy.
    EXPECT_EQ(w.commands->findHistory(), (QStringList{"emp", "loop"}));
    EXPECT_EQ(w.buffer().selStart(), 32) << "from the last match to the end: not found";
    EXPECT_EQ(dialogs.last().text, QStringLiteral("No se encuentra el texto \"emp\"\r\nde aquí al final del texto."));
}

TEST_F(EditorCommandsTest, TheSearchBoxIsThatOfTheWindowWhoseEditorHadTheLastKey) {
    // Window a is the last one whose editor got a key. Find Next from b's menu writes its search
    // text into a's box, while searching and selecting in b's own editor.
    TestWindow a;
    TestWindow b;
    a.activate();
    a.press(Qt::Key_Right);
    b.buffer().setText(QStringLiteral("select dept from dept"));
    b.buffer().setSelection(9, 0);
    b.commands->editEntry(8)->trigger();  // Find Next from b's menu, with no search text yet
    // The word at caret 9 is "dept" (7–10), and the next "dept" is at 17.
    EXPECT_EQ(a.Find->currentText(), QStringLiteral("dept"));
    EXPECT_EQ(b.Find->count(), 0);
    EXPECT_EQ(b.buffer().selStart(), 17);

    // Once b's editor gets a key, b's box is the one that gets written.
    b.activate();
    b.press(Qt::Key_Left);
    b.buffer().setSelection(0, 6);
    b.press(Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(b.Find->currentText(), QStringLiteral("select"));
}

TEST_F(EditorCommandsTest, FindAndFindLoadVerbsAndGoToLine) {
    TestWindow w;
    w.Find->addItems({QStringLiteral("one"), QStringLiteral("two")});
    // "PACKAGE BODY p IS" takes 17 characters, then CRLF, two blanks and "PROCEDURE " (21–30), so
    // "calc" starts at 31.
    w.buffer().setText(QStringLiteral("PACKAGE BODY p IS\r\n  PROCEDURE calc IS\r\n  BEGIN null; END;\r\nEND;"));
    // replaceMode is left on to show that the find verb ignores it.
    state().replaceMode = true;
    // Verbs take their argument from SetCommandArgument.
    SetCommandArgument(QStringLiteral("calc"));
    EXPECT_TRUE(w.commands->handleVerb(QStringLiteral("find")));
    EXPECT_EQ(w.buffer().selStart(), 31);
    EXPECT_EQ(w.buffer().text().count(QStringLiteral("calc")), 1) << "a find never replaces";

    // "Find Load" answers through CommandAnswer, which is reset to false first so that the true
    // comes from the verb. findHistory then reads back the Find box's items.
    SetCommandAnswer(false);
    EXPECT_TRUE(w.commands->handleVerb(QStringLiteral("Find Load")));
    EXPECT_TRUE(CommandAnswer());
    EXPECT_EQ(w.commands->findHistory(), (QStringList{"one", "two"}));
    // A verb that EditorCommands does not know returns false.
    EXPECT_FALSE(w.commands->handleVerb(QStringLiteral("Colorate")));

    // Line numbers are 1-based, so "3" goes to the start of line index 2. The text has four lines,
    // so "9" fails and shows the invalid-line message.
    EXPECT_TRUE(w.commands->goToLine(QStringLiteral("3")));
    EXPECT_EQ(w.buffer().selStart(), w.buffer().lineStart(2));
    EXPECT_FALSE(w.commands->goToLine(QStringLiteral("9")));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Linea inválida"));
}

}  // namespace
