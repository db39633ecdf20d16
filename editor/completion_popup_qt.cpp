#include "editor/completion_popup_qt.h"
#include "db/current_connection.h"
#include "db/dialect.h"
#include "dictionary/completion_cache.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/control_persistence.h"
#include "foundation/ini_store.h"
#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>

namespace {

// The list reads this much text around the caret: no statement is longer, and a long source
// then costs no more per keystroke than a short one.
constexpr int kTextBefore = 64 * 1024;
constexpr int kTextAfter = 16 * 1024;
// Names wider than this are shown whole but do not widen the others' column.
constexpr int kNameColumn = 40;
constexpr char kRowSeparator = '\n';
constexpr char kTypeSeparator = '\x1e';

const QString kOptionsSection = QStringLiteral("Options");
const QString kAutoCompleteKey = QStringLiteral("Auto Complete");

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

bool IsKey(const QKeyEvent* key, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return key->key() == code && (key->modifiers() & ~Qt::KeypadModifier) == modifiers;
}

}  // namespace

bool AutoCompleteOn() {
    bool on = true;
    ParseTickValue(IniRead(kOptionsSection, kAutoCompleteKey, App().optionsFile), on);
    return on;
}

void SetAutoCompleteOn(bool on) {
    IniWrite(kOptionsSection, kAutoCompleteKey, on ? QStringLiteral("1") : QStringLiteral("0"), App().optionsFile);
}

void AddCompletionOptions(QMenu* options, QWidget* window, CompletionPopup* popup) {
    if (!options) return;
    options->addSeparator()->setObjectName(QStringLiteral("CompletionSeparator"));
    // The key is the editor's (the popup watches it); the entry shows it.
    QAction* complete = options->addAction(QStringLiteral("Complete\tCtrl+Space"));
    complete->setObjectName(QStringLiteral("CompleteMnu"));
    QObject::connect(complete, &QAction::triggered, popup, [popup] { popup->open(); });
    QAction* autoComplete = options->addAction(QStringLiteral("Auto Complete"));
    autoComplete->setObjectName(QStringLiteral("AutoCompleteMnu"));
    autoComplete->setCheckable(true);
    autoComplete->setChecked(AutoCompleteOn());
    QObject::connect(autoComplete, &QAction::triggered, window, [](bool on) { SetAutoCompleteOn(on); });
    // Another window may have changed it.
    QObject::connect(options, &QMenu::aboutToShow, autoComplete, [autoComplete] { autoComplete->setChecked(AutoCompleteOn()); });
    QAction* refresh = options->addAction(QStringLiteral("Refresh Completion"));
    refresh->setObjectName(QStringLiteral("RefreshCompletionMnu"));
    QObject::connect(refresh, &QAction::triggered, window, [] { Completions().refresh(); });
}

CompletionPopup::CompletionPopup(SqlEditorWidget* editor, CompletionSources sources)
    : QObject(editor), editor_(editor), sources_(std::move(sources)) {
    editor->installEventFilter(this);
    autoTimer_.setSingleShot(true);
    autoTimer_.setInterval(kAutoDelayMs);
    connect(&autoTimer_, &QTimer::timeout, this, [this] {
        // Only where the pause began: a click elsewhere meanwhile is no request.
        if (editor_ && caret() == autoCaret_ && editor_->hasFocus()) show(false);
    });
    connect(editor, &QsciScintillaBase::SCN_CHARADDED, this, [this](int ch) { charAdded(ch); });
    // Typing (or deleting) while the list is open narrows (or widens) it.
    connect(editor, &QsciScintilla::textChanged, this, [this] {
        if (!isOpen() || refreshPosted_) return;
        refreshPosted_ = true;
        QTimer::singleShot(0, this, [this] {
            refreshPosted_ = false;
            refresh();
        });
    });
    connect(editor, qOverload<const char*, int>(&QsciScintillaBase::SCN_AUTOCSELECTION), this,
            [this](const char* row, int) { chosen(row); });
    connect(editor, &QsciScintillaBase::SCN_AUTOCCANCELLED, this, [this] { waitingCaret_ = -1; });
    connect(&Completions(), &CompletionCache::updated, this, [this] {
        // Names asked for have come: the list as it is, or as it was asked for.
        if (!editor_) return;
        if (isOpen()) refresh();
        else if (waitingCaret_ >= 0 && waitingCaret_ == caret() && editor_->hasFocus()) show(waitingAsked_);
    });
}

int CompletionPopup::caret() const {
    return editor_->caretOffset();
}

bool CompletionPopup::isOpen() const {
    return editor_ && editor_->SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE) != 0;
}

CompletionResult CompletionPopup::ask() const {
    EditorBuffer& buffer = editor_->buffer();
    const int at = caret();
    const int from = buffer.lineStart(buffer.lineFromOffset(std::max(0, at - kTextBefore)));
    const int to = std::min(buffer.length(), at + kTextAfter);
    // Held while the answer is made: a newer snapshot may replace it meanwhile.
    const std::shared_ptr<const CompletionDictionary> dictionary =
        sources_.dictionary ? sources_.dictionary() : Completions().current();
    CompletionRequest request;
    request.text = buffer.textRange(from, to - from);
    request.offset = at - from;
    request.dictionary = dictionary.get();
    request.dialect = CurrentConnection().connected ? &CurrentDialect() : nullptr;
    if (sources_.abbreviations) request.abbreviations = sources_.abbreviations();
    if (sources_.macros) request.macros = sources_.macros();
    CompletionResult result = Complete(request);
    result.replaceFrom += from;
    return result;
}

bool CompletionPopup::open() {
    autoTimer_.stop();
    return show(true);
}

bool CompletionPopup::show(bool asked) {
    if (!editor_) return false;
    return show(asked, ask());
}

bool CompletionPopup::show(bool asked, const CompletionResult& result) {
    // Set last: closing a list (which showing a new one does) forgets what it waited for.
    const int waitFor = result.wanted.empty() ? -1 : caret();
    for (const WantedObject& w : result.wanted) Completions().want(w.owner, w.name);
    const auto waiting = [&] {
        waitingCaret_ = waitFor;
        waitingAsked_ = asked;
    };
    const bool onlyTheWord = result.candidates.size() == 1 &&
                             CandidateLabel(result.candidates.front()).compare(result.prefix, Qt::CaseInsensitive) == 0;
    if (result.candidates.empty() || (!asked && onlyTheWord)) {
        if (isOpen()) editor_->SendScintilla(QsciScintillaBase::SCI_AUTOCCANCEL);
        waiting();
        return false;
    }

    SqlEditorWidget& e = *editor_;
    // The editor places the list on the screen under the word and fails without one (a hidden
    // window, a word scrolled or dragged off every screen): no list then.
    const long wordStart = e.bytePosition(result.replaceFrom);
    const QPoint at(int(e.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, wordStart)),
                    int(e.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, wordStart)));
    if (!e.isVisible() || !QGuiApplication::screenAt(e.viewport()->mapToGlobal(at))) {
        if (isOpen()) e.SendScintilla(QsciScintillaBase::SCI_AUTOCCANCEL);
        waiting();
        return false;
    }

    shown_ = result.candidates;
    rows_.clear();
    int width = 0;
    for (const Candidate& c : shown_) width = std::max(width, std::min(kNameColumn, int(CandidateLabel(c).size())));
    for (const Candidate& c : shown_) {
        QString row = CandidateLabel(c).leftJustified(width) + QStringLiteral("  ") + CandidateKindName(c.kind).leftJustified(12);
        if (!c.detail.isEmpty()) row += c.detail;
        // One line each, whatever a detail holds.
        row.replace(u'\r', u' ').replace(u'\n', u' ').replace(QChar(kTypeSeparator), u' ');
        rows_ << row.trimmed();
    }
    e.SendScintilla(QsciScintillaBase::SCI_AUTOCSETSEPARATOR, static_cast<unsigned long>(kRowSeparator));
    e.SendScintilla(QsciScintillaBase::SCI_AUTOCSETTYPESEPARATOR, static_cast<unsigned long>(kTypeSeparator));
    e.SendScintilla(QsciScintillaBase::SCI_AUTOCSETIGNORECASE, 1UL);
    // Shown in the order given, best first; typing selects the first row that fits.
    e.SendScintilla(QsciScintillaBase::SCI_AUTOCSETORDER, static_cast<unsigned long>(QsciScintillaBase::SC_ORDER_CUSTOM));
    // The list is narrowed here, not hidden by the editor when a row does not start with the word.
    e.SendScintilla(QsciScintillaBase::SCI_AUTOCSETAUTOHIDE, 0UL);
    e.SendScintilla(QsciScintillaBase::SCI_AUTOCSETCANCELATSTART, 0UL);
    e.SendScintilla(QsciScintillaBase::SCI_AUTOCSETMAXHEIGHT, 12UL);
    const long entered = e.bytePosition(caret()) - wordStart;
    const QByteArray list = rows_.join(QChar(kRowSeparator)).toUtf8();
    e.SendScintilla(QsciScintillaBase::SCI_AUTOCSHOW, static_cast<unsigned long>(std::max(0L, entered)), list.constData());
    listFrom_ = result.replaceFrom;
    waiting();
    return true;
}

void CompletionPopup::refresh() {
    if (!editor_) return;
    // Still within the word the list opened on: narrowed; typed past it: closed.
    const CompletionResult result = ask();
    if (result.replaceFrom != listFrom_) {
        editor_->SendScintilla(QsciScintillaBase::SCI_AUTOCCANCEL);
        return;
    }
    show(true, result);
}

void CompletionPopup::charAdded(int ch) {
    if (!AutoCompleteOn()) return;
    const int at = caret();
    // A "." closes an open list (the word is another), and the pause opens the next one.
    bool start = ch == '.';
    if (!start && isOpen()) return;  // the text change narrows it
    if (!start) {
        // The name before the caret: its third letter starts the pause, and letters typed
        // during the pause start it again.
        const QString before = editor_->buffer().textRange(std::max(0, at - 64), std::min(at, 64));
        int length = 0;
        while (length < before.size() && IsWordChar(before[before.size() - 1 - length])) ++length;
        const bool name = length > 0 && (before[before.size() - length].isLetter() || before[before.size() - length] == u'_');
        start = name && (length == 3 || (length > 3 && autoTimer_.isActive()));
    }
    if (start) {
        autoCaret_ = at;
        autoTimer_.start();
    } else {
        autoTimer_.stop();
    }
}

void CompletionPopup::chosen(const char* row) {
    if (!editor_) return;
    SqlEditorWidget& e = *editor_;
    long index = e.SendScintilla(QsciScintillaBase::SCI_AUTOCGETCURRENT);
    if (index < 0 || index >= long(shown_.size()) || rows_.value(int(index)) != QString::fromUtf8(row))
        index = rows_.indexOf(QString::fromUtf8(row));
    // The editor inserts nothing: the candidate replaces the word here.
    e.SendScintilla(QsciScintillaBase::SCI_AUTOCCANCEL);
    if (index < 0) return;
    const Candidate candidate = shown_[std::size_t(index)];
    const int at = caret();
    const int from = std::min(ask().replaceFrom, at);
    e.SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
    e.buffer().replaceRange(from, at - from, candidate.text);
    e.buffer().setSelection(from + int(candidate.text.size()), 0);
    e.SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
}

bool CompletionPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched != editor_.data()) return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusOut) {
        autoTimer_.stop();
        return false;
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool complete = IsKey(key, Qt::Key_Space, Qt::ControlModifier);
    // The open list's keys come before the window's (Esc stops a script there, Tab indents).
    const bool listKey = isOpen() && (IsKey(key, Qt::Key_Escape) || IsKey(key, Qt::Key_Tab) ||
                                      IsKey(key, Qt::Key_Return) || IsKey(key, Qt::Key_Enter));
    if (!complete && !listKey) {
        if (type == QEvent::KeyPress && !key->text().isEmpty() && !IsWordChar(key->text().front()) && key->text() != u".")
            autoTimer_.stop();
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (complete) {
        open();
    } else if (key->key() == Qt::Key_Escape) {
        editor_->SendScintilla(QsciScintillaBase::SCI_AUTOCCANCEL);
    } else {
        editor_->SendScintilla(QsciScintillaBase::SCI_AUTOCCOMPLETE);
    }
    return true;
}
