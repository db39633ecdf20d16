#pragma once
// The options of a recordset that stays connected and writes its edits back.
#include "db/connection.h"

inline db::RecordsetOptions Updatable(db::LockType lock = db::LockType::Optimistic) {
    db::RecordsetOptions o;
    o.lockType = lock;
    o.disconnect = false;
    return o;
}
