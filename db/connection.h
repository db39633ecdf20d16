#pragma once
// The database-access layer: one interface for every engine. OdbcConnection (unixODBC) is the
// real one, SqliteConnection reaches SQLite files through the library itself; ScriptedConnection
// answers canned SQL for tests.
#include "db/field_types.h"
#include <QString>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace db {

struct DbError {
    long number = 0;       // native code when the driver gives one, else a generic failure code
    QString source;        // driver or layer that reported it
    QString description;   // the message text
    QString sqlState;
    long nativeCode = 0;
};

// Error numbers of the layer itself (the callers test some of them).
namespace Error {
enum : long {
    Generic = -2147467259,         // a driver failure that carries no native code
    NoCurrentRecord = 3021,        // BOF or EOF, or the current record was deleted
    ReadOnly = 3251,               // the recordset does not allow the change
    FieldNotFound = 3265,
    TypeMismatch = 3421,
    ConnectionClosed = 3709,       // the connection is closed or invalid
    NotConnected = 3704,           // the recordset has no connection to write to
    RowChanged = -2147217864,      // optimistic write found no row: changed or deleted meanwhile
    RowNotUnique = 3640,           // the values that find a row written back match more rows than one
    Cancelled = -2147217842,
    BadCriteria = 3001,
    NoUpdateTable = -2147217895,   // no single base table to write changes to
    Busy = 3711,                   // another thread is running a statement on the connection
    MemoryLimit = -2147024882,     // the result would pass RecordsetOptions::memoryLimit
};
}

// Transaction attributes: with them, commit or rollback leaves a new transaction open.
namespace Xact {
enum : int { CommitRetaining = 131072, AbortRetaining = 262144 };
}

enum class ParameterDirection { Input = 1, Output = 2, InputOutput = 3, ReturnValue = 4 };

struct Parameter {
    QString name;
    int type = Type::VarChar;  // field type code
    ParameterDirection direction = ParameterDirection::Input;
    qint64 size = 0;           // text and binary: buffer size of output values
    QVariant value;            // null (invalid) sends NULL; output values come back here
    bool operator==(const Parameter&) const = default;
};

// The type a parameter is bound as: its own, or the one its value holds for Variant and Empty
// and for a value its own type would change (a text or a fraction in an integer column).
int BindingType(const Parameter& p);

enum class LockType { ReadOnly = 1, Pessimistic = 2, Optimistic = 3, BatchOptimistic = 4 };

class Recordset;

struct RecordsetOptions {
    // ReadOnly refuses edits. Optimistic writes each row to the source table as it is updated;
    // BatchOptimistic keeps edits pending until updateBatch (or locally, once disconnected).
    LockType lockType = LockType::BatchOptimistic;
    // Drop the link to the connection after the fetch: edits then stay in the recordset.
    bool disconnect = true;
    // Look up the source table's primary key for the fields' key flags. Recordsets that stay
    // connected always do; for others it is a catalog query per open, so it is asked for.
    bool keyInfo = false;
    // Called about every 1,024 fetched rows with the count so far; false stops the fetch. A
    // caller can let its event loop run here, so that a timer can cancel().
    std::function<bool(qint64 rows)> progress;
    // Streaming: when set, the rows are handed over in blocks as they come instead of kept. Each
    // block is a recordset of the result's fields holding that block's rows only; the callee
    // keeps it (moved). Called on the fetching thread. The first block is small (so that the
    // first rows show at once), later ones grow (see result_fill.h). False stops the fetch.
    // The recordset openRecordset returns then has the fields and what the fetch's end decides
    // (key flags, lock type, update table, link) but no rows; Recordset::finishFrom gives that
    // to the recordset the blocks were appended to. A fetch stopped by the sink, cancel() or
    // the memory limit still returns it, with stopped() telling why; the blocks handed over
    // so far stay the caller's.
    std::function<bool(Recordset&& block)> sink;
    // Bytes the rows may take (0: no limit). The fetch stops when the rows would pass it and
    // keeps what it has: the recordset comes back with stopped() set to an Error::MemoryLimit
    // error. Kept whole, the recordset's memoryUsage() is watched (it may pass by one batch);
    // streamed, the bytes of the rows handed over are counted and a block that would pass is
    // not handed over (a recordset growing by appendRows holds up to twice as much until its
    // shrinkToFit).
    qint64 memoryLimit = 0;
    // Input values for the "?" markers of the query, in order (as execute takes them).
    std::vector<Parameter> parameters;
};

class Connection;

// How the open transaction ended.
enum class TransactionEnd { Committed, RolledBack };

// What running a statement does to the open transaction, told by its text. ddlCommits: the
// engine commits the open transaction when it runs DDL (and when a new one begins).
enum class StatementEffect { None, Changes, Begins, Commits, RollsBack };
StatementEffect TransactionEffectOf(const QString& sql, bool ddlCommits);

// The statement creates, changes, renames or drops an object (CREATE, ALTER but not ALTER
// SESSION/SYSTEM, DROP, RENAME), past leading blanks and comments.
bool ChangesDictionary(const QString& sql);

struct TransactionListeners;

// Keeps a listener of Connection::onTransactionEnd; it stops listening when this goes (or is
// reset), and is harmless when the connection went first.
class TransactionListening {
public:
    TransactionListening() = default;
    TransactionListening(std::weak_ptr<TransactionListeners> listeners, int id) : listeners_(std::move(listeners)), id_(id) {}
    ~TransactionListening() { reset(); }
    TransactionListening(const TransactionListening&) = delete;
    TransactionListening& operator=(const TransactionListening&) = delete;
    TransactionListening(TransactionListening&& other) noexcept;
    TransactionListening& operator=(TransactionListening&& other) noexcept;
    // Once it returns the listener is not running and is not called again.
    void reset();

private:
    std::weak_ptr<TransactionListeners> listeners_;
    int id_ = 0;
};

// What a connected recordset holds: the connection lives as long as it is open; close()
// or destruction clears the pointer, so a recordset never writes through a dead connection.
struct ConnectionLink {
    Connection* connection = nullptr;
};

class Connection {
public:
    Connection();
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens with a full ODBC connection string, user and password (either may be empty).
    virtual bool open(const QString& connectionString, const QString& user, const QString& password) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The connection string given to the last open.
    virtual QString connectionString() const = 0;

    // Runs a statement that returns no rows; rowsAffected gets the count (-1 when unknown).
    virtual bool execute(const QString& sql, long long* rowsAffected = nullptr) = 0;
    // The same with parameters bound to the "?" markers in order; output values are written
    // back into the parameters.
    virtual bool execute(const QString& sql, std::vector<Parameter>& parameters, long long* rowsAffected = nullptr) = 0;
    // Runs a query into a client-side recordset. Nothing on failure (see errors()). A statement
    // that gives no rows yields a recordset without fields.
    virtual std::unique_ptr<Recordset> openRecordset(const QString& sql, const RecordsetOptions& options = {}) = 0;

    // Transactions. Begin turns automatic commit off; commit and rollback end the transaction
    // and, with the matching retaining attribute set, leave a new one open.
    //
    // One statement at a time: while a thread runs open, execute, openRecordset or a
    // transaction call (a fetch included, with its progress and sink callbacks), the same calls
    // from any other thread fail at once with Error::Busy; the running thread may call again
    // from its callbacks. close() (and the destructor) cancels the running statement and waits
    // for it to end. cancel() may be called from any thread at any time.
    virtual bool beginTransaction() = 0;
    virtual bool commit() = 0;
    virtual bool rollback() = 0;
    bool inTransaction() const { return inTransaction_; }
    int attributes() const { return attributes_; }
    void setAttributes(int attributes) { attributes_ = attributes; }

    // Asks the running statement to stop; safe to call from a timer callback or another thread.
    virtual void cancel() = 0;

    // Quote for identifiers that are not plain names.
    virtual QString identifierQuote() const { return QStringLiteral("\""); }
    // What the server calls itself ("PostgreSQL", "MariaDB", ...); empty when it does not say.
    virtual QString dbmsName() const { return {}; }
    // The engine commits the open transaction when it runs DDL (Oracle, MariaDB). Asked at every
    // statement run: an engine that knows its answer gives it without reading its name.
    virtual bool ddlCommits() const;

    // Statements run since the transaction began may have changed data that is neither
    // committed nor rolled back yet. Any statement that is not a plain query counts.
    bool holdsUncommittedChanges() const { return uncommitted_; }
    // listener is told each time the transaction ends: a commit or rollback call, a statement
    // that ends it (COMMIT, ROLLBACK, DDL where the engine commits it), closing. It runs on the
    // thread that ran the statement, as long as the returned object is kept.
    [[nodiscard]] TransactionListening onTransactionEnd(std::function<void(TransactionEnd)> listener);

    // The errors of the last failed call made on the calling thread, most important first; a
    // successful call clears them. Each thread sees the outcome of its own calls.
    virtual const std::vector<DbError>& errors() const;
    void clearErrors();
    // All errors joined as one description.
    QString errorText() const;

    // For recordsets opened updatable on this connection.
    std::shared_ptr<ConnectionLink> link() const { return link_; }

protected:
    // Held by every call that uses the connection, for its length (see above). False when
    // another thread holds it: the busy error is then set.
    class Turn {
    public:
        enum class Mode { FailWhenBusy, CancelAndWait };
        explicit Turn(Connection& connection, Mode mode = Mode::FailWhenBusy);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        explicit operator bool() const { return taken_; }

    private:
        Connection& c_;
        bool taken_ = false;
    };

    // The calling thread's turn is inside another of its calls (a fetch's callback).
    bool nested();
    void setError(DbError error);
    void setErrors(std::vector<DbError> errors);
    void setClosedError();
    // True, with the error set, when a transaction is already open (begin does not nest).
    bool refuseNestedTransaction();
    // True, with the error set, when no transaction is open to end.
    bool refuseWithoutTransaction();
    // Recordsets attached so far lose their connection (on close).
    void renewLink();
    // A transaction begun or ended holds no changes.
    void setInTransaction(bool on) {
        inTransaction_ = on;
        uncommitted_ = false;
    }
    // Each implementation reports every statement it ran successfully, and every end of the
    // transaction by its own calls (commit, rollback, close).
    void statementRan(const QString& sql);
    void transactionEnded(TransactionEnd end);

private:
    std::vector<DbError>& ownErrors();

    // Per thread; map nodes stay put, so a thread's reference survives others' inserts.
    mutable std::mutex errorsMutex_;
    std::map<std::thread::id, std::vector<DbError>> errors_;
    std::shared_ptr<ConnectionLink> link_;
    std::atomic<int> attributes_{0};
    std::atomic<bool> inTransaction_{false};
    std::atomic<bool> uncommitted_{false};
    std::shared_ptr<TransactionListeners> transactionListeners_;

    std::mutex turnMutex_;
    std::condition_variable turnFree_;
    std::thread::id turnOwner_;
    int turnDepth_ = 0;
};

// The error of a call refused because another thread is running a statement.
DbError BusyError();
// The error of a statement stopped by cancel().
DbError CancelledError();

std::unique_ptr<Connection> CreateOdbcConnection();
std::unique_ptr<Connection> CreateSqliteConnection();

}  // namespace db
