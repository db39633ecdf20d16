#pragma once
#include <QString>

namespace db {

// A word the MariaDB or MySQL parser refuses as an unquoted identifier (any case).
bool IsMariaReservedWord(const QString& word);

}  // namespace db
