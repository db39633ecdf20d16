#pragma once
// Shared reporting: error boxes naming the operation (position text), the PromptText
// builder, the message window, the generic input dialog and the busy pointer. None of these
// throws: a box that fails to show is dropped, so reporting never raises a second error.
#include "foundation/error.h"
#include <QString>
#include <functional>

// "Pos: " + position / "Src: " + source / number + " - " + description, critical, "Error".
// The first form reports the pending error and leaves it pending.
void ReportError(const QString& position) noexcept;
void ReportError(const QString& position, const ErrorInfo& error) noexcept;
// Runs a window's command step: what it raises is reported under position, with source and
// number for errors that carry none of their own, and the busy pointer put back.
void RunReporting(const QString& position, const QString& source, int number, const std::function<void()>& step) noexcept;
// With an error pending: report it, clear it and return true.
bool CheckError(const QString& position) noexcept;
// CheckError with the position "File: " + LastFilePath().
bool CheckFileError() noexcept;
// "Ha ocurrido un error." box for the pending error, which is then cleared.
void GeneralErrorBox() noexcept;

// The process-wide message text; lines are joined by CR LF.
QString& PromptText();
int PromptCode();
void PromptSet(const QString& text);
void PromptAddLine(const QString& text);
void PromptAddWord(const QString& text);
// Starts "Error (" + code + ")"; PromptAddIfCode then keeps only the lines whose leading
// number is that code, so callers can offer every explanation and show the matching one.
void PromptErrorHeading(int code);
void PromptAddIfCode(const QString& line);
void PromptShow(const QString& title) noexcept;

// The non-modal message window with PromptText, and hiding it again.
void ShowMessage() noexcept;
void HideMessage() noexcept;
// The generic input dialog: true on OK, with value set to the edited text.
bool AskText(const QString& title, const QString& label, QString& value, bool multiline = false) noexcept;

// Hourglass on/off unless suppressed; BusySuppress shows the default pointer and makes
// BusyOn/BusyOff leave it alone until BusyAllow, which shows the hourglass again.
void BusyOn() noexcept;
void BusyOff() noexcept;
void BusySuppress() noexcept;
void BusyAllow() noexcept;
bool BusySuppressed();
// The hourglass for a scope: on when made, off when it goes, whatever is thrown between.
struct BusyPointer {
    BusyPointer() { BusyOn(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
    ~BusyPointer() { BusyOff(); }
};
