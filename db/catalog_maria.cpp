/*
 * Answers the Catalog interface for MariaDB and MySQL servers by querying information_schema,
 * performance_schema and SHOW CREATE statements through an open Connection. Owner and name go in
 * as bound parameters, and other names go through quoteIdentifier. MariaCatalog's overrides build
 * on a few anonymous-namespace helpers: Rows and TryRows open read-only row sets, OwnerOrCurrent
 * turns an empty owner into database(), and CodeOnly, Names and CodeNames search stored view,
 * routine and trigger text for other objects' names. Dependencies come from that text search plus
 * referential_constraints. The lock lists take one of two routes chosen from the version() text,
 * and compile switches the session's database for its duration, restoring it through a destructor
 * guard.
 */
#include "db/catalog.h"
#include "db/catalog_maria_words.h"
#include "db/query.h"
#include "db/recordset.h"
#include "foundation/error.h"
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <tuple>

namespace db {
namespace {

// The word of an information_schema.tables row: system-versioned tables are tables too.
const QString kTypeWord = QStringLiteral("case table_type when 'VIEW' then 'VIEW' when 'SEQUENCE' then 'SEQUENCE' else 'TABLE' end");

// The databases of the server itself, left out of "every owner".
const QString kSystemDatabases = QStringLiteral("('information_schema','mysql','performance_schema','sys')");

// Rows of a query with text parameters; nothing when the server refused it.
std::unique_ptr<Recordset> TryRows(Connection& c, const QString& sql, const QStringList& parameters = {}) {
    // Each text in parameters binds to the next "?" in sql, in order, so a value used twice must
    // be listed twice: ownerColumns passes table twice, and FindAll passes owner and name three
    // times. A null row set is passed on unchecked, which lets table and MetadataLocks try a query
    // that one server accepts and another refuses.
    return c.openRecordset(sql, CatalogQueryOptions(parameters));
}

// The same, raising the server's error.
std::unique_ptr<Recordset> Rows(Connection& c, const QString& sql, const QStringList& parameters = {}) {
    // Nearly every caller dereferences the row set at once, so a refusal is turned into the
    // connection's raised error here rather than a null pointer further on.
    std::unique_ptr<Recordset> rs = TryRows(c, sql, parameters);
    if (!rs) RaiseConnectionError(c);
    return rs;
}

// A SQL NULL reads as an empty string through QVariant::toString, which is how absent comments,
// defaults and a missing default database come out empty below.
QString Text(const Recordset& rs, const char* field) { return rs.value(QString::fromLatin1(field)).toString(); }
QString Text(const Recordset& rs, int field) { return rs.value(field).toString(); }
bool Has(const Recordset& rs, const char* field) { return rs.fieldIndex(QString::fromLatin1(field)) >= 0; }

// The current database, or the owner given.
QString OwnerOrCurrent(Connection& c, const QString& owner) {
    // A given owner costs no query. The public methods resolve the owner once at their top and
    // hand the result to helpers, so database() is read at most once per call.
    if (!owner.isEmpty()) return owner;
    auto rs = Rows(c, QStringLiteral("select database()"));
    // With no default database selected, database() is NULL and this returns empty; compile then
    // has no database to switch back to.
    return rs->eof() ? QString() : Text(*rs, 0);
}

// A DEFINER clause names an account of the server the text came from; without it the text runs
// anywhere and its objects belong to whoever runs it.
QString WithoutDefiner(const QString& createText) {
    // Anchored at the start, the pattern expects CREATE, an optional OR REPLACE and an optional
    // ALGORITHM clause. The user may then be backticked, single-quoted, CURRENT_USER or a bare
    // word, with an optional @host in the same forms. Group 1 keeps the CREATE part and the
    // whitespace after the clause is consumed, so "CREATE DEFINER=`app`@`%` TRIGGER t1 ..."
    // becomes "CREATE TRIGGER t1 ...". Text that does not match comes back unchanged.
    static const QRegularExpression definer(
        QStringLiteral("^(\\s*CREATE\\s+(?:OR\\s+REPLACE\\s+)?(?:ALGORITHM\\s*=\\s*\\w+\\s+)?)DEFINER\\s*=\\s*"
                       "(?:`(?:[^`]|``)*`|'(?:[^'\\\\]|''|\\\\.)*'|CURRENT_USER(?:\\s*\\(\\s*\\))?|[\\w.%-]+)"
                       "(?:\\s*@\\s*(?:`(?:[^`]|``)*`|'(?:[^'\\\\]|''|\\\\.)*'|[\\w.%:-]+))?\\s+"),
        QRegularExpression::CaseInsensitiveOption);
    return QString(createText).replace(definer, QStringLiteral("\\1"));
}

// Stored code with its comments and string literals blanked out, so that a name is found only
// where the code uses it. Backticked names stay.
QString CodeOnly(const QString& text) {
    // Every blanked character becomes a space except newlines, so the result has the length and
    // line breaks of text, and offsets and line numbers found in it hold for the original. compile
    // depends on this when it inserts OR REPLACE at an offset matched in the blanked copy.
    QString out = text;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar ch = text[i];
        qsizetype end = i;
        // In a single- or double-quoted literal, a backslash skips the next character and a
        // doubled quote stays inside. So 'it''s' is one seven-character literal and becomes seven
        // spaces. Without a closing quote the literal runs to the end.
        if (ch == u'\'' || ch == u'"') {
            for (end = i + 1; end < n; ++end) {
                if (text[end] == u'\\') {
                    ++end;
                } else if (text[end] == ch) {
                    if (end + 1 < n && text[end + 1] == ch) {
                        ++end;
                    } else {
                        break;
                    }
                }
            }
            // Steps past the closing quote. For an unterminated literal, end becomes n + 1, which
            // the qMin in the blanking loop and the outer loop test both absorb.
            ++end;
        } else if (ch == u'#' || (ch == u'-' && text.mid(i, 3) == QLatin1String("-- "))) {
            // A "#" or "-- " comment runs up to its newline, which stays. A double dash counts
            // only with a space after it, so an expression such as a--1 stays as code.
            end = text.indexOf(u'\n', i);
            if (end < 0) end = n;
        } else if (ch == u'/' && i + 1 < n && text[i + 1] == u'*') {
            end = text.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
        } else if (ch == u'`') {
            // Backticked identifiers are stepped over unchanged, so a quoted name holding # or --
            // is not taken for a comment and stays findable by Names and CodeNames. An unclosed
            // backtick ends the scan.
            end = text.indexOf(u'`', i + 1);
            i = end < 0 ? n : end + 1;
            continue;
        } else {
            ++i;
            continue;
        }
        for (qsizetype k = i; k < qMin(end, n); ++k)
            if (out[k] != u'\n') out[k] = u' ';
        i = end;
    }
    return out;
}

// One name as code may write it: in backticks, or bare unless the word is reserved.
QString NamePattern(const QString& name) {
    // Backticks inside the name are doubled first, as quoteIdentifier writes them, and then the
    // whole form is regex-escaped; a name a`b yields the pattern for `a``b`.
    const QString inQuotes = QStringLiteral("`") + QRegularExpression::escape(QString(name).replace(QStringLiteral("`"), QStringLiteral("``"))) + u'`';
    // A reserved word can be a name only inside backticks; a bare ORDER or SELECT in the code is a
    // keyword and does not count as a use.
    if (IsMariaReservedWord(name)) return inQuotes;
    // The lookahead stops prefix matches: for t1 the pattern (?:`t1`|t1(?![\w$])) finds t1 and
    // `t1` but not t10 or t1$x. The matching lookbehind is added by Names.
    return QStringLiteral("(?:") + inQuotes + u'|' + QRegularExpression::escape(name) + QStringLiteral("(?![\\w$]))");
}

// Whether code, whose own database is home, names an object of that type as a whole
// identifier: qualified, or bare when the object is home's. A procedure is named by CALL, a
// function by its call; routine names ignore case, table names do not.
bool Names(const QString& code, const QString& home, const CatalogObject& object) {
    // Traced for procedure p of database shop, in code homed in shop: the pattern becomes
    // \bCALL\s+ followed by either shop . p or a bare p not preceded by a dot. So "CALL shop.p(1)"
    // and "call `p`()" match, while "CALL other.p()" does not.
    const bool procedure = object.type == QLatin1String("PROCEDURE");
    const bool function = object.type == QLatin1String("FUNCTION");
    QString pattern = QStringLiteral("(?<![\\w$`])") + NamePattern(object.owner) + QStringLiteral("\\s*\\.\\s*") + NamePattern(object.name);
    // The bare form is offered only for a target in the code's own database, where an unqualified
    // name resolves. Its lookbehind also excludes a dot, so other.orders is not read as a bare
    // orders.
    if (object.owner == home) pattern += QStringLiteral("|(?<![\\w$`.])") + NamePattern(object.name);
    pattern = QStringLiteral("(?:") + pattern + QLatin1Char(')');
    if (procedure) pattern = QStringLiteral("\\bCALL\\s+") + pattern;
    // A function counts only when an opening parenthesis follows, so a column or table that shares
    // the function's name is not taken for a call.
    if (function) pattern += QStringLiteral("\\s*\\(");
    // Table names must match in exact case; routine names and the CALL keyword match in any case.
    const QRegularExpression re(pattern, procedure || function ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
    return re.match(code).hasMatch();
}

// The triggers of a table in the order they fire.
QStringList TriggersOn(Connection& c, const QString& owner, const QString& table) {
    // Owner and table are bound parameters. Ordering by action_order last puts the triggers that
    // share a timing and event in their firing sequence, which is the order tableDdl and table
    // write them in.
    auto rs = Rows(c, QStringLiteral("select trigger_name from information_schema.triggers where event_object_schema = ?"
                                     " and event_object_table = ? order by action_timing, event_manipulation, action_order"),
                   {owner, table});
    QStringList names;
    for (; !rs->eof(); rs->moveNext()) names << Text(*rs, 0);
    return names;
}

// InnoDB reads RESTRICT as NO ACTION and reports it for a key that names no action.
QString RuleWord(const QString& rule) {
    // Both RESTRICT and NO ACTION become empty, which CatalogForeignKey reads as NO ACTION.
    // CASCADE, SET NULL and SET DEFAULT pass through as the server spells them.
    return rule == QLatin1String("RESTRICT") || rule == QLatin1String("NO ACTION") ? QString() : rule;
}

// Holds no state of its own: each method reads everything through the Connection it is handed.
class MariaCatalog : public Catalog {
public:
    QString engineName() const override { return QStringLiteral("MariaDB"); }

    QString quoteIdentifier(const QString& name) const override {
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        // Only an ASCII letter or underscore followed by letters, digits and underscores goes
        // bare. So orders stays orders, while order, 1st_table, my table and a`b come back as
        // `order`, `1st_table`, `my table` and `a``b`.
        if (plain.match(name).hasMatch() && !IsMariaReservedWord(name)) return name;
        return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
    }

    // Unquoted names keep their case: table names are case-sensitive on Linux.
    QString foldName(const QString& typed) const override { return typed; }

    std::vector<CatalogObject> objects(Connection& c, const QString& type, const QString& owner,
                                       const QString& namePattern) const override;
    std::optional<CatalogTable> table(Connection& c, const QString& owner, const QString& name) const override;
    QString tableDdl(Connection& c, const QString& owner, const QString& name) const override;

    std::optional<QString> source(Connection& c, const QString& type, const QString& owner, const QString& name) const override;
    std::vector<CatalogObject> usedBy(Connection& c, const QString& owner, const QString& name) const override;
    std::vector<CatalogObject> uses(Connection& c, const QString& owner, const QString& name) const override;

    std::vector<CatalogSession> sessions(Connection& c) const override;
    std::vector<CatalogLock> locks(Connection& c) const override;
    void killSession(Connection& c, const QString& sessionId) const override;
    QString sessionsText() const override;
    QString locksText(Connection& c) const override;

    // The statement is appended as given; planLines runs the result and formats the rows it
    // returns.
    QString explainStatement(const QString& statement) const override { return QStringLiteral("EXPLAIN ") + statement; }
    QStringList planLines(Connection& c, const QString& statement) const override;

    std::vector<CompileError> compile(Connection& c, const QString& type, const QString& owner, const QString& name,
                                      const QString& text) const override;

    // Empty when the session has no default database.
    QString currentOwner(Connection& c) const override { return OwnerOrCurrent(c, QString()); }
    std::vector<CatalogObject> completionObjects(Connection& c) const override;
    std::vector<CatalogTableColumn> ownerColumns(Connection& c, const QString& owner, const QString& table) const override;
    std::vector<CatalogRoutine> routines(Connection& c, const QString& owner, const QString& name) const override;

private:
    // SHOW CREATE TRIGGER's statement, without its definer.
    QString triggerDdl(Connection& c, const QString& owner, const QString& name) const;
};

std::vector<CatalogObject> MariaCatalog::objects(Connection& c, const QString& type, const QString& owner,
                                                 const QString& namePattern) const {
    // An empty pattern means every name; any other text is used as a LIKE pattern, so _ and % in
    // it act as wildcards.
    const QString pattern = namePattern.isEmpty() ? QStringLiteral("%") : namePattern;
    QStringList parts;
    QStringList parameters;
    // Each part filters its own owner column and name column with the same two values.
    const auto add = [&](const QString& select, const QString& ownerColumn, const QString& nameColumn) {
        QString where;
        // "*" means every user database except the system ones, empty means the session's default
        // database, and anything else means one named database. Only that last case binds a value,
        // so each part adds one or two parameters.
        if (owner == QLatin1String("*")) {
            where = ownerColumn + QStringLiteral(" not in ") + kSystemDatabases;
        } else if (owner.isEmpty()) {
            where = ownerColumn + QStringLiteral(" = database()");
        } else {
            where = ownerColumn + QStringLiteral(" = ?");
            parameters << owner;
        }
        // A part whose select already holds a where clause is extended with "and"; the trigger
        // part has none and gets "where".
        parts << select + (select.contains(QLatin1String(" where ")) ? QStringLiteral(" and ") : QStringLiteral(" where ")) + where +
                     QStringLiteral(" and ") + nameColumn + QStringLiteral(" like ?");
        // Parameters are appended in the order their placeholders appear, part after part, which
        // matches the "?" order once the parts are joined by union all.
        parameters << pattern;
    };
    // An empty type wants every kind. A type that no part serves, such as PACKAGE or SYNONYM,
    // leaves parts empty.
    const auto wanted = [&](const char* word) { return type.isEmpty() || type == QLatin1String(word); };
    // Tables, system-versioned tables, views and sequences share information_schema.tables.
    QStringList tableTypes;
    // System-versioned tables are fetched with TABLE and come back as TABLE through kTypeWord.
    if (wanted("TABLE")) tableTypes << QStringLiteral("'BASE TABLE'") << QStringLiteral("'SYSTEM VERSIONED'");
    if (wanted("VIEW")) tableTypes << QStringLiteral("'VIEW'");
    if (wanted("SEQUENCE")) tableTypes << QStringLiteral("'SEQUENCE'");
    // This first part's aliases name the columns of the whole union; the later parts only need the
    // same six columns in the same order. That is why they select literals such as 'VALID' and
    // cast nulls to datetime. The index part selects distinct because statistics has one row per
    // key column.
    if (!tableTypes.isEmpty())
        add(QStringLiteral("select ") + kTypeWord + QStringLiteral(" as otype, table_schema as oowner, table_name as oname,"
                           // a view whose tables went reads its error into the comment
                           " case when table_type = 'VIEW' and table_comment <> 'VIEW' then 'INVALID' else 'VALID' end as ostatus,"
                           " create_time as ocreated, update_time as ochanged from information_schema.tables where table_type in (") +
                tableTypes.join(u',') + QLatin1Char(')'),
            QStringLiteral("table_schema"), QStringLiteral("table_name"));
    // Every table's primary key is called PRIMARY: listed, it would only repeat the table names.
    if (wanted("INDEX"))
        add(QStringLiteral("select distinct 'INDEX', table_schema, index_name, 'VALID', cast(null as datetime), cast(null as datetime)"
                           " from information_schema.statistics where index_name <> 'PRIMARY'"),
            QStringLiteral("table_schema"), QStringLiteral("index_name"));
    QStringList routineTypes;
    if (wanted("PROCEDURE")) routineTypes << QStringLiteral("'PROCEDURE'");
    if (wanted("FUNCTION")) routineTypes << QStringLiteral("'FUNCTION'");
    if (!routineTypes.isEmpty())
        add(QStringLiteral("select routine_type, routine_schema, routine_name, 'VALID', created, last_altered"
                           " from information_schema.routines where routine_type in (") +
                routineTypes.join(u',') + QLatin1Char(')'),
            QStringLiteral("routine_schema"), QStringLiteral("routine_name"));
    if (wanted("TRIGGER"))
        add(QStringLiteral("select 'TRIGGER', trigger_schema, trigger_name, 'VALID', created, cast(null as datetime) from information_schema.triggers"),
            QStringLiteral("trigger_schema"), QStringLiteral("trigger_name"));

    std::vector<CatalogObject> out;
    // Returns without any query when no part was built.
    if (parts.isEmpty()) return out;  // a type the engine does not have
    // Sorted by type, then name, then owner, so with owner "*" same-named objects of different
    // databases sit together.
    auto rs = Rows(c, parts.join(QStringLiteral(" union all ")) + QStringLiteral(" order by 1, 3, 2"), parameters);
    for (; !rs->eof(); rs->moveNext()) {
        CatalogObject o;
        o.type = Text(*rs, 0);
        o.owner = Text(*rs, 1);
        o.name = Text(*rs, 2);
        o.status = Text(*rs, 3);
        // A NULL date reads as an invalid QDateTime, the null value CatalogObject treats as
        // unknown.
        o.created = rs->value(4).toDateTime();
        o.lastChanged = rs->value(5).toDateTime();
        out.push_back(std::move(o));
    }
    return out;
}

std::optional<CatalogTable> MariaCatalog::table(Connection& c, const QString& givenOwner, const QString& name) const {
    // The owner is resolved once, so every query below binds the real database and the result
    // carries it even when the caller passed an empty owner.
    const QString owner = OwnerOrCurrent(c, givenOwner);
    const QStringList key{owner, name};
    auto head = Rows(c, QStringLiteral("select table_type, table_comment, engine, table_collation, create_options"
                                       " from information_schema.tables where table_schema = ? and table_name = ?"),
                     key);
    // No row in information_schema.tables means no such table or view in this database.
    if (head->eof()) return std::nullopt;
    CatalogTable t;
    t.owner = owner;
    t.name = name;
    // A view gets neither comment nor options: its table_comment holds the word VIEW or an error
    // text (see objects), not a user comment.
    const bool view = Text(*head, "table_type") == QLatin1String("VIEW");
    const QString tableCollation = Text(*head, "table_collation");
    if (view) {
        t.type = QStringLiteral("VIEW");
    } else {
        t.comment = Text(*head, "table_comment");
        if (!Text(*head, "engine").isEmpty()) t.options << QStringLiteral("ENGINE=") + Text(*head, "engine");
        if (!tableCollation.isEmpty()) t.options << QStringLiteral("COLLATE=") + tableCollation;
        // Each word of create_options has its key upper-cased and its value kept, so
        // row_format=COMPRESSED becomes ROW_FORMAT=COMPRESSED. A word without "=" is upper-cased
        // whole.
        for (const QString& option : Text(*head, "create_options").split(u' ', Qt::SkipEmptyParts)) {
            const qsizetype eq = option.indexOf(u'=');
            t.options << (eq < 0 ? option.toUpper() : option.left(eq).toUpper() + option.mid(eq));
        }
    }

    // Key columns of every constraint: the primary key's places, unique and foreign key columns.
    struct KeyColumn {
        QString column, refOwner, refTable, refColumn;
    };
    // keyColumns groups rows by constraint name. keyOrder keeps the names in the order first met,
    // which the query below makes alphabetical.
    std::map<QString, std::vector<KeyColumn>> keyColumns;
    QStringList keyOrder;
    // Ordered by constraint, then position within it, so each constraint's columns arrive in key
    // order and a foreign key's columns stay paired with their referenced columns.
    auto kcu = Rows(c, QStringLiteral("select constraint_name, column_name, referenced_table_schema, referenced_table_name,"
                                      " referenced_column_name from information_schema.key_column_usage"
                                      " where table_schema = ? and table_name = ? order by constraint_name, ordinal_position"),
                    key);
    for (; !kcu->eof(); kcu->moveNext()) {
        const QString constraint = Text(*kcu, 0);
        if (!keyColumns.count(constraint)) keyOrder << constraint;
        keyColumns[constraint].push_back({Text(*kcu, 1), Text(*kcu, 2), Text(*kcu, 3), Text(*kcu, 4)});
    }
    // The server names every primary key PRIMARY. For a primary key (a, b), column b gets place 2
    // and any column outside the key gets 0.
    const auto keyPlace = [&](const QString& column) {
        const auto it = keyColumns.find(QStringLiteral("PRIMARY"));
        if (it == keyColumns.end()) return 0;
        for (size_t i = 0; i < it->second.size(); ++i)
            if (it->second[i].column == column) return int(i) + 1;
        return 0;
    };

    // Using select * with reads by name lets the same code run where a column such as
    // generation_expression is absent.
    auto cols = Rows(c, QStringLiteral("select * from information_schema.columns where table_schema = ? and table_name = ?"
                                       " order by ordinal_position"),
                     key);
    for (; !cols->eof(); cols->moveNext()) {
        CatalogColumn col;
        col.name = Text(*cols, "column_name");
        col.type = Text(*cols, "column_type");
        col.notNull = Text(*cols, "is_nullable") == QLatin1String("NO");
        const QString extra = Text(*cols, "extra");
        const QVariant expression = cols->value(QStringLiteral("generation_expression"));
        // A generated column takes no default. STORED is read from the extra column; without it
        // the column is virtual.
        if (expression.isValid() && !expression.toString().isEmpty()) {
            col.generated = expression.toString();
            col.generatedStored = extra.contains(QLatin1String("STORED"), Qt::CaseInsensitive);
        } else {
            // A column without a default reads back as the text NULL.
            const QVariant defaultValue = cols->value(QStringLiteral("column_default"));
            // A default whose text is NULL is dropped too, since a nullable column's NULL default
            // means the same as none.
            if (defaultValue.isValid() && defaultValue.toString() != QLatin1String("NULL")) col.defaultText = defaultValue.toString();
        }
        col.keyPosition = keyPlace(col.name);
        col.autoIncrement = extra.contains(QLatin1String("auto_increment"), Qt::CaseInsensitive);
        const QString collation = Text(*cols, "collation_name");
        // Only a collation that differs from the table's is kept, so only real overrides show. A
        // column without a collation compares as empty and stays empty.
        if (!view && collation != tableCollation) col.collation = collation;
        col.comment = Text(*cols, "column_comment");
        t.columns.push_back(std::move(col));
    }
    // A view has no keys, indexes or triggers of its own, so its result ends with the columns.
    if (view) return t;

    // Delete and update rules by constraint name, already turned into CatalogForeignKey's words by
    // RuleWord.
    std::map<QString, std::pair<QString, QString>> rules;  // constraint: delete, update
    auto refs = Rows(c, QStringLiteral("select constraint_name, delete_rule, update_rule from information_schema.referential_constraints"
                                       " where constraint_schema = ? and table_name = ?"),
                     key);
    for (; !refs->eof(); refs->moveNext()) rules[Text(*refs, 0)] = {RuleWord(Text(*refs, 1)), RuleWord(Text(*refs, 2))};
    std::map<QString, QString> constraintTypes;
    auto types = Rows(c, QStringLiteral("select constraint_name, constraint_type from information_schema.table_constraints"
                                        " where table_schema = ? and table_name = ?"),
                      key);
    // Each constraint's type (PRIMARY KEY, UNIQUE, FOREIGN KEY, CHECK) decides below which
    // key_column_usage groups are foreign keys and which are unique keys.
    for (; !types->eof(); types->moveNext()) constraintTypes[Text(*types, 0)] = Text(*types, 1);
    for (const QString& constraint : keyOrder) {
        const auto& columns = keyColumns[constraint];
        // operator[] yields an empty type for a name that table_constraints did not list, and such
        // a group is skipped. The primary key's group is skipped as well, since its places are
        // already in each column's keyPosition.
        const QString kind = constraintTypes[constraint];
        if (kind == QLatin1String("FOREIGN KEY")) {
            CatalogForeignKey fk;
            fk.name = constraint;
            // All columns of one foreign key share its referenced table, so the first row supplies
            // it. refColumns is filled from the rows, so it is never left empty here.
            fk.refOwner = columns.front().refOwner;
            fk.refTable = columns.front().refTable;
            for (const KeyColumn& k : columns) {
                fk.columns << k.column;
                fk.refColumns << k.refColumn;
            }
            // A constraint missing from referential_constraints gets two empty texts, read as NO
            // ACTION.
            std::tie(fk.onDelete, fk.onUpdate) = rules[constraint];
            t.foreignKeys.push_back(std::move(fk));
        } else if (kind == QLatin1String("UNIQUE")) {
            QStringList unique;
            for (const KeyColumn& k : columns) unique << k.column;
            t.uniqueKeys.push_back(unique);
        }
    }

    // Check constraints name their table here; a column's own check is named after the column.
    auto checks = TryRows(c, QStringLiteral("select constraint_name, check_clause from information_schema.check_constraints"
                                            " where constraint_schema = ? and table_name = ? order by constraint_name"),
                          key);
    // MariaDB's check_constraints carries table_name. Where it does not, the first query is
    // refused, and because TryRows returns null the join through table_constraints runs instead.
    if (!checks)  // MySQL: the table is known through table_constraints only
        checks = Rows(c, QStringLiteral("select cc.constraint_name, cc.check_clause from information_schema.check_constraints cc"
                                        " join information_schema.table_constraints tc on tc.constraint_schema = cc.constraint_schema"
                                        " and tc.constraint_name = cc.constraint_name and tc.constraint_type = 'CHECK'"
                                        " where tc.table_schema = ? and tc.table_name = ? order by cc.constraint_name"),
                      key);
    for (; !checks->eof(); checks->moveNext()) t.checks.push_back({Text(*checks, 0), Text(*checks, 1)});

    // index_name <> 'PRIMARY' is 0 for the primary key, so it sorts first and the others follow by
    // name. The rows of one index are therefore adjacent and in key order.
    auto stats = Rows(c, QStringLiteral("select * from information_schema.statistics where table_schema = ? and table_name = ?"
                                        " order by index_name <> 'PRIMARY', index_name, seq_in_index"),
                      key);
    // kinds and ddlParts grow in step with t.indexes, so entry i of each belongs to the same
    // index.
    QStringList kinds;                 // per index: BTREE, FULLTEXT, SPATIAL, HASH
    std::vector<QStringList> ddlParts;  // per index: its key parts as the DDL writes them
    for (; !stats->eof(); stats->moveNext()) {
        const QString indexName = Text(*stats, "index_name");
        // A change of index_name starts a new index; its uniqueness and type come from its first
        // row.
        if (t.indexes.empty() || t.indexes.back().name != indexName) {
            CatalogIndex index;
            index.name = indexName;
            index.unique = stats->value(QStringLiteral("non_unique")).toLongLong() == 0;
            index.primaryKey = indexName == QLatin1String("PRIMARY");
            // A UNIQUE constraint's index carries the constraint's name, which is how it is told
            // apart from one made by CREATE UNIQUE INDEX.
            index.fromConstraint = index.primaryKey || constraintTypes[indexName] == QLatin1String("UNIQUE");
            t.indexes.push_back(std::move(index));
            kinds << Text(*stats, "index_type");
            ddlParts.emplace_back();
        }
        // MySQL's functional key parts have an expression instead of a column.
        QString part = Text(*stats, "column_name");
        // The bare name goes into columns and the quoted one into the DDL. For a functional key
        // part, both are replaced by the expression, which is parenthesised in the DDL only.
        QString quotedPart = quoteIdentifier(part);
        if (part.isEmpty() && Has(*stats, "expression")) {
            part = Text(*stats, "expression");
            quotedPart = QLatin1Char('(') + part + QLatin1Char(')');
        }
        // sub_part is the prefix length of a partial key part. Column title with sub_part 20 and
        // collation D gives title(20) DESC, both in columns and in the DDL.
        const QString prefix = Text(*stats, "sub_part");
        QString suffix = prefix.isEmpty() ? QString() : QLatin1Char('(') + prefix + QLatin1Char(')');
        if (Text(*stats, "collation") == QLatin1String("D")) suffix += QStringLiteral(" DESC");
        t.indexes.back().columns << part + suffix;
        ddlParts.back() << quotedPart + suffix;
    }
    // Unique keys are indexes here: their DDL is given too, as CREATE UNIQUE INDEX makes the same key.
    for (size_t i = 0; i < t.indexes.size(); ++i) {
        CatalogIndex& index = t.indexes[i];
        // The primary key gets no DDL; it belongs to the table's own definition.
        if (index.primaryKey) continue;
        QString word = index.unique ? QStringLiteral("UNIQUE ") : QString();
        // FULLTEXT and SPATIAL replace the UNIQUE word. Other index types, such as BTREE and HASH,
        // write no type word at all.
        if (kinds[qsizetype(i)] == QLatin1String("FULLTEXT") || kinds[qsizetype(i)] == QLatin1String("SPATIAL"))
            word = kinds[qsizetype(i)] + QLatin1Char(' ');
        // The table name goes in unqualified, so the statement runs against the current database.
        // A unique index u on t (a, b DESC) gives CREATE UNIQUE INDEX u ON t (a, b DESC);.
        index.ddl = QStringLiteral("CREATE ") + word + QStringLiteral("INDEX ") + quoteIdentifier(index.name) + QStringLiteral(" ON ") +
                    quoteIdentifier(name) + QStringLiteral(" (") + ddlParts[i].join(QStringLiteral(", ")) + QStringLiteral(");");
    }

    for (const QString& trigger : TriggersOn(c, owner, name)) t.triggers.push_back({trigger, triggerDdl(c, owner, trigger)});
    return t;
}

QString MariaCatalog::triggerDdl(Connection& c, const QString& owner, const QString& name) const {
    // Identifiers cannot be bound as parameters, so owner and name enter the SHOW statement
    // through qualified's quoting.
    auto rs = Rows(c, QStringLiteral("show create trigger ") + qualified(owner, name));
    if (rs->eof()) return {};
    // The third column of SHOW CREATE TRIGGER holds the statement; a missing row gives an empty
    // text.
    return WithoutDefiner(Text(*rs, 2));
}

QString MariaCatalog::tableDdl(Connection& c, const QString& givenOwner, const QString& name) const {
    const QString owner = OwnerOrCurrent(c, givenOwner);
    // The engine's own text holds the columns, keys, foreign keys, checks, indexes and options.
    auto rs = Rows(c, QStringLiteral("show create table ") + qualified(owner, name));
    // A result without a row is raised as the connection's error, as Catalog promises for a
    // missing table.
    if (rs->eof()) RaiseConnectionError(c);
    // The second column of SHOW CREATE TABLE holds the statement, and the terminating ";" is
    // appended here.
    QStringList statements{Text(*rs, 1) + QLatin1Char(';')};
    // Triggers follow in firing order, each with its definer removed and its own ";". The blocks
    // are separated by blank lines, with one newline at the very end.
    for (const QString& trigger : TriggersOn(c, owner, name)) statements << triggerDdl(c, owner, trigger) + QLatin1Char(';');
    return statements.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

// Stored code of the users' databases: views, routines and triggers with their text.
struct Code {
    // The code's own object, with status VALID; usedBy and uses compare it with their targets so
    // that an object is left out of its own list.
    CatalogObject object;
    QString text;        // comments and strings blanked
    bool view = false;   // a view's text names everything as `db`.`name`
    QString table;       // a trigger's table
};

// Reads every view, routine and trigger of every user database in three queries, whatever object
// is asked about. So each usedBy or uses call scans all stored code on the server.
std::vector<Code> StoredCode(Connection& c) {
    std::vector<Code> out;
    const auto read = [&](const QString& sql, bool view, bool trigger) {
        auto rs = Rows(c, sql);
        for (; !rs->eof(); rs->moveNext()) {
            Code code;
            code.object.type = Text(*rs, 0);
            code.object.owner = Text(*rs, 1);
            code.object.name = Text(*rs, 2);
            code.object.status = QStringLiteral("VALID");
            // The text is blanked before any search, so a name that appears only in a comment or
            // string literal is not counted as a use.
            code.text = CodeOnly(Text(*rs, 3));
            code.view = view;
            if (trigger) code.table = Text(*rs, 4);
            out.push_back(std::move(code));
        }
    };
    read(QStringLiteral("select 'VIEW', table_schema, table_name, view_definition from information_schema.views"
                        " where table_schema not in ") + kSystemDatabases,
         true, false);
    // A NULL text reads as empty and names nothing. For views and routines the fifth column is
    // never read, so their table field stays empty.
    read(QStringLiteral("select routine_type, routine_schema, routine_name, routine_definition from information_schema.routines"
                        " where routine_type in ('PROCEDURE', 'FUNCTION') and routine_schema not in ") + kSystemDatabases,
         false, false);
    read(QStringLiteral("select 'TRIGGER', trigger_schema, trigger_name, action_statement, event_object_table"
                        " from information_schema.triggers where trigger_schema not in ") + kSystemDatabases,
         false, true);
    return out;
}

// The search depends on who wrote the text: views in the server's stored form, routines and
// triggers as their authors wrote them.
bool CodeNames(const Code& code, const CatalogObject& target) {
    if (code.view) {
        // Views are stored with every name quoted, tables qualified, their own database's
        // functions not.
        const auto quoted = [](const QString& n) { return QLatin1Char('`') + QString(n).replace(QStringLiteral("`"), QStringLiteral("``")) + QLatin1Char('`'); };
        if (target.type == QLatin1String("PROCEDURE")) return false;  // never called from a query
        // A plain, case-sensitive substring test on the `db`.`name` form the stored view text
        // uses. It finds tables, views, sequences and functions of other databases.
        if (code.text.contains(quoted(target.owner) + QLatin1Char('.') + quoted(target.name))) return true;
        // Past this point only a function of the view's own database is left, which the stored
        // text writes without its database.
        if (target.type != QLatin1String("FUNCTION") || code.object.owner != target.owner) return false;
        // The lookbehind rules out qualified or longer names: `tax`( is a call of tax, but .`tax`(
        // or x`tax`( is not.
        const QRegularExpression call(QStringLiteral("(?<![.\\w`])") + QRegularExpression::escape(quoted(target.name)) + QStringLiteral("\\s*\\("),
                                      QRegularExpression::CaseInsensitiveOption);
        return call.match(code.text).hasMatch();
    }
    // Routines and triggers go through Names, with their own database as the home for bare names.
    return Names(code.text, code.object.owner, target);
}

// Sorted by type, then name, then owner, the same order objects returns.
void SortObjects(std::vector<CatalogObject>& objects) {
    std::sort(objects.begin(), objects.end(), [](const CatalogObject& a, const CatalogObject& b) {
        return std::tie(a.type, a.name, a.owner) < std::tie(b.type, b.name, b.owner);
    });
    // std::unique only removes adjacent equal entries, and the sort makes all equal entries
    // adjacent, so each object appears once however many searches found it.
    objects.erase(std::unique(objects.begin(), objects.end(),
                              [](const CatalogObject& a, const CatalogObject& b) {
                                  return a.type == b.type && a.owner == b.owner && a.name == b.name;
                              }),
                  objects.end());
}

// Every object called owner.name: tables, routines and triggers have names of their own, and a
// procedure and a function may share one.
std::vector<CatalogObject> FindAll(Connection& c, const QString& owner, const QString& name) {
    // One union query over the three places a name can live. A table, view or sequence comes back
    // as one row through kTypeWord; a procedure and a function of one name come back as two rows.
    auto rs = Rows(c, QStringLiteral("select ") + kTypeWord +
                          QStringLiteral(" from information_schema.tables where table_schema = ? and table_name = ?"
                                     " union all select routine_type from information_schema.routines where routine_schema = ? and routine_name = ?"
                                     " union all select 'TRIGGER' from information_schema.triggers where trigger_schema = ? and trigger_name = ?"),
                   {owner, name, owner, name, owner, name});
    std::vector<CatalogObject> out;
    for (; !rs->eof(); rs->moveNext()) out.push_back({Text(*rs, 0), owner, name, QStringLiteral("VALID"), {}, {}});
    return out;
}

// The type must match exactly, so asking for a TABLE that is a VIEW answers false.
bool Exists(Connection& c, const QString& owner, const QString& name, const QString& type) {
    const std::vector<CatalogObject> all = FindAll(c, owner, name);
    return std::any_of(all.begin(), all.end(), [&](const CatalogObject& o) { return o.type == type; });
}

std::optional<QString> MariaCatalog::source(Connection& c, const QString& type, const QString& givenOwner, const QString& name) const {
    const QString owner = OwnerOrCurrent(c, givenOwner);
    // Besides answering nullopt for a missing object, this check guarantees that type is one of
    // the words FindAll produces before it is lowered into the SHOW statement below.
    if (!Exists(c, owner, name, type)) return std::nullopt;
    // Tables and sequences go through tableDdl, so their text includes their triggers too.
    if (type == QLatin1String("TABLE") || type == QLatin1String("SEQUENCE")) return tableDdl(c, owner, name);
    // The column of SHOW CREATE that holds the text.
    int column = 2;
    // SHOW CREATE VIEW holds its text in the second column; for procedures, functions and triggers
    // it is the third.
    if (type == QLatin1String("VIEW")) column = 1;
    auto rs = Rows(c, QStringLiteral("show create ") + type.toLower() + u' ' + qualified(owner, name));
    if (rs->eof()) return std::nullopt;
    const QVariant text = rs->value(column);
    // The server hides a routine's text from who may neither change nor own it.
    if (!text.isValid())
        throw RaisedError(int(Error::Generic), engineName(),
                          QStringLiteral("The text of %1 %2 is not shown to this login.").arg(type.toLower(), qualified(owner, name)));
    // The text is returned as the server keeps it, DEFINER clause included; compile relies on this
    // text to restore an object.
    return text.toString();
}

std::vector<CatalogObject> MariaCatalog::usedBy(Connection& c, const QString& givenOwner, const QString& name) const {
    const QString owner = OwnerOrCurrent(c, givenOwner);
    std::vector<CatalogObject> out;
    // Every object called owner.name is a target, so when a procedure and a function share the
    // name, anything using either one is listed.
    const std::vector<CatalogObject> targets = FindAll(c, owner, name);
    if (targets.empty()) return out;
    const auto isTarget = [&](const CatalogObject& o) {
        return std::any_of(targets.begin(), targets.end(),
                           [&](const CatalogObject& t) { return t.type == o.type && t.owner == o.owner && t.name == o.name; });
    };
    // Trigger and foreign-key lookups apply only when one of the targets is a base table.
    bool table = false;
    for (const CatalogObject& t : targets) table = table || t.type == QLatin1String("TABLE");
    for (const Code& code : StoredCode(c)) {
        if (isTarget(code.object)) continue;
        // A trigger on the table uses it even when its body never names it. code.table is empty
        // for views and routines, so they never pass this test.
        const bool onTable = table && code.object.owner == owner && code.table == name;
        if (onTable || std::any_of(targets.begin(), targets.end(), [&](const CatalogObject& t) { return CodeNames(code, t); }))
            out.push_back(code.object);
    }
    if (table) {
        // Other tables' foreign keys.
        auto fks = Rows(c, QStringLiteral("select distinct constraint_schema, table_name from information_schema.referential_constraints"
                                          " where unique_constraint_schema = ? and referenced_table_name = ?"),
                        {owner, name});
        // These are the tables whose foreign keys point at this one; a self-reference is dropped
        // by isTarget.
        for (; !fks->eof(); fks->moveNext()) {
            const CatalogObject referencing{QStringLiteral("TABLE"), Text(*fks, 0), Text(*fks, 1), QStringLiteral("VALID"), {}, {}};
            if (!isTarget(referencing)) out.push_back(referencing);
        }
    }
    SortObjects(out);
    return out;
}

std::vector<CatalogObject> MariaCatalog::uses(Connection& c, const QString& givenOwner, const QString& name) const {
    const QString owner = OwnerOrCurrent(c, givenOwner);
    std::vector<CatalogObject> out;
    const std::vector<CatalogObject> targets = FindAll(c, owner, name);
    const auto isTarget = [&](const CatalogObject& o) {
        return std::any_of(targets.begin(), targets.end(),
                           [&](const CatalogObject& t) { return t.type == o.type && t.owner == o.owner && t.name == o.name; });
    };
    if (isTarget({QStringLiteral("TABLE"), owner, name, {}, {}, {}})) {
        auto fks = Rows(c, QStringLiteral("select distinct unique_constraint_schema, referenced_table_name"
                                          " from information_schema.referential_constraints where constraint_schema = ? and table_name = ?"),
                        {owner, name});
        for (; !fks->eof(); fks->moveNext()) {
            const CatalogObject referenced{QStringLiteral("TABLE"), Text(*fks, 0), Text(*fks, 1), QStringLiteral("VALID"), {}, {}};
            // A foreign key of the table on itself is not counted as a use of another object.
            if (!isTarget(referenced)) out.push_back(referenced);
        }
    }
    // These are the stored texts of the targets themselves. A plain table has none unless a
    // routine or trigger shares its name, so for a table only the foreign keys above are found.
    std::vector<Code> own;
    for (Code& code : StoredCode(c))
        if (isTarget(code.object)) own.push_back(std::move(code));
    if (!own.empty()) {
        // Every table, view, sequence and routine the texts name.
        auto candidates = Rows(c, QStringLiteral("select ") + kTypeWord +
                                      QStringLiteral(", table_schema, table_name from information_schema.tables where table_schema not in ") +
                                      kSystemDatabases +
                                      QStringLiteral(" union all select routine_type, routine_schema, routine_name from information_schema.routines"
                                                     " where routine_type in ('PROCEDURE', 'FUNCTION') and routine_schema not in ") +
                                      kSystemDatabases);
        // Each candidate is tested against every target text, and the candidate list is read only
        // when there is text to search. The loop stops at the first match, so a candidate is added
        // at most once.
        for (; !candidates->eof(); candidates->moveNext()) {
            const CatalogObject candidate{Text(*candidates, 0), Text(*candidates, 1), Text(*candidates, 2), QStringLiteral("VALID"), {}, {}};
            if (isTarget(candidate)) continue;
            for (const Code& code : own) {
                // A trigger uses its own table even when its body never names it.
                const bool ownTable = candidate.owner == code.object.owner && candidate.name == code.table;
                if (ownTable || CodeNames(code, candidate)) {
                    out.push_back(candidate);
                    break;
                }
            }
        }
    }
    SortObjects(out);
    return out;
}

// The compile errors of the connection's last failure. The server says "... at line N" of the
// statement it was given, and quotes the text from the fault on ("near '...'"), which gives the
// column.
std::vector<CompileError> ErrorsOf(const Connection& c, const QString& statement) {
    // Removes any run of bracketed tags at the start of the message.
    static const QRegularExpression prefix(QStringLiteral("^(?:\\[[^\\]]*\\])+"));
    // With dots matching newlines, the greedy (.*) reaches the last "' at line N" at the very end,
    // so a quoted text that itself holds a quote or spans lines is captured whole.
    static const QRegularExpression where(QStringLiteral("near '(.*)' at line (\\d+)$"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression atLine(QStringLiteral(" at line (\\d+)$"));
    // The message counts lines of the text the server was given; splitting it lets the faulty line
    // be looked up.
    const QStringList lines = statement.split(u'\n');
    std::vector<CompileError> out;
    for (const DbError& e : c.errors()) {
        CompileError error;
        error.text = QString(e.description).remove(prefix).trimmed();
        if (const auto m = where.match(error.text); m.hasMatch()) {
            error.line = m.captured(2).toInt();
            const QString near = m.captured(1).section(u'\n', 0, 0);
            if (error.line >= 1 && error.line <= lines.size()) {
                const QString& line = lines[error.line - 1];
                // The quoted text is cut at some length: its start is enough to place it.
                const qsizetype at = near.isEmpty() ? line.size() : line.indexOf(near.left(qMin<qsizetype>(near.size(), 20)));
                if (at >= 0) error.column = int(at) + 1;
            }
        } else if (const auto m = atLine.match(error.text); m.hasMatch()) {
            error.line = m.captured(1).toInt();
        }
        out.push_back(std::move(error));
    }
    // A failure with no error records still yields one error, taken from the connection's error
    // text, without a position.
    if (out.empty()) out.push_back({0, 0, c.errorText()});
    return out;
}

// Example: with one column id and one row 1, the lines are "+----+", "| id |", "+----+", "| 1  |",
// "+----+". Each column is as wide as its widest cell, header included.
QStringList MariaCatalog::planLines(Connection& c, const QString& statement) const {
    auto rs = Rows(c, explainStatement(statement));
    // The plan's rows as a text table, each column as wide as its widest cell.
    std::vector<QStringList> cells(1);
    for (int f = 0; f < rs->fieldCount(); ++f) cells[0] << rs->field(f).name;
    for (; !rs->eof(); rs->moveNext()) {
        QStringList row;
        // A NULL cell is written as the word NULL, so it cannot be mistaken for an empty text.
        for (int f = 0; f < rs->fieldCount(); ++f) row << (rs->value(f).isValid() ? rs->value(f).toString() : QStringLiteral("NULL"));
        cells.push_back(row);
    }
    std::vector<qsizetype> widths(size_t(rs->fieldCount()), 0);
    for (const QStringList& row : cells)
        for (int f = 0; f < row.size(); ++f) widths[size_t(f)] = qMax(widths[size_t(f)], row[f].size());
    QStringList rule;
    for (qsizetype w : widths) rule << QString(w, u'-');
    QStringList out;
    const auto line = [&](const QStringList& row) {
        QStringList padded;
        for (int f = 0; f < row.size(); ++f) padded << row[f].leftJustified(widths[size_t(f)]);
        out << (QStringLiteral("| ") + padded.join(QStringLiteral(" | ")) + QStringLiteral(" |"));
    };
    const QString border = QStringLiteral("+-") + rule.join(QStringLiteral("-+-")) + QStringLiteral("-+");
    out << border;
    line(cells[0]);
    out << border;
    for (size_t r = 1; r < cells.size(); ++r) line(cells[r]);
    out << border;
    return out;
}

// Runs in three stages: check the type and trim the text, move to the object's database, then
// either run the text with OR REPLACE, or drop the old object, run the text and re-create the old
// object on failure.
std::vector<CompileError> MariaCatalog::compile(Connection& c, const QString& type, const QString& givenOwner, const QString& name,
                                                const QString& text) const {
    const bool view = type == QLatin1String("VIEW");
    // Only views, procedures, functions and triggers compile; any other type raises through
    // notAvailable, which does not return.
    if (!view && type != QLatin1String("PROCEDURE") && type != QLatin1String("FUNCTION") && type != QLatin1String("TRIGGER"))
        notAvailable(QStringLiteral("Compiling a ") + type.toLower());
    // A statement ends at its last semicolon; the server wants it without.
    QString statement = text;
    while (!statement.isEmpty() && statement.back().isSpace()) statement.chop(1);
    // Trailing whitespace goes first, then one final semicolon, so "create view v as select 1;\n"
    // runs as "create view v as select 1". Error positions refer to this trimmed text.
    if (statement.endsWith(u';')) statement.chop(1);
    // Matched on the blanked copy, so comments before CREATE are spaces that \s* skips, and the
    // offsets it reports are also offsets in statement.
    static const QRegularExpression create(QStringLiteral("^(\\s*CREATE)\\s+(OR\\s+REPLACE\\s+)?"), QRegularExpression::CaseInsensitiveOption);
    // Comments before CREATE are blanked in place, so that positions still fit the text.
    const auto head = create.match(CodeOnly(statement));
    if (!head.hasMatch()) return {{1, 1, QStringLiteral("The text must be a CREATE statement.")}};

    // The object goes to its own database: the current one changes for the compile only.
    const QString current = OwnerOrCurrent(c, QString());
    const QString owner = givenOwner.isEmpty() ? current : givenOwner;
    // The object is created in the database the statement runs in, so a different owner means
    // switching the session's default database with USE.
    const bool elsewhere = owner != current;
    // If USE fails, nothing else runs and its errors are returned.
    if (elsewhere && !c.execute(QStringLiteral("use ") + quoteIdentifier(owner))) return ErrorsOf(c, statement);
    // Back's destructor runs USE for the old database on every way out of compile, whether by
    // return or by a raised error. When no database was selected before, use stays empty and the
    // session remains in owner.
    struct Back {
        Connection& c;
        QString use;  // empty: nothing to go back to
        ~Back() {
            if (!use.isEmpty()) c.execute(use);
        }
    } back{c, elsewhere && !current.isEmpty() ? QStringLiteral("use ") + quoteIdentifier(current) : QString()};

    // MySQL replaces only views; IF NOT EXISTS cannot go with OR REPLACE.
    static const QRegularExpression ifNotExists(QStringLiteral("^\\s*CREATE\\b[^(]*?\\b(?:PROCEDURE|FUNCTION|VIEW|TRIGGER)\\s+IF\\s+NOT\\s+EXISTS\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    // A version() text containing MariaDB marks the server that takes OR REPLACE for every type
    // compiled here.
    auto version = Rows(c, QStringLiteral("select version()"));
    const bool maria = version->value(0).toString().contains(QLatin1String("MariaDB"), Qt::CaseInsensitive);
    // The IF NOT EXISTS test runs on the blanked copy, so those words inside a comment do not
    // count. " OR REPLACE" is inserted right after CREATE only when absent, at an offset from the
    // blanked copy. So "CREATE PROCEDURE p() ..." runs as "CREATE OR REPLACE PROCEDURE p() ...",
    // still on its first line.
    if ((view || maria) && !ifNotExists.match(CodeOnly(statement)).hasMatch()) {
        // Lines stay where they were: the words go into the first line.
        const QString replacing = head.captured(2).isEmpty() ? QString(statement).insert(head.capturedEnd(1), QStringLiteral(" OR REPLACE"))
                                                              : statement;
        // Errors are placed against statement, whose line breaks the inserted words did not
        // change.
        if (c.execute(replacing)) return {};
        return ErrorsOf(c, statement);
    }
    // Without OR REPLACE the old object goes first; its own text brings it back when the new
    // one fails (DDL commits: a transaction would not keep it).
    std::optional<QString> old = source(c, type, owner, name);
    // The old text is read before the drop, and a failed drop returns before the new text runs.
    // The drop names the object unqualified, which the USE above makes resolve in owner.
    if (old && !c.execute(QStringLiteral("drop ") + type.toLower() + u' ' + quoteIdentifier(name))) return ErrorsOf(c, statement);
    if (c.execute(statement)) return {};
    std::vector<CompileError> errors = ErrorsOf(c, statement);
    // Running the old text again re-creates the object. If that also fails, its error is appended
    // as one more entry without a position, after the compile's own errors.
    if (old && !c.execute(*old))
        errors.push_back({0, 0, QStringLiteral("The old %1 could not be restored: ").arg(type.toLower()) + c.errorText()});
    return errors;
}

// Daemon rows are the server's background threads; every other session is listed by id.
std::vector<CatalogSession> MariaCatalog::sessions(Connection& c) const {
    auto rs = Rows(c, QStringLiteral("select id, user, host, db, command, state, info from information_schema.processlist"
                                     " where command <> 'Daemon' order by id"));
    // The host comes as host:port for TCP clients, and the port is dropped, so appserver:51234
    // becomes appserver.
    static const QRegularExpression port(QStringLiteral(":\\d+$"));
    std::vector<CatalogSession> out;
    for (; !rs->eof(); rs->moveNext()) {
        CatalogSession s;
        s.id = Text(*rs, 0);
        s.user = Text(*rs, 1);
        s.machine = Text(*rs, 2).remove(port);
        s.database = Text(*rs, 3);
        const QString command = Text(*rs, 4);
        // Only the Sleep command counts as idle; any other command, including one waiting on a
        // lock, is ACTIVE.
        s.status = command == QLatin1String("Sleep") ? QStringLiteral("INACTIVE") : QStringLiteral("ACTIVE");
        s.statement = Text(*rs, 6);
        out.push_back(std::move(s));
    }
    return out;
}

// The server's version() text.
QString ServerVersion(Connection& c) {
    auto rs = Rows(c, QStringLiteral("select version()"));
    return rs->eof() ? QString() : Text(*rs, 0);
}

// MySQL 8's InnoDB locks, as information_schema.innodb_locks shows them elsewhere: the locks a
// session waits for and the ones that make another wait.
std::vector<CatalogLock> PerformanceSchemaLocks(Connection& c) {
    // Only locks that wait, or make another lock wait, are listed; granted locks that no one waits
    // for are left out. The subquery finds a waiting lock's first blocker and maps thread ids to
    // the processlist ids that sessions and killSession use.
    auto rs = Rows(c, QStringLiteral(
                          "select t.processlist_id, l.lock_mode, l.object_schema, l.object_name, l.lock_status,"
                          " (select b.processlist_id from performance_schema.data_lock_waits w"
                          "  join performance_schema.threads b on b.thread_id = w.blocking_thread_id"
                          "  where w.requesting_engine_lock_id = l.engine_lock_id limit 1)"
                          " from performance_schema.data_locks l join performance_schema.threads t on t.thread_id = l.thread_id"
                          " where l.lock_status = 'WAITING' or exists (select 1 from performance_schema.data_lock_waits w"
                          "  where w.blocking_engine_lock_id = l.engine_lock_id)"
                          " order by t.processlist_id, l.engine_lock_id"));
    std::vector<CatalogLock> out;
    for (; !rs->eof(); rs->moveNext()) {
        CatalogLock lock;
        lock.sessionId = Text(*rs, 0);
        lock.mode = Text(*rs, 1);
        lock.objectOwner = Text(*rs, 2);
        lock.objectName = Text(*rs, 3);
        lock.granted = Text(*rs, 4) != QLatin1String("WAITING");
        lock.blockedBy = lock.granted ? QString() : Text(*rs, 5);
        out.push_back(std::move(lock));
    }
    return out;
}

// The server refused a query for want of the PROCESS privilege.
bool RefusedForProcess(const Connection& c) {
    for (const DbError& e : c.errors())
        if (e.nativeCode == 1227 || e.description.contains(QLatin1String("PROCESS privilege"))) return true;
    return false;
}

// The InnoDB locks of information_schema: the row and table locks that make a session wait, on
// both sides, each with its transaction's session (trx: innodb_trx's ids and sessions).
void InnodbLocks(Connection& c, Recordset& trx, std::vector<CatalogLock>& out) {
    // sessionOf maps transaction ids to session ids. A transaction missing from it maps to an
    // empty session through operator[].
    std::map<QString, QString> sessionOf;  // transaction: session
    for (; !trx.eof(); trx.moveNext()) sessionOf[Text(trx, 0)] = Text(trx, 1);
    std::map<QString, QString> blockerOf;  // waiting lock: session holding what it waits for
    auto waits = Rows(c, QStringLiteral("select requested_lock_id, blocking_trx_id from information_schema.innodb_lock_waits"));
    // emplace keeps the first blocker seen when one lock waits on several transactions.
    for (; !waits->eof(); waits->moveNext()) blockerOf.emplace(Text(*waits, 0), sessionOf[Text(*waits, 1)]);
    auto rs = Rows(c, QStringLiteral("select lock_id, lock_trx_id, lock_mode, lock_table from information_schema.innodb_locks order by lock_trx_id, lock_id"));
    // lock_table comes as `db`.`table` with inner backticks doubled, so `shop`.`a``b` yields owner
    // shop and name a`b. Any other form is kept whole as the name, with no owner.
    static const QRegularExpression table(QStringLiteral("^`((?:[^`]|``)*)`\\.`((?:[^`]|``)*)`$"));
    for (; !rs->eof(); rs->moveNext()) {
        CatalogLock lock;
        const QString id = Text(*rs, 0);
        lock.sessionId = sessionOf[Text(*rs, 1)];
        lock.mode = Text(*rs, 2);
        const QString name = Text(*rs, 3);
        if (const auto m = table.match(name); m.hasMatch()) {
            lock.objectOwner = m.captured(1).replace(QStringLiteral("``"), QStringLiteral("`"));
            lock.objectName = m.captured(2).replace(QStringLiteral("``"), QStringLiteral("`"));
        } else {
            lock.objectName = name;
        }
        // A lock that innodb_lock_waits lists as requested is still waiting, so it becomes not
        // granted with the blocking session. All other locks stay granted.
        if (const auto it = blockerOf.find(id); it != blockerOf.end()) {
            lock.granted = false;
            lock.blockedBy = it->second;
        }
        out.push_back(std::move(lock));
    }
}

// Table metadata locks (DDL waiting for a transaction that read the table). The server lists
// the granted ones only with its metadata_lock_info plugin; without it a waiting session is
// still shown, with neither table nor blocker.
void MetadataLocks(Connection& c, std::vector<CatalogLock>& out) {
    // A held table metadata lock: session, database and table.
    struct Held {
        QString session, owner, table;
    };
    std::vector<Held> held;
    // TryRows lets a missing plugin table pass. held then stays empty, and each waiting session is
    // shown without table or blocker. Every held lock is also reported as granted, with the
    // plugin's mode.
    if (auto mdl = TryRows(c, QStringLiteral("select thread_id, lock_mode, table_schema, table_name from information_schema.metadata_lock_info"
                                             " where lock_type = 'Table metadata lock' order by thread_id, table_schema, table_name"))) {
        for (; !mdl->eof(); mdl->moveNext()) {
            held.push_back({Text(*mdl, 0), Text(*mdl, 2), Text(*mdl, 3)});
            out.push_back({Text(*mdl, 0), Text(*mdl, 2), Text(*mdl, 3), Text(*mdl, 1), true, {}});
        }
    }
    // Sessions are keyed and compared by id as text. The processlist state text stands in the mode
    // field of the waiting entries.
    std::map<QString, QString> waiting;  // session: its state
    auto states = Rows(c, QStringLiteral("select id, state from information_schema.processlist"
                                         " where state like 'Waiting for % metadata lock'"));
    for (; !states->eof(); states->moveNext()) waiting[Text(*states, 0)] = Text(*states, 1);
    // Each waiting session is checked against the tables it already holds a lock on, and one entry
    // is written per such table that another session also holds.
    for (const auto& [session, state] : waiting) {
        bool placed = false;
        // A waiting session holds a lighter lock on the table it wants; who else holds one
        // blocks it, one that waits itself only when no other does.
        for (const Held& own : held) {
            if (own.session != session) continue;
            const Held* blocker = nullptr;
            for (const Held& h : held) {
                if (h.session == session || h.owner != own.owner || h.table != own.table) continue;
                // A later holder that is not waiting replaces a blocker that is. If session 7
                // waits on shop.orders, also held by 5 (waiting too) and 9 (not waiting), 7 is
                // shown blocked by 9.
                if (!blocker || (waiting.count(blocker->session) && !waiting.count(h.session))) blocker = &h;
            }
            if (!blocker) continue;
            out.push_back({session, own.owner, own.table, state, false, blocker->session});
            placed = true;
        }
        // A waiting session with no table shared with another holder still appears, with its state
        // but with no table or blocker.
        if (!placed) out.push_back({session, {}, {}, state, false, {}});
    }
}

std::vector<CatalogLock> MariaCatalog::locks(Connection& c) const {
    std::vector<CatalogLock> out;
    // MySQL 8 and later read InnoDB locks from performance_schema; MariaDB and older MySQL read
    // them from information_schema's InnoDB tables.
    if (LockTablesOf(ServerVersion(c)) == MariaLockTables::PerformanceSchema) {
        out = PerformanceSchemaLocks(c);
    } else if (auto trx = TryRows(c, QStringLiteral("select trx_id, trx_mysql_thread_id from information_schema.innodb_trx"))) {
        // Reading innodb_trx decides the InnoDB route. When that read is refused, only a missing
        // PROCESS privilege is tolerated; any other error is raised. Metadata locks are appended
        // on every route.
        InnodbLocks(c, *trx, out);
    } else if (!RefusedForProcess(c)) {
        RaiseConnectionError(c);
    }
    // Without the PROCESS privilege a login reads none of InnoDB's locks, as it sees no
    // session but its own: it gets the waits of its own sessions.
    MetadataLocks(c, out);
    return out;
}

QString MariaCatalog::sessionsText() const {
    // This text is for the user to read and run; it is not run here. The second statement only
    // produces KILL statements for the user to copy: for sessions busy for over 300 seconds whose
    // user differs from the login's own user name.
    return QStringLiteral(R"(-- SESSIONS - MariaDB
select id, user as username, host as machine, db, command, time as seconds, state
, info as sql_text
from information_schema.processlist
where command <> 'Daemon'
-- and command <> 'Sleep'
order by id
--*--
-- KILL SESSIONS running for more than 5 minutes
select concat('KILL ', id, ';')
from information_schema.processlist
where command not in ('Sleep', 'Daemon')
and user <> substring_index(current_user(), '@', 1)
and time > 300
--*--
)")
        .replace(u'\n', QStringLiteral("\r\n"));
}

QString MariaCatalog::locksText(Connection& c) const {
    // Reading them needs the PROCESS privilege: the server's refusal says so when the text runs.
    // No one-letter aliases: the SQL window expands "w", "s", "f" as abbreviations.
    const QString text = LockTablesOf(ServerVersion(c)) == MariaLockTables::PerformanceSchema
                             ? QStringLiteral(R"(-- LOCKS - MySQL
select thr.processlist_id as session_id, lck.object_schema, lck.object_name, lck.index_name
, lck.lock_type, lck.lock_mode, lck.lock_status
, (select blocker.processlist_id from performance_schema.data_lock_waits waits
   join performance_schema.threads blocker on blocker.thread_id = waits.blocking_thread_id
   where waits.requesting_engine_lock_id = lck.engine_lock_id limit 1) as blocked_by
, thr.processlist_info as sql_text
from performance_schema.data_locks lck
join performance_schema.threads thr on thr.thread_id = lck.thread_id
order by thr.processlist_id
)")
                             : QStringLiteral(R"(-- LOCKS - MariaDB
select trx.trx_mysql_thread_id as session_id, lck.lock_table, lck.lock_index
, lck.lock_type, lck.lock_mode, trx.trx_state, trx.trx_started
, (select blocker.trx_mysql_thread_id from information_schema.innodb_lock_waits waits
   join information_schema.innodb_trx blocker on blocker.trx_id = waits.blocking_trx_id
   where waits.requested_lock_id = lck.lock_id limit 1) as blocked_by
, trx.trx_query as sql_text
from information_schema.innodb_locks lck
join information_schema.innodb_trx trx on trx.trx_id = lck.lock_trx_id
order by trx.trx_mysql_thread_id
)");
    return QString(text).replace(u'\n', QStringLiteral("\r\n"));
}

void MariaCatalog::killSession(Connection& c, const QString& sessionId) const {
    // The id goes into the statement: digits only.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    // The id is pasted into KILL, so only 1 to 20 digits pass. 42 becomes KILL 42, while "42;" or
    // an empty text is refused before any SQL is built.
    if (!digits.match(sessionId).hasMatch())
        throw RaisedError(int(Error::Generic), engineName(), QStringLiteral("Not a session id: ") + sessionId);
    // A refused or failed KILL is raised as the connection's error.
    if (!c.execute(QStringLiteral("KILL ") + sessionId)) RaiseConnectionError(c);
}

}  // namespace

std::vector<CatalogObject> MariaCatalog::completionObjects(Connection& c) const {
    // One union query across every user database. Routines of any routine type are included, and
    // the order is left to the server.
    auto rs = Rows(c, QStringLiteral("select ") + kTypeWord + QStringLiteral(", table_schema, table_name from information_schema.tables"
                                                                     " where table_schema not in ") + kSystemDatabases +
                          QStringLiteral(" union all select routine_type, routine_schema, routine_name from information_schema.routines"
                                         " where routine_schema not in ") + kSystemDatabases);
    std::vector<CatalogObject> out;
    for (; !rs->eof(); rs->moveNext())
        out.push_back(CatalogObject{Text(*rs, 0), Text(*rs, 1), Text(*rs, 2), QStringLiteral("VALID"), {}, {}});
    return out;
}

std::vector<CatalogTableColumn> MariaCatalog::ownerColumns(Connection& c, const QString& owner, const QString& table) const {
    // nullif turns an empty owner into NULL, so coalesce falls back to database(). The table text
    // is bound twice, once for the empty test and once for the match, hence three parameters.
    auto rs = Rows(c, QStringLiteral("select table_name, column_name, column_type from information_schema.columns"
                                     " where table_schema = coalesce(nullif(?, ''), database()) and (? = '' or table_name = ?)"
                                     " order by table_name, ordinal_position"),
                   {owner, table, table});
    std::vector<CatalogTableColumn> out;
    for (; !rs->eof(); rs->moveNext()) out.push_back({Text(*rs, 0), Text(*rs, 1), Text(*rs, 2)});
    return out;
}

// Rows are ordered by routine type, so a function and a procedure of the same name each form one
// run of rows and one CatalogRoutine, the function first. Example: function f(x int) returning
// decimal(10,2) has a row at position 0 with decimal(10,2) and one at 1 with x int. That gives
// returns decimal(10,2) and parameters (x int).
std::vector<CatalogRoutine> MariaCatalog::routines(Connection& c, const QString& owner, const QString& name) const {
    // The parameters in order; a routine without any has one row of nulls. A function's result
    // is its row at position 0.
    auto rs = Rows(c, QStringLiteral("select r.routine_name, r.routine_type, p.ordinal_position, p.parameter_mode, p.parameter_name,"
                                     " p.dtd_identifier from information_schema.routines r left join information_schema.parameters p"
                                     " on p.specific_schema = r.routine_schema and p.specific_name = r.routine_name"
                                     " and p.routine_type = r.routine_type"
                                     " where r.routine_schema = coalesce(nullif(?, ''), database()) and r.routine_name = ?"
                                     " order by r.routine_type, p.ordinal_position"),
                   {owner, name});
    std::vector<CatalogRoutine> out;
    QStringList parameters;
    // Writes the collected parameters into the last routine and clears them. It is called whenever
    // a new routine starts and once after the last row.
    const auto close = [&] {
        if (!out.empty()) out.back().parameters = u'(' + parameters.join(QStringLiteral(", ")) + u')';
        parameters.clear();
    };
    for (; !rs->eof(); rs->moveNext()) {
        const QString kind = Text(*rs, 1);
        if (out.empty() || out.back().kind != kind) {
            close();
            out.push_back({Text(*rs, 0), kind, QString(), QString()});
        }
        // A NULL position is the left join's row for a routine without parameters, which leaves
        // its parameters as ().
        if (rs->value(2).isNull()) continue;
        if (rs->value(2).toInt() == 0) {
            out.back().returns = Text(*rs, 5);
            continue;
        }
        const QString mode = Text(*rs, 3);
        // IN is the default mode and is left out, while OUT and INOUT are written; function
        // parameters carry no mode. So p(IN a int, OUT b varchar(10)) reads (a int, OUT b
        // varchar(10)).
        parameters << (mode.isEmpty() || mode == QLatin1String("IN") ? QString() : mode + u' ') + Text(*rs, 4) + u' ' + Text(*rs, 5);
    }
    close();
    return out;
}

std::unique_ptr<Catalog> MakeMariaCatalog() { return std::make_unique<MariaCatalog>(); }

MariaLockTables LockTablesOf(const QString& versionText) {
    // MariaDB is tested first because its version text may begin with a major number above 8,
    // which the MySQL test below would take for MySQL 8 or later. For MySQL, 8.0.36 gives
    // PerformanceSchema, 5.7.44-log gives InformationSchema, and a text without a leading number
    // gives InformationSchema.
    if (versionText.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive)) return MariaLockTables::InformationSchema;
    // MySQL: "8.0.36", "8.4.0-log", "9.1.0", "5.7.44-log".
    static const QRegularExpression major(QStringLiteral("^\\s*(\\d+)\\."));
    const auto m = major.match(versionText);
    return m.hasMatch() && m.captured(1).toInt() >= 8 ? MariaLockTables::PerformanceSchema : MariaLockTables::InformationSchema;
}

}  // namespace db
