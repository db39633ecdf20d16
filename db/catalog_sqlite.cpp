#include "db/catalog.h"
#include "db/catalog_sqlite_text.h"
#include "db/recordset.h"
#include "foundation/error.h"
#include <QRegularExpression>
#include <QSet>
#include <array>
#include <algorithm>
#include <map>
#include <sqlite3.h>

namespace db {
namespace {

// The engine's own keyword list, so a name that a newer engine reserves is quoted too.
const QSet<QString>& SqliteKeywords() {
    // Built once, on the first call, as a function-local static; names are stored upper-cased, so
    // callers upper-case the name they look up.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        const int count = sqlite3_keyword_count();
        for (int i = 0; i < count; ++i) {
            const char* word = nullptr;
            int length = 0;
            // An index whose name cannot be read is skipped rather than ending the list.
            if (sqlite3_keyword_name(i, &word, &length) == SQLITE_OK)
                set.insert(QString::fromLatin1(word, length).toUpper());
        }
        return set;
    }();
    return words;
}

// A name goes unquoted only when it is ASCII letters, digits and underscores, does not start with
// a digit and is no keyword. For example "order_2" stays plain, "2x" fails on its first character,
// and "Order" becomes "ORDER", a keyword, so it is quoted.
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

    // Embedded double quotes are doubled, so a"b comes out as "a""b"; an empty name also fails
    // PlainIdentifier and comes out as "".
    QString quoteIdentifier(const QString& name) const override {
        if (PlainIdentifier(name)) return name;
        QString quoted = name;
        quoted.replace(u'"', QStringLiteral("\"\""));
        return u'"' + quoted + u'"';
    }

    // SQLite keeps names as typed and compares them without regard to case.
    QString foldName(const QString& typed) const override { return typed; }

    std::vector<CatalogObject> objects(Connection& c, const QString& type, const QString& owner,
                                       const QString& namePattern) const override;
    std::optional<CatalogTable> table(Connection& c, const QString& owner, const QString& name) const override;
    QString tableDdl(Connection& c, const QString& owner, const QString& name) const override;
    std::optional<QString> source(Connection& c, const QString& type, const QString& owner,
                                  const QString& name) const override;
    std::vector<CatalogObject> usedBy(Connection& c, const QString& owner, const QString& name) const override;
    std::vector<CatalogObject> uses(Connection& c, const QString& owner, const QString& name) const override;
    QString explainStatement(const QString& statement) const override;
    QStringList planLines(Connection& c, const QString& statement) const override;
    std::vector<CompileError> compile(Connection& c, const QString& type, const QString& owner, const QString& name,
                                      const QString& text) const override;
    std::vector<CatalogObject> completionObjects(Connection& c) const override;
    std::vector<CatalogTableColumn> ownerColumns(Connection& c, const QString& owner, const QString& table) const override;

private:
    // An EXPLAIN of a statement that would fire the trigger: preparing it builds the trigger's
    // program, so a body naming what does not exist fails, and nothing runs. Empty: none.
    QString firingStatement(Connection& c, const QString& owner, const QString& trigger) const;

    // The schema's catalogue table: "main" when owner is empty.
    QString master(const QString& owner) const {
        // The schema name goes through quoteIdentifier as well, so an attached schema named "my
        // db" gives "my db".sqlite_master.
        return quoteIdentifier(owner.isEmpty() ? QStringLiteral("main") : owner) + QStringLiteral(".sqlite_master");
    }
};

using Rows = std::vector<QVariantList>;

// The connection's last error text is appended when there is one; otherwise the message is `what`
// alone.
[[noreturn]] void Fail(Connection& c, const QString& what) {
    const QString why = c.errorText();
    throw RaisedError(int(Error::Generic), QStringLiteral("SQLite"), why.isEmpty() ? what : what + QStringLiteral(": ") + why);
}

// Every row of a catalogue query, "?" bound to texts in order; a failing query raises.
Rows ReadRows(Connection& c, const QString& sql, const QStringList& texts = {}) {
    // A null recordset makes Fail throw, so callers never see a partial result. Every field of
    // every row is copied, and the whole result is held in memory.
    const std::unique_ptr<Recordset> rs = c.openRecordset(sql, CatalogQueryOptions(texts));
    if (!rs) Fail(c, QStringLiteral("The catalogue could not be read"));
    Rows rows;
    for (; !rs->eof(); rs->moveNext()) {
        QVariantList row;
        for (int f = 0; f < rs->fieldCount(); ++f) row << rs->value(f);
        rows.push_back(std::move(row));
    }
    return rows;
}

// An invalid (NULL) value gives a null QString.
QString Text(const QVariant& v) { return v.isValid() ? v.toString() : QString(); }

// The words the windows show for the engine's object types.
QString TypeWord(const QString& sqliteType) { return sqliteType.toUpper(); }

// The engine's type for a window's word; empty when SQLite has no such objects.
QString SqliteType(const QString& typeWord) {
    // Compared in lower case, so "Table" and "TABLE" both match. The result is the lower-case word
    // that sqlite_master's type column holds, and a word such as "FUNCTION" gives an empty string.
    const QString lower = typeWord.toLower();
    for (const char* type : {"table", "view", "index", "trigger"})
        if (lower == QLatin1String(type)) return lower;
    return {};
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

void SortObjects(std::vector<CatalogObject>& objects) {
    // Type and owner compare exactly and the name without case. std::unique then depends on this
    // order to find neighbours: a TABLE "t" and a TABLE "T" in the same schema sort next to each
    // other, and only the first is kept.
    std::sort(objects.begin(), objects.end(), [](const CatalogObject& a, const CatalogObject& b) {
        if (a.type != b.type) return a.type < b.type;
        if (a.owner != b.owner) return a.owner < b.owner;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    objects.erase(std::unique(objects.begin(), objects.end(),
                              [](const CatalogObject& a, const CatalogObject& b) {
                                  return a.type == b.type && a.owner == b.owner && SameName(a.name, b.name);
                              }),
                  objects.end());
}

CatalogObject Object(const QString& sqliteType, const QString& owner, const QString& name) {
    CatalogObject o;
    o.type = TypeWord(sqliteType);
    o.owner = owner;
    o.name = name;
    // objects() may later downgrade this to INVALID.
    o.status = QStringLiteral("VALID");
    return o;
}

// The statement does not prepare; a served database's refusal of it tells nothing of the object.
bool Fails(Connection& c, const QString& sql) {
    // Opening succeeds means the statement prepares. On failure, an empty error list still counts
    // as failing, and only a first error whose native code is SQLITE_AUTH is excluded.
    if (c.openRecordset(sql, CatalogQueryOptions())) return false;
    return c.errors().empty() || c.errors().front().nativeCode != SQLITE_AUTH;
}

// The schema's name as objects carry it: "main" is empty.
QString OwnerWord(const QString& schema) {
    // "MAIN" in any case maps to empty; "temp" and attached schemas keep their names.
    return schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ? QString() : schema;
}

std::vector<CatalogObject> SqliteCatalog::objects(Connection& c, const QString& type, const QString& owner,
                                                  const QString& namePattern) const {
    QString sqliteType;
    // An empty type takes all four kinds; a type SQLite lacks returns an empty list before any
    // query runs.
    if (!type.isEmpty() && (sqliteType = SqliteType(type)).isEmpty()) return {};
    QStringList schemas;
    const Rows databases = ReadRows(c, QStringLiteral("select name from pragma_database_list order by seq"));
    for (const QVariantList& row : databases) {
        const QString schema = Text(row.value(0));
        // Owner "*" takes every schema, temp included. An empty owner takes only main, and any
        // other owner is matched without case.
        if (owner == QLatin1String("*") || (owner.isEmpty() ? schema == QLatin1String("main") : SameName(owner, schema)))
            schemas << schema;
    }
    std::vector<CatalogObject> found;
    for (const QString& schema : schemas) {
        // Automatic indexes have no text; the engine's own tables are not the user's objects.
        QString sql = QStringLiteral("select type, name from ") + master(schema) +
                      QStringLiteral(" where type in ('table', 'view', 'index', 'trigger') and substr(name, 1, 7) <> 'sqlite_'"
                                     " and sql is not null");
        QStringList texts;
        if (!sqliteType.isEmpty()) {
            sql += QStringLiteral(" and type = ?");
            texts << sqliteType;
        }
        // "%" alone matches every name, so the filter is dropped. The ? placeholders are appended
        // in the same order as `texts`: type first, then pattern.
        if (!namePattern.isEmpty() && namePattern != QLatin1String("%")) {
            sql += QStringLiteral(" and name like ?");
            texts << namePattern;
        }
        for (const QVariantList& row : ReadRows(c, sql, texts)) {
            CatalogObject o = Object(Text(row.value(0)), OwnerWord(schema), Text(row.value(1)));
            // The engine takes a view or a trigger body naming what does not exist and fails
            // only when it is read or fires.
            const QString check = o.type == QLatin1String("VIEW")
                                      ? QStringLiteral("select * from ") + qualified(schema, o.name) + QStringLiteral(" limit 0")
                                      : o.type == QLatin1String("TRIGGER") ? firingStatement(c, schema, o.name) : QString();
            // Only views and triggers are probed; a trigger for which firingStatement finds no
            // statement keeps VALID.
            if (!check.isEmpty() && Fails(c, check)) o.status = QStringLiteral("INVALID");
            found.push_back(std::move(o));
        }
    }
    SortObjects(found);
    return found;
}

// The stored row of a table or view: type, name as stored, CREATE text.
std::optional<std::array<QString, 3>> Stored(Connection& c, const QString& masterTable, const QString& name,
                                             const QString& types) {
    // `types` is pasted into the SQL as a literal list, so callers pass fixed text such as
    // "'table', 'view'". The name matches without case, and the first row is taken.
    const Rows rows = ReadRows(c, QStringLiteral("select type, name, sql from ") + masterTable + QStringLiteral(" where type in (") +
                                      types + QStringLiteral(") and name = ? collate nocase"),
                               {name});
    if (rows.empty()) return std::nullopt;
    return std::array<QString, 3>{Text(rows[0].value(0)), Text(rows[0].value(1)), Text(rows[0].value(2))};
}

QString Action(const QString& action) {
    // NO ACTION is the default and maps to empty; other actions are upper-cased, so "cascade"
    // becomes "CASCADE".
    return action.compare(QLatin1String("NO ACTION"), Qt::CaseInsensitive) == 0 ? QString() : action.toUpper();
}

// Returns nullopt when no table or view has that name. A view returns once its columns are read; a
// table goes on to keys, checks, foreign keys, indexes and triggers.
std::optional<CatalogTable> SqliteCatalog::table(Connection& c, const QString& owner, const QString& name) const {
    const QString schema = owner.isEmpty() ? QStringLiteral("main") : owner;
    const auto stored = Stored(c, master(owner), name, QStringLiteral("'table', 'view'"));
    if (!stored) return std::nullopt;
    const QString& type = (*stored)[0];
    const QString& storedName = (*stored)[1];
    const QString& sql = (*stored)[2];
    CatalogTable t;
    t.owner = OwnerWord(schema);
    t.name = storedName;
    t.type = TypeWord(type);
    // Only a table's text is parsed. A view gets an empty TableText, so columnText finds nothing
    // and its types stay as the engine reports them.
    const sqlite_text::TableText text = type == QLatin1String("table") ? sqlite_text::ParseCreateTable(sql) : sqlite_text::TableText{};
    // The returned pointer points into `text`, which lives until this function returns.
    const auto columnText = [&](const QString& column) -> const sqlite_text::ColumnText* {
        for (const auto& ct : text.columns)
            if (SameName(ct.name, column)) return &ct;
        return nullptr;
    };

    int keyColumns = 0;
    for (const QVariantList& row : ReadRows(c, QStringLiteral("select name, type, \"notnull\", dflt_value, pk, hidden"
                                                              " from pragma_table_xinfo(?, ?) order by cid"),
                                            {storedName, schema})) {
        const int hidden = row.value(5).toInt();
        if (hidden == 1) continue;  // a virtual table's hidden columns
        CatalogColumn col;
        col.name = Text(row.value(0));
        col.type = Text(row.value(1));
        col.notNull = row.value(2).toInt() != 0;
        col.defaultText = Text(row.value(3));
        // pk is the column's 1-based place in the primary key, and 0 when it is not part of it.
        col.keyPosition = row.value(4).toInt();
        if (col.keyPosition > 0) ++keyColumns;
        if (const auto* ct = columnText(col.name)) {
            // The engine spells the common types its own way; the text has them as written.
            col.type = ct->type;
            col.collation = ct->collation;
            col.autoIncrement = ct->autoIncrement;
            if (hidden == 2 || hidden == 3) col.generated = ct->generated;
        }
        col.generatedStored = hidden == 3;
        // The parser's AUTOINCREMENT list applies even to a column that columnText did not find.
        if (text.autoIncrementColumns.contains(col.name, Qt::CaseInsensitive)) col.autoIncrement = true;
        t.columns.push_back(std::move(col));
    }
    // A view has no keys, checks, indexes or triggers to read.
    if (t.type == QLatin1String("VIEW")) return t;
    // AUTOINCREMENT only stands on a sole INTEGER PRIMARY KEY.
    if (keyColumns != 1)
        for (auto& col : t.columns) col.autoIncrement = false;

    t.primaryKeyName = text.primaryKeyName;
    t.checks.reserve(text.checks.size());
    for (const auto& check : text.checks) t.checks.push_back({check.name, check.expression});
    // The stored text says it exactly; the engine's table list would build every view to say it.
    t.options = text.options;

    // The engine numbers foreign keys last written first.
    std::map<int, CatalogForeignKey, std::greater<int>> keys;
    for (const QVariantList& row : ReadRows(c, QStringLiteral("select id, \"table\", \"from\", \"to\", on_update, on_delete"
                                                              " from pragma_foreign_key_list(?, ?) order by id, seq"),
                                            {storedName, schema})) {
        CatalogForeignKey& fk = keys[row.value(0).toInt()];
        fk.refTable = Text(row.value(1));
        fk.columns << Text(row.value(2));
        if (row.value(3).isValid()) fk.refColumns << Text(row.value(3));
        fk.onUpdate = Action(Text(row.value(4)));
        fk.onDelete = Action(Text(row.value(5)));
    }
    // Names come from the parsed text. Each written key is used at most once, as the first unused
    // one with the same columns in the same order, compared without case, so two keys on identical
    // columns are named in the map's order.
    std::vector<bool> named(text.foreignKeys.size(), false);
    for (auto& [id, fk] : keys) {
        for (size_t i = 0; i < text.foreignKeys.size(); ++i) {
            const QStringList& written = text.foreignKeys[i].columns;
            bool same = !named[i] && written.size() == fk.columns.size();
            for (qsizetype k = 0; same && k < written.size(); ++k) same = SameName(written[k], fk.columns[k]);
            if (same) {
                named[i] = true;
                fk.name = text.foreignKeys[i].name;
                break;
            }
        }
        t.foreignKeys.push_back(std::move(fk));
    }

    // An index the engine made for a constraint (origin "u" or "pk") has no sql row in the join,
    // so its text is empty. Only a CREATE INDEX (origin "c") keeps its DDL.
    for (const QVariantList& row : ReadRows(c, QStringLiteral("select l.name, l.\"unique\", l.origin, m.sql from pragma_index_list(?, ?) l"
                                                              " left join ") + master(owner) +
                                                   QStringLiteral(" m on m.type = 'index' and m.name = l.name order by l.name"),
                                            {storedName, schema})) {
        CatalogIndex index;
        index.name = Text(row.value(0));
        index.unique = row.value(1).toInt() != 0;
        const QString origin = Text(row.value(2));
        index.primaryKey = origin == QLatin1String("pk");
        index.fromConstraint = origin != QLatin1String("c");
        const QString indexSql = Text(row.value(3));
        const sqlite_text::IndexText written = sqlite_text::ParseCreateIndex(indexSql);
        if (!index.fromConstraint) index.ddl = indexSql;
        index.where = written.where;
        int term = 0;
        // key = 1 leaves out the auxiliary rowid columns. cid -2 marks an expression, taken by
        // position from the parsed terms: for an index on (a, lower(b)), the second row has cid -2
        // and term 1, so written.terms[1] is used.
        for (const QVariantList& part : ReadRows(c, QStringLiteral("select cid, name, \"desc\" from pragma_index_xinfo(?, ?)"
                                                                   " where key = 1 order by seqno"),
                                                 {index.name, schema})) {
            QString column = part.value(0).toInt() == -2 ? written.terms.value(term) : Text(part.value(1));
            if (part.value(2).toInt()) column += QStringLiteral(" DESC");
            index.columns << column;
            ++term;
        }
        if (origin == QLatin1String("u")) {
            QStringList unique = index.columns;
            // A unique key lists plain column names, so the " DESC" suffix is removed again.
            for (QString& column : unique) column.remove(QRegularExpression(QStringLiteral(" DESC$")));
            t.uniqueKeys.push_back(unique);
        }
        t.indexes.push_back(std::move(index));
    }

    // Triggers are matched to the table by tbl_name without case, then sorted by name.
    for (const QVariantList& row : ReadRows(c, QStringLiteral("select name, sql from ") + master(owner) +
                                                   QStringLiteral(" where type = 'trigger' and tbl_name = ? collate nocase order by name"),
                                            {storedName}))
        t.triggers.push_back({Text(row.value(0)), Text(row.value(1))});
    return t;
}

// Raises when there is no table or view of that name, or when its stored text is empty. Automatic
// indexes have no text and are skipped. For example "CREATE TABLE t(a)" with one index gives
// "CREATE TABLE t(a);\n\nCREATE INDEX i ON t(a);\n".
QString SqliteCatalog::tableDdl(Connection& c, const QString& owner, const QString& name) const {
    const auto stored = Stored(c, master(owner), name, QStringLiteral("'table', 'view'"));
    if (!stored || (*stored)[2].isEmpty())
        throw RaisedError(int(Error::Generic), QStringLiteral("SQLite"), QStringLiteral("No table named %1.").arg(name));
    // The stored texts are the statements that made the table: run again, they make it again.
    QStringList statements{(*stored)[2]};
    for (const QVariantList& row : ReadRows(c, QStringLiteral("select sql from ") + master(owner) +
                                                   QStringLiteral(" where type = 'index' and tbl_name = ? and sql is not null order by name"),
                                            {(*stored)[1]}))
        statements << Text(row.value(0));
    for (const QVariantList& row : ReadRows(c, QStringLiteral("select sql from ") + master(owner) +
                                                   QStringLiteral(" where type = 'trigger' and tbl_name = ? order by name"),
                                            {(*stored)[1]}))
        statements << Text(row.value(0));
    // Each text is trimmed before ";" is added, so every statement ends with exactly one.
    for (QString& statement : statements) statement = statement.trimmed() + u';';
    return statements.join(QStringLiteral("\n\n")) + u'\n';
}

// An empty type accepts any object with text. A type SQLite lacks gives nullopt, and the name
// matches without case.
std::optional<QString> SqliteCatalog::source(Connection& c, const QString& type, const QString& owner,
                                             const QString& name) const {
    QString sql = QStringLiteral("select sql from ") + master(owner) + QStringLiteral(" where name = ? collate nocase and sql is not null");
    QStringList texts{name};
    if (!type.isEmpty()) {
        const QString sqliteType = SqliteType(type);
        if (sqliteType.isEmpty()) return std::nullopt;
        sql += QStringLiteral(" and type = ?");
        texts << sqliteType;
    }
    const Rows rows = ReadRows(c, sql, texts);
    if (rows.empty()) return std::nullopt;
    return Text(rows[0].value(0));
}

// Only the owner's schema is searched: views and triggers whose text names the object, as
// sqlite_text::NamesIn finds it, and tables with a foreign key to it. The object itself is
// skipped.
std::vector<CatalogObject> SqliteCatalog::usedBy(Connection& c, const QString& owner, const QString& name) const {
    std::vector<CatalogObject> found;
    const QString ownerWord = OwnerWord(owner.isEmpty() ? QStringLiteral("main") : owner);
    for (const QVariantList& row : ReadRows(c, QStringLiteral("select type, name, sql from ") + master(owner) +
                                                   QStringLiteral(" where type in ('view', 'trigger') and sql is not null"))) {
        const QString objectName = Text(row.value(1));
        if (SameName(objectName, name)) continue;
        if (sqlite_text::NamesIn(Text(row.value(2))).contains(name, Qt::CaseInsensitive))
            found.push_back(Object(Text(row.value(0)), ownerWord, objectName));
    }
    for (const QVariantList& row : ReadRows(c, QStringLiteral("select distinct m.name from ") + master(owner) +
                                                   QStringLiteral(" m, pragma_foreign_key_list(m.name, ?) f where m.type = 'table'"
                                                                  " and f.\"table\" = ? collate nocase and m.name <> ? collate nocase"),
                                            {owner.isEmpty() ? QStringLiteral("main") : owner, name, name}))
        found.push_back(Object(QStringLiteral("table"), ownerWord, Text(row.value(0))));
    SortObjects(found);
    return found;
}

// Finds the object by name whatever its type, and returns an empty list when it is absent. A table
// yields its foreign-key parents, an index its table, and a view or trigger the tables and views
// its text names.
std::vector<CatalogObject> SqliteCatalog::uses(Connection& c, const QString& owner, const QString& name) const {
    const QString schema = owner.isEmpty() ? QStringLiteral("main") : owner;
    const QString ownerWord = OwnerWord(schema);
    const Rows self = ReadRows(c, QStringLiteral("select type, name, tbl_name, sql from ") + master(owner) +
                                      QStringLiteral(" where name = ? collate nocase"),
                               {name});
    if (self.empty()) return {};
    const QString type = Text(self[0].value(0));
    const QString storedName = Text(self[0].value(1));
    std::vector<CatalogObject> found;
    // The tables and views by name, to tell which names of a text are objects.
    std::map<QString, CatalogObject> known;
    for (const QVariantList& row : ReadRows(c, QStringLiteral("select type, name from ") + master(owner) +
                                                   QStringLiteral(" where type in ('table', 'view') and substr(name, 1, 7) <> 'sqlite_'")))
        known.emplace(Text(row.value(1)).toLower(), Object(Text(row.value(0)), ownerWord, Text(row.value(1))));
    // A self-reference is skipped. A name from a view or trigger that is no known table or view,
    // such as a column or alias, is dropped. A table's parent stays even when it is unknown, and
    // is then listed as a table.
    const auto add = [&](const QString& used) {
        if (SameName(used, storedName)) return;
        const auto it = known.find(used.toLower());
        if (it != known.end()) found.push_back(it->second);
        else if (type == QLatin1String("table")) found.push_back(Object(QStringLiteral("table"), ownerWord, used));
    };
    if (type == QLatin1String("table")) {
        for (const QVariantList& row : ReadRows(c, QStringLiteral("select distinct \"table\" from pragma_foreign_key_list(?, ?)"),
                                                {storedName, schema}))
            add(Text(row.value(0)));
    } else if (type == QLatin1String("index")) {
        add(Text(self[0].value(2)));
    } else {
        for (const QString& used : sqlite_text::NamesIn(Text(self[0].value(3)))) add(used);
    }
    SortObjects(found);
    return found;
}

QString SqliteCatalog::explainStatement(const QString& statement) const {
    QString text = statement.trimmed();
    while (text.endsWith(u';')) text.chop(1);
    return QStringLiteral("EXPLAIN QUERY PLAN ") + text;
}

// Each plan row gives id, parent and detail in columns 0, 1 and 3. A row's level is one more than
// its parent's, and a parent not yet seen (such as 0) gives level 0. Each level indents two
// spaces, so a node whose parent is at level 1 is indented four.
QStringList SqliteCatalog::planLines(Connection& c, const QString& statement) const {
    std::map<int, int> depth;  // by node id
    QStringList lines;
    for (const QVariantList& row : ReadRows(c, explainStatement(statement))) {
        const int id = row.value(0).toInt();
        const int parent = row.value(1).toInt();
        const auto up = depth.find(parent);
        const int level = up == depth.end() ? 0 : up->second + 1;
        depth[id] = level;
        lines << QString(level * 2, u' ') + Text(row.value(3));
    }
    return lines;
}

// The line of the token a syntax error names: the first place where the text cut after that
// token fails to parse with that same error (a cut before it only runs out of input).
int ErrorLine(Connection& c, const QString& text, const QString& message) {
    static const QRegularExpression nearToken(QStringLiteral("near \"(.*)\": syntax error"));
    static const QRegularExpression namedThing(QStringLiteral("^no such (?:table|column|function|collation sequence): (.+)$"));
    if (const auto near = nearToken.match(message); near.hasMatch()) {
        const QString token = near.captured(1);
        qsizetype first = -1;
        for (const sqlite_text::Token& t : sqlite_text::Tokenize(text)) {
            if (text.mid(t.start, t.end - t.start) != token) continue;
            if (first < 0) first = t.start;
            const std::unique_ptr<Recordset> probe =
                c.openRecordset(QStringLiteral("EXPLAIN ") + text.left(t.end), CatalogQueryOptions());
            if (!probe && c.errorText().contains(near.captured(0))) return sqlite_text::LineOf(text, t.start);
        }
        return first < 0 ? 0 : sqlite_text::LineOf(text, first);
    }
    // Trailing whitespace is skipped, so the line is that of the last visible character.
    if (message.contains(QLatin1String("incomplete input"))) {  // the text ran out: its last line
        qsizetype last = text.size();
        while (last > 0 && text[last - 1].isSpace()) --last;
        return sqlite_text::LineOf(text, last);
    }
    if (const auto named = namedThing.match(message); named.hasMatch()) {
        // "no such column: t.c" keeps only "c", then takes the first name token equal to it
        // without case.
        const QString thing = named.captured(1).section(u'.', -1);
        for (const sqlite_text::Token& t : sqlite_text::Tokenize(text))
            if (t.isName() && SameName(t.text, thing)) return sqlite_text::LineOf(text, t.start);
    }
    return 0;
}

// The event word is looked for only before ON, so names later in the trigger do not count. The
// UPDATE sets every non-hidden column to itself, so an UPDATE OF trigger on any of them fires. The
// result is empty when the trigger is missing, no event word comes first, or the table has no such
// columns.
QString SqliteCatalog::firingStatement(Connection& c, const QString& owner, const QString& trigger) const {
    const Rows rows = ReadRows(c, QStringLiteral("select tbl_name, sql from ") + master(owner) +
                                      QStringLiteral(" where type = 'trigger' and name = ? collate nocase"),
                               {trigger});
    if (rows.empty()) return {};
    const QString table = qualified(owner, Text(rows[0].value(0)));
    for (const sqlite_text::Token& t : sqlite_text::Tokenize(Text(rows[0].value(1)))) {
        if (t.is("ON")) break;
        if (t.is("INSERT")) return QStringLiteral("EXPLAIN INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES");
        if (t.is("DELETE")) return QStringLiteral("EXPLAIN DELETE FROM ") + table;
        if (t.is("UPDATE")) {
            QStringList sets;
            // hidden = 0 leaves out generated columns, which an UPDATE cannot assign.
            for (const QVariantList& row : ReadRows(c, QStringLiteral("select name from pragma_table_xinfo(?, ?) where hidden = 0"),
                                                    {Text(rows[0].value(0)), owner.isEmpty() ? QStringLiteral("main") : owner})) {
                const QString column = quoteIdentifier(Text(row.value(0)));
                sets << column + QStringLiteral(" = ") + column;
            }
            if (sets.isEmpty()) return {};
            return QStringLiteral("EXPLAIN UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
        }
    }
    return {};
}

std::vector<CompileError> SqliteCatalog::compile(Connection& c, const QString& type, const QString& owner,
                                                 const QString& name, const QString& text) const {
    // Only views and triggers compile; anything else goes to notAvailable.
    const QString sqliteType = SqliteType(type);
    if (sqliteType != QLatin1String("view") && sqliteType != QLatin1String("trigger"))
        notAvailable(QStringLiteral("Compiling a ") + (type.isEmpty() ? QStringLiteral("object") : type.toLower()));
    // All the work happens under this savepoint, so a failed compile leaves the schema as it was.
    if (!c.execute(QStringLiteral("SAVEPOINT kelvora_compile"))) Fail(c, QStringLiteral("The compile could not start"));
    // The old object goes only when the new one is made: else the savepoint brings it back.
    const QString drop = QStringLiteral("DROP ") + sqliteType.toUpper() + QStringLiteral(" IF EXISTS ") + qualified(owner, name);
    // The engine takes a view or a trigger body naming what does not exist and fails only
    // when it is read or fires: preparing that here makes it a compile error.
    const auto made = [&] {
        if (!c.execute(drop) || !c.execute(text)) return false;
        const QString check = sqliteType == QLatin1String("view")
                                  ? QStringLiteral("select * from ") + qualified(owner, name) + QStringLiteral(" limit 0")
                                  : firingStatement(c, owner, name);
        // A trigger with no firing statement counts as made once its text has run.
        return check.isEmpty() || c.openRecordset(check, CatalogQueryOptions()) != nullptr;
    };
    // Back to the object as it was; a failure to get there is said too, never hidden.
    const auto undo = [&](const QString& why) {
        // ROLLBACK TO keeps the savepoint open, so RELEASE is still needed to end it.
        if (c.execute(QStringLiteral("ROLLBACK TO kelvora_compile")) && c.execute(QStringLiteral("RELEASE kelvora_compile")))
            return why;
        return why + QStringLiteral("\nThe object as it was could not be restored: ") + c.errorText();
    };
    if (made()) {
        if (c.execute(QStringLiteral("RELEASE kelvora_compile"))) return {};
        // The new object was made but the release failed, so the rollback is tried and the error
        // carries no position.
        return {CompileError{0, 0, undo(c.errorText())}};
    }
    // The error is read before undo, whose statements replace the connection's error text.
    // ErrorLine runs after the rollback, so its probes are prepared against the restored schema.
    const QString why = c.errorText();
    const QString said = undo(why);
    return {CompileError{ErrorLine(c, text, why), 0, said}};
}

std::vector<CatalogObject> SqliteCatalog::completionObjects(Connection& c) const {
    // Every attached database at once; "temp" holds this session's own tables only, and a
    // full-text table's shadow tables are its own business.
    std::vector<CatalogObject> found;
    for (const QVariantList& row :
         ReadRows(c, QStringLiteral("select schema, type, name from pragma_table_list where schema <> 'temp'"
                                    " and type in ('table', 'view', 'virtual') and substr(name, 1, 7) <> 'sqlite_'")))
        found.push_back(Object(Text(row.value(1)) == QLatin1String("view") ? QStringLiteral("view") : QStringLiteral("table"),
                               OwnerWord(Text(row.value(0))), Text(row.value(2))));
    return found;
}

// Bindings are the schema, then the table when one is given. The one joined query is tried first.
// If it does not open, each object is read alone, and an object whose columns cannot be read is
// skipped.
std::vector<CatalogTableColumn> SqliteCatalog::ownerColumns(Connection& c, const QString& owner, const QString& table) const {
    const QString schema = owner.isEmpty() ? QStringLiteral("main") : owner;
    const QString objects = QStringLiteral(" m.schema = ? and m.type in ('table', 'view', 'virtual') and substr(m.name, 1, 7) <> 'sqlite_'") +
                            (table.isEmpty() ? QString() : QStringLiteral(" and m.name = ? collate nocase"));
    QStringList texts{schema};
    if (!table.isEmpty()) texts << table;
    std::vector<CatalogTableColumn> out;
    const auto take = [&out](Recordset& rs) {
        for (; !rs.eof(); rs.moveNext()) out.push_back({Text(rs.value(0)), Text(rs.value(1)), Text(rs.value(2))});
    };
    // A virtual table's hidden columns are not the user's.
    if (const std::unique_ptr<Recordset> all = c.openRecordset(
            QStringLiteral("select m.name, p.name, p.type from pragma_table_list m join pragma_table_xinfo(m.name, m.schema) p"
                           " where") + objects + QStringLiteral(" and p.hidden <> 1 order by m.name, p.cid"),
            CatalogQueryOptions(texts))) {
        take(*all);
        return out;
    }
    // A view naming what is gone fails the whole query: the others are read one by one.
    for (const QVariantList& object :
         ReadRows(c, QStringLiteral("select m.name from pragma_table_list m where") + objects + QStringLiteral(" order by m.name"), texts))
        if (const std::unique_ptr<Recordset> one = c.openRecordset(
                QStringLiteral("select ?, name, type from pragma_table_xinfo(?, ?) where hidden <> 1 order by cid"),
                CatalogQueryOptions({Text(object.value(0)), Text(object.value(0)), schema})))
            take(*one);
    return out;
}

}  // namespace

// SqliteCatalog holds no fields, so every instance made here behaves the same.
std::unique_ptr<Catalog> MakeSqliteCatalog() { return std::make_unique<SqliteCatalog>(); }

}  // namespace db
