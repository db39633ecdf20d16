#pragma once
// The server and user registry behind the Connect window: the fast-connect table (8 groups of
// 5 buttons, each slot with a server text, a "Sincronize" flag and a colour), the server and
// user lists, the last user per server, and the window's inputs. The window is a view over
// ConnectState; every operation here works on that state, so other features (synchronized
// execution, the script CONNECT command, task opening) reach the registry without widgets.
#include <QString>
#include <QStringList>
#include <array>

inline constexpr int kFastConnGroups = 8;
inline constexpr int kFastConnButtons = 5;
inline constexpr int kFastConnSlots = kFastConnGroups * kFastConnButtons;
inline constexpr int kServerListMax = 100;
inline constexpr int kUnknownServerRgb = 0xFF2020;  // a server in no slot
// The user offered when nothing is known.
inline const QString kDefaultUserName = QStringLiteral("kelvora");
inline const QString kConnectionSection = QStringLiteral("Connection");

struct FastConnSlot {
    QString server;
    int sincro = 0;
    long long colour = -1;  // 0x00BBGGRR; -1 means none
};

struct FastConnTable {
    std::array<QString, kFastConnGroups> groupTitles;
    std::array<FastConnSlot, kFastConnSlots> slotList;
};

// "Grupo 1".."Grupo 8"; DESA, PROD, TEST, STAGE, AUX; the five colours; flags 0.
FastConnTable DefaultFastConnTable();
QString DefaultSlotServer(int button);
long long DefaultSlotColour(int button);
// From UserSettings [Connection]; a colour of 0 or less becomes its button's default.
FastConnTable LoadFastConnTable();
void SaveFastConnTable(const FastConnTable& table);
// "Start Group" clamped to 0..7.
int ReadStartGroup();
int ClampGroup(long long group);

// Colour conversions: stored 0x00BBGGRR <-> 0xRRGGBB.
int RgbOfStoredColour(long long bgr);
long long StoredColourOfRgb(int rgb);

// The full server text of a button box under a group title: an "http://" title in front of a
// text that is no address itself.
QString FastConnServerText(const QString& groupTitle, const QString& boxText);
// What the box shows of a full server text: without the title and "/".
QString FastConnBoxText(const QString& groupTitle, const QString& serverText);
// The button caption: "..." and the rest when the text starts with the title.
QString FastConnCaption(const QString& groupTitle, const QString& serverText);

// The user sent to the server: a user ending in "_" goes as "SOC$_" + the rest.
QString DBUserOf(const QString& user);
// Moves text to the top of a most-recently-used list, keeping at most max entries.
void PushMostRecent(QStringList& list, const QString& text, int max = kServerListMax);

// UserSettings [server] "UserID": the last user that connected to a server.
QString LastUserOf(const QString& server);
void SetLastUser(const QString& server, const QString& user);

// What the Connect window shows and remembers.
struct ConnectState {
    FastConnTable table = DefaultFastConnTable();
    int group = 0;
    std::array<QString, kFastConnButtons> fastConnTxt;  // the group editor's boxes
    bool suppressFastConnChange = false;
    QString serverText;  // ServerCbo
    QStringList servers;
    QString userText;    // UserCbo
    QStringList users;
    QString pwd;         // Pwd
    QString serverCaption = QStringLiteral("-- Server --");  // the Server label
    QString provider;
    bool useOdbc = false;
    bool autoReconnect = false;  // Auto
    bool keepPwd = false;
    bool initialConnection = false;
    QString autoConnServer = QStringLiteral("Server --");
    QString autoConnUser = QStringLiteral("User ---");
    bool modified = false;
    bool expanded = false;
    QString versionLabel = QStringLiteral("Version control");
};
ConnectState& Registry();

// What the operations ask of the window. Without a view they only change the state.
class ConnectView {
public:
    virtual ~ConnectView() = default;
    // Widgets follow the state.
    virtual void refresh() = 0;
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual void focusServer() = 0;
    virtual void focusUser() = 0;
    virtual void focusPassword() = 0;
    // Persists the window and the table (the window's Saving).
    virtual void save() = 0;
};
void SetConnectView(ConnectView* view);
ConnectView* CurrentConnectView();

// Load steps 3 to 5: the table, the start group, and the defaults of provider, server and user.
void LoadRegistry();
// Saving's part that is not the window's controls: the table to UserSettings; clears modified.
void SaveRegistry();

// Makes a group current: "Start Group", the task's [State] FastConnGroup, the five boxes.
void SetFastConnGroup(int group);
// Full server text of button i of the current group.
QString getFastConnServer(int button);
// Shows a server text in box i without the title prefix, with the change reaction suppressed.
void setFastConnServer(int button, const QString& serverText);
// The reaction to a change of box i: the slot takes the server text; unless suppressed the
// server box too; the window is marked modified.
void FastConnTxtChanged(int button);
void SetGroupTitle(const QString& title);
void SetSlotSincro(int button, bool on);
// False when the colour is the one already there.
bool SetSlotColour(int button, int rgb);
// The colour of a fast-connect slot or kUnknownServerRgb (0xRRGGBB): the first slot of the
// current group whose server text is the server, else the first of all slots, else red.
int ConnectionColour(const QString& server);

QString getDBUser();
// The current password (CurrentConnection().password): the typed one, else the saved one.
void LoadStoredPassword(const QString& serverText, const QString& user);
bool HasLoginData();
// LoadStoredPassword for the Server caption and user, then ConnectServer when all is known.
bool ConnectFromWindow();
// The Connect button; false when nothing was connected.
bool ConnectClick();
// The three values into the boxes, then the Connect button's steps after the first.
bool TryConnect(const QString& serverText, const QString& user, const QString& password);
// Fast-connect button i of the current group.
bool PressFastConn(int button);
// The Close button: hide, forget the password unless kept.
void CloseClick();
// Remove User after the question; false when nothing was removed.
bool RemoveUserClick();
// InitialConnection switched on copies the Server caption and the user.
void SetInitialConnection(bool on);
// Connection when a task opens (after its windows are restored): the task's stored
// descriptor, then, when nothing is connected, ConnectInitialConnection.
void ConnectWhenTaskOpens();
// The initial connection (when set) into the Server caption and user box and its saved
// password; with Auto Reconnect on and everything known, connects at once with the message
// window shown meanwhile, otherwise shows the Connect window.
void ConnectInitialConnection();
