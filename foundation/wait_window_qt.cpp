#include "foundation/wait_window_qt.h"
#include "foundation/dialogs_qt.h"
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

WaitWatch::WaitWatch(const QString& text, std::function<void()> cancel) : text_(text), cancel_(std::move(cancel)) {
    for (QWidget* window : QApplication::topLevelWidgets()) windows_.append(window);
    elapsed_.start();
    // The user may go on working meanwhile: the pointer says busy, not blocked.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    qApp->installEventFilter(this);
    showTimer_.setSingleShot(true);
    connect(&showTimer_, &QTimer::timeout, this, &WaitWatch::showWindow);
    showTimer_.start(kShowAfterMs);
    connect(&tickTimer_, &QTimer::timeout, this, &WaitWatch::tick);
}

WaitWatch::~WaitWatch() {
    qApp->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
}

bool WaitWatch::heldBack(QObject* receiver) const {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget) return false;
    QWidget* window = widget->window();
    if (window_ && window == window_.get()) return true;
    for (const QPointer<QWidget>& w : windows_)
        if (w == window) return true;
    return false;
}

bool WaitWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !heldBack(watched)) break;
        // Accepted, the override keeps Esc from the window's own command; the press ends the wait.
        event->accept();
        if (event->type() == QEvent::KeyPress) cancel();
        return true;
    }
    case QEvent::Close:
        // A box opened meanwhile closes as usual; the windows the caller returns into do not.
        if (!heldBack(watched)) break;
        event->ignore();
        return true;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void WaitWatch::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    if (label_) label_->setText(text_ + QStringLiteral("\n\nCancelling..."));
    if (cancel_) cancel_();
}

void WaitWatch::showWindow() {
    window_ = std::make_unique<QDialog>(DialogOwner(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QDialog& w = *window_;
    w.setObjectName(QStringLiteral("WaitWindow"));
    w.setWindowTitle(DefaultDialogTitle());
    w.setModal(false);
    label_ = new QLabel(&w);
    label_->setObjectName(QStringLiteral("WaitLb"));
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setMinimumWidth(320);
    auto* button = new QPushButton(QStringLiteral("Cancel"), &w);
    button->setObjectName(QStringLiteral("CancelCmd"));
    // Not the default button: Enter typed into the window underneath must not cancel.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, &WaitWatch::cancel);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button);
    auto* layout = new QVBoxLayout(&w);
    layout->addWidget(label_);
    layout->addLayout(row);
    tick();
    // Shown without taking the focus from the window the user is typing in.
    w.setAttribute(Qt::WA_ShowWithoutActivating);
    w.show();
    tickTimer_.start(1000);
}

void WaitWatch::tick() {
    if (!label_ || cancelled_) return;
    const qint64 seconds = elapsed_.elapsed() / 1000;
    label_->setText(text_ + QStringLiteral("\n\n%1 s. Esc or Cancel stops waiting.").arg(seconds));
}
