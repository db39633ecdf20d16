#include "foundation/message_window.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {
// Design positions are in twips, 15 to the pixel at 96 dpi.
constexpr int Px(int twips) { return (twips + 7) / 15; }
constexpr int Twips(int pixels) { return pixels * 15; }

constexpr int kClientWidth = 5400;
constexpr int kClientHeight = 1680;
constexpr int kIconLeft = 240, kIconTop = 240, kIconSize = 480;
constexpr int kLabelLeft = 960, kLabelTop = 240, kLabelWidth = 4200, kLabelHeight = 480;
constexpr int kButtonTop = 1080, kButtonWidth = 1215, kButtonHeight = 375;
constexpr int kOkLeft = 1440, kCancelLeft = 2880;
constexpr int kGapBelowLabel = 100;

QRect TwipsRect(int left, int top, int width, int height) {
    return {Px(left), Px(top), Px(width), Px(height)};
}

template <typename F>
void ReportingFailures(F&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("Frm Msg"), ErrorFromException(e, QStringLiteral("MessageWindow")));
    }
}
}  // namespace

MessageWindow::MessageWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("MessageWindow"));
    setWindowTitle(QStringLiteral(" Message"));
    setModal(false);

    Icon = new QLabel(this);
    Icon->setObjectName(QStringLiteral("Icon"));
    Icon->setGeometry(TwipsRect(kIconLeft, kIconTop, kIconSize, kIconSize));
    const int iconPixels = Px(kIconSize);
    Icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconPixels, iconPixels));

    MensajeLb = new QLabel(QStringLiteral("Mensaje"), this);
    MensajeLb->setObjectName(QStringLiteral("MensajeLb"));
    MensajeLb->setTextFormat(Qt::PlainText);
    MensajeLb->setWordWrap(true);
    MensajeLb->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MensajeLb->setGeometry(TwipsRect(kLabelLeft, kLabelTop, kLabelWidth, kLabelHeight));

    AceptarCmd = new QPushButton(QStringLiteral("&OK"), this);
    AceptarCmd->setObjectName(QStringLiteral("AceptarCmd"));
    AceptarCmd->setDefault(true);
    AceptarCmd->setGeometry(TwipsRect(kOkLeft, kButtonTop, kButtonWidth, kButtonHeight));

    Command1 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(TwipsRect(kCancelLeft, kButtonTop, kButtonWidth, kButtonHeight));

    Control = new QLabel(this);
    Control->setObjectName(QStringLiteral("Control"));
    Control->hide();

    setFixedSize(Px(kClientWidth), Px(kClientHeight));
}

void MessageWindow::showText(const QString& text) {
    ReportingFailures([&] {
        setWindowTitle(QString());
        QString shown = text;
        shown.replace(kCrLf, QStringLiteral("\n"));
        MensajeLb->setText(shown);
        // The label grows downwards with its text, its width fixed.
        const int width = MensajeLb->width();
        MensajeLb->resize(width, std::max(Px(kLabelHeight), MensajeLb->heightForWidth(width)));
        fitToMessage();
        if (isVisible()) {
            raise();
        } else {
            centreOnOwner();
            show();
        }
        repaint();
    });
}

void MessageWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ReportingFailures([&] {
        CurrentDialogs().setBusyPointer(false);
        fitToMessage();
    });
}

void MessageWindow::fitToMessage() {
    const int labelBottom = Twips(MensajeLb->geometry().bottom() + 1);
    const int buttonTop = Twips(AceptarCmd->y());
    if (labelBottom + kGapBelowLabel <= buttonTop) return;
    const int newTop = Px(labelBottom + kGapBelowLabel);
    AceptarCmd->move(AceptarCmd->x(), newTop);
    Command1->move(Command1->x(), newTop);
    const int margin = Px(kClientHeight - kButtonTop - kButtonHeight);
    const int needed = newTop + AceptarCmd->height() + margin;
    if (needed > height()) setFixedSize(width(), needed);
}

void MessageWindow::centreOnOwner() {
    QWidget* owner = parentWidget();
    if (!owner) owner = QApplication::activeWindow();
    if (owner == this) owner = nullptr;
    QRect area;
    if (owner)
        area = owner->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}
