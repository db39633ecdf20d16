#include "tasks/mdi_window.h"
#include "db/current_connection.h"
#include "foundation/app_context.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/error.h"
#include "foundation/ini_store.h"
#include "tasks/child_window.h"
#include "tasks/mdi_menus_qt.h"
#include "tasks/mdi_signals.h"
#include "tasks/task_store.h"
#include "tasks/text_recovery_qt.h"
#include "tasks/tools_commands.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QSessionManager>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kNotConnectedColour = 0xC0C0C0;
constexpr int kUnknownServerColour = 0xFF2020;
constexpr int kColourBarWidth = 6;

QAction* addEntry(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& shortcut = {}) {
    QAction* entry = menu->addAction(caption);
    entry->setObjectName(name);
    if (!shortcut.isEmpty()) entry->setShortcut(shortcut);
    return entry;
}

QString indexed(const char* name, int index) { return QString::fromLatin1(name) + QStringLiteral("(%1)").arg(index); }

QFrame* line(const char* name, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

ChildWindow* childOf(const QMdiSubWindow* sub) { return sub ? qobject_cast<ChildWindow*>(sub->widget()) : nullptr; }

ChildWindow* childOf(const CommandWindow& window) { return qobject_cast<ChildWindow*>(window.commandObject()); }
}  // namespace

MdiWindow::MdiWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MDI"));
    buildMenus();
    buildTopPanel();
    SetConnectionColour(kNotConnectedColour);
    RegisterCommandWindow(*this);
    Mdi().host = this;
    // Load: the persisted entries come back from section MDI; the frame itself maximized. A
    // layout that cannot be applied leaves the frame as built.
    IgnoringFailure([this] { RestoreWindowQt(this, QStringLiteral("MDI"), App().optionsFile); });
}

MdiWindow::~MdiWindow() {
    // The children are deleted with the frame's widgets, after this body: they must not call
    // back into a frame that is half gone.
    area_->disconnect(this);
    tabStrip_->disconnect(this);
    for (QMdiSubWindow* sub : area_->subWindowList()) {
        if (ChildWindow* child = childOf(sub)) {
            child->disconnect(this);
            child->host_ = nullptr;
        }
    }
    if (Mdi().host == this) Mdi().host = nullptr;
    UnregisterCommandWindow(*this);
}

void MdiWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    connect(addEntry(file, QStringLiteral("FileExit"), QStringLiteral("&Exit")), &QAction::triggered, this,
            &QWidget::close);

    AddToolsMenu(menuBar());
    AddOptionsMenu(menuBar(), *this);
}

void MdiWindow::buildTopPanel() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* panel = new QWidget(central);
    panel->setObjectName(QStringLiteral("TopPanel"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 2; ++i) {
        colourBars_[i] = new QLabel(panel);
        colourBars_[i]->setObjectName(indexed("ServerConnectedColorLb", i));
        colourBars_[i]->setFixedWidth(kColourBarWidth);
        colourBars_[i]->setAutoFillBackground(true);
    }
    toolbar_ = new QToolBar(panel);
    toolbar_->setObjectName(QStringLiteral("Toolbar1"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tareaLb_ = new QLabel(panel);
    tareaLb_->setObjectName(QStringLiteral("TareaLb"));
    QFont bold = tareaLb_->font();
    bold.setPointSize(12);
    bold.setBold(true);
    tareaLb_->setFont(bold);
    row->addWidget(colourBars_[0]);
    row->addWidget(toolbar_);
    row->addWidget(tareaLb_, 1);
    row->addWidget(colourBars_[1]);

    const struct {
        const char* key;
        const char* toolTip;
        QStyle::StandardPixmap icon;
        QStringList entries;
        QToolButton::ToolButtonPopupMode mode;
    } buttons[] = {
        {"Notas", "Task Notes", QStyle::SP_FileDialogDetailedView, {}, QToolButton::DelayedPopup},
        {"Queries", nullptr, QStyle::SP_FileIcon,
         {QStringLiteral("Queries-2"), QStringLiteral("Queries-3"), QStringLiteral("Queries-4"), QStringLiteral("Queries-5")},
         QToolButton::MenuButtonPopup},
        {"SearchObjects", "Search DB", QStyle::SP_FileDialogContentsView, {}, QToolButton::DelayedPopup},
        {"New", nullptr, QStyle::SP_FileDialogNewFolder,
         {QStringLiteral("Package"), QStringLiteral("View"), QStringLiteral("Trigger")}, QToolButton::InstantPopup},
        {"SQLUtils", "SQL Utils", QStyle::SP_DriveHDIcon,
         {QStringLiteral("Updates"), QStringLiteral("Search Source"), QStringLiteral("Sessions"), QStringLiteral("Locks"),
          QStringLiteral("LocksTree")},
         QToolButton::MenuButtonPopup},
        {"Actividad", "Activity", QStyle::SP_FileDialogInfoView, {}, QToolButton::DelayedPopup},
        {"Switch", "Switch Tasks", QStyle::SP_BrowserReload, {}, QToolButton::DelayedPopup},
    };
    for (const auto& b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction* action = toolbar_->addAction(style()->standardIcon(b.icon), key);
        action->setObjectName(key);
        if (b.toolTip) action->setToolTip(QString::fromLatin1(b.toolTip));
        if (b.entries.isEmpty()) {
            connect(action, &QAction::triggered, this, [key] { ToolbarClick(key); });
            continue;
        }
        auto* menu = new QMenu(toolbar_);
        menu->setObjectName(key + QStringLiteral("Menu"));
        for (const QString& entryKey : b.entries) {
            QAction* entry = menu->addAction(entryKey);
            entry->setObjectName(entryKey);
            connect(entry, &QAction::triggered, this, [key, entryKey] { ToolbarClick(key, entryKey); });
        }
        action->setMenu(menu);
        if (b.mode != QToolButton::InstantPopup)
            connect(action, &QAction::triggered, this, [key] { ToolbarClick(key); });
        if (auto* button = qobject_cast<QToolButton*>(toolbar_->widgetForAction(action))) button->setPopupMode(b.mode);
    }

    tabStrip_ = new QTabBar(central);
    tabStrip_->setObjectName(QStringLiteral("TabStrip"));
    tabStrip_->setExpanding(false);
    tabStrip_->setDocumentMode(true);
    tabStrip_->setUsesScrollButtons(true);
    connect(tabStrip_, &QTabBar::currentChanged, this, &MdiWindow::tabClicked);
    // A click on the selected tab changes nothing, yet its window may be hidden (restored).
    connect(tabStrip_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index == tabStrip_->currentIndex()) tabClicked(index);
    });

    area_ = new QMdiArea(central);
    area_->setObjectName(QStringLiteral("MDIArea"));
    connect(area_, &QMdiArea::subWindowActivated, this, &MdiWindow::subWindowActivated);

    column->addWidget(panel);
    column->addWidget(line("LineT", central));
    column->addWidget(tabStrip_);
    column->addWidget(line("LineB1", central));
    column->addWidget(area_, 1);
    setCentralWidget(central);
}

QMdiSubWindow* MdiWindow::AddChild(ChildWindow* child) {
    QMdiSubWindow* sub = area_->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->hide();
    child->host_ = this;
    RegisterCommandWindow(*child);
    WatchUnsavedText(*child);
    connect(child, &QWidget::windowTitleChanged, this, [this, child] { refreshTab(*child); });
    // Only captions and labels: a child that cannot take them still works.
    IgnoringFailure([child] { child->CommonWindowSetup(); });
    return sub;
}

void MdiWindow::ShowChild(QWidget* window) {
    if (!window) return;
    auto* child = qobject_cast<ChildWindow*>(window);
    QWidget* frame = child && child->SubWindow() ? child->SubWindow() : window;
    if (RestoringWindows()) {
        frame->hide();
        return;
    }
    // Without a window manager a top-level window does not maximize (nor draw): fill the screen
    // by hand first, as the selector does.
    if (frame->isWindow() && !frame->isVisible())
        if (const QScreen* screen = frame->screen()) frame->setGeometry(screen->availableGeometry());
    frame->showMaximized();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) {
        window->show();
        area_->setActiveSubWindow(sub);
        // Activation registers the tab; a frame that is not active yet does not activate.
        if (child) RegisterTab(*child);
    } else {
        frame->activateWindow();
    }
    frame->raise();
}

void MdiWindow::BringUp(QWidget* window) {
    if (!window || RestoringWindows()) return;
    auto* child = qobject_cast<ChildWindow*>(window);
    QWidget* frame = child && child->SubWindow() ? child->SubWindow() : window;
    if (frame->isMinimized()) frame->showNormal();
    frame->show();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) area_->setActiveSubWindow(sub);
    else frame->activateWindow();
    frame->raise();
}

void MdiWindow::SetTaskName(const QString& name) {
    taskName_ = name;
    CurrentTask().taskName = name;
    tareaLb_->setText(name);
    RefreshCaption();
}

void MdiWindow::RefreshCaption() { setWindowTitle(taskName_ + QStringLiteral(" - ") + CurrentConnection().server); }

void MdiWindow::SetConnectionColour(int rgb) {
    connectionColour_ = rgb;
    for (QLabel* bar : colourBars_) {
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(QRgb(rgb)));
        bar->setPalette(palette);
    }
}

void MdiWindow::RegisterTab(ChildWindow& child) {
    if (child.IsUnloaded()) return;
    const TabRegistration r = tabs_.Register(child, SelectedTabPosition(), RestoringWindows());
    {
        // Adding a tab to an empty strip selects it: not a click.
        const QSignalBlocker blocker(tabStrip_);
        if (r.added) tabStrip_->addTab(QString());
        tabStrip_->setTabText(r.position - 1, r.caption);
        tabStrip_->setTabToolTip(r.position - 1, r.toolTip);
    }
    if (r.select) {
        WindowCommands().tabClickSuppressed = true;
        tabStrip_->setCurrentIndex(r.position - 1);
        // The click it causes has run by now (or none came, the tab being current already).
        WindowCommands().tabClickSuppressed = false;
    }
    ReleaseDrawing();
}

void MdiWindow::refreshTab(ChildWindow& child) {
    const int position = tabs_.PositionOf(&child);
    if (position == 0) return;
    tabStrip_->setTabText(position - 1, TabCaption(child.TabTitle()));
    tabStrip_->setTabToolTip(position - 1, child.Caption());
}

void MdiWindow::ChildUnloaded(ChildWindow& child) {
    FreezeDrawing();
    if (const int position = tabs_.Remove(child)) {
        const QSignalBlocker blocker(tabStrip_);
        tabStrip_->removeTab(position - 1);
    }
    ReleaseDrawing();
}

ChildWindow* MdiWindow::TabChild(int position) const { return dynamic_cast<ChildWindow*>(tabs_.At(position)); }

void MdiWindow::tabClicked(int index) {
    if (WindowCommands().tabClickSuppressed) {
        WindowCommands().tabClickSuppressed = false;
        return;
    }
    if (ChildWindow* child = TabChild(index + 1)) ShowChild(child);
}

void MdiWindow::subWindowActivated(QMdiSubWindow* sub) {
    if (ChildWindow* child = childOf(sub)) RegisterTab(*child);
}

void MdiWindow::ShowSavedTab() {
    // A saved tab that cannot be shown leaves the task on the tab it has.
    IgnoringFailure([this] {
        QString saved = ReadTaskKey(QStringLiteral("State"), QStringLiteral("Selected Tab"));
        if (saved.isEmpty()) saved = QStringLiteral("1");
        const int position = int(std::max(1LL, LeadingNumber(saved)));
        if (ChildWindow* child = TabChild(position)) ShowChild(child);
    });
}

void MdiWindow::OpenTaskWindows() {
    LoadTaskWindows(*this);
    ShowSavedTab();
    OfferRecoveredTexts(*this);
}

void MdiWindow::FreezeDrawing() {
    if (freeze_++ == 0) setUpdatesEnabled(false);
}

void MdiWindow::ReleaseDrawing() {
    if (freeze_ == 0) return;
    freeze_ = 0;
    setUpdatesEnabled(true);
}

void MdiWindow::WatchSessionEnd() {
    if (termination_) return;
    termination_ = std::make_unique<TerminationSignals>([this](int) { EndSession(*this); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { EndSession(*this); },
                Qt::DirectConnection);
    }
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (TaskIsOpen()) EndSession(*this);
    });
}

void MdiWindow::handleVerb(const QString& verb) {
    if (verb == kVerbSetConectado) {
        RefreshCaption();
        int colour = kUnknownServerColour;
        if (Connector* connector = App().connector) {
            const int slot = connector->serverColour(CommandArgument());
            if (slot >= 0) colour = slot;
        }
        SetConnectionColour(colour);
    } else if (verb == kVerbSetDesConectado) {
        RefreshCaption();
        SetConnectionColour(kNotConnectedColour);
    }
}

void MdiWindow::ShowChild(CommandWindow& window) { ShowChild(qobject_cast<QWidget*>(window.commandObject())); }

void MdiWindow::BringUp(CommandWindow& window) { BringUp(qobject_cast<QWidget*>(window.commandObject())); }

CommandWindow* MdiWindow::ActiveChild() const {
    ChildWindow* child = childOf(area_->currentSubWindow());
    return child && !child->IsUnloaded() ? child : nullptr;
}

void MdiWindow::CloseChild(CommandWindow& window) {
    ChildWindow* child = childOf(window);
    if (!child) return;
    if (QMdiSubWindow* sub = child->SubWindow()) sub->close();
    else child->close();
}

QString MdiWindow::ClipboardText() const { return QGuiApplication::clipboard()->text(); }

void MdiWindow::ShowMainWindow() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void MdiWindow::RegisterTab(RestorableWindow& window) {
    auto* child = dynamic_cast<ChildWindow*>(&window);
    if (!child) return;
    RegisterTab(*child);
    SetTargetWindow(child);
}

int MdiWindow::SelectedTabPosition() const { return tabStrip_->currentIndex() + 1; }

RestorableWindow* MdiWindow::TabWindow(int position) const {
    RestorableWindow* window = tabs_.At(position);
    return window && !window->Tipo().isEmpty() ? window : nullptr;
}

void MdiWindow::UnloadTab(int position) {
    if (ChildWindow* child = TabChild(position)) child->UnloadByProgram();
}

std::vector<ChildWindow*> MdiWindow::children() const {
    std::vector<ChildWindow*> list;
    for (QMdiSubWindow* sub : area_->subWindowList())
        if (ChildWindow* child = childOf(sub); child && !child->IsUnloaded()) list.push_back(child);
    return list;
}

void MdiWindow::UnloadRemainingWindows() {
    for (ChildWindow* child : children()) child->UnloadByProgram();
}

void MdiWindow::HideMainWindow() { hide(); }

void MdiWindow::ShowTaskSelector() {
    if (taskSelector_) ShowChild(taskSelector_.data());
}

void MdiWindow::EndProgram() {
    if (ending_) return;
    ending_ = true;
    // Saving reports its own failures; the program ends all the same.
    IgnoringFailure([this] { SaveWindowQt(this, QStringLiteral("MDI"), App().optionsFile); });
    if (endProgram_) endProgram_();
    else QCoreApplication::exit(0);
}

bool MdiWindow::HasChildWindows() const { return !children().empty(); }

void MdiWindow::closeEvent(QCloseEvent* event) {
    if (ending_ || MainQueryUnload(*this, App().openedFromCommandLine)) event->accept();
    else event->ignore();
}

void MdiWindow::changeEvent(QEvent* event) {
    // A late activation of a frame hidden meanwhile (task closed) must not hide the selector.
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow()) {
        if (connectWindow_ && connectWindow_->isVisible()) connectWindow_->raise();
        if (taskSelector_) taskSelector_->hide();
    }
    QMainWindow::changeEvent(event);
}

MdiWindow& MainFrame() {
    auto* host = dynamic_cast<MdiWindow*>(Mdi().host);
    if (!host) RaiseWindowUnavailable(QStringLiteral("The main window"));
    return *host;
}
