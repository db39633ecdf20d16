#include "tasks/document_files.h"
#include "foundation/error.h"
#include "foundation/tags.h"
#include "foundation/text_helpers.h"
#include "tasks/mdi_windows.h"
#include <QStringList>

namespace {
const QString kAllFiles = QStringLiteral("All Files|*.*|");

QString withoutAmpersands(const QString& caption) {
    QString text = caption;
    return text.remove(QLatin1Char('&'));
}

int tagNumber(const DocumentWindow& window, const QString& key) {
    return DocumentTagValue(window, key).trimmed().toInt();
}

// The answer a verb's handler gives; cleared first so that an earlier answer is never read.
bool ask(DocumentWindow& window, const QString& verb) {
    SetCommandAnswer(false);
    SendToWindow(window.DocumentCommands(), verb);
    return CommandAnswer();
}

// Runs a command whose errors are shown as their description; false after an error.
template <typename Command>
bool showingErrors(Command command) {
    try {
        return command();
    } catch (const std::exception& e) {
        CurrentDialogs().message(QString(), ExceptionText(e), MsgIcon::Critical);
    }
    return false;
}

QString dialogTitle(const DocumentWindow& window, int mode) {
    const QString entry = window.FileMenuCaption(mode);
    if (!entry.isEmpty()) return withoutAmpersands(entry);
    switch (mode) {
    case kChooseOpen: return QStringLiteral("Open");
    case kChooseSaveAs: return QStringLiteral("Save As...");
    case kChooseSetFile: return QStringLiteral("Set File...");
    default: return QStringLiteral("File Dialog");
    }
}
}  // namespace

QString DocumentTagValue(const DocumentWindow& window, const QString& key) {
    return GetTagValue(key, window.DocumentTag());
}

void SetDocumentTagValue(DocumentWindow& window, const QString& key, const QString& value) {
    window.SetDocumentTag(SetTagValue(key, value, window.DocumentTag()));
}

bool DocumentModified(const DocumentWindow& window) { return tagNumber(window, kTagModified) != 0; }

void SetDocumentModified(DocumentWindow& window, bool modified) {
    SetDocumentTagValue(window, kTagModified, modified ? QStringLiteral("1") : QStringLiteral("0"));
}

bool FileMenuCommand(DocumentWindow& window, const QString& entryCaption) {
    const QString caption = withoutAmpersands(entryCaption);
    const QString action = caption.trimmed().toLower();
    return showingErrors([&] {
        if (action == QLatin1String("clear")) {
            SetDocumentTagValue(window, kTagAutoSave, QStringLiteral("0"));
            return NewDocument(window);
        }
        if (action == QLatin1String("new") || action == QLatin1String("nuevo")) return NewDocument(window);
        if (action == QLatin1String("open") || action == QLatin1String("abrir") || action == QLatin1String("load"))
            return OpenDocument(window);
        if (action == QLatin1String("save") || action == QLatin1String("guardar")) return SaveDocument(window);
        if (action == QLatin1String("save as...") || action == QLatin1String("guardar como..."))
            return SaveDocumentAs(window);
        CurrentDialogs().message(QString(), caption + QStringLiteral(": Opción deshabilitada."), MsgIcon::None);
        return false;
    });
}

bool ConfirmSave(DocumentWindow& window) {
    int answer = kAnswerYes;
    if (!DocumentModified(window)) {
        answer = kAnswerNo;
    } else if (window.FileName().isEmpty() || tagNumber(window, kTagAutoSave) == 0) {
        BringUp(window.DocumentCommands());
        const QString text = (window.FileName().isEmpty() ? QStringLiteral("This file") : window.FileName()) + kCrLf +
                             QStringLiteral("has been modified.") + kCrLf +
                             QStringLiteral("Do you want to save the changes?");
        const MsgAnswer reply =
            CurrentDialogs().message(window.DocumentCaption(), text, MsgIcon::Question, MsgButtons::YesNoCancel);
        if (reply != MsgAnswer::Yes && reply != MsgAnswer::No) return false;
        answer = reply == MsgAnswer::Yes ? kAnswerYes : kAnswerNo;
        if (answer == kAnswerYes && window.FileName().isEmpty()) {
            QString chosen;
            if (!ChooseFile(window, kChooseSaveAs, chosen)) return false;
            window.SetFileName(chosen);
        }
    }
    SetDocumentTagValue(window, kTagOnExit, QString::number(answer));
    return true;
}

bool SaveIfAnswered(DocumentWindow& window) {
    const QString stored = DocumentTagValue(window, kTagOnExit).trimmed();
    if (!stored.isEmpty() && stored.toInt() == kAnswerNo) {
        SetDocumentModified(window, false);
        return true;
    }
    return WriteDocument(window);
}

bool WriteDocument(DocumentWindow& window) {
    return showingErrors([&] {
        if (!ask(window, kVerbFileWrite)) return false;
        SetDocumentModified(window, false);
        SendToAllWindows(kVerbFileChanged, window.FileName().toUpper(), &window.DocumentCommands());
        return true;
    });
}

bool SaveDocument(DocumentWindow& window) {
    if (!DocumentModified(window)) return true;
    if (window.FileName().isEmpty()) return SaveDocumentAs(window);
    const bool written = WriteDocument(window);
    SetCommandAnswer(written);
    return written;
}

bool SaveDocumentAs(DocumentWindow& window) {
    const bool written = showingErrors([&] {
        QString chosen;
        if (!ChooseFile(window, kChooseSaveAs, chosen)) return false;
        SetDocumentModified(window, true);
        window.SetFileName(chosen);
        RefreshDocumentCaption(window);
        return WriteDocument(window);
    });
    SetCommandAnswer(written);
    return written;
}

bool NewDocument(DocumentWindow& window) {
    if (!ConfirmSave(window) || !SaveIfAnswered(window)) return false;
    SendToWindow(window.DocumentCommands(), kVerbFileClear);
    window.SetFileName(QString());
    RefreshDocumentCaption(window);
    return true;
}

bool OpenDocument(DocumentWindow& window) {
    QString chosen;
    if (!ConfirmSave(window) || !ChooseFile(window, kChooseOpen, chosen) || !SaveIfAnswered(window)) return false;
    return ReadDocument(window, chosen);
}

bool ReadDocument(DocumentWindow& window, const QString& path) {
    const QString previous = window.FileName();
    window.SetFileName(path);
    if (!ask(window, kVerbFileRead)) {
        window.SetFileName(previous);
        return false;
    }
    RefreshDocumentCaption(window);
    SetDocumentModified(window, false);
    return true;
}

bool ReadDocumentText(const QString& path, QString& text) {
    text.clear();
    TextDocument document;
    if (!ReadTextDocument(path, document, LineEnds::CrLf)) return false;
    if (!document.isText()) {
        CurrentDialogs().message(QStringLiteral("Open"),
                                 path + kCrLf + QStringLiteral("is not a text file: ") + document.notTextReason +
                                     QLatin1Char('.') + kCrLf + QStringLiteral("It was not opened."),
                                 MsgIcon::Critical);
        return false;
    }
    text = document.text;
    return true;
}

bool WriteDocumentText(const QString& path, const QString& text) {
    return WriteTextDocumentInKind(path, text, LineEnds::CrLf);
}

void RefreshDocumentCaption(DocumentWindow& window) {
    QString base = DocumentTagValue(window, kTagCaption);
    if (base == QLatin1String("no")) return;
    if (base.isEmpty()) {
        base = window.DocumentCaption();
        SetDocumentTagValue(window, kTagCaption, base);
    }
    const QString name = window.FileName();
    window.SetDocumentCaption(base + QStringLiteral(" - ") + (name.isEmpty() ? QStringLiteral("(nuevo)") : name));
}

bool CheckAlreadyOpen(DocumentWindow& window, MsgAnswer* answer) {
    const CommandWindowRef target(TargetWindow());
    bool free = true;
    SetCommandArgument(window.FileName());
    if (FindWindowAnswering(kVerbId, &window.DocumentCommands())) {
        CommandWindow* const other = TargetWindow();
        const QString text = QStringLiteral("The file ") + window.FileName() + kCrLf + QStringLiteral("is already opened.") +
                             kCrLf + kCrLf + QStringLiteral("Do you wish to open a new copy ?");
        const MsgAnswer reply = CurrentDialogs().message(QString(), text, MsgIcon::Question, MsgButtons::YesNoCancel);
        if (answer) *answer = reply;
        if (reply == MsgAnswer::No && other) BringUp(*other);
        free = false;
    }
    SetTargetWindow(target.get());
    SetCommandAnswer(false);
    return free;
}

bool ChooseFile(DocumentWindow& window, int mode, QString& chosen) {
    const QString filter = QtFileFilter(DocumentDialogFilter(window.FileDialogFilter(), window.FileName()));
    const QString title = dialogTitle(window, mode);
    // Names keep their case: on this system it is part of the file's name.
    const QString preset = window.FileName();
    for (;;) {
        const QString name = mode == kChooseSaveAs ? CurrentDialogs().saveFileName(title, preset, filter)
                                                   : CurrentDialogs().openFileName(title, preset, filter);
        if (name.isEmpty()) {
            window.RestoreFocus();
            return false;
        }
        if (mode == kChooseOpen || mode == kChooseSaveAs) {
            SetCommandArgument(name);
            if (FindWindowAnswering(kVerbIsEditing, &window.DocumentCommands())) continue;
        }
        chosen = name;
        return true;
    }
}

QString DocumentDialogFilter(const QString& windowFilter, const QString& fileName) {
    QString filter = windowFilter.isEmpty() ? kAllFiles : windowFilter;
    const QString extension = FileExtension(fileName);
    if (!extension.isEmpty() && !filter.contains(QStringLiteral("*.") + extension, Qt::CaseInsensitive))
        filter = QStringLiteral("*.") + extension + QStringLiteral(" Files|*.") + extension + QLatin1Char('|') + filter;
    return filter;
}

QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) continue;
        QString pattern = parts[i + 1];
        // "*.*" means every file, also those without an extension.
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries.append(parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return entries.join(QStringLiteral(";;"));
}
