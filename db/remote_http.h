#pragma once
// Web-script data servers: one statement per HTTP GET, answered in a small text format that
// becomes a recordset.
#include "db/recordset.h"
#include <QString>
#include <memory>

// The recordset of a statement run by the web script at httpUrl ("http://host[:port]/name.php").
// Errors of the exchange come back as the answer's text, as the script would have sent them.
std::shared_ptr<db::Recordset> HttpQuery(const QString& httpUrl, const QString& statement);
