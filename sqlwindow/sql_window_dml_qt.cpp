// The SQL window's grid editing commands and the DML text it writes for its rows.
#include "sqlwindow/sql_window.h"

void DataForm::allowAddNew() {}
void DataForm::pasteOverData() {}
void DataForm::pasteInsertingData() {}
void DataForm::codeDml(DmlKind) {}
void DataForm::codeUpdateAllRows() {}
void DataForm::setCurrent(bool) {}
