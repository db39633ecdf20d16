#pragma once
// Bind variables (":name") and substitution variables ("&name", "&&name") of a statement:
// where they stand, the values the user gives them, and the text and parameters that are sent.
// A bind variable goes to the server as a parameter, never pasted into the text; a substitution
// variable is replaced in the text before it goes.
#include "db/connection.h"
#include <QString>
#include <vector>

enum class VariableKind { Bind, Substitution };
enum class VariableType { Text, Number, Date };

// One occurrence in a text.
struct VariableMarker {
    VariableKind kind = VariableKind::Bind;
    QString name;    // as written, without ":" or "&"; ":1" is named "1"
    int start = 0;   // the ":" or the first "&"
    int length = 0;  // through the name, and the "." that ends a substitution name
    bool operator==(const VariableMarker&) const = default;
};

// The markers of a statement outside literals (also q'[...]' and $$...$$), comments and quoted
// names. Not markers: "::" casts, ":=" assignments, a ":" or "&" right after a name or a number
// ("12:30", "a&b"), and anything in a CREATE [OR REPLACE] TRIGGER, PROCEDURE, FUNCTION, PACKAGE
// or TYPE (a trigger's ":new" is the server's) or in the window's CONNECT, SAVE and COMPILE lines.
std::vector<VariableMarker> FindVariables(const QString& sql);
// A bare "?" marker outside literals and comments.
bool HasPlainMarkers(const QString& sql);

// The value the user gave a variable.
struct VariableValue {
    VariableKind kind = VariableKind::Bind;
    QString name;  // as first written; names are compared without case
    QString value;
    bool null = false;
    VariableType type = VariableType::Text;
    bool operator==(const VariableValue&) const = default;
};
using VariableValues = std::vector<VariableValue>;

// One entry per variable (kind and name without case), in order of first appearance.
VariableValues VariablesOf(const std::vector<VariableMarker>& markers);
// The variables of a script's statements (split at "--*--" lines), stored code and the
// CONNECT, SAVE and COMPILE lines left out: what a script run asks before its first statement.
VariableValues ScriptVariables(const QString& script);
// The entry of values with that kind and name (any case), or null.
const VariableValue* FindValue(const VariableValues& values, VariableKind kind, const QString& name);
// ":" + name or "&" + name: how the dialog and the messages show it.
QString VariableLabel(const VariableValue& value);

// Why the value cannot be sent as its type ("... is not a number"); empty when it can.
// Numbers are plain decimals; dates are YYYY-MM-DD with an optional time HH:MM[:SS[.fff]].
QString ValueProblem(const VariableValue& value);
// The parameter a bind value goes as: text as text, numbers as exact decimals, dates as dates
// or timestamps, NULL as null. Raises on a value ValueProblem refuses.
db::Parameter ParameterOf(const VariableValue& value);

// What is sent for a statement.
struct BoundStatement {
    QString sql;
    std::vector<db::Parameter> parameters;
};
// Substitution values replace their markers; each bind marker becomes a "?" with its own
// parameter, in order. Raises when a variable has no value or a bad one, and when the text also
// holds bare "?" markers (they would take the values meant for the names).
BoundStatement BindStatement(const QString& sql, const VariableValues& values);
// The substitution markers that have a value replaced; bind markers stay as written.
QString SubstituteVariables(const QString& sql, const VariableValues& values);

// Each entry of asked takes the value of the same variable in given. Gives the labels of those
// given has none for.
QStringList FillVariables(VariableValues& asked, const VariableValues& given);

// The last values given, kept per name in the open task (section "Bind Variables").
inline const QString kVariablesSection = QStringLiteral("Bind Variables");
// Each entry takes the value the task remembers for it, when there is one.
void LoadRememberedValues(VariableValues& values);
void RememberValues(const VariableValues& values);
// The stored form of a value: type, NULL flag and the value percent-encoded (so blanks, quotes
// and line breaks survive the INI file). Decode gives false for a text that is not one.
QString EncodeRemembered(const VariableValue& value);
bool DecodeRemembered(const QString& text, VariableValue& value);
