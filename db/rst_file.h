#pragma once
// Saved result sets (*.rst.dat): our own binary format. It keeps the field definitions and
// every row with its status, current and original values, so pending changes survive a save
// and reopen exactly (NULL apart from empty text, doubles bit for bit, dates to the
// microsecond). Layout, little-endian:
//   "KVRSTDAT" u32 version u32 flags
//   u32 fieldCount, per field: name type definedSize precision scale flags schema table column
//   sort text, lock type
//   u64 rows, a status byte per row, one column block per field
//   u64 originals, their row numbers, one column block per field
//   "KVRSTEND"
// A column block is the storage kind, the null bitmap, then 8-byte values, or end offsets and
// an arena for text, binary and decimal text, or tagged values for variants. Format 2 adds
// columns kept in another kind than their field's (values of mixed types, exact decimals);
// a file without them is written as format 1, which older versions read.
#include "db/connection.h"
#include <QByteArrayView>
#include <QIODevice>
#include <memory>

namespace db {

class Recordset;

constexpr quint32 kRstFormatVersion = 2;

// Writes atomically (a temporary file renamed over path). False and error on failure.
bool SaveRecordsetFile(const Recordset& rs, const QString& path, DbError* error = nullptr);
// Nothing, with error, for a missing, foreign, newer, truncated or damaged file.
std::unique_ptr<Recordset> LoadRecordsetFile(const QString& path, DbError* error = nullptr);

bool WriteRecordset(const Recordset& rs, QIODevice& out, QString* error = nullptr);
std::unique_ptr<Recordset> ReadRecordset(QByteArrayView data, QString* error = nullptr);

}  // namespace db
