/*
 * Parses the login and bind arguments that kelvora-sql's commands share, and works out the
 * password. A command's argument loop passes its index by reference to TakeLoginArgument and
 * TakeBindArgument. Each returns nullopt for an argument that is not its own, an empty string when
 * it took the argument and its value, or the problem text. LoginPassword runs after the loop: the
 * password comes from the named environment variable, or else from a prompt with echo off. The
 * prompt shares the saved terminal state with the signal handler, which restores it.
 */
#include "app/sql_login.h"
#include <csignal>
#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {
// The terminal as it was before the prompt turned echo off: put back also when the prompt is
// interrupted.
struct termios gSavedTerminal;

// Runs on SIGINT or SIGTERM while the prompt has echo off. The terminal gets its saved settings
// back, the signal's default action is put back, and the signal is raised again, so the process
// still ends the way that signal ends it instead of returning into the prompt.
extern "C" void RestoreTerminalAndLeave(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Asks on the terminal without echoing what is typed. False when input ends before a line.
bool PromptPassword(const QString& user, QString* password) {
    // Echo goes off before the prompt shows, so that nothing typed in answer is echoed or lost.
    const bool terminal = ::tcgetattr(STDIN_FILENO, &gSavedTerminal) == 0;
    using Handler = void (*)(int);
    // These defaults are never put back, because the handlers are swapped, and later restored,
    // only when standard input is a terminal.
    Handler oldInt = SIG_DFL, oldTerm = SIG_DFL;
    if (terminal) {
        // The handlers go in before echo is turned off, so an interrupt at any moment after that
        // finds saved settings to restore.
        oldInt = std::signal(SIGINT, RestoreTerminalAndLeave);
        oldTerm = std::signal(SIGTERM, RestoreTerminalAndLeave);
        struct termios quiet = gSavedTerminal;
        // Echo off hides the typed characters, while ECHONL still echoes the Enter so the cursor
        // moves on. TCSAFLUSH drops anything typed before the prompt, so it cannot become part of
        // the password.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // The prompt goes to standard error, so standard output carries only the command's results.
    std::fprintf(stderr, "Password for %s: ", user.toLocal8Bit().constData());
    std::fflush(stderr);
    std::string line;
    int c = 0;
    while ((c = std::getc(stdin)) != EOF && c != '\n') line.push_back(char(c));
    // Settings and handlers are put back before the result is looked at, both after a line and at
    // end of input.
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
        std::signal(SIGINT, oldInt);
        std::signal(SIGTERM, oldTerm);
    }
    // End of input before any character means no password; the newline is written because no Enter
    // was echoed. Characters followed by end of input without a newline still count: "abc" then
    // end of input gives "abc".
    if (c == EOF && line.empty()) {
        std::fputc('\n', stderr);
        return false;
    }
    // A CR LF line end leaves its CR behind, and that CR is not part of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    *password = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    // The plain bytes of the local copy are overwritten once the QString holds them.
    std::fill(line.begin(), line.end(), '\0');
    return true;
}
}  // namespace

// A --server given later overwrites this value. Without one, the server stays the variable's
// value, which is empty when the variable is unset.
LoginArguments::LoginArguments() : server(qEnvironmentVariable("KELVORA_SERVER")) {}

// Matching is exact and case-sensitive. For --user app at args[i], the value is args[i+1], i is
// left on it so the caller's ++i moves past both, and the answer is empty. A repeated option keeps
// its last value.
std::optional<QString> TakeLoginArgument(const QStringList& args, int& i, LoginArguments& login) {
    const QString& a = args[i];
    QString* target = a == QLatin1String("--server")         ? &login.server
                      : a == QLatin1String("--user")         ? &login.user
                      : a == QLatin1String("--password-env") ? &login.passwordVariable
                                                             : nullptr;
    if (!target) return std::nullopt;
    // A login option given as the last argument is a problem, and i stays where it is.
    if (i + 1 >= args.size()) return a + QStringLiteral(" needs a value");
    *target = args[++i];
    return QString();
}

bool LoginPassword(const LoginArguments& login, QString* password, QString* problem) {
    // The password is cleared first, so every success that has no password source leaves it empty.
    password->clear();
    if (login.passwordVariable.isEmpty()) {
        // With no user, or with standard input a pipe or a file, nothing is asked and the call
        // succeeds with no password.
        if (login.user.isEmpty() || ::isatty(STDIN_FILENO) == 0) return true;
        if (PromptPassword(login.user, password)) return true;
        *problem = QStringLiteral("no password was typed for ") + login.user;
        return false;
    }
    const QByteArray name = login.passwordVariable.toLocal8Bit();
    // A variable that is set but empty is accepted and gives an empty password; only an unset one
    // is a problem.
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

// --bind n:number=42 gives name n, type Number and value "42". --bind-null x gives name x with
// null set. The type suffix is split off before the name is checked.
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
        // The first = does the split, so a value may hold more: a=b=c binds a to "b=c", and a=
        // binds a to empty text.
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals < 0) return QStringLiteral("--bind takes NAME=VALUE, not ") + text;
        name = text.left(equals);
        v.value = text.mid(equals + 1);
        if (const qsizetype colon = name.indexOf(QLatin1Char(':')); colon >= 0) {
            // The type is matched without regard to case. "text" keeps a new VariableValue's
            // default type, and any other word is refused.
            const QString type = name.mid(colon + 1).toLower();
            name.truncate(colon);
            if (type == QLatin1String("number")) v.type = VariableType::Number;
            else if (type == QLatin1String("date")) v.type = VariableType::Date;
            else if (type != QLatin1String("text")) return QStringLiteral("--bind types are text, number and date, not ") + type;
        }
    }
    // An empty name, as in =5, or a name with a character other than a letter, digit, _, $ or # is
    // refused, and the message quotes the whole argument.
    const bool plain = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
    });
    if (!plain) return a + QStringLiteral(" needs a variable name (letters, digits, _), not ") + text;
    v.name = name;
    // ValueProblem judges the value before anything is stored, so a refused value leaves given
    // unchanged.
    if (const QString problem = ValueProblem(v); !problem.isEmpty()) return problem;
    // The last one given for a name counts.
    given.erase(std::remove_if(given.begin(), given.end(),
                               [&](const VariableValue& g) { return g.name.compare(name, Qt::CaseInsensitive) == 0; }),
                given.end());
    // Earlier entries with the same name in any case are removed first: --bind A=1 --bind a=2
    // leaves one entry, a with "2".
    given.push_back(v);
    return QString();
}
