/*
 * Implements each Connector method by forwarding its arguments to the connection code's free
 * function, and returns that function's result. Only showConnectWindow adds steps of its own.
 * connectWindowUser reads the typed user from the shared registry state.
 */
#include "connect/connect_feature_qt.h"
#include "connect/connect_form.h"
#include "connect/connection_open.h"
#include "connect/server_registry.h"
#include "db/session.h"

bool ConnectFeature::connectByDescriptor(const QString& descriptor) { return ConnectByDescriptor(descriptor); }

bool ConnectFeature::tryConnect(const QString& server, const QString& user, const QString& password) {
    return TryConnect(server, user, password);
}

bool ConnectFeature::connectServer(const QString& server) { return ConnectServer(server); }

void ConnectFeature::disconnect() { Disconnect(); }

// The window is loaded on first use. It is hidden before exec so that exec shows it again as a
// modal dialog, even when it was already open.
void ConnectFeature::showConnectWindow() {
    ConnectForm* form = LoadConnectWindow();
    if (!form) return;
    form->hide();
    form->exec();
}

void ConnectFeature::connectOpenedTask() { ConnectWhenTaskOpens(); }

void ConnectFeature::pressFastConnect(int button) { PressFastConn(button); }

int ConnectFeature::serverColour(const QString& server) { return ConnectionColour(server); }

QString ConnectFeature::connectWindowUser() const { return Registry().userText; }
