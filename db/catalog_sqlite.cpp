#include "db/catalog.h"
#include <QSet>
#include <sqlite3.h>

namespace db {
namespace {

// The engine's own keyword list, so a name that a newer engine reserves is quoted too.
const QSet<QString>& SqliteKeywords() {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        const int count = sqlite3_keyword_count();
        for (int i = 0; i < count; ++i) {
            const char* word = nullptr;
            int length = 0;
            if (sqlite3_keyword_name(i, &word, &length) == SQLITE_OK)
                set.insert(QString::fromLatin1(word, length).toUpper());
        }
        return set;
    }();
    return words;
}

bool PlainIdentifier(const QString& name) {
    if (name.isEmpty()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar ch = name[i];
        const bool letter = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || ch == u'_';
        const bool digit = ch >= u'0' && ch <= u'9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return !SqliteKeywords().contains(name.toUpper());
}

class SqliteCatalog : public Catalog {
public:
    QString engineName() const override { return QStringLiteral("SQLite"); }

    QString quoteIdentifier(const QString& name) const override {
        if (PlainIdentifier(name)) return name;
        QString quoted = name;
        quoted.replace(u'"', QStringLiteral("\"\""));
        return u'"' + quoted + u'"';
    }

    // SQLite keeps names as typed and compares them without regard to case.
    QString foldName(const QString& typed) const override { return typed; }
};

}  // namespace

std::unique_ptr<Catalog> MakeSqliteCatalog() { return std::make_unique<SqliteCatalog>(); }

}  // namespace db
