/*
 * Builds the Connect dialog from fixed-geometry controls and keeps them in step with the shared
 * ConnectState that Registry returns. Each control edit writes its field into that state. refresh
 * writes the whole state back into the controls, with signals blocked, so a handler that calls
 * refresh does not loop. Load resets the state, reads the restored controls, offers the demo
 * database on a first start and then loads the registry. A single window lives in a static owner:
 * LoadConnectWindow creates it, closing only hides it, and UnloadConnectWindow saves and deletes
 * it when the application quits.
 */
#include "connect/connect_form.h"
#include "connect/connection_open.h"
#include "connect/demo_database.h"
#include "connect/saved_passwords.h"
#include "db/session.h"
#include "db/session_settings.h"
#include "foundation/app_context.h"
#include "foundation/features.h"
#include "foundation/control_persistence_qt.h"
#include "foundation/dialogs.h"
#include "foundation/dialogs_qt.h"
#include "foundation/external_programs_qt.h"
#include "foundation/ini_store.h"
#include "foundation/paths.h"
#include "foundation/text_helpers.h"
#include "foundation/window_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {
// The width is fixed; only the height changes between the compact and expanded forms.
constexpr int kWidth = 480;
// 10 twips above the separator line; 400 twips below the provider frame.
constexpr int kAboveSeparator = 1;
// Added under the provider frame in ExpandedHeight.
constexpr int kBelowProvider = 27;

// A window left at the end of the process is not deleted once the application object is
// gone: that would crash on the way out.
struct FormDeleter {
    void operator()(ConnectForm* form) const {
        if (QCoreApplication::instance()) delete form;
    }
};
using FormPtr = std::unique_ptr<ConnectForm, FormDeleter>;

// A function-local static, so the owner is made on first use. It is null until LoadConnectWindow
// runs and again after UnloadConnectWindow.
FormPtr& theForm() {
    static FormPtr form;
    return form;
}

// The name is optional: captions that no code looks up stay unnamed.
QLabel* label(const QString& text, QWidget* parent, const QRect& geometry, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    return l;
}

// autoFillBackground makes the palette's Window colour, which paint sets, show as the bar's fill.
QLabel* colourBar(QWidget* parent, const QRect& geometry, const QString& name) {
    auto* bar = new QLabel(parent);
    bar->setObjectName(name);
    bar->setGeometry(geometry);
    bar->setAutoFillBackground(true);
    return bar;
}

// QColor::fromRgb(QRgb) ignores the top byte and makes the colour opaque, so the int is read as
// 0xRRGGBB.
void paint(QLabel* bar, int rgb) {
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(QRgb(rgb)));
    bar->setPalette(palette);
}

// indexed("FastConn", 2) gives "FastConn(2)", the names eventFilter and refresh rely on through
// the arrays.
QString indexed(const char* name, int index) { return QString::fromLatin1(name) + QStringLiteral("(%1)").arg(index); }

// The early return when the text is unchanged keeps the cursor of a box being typed in. refresh
// runs from inside the textEdited handlers of FastConnTxt and GroupTitleTxt, and setText would
// otherwise move the cursor to the end.
void setText(QLineEdit* box, const QString& text) {
    if (box->text() == text) return;
    const QSignalBlocker block(box);
    box->setText(text);
}

// refresh can set the check state without re-entering the clicked handlers.
void setChecked(QCheckBox* box, bool on) {
    const QSignalBlocker block(box);
    box->setChecked(on);
}

// Items are rebuilt only when the list differs, and the edit text is set only when it differs.
// Blocking matters because editTextChanged also fires on these programmatic changes and would
// write the text back into the registry.
void setList(QComboBox* combo, const QStringList& items, const QString& text) {
    const QSignalBlocker block(combo);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    if (shown != items) {
        combo->clear();
        combo->addItems(items);
    }
    if (combo->currentText() != text) combo->setEditText(text);
}

QStringList entriesOf(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

// "&" in a server text is not a mnemonic.
QString buttonText(const QString& caption) {
    QString text = caption;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void setTag(QWidget* widget, const QString& tag) { widget->setProperty("tag", tag); }
}  // namespace

// OpenTextEditor is a replaceable hook that EditServers calls. The filter must be installed after
// build: only children existing at this point are filtered, and eventFilter needs the colour bars
// and every key press.
ConnectForm::ConnectForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Connect"));
    setWindowTitle(QStringLiteral("Connect"));
    OpenTextEditor = [](const QString& path) { return OpenInNotepad(path); };
    build();
    connectSignals();
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    SetConnectView(this);
}

// The view is cleared only if it is still this form, so a form registered later stays registered.
ConnectForm::~ConnectForm() {
    if (CurrentConnectView() == this) SetConnectView(nullptr);
}

void ConnectForm::build() {
    GroupNameLb = label(QString(), this, {8, 6, 300, 18}, "GroupNameLb");
    QFont bold = GroupNameLb->font();
    bold.setBold(true);
    GroupNameLb->setFont(bold);
    InfoVersionLb = label(QString(), this, {316, 6, 156, 18}, "InfoVersionLb");
    InfoVersionLb->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Button i sits at x = 8 + 94·i (8, 102, 196, and so on), with its 5-pixel colour bar just
    // below at y 53.
    for (int i = 0; i < kFastConnButtons; ++i) {
        FastConn[size_t(i)] = new QPushButton(DefaultSlotServer(i), this);
        FastConn[size_t(i)]->setObjectName(indexed("FastConn", i));
        FastConn[size_t(i)]->setGeometry(8 + i * 94, 26, 88, 26);
        FastConn[size_t(i)]->setAutoDefault(false);
        FastConnColor[size_t(i)] = colourBar(this, {8 + i * 94, 53, 88, 5}, indexed("FastConnColor", i));
    }

    label(QStringLiteral("Server:"), this, {8, 70, 60, 24});
    ServerCbo = new QComboBox(this);
    ServerCbo->setObjectName(QStringLiteral("ServerCbo"));
    ServerCbo->setEditable(true);
    // NoInsert stops typing from adding list entries; the lists come from the registry through
    // setList.
    ServerCbo->setInsertPolicy(QComboBox::NoInsert);
    ServerCbo->setGeometry(70, 70, 296, 24);
    setTag(ServerCbo, QStringLiteral("Name=Servers,Auto=Ini Save,Rsz=W"));
    Server = label(QStringLiteral("-- Server --"), this, {70, 95, 296, 16}, "Server");
    Server->setTextFormat(Qt::PlainText);
    Server->setStyleSheet(QStringLiteral("color: #606060"));
    setTag(Server, QStringLiteral("Name=Server"));

    label(QStringLiteral("User:"), this, {8, 114, 60, 24});
    UserCbo = new QComboBox(this);
    UserCbo->setObjectName(QStringLiteral("UserCbo"));
    UserCbo->setEditable(true);
    UserCbo->setInsertPolicy(QComboBox::NoInsert);
    UserCbo->setGeometry(70, 114, 170, 24);
    setTag(UserCbo, QStringLiteral("\u00B7Name=User\u00B7\u00B7Auto=Ini,Save\u00B7\u00B7Rsz=N\u00B7"));

    label(QStringLiteral("Password:"), this, {8, 142, 62, 24});
    Pwd = new QLineEdit(this);
    Pwd->setObjectName(QStringLiteral("Pwd"));
    Pwd->setEchoMode(QLineEdit::Password);
    Pwd->setGeometry(70, 142, 170, 24);

    Auto = new QCheckBox(QStringLiteral("Auto Reco&nnect"), this);
    Auto->setObjectName(QStringLiteral("Auto"));
    Auto->setGeometry(250, 116, 124, 22);
    setTag(Auto, QStringLiteral("Auto=Ini"));
    KeepPwd = new QCheckBox(QStringLiteral("Auto Pass&word"), this);
    KeepPwd->setObjectName(QStringLiteral("KeepPwd"));
    KeepPwd->setGeometry(250, 144, 124, 22);
    setTag(KeepPwd, QStringLiteral("Auto=Ini"));

    ConnectBtn = new QPushButton(QStringLiteral("&Connect"), this);
    ConnectBtn->setObjectName(QStringLiteral("ConnectBtn"));
    ConnectBtn->setGeometry(378, 70, 94, 28);
    ConnectBtn->setDefault(true);
    CloseCmd = new QPushButton(QStringLiteral("C&lose"), this);
    CloseCmd->setObjectName(QStringLiteral("CloseCmd"));
    CloseCmd->setGeometry(378, 102, 94, 28);
    CloseCmd->setAutoDefault(false);
    AvanzadoCmd = new QPushButton(QStringLiteral("&Advanced..."), this);
    AvanzadoCmd->setObjectName(QStringLiteral("AvanzadoCmd"));
    AvanzadoCmd->setGeometry(378, 134, 94, 28);
    AvanzadoCmd->setAutoDefault(false);

    SeparatorLine = new QFrame(this);
    SeparatorLine->setObjectName(QStringLiteral("Line"));
    SeparatorLine->setFrameShape(QFrame::HLine);
    SeparatorLine->setFrameShadow(QFrame::Sunken);
    SeparatorLine->setGeometry(8, 174, 464, 2);

    // The group editor.
    FastConnFrame = new QGroupBox(QStringLiteral("FastConn"), this);
    FastConnFrame->setObjectName(QStringLiteral("FastConnFrame"));
    FastConnFrame->setGeometry(8, 182, 464, 188);
    label(QStringLiteral("Group:"), FastConnFrame, {10, 22, 44, 22});
    LbGroup = label(QStringLiteral("1"), FastConnFrame, {56, 22, 20, 22}, "LbGroup");
    HScrollgroup = new QScrollBar(Qt::Horizontal, FastConnFrame);
    HScrollgroup->setObjectName(QStringLiteral("HScrollgroup"));
    HScrollgroup->setGeometry(80, 24, 120, 18);
    // Scroll positions are group indices starting at 0; LbGroup shows index + 1, so position 0
    // reads "1".
    HScrollgroup->setRange(0, kFastConnGroups - 1);
    HScrollgroup->setPageStep(1);
    GroupTitleTxt = new QLineEdit(FastConnFrame);
    GroupTitleTxt->setObjectName(QStringLiteral("GroupTitleTxt"));
    GroupTitleTxt->setGeometry(208, 22, 246, 22);
    for (int i = 0; i < kFastConnButtons; ++i) {
        // Rows are 26 pixels apart inside the frame: row 0 at 52, row 1 at 78.
        const int y = 52 + i * 26;
        FastConnTxt[size_t(i)] = new QLineEdit(FastConnFrame);
        FastConnTxt[size_t(i)]->setObjectName(indexed("FastConnTxt", i));
        FastConnTxt[size_t(i)]->setGeometry(10, y, 300, 22);
        FastConnSincro[size_t(i)] = new QCheckBox(QStringLiteral("Sincronize"), FastConnFrame);
        FastConnSincro[size_t(i)]->setObjectName(indexed("FastConnSincro", i));
        FastConnSincro[size_t(i)]->setGeometry(318, y, 90, 22);
        FastLbColor[size_t(i)] = colourBar(FastConnFrame, {412, y + 3, 42, 16}, indexed("FastLbColor", i));
        FastLbColor[size_t(i)]->setFrameShape(QFrame::Box);
        // The colour bars work as buttons: eventFilter catches a press on one and opens the colour
        // chooser.
        FastLbColor[size_t(i)]->setCursor(Qt::PointingHandCursor);
        FastLbColor[size_t(i)]->setToolTip(QStringLiteral("Colour"));
    }

    ControlVersionesInfoLb = label(QStringLiteral("Version control"), this, {8, 376, 464, 18}, "ControlVersionesInfoLb");

    InitialFrame = new QGroupBox(this);
    InitialFrame->setObjectName(QStringLiteral("InitialFrame"));
    InitialFrame->setGeometry(8, 398, 300, 72);
    InitialConnection = new QCheckBox(QStringLiteral("Set Intital Connection"), InitialFrame);
    InitialConnection->setObjectName(QStringLiteral("InitialConnection"));
    InitialConnection->setGeometry(10, 12, 220, 22);
    setTag(InitialConnection, QStringLiteral("Auto=Ini"));
    AutoConnServer = label(QStringLiteral("Server --"), InitialFrame, {10, 40, 140, 20}, "AutoConnServer");
    AutoConnServer->setTextFormat(Qt::PlainText);
    setTag(AutoConnServer, QStringLiteral("Name=AutoConnServer"));
    AutoConnUser = label(QStringLiteral("User ---"), InitialFrame, {154, 40, 140, 20}, "AutoConnUser");
    AutoConnUser->setTextFormat(Qt::PlainText);
    setTag(AutoConnUser, QStringLiteral("Name=AutoConnUser"));

    DisconnectCmd = new QPushButton(QStringLiteral("&Disconnect"), this);
    DisconnectCmd->setObjectName(QStringLiteral("DisconnectCmd"));
    DisconnectCmd->setGeometry(318, 402, 154, 24);
    RemoveUserCmd = new QPushButton(QStringLiteral("&Remove User"), this);
    RemoveUserCmd->setObjectName(QStringLiteral("RemoveUserCmd"));
    RemoveUserCmd->setGeometry(318, 428, 154, 24);
    RemoveServerCmd = new QPushButton(QStringLiteral("&Edit Servers"), this);
    RemoveServerCmd->setObjectName(QStringLiteral("RemoveServerCmd"));
    RemoveServerCmd->setGeometry(318, 454, 154, 24);
    for (QPushButton* b : {DisconnectCmd, RemoveUserCmd, RemoveServerCmd}) b->setAutoDefault(false);

    FrameOLEProvider = new QGroupBox(QStringLiteral("OLE DB Provider"), this);
    FrameOLEProvider->setObjectName(QStringLiteral("FrameOLEProvider"));
    FrameOLEProvider->setGeometry(8, 484, 300, 52);
    Provider = new QLineEdit(FrameOLEProvider);
    Provider->setObjectName(QStringLiteral("Provider"));
    Provider->setGeometry(10, 20, 280, 24);
    setTag(Provider, QStringLiteral("Name=Provider"));
    UseODBC = new QCheckBox(QStringLiteral("Use ODBC"), this);
    UseODBC->setObjectName(QStringLiteral("UseODBC"));
    UseODBC->setGeometry(318, 500, 154, 22);
    setTag(UseODBC, QStringLiteral("Auto=Ini"));

    // The window is built at expanded height; Load compacts it unless the stored Advanced setting
    // says yes.
    setFixedSize(kWidth, ExpandedHeight());
}

// The compact window ends just above the separator: with the line at y 174 it is 173 pixels tall,
// hiding the group editor and everything below it.
int ConnectForm::CompactHeight() const { return SeparatorLine->y() - kAboveSeparator; }

// bottom() is top + height − 1, so 484 + 52 − 1 = 535, and 535 + 1 + 27 gives a height of 563.
int ConnectForm::ExpandedHeight() const { return FrameOLEProvider->geometry().bottom() + 1 + kBelowProvider; }

void ConnectForm::connectSignals() {
    for (int i = 0; i < kFastConnButtons; ++i) {
        // i is captured by value, so each control acts on its own slot.
        connect(FastConn[size_t(i)], &QPushButton::clicked, this, [i] { PressFastConn(i); });
        connect(FastConnTxt[size_t(i)], &QLineEdit::textEdited, this, [this, i](const QString& text) {
            // The text goes into the registry before FastConnTxtChanged runs; refresh then
            // rebuilds the button captions and tooltips.
            Registry().fastConnTxt[size_t(i)] = text;
            FastConnTxtChanged(i);
            refresh();
        });
        connect(FastConnSincro[size_t(i)], &QCheckBox::clicked, this, [i](bool on) { SetSlotSincro(i, on); });
    }
    // editTextChanged also fires when refresh sets the text, which is why setList blocks signals.
    connect(ServerCbo, &QComboBox::editTextChanged, this, [](const QString& text) { Registry().serverText = text; });
    connect(UserCbo, &QComboBox::editTextChanged, this, [](const QString& text) { Registry().userText = text; });
    connect(Pwd, &QLineEdit::textEdited, this, [](const QString& text) { Registry().pwd = text; });
    connect(Provider, &QLineEdit::textEdited, this, [](const QString& text) { Registry().provider = text; });
    connect(UseODBC, &QCheckBox::clicked, this, [this](bool on) {
        Registry().useOdbc = on;
        refresh();
    });
    connect(Auto, &QCheckBox::clicked, this, [](bool on) { Registry().autoReconnect = on; });
    // refresh follows, so Auto and InitialConnection become enabled or disabled to match the new
    // keepPwd.
    connect(KeepPwd, &QCheckBox::clicked, this, [this](bool on) {
        Registry().keepPwd = on;
        refresh();
    });
    connect(InitialConnection, &QCheckBox::clicked, this, [](bool on) { SetInitialConnection(on); });
    connect(GroupTitleTxt, &QLineEdit::textEdited, this, [this](const QString& text) {
        SetGroupTitle(text);
        refresh();
    });
    connect(HScrollgroup, &QScrollBar::valueChanged, this, [](int value) { SetFastConnGroup(value); });
    connect(ConnectBtn, &QPushButton::clicked, this, [] { ConnectClick(); });
    connect(CloseCmd, &QPushButton::clicked, this, [] { CloseClick(); });
    connect(AvanzadoCmd, &QPushButton::clicked, this, &ConnectForm::advancedClicked);
    connect(DisconnectCmd, &QPushButton::clicked, this, [] { Disconnect(); });
    connect(RemoveUserCmd, &QPushButton::clicked, this, [] { RemoveUserClick(); });
    connect(RemoveServerCmd, &QPushButton::clicked, this, &ConnectForm::EditServers);
}

// The reverse of refresh: every control's value goes into the registry. Load runs it after
// RestoreWindowQt, so the restored control values become the starting state.
void ConnectForm::readControls() {
    ConnectState& s = Registry();
    s.servers = entriesOf(ServerCbo);
    s.serverText = ServerCbo->currentText();
    s.users = entriesOf(UserCbo);
    s.userText = UserCbo->currentText();
    s.pwd = Pwd->text();
    s.serverCaption = Server->text();
    s.provider = Provider->text();
    s.useOdbc = UseODBC->isChecked();
    s.autoReconnect = Auto->isChecked();
    s.keepPwd = KeepPwd->isChecked();
    s.initialConnection = InitialConnection->isChecked();
    s.autoConnServer = AutoConnServer->text();
    s.autoConnUser = AutoConnUser->text();
}

void ConnectForm::Load(bool firstStart) {
    // The state is reset to its defaults before anything else reads or writes it.
    Registry() = ConnectState{};
    SetConnectView(this);
    // Full height first, then compact unless the options file's Advanced value reads as yes; a
    // missing value also compacts.
    SetExpanded(true);
    if (!IsYesWord(IniRead(kConnectionSection, QStringLiteral("Advanced"), App().optionsFile))) SetExpanded(false);
    RestoreWindowQt(this, QStringLiteral("Connect Options"), App().optionsFile);
    // The centring runs after RestoreWindowQt, so it sets the final position. Without a primary
    // screen, the position is left as restored.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    readControls();
    // The demo offer runs after readControls and before LoadRegistry, so its server and flags are
    // already in the state when the registry loads.
    if (firstStart) offerDemoDatabase();
    LoadRegistry();
    InfoVersionLb->setText(QStringLiteral("Kelvora v.") + QStringLiteral(KELVORA_VERSION));
    refresh();
}

// If writing fails, only a warning is logged and the state is left as it was. Otherwise the demo
// server goes to the top of the server list, becomes the typed server, and keepPwd is turned on.
// The demo user and password are stored only where nothing is stored yet.
void ConnectForm::offerDemoDatabase() {
    const QString path = DemoDatabasePath();
    QString error;
    if (!CreateDemoDatabase(path, &error)) {
        qWarning("The demo database could not be written: %s", qPrintable(error));
        return;
    }
    ConnectState& s = Registry();
    const QString server = DemoServerText(path);
    PushMostRecent(s.servers, server);
    s.serverText = server;
    s.keepPwd = true;
    if (LastUserOf(server).isEmpty()) SetLastUser(server, kDemoUser);
    if (ReadStoredPassword(server, kDemoUser, {}).isEmpty()) StorePassword(server, kDemoUser, kDemoPassword);
}

void ConnectForm::Unload() { save(); }

// The flag is set before the size, so Expanded() already reads the new value.
void ConnectForm::SetExpanded(bool expanded) {
    Registry().expanded = expanded;
    setFixedSize(kWidth, expanded ? ExpandedHeight() : CompactHeight());
}

// Writes "si" or "no" under Advanced, which Load reads back with IsYesWord.
void ConnectForm::advancedClicked() {
    SetExpanded(!Expanded());
    IniWrite(kConnectionSection, QStringLiteral("Advanced"), Expanded() ? QStringLiteral("si") : QStringLiteral("no"),
             App().optionsFile);
}

// An empty servers.dat is created if missing, so the editor opens an existing file. reloadServers_
// makes the next showEvent restore the combo from its saved values, and the dialog then closes.
void ConnectForm::EditServers() {
    const QString path = DataPath(QStringLiteral("servers.dat"));
    if (!QFileInfo::exists(path)) WriteTextFile(path, QString());
    // The list comes back from the window's own INI file when the window is activated again.
    SaveControlQt(ServerCbo);
    if (OpenTextEditor) OpenTextEditor(path);
    Registry().servers.clear();
    refresh();
    reloadServers_ = true;
    CloseClick();
}

void ConnectForm::chooseColour(int button) {
    // Slots are stored group by group: button b of group g is slotList[b + kFastConnButtons·g].
    const FastConnSlot& slot = Registry().table.slotList[size_t(button + kFastConnButtons * Registry().group)];
    // A system colour stays one; a stored colour is 0x00BBGGRR.
    const bool system = (slot.colour & ~0xFFLL) == kSystemColourFlag;
    const int rgb = PickColour(system ? slot.colour : RgbOfStoredColour(slot.colour), this, true);
    // A negative result from PickColour leaves everything as it was, and refresh runs only when
    // SetSlotColour accepts the colour.
    if (rgb >= 0 && SetSlotColour(button, rgb)) refresh();
}

// Every write below is guarded against change or has its signals blocked, so refresh can run from
// inside the control handlers. Auto and InitialConnection are enabled only with keepPwd, and the
// provider box only without ODBC.
void ConnectForm::refresh() {
    const ConnectState& s = Registry();
    const QString& title = s.table.groupTitles[size_t(s.group)];
    setList(ServerCbo, s.servers, s.serverText);
    setList(UserCbo, s.users, s.userText);
    setText(Pwd, s.pwd);
    Server->setText(s.serverCaption);
    setText(Provider, s.provider);
    setChecked(UseODBC, s.useOdbc);
    setChecked(Auto, s.autoReconnect);
    setChecked(KeepPwd, s.keepPwd);
    setChecked(InitialConnection, s.initialConnection);
    AutoConnServer->setText(s.autoConnServer);
    AutoConnUser->setText(s.autoConnUser);
    Auto->setEnabled(s.keepPwd);
    InitialConnection->setEnabled(s.keepPwd);
    Provider->setEnabled(!s.useOdbc);

    GroupNameLb->setText(title);
    // The group is 0-based in the state and shown 1-based.
    LbGroup->setText(QString::number(s.group + 1));
    {
        // Blocked so that moving the scroll bar to the current group does not call
        // SetFastConnGroup again.
        const QSignalBlocker block(HScrollgroup);
        HScrollgroup->setValue(s.group);
    }
    setText(GroupTitleTxt, title);
    for (int i = 0; i < kFastConnButtons; ++i) {
        const FastConnSlot& slot = s.table.slotList[size_t(i + kFastConnButtons * s.group)];
        setText(FastConnTxt[size_t(i)], s.fastConnTxt[size_t(i)]);
        setChecked(FastConnSincro[size_t(i)], slot.sincro != 0);
        const QString server = FastConnServerText(title, s.fastConnTxt[size_t(i)]);
        FastConn[size_t(i)]->setText(buttonText(FastConnCaption(title, server)));
        FastConn[size_t(i)]->setToolTip(HidePasswords(server));
        // A colour of −1 skips painting, so both bars keep whatever colour they last had.
        if (slot.colour != -1) {
            paint(FastConnColor[size_t(i)], RgbOfStoredColour(slot.colour));
            paint(FastLbColor[size_t(i)], RgbOfStoredColour(slot.colour));
        }
    }
    ControlVersionesInfoLb->setText(s.versionLabel);
}

void ConnectForm::showWindow() {
    show();
    raise();
    activateWindow();
}

void ConnectForm::hideWindow() { hide(); }

void ConnectForm::focusServer() { ServerCbo->setFocus(); }

void ConnectForm::focusUser() { UserCbo->setFocus(); }

void ConnectForm::focusPassword() { Pwd->setFocus(); }

// refresh runs first so the controls hold the state that SaveWindowQt writes; the registry is
// saved last, after the lists are read back.
void ConnectForm::save() {
    refresh();
    SaveWindowQt(this, QStringLiteral("Connect Options"), App().optionsFile);
    // Saving moved the typed texts to the top of their lists.
    Registry().servers = entriesOf(ServerCbo);
    Registry().users = entriesOf(UserCbo);
    SaveRegistry();
}

void ConnectForm::closeEvent(QCloseEvent* event) {
    // The close box only hides the window; it is unloaded when the program ends.
    event->ignore();
    hide();
    // The state is saved only when the registry marks it as modified.
    if (Registry().modified) save();
}

void ConnectForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // After EditServers, the combo is restored once from its saved values, and the server list and
    // typed server are taken from it.
    if (reloadServers_) {
        reloadServers_ = false;
        RestoreControlQt(ServerCbo);
        Registry().servers = entriesOf(ServerCbo);
        Registry().serverText = ServerCbo->currentText();
    }
    refresh();
    // With keepPwd, focus starts on the server; otherwise it starts on the password box.
    if (Registry().keepPwd)
        ServerCbo->setFocus();
    else
        Pwd->setFocus();
}

// Escape goes through CloseClick like the Close button, instead of QDialog's default.
void ConnectForm::reject() { CloseClick(); }

// A press on a colour bar opens the chooser and is consumed. A key pressed with Shift, Ctrl or Alt
// goes first to the application's control keys and is consumed if they handle it; other events go
// on to the dialog.
bool ConnectForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < kFastConnButtons; ++i) {
            if (watched == FastLbColor[size_t(i)]) {
                chooseColour(i);
                return true;
            }
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
            if (ControlKeys* keys = App().controlKeys; keys && keys->handle(key->key(), key->modifiers())) return true;
    }
    return QDialog::eventFilter(watched, event);
}

// An existing window is returned as it is. A new one is loaded as a first start when firstStart is
// not given and the options file does not exist. The static makes the quit connection once per
// process, even if the window is loaded again after an unload.
ConnectForm* LoadConnectWindow(std::optional<bool> firstStart) {
    FormPtr& form = theForm();
    if (form) return form.get();
    InstallSecretStore();
    form.reset(new ConnectForm);
    form->Load(firstStart.value_or(!QFileInfo::exists(App().optionsFile)));
    // The end of the event loop is the end of the program: the window is saved then.
    static const bool unloadAtQuit = [] {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { UnloadConnectWindow(); });
        return true;
    }();
    (void)unloadAtQuit;
    return form.get();
}

ConnectForm* ConnectWindow() { return theForm().get(); }

// Unload runs before reset, so saving happens while the widgets still exist. Afterwards
// ConnectWindow returns nullptr until LoadConnectWindow builds a new window.
void UnloadConnectWindow() {
    FormPtr& form = theForm();
    if (!form) return;
    form->Unload();
    form.reset();
}
