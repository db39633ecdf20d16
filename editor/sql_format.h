#pragma once
// The house layout of a SQL statement: clause keywords on their own lines, clause bodies
// indented by tabs, lists with leading commas, one condition per line, CASE and DECODE broken
// into readable lines. One pass over tokens with a little state; it does not parse SQL, and
// string literals and quoted names come through exactly as written.
#include <QString>

// The statement in the house layout, CR LF line ends. Linear in the length of the text.
QString PrettySQL(const QString& statement);
