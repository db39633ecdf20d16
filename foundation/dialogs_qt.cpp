#include "foundation/font_qt.h"
#include "foundation/dialogs_qt.h"
#include "foundation/find_replace_form.h"
#include "foundation/generic_input_form.h"
#include "foundation/message_window.h"
#include "foundation/text_helpers.h"
#include "foundation/wait_window_qt.h"
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPalette>
#include <QPushButton>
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

// While a dialog is up it is the active window. When it closes, the window that was active gets
// the activation back, its focus where it was: on a desktop without a window manager (and on the
// offscreen platform) no window would be active, and the keys of the menus' shortcuts would
// reach nothing until a click.
class ReturnActivation {
public:
    ReturnActivation() : window_(QApplication::activeWindow()), focus_(QApplication::focusWidget()) {}
    ~ReturnActivation() {
        if (!window_ || !window_->isVisible()) return;
        if (QApplication::activeWindow() != window_) window_->activateWindow();
        if (focus_ && focus_->isVisible() && focus_->window() == window_) focus_->setFocus(Qt::OtherFocusReason);
    }
    ReturnActivation(const ReturnActivation&) = delete;
    ReturnActivation& operator=(const ReturnActivation&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};

// Texts are built with CR LF; a box shows them better with plain line feeds.
QString ForDisplay(const QString& text) {
    QString shown = text;
    shown.replace(kCrLf, QStringLiteral("\n"));
    return shown;
}
}  // namespace

QWidget* DialogOwner() { return QApplication::activeWindow(); }

std::optional<unsigned> ColourDialogPreset(long long colour) {
    if (colour >= 0 && colour <= 0xFFFFFF) return unsigned(colour);
    if ((colour & ~0xFFLL) != kSystemColourFlag) return std::nullopt;
    // The desktop colours that have a counterpart in the palette.
    static const struct {
        int index;
        QPalette::ColorRole role;
    } systemColours[] = {
        {0, QPalette::Button},           {2, QPalette::Highlight},        {4, QPalette::Window},
        {5, QPalette::Base},             {6, QPalette::Shadow},           {7, QPalette::WindowText},
        {8, QPalette::Text},             {9, QPalette::HighlightedText},  {12, QPalette::Dark},
        {13, QPalette::Highlight},       {14, QPalette::HighlightedText}, {15, QPalette::Button},
        {16, QPalette::Mid},             {17, QPalette::PlaceholderText}, {18, QPalette::ButtonText},
        {20, QPalette::Light},           {21, QPalette::Shadow},          {22, QPalette::Midlight},
        {23, QPalette::ToolTipText},     {24, QPalette::ToolTipBase},     {26, QPalette::Link},
    };
    const int index = int(colour & 0xFF);
    for (const auto& c : systemColours)
        if (c.index == index) return unsigned(QApplication::palette().color(c.role).rgb()) & 0xFFFFFFu;
    return std::nullopt;
}

int PickColour(long long initialColour, QWidget* owner, bool full) {
    ColourDialogRequest request;
    const std::optional<unsigned> preset = ColourDialogPreset(initialColour);
    unsigned rgb = preset.value_or(0);
    request.preset = preset.has_value();
    request.fullOpen = full;
    request.owner = owner;
    if (!CurrentDialogs().chooseColour(rgb, request)) return -1;
    return int(rgb & 0xFFFFFFu);
}


QtDialogs::QtDialogs() = default;

QtDialogs::~QtDialogs() {
    wait_.reset();
    if (busy_) QGuiApplication::restoreOverrideCursor();
}

MsgAnswer QtDialogs::message(const QString& title, const QString& text, MsgIcon icon, MsgButtons buttons,
                             std::optional<MsgAnswer> defaultAnswer) {
    const ReturnActivation activation;
    QMessageBox box(BoxIcon(icon), title.isEmpty() ? DefaultDialogTitle() : title, ForDisplay(text),
                    BoxButtons(buttons), DialogOwner());
    // Messages quote SQL and file names: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    if (defaultAnswer && (BoxButtons(buttons) & BoxButton(*defaultAnswer)))
        box.setDefaultButton(BoxButton(*defaultAnswer));
    return Answer(box.exec(), buttons);
}

bool QtDialogs::askText(const QString& title, const QString& label, QString& value, bool multiline) {
    const ReturnActivation activation;
    return GenericInputForm::ask(title, label, value, multiline);
}

QString QtDialogs::openFileName(const QString& title, const QString& folder, const QString& filter) {
    const ReturnActivation activation;
    return QFileDialog::getOpenFileName(DialogOwner(), title, folder, filter);
}

QString QtDialogs::saveFileName(const QString& title, const QString& fileName, const QString& filter) {
    const ReturnActivation activation;
    return QFileDialog::getSaveFileName(DialogOwner(), title, fileName, filter);
}

bool QtDialogs::chooseFont(QString& description) {
    const ReturnActivation activation;
    bool ok = false;
    const QFont initial = QtFontFromDescription(description, QApplication::font());
    const QFont chosen = QFontDialog::getFont(&ok, initial, DialogOwner());
    if (ok) description = QtFontDescription(chosen);
    return ok;
}

namespace {
PrinterDialog g_printerDialog = nullptr;
}

void SetPrinterDialog(PrinterDialog dialog) { g_printerDialog = dialog; }

bool QtDialogs::setUpPrinter(QPrinter& printer) {
    const ReturnActivation activation;
    return g_printerDialog && g_printerDialog(printer, DialogOwner());
}

bool QtDialogs::chooseColour(unsigned& rgb, const ColourDialogRequest& request) {
    const ReturnActivation activation;
    auto* owner = qobject_cast<QWidget*>(request.owner);
    QColorDialog dialog(owner ? owner : DialogOwner());
    // Qt's own dialog on every desktop: its parts are what a compact dialog hides.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (request.preset) dialog.setCurrentColor(QColor::fromRgb(static_cast<QRgb>(rgb & 0xFFFFFFu)));
    if (!request.fullOpen) CompactColourDialog(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QColor chosen = dialog.selectedColor();
    if (!chosen.isValid()) return false;
    rgb = static_cast<unsigned>(chosen.rgb()) & 0xFFFFFFu;
    return true;
}

bool QtDialogs::askFind(FindDialogValues& values) {
    const ReturnActivation activation;
    return BuscarForm::ask(values);
}

bool QtDialogs::askReplace(FindDialogValues& values) {
    const ReturnActivation activation;
    return ReplaceForm::ask(values);
}

void CompactColourDialog(QColorDialog& dialog) {
    // The basic and custom colours stay; the parts that define a custom colour wait behind a
    // button, as in a colour dialog that is not fully open.
    QList<QWidget*> defining;
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QByteArray kind = child->metaObject()->className();
        const auto* button = qobject_cast<QPushButton*>(child);
        if (kind.endsWith("QColorPicker") || kind.endsWith("QColorLuminancePicker") || kind.endsWith("QColorShower") ||
            (button && button->text().contains(QStringLiteral("Custom"), Qt::CaseInsensitive)))
            defining << child;
    }
    auto* box = dialog.findChild<QDialogButtonBox*>();
    if (defining.isEmpty() || !box) return;
    for (QWidget* part : defining) part->hide();
    QPushButton* more = box->addButton(QStringLiteral("&Define Custom Colors >>"), QDialogButtonBox::ActionRole);
    more->setObjectName(QStringLiteral("DefineCustomColours"));
    QObject::connect(more, &QPushButton::clicked, &dialog, [defining, more] {
        for (QWidget* part : defining) part->show();
        more->setEnabled(false);
    });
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

void QtDialogs::beginWait(const QString& text, std::function<void()> cancel) {
    wait_.reset();
    wait_ = std::make_unique<WaitWatch>(text, std::move(cancel));
}

void QtDialogs::endWait() { wait_.reset(); }

QString QtFontDescription(const QFont& font) { return FontDescription(FontAttributesOf(font)); }

QFont QtFontFromDescription(const QString& description, const QFont& base) {
    FontAttributes font = FontAttributesOf(base);
    if (!ParseFontDescription(description, font)) return base;
    return FontWithAttributes(base, font);
}
