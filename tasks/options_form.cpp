/*
 * Runs the options dialog, the shared Options menu command, the font command and the dark colour
 * scheme. The dialog restores its controls from the options INI file when it is built and fills an
 * empty Explorer or WinDiff box with its load default. It pushes its values into the values in
 * force through ApplyOptions, both then and in done, so the values in force are applied however it
 * closes. The constructed dialog registers itself in loadedOptions for OptionsWindow and
 * LoadOptionsWindow. A dialog made by LoadOptionsWindow is owned by builtOnUse until
 * UnloadOptionsWindow saves and destroys it. FontCommand and ApplyColours work on other windows,
 * picking controls by tag or by object name.
 */
#include "tasks/options_form.h"
#include "grid/result_grid_widget.h"
#include "foundation/features.h"
#include "tasks/mdi_windows.h"
#include "foundation/app_context.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/dialogs.h"
#include "foundation/dialogs_qt.h"
#include "foundation/error.h"
#include "foundation/messages.h"
#include "foundation/tags.h"
#include "foundation/window_commands.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <memory>

namespace {

// Holds the dialog registered by the constructor, and the destructor clears it. It is a
// function-local static, so it is set up on first use and not during static initialisation.
Options*& loadedOptions() {
    static Options* window = nullptr;
    return window;
}

// Where a newer installation package can be fetched.
const QString kNewVersionUrl = QStringLiteral("https://kelvora.example/download/kelvora-latest.tar.gz");
// Initial text of the Indexes Tablespace box. It is set in build, before RestoreWindowQt runs.
const QString kIndexesTablespaceDesign = QStringLiteral("INDX");

// The tag carries the key given here as "Name=<key>", so the box's key does not depend on its
// label text.
QLineEdit* namedBox(const char* objectName, const QString& key, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setProperty("tag", QStringLiteral("Name=") + key);
    return box;
}

// Controls kept under their caption.
template <typename Button>
Button* captionButton(const char* objectName, const QString& caption, QWidget* parent) {
    auto* button = new Button(caption, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setProperty("tag", QStringLiteral("Auto=Ini"));
    return button;
}

// An object without a "tag" property gives an empty string here, not an error.
QString tagOf(const QObject* object) { return object->property("tag").toString(); }

}  // namespace

Options::Options(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Options"));
    setWindowTitle(QStringLiteral("Options"));
    // The controls must exist, with their names and tags, before RestoreWindowQt can find them.
    // The defaults below fill only what restore left empty, so stored values win.
    build();
    // Load: stored values, load defaults for what is empty, then the values in force.
    RestoreWindowQt(this, QStringLiteral("Options"), App().optionsFile);
    if (Explorer->text().isEmpty()) Explorer->setText(kDefaultExplorer);
    if (WinDiffTxt->text().isEmpty()) WinDiffTxt->setText(DefaultWinDiff());
    // From here on, the values in force are what the window shows, with the prefix worked out and
    // the bookmark completed.
    ApplyOptions();
    centre();
    InfoVersionLb->setText(InfoVersionText());
    // The window is registered only once it is fully built and applied, so OptionsWindow never
    // hands out a half-built dialog.
    loadedOptions() = this;
}

Options::~Options() {
    // The pointer is cleared only if it still names this dialog, so destroying an older instance
    // cannot unregister a newer one.
    if (loadedOptions() == this) loadedOptions() = nullptr;
}

void Options::build() {
    auto* grid = new QGridLayout(this);

    DropEnabled = captionButton<QCheckBox>("DropEnabled", QStringLiteral("&Enable Drop"), this);
    OnNewLoad = captionButton<QCheckBox>("OnNewLoad", QStringLiteral("&File Load on New"), this);
    grid->addWidget(DropEnabled, 0, 0);
    grid->addWidget(OnNewLoad, 1, 0);

    auto* views = new QGroupBox(QStringLiteral("&System Views, Use..."), this);
    views->setObjectName(QStringLiteral("SysViewFrame"));
    auto* viewsColumn = new QVBoxLayout(views);
    // All four radio buttons share the group box as parent, so Qt makes them exclusive and Values
    // reports at most one of them on. Their names run from SysViewPrefix_opt(0) to
    // SysViewPrefix_opt(3), and their captions come from kSysViewCaptions at the same index.
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = QStringLiteral("SysViewPrefix_opt(%1)").arg(i).toLatin1();
        SysViewPrefix_opt[i] = captionButton<QRadioButton>(name.constData(), kSysViewCaptions[size_t(i)], views);
        viewsColumn->addWidget(SysViewPrefix_opt[i]);
    }
    // This is the default before restore; a stored choice replaces it.
    SysViewPrefix_opt[0]->setChecked(true);
    grid->addWidget(views, 2, 0, 4, 1);

    auto* autoAll = new QGroupBox(QStringLiteral("&Auto All Objects"), this);
    autoAll->setObjectName(QStringLiteral("AutoAllObjectsFrame"));
    auto* autoColumn = new QVBoxLayout(autoAll);
    InitialDisplayNone = captionButton<QCheckBox>("InitialDisplayNone", QStringLiteral("Disable"), autoAll);
    autoColumn->addWidget(InitialDisplayNone);
    grid->addWidget(autoAll, 6, 0);

    auto* colours = new QGroupBox(QStringLiteral("&Colors"), this);
    colours->setObjectName(QStringLiteral("ColorsFrame"));
    auto* coloursColumn = new QVBoxLayout(colours);
    WindowsColorsOpt = captionButton<QRadioButton>("WindowsColorsOpt", QStringLiteral("Use Windows Colors"), colours);
    // Only WindowsColorsOpt carries a persistence tag. The two buttons exclude each other, so this
    // button's state follows from the restored WindowsColorsOpt.
    DarkBackGroundOpt = new QRadioButton(QStringLiteral("Dark Background"), colours);
    DarkBackGroundOpt->setObjectName(QStringLiteral("DarkBackGroundOpt"));
    DarkBackGroundOpt->setChecked(true);
    coloursColumn->addWidget(WindowsColorsOpt);
    coloursColumn->addWidget(DarkBackGroundOpt);
    grid->addWidget(colours, 7, 0);

    IndexesTablespaceTxt = namedBox("IndexesTablespaceTxt", QStringLiteral("Index Tablespace"), this);
    IndexesTablespaceTxt->setText(kIndexesTablespaceDesign);
    BookMark = namedBox("BookMark", QStringLiteral("BookMark"), this);
    TabStopSpaces = namedBox("TabStopSpaces", QStringLiteral("TabStopSpaces"), this);
    ExternalEditor = namedBox("ExternalEditor", QStringLiteral("External Editor"), this);
    Explorer = namedBox("Explorer", QStringLiteral("Explorer"), this);
    WinDiffTxt = namedBox("WinDiffTxt", QStringLiteral("WinDiff"), this);
    const struct {
        const char* caption;
        QLineEdit* box;
    } boxes[] = {
        {"Indexes Tablespace:", IndexesTablespaceTxt}, {"&Bookmark:", BookMark},   {"&Tab Stop:", TabStopSpaces},
        {"Editor:", ExternalEditor},                   {"Explorer:", Explorer},    {"WinDiff:", WinDiffTxt},
    };
    int row = 0;
    for (const auto& b : boxes) {
        // Labels go in column 1 and boxes in column 2, rows 0 to 5. The buddy lets the "&Bookmark"
        // and "&Tab Stop" mnemonics move focus into their box.
        auto* label = new QLabel(QString::fromUtf8(b.caption), this);
        label->setBuddy(b.box);
        grid->addWidget(label, row, 1);
        grid->addWidget(b.box, row, 2);
        ++row;
    }
    grid->setColumnMinimumWidth(2, 320);

    NewVerURLTxt = new QLineEdit(kNewVersionUrl, this);
    NewVerURLTxt->setObjectName(QStringLiteral("NewVerURLTxt"));
    // The address can be selected and copied but not edited. The box has no tag, so it is not
    // stored.
    NewVerURLTxt->setReadOnly(true);
    grid->addWidget(NewVerURLTxt, 6, 1, 1, 2);

    InfoVersionLb = new QLabel(this);
    InfoVersionLb->setObjectName(QStringLiteral("InfoVersionLb"));
    // A QLabel has no double-click signal. The filter routes the double click to eventFilter,
    // which starts VersionControlSwitch.
    InfoVersionLb->installEventFilter(this);
    grid->addWidget(InfoVersionLb, 7, 1, Qt::AlignBottom);

    CMdOk = new QPushButton(QStringLiteral("&Close"), this);
    CMdOk->setObjectName(QStringLiteral("CMdOk"));
    CMdOk->setDefault(true);
    grid->addWidget(CMdOk, 7, 2, Qt::AlignRight | Qt::AlignBottom);
    // accept goes through the overridden done, so the values are applied before the window hides.
    connect(CMdOk, &QPushButton::clicked, this, &QDialog::accept);
}

void Options::done(int result) {
    // Close, Esc and the title bar all hide the window: what it shows is then in force.
    ApplyOptions();
    QDialog::done(result);
}

void Options::centre() {
    // adjustSize comes first so frameGeometry has the final size. With no primary screen, the
    // position stays as it is.
    adjustSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = frameGeometry();
    // The frame, title bar included, is centred in the screen's available area, which leaves out
    // panels.
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

OptionValues Options::Values() const {
    // Only the shown controls are read; dictionaryPrefix keeps its default here, and
    // ::ApplyOptions works it out.
    OptionValues v;
    v.dropEnabled = DropEnabled->isChecked();
    v.fileLoadOnNew = OnNewLoad->isChecked();
    for (int i = 0; i < 4; ++i) v.sysView[size_t(i)] = SysViewPrefix_opt[i]->isChecked();
    v.autoAllObjectsDisabled = InitialDisplayNone->isChecked();
    v.indexesTablespace = IndexesTablespaceTxt->text();
    v.bookmark = BookMark->text();
    v.tabStopSpaces = TabStopSpaces->text();
    v.externalEditor = ExternalEditor->text();
    v.explorer = Explorer->text();
    v.winDiff = WinDiffTxt->text();
    v.darkBackground = DarkBackGroundOpt->isChecked();
    return v;
}

void Options::ApplyOptions() {
    // ::ApplyOptions completes the values. Only the bookmark is written back, so an emptied box
    // shows the completed bookmark again. The comparison avoids a needless setText when nothing
    // changed.
    const OptionValues applied = ::ApplyOptions(Values());
    if (BookMark->text() != applied.bookmark) BookMark->setText(applied.bookmark);
}

void Options::Unload() { SaveWindowQt(this, QStringLiteral("Options"), App().optionsFile); }

void Options::VersionControlSwitch() {
    QString answer;
    // A cancelled prompt does nothing. A wrong answer gives one critical message and no retry.
    if (!AskText(QStringLiteral("disable version control"), QStringLiteral("pwd"), answer)) return;
    if (IsVersionControlPassword(answer))
        SwitchOffVersionControl();
    else
        CurrentDialogs().message(QString(), QStringLiteral("invalid pwd"), MsgIcon::Critical);
}

bool Options::eventFilter(QObject* watched, QEvent* event) {
    if (watched == InfoVersionLb && event->type() == QEvent::MouseButtonDblClick) {
        VersionControlSwitch();
        // Returning true consumes the double click, so the label does not also handle it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// This is nullptr before any Options dialog is constructed and after the registered one is
// destroyed.
Options* OptionsWindow() { return loadedOptions(); }

namespace {
// Owns only the dialog built by LoadOptionsWindow. A dialog constructed elsewhere registers in
// loadedOptions but is not owned here.
std::unique_ptr<Options>& builtOnUse() {
    static std::unique_ptr<Options> window;
    return window;
}
}  // namespace

Options& LoadOptionsWindow() {
    // Any registered dialog is reused. Otherwise a new one is built, which restores and applies in
    // its constructor, and is kept for the run.
    if (Options* loaded = loadedOptions()) return *loaded;
    builtOnUse() = std::make_unique<Options>();
    return *builtOnUse();
}

void UnloadOptionsWindow(bool save) {
    std::unique_ptr<Options>& window = builtOnUse();
    // This does nothing if LoadOptionsWindow never built a dialog. Otherwise reset runs the
    // destructor, which also clears loadedOptions.
    if (!window) return;
    if (save) window->Unload();
    window.reset();
}

void LoadStoredOptions() { ::ApplyOptions(StoredOptionValues(App().optionsFile)); }

void OptionsCommand(int index, CommandWindow& window) {
    // An exception from any branch is reported under "OptDo" and goes no further.
    try {
        switch (OptionsActionFor(index)) {
        case OptionsAction::ShowOptions:
            // exec is modal. When it returns, done has already applied the values.
            LoadOptionsWindow().exec();
            break;
        case OptionsAction::ShowConnect:
            if (!App().connector) RaiseWindowUnavailable(QStringLiteral("The Connect window"));
            App().connector->showConnectWindow();
            break;
        case OptionsAction::ShowSqlOptions:
            if (!App().navigator) RaiseWindowUnavailable(QStringLiteral("The SQL options window"));
            App().navigator->showSqlOptions();
            break;
        case OptionsAction::ChooseFont:
            FontCommand();
            break;
        case OptionsAction::ToggleEntry: {
            // The menu entry is found by object name: for example, index 7 looks up the QAction
            // named "Opt(7)". Error 340 is raised when the command object or the entry is missing.
            const QString name = QStringLiteral("Opt(%1)").arg(index);
            const QObject* owner = window.commandObject();
            QAction* entry = owner ? owner->findChild<QAction*>(name) : nullptr;
            if (!entry) throw RaisedError(340, QStringLiteral("OptionsCommand"), QStringLiteral("No menu entry ") + name);
            // The entry becomes checkable on its first toggle. The window is then sent the command
            // for the entry, for example "Wrap" for a caption "&Wrap" with no Cmd in its tag.
            entry->setCheckable(true);
            entry->setChecked(!entry->isChecked());
            SendToWindow(window, OptionEntryCommand(tagOf(entry), entry->text()));
            break;
        }
        }
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("OptDo"), ErrorFromException(e, QStringLiteral("OptionsCommand")));
    }
}

namespace {

// The window the user works in: the active child of a frame with an MDI area, else the active
// window itself.
QWidget* activeWorkWindow() {
    // activeWindow is null while the application is not active, and FontCommandFor then returns
    // false.
    QWidget* window = QApplication::activeWindow();
    if (auto* frame = qobject_cast<QMainWindow*>(window)) {
        if (auto* area = frame->findChild<QMdiArea*>()) {
            if (QMdiSubWindow* sub = area->activeSubWindow(); sub && sub->widget()) return sub->widget();
        }
    }
    return window;
}

QWidget* fontTarget(QWidget* window, QWidget* activeControl) {
    // The focused control is preferred; otherwise the first control PersistControlsOf lists with a
    // font-keeping tag is used. With neither, the result is nullptr and nothing changes.
    if (activeControl && PersistsFont(tagOf(activeControl))) return activeControl;
    for (QObject* control : PersistControlsOf(window)) {
        auto* widget = qobject_cast<QWidget*>(control);
        if (widget && PersistsFont(tagOf(widget))) return widget;
    }
    return nullptr;
}

void applyFont(QWidget* control, const QFont& font) {
    // The layout works with the height the control had; a bigger font must not change it.
    const int height = control->height();
    // The control's own font is the one stored with the window (Font + FontId).
    control->setFont(font);
    if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        // Text already there keeps the font it carries unless the whole text is given this one.
        const QTextCursor kept = rich->textCursor();
        QTextCursor all(rich->document());
        all.select(QTextCursor::Document);
        QTextCharFormat format;
        format.setFontFamilies({font.family()});
        format.setFontPointSize(font.pointSizeF());
        format.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
        format.setFontItalic(font.italic());
        // mergeCharFormat changes only the font properties set above, so colours and other
        // formatting in the text survive.
        all.mergeCharFormat(format);
        rich->setTextCursor(kept);
        // What is typed next, and where the caret stands, takes it too.
        rich->setCurrentFont(font);
    }
    // Only the height is restored; the width the control now has is kept.
    if (control->height() != height) control->resize(control->width(), height);
}

}  // namespace

bool FontCommandFor(QWidget* window, QWidget* activeControl) {
    try {
        if (!window) return false;
        // A focused control outside this window, such as one in another top-level window, is
        // dropped. The search then uses the window's own controls.
        if (activeControl && !window->isAncestorOf(activeControl)) activeControl = nullptr;
        QWidget* control = fontTarget(window, activeControl);
        if (!control) return false;
        QString description = QtFontDescription(control->font());
        // The description is edited in place by the dialog. A cancel leaves the font and tag as
        // they were.
        if (!CurrentDialogs().chooseFont(description)) return false;
        // The current font is passed in as the base, so properties the description lacks stay as
        // they are.
        applyFont(control, QtFontFromDescription(description, control->font()));
        // SetTagValue adds or updates FontMod=1 and keeps the tag's other entries.
        control->setProperty("tag", SetTagValue(QStringLiteral("FontMod"), QStringLiteral("1"), tagOf(control)));
        return true;
    } catch (const std::exception& e) {
        // Errors become a critical message box, and the call reports false.
        CurrentDialogs().message(QString(), ExceptionText(e), MsgIcon::Critical);
    }
    return false;
}

void FontCommand() { FontCommandFor(activeWorkWindow(), QApplication::focusWidget()); }

namespace {

// The window itself gets only Window and WindowText, so controls not in the scheme keep their own
// field colours. The listed controls also get Base and Text, which edit fields and grid views
// paint with.
void paintDark(QWidget* widget, bool windowItself) {
    const QColor text = QColor::fromRgb(QRgb(kDarkText));
    const QColor background = QColor::fromRgb(QRgb(kDarkBackground));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    if (!windowItself) {
        palette.setColor(QPalette::Base, background);
        palette.setColor(QPalette::Text, text);
    }
    widget->setPalette(palette);
    // Without auto-fill, the Window colour would not be painted behind the widget.
    widget->setAutoFillBackground(true);
    if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        // Text already there keeps its own colour unless it is recoloured.
        QTextCursor all(rich->document());
        all.select(QTextCursor::Document);
        QTextCharFormat format;
        format.setForeground(text);
        all.mergeCharFormat(format);
        // This sets the colour for text typed after the recolouring.
        rich->setTextColor(text);
    } else if (auto* grid = qobject_cast<ResultGrid*>(widget)) {
        // Also the part of the grid below its last row.
        grid->view()->setPalette(palette);
        // Both the view and its viewport are set and filled directly.
        grid->view()->viewport()->setPalette(palette);
        grid->view()->viewport()->setAutoFillBackground(true);
    }
}

}  // namespace

void ApplyColours(QWidget* window) {
    // With the option off, the call changes nothing, so it never undoes an earlier dark painting.
    if (!window || !CurrentOptions().darkBackground) return;
    // The guard is held for all the painting, so text-change handlers set off by recolouring see
    // ApplyingColours as true.
    const ColourApplication applying;
    paintDark(window, true);
    // Controls are matched by object name among all descendants. A name with no match is skipped,
    // and for a name matched more than once findChild returns a single match.
    for (const QString& name : DarkSchemeControls(window->objectName()))
        if (auto* control = window->findChild<QWidget*>(name)) paintDark(control, false);
}
