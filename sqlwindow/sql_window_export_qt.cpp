// The SQL window's export and compare commands.
#include "sqlwindow/sql_window.h"

void DataForm::saveToCsv() {}
void DataForm::compareResults() {}
void DataForm::saveForCompare() {}
void DataForm::compareToSaved() {}
void DataForm::copyForVb() {}
