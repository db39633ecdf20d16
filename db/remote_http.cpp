#include "db/remote_http.h"

std::shared_ptr<db::Recordset> HttpQuery(const QString&, const QString&) { return std::make_shared<db::Recordset>(); }
