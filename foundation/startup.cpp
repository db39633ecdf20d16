#include "foundation/startup.h"
#include "foundation/app_context.h"
#include "foundation/paths.h"
#include "foundation/text_helpers.h"
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <pwd.h>
#include <unistd.h>

const char* const kActivityTableSql =
    "Create table if not exists activity(fecha datetime, action text, result text, object text, server text, "
    "taskid integer, taskname text, filename text, filenameprev text)";

CommandLine ParseCommandLine(const QString& text) {
    CommandLine line;
    const QString t = text.trimmed();
    if (t.isEmpty()) return line;
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    const QString number = blank < 0 ? t : t.left(blank);
    QString rest = blank < 0 ? QString() : t.mid(blank + 1);
    // The leading digits only: "15x" is task 15, "x15" is no task. Out-of-range numbers are no task.
    qsizetype digits = 0;
    while (digits < number.size() && number[digits].isDigit() && number[digits].unicode() < 128) ++digits;
    bool ok = false;
    const int n = number.left(digits).toInt(&ok);
    line.taskNumber = ok && n > 0 && n <= 99999999 ? n : 0;
    rest.remove(QLatin1Char('"'));
    line.name = rest.trimmed();
    return line;
}

QString JoinArguments(const QStringList& arguments) { return arguments.join(QLatin1Char(' ')); }

QString ResolveUserName() {
    for (const char* var : {"USER", "LOGNAME"}) {
        const QString v = qEnvironmentVariable(var).trimmed();
        if (!v.isEmpty()) return v;
    }
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    throw RaisedError(5, QStringLiteral("Main"), QStringLiteral("Error while retrieving the username"));
}

QString ResolveDocumentsFolder() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    return docs;
}

QString ResolveDataFolder(const QString& documentsFolder) {
    const QString overridden = qEnvironmentVariable("KELVORA_DATA");
    if (!overridden.isEmpty()) return QDir::cleanPath(QDir(overridden).absolutePath());
    return PathJoin(documentsFolder, QStringLiteral("Kelvora"));
}

void PrepareDataFolder(const QString& applicationFolder) {
    AppContext& app = App();
    app.applicationFolder = applicationFolder;
    app.userName = ResolveUserName();
    app.documentsFolder = ResolveDocumentsFolder();
    app.dataFolder = ResolveDataFolder(app.documentsFolder);
    QString error;
    if (!EnsureFolders(PathJoin(app.dataFolder, QStringLiteral("1.txt")), &error))
        throw RaisedError(75, QStringLiteral("Main"), error);
    app.optionsFile = DataPath(QStringLiteral("Options.ini"));
    WriteModelFiles();
    app.connectionLabel = QStringLiteral("(not connected)");
    app.joinAliasA = QStringLiteral("A");
    app.joinAliasB = QStringLiteral("B");
    QString macros;
    if (ReadTextFile(DataPath(QStringLiteral("macros.txt")), macros)) app.macroText = macros;
}

void WriteModelFiles() {
    for (const char* name : {"Model.Package.txt", "Model.View.txt", "Model.Trigger.txt"}) {
        const QString file = QString::fromLatin1(name);
        const QString path = DataPath(file);
        if (!QFileInfo::exists(path)) WriteTextFile(path, DefaultModelText(file));
    }
}

namespace {
const QString kSqliteDriverItem = QStringLiteral("DRIVER=SQLite3 ODBC Driver");
}

QString SqliteConnectionString(const QString& databasePath) {
    // Braces keep a path with ";" in one attribute.
    QString db = databasePath;
    if (db.contains(QLatin1Char(';')) || db.contains(QLatin1Char('{')) || db.contains(QLatin1Char('}'))) {
        db.replace(QLatin1Char('}'), QStringLiteral("}}"));
        db = QLatin1Char('{') + db + QLatin1Char('}');
    }
    return kSqliteDriverItem + QStringLiteral(";Database=") + db +
           QStringLiteral(";LongNames=0;Timeout=1000;NoTXN=0;SyncPragma=NORMAL;StepAPI=0;");
}

QString SqliteServerText(const QString& databasePath) {
    return QStringLiteral("SQLITE:") + kSqliteDriverItem + QStringLiteral(",Database=") + databasePath;
}
