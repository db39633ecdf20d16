/*
 * Builds the modal dialog that asks a run's variable values and hands them back. The constructor
 * lays out one grid row per given value (label, edit, NULL tick, type list) and keeps its widgets
 * in rows_ in the same order as asked_, so values() can copy each row's state into a copy of
 * asked_ by index. accept() checks every row with ValueProblem before it closes. AskVariableValues
 * runs the dialog, or calls the test answer instead when one is set and shows nothing.
 */
#include "sqlwindow/bind_variables_form.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// A function-local static, so the answer exists from its first use; an empty std::function means
// the dialog is shown.
VariablesAnswer& TestAnswer() {
    static VariablesAnswer answer;
    return answer;
}

// The type list's order follows VariableType.
const char* const kTypeNames[] = {"text", "number", "date"};
}  // namespace

// asked_ keeps the given entries so that values() returns their kinds and names with what the rows
// hold.
BindVariablesForm::BindVariablesForm(const VariableValues& values, QWidget* owner) : QDialog(owner), asked_(values) {
    setWindowTitle(QStringLiteral("Bind Variables"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int column = 0;
    for (const char* heading : {"Name", "Value", "NULL", "Type"}) {
        auto* label = new QLabel(QLatin1String(heading));
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        grid->addWidget(label, 0, column++);
    }
    int line = 1;
    for (const VariableValue& v : values) {
        Row row;
        row.name = new QLabel(VariableLabel(v));
        row.name->setTextFormat(Qt::PlainText);
        row.value = new QLineEdit(v.value);
        row.value->setMinimumWidth(280);
        // A NULL value starts with its edit disabled; the toggled lambda below enables it again
        // and gives it the caret when the tick is cleared.
        row.value->setEnabled(!v.null);
        row.null = new QCheckBox;
        row.null->setChecked(v.null);
        row.null->setAccessibleName(QStringLiteral("NULL ") + VariableLabel(v));
        row.type = new QComboBox;
        for (const char* name : kTypeNames) row.type->addItem(QLatin1String(name));
        // The index is the enum's value, so the list must stay in VariableType order: Text 0,
        // Number 1, Date 2.
        row.type->setCurrentIndex(int(v.type));
        row.value->installEventFilter(this);
        QLineEdit* edit = row.value;
        // The lambda captures the edit pointer, not row, because row is a local copy that is
        // pushed into rows_.
        connect(row.null, &QCheckBox::toggled, this, [edit](bool on) {
            edit->setEnabled(!on);
            if (!on) edit->setFocus();
        });
        grid->addWidget(row.name, line, 0);
        grid->addWidget(row.value, line, 1);
        grid->addWidget(row.null, line, 2, Qt::AlignCenter);
        grid->addWidget(row.type, line, 3);
        rows_.push_back(row);
        ++line;
    }
    grid->setColumnStretch(1, 1);
    auto* inner = new QWidget;
    inner->setLayout(grid);
    auto* scroll = new QScrollArea;
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Every row shows without scrolling up to about a dozen of them.
    const QSize whole = inner->sizeHint();
    // The width adds the scrollbar's own width so a scrollbar that appears later does not cover a
    // column; the height stops at 420, e.g. rows 600 pixels high give a 420-high area that
    // scrolls.
    scroll->setMinimumSize(whole.width() + scroll->verticalScrollBar()->sizeHint().width(), std::min(whole.height(), 420));
    layout->addWidget(scroll);
    Problem = new QLabel;
    Problem->setStyleSheet(QStringLiteral("color: #b00020"));
    Problem->setWordWrap(true);
    Problem->hide();
    layout->addWidget(Problem);
    auto* buttons = new QDialogButtonBox;
    // As the default button, Run takes Enter; accepted goes to the accept() override, which checks
    // the values first.
    OkCmd = buttons->addButton(QStringLiteral("Run"), QDialogButtonBox::AcceptRole);
    CancelCmd = buttons->addButton(QDialogButtonBox::Cancel);
    OkCmd->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &BindVariablesForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &BindVariablesForm::reject);
    layout->addWidget(buttons);
    // The first value is ready to be typed over.
    if (!rows_.empty()) {
        // Rows whose value is NULL are skipped; when every row is NULL no edit gets the caret.
        for (const Row& row : rows_)
            if (row.value->isEnabled()) {
                row.value->setFocus();
                row.value->selectAll();
                break;
            }
    }
}

bool BindVariablesForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const int step = key == Qt::Key_Down ? 1 : -1;
            // Finds the row of the edit that got the key, then steps over disabled rows. At the
            // first or last enabled row the key is still consumed and the caret stays.
            for (int i = 0; i < int(rows_.size()); ++i) {
                if (rows_[i].value != watched) continue;
                for (int j = i + step; j >= 0 && j < int(rows_.size()); j += step)
                    if (rows_[j].value->isEnabled()) {
                        rows_[j].value->setFocus(Qt::TabFocusReason);
                        rows_[j].value->selectAll();
                        break;
                    }
                return true;
            }
        }
    }
    // Every other event, and Up or Down outside a value edit, goes on to the base class.
    return QDialog::eventFilter(watched, event);
}

VariableValues BindVariablesForm::values() const {
    VariableValues values = asked_;
    // Indexing values by i holds because the constructor built one row per entry of asked_, in
    // order.
    for (size_t i = 0; i < rows_.size(); ++i) {
        values[i].value = rows_[i].value->text();
        values[i].null = rows_[i].null->isChecked();
        values[i].type = VariableType(rows_[i].type->currentIndex());
    }
    return values;
}

void BindVariablesForm::accept() {
    const VariableValues now = values();
    // Stops at the first value its type refuses: shows the reason, grows the dialog to fit it,
    // selects that value and leaves the dialog open. Only when no row has a problem does the base
    // accept close it.
    for (size_t i = 0; i < now.size(); ++i) {
        const QString problem = ValueProblem(now[i]);
        if (problem.isEmpty()) continue;
        Problem->setText(problem);
        Problem->show();
        adjustSize();
        rows_[i].value->setFocus();
        rows_[i].value->selectAll();
        return;
    }
    QDialog::accept();
}

bool AskVariableValues(VariableValues& values, QWidget* owner) {
    if (TestAnswer()) return TestAnswer()(values);
    // The dialog is modal over the owner's top-level window, or has no parent when owner is null.
    BindVariablesForm form(values, owner ? owner->window() : nullptr);
    if (form.exec() != QDialog::Accepted) return false;
    // values changes only on Run; after Cancel the caller's entries stay as they were.
    values = form.values();
    return true;
}

void SetVariablesAnswer(VariablesAnswer answer) { TestAnswer() = std::move(answer); }
