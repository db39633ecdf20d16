#pragma once
#include <QString>

namespace db {

// A word the MariaDB or MySQL parser refuses as an unquoted identifier (any case).
bool IsMariaReservedWord(const QString& word);

// Where a server of the family shows its InnoDB locks: MariaDB and MySQL before 8 in
// information_schema (innodb_locks, innodb_lock_waits, innodb_trx); MySQL 8 and later only in
// performance_schema (data_locks, data_lock_waits). From the server's version() text.
enum class MariaLockTables { InformationSchema, PerformanceSchema };
MariaLockTables LockTablesOf(const QString& versionText);

}  // namespace db
