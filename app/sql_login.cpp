#include "app/sql_login.h"

std::optional<QString> TakeLoginArgument(const QStringList& args, int& i, LoginArguments& login) {
    const QString& a = args[i];
    QString* target = a == QLatin1String("--server")         ? &login.server
                      : a == QLatin1String("--user")         ? &login.user
                      : a == QLatin1String("--password-env") ? &login.passwordVariable
                                                             : nullptr;
    if (!target) return std::nullopt;
    if (i + 1 >= args.size()) return a + QStringLiteral(" needs a value");
    *target = args[++i];
    return QString();
}

bool LoginPassword(const LoginArguments& login, QString* password, QString* problem) {
    password->clear();
    if (login.passwordVariable.isEmpty()) return true;
    const QByteArray name = login.passwordVariable.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(name.constData())) {
        *problem = QStringLiteral("the environment variable ") + login.passwordVariable + QStringLiteral(" is not set");
        return false;
    }
    *password = qEnvironmentVariable(name.constData());
    return true;
}

const char* const kBindUsage =
    "  --bind NAME=VALUE gives a value to the statements' :NAME bind variables (sent as a\n"
    "      parameter) and &NAME substitution variables (replaced in the text); NAME in any case,\n"
    "      repeatable. NAME:number=VALUE sends a number, NAME:date=VALUE a date (YYYY-MM-DD\n"
    "      [HH:MM:SS]); the value is text otherwise (NULL too). --bind-null NAME sends NULL.\n"
    "      A statement that needs a name not given runs nothing: exit status 1.\n";

std::optional<QString> TakeBindArgument(const QStringList& args, int& i, VariableValues& given) {
    const QString& a = args[i];
    const bool null = a == QLatin1String("--bind-null");
    if (!null && a != QLatin1String("--bind")) return std::nullopt;
    if (i + 1 >= args.size()) return a + QStringLiteral(" needs a value");
    const QString text = args[++i];
    VariableValue v;
    QString name = text;
    if (null) {
        v.null = true;
    } else {
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals < 0) return QStringLiteral("--bind takes NAME=VALUE, not ") + text;
        name = text.left(equals);
        v.value = text.mid(equals + 1);
        if (const qsizetype colon = name.indexOf(QLatin1Char(':')); colon >= 0) {
            const QString type = name.mid(colon + 1).toLower();
            name.truncate(colon);
            if (type == QLatin1String("number")) v.type = VariableType::Number;
            else if (type == QLatin1String("date")) v.type = VariableType::Date;
            else if (type != QLatin1String("text")) return QStringLiteral("--bind types are text, number and date, not ") + type;
        }
    }
    const bool plain = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
    });
    if (!plain) return a + QStringLiteral(" needs a variable name (letters, digits, _), not ") + text;
    v.name = name;
    if (const QString problem = ValueProblem(v); !problem.isEmpty()) return problem;
    // The last one given for a name counts.
    given.erase(std::remove_if(given.begin(), given.end(),
                               [&](const VariableValue& g) { return g.name.compare(name, Qt::CaseInsensitive) == 0; }),
                given.end());
    given.push_back(v);
    return QString();
}
