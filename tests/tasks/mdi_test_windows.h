#pragma once
// A small SQL-like document window for the main-window tests: an editor over a task file,
// answering the document verbs, saving its file name in its task section. Its kind is a test
// kind, registered by each test.
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "tasks/child_window.h"
#include "tasks/document_files.h"
#include "tasks/mdi_windows.h"
#include "tasks/task_store.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QVBoxLayout>

inline const QString kTestSqlKind = QStringLiteral("TestSql");

class TestSqlWindow : public ChildWindow, public DocumentWindow {
public:
    TestSqlWindow() {
        setObjectName(QStringLiteral("DataForm"));
        editor = new QPlainTextEdit(this);
        editor->setObjectName(QStringLiteral("Texto"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(editor);
        WatchControlKeys(editor);
        QObject::connect(editor, &QPlainTextEdit::textChanged, this, [this] {
            if (!loading_) SetModified(true);
        });
    }

    void Init(const QString& fileName) {
        file_ = fileName;
        setWindowTitle(caption.isEmpty() ? fileName : caption);
    }

    QString Tipo() const override { return kTestSqlKind; }
    void SaveState(const QString& section) override {
        WriteTaskKey(section, QStringLiteral("FileName"), file_);
        saves.append(section);
    }
    void RestoreState(const QString& section) override { restores.append(section); }

    void handleVerb(const QString& verb) override {
        verbs.append(verb);
        const QString path = TaskPath(file_);
        if (verb == kVerbId) {
            if (file_.compare(CommandArgument(), Qt::CaseInsensitive) == 0) SetCommandAnswer(true);
        } else if (verb == kVerbIsEditing) {
            if (path == CommandArgument()) SetCommandAnswer(true);
        } else if (verb == kVerbFileRead) {
            QString text;
            const bool ok = ReadTextFile(path, text);
            if (ok) setText(text);
            SetCommandAnswer(ok);
        } else if (verb == kVerbFileWrite) {
            SetCommandAnswer(WriteTextFile(path, editor->toPlainText()));
        } else if (verb == kVerbFileClear) {
            setText(QString());
        }
    }

    // DocumentWindow
    CommandWindow& DocumentCommands() override { return *this; }
    QString FileName() const override { return file_.isEmpty() ? QString() : TaskPath(file_); }
    void SetFileName(const QString& path) override { file_ = path; }
    QString DocumentCaption() const override { return windowTitle(); }
    void SetDocumentCaption(const QString& c) override { setWindowTitle(c); }
    QString DocumentTag() const override { return Tag(); }
    void SetDocumentTag(const QString& tag) override { SetTag(tag); }

    void setText(const QString& text) {
        loading_ = true;
        editor->setPlainText(text);
        loading_ = false;
    }
    QString fileName() const { return file_; }

    QPlainTextEdit* editor = nullptr;
    QString caption;
    QStringList verbs, saves, restores;

private:
    QString file_;
    bool loading_ = false;
};
