/*
 * Handles OraObjInfo, the record that names a database object. It can be filled from the current
 * row of a list query or parsed off the front of a "TYPE [BODY] OWNER.NAME" text. Object type
 * codes are translated to names and back through the ObjectTypeCodes tag table, and
 * CompilableTypes is checked for a type. It also builds the texts that name an object: qualified
 * name, title, label and an id that includes the current server.
 */
#include "dictionary/object_identity.h"
#include "db/current_connection.h"
#include "db/tolma_query.h"
#include "foundation/app_context.h"
#include "foundation/tags.h"
#include <QMetaType>

const QString ObjectTypeCodes = QStringLiteral(
    "0=NEXT OBJECT,1=INDEX,2=TABLE,3=CLUSTER,4=VIEW,5=SYNONYM,6=SEQUENCE,7=PROCEDURE,8=FUNCTION,9=PACKAGE,"
    "11=PACKAGE BODY,12=TRIGGER,UNDEFINED");
const QString CompilableTypes = QStringLiteral("PACKAGE BODY=1,PACKAGE=1,TRIGGER=1,FUNCTION=1,PROCEDURE=1");

// Copies every member by plain assignment.
void OraObjInfo::CopyTo(OraObjInfo& dest) const { dest = *this; }

namespace {
// A field of the current row; nothing when the recordset has no such column or no current row.
std::optional<QVariant> RowField(TolmaQuery& q, const QString& name) {
    const RecordsetRef& rs = q.rst;
    if (!rs || rs->bof() || rs->eof()) return std::nullopt;
    const int index = rs->fieldIndex(name);
    if (index < 0) return std::nullopt;
    return rs->value(index);
}
}  // namespace

bool OraObjInfo::ExtractObjectData(TolmaQuery& Grq) {
    if (auto v = RowField(Grq, QStringLiteral("Object_name"))) Nom = v->toString();
    if (auto v = RowField(Grq, QStringLiteral("Object_type"))) Tipo = v->toString();
    // A null owner becomes an empty string, which ObjectLabel and ObjectTitle treat as "no owner".
    if (auto v = RowField(Grq, QStringLiteral("owner"))) owner = v->isNull() ? QString() : v->toString();
    // OwnerID is always reset, because no list query column provides it.
    OwnerID = 0;
    if (auto v = RowField(Grq, QStringLiteral("Status"))) {
        // A text status maps "VALID" (any case) to 0 and anything else to 1; a numeric one is kept
        // as it is, and a null leaves Status unchanged.
        if (v->typeId() == QMetaType::QString)
            Status = v->toString().compare(QLatin1String("VALID"), Qt::CaseInsensitive) == 0 ? 0 : 1;
        else if (!v->isNull())
            Status = qint16(v->toInt());
    }
    if (auto v = RowField(Grq, QStringLiteral("ObjID"))) ID = v->toInt();
    return !Nom.isEmpty();
}

namespace {
// The next word of an object text: a "quoted" word runs to its closing quote, and the
// character after that quote goes with it; any other word runs to the first blank.
QString TakeObjectWord(QString& text) {
    text = text.trimmed();
    QString word;
    if (text.startsWith(QLatin1Char('"'))) {
        // With no closing quote, the rest of the text is the word and nothing remains. Otherwise
        // close + 2 skips the quote and one more character. For example, "AB".C rest gives "AB"
        // and leaves "C rest".
        const qsizetype close = text.indexOf(QLatin1Char('"'), 1);
        word = close < 0 ? text.mid(1) : text.mid(1, close - 1);
        text = close < 0 ? QString() : text.mid(close + 2).trimmed();
        return word;
    }
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    word = blank < 0 ? text : text.left(blank);
    text = blank < 0 ? QString() : text.mid(blank + 1).trimmed();
    return word;
}
}  // namespace

void OraObjInfo::ExtractFrom_TipoOwnerAndName(QString& TipoOwnerAndName) {
    QString& text = TipoOwnerAndName;
    // Example: "PACKAGE BODY SCOTT.PKG(x) rest" gives Tipo "PACKAGE BODY". The word "SCOTT.PKG(x)"
    // is split at the parenthesis, which pushes "x) rest" back into the text. The result is owner
    // "SCOTT" and Nom "PKG".
    Tipo = TakeObjectWord(text);
    QString word = TakeObjectWord(text);
    if (word.compare(QLatin1String("BODY"), Qt::CaseInsensitive) == 0) {
        Tipo += QLatin1Char(' ') + word;
        word = TakeObjectWord(text);
    }
    if (const qsizetype paren = word.indexOf(QLatin1Char('(')); paren >= 0) {
        text = word.mid(paren + 1) + QLatin1Char(' ') + text;
        word.truncate(paren);
    }
    const qsizetype dot = word.indexOf(QLatin1Char('.'));
    // Without a dot the whole word goes to owner and Nom is left empty.
    owner = dot < 0 ? word : word.left(dot);
    Nom = dot < 0 ? QString() : word.mid(dot + 1);
    // Fields the text cannot supply are zeroed so no value from an earlier object survives.
    ID = 0;
    line = 0;
    Status = 0;
    TipoID = 0;
}

QString ObjectTypeName(int code) {
    // Negative codes return empty without a table look-up.
    if (code < 0) return {};
    return GetTagValue(QString::number(code), ObjectTypeCodes);
}

QString ObjectTypeCode(const QString& type) {
    // Blank and whitespace-only names are answered directly with "UNDEFINED".
    if (type.trimmed().isEmpty()) return QStringLiteral("UNDEFINED");
    return TagKeyOf(type, ObjectTypeCodes);
}

bool IsCompilableType(const QString& type) {
    const QString wanted = type.trimmed();
    // Matches the part before "=" without case and returns whether its value is non-zero. For
    // example, "package " is trimmed and matches "PACKAGE=1", so it is true, while "TABLE" finds
    // no entry and is false.
    for (const QString& entry : CompilableTypes.split(QLatin1Char(','))) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (entry.left(equals).compare(wanted, Qt::CaseInsensitive) == 0) return entry.mid(equals + 1).toInt() != 0;
    }
    return false;
}

DictionaryOptions& CurrentDictionaryOptions() { return ContextPart(App().dictionary); }

QString QualifiedName(const QString& owner, const QString& name) {
    return owner.isEmpty() ? name : owner + QLatin1Char('.') + name;
}

QString ObjectTitle(const QString& type, const QString& owner, const QString& name) {
    // Unlike ObjectLabel, an empty owner is filled with the connected user, so the title always
    // has an owner before the dot.
    return type + QLatin1Char(' ') + (owner.isEmpty() ? CurrentConnection().user : owner) + QLatin1Char('.') + name;
}

QString ObjectLabel(const OraObjInfo& info) {
    // Upper-casing Nom makes labels for "Emp" and "EMP" equal.
    return info.Tipo + QLatin1Char(' ') + (info.owner.isEmpty() ? QString() : info.owner + QLatin1Char('.')) +
           info.Nom.toUpper();
}

QString DatabaseObjectId(const OraObjInfo& info) {
    return ObjectLabel(info) + QLatin1Char('@') + CurrentConnection().server;
}
