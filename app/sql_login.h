#pragma once
// The login arguments kelvora-sql's commands share: --server, --user and --password-env.
#include <QString>
#include <QStringList>
#include <optional>

struct LoginArguments {
    QString server;
    QString user;
    QString passwordVariable;  // the environment variable that holds the password
};

// Takes the login argument at args[i] and its value (i moves past it). Nothing when args[i] is
// not a login argument; otherwise the problem, empty when there is none.
std::optional<QString> TakeLoginArgument(const QStringList& args, int& i, LoginArguments& login);

// The password from the environment; false with the problem when the variable is not set.
bool LoginPassword(const LoginArguments& login, QString* password, QString* problem);
