#include "tasks/text_recovery_qt.h"
#include "editor/sql_editor_widget.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "foundation/window_commands.h"
#include "tasks/child_window.h"
#include "tasks/mdi_window.h"
#include "tasks/task_store.h"
#include "tasks/window_kinds.h"
#include "tasks/window_state.h"
#include <QHash>
#include <algorithm>

namespace {
const QString kOfferTitle = QStringLiteral("Recovered Text");

bool sameWindow(const RecoveredText& label, const RecoveredText& recovered) {
    return !recovered.key.isEmpty() && label.tipo.compare(recovered.tipo, Qt::CaseInsensitive) == 0 &&
           label.key.compare(recovered.key, Qt::CaseInsensitive) == 0;
}

// The open window the text was kept from.
RecoverableText* windowOf(const RecoveredText& recovered) {
    for (CommandWindow* window : LoadedCommandWindows()) {
        auto* text = dynamic_cast<RecoverableText*>(window);
        auto* child = qobject_cast<ChildWindow*>(window->commandObject());
        if (text && child && !child->IsUnloaded() && sameWindow(text->RecoveryLabel(), recovered)) return text;
    }
    return nullptr;
}

// A window of the text's kind made to take it (with a tab), as the task's windows are made.
RecoverableText* newWindowFor(const RecoveredText& recovered, MdiWindow& frame) {
    const WindowKind* kind = Kinds().find(recovered.tipo);
    if (!kind || !kind->restore) return nullptr;
    RestorableWindow* window = kind->restore(WindowRestoreRequest{0, QString(), recovered.tipo, recovered.fileName});
    if (!window) return nullptr;
    frame.RegisterTab(*window);
    return dynamic_cast<RecoverableText*>(window);
}

// The text's first line that says something, to tell texts of untitled windows apart.
QString firstLine(const QString& text) {
    constexpr int kShown = 80;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString shown = line.trimmed();
        if (!shown.isEmpty()) return shown.size() > kShown ? shown.left(kShown) + QStringLiteral("...") : shown;
    }
    return {};
}

QString offerText(const RecoveredText& recovered) {
    const QString caption = recovered.caption.isEmpty() ? recovered.fileName : recovered.caption;
    return QStringLiteral("The program ended without closing this task. The unsaved text of the window") + kCrLf +
           caption + kCrLf + QStringLiteral("was kept at ") + recovered.saved.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QStringLiteral(". It begins:") + kCrLf + firstLine(recovered.text) + kCrLf + kCrLf +
           QStringLiteral("Restore it? (No discards it; Cancel asks again the next time the task opens.)");
}

void offerOne(const RecoveredText& recovered, MdiWindow& frame) {
    RecoverableText* window = windowOf(recovered);
    // Saved after it was kept (or kept again unchanged): nothing was lost.
    if (window && window->RecoveryEditor() && window->RecoveryEditor()->buffer().text() == recovered.text) {
        RecoveryFiles().remove(recovered.path);
        return;
    }
    const MsgAnswer answer =
        CurrentDialogs().message(kOfferTitle, offerText(recovered), MsgIcon::Question, MsgButtons::YesNoCancel, MsgAnswer::Yes);
    if (answer != MsgAnswer::Yes && answer != MsgAnswer::No) return;
    if (answer == MsgAnswer::Yes) {
        if (!window) window = newWindowFor(recovered, frame);
        if (!window) {
            CurrentDialogs().message(kOfferTitle,
                                     QStringLiteral("No window of the kind ") + recovered.tipo +
                                         QStringLiteral(" can take the text; it stays in") + kCrLf + recovered.path,
                                     MsgIcon::Warning);
            return;
        }
        window->RecoverText(recovered);
        auto* child = dynamic_cast<ChildWindow*>(window);
        // This run keeps the text from now on; the old file goes only after that (same queue).
        if (UnsavedTextWatch* watch = child ? UnsavedTextWatchOf(*child) : nullptr) {
            watch->changed();
            watch->check();
        }
        if (child) frame.ShowChild(child);
    }
    RecoveryFiles().remove(recovered.path);
}
}  // namespace

UnsavedTextWatch::UnsavedTextWatch(ChildWindow& window, RecoverableText& text)
    : QObject(&window), text_(text) {
    setObjectName(QStringLiteral("UnsavedTextWatch"));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &UnsavedTextWatch::check);
    // Only a look: nothing is written unless the text changes.
    connect(&saved_, &QTimer::timeout, this, [this] {
        SqlEditorWidget* editor = text_.RecoveryEditor();
        if (editor && !text_.TextUnsaved(editor->buffer().text())) dropFile();
    });
    // The signal by name: the editor component is not linked here but opened with the editor
    // windows (their feature library).
    if (SqlEditorWidget* editor = text.RecoveryEditor())
        connect(static_cast<QObject*>(editor), SIGNAL(textChanged()), this, SLOT(changed()));
}

void UnsavedTextWatch::changed() {
    // A window being rebuilt from the task shows what the task kept already.
    if (closed_ || RestoringWindows()) return;
    dirty_ = true;
    if (!waiting_.isValid()) waiting_.start();
    const TextRecoveryState& state = TextRecovery();
    timer_.start(int(std::clamp<qint64>(state.maxDelayMs - waiting_.elapsed(), 0, state.delayMs)));
}

void UnsavedTextWatch::check() {
    timer_.stop();
    waiting_.invalidate();
    // Outside a task there is no folder to keep it in.
    if (!dirty_ || closed_ || TaskFolder().isEmpty()) return;
    dirty_ = false;
    SqlEditorWidget* editor = text_.RecoveryEditor();
    if (!editor) return;
    // A copy: the thread writes it while the editor goes on changing.
    QString text = editor->buffer().text();
    if (!text_.TextUnsaved(text)) {
        dropFile();
        return;
    }
    const size_t hash = qHash(text);
    if (kept_ && hash == keptHash_ && text.size() == keptSize_) return;
    std::shared_ptr<RecoverySession> session = CurrentRecoverySession();
    if (path_.isEmpty() || !path_.startsWith(session->taskFolder())) path_ = session->pathFor(TextRecovery().nextNumber++);
    RecoveredText recovered = text_.RecoveryLabel();
    recovered.saved = QDateTime::currentDateTime();
    keptSize_ = text.size();
    keptHash_ = hash;
    recovered.text = std::move(text);
    RecoveryFiles().write(std::move(session), path_, std::move(recovered));
    kept_ = true;
    saved_.start(TextRecovery().delayMs);
}

void UnsavedTextWatch::windowClosed() {
    closed_ = true;
    timer_.stop();
    dropFile();
}

void UnsavedTextWatch::dropFile() {
    saved_.stop();
    if (!kept_) return;
    RecoveryFiles().remove(path_);
    kept_ = false;
    keptSize_ = -1;
}

void WatchUnsavedText(ChildWindow& window) {
    auto* text = dynamic_cast<RecoverableText*>(&window);
    if (!text || UnsavedTextWatchOf(window)) return;
    new UnsavedTextWatch(window, *text);
}

UnsavedTextWatch* UnsavedTextWatchOf(const QObject& window) {
    return window.findChild<UnsavedTextWatch*>(QStringLiteral("UnsavedTextWatch"), Qt::FindDirectChildrenOnly);
}

void OfferRecoveredTexts(MdiWindow& frame) {
    const QString folder = TaskFolder();
    if (folder.isEmpty()) return;
    try {
        const QString own = CurrentRecoverySession()->id();
        QStringList unreadable;
        const std::vector<RecoveredText> texts = LeftBehindTexts(folder, own, &unreadable);
        for (const RecoveredText& recovered : texts) offerOne(recovered, frame);
        if (!unreadable.isEmpty())
            CurrentDialogs().message(kOfferTitle,
                                     QStringLiteral("These files of unsaved text could not be read; they are left as they are:") +
                                         kCrLf + unreadable.join(kCrLf),
                                     MsgIcon::Warning);
        // The removals asked above are done before the sessions they empty go.
        if (!texts.empty()) RecoveryFiles().flush();
        RemoveDeadSessions(folder, own);
    } catch (const std::exception& e) {
        ReportError(kOfferTitle, ErrorFromException(e, kOfferTitle));
    }
}
