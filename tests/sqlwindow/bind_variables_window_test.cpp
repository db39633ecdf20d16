// The variables' dialog: the SQL window asks once per run and remembers the values in the task;
// the dialog itself by keyboard (Enter runs, Esc cancels, a bad value keeps it open).
#include "editor/sql_editor_widget.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/bind_variables_form.h"
#include "tasks/mdi_window.h"
#include "tasks/task_store.h"
#include "tests/sqlwindow/sql_window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

namespace {

// The dialog is replaced by a callback that records every set of values asked for. With answer
// empty it returns false as a cancelled dialog would; otherwise answer fills the values and it
// returns true.
class BindVariablesWindowTest : public SqlWindowFixture {
protected:
    void SetUp() override {
        SqlWindowFixture::SetUp();
        SetVariablesAnswer([this](VariableValues& values) {
            asked.push_back(values);
            if (!answer) return false;
            answer(values);
            return true;
        });
    }
    // The callback captures this, so it is cleared before the fixture is torn down.
    void TearDown() override {
        SetVariablesAnswer({});
        SqlWindowFixture::TearDown();
    }
    std::vector<VariableValues> asked;
    std::function<void(VariableValues&)> answer;
};

TEST_F(BindVariablesWindowTest, AScriptAsksOnceAndTheTaskRemembersTheValues) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    answer = [](VariableValues& v) {
        v[0].value = QStringLiteral("PENDIENTE");
        v[1].value = QStringLiteral("2024-04-15");
        v[1].type = VariableType::Date;
    };
    // ToCrLf gives CR LF line breaks, matching the --*-- separator lines.
    window.SetTexto(ToCrLf(QStringLiteral("select * from VEN_PEDI_01 where ESTADO = :estado\n--*--\n"
                                          "select * from VEN_PEDI_01 where ESTADO = :Estado and FECHA > :desde\n--*--\n")));
    window.editor().setSelection(0, 0);
    window.ExecuteAsScript();
    WaitForFetches();
    // :estado and :Estado merge into one entry named with the first spelling.
    ASSERT_EQ(asked.size(), 1u) << "one dialog for the whole script";
    ASSERT_EQ(asked[0].size(), 2u);
    EXPECT_EQ(asked[0][0].name, QStringLiteral("estado"));
    EXPECT_EQ(asked[0][1].name, QStringLiteral("desde"));
    // The last statement's rows: the one pending order after the 15th.
    EXPECT_EQ(column(*window.Grid(), QStringLiteral("ID_VENPEDI01")), QStringList{QStringLiteral("5")});
    EXPECT_TRUE(window.editor().text().contains(QLatin1String(":Estado and FECHA > :desde"))) << "the text keeps the names";

    // F9 on the first statement: its own dialog shows the values given last, type and all.
    answer = [](VariableValues&) {};
    // Position 10 lies in the first statement, so only :estado is asked for, filled in with the
    // value remembered from the script run.
    runAt(window, 10);
    ASSERT_EQ(asked.size(), 2u);
    ASSERT_EQ(asked[1].size(), 1u);
    EXPECT_EQ(asked[1][0].value, QStringLiteral("PENDIENTE"));
    // Without the date filter, both pending orders, 3 and 5, come back.
    EXPECT_EQ(column(*window.Grid(), QStringLiteral("ID_VENPEDI01")), QStringList({QStringLiteral("3"), QStringLiteral("5")}));

    // Kept in the task: they are there after the task is closed and opened again.
    closeTask();
    openTask();
    // The stored text puts the type word before the value.
    EXPECT_EQ(ReadTaskKey(kVariablesSection, QStringLiteral("DESDE")), QStringLiteral("date;0;2024-04-15"));
    DataForm& again = open(QStringLiteral("Queries-2.txt"));
    again.SetTexto(QStringLiteral("select * from VEN_PEDI_01 where FECHA > :DESDE"));
    // :DESDE finds the value remembered for desde, since names match in any case.
    runAt(again, 5);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2][0].value, QStringLiteral("2024-04-15"));
    EXPECT_EQ(asked[2][0].type, VariableType::Date);
}

// Cancelling stops the run: no box is shown, no error comment is added, and the later count shows
// the delete never ran.
TEST_F(BindVariablesWindowTest, EscRunsNothing) {
    connectDemo();
    DataForm& window = open(QStringLiteral("Queries-1.txt"));
    window.SetTexto(QStringLiteral("delete from VEN_PEDI_02 where RELA_VENPEDI01 = :pedido"));
    const QString before = window.editor().text();
    // A null answer makes the callback return false.
    answer = nullptr;
    runAt(window, 5);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(dialogs.shown.empty()) << "no box: the user said no";
    EXPECT_TRUE(window.editor().text().startsWith(before));
    EXPECT_FALSE(window.editor().text().contains(QLatin1String("/*"))) << "no error comment";
    window.SetTexto(QStringLiteral("select count(*) as N from VEN_PEDI_02"));
    runAt(window, 5);
    EXPECT_EQ(column(*window.Grid(), QStringLiteral("N")), QStringList{QStringLiteral("9")}) << "nothing was deleted";
}

class BindVariablesFormTest : public DataFolderTest {};

TEST_F(BindVariablesFormTest, EnterRunsEscCancelsAndABadValueKeepsTheDialogOpen) {
    const VariableValues values{VariableValue{VariableKind::Bind, QStringLiteral("id"), QStringLiteral("12")},
                                VariableValue{VariableKind::Substitution, QStringLiteral("tab"), QStringLiteral("emp"), true}};
    {
        // rows() gives a name label, value edit, type combo and null tick for each variable. The
        // fourth field, true, marks tab as null, so its value edit starts disabled.
        BindVariablesForm form(values);
        form.show();
        ASSERT_EQ(form.rows().size(), 2u);
        EXPECT_EQ(form.rows()[0].name->text(), QStringLiteral(":id"));
        EXPECT_EQ(form.rows()[1].name->text(), QStringLiteral("&tab"));
        EXPECT_FALSE(form.rows()[1].value->isEnabled()) << "a NULL row takes no value";
        QLineEdit* id = form.rows()[0].value;
        id->setFocus();
        id->selectAll();
        // selectAll followed by typing replaces "12" with "4x".
        QTest::keyClicks(id, QStringLiteral("4x"));
        // The combo index follows the order of the VariableType enum.
        form.rows()[0].type->setCurrentIndex(int(VariableType::Number));
        // Return tries to accept, validation fails, and Problem shows the message BindStatement
        // gives for the same value.
        QTest::keyClick(id, Qt::Key_Return);
        EXPECT_TRUE(form.isVisible()) << "4x is not a number";
        EXPECT_EQ(form.Problem->text(), QStringLiteral(":id is not a number: 4x"));
        // End then Backspace leaves "4", which Return then accepts.
        QTest::keyClick(id, Qt::Key_End);
        QTest::keyClick(id, Qt::Key_Backspace);
        QTest::keyClick(id, Qt::Key_Return);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        const VariableValues got = form.values();
        EXPECT_EQ(got[0].value, QStringLiteral("4"));
        EXPECT_EQ(got[0].type, VariableType::Number);
        EXPECT_TRUE(got[1].null);
    }
    {
        BindVariablesForm form(values);
        form.show();
        // The dialog must be the active window for the key clicks to move focus.
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // Up and Down go from value to value, past a NULL row.
        QTest::keyClick(form.rows()[0].value, Qt::Key_Down);
        // The only other row is null, so Down has nowhere to go and focus stays put.
        EXPECT_EQ(QApplication::focusWidget(), form.rows()[0].value) << "the NULL row takes no value";
        // Space on the NULL tick frees the value; Esc then cancels.
        form.rows()[1].null->setFocus();
        QTest::keyClick(form.rows()[1].null, Qt::Key_Space);
        EXPECT_TRUE(form.rows()[1].value->isEnabled());
        QTest::keyClick(form.rows()[1].value, Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), form.rows()[0].value);
        QTest::keyClick(form.rows()[0].value, Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), form.rows()[1].value);
        // Escape rejects the dialog and hides it.
        QTest::keyClick(form.rows()[1].value, Qt::Key_Escape);
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_FALSE(form.isVisible());
    }
}

}  // namespace
