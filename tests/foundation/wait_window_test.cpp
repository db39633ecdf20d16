// The wait of the Qt dialogs: Esc ends it, the windows open when it began neither close nor
// run their own Esc meanwhile, other keys and windows work as usual, and its window's Cancel
// button ends it too.
#include "foundation/dialogs_qt.h"
#include "foundation/wait_window_qt.h"
#include "tests/test_support.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class WaitWindowTest : public DataFolderTest {
protected:
    // A key press as the window system delivers it: the shortcut override first, then the press.
    static bool press(QWidget* to, Qt::Key key, const QString& text = QString()) {
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier, text);
        override.ignore();
        QApplication::sendEvent(to, &override);
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(to, &event);
        return override.isAccepted();
    }
    static void wait(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

TEST_F(WaitWindowTest, EscEndsTheWaitWhileOtherKeysAndLaterWindowsWorkAsUsual) {
    QWidget window;
    auto* edit = new QLineEdit(&window);
    window.show();
    QtDialogs qt;
    int cancels = 0;
    qt.beginWait(QStringLiteral("Waiting for the data server"), [&] { ++cancels; });

    press(edit, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(press(edit, Qt::Key_Escape)) << "Esc must not reach the window's own command";
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible()) << "the waiting caller returns into this window";

    // A box opened meanwhile takes its Esc and closes as usual.
    QDialog box;
    box.show();
    EXPECT_FALSE(press(&box, Qt::Key_Escape));
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(cancels, 1);

    qt.endWait();
    EXPECT_FALSE(press(edit, Qt::Key_Escape));
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(window.close());
}

TEST_F(WaitWindowTest, ALongerWaitShowsItsWindowWhoseCancelEndsIt) {
    QWidget window;
    window.show();
    QtDialogs qt;
    int cancels = 0;
    qt.beginWait(QStringLiteral("Waiting for the data server at 127.0.0.1:8080 to answer."), [&] { ++cancels; });
    ASSERT_NE(qt.wait(), nullptr);
    EXPECT_EQ(qt.wait()->window(), nullptr) << "a short wait shows nothing";
    wait(WaitWatch::kShowAfterMs + 300);
    QDialog* shown = qt.wait()->window();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->findChild<QLabel*>(QStringLiteral("WaitLb"))->text().startsWith(QStringLiteral("Waiting for the data server at 127.0.0.1:8080")));
    shown->findChild<QPushButton*>(QStringLiteral("CancelCmd"))->click();
    EXPECT_EQ(cancels, 1);
    qt.endWait();
    EXPECT_EQ(qt.wait(), nullptr);
}

}  // namespace
