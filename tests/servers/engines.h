#pragma once
// The private servers of this test program: each engine's server starts on first use and
// stays up until the program ends. A server that cannot start fails every test that needs it.
#include "tests/private_servers.h"
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace engines {

using testservers::Engine;
using testservers::PrivateServer;

struct Started {
    std::unique_ptr<PrivateServer> server;
    QString error;
};

inline std::map<Engine, Started>& StartedServers() {
    static std::map<Engine, Started> servers;
    return servers;
}

// The running server, or nothing with the reason in *error.
inline PrivateServer* ServerFor(Engine engine, QString* error) {
    auto& servers = StartedServers();
    auto it = servers.find(engine);
    if (it == servers.end()) {
        Started s;
        s.server = PrivateServer::Start(engine, &s.error);
        it = servers.emplace(engine, std::move(s)).first;
    }
    *error = it->second.error;
    return it->second.server.get();
}

// Stops the servers before the program's statics go.
class StopServers : public ::testing::Environment {
public:
    void TearDown() override { StartedServers().clear(); }
};

inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Postgres ? "Postgres" : "MariaDb";
}

// SQL that differs between the engines, one text each.
inline QString Pick(Engine engine, const char* postgres, const char* mariadb) {
    return QString::fromUtf8(engine == Engine::Postgres ? postgres : mariadb);
}

}  // namespace engines

// Fails the test (never skips it) when the engine's server is not there.
#define REQUIRE_SERVER(engine, out)                                                        \
    do {                                                                                   \
        QString why_;                                                                      \
        out = engines::ServerFor(engine, &why_);                                           \
        if (!out) FAIL() << "the private server could not start: " << why_.toStdString(); \
    } while (0)
