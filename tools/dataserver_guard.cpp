/*
 * Checks passwords, keeps the pause each client address earns with wrong passwords, and writes the
 * access log. LoginPause holds one record per address (failures, time of the last, end of its
 * pause): failed() grows it, secondsToWait() reads it and succeeded() drops it, each under the one
 * mutex, and forgetOld() runs only inside failed() with that mutex held. WriteAccessLine builds
 * its whole line before it takes a mutex of its own to write it.
 */
#include "tools/dataserver_guard.h"
#include "tools/dataserver_http.h"
#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>

namespace dataserver {

// Both digests are 32 bytes whatever the lengths given, and the loop ORs the XOR of every byte
// pair into diff without stopping at the first difference.
bool SamePassword(const std::string& given, const std::string& expected) {
    const QByteArray a = QCryptographicHash::hash(QByteArray::fromStdString(given), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(QByteArray::fromStdString(expected), QCryptographicHash::Sha256);
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void LoginPause::forgetOld(Clock::time_point now) {
    for (auto it = records_.begin(); it != records_.end();) {
        if (now - it->second.last > kMemory && now >= it->second.until) it = records_.erase(it);
        else ++it;
    }
}

int LoginPause::secondsToWait(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = records_.find(address);
    if (it == records_.end()) return 0;
    const Clock::time_point now = now_();
    // A record with no more than kFreeFailures failures keeps its default until, so it waits 0.
    if (now >= it->second.until) return 0;
    // Rounded up: 1.2 s left gives 2.
    return int(std::chrono::ceil<std::chrono::seconds>(it->second.until - now).count());
}

void LoginPause::failed(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = now_();
    // Many addresses guessing at once: the map stays as small as the last quarter hour.
    if (records_.size() > 10000) forgetOld(now);
    Record& r = records_[address];
    // A failure more than kMemory after the last starts the count again at 1.
    if (r.failures > 0 && now - r.last > kMemory) r.failures = 0;
    ++r.failures;
    r.last = now;
    if (r.failures > kFreeFailures) {
        // With kFreeFailures 5: the 6th failure waits 1 s, the 7th 2 s, the 11th 32 s; from the
        // 12th on, 2^6 = 64 s is cut to kLongestPause, 60 s.
        const int doublings = std::min(r.failures - kFreeFailures - 1, 6);
        r.until = now + std::min<Clock::duration>(std::chrono::seconds(1 << doublings), kLongestPause);
    }
}

void LoginPause::succeeded(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.erase(address);
}

void WriteAccessLine(const AccessRecord& r, std::FILE* to) {
    std::string line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    line += " client=" + LogField(r.client);
    line += " route=" + LogField(r.route, 80);
    line += " db=" + LogField(r.database, 80);
    line += " status=" + std::to_string(r.status);
    // With no outcome set, a 2xx status logs ok and any other, 0 included, logs failed.
    line += " outcome=" + LogField(r.outcome.empty() ? (r.status >= 200 && r.status < 300 ? "ok" : "failed") : r.outcome, 40);
    if (r.rows >= 0) line += " rows=" + std::to_string(r.rows);
    line += " bytes=" + std::to_string(r.bytes);
    line += " ms=" + std::to_string(r.milliseconds);
    // LogField turns a quote into %22, so the statement's text cannot close the quotes early.
    if (!r.statement.empty()) line += " statement=\"" + LogField(r.statement, 4000, true) + '"';
    line += '\n';
    // One write per line: lines of several threads never mix.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::fwrite(line.data(), 1, line.size(), to);
    // Flushed at once, so each line reaches the stream now even when to is a buffered file.
    std::fflush(to);
}

}  // namespace dataserver
