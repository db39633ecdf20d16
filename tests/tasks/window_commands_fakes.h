#pragma once
// Windows without widgets for the window-command and document tests: each records the verbs
// it received, answers "ID" and "IsEditing" for its file, and reads and writes its file on
// the document verbs.
#include "foundation/messages.h"
#include "foundation/tags.h"
#include "foundation/text_helpers.h"
#include "tasks/document_files.h"
#include "tasks/mdi_windows.h"
#include "tasks/task_store.h"
#include "foundation/window_commands.h"
#include "tasks/window_kinds.h"
#include "tasks/window_state.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// The document kind of the tests.
inline const QString kTestDocKind = QStringLiteral("TestDoc");

class FakeWindow : public CommandWindow, public RestorableWindow, public DocumentWindow {
public:
    explicit FakeWindow(QString name = {}, QString fileName = {}) : name(std::move(name)), fileName(std::move(fileName)) {
        RegisterCommandWindow(*this);
    }

    void handleVerb(const QString& verb) override {
        verbs.append(verb);
        arguments.append(CommandArgument());
        senders.push_back(TargetWindow());
        if (onVerb) onVerb(verb);
        if (verb == kVerbId || verb == kVerbIsEditing) {
            if (!fileName.isEmpty() && fileName.compare(CommandArgument(), Qt::CaseInsensitive) == 0)
                SetCommandAnswer(true);
        } else if (verb == kVerbFileRead) {
            QString read;
            const bool ok = !failReads && ReadTextFile(TaskPath(fileName), read);
            if (ok) text = read;
            SetCommandAnswer(ok);
        } else if (verb == kVerbFileWrite) {
            SetCommandAnswer(!failWrites && WriteTextFile(TaskPath(fileName), text));
        } else if (verb == kVerbFileClear) {
            text.clear();
        }
    }

    // RestorableWindow
    QString Tipo() const override { return tipo; }
    QString Caption() const override { return caption; }
    void SaveState(const QString& section) override { WriteTaskKey(section, QStringLiteral("FileName"), fileName); }
    void RestoreState(const QString&) override {}

    // DocumentWindow
    CommandWindow& DocumentCommands() override { return *this; }
    QString FileName() const override { return fileName; }
    void SetFileName(const QString& path) override { fileName = path; }
    QString DocumentCaption() const override { return caption; }
    void SetDocumentCaption(const QString& c) override { caption = c; }
    QString DocumentTag() const override { return tag; }
    void SetDocumentTag(const QString& t) override { tag = t; }
    QString FileDialogFilter() const override { return filter; }
    QString FileMenuCaption(int index) const override {
        return index >= 0 && index < menu.size() ? menu[index] : QString();
    }
    void RestoreFocus() override { ++focusRestored; }

    QString name;
    QString fileName;
    QString tipo = kTestDocKind;
    QString caption = QStringLiteral("Window");
    QString tag;
    QString filter;
    QStringList menu;
    QString text;
    bool failReads = false;
    bool failWrites = false;
    int focusRestored = 0;
    QStringList verbs;
    QStringList arguments;
    std::vector<CommandWindow*> senders;
    std::function<void(const QString&)> onVerb;
};

// The main window's side without widgets: what was shown, brought up or closed.
class FakeMdiHost : public MdiHost, public CommandWindow {
public:
    FakeMdiHost() {
        RegisterCommandWindow(*this);
        Mdi().host = this;
    }
    ~FakeMdiHost() override {
        if (Mdi().host == this) Mdi().host = nullptr;
    }
    void handleVerb(const QString& verb) override { verbs.append(verb); }
    void ShowChild(CommandWindow& window) override { shown.push_back(&window); }
    void BringUp(CommandWindow& window) override { broughtUp.push_back(&window); }
    CommandWindow* ActiveChild() const override { return active; }
    void CloseChild(CommandWindow& window) override { closed.push_back(&window); }
    CommandWindow* MainCommandWindow() override { return this; }
    QString ClipboardText() const override { return clipboard; }
    bool SwitchTasks() override {
        ++switches;
        return true;
    }

    std::vector<CommandWindow*> shown, broughtUp, closed;
    CommandWindow* active = nullptr;
    QString clipboard;
    QStringList verbs;
    int switches = 0;
};

// Opens fake windows as the test document kind and keeps them.
struct FakeOpeners {
    FakeOpeners() {
        WindowKind kind;
        kind.tipo = kTestDocKind;
        kind.open = [this](const QString& fileName) -> CommandWindow* {
            windows.push_back(std::make_unique<FakeWindow>(QStringLiteral("sql"), fileName));
            return windows.back().get();
        };
        Kinds().add(std::move(kind));
    }
    ~FakeOpeners() { Kinds().remove(kTestDocKind); }
    std::vector<std::unique_ptr<FakeWindow>> windows;
};
