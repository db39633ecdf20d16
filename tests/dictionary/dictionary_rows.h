#pragma once
// Canned dictionary rows for the scripted server.
#include "db/recordset.h"
#include <QVariantList>
#include <initializer_list>

struct RowColumn {
    const char* name;
    int type;
};

// A recordset of those columns and rows, unchanged, on its first row. A null value is QVariant().
inline db::Recordset Rows(std::initializer_list<RowColumn> columns, std::initializer_list<QVariantList> rows) {
    db::Recordset rs;
    for (const RowColumn& c : columns)
        rs.appendField(QString::fromUtf8(c.name), c.type, c.type == db::Type::VarChar ? 4000 : 0);
    for (const QVariantList& row : rows) {
        rs.addNew();
        for (int i = 0; i < row.size(); ++i) rs.setValue(i, row[i]);
        rs.update();
    }
    rs.acceptChanges();
    rs.moveFirst();
    return rs;
}
