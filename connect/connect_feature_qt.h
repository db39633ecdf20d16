#pragma once
// The connect feature as the rest of the program reaches it: the Connector interface over the
// connection code and the Connect window.
#include "foundation/features.h"

class ConnectFeature : public Connector {
public:
    bool connectByDescriptor(const QString& descriptor) override;
    bool tryConnect(const QString& server, const QString& user, const QString& password) override;
    bool connectServer(const QString& server) override;
    void disconnect() override;
    void showConnectWindow() override;
    void connectOpenedTask() override;
    void pressFastConnect(int button) override;
    int serverColour(const QString& server) override;
    QString connectWindowUser() const override;
};
