// The find and replace dialogs on screen and through the dialogs seam: their controls, what
// they show, and what OK and Cancel give back.
#include "foundation/dialogs_qt.h"
#include "foundation/find_replace_form.h"

#include "tests/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {

class FindDialogsTest : public DataFolderTest {};

// A history of three whose first item is the text, with each flag set differently, so a control
// that drops or mixes up a value shows it.
FindDialogValues Sample() {
    FindDialogValues values;
    values.text = QStringLiteral("v_total");
    values.history = {QStringLiteral("v_total"), QStringLiteral("end[vbcrlf]"), QStringLiteral("begin")};
    values.wholeText = true;
    values.matchCase = false;
    values.replacement = QStringLiteral("v_sum");
    values.confirm = true;
    return values;
}

// Checks shared by both forms. They are modal, have no close button or system menu, and keep a
// fixed size. OK is the default button, so Enter accepts, and the Text label's buddy is the combo,
// so its mnemonic focuses the text.
void ExpectFixedModalWithoutCloseBox(SearchDialog& dialog) {
    EXPECT_TRUE(dialog.isModal());
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_EQ(dialog.layout()->sizeConstraint(), QLayout::SetFixedSize);
    EXPECT_EQ(dialog.OK->text(), QStringLiteral("OK"));
    EXPECT_TRUE(dialog.OK->isDefault());
    EXPECT_EQ(dialog.Cancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.TextLabel->buddy(), dialog.Text);
    EXPECT_TRUE(dialog.Text->isEditable());
}

// The find form has the text combo, All, Difer, OK and Cancel, and no replacement field.
TEST_F(FindDialogsTest, BuscarFormHasTheFindControls) {
    BuscarForm form;
    EXPECT_EQ(form.objectName(), QStringLiteral("BuscarForm"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Buscar"));
    EXPECT_EQ(form.TextLabel->text(), QStringLiteral("&Buscar :"));
    EXPECT_EQ(form.All->text(), QStringLiteral("En &Todo el Texto"));
    EXPECT_EQ(form.Difer->text(), QStringLiteral("&Diferenciar Mayúsculas"));
    for (const char* name : {"Text", "All", "Difer", "OK", "Cancel"}) EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("ReplacePor")), nullptr);
    ExpectFixedModalWithoutCloseBox(form);
}

// The replace form adds ReplacePor, with its own buddy label, and the Confirm box.
TEST_F(FindDialogsTest, ReplaceFormHasTheReplaceControls) {
    ReplaceForm form;
    EXPECT_EQ(form.objectName(), QStringLiteral("ReplaceForm"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Reemplazar"));
    EXPECT_EQ(form.TextLabel->text(), QStringLiteral("&Texto a Buscar :"));
    EXPECT_EQ(form.ReplaceLabel->text(), QStringLiteral("&Reemplazar por :"));
    EXPECT_EQ(form.ReplaceLabel->buddy(), form.ReplacePor);
    EXPECT_EQ(form.All->text(), QStringLiteral("En &Todo el Texto"));
    EXPECT_EQ(form.Confirm->text(), QStringLiteral("&Confirmar Reemplazo"));
    EXPECT_EQ(form.Difer->text(), QStringLiteral("&Diferenciar Mayúsculas"));
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("ReplacePor")), form.ReplacePor);
    ExpectFixedModalWithoutCloseBox(form);
}

TEST_F(FindDialogsTest, ShownWithTheValuesAndTheirTextsSelected) {
    ReplaceForm form;
    // prepare fills every control from the values. Once the form is shown, both texts are fully
    // selected, so typing replaces them.
    form.prepare(Sample());
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.Text->currentText(), QStringLiteral("v_total"));
    ASSERT_EQ(form.Text->count(), 3);
    // History items are listed as stored, with their markers not expanded.
    EXPECT_EQ(form.Text->itemText(1), QStringLiteral("end[vbcrlf]"));
    EXPECT_TRUE(form.All->isChecked());
    EXPECT_FALSE(form.Difer->isChecked());
    EXPECT_TRUE(form.Confirm->isChecked());
    EXPECT_EQ(form.ReplacePor->text(), QStringLiteral("v_sum"));
    EXPECT_EQ(form.Text->lineEdit()->selectedText(), QStringLiteral("v_total"));
    EXPECT_EQ(form.ReplacePor->selectedText(), QStringLiteral("v_sum"));
    form.close();
}

// Acts on the modal dialog once it is up.
void WhenDialogOpens(const std::function<void(SearchDialog&)>& act) {
    // singleShot(0) fires only when an event loop runs, here the modal loop inside askFind or
    // askReplace. It must therefore be set up just before the ask, and it then finds the dialog as
    // the active modal widget.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<SearchDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

TEST_F(FindDialogsTest, OkGivesBackWhatTheUserLeftAndCancelOrEscapeGiveNothing) {
    // QtDialogs shows the real forms.
    QtDialogs qt;
    {
        FindDialogValues values = Sample();
        WhenDialogOpens([](SearchDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Reemplazar"));
            dialog.Text->setEditText(QStringLiteral("begin"));
            dialog.Difer->setChecked(true);
            dialog.All->setChecked(false);
            // The replace-only controls are reached through a cast, since askReplace opens a
            // ReplaceForm, as the title checked above shows.
            auto& form = static_cast<ReplaceForm&>(dialog);
            form.ReplacePor->setText(QStringLiteral("BEGIN"));
            form.Confirm->setChecked(false);
            dialog.OK->click();
        });
        // OK copies every control back into values and leaves the history alone.
        EXPECT_TRUE(qt.askReplace(values));
        EXPECT_EQ(values.text, QStringLiteral("begin"));
        EXPECT_TRUE(values.matchCase);
        EXPECT_FALSE(values.wholeText);
        EXPECT_EQ(values.replacement, QStringLiteral("BEGIN"));
        EXPECT_FALSE(values.confirm);
        EXPECT_EQ(values.history, Sample().history);
    }
    {
        FindDialogValues values = Sample();
        WhenDialogOpens([](SearchDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Buscar"));
            dialog.Text->setEditText(QStringLiteral("typed"));
            // Enter in the combo's line edit lands on the default OK button.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(dialog.Text->lineEdit(), &enter);
        });
        EXPECT_TRUE(qt.askFind(values)) << "Enter in the text presses OK";
        EXPECT_EQ(values.text, QStringLiteral("typed"));
    }
    // Three ways to refuse: Cancel, Escape on the dialog, and closing it. Each returns false and
    // leaves values as they were, even though the text was edited.
    const std::function<void(SearchDialog&)> refusals[] = {
        [](SearchDialog& dialog) {
            dialog.Text->setEditText(QStringLiteral("discarded"));
            dialog.Cancel->click();
        },
        [](SearchDialog& dialog) {
            dialog.Text->setEditText(QStringLiteral("discarded"));
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &escape);
        },
        [](SearchDialog& dialog) {
            dialog.Text->setEditText(QStringLiteral("discarded"));
            dialog.close();
        },
    };
    for (const auto& refuse : refusals) {
        FindDialogValues values = Sample();
        WhenDialogOpens(refuse);
        EXPECT_FALSE(qt.askFind(values));
        EXPECT_EQ(values.text, QStringLiteral("v_total"));
    }
}

// ScriptedDialogs answers from findAnswers in order and records each dialog it was asked to show,
// without opening a window.
TEST(ScriptedFindDialogs, RecordWhatWasShownAndAnswerFromTheQueue) {
    ScriptedDialogs scripted;
    FindDialogValues answer;
    answer.text = QStringLiteral("new");
    answer.matchCase = true;
    scripted.findAnswers = {answer, std::nullopt};

    FindDialogValues values = Sample();
    // An answer replaces the text and the options but keeps the history the caller passed.
    EXPECT_TRUE(scripted.askFind(values));
    EXPECT_EQ(values.text, QStringLiteral("new"));
    EXPECT_TRUE(values.matchCase);
    EXPECT_EQ(values.history, Sample().history) << "the history is the window's, not the answer's";
    EXPECT_FALSE(scripted.askReplace(values));
    EXPECT_FALSE(scripted.askReplace(values)) << "an empty queue cancels";
    EXPECT_EQ(values.text, QStringLiteral("new"));

    // There is one record per ask, cancelled ones included, and each holds the values as they were
    // passed in and the form's title.
    ASSERT_EQ(scripted.shown.size(), 3u);
    EXPECT_EQ(scripted.shown[0].kind, QStringLiteral("find"));
    EXPECT_EQ(scripted.shown[0].title, QStringLiteral("Buscar"));
    ASSERT_TRUE(scripted.shown[0].find.has_value());
    EXPECT_EQ(scripted.shown[0].find->text, QStringLiteral("v_total"));
    EXPECT_EQ(scripted.last(QStringLiteral("replace")).title, QStringLiteral("Reemplazar"));
}

}  // namespace
