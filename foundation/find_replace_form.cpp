#include "foundation/find_replace_form.h"
#include "foundation/dialogs_qt.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
QLabel* NewLabel(QWidget* parent, const QString& caption, QWidget* buddy) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

// Over the window the dialog belongs to, else in the middle of the screen.
void Place(QWidget& dialog) {
    QRect area;
    if (const QWidget* owner = dialog.parentWidget(); owner && owner->isVisible())
        area = owner->window()->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}
}  // namespace

SearchDialog::SearchDialog(QWidget* owner, const QString& name, const QString& caption, const QString& textLabel)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(name);
    setWindowTitle(caption);
    setModal(true);

    Text = new QComboBox(this);
    Text->setObjectName(QStringLiteral("Text"));
    Text->setEditable(true);
    // The list is the window's history: picking from it or typing never adds to it here.
    Text->setInsertPolicy(QComboBox::NoInsert);
    Text->setMinimumContentsLength(28);
    TextLabel = NewLabel(this, textLabel, Text);

    rows_ = new QGridLayout;
    checks_ = new QVBoxLayout;
    addRow(TextLabel, Text);
}

void SearchDialog::addRow(QLabel* label, QWidget* field) {
    const int row = rows_->rowCount();
    rows_->addWidget(label, row, 0);
    rows_->addWidget(field, row, 1);
}

QCheckBox* SearchDialog::addCheck(const QString& name, const QString& caption) {
    auto* check = new QCheckBox(caption, this);
    check->setObjectName(name);
    checks_->addWidget(check);
    return check;
}

void SearchDialog::finishLayout() {
    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    connect(OK, &QPushButton::clicked, this, [this] {
        answered_ = true;
        accept();
    });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* left = new QVBoxLayout;
    left->addLayout(rows_);
    left->addLayout(checks_);
    left->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void SearchDialog::prepare(const FindDialogValues& values) {
    history_ = values.history;
    Text->clear();
    Text->addItems(values.history);
    Text->setEditText(values.text);
    All->setChecked(values.wholeText);
    Difer->setChecked(values.matchCase);
    answered_ = false;
}

FindDialogValues SearchDialog::values() const {
    FindDialogValues values;
    values.text = Text->currentText();
    values.history = history_;
    values.wholeText = All->isChecked();
    values.matchCase = Difer->isChecked();
    return values;
}

void SearchDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Place(*this);
    Text->lineEdit()->selectAll();
    Text->setFocus();
}

bool SearchDialog::ask(SearchDialog& dialog, FindDialogValues& values) {
    dialog.prepare(values);
    dialog.exec();
    if (dialog.answered()) values = dialog.values();
    return dialog.answered();
}

BuscarForm::BuscarForm(QWidget* owner)
    : SearchDialog(owner, QStringLiteral("BuscarForm"), QStringLiteral("Buscar"), QStringLiteral("&Buscar :")) {
    All = addCheck(QStringLiteral("All"), QStringLiteral("En &Todo el Texto"));
    Difer = addCheck(QStringLiteral("Difer"), QStringLiteral("&Diferenciar Mayúsculas"));
    finishLayout();
}

bool BuscarForm::ask(FindDialogValues& values) {
    BuscarForm form(DialogOwner());
    return SearchDialog::ask(form, values);
}

ReplaceForm::ReplaceForm(QWidget* owner)
    : SearchDialog(owner, QStringLiteral("ReplaceForm"), QStringLiteral("Reemplazar"), QStringLiteral("&Texto a Buscar :")) {
    ReplacePor = new QLineEdit(this);
    ReplacePor->setObjectName(QStringLiteral("ReplacePor"));
    ReplaceLabel = new QLabel(QStringLiteral("&Reemplazar por :"), this);
    ReplaceLabel->setBuddy(ReplacePor);
    addRow(ReplaceLabel, ReplacePor);
    All = addCheck(QStringLiteral("All"), QStringLiteral("En &Todo el Texto"));
    Confirm = addCheck(QStringLiteral("Confirm"), QStringLiteral("&Confirmar Reemplazo"));
    Difer = addCheck(QStringLiteral("Difer"), QStringLiteral("&Diferenciar Mayúsculas"));
    finishLayout();
}

void ReplaceForm::prepare(const FindDialogValues& values) {
    SearchDialog::prepare(values);
    ReplacePor->setText(values.replacement);
    Confirm->setChecked(values.confirm);
}

FindDialogValues ReplaceForm::values() const {
    FindDialogValues values = SearchDialog::values();
    values.replacement = ReplacePor->text();
    values.confirm = Confirm->isChecked();
    return values;
}

void ReplaceForm::showEvent(QShowEvent* event) {
    SearchDialog::showEvent(event);
    ReplacePor->selectAll();
}

bool ReplaceForm::ask(FindDialogValues& values) {
    ReplaceForm form(DialogOwner());
    return SearchDialog::ask(form, values);
}
