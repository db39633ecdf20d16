#include "foundation/dialogs.h"
#include "foundation/app_context.h"

Dialogs& CurrentDialogs() {
    static SilentDialogs silent;
    return App().dialogs ? *App().dialogs : silent;
}

void SetDialogs(Dialogs* dialogs) { App().dialogs = dialogs; }

MsgAnswer ScriptedDialogs::message(const QString& title, const QString& text, MsgIcon icon, MsgButtons buttons,
                                   std::optional<MsgAnswer> defaultAnswer) {
    shown.push_back({QStringLiteral("message"), title, text, icon, buttons, defaultAnswer});
    if (!answers.empty()) {
        MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    if (defaultAnswer) return *defaultAnswer;
    return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
}

bool ScriptedDialogs::askText(const QString& title, const QString& label, QString& value, bool) {
    shown.push_back({QStringLiteral("askText"), title, label, MsgIcon::None, MsgButtons::OkCancel});
    if (texts.empty()) return false;
    value = texts.front();
    texts.pop_front();
    return true;
}

QString ScriptedDialogs::openFileName(const QString& title, const QString& folder, const QString&) {
    shown.push_back({QStringLiteral("open"), title, folder});
    if (texts.empty()) return {};
    QString t = texts.front();
    texts.pop_front();
    return t;
}

QString ScriptedDialogs::saveFileName(const QString& title, const QString& fileName, const QString&) {
    shown.push_back({QStringLiteral("save"), title, fileName});
    if (texts.empty()) return {};
    QString t = texts.front();
    texts.pop_front();
    return t;
}

bool ScriptedDialogs::chooseFont(QString& description) {
    shown.push_back({QStringLiteral("font"), {}, description});
    if (texts.empty()) return false;
    description = texts.front();
    texts.pop_front();
    return true;
}

bool ScriptedDialogs::chooseColour(unsigned& rgb, const ColourDialogRequest& request) {
    Shown dialog{QStringLiteral("colour"), {}, {}};
    if (request.preset) dialog.colourPreset = rgb;
    dialog.fullOpen = request.fullOpen;
    shown.push_back(dialog);
    if (colours.empty()) return false;
    rgb = colours.front();
    colours.pop_front();
    return true;
}

bool ScriptedDialogs::askFindDialog(const QString& kind, const QString& title, FindDialogValues& values) {
    Shown dialog{kind, title, values.text};
    dialog.find = values;
    shown.push_back(dialog);
    if (findAnswers.empty()) return false;
    const std::optional<FindDialogValues> answer = findAnswers.front();
    findAnswers.pop_front();
    if (!answer) return false;
    const QStringList history = values.history;
    values = *answer;
    values.history = history;
    return true;
}

bool ScriptedDialogs::askFind(FindDialogValues& values) {
    return askFindDialog(QStringLiteral("find"), QStringLiteral("Buscar"), values);
}

bool ScriptedDialogs::askReplace(FindDialogValues& values) {
    return askFindDialog(QStringLiteral("replace"), QStringLiteral("Reemplazar"), values);
}

bool ScriptedDialogs::setUpPrinter(QPrinter&) {
    shown.push_back({QStringLiteral("printer"), {}, {}});
    if (printerAnswers.empty()) return false;
    const bool ok = printerAnswers.front();
    printerAnswers.pop_front();
    return ok;
}

void ScriptedDialogs::showMessageWindow(const QString& text) {
    shown.push_back({QStringLiteral("messageWindow"), {}, text});
    messageWindowVisible = true;
}

ScriptedDialogs::Shown ScriptedDialogs::last(const QString& kind) const {
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (it->kind == kind) return *it;
    return {};
}
