#include "foundation/font_qt.h"
#include "foundation/dialogs_qt.h"
#include "foundation/generic_input_form.h"
#include "foundation/message_window.h"
#include "foundation/text_helpers.h"
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QtMath>

namespace {
QMessageBox::Icon BoxIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons BoxButtons(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::Ok: return QMessageBox::Ok;
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case MsgButtons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton BoxButton(MsgAnswer answer) {
    switch (answer) {
    case MsgAnswer::Ok: return QMessageBox::Ok;
    case MsgAnswer::Cancel: return QMessageBox::Cancel;
    case MsgAnswer::Yes: return QMessageBox::Yes;
    case MsgAnswer::No: return QMessageBox::No;
    case MsgAnswer::Retry: return QMessageBox::Retry;
    case MsgAnswer::Abort: return QMessageBox::Abort;
    case MsgAnswer::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::NoButton;
}

MsgAnswer Answer(int button, MsgButtons buttons) {
    switch (button) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Retry: return MsgAnswer::Retry;
    case QMessageBox::Abort: return MsgAnswer::Abort;
    case QMessageBox::Ignore: return MsgAnswer::Ignore;
    default: break;
    }
    // Closed without a button: the box's way out.
    if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    if (buttons == MsgButtons::YesNo) return MsgAnswer::No;
    if (buttons == MsgButtons::AbortRetryIgnore) return MsgAnswer::Abort;
    return MsgAnswer::Cancel;
}

// Texts are built with CR LF; a box shows them better with plain line feeds.
QString ForDisplay(const QString& text) {
    QString shown = text;
    shown.replace(kCrLf, QStringLiteral("\n"));
    return shown;
}
}  // namespace

QWidget* DialogOwner() { return QApplication::activeWindow(); }

QtDialogs::QtDialogs() = default;

QtDialogs::~QtDialogs() {
    if (busy_) QGuiApplication::restoreOverrideCursor();
}

MsgAnswer QtDialogs::message(const QString& title, const QString& text, MsgIcon icon, MsgButtons buttons,
                             std::optional<MsgAnswer> defaultAnswer) {
    QMessageBox box(BoxIcon(icon), title.isEmpty() ? DefaultDialogTitle() : title, ForDisplay(text),
                    BoxButtons(buttons), DialogOwner());
    // Messages quote SQL and file names: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    if (defaultAnswer && (BoxButtons(buttons) & BoxButton(*defaultAnswer)))
        box.setDefaultButton(BoxButton(*defaultAnswer));
    return Answer(box.exec(), buttons);
}

bool QtDialogs::askText(const QString& title, const QString& label, QString& value, bool multiline) {
    return GenericInputForm::ask(title, label, value, multiline);
}

QString QtDialogs::openFileName(const QString& title, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(DialogOwner(), title, folder, filter);
}

QString QtDialogs::saveFileName(const QString& title, const QString& fileName, const QString& filter) {
    return QFileDialog::getSaveFileName(DialogOwner(), title, fileName, filter);
}

bool QtDialogs::chooseFont(QString& description) {
    bool ok = false;
    const QFont initial = QtFontFromDescription(description, QApplication::font());
    const QFont chosen = QFontDialog::getFont(&ok, initial, DialogOwner());
    if (ok) description = QtFontDescription(chosen);
    return ok;
}

bool QtDialogs::chooseColour(unsigned& rgb) {
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(static_cast<QRgb>(rgb & 0xFFFFFFu)), DialogOwner());
    if (!chosen.isValid()) return false;
    rgb = static_cast<unsigned>(chosen.rgb()) & 0xFFFFFFu;
    return true;
}

void QtDialogs::setBusyPointer(bool busy) {
    // Qt stacks override cursors: push and pop only on a change so calls never pile up.
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

MessageWindow& QtDialogs::messageWindow() {
    if (!messageWindow_) messageWindow_ = std::make_unique<MessageWindow>();
    return *messageWindow_;
}

void QtDialogs::showMessageWindow(const QString& text) { messageWindow().showText(text); }

void QtDialogs::hideMessageWindow() {
    if (messageWindow_) messageWindow_->hide();
}

QString QtFontDescription(const QFont& font) { return FontDescription(FontAttributesOf(font)); }

QFont QtFontFromDescription(const QString& description, const QFont& base) {
    FontAttributes font = FontAttributesOf(base);
    if (!ParseFontDescription(description, font)) return base;
    return FontWithAttributes(base, font);
}
