#pragma once
// The arguments kelvora-sql's commands share: --server, --user and --password-env to log in,
// --bind and --bind-null for the statements' variables.
#include "sqlwindow/bind_variables.h"
#include <QString>
#include <QStringList>
#include <optional>

struct LoginArguments {
    LoginArguments();  // the server from KELVORA_SERVER, until --server gives one
    QString server;
    QString user;
    QString passwordVariable;  // the environment variable that holds the password
};

// Takes the login argument at args[i] and its value (i moves past it). Nothing when args[i] is
// not a login argument; otherwise the problem, empty when there is none.
std::optional<QString> TakeLoginArgument(const QStringList& args, int& i, LoginArguments& login);

// The password from the environment variable --password-env names; without one, a --user is
// asked for it on the terminal when standard input is one. False with the problem when the
// variable is not set or the prompt was ended without a password.
bool LoginPassword(const LoginArguments& login, QString* password, QString* problem);

// The usage lines of --bind and --bind-null.
extern const char* const kBindUsage;
// Takes a --bind NAME[:text|number|date]=VALUE or --bind-null NAME at args[i] (i moves past
// it) into given. Nothing when args[i] is neither; otherwise the problem, empty when none.
std::optional<QString> TakeBindArgument(const QStringList& args, int& i, VariableValues& given);
