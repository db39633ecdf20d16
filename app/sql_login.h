#pragma once
// The arguments kelvora-sql's commands share: --server, --user and --password-env to log in,
// --bind and --bind-null for the statements' variables.
#include "sqlwindow/bind_variables.h"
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

// The usage lines of --bind and --bind-null.
extern const char* const kBindUsage;
// Takes a --bind NAME[:text|number|date]=VALUE or --bind-null NAME at args[i] (i moves past
// it) into given. Nothing when args[i] is neither; otherwise the problem, empty when none.
std::optional<QString> TakeBindArgument(const QStringList& args, int& i, VariableValues& given);
