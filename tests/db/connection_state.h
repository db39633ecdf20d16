#pragma once
// Puts back everything that connecting touches, between tests: the connection is closed and
// the context's parts it reads or writes start afresh on next use.
#include "connect/saved_passwords.h"
#include "db/session.h"
#include "foundation/app_context.h"

inline void ResetConnectionState() {
    Disconnect();
    AppContext& app = App();
    app.connection.reset();
    app.connectState.reset();
    app.session.reset();
    app.windowCommands.reset();
    app.task.reset();
    app.mdi.reset();
    app.options.reset();
    SetPasswordStore(nullptr);
}
