#include "sqlwindow/history_window.h"
#include "db/connection.h"
#include "db/sqlite_connection.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "foundation/clipboard_qt.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/error.h"
#include "foundation/features.h"
#include "foundation/layout_qt.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/startup.h"
#include "foundation/text_helpers.h"
#include "sqlwindow/sql_window.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/mdi_menus_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/options.h"
#include "tasks/task_store.h"
#include "tasks/tools_commands.h"
#include "tasks/window_kinds.h"
#include "tasks/window_state.h"
#include "foundation/ini_store.h"
#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QRegularExpression>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QHBoxLayout>

namespace {
const QString kWhat = QStringLiteral("The History window");
// A pause in typing before the search: a word typed fast is one search, not one per letter.
constexpr int kTypingPauseMs = 120;

QPointer<HistoryForm>& OpenHistory() {
    static QPointer<HistoryForm> window;
    return window;
}

}  // namespace

HistorySearcher::~HistorySearcher() {
    if (db_) db_->close();
}

void HistorySearcher::search(quint64 generation, const HistoryQuery& query) {
    if (!db_) {
        db_ = db::CreateLocalDatabaseConnection();
        if (!db_->open(SqliteConnectionString(path_), {}, {})) {
            const QString error = db_->errorText();
            db_.reset();
            emit found(generation, {}, error);
            return;
        }
    }
    QString error;
    std::vector<HistoryEntry> entries = SearchHistory(*db_, query, &error);
    emit found(generation, entries, error);
}

HistoryForm::HistoryForm(QWidget* parent) : ChildWindow(parent) {
    qRegisterMetaType<HistoryQuery>();
    qRegisterMetaType<std::vector<HistoryEntry>>();
    setObjectName(QStringLiteral("HistoryForm"));
    SetTag(QStringLiteral("·Section=History·"));
    setWindowTitle(QStringLiteral("History"));

    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QStringLiteral("MenuBar"));
    MenuBar->setNativeMenuBar(false);
    QMenu* edit = MenuBar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    QAction* insert = edit->addAction(QStringLiteral("&Insert in SQL Window\tEnter"));
    insert->setObjectName(QStringLiteral("InsertMnu"));
    connect(insert, &QAction::triggered, this, [this] { InsertChosen(); });
    QAction* copy = edit->addAction(QStringLiteral("&Copy"));
    copy->setObjectName(QStringLiteral("CopyMnu"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(copy);
    connect(copy, &QAction::triggered, this, [this] { CopyChosen(); });
    QAction* find = edit->addAction(QStringLiteral("&Search"));
    find->setObjectName(QStringLiteral("SearchMnu"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(find);
    connect(find, &QAction::triggered, this, [this] {
        SearchTxt->setFocus();
        SearchTxt->selectAll();
    });
    AddToolsMenu(MenuBar, MenuShortcuts::TextOnly);
    AddWindowsMenu(MenuBar, *this);

    const auto field = [this](const char* name, const QString& placeholder) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setPlaceholderText(placeholder);
        box->setClearButtonEnabled(true);
        box->installEventFilter(this);
        return box;
    };
    SearchTxt = field("SearchTxt", QStringLiteral("Words of the statement"));
    ServerTxt = field("ServerTxt", QStringLiteral("Server"));
    SinceTxt = field("SinceTxt", QStringLiteral("From YYYY-MM-DD"));
    UntilTxt = field("UntilTxt", QStringLiteral("To YYYY-MM-DD"));
    TaskChk = new QCheckBox(QStringLiteral("This &task"), this);
    TaskChk->setObjectName(QStringLiteral("TaskChk"));
    ErrorsChk = new QCheckBox(QStringLiteral("&Errors only"), this);
    ErrorsChk->setObjectName(QStringLiteral("ErrorsChk"));

    List = new QTreeWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setRootIsDecorated(false);
    List->setUniformRowHeights(true);
    List->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Server"), QStringLiteral("Task"),
                           QStringLiteral("ms"), QStringLiteral("Rows / Error"), QStringLiteral("Statement")});
    List->header()->setStretchLastSection(true);
    List->installEventFilter(this);
    Preview = new SqlEditorWidget(this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setReadOnly(true);
    StatusLb = new QLabel(this);
    StatusLb->setObjectName(QStringLiteral("StatusLb"));
    Control = NewHiddenLabel(this, "Control");

    auto* filters = new QHBoxLayout;
    filters->addWidget(SearchTxt, 3);
    filters->addWidget(ServerTxt, 2);
    filters->addWidget(SinceTxt, 1);
    filters->addWidget(UntilTxt, 1);
    filters->addWidget(TaskChk);
    filters->addWidget(ErrorsChk);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(List);
    split->addWidget(Preview);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(MenuBar);
    layout->addLayout(filters);
    layout->addWidget(split, 1);
    layout->addWidget(StatusLb);
    setFocusProxy(SearchTxt);

    typing_ = new QTimer(this);
    typing_->setSingleShot(true);
    typing_->setInterval(kTypingPauseMs);
    connect(typing_, &QTimer::timeout, this, [this] { Search(); });
    for (QLineEdit* box : {SearchTxt, ServerTxt, SinceTxt, UntilTxt})
        connect(box, &QLineEdit::textChanged, typing_, qOverload<>(&QTimer::start));
    for (QCheckBox* box : {TaskChk, ErrorsChk}) connect(box, &QCheckBox::toggled, this, [this] { Search(); });
    connect(List, &QTreeWidget::currentItemChanged, this, [this] { showChosen(); });
    connect(List, &QTreeWidget::itemActivated, this, [this] { InsertChosen(); });

    searcher_ = new HistorySearcher(DataPath(QStringLiteral("local.db3")));
    searcher_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, searcher_, &QObject::deleteLater);
    connect(this, &HistoryForm::searchAsked, searcher_, &HistorySearcher::search);
    connect(searcher_, &HistorySearcher::found, this, &HistoryForm::showFound);
    thread_.start();
    resize(TwipsToPixels(11000), TwipsToPixels(7000));
}

HistoryForm::~HistoryForm() {
    thread_.quit();
    thread_.wait();
}

void HistoryForm::Init() {
    IgnoringFailure([this] { RestoreWindowQt(this, QStringLiteral("History"), App().optionsFile); });
    Search();
}

void HistoryForm::SaveState(const QString& section) {
    WriteTaskKey(section, QStringLiteral("Search"), SearchTxt->text());
}

void HistoryForm::RestoreState(const QString& section) {
    SearchTxt->setText(ReadTaskKey(section, QStringLiteral("Search")));
    Search();
}

HistoryQuery HistoryForm::Query() const {
    HistoryQuery q;
    q.words = SearchTxt->text();
    q.server = ServerTxt->text().trimmed();
    if (TaskChk->isChecked()) q.taskId = CurrentTaskId();
    q.errorsOnly = ErrorsChk->isChecked();
    q.since = HistoryDate(SinceTxt->text(), false);
    q.until = HistoryDate(UntilTxt->text(), true);
    q.limit = 1000;
    return q;
}

void HistoryForm::Search() {
    typing_->stop();
    // What ran a moment ago is written before it is looked for.
    if (RunHistorySink* history = App().runHistory) history->flush();
    const HistoryQuery q = Query();
    const bool badDate = (!SinceTxt->text().trimmed().isEmpty() && !q.since.isValid()) ||
                         (!UntilTxt->text().trimmed().isEmpty() && !q.until.isValid());
    if (badDate) {
        StatusLb->setText(QStringLiteral("Dates are written YYYY-MM-DD [HH:MM[:SS]]"));
        return;
    }
    StatusLb->setText(QStringLiteral("Searching..."));
    emit searchAsked(++pending_, q);
}

void HistoryForm::showFound(quint64 generation, const std::vector<HistoryEntry>& entries, const QString& error) {
    // An answer to a search typed over since is dropped.
    if (generation != pending_) return;
    shown_ = generation;
    if (!error.isEmpty()) {
        StatusLb->setText(QStringLiteral("The history cannot be read: ") + error);
        return;
    }
    entries_ = entries;
    List->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(entries_.size()));
    for (const HistoryEntry& e : entries_) {
        const QString outcome = e.failed ? OneLineStatement(e.error) : e.rows >= 0 ? QString::number(e.rows) : QString();
        auto* item = new QTreeWidgetItem({e.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), e.server, e.taskName,
                                          QString::number(e.milliseconds, 'f', e.milliseconds < 10 ? 1 : 0), outcome,
                                          OneLineStatement(e.statement).left(400)});
        if (e.failed) item->setForeground(4, QColor(0xC0, 0x20, 0x20));
        items << item;
    }
    List->addTopLevelItems(items);
    for (int c = 0; c < 5; ++c) List->resizeColumnToContents(c);
    if (!items.isEmpty()) List->setCurrentItem(items.first());
    else showChosen();
    StatusLb->setText(QString::number(entries_.size()) +
                      (entries_.size() == 1 ? QStringLiteral(" statement") : QStringLiteral(" statements")) +
                      (int(entries_.size()) >= Query().limit ? QStringLiteral(" (the newest)") : QString()));
}

int HistoryForm::RowCount() const { return List->topLevelItemCount(); }

QString HistoryForm::ChosenStatement() const {
    const int row = List->indexOfTopLevelItem(List->currentItem());
    return row >= 0 && size_t(row) < entries_.size() ? entries_[size_t(row)].statement : QString();
}

void HistoryForm::showChosen() {
    Preview->setReadOnly(false);
    Preview->buffer().replaceRange(0, Preview->buffer().length(), ToCrLf(ChosenStatement()));
    ColourEditor(*Preview, false, CurrentOptions().darkBackground);
    Preview->setReadOnly(true);
}

void HistoryForm::InsertChosen() {
    const QString text = ToCrLf(ChosenStatement());
    if (text.isEmpty()) return;
    try {
        DataForm* sql = LastActiveSqlWindow();
        if (!sql || sql->IsUnloaded()) {
            NavigatorFor(QStringLiteral("The SQL window")).showInSqlWindow(QStringLiteral("Queries-1.txt"), text, false, true);
            return;
        }
        EditorBuffer& editor = sql->editor();
        const int at = editor.selStart();
        const int end = at + editor.selLength();
        // The statement goes in on lines of its own, never glued to the text around the cursor.
        const auto charAt = [&](int offset) { return editor.textRange(offset, 1); };
        QString insert = text;
        if (at > 0 && charAt(at - 1) != QStringLiteral("\n")) insert.prepend(kCrLf);
        if (end < editor.length() && charAt(end) != QStringLiteral("\r")) insert += kCrLf;
        editor.replaceRange(at, editor.selLength(), insert);
        editor.setSelection(at + int(insert.size()), 0);
        ShowChild(*sql);
        sql->Texto->setFocus();
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("History"), ErrorFromException(e, QStringLiteral("History")));
    }
}

void HistoryForm::CopyChosen() {
    const QString text = ChosenStatement();
    if (!text.isEmpty()) SetClipboardText(ToCrLf(text));
}

bool HistoryForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // From the search boxes: Down walks into the list, Enter takes the chosen row.
        if (watched != List && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && RowCount() > 0) {
            List->setFocus();
            QApplication::sendEvent(List, event);
            return true;
        }
        if (enter && (watched == List || watched == SearchTxt)) {
            InsertChosen();
            return true;
        }
        if (watched == List && key->matches(QKeySequence::Copy)) {
            CopyChosen();
            return true;
        }
    }
    return ChildWindow::eventFilter(watched, event);
}

HistoryForm& ShowHistoryWindow() {
    HistoryForm* window = OpenHistory().data();
    if (!window || window->IsUnloaded()) {
        CommandWindow& made = OpenWindowOfKind(kTipoHistoryForm, QString(), kWhat);
        window = qobject_cast<HistoryForm*>(made.commandObject());
        if (!window) RaiseWindowUnavailable(kWhat);
        OpenHistory() = window;
    } else {
        window->Search();
    }
    ShowChild(*window);
    window->SearchTxt->setFocus();
    window->SearchTxt->selectAll();
    return *window;
}

void RegisterHistoryWindowKind() {
    WindowKind kind;
    kind.tipo = kTipoHistoryForm;
    kind.open = [](const QString&) -> CommandWindow* {
        auto* window = &NewFrameChild<HistoryForm>();
        window->Init();
        return window;
    };
    kind.restore = [](const WindowRestoreRequest& request) -> RestorableWindow* {
        HistoryForm& window = ShowHistoryWindow();
        window.RestoreState(request.section);
        return &window;
    };
    Kinds().add(std::move(kind));
    Kinds().addCommand(ToolsCommandKey(kToolHistory), [](const QString&) { ShowHistoryWindow(); });
}
