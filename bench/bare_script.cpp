// The floor for script.1k: a Qt program that runs a script's statements straight through the
// SQLite library and nothing else: no run lines, no file written back, no history. What it
// costs over the sqlite3 shell is what loading Qt costs any program built on it.
// bare_script FILE DATABASE: the statements of FILE, separated by "--*--" lines, in one
// transaction ended by the script's own commit.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <sqlite3.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) return 2;
    const QByteArray text = file.readAll();
    // The library set up as kelvora-sql sets it up: no memory statistics, no locks inside.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK || sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
    for (const QByteArray& part : text.split('\n')) {
        // One statement a line in the bench's script; the separators and blank lines are skipped.
        const QByteArray statement = part.trimmed();
        if (statement.isEmpty() || statement == "--*--") continue;
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v2(db, statement.constData(), int(statement.size()), &prepared, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return 1;
        }
        const int rc = sqlite3_step(prepared);
        sqlite3_finalize(prepared);
        if (rc != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return 1;
        }
    }
    return sqlite3_close(db) == SQLITE_OK ? 0 : 1;
}
