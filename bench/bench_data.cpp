/*
 * Builds the benchmark tables by running the external sqlite3 shell, then opens connections and
 * recordsets on them. Each builder runs at most once per process, behind a function-local static,
 * and every later call returns the same path. BigDatabase's file lives in a temporary folder that
 * is removed when the process exits. BigDatabase10m's file stays in a fixed folder across runs. An
 * empty path means the build failed, and callers check for it.
 */
#include "bench/bench_data.h"
#include "db/odbc_connection.h"
#include "db/recordset.h"
#include "foundation/startup.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Makes the big table of the given rows in a new file; false (reason on stderr) on failure.
bool MakeBigTable(const QString& path, long long rows) {
    QProcess p;
    // The whole script is passed as one argument. The recursive CTE counts x from 1 to rows, so
    // ids run from 1 to rows, and note is null for every id divisible by 9.
    p.start(QStringLiteral("sqlite3"),
            {path, QStringLiteral("create table big(id integer primary key, name text, qty integer, price real, created datetime,"
                                  " note varchar(40));"
                                  "with recursive c(x) as (select 1 union all select x + 1 from c where x < %1)"
                                  " insert into big select x, 'name ' || x || ' ' || substr('abcdefghijklmnop', 1 + x % 10, 6),"
                                  " x % 97, x * 0.25, datetime(1700000000 + x * 60, 'unixepoch'),"
                                  " case when x % 9 = 0 then null else 'note ' || (x % 1000) end from c;")
                       .arg(rows)});
    // The wait has no time limit. A shell that cannot be started also makes the wait return false
    // and is reported.
    if (p.waitForFinished(-1) && p.exitCode() == 0) return true;
    std::fprintf(stderr, "bench: sqlite3 failed: %s\n", p.readAllStandardError().constData());
    return false;
}

}  // namespace

const QString& BigDatabase() {
    // The folder is a static, so the file exists until the process exits and is deleted with the
    // folder.
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath(QStringLiteral("big.db3"));
        // A failed build stores empty text in the static, and later calls return that without
        // trying again.
        return MakeBigTable(path, kBigRows) ? path : QString();
    }();
    return file;
}

const QString& BigDatabase10m() {
    static const QString file = [] {
        const QDir dir(QStringLiteral(KELVORA_BENCH_DATA_DIR));
        dir.mkpath(QStringLiteral("."));
        const QString path = dir.filePath(QStringLiteral("big10m.db3"));
        // Any existing file at this path is taken as complete, without counting its rows.
        if (QFileInfo::exists(path)) return path;
        // Built under another name and renamed when complete: a run stopped half way leaves no
        // file that looks finished.
        const QString partial = path + QStringLiteral(".part");
        // Removes what a stopped earlier build left behind, so the shell starts with a fresh file.
        QFile::remove(partial);
        std::fprintf(stderr, "bench: making %s (once)\n", qPrintable(path));
        if (!MakeBigTable(partial, kBig10mRows) || !QFile::rename(partial, path)) return QString();
        return path;
    }();
    return file;
}

double BigTableTextBytes(const QString& database) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"),
            {database, QStringLiteral("select sum(coalesce(length(id),0) + coalesce(length(name),0) + coalesce(length(qty),0)"
                                      " + coalesce(length(price),0) + coalesce(length(created),0) + coalesce(length(note),0))"
                                      " from big")});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().toDouble();
}

std::unique_ptr<db::Connection> OpenBigDatabase(BigDatabaseEngine engine) {
    auto c = engine == BigDatabaseEngine::Native ? db::CreateSqliteConnection() : db::CreateOdbcConnection();
    // Always opens BigDatabase's file, never the 10,000,000-row one. A failed open is only
    // reported, and the connection is still returned.
    if (!c->open(SqliteConnectionString(BigDatabase()), QString(), QString())) std::fprintf(stderr, "bench: %s\n", qPrintable(c->errorText()));
    return c;
}

std::unique_ptr<db::Recordset> FetchBig(db::Connection& connection) {
    auto rs = connection.openRecordset(QString::fromLatin1(kBigQuery));
    if (!rs) std::fprintf(stderr, "bench: %s\n", qPrintable(connection.errorText()));
    return rs;
}
