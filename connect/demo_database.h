#pragma once
// The demo database: a small SQLite file in the data folder, written on a first start so a
// new user can connect in one click without a database of their own. Its tables follow the
// customer's naming (AAA_BBBB_NN, "ID_" keys, "RELA_" references) and hold a few rows, with
// a view and an index.
#include <QString>

inline const QString kDemoDatabaseFile = QStringLiteral("demo.db3");
inline const QString kDemoUser = QStringLiteral("demo");
// Any password: the SQLite driver ignores it, but connecting asks for one.
inline const QString kDemoPassword = QStringLiteral("demo");

// DataPath of the demo file.
QString DemoDatabasePath();
// The server text that opens it: "SQLITE:" + a connection string with "," between items.
QString DemoServerText(const QString& databasePath = DemoDatabasePath());
// Writes the database through the ODBC layer unless the file exists. False, with the reason
// in error, when it could not be written (nothing is left behind then).
bool CreateDemoDatabase(const QString& databasePath, QString* error = nullptr);
// The statements that make it, in order.
QStringList DemoDatabaseStatements();
