#pragma once
// The texts the Tools commands put into SQL windows.
#include <QString>

namespace db {
class Connection;
class Dialect;
}  // namespace db

// Default texts of the "DB Sessio&ns" and "DB Loc&ks" SQL windows on Oracle: lines joined by
// CR LF, trailing blanks kept, ending with a line break.
const QString& SessionsQueryTxt();
const QString& LocksSessionsTxt();
// The same on the engine of dialect: Oracle's, or what its catalogue lists them with (the
// locks text may depend on the server's version: connection). Empty where the engine has none:
// the dialect's notAvailableText says so.
QString SessionsWindowText(const db::Dialect& dialect);
QString LocksWindowText(const db::Dialect& dialect, db::Connection* connection);

// The source search statement for a text.
QString BuildSearchSourceText(const QString& search);
