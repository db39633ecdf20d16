#include "app/application.h"
#include "app/stderr_dialogs.h"
#include "foundation/dialogs_qt.h"
#include <QApplication>
#include <cstdio>
#include <QPointer>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvora"));
    QApplication::setApplicationVersion(QStringLiteral(KELVORA_VERSION));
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
