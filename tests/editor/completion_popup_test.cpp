// The editors' completion list driven by keys as a user drives it: Ctrl+Space, Enter, Tab and
// Esc (before the window's own uses of them), narrowing while typing, opening by itself after a
// pause, and the "Auto Complete" option.
#include "editor/completion_popup_qt.h"

#include "db/current_connection.h"
#include "db/dialect.h"
#include "dictionary/completion_cache.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "tests/test_support.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

namespace {

// A dictionary with owner HR and one table, EMPLOYEES, whose four columns are added in the order
// EMPLOYEE_ID, FIRST_NAME, FAX, SALARY. finish() is called before it is shared as const.
std::shared_ptr<const CompletionDictionary> Dictionary() {
    auto d = std::make_shared<CompletionDictionary>();
    d->currentOwner = QStringLiteral("HR");
    d->addObject({QStringLiteral("HR"), QStringLiteral("EMPLOYEES"), QStringLiteral("TABLE"), {}, {}});
    d->setColumns(QStringLiteral("HR"), QStringLiteral("EMPLOYEES"),
                  {{QStringLiteral("EMPLOYEE_ID"), QStringLiteral("NUMBER(6)")},
                   {QStringLiteral("FIRST_NAME"), QStringLiteral("VARCHAR2(20)")},
                   {QStringLiteral("FAX"), QStringLiteral("VARCHAR2(20)")},
                   {QStringLiteral("SALARY"), QStringLiteral("NUMBER(8,2)")}});
    d->finish();
    return d;
}

// Eats what the SQL window and the editing commands take for themselves: Esc (stop a script)
// and Tab (indent).
class WindowKeys : public QObject {
protected:
    // Takes Esc and Tab both as a shortcut override and as a key press, so neither a shortcut nor
    // the editor gets them.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Escape && key != Qt::Key_Tab) return false;
        // Only key presses are counted, so one click counts once. eaten stays 0 when the open list
        // took the key first.
        if (event->type() == QEvent::KeyPress) ++eaten;
        return true;
    }

public:
    int eaten = 0;
};

// The names are written as the current connection's engine writes them.
void ConnectedToOracle() {
    // The Oracle engine and a connected state are set on the current connection record, which the
    // popup reads when it names things.
    ConnectionRecord& cc = CurrentConnection();
    cc.engine = ServerEngine::Oracle;
    cc.connected = true;
}

class CompletionPopupTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // Auto completion is turned on first because one test checks that the list opens by
        // itself.
        SetAutoCompleteOn(true);
        editor_.resize(800, 400);
        editor_.installEventFilter(&windowKeys_);
        CompletionSources sources;
        sources.dictionary = [] { return Dictionary(); };
        ConnectedToOracle();
        sources.macros = [] { return QStringList{QStringLiteral("sucursal")}; };
        popup_ = new CompletionPopup(&editor_, sources);
        // The editor is shown and focused before the tests run, since a window that is on no
        // screen gets no list and key clicks need the focus.
        editor_.show();
        editor_.setFocus();
        QApplication::processEvents();
    }

    // The text with the caret at "|".
    void type(const QString& marked) {
        // The caret goes where the '|' was; in "select e.| from" that is offset 9.
        const int caret = int(marked.indexOf(u'|'));
        editor_.setProgramText(QString(marked).remove(caret, 1));
        editor_.buffer().setSelection(caret, 0);
    }
    QString marked() const {
        QString text = editor_.buffer().text();
        // The reverse of type(): puts '|' back at the caret so results can be compared as marked
        // text.
        return text.insert(editor_.caretOffset(), u'|');
    }
    static void settle() {
        // Three rounds of event processing let queued work, such as narrowing or closing the list,
        // run without waiting for any timer.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // Waits as a user pausing would, well past the pause.
    void pause() {
        QElapsedTimer t;
        t.start();
        // Runs events in 10 ms steps for three times the popup's delay, so its pause timer surely
        // fires.
        while (t.elapsed() < CompletionPopup::kAutoDelayMs * 3) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
    }

    SqlEditorWidget editor_;
    WindowKeys windowKeys_;
    CompletionPopup* popup_ = nullptr;
};

TEST_F(CompletionPopupTest, CtrlSpaceOpensTheListAndEnterOrTabPutsTheNameInPlaceOfTheWord) {
    struct Case {
        const char* before;
        int key;
        const char* after;
    };
    const Case cases[] = {
        {"select e.fi| from employees e", Qt::Key_Return, "select e.first_name| from employees e"},
        {"select e.fi| from employees e", Qt::Key_Tab, "select e.first_name| from employees e"},
        // the word's rest after the caret stays; the typed start is replaced
        {"select e.FI|x from employees e", Qt::Key_Return, "select e.first_name|x from employees e"},
        {"select * from emp|", Qt::Key_Return, "select * from employees|"},
        {"select * from x where y = [su|", Qt::Key_Tab, "select * from x where y = [sucursal]|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        type(QString::fromUtf8(c.before));
        QTest::keyClick(&editor_, Qt::Key_Space, Qt::ControlModifier);
        ASSERT_TRUE(popup_->isOpen());
        QTest::keyClick(&editor_, Qt::Key(c.key));
        settle();
        EXPECT_FALSE(popup_->isOpen());
        EXPECT_EQ(marked(), QString::fromUtf8(c.after));
    }
    // Enter and Tab were taken by the open list, since the window's filter counted none of them.
    EXPECT_EQ(windowKeys_.eaten, 0) << "the open list's keys reach it before the window's";
}

TEST_F(CompletionPopupTest, RowsShowTheNameTheKindAndTheDetail) {
    type(QStringLiteral("select e.| from employees e"));
    ASSERT_TRUE(popup_->open());
    const QStringList rows = popup_->rows();
    // All four columns of EMPLOYEES are listed, in the order they were added.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("employee_id  column")));
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("NUMBER(6)")));
    // Names are padded to one width, the longest name "employee_id" plus two spaces, so the kind
    // lines up in a column.
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("first_name   column")));
}

TEST_F(CompletionPopupTest, EscClosesWithoutInsertingAndTheWindowKeepsEscWhenNoListIsOpen) {
    type(QStringLiteral("select e.fi| from employees e"));
    QTest::keyClick(&editor_, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(popup_->isOpen());
    // With the list open, Esc closes it, inserts nothing and never reaches the window.
    QTest::keyClick(&editor_, Qt::Key_Escape);
    EXPECT_FALSE(popup_->isOpen());
    EXPECT_EQ(marked(), QStringLiteral("select e.fi| from employees e"));
    EXPECT_EQ(windowKeys_.eaten, 0);
    // With no list open, both Esc and Tab reach the window's filter.
    QTest::keyClick(&editor_, Qt::Key_Escape);
    QTest::keyClick(&editor_, Qt::Key_Tab);
    EXPECT_EQ(windowKeys_.eaten, 2);
}

TEST_F(CompletionPopupTest, TypingNarrowsTheListAndDeletingWidensIt) {
    type(QStringLiteral("select e.| from employees e"));
    QTest::keyClick(&editor_, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_EQ(popup_->rows().size(), 4);
    QTest::keyClicks(&editor_, QStringLiteral("f"));
    settle();
    ASSERT_TRUE(popup_->isOpen());
    // "f" matches only fax and first_name among the four columns.
    EXPECT_EQ(popup_->rows().size(), 2);  // fax, first_name
    QTest::keyClicks(&editor_, QStringLiteral("i"));
    settle();
    ASSERT_TRUE(popup_->isOpen());
    EXPECT_EQ(popup_->rows().size(), 1);
    // Backspace takes the word back to "f", so both matches return.
    QTest::keyClick(&editor_, Qt::Key_Backspace);
    settle();
    ASSERT_TRUE(popup_->isOpen());
    EXPECT_EQ(popup_->rows().size(), 2);
    // A letter nothing starts with closes it.
    QTest::keyClicks(&editor_, QStringLiteral("q"));
    settle();
    EXPECT_FALSE(popup_->isOpen());
    EXPECT_EQ(marked(), QStringLiteral("select e.fq| from employees e"));
    // So does typing past the word.
    type(QStringLiteral("select e.| from employees e"));
    QTest::keyClick(&editor_, Qt::Key_Space, Qt::ControlModifier);
    // A space ends the word, which closes the list and leaves the space typed.
    QTest::keyClicks(&editor_, QStringLiteral("f "));
    settle();
    EXPECT_FALSE(popup_->isOpen());
    EXPECT_EQ(marked(), QStringLiteral("select e.f | from employees e"));
}

TEST_F(CompletionPopupTest, OpensByItselfAfterADotOrAThirdLetterUnlessTurnedOff) {
    type(QStringLiteral("select e| from employees e"));
    QTest::keyClicks(&editor_, QStringLiteral("."));
    // A dot alone does not open the list; it opens only after the pause.
    EXPECT_FALSE(popup_->isOpen()) << "not before the pause";
    pause();
    EXPECT_TRUE(popup_->isOpen());
    QTest::keyClick(&editor_, Qt::Key_Escape);

    type(QStringLiteral("select e.first_name from employees e where |"));
    // Two letters are not enough to open the list by itself; the third one is.
    QTest::keyClicks(&editor_, QStringLiteral("sa"));
    pause();
    EXPECT_FALSE(popup_->isOpen()) << "two letters";
    QTest::keyClicks(&editor_, QStringLiteral("l"));
    pause();
    ASSERT_TRUE(popup_->isOpen());
    EXPECT_TRUE(popup_->rows().front().startsWith(QStringLiteral("salary")));
    QTest::keyClick(&editor_, Qt::Key_Escape);

    // With the option off, the list no longer opens by itself, but Ctrl+Space still opens it.
    SetAutoCompleteOn(false);
    type(QStringLiteral("select e| from employees e"));
    QTest::keyClicks(&editor_, QStringLiteral("."));
    pause();
    EXPECT_FALSE(popup_->isOpen());
    QTest::keyClick(&editor_, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(popup_->isOpen()) << "Ctrl+Space always works";
}

TEST_F(CompletionPopupTest, ColumnsNotLoadedYetShowWhenTheCacheHasThem) {
    // The table is known, its columns not yet: nothing to show, and the list waits for them.
    auto partial = std::make_shared<CompletionDictionary>();
    partial->currentOwner = QStringLiteral("HR");
    partial->addObject({QStringLiteral("HR"), QStringLiteral("EMPLOYEES"), QStringLiteral("TABLE"), {}, {}});
    partial->finish();
    // The lambda captures current by reference, so setting current below changes what the popup
    // reads.
    std::shared_ptr<const CompletionDictionary> current = partial;
    CompletionSources sources;
    sources.dictionary = [&current] { return current; };
    ConnectedToOracle();
    SqlEditorWidget editor;
    editor.resize(800, 400);
    auto* popup = new CompletionPopup(&editor, sources);
    editor.show();
    editor.setFocus();
    QApplication::processEvents();
    editor.setProgramText(QStringLiteral("select e. from employees e"));
    // Offset 9 puts the caret just after "e.", where the columns would be offered.
    editor.buffer().setSelection(9, 0);
    // With no columns known, open() returns false, but the popup keeps waiting for the cache.
    EXPECT_FALSE(popup->open());
    current = Dictionary();
    // The cache's update signal makes the waiting popup read the dictionary again and open with
    // the four columns.
    emit Completions().updated();
    settle();
    ASSERT_TRUE(popup->isOpen());
    EXPECT_EQ(popup->rows().size(), 4);
    // Once closed it waits no more.
    QTest::keyClick(&editor, Qt::Key_Escape);
    // After Esc a further update no longer reopens the list.
    emit Completions().updated();
    settle();
    EXPECT_FALSE(popup->isOpen());
}

TEST_F(CompletionPopupTest, NoListWhereNoScreenShowsTheWord) {
    CompletionSources sources;
    sources.dictionary = [] { return Dictionary(); };
    // A window not shown (the editor would place its list on no screen and crash).
    SqlEditorWidget hidden;
    auto* popup = new CompletionPopup(&hidden, sources);
    hidden.setProgramText(QStringLiteral("select e. from employees e"));
    hidden.buffer().setSelection(9, 0);
    // The window was never shown, so open() refuses.
    EXPECT_FALSE(popup->open());
    // A window dragged off every screen.
    SqlEditorWidget away;
    away.resize(400, 200);
    // Moved far off every screen, so even though shown there is no screen to place the list on.
    away.move(-20000, -20000);
    auto* awayPopup = new CompletionPopup(&away, sources);
    away.show();
    QApplication::processEvents();
    away.setProgramText(QStringLiteral("select e. from employees e"));
    away.buffer().setSelection(9, 0);
    EXPECT_FALSE(awayPopup->open());
}

TEST_F(CompletionPopupTest, TheOptionsMenuEntryIsKeptInOptionsIni) {
    QWidget window;
    QMenu options;
    AddCompletionOptions(&options, &window, popup_);
    // The entries are found by object name, so those names must stay as they are.
    QAction* entry = options.findChild<QAction*>(QStringLiteral("AutoCompleteMnu"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(options.findChild<QAction*>(QStringLiteral("RefreshCompletionMnu")), nullptr);
    EXPECT_TRUE(entry->isChecked());
    entry->trigger();
    EXPECT_FALSE(AutoCompleteOn());
    // Switching the entry off writes the "Auto Complete" setting to the options file.
    EXPECT_TRUE(ReadBytes(App().optionsFile).contains("Auto Complete"));
    entry->trigger();
    EXPECT_TRUE(AutoCompleteOn());
    // The key's entry opens the list as the key does.
    type(QStringLiteral("select e.| from employees e"));
    // The menu's complete entry opens the list as Ctrl+Space does.
    options.findChild<QAction*>(QStringLiteral("CompleteMnu"))->trigger();
    EXPECT_TRUE(popup_->isOpen());
}

}  // namespace
