#pragma once
// Completion dictionaries kept in local.db3, so that the next start has them at once: one row
// per server and user holding the whole snapshot, compressed, read back with one query.
#include "dictionary/completion_dictionary.h"
#include <QByteArray>
#include <QString>
#include <memory>

namespace db {
class Connection;
}

// The snapshot as stored, and back; null when the bytes are not a snapshot of this format
// (damaged, or written by a later version).
QByteArray EncodeCompletionDictionary(const CompletionDictionary& dictionary);
std::shared_ptr<CompletionDictionary> DecodeCompletionDictionary(const QByteArray& bytes);

// Replaces what local.db3 holds for server and user (creating the table when missing); false
// with the reason in *error.
bool StoreCompletionDictionary(db::Connection& localDb, const QString& server, const QString& user,
                               const CompletionDictionary& dictionary, QString* error = nullptr);
// What local.db3 holds for server and user; null when nothing (or nothing readable).
std::shared_ptr<CompletionDictionary> LoadCompletionDictionary(db::Connection& localDb, const QString& server,
                                                               const QString& user);
