/*
 * Finds the identifier an "Item" command acts on and runs the "Column of ?" and "View Code"
 * look-ups against the database dictionary. Each look-up first asks the current dialect whether
 * dictionary access is allowed. It then either queries the Oracle dictionary views with SQL or,
 * for other dialects, reads the program's catalog. ColumnOf turns either result into rows of one
 * shape, regroups them by ColumnOfGroup and binds them to a new object list. GotoCode parses the
 * identifier into a CodeTarget and tries an open window first. After that it lists candidates in
 * up to two attempts and opens the object itself when the rows leave one choice.
 */
#include "editor/identifier_lookup.h"
#include "db/current_connection.h"
#include "db/field_types.h"
#include "db/query.h"
#include "db/recordset.h"
#include "db/sql_one.h"
#include "dictionary/catalog_lookup.h"
#include "editor/editor_buffer.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/features.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "foundation/window_commands.h"
#include <QRegularExpression>

namespace {

// A null field reads as an empty string.
QString AsText(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

// The public synonym of a name: its table owner and name; nothing when there is none.
// Raises when the query fails.
std::optional<std::pair<QString, QString>> PublicSynonymTarget(const QString& name) {
    // Matched with LIKE on the upper-cased name with single quotes doubled, so % and _ in the name
    // act as wildcards; only the first row is used.
    const QString sql = QStringLiteral("Select * from all_synonyms where owner='PUBLIC' and synonym_name like '") +
                        DoubleSingleQuotes(name.toUpper()) + QLatin1Char('\'');
    const RecordsetRef rows = GetRecordset(sql, false);
    if (!rows || rows->recordCount() == 0) return std::nullopt;
    const int owner = rows->fieldIndex(QStringLiteral("table_owner"));
    const int table = rows->fieldIndex(QStringLiteral("table_name"));
    // A result without these columns counts as no synonym.
    if (owner < 0 || table < 0) return std::nullopt;
    return std::make_pair(AsText(rows->valueAt(0, owner)), AsText(rows->valueAt(0, table)));
}

// The record of the rows whose object type is PACKAGE BODY, made current; false when none.
bool MoveToPackageBody(TolmaQuery& rows) {
    // Placed before the first record so that NextRecord visits every row, the first one included.
    rows.MovePreStart();
    while (rows.NextRecord()) {
        OraObjInfo info;
        // Rows whose object data can't be read are passed over.
        if (info.ExtractObjectData(rows) && SameText(info.Tipo, "PACKAGE BODY")) return true;
    }
    return false;
}

// Every table and view column whose name matches the LIKE pattern (any case), in the shape
// of the dictionary's column list.
RecordsetRef CatalogColumnsNamed(const QString& pattern) {
    // The LIKE pattern as an anchored regular expression: % becomes .*, _ becomes any one
    // character, and the rest is escaped. Example: "EMP_%" becomes "EMP..*", which matches
    // "EMP_ID" and "EMPX" but not "EMP".
    QString expression;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('%')) expression += QStringLiteral(".*");
        else if (c == QLatin1Char('_')) expression += QLatin1Char('.');
        else expression += QRegularExpression::escape(QString(c));
    }
    const QRegularExpression like(QRegularExpression::anchoredPattern(expression), QRegularExpression::CaseInsensitiveOption);
    auto rows = std::make_shared<db::Recordset>();
    // Named as in the Oracle query's columns, without precision and length; Object_type stays
    // empty here and ColumnOf fills it with the group.
    for (const char* name : {"Object_type", "owner", "Object_name", "column_name", "data_type", "nullable"})
        rows->appendField(QString::fromLatin1(name), db::Type::VarChar, 255);
    const CatalogAccess access = CurrentCatalog(QStringLiteral("Column of ?"));
    for (const db::CatalogObject& object :
         CatalogObjects(access, {QStringLiteral("TABLE"), QStringLiteral("VIEW")}, QString(), QString())) {
        const std::optional<db::CatalogTable> table = access.catalog.table(access.connection, object.owner, object.name);
        // A table or view the catalog can't describe is skipped.
        if (!table) continue;
        for (const db::CatalogColumn& column : table->columns) {
            if (!like.match(column.name).hasMatch()) continue;
            rows->addNew();
            rows->setValue(QStringLiteral("owner"), object.owner.isEmpty() ? QVariant() : QVariant(object.owner));
            rows->setValue(QStringLiteral("Object_name"), object.name);
            rows->setValue(QStringLiteral("column_name"), column.name);
            rows->setValue(QStringLiteral("data_type"), column.type);
            // Y or N, as in Oracle's nullable column.
            rows->setValue(QStringLiteral("nullable"), column.notNull ? QStringLiteral("N") : QStringLiteral("Y"));
            rows->update();
        }
    }
    // Accepted so the added rows are the data rather than pending changes, with the cursor back on
    // the first row.
    rows->acceptChanges();
    rows->moveFirst();
    return rows;
}

}  // namespace

QString CleanIdentifier(const QString& text) {
    QString cleaned = text.trimmed();
    // The text must have at least two characters, so a lone double quote is kept.
    if (cleaned.size() >= 2 && cleaned.startsWith(QLatin1Char('"')) && cleaned.endsWith(QLatin1Char('"')))
        cleaned = cleaned.mid(1, cleaned.size() - 2);
    return cleaned;
}

QString IdentifierAt(EditorBuffer& editor) {
    // With no selection, the word around the caret is selected, even when it is empty (a
    // zero-length selection at the caret).
    if (editor.selLength() <= 0) {
        const QString& separators = WordSeparators();
        const int caret = editor.selStart();
        const int line = editor.lineFromOffset(caret);
        const int lineStart = editor.lineStart(line);
        const QString text = editor.lineText(line);
        int start = std::clamp(caret - lineStart, 0, int(text.size()));
        int end = start;
        while (start > 0 && !separators.contains(text.at(start - 1))) --start;
        while (end < text.size() && !separators.contains(text.at(end))) ++end;
        editor.setSelection(lineStart + start, end - start);
    }
    QString selected = editor.selectedText();
    // A selection over several lines becomes one line.
    selected.replace(kCrLf, QStringLiteral(" "));
    return CleanIdentifier(selected);
}

QString IdentifierInText(const QString& text, const QString& selected) {
    return CleanIdentifier(selected.isEmpty() ? text : selected);
}

OraObjInfo ObjectOfGridRow(const QStringList& fields, const QStringList& values) {
    OraObjInfo info;
    // Pairs are read up to the shorter list; when several columns set the same part, the later
    // column wins.
    for (qsizetype i = 0; i < fields.size() && i < values.size(); ++i) {
        const QString& field = fields[i];
        const QString& value = values[i];
        if (SameText(field, "TYPE") || SameText(field, "OBJECT_TYPE")) {
            info.Tipo = value;
        } else if (SameText(field, "NAME") || SameText(field, "OBJECT_NAME")) {
            info.Nom = value;
        } else if (SameText(field, "OWNER")) {
            info.owner = value;
        } else if (SameText(field, "LINE")) {
            // A LINE value that isn't a number gives 0.
            info.line = value.trimmed().toInt();
        } else if (SameText(field, "object")) {
            QString text = value;
            OraObjInfo parsed;
            parsed.ExtractFrom_TipoOwnerAndName(text);
            info.Tipo = parsed.Tipo;
            info.owner = parsed.owner;
            info.Nom = parsed.Nom;
        }
    }
    return info;
}

QString LastNamePart(const QString& text) {
    // Examples: "SCOTT.EMP.SAL%TYPE" gives "SAL%TYPE" before CutTypeSuffix; "EMP.SAL" gives "SAL";
    // "EMP." has an empty second part and gives "EMP".
    const QStringList parts = text.split(QLatin1Char('.'));
    // At most three parts: dots after the second stay in the third.
    const QString third = parts.size() > 2 ? QStringList(parts.mid(2)).join(QLatin1Char('.')) : QString();
    QString name = parts.value(0);
    if (!third.isEmpty())
        name = third;
    else if (parts.size() > 1 && !parts[1].isEmpty())
        name = parts[1];
    return CutTypeSuffix(name);
}

QString ColumnOfName(const QString& identifier) {
    const qsizetype dot = identifier.indexOf(QLatin1Char('.'));
    // Everything after the first dot, so "A.B.C" gives "B.C".
    QString column = dot < 0 ? identifier : identifier.mid(dot + 1);
    // Each suffix is cut at its first occurrence, in any case: "emp.sal%type;" gives "sal".
    for (const char* suffix : {"%TYPE", ";"}) {
        const qsizetype at = column.indexOf(QLatin1String(suffix), 0, Qt::CaseInsensitive);
        if (at >= 0) column.truncate(at);
    }
    return column;
}

QString ColumnOfGroup(const QString& objectName) {
    // The characters at indexes 9 and 10 must both be digits, so the name needs at least 11
    // characters: "ABCDEFGHI12" goes to "1.Tables" and "EMPLOYEES" to "2.Other".
    const bool convention = objectName.size() >= 11 && objectName.at(9).isDigit() && objectName.at(10).isDigit();
    return convention ? QStringLiteral("1.Tables") : QStringLiteral("2.Other");
}

void ColumnOf(const QString& identifier, const NewObjectList& newList) {
    const QString column = ColumnOfName(identifier);
    // An empty column returns before the dialect is asked, with no message.
    if (column.isEmpty()) return;
    if (const QString refusal = CurrentDialect().refusal(db::Capability::Dictionary, QStringLiteral("Column of ?")); !refusal.isEmpty()) {
        CurrentDialogs().message(QStringLiteral("Column of ?"), refusal, MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    BusyPointer busy;
    QString statement;
    RecordsetRef rows;
    if (CurrentDialect().oracleDictionary()) {
        // table_name also fills the Object_type column; the group overwrites it below.
        statement = QStringLiteral("Select table_name  as Object_type, owner , table_name as Object_name, column_name, data_type, "
                                   "data_precision, data_length, nullable");
        SqlAppend(statement, QStringLiteral("from ") + DictionaryPrefix() + QStringLiteral("_tab_columns"));
        SqlAppend(statement, QStringLiteral("where column_name like '") + DoubleSingleQuotes(column.toUpper()) + QLatin1Char('\''));
        // A failed open returns without making a list.
        if (!SqlOpen(statement)) return;
        // The recordset is taken from the shared query before that query is closed.
        rows = SqlOne().rst;
        SqlClose();
    } else {
        // Catalog errors are reported under "Column of ?" and no list is made.
        try {
            rows = CatalogColumnsNamed(column);
        } catch (const RaisedError& error) {
            ReportError(QStringLiteral("Column of ?"), error.info());
            return;
        }
    }
    ObjectListView& list = newList();
    list.setListCaption(column + QStringLiteral(" is column of..."));
    list.setListKind(QStringLiteral("C"));
    // On the catalog path the statement is empty.
    list.listQuery().Init(statement);
    if (rows) {
        const int type = rows->fieldIndex(QStringLiteral("Object_type"));
        const int name = rows->fieldIndex(QStringLiteral("Object_name"));
        if (type >= 0 && name >= 0 && rows->moveFirst()) {
            do {
                // Object_type is replaced by the group of the row's object name.
                rows->setValue(type, ColumnOfGroup(AsText(rows->value(name))));
                rows->update();
            } while (rows->moveNext() && !rows->eof());
            // The groups are for showing, not changes to save.
            rows->acceptChanges();
            rows->moveFirst();
        }
        list.bindRows(rows);
    }
    // The list is shown even when no rows were bound.
    list.showList();
}

CodeTarget CodeTargetOf(const QString& identifier) {
    CodeTarget target;
    QString t = identifier;
    // Arguments are dropped from the first parenthesis. Examples: "SCOTT.PKG.PROC(1)" gives owner
    // SCOTT, name PKG and member PROC with memberSearch on; "PKG.PROC" gives owner PKG and name
    // PROC; "EMP" gives name EMP and no owner.
    if (const qsizetype paren = t.indexOf(QLatin1Char('(')); paren >= 0) t.truncate(paren);
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    target.owner = dot < 0 ? t : t.left(dot);
    target.name = dot < 0 ? QString() : t.mid(dot + 1);
    // With no dot, or nothing after it, the single part is the name, as with "EMP.".
    if (target.name.isEmpty()) {
        target.name = target.owner;
        target.owner.clear();
    }
    if (!target.owner.isEmpty()) {
        // A second dot can split off a member only when there is an owner; everything after that
        // dot is the member.
        if (const qsizetype member = target.name.indexOf(QLatin1Char('.')); member >= 0) {
            target.member = target.name.mid(member + 1);
            target.name.truncate(member);
            target.memberSearch = true;
        }
    }
    target.key = ObjectTitle(QString(), target.owner, target.name);
    return target;
}

QString TableAfterFrom(const QString& statement) {
    QString text = statement;
    // Line breaks become blanks so the statement splits into words on spaces.
    text.replace(kCrLf, QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    text = text.trimmed();
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The first "From" that has a word after it decides; a "From" as the last word gives nothing.
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
        if (SameText(words[i], "From")) return words[i + 1];
    return {};
}

GotoCodeResult GotoCode(const GotoCodeRequest& request, const NewObjectList& newList, const BringUpFound& bringUp) {
    GotoCodeResult result;
    // Every way to the code below reads Oracle's dictionary.
    if (const QString refusal = CurrentDialect().refusal(db::Capability::Dictionary, QStringLiteral("View Code")); !refusal.isEmpty()) {
        CurrentDialogs().message(QStringLiteral("View Code"), refusal, MsgIcon::Information, MsgButtons::Ok);
        return result;
    }
    // The error position; the key is added once it is known, so an early error is reported with
    // "GotoProc " alone.
    QString position = QStringLiteral("GotoProc ");
    try {
        // A grid row that names an object goes straight to the navigator and skips the identifier
        // and the lists.
        if (!request.rowObject.Nom.isEmpty()) {
            const OraObjInfo& object = request.rowObject;
            // The raised error is caught below and reported.
            if (!App().navigator) RaiseFeatureUnavailable(QStringLiteral("The source window"));
            // The navigator goes to the line once the code is open.
            if (App().navigator->showObjectCode(object.Tipo, object.owner, object.Nom, object.line)) result.end = GotoCodeResult::Opened;
            return result;
        }
        QString t = request.identifier;
        // Only a SQL window may fall back to the table of its statement.
        if (t.isEmpty() && request.sqlWindow) {
            t = TableAfterFrom(request.statement);
            result.fromStatement = !t.isEmpty();
        }
        // A missing name is reported like any other error, at the end.
        if (t.isEmpty()) throw RaisedError(5, QStringLiteral("Kelvora"), QStringLiteral("Nothing selected"));
        CodeTarget target = CodeTargetOf(t);
        result.key = target.key;
        position += target.key;
        // A still-open window from an earlier identical look-up is brought up instead of running a
        // new query.
        if (bringUp && bringUp(target.key)) {
            result.end = GotoCodeResult::Opened;
            return result;
        }
        const db::Dialect& dialect = CurrentDialect();
        // The second attempt runs only after the first found nothing for OWNER.NAME; it reads the
        // identifier as PACKAGE.MEMBER instead.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            // Public synonyms are Oracle's.
            if (target.owner.isEmpty() && dialect.oracleDictionary()) {
                if (const auto synonym = PublicSynonymTarget(target.name)) {
                    target.owner = synonym->first;
                    target.name = synonym->second;
                }
            }
            std::vector<db::CatalogObject> objects;
            // Other dialects search the catalog for the stored forms of the owner and the name.
            if (!dialect.oracleDictionary())
                objects = CatalogObjects(CurrentCatalog(QStringLiteral("View Code")),
                                         {QStringLiteral("PROCEDURE"), QStringLiteral("FUNCTION"), QStringLiteral("VIEW"),
                                          QStringLiteral("TABLE"), QStringLiteral("TRIGGER"), QStringLiteral("SEQUENCE")},
                                         CatalogOwner(dialect.storedName(target.owner)), dialect.storedName(target.name));
            ObjectListView& list = newList();
            list.setListCaption(QStringLiteral("Program Units"));
            list.setListKind(QStringLiteral("CODE"));
            if (!dialect.oracleDictionary()) {
                ShowCatalogRowsInList(list, objects);
            } else {
                QString sql = QStringLiteral("Select OBJECT_ID ObjID,object_name,object_type,owner,status from ") +
                              DictionaryPrefix() + QStringLiteral("_objects");
                SqlAppend(sql, QStringLiteral("where object_name like '") + DoubleSingleQuotes(target.name.toUpper()) +
                                   QLatin1Char('\''));
                if (!target.owner.isEmpty())
                    SqlAppend(sql, QStringLiteral("and owner='") + DoubleSingleQuotes(target.owner.toUpper()) + QLatin1Char('\''));
                SqlAppend(sql, QStringLiteral("and object_type in ('PROCEDURE','FUNCTION','PACKAGE','PACKAGE BODY','VIEW','TABLE',"
                                              "'TRIGGER','SEQUENCE')"));
                // A failed list query closes the list and ends with Nothing.
                if (!ShowQueryInList(list, sql)) {
                    list.closeList();
                    return result;
                }
            }
            TolmaQuery& rows = list.listQuery();
            // A list without a recordset counts as empty.
            const qint64 count = rows.rst ? rows.RecCount() : 0;
            if (count == 0) {
                list.closeList();
                // Without an owner there is no other reading to try, so the first empty result is
                // final.
                if (target.owner.isEmpty() || attempt == 2) {
                    CurrentDialogs().message(QStringLiteral("View Code"),
                                             QStringLiteral("Object: ") + target.key + kCrLf + QStringLiteral("not found."),
                                             MsgIcon::Warning, MsgButtons::Ok);
                    return result;
                }
                // OWNER.NAME was not an object of an owner: try PACKAGE.MEMBER.
                target.member = target.name;
                target.name = target.owner;
                target.owner.clear();
                target.memberSearch = true;
                continue;
            }
            // A single candidate is opened directly and the list is closed.
            if (count == 1) {
                rows.MoveStart();
                const bool opened = OpenObjectFromRow(rows);
                list.closeList();
                if (opened) result.end = GotoCodeResult::Opened;
                return result;
            }
            // For two rows in a member search, the package body is opened, the window is coloured,
            // and then the member is searched for. The argument is set just before the Find verb,
            // which reads it.
            if (count == 2 && target.memberSearch && MoveToPackageBody(rows)) {
                const bool opened = OpenObjectFromRow(rows);
                list.closeList();
                if (opened) {
                    result.end = GotoCodeResult::Opened;
                    if (CommandWindow* window = TargetWindow()) {
                        SendToWindow(*window, kVerbColorate);
                        SetCommandArgument(target.member);
                        SendToWindow(*window, kVerbFind);
                    }
                }
                return result;
            }
            // When SingleOpenableRow picks one row among several, that object is opened directly.
            if (const std::optional<OraObjInfo> single = SingleOpenableRow(rows)) {
                const bool opened = OpenObject(*single, 0);
                list.closeList();
                if (opened) result.end = GotoCodeResult::Opened;
                return result;
            }
            // For several candidates the list stays open and is handed back to the caller.
            list.showList();
            result.end = GotoCodeResult::ListShown;
            result.list = &list;
            return result;
        }
    } catch (const RaisedError& error) {
        // The result keeps whatever was set before the error, such as the key.
        ReportError(position, error.info());
    } catch (const std::exception& e) {
        ReportError(position, ErrorFromException(e, QStringLiteral("Kelvora")));
    }
    return result;
}
