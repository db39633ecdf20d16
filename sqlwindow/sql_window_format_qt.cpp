// "&Reformat": the statement under the cursor in the house layout.
#include "editor/editor_buffer.h"
#include "editor/sql_format.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include "sqlwindow/sql_window.h"

// What is formatted is the prepared text: leading comment lines go and abbreviations are
// expanded, but macro names stay as the user typed them. The caret ends after the new text,
// inside the statement, so that the next command still finds it.
void DataForm::ReFormatSQL() {
    try {
        const Preparation preparation = runner_.Prepare(true);
        if (!preparation.statement) return;
        const StatementRange& range = preparation.statement->range;
        editor().replaceRange(range.start, range.length, PrettySQL(preparation.statement->text));
        colorate();
    } catch (const std::exception& e) {
        CurrentDialogs().message(QString(), ExceptionText(e), MsgIcon::Critical);
    }
}
