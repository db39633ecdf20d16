#pragma once
// Calls to remote data servers. The socket work runs on a worker thread while the window
// thread waits for it in a local event loop, so that windows repaint and take keys; a connect
// and a read timeout bound it, and Esc or the wait window's Cancel ends it early.
#include <QString>
#include <atomic>
#include <functional>

// Options.ini [Connection] keys, in seconds.
inline const QString kRemoteConnectTimeoutKey = QStringLiteral("Remote Connect Timeout");
inline const QString kRemoteReadTimeoutKey = QStringLiteral("Remote Read Timeout");
inline constexpr int kDefaultRemoteConnectSeconds = 10;
// The read timeout counts silence. The batch route says nothing until its statements are done,
// so a long statement is silence all the while: the default is generous.
inline constexpr int kDefaultRemoteReadSeconds = 300;

struct RemoteTimeouts {
    int connectMs = kDefaultRemoteConnectSeconds * 1000;
    int readMs = kDefaultRemoteReadSeconds * 1000;
};
// The timeouts the options set; the defaults for a key that is missing or not a positive number.
RemoteTimeouts ReadRemoteTimeouts();

// Ends one call early, from any thread: a socket wait of the call wakes at once.
class CallCancel {
public:
    CallCancel();
    ~CallCancel();
    CallCancel(const CallCancel&) = delete;
    CallCancel& operator=(const CallCancel&) = delete;

    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // Readable once cancelled, for poll().
    int fd() const { return fd_; }
    // Raises the cancel error when cancelled.
    void check(const QString& source) const;

private:
    std::atomic<bool> cancelled_{false};
    int fd_ = -1;
};

// The error of a call ended by the user.
[[noreturn]] void RaiseCallCancelled(const QString& source);
// The error number of a call that got no verdict from its server: the server was not reached,
// said nothing in time or broke off (such failures carry the socket error numbers of
// SocketErrorText), the user stopped waiting, or another call was still waiting. Asking the
// server again at once is pointless.
bool RemoteCallUnanswered(int errorNumber);

// Runs work and returns when it ends, raising what it raised. On the window thread it runs on
// a worker thread while events are processed, under a wait the user can cancel (the Dialogs
// seam) described by waitText; elsewhere (no windows, or another thread) it runs in place.
// Disconnecting cancels it. A call begun on the window thread while another waits there (from
// an event processed meanwhile) is refused: the two would interleave.
void RunRemoteCall(const QString& waitText, const std::function<void(const CallCancel&)>& work);
// A remote call waits on the window thread.
bool RemoteCallWaiting();
