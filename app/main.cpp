#include "app/application.h"
#include "app/stderr_dialogs.h"
#include "app/window_icon.h"
#include "foundation/dialogs_qt.h"
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {
const char kHelp[] =
    "usage: kelvora [TASK [NAME]]\n"
    "       kelvora --help | --version\n"
    "Starts Kelvora with its task selector; TASK (a task number) opens that task at once, NAME\n"
    "names it when it is new.\n"
    "\n"
    "Environment:\n"
    "  KELVORA_DATA         the data folder (tasks, local.db3, Options.ini); by default the\n"
    "                       documents folder's Kelvora\n"
    "  KELVORA_CONFIG       the folder of UserSettings.ini\n"
    "  KELVORA_NO_KEYCHAIN  1: saved passwords are not kept in the desktop's secret store\n"
    "\n"
    "See also kelvora-sql(1) and kelvora-dataserver(1).\n";
}  // namespace

int main(int argc, char** argv) {
    // Answered before any window system is touched.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return std::fputs(kHelp, stdout) < 0;
        if (std::strcmp(argv[i], "--version") == 0) return std::printf("kelvora %s\n", KELVORA_VERSION) < 0;
    }
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvora"));
    QApplication::setApplicationVersion(QStringLiteral(KELVORA_VERSION));
    // The window class (Kelvora) and the desktop entry (kelvora.desktop) tie the windows to the
    // menu entry and its icon. The icon comes as PNGs compiled in (app/window_icon.h).
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvora"));
    QApplication::setWindowIcon(ProgramIcon());
    // The run ends when the task selector unloads or a command-line run leaves its main window,
    // never because a box closed while no other window was showing.
    QApplication::setQuitOnLastWindowClosed(false);
    // KELVORA_EXIT_WHEN_SHOWN: an unattended run (benchmarks, smoke tests) that leaves as soon
    // as the first window is up and never waits on a box.
    const bool unattended = qEnvironmentVariableIsSet("KELVORA_EXIT_WHEN_SHOWN");
    QtDialogs qtDialogs;
    StderrDialogs stderrDialogs;
    SetDialogs(unattended ? static_cast<Dialogs*>(&stderrDialogs) : &qtDialogs);
    // Windows that wait modally (the Connect window asking for a login) are closed at once.
    QTimer modalCloser;
    if (unattended) {
        QObject::connect(&modalCloser, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                std::fprintf(stderr, "kelvora: closed the modal window %s\n", qPrintable(modal->objectName()));
                modal->close();
            }
        });
        modalCloser.start(50);
    }

    Application app;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (int status = app.start(QApplication::applicationDirPath(), arguments); status != 0) {
        SetDialogs(nullptr);
        return status;
    }
    // KELVORA_SCREENSHOT=file.png saves a picture of a window once it is drawn: the first
    // window, or the one KELVORA_SCREENSHOT_WINDOW names ("selector", "options", "main"),
    // which is shown for the picture when it is hidden.
    if (const QString shot = qEnvironmentVariable("KELVORA_SCREENSHOT"); !shot.isEmpty()) {
        QPointer<QWidget> target = app.window(qEnvironmentVariable("KELVORA_SCREENSHOT_WINDOW"));
        if (target && !target->isVisible()) target->show();
        QTimer::singleShot(500, &qtApp, [target, shot] {
            if (target) target->grab().save(shot);
        });
    }
    // KELVORA_EXIT_WHEN_SHOWN=close leaves as the user would, by closing the first window, so
    // that an open task is saved on the way out (the crash tests kill the run during that save).
    if (unattended && qgetenv("KELVORA_EXIT_WHEN_SHOWN") == "close") {
        QTimer::singleShot(0, &qtApp, [&app] {
            if (QWidget* first = app.firstWindow()) first->close();
            if (!app.ended()) app.endProgram();
        });
    } else if (unattended) {
        QTimer::singleShot(qEnvironmentVariableIsSet("KELVORA_SCREENSHOT") ? 800 : 0, &qtApp, [] { QCoreApplication::exit(0); });
    }
    const int status = QApplication::exec();
    app.finish();
    SetDialogs(nullptr);
    return status;
}
