#pragma once
// A scripted server: a Connection that answers SQL texts (exact, or regular expressions that
// must match the whole text) with canned recordsets, row counts, output parameters or errors,
// and records every call in order. Tests of engine-specific paths run against it.
//
//   ScriptedConnection server;
//   server.answerQuery("select 1 from dual", one);
//   server.answerError(QRegularExpression("drop .*"), "ORA-00942: table or view does not exist");
//   ... code under test ...
//   EXPECT_EQ(server.sent(), QStringList({"select 1 from dual", "<commit>"}));
//
// Several answers for the same text are used in turn; the last one then keeps answering.
// Transaction calls are sent as "<begin>", "<commit>" and "<rollback>" and can be answered
// (an error answer makes them fail). The server starts open.
#include "db/connection.h"
#include "db/recordset.h"
#include <QRegularExpression>
#include <QStringList>
#include <map>
#include <optional>

namespace db {

struct ScriptedAnswer {
    std::optional<Recordset> recordset;   // rows of a query
    long long rowsAffected = 0;
    std::vector<DbError> errors;          // non-empty: the call fails with them
    std::map<QString, QVariant> outputs;  // output parameters by name (case-insensitive)
};

class ScriptedConnection : public Connection {
public:
    struct Call {
        enum class Kind { Open, Close, Execute, Query, Begin, Commit, Rollback, Cancel };
        Kind kind = Kind::Execute;
        QString text;                       // the statement; the connection string for Open
        std::vector<Parameter> parameters;  // as sent
        bool operator==(const Call&) const = default;
    };

    ScriptedConnection();
    ~ScriptedConnection() override;

    void on(const QString& sql, ScriptedAnswer answer);
    void on(const QRegularExpression& pattern, ScriptedAnswer answer);
    void answerQuery(const QString& sql, const Recordset& rows);
    void answerQuery(const QRegularExpression& pattern, const Recordset& rows);
    void answerRows(const QString& sql, long long rowsAffected);
    void answerRows(const QRegularExpression& pattern, long long rowsAffected);
    void answerError(const QString& sql, const QString& description, long number = Error::Generic,
                     const QString& source = QStringLiteral("Scripted server"));
    void answerError(const QRegularExpression& pattern, const QString& description, long number = Error::Generic,
                     const QString& source = QStringLiteral("Scripted server"));
    void answerOutputs(const QString& sql, std::map<QString, QVariant> outputs);

    // What a text without an answer gets: by default success, no rows, a recordset without
    // fields. With strict set it fails with "No scripted answer for: " + the text.
    void setStrict(bool strict) { strict_ = strict; }
    // The next opens fail with this error (an empty description lets them succeed again).
    void failOpen(const DbError& error) { openError_ = error; }

    const std::vector<Call>& calls() const { return calls_; }
    // The texts of the calls in order: statements as sent, "<begin>", "<commit>",
    // "<rollback>", "<open>", "<close>", "<cancel>".
    QStringList sent() const;
    // Statements only (queries and executes), in order.
    QStringList statements() const;
    void clearCalls() { calls_.clear(); }
    // Forgets every answer given so far.
    void clearAnswers() { rules_.clear(); }

    bool open(const QString& connectionString, const QString& user, const QString& password) override;
    void close() override;
    bool isOpen() const override { return open_; }
    QString connectionString() const override { return connectionString_; }
    bool execute(const QString& sql, long long* rowsAffected = nullptr) override;
    bool execute(const QString& sql, std::vector<Parameter>& parameters, long long* rowsAffected = nullptr) override;
    std::unique_ptr<Recordset> openRecordset(const QString& sql, const RecordsetOptions& options = {}) override;
    bool beginTransaction() override;
    bool commit() override;
    bool rollback() override;
    void cancel() override;

private:
    struct Rule {
        QString exact;
        std::optional<QRegularExpression> pattern;
        std::vector<ScriptedAnswer> answers;  // used in turn; the last one stays
    };
    ScriptedAnswer answerFor(const QString& text);
    bool fails(const ScriptedAnswer& answer);
    bool endTransaction(bool commit);
    Rule& ruleFor(const QString& exact, const std::optional<QRegularExpression>& pattern);

    std::vector<Rule> rules_;
    std::vector<Call> calls_;
    bool open_ = true;
    bool strict_ = false;
    std::atomic<bool> cancelRequested_{false};
    QString connectionString_ = QStringLiteral("Scripted");
    DbError openError_;
};

}  // namespace db
