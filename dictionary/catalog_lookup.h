#pragma once
// Look-ups on engines whose dialect has a catalogue of its own, in the shapes the windows
// show: object lists as rows with the column names of Oracle's dictionary lists.
#include "db/catalog.h"
#include "db/query.h"
#include <QString>
#include <vector>

struct CatalogAccess {
    const db::Catalog& catalog;
    db::Connection& connection;
};
// The current dialect's catalogue and the connection it reads through (a remote data server's
// queries: see db::RemoteReader); raises "<what> is not available on <engine>." where the
// dialect has none.
CatalogAccess CurrentCatalog(const QString& what);

// The owner as the catalogue takes it: none on an engine whose objects have no owners the
// windows show (SQLite's one schema), whatever the window kept (the connected user, say).
QString CatalogOwner(const QString& owner);

// Rows Selected, object_name, object_type, owner, status, Enabled, Comments, TriggerType, ObjID,
// Last_DDL_Time, Created: the all-objects window's columns.
RecordsetRef CatalogObjectRows(const std::vector<db::CatalogObject>& objects);

// The objects of the given types (empty: any; the words of db::CatalogObject::type, any case)
// whose names match any of the ";"-separated LIKE patterns (empty: all).
std::vector<db::CatalogObject> CatalogObjects(const CatalogAccess& access, const QStringList& types,
                                              const QString& owner, const QString& patterns);

// A multi-line text with CR LF line ends.
QString WithCrLf(const QString& text);
