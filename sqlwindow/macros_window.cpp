#include "sqlwindow/macros_window.h"
#include "foundation/app_context.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/error.h"
#include "foundation/layout_qt.h"
#include "foundation/tags.h"
#include "foundation/text_helpers.h"
#include "tasks/mdi_helpers_qt.h"
#include "tasks/mdi_menus_qt.h"
#include "tasks/mdi_window.h"
#include "tasks/mdi_windows.h"
#include "tasks/window_kinds.h"
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

namespace {
const QString kWhat = QStringLiteral("The Macros window");

// Counts the program's own writes to the text box, so that they are not taken for edits.
class ProgramWrite {
public:
    explicit ProgramWrite(int& writes) : writes_(writes) { ++writes_; }
    ~ProgramWrite() { --writes_; }
    ProgramWrite(const ProgramWrite&) = delete;
    ProgramWrite& operator=(const ProgramWrite&) = delete;

private:
    int& writes_;
};
}  // namespace

GenTextForm::GenTextForm(QWidget* parent) : ChildWindow(parent) {
    setObjectName(QStringLiteral("GenTextForm"));
    SetTag(kGenTextFormTag);
    setWindowTitle(QStringLiteral("Macros"));

    Tb = new QPlainTextEdit(this);
    Tb->setObjectName(QStringLiteral("Tb"));
    Tb->setProperty("tag", kMacrosTextBoxTag);
    Tb->setLineWrapMode(QPlainTextEdit::NoWrap);
    Tb->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(Tb, &QPlainTextEdit::textChanged, this, [this] {
        if (programWrites_ == 0) MacroWindowEdited();
    });
    WatchControlKeys(Tb);
    setFocusProxy(Tb);

    Control = NewHiddenLabel(this, "Control");
    TipoLb = NewHiddenLabel(this, "Tipo");
    TipoLb->setText(kTipoGenTextForm);

    buildMenus();
    resize(TwipsToPixels(4710), TwipsToPixels(3345));
}

GenTextForm::~GenTextForm() {
    // Destroyed without unloading (the program tearing down): the edits still reach MacroText.
    if (MacroWindowView() == this) MacroWindowClosed(*this);
}

void GenTextForm::buildMenus() {
    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QStringLiteral("MenuBar"));
    MenuBar->setNativeMenuBar(false);
    // The frame's own entries answer the shared keys: here they are only shown.
    AddOptionsMenu(MenuBar, *this, MenuShortcuts::TextOnly);
    AddToolsMenu(MenuBar, MenuShortcuts::TextOnly);
    AddWindowsMenu(MenuBar, *this);
}

void GenTextForm::layoutControls() {
    const int top = MenuBar->sizeHint().height();
    MenuBar->setGeometry(0, 0, width(), top);
    Tb->setGeometry(0, top, width(), std::max(0, height() - top));
}

void GenTextForm::resizeEvent(QResizeEvent* event) {
    layoutControls();
    ChildWindow::resizeEvent(event);
}

QString GenTextForm::section() const { return TagValue(QStringLiteral("Section")); }

void GenTextForm::Init() {
    {
        const ProgramWrite write(programWrites_);
        // Settings that cannot be read leave the window as designed.
        IgnoringFailure([this] { RestoreWindowQt(this, section(), App().optionsFile); });
    }
    layoutControls();
    MacroWindowOpened(*this);
    loaded_ = true;
}

void GenTextForm::RestoreState(const QString&) {
    SyncMacroText();
    showMacroText(App().macroText);
}

QString GenTextForm::macroViewText() const {
    QString text = Tb->toPlainText();
    text.replace(QLatin1Char('\n'), kCrLf);
    return text;
}

void GenTextForm::showMacroText(const QString& text) {
    const ProgramWrite write(programWrites_);
    Tb->setPlainText(text);
}

void GenTextForm::Unload() {
    ChildWindow::Unload();
    // A window that never showed MacroText must not write its empty box over macros.txt.
    if (loaded_) IgnoringFailure([this] { SaveWindowQt(this, section(), App().optionsFile); });
    MacroWindowClosed(*this);
}

GenTextForm& ShowMacrosWindow() {
    auto* window = dynamic_cast<GenTextForm*>(MacroWindowView());
    if (!window || window->IsUnloaded()) {
        CommandWindow& made = OpenWindowOfKind(kTipoGenTextForm, QString(), kWhat);
        window = qobject_cast<GenTextForm*>(made.commandObject());
        if (!window) RaiseWindowUnavailable(kWhat);
    }
    ShowChild(*window);
    return *window;
}

void RegisterMacrosWindowKind() {
    WindowKind kind;
    kind.tipo = kTipoGenTextForm;
    kind.open = [](const QString&) -> CommandWindow* {
        auto* window = &NewFrameChild<GenTextForm>();
        window->Init();
        return window;
    };
    kind.restore = [](const WindowRestoreRequest&) -> RestorableWindow* { return &ShowMacrosWindow(); };
    Kinds().add(std::move(kind));
}
