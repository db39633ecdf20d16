#pragma once
// Settings shared by every SQL window: the server-output switch (and whether its read-back
// failed) and what the SQL Window Options window holds. The options window and the server
// output fill this object; everything else only reads it, so tests set it directly.
#include <QString>
#include <QtGlobal>

struct SqlOptionsState {
    // The "Enable DBMS_Output" switch of the SQL windows; off at start.
    bool serverOutputOn = false;
    // Reading the server output back failed (the error was shown): not tried again until the
    // switch is ticked again or a connection opens.
    bool serverOutputReadFailed = false;
    bool skipConfirmCommit = false;
    bool skipConfirmRollback = false;
    // Remembered column-width choice: 0 to data, 1 to column name, 2 both.
    int colWidthAdjust = 0;
    // Abbreviations are left as typed.
    bool disableAbbreviations = false;
    // Kept with the other options; nothing reads it.
    bool disableLogSession = false;
};

SqlOptionsState& SqlOptions();

// The bytes a SQL window's result may take while it is fetched: key FetchMemoryLimitMB of
// section "SQL Options" in Options.ini, in megabytes (0: no limit); when the key is missing
// or not a number, half the machine's physical memory.
qint64 FetchMemoryLimit();
qint64 FetchMemoryLimitFrom(const QString& megabytes);
inline const QString kFetchMemoryLimitKey = QStringLiteral("FetchMemoryLimitMB");

// The abbreviation help shown in "AbrevHelp.txt" (CR LF lines).
QString AbbreviationHelpText();
