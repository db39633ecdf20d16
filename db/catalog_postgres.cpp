/*
 * Reads a PostgreSQL server's system catalogs and turns the results into the program's catalog
 * records: object lists, table structure, definition text, dependencies, sessions and locks. It
 * also builds CREATE scripts for tables and compiles views, routines and triggers. Rows and Run
 * turn every failed query into a RaisedError, so each public method either returns a result or
 * throws. Methods that produce definition text first find the relation or routine by name, using
 * the search path when owner is empty. They then hold a SchemaScope on its schema so the server's
 * text leaves that schema unqualified; describe gathers the table record that ddl builds on. Only
 * MakePostgresCatalog is visible outside the anonymous namespace.
 */
#include "db/catalog.h"
#include "db/catalog_postgres_sql.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "foundation/error.h"
#include "foundation/text_helpers.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace db {
namespace {

// Every keyword the server does not take as a plain name everywhere (reserved, type or function
// names, column names), those of newer servers included: quoting one more name is harmless, one
// fewer breaks the statement.
const QSet<QString>& Keywords() {
    // A function-local static is built once, on the first call, and the language makes that first
    // initialization thread-safe; later calls return the same set.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        const char* const lists[] = {
            // reserved
            "all analyse analyze and any array as asc asymmetric both case cast check collate column constraint create "
            "current_catalog current_date current_role current_time current_timestamp current_user default deferrable desc "
            "distinct do else end except false fetch for foreign from grant group having in initially intersect into lateral "
            "leading limit localtime localtimestamp not null offset on only or order placing primary references returning "
            "select session_user some symmetric system_user table then to trailing true union unique user using variadic when "
            "where window with",
            // type or function names
            "authorization binary collation concurrently cross current_schema freeze full ilike inner is isnull join left like "
            "natural notnull outer overlaps right similar tablesample verbose",
            // column names
            "between bigint bit boolean char character coalesce dec decimal exists extract float greatest grouping inout int "
            "integer interval json json_array json_arrayagg json_exists json_object json_objectagg json_query json_scalar "
            "json_serialize json_table json_value least merge_action national nchar none normalize nullif numeric out overlay "
            "position precision real row setof smallint substring time timestamp treat trim values varchar xmlattributes "
            "xmlconcat xmlelement xmlexists xmlforest xmlnamespaces xmlparse xmlpi xmlroot xmlserialize xmltable",
        };
        // The lists are split on spaces, and a word in two lists is kept once. All words are
        // lowercase, which is the only form quoteIdentifier ever looks up, because its plain-name
        // pattern admits no capitals.
        for (const char* list : lists)
            for (const QString& w : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts)) set.insert(w);
        return set;
    }();
    return words;
}

using Row = std::vector<QVariant>;

// Binds values to the ? placeholders in order and copies every field of every row into memory, so
// the recordset is released on return. On failure it throws with the source of the first error the
// connection reports, or "PostgreSQL" when it reports none.
std::vector<Row> Rows(Connection& c, const QString& sql, const QStringList& values = {}) {
    std::unique_ptr<Recordset> rs = c.openRecordset(sql, CatalogQueryOptions(values));
    if (!rs) {
        const QString source = c.errors().empty() ? QStringLiteral("PostgreSQL") : c.errors().front().source;
        throw RaisedError(int(Error::Generic), source, c.errorText());
    }
    std::vector<Row> rows;
    for (qint64 r = 0; r < rs->recordCount(); ++r) {
        Row row;
        for (int f = 0; f < rs->fieldCount(); ++f) row.push_back(rs->valueAt(r, f));
        rows.push_back(std::move(row));
    }
    return rows;
}

// For statements whose result is not read; failures are thrown under the same source rule as in
// Rows.
void Run(Connection& c, const QString& sql) {
    if (!c.execute(sql)) {
        const QString source = c.errors().empty() ? QStringLiteral("PostgreSQL") : c.errors().front().source;
        throw RaisedError(int(Error::Generic), source, c.errorText());
    }
}

// A null value gives an empty string.
QString Text(const QVariant& v) { return v.toString(); }
// A nonzero number reads as true; null or non-numeric text converts to 0 and reads as false.
bool Flag(const QVariant& v) { return v.toLongLong() != 0; }

// Expects JSON array text: ["a","b"] gives {a, b}. Malformed text or a non-array gives an empty
// list, and a non-string item gives an empty string.
QStringList JsonList(const QVariant& v) {
    QStringList out;
    for (const QJsonValue& item : QJsonDocument::fromJson(v.toString().toUtf8()).array()) out << item.toString();
    return out;
}

// Maps the one-letter referential action codes of pg_constraint. Any other code, such as the one
// for NO ACTION, gives an empty string, and the caller then states no action.
QString Action(const QString& code) {
    if (code == u"c") return QStringLiteral("CASCADE");
    if (code == u"n") return QStringLiteral("SET NULL");
    if (code == u"d") return QStringLiteral("SET DEFAULT");
    if (code == u"r") return QStringLiteral("RESTRICT");
    return {};
}

// "(a > 0)" -> "a > 0": only when the first parenthesis closes at the very end.
QString WithoutOuterParentheses(QString text) {
    // Peels one layer per pass: "((a > 0))" becomes "(a > 0)" and then "a > 0". For "(a) or (b)"
    // the first parenthesis closes at index 2, not at the end, so the text stays as it is. A
    // single quote flips the quoted state, so parentheses inside string literals are not counted;
    // a doubled quote flips it twice.
    text = text.trimmed();
    while (text.startsWith(u'(') && text.endsWith(u')')) {
        int depth = 0;
        bool quoted = false;
        int closesAt = -1;
        for (int i = 0; i < text.size(); ++i) {
            const QChar ch = text[i];
            if (ch == u'\'') quoted = !quoted;
            if (quoted) continue;
            if (ch == u'(') ++depth;
            if (ch == u')' && --depth == 0) {
                closesAt = i;
                break;
            }
        }
        // Also ends the loop when the parentheses never balance, since closesAt then stays -1.
        if (closesAt != text.size() - 1) break;
        text = text.mid(1, text.size() - 2).trimmed();
    }
    return text;
}

// Where the first ";" outside quotes, dollar quotes and comments stands; -1: none.
int StatementEnd(const QString& sql) {
    // \G anchors the match at offset i, so only a tag that starts right there counts: $$ or
    // $name$. A $ after a letter, digit or underscore belongs to a name and is skipped. "$1" does
    // not match the tag, so it is passed over as text. An unclosed quote, comment or dollar quote
    // returns -1, because everything after it counts as quoted.
    static const QRegularExpression dollarTag(QStringLiteral("\\G\\$([A-Za-z_][A-Za-z_0-9]*)?\\$"));
    for (int i = 0; i < sql.size(); ++i) {
        const QChar ch = sql[i];
        if (ch == u';') return i;
        if (ch == u'\'' || ch == u'"') {
            const int close = sql.indexOf(ch, i + 1);
            if (close < 0) return -1;
            i = close;  // a doubled quote is two quoted runs, read the same
        } else if (ch == u'-' && sql.mid(i, 2) == u"--") {
            const int close = sql.indexOf(u'\n', i);
            if (close < 0) return -1;
            // i stops on the newline, and the loop's ++i moves past it.
            i = close;
        } else if (ch == u'/' && sql.mid(i, 2) == u"/*") {
            const int close = sql.indexOf(QStringLiteral("*/"), i + 2);
            if (close < 0) return -1;
            i = close + 1;
        } else if (ch == u'$' && (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == u'_'))) {
            const auto m = dollarTag.match(sql, i);
            if (!m.hasMatch()) continue;
            const int close = sql.indexOf(m.captured(0), m.capturedEnd());
            if (close < 0) return -1;
            // i lands on the last character of the closing tag. With "$fn$ ... $fn$" the tag is 4
            // long and the closing tag starts at close, so i = close + 3.
            i = close + int(m.capturedLength()) - 1;
        }
    }
    return -1;
}

// Wraps text as an SQL string literal: it's becomes 'it''s'.
QString Literal(const QString& text) { return u'\'' + DoubleSingleQuotes(text) + u'\''; }

// Reads and writes definitions relative to the object's own schema: the server then leaves the
// names of that schema unqualified, so that the text can be run into another schema. The
// session's search path comes back afterwards.
class SchemaScope {
public:
    // One query reads the old search path and sets the new one. quote_ident keeps a name such as
    // "My Schema" as one path element. The false makes the setting last for the session, not only
    // the current transaction, so later queries see it.
    SchemaScope(Connection& c, const QString& schema) : c_(c) {
        saved_ = Text(Rows(c, QStringLiteral("select current_setting('search_path'), set_config('search_path', quote_ident(?), false)"),
                           {schema})
                          .at(0)
                          .at(0));
    }
    // The saved text goes back exactly as it was read. Objects are destroyed in reverse order, so
    // a scope declared before the reads stays in force for all of them.
    ~SchemaScope() {
        // Only a lost connection fails here, and then there is no session left to restore.
        IgnoringFailure([&] { Rows(c_, QStringLiteral("select set_config('search_path', ?, false)"), {saved_}); });
    }
    // Copying is deleted so that only one destructor restores the path.
    SchemaScope(const SchemaScope&) = delete;
    SchemaScope& operator=(const SchemaScope&) = delete;

private:
    Connection& c_;
    QString saved_;
};

struct Relation {
    // Put into the catalog queries in place of $REL.
    qlonglong oid = 0;
    QString kind;  // pg_class.relkind
    QString schema;
    QString name;
    // describe searches for this exact text to remove the schema from the server's index
    // definitions.
    QString qualifiedByServer;  // quote_ident(schema).quote_ident(name)
};

// Owner empty: the relation the search path finds.
std::optional<Relation> FindRelation(Connection& c, const QString& owner, const QString& name, const QString& kinds) {
    // kinds is a comma list of relkind codes such as "r,p". owner is bound twice because
    // placeholders are positional. A relation name is unique within a schema, and only the first
    // match on the search path is visible, so at most one row comes back.
    const auto rows = Rows(c,
                           QStringLiteral("select c.oid::bigint, c.relkind::text, n.nspname::text, c.relname::text,"
                                          " quote_ident(n.nspname) || '.' || quote_ident(c.relname)"
                                          " from pg_class c join pg_namespace n on n.oid = c.relnamespace"
                                          " where c.relname = ? and c.relkind::text = any (string_to_array(?, ','))"
                                          " and (case when ? = '' then pg_table_is_visible(c.oid) else n.nspname = ? end)"),
                           {name, kinds, owner, owner});
    if (rows.empty()) return std::nullopt;
    return Relation{rows[0][0].toLongLong(), Text(rows[0][1]), Text(rows[0][2]), Text(rows[0][3]), Text(rows[0][4])};
}

// Starts with a space: OrReplace puts it directly after CREATE, and compile subtracts its 11
// characters from error columns.
const QString kOrReplace = QStringLiteral(" OR REPLACE");
// Ordinary and partitioned tables. kRelationKinds adds foreign tables, views and materialized
// views.
const QString kTableKinds = QStringLiteral("r,p");
const QString kRelationKinds = QStringLiteral("r,p,f,v,m");

// Any kind not named here, including ordinary, partitioned and foreign tables, becomes TABLE.
QString ObjectTypeOfKind(const QString& kind) {
    if (kind == u"v") return QStringLiteral("VIEW");
    if (kind == u"m") return QStringLiteral("MATERIALIZED VIEW");
    if (kind == u"S") return QStringLiteral("SEQUENCE");
    if (kind == u"i" || kind == u"I") return QStringLiteral("INDEX");
    return QStringLiteral("TABLE");
}

// Each row holds type, owner and name. A fourth column, when the query has one, is the status;
// otherwise the status is VALID.
std::vector<CatalogObject> ObjectsOf(const std::vector<Row>& rows) {
    std::vector<CatalogObject> out;
    for (const Row& r : rows) {
        CatalogObject o;
        o.type = Text(r[0]);
        o.owner = Text(r[1]);
        o.name = Text(r[2]);
        o.status = r.size() > 3 ? Text(r[3]) : QStringLiteral("VALID");
        out.push_back(o);
    }
    return out;
}

// Functions and procedures of that name; owner empty: those the search path finds.
std::vector<qlonglong> FindRoutines(Connection& c, const QString& owner, const QString& name) {
    // Only functions and procedures (prokind f and p) are returned, so aggregates and window
    // functions are left out. Ordering by oid keeps the list stable from call to call.
    std::vector<qlonglong> oids;
    for (const Row& r : Rows(c,
                             QStringLiteral("select p.oid::bigint from pg_proc p join pg_namespace n on n.oid = p.pronamespace"
                                            " where p.proname = ? and p.prokind in ('f', 'p')"
                                            " and (case when ? = '' then pg_function_is_visible(p.oid) else n.nspname = ? end)"
                                            " order by p.oid"),
                             {name, owner, owner}))
        oids.push_back(r[0].toLongLong());
    return oids;
}

// Gives "0" for an empty list, so the text put into the query is never empty; oid 0 names no
// catalog object.
QString OidList(const std::vector<qlonglong>& oids) {
    QStringList parts;
    for (qlonglong oid : oids) parts << QString::number(oid);
    return parts.isEmpty() ? QStringLiteral("0") : parts.join(u',');
}

// "CREATE FUNCTION" -> "CREATE OR REPLACE FUNCTION": the words go in after CREATE, so that
// lines stay where they were. *insertedAt: where they went in, -1 when not needed.
QString OrReplace(const QString& text, int* insertedAt) {
    // Skips leading whitespace and comments, then matches "create" only when function, procedure,
    // view or trigger follows and "or replace" does not. For "  create function f()" insertedAt is
    // 8 and the result is "  create OR REPLACE function f()". Text that already says OR REPLACE,
    // or that creates any other kind of object, is returned unchanged with insertedAt -1.
    static const QRegularExpression create(
        QStringLiteral("^(?:\\s|--[^\\n]*\\n|/\\*.*?\\*/)*create(?=\\s+(?!or\\s+replace\\b)(?:function|procedure|view|trigger)\\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = create.match(text);
    *insertedAt = m.hasMatch() ? int(m.capturedEnd()) : -1;
    return m.hasMatch() ? text.left(*insertedAt) + kOrReplace + text.mid(*insertedAt) : text;
}

class PostgresCatalog : public Catalog {
public:
    QString engineName() const override { return QStringLiteral("PostgreSQL"); }

    // A name stays bare only when it starts with a lowercase letter or underscore, goes on with
    // lowercase letters, digits, _ or $, and is not a keyword. So orders stays orders, while
    // Orders, select and a"b become "Orders", "select" and "a""b". Non-ASCII names are always
    // quoted.
    QString quoteIdentifier(const QString& name) const override {
        static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_$]*$"));
        if (plain.match(name).hasMatch() && !Keywords().contains(name)) return name;
        QString quoted = name;
        quoted.replace(u'"', QStringLiteral("\"\""));
        return u'"' + quoted + u'"';
    }

    QString foldName(const QString& typed) const override {
        // A quoted name keeps its case and loses one quote of each doubled pair: "My""X" becomes
        // My"X. Text shorter than two characters is never treated as quoted.
        if (typed.size() >= 2 && typed.startsWith(u'"') && typed.endsWith(u'"')) {
            QString inner = typed.mid(1, typed.size() - 2);
            inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            return inner;
        }
        // The server folds ASCII letters only.
        QString folded = typed;
        for (QChar& ch : folded)
            if (ch >= u'A' && ch <= u'Z') ch = QChar(ch.unicode() + 32);
        return folded;
    }

    std::vector<CatalogObject> objects(Connection& c, const QString& type, const QString& owner,
                                       const QString& namePattern) const override {
        // An empty pattern is replaced by "%". type and owner are each bound twice, in the order
        // kObjects expects.
        const QString pattern = namePattern.isEmpty() ? QStringLiteral("%") : namePattern;
        return ObjectsOf(Rows(c, postgres_sql::kObjects, {type, type, owner, owner, pattern}));
    }

    std::optional<CatalogTable> table(Connection& c, const QString& owner, const QString& name) const override {
        // Returns nullopt when no table, view or foreign table of that name is found. The scope
        // lasts until describe returns, so the server renders its text relative to the relation's
        // schema.
        const auto rel = FindRelation(c, owner, name, kRelationKinds);
        if (!rel) return std::nullopt;
        SchemaScope scope(c, rel->schema);
        return describe(c, *rel);
    }

    QString tableDdl(Connection& c, const QString& owner, const QString& name) const override {
        // Only ordinary and partitioned tables are looked up, so the name of a view or foreign
        // table also ends in this error.
        const auto rel = FindRelation(c, owner, name, kTableKinds);
        if (!rel)
            throw RaisedError(int(Error::Generic), QStringLiteral("Kelvora"),
                              QStringLiteral("There is no table %1.").arg(qualified(owner, name)));
        SchemaScope scope(c, rel->schema);
        return ddl(c, *rel);
    }

    std::optional<QString> source(Connection& c, const QString& type, const QString& owner, const QString& name) const override {
        // The type is matched in any case. An unknown type gives nullopt.
        const QString t = type.toUpper();
        if (t == u"VIEW" || t == u"MATERIALIZED VIEW") {
            const auto rel = FindRelation(c, owner, name, t == u"VIEW" ? QStringLiteral("v") : QStringLiteral("m"));
            if (!rel) return std::nullopt;
            SchemaScope scope(c, rel->schema);
            const auto rows = Rows(c, QStringLiteral("select pg_get_viewdef(%1::oid, true)").arg(rel->oid));
            // The name goes in unqualified, so the script can run in another schema. A
            // materialized view gets no OR REPLACE.
            const QString head = t == u"VIEW" ? QStringLiteral("CREATE OR REPLACE VIEW ") : QStringLiteral("CREATE MATERIALIZED VIEW ");
            return head + quoteIdentifier(rel->name) + QStringLiteral(" AS\n") + Text(rows.at(0).at(0));
        }
        if (t == u"FUNCTION" || t == u"PROCEDURE") {
            // Among overloads of one name, the one with the lowest oid is returned.
            const auto rows = Rows(c, QStringLiteral("select pg_get_functiondef(p.oid), n.nspname::text from pg_proc p"
                                                     " join pg_namespace n on n.oid = p.pronamespace"
                                                     " where p.proname = ? and p.prokind = ?"
                                                     " and (case when ? = '' then pg_function_is_visible(p.oid) else n.nspname = ? end)"
                                                     " order by p.oid limit 1"),
                                   {name, t == u"PROCEDURE" ? QStringLiteral("p") : QStringLiteral("f"), owner, owner});
            if (rows.empty()) return std::nullopt;
            return Text(rows[0][0]).trimmed();
        }
        if (t == u"TRIGGER") {
            // Internal triggers are excluded. Trigger names are only unique per table, so among
            // tables with a trigger of that name the lowest oid wins.
            const auto rows = Rows(c, QStringLiteral("select t.oid::bigint, n.nspname::text from pg_trigger t join pg_class c on c.oid = t.tgrelid"
                                                     " join pg_namespace n on n.oid = c.relnamespace"
                                                     " where t.tgname = ? and not t.tgisinternal"
                                                     " and (case when ? = '' then pg_table_is_visible(c.oid) else n.nspname = ? end)"
                                                     " order by t.oid limit 1"),
                                   {name, owner, owner});
            if (rows.empty()) return std::nullopt;
            SchemaScope scope(c, Text(rows[0][1]));
            return Text(Rows(c, QStringLiteral("select pg_get_triggerdef(%1::oid, true)").arg(rows[0][0].toLongLong())).at(0).at(0));
        }
        return std::nullopt;
    }

    std::vector<CatalogObject> usedBy(Connection& c, const QString& owner, const QString& name) const override {
        // Sequences (kind S) are looked up as well as tables and views.
        return dependencies(c, owner, name, postgres_sql::kUsedBy, kRelationKinds + QStringLiteral(",S"));
    }

    std::vector<CatalogObject> uses(Connection& c, const QString& owner, const QString& name) const override {
        return dependencies(c, owner, name, postgres_sql::kUses, kRelationKinds + QStringLiteral(",S"));
    }

    QString currentOwner(Connection& c) const override {
        // An empty string comes back when there is no row, or when current_schema() is null
        // because no schema on the search path exists.
        const auto rows = Rows(c, QStringLiteral("select current_schema()"));
        return rows.empty() ? QString() : Text(rows[0][0]);
    }

    std::vector<CatalogObject> completionObjects(Connection& c) const override {
        std::vector<CatalogObject> out;
        for (const Row& r : Rows(c, postgres_sql::kCompletionObjects))
            out.push_back(CatalogObject{Text(r[0]), Text(r[1]), Text(r[2]), QStringLiteral("VALID"), {}, {}});
        return out;
    }

    std::vector<CatalogTableColumn> ownerColumns(Connection& c, const QString& owner, const QString& table) const override {
        std::vector<CatalogTableColumn> out;
        // owner and table are each bound twice for kOwnerColumns.
        for (const Row& r : Rows(c, postgres_sql::kOwnerColumns, {owner, owner, table, table}))
            out.push_back({Text(r[0]), Text(r[1]), Text(r[2])});
        return out;
    }

    std::vector<CatalogRoutine> routines(Connection& c, const QString& owner, const QString& name) const override {
        std::vector<CatalogRoutine> out;
        for (const Row& r : Rows(c, postgres_sql::kRoutines, {owner, owner, name}))
            out.push_back({Text(r[0]), Text(r[1]), u'(' + Text(r[2]) + u')', Text(r[3])});
        return out;
    }

    std::vector<CatalogSession> sessions(Connection& c) const override {
        // The server keeps what it first read of the sessions until the transaction ends, and
        // the program's connection stays in one: read them anew.
        Run(c, QStringLiteral("select pg_stat_clear_snapshot()"));
        std::vector<CatalogSession> out;
        for (const Row& r : Rows(c, postgres_sql::kSessions)) {
            CatalogSession s;
            s.id = Text(r[0]);
            s.user = Text(r[1]);
            s.status = Text(r[2]);
            s.machine = Text(r[3]);
            s.program = Text(r[4]);
            s.database = Text(r[5]);
            // A null start time gives an invalid QDateTime.
            s.since = r[6].toDateTime();
            s.statement = Text(r[7]);
            out.push_back(s);
        }
        return out;
    }

    std::vector<CatalogLock> locks(Connection& c) const override {
        std::vector<CatalogLock> out;
        for (const Row& r : Rows(c, postgres_sql::kLocks)) {
            CatalogLock l;
            l.sessionId = Text(r[0]);
            l.objectOwner = Text(r[1]);
            l.objectName = Text(r[2]);
            l.mode = Text(r[3]);
            l.granted = Flag(r[4]);
            l.blockedBy = Text(r[5]);
            out.push_back(l);
        }
        return out;
    }

    // The query texts are shown with line endings turned into kCrLf.
    QString sessionsText() const override { return QString(postgres_sql::kSessionsText).replace(u'\n', kCrLf); }
    QString locksText(Connection&) const override { return QString(postgres_sql::kLocksText).replace(u'\n', kCrLf); }

    void killSession(Connection& c, const QString& sessionId) const override {
        // The id is pasted into the SQL text, so only 1 to 10 digits are accepted. The ::int turns
        // the server's boolean into 0 or 1 for Flag; false means the session was not ended.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
        if (!digits.match(sessionId).hasMatch())
            throw RaisedError(int(Error::Generic), QStringLiteral("Kelvora"), QStringLiteral("\"%1\" is not a session id.").arg(sessionId));
        const auto rows = Rows(c, QStringLiteral("select pg_terminate_backend(%1)::int").arg(sessionId));
        if (rows.empty() || !Flag(rows[0][0]))
            throw RaisedError(int(Error::Generic), QStringLiteral("Kelvora"), QStringLiteral("Session %1 could not be ended.").arg(sessionId));
    }

    QString explainStatement(const QString& statement) const override {
        // Trailing semicolons and spaces are removed first, so "select 1; ;" becomes "select 1"
        // and passes the one-statement check.
        QString s = statement.trimmed();
        while (s.endsWith(u';')) s = s.chopped(1).trimmed();
        // The plan is asked for, not a run: a second statement behind it would run.
        if (StatementEnd(s) >= 0)
            throw RaisedError(int(Error::Generic), QStringLiteral("Kelvora"), QStringLiteral("Explain Plan takes one statement at a time."));
        return QStringLiteral("EXPLAIN ") + s;
    }

    QStringList planLines(Connection& c, const QString& statement) const override {
        QStringList lines;
        // The first column of each row the server returns is taken as one line of the plan.
        for (const Row& r : Rows(c, explainStatement(statement))) lines << Text(r.at(0));
        return lines;
    }

    std::vector<CompileError> compile(Connection& c, const QString& type, const QString& owner, const QString& name,
                                      const QString& text) const override;

private:
    // The objects sql lists for the relation of that name or, when there is none, the routines.
    std::vector<CatalogObject> dependencies(Connection& c, const QString& owner, const QString& name, const QString& sql,
                                            const QString& relationKinds) const {
        // When the relation exists, routines are not looked up and $PROCS becomes "0". When it
        // does not, $REL becomes 0. When neither is found, an empty list comes back without a
        // query. Only numbers are put in place of the markers.
        const auto rel = FindRelation(c, owner, name, relationKinds);
        const std::vector<qlonglong> routines = rel ? std::vector<qlonglong>{} : FindRoutines(c, owner, name);
        if (!rel && routines.empty()) return {};
        return ObjectsOf(Rows(c, QString(sql)
                                     .replace(QStringLiteral("$REL"), QString::number(rel ? rel->oid : 0))
                                     .replace(QStringLiteral("$PROCS"), OidList(routines))));
    }
    CatalogTable describe(Connection& c, const Relation& rel) const;
    QString ddl(Connection& c, const Relation& rel) const;
};

CatalogTable PostgresCatalog::describe(Connection& c, const Relation& rel) const {
    // Called inside a SchemaScope, so server-rendered expressions and definitions come back
    // relative to the table's schema.
    const QString oid = QString::number(rel.oid);
    CatalogTable t;
    t.owner = rel.schema;
    t.name = rel.name;
    t.type = ObjectTypeOfKind(rel.kind);

    // .at(0) throws when the query returns no row. Column 1 "u" means unlogged. Column 2 is kept
    // as an option as it stands, and column 3 is wrapped in WITH (...).
    const auto head = Rows(c, QString(postgres_sql::kTableHead).replace(QStringLiteral("$REL"), oid)).at(0);
    t.comment = Text(head[0]);
    if (head[1].toString() == u"u") t.options << QStringLiteral("UNLOGGED");
    if (!Text(head[2]).isEmpty()) t.options << Text(head[2]);
    if (!Text(head[3]).isEmpty()) t.options << QStringLiteral("WITH (") + Text(head[3]) + u')';

    for (const Row& r : Rows(c, QString(postgres_sql::kColumns).replace(QStringLiteral("$REL"), oid))) {
        CatalogColumn col;
        col.name = Text(r[0]);
        col.type = Text(r[1]);
        col.notNull = Flag(r[2]);
        const QString expression = Text(r[3]);
        const QString identity = Text(r[4]);
        // A stored generated column ("s") has its expression as the generation rule; otherwise the
        // same field is the default.
        if (Text(r[5]) == u"s") {
            col.generated = expression;
            col.generatedStored = true;
        } else {
            col.defaultText = expression;
        }
        // Counts as auto-increment when it is an identity column or when column 8 gives a serial
        // type.
        col.autoIncrement = !identity.isEmpty() || !Text(r[8]).isEmpty();
        col.collation = Text(r[6]);
        col.comment = Text(r[7]);
        col.keyPosition = r[9].toInt();
        t.columns.push_back(col);
    }

    for (const Row& r : Rows(c, QString(postgres_sql::kConstraints).replace(QStringLiteral("$REL"), oid))) {
        const QString kind = Text(r[0]);
        // Only the name of the primary key is kept here. Exclusion constraints and any other kind
        // are skipped.
        if (kind == u"p") {
            t.primaryKeyName = Text(r[1]);
        } else if (kind == u"u") {
            t.uniqueKeys.push_back(JsonList(r[2]));
        } else if (kind == u"c") {
            // For example, "(a > 0)" is stored as "a > 0".
            t.checks.push_back({Text(r[1]), WithoutOuterParentheses(Text(r[3]))});
        } else if (kind == u"f") {
            CatalogForeignKey fk;
            fk.name = Text(r[1]);
            fk.columns = JsonList(r[2]);
            fk.refOwner = Text(r[4]);
            fk.refTable = Text(r[5]);
            fk.refColumns = JsonList(r[6]);
            fk.onDelete = Action(Text(r[7]));
            fk.onUpdate = Action(Text(r[8]));
            t.foreignKeys.push_back(fk);
        }
    }

    for (const Row& r : Rows(c, QString(postgres_sql::kIndexes).replace(QStringLiteral("$REL"), oid))) {
        CatalogIndex ix;
        ix.name = Text(r[0]);
        ix.unique = Flag(r[1]);
        ix.primaryKey = Flag(r[2]);
        ix.fromConstraint = Flag(r[3]);
        ix.columns = JsonList(r[4]);
        ix.where = Text(r[5]);
        // Indexes that back a constraint get no text of their own; the constraint creates them.
        if (!ix.fromConstraint) {
            // The server names the table with its schema; within the scope it needs none.
            ix.ddl = Text(r[6]);
            // For example, "CREATE INDEX ix ON public.orders USING btree (id)" becomes "CREATE
            // INDEX ix ON orders USING btree (id)". The trailing space keeps a longer table name
            // with the same start from matching, and only the first match is replaced.
            for (const QString& on : {QStringLiteral(" ON ONLY "), QStringLiteral(" ON ")}) {
                const QString from = on + rel.qualifiedByServer + u' ';
                const int at = ix.ddl.indexOf(from);
                if (at >= 0) {
                    ix.ddl.replace(at, from.size(), on + quoteIdentifier(rel.name) + u' ');
                    break;
                }
            }
        }
        t.indexes.push_back(ix);
    }

    // Internal triggers are left out, and the triggers are ordered by name.
    for (const Row& r : Rows(c, QStringLiteral("select t.tgname::text, pg_get_triggerdef(t.oid, true) from pg_trigger t"
                                               " where t.tgrelid = %1 and not t.tgisinternal order by t.tgname")
                                    .arg(oid)))
        t.triggers.push_back({Text(r[0]), Text(r[1])});
    return t;
}

QString PostgresCatalog::ddl(Connection& c, const Relation& rel) const {
    const QString oid = QString::number(rel.oid);
    const QString tableName = quoteIdentifier(rel.name);
    // describe runs its own queries under the caller's SchemaScope; ddl reads kTableHead again for
    // the parent (column 4) and the partition bound (column 5).
    const CatalogTable t = describe(c, rel);
    QStringList statements;

    // Sequences a default draws from that no serial column owns must be there first.
    for (const Row& r : Rows(c, QString(postgres_sql::kForeignSequences).replace(QStringLiteral("$REL"), oid)))
        statements << QStringLiteral("CREATE SEQUENCE IF NOT EXISTS ") + qualified(Text(r[0]) == rel.schema ? QString() : Text(r[0]), Text(r[1])) +
                          u';';

    const Row head = Rows(c, QString(postgres_sql::kTableHead).replace(QStringLiteral("$REL"), oid)).at(0);
    const QString parent = Text(head[4]);
    // Indexes and triggers listed by kFromParent are left out of the script.
    QSet<QString> fromParent;  // "i name" / "t name"
    for (const Row& r : Rows(c, QString(postgres_sql::kFromParent).replace(QStringLiteral("$REL"), oid)))
        fromParent.insert(Text(r[0]) + u' ' + Text(r[1]));

    QStringList lines;
    // A partition takes its columns from its parent.
    for (const Row& r : parent.isEmpty() ? Rows(c, QString(postgres_sql::kColumns).replace(QStringLiteral("$REL"), oid)) : std::vector<Row>{}) {
        QString line = quoteIdentifier(Text(r[0])) + u' ';
        const QString serial = Text(r[8]);
        // A serial type such as serial replaces the column's type, and then no DEFAULT is written,
        // since that is the sequence default the serial type adds.
        line += serial.isEmpty() ? Text(r[1]) : serial;
        if (!Text(r[6]).isEmpty()) line += QStringLiteral(" COLLATE ") + quoteIdentifier(Text(r[6]));
        const QString identity = Text(r[4]);
        // Only one of these applies, in this order: generated stored, then identity ("a" ALWAYS,
        // "d" BY DEFAULT, with column 10 as the sequence options), then default.
        if (Text(r[5]) == u"s")
            line += QStringLiteral(" GENERATED ALWAYS AS (") + Text(r[3]) + QStringLiteral(") STORED");
        else if (identity == u"a" || identity == u"d")
            line += (identity == u"a" ? QStringLiteral(" GENERATED ALWAYS AS IDENTITY") : QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY")) +
                    (Text(r[10]).isEmpty() ? QString() : QStringLiteral(" (") + Text(r[10]) + u')');
        else if (serial.isEmpty() && !Text(r[3]).isEmpty())
            line += QStringLiteral(" DEFAULT ") + Text(r[3]);
        if (Flag(r[2])) line += QStringLiteral(" NOT NULL");
        lines << line;
    }
    // conislocal and conparentid = 0 keep only constraints defined on this table itself.
    // position(contype in 'pucxf') orders primary, unique, check, exclusion and foreign keys last,
    // then by name; for example 'f' is at position 5.
    for (const Row& r : Rows(c, QStringLiteral("select conname::text, pg_get_constraintdef(oid, true) from pg_constraint"
                                               " where conrelid = %1 and conislocal and conparentid = 0"
                                               " and contype in ('p', 'u', 'c', 'f', 'x')"
                                               " order by position(contype in 'pucxf'), conname")
                                    .arg(oid)))
        lines << QStringLiteral("CONSTRAINT ") + quoteIdentifier(Text(r[0])) + u' ' + Text(r[1]);

    // UNLOGGED goes between CREATE and TABLE; the other options go after the column list.
    QString create = QStringLiteral("CREATE ") + (t.options.contains(QStringLiteral("UNLOGGED")) ? QStringLiteral("UNLOGGED ") : QString()) +
                     QStringLiteral("TABLE ") + tableName;
    if (!parent.isEmpty()) create += QStringLiteral(" PARTITION OF ") + parent;
    // A table that is not a partition always gets parentheses, even with no lines. A partition
    // gets them only when it has constraints of its own.
    if (!lines.isEmpty() || parent.isEmpty()) create += QStringLiteral(" (\n    ") + lines.join(QStringLiteral(",\n    ")) + QStringLiteral("\n)");
    if (!parent.isEmpty()) create += u' ' + Text(head[5]);
    for (const QString& option : t.options)
        if (option != u"UNLOGGED") create += u' ' + option;
    statements << create + u';';

    for (const CatalogIndex& ix : t.indexes)
        if (!ix.fromConstraint && !fromParent.contains(QStringLiteral("i ") + ix.name)) statements << ix.ddl + u';';
    for (const CatalogTrigger& trigger : t.triggers)
        if (!fromParent.contains(QStringLiteral("t ") + trigger.name)) statements << trigger.ddl + u';';
    // Comments are written as literals, so quotes inside them are doubled.
    if (!t.comment.isEmpty()) statements << QStringLiteral("COMMENT ON TABLE ") + tableName + QStringLiteral(" IS ") + Literal(t.comment) + u';';
    for (const CatalogColumn& col : t.columns)
        if (!col.comment.isEmpty())
            statements << QStringLiteral("COMMENT ON COLUMN ") + tableName + u'.' + quoteIdentifier(col.name) + QStringLiteral(" IS ") +
                              Literal(col.comment) + u';';
    // Statements are separated by a blank line, and the script ends with a newline.
    return statements.join(QStringLiteral("\n\n")) + u'\n';
}

std::vector<CompileError> PostgresCatalog::compile(Connection& c, const QString& type, const QString& owner, const QString& name,
                                                   const QString& text) const {
    Q_UNUSED(name);
    const QString t = type.toUpper();
    // Any type other than view, function, procedure or trigger goes to notAvailable.
    if (t != u"VIEW" && t != u"FUNCTION" && t != u"PROCEDURE" && t != u"TRIGGER") notAvailable(QStringLiteral("Compile of ") + type);
    // One object per compile: a statement behind it would run unasked, and on every retry of
    // the error's place.
    QString single = text;
    while (!single.isEmpty() && (single.back().isSpace() || single.back() == u';')) single.chop(1);
    if (const int end = StatementEnd(single); end >= 0) {
        const int line = single.left(end).count(u'\n') + 1;
        return {{line, end - int(single.lastIndexOf(u'\n', end - 1) + 1) + 1, QStringLiteral("Only one statement can be compiled at a time.")}};
    }
    int insertedAt = -1;
    const QString statement = OrReplace(single, &insertedAt);
    // Without an owner the object is compiled in the current schema, and the search path is moved
    // there for the run.
    const QString schema = owner.isEmpty() ? Text(Rows(c, QStringLiteral("select current_schema()")).at(0).at(0)) : owner;
    SchemaScope scope(c, schema);
    // Inside the caller's transaction a savepoint keeps a failure from ending it; outside one
    // the single statement is atomic by itself.
    const bool savepoint = c.inTransaction();
    if (savepoint) Run(c, QStringLiteral("SAVEPOINT kelvora_compile"));
    if (c.execute(statement)) {
        if (savepoint) Run(c, QStringLiteral("RELEASE SAVEPOINT kelvora_compile"));
        return {};
    }
    // The errors are copied before the savepoint statements run, so they describe the compile
    // itself.
    std::vector<DbError> errors = c.errors();
    if (savepoint) {
        Run(c, QStringLiteral("ROLLBACK TO SAVEPOINT kelvora_compile"));
        Run(c, QStringLiteral("RELEASE SAVEPOINT kelvora_compile"));
    }
    std::vector<CompileError> out;
    // Columns after the words put in count in the text as given.
    const int insertedLine = text.left(insertedAt).count(u'\n') + 1;
    // For text "create function f() ... bad" on one line, insertedAt is 6 and insertedColumn is 7.
    // An error the server places at column 30 of that line is reported at 30 - 11 = 19.
    const int insertedColumn = insertedAt - (text.lastIndexOf(u'\n', insertedAt - 1) + 1) + 1;
    for (const DbError& e : errors) {
        CompileError error = postgres_sql::CompileErrorOf(c, statement, e.description);
        if (insertedAt >= 0 && error.line == insertedLine && error.column > insertedColumn) error.column -= int(kOrReplace.size());
        out.push_back(error);
    }
    if (out.empty()) out.push_back({0, 0, QStringLiteral("The compile failed without a message.")});
    return out;
}

}  // namespace

// Gives the caller ownership of a new catalog; the catalog keeps no state of its own between
// calls.
std::unique_ptr<Catalog> MakePostgresCatalog() { return std::make_unique<PostgresCatalog>(); }

}  // namespace db
