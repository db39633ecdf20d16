#pragma once
// The 1,000,000-row, 6-column SQLite table that the fetch and grid figures share, made once
// per run with the sqlite3 shell in a temporary folder.
#include <QString>
#include <memory>

namespace db {
class Connection;
class Recordset;
}

inline constexpr long long kBigRows = 1'000'000;
inline const char* const kBigQuery = "select id, name, qty, price, created, note from big";

// The database file, or empty text when it could not be made (the reason went to stderr).
const QString& BigDatabase();
// The same table with 10,000,000 rows. Made once (about 15 s, 650 MB) and kept in the build's
// bench-data folder for the next runs.
inline constexpr long long kBig10mRows = 10'000'000;
const QString& BigDatabase10m();
// The bytes of every value of the big table in the given file as the text the sqlite3 shell
// prints, summed over all rows; 0 when the shell failed.
double BigTableTextBytes(const QString& database);
// How the program reaches SQLite files: through the SQLite library; through the SQLite3 ODBC
// driver for the reference figure.
enum class BigDatabaseEngine { Native, Odbc };
// A connection to it (errors to stderr).
std::unique_ptr<db::Connection> OpenBigDatabase(BigDatabaseEngine engine = BigDatabaseEngine::Native);
// kBigQuery into a disconnected recordset; null on failure (error to stderr).
std::unique_ptr<db::Recordset> FetchBig(db::Connection& connection);
