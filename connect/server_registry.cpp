/*
 * Holds the Connect window's state and logic without owning the window. ConnectState, taken from
 * the app context, keeps the server and user texts, recent lists, a typed password and the
 * fast-connect table, and the optional ConnectView is refreshed after changes. The table holds
 * groups of buttons; each button is a slot with a server text, colour and sincro flag, and the
 * visible group's box texts are shown relative to its title. ConnectClick, TryConnect and
 * PressFastConn run connectSteps, which checks the texts, loads a saved password and connects.
 * Task opening tries the task's stored descriptor before the initial connection.
 */
#include "connect/server_registry.h"
#include "foundation/app_context.h"
#include "connect/connection_open.h"
#include "db/current_connection.h"
#include "connect/saved_passwords.h"
#include "foundation/dialogs.h"
#include "foundation/error.h"
#include "foundation/ini_store.h"
#include "foundation/messages.h"
#include <algorithm>

namespace {
ConnectView* g_view = nullptr;

const QString kHttp = QStringLiteral("http://");

QString indexedKey(const char* name, int index) { return QString::fromLatin1(name) + QString::number(index); }

// Slots are stored group after group: with five buttons per group, button 2 of group 1 is slot 7.
int slotOf(int button) { return button + kFastConnButtons * Registry().group; }

const QString& groupTitle() { return Registry().table.groupTitles[size_t(Registry().group)]; }

void refreshView() {
    if (g_view) g_view->refresh();
}

void missing(const QString& what) {
    CurrentDialogs().message(QString(), QStringLiteral("No ") + what + QStringLiteral(" specified."), MsgIcon::None);
}

// The Connect button from step 2 on (TryConnect starts there).
bool connectSteps() {
    ConnectState& s = Registry();
    // Server and user go to the front of their recent lists even when the attempt then fails.
    PushMostRecent(s.servers, s.serverText);
    PushMostRecent(s.users, s.userText);
    refreshView();
    if (s.serverText.isEmpty()) {
        if (g_view) {
            g_view->showWindow();
            g_view->focusServer();
        }
        missing(QStringLiteral("Server"));
        return false;
    }
    if (s.userText.isEmpty()) {
        if (g_view) {
            g_view->showWindow();
            g_view->focusUser();
        }
        missing(QStringLiteral("User"));
        return false;
    }
    // The caption is what ConnectFromWindow connects to, so it is set only after both texts are
    // present.
    s.serverCaption = s.serverText;
    refreshView();
    LoadStoredPassword(s.serverText, s.userText);
    // A typed password wins over a saved one; with neither, the attempt stops here.
    if (CurrentConnection().password.isEmpty()) {
        if (g_view) g_view->focusPassword();
        missing(QStringLiteral("Passsword"));
        return false;
    }
    if (!ConnectFromWindow()) return false;
    if (g_view) g_view->hideWindow();
    // The last user and the saved password are written only after a successful connection, so a
    // wrong password is never kept.
    SetLastUser(s.serverText, s.userText);
    if (s.keepPwd && !s.pwd.isEmpty()) StorePassword(s.serverText, s.userText, s.pwd);
    return true;
}

template <typename Steps>
bool reportingErrors(Steps steps) {
    try {
        // Only std::exception is caught; it is shown as a critical message and the steps count as
        // failed.
        return steps();
    } catch (const std::exception& e) {
        CurrentDialogs().message(QString(), ExceptionText(e), MsgIcon::Critical);
    }
    return false;
}
}  // namespace

FastConnTable DefaultFastConnTable() {
    FastConnTable t;
    for (int g = 0; g < kFastConnGroups; ++g) t.groupTitles[size_t(g)] = QStringLiteral("Grupo ") + QString::number(g + 1);
    for (int s = 0; s < kFastConnSlots; ++s) {
        // Every group starts with the same server names and colours for the same button position.
        t.slotList[size_t(s)].server = DefaultSlotServer(s % kFastConnButtons);
        t.slotList[size_t(s)].colour = DefaultSlotColour(s % kFastConnButtons);
    }
    return t;
}

QString DefaultSlotServer(int button) {
    static const char* const names[] = {"DESA", "PROD", "TEST", "STAGE", "AUX"};
    return QString::fromLatin1(names[std::clamp(button, 0, kFastConnButtons - 1)]);
}

long long DefaultSlotColour(int button) {
    static const long long colours[] = {32768, 33023, 16711680, 49344, 16744576};
    return colours[std::clamp(button, 0, kFastConnButtons - 1)];
}

FastConnTable LoadFastConnTable() {
    FastConnTable t = DefaultFastConnTable();
    for (int g = 0; g < kFastConnGroups; ++g) {
        const QString title = UserSettingsRead(kConnectionSection, indexedKey("FastConnGroup", g));
        if (!title.isEmpty()) t.groupTitles[size_t(g)] = title;
    }
    for (int s = 0; s < kFastConnSlots; ++s) {
        FastConnSlot& slot = t.slotList[size_t(s)];
        const QString server = UserSettingsRead(kConnectionSection, indexedKey("FastConn", s));
        if (!server.isEmpty()) slot.server = server;
        // Any nonzero leading number sets the flag to 1.
        slot.sincro = LeadingNumber(UserSettingsRead(kConnectionSection, indexedKey("Sincro", s))) != 0 ? 1 : 0;
        const QString colour = UserSettingsRead(kConnectionSection, indexedKey("Color", s));
        const long long value = colour.isEmpty() ? -1 : LeadingNumber(colour);
        // An empty, zero or negative stored colour falls back to the default for that button
        // position.
        slot.colour = value <= 0 ? DefaultSlotColour(s % kFastConnButtons) : value;
    }
    return t;
}

void SaveFastConnTable(const FastConnTable& t) {
    IniWriteBatch batch;
    for (int g = 0; g < kFastConnGroups; ++g)
        UserSettingsSave(kConnectionSection, indexedKey("FastConnGroup", g), t.groupTitles[size_t(g)]);
    for (int s = 0; s < kFastConnSlots; ++s) {
        const FastConnSlot& slot = t.slotList[size_t(s)];
        UserSettingsSave(kConnectionSection, indexedKey("FastConn", s), slot.server);
        UserSettingsSave(kConnectionSection, indexedKey("Sincro", s), QString::number(slot.sincro ? 1 : 0));
        UserSettingsSave(kConnectionSection, indexedKey("Color", s), QString::number(slot.colour));
    }
}

// Out-of-range groups are clamped, not rejected: -3 gives group 0, and any value past the last
// group gives the last.
int ClampGroup(long long group) { return int(std::clamp<long long>(group, 0, kFastConnGroups - 1)); }

int ReadStartGroup() { return ClampGroup(LeadingNumber(UserSettingsRead(kConnectionSection, QStringLiteral("Start Group")))); }

int RgbOfStoredColour(long long bgr) {
    // Swaps the lowest and third bytes and drops anything above 24 bits, so stored 0x123456 gives
    // 0x563412. StoredColourOfRgb does the same swap, so each undoes the other.
    const int b = int((bgr >> 16) & 0xFF), g = int((bgr >> 8) & 0xFF), r = int(bgr & 0xFF);
    return (r << 16) | (g << 8) | b;
}

long long StoredColourOfRgb(int rgb) {
    const long long r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return (b << 16) | (g << 8) | r;
}

QString FastConnServerText(const QString& groupTitle, const QString& boxText) {
    if (groupTitle.startsWith(kHttp, Qt::CaseInsensitive) && !boxText.startsWith(kHttp, Qt::CaseInsensitive))
        return groupTitle + QLatin1Char('/') + boxText;
    return boxText;
}

QString FastConnBoxText(const QString& groupTitle, const QString& serverText) {
    const QString prefix = groupTitle + QLatin1Char('/');
    if (serverText.startsWith(prefix, Qt::CaseInsensitive)) return serverText.mid(prefix.size());
    return serverText;
}

QString FastConnCaption(const QString& groupTitle, const QString& serverText) {
    // An empty title would turn every caption into "..." + text.
    if (!groupTitle.isEmpty() && serverText.startsWith(groupTitle, Qt::CaseInsensitive))
        return QStringLiteral("...") + serverText.mid(groupTitle.size());
    return serverText;
}

QString DBUserOf(const QString& user) {
    // A name ending in "_" loses it and gains the "SOC$_" prefix, so "ventas_" gives
    // "SOC$_ventas"; other names are kept.
    if (user.endsWith(QLatin1Char('_'))) return QStringLiteral("SOC$_") + user.left(user.size() - 1);
    return user;
}

void PushMostRecent(QStringList& list, const QString& text, int max) {
    if (text.isEmpty()) return;
    // Duplicates are removed by exact case and the text goes first: [A, B, C] with B gives [B, A,
    // C]. The list is then cut to max from the end.
    list.removeAll(text);
    list.prepend(text);
    while (list.size() > max) list.removeLast();
}

QString LastUserOf(const QString& server) {
    if (server.isEmpty()) return {};
    return UserSettingsRead(server, QStringLiteral("UserID"));
}

void SetLastUser(const QString& server, const QString& user) {
    if (server.isEmpty()) return;
    UserSettingsSave(server, QStringLiteral("UserID"), user);
}

ConnectState& Registry() {
    return ContextPart(App().connectState);
}

void SetConnectView(ConnectView* view) { g_view = view; }
ConnectView* CurrentConnectView() { return g_view; }

void LoadRegistry() {
    ConnectState& s = Registry();
    s.table = LoadFastConnTable();
    SetFastConnGroup(ReadStartGroup());
    // Defaults fill only what is still empty, so values already in ConnectState are kept.
    if (s.provider.isEmpty()) s.provider = QStringLiteral("MSDAORA.1");
    if (s.servers.isEmpty()) s.serverText = QStringLiteral("DESA");
    if (s.users.isEmpty()) {
        s.userText = LastUserOf(s.serverText);
        if (s.userText.isEmpty()) s.userText = kDefaultUserName;
    }
    refreshView();
}

void SaveRegistry() {
    SaveFastConnTable(Registry().table);
    Registry().modified = false;
}

void SetFastConnGroup(int group) {
    ConnectState& s = Registry();
    s.group = ClampGroup(group);
    UserSettingsSave(kConnectionSection, QStringLiteral("Start Group"), QString::number(s.group));
    // A failure to write the task's state is ignored; the group is already saved in the user
    // settings above.
    try {
        WriteTaskState(QStringLiteral("FastConnGroup"), QString::number(s.group));
    } catch (...) {  // the task only remembers the group for its next opening
    }
    // The group's servers are loaded into the boxes through setFastConnServer, whose flag keeps
    // this from counting as an edit.
    for (int i = 0; i < kFastConnButtons; ++i) setFastConnServer(i, s.table.slotList[size_t(slotOf(i))].server);
    refreshView();
}

QString getFastConnServer(int button) {
    if (button < 0 || button >= kFastConnButtons) return {};
    return FastConnServerText(groupTitle(), Registry().fastConnTxt[size_t(button)]);
}

void setFastConnServer(int button, const QString& serverText) {
    if (button < 0 || button >= kFastConnButtons) return;
    ConnectState& s = Registry();
    // The flag set around the change makes FastConnTxtChanged update only the slot, not serverText
    // or modified.
    s.suppressFastConnChange = true;
    s.fastConnTxt[size_t(button)] = FastConnBoxText(groupTitle(), serverText);
    FastConnTxtChanged(button);
    s.suppressFastConnChange = false;
}

void FastConnTxtChanged(int button) {
    if (button < 0 || button >= kFastConnButtons) return;
    ConnectState& s = Registry();
    const QString server = getFastConnServer(button);
    // The slot always takes the box's full server text, so the table matches what is shown.
    s.table.slotList[size_t(slotOf(button))].server = server;
    // Showing a group is not an edit.
    if (s.suppressFastConnChange) return;
    s.serverText = server;
    s.modified = true;
}

void SetGroupTitle(const QString& title) {
    Registry().table.groupTitles[size_t(Registry().group)] = title;
    Registry().modified = true;
}

void SetSlotSincro(int button, bool on) {
    if (button < 0 || button >= kFastConnButtons) return;
    Registry().table.slotList[size_t(slotOf(button))].sincro = on ? 1 : 0;
}

bool SetSlotColour(int button, int rgb) {
    if (button < 0 || button >= kFastConnButtons) return false;
    FastConnSlot& slot = Registry().table.slotList[size_t(slotOf(button))];
    const long long stored = StoredColourOfRgb(rgb);
    // An unchanged colour leaves modified alone and returns false, so callers can tell whether
    // anything changed.
    if (stored == slot.colour) return false;
    slot.colour = stored;
    Registry().modified = true;
    return true;
}

int ConnectionColour(const QString& server) {
    const ConnectState& s = Registry();
    auto colourOf = [](const FastConnSlot& slot) {
        return RgbOfStoredColour(slot.colour > 0 ? slot.colour : 0);
    };
    // The visible group is searched first, so a server in several groups takes its colour from
    // there. Then every slot is searched in table order and the first match wins. A non-positive
    // colour reads as 0.
    for (int i = 0; i < kFastConnButtons; ++i) {
        const FastConnSlot& slot = s.table.slotList[size_t(i + kFastConnButtons * s.group)];
        if (slot.server.compare(server, Qt::CaseInsensitive) == 0) return colourOf(slot);
    }
    for (const FastConnSlot& slot : s.table.slotList)
        if (slot.server.compare(server, Qt::CaseInsensitive) == 0) return colourOf(slot);
    return kUnknownServerRgb;
}

QString getDBUser() { return DBUserOf(Registry().userText); }

void LoadStoredPassword(const QString& serverText, const QString& user) {
    const ConnectState& s = Registry();
    QString& current = CurrentConnection().password;
    current = s.pwd;
    // The password typed in the window wins; a saved one is read only when keeping passwords is on
    // and a server is given.
    if (!current.isEmpty() || !s.keepPwd || serverText.isEmpty()) return;
    current = ReadStoredPassword(serverText, user, s.users);
}

bool HasLoginData() {
    const ConnectState& s = Registry();
    return !s.serverCaption.isEmpty() && !s.userText.isEmpty() && !CurrentConnection().password.isEmpty();
}

bool ConnectFromWindow() {
    const ConnectState& s = Registry();
    LoadStoredPassword(s.serverCaption, s.userText);
    if (!HasLoginData()) return false;
    return ConnectServer(s.serverCaption);
}

bool ConnectClick() {
    return reportingErrors([] {
        ConnectState& s = Registry();
        // With keeping off, the saved password of the shown caption and user is deleted before the
        // attempt.
        if (!s.keepPwd) DeleteStoredPassword(s.serverCaption, s.userText);
        const bool connected = connectSteps();
        if (connected) {
            // The typed password is cleared after success; changes are saved through the view when
            // there is one, otherwise directly.
            s.pwd.clear();
            if (s.modified) {
                if (g_view)
                    g_view->save();
                else
                    SaveRegistry();
            }
        }
        refreshView();
        return connected;
    });
}

bool TryConnect(const QString& serverText, const QString& user, const QString& password) {
    // Unlike ConnectClick, this neither deletes a saved password nor saves the registry; it fills
    // the window's texts and runs the same steps.
    ConnectState& s = Registry();
    s.serverText = serverText;
    s.userText = user;
    s.pwd = password;
    refreshView();
    const bool connected = reportingErrors(connectSteps);
    refreshView();
    return connected;
}

bool PressFastConn(int button) {
    if (button < 0 || button >= kFastConnButtons) return false;
    ConnectState& s = Registry();
    // The button's full server text becomes the server, then the normal Connect path runs.
    s.serverText = getFastConnServer(button);
    PushMostRecent(s.servers, s.serverText);
    refreshView();
    return ConnectClick();
}

void CloseClick() {
    ConnectState& s = Registry();
    if (g_view) g_view->hideWindow();
    if (!s.keepPwd) DeleteStoredPassword(s.serverCaption, s.userText);
    // Closing clears the typed password and, with keeping off, the saved one too.
    s.pwd.clear();
    refreshView();
}

bool RemoveUserClick() {
    ConnectState& s = Registry();
    if (s.userText.isEmpty()) return false;
    const QString user = s.userText;
    if (CurrentDialogs().message(QString(), QStringLiteral("Remove User ") + user + QStringLiteral(" ?"), MsgIcon::Question,
                                 MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    try {
        s.users.removeAll(user);
        s.userText.clear();
        RemoveLegacyPasswords(user);
        s.pwd.clear();
    } catch (const std::exception& e) {
        // The user asked for the saved passwords to go: a failure here must be told.
        ReportError(QStringLiteral("Remove User"), ErrorFromException(e, QStringLiteral("Connect")));
    }
    refreshView();
    // Returns true once the user has confirmed, even when removing the saved passwords failed and
    // was reported.
    return true;
}

void SetInitialConnection(bool on) {
    ConnectState& s = Registry();
    s.initialConnection = on;
    if (on) {
        // Turning it on takes the current caption and user as the pair used at start; turning it
        // off keeps the earlier pair.
        s.autoConnServer = s.serverCaption;
        s.autoConnUser = s.userText;
    }
    refreshView();
}

void ConnectWhenTaskOpens() {
    const QString descriptor = ReadTaskState(QStringLiteral("Connection"));
    if (!descriptor.isEmpty()) ConnectByDescriptor(descriptor);
    // The task's own connection is tried first; the initial connection runs only when nothing is
    // connected afterwards.
    if (!CurrentConnection().connected) ConnectInitialConnection();
}

void ConnectInitialConnection() {
    ConnectState& s = Registry();
    if (s.initialConnection) {
        s.serverCaption = s.autoConnServer;
        s.userText = s.autoConnUser;
    }
    LoadStoredPassword(s.serverCaption, s.userText);
    refreshView();
    // Without reconnection turned on or without full login data, the window is shown instead for
    // the user to finish.
    if (s.autoReconnect && HasLoginData()) {
        PromptSet(QStringLiteral("Connecting ") + HidePasswords(s.serverCaption) + QStringLiteral(" as ") + s.userText +
                  QStringLiteral("..."));
        ShowMessage();
        ConnectFromWindow();
        HideMessage();
        refreshView();
        return;
    }
    if (g_view) g_view->showWindow();
}
