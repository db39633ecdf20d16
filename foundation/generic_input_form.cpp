#include "foundation/generic_input_form.h"
#include "foundation/text_helpers.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// 5400 x 2400 twips.
constexpr int kBaseWidth = 360;
constexpr int kBaseHeight = 160;
}  // namespace

GenericInputForm::GenericInputForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("GenericInputForm"));
    setWindowTitle(QStringLiteral("Generic Input"));
    setModal(true);

    Label = new QLabel(this);
    Label->setObjectName(QStringLiteral("Label"));
    Label->setTextFormat(Qt::PlainText);
    Label->setWordWrap(true);

    Text = new QPlainTextEdit(this);
    Text->setObjectName(QStringLiteral("Text"));
    Text->setTabChangesFocus(true);
    Text->installEventFilter(this);

    CMdOk = new QPushButton(QStringLiteral("&Ok"), this);
    CMdOk->setObjectName(QStringLiteral("CMdOk"));
    CMdOk->setDefault(true);
    CancelCmd = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelCmd->setObjectName(QStringLiteral("CancelCmd"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CMdOk);
    buttons->addWidget(CancelCmd);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label);
    layout->addWidget(Text, 1);
    layout->addLayout(buttons);

    connect(CMdOk, &QPushButton::clicked, this, &GenericInputForm::okClicked);
    connect(CancelCmd, &QPushButton::clicked, this, &QDialog::reject);
    resize(baseSize());
}

QSize GenericInputForm::baseSize() { return {kBaseWidth, kBaseHeight}; }

void GenericInputForm::prepare(const QString& title, const QString& label, const QString& value, bool multiline) {
    setWindowTitle(title);
    Label->setText(label);
    QString shown = value;
    shown.replace(kCrLf, QStringLiteral("\n"));
    Text->setPlainText(shown);
    multiline_ = multiline;
    answered_ = false;
}

QString GenericInputForm::answerText() const {
    QString text = Text->toPlainText();
    text.replace(QLatin1Char('\n'), kCrLf);
    return text;
}

void GenericInputForm::okClicked() {
    answered_ = true;
    accept();
}

void GenericInputForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Text->selectAll();
    Text->setFocus();
    if (multiline_ || Text->toPlainText().contains(QLatin1Char('\n'))) {
        const QSize base = baseSize();
        resize(base.width() + base.width() / 2, base.height() * 3);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// Enter answers OK as in a one-line box; Ctrl+Enter starts a new line.
bool GenericInputForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ControlModifier) {
                Text->insertPlainText(QStringLiteral("\n"));
            } else {
                CMdOk->click();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool GenericInputForm::ask(const QString& title, const QString& label, QString& value, bool multiline) {
    GenericInputForm form(QApplication::activeWindow());
    form.prepare(title, label, value, multiline);
    form.exec();
    if (form.answered()) value = form.answerText();
    return form.answered();
}
