/*
 * Reads the stored text of database objects and turns some of it into scripts. With Oracle's
 * dictionary it queries the _source, _views and _Triggers views named through DictionaryPrefix,
 * plus all_synonyms and sys.seq$, reading each result through the shared single-statement query
 * that SqlCloser closes on every exit; other engines get the text from their catalogue through
 * CatalogSource. ReadStoredText picks the reader by object type and WithOwner puts the owner in
 * front of the name. LoadTextFrom and GetSource wrap that with message boxes, GetCreateDDL puts
 * "CREATE OR REPLACE" in front or asks the navigator for a table, and DropObject asks before it
 * runs "Drop" + title.
 */
#include "dictionary/source.h"
#include "dictionary/table_columns.h"
#include "db/current_connection.h"
#include "dictionary/catalog_lookup.h"
#include "db/sql_one.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/features.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include <QRegularExpression>

namespace {

// The shared query is closed whatever happens while reading it, so the next caller does not
// get "SQL Open w/o Close".
struct SqlCloser {
    // Copying is deleted because each copy's destructor would call SqlClose again for a single
    // open.
    SqlCloser() = default;
    SqlCloser(const SqlCloser&) = delete;
    SqlCloser& operator=(const SqlCloser&) = delete;
    ~SqlCloser() { SqlClose(); }
};

// A value put between quotes in a dictionary query.
QString Literal(const QString& value) { return QLatin1Char('\'') + DoubleSingleQuotes(value) + QLatin1Char('\''); }

// Every reader below branches on this: true means the dictionary views answer, false means the
// engine's catalogue does.
bool OracleDictionary() { return CurrentDialect().oracleDictionary(); }

// Every LF that is not already part of a CR LF becomes CR LF: text stored from a CR LF client
// must not come back with doubled CRs.
void AppendCrLf(QString& out, const QString& value) {
    // Worked example: "a\r\nb\nc" gives "a\r" then only "\n" (a CR already stands before it), then
    // "b" with a full CR LF, then the tail "c", which yields "a\r\nb\r\nc".
    qsizetype from = 0;
    for (qsizetype lf = value.indexOf(QLatin1Char('\n')); lf >= 0; lf = value.indexOf(QLatin1Char('\n'), from)) {
        out.append(QStringView(value).mid(from, lf - from));
        // A CR just before the LF means the pair is already complete, so only the LF is written
        // back; otherwise the LF becomes CR LF.
        out += lf > 0 && value[lf - 1] == QLatin1Char('\r') ? QStringLiteral("\n") : kCrLf;
        from = lf + 1;
    }
    // The text after the last LF, or the whole value when there is none, is copied unchanged; a
    // lone CR there stays as it is.
    out.append(QStringView(value).mid(from));
}

QString CrLfText(const QString& value) {
    QString out;
    // Leaves room for about one added CR per 32 characters; the string still grows if more are
    // needed.
    out.reserve(value.size() + value.size() / 32);
    AppendCrLf(out, value);
    return out;
}

// The engine's stored CREATE text without its first words: compiling puts back the ones the
// engine takes (CREATE OR REPLACE, or DROP and CREATE), as for Oracle's texts.
QString CatalogSource(const QString& type, const QString& owner, const QString& name) {
    const CatalogAccess access = CurrentCatalog(QStringLiteral("Source text"));
    const std::optional<QString> stored = access.catalog.source(access.connection, type.toUpper(), CatalogOwner(owner), name);
    // No stored text gives an empty string, which ReadStoredText turns into found = false.
    if (!stored) return {};
    // Static so that the pattern is compiled only once. It strips leading blanks, CREATE and an
    // optional OR REPLACE but keeps the object type: "create or replace view v as ..." becomes
    // "view v as ...".
    static const QRegularExpression create(QStringLiteral("^\\s*CREATE\\s+(OR\\s+REPLACE\\s+)?"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString text = stored->trimmed();
    text.remove(create);
    return CrLfText(text);
}

// The stored source lines of an object, one row per line, in order.
QString StoredSource(const QString& name, const QString& type, const QString& owner) {
    QString sql = QStringLiteral("Select text from ") + DictionaryPrefix() + QStringLiteral("_source");
    SqlAppend(sql, QStringLiteral("where name = ") + Literal(name.toUpper()));
    // An empty type or owner drops its condition, so the lines of every object with that name, of
    // any type or owner, are read together.
    if (!type.isEmpty()) SqlAppend(sql, QStringLiteral("and type = ") + Literal(type.toUpper()));
    if (!owner.isEmpty()) SqlAppend(sql, QStringLiteral("and owner = ") + Literal(owner.toUpper()));
    SqlAppend(sql, QStringLiteral("order by line"));
    QString text;
    try {
        // Closes the shared query on every return below, and also while a raised error unwinds to
        // the catch.
        SqlCloser closer;
        if (!SqlOpen(sql)) return {};
        const db::Recordset& rows = *SqlOne().rst;
        // No row is the not-found case; the caller turns the empty text into found = false.
        if (rows.eof()) return {};
        const int column = rows.fieldIndex(QStringLiteral("text"));
        if (column < 0) return {};
        // Sources of thousands of lines are normal: one buffer, grown once.
        text.reserve(qsizetype(rows.recordCount()) * 64);
        do {
            const QString line = SqlValue(column);
            // A blank dictionary line still adds CR LF, so empty lines keep their place; continue
            // goes on to SqlNext.
            if (line.isEmpty()) {
                text += kCrLf;
                continue;
            }
            const qsizetype before = text.size();
            AppendCrLf(text, line);
            // A line whose last character was already an LF ends in CR LF after AppendCrLf; any
            // other line gets CR LF here, so that the next row starts on a line of its own.
            if (text.size() > before && text.back() != QLatin1Char('\n')) text += kCrLf;
        } while (SqlNext());
    } catch (const RaisedError&) {
        // A failed read is a source not found; the callers say so.
        return {};
    }
    return text;
}

// Letters, digits, "_", "$" and "#" count as part of a name, so a match next to any of them is
// part of a longer identifier.
bool IdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

// The first place where word stands as a word of its own (any case), before limit; -1 if none.
// A procedure P must not be found in the word PROCEDURE in front of it.
qsizetype WordIndex(QStringView text, QStringView word, qsizetype limit) {
    // An empty word would match at every position, so it is reported as not found.
    if (word.isEmpty()) return -1;
    for (qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0 && at < limit;
         at = text.indexOf(word, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + word.size();
        // Example: in "PROCEDURE P is" with word "P", the hit at 0 is followed by "R" and is
        // rejected; the hit at 10 has a blank on both sides and is returned.
        if ((at == 0 || !IdentifierChar(text[at - 1])) && (end >= text.size() || !IdentifierChar(text[end]))) return at;
    }
    return -1;
}

// Stored texts often start "package body pkg_x is": the owner goes in front of the name, and
// the words before the name are replaced by the type as given.
QString WithOwner(const QString& text, const QString& name, const QString& type, const QString& owner) {
    // p is the first place where the name stands as a whole word, in any case, anywhere in the
    // text.
    const qsizetype p = WordIndex(text, name, text.size());
    if (p < 0 || owner.isEmpty()) return text;
    // Only an owner that stands before the name counts: the search stops there instead of
    // running through thousands of lines.
    if (WordIndex(text, owner, p) >= 0) return text;
    // A quoted name keeps its opening quote behind the owner, giving OWNER."name" rather than
    // "OWNER.name".
    const qsizetype from = p > 0 && text[p - 1] == QLatin1Char('"') ? p - 1 : p;
    const QStringView rest = QStringView(text).mid(from);
    QString rebuilt;
    rebuilt.reserve(type.size() + owner.size() + 2 + rest.size());
    // Example: "package body pkg_x is" with type "PACKAGE BODY" and owner "app" finds the name at
    // 13 and gives "PACKAGE BODY APP.pkg_x is". The owner is upper-cased; the type is written as
    // given.
    rebuilt.append(type).append(QLatin1Char(' ')).append(owner.toUpper()).append(QLatin1Char('.')).append(rest);
    return rebuilt;
}

}  // namespace

StoredText ReadStoredText(const QString& name, const QString& type, const QString& owner) {
    StoredText result;
    // An empty name gives found = false without running any query or capability check.
    if (name.isEmpty()) return result;
    // Raises before any query runs when the dialect has no dictionary.
    CurrentDialect().require(db::Capability::Dictionary, QStringLiteral("Source text"));
    // Catalogue engines return the stored CREATE text; WithOwner is not applied to it.
    if (!OracleDictionary()) {
        result.text = CatalogSource(type, owner, name);
        result.found = !result.text.isEmpty();
        return result;
    }
    // Views and triggers each have their own dictionary view; every other type, or an empty one,
    // reads the _source lines.
    if (SameText(type, "View"))
        result.text = ViewText(owner, name).text;
    else if (!SameText(type, "Trigger"))
        result.text = StoredSource(name, type, owner);
    else
        result.text = TriggerText(owner, name).text;
    // Only a text that was found gets the owner, so an empty text stays empty and found is false.
    if (!result.text.isEmpty()) result.text = WithOwner(result.text, name, type, owner);
    result.found = !result.text.isEmpty();
    return result;
}

StoredText LoadTextFrom(const QString& name, const QString& type, const QString& owner) {
    if (name.isEmpty()) {
        PromptSet(QStringLiteral("No name specified"));
        PromptShow(QStringLiteral("LoadTextFrom"));
        return {};
    }
    // The refusal is checked before the read, so an engine without the feature gets an information
    // box instead of the error ReadStoredText would raise.
    if (const QString refusal = CurrentDialect().refusal(db::Capability::Dictionary, QStringLiteral("Source text"));
        !refusal.isEmpty()) {
        CurrentDialogs().message(QStringLiteral("Load Source"), refusal, MsgIcon::Information, MsgButtons::Ok);
        return {false, refusal};
    }
    StoredText result;
    {
        BusyPointer busy;
        result = ReadStoredText(name, type, owner);
    }
    if (result.found) return result;
    // The prompt lines make up both the error box and the text returned with found = false.
    PromptSet(QStringLiteral("No source text found for:"));
    PromptAddLine(ObjectTitle(type, owner, name));
    PromptAddLine(QStringLiteral("on ") + CurrentConnection().server);
    CurrentDialogs().message(QStringLiteral("Load Source"), PromptText(), MsgIcon::Critical, MsgButtons::Ok);
    return {false, PromptText()};
}

StoredText ViewText(const QString& owner, const QString& name) {
    StoredText result;
    BusyPointer busy;
    // On catalogue engines found is true whenever the catalogue did not raise, even when it stored
    // no text.
    if (!OracleDictionary()) {
        try {
            result.text = CatalogSource(QStringLiteral("VIEW"), owner, name);
            result.found = true;
        } catch (const RaisedError&) {
        }
        return result;
    }
    // Unlike StoredSource and TriggerText, view_name and owner are compared exactly as passed,
    // without upper-casing.
    QString sql = QStringLiteral("Select Text from ") + DictionaryPrefix() + QStringLiteral("_views");
    SqlAppend(sql, QStringLiteral("where view_name = ") + Literal(name));
    if (!owner.isEmpty()) SqlAppend(sql, QStringLiteral("and owner = ") + Literal(owner));
    QString text;
    try {
        SqlCloser closer;
        if (!SqlOpen(sql)) return result;
        // found means only that the query opened; no row leaves the text empty.
        result.found = true;
        if (!SqlOne().rst->eof())
            text = QStringLiteral("VIEW ") + QualifiedName(owner, name) + QStringLiteral(" as \n") +
                   SqlValue(QStringLiteral("Text"));
    } catch (const RaisedError&) {
        text.clear();
    }
    result.text = CrLfText(text);
    return result;
}

StoredText TriggerText(const QString& owner, const QString& name) {
    StoredText result;
    BusyPointer busy;
    QString sql = QStringLiteral("Select description,trigger_body from ") + DictionaryPrefix() + QStringLiteral("_Triggers");
    SqlAppend(sql, QStringLiteral("where trigger_name = ") + Literal(name.toUpper()));
    if (!owner.isEmpty()) SqlAppend(sql, QStringLiteral("and owner = ") + Literal(owner.toUpper()));
    QString text;
    try {
        SqlCloser closer;
        if (!SqlOpen(sql)) return result;
        result.found = true;
        if (!SqlOne().rst->eof())
            text = QStringLiteral("TRIGGER ") + SqlValue(QStringLiteral("description")) +
                   SqlValue(QStringLiteral("trigger_body"));
    } catch (const RaisedError&) {
        text.clear();
    }
    result.text = CrLfText(text);
    // NUL characters are taken out of the trigger text.
    result.text.remove(QChar(0));
    return result;
}

QString SynonymDDL(const QString& owner, const QString& name) {
    BusyPointer busy;
    // Always reads all_synonyms, whatever DictionaryPrefix says.
    const QString sql = QStringLiteral("select * from all_synonyms where owner=") + Literal(owner) +
                        QStringLiteral(" and SYNONYM_name=") + Literal(name);
    try {
        SqlCloser closer;
        if (!SqlOpen(sql) || SqlOne().rst->eof()) return {};
        // A PUBLIC synonym is written without an owner; any other one is owner-qualified.
        const QString head = SameText(SqlValue(QStringLiteral("owner")), "PUBLIC")
                                 ? QStringLiteral("CREATE PUBLIC SYNONYM ") + name
                                 : QStringLiteral("CREATE SYNONYM ") + QualifiedName(owner, name);
        const QString link = SqlValue(QStringLiteral("DB_LINK"));
        // The statement has three CR LF-ended lines: the head, " FOR " with the target, and either
        // an empty line or "@" followed by the DB_LINK when there is one.
        return head + kCrLf + QStringLiteral(" FOR ") +
               QualifiedName(SqlValue(QStringLiteral("table_owner")), SqlValue(QStringLiteral("table_name"))) + kCrLf +
               (link.isEmpty() ? QString() : QLatin1Char('@') + link) + kCrLf;
    } catch (const RaisedError&) {
        return {};
    }
}

namespace {
// True only for a non-null value that reads as the number 0: "0" is true, while null, "" or
// non-numeric text is false.
bool IsZero(const QVariant& value) {
    bool number = false;
    return !value.isNull() && value.toDouble(&number) == 0 && number;
}
}  // namespace

QString SequenceDDL(qint32 objectNumber, const QString& owner, const QString& name) {
    BusyPointer busy;
    const QString sql = QStringLiteral("select * from sys.seq$ where obj#=") + QString::number(objectNumber);
    try {
        SqlCloser closer;
        // An object number that matches no row, 0 included, gives an empty text.
        if (!SqlOpen(sql) || SqlOne().rst->eof()) return {};
        QString text = QStringLiteral("CREATE SEQUENCE ") + QualifiedName(owner, name) + kCrLf;
        text += QStringLiteral(" INCREMENT BY ") + SqlValue(QStringLiteral("INCREMENT$")) + kCrLf;
        // The sequence goes on from where it stands, not from its original start.
        text += QStringLiteral(" START WITH  ") + SqlValue(QStringLiteral("HIGHWATER")) + kCrLf;
        text += QStringLiteral(" MINVALUE ") + SqlValue(QStringLiteral("MINVALUE")) + kCrLf;
        text += QStringLiteral(" MAXVALUE ") + SqlValue(QStringLiteral("MAXVALUE")) + kCrLf;
        // A CYCLE# or Order$ of 0 writes NOCYCLE or NOORDER; any other value adds no line for it.
        if (IsZero(SqlField(QStringLiteral("CYCLE#")))) text += QStringLiteral(" NOCYCLE ") + kCrLf;
        if (IsZero(SqlField(QStringLiteral("Order$")))) text += QStringLiteral(" NOORDER ") + kCrLf;
        const QVariant cache = SqlField(QStringLiteral("CACHE"));
        // A null or zero CACHE writes NOCACHE; otherwise CACHE is followed by its value.
        text += cache.isNull() || IsZero(cache) ? QStringLiteral(" NOCACHE ") : QStringLiteral(" CACHE ") + cache.toString();
        text += kCrLf + kCrLf;
        return text;
    } catch (const RaisedError&) {
        return {};
    }
}

StoredText GetSource(const OraObjInfo& info, bool quiet) {
    const bool sequence = SameText(info.Tipo, "SEQUENCE");
    const bool synonym = SameText(info.Tipo, "SYNONYM");
    // Everything except sequences and synonyms goes through LoadTextFrom, which shows its own
    // boxes whatever quiet says.
    if (!sequence && !synonym) return LoadTextFrom(info.Nom, info.Tipo, info.owner);

    StoredText result;
    // Sequences and synonyms are read from Oracle's dictionary.
    if (!OracleDictionary()) {
        // The prompt text is set even when quiet, so a caller can still read why nothing came
        // back.
        PromptSet(CurrentDialect().notAvailableText(QStringLiteral("Source text")));
        if (!quiet) PromptShow(QStringLiteral("Get Source"));
        return result;
    }
    QString ddl;
    QString drop;
    if (sequence) {
        // Opened by name alone (a notes item, a look-up): the number comes from the dictionary.
        qint32 number = info.ID;
        // A failed look-up leaves the number at 0, and SequenceDDL then finds no row and returns
        // empty.
        if (number == 0) IgnoringFailure([&] { number = ObjectNumber(info.Tipo, info.owner, info.Nom); });
        ddl = SequenceDDL(number, info.owner, info.Nom);
        drop = QStringLiteral("DROP ") + ObjectLabel(info);
    } else {
        ddl = SynonymDDL(info.owner, info.Nom);
        // A public synonym is dropped by its bare name with DROP PUBLIC SYNONYM.
        drop = SameText(info.owner, "PUBLIC") ? QStringLiteral("DROP PUBLIC SYNONYM ") + info.Nom
                                              : QStringLiteral("DROP ") + ObjectLabel(info);
    }
    if (!ddl.isEmpty()) {
        // Two statements of a script: the DROP, then the CREATE.
        result.text = drop + kCrLf + kStatementSeparator + kCrLf + ddl;
        result.found = true;
        return result;
    }
    PromptSet(QStringLiteral("No text on database for"));
    PromptAddLine(info.Tipo + QLatin1Char(' ') + info.Nom);
    if (!quiet) PromptShow(QStringLiteral("Get Source"));
    return result;
}

StoredText GetCreateDDL(const OraObjInfo& info) {
    StoredText result;
    if (SameText(info.Tipo, "Table")) {
        try {
            Navigator* navigator = App().navigator;
            // With no navigator this raises, the catch below shows the error, and the result stays
            // not found.
            if (!navigator) RaiseFeatureUnavailable(QStringLiteral("The table window"));
            // A nullopt from the navigator leaves found false and the text empty without any box.
            if (const std::optional<QString> ddl = navigator->tableCreateDDL(info.Nom, info.owner)) {
                result.found = true;
                result.text = *ddl;
            }
        } catch (const std::exception& e) {
            CurrentDialogs().message(QStringLiteral("Code CREATE"), ExceptionText(e), MsgIcon::Information,
                                     MsgButtons::Ok);
        }
        return result;
    }
    result = GetSource(info, false);
    // Sequences and synonyms already carry their DROP and CREATE statements, so only the other
    // types get the prefix.
    if (!SameText(info.Tipo, "Sequence") && !SameText(info.Tipo, "Synonym"))
        result.text = QStringLiteral("CREATE OR REPLACE") + kCrLf + result.text;
    return result;
}

bool DropObject(const QString& title) {
    // When the option is off, nothing is run and a message says so.
    if (!CurrentDictionaryOptions().dropEnabled) {
        CurrentDialogs().message(QString(), QStringLiteral("Drop not enabled."), MsgIcon::None, MsgButtons::Ok);
        return false;
    }
    const QString statement = QStringLiteral("Drop ") + title;
    // The question defaults to No; only an explicit Yes runs the statement.
    if (CurrentDialogs().message(QStringLiteral("Norvane"), statement + QLatin1Char('?'), MsgIcon::Question,
                                 MsgButtons::YesNo, MsgAnswer::No) != MsgAnswer::Yes)
        return false;
    return SqlExec(statement);
}

bool DropObjectAndReport(const QString& title) {
    // The "dropped." box appears only after SqlExec reported success.
    if (!DropObject(title)) return false;
    CurrentDialogs().message(QString(), title + QStringLiteral(" dropped."), MsgIcon::None, MsgButtons::Ok);
    return true;
}
