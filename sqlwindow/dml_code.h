#pragma once
// The UPDATE, INSERT and DELETE text the SQL window writes for rows of its result.
#include <QString>

// The statement verbs by number: "0=Update,1=Insert Into,2=Delete From".
enum class DmlKind { Update = 0, Insert = 1, Delete = 2 };
