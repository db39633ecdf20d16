#include "sqlwindow/bind_variables.h"
#include "db/values.h"
#include "foundation/app_context.h"
#include "foundation/error.h"
#include "foundation/features.h"
#include "foundation/text_helpers.h"
#include <QDateTime>
#include <QUrl>

namespace {

[[noreturn]] void Raise(const QString& description) {
    throw RaisedError(int(db::Error::Generic), QStringLiteral("Kelvora"), description);
}

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}
bool IsNameStart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

QChar At(const QString& s, qsizetype i) { return i >= 0 && i < s.size() ? s[i] : QChar(); }

QChar ClosingDelimiter(QChar open) {
    switch (open.unicode()) {
    case '[': return QLatin1Char(']');
    case '(': return QLatin1Char(')');
    case '{': return QLatin1Char('}');
    case '<': return QLatin1Char('>');
    default: return open;
    }
}

// Where the quote of a q'...' or nq'...' literal starting at i is; 0 when none starts there.
qsizetype QQuoteAt(const QString& s, qsizetype i) {
    qsizetype q = i;
    if (s[i] == QLatin1Char('n') || s[i] == QLatin1Char('N')) ++q;
    if (At(s, q) != QLatin1Char('q') && At(s, q) != QLatin1Char('Q')) return 0;
    const qsizetype quote = q + 1;
    if (At(s, quote) != QLatin1Char('\'') || At(s, quote + 1).isNull() || At(s, quote + 1).isSpace()) return 0;
    return quote;
}

// The text with every character of a comment, a literal or a quoted name made a blank: what is
// left is code, at the same offsets.
QString CodeMask(const QString& s) {
    QString mask = s;
    const qsizetype n = s.size();
    const auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < n; ++k) mask[k] = QLatin1Char(' ');
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const QChar next = At(s, i + 1);
        const bool afterName = i > 0 && IsNameChar(s[i - 1]);
        qsizetype end = -1;
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            end = i;
            while (end < n && s[end] != QLatin1Char('\n') && s[end] != QLatin1Char('\r')) ++end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype close = s.indexOf(QLatin1String("*/"), i + 2);
            end = close < 0 ? n : close + 2;
        } else if (const qsizetype quote = QQuoteAt(s, i); quote > 0 && !afterName) {
            // q'[...]' (and nq'...'): the literal ends at the closing delimiter and a quote.
            const QChar close = ClosingDelimiter(s[quote + 1]);
            end = n;
            for (qsizetype at = quote + 2; at + 1 < n; ++at)
                if (s[at] == close && s[at + 1] == QLatin1Char('\'')) {
                    end = at + 2;
                    break;
                }
        } else if (c == QLatin1Char('\'')) {
            end = i + 1;
            for (;;) {
                if (end >= n) break;
                if (s[end] == QLatin1Char('\'')) {
                    if (At(s, end + 1) == QLatin1Char('\'')) {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`')) {
            const qsizetype close = s.indexOf(c, i + 1);
            end = close < 0 ? n : close + 1;
        } else if (c == QLatin1Char('$') && !afterName) {
            // $$...$$ and $tag$...$tag$; "$1" is a parameter, "v$session" a name.
            qsizetype k = i + 1;
            while (k < n && (s[k].isLetterOrNumber() || s[k] == QLatin1Char('_'))) ++k;
            if (k < n && s[k] == QLatin1Char('$') && !At(s, i + 1).isDigit()) {
                const QString tag = s.mid(i, k - i + 1);
                const qsizetype close = s.indexOf(tag, k + 1);
                end = close < 0 ? n : close + tag.size();
            }
        }
        if (end < 0) {
            ++i;
            continue;
        }
        blank(i, end);
        i = end;
    }
    return mask;
}

// The next word of code (letters, digits, "_", "$", "#") from at; at moves past it. Empty at
// the end.
QStringView NextWord(const QString& mask, qsizetype& at) {
    while (at < mask.size() && !IsNameChar(mask[at])) ++at;
    const qsizetype start = at;
    while (at < mask.size() && IsNameChar(mask[at])) ++at;
    return QStringView(mask).mid(start, at - start);
}

bool WordIs(QStringView word, const char* name) { return word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

// A CREATE of stored code, or one of the window's own CONNECT, SAVE and COMPILE lines (not
// statements of the server): their text is sent as it stands.
bool SentAsWritten(const QString& mask) {
    qsizetype at = 0;
    const QStringView first = NextWord(mask, at);
    if (WordIs(first, "CONNECT") || WordIs(first, "SAVE") || WordIs(first, "COMPILE")) return true;
    if (!WordIs(first, "CREATE")) return false;
    // Past these the statement is some other CREATE.
    static const char* const other[] = {"TABLE",    "VIEW",   "INDEX",        "UNIQUE", "BITMAP",    "SEQUENCE", "SYNONYM", "USER",
                                        "ROLE",     "DATABASE", "SCHEMA", "MATERIALIZED", "GLOBAL", "TEMPORARY", "AS"};
    for (int k = 0; k < 7; ++k) {
        const QStringView word = NextWord(mask, at);
        if (word.isEmpty()) return false;
        for (const char* code : {"TRIGGER", "PROCEDURE", "FUNCTION", "PACKAGE", "TYPE"})
            if (WordIs(word, code)) return true;
        for (const char* name : other)
            if (WordIs(word, name)) return false;
    }
    return false;
}

bool SameVariable(const VariableValue& v, VariableKind kind, const QString& name) {
    return v.kind == kind && v.name.compare(name, Qt::CaseInsensitive) == 0;
}

QString RememberedKey(const VariableValue& v) {
    return (v.kind == VariableKind::Substitution ? QStringLiteral("&") : QString()) + v.name.toUpper();
}

const char* TypeName(VariableType type) {
    switch (type) {
    case VariableType::Number: return "number";
    case VariableType::Date: return "date";
    default: return "text";
    }
}

// A plain decimal without a "+" and without zeros that end its fraction: the number as an
// engine keeps it ("1.50" is 1.5), so that it goes as a number wherever it can.
QString NormalNumber(QString text) {
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('+'))) text.remove(0, 1);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    if (text.isEmpty() || text == QLatin1String("-")) text += QLatin1Char('0');
    return text;
}

QDateTime ParseDateTime(const QString& text, bool* hasTime) {
    QString t = text.trimmed();
    t.replace(QLatin1Char('T'), QLatin1Char(' '));
    *hasTime = t.size() > 10;
    for (const char* format : {"yyyy-MM-dd", "yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.z"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
        if (dt.isValid()) return dt;
    }
    // A day whose midnight the local zone skips still is a day.
    const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.startOfDay() : QDateTime();
}

}  // namespace

std::vector<VariableMarker> FindVariables(const QString& sql) {
    std::vector<VariableMarker> markers;
    // Most statements hold neither character: nothing to look at.
    if (!sql.contains(QLatin1Char(':')) && !sql.contains(QLatin1Char('&'))) return markers;
    const QString mask = CodeMask(sql);
    if (SentAsWritten(mask)) return markers;
    const qsizetype n = mask.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = mask[i];
        const bool afterName = i > 0 && IsNameChar(mask[i - 1]);
        if (c == QLatin1Char(':')) {
            if (At(mask, i + 1) == QLatin1Char(':')) {
                // A cast: every colon of it.
                while (i < n && mask[i] == QLatin1Char(':')) ++i;
                continue;
            }
            if (!afterName && IsNameStart(At(mask, i + 1))) {
                qsizetype j = i + 1;
                while (j < n && IsNameChar(mask[j])) ++j;
                markers.push_back({VariableKind::Bind, sql.mid(i + 1, j - i - 1), int(i), int(j - i)});
                i = j;
                continue;
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char('&')) {
            const qsizetype amps = At(mask, i + 1) == QLatin1Char('&') ? 2 : 1;
            if (!afterName && IsNameStart(At(mask, i + amps))) {
                qsizetype j = i + amps;
                while (j < n && IsNameChar(mask[j])) ++j;
                const QString name = sql.mid(i + amps, j - i - amps);
                // A period ends the name and goes with it: "&tab._old".
                if (At(mask, j) == QLatin1Char('.')) ++j;
                markers.push_back({VariableKind::Substitution, name, int(i), int(j - i)});
                i = j;
                continue;
            }
            i += amps;
            continue;
        }
        ++i;
    }
    return markers;
}

bool HasPlainMarkers(const QString& sql) { return CodeMask(sql).contains(QLatin1Char('?')); }

VariableValues VariablesOf(const std::vector<VariableMarker>& markers) {
    VariableValues values;
    for (const VariableMarker& m : markers)
        if (!FindValue(values, m.kind, m.name)) values.push_back(VariableValue{m.kind, m.name, {}});
    return values;
}

VariableValues ScriptVariables(const QString& script) {
    VariableValues values;
    if (!script.contains(QLatin1Char(':')) && !script.contains(QLatin1Char('&'))) return values;
    const auto take = [&](qsizetype from, qsizetype to) {
        for (const VariableValue& v : VariablesOf(FindVariables(script.mid(from, to - from))))
            if (!FindValue(values, v.kind, v.name)) values.push_back(v);
    };
    // Statements end at lines that start with the separator.
    qsizetype from = 0;
    for (qsizetype at = script.indexOf(kStatementSeparator); at >= 0; at = script.indexOf(kStatementSeparator, at + 1)) {
        if (at > 0 && script[at - 1] != QLatin1Char('\n') && script[at - 1] != QLatin1Char('\r')) continue;
        take(from, at);
        const qsizetype eol = script.indexOf(QLatin1Char('\n'), at);
        if (eol < 0) return values;
        from = eol + 1;
        at = eol;
    }
    take(from, script.size());
    return values;
}

const VariableValue* FindValue(const VariableValues& values, VariableKind kind, const QString& name) {
    for (const VariableValue& v : values)
        if (SameVariable(v, kind, name)) return &v;
    return nullptr;
}

QString VariableLabel(const VariableValue& value) {
    return (value.kind == VariableKind::Bind ? QStringLiteral(":") : QStringLiteral("&")) + value.name;
}

QString ValueProblem(const VariableValue& value) {
    if (value.null) return {};
    const QString label = VariableLabel(value);
    if (value.type == VariableType::Number &&
        (value.value.trimmed().isEmpty() || !db::IsDecimalText(QStringView(NormalNumber(value.value)))))
        return label + QStringLiteral(" is not a number: ") + value.value;
    if (value.type == VariableType::Date) {
        bool hasTime = false;
        if (!ParseDateTime(value.value, &hasTime).isValid())
            return label + QStringLiteral(" is not a date (YYYY-MM-DD or YYYY-MM-DD HH:MM:SS): ") + value.value;
    }
    return {};
}

db::Parameter ParameterOf(const VariableValue& value) {
    if (const QString problem = ValueProblem(value); !problem.isEmpty()) Raise(problem);
    db::Parameter p;
    p.name = value.name;
    switch (value.type) {
    case VariableType::Number: {
        // Whole numbers go as integers and fractions a double holds exactly as doubles, so that
        // every engine takes them as numbers; longer ones as exact decimal text.
        p.type = db::Type::Decimal;
        if (value.null) break;
        const QString text = NormalNumber(value.value);
        bool whole = false;
        const qlonglong integer = text.toLongLong(&whole);
        const double real = text.toDouble();
        if (whole) {
            p.type = db::Type::BigInt;
            p.value = integer;
        } else if (db::ExactNumberText(real) == text) {
            p.type = db::Type::Double;
            p.value = real;
        } else {
            p.value = text;
        }
        break;
    }
    case VariableType::Date: {
        bool hasTime = false;
        const QDateTime dt = value.null ? QDateTime() : ParseDateTime(value.value, &hasTime);
        p.type = hasTime ? db::Type::DBTimeStamp : db::Type::DBDate;
        if (!value.null) p.value = hasTime ? QVariant(dt) : QVariant(dt.date());
        break;
    }
    default:
        p.type = db::Type::VarWChar;
        if (!value.null) p.value = value.value;
        break;
    }
    return p;
}

BoundStatement BindStatement(const QString& sql, const VariableValues& values) {
    BoundStatement bound;
    const std::vector<VariableMarker> markers = FindVariables(sql);
    if (markers.empty()) {
        bound.sql = sql;
        return bound;
    }
    const bool binds = std::any_of(markers.begin(), markers.end(), [](const VariableMarker& m) { return m.kind == VariableKind::Bind; });
    if (binds && HasPlainMarkers(sql))
        Raise(QStringLiteral("The statement holds \"?\" markers and :name bind variables: use one kind only"));
    int from = 0;
    for (const VariableMarker& m : markers) {
        const VariableValue* value = FindValue(values, m.kind, m.name);
        if (!value) Raise(QStringLiteral("No value was given for ") + VariableLabel(VariableValue{m.kind, m.name, {}}));
        bound.sql += sql.mid(from, m.start - from);
        if (m.kind == VariableKind::Bind) {
            bound.sql += QLatin1Char('?');
            bound.parameters.push_back(ParameterOf(*value));
        } else {
            if (const QString problem = ValueProblem(*value); !problem.isEmpty()) Raise(problem);
            bound.sql += value->null ? QStringLiteral("NULL")
                         : value->type == VariableType::Number ? NormalNumber(value->value)
                                                               : value->value;
        }
        from = m.start + m.length;
    }
    bound.sql += sql.mid(from);
    return bound;
}

QString SubstituteVariables(const QString& sql, const VariableValues& values) {
    QString out;
    int from = 0;
    for (const VariableMarker& m : FindVariables(sql)) {
        const VariableValue* value = m.kind == VariableKind::Substitution ? FindValue(values, m.kind, m.name) : nullptr;
        if (!value || !ValueProblem(*value).isEmpty()) continue;
        out += sql.mid(from, m.start - from);
        out += value->null ? QStringLiteral("NULL") : value->type == VariableType::Number ? NormalNumber(value->value) : value->value;
        from = m.start + m.length;
    }
    return out + sql.mid(from);
}

QStringList FillVariables(VariableValues& asked, const VariableValues& given) {
    QStringList missing;
    for (VariableValue& v : asked) {
        const auto it = std::find_if(given.begin(), given.end(),
                                     [&](const VariableValue& g) { return g.name.compare(v.name, Qt::CaseInsensitive) == 0; });
        if (it == given.end()) {
            missing << VariableLabel(v);
            continue;
        }
        v.value = it->value;
        v.null = it->null;
        v.type = it->type;
    }
    return missing;
}

void LoadRememberedValues(VariableValues& values) {
    const TaskSettings* settings = App().taskSettings;
    if (!settings || !settings->taskOpen()) return;
    for (VariableValue& v : values) {
        VariableValue stored = v;
        if (DecodeRemembered(settings->read(kVariablesSection, RememberedKey(v)), stored)) v = stored;
    }
}

void RememberValues(const VariableValues& values) {
    TaskSettings* settings = App().taskSettings;
    if (!settings || !settings->taskOpen()) return;
    for (const VariableValue& v : values) settings->write(kVariablesSection, RememberedKey(v), EncodeRemembered(v));
}

QString EncodeRemembered(const VariableValue& value) {
    return QLatin1String(TypeName(value.type)) + QLatin1Char(';') + (value.null ? QLatin1Char('1') : QLatin1Char('0')) +
           QLatin1Char(';') + QString::fromLatin1(QUrl::toPercentEncoding(value.value));
}

bool DecodeRemembered(const QString& text, VariableValue& value) {
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.size() != 3 || (parts[1] != QLatin1String("0") && parts[1] != QLatin1String("1"))) return false;
    VariableType type = VariableType::Text;
    if (parts[0] == QLatin1String("number")) type = VariableType::Number;
    else if (parts[0] == QLatin1String("date")) type = VariableType::Date;
    else if (parts[0] != QLatin1String("text")) return false;
    value.type = type;
    value.null = parts[1] == QLatin1String("1");
    value.value = QUrl::fromPercentEncoding(parts[2].toLatin1());
    return true;
}
