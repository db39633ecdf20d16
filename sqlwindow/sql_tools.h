#pragma once
// The texts the Tools commands put into SQL windows.
#include <QString>

// Default texts of the "DB Sessio&ns" and "DB Loc&ks" SQL windows: lines joined by CR LF,
// trailing blanks kept, ending with a line break.
const QString& SessionsQueryTxt();
const QString& LocksSessionsTxt();

// The source search statement for a text.
QString BuildSearchSourceText(const QString& search);
