#include "foundation/error.h"
#include "foundation/app_context.h"

ErrorInfo& PendingError() { return ContextPart(App().pendingError); }

void SetPendingError(const ErrorInfo& error) { PendingError() = error; }

void ClearPendingError() { PendingError() = ErrorInfo{}; }

ErrorInfo ErrorFromException(const std::exception& e, const QString& source, int number) {
    if (const auto* raised = dynamic_cast<const RaisedError*>(&e)) return raised->info();
    return {number, source, QString::fromLocal8Bit(e.what())};
}

QString ExceptionText(const std::exception& e) { return ErrorFromException(e, QString()).description; }
