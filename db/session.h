#pragma once
// Services that keep the current connection usable through a long day: the inactivity alert
// with reconnection, transactions per engine, and closing. Errors are raised (RaisedError),
// except in Disconnect, which ignores them.
#include <QDateTime>
#include <functional>

// Run before each query: after more than a quarter of a day since the last query, offers to
// reconnect; a failed reconnection raises "Error reconectando".
void CheckInactivity();
// The time the inactivity clock reads.
QDateTime SessionNow();

// Opens the first transaction after a connection opens. An SQLite-like engine that still
// holds an open transaction gets "ROLLBACK" and a fresh "BEGIN TRANSACTION".
void StartTransaction();
// Commit and rollback; afterwards a new transaction is open (nothing on remote servers).
void CommitWork();
void RollbackWork();
// Rolls back, closes and releases the connection, after stopping the work that uses it from
// other threads. Harmless when already disconnected.
bool Disconnect();

// Work that uses the current connection from another thread registers how to stop it (it
// must have let go of the connection when stop returns) and unregisters when it ends.
int AddConnectionUser(std::function<void()> stop);
void RemoveConnectionUser(int id);
