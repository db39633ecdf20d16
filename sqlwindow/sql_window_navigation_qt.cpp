// Relation navigation in the SQL window: along RELA_ columns, back, and the detail rows of the
// master row shown.
#include "sqlwindow/sql_window.h"

void DataForm::navigateRela() {}
void DataForm::navigateBack() {}
void DataForm::whereCurr() {}
bool DataForm::rewriteDetail(QString&, const db::Recordset*) { return false; }
