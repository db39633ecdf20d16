#pragma once
// Finding objects by name: objects whose name starts with a text, an object of given types
// with an exact name pattern, and the objects that reference a name. The queries are built
// line by line (SqlAppend) and run on the current connection; names put
// into them are quoted with DoubleSingleQuotes. The results fill an object list window through
// ObjectListView, so the whole flow runs without widgets in tests.
#include "db/catalog.h"
#include "db/query.h"
#include "db/tolma_query.h"
#include "dictionary/object_identity.h"
#include <QString>
#include <functional>

// An object list window as the searches drive it. The factory makes it hidden; the search
// shows it or closes it.
class ObjectListView {
public:
    virtual ~ObjectListView() = default;
    virtual QString listCaption() const = 0;
    virtual void setListCaption(const QString& caption) = 0;
    // "O", "CODE", "C" or "Item": what a double-click on a row does.
    virtual void setListKind(const QString& kind) = 0;
    virtual TolmaQuery& listQuery() = 0;
    // The rows the list shows (the window sets up its grid on them).
    virtual void bindRows(RecordsetRef rows) = 0;
    virtual void showList() = 0;
    virtual void closeList() = 0;
};
using NewObjectList = std::function<ObjectListView&()>;

// Fills a list from statement: its text becomes the list's query and the rows
// are bound. A query error is shown in a "QueryProcs" box and leaves the list empty. True when
// rows (possibly none) were bound.
bool ShowQueryInList(ObjectListView& list, const QString& statement);
// The objects of a type ("" any; "TABLE", "VIEW"...) whose names match a LIKE pattern ("" all),
// by type then name: from Oracle's dictionary views or the engine's catalogue. Raises when the
// server cannot say, or the query fails.
std::vector<db::CatalogObject> ServerObjects(const QString& type, const QString& pattern);
// Fills a list with objects an engine's catalogue gave: no statement behind it.
void ShowCatalogRowsInList(ObjectListView& list, const std::vector<db::CatalogObject>& objects);

// A name without owner or package in front and without "%TYPE", "%ROWTYPE" or ";" after it:
// of "A.B.C" the third part, of "A.B" the second. Empty parts do not count.
QString BareObjectName(const QString& text);
// The text before "%TYPE", then before "%ROWTYPE", then before ";".
QString CutTypeSuffix(const QString& text);

// Opens an object a list names. Mode 0: 2 for tables, 1 for anything else; 1: its code (a
// table: the table window); 2: the table window (tables and views); 3: its data (tables and
// views). False when nothing was opened.
bool OpenObject(const OraObjInfo& info, int mode);
// Opens the current row of a list (when an identity can be read from it).
bool OpenObjectFromRow(TolmaQuery& rows);
// Of several rows, the one to open directly: the only row that is neither a package
// package spec nor a synonym. Nothing when there is no such row or more than one.
std::optional<OraObjInfo> SingleOpenableRow(TolmaQuery& rows);

// "Objects like": a text made only of "%" and "_" does nothing; no match says so, one match
// opens, several open the one that counts or show the list.
void ObjectsLike(const QString& text, const NewObjectList& newList);

// Picks a row of a list (caption, kind "Item"): its 0-based index, or -1 when closed
// without a pick.
using ObjectChooser = std::function<int(const QString& caption, TolmaQuery& rows)>;
// An object of the types (type codes joined by commas, "" for any) whose name is like the
// pattern. A public synonym leads to its target, whose name is written back into name. True
// and info when exactly one object is found or one is chosen; raises only on the other ODBC
// engines, where it is not available.
bool FindObjectNamed(QString& name, const QString& types, OraObjInfo& info, const ObjectChooser& choose);
// "TABLE or VIEW" for "2,4"; "Objects" when no code names a type.
QString TypeCodesText(const QString& types);

// The objects that reference a name (of a type, when one is given), and those that use it
// through the first synonym among them.
void ReferencedBy(const QString& name, const QString& type, const NewObjectList& newList);
