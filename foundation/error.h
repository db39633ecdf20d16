#pragma once
// An error as the rest of the program reports it: number, source and description. Operations
// that "raise" throw a RaisedError; the ones that trap report it through messages.h.
#include <QString>
#include <exception>

struct ErrorInfo {
    int number = 0;
    QString source;
    QString description;

    bool isSet() const { return number != 0 || !description.isEmpty(); }
};

class RaisedError : public std::exception {
public:
    explicit RaisedError(ErrorInfo info) : info_(std::move(info)), what_(info_.description.toStdString()) {}
    RaisedError(int number, const QString& source, const QString& description)
        : RaisedError(ErrorInfo{number, source, description}) {}
    const ErrorInfo& info() const { return info_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    ErrorInfo info_;
    std::string what_;
};

// A caught exception as the program reports it: a RaisedError's own error, else the
// exception's text with the given number and source.
ErrorInfo ErrorFromException(const std::exception& e, const QString& source, int number = 5);
// Its description alone.
QString ExceptionText(const std::exception& e);

// Runs a best-effort step: whatever it throws is dropped, so that the steps after it still
// run. Each caller says why dropping is right there.
template <typename Step>
void IgnoringFailure(Step&& step) noexcept {
    try {
        step();
    } catch (...) {  // dropped on purpose: see the caller
    }
}

// The error being handled, as the old runtime's error object: set by a trapped failure, read
// by CheckError and the boxes, cleared when reported.
ErrorInfo& PendingError();
void SetPendingError(const ErrorInfo& error);
void ClearPendingError();
