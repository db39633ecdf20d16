// "&Reformat": the statement under the cursor in the house layout.
#include "sqlwindow/sql_window.h"

void DataForm::ReFormatSQL() {}
