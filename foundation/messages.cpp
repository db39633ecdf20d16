#include "foundation/messages.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/ini_store.h"
#include "foundation/text_helpers.h"

// The message text under construction and the code PromptAddIfCode keeps.
struct MessageState {
    QString promptText;
    int promptCode = 0;
};

namespace {
MessageState& messageState() { return ContextPart(App().messages); }
bool g_busySuppressed = false;

// Reporting must not raise while an error is being handled: every routine here drops what a
// dialog throws (IgnoringFailure).
void ShowErrorBox(const QString& title, const QString& text) noexcept {
    IgnoringFailure([&] { CurrentDialogs().message(title, text, MsgIcon::Critical, MsgButtons::Ok); });
}
}  // namespace

void ReportError(const QString& position) noexcept { ReportError(position, PendingError()); }

void ReportError(const QString& position, const ErrorInfo& error) noexcept {
    IgnoringFailure([&] {
        const QString text = QStringLiteral("Pos: ") + position + QLatin1Char('\n') + QStringLiteral("Src: ") +
                             error.source + QLatin1Char('\n') + QString::number(error.number) +
                             QStringLiteral(" - ") + error.description;
        ShowErrorBox(QStringLiteral("Error"), text);
    });
}

void RunReporting(const QString& position, const QString& source, int number, const std::function<void()>& step) noexcept {
    try {
        step();
    } catch (const std::exception& e) {
        BusyOff();
        ReportError(position, ErrorFromException(e, source, number));
    }
}

bool CheckError(const QString& position) noexcept {
    if (!PendingError().isSet()) return false;
    ReportError(position);
    ClearPendingError();
    return true;
}

bool CheckFileError() noexcept {
    if (!PendingError().isSet()) return false;
    QString position;
    IgnoringFailure([&] { position = QStringLiteral("File: ") + LastFilePath(); });
    return CheckError(position);
}

void GeneralErrorBox() noexcept {
    IgnoringFailure([] {
        const ErrorInfo& error = PendingError();
        ShowErrorBox(QString(), QStringLiteral("Ha ocurrido un error.\n\n") + error.source + QStringLiteral(": ") +
                                    error.description);
    });
    ClearPendingError();
}

QString& PromptText() { return messageState().promptText; }

int PromptCode() { return messageState().promptCode; }

void PromptSet(const QString& text) { PromptText() = text; }

void PromptAddLine(const QString& text) { PromptText() += kCrLf + text; }

void PromptAddWord(const QString& text) { PromptText() += QLatin1Char(' ') + text; }

void PromptErrorHeading(int code) {
    messageState().promptCode = code;
    PromptText() = QStringLiteral("Error (") + QString::number(code) + QLatin1Char(')');
}

void PromptAddIfCode(const QString& line) {
    if (LeadingNumber(line) == messageState().promptCode) PromptAddLine(line);
}

void PromptShow(const QString& title) noexcept {
    IgnoringFailure([&] { CurrentDialogs().message(title, PromptText(), MsgIcon::Warning, MsgButtons::Ok); });
}

void ShowMessage() noexcept {
    IgnoringFailure([] { CurrentDialogs().showMessageWindow(PromptText()); });
}

void HideMessage() noexcept {
    IgnoringFailure([] { CurrentDialogs().hideMessageWindow(); });
}

bool AskText(const QString& title, const QString& label, QString& value, bool multiline) noexcept {
    bool ok = false;
    IgnoringFailure([&] {
        QString edited = value;
        ok = CurrentDialogs().askText(title, label, edited, multiline);
        if (ok) value = edited;
    });
    return ok;
}

void BusyOn() noexcept {
    if (!g_busySuppressed) IgnoringFailure([] { CurrentDialogs().setBusyPointer(true); });
}

void BusyOff() noexcept {
    if (!g_busySuppressed) IgnoringFailure([] { CurrentDialogs().setBusyPointer(false); });
}

void BusySuppress() noexcept {
    g_busySuppressed = true;
    IgnoringFailure([] { CurrentDialogs().setBusyPointer(false); });
}

void BusyAllow() noexcept {
    g_busySuppressed = false;
    IgnoringFailure([] { CurrentDialogs().setBusyPointer(true); });
}

bool BusySuppressed() { return g_busySuppressed; }
