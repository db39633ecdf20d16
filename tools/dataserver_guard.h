#pragma once
// Who may use kelvora-dataserver: password checks, the pause a client address earns with wrong
// passwords, and the access log.
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace dataserver {

// Compared by digest, so the time taken tells nothing of how much of a guess was right.
bool SamePassword(const std::string& given, const std::string& expected);

// Wrong passwords slow down the address they come from: the first few are free, then each one
// makes the address wait twice as long as the one before (up to a minute) before it may try
// again, whatever it tries. A right password, or a quarter of an hour without a wrong one,
// forgets them. Held per address, without a worker waiting: a refused try costs nothing.
class LoginPause {
public:
    using Clock = std::chrono::steady_clock;
    explicit LoginPause(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}
    // Seconds the address still has to wait (rounded up); 0 when it may try now.
    int secondsToWait(const std::string& address);
    void failed(const std::string& address);
    void succeeded(const std::string& address);

    static constexpr int kFreeFailures = 5;
    static constexpr std::chrono::seconds kLongestPause{60};
    static constexpr std::chrono::minutes kMemory{15};

private:
    struct Record {
        int failures = 0;
        Clock::time_point last;
        Clock::time_point until;
    };
    void forgetOld(Clock::time_point now);
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::map<std::string, Record> records_;
};

// One line per request on standard error: when, who, what, and how it ended. Never a password;
// a statement only when asked for (--log-statements).
struct AccessRecord {
    std::string client;     // address:port
    std::string route;      // web, batch, setting, or the path of anything else
    std::string database;   // "-" before one is known
    int status = 0;         // 0: no answer was sent
    std::string outcome;    // ok, password, refused, unknown, timeout, too-large, host, busy, failed...
    long long rows = -1;
    long long bytes = 0;
    long long milliseconds = 0;
    std::string statement;  // only with --log-statements
};
void WriteAccessLine(const AccessRecord& record, std::FILE* to = stderr);

}  // namespace dataserver
