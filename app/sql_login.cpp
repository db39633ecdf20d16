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
