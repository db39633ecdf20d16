/*
 * Exercises the Qt front end against real widgets: the message window's layout and its refusal to
 * close, the single message window that QtDialogs keeps, the busy pointer, Enter on question
 * boxes, font descriptions, the generic input form and list key handling. Tests that open modal
 * boxes queue a zero-delay timer before the blocking call, so the answer runs inside the box's own
 * event loop. `QApplication::processEvents()` is called before reading geometry or visibility so
 * that pending show and layout events have been applied.
 */
#include "foundation/clipboard_qt.h"
#include "foundation/dialogs_qt.h"
#include "foundation/generic_input_form.h"
#include "foundation/list_keys_qt.h"
#include "foundation/message_window.h"
#include "tests/test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

constexpr int kHundredTwipsInPixels = 6;  // 100 twips at 15 to the pixel, rounded down

class MessageWindowTest : public DataFolderTest {};

// Short text must not move anything. The window stays at its design size, shows no title and keeps
// `Control` hidden, and its widgets can still be found by object name.
TEST_F(MessageWindowTest, ShortMessageKeepsTheDesignLayout) {
    MessageWindow window;
    const QSize designSize = window.size();
    const int designButtonTop = window.AceptarCmd->y();

    // `showText` shows the window, and `processEvents` lets the show and any resize take effect
    // before the geometry is read.
    window.showText("Connecting...");
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "");
    EXPECT_EQ(window.MensajeLb->text(), "Connecting...");
    EXPECT_EQ(window.AceptarCmd->y(), designButtonTop);
    EXPECT_EQ(window.size(), designSize);
    EXPECT_FALSE(window.Control->isVisible());
    EXPECT_EQ(window.findChild<QPushButton*>("AceptarCmd"), window.AceptarCmd);
    EXPECT_EQ(window.findChild<QLabel*>("MensajeLb"), window.MensajeLb);
}

TEST_F(MessageWindowTest, LongMessagePushesTheButtonDownAndGrowsTheWindow) {
    MessageWindow window;
    const QSize designSize = window.size();
    QString text;
    // Twelve CRLF-ended lines are enough to push the label past 100 pixels. They also check that
    // the carriage returns are stripped from the label text.
    for (int i = 0; i < 12; ++i) text += QString("Line %1 of a long notice that wraps inside the label.\r\n").arg(i);

    window.showText(text);
    QApplication::processEvents();
    const QRect label = window.MensajeLb->geometry();
    const QRect ok = window.AceptarCmd->geometry();
    EXPECT_GT(label.height(), 100);
    // `QRect::bottom()` is top + height - 1, so +1 gives the first row under the label. With the
    // label at top 10 and height 200, bottom is 209, and the button must start at 216 or lower.
    EXPECT_GE(ok.top(), label.bottom() + 1 + kHundredTwipsInPixels);
    // `Command1` moves down with the OK button and stays on the same row.
    EXPECT_EQ(window.Command1->y(), ok.y());
    EXPECT_GT(window.height(), designSize.height());
    EXPECT_EQ(window.width(), designSize.width());
    EXPECT_LE(ok.bottom(), window.height());
    EXPECT_FALSE(window.MensajeLb->text().contains('\r'));
}

// Neither button nor Escape hides the window; only an explicit hide does.
TEST_F(MessageWindowTest, ButtonsAndEscapeDoNotCloseIt) {
    MessageWindow window;
    window.showText("Working");
    window.AceptarCmd->click();
    window.Command1->click();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &escape);
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
}

// The second show reuses the same window object and replaces its text instead of opening another
// one.
TEST_F(MessageWindowTest, QtDialogsShowAndHideTheOneMessageWindow) {
    QtDialogs qt;
    qt.showMessageWindow("first");
    MessageWindow* shown = &qt.messageWindow();
    EXPECT_TRUE(shown->isVisible());
    qt.showMessageWindow("second");
    EXPECT_EQ(&qt.messageWindow(), shown);
    EXPECT_EQ(shown->MensajeLb->text(), "second");
    qt.hideMessageWindow();
    EXPECT_FALSE(shown->isVisible());
}

// The busy pointer is an on/off state, not a counter. Two calls with true leave one override
// cursor, one call with false removes it, and a further false is a no-op.
TEST(QtDialogsBusy, OverrideCursorStaysBalanced) {
    {
        QtDialogs qt;
        qt.setBusyPointer(true);
        qt.setBusyPointer(true);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        qt.setBusyPointer(false);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        qt.setBusyPointer(false);
        qt.setBusyPointer(true);
    }
    // Left busy when destroyed: the pointer is given back.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Enter on a question box presses its default button: the one the caller names, else the box's
// own first choice.
TEST(QtDialogsDefaultButton, EnterPressesTheNamedDefault) {
    // `defaultAnswer` is the caller's choice, and `answer` is what pressing Enter should return.
    const struct {
        const char* name;
        MsgButtons buttons;
        std::optional<MsgAnswer> defaultAnswer;
        MsgAnswer answer;
    } cases[] = {
        {"Yes/No, No named", MsgButtons::YesNo, MsgAnswer::No, MsgAnswer::No},
        {"Yes/No, none named", MsgButtons::YesNo, std::nullopt, MsgAnswer::Yes},
        {"Ok/Cancel, Cancel named", MsgButtons::OkCancel, MsgAnswer::Cancel, MsgAnswer::Cancel},
        {"a default that is not a button of the box", MsgButtons::YesNo, MsgAnswer::Retry, MsgAnswer::Yes},
    };
    QtDialogs dialogs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The timer fires only once `message()` has started its modal loop, so the active modal
        // widget is the box just opened.
        QTimer::singleShot(0, [] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
        });
        // The last case names Retry on a Yes/No box; since Retry is not one of its buttons, Enter
        // falls back to Yes.
        EXPECT_EQ(dialogs.message("Kill session", "Kill it?", MsgIcon::Question, c.buttons, c.defaultAnswer), c.answer);
    }
}

// The size is rounded half up (10.5 gives 11, 10.4 gives 10), and styles are written in the fixed
// order Bold, Italic, Under, Strike.
TEST(FontDescription, WritesNameRoundedSizeAndStylesInOrder) {
    QFont font("Courier New");
    font.setPointSizeF(10.5);
    font.setBold(true);
    EXPECT_EQ(QtFontDescription(font), "Courier New, 11, Bold");
    font.setPointSizeF(10.4);
    font.setItalic(true);
    font.setUnderline(true);
    font.setStrikeOut(true);
    EXPECT_EQ(QtFontDescription(font), "Courier New, 10, Bold, Italic, Under, Strike");

    // Reading matches style words regardless of case ("italic"), and it ignores unknown words
    // ("Heavy"). Styles not listed are cleared even when the base font had them, so bold ends
    // false. An empty description returns the base font unchanged.
    const QFont read = QtFontFromDescription("Courier New, 12, italic, Strike, Heavy", font);
    EXPECT_EQ(read.family(), "Courier New");
    EXPECT_EQ(read.pointSize(), 12);
    EXPECT_FALSE(read.bold());
    EXPECT_TRUE(read.italic());
    EXPECT_FALSE(read.underline());
    EXPECT_TRUE(read.strikeOut());
    EXPECT_EQ(QtFontFromDescription("", font), font);
}

class InputFormTest : public DataFolderTest {};

TEST_F(InputFormTest, WidensForMultilineWishOrLineBreaks) {
    const QSize base = GenericInputForm::baseSize();
    // For multiline input the form grows to 1.5 times the base width and 3 times the base height;
    // a 300x100 base gives 450x300.
    const QSize tall(base.width() * 3 / 2, base.height() * 3);
    struct Case {
        const char* value;
        bool multiline;
        QSize expected;
    };
    const Case cases[] = {
        {"one line", false, base},
        {"one line", true, tall},
        {"two\r\nlines", false, tall},
    };
    for (const auto& c : cases) {
        GenericInputForm form;
        form.prepare("Title", "Prompt", c.value, c.multiline);
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(form.size(), c.expected) << c.value << " multiline=" << c.multiline;
        EXPECT_EQ(form.windowTitle(), "Title");
        EXPECT_EQ(form.Label->text(), "Prompt");
        // `prepare` selects the whole initial text, so typing replaces it.
        EXPECT_EQ(form.Text->textCursor().selectedText().size(), form.Text->toPlainText().size());
        form.close();
    }
}

// Answers the modal form once it is up.
void WhenFormOpens(const std::function<void(GenericInputForm&)>& act) {
    QTimer::singleShot(0, [act] {
        auto* form = qobject_cast<GenericInputForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        act(*form);
    });
}

TEST_F(InputFormTest, OkReturnsTheEditedTextWithCrLfLineBreaks) {
    QtDialogs qt;
    QString value = "first\r\nsecond";
    WhenFormOpens([](GenericInputForm& form) {
        // CRLF in the caller's value reaches the editor as plain newlines, and the answer converts
        // them back to CRLF.
        EXPECT_EQ(form.Text->toPlainText(), "first\nsecond");
        form.Text->setPlainText("new\nvalue");
        form.CMdOk->click();
    });
    EXPECT_TRUE(qt.askText("Generic", "Value", value, false));
    EXPECT_EQ(value, "new\r\nvalue");
}

TEST_F(InputFormTest, CancelLeavesTheValue) {
    QtDialogs qt;
    QString value = "kept";
    WhenFormOpens([](GenericInputForm& form) {
        form.Text->setPlainText("discarded");
        form.CancelCmd->click();
    });
    // Cancel returns false and leaves the caller's string untouched, whatever was typed.
    EXPECT_FALSE(qt.askText("Generic", "Value", value, false));
    EXPECT_EQ(value, "kept");
}

// The form is shown without a modal loop, so `answered()` and `answerText()` are read directly
// after each key.
TEST_F(InputFormTest, EnterAnswersOkAndCtrlEnterBreaksTheLine) {
    GenericInputForm form;
    form.prepare("T", "L", "", false);
    form.show();
    QApplication::processEvents();
    form.Text->setPlainText("a");
    form.Text->moveCursor(QTextCursor::End);
    QKeyEvent ctrlEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(form.Text, &ctrlEnter);
    EXPECT_EQ(form.Text->toPlainText(), "a\n");
    EXPECT_FALSE(form.answered());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.Text, &enter);
    EXPECT_TRUE(form.answered());
    EXPECT_EQ(form.answerText(), "a\r\n");
}

// Three entries in multi-selection mode with "a" and "c" selected, so copies must skip the
// unselected middle one.
class ListKeysTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        list.addItems({"a", "b", "c"});
        list.setSelectionMode(QAbstractItemView::MultiSelection);
        list.item(0)->setSelected(true);
        list.item(2)->setSelected(true);
    }
    QListWidget list;
};

TEST_F(ListKeysTest, InsertCopiesSelectedEntriesEachEndedByCrLf) {
    // The clipboard is seeded first, so the check proves Insert overwrites it. The list itself is
    // left unchanged.
    SetClipboardText("old");
    EXPECT_TRUE(ListKeyDown(list, Qt::Key_Insert));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a\r\nc\r\n");
    EXPECT_EQ(list.count(), 3);
}

TEST_F(ListKeysTest, F1ShowsHelpF2ClearsOthersDoNothing) {
    // `ListKeyDown` returns true only for keys it handles. Delete and A are reported unhandled and
    // remove nothing.
    EXPECT_TRUE(ListKeyDown(list, Qt::Key_F1));
    EXPECT_EQ(dialogs.last().text, "INSERT\tCopy Item\nDEL\tRemove");
    EXPECT_FALSE(ListKeyDown(list, Qt::Key_Delete));
    EXPECT_FALSE(ListKeyDown(list, Qt::Key_A));
    EXPECT_EQ(list.count(), 3);

    // F2 is sent as a real key event, reaching the list only through the handler that
    // `InstallListKeys` attaches.
    InstallListKeys(list);
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(&list, &f2);
    EXPECT_EQ(list.count(), 0);
}

}  // namespace
