/*
 * Opens the current connection from a descriptor of four ";"-separated fields,
 * provider;server;user;scrambled password. ConnectServer builds that descriptor from the
 * registry's server and user text, and ConnectByDescriptor brackets OpenConnection with the busy
 * state, the disconnected and connected announcements, and the task's remembered connection.
 * OpenConnection resets the shared CurrentConnection() record, then either opens a remote data
 * server through openRemote or opens a driver connection whose string comes from
 * BuildConnectionString. It then sets the captions with passwords hidden and probes version
 * control. A failure is shown in the prompt with passwords masked, and the connection is torn
 * down.
 */
#include "connect/connection_open.h"
#include "db/odbc_api.h"
#include "db/current_connection.h"
#include "db/data_server.h"
#include "db/query.h"
#include "db/remote_http.h"
#include "connect/saved_passwords.h"
#include "db/scramble.h"
#include "connect/server_registry.h"
#include "db/session.h"
#include "db/session_settings.h"
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "foundation/window_commands.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/ini_store.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include <QRegularExpression>

namespace {
const QString kSource = QStringLiteral("Kelvora");
// Replaces password values in any text that is shown or logged.
const QString kHidden = QStringLiteral("**********");

// Caseless equality of the whole text with an ASCII word, not a prefix match.
bool is(const QString& text, const char* word) { return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; }

bool matchesPrefix(const QString& text, const char* prefix) {
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// A value that would end its item early is enclosed in braces.
QString attributeValue(const QString& value) {
    // A value with no ";", "{" or "}" is returned unchanged. Otherwise every "}" is doubled and
    // the result is wrapped in braces, so "a;b}" becomes "a;b}}" and then "{a;b}}}".
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) && !value.contains(QLatin1Char('}')))
        return value;
    QString braced = value;
    braced.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + braced + QLatin1Char('}');
}

// The driver named by a connection string's DRIVER item, without braces.
QString driverOf(const QString& connectionString) {
    // Without the word there is no item: the expression is not even compiled (a SQLite file).
    if (IndexOfCaseless(connectionString, QLatin1String("driver")) < 0) return {};
    // Matches a DRIVER item at the start or after a ";". Its value is either a braced run up to
    // the first "}" or text up to the next ";". For "DSN=x;DRIVER={My Driver};Server=h" it
    // captures "{My Driver}", and the braces are stripped below to give "My Driver". Being static,
    // the expression is compiled only once.
    static const QRegularExpression re(QStringLiteral("(?:^|;)\\s*DRIVER\\s*=\\s*(\\{[^}]*\\}|[^;]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(connectionString);
    if (!m.hasMatch()) return {};
    QString name = m.captured(1).trimmed();
    if (name.startsWith(QLatin1Char('{')) && name.endsWith(QLatin1Char('}'))) name = name.mid(1, name.size() - 2);
    return name;
}

// Whether the driver manager knows a driver of that name.
bool odbcDriverInstalled(const QString& name) {
    SQLHENV env = nullptr;
    // If no environment can be allocated, the driver is reported as installed, so no "not
    // installed" note is added.
    if (!SQL_SUCCEEDED(db::SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return true;  // cannot tell
    // The ODBC 3 version is declared on the environment before it is used to list drivers.
    db::SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    bool found = false;
    SQLCHAR description[512];
    SQLCHAR attributes[2048];
    SQLSMALLINT descriptionLength = 0, attributesLength = 0;
    // The first call uses SQL_FETCH_FIRST and later calls use SQL_FETCH_NEXT. The loop ends at the
    // first result that is not SQL_SUCCEEDED, such as SQL_NO_DATA after the last driver. A
    // truncated description still counts as success.
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(db::SQLDrivers(env, direction, description, sizeof description, &descriptionLength, attributes,
                                    sizeof attributes, &attributesLength))) {
        direction = SQL_FETCH_NEXT;
        if (QString::fromUtf8(reinterpret_cast<const char*>(description)).compare(name, Qt::CaseInsensitive) == 0) {
            found = true;
            break;
        }
    }
    // The environment is freed whether or not the driver was found.
    db::SQLFreeHandle(SQL_HANDLE_ENV, env);
    return found;
}

// The most important error of a failed open, with every error text joined.
[[noreturn]] void raiseOpenError(const db::Connection& connection, const QString& connectionString) {
    // The defaults are the generic number, the source "ODBC" and every error text joined. The
    // first recorded error, if any, replaces the number, and also the source when it has one.
    ErrorInfo info{int(db::Error::Generic), QStringLiteral("ODBC"), connection.errorText()};
    if (!connection.errors().empty()) {
        info.number = int(connection.errors().front().number);
        if (!connection.errors().front().source.isEmpty()) info.source = connection.errors().front().source;
    }
    if (info.description.isEmpty()) info.description = QStringLiteral("The connection could not be opened");
    const QString driver = driverOf(connectionString);
    // The note is added only when the string names a driver that the driver manager does not list.
    if (!driver.isEmpty() && !odbcDriverInstalled(driver))
        info.description += QStringLiteral("\r\nThe ODBC driver \"") + driver + QStringLiteral("\" is not installed.");
    throw RaisedError(info);
}

// Removes every "SOC$" regardless of case, so "soc$admin" becomes "admin".
QString withoutSoc(QString user) { return user.remove(QStringLiteral("SOC$"), Qt::CaseInsensitive); }

// Stores the label in the registry and redraws the Connect window if one is loaded.
void setVersionLabel(const QString& text) {
    Registry().versionLabel = text;
    if (ConnectView* view = CurrentConnectView()) view->refresh();
}

void announce(const QString& verb, const QString& argument) { SendToAllWindows(verb, argument, nullptr); }

// A remote data server: a web script (a database part ending in ".php") or kelvora-dataserver.
// server keeps the address alone.
void openRemote(ConnectionRecord& cc, QString& server, const QString& user, const QString& password) {
    cc.remote = true;
    // The "/" of "http://" comes before the tenth character.
    const qsizetype slash = server.indexOf(QLatin1Char('/'), 9);
    if (slash >= 0) {
        cc.databaseName = server.mid(slash + 1);
        server = server.left(slash);
        cc.httpMode = cc.databaseName.endsWith(QLatin1String(".php"), Qt::CaseInsensitive);
    }
    // A "(local server)" text gives an empty host to the DataServer.
    const QString host = server.contains(QLatin1String("(local server)"), Qt::CaseInsensitive) ? QString() : server;
    QString engine;
    if (cc.httpMode) {
        cc.httpUrl = server + QLatin1Char('/') + cc.databaseName;
        cc.httpUser = user;
        cc.httpPassword = password;
        // Raises when the script cannot be reached or refuses: the connection is not made then.
        HttpQuery(WebScriptTarget{cc.httpUrl, user, password}, QStringLiteral("select * from v$instance"));
    } else {
        cc.dataServer = std::make_shared<DataServer>(host);
        // Example: user "u1", database "sales" and password "pw" give "(Direct)u1:sales;pw".
        QString connectString = QStringLiteral("(Direct)") + user;
        if (!cc.databaseName.isEmpty()) connectString += QLatin1Char(':') + cc.databaseName;
        cc.remoteConnectString = connectString + QLatin1Char(';') + password;
        UserSettingsSave(QStringLiteral("Apl"), QStringLiteral("ConexionInestable"), QStringLiteral("0"));
        // The engine name is asked of the data server, with the database named inside the request
        // text.
        engine = cc.dataServer->ConnectionSetting(QStringLiteral("DBENGINE"),
                                                  QStringLiteral("x:") + cc.databaseName + QStringLiteral(";z"));
        // The engine call names no user, and SQLite-like engines skip the test query: an empty
        // batch checks the login now rather than at the first statement.
        const dataserver::BatchAnswer login = cc.dataServer->run(cc.remoteConnectString, {});
        if (!login.description.isEmpty()) throw RaisedError(int(db::Error::Generic), QStringLiteral("DataServer"), login.description);
    }
    cc.connected = true;
    // Engines named MYSQL or SQLITE get explicit transactions, and MYSQL is recorded as MariaDb.
    // Every other direct engine is checked with a query on dual.
    if (is(engine, "MYSQL") || is(engine, "SQLITE")) {
        cc.explicitTransactions = true;
        cc.engine = is(engine, "SQLITE") ? ServerEngine::Sqlite : ServerEngine::MariaDb;
    } else if (!cc.httpMode) {  // a web script was tested by its instance query; it may not know dual
        ExecuteSql(QStringLiteral("Select 1 from dual"));
    }
    ChooseDialect(cc);
}

// Null or invalid values are false, and numbers are true when nonzero, so "0" is false and "1.5"
// is true. Other text is true when IsYesWord accepts it or QVariant converts it to true.
bool truthy(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return false;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok) return number != 0;
    return IsYesWord(value.toString()) || value.toBool();
}
}  // namespace

// Empty when there are no task settings or no open task; values live in the task's "State"
// section.
QString ReadTaskState(const QString& key) {
    const TaskSettings* settings = App().taskSettings;
    return settings && settings->taskOpen() ? settings->read(QStringLiteral("State"), key) : QString();
}

// Does nothing when no task is open, so the connection is simply not remembered.
void WriteTaskState(const QString& key, const QString& value) {
    TaskSettings* settings = App().taskSettings;
    if (settings && settings->taskOpen()) settings->write(QStringLiteral("State"), key, value);
}

// The first field is the provider, the last is the scrambled password and the one before it is the
// user. Everything between is rejoined, so "P;a;b;u;x" gives server "a;b". The fields are cleared
// first so that no earlier values survive.
bool SplitDescriptor(const QString& descriptor, DescriptorFields& fields) {
    const QStringList parts = descriptor.split(QLatin1Char(';'));
    fields = DescriptorFields{};
    if (parts.size() < 4) {
        // What there is still names the attempt in the error message.
        fields.provider = parts.value(0);
        fields.server = parts.value(1);
        fields.user = parts.value(2);
        return false;
    }
    fields.provider = parts.first();
    fields.scrambledPassword = parts.last();
    fields.user = parts[parts.size() - 2];
    // A server text holding ";" keeps it.
    fields.server = parts.mid(1, parts.size() - 3).join(QLatin1Char(';'));
    return true;
}

// The driver name is read from the options file; an empty entry falls back to the default Oracle
// driver.
QString OracleOdbcDriver() {
    const QString name = IniRead(kConnectionSection, QStringLiteral("Oracle ODBC Driver"), App().optionsFile);
    return name.isEmpty() ? kDefaultOracleOdbcDriver : name;
}

// The four Oracle provider names map to the configured Oracle driver. Any other provider is used
// as the driver name as it stands.
QString OdbcDriverOfProvider(const QString& provider) {
    for (const char* oracle : {"MSDAORA", "MSDAORA.1", "OraOLEDB.Oracle", "OraOLEDB.Oracle.1"})
        if (is(provider, oracle)) return OracleOdbcDriver();
    return provider;
}

// TOLMA gives an empty string, because remote servers build no driver string.
QString BuildConnectionString(const QString& provider, const QString& serverText) {
    if (is(provider, "TOLMA")) return {};
    QString server = serverText;
    QString driverProvider = provider;
    if (is(provider, "SQLITE")) {
        driverProvider.clear();
        // SQLITE drops the text up to the first ":" and uses no driver, so "SQLITE:mydb" gives
        // "DSN=mydb". Text with no ":" is kept whole.
        server = server.mid(server.indexOf(QLatin1Char(':')) + 1);
    }
    // A server containing "=" is taken as a complete connection string written with commas, so
    // "Driver=x,Server=y" becomes "Driver=x;Server=y".
    if (server.contains(QLatin1Char('='))) return server.replace(QLatin1Char(','), QLatin1Char(';'));
    if (driverProvider.isEmpty()) return QStringLiteral("DSN=") + attributeValue(server);
    const QString driver = OdbcDriverOfProvider(driverProvider);
    // Oracle's driver takes the net service name as DBQ; other drivers name their server.
    const QString item = driver.contains(QLatin1String("oracle"), Qt::CaseInsensitive) ? QStringLiteral("DBQ")
                                                                                         : QStringLiteral("Server");
    // Example: provider "MSDAORA" with server "orcl" gives "DRIVER={" plus the configured Oracle
    // driver plus "};DBQ=orcl".
    return QStringLiteral("DRIVER={") + driver + QStringLiteral("};") + item + QLatin1Char('=') + attributeValue(server);
}

QString HidePasswords(const QString& text) {
    // No item can hold a password without its name (caseless, as the expression reads it).
    if (IndexOfCaseless(text, QLatin1String("pwd")) < 0 && IndexOfCaseless(text, QLatin1String("password")) < 0) return text;
    // Keeps the item name, PWD or Password found at the start or after ";" or ",", and replaces
    // its value. The value is a braced run, whose closing brace is optional, or text up to ";" or
    // ",". So "DSN=x;PWD=abc;UID=u" becomes "DSN=x;PWD=**********;UID=u".
    static const QRegularExpression re(QStringLiteral("((?:^|[;,])\\s*(?:PWD|Password)\\s*=\\s*)(\\{[^}]*\\}?|[^;,]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(re, QStringLiteral("\\1") + kHidden);
    return out;
}

bool ConnectServer(const QString& serverText) {
    ConnectState& s = Registry();
    // The stored password is looked up with the server and user text as typed, before a
    // "user:database" text is split below.
    LoadStoredPassword(serverText, s.userText);
    // With useOdbc set the provider is empty, which makes BuildConnectionString produce a DSN
    // item.
    QString provider = s.useOdbc ? QString() : s.provider;
    QString server = serverText;
    if (matchesPrefix(server, "http://") || matchesPrefix(server, "(local server)")) {
        provider = QStringLiteral("TOLMA");
        const qsizetype colon = s.userText.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            server += QLatin1Char('/') + s.userText.mid(colon + 1);
            s.userText = s.userText.left(colon);
            if (ConnectView* view = CurrentConnectView()) view->refresh();
        }
    } else if (matchesPrefix(server, "SQLITE:")) {
        provider = QStringLiteral("SQLITE");
    }
    // The password travels scrambled inside the descriptor; OpenConnection unscrambles it.
    const QString descriptor = provider + QLatin1Char(';') + server + QLatin1Char(';') + getDBUser() + QLatin1Char(';') +
                               ScrambleText(CurrentConnection().password);
    return ConnectByDescriptor(descriptor);
}

bool ConnectByDescriptor(const QString& descriptor) {
    // An empty descriptor shows a message and returns before the busy state or any disconnection.
    if (descriptor.isEmpty()) {
        CurrentDialogs().message(QStringLiteral("Connect To"), QStringLiteral("No hay informacion de la conexión"),
                                 MsgIcon::None);
        return false;
    }
    BusyOn();
    // Windows are told of the disconnection before the attempt, so after a failure they already
    // show no connection.
    SetDisconnected();
    const bool opened = OpenConnection(descriptor);
    if (opened) {
        ConnectionRecord& cc = CurrentConnection();
        // The descriptor is recorded, and remembered in the task, only after a successful open.
        cc.descriptor = descriptor;
        const QString server = cc.server;
        const QString user = cc.user;
        try {
            SetConnected(server, user);
        } catch (...) {  // the connection is open: a window that cannot show it must not undo it
        }
        try {
            WriteTaskState(QStringLiteral("Connection"), descriptor);
        } catch (...) {  // the task only remembers the connection for its next opening
        }
        LogActivity(QStringLiteral("Connect"), QStringLiteral("CONNECT ") + server + QStringLiteral(" as ") + user,
                QStringLiteral("connected"), server, QString());
    }
    BusyOff();
    return opened;
}

// Disconnect runs first even for an incomplete descriptor, which then raises error 5 and is
// reported like any other failure.
bool OpenConnection(const QString& descriptor) {
    ConnectionRecord& cc = CurrentConnection();
    DescriptorFields fields;
    const bool complete = SplitDescriptor(descriptor, fields);
    QString clearPassword;
    try {
        Disconnect();
        if (!complete)
            throw RaisedError(5, kSource,
                              QStringLiteral("The connection descriptor must hold four fields separated by \";\": "
                                             "provider;server;user;password"));
        clearPassword = UnscrambleText(fields.scrambledPassword);
        // Every per-connection field is reset, so nothing from a previous remote or web-script
        // connection leaks into this one.
        cc.explicitTransactions = false;
        cc.engine = ServerEngine::Oracle;
        cc.httpMode = false;
        QString server = fields.server;
        cc.databaseName.clear();
        cc.remote = false;
        cc.httpUrl.clear();
        cc.httpUser.clear();
        cc.httpPassword.clear();
        cc.remoteConnectString.clear();
        if (is(fields.provider, "TOLMA")) {
            openRemote(cc, server, fields.user, clearPassword);
        } else {
            if (is(fields.provider, "SQLITE")) {
                cc.explicitTransactions = true;
                server = server.mid(server.indexOf(QLatin1Char(':')) + 1);
            }
            // BuildConnectionString receives the untrimmed server and strips any SQLITE prefix
            // itself.
            const QString connectionString = BuildConnectionString(fields.provider, fields.server);
            std::unique_ptr<db::Connection> connection = NewConnection(connectionString, cc.explicitTransactions);
            if (!connection->open(connectionString, fields.user, clearPassword))
                raiseOpenError(*connection, connectionString);
            // Connections are set to retain transactions across commit and abort.
            connection->setAttributes(db::Xact::CommitRetaining | db::Xact::AbortRetaining);
            // PostgreSQL and MariaDB keep the driver's manual-commit transactions like Oracle,
            // but have none of its dictionary, sessions or PL/SQL.
            cc.engine = cc.explicitTransactions ? ServerEngine::Sqlite : EngineOfDbms(connection->dbmsName());
            ChooseDialect(cc, connection->identifierQuote());
            // The connection enters the record only once it is open. On failure the local pointer
            // is destroyed when the exception leaves this scope.
            cc.connection = std::move(connection);
            cc.connected = true;
            StartTransaction();
            cc.connectionString = connectionString;
        }

        // A remote server's caption gains "/database".
        if (cc.remote && !cc.databaseName.isEmpty()) server += QLatin1Char('/') + cc.databaseName;
        // A password inside a connection string never reaches captions or the activity log.
        cc.server = cc.explicitTransactions ? QStringLiteral("SQLITE:") + cc.databaseName : HidePasswords(server);
        cc.user = withoutSoc(fields.user);
        cc.lastActivity = SessionNow();
        // Observers are told only for local connections whose dialect has PL/SQL.
        if (!cc.remote && CurrentDialect().has(db::Capability::PlSql))
            for (ConnectionObserver* observer : App().connectionObservers) observer->connected();
        // Version control is probed only when transactions are not explicit. SetConnected, called
        // afterwards, reads its flag for the label.
        if (!cc.explicitTransactions) ProbeVersionControl();
        return true;
    } catch (const RaisedError& e) {
        QString text = HidePasswords(e.info().description);
        // The clear password is masked wherever it appears in the error text, but only when it has
        // at least four characters.
        if (clearPassword.size() >= 4) text.replace(clearPassword, kHidden);
        PromptSet(text);
        PromptAddLine(QStringLiteral("Source: ") + e.info().source + QStringLiteral(", Prov: ") + fields.provider);
        PromptShow(QStringLiteral("Connecting to ") + HidePasswords(fields.server) + QStringLiteral(" as ") + fields.user);
    } catch (const std::exception& e) {
        PromptSet(ExceptionText(e));
        PromptAddLine(QStringLiteral("Source: ") + kSource + QStringLiteral(", Prov: ") + fields.provider);
        PromptShow(QStringLiteral("Connecting to ") + HidePasswords(fields.server) + QStringLiteral(" as ") + fields.user);
    }
    // Both handled exception types end here; other exceptions propagate.
    Disconnect();
    return false;
}

void SetConnected(const QString& server, const QString& user) {
    ConnectionRecord& cc = CurrentConnection();
    // Example: user "u1" on "srv" with version control enabled gives the label "u1@srv |VC|".
    QString label = user + QLatin1Char('@') + server;
    if (cc.versionControlEnabled) label += QStringLiteral(" |VC|");
    cc.label = label;
    App().connectionLabel = label;
    cc.server = server;
    cc.user = user;
    // The main window refreshes its caption and paints its bars (ConnectionColour) on the verb.
    announce(QStringLiteral("SetConectado"), server);
}

void SetDisconnected() {
    ConnectionRecord& cc = CurrentConnection();
    // The old server is kept before clearing, so the announcement names the server that was left.
    const QString previous = cc.server;
    cc.label = QStringLiteral("(not connected)");
    App().connectionLabel = cc.label;
    cc.server.clear();
    cc.user.clear();
    announce(QStringLiteral("SetDesConectado"), previous);
}

void ProbeVersionControl() {
    ConnectionRecord& cc = CurrentConnection();
    // The state is reset first, so every early return below leaves version control disabled with
    // that label.
    cc.versionControlEnabled = false;
    cc.versionControlServer.clear();
    setVersionLabel(QStringLiteral("Version Control DISABLED"));
    // The configuration table lives on Oracle servers only.
    if (!CurrentDialect().oracleDictionary()) return;
    RecordsetRef rs;
    try {
        rs = GetRecordset(QStringLiteral("select * from zorpa.sys_Desa_14_tab_config"), false);
    } catch (...) {  // a server without the table has no version control
        rs.reset();
    }
    db::Connection* connection = cc.connection.get();
    // A missing recordset or any error recorded on the connection counts as no version control.
    // The errors are cleared so that they do not appear in a later report.
    const bool failed = !rs || (connection && !connection->errors().empty());
    if (connection) connection->clearErrors();
    if (failed) return;
    rs->moveFirst();
    if (rs->eof()) return;
    // Only the first row is read, and a version control switched off for the connection stays off
    // even when the table enables it.
    cc.versionControlEnabled = truthy(rs->value(QStringLiteral("SYSDESA14_ENABLED"))) && !cc.versionControlSwitchedOff;
    const QVariant server = rs->value(QStringLiteral("SYSDESA14_SERVERNAME"));
    cc.versionControlServer = server.isNull() ? QString() : server.toString();
    QString label = QStringLiteral("Version Control ") +
                    (cc.versionControlEnabled ? QStringLiteral("ENABLED") : QStringLiteral("Disabled"));
    if (!cc.versionControlServer.isEmpty()) label += QStringLiteral(" - Server: ") + cc.versionControlServer;
    setVersionLabel(label);
}
