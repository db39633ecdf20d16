#include "db/scripted_connection.h"
#include "db/result_fill.h"
#include "db/write_back.h"

namespace db {

namespace {

QString MarkerOf(ScriptedConnection::Call::Kind kind) {
    using Kind = ScriptedConnection::Call::Kind;
    switch (kind) {
    case Kind::Open: return QStringLiteral("<open>");
    case Kind::Close: return QStringLiteral("<close>");
    case Kind::Begin: return QStringLiteral("<begin>");
    case Kind::Commit: return QStringLiteral("<commit>");
    case Kind::Rollback: return QStringLiteral("<rollback>");
    case Kind::Cancel: return QStringLiteral("<cancel>");
    default: return {};
    }
}

ScriptedAnswer ErrorAnswer(const QString& description, long number, const QString& source) {
    ScriptedAnswer a;
    a.errors.push_back(DbError{number, source, description, QStringLiteral("HY000"), number == Error::Generic ? 0 : number});
    return a;
}

}  // namespace

ScriptedConnection::ScriptedConnection() = default;
ScriptedConnection::~ScriptedConnection() = default;

ScriptedConnection::Rule& ScriptedConnection::ruleFor(const QString& exact, const std::optional<QRegularExpression>& pattern) {
    for (Rule& r : rules_) {
        if (pattern ? (r.pattern && r.pattern->pattern() == pattern->pattern()) : (!r.pattern && r.exact == exact)) return r;
    }
    Rule r;
    r.exact = exact;
    if (pattern) r.pattern = QRegularExpression(QRegularExpression::anchoredPattern(pattern->pattern()), pattern->patternOptions());
    rules_.push_back(std::move(r));
    return rules_.back();
}

void ScriptedConnection::on(const QString& sql, ScriptedAnswer answer) { ruleFor(sql, std::nullopt).answers.push_back(std::move(answer)); }

void ScriptedConnection::on(const QRegularExpression& pattern, ScriptedAnswer answer) {
    ruleFor(QString(), pattern).answers.push_back(std::move(answer));
}

void ScriptedConnection::answerQuery(const QString& sql, const Recordset& rows) {
    ScriptedAnswer a;
    a.recordset = rows;
    on(sql, std::move(a));
}

void ScriptedConnection::answerQuery(const QRegularExpression& pattern, const Recordset& rows) {
    ScriptedAnswer a;
    a.recordset = rows;
    on(pattern, std::move(a));
}

void ScriptedConnection::answerRows(const QString& sql, long long rowsAffected) {
    ScriptedAnswer a;
    a.rowsAffected = rowsAffected;
    on(sql, std::move(a));
}

void ScriptedConnection::answerRows(const QRegularExpression& pattern, long long rowsAffected) {
    ScriptedAnswer a;
    a.rowsAffected = rowsAffected;
    on(pattern, std::move(a));
}

void ScriptedConnection::answerError(const QString& sql, const QString& description, long number, const QString& source) {
    on(sql, ErrorAnswer(description, number, source));
}

void ScriptedConnection::answerError(const QRegularExpression& pattern, const QString& description, long number,
                                     const QString& source) {
    on(pattern, ErrorAnswer(description, number, source));
}

void ScriptedConnection::answerOutputs(const QString& sql, std::map<QString, QVariant> outputs) {
    ScriptedAnswer a;
    a.outputs = std::move(outputs);
    on(sql, std::move(a));
}

ScriptedAnswer ScriptedConnection::answerFor(const QString& text) {
    auto take = [](Rule& r) {
        if (r.answers.size() == 1) return r.answers.front();
        ScriptedAnswer a = std::move(r.answers.front());
        r.answers.erase(r.answers.begin());
        return a;
    };
    for (Rule& r : rules_)
        if (!r.pattern && r.exact == text && !r.answers.empty()) return take(r);
    for (Rule& r : rules_)
        if (r.pattern && r.pattern->match(text).hasMatch() && !r.answers.empty()) return take(r);
    if (strict_) return ErrorAnswer(QStringLiteral("No scripted answer for: ") + text, Error::Generic, QStringLiteral("Scripted server"));
    return {};
}

bool ScriptedConnection::fails(const ScriptedAnswer& answer) {
    if (answer.errors.empty()) return false;
    setErrors(answer.errors);
    return true;
}

QStringList ScriptedConnection::sent() const {
    QStringList out;
    for (const Call& c : calls_)
        out << (c.kind == Call::Kind::Execute || c.kind == Call::Kind::Query ? c.text : MarkerOf(c.kind));
    return out;
}

QStringList ScriptedConnection::statements() const {
    QStringList out;
    for (const Call& c : calls_)
        if (c.kind == Call::Kind::Execute || c.kind == Call::Kind::Query) out << c.text;
    return out;
}

bool ScriptedConnection::open(const QString& connectionString, const QString& user, const QString& password) {
    Turn turn(*this);
    if (!turn) return false;
    close();
    clearErrors();
    calls_.push_back(Call{Call::Kind::Open, connectionString, {}});
    if (!openError_.description.isEmpty()) {
        setError(openError_);
        return false;
    }
    const ScriptedAnswer a = answerFor(MarkerOf(Call::Kind::Open));
    if (fails(a)) return false;
    connectionString_ = connectionString;
    open_ = true;
    setInTransaction(false);
    renewLink();
    return true;
}

void ScriptedConnection::close() {
    if (!open_) return;
    Turn turn(*this, Turn::Mode::CancelAndWait);
    calls_.push_back(Call{Call::Kind::Close, {}, {}});
    open_ = false;
    setInTransaction(false);
    transactionEnded(TransactionEnd::RolledBack);
    renewLink();
}

bool ScriptedConnection::execute(const QString& sql, long long* rowsAffected) {
    std::vector<Parameter> none;
    return execute(sql, none, rowsAffected);
}

bool ScriptedConnection::execute(const QString& sql, std::vector<Parameter>& parameters, long long* rowsAffected) {
    if (rowsAffected) *rowsAffected = -1;
    Turn turn(*this);
    if (!turn) return false;
    clearErrors();
    if (!open_) {
        setClosedError();
        return false;
    }
    calls_.push_back(Call{Call::Kind::Execute, sql, parameters});
    const ScriptedAnswer a = answerFor(sql);
    if (fails(a)) return false;
    for (size_t i = 0; i < parameters.size(); ++i) {
        Parameter& p = parameters[i];
        if (p.direction == ParameterDirection::Input) continue;
        for (const auto& [name, value] : a.outputs) {
            if (name.compare(p.name, Qt::CaseInsensitive) == 0 || name == QString::number(i + 1)) p.value = value;
        }
    }
    if (rowsAffected) *rowsAffected = a.rowsAffected;
    statementRan(sql);
    return true;
}

std::unique_ptr<Recordset> ScriptedConnection::openRecordset(const QString& sql, const RecordsetOptions& options) {
    Turn turn(*this);
    if (!turn) return nullptr;
    clearErrors();
    if (!nested()) cancelRequested_ = false;
    if (!open_) {
        setClosedError();
        return nullptr;
    }
    calls_.push_back(Call{Call::Kind::Query, sql, options.parameters});
    ScriptedAnswer a = answerFor(sql);
    if (fails(a)) return nullptr;
    if (!options.sink) {
        auto rs = std::make_unique<Recordset>(a.recordset ? *a.recordset : Recordset());
        rs->moveFirst();
        rs->setLockType(options.lockType);
        if (!options.disconnect) {
            QString schema, table;
            DetermineUpdateTable(rs->fields(), sql, &schema, &table);
            rs->attach(link(), schema, table);
        }
        statementRan(sql);
        return rs;
    }
    // Streamed: the canned rows (in their shown order) go out in blocks as a server's would.
    const Recordset canned = a.recordset ? *a.recordset : Recordset();
    auto rs = std::make_unique<Recordset>();
    for (const Field& f : canned.fields()) rs->appendField(f);
    BlockFill fill(*rs, options);
    const qint64 count = canned.recordCount();
    for (qint64 row = 0; row < count;) {
        if (cancelRequested_) {
            fill.stop(CancelledError());
            break;
        }
        Recordset& target = fill.rows();
        const qint64 rows = std::min(fill.room(), count - row);
        for (qint64 r = row; r < row + rows; ++r) {
            const qint64 physical = canned.bookmarkAt(r);
            for (int f = 0; f < canned.fieldCount(); ++f) target.column(f).appendFrom(canned.column(f), size_t(physical));
        }
        row += rows;
        if (!fill.endRows(rows)) break;
    }
    if (!fill.stopReason()) fill.finish();
    FinishRecordset(*rs, sql, options, link(), {}, fill.stopReason());
    statementRan(sql);
    return rs;
}

bool ScriptedConnection::beginTransaction() {
    Turn turn(*this);
    if (!turn) return false;
    clearErrors();
    if (!open_) {
        setClosedError();
        return false;
    }
    calls_.push_back(Call{Call::Kind::Begin, {}, {}});
    if (refuseNestedTransaction()) return false;
    if (fails(answerFor(MarkerOf(Call::Kind::Begin)))) return false;
    setInTransaction(true);
    return true;
}

bool ScriptedConnection::endTransaction(bool commitIt) {
    Turn turn(*this);
    if (!turn) return false;
    clearErrors();
    if (!open_) {
        setClosedError();
        return false;
    }
    const Call::Kind kind = commitIt ? Call::Kind::Commit : Call::Kind::Rollback;
    calls_.push_back(Call{kind, {}, {}});
    if (refuseWithoutTransaction()) return false;
    if (fails(answerFor(MarkerOf(kind)))) return false;
    if (!(attributes() & (commitIt ? Xact::CommitRetaining : Xact::AbortRetaining))) setInTransaction(false);
    transactionEnded(commitIt ? TransactionEnd::Committed : TransactionEnd::RolledBack);
    return true;
}

bool ScriptedConnection::commit() { return endTransaction(true); }
bool ScriptedConnection::rollback() { return endTransaction(false); }

void ScriptedConnection::cancel() {
    cancelRequested_ = true;
    calls_.push_back(Call{Call::Kind::Cancel, {}, {}});
}

}  // namespace db
