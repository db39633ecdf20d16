#pragma once
// The identity of a database object as every feature passes it around (OraObjInfo), the type
// code and compilable-type tables, the dictionary views the queries read, and the texts that
// name an object to the user, to other windows and to file names.
#include <QString>

class TolmaQuery;

class OraObjInfo {
public:
    qint32 ID = 0;       // object number; 0 when not set
    QString Nom;         // name as stored
    qint32 OwnerID = 0;  // owner's user number
    QString owner;       // schema; "PUBLIC" for public synonyms
    qint16 TipoID = 0;   // type code (ObjectTypeCodes)
    QString Tipo;        // "PACKAGE BODY", "Table", "View"...; compared without case
    qint16 Status = 0;   // as read, not interpreted
    qint32 line = 0;     // a line to show once opened; 0 = none
    QString FullPath;    // task files: the file's path

    void CopyTo(OraObjInfo& dest) const;
    // From the current row of a list query whose columns are aliased Object_name, Object_type,
    // owner, Status, ObjID. A column that cannot be read leaves its member as it was. True
    // when a name was read.
    bool ExtractObjectData(TolmaQuery& Grq);
    // Takes "TYPE [BODY] OWNER.NAME[(...)]" off the front of the text (what follows stays in it).
    void ExtractFrom_TipoOwnerAndName(QString& TipoOwnerAndName);
};

// "0=NEXT OBJECT,1=INDEX,...,12=TRIGGER,UNDEFINED".
extern const QString ObjectTypeCodes;
// "PACKAGE BODY=1,PACKAGE=1,TRIGGER=1,FUNCTION=1,PROCEDURE=1".
extern const QString CompilableTypes;
// The type name of a code; empty for a code not in the table.
QString ObjectTypeName(int code);
// The code of a type name as text (case ignored, trimmed); empty when none matches and
// "UNDEFINED" for the empty name.
QString ObjectTypeCode(const QString& type);
bool IsCompilableType(const QString& type);

// Which dictionary views the queries read, as the general options chose them; the options
// window sets them when it loads and closes.
struct DictionaryOptions {
    QString prefix = QStringLiteral("DBA");  // "DBA", "ALL", "USER" or "sys.DBA"
    bool useSysObj = false;                  // the "SYS.obj$" option: base-table query forms
    bool dropEnabled = false;                // "&Enable Drop"
};
DictionaryOptions& CurrentDictionaryOptions();
inline QString DictionaryPrefix() { return CurrentDictionaryOptions().prefix; }
inline bool UseSysObj() { return CurrentDictionaryOptions().useSysObj; }

// owner + "." + name; just name when owner is empty.
QString QualifiedName(const QString& owner, const QString& name);
// type + " " + (owner, or the connected user when empty) + "." + name.
QString ObjectTitle(const QString& type, const QString& owner, const QString& name);
// Tipo + " " + owner + "." + upper-cased Nom; no "." when owner is empty.
QString ObjectLabel(const OraObjInfo& info);
// ObjectLabel + "@" + the current server: how an open source window is found again.
QString DatabaseObjectId(const OraObjInfo& info);

