#pragma once
// The calls features make to one another. Each is one narrow interface, bound once by the
// program's composition (app/) and reached through the application context; a feature never
// includes another feature's headers to call it. One entry point per capability.
#include <QString>
#include <QtCore/qnamespace.h>
#include <functional>
#include <memory>
#include <optional>

class CommandWindow;
namespace db { class Recordset; }

// Connecting and the Connect window.
class Connector {
public:
    virtual ~Connector() = default;
    // Opens the connection a descriptor (provider;server;user;scrambled password) names and
    // makes it current; false on failure (reported).
    virtual bool connectByDescriptor(const QString& descriptor) = 0;
    // A server and user as a CONNECT line or a fast-connect button names them; an empty
    // password takes the saved one, else the Connect window asks.
    virtual bool tryConnect(const QString& server, const QString& user, const QString& password) = 0;
    // A server by its text, as a fast-connect button connects: the Connect window's provider and
    // user with the saved password. False on failure (reported); the program is then disconnected.
    virtual bool connectServer(const QString& server) = 0;
    virtual void disconnect() = 0;
    // The Connect window, modally.
    virtual void showConnectWindow() = 0;
    // A task was just opened: its stored connection, else the Connect window's initial
    // connection when it can connect without asking, else the Connect window shown.
    virtual void connectOpenedTask() = 0;
    // Fast-connect button n (0..3) of the current group.
    virtual void pressFastConnect(int button) = 0;
    // The colour (0xRRGGBB) of the server's fast-connect slot; -1 when it has none.
    virtual int serverColour(const QString& server) = 0;
    // The user the Connect window's user box shows, as typed (not the form sent to the server).
    virtual QString connectWindowUser() const = 0;
};

// Opening windows and showing things in them.
class Navigator {
public:
    virtual ~Navigator() = default;
    // The SQL window of a task file (found or created), shown.
    virtual void openSqlWindow(const QString& fileName) = 0;
    // text appended as a new statement to the SQL window of a task file, coloured and run when
    // asked.
    virtual void showInSqlWindow(const QString& fileName, const QString& text, bool run, bool colour) = 0;
    // The same, left where it is: the window is found or opened without being shown, and the
    // text is neither coloured nor run (a record of what ran elsewhere).
    virtual void appendToSqlWindow(const QString& fileName, const QString& text) = 0;
    // The first rows of a table or view of an owner (empty: the current user), run at once.
    virtual void viewTableData(const QString& name, const QString& owner) = 0;
    // The activity window with the task's activity queries.
    virtual void showActivity() = 0;
    // The all-objects window of a file name (found or created), shown.
    virtual void openAllObjects(const QString& fileName) = 0;
    // A source window for a text file (found, or created when the file exists), shown; false
    // when nothing was shown (a missing file is reported).
    virtual bool openFileWindow(const QString& path) = 0;
    // An object's code in a source window, at a line when line > 0; false when nothing was
    // opened (the reasons were shown).
    virtual bool showObjectCode(const QString& type, const QString& owner, const QString& name, int line) = 0;
    // New stored code from the model file of a kind ("Package", "View", "Trigger").
    virtual void newStoredCode(const QString& kind) = 0;
    // The table window of a table of an owner (empty: the current user).
    virtual void describeTable(const QString& name, const QString& owner) = 0;
    // The same for the FROM table of a SQL window's statement: for 15 seconds, Enter on a column
    // of that table window inserts the column's name into the asking window through insert
    // (hasSelection tells whether the asking editor has a selection).
    virtual void describeTableAskedBy(const QString& name, CommandWindow& asking, std::function<bool()> hasSelection,
                                      std::function<void(const QString& text)> insert) = 0;
    // The script the table window writes for a table (CREATE TABLE, keys, indexes, comments,
    // triggers); nothing when the table is not found (reported).
    virtual std::optional<QString> tableCreateDDL(const QString& name, const QString& owner) = 0;
    // The objects that reference a name; with a type ("Trigger"), only the objects of that type.
    // Every implementation keeps the same default.
    virtual void referencedBy(const QString& name, const QString& type = QString()) = 0;
    // "View Code": the code of what an identifier names (a package member found in its body);
    // from a SQL window, statement stands in for an empty identifier with its FROM table.
    virtual void viewCode(const QString& identifier, const QString& statement) = 0;
    // The same from a SQL window that can take a column back: when its statement's FROM table
    // stands in for the identifier, the window asks as describeTableAskedBy does.
    virtual void viewCodeAskedBy(const QString& identifier, const QString& statement, CommandWindow& asking,
                                 std::function<bool()> hasSelection, std::function<void(const QString& text)> insert) = 0;
    // "Column of ?": the tables that have the identifier's column.
    virtual void columnOf(const QString& identifier) = 0;
    // The objects whose names are like a pattern.
    virtual void listObjectsLike(const QString& pattern) = 0;
    // The SQL options window, modally.
    virtual void showSqlOptions() = 0;
};

// Stored code on the server, for script commands.
class StoredCode {
public:
    virtual ~StoredCode() = default;
    // COMPILE: loads the file into a hidden source window and compiles it; true on success
    // (on failure the window is left showing its errors).
    virtual bool compileFile(const QString& file) = 0;
    // SAVE: the stored source of an object; nothing when it is not found.
    virtual std::optional<QString> readObjectSource(const QString& type, const QString& owner, const QString& name) = 0;
};

// Work on every server of the current fast-connect group marked "Sincronize".
class SynchronizedServers {
public:
    virtual ~SynchronizedServers() = default;
    // The statement on the current server, then on every synchronized one, after a question when
    // asked; the current connection is put back at the end. The result table ("Date", "Server",
    // "Result": one row per server reached), or nothing when the question was declined. Raises,
    // running nothing, while the current connection holds changes not yet committed.
    virtual std::shared_ptr<db::Recordset> executeOnAll(const QString& statement, bool ask) = 0;
    // step run while connected to each synchronized server other than the current one; the
    // current connection is put back at the end. Raises as executeOnAll does.
    virtual void forEachOtherServer(const std::function<void()>& step) = 0;
};

// The activity log.
class ActivitySink {
public:
    virtual ~ActivitySink() = default;
    virtual void log(const QString& action, const QString& text, const QString& result, const QString& server,
                     const QString& fileName) = 0;
};

// One statement the user ran, as the run history keeps it.
struct StatementRun {
    QString statement;
    QString server;
    QString user;
    double seconds = 0;
    long long rows = -1;  // -1: the statement gave no count
    bool failed = false;
    QString error;
};

// The run history: every statement run from any window or from kelvora-sql.
class RunHistorySink {
public:
    virtual ~RunHistorySink() = default;
    // Cheap: the run is queued and written in batches.
    virtual void record(const StatementRun& run) = 0;
    // Writes what is queued now (before a search, before the store closes); false on failure.
    virtual bool flush() = 0;
};

// Told of each statement run from the program (after the run history has it): features that
// keep what the server holds read it again after a statement that changes it. Cheap, never throws.
class StatementObserver {
public:
    virtual ~StatementObserver() = default;
    virtual void statementRan(const StatementRun& run) = 0;
};

// The open task's own settings ([State] Connection and the like).
class TaskSettings {
public:
    virtual ~TaskSettings() = default;
    virtual bool taskOpen() const = 0;
    // Nothing is read or written while no task is open.
    virtual QString read(const QString& section, const QString& key) const = 0;
    virtual void write(const QString& section, const QString& key, const QString& value) = 0;
};

// The control keys every window forwards (Ctrl+1, Ctrl+W, Ctrl+F5..F8).
class ControlKeys {
public:
    virtual ~ControlKeys() = default;
    // key is a Qt::Key; returns whether the key was used.
    virtual bool handle(int key, Qt::KeyboardModifiers modifiers) = 0;
};

// Programs of the desktop.
class Desktop {
public:
    virtual ~Desktop() = default;
    // A file with its associated program, in a working folder. False when it failed (reported).
    virtual bool shellOpen(const QString& file, const QString& folder) = 0;
    // A command line in a folder: the first word (a "double-quoted" one may hold blanks) is the
    // program, the rest its parameters. False when it failed (reported).
    virtual bool shellRun(const QString& commandLine, const QString& folder) = 0;
    // Two files side by side in the compare tool.
    virtual void compareFiles(const QString& left, const QString& right) = 0;
};

// Told when a connection opens (features that prepare the server for themselves).
class ConnectionObserver {
public:
    virtual ~ConnectionObserver() = default;
    virtual void connected() = 0;
};

// The error of a feature or window kind the run does not have: "<what> is not available".
[[noreturn]] void RaiseFeatureUnavailable(const QString& what);
// The bound navigator; raises "<what> is not available" when the run has none.
Navigator& NavigatorFor(const QString& what);

// One activity-log entry through the bound sink; nothing when none is bound.
void LogActivity(const QString& action, const QString& text, const QString& result, const QString& server,
                 const QString& fileName);

// One run recorded through the bound history (nothing when none is bound), then told to the
// statement observers.
void RecordRun(const StatementRun& run);
