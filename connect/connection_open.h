#pragma once
// Opening the one current connection: the server text is classified into an engine kind,
// the connection string built, the connection opened and tested, the record filled, every
// window told ("SetConectado" / "SetDesConectado"), the task's [State] Connection written,
// the connection logged, and the server probed for the version-control configuration.
#include <QString>
#include <functional>

// [State] keys of the open task, through the context's task settings; nothing while no task
// is open or no task settings are bound.
QString ReadTaskState(const QString& key);
void WriteTaskState(const QString& key, const QString& value);

// The four fields of a ConnectionDescriptor.
struct DescriptorFields {
    QString provider;
    QString server;
    QString user;
    QString scrambledPassword;
};
// False when the text does not hold four fields separated by ";" (the fields there are
// still filled). A server text holding ";" keeps it.
bool SplitDescriptor(const QString& descriptor, DescriptorFields& fields);

// The connection string of a provider field and server text, as given to the ODBC layer:
// "SQLITE" drops the "SQLITE:" prefix; a text holding "=" is a full connection string with
// "," made ";"; an empty provider names a data source; any other provider names an ODBC
// driver (the Oracle OLE DB provider names stand for OracleOdbcDriver()). "TOLMA" gives
// an empty string.
QString BuildConnectionString(const QString& provider, const QString& serverText);
// The driver name that the known Oracle OLE DB provider names map to: Options.ini
// [Connection] "Oracle ODBC Driver", by default kDefaultOracleOdbcDriver.
inline const QString kDefaultOracleOdbcDriver = QStringLiteral("Oracle 21 ODBC driver");
QString OracleOdbcDriver();
// What the provider field names on this platform: the ODBC driver name.
QString OdbcDriverOfProvider(const QString& provider);

// Builds the descriptor for the server text from the Connect window (provider, ODBC choice,
// user, saved password) and connects with it.
bool ConnectServer(const QString& serverText);
// The one entry for connecting (Connect window, task opening, reconnection, synchronized
// servers). An empty descriptor is refused with a message.
bool ConnectByDescriptor(const QString& descriptor);
// Opens and tests; on failure reports the error under "Connecting to ..." and leaves the
// program disconnected.
bool OpenConnection(const QString& descriptor);
void SetConnected(const QString& server, const QString& user);
void SetDisconnected();
void ProbeVersionControl();

// The text of a server or statement with the values of PWD= and Password= items hidden, for
// messages and the activity log.
QString HidePasswords(const QString& text);
