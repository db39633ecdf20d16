// The search engine of the editors: markers, the search text at the caret, searching forward
// and backward, replacing with and without confirmation, and the messages each way ends with.
#include "editor/find_replace.h"

#include "foundation/app_context.h"
#include "tests/test_support.h"

namespace {

class FindReplaceTest : public DataFolderTest {
protected:
    SearchState& state() { return CurrentSearch(); }
    // The text with the caret at the first "|", which is removed.
    PlainEditorBuffer buffer(const QString& marked) {
        PlainEditorBuffer editor(QString(marked).remove(QLatin1Char('|')));
        // With no "|", indexOf gives -1 and max puts the caret at 0.
        editor.setSelection(std::max(0, int(marked.indexOf(QLatin1Char('|')))), 0);
        return editor;
    }
    // Counts only the message boxes, confirmation questions and closing reports alike, and skips
    // dialogs of other kinds.
    int messages() const {
        return int(std::count_if(dialogs.shown.begin(), dialogs.shown.end(),
                                 [](const ScriptedDialogs::Shown& s) { return s.kind == QLatin1String("message"); }));
    }
};

// Markers match in any case. Text that is not exactly a marker, such as "[vbcr]", or that lacks
// its closing bracket, stays as typed.
TEST(SearchMarkers, LineBreakAndTabMarkersInAnyCase) {
    const struct {
        const char* typed;
        const char* meant;
    } cases[] = {
        {"end[vbcrlf]", "end\r\n"},
        {"[VBCRLF]begin[VbCrLf]", "\r\nbegin\r\n"},
        {"a[TAB]b[tab]", "a\tb\t"},
        {"[vbcr]lf [TAB", "[vbcr]lf [TAB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandSearchMarkers(QString::fromUtf8(c.typed)), QString::fromUtf8(c.meant)) << c.typed;
}

TEST_F(FindReplaceTest, TheSearchTextIsTheSelectionOrTheWordAtTheCaretWhichGetsSelected) {
    // emp_id is at 7–12 and the quoted Mixed at 16–20. "emp" is at 28, with the CRLF at 31 and
    // "where " at 33–38.
    PlainEditorBuffer editor(QStringLiteral("select emp_id, \"Mixed\" from emp\r\nwhere x"));
    editor.setSelection(9, 0);  // inside emp_id
    EXPECT_EQ(SearchTextAt(editor), QStringLiteral("emp_id"));
    // Taking the word also selects it: start 7, length 6.
    EXPECT_EQ(editor.selStart(), 7);
    EXPECT_EQ(editor.selLength(), 6);

    editor.setSelection(17, 0);  // inside the quoted name: the quotes go
    EXPECT_EQ(SearchTextAt(editor), QStringLiteral("Mixed"));

    editor.setSelection(28, 11);  // "emp\r\nwhere " across the line break
    // A CRLF inside the selection comes back as the [vbcrlf] marker, the reverse of
    // ExpandSearchMarkers.
    EXPECT_EQ(SearchTextAt(editor), QStringLiteral("emp[vbcrlf]where "));

    editor.setSelection(14, 0);  // between the comma and the blank: no word
    EXPECT_EQ(SearchTextAt(editor), QString());
    EXPECT_EQ(editor.selLength(), 0);
}

TEST_F(FindReplaceTest, LineBreakMarkerFindsAWordOnlyAtALineEnd) {
    // "end[vbcrlf]" matches only an "end" followed by CRLF, so end_date and the "end" of "end if"
    // are passed over.
    PlainEditorBuffer editor = buffer(QStringLiteral("|x := end_date;\r\nif a then null; end\r\nend if;"));
    state().searchText = QStringLiteral("end[vbcrlf]");
    const SearchOutcome outcome = SearchForward(editor, state());
    EXPECT_EQ(outcome.stop, SearchStop::Found);
    EXPECT_EQ(editor.selectedText(), QStringLiteral("end\r\n"));
    EXPECT_EQ(editor.selStart(), int(editor.text().indexOf(QStringLiteral("end\r\nend if"))));
    EXPECT_EQ(messages(), 0);
}

TEST_F(FindReplaceTest, MatchCaseDecidesWhetherBeginFindsBEGIN) {
    for (const bool matchCase : {false, true}) {
        SCOPED_TRACE(matchCase);
        // Clearing the shown list on each round makes messages() count that round alone.
        dialogs.shown.clear();
        PlainEditorBuffer editor = buffer(QStringLiteral("|DECLARE x number;\r\nBEGIN\r\n  null;\r\nEND;"));
        state().searchText = QStringLiteral("begin");
        state().matchCase = matchCase;
        const SearchOutcome outcome = SearchForward(editor, state());
        if (matchCase) {
            EXPECT_EQ(outcome.stop, SearchStop::NotFound);
            EXPECT_EQ(dialogs.last().text, QStringLiteral("No se encuentra el texto \"begin\"\r\nde aquí al final del texto."));
            EXPECT_EQ(dialogs.last().title, QStringLiteral("Editor"));
        } else {
            EXPECT_EQ(outcome.stop, SearchStop::Found);
            EXPECT_EQ(editor.selectedText(), QStringLiteral("BEGIN"));
            EXPECT_EQ(messages(), 0);
        }
    }
}

TEST_F(FindReplaceTest, RepeatedSearchesGoForwardThroughTheMatchesThenReportTheEnd) {
    // With the "|" removed the text is "a x a x a" and the caret is at 3. The matches are at 4 and
    // 8, and each search goes on past the match that is selected.
    PlainEditorBuffer editor = buffer(QStringLiteral("a x| a x a"));
    state().searchText = QStringLiteral("a");
    SearchForward(editor, state());
    EXPECT_EQ(editor.selStart(), 4);
    SearchForward(editor, state());
    EXPECT_EQ(editor.selStart(), 8);
    EXPECT_EQ(SearchForward(editor, state()).stop, SearchStop::NotFound);
    EXPECT_EQ(editor.selStart(), 8) << "the last match stays selected";
    EXPECT_EQ(dialogs.last().text, QStringLiteral("No se encuentra el texto \"a\"\r\nde aquí al final del texto."));
}

TEST_F(FindReplaceTest, ConfirmedReplaceCountsOnlyTheYesAnswers) {
    const struct {
        std::vector<MsgAnswer> answers;
        const char* text;        // afterwards
        const char* lastMessage;  // nullptr: none after the questions
    } cases[] = {
        {{MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Yes}, "v_new v_old v_new", "2 reemplazos."},
        {{MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::No}, "v_new v_old v_old", nullptr},
        {{MsgAnswer::No, MsgAnswer::No, MsgAnswer::No}, "v_old v_old v_old",
         "No se encuentra el texto \"V_OLD\"\r\nde aquí al final del texto."},
        {{MsgAnswer::Yes, MsgAnswer::Cancel}, "v_new v_old v_old", nullptr},
    };
    // The answers go to the questions for "v_old" at 0, 6 and 12. "V_OLD" matches all three
    // because case does not count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dialogs.shown.clear();
        dialogs.answers.assign(c.answers.begin(), c.answers.end());
        PlainEditorBuffer editor = buffer(QStringLiteral("|v_old v_old v_old"));
        state().searchText = QStringLiteral("V_OLD");
        state().replacement = QStringLiteral("v_new");
        state().confirm = true;
        state().replaceMode = true;
        SearchForward(editor, state());
        EXPECT_EQ(editor.text(), QString::fromUtf8(c.text));
        EXPECT_FALSE(state().replaceMode);
        // Every run ends with replaceMode off and with every scripted answer used.
        EXPECT_TRUE(dialogs.answers.empty());
        const int questions = int(c.answers.size());
        ASSERT_GE(messages(), questions);
        const ScriptedDialogs::Shown& question = dialogs.shown.front();
        EXPECT_EQ(question.text, QStringLiteral("Confirma reemplazar por \"v_new\" ?"));
        EXPECT_EQ(question.title, QStringLiteral("Editor"));
        EXPECT_EQ(question.buttons, MsgButtons::YesNoCancel);
        // Two Yes answers end with the count message and one Yes with no message. No Yes at all
        // ends with the not-found message, and Cancel stops after its question.
        if (c.lastMessage) {
            ASSERT_EQ(messages(), questions + 1);
            EXPECT_EQ(dialogs.last().text, QString::fromUtf8(c.lastMessage));
            EXPECT_EQ(dialogs.last().title, QStringLiteral("Editor"));
        } else {
            EXPECT_EQ(messages(), questions);
        }
    }
}

TEST_F(FindReplaceTest, CancelClearsTheSelectionAtTheMatch) {
    dialogs.answers = {MsgAnswer::Cancel};
    // Without the "|" this is "x y x" with the caret at 2. The match is at 4, and Cancel leaves
    // the caret there with nothing selected.
    PlainEditorBuffer editor = buffer(QStringLiteral("x |y x"));
    state().searchText = QStringLiteral("x");
    state().replacement = QStringLiteral("z");
    state().confirm = true;
    state().replaceMode = true;
    EXPECT_EQ(SearchForward(editor, state()).stop, SearchStop::Cancelled);
    EXPECT_EQ(editor.selStart(), 4);
    EXPECT_EQ(editor.selLength(), 0);
}

TEST_F(FindReplaceTest, AReplacementHoldingTheSearchTextIsNotSearchedAgain) {
    dialogs.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    // After the "a" at 0 becomes "aa", the search goes on past the inserted text. Only two
    // questions come, and the text ends as "aa-aa".
    PlainEditorBuffer editor = buffer(QStringLiteral("|a-a"));
    state().searchText = QStringLiteral("a");
    state().replacement = QStringLiteral("aa");
    state().confirm = true;
    state().replaceMode = true;
    SearchForward(editor, state());
    EXPECT_EQ(editor.text(), QStringLiteral("aa-aa"));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("2 reemplazos."));
}

TEST_F(FindReplaceTest, ReplaceWithoutConfirmTakesTheWholeTextAtOnceAndAFollowingSearchOnlySearches) {
    // The caret sits before "join". Without confirmation every match in the whole text is
    // replaced, with case not counting: "Emp", "EMP" and "emp", but not "e".
    PlainEditorBuffer editor = buffer(QStringLiteral("Emp e\r\nfrom EMP |join emp[TAB]"));
    editor.scrollToLine(1);
    int coloured = 0;
    state().searchText = QStringLiteral("emp");
    // "[tab]" in the replacement becomes a tab, while the literal "[TAB]" in the text stays as it
    // is.
    state().replacement = QStringLiteral("dept[tab]");
    state().confirm = false;
    state().replaceMode = true;
    const SearchOutcome outcome = SearchForward(editor, state(), [&coloured] { ++coloured; });
    EXPECT_EQ(outcome.stop, SearchStop::ReplacedAll);
    EXPECT_EQ(outcome.replaced, 3);
    EXPECT_EQ(editor.text(), QStringLiteral("dept\t e\r\nfrom dept\t join dept\t[TAB]"));
    EXPECT_EQ(coloured, 1);
    EXPECT_EQ(messages(), 0);
    EXPECT_FALSE(state().replaceMode);
    EXPECT_EQ(editor.firstVisibleLine(), 1) << "the view stays";
    EXPECT_EQ(editor.selStart(), int(editor.text().indexOf(QStringLiteral("join")))) << "the caret keeps its place";

    // replaceMode was cleared, so the next search only selects and the colour callback is not
    // called again.
    editor.setText(QStringLiteral("emp emp"));
    state().searchText = QStringLiteral("emp");
    EXPECT_EQ(SearchForward(editor, state(), [&coloured] { ++coloured; }).stop, SearchStop::Found);
    EXPECT_EQ(editor.text(), QStringLiteral("emp emp"));
    EXPECT_EQ(editor.selLength(), 3);
    EXPECT_EQ(coloured, 1);
}

TEST_F(FindReplaceTest, SearchBackwardTakesTheLastMatchEndingBeforeTheCaretAndReportsTheTop) {
    // Without the "|" the text is "end; END loop; end" and the caret is at 17. The last "end"
    // (15–17) ends after the caret, so the first step goes to "END" at 5, then to 0.
    PlainEditorBuffer editor = buffer(QStringLiteral("end; END loop; en|d"));
    state().searchText = QStringLiteral("end");
    EXPECT_TRUE(SearchBackward(editor, state()));
    EXPECT_EQ(editor.selStart(), 5);
    EXPECT_TRUE(SearchBackward(editor, state()));
    EXPECT_EQ(editor.selStart(), 0);
    EXPECT_FALSE(SearchBackward(editor, state()));
    EXPECT_EQ(editor.selStart(), 0);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("No se encuentra el texto \"end\"\r\nde aquí al inicio del texto."));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Editor"));

    state().matchCase = true;
    // From 15 with case counting, "END" at 5 is skipped.
    editor.setSelection(15, 0);  // at the last "end"
    EXPECT_TRUE(SearchBackward(editor, state()));
    EXPECT_EQ(editor.selStart(), 0) << "END is skipped when case counts";
}

TEST_F(FindReplaceTest, FindPreviousAtTheTopReportsTheStartOfTheText) {
    PlainEditorBuffer editor = buffer(QStringLiteral("|begin null; end;"));
    state().searchText = QStringLiteral("begin");
    EXPECT_FALSE(SearchBackward(editor, state()));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("No se encuentra el texto \"begin\"\r\nde aquí al inicio del texto."));
}

// CurrentSearch is the state held by App(). Assigning a fresh AppContext drops it, and the new
// state has an empty search text.
TEST_F(FindReplaceTest, TheStateIsOneForTheProgramAndStartsAfreshWithTheContext) {
    CurrentSearch().searchText = QStringLiteral("x");
    EXPECT_EQ(&CurrentSearch(), App().search.get());
    App() = AppContext{};
    EXPECT_TRUE(CurrentSearch().searchText.isEmpty());
}

}  // namespace
