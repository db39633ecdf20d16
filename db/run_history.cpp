#include "db/run_history.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "foundation/ini_store.h"
#include "foundation/text_helpers.h"
#include <QRegularExpression>
#include <string_view>

namespace {
const QString kMask = QStringLiteral("**********");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
// Rows per insert statement, well under SQLite's variable limit: a batch goes in fifties, then
// tens, then ones, three texts the connection keeps prepared. Preparing costs about 13,000
// instructions a row, once a process; each statement run pays again for finding its place in
// the table and its indexes (about 19,000): for a script's thousand runs fifty rows cost less
// than a hundred or thirty-two.
constexpr int kChunks[] = {50, 10, 1};
constexpr int kColumns = 9;
// Runs the background writer gathers into one transaction at most.
constexpr size_t kGathered = 200;

// The full-text index is fed when a search needs it, not at every run: run_history_state
// says up to which id it holds the statements (every run at or below it is indexed, none above).
// A run written costs no index work; the first search after many runs indexes them in one
// statement. The delete trigger forgets only what was indexed (a 'delete' of a row the index
// never held corrupts it), and lowers the mark when the run at it goes, so that a reused id
// is never taken for indexed.
constexpr int kSchemaVersion = 2;
const char* const kSchema[] = {
    "create table if not exists run_history(id integer primary key, fecha text not null, server text, "
    "username text, taskid integer, taskname text, ms real, rows integer, error text, statement text not null)",
    "create virtual table if not exists run_history_fts using fts5(statement, content='run_history', "
    "content_rowid='id')",
    // A file whose index another version fed by trigger after ours marked it: made again whole.
    "insert into run_history_fts(run_history_fts) select 'rebuild' where exists "
    "(select 1 from sqlite_master where name = 'run_history_state') and exists "
    "(select 1 from sqlite_master where type = 'trigger' and name = 'run_history_ai')",
    "create table if not exists run_history_state(version integer not null, indexed integer not null)",
    "insert into run_history_state(version, indexed) select 0, 0 where not exists (select 1 from run_history_state)",
    // Made by the insert trigger (an older file, or rebuilt above): every run is indexed.
    "update run_history_state set indexed = (select coalesce(max(id), 0) from run_history) "
    "where exists (select 1 from sqlite_master where type = 'trigger' and name = 'run_history_ai')",
    "drop trigger if exists run_history_ai",
    "drop trigger if exists run_history_ad",
    "create trigger run_history_ad after delete on run_history when old.id <= (select indexed from run_history_state) begin "
    "insert into run_history_fts(run_history_fts, rowid, statement) values ('delete', old.id, old.statement); "
    "update run_history_state set indexed = (select coalesce(max(id), 0) from run_history where id < old.id) "
    "where indexed = old.id; end",
    "create index if not exists run_history_server on run_history(server, id)",
    "create index if not exists run_history_fecha on run_history(fecha)",
    "create index if not exists run_history_errors on run_history(id) where error is not null",
};

const QString kColumnsList = QStringLiteral("h.id, h.fecha, h.statement, h.server, h.username, h.taskid, h.taskname, h.ms, h.rows, h.error");

// A password as written: a "quoted" or 'quoted' one may hold blanks.
const QString kSecret = QStringLiteral(R"(("[^"]*"|'(?:[^']|'')*'|[^\s;]+))");

db::Parameter Value(const QVariant& v) {
    db::Parameter p;
    p.type = v.typeId() == QMetaType::LongLong ? db::Type::BigInt
             : v.typeId() == QMetaType::Double ? db::Type::Double
                                               : db::Type::VarChar;
    p.value = v;
    return p;
}

QString TimeText(const QDateTime& t) { return t.toString(kTimeFormat); }

// The QString a value holds, made one when it holds something else: written in place.
QString& TextIn(QVariant& value) {
    if (value.typeId() != QMetaType::QString) value = QString();
    return *static_cast<QString*>(value.data());
}

// The same text for a moment given as UTC milliseconds and the local offset: a batch pays for
// one time-zone look-up, not one per run. Written over text, which keeps its buffer when it
// can (a batch's time column).
void LocalTimeText(qint64 utcMs, int offsetSeconds, QString& text) {
    const qint64 ms = utcMs + qint64(offsetSeconds) * 1000;
    qint64 days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
    const qint64 inDay = ms - days * 86400000;
    days += 719468;  // days from 0000-03-01
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
    if (year < 0 || year > 9999) {
        text = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(kTimeFormat);
        return;
    }
    // Digits written by hand: a formatted print per run cost more than the rest of the text.
    text.resize(23);
    QChar* out = text.data();
    const auto put = [&out](qint64 value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10) out[i] = QChar(u'0' + char16_t(value % 10));
        out += digits;
    };
    const auto sep = [&out](char16_t c) { *out++ = QChar(c); };
    put(year, 4), sep(u'-'), put(month, 2), sep(u'-'), put(day, 2), sep(u' ');
    put(inDay / 3600000, 2), sep(u':'), put(inDay / 60000 % 60, 2), sep(u':'), put(inDay / 1000 % 60, 2), sep(u'.');
    put(inDay % 1000, 3);
}

// The insert of that many runs.
QString InsertText(int rows) {
    QString sql = QStringLiteral("insert into run_history(fecha, statement, server, username, taskid, taskname, ms, rows, error) values ");
    for (int i = 0; i < rows; ++i) sql += i == 0 ? QStringLiteral("(?,?,?,?,?,?,?,?,?)") : QStringLiteral(",(?,?,?,?,?,?,?,?,?)");
    return sql;
}

QString ErrorOf(const db::Connection& db) {
    const QString text = db.errorText();
    return text.isEmpty() ? QStringLiteral("local.db3 could not be written") : text;
}
}  // namespace

long long HistoryLimitIn(const QString& optionsFile) {
    bool ok = false;
    const long long limit = IniRead(QStringLiteral("SQL Options"), QStringLiteral("History Limit"), optionsFile).toLongLong(&ok);
    return ok && limit > 0 ? limit : kDefaultHistoryLimit;
}

namespace {
// Whether the text holds "identified" or "conn" in any case: one pass for both words, as every
// statement recorded is asked. A character beyond ASCII might fold to one of their letters: the
// text is then left to IndexOfCaseless.
bool HoldsSecretWord(const QString& text) {
    const char16_t* d = QStringView(text).utf16();
    const qsizetype n = text.size();
    // c | 0x20 is a lowercase ASCII letter only for that letter in either case.
    const auto wordAt = [&](qsizetype i, std::string_view word) {
        if (n - i < qsizetype(word.size())) return false;
        for (size_t k = 0; k < word.size(); ++k)
            if ((d[i + qsizetype(k)] | 0x20) != word[k]) return false;
        return true;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i];
        if (c >= 0x80)
            return IndexOfCaseless(text, QLatin1String("identified")) >= 0 || IndexOfCaseless(text, QLatin1String("conn")) >= 0;
        const char16_t lower = c | 0x20;
        if ((lower == u'i' && wordAt(i, "identified")) || (lower == u'c' && wordAt(i, "conn"))) return true;
    }
    return false;
}
}  // namespace

QString MaskStatementSecrets(const QString& statement) {
    // Most statements hold neither word: no pattern is run on them.
    if (!HoldsSecretWord(statement)) return statement;
    QString text = statement;
    // IDENTIFIED BY [VALUES] secret [REPLACE old]
    static const QRegularExpression identified(
        QStringLiteral(R"((\bidentified\s+by\s+(?:values\s+)?))") + kSecret + QStringLiteral(R"((\s+replace\s+)?)") +
            QStringLiteral(R"((("[^"]*"|'(?:[^']|'')*'|[^\s;]+)?))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    for (auto it = identified.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from) + m.captured(1) + kMask;
        if (!m.captured(3).isEmpty() && !m.captured(4).isEmpty()) out += m.captured(3) + kMask;
        else out += m.captured(3) + m.captured(4);
        from = m.capturedEnd();
    }
    text = out + text.mid(from);
    // CONNECT user/secret[@server] (and CONN), at the start of any line.
    static const QRegularExpression connect(QStringLiteral(R"((^[ \t]*conn(?:ect)?[ \t]+[^\s/@]+/)("[^"]*"|[^\s@]+))"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::MultilineOption);
    text.replace(connect, QStringLiteral("\\1") + kMask);
    return text;
}

QString WithoutRunLines(const QString& statement) {
    // Looking for the one character first is a fraction of looking for the text.
    if (!statement.contains(u'#') || !statement.contains(QLatin1String("--Run #"))) return statement;
    static const QRegularExpression line(QStringLiteral(R"(^[ \t]*--Run #[^\r\n]*(\r?\n|$))"),
                                         QRegularExpression::MultilineOption);
    QString text = statement;
    text.remove(line);
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    text.truncate(end);
    return text;
}

QDateTime HistoryDate(const QString& text, bool endOfDay) {
    const QString t = QString(text).replace(QLatin1Char('T'), QLatin1Char(' ')).trimmed();
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"})
        if (QDateTime when = QDateTime::fromString(t, QString::fromLatin1(format)); when.isValid()) return when;
    const QDate day = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid()) return {};
    return endOfDay ? day.endOfDay() : day.startOfDay();
}

QString OneLineStatement(const QString& statement) {
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    return QString(statement).replace(blanks, QStringLiteral(" ")).trimmed();
}

QString HistoryMatchText(const QString& words) {
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    static const QRegularExpression wordChar(QStringLiteral(R"([\p{L}\p{N}])"));
    const QStringList list = words.split(blanks, Qt::SkipEmptyParts);
    const bool typing = !words.isEmpty() && !words.back().isSpace();
    QStringList terms;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // A word of punctuation only has no token to look for.
        if (!list[i].contains(wordChar)) continue;
        QString term = QLatin1Char('"') + QString(list[i]).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        if (typing && i == list.size() - 1) term += QLatin1Char('*');
        terms << term;
    }
    return terms.join(QLatin1Char(' '));
}

namespace {
enum class HistoryState { Old, Current, Behind };

// The schema's version (unless a trigger of an older version came back) and whether runs wait
// to be indexed, in one query: every start of kelvora-sql and every search asks.
HistoryState StateOf(db::Connection& db) {
    db::RecordsetOptions options;
    options.lockType = db::LockType::ReadOnly;
    static const QString sql = QStringLiteral(
        "select version, exists (select 1 from run_history where id > indexed) from run_history_state "
        "where not exists (select 1 from sqlite_master where type = 'trigger' and name = 'run_history_ai')");
    const std::unique_ptr<db::Recordset> rst = db.openRecordset(sql, options);
    if (!rst) {
        db.clearErrors();  // no such table: not made yet
        return HistoryState::Old;
    }
    if (rst->recordCount() != 1 || rst->valueAt(0, 0).toLongLong() != kSchemaVersion) return HistoryState::Old;
    return rst->valueAt(0, 1).toLongLong() != 0 ? HistoryState::Behind : HistoryState::Current;
}

// Indexes the runs written since the last search, in one transaction with the new mark.
bool IndexNewRuns(db::Connection& db) {
    static const QString index = QStringLiteral(
        "insert into run_history_fts(rowid, statement) select id, statement from run_history "
        "where id > (select indexed from run_history_state);\n"
        "update run_history_state set indexed = (select coalesce(max(id), indexed) from run_history)");
    return db.execute(index);
}

bool MakeHistoryTables(db::Connection& db) {
    // A log of runs: with a write-ahead log each batch commits without waiting for the disk
    // (the connection's synchronous NORMAL), and the file stays whole after a crash; a power
    // cut may lose the last batches only. Best effort: inside a transaction (the activity
    // window may hold one) the journal stays as it is, and the runs are written all the same.
    if (!db.inTransaction() && !db.execute(QStringLiteral("pragma journal_mode = wal"))) db.clearErrors();
    // The statements in one text run as one transaction: a new file pays one commit, and a
    // failure leaves nothing half made (an older file is brought up to date whole or not at all).
    static const QString schema = [] {
        QString text;
        for (const char* sql : kSchema) text += QString::fromLatin1(sql) + QLatin1String(";\n");
        return text + QStringLiteral("update run_history_state set version = %1").arg(kSchemaVersion);
    }();
    return db.execute(schema);
}
}  // namespace

bool CreateHistoryTables(db::Connection& db) { return StateOf(db) != HistoryState::Old || MakeHistoryTables(db); }

std::vector<HistoryEntry> SearchHistory(db::Connection& db, const HistoryQuery& query, QString* error) {
    std::vector<HistoryEntry> found;
    db::RecordsetOptions options;
    options.lockType = db::LockType::ReadOnly;
    QString where;
    const auto condition = [&](const QString& text, const QVariant& value) {
        where += (where.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) + text;
        if (value.isValid()) options.parameters.push_back(Value(value));
    };
    const QString match = HistoryMatchText(query.words);
    QString sql;
    if (!match.isEmpty()) {
        // The index is brought up to date first: a search sees every run written.
        const HistoryState state = StateOf(db);
        if ((state == HistoryState::Old && !MakeHistoryTables(db)) || (state != HistoryState::Current && !IndexNewRuns(db))) {
            if (error) *error = ErrorOf(db);
            return found;
        }
        sql = QStringLiteral("select ") + kColumnsList +
              QStringLiteral(" from run_history_fts f join run_history h on h.id = f.rowid");
        condition(QStringLiteral("run_history_fts match ?"), match);
    } else {
        sql = QStringLiteral("select ") + kColumnsList + QStringLiteral(" from run_history h");
    }
    if (!query.server.isEmpty()) condition(QStringLiteral("h.server = ?"), query.server);
    if (query.taskId != 0) condition(QStringLiteral("h.taskid = ?"), query.taskId);
    if (query.errorsOnly) condition(QStringLiteral("h.error is not null"), QVariant());
    if (query.since.isValid()) condition(QStringLiteral("h.fecha >= ?"), TimeText(query.since));
    if (query.until.isValid()) condition(QStringLiteral("h.fecha <= ?"), TimeText(query.until));
    sql += where + (match.isEmpty() ? QStringLiteral(" order by h.id desc") : QStringLiteral(" order by f.rowid desc")) +
           QStringLiteral(" limit ") + QString::number(qMax(1, query.limit));
    const std::unique_ptr<db::Recordset> rst = db.openRecordset(sql, options);
    if (!rst) {
        if (error) *error = db.errorText();
        return found;
    }
    const qint64 count = rst->recordCount();
    found.reserve(size_t(count));
    for (qint64 r = 0; r < count; ++r) {
        HistoryEntry e;
        e.id = rst->valueAt(r, 0).toLongLong();
        e.when = QDateTime::fromString(rst->valueAt(r, 1).toString(), kTimeFormat);
        e.statement = rst->valueAt(r, 2).toString();
        e.server = rst->valueAt(r, 3).toString();
        e.user = rst->valueAt(r, 4).toString();
        e.taskId = rst->valueAt(r, 5).toLongLong();
        e.taskName = rst->valueAt(r, 6).toString();
        e.milliseconds = rst->valueAt(r, 7).toDouble();
        const QVariant rows = rst->valueAt(r, 8);
        e.rows = rows.isNull() ? -1 : rows.toLongLong();
        const QVariant failure = rst->valueAt(r, 9);
        e.failed = !failure.isNull();
        e.error = failure.toString();
        found.push_back(std::move(e));
    }
    if (error) error->clear();
    return found;
}

RunHistory::RunHistory(db::Connection& db, long long limit, TaskProvider task)
    : db_(db), limit_(limit), task_(std::move(task)) {}

RunHistory::~RunHistory() { flush(); }

void RunHistory::record(const StatementRun& run) { recordAt(run, QDateTime::currentMSecsSinceEpoch()); }

void RunHistory::recordAt(const StatementRun& run, qint64 utcMs) {
    HistoryEntry e;
    e.statement = MaskStatementSecrets(WithoutRunLines(run.statement));
    e.server = run.server;
    e.user = run.user;
    if (task_) std::tie(e.taskId, e.taskName) = task_();
    e.milliseconds = run.seconds * 1000.0;
    e.rows = run.rows;
    e.failed = run.failed;
    // A failure without a message still reads as one.
    e.error = run.failed && run.error.isEmpty() ? QStringLiteral("Error") : run.error;
    const bool first = queue_.empty();
    queue_.push_back(std::move(e));
    times_.push_back(utcMs);
    if (first && onPending_) onPending_();
}

bool RunHistory::flush() {
    if (queue_.empty()) return true;
    std::vector<HistoryEntry> batch;
    batch.swap(queue_);
    std::vector<qint64> times;
    times.swap(times_);
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    if (!db_.isOpen()) {
        error_ = QStringLiteral("The local database is not open");
        return false;
    }
    if (!ready_ && !CreateHistoryTables(db_)) {
        error_ = ErrorOf(db_);
        return false;
    }
    ready_ = true;
    // The activity window may hold a transaction open on local.db3: the runs join it, and a
    // failure here leaves it to its owner.
    const bool own = !db_.inTransaction();
    if (own && !db_.beginTransaction()) {
        error_ = ErrorOf(db_);
        return false;
    }
    bool ok = true;
    static const QString inserts[] = {InsertText(kChunks[0]), InsertText(kChunks[1]), InsertText(kChunks[2])};
    static constexpr int kTypes[kColumns] = {db::Type::VarChar, db::Type::VarChar, db::Type::VarChar,
                                             db::Type::VarChar, db::Type::BigInt,  db::Type::VarChar,
                                             db::Type::Double,  db::Type::BigInt,  db::Type::VarChar};
    // One set of parameters for the whole batch, its values set in place: a run binds nine
    // values, and making and dropping a QVariant and a Parameter for each cost as much as binding it.
    std::vector<db::Parameter> parameters;
    for (size_t at = 0; ok && at < batch.size();) {
        int chunk = 0;
        while (batch.size() - at < size_t(kChunks[chunk])) ++chunk;
        const size_t n = size_t(kChunks[chunk]);
        if (parameters.size() != n * kColumns) {
            parameters.resize(n * kColumns);
            for (size_t k = 0; k < parameters.size(); ++k) parameters[k].type = kTypes[k % kColumns];
        }
        for (size_t i = 0; i < n; ++i) {
            const HistoryEntry& e = batch[at + i];
            db::Parameter* p = &parameters[i * kColumns];
            LocalTimeText(times[at + i], offset, TextIn(p[0].value));
            p[1].value.setValue(e.statement);
            p[2].value.setValue(e.server);
            p[3].value.setValue(e.user);
            p[4].value.setValue(qlonglong(e.taskId));
            p[5].value.setValue(e.taskName);
            p[6].value.setValue(e.milliseconds);
            if (e.rows < 0) p[7].value.clear();
            else p[7].value.setValue(qlonglong(e.rows));
            if (e.failed) p[8].value.setValue(e.error);
            else p[8].value.clear();
        }
        ok = db_.execute(inserts[chunk], parameters);
        at += n;
    }
    // Only the overflow goes: ids grow by one, so the oldest are a range of the key.
    if (ok && limit_ > 0) {
        std::vector<db::Parameter> limit{Value(QVariant(limit_))};
        ok = db_.execute(QStringLiteral("delete from run_history where id <= (select max(id) from run_history) - ?"), limit);
    }
    if (!ok) {
        error_ = ErrorOf(db_);
        if (own) db_.rollback();
        return false;
    }
    if (own && !db_.commit()) {
        error_ = ErrorOf(db_);
        db_.rollback();
        return false;
    }
    error_.clear();
    return true;
}

BackgroundRunHistory::BackgroundRunHistory(Opener open, long long limit, std::chrono::milliseconds gather)
    : open_(std::move(open)), limit_(limit), gather_(gather), thread_([this] { work(); }) {}

BackgroundRunHistory::BackgroundRunHistory(std::unique_ptr<db::Connection> db, long long limit,
                                           std::chrono::milliseconds gather)
    : BackgroundRunHistory([given = std::make_shared<std::unique_ptr<db::Connection>>(std::move(db))](QString*) {
          return std::move(*given);
      }, limit, gather) {}

BackgroundRunHistory::~BackgroundRunHistory() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void BackgroundRunHistory::record(const StatementRun& run) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.emplace_back(run, QDateTime::currentMSecsSinceEpoch());
        ++recordedCount_;
        // The writer wants to hear of the first run (to start gathering) and of a full batch,
        // not of every run between: each wake-up is a system call.
        wake = pending_.size() == 1 || pending_.size() == kGathered;
    }
    if (wake) wake_.notify_one();
}

bool BackgroundRunHistory::flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (writtenCount_ < recordedCount_) {
        // The writer may be gathering: nothing more is coming, it writes now.
        flushing_ = true;
        wake_.notify_one();
    }
    // Also the store's opening is waited for: a failure to open is told even without runs.
    written_.wait(lock, [this] { return openDone_ && writtenCount_ >= recordedCount_; });
    flushing_ = false;
    return error_.isEmpty();
}

QString BackgroundRunHistory::errorText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

bool BackgroundRunHistory::opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !openFailed_;
}

void BackgroundRunHistory::work() {
    QString openError;
    db_ = open_(&openError);
    if (db_) history_ = std::make_unique<RunHistory>(*db_, limit_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!history_) {
        openFailed_ = true;
        error_ = openError.isEmpty() ? QStringLiteral("local.db3 could not be opened") : openError;
    }
    openDone_ = true;
    written_.notify_all();
    bool behind = false;  // runs came while the last batch was written
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        if (pending_.empty()) return;  // stopping with nothing left
        // A moment more gathers a script's first runs into one transaction. Once the writer is
        // behind, the runs gather while it writes: waiting more would only leave a longer
        // batch for the final flush to wait for.
        if (!behind)
            wake_.wait_for(lock, gather_, [this] { return stop_ || flushing_ || pending_.size() >= kGathered; });
        std::vector<std::pair<StatementRun, qint64>> batch;
        batch.swap(pending_);
        const quint64 upTo = recordedCount_;
        if (!history_) {  // no store: the runs go nowhere, and flush says so
            writtenCount_ = upTo;
            written_.notify_all();
            continue;
        }
        lock.unlock();
        for (const auto& [run, when] : batch) history_->recordAt(run, when);
        const bool ok = history_->flush();
        const QString error = ok ? QString() : history_->errorText();
        lock.lock();
        writtenCount_ = upTo;
        if (!ok && error_.isEmpty()) error_ = error;
        written_.notify_all();
        behind = !pending_.empty();
    }
}
