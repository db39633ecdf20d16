#include "app/stderr_dialogs.h"
#include <cstdio>

namespace {
void print(const char* kind, const QString& title, const QString& text) {
    std::fflush(stdout);  // what was printed before the box stays before it
    std::fprintf(stderr, "kelvora %s [%s]: %s\n", kind, title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}
}  // namespace

MsgAnswer StderrDialogs::message(const QString& title, const QString& text, MsgIcon, MsgButtons buttons,
                                 std::optional<MsgAnswer> defaultAnswer) {
    print("message", title, text);
    if (defaultAnswer) return *defaultAnswer;
    return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
}

bool StderrDialogs::askText(const QString& title, const QString& label, QString&, bool) {
    print("input", title, label);
    return false;
}

bool StderrDialogs::askFind(FindDialogValues& values) {
    print("find", QStringLiteral("Buscar"), values.text);
    return false;
}

bool StderrDialogs::askReplace(FindDialogValues& values) {
    print("replace", QStringLiteral("Reemplazar"), values.text);
    return false;
}

// Nobody is there to choose: the printer stays as it was.
bool StderrDialogs::setUpPrinter(QPrinter&) {
    print("printer", QStringLiteral("Printer Setup"), QStringLiteral("cancelled"));
    return false;
}

void StderrDialogs::showMessageWindow(const QString& text) { print("notice", QString(), text); }
