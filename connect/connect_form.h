#pragma once
// Connect, the window where the user names the server and user to work as: fast-connect
// buttons of the current group with their colours, server and user lists, password, options,
// and in its advanced form the group editor, the initial connection, the version-control
// label and the provider. Loaded once, on first use, hidden rather than closed. A view over
// the registry's ConnectState (server_registry.h), which holds every rule.
#include "connect/server_registry.h"
#include <QDialog>
#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

class ConnectForm : public QDialog, public ConnectView {
    Q_OBJECT
public:
    explicit ConnectForm(QWidget* parent = nullptr);
    ~ConnectForm() override;

    // The window's load: compact or expanded as last chosen, persisted controls from
    // Options.ini [Connect Options], centred, the fast-connect table and defaults. On a first
    // start the demo database is written and offered as the server.
    void Load(bool firstStart);
    // The window's unload: saves it.
    void Unload();

    // Expanded (advanced) or compact. The button also stores the choice.
    void SetExpanded(bool expanded);
    bool Expanded() const { return Registry().expanded; }
    // Client heights of the two forms, in pixels.
    int CompactHeight() const;
    int ExpandedHeight() const;

    // Edit Servers: the server file of the data folder in the text editor, an empty server
    // list until the window is activated again, and the window closed.
    void EditServers();
    // What opens the server file; the default is the configured text editor.
    std::function<bool(const QString& path)> OpenTextEditor;

    // ConnectView
    void refresh() override;
    void showWindow() override;
    void hideWindow() override;
    void focusServer() override;
    void focusUser() override;
    void focusPassword() override;
    void save() override;

    std::array<QPushButton*, kFastConnButtons> FastConn{};
    std::array<QLabel*, kFastConnButtons> FastConnColor{};
    QComboBox* ServerCbo = nullptr;
    QLabel* Server = nullptr;
    QComboBox* UserCbo = nullptr;
    QLineEdit* Pwd = nullptr;
    QCheckBox* Auto = nullptr;
    QCheckBox* KeepPwd = nullptr;
    QPushButton* ConnectBtn = nullptr;
    QPushButton* CloseCmd = nullptr;
    QPushButton* AvanzadoCmd = nullptr;
    QLabel* InfoVersionLb = nullptr;
    QLabel* GroupNameLb = nullptr;
    QFrame* SeparatorLine = nullptr;
    QGroupBox* FastConnFrame = nullptr;
    QLineEdit* GroupTitleTxt = nullptr;
    QScrollBar* HScrollgroup = nullptr;
    QLabel* LbGroup = nullptr;
    std::array<QLineEdit*, kFastConnButtons> FastConnTxt{};
    std::array<QCheckBox*, kFastConnButtons> FastConnSincro{};
    std::array<QLabel*, kFastConnButtons> FastLbColor{};
    QLabel* ControlVersionesInfoLb = nullptr;
    QGroupBox* InitialFrame = nullptr;
    QCheckBox* InitialConnection = nullptr;
    QLabel* AutoConnServer = nullptr;
    QLabel* AutoConnUser = nullptr;
    QPushButton* DisconnectCmd = nullptr;
    QPushButton* RemoveUserCmd = nullptr;
    QPushButton* RemoveServerCmd = nullptr;
    QGroupBox* FrameOLEProvider = nullptr;
    QLineEdit* Provider = nullptr;
    QCheckBox* UseODBC = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc acts as the Close button.
    void reject() override;

private:
    void build();
    void connectSignals();
    void readControls();
    void offerDemoDatabase();
    void chooseColour(int button);
    void advancedClicked();

    bool reloadServers_ = false;
};

// Creates the Connect window (hidden) on first use, loads it, and installs the secret store for
// saved passwords (asked on its first use). A first start writes and offers the demo database:
// firstStart tells whether the run began without Options.ini; without it, whether there is
// none now. Later calls return the same window.
ConnectForm* LoadConnectWindow(std::optional<bool> firstStart = std::nullopt);
// The loaded window, or nullptr.
ConnectForm* ConnectWindow();
// The end of the program: saves and destroys the window. The end of the event loop does it
// too; start-up that fails before the loop runs calls it itself.
void UnloadConnectWindow();

