// The compare dialog: its fields, how it is left, and its lists kept in its INI file.
#include "foundation/compare_form.h"
#include "foundation/tags.h"
#include "tests/test_support.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {

// This returns a combo's items in list order, so the tests can check order as well as content.
QStringList entries(const QComboBox& combo) {
    QStringList items;
    for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
    return items;
}

// Shows the dialog modally and acts on it once it is up.
void showAndDo(CompareFrm& form, const std::function<void(CompareFrm&)>& action) {
    // The zero-delay timer runs the action once ShowModal's event loop is running. The form is
    // captured by reference, which holds because ShowModal does not return until the dialog is
    // closed.
    QTimer::singleShot(0, &form, [&form, action] { action(form); });
    form.ShowModal();
}

using CompareFrmTest = DataFolderTest;

// The opener finds the controls by their object names and reads the server and schema fields by
// the Name value in their tag property.
TEST_F(CompareFrmTest, FieldsAreNamedAndCaptionedAsTheOpenerReadsThem) {
    CompareFrm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Compare..."));
    EXPECT_TRUE(form.isModal());
    const struct {
        const char* name;
        QWidget* widget;
    } controls[] = {{"LbInfoCompare", form.LbInfoCompare}, {"NameDestTxt", form.NameDestTxt}, {"ServerCbo", form.ServerCbo},
                    {"User", form.User},                   {"CompareCmd", form.CompareCmd},   {"CancelCmd", form.CancelCmd}};
    for (const auto& c : controls) EXPECT_EQ(form.findChild<QWidget*>(QString::fromLatin1(c.name)), c.widget) << c.name;
    EXPECT_EQ(form.CompareToLb->text(), QStringLiteral("compare to:"));
    EXPECT_EQ(form.ServerLb->text(), QStringLiteral("&Server:"));
    EXPECT_EQ(form.UserLb->text(), QStringLiteral("Schema:"));
    EXPECT_EQ(form.CompareCmd->text(), QStringLiteral("&Compare"));
    EXPECT_EQ(form.CancelCmd->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(form.CompareCmd->isDefault());
    EXPECT_EQ(GetTagValue(QStringLiteral("Name"), form.ServerCbo->property("tag").toString()), QStringLiteral("Servers"));
    EXPECT_EQ(GetTagValue(QStringLiteral("Name"), form.User->property("tag").toString()), QStringLiteral("User"));
    EXPECT_TRUE(form.ServerCbo->isEditable());
    EXPECT_TRUE(form.User->isEditable());
}

// Compare hides the dialog without setting Cancelled. The typed values stay in the fields for the
// opener to read.
TEST_F(CompareFrmTest, CompareHidesItAndCancelEscOrTheCloseBoxSetCancelled) {
    CompareFrm form;
    form.LbInfoCompare->setText(QStringLiteral("You are viewing PACKAGE BODY VEN.PK_PEDIDOS\r\n obtained from ORCL"));
    form.NameDestTxt->setText(QStringLiteral("PK_PEDIDOS"));
    form.ServerCbo->setEditText(QStringLiteral("PROD"));
    form.User->setEditText(QStringLiteral("VEN"));
    showAndDo(form, [](CompareFrm& f) { f.CompareCmd->click(); });
    EXPECT_FALSE(form.Cancelled);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.ServerCbo->currentText(), QStringLiteral("PROD"));
    EXPECT_EQ(form.User->currentText(), QStringLiteral("VEN"));
    EXPECT_EQ(form.NameDestTxt->text(), QStringLiteral("PK_PEDIDOS"));

    const std::function<void(CompareFrm&)> ways[] = {
        [](CompareFrm& f) { f.CancelCmd->click(); },
        [](CompareFrm& f) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // The Escape key goes to the name field, not to the dialog, and still cancels it.
            QApplication::sendEvent(f.NameDestTxt, &esc);
        },
        [](CompareFrm& f) { f.close(); },
    };
    for (size_t i = 0; i < std::size(ways); ++i) {
        // Each way to cancel gets a fresh dialog.
        CompareFrm cancelled;
        showAndDo(cancelled, ways[i]);
        EXPECT_TRUE(cancelled.Cancelled) << i;
        EXPECT_FALSE(cancelled.isVisible()) << i;
    }
}

// Every block closes its dialog and destroys it. The next one must reload its lists from
// CompareFrm.ini in the data folder.
TEST_F(CompareFrmTest, ListsComeBackFromItsIniFileWithTheLastChoiceFirst) {
    {
        CompareFrm form;
        // The data folder starts empty, so the first dialog has no list entries.
        EXPECT_EQ(form.ServerCbo->count(), 0);
        form.ServerCbo->setEditText(QStringLiteral("PROD"));
        form.User->setEditText(QStringLiteral("VEN"));
        showAndDo(form, [](CompareFrm& f) { f.CompareCmd->click(); });
    }
    {
        CompareFrm form;
        EXPECT_EQ(entries(*form.ServerCbo), QStringList({QStringLiteral("PROD")}));
        EXPECT_EQ(entries(*form.User), QStringList({QStringLiteral("VEN")}));
        form.ServerCbo->setEditText(QStringLiteral("TEST"));
        // Only the server changes here. The schema VEN is kept once and not repeated.
        showAndDo(form, [](CompareFrm& f) { f.CompareCmd->click(); });
    }
    {
        // A cancelled choice is not remembered.
        CompareFrm form;
        form.ServerCbo->setEditText(QStringLiteral("OTRO"));
        form.User->setEditText(QStringLiteral("ZORRO"));
        showAndDo(form, [](CompareFrm& f) { f.CancelCmd->click(); });
    }
    CompareFrm form;
    // The newest choice, TEST, comes first and is preselected. The cancelled OTRO and ZORRO appear
    // nowhere.
    EXPECT_EQ(entries(*form.ServerCbo), QStringList({QStringLiteral("TEST"), QStringLiteral("PROD")}));
    EXPECT_EQ(form.ServerCbo->currentText(), QStringLiteral("TEST"));
    EXPECT_EQ(entries(*form.User), QStringList({QStringLiteral("VEN")}));
    EXPECT_TRUE(QFile::exists(dataPath(QStringLiteral("CompareFrm.ini"))));
}

}  // namespace
