// "Compare to ...": the window's text and the stored version of an object, possibly read on
// another server, side by side in the compare program.
#include "db/current_connection.h"
#include "dictionary/object_identity.h"
#include "dictionary/source.h"
#include "editor/source_header.h"
#include "foundation/app_context.h"
#include "foundation/compare_form.h"
#include "foundation/features.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text_helpers.h"
#include "sourcewindow/source_window.h"
#include "tasks/mdi_windows.h"
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

// The server chosen the last time, for the whole run.
struct SourceCompareState {
    QString lastServer;
};

namespace {
SourceCompareState& compareState() { return ContextPart(App().sourceCompare); }

Connector& connector() {
    if (!App().connector) RaiseFeatureUnavailable(QStringLiteral("Connecting"));
    return *App().connector;
}

// An emptied Temp folder in the data folder; failures are ignored.
QString emptiedTempFolder() {
    QDir temp(PathJoin(App().dataFolder, QStringLiteral("Temp")));
    temp.mkpath(QStringLiteral("."));
    for (const QString& name : temp.entryList(QDir::Files | QDir::Hidden | QDir::System)) temp.remove(name);
    return temp.path();
}

// The edited text as file A, the stored text read on the current connection as file B.
void compareWithStored(const QString& editedText, const QString& fromServer, const QString& type,
                       const QString& schema, const QString& name) {
    const QString folder = emptiedTempFolder();
    const QString fileA = PathJoin(folder, SafeFileName(QStringLiteral("Edit ") + fromServer));
    if (!WriteTextFile(fileA, editedText)) {
        CheckFileError();
        return;
    }
    const StoredText stored = LoadTextFrom(name, type, schema);
    if (!stored.found) return;
    const QString fileB = PathJoin(folder, SafeFileName(CurrentConnection().server));
    if (!WriteTextFile(fileB, stored.text)) {
        CheckFileError();
        return;
    }
    DesktopFor(QStringLiteral("The compare tool")).compareFiles(fileA, fileB);
}
}  // namespace

void TextForm::CompareTo() {
    const ConnectionRecord& current = CurrentConnection();
    QString& lastServer = compareState().lastServer;
    if (lastServer.isEmpty()) lastServer = current.server;

    QString server, schema, name;
    {
        CompareFrm dialog(this);
        dialog.LbInfoCompare->setText(QStringLiteral("You are viewing ") + ObjectTitle(ProcTipo, ProcOwner, ProcName) +
                                      kCrLf + QStringLiteral(" obtained from ") + FromServer);
        dialog.NameDestTxt->setText(ProcName);
        dialog.ServerCbo->setCurrentText(lastServer);
        dialog.User->setCurrentText(ProcOwner);
        dialog.ShowModal();
        if (dialog.Cancelled) return;
        server = dialog.ServerCbo->currentText().trimmed();
        schema = dialog.User->currentText().trimmed();
        name = dialog.NameDestTxt->text().trimmed();
    }
    lastServer = server;

    const QString edited = Text();
    if (server.compare(current.server, Qt::CaseInsensitive) == 0) {
        compareWithStored(edited, FromServer, ProcTipo, schema, name);
        return;
    }

    // Another server: there and back to the connection the window works with now.
    const QString startDescriptor = current.connected ? current.descriptor : QString();
    Connector& connect = connector();
    const auto goBack = [&] {
        if (!startDescriptor.isEmpty()) connect.connectByDescriptor(startDescriptor);
        else connect.disconnect();
    };
    try {
        if (connect.connectServer(server)) compareWithStored(edited, FromServer, ProcTipo, schema, name);
    } catch (...) {
        goBack();
        throw;
    }
    goBack();
}
