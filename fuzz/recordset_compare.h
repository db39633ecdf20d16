/*
 * SavedBytes writes a recordset to an in-memory buffer with WriteRecordset, and SameRecordsets
 * checks field definitions first, then each row's status, current values and original values,
 * comparing each pair with SameValue.
 */
#pragma once
// Whether two recordsets hold the same fields and rows, values bit for bit; used by the
// targets whose round trips go through saved result sets.
#include "db/recordset.h"
#include "db/rst_file.h"
#include <QBuffer>
#include <cstring>

inline bool SameValue(const QVariant& a, const QVariant& b) {
    if (a.isValid() != b.isValid()) return false;
    // Doubles are compared by their bytes, so a NaN equals a NaN with the same bits, while 0.0 and
    // -0.0 differ.
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a.typeId() == b.typeId() && a == b;
}

inline bool SameRecordsets(const db::Recordset& a, const db::Recordset& b) {
    // Matching counts let the loops below index b with a's bounds.
    if (a.fieldCount() != b.fieldCount() || a.recordCount() != b.recordCount()) return false;
    for (int f = 0; f < a.fieldCount(); ++f) {
        const db::Field &x = a.field(f), &y = b.field(f);
        if (x.name != y.name || x.type != y.type || x.definedSize != y.definedSize || x.nullable != y.nullable)
            return false;
    }
    for (qint64 row = 0; row < a.recordCount(); ++row) {
        if (a.statusAt(row) != b.statusAt(row)) return false;
        for (int f = 0; f < a.fieldCount(); ++f) {
            if (!SameValue(a.valueAt(row, f), b.valueAt(row, f))) return false;
            if (!SameValue(a.originalValueAt(row, f), b.originalValueAt(row, f))) return false;
        }
    }
    return true;
}

inline QByteArray SavedBytes(const db::Recordset& rs) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // A failed write returns an empty array instead of the bytes written so far.
    if (!db::WriteRecordset(rs, buffer)) return {};
    return buffer.data();
}
