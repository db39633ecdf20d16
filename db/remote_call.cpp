#include "db/remote_call.h"
#include "db/connection.h"
#include "db/session.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/ini_store.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <exception>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

// Set while a call waits on the window thread.
bool g_waiting = false;

int SecondsOption(const QString& key, int fallback) {
    bool ok = false;
    const int seconds = IniRead(QStringLiteral("Connection"), key, App().optionsFile).trimmed().toInt(&ok);
    // A day at most: the milliseconds stay within an int.
    return ok && seconds > 0 ? std::min(seconds, 86400) : fallback;
}

bool OnWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread() && app->inherits("QGuiApplication");
}

}  // namespace

RemoteTimeouts ReadRemoteTimeouts() {
    RemoteTimeouts t;
    t.connectMs = SecondsOption(kRemoteConnectTimeoutKey, kDefaultRemoteConnectSeconds) * 1000;
    t.readMs = SecondsOption(kRemoteReadTimeoutKey, kDefaultRemoteReadSeconds) * 1000;
    return t;
}

CallCancel::CallCancel() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CallCancel::~CallCancel() {
    if (fd_ >= 0) ::close(fd_);
}

void CallCancel::cancel() {
    if (cancelled_.exchange(true)) return;
    const uint64_t one = 1;
    // An eventfd write of 1 cannot block or fall short; nothing to do if it fails.
    if (fd_ >= 0 && ::write(fd_, &one, sizeof one) < 0) return;
}

void CallCancel::check(const QString& source) const {
    if (cancelled()) RaiseCallCancelled(source);
}

void RaiseCallCancelled(const QString& source) {
    // The request may have reached the server: what it started there can still finish.
    throw RaisedError(int(db::Error::Cancelled), source,
                      QStringLiteral("Cancelled before the server answered; statements it already received may still "
                                     "run there."));
}

bool RemoteCallWaiting() { return g_waiting; }

bool RemoteCallUnanswered(int errorNumber) {
    return errorNumber == int(db::Error::Cancelled) || errorNumber == int(db::Error::Busy) ||
           (errorNumber >= 10004 && errorNumber <= 11001);
}

void RunRemoteCall(const QString& waitText, const std::function<void(const CallCancel&)>& work) {
    CallCancel cancel;
    if (!OnWindowThread()) {
        work(cancel);
        return;
    }
    if (g_waiting)
        throw RaisedError(int(db::Error::Busy), QStringLiteral("Kelvora"),
                          QStringLiteral("A call to a data server is still waiting for its answer: wait for it, or "
                                         "press Esc to cancel it, then try again."));
    g_waiting = true;
    const int user = AddConnectionUser([&cancel] { cancel.cancel(); });
    struct Reset {
        int user;
        ~Reset() {
            RemoveConnectionUser(user);
            CurrentDialogs().endWait();
            g_waiting = false;
        }
    } reset{user};
    CurrentDialogs().beginWait(waitText, [&cancel] { cancel.cancel(); });

    QEventLoop loop;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work(cancel);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        // The loop outlives the worker: it is joined below before the loop goes.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // Only the program quitting ends the loop early: the call stops with it.
    if (!done) cancel.cancel();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}
