/*
 * Gives each test fresh temporary data and config folders, points the environment variables and
 * the process-wide context at them, and provides small file, screenshot and PDF helpers. SetUp has
 * to run before dataPath, dataDir or configDir, because the temporary folders are only created
 * there. TearDown clears the INI state and the dialogs again before the folders are deleted.
 * PdfText and PdfPageCount run pdftotext and pdfinfo through runTool, which gives an empty string
 * on any failure.
 */
#include "tests/test_support.h"
#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "foundation/error.h"
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QWidget>
#include <QProcess>
#include <QRegularExpression>
#include <sys/stat.h>

void DataFolderTest::SetUp() {
    data_ = std::make_unique<QTemporaryDir>();
    config_ = std::make_unique<QTemporaryDir>();
    // If either folder is missing, the ASSERT leaves SetUp early, before any environment variable
    // points at a folder.
    ASSERT_TRUE(data_->isValid() && config_->isValid());
    qputenv("KELVORA_DATA", data_->path().toUtf8());
    qputenv("KELVORA_CONFIG", config_->path().toUtf8());
    // The whole context is replaced before the folder fields are set, so no field from an earlier
    // test carries over.
    App() = AppContext{};
    App().dataFolder = data_->path();
    App().documentsFolder = data_->path();
    App().optionsFile = data_->path() + QStringLiteral("/Options.ini");
    // The INI cache is cleared after the options file has moved, so no values read from an earlier
    // test's file survive.
    ClearCurrentIniFile();
    IniForgetCache();
    ClearPendingError();
    SetDialogs(&dialogs);
}

void DataFolderTest::TearDown() {
    // The dialogs are unhooked first because the dialogs member goes away together with the
    // fixture.
    SetDialogs(nullptr);
    ClearCurrentIniFile();
    IniForgetCache();
    qunsetenv("KELVORA_DATA");
    qunsetenv("KELVORA_CONFIG");
}

QString DataFolderTest::dataPath(const QString& name) const { return data_->path() + QLatin1Char('/') + name; }

void SaveScreenshotIfAsked(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("KELVORA_SCREENSHOT_DIR");
    // Nothing is saved unless the variable is set and the widget is non-null.
    if (folder.isEmpty() || !widget) return;
    widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    // A missing or unreadable file gives an empty array.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // If the file cannot be opened, nothing is written and no error is reported.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

int FileMode(const QString& path) {
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits. For example, a folder with st_mode 040755 gives 0755.
    return static_cast<int>(st.st_mode & 07777);
}

namespace {
QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A run longer than 30 s or a nonzero exit code gives an empty string; standard output is read
    // only after the process has finished.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}
}  // namespace

QString PdfText(const QString& path, int page) {
    QStringList arguments{QStringLiteral("-layout")};
    // For page 3 the arguments become "-layout -f 3 -l 3 path -", where the final "-" sends the
    // text to standard output.
    if (page > 0) arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return runTool(QStringLiteral("pdftotext"), arguments << path << QStringLiteral("-"));
}

int PdfPageCount(const QString& path) {
    // Looks for a line that begins with "Pages:". For example, "Pages:   12" gives 12, and empty
    // output from a failed run gives 0.
    const auto match = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
                           .match(runTool(QStringLiteral("pdfinfo"), {path}));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}
