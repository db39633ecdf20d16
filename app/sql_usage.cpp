#include "app/sql_usage.h"
#include "app/sql_history.h"
#include "app/sql_login.h"
#include "app/sql_query.h"
#include <cstdio>

namespace {

struct Command {
    const char* name;
    const char* text;
    bool login;  // takes --server, --user, --password-env
    bool bind;   // takes --bind, --bind-null
};

const Command kCommands[] = {
    {"script",
     "  kelvora-sql script FILE --server TEXT [--user NAME] [--password-env VAR] [--ignore-errors]\n"
     "                     [--bind NAME=VALUE]... [--bind-null NAME]... [--no-history]\n"
     "      Runs the statements of FILE (separated by --*-- lines) from its top as a script and\n"
     "      writes a --Run # line with each outcome back into FILE, which keeps its encoding\n"
     "      (UTF-8 or Windows-1252) and line ends; a FILE that is not text is refused untouched.\n"
     "      Work not committed by the script is rolled back at the end.\n"
     "      Exit status 1 when a statement failed (unless --ignore-errors) or the connection did.\n",
     true, true},
    {"query", nullptr, true, true},
    {"expand",
     "  kelvora-sql expand  < statement\n"
     "      Reads one statement on standard input and prints the text that would be sent.\n",
     false, false},
    {"spec-from-body",
     "  kelvora-sql spec-from-body  < package body\n"
     "      Reads a package body on standard input and prints a package spec written\n"
     "      from it: the header and the procedure and function headers, then END;.\n",
     false, false},
    {"format",
     "  kelvora-sql format  < statement\n"
     "      Reads a statement on standard input and prints it in the house layout: clause\n"
     "      keywords on their own lines, bodies indented by tabs, lists with leading commas.\n",
     false, false},
    {"colour",
     "  kelvora-sql colour [--abbreviations]  < text\n"
     "      Reads a text on standard input and prints its syntax colours, one line per run of one\n"
     "      colour: start, length (characters of the text with CR LF line ends) and colour index\n"
     "      (0 keyword, 1 comment and operator, 2 statement, 3 plain).\n",
     false, false},
    {"ddl",
     "  kelvora-sql ddl --server TEXT [--user NAME] [--password-env VAR] [OWNER.]TABLE\n"
     "      Prints the DDL of a table: on Oracle CREATE TABLE, keys, comments, indexes, the\n"
     "      default sequence and the triggers; on SQLite, PostgreSQL and MariaDB the statements\n"
     "      that recreate the table as the engine keeps it, then its indexes and triggers.\n"
     "      A name in double quotes is taken as written. Exit status 1 when the table is not found.\n",
     true, false},
    {"objects",
     "  kelvora-sql objects --server TEXT [--user NAME] [--password-env VAR] [--type T] [PATTERN]\n"
     "      Lists the objects whose names match PATTERN (a LIKE pattern, * for %; all when\n"
     "      left out), of type T (TABLE, VIEW, INDEX, TRIGGER, PROCEDURE, FUNCTION...) when\n"
     "      given: one line each, type, owner, name and status separated by tabs.\n",
     true, false},
    {"complete",
     "  kelvora-sql complete --server TEXT [--user NAME] [--password-env VAR] --at OFFSET  < text\n"
     "      Reads a text on standard input and prints what completion offers with the cursor at\n"
     "      OFFSET (characters from the start of the text): one line each, kind, a tab and the\n"
     "      text, then a tab and the detail (a type, parameters) when there is one. The server's\n"
     "      dictionary is read first. Exit status 1 when it cannot be read.\n",
     true, false},
    {"history", nullptr, false, false},
};

const char kLoginHelp[] =
    "  --server TEXT is SQLITE:<path> or an ODBC connection string (DRIVER=...;... or DSN=...);\n"
    "      without it, the environment variable KELVORA_SERVER gives it.\n"
    "  --user NAME logs in as NAME. --password-env VAR reads the password from the environment\n"
    "      variable VAR; without it, a --user is asked for the password on the terminal when\n"
    "      standard input is one (and logs in without one otherwise). A password is never taken\n"
    "      as an argument: the process list would show it.\n";

const char kHistoryNote[] =
    "  script and query keep their runs in the history of the data folder's local.db3 (the\n"
    "  folder KELVORA_DATA names, when set) unless given --no-history.\n";

const char kExitHelp[] =
    "Exit status:\n"
    "  0  success\n"
    "  1  the statement, the query or the connection failed (history: nothing matched)\n"
    "  2  usage or input refused: a wrong or missing argument, a file that cannot be read or\n"
    "     is not text; nothing was run\n"
    "Errors and messages go to standard error, data to standard output.\n";

QString TextOf(const Command& c) {
    if (c.text) return QString::fromUtf8(c.text);
    return QString::fromUtf8(QLatin1String(c.name) == QLatin1String("query") ? kQueryUsage : kHistoryUsage);
}

const Command* Find(const QString& name) {
    for (const Command& c : kCommands)
        if (name == QLatin1String(c.name)) return &c;
    return nullptr;
}

}  // namespace

QStringList CommandNames() {
    QStringList names;
    for (const Command& c : kCommands) names << QString::fromLatin1(c.name);
    return names;
}

QString ProgramHelp() {
    QString text = QStringLiteral(
        "usage: kelvora-sql COMMAND [ARGUMENTS]   (kelvora-sql COMMAND --help for one command)\n"
        "       kelvora-sql --version\n"
        "The statement logic of Kelvora's SQL window without windows, for pipelines and scripts.\n"
        "\nCommands:\n");
    for (const Command& c : kCommands) text += TextOf(c);
    text += QStringLiteral("\nOptions of the commands that connect:\n") + QString::fromUtf8(kLoginHelp) +
            QString::fromUtf8(kBindUsage) + QString::fromUtf8(kHistoryNote) + QLatin1Char('\n') + QString::fromUtf8(kExitHelp);
    return text;
}

QString CommandHelp(const QString& command) {
    const Command* c = Find(command);
    if (!c) return {};
    QString text = QStringLiteral("usage:\n") + TextOf(*c);
    if (c->login || c->bind) text += QStringLiteral("\nOptions:\n");
    if (c->login) text += QString::fromUtf8(kLoginHelp);
    if (c->bind) text += QString::fromUtf8(kBindUsage) + QString::fromUtf8(kHistoryNote);
    return text + QLatin1Char('\n') + QString::fromUtf8(kExitHelp);
}

QString ArgumentProblem(const QString& argument) {
    const bool option = argument.size() > 1 && argument.startsWith(QLatin1Char('-'));
    return (option ? QStringLiteral("unknown option ") : QStringLiteral("unexpected argument ")) + argument;
}

int UsageError(const QString& command, const QString& problem) {
    std::fflush(stdout);
    const QString see = Find(command) ? QStringLiteral("kelvora-sql ") + command + QStringLiteral(" --help")
                                      : QStringLiteral("kelvora-sql --help");
    const QByteArray bytes = (QStringLiteral("kelvora-sql: ") + problem + QStringLiteral("; see ") + see + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    return kSqlExitUsage;
}
