#include "foundation/clipboard_qt.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include <QClipboard>
#include <QGuiApplication>

namespace {
// Reporting must not raise a second error: a box that cannot be shown is dropped.
void ShowClipboardError(const QString& description) {
    IgnoringFailure([&] { CurrentDialogs().message(QString(), description, MsgIcon::Critical, MsgButtons::Ok); });
}
}  // namespace

void SetClipboardText(const QString& text) {
    try {
        // Without a GUI application there is no clipboard to reach.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            ShowClipboardError(QStringLiteral("The clipboard is not available."));
            return;
        }
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        // Let the owner of the old content let go before the new text is put.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        clipboard->setText(text);
    } catch (const std::exception& e) {
        ShowClipboardError(ExceptionText(e));
    }
}
