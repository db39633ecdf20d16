// The Connect window offscreen: the first start with the demo database, the compact and
// advanced forms, the Connect button's checks and saved passwords, fast-connect buttons and
// the group editor, dependent options, Edit Servers, Remove User, saving, and task opening.
#include "connect/connect_feature_qt.h"
#include "connect/connect_form.h"
#include "connect/connection_open.h"
#include "db/current_connection.h"
#include "connect/demo_database.h"
#include "db/query.h"
#include "connect/saved_passwords.h"
#include "db/scripted_connection.h"
#include "connect/server_registry.h"
#include "db/session.h"
#include "db/session_settings.h"
#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "tasks/mdi_windows.h"
#include "tasks/task_store.h"
#include "tasks/tasks_feature_qt.h"
#include "foundation/window_commands.h"
#include "tests/db/connection_state.h"
#include "tests/test_doubles.h"
#include "tests/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

namespace {

// The item texts of a combo box, in list order.
QStringList itemsOf(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

// rgb() carries alpha in its top byte; masking with 0xFFFFFF keeps only the red, green and blue
// bits, so the result compares with colours like 0x00FF00.
int paintedRgb(const QLabel* bar) { return int(bar->palette().color(QPalette::Window).rgb() & 0xFFFFFF); }

// Each test gets its own data folder and starts and ends with the connection state reset.
class ConnectFormTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        reset();
        // The keychain variable is set for the test and unset in TearDown, so it does not carry
        // into other tests.
        qputenv("KELVORA_NO_KEYCHAIN", "1");
        App().userName = QStringLiteral("alice");
        App().connector = &connect;
        tasks.install(App());
        App().activity = &activity;
    }
    void TearDown() override {
        // Destroys the form before unloading the connect window and resetting the state, and only
        // then clears the variable and the data folder.
        form.reset();
        UnloadConnectWindow();
        reset();
        qunsetenv("KELVORA_NO_KEYCHAIN");
        DataFolderTest::TearDown();
    }
    static void reset() { ResetConnectionState(); }

    // A new form replaces any earlier one; the unique_ptr destroys the old form. OpenTextEditor is
    // replaced so edited files are only recorded and reported as opened.
    ConnectForm& load(bool firstStart = false) {
        form = std::make_unique<ConnectForm>();
        form->OpenTextEditor = [this](const QString& path) {
            edited << path;
            return true;
        };
        form->Load(firstStart);
        return *form;
    }
    // Later opens go to a scripted server that remembers its connection string.
    void useScripted() {
        // From here on every connection is a scripted connection.
        CurrentSessionSettings().createConnection = [] { return std::make_unique<db::ScriptedConnection>(); };
    }
    // setText alone does not emit textEdited, which Qt emits only for user edits, so it is emitted
    // by hand to run the form's edit handlers.
    static void type(QLineEdit* box, const QString& text) {
        box->setText(text);
        emit box->textEdited(text);
    }
    static void typeIn(QComboBox* combo, const QString& text) { combo->setEditText(text); }
    // Sends a synthetic key press straight to the widget, without going through focus.
    static void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(widget, &event);
    }
    // Reads the first column of the first row as an integer; the query must return a row.
    static qlonglong count(const QString& query) {
        RecordsetRef rs = GetRecordset(query, false);
        rs->moveFirst();
        return rs->value(0).toLongLong();
    }

    std::unique_ptr<ConnectForm> form;
    QStringList edited;
    ConnectFeature connect;
    TasksFeature tasks;
    FakeActivity activity;
};

TEST_F(ConnectFormTest, FirstStartOffersTheDemoDatabaseAndConnectsInOneClick) {
    // Loading with no saved settings is a first start, which writes demo.db3 and fills the form
    // with it.
    ConnectForm* window = LoadConnectWindow();
    ASSERT_TRUE(window);
    const QString demo = dataPath(QStringLiteral("demo.db3"));
    ASSERT_TRUE(QFileInfo::exists(demo));
    EXPECT_EQ(window->ServerCbo->currentText(), DemoServerText(demo));
    EXPECT_EQ(window->UserCbo->currentText(), QStringLiteral("demo"));
    // Auto Password is on and the password box is empty, as the demo connection needs no password.
    EXPECT_TRUE(window->KeepPwd->isChecked());
    EXPECT_TRUE(window->Pwd->text().isEmpty());

    window->show();
    window->ConnectBtn->click();
    const ConnectionRecord& cc = CurrentConnection();
    ASSERT_TRUE(cc.connected) << dialogs.last().text.toStdString();
    EXPECT_EQ(cc.label, QStringLiteral("demo@SQLITE:"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(dialogs.shown.empty());

    // Tables in the customer's naming, rows, a view and an index.
    EXPECT_EQ(count(QStringLiteral("select count(*) from VEN_CLIE_01")), 5);
    EXPECT_EQ(count(QStringLiteral("select count(*) from VEN_PEDI_02 L join INV_PROD_01 P on P.ID_INVPROD01 = L.RELA_INVPROD01")),
              9);
    EXPECT_EQ(count(QStringLiteral("select count(*) from VEN_PEDI_V1")), 5);
    EXPECT_EQ(count(QStringLiteral("select count(*) from sqlite_master where type = 'index' and name = 'VEN_PEDI_01_IX1'")), 1);

    // The next start is no first start: the file stays as it is and the server is remembered.
    const QDateTime written = QFileInfo(demo).lastModified();
    UnloadConnectWindow();
    // Resetting the registry makes the second load read only what was saved.
    Registry() = ConnectState{};
    window = LoadConnectWindow();
    EXPECT_EQ(window->ServerCbo->currentText(), DemoServerText(demo));
    EXPECT_EQ(itemsOf(window->ServerCbo), QStringList{DemoServerText(demo)});
    EXPECT_EQ(QFileInfo(demo).lastModified(), written);
}

TEST_F(ConnectFormTest, CompactAndAdvancedForms) {
    // A table that shows every part of the window.
    UserSettingsSave(kConnectionSection, QStringLiteral("FastConnGroup1"), QStringLiteral("http://srv.example"));
    const QStringList scripts = {"ventas.php", "caja.php", "stock.php", "rrhh.php", "pagos.php"};
    for (int i = 0; i < kFastConnButtons; ++i)
        UserSettingsSave(kConnectionSection, QStringLiteral("FastConn%1").arg(5 + i), QStringLiteral("http://srv.example/") + scripts[i]);
    UserSettingsSave(kConnectionSection, QStringLiteral("Sincro6"), QStringLiteral("1"));
    UserSettingsSave(kConnectionSection, QStringLiteral("Start Group"), QStringLiteral("1"));

    ConnectForm& f = load();
    EXPECT_FALSE(f.Expanded());
    EXPECT_EQ(f.height(), f.CompactHeight());
    EXPECT_LT(f.CompactHeight(), f.FastConnFrame->y()) << "the group editor is out of the compact form";
    EXPECT_GT(f.CompactHeight(), f.AvanzadoCmd->geometry().bottom());
    // A button's caption is ".../" plus the part of its URL that follows the group's title.
    EXPECT_EQ(f.FastConn[0]->text(), QStringLiteral(".../ventas.php"));
    EXPECT_EQ(f.GroupNameLb->text(), QStringLiteral("http://srv.example"));
    EXPECT_EQ(f.InfoVersionLb->text(), QStringLiteral("Kelvora v.") + QStringLiteral(KELVORA_VERSION));

    // Each click of AvanzadoCmd switches the form and stores "si" or "no" under "Advanced" in the
    // options file.
    f.AvanzadoCmd->click();
    EXPECT_TRUE(f.Expanded());
    EXPECT_EQ(f.height(), f.ExpandedHeight());
    EXPECT_GT(f.ExpandedHeight(), f.FrameOLEProvider->geometry().bottom());
    EXPECT_EQ(IniRead(kConnectionSection, QStringLiteral("Advanced"), App().optionsFile), QStringLiteral("si"));
    EXPECT_EQ(f.FastConnTxt[0]->text(), QStringLiteral("ventas.php"));
    EXPECT_TRUE(f.FastConnSincro[1]->isChecked());
    EXPECT_EQ(f.LbGroup->text(), QStringLiteral("2"));

    // The choice is kept for the next run.
    form.reset();
    EXPECT_TRUE(load().Expanded());
    form->AvanzadoCmd->click();
    EXPECT_EQ(IniRead(kConnectionSection, QStringLiteral("Advanced"), App().optionsFile), QStringLiteral("no"));
    EXPECT_EQ(form->height(), form->CompactHeight());
}

TEST_F(ConnectFormTest, MissingInputsAreNamedAndTheirBoxGetsTheFocus) {
    struct Case {
        const char* server;
        const char* user;
        const char* message;
        const char* focus;
    };
    // The cases are checked in order: server, then user, then password, each with the box that
    // should get focus.
    const Case cases[] = {
        {"", "scott", "No Server specified.", "ServerCbo"},
        {"DESA", "", "No User specified.", "UserCbo"},
        {"DESA", "scott", "No Passsword specified.", "Pwd"},
    };
    ConnectForm& f = load();
    useScripted();
    for (const Case& c : cases) {
        typeIn(f.ServerCbo, QString::fromLatin1(c.server));
        typeIn(f.UserCbo, QString::fromLatin1(c.user));
        // The password is cleared each round, so only the first empty box in the case decides the
        // message.
        type(f.Pwd, QString());
        dialogs.shown.clear();
        f.ConnectBtn->click();
        EXPECT_EQ(dialogs.last().text, QString::fromLatin1(c.message)) << c.message;
        ASSERT_TRUE(f.focusWidget()) << c.message;
        // Focus may land on an unnamed inner widget, such as an editable combo's line edit, so the
        // loop climbs to the nearest named ancestor.
        QWidget* focused = f.focusWidget();
        while (focused && focused->objectName().isEmpty()) focused = focused->parentWidget();
        EXPECT_EQ(focused->objectName(), QString::fromLatin1(c.focus)) << c.message;
        EXPECT_TRUE(f.isVisible()) << c.message;
        EXPECT_FALSE(CurrentConnection().connected);
    }
}

TEST_F(ConnectFormTest, SavedPasswordsFollowAutoPassword) {
    ConnectForm& f = load();
    useScripted();
    // A saved password exists for DESA/scott before the connection, while Auto Password is off.
    StorePassword(QStringLiteral("DESA"), QStringLiteral("scott"), QStringLiteral("old"));
    f.Server->setText(QStringLiteral("DESA"));
    Registry().serverCaption = QStringLiteral("DESA");
    typeIn(f.ServerCbo, QStringLiteral("DESA"));
    typeIn(f.UserCbo, QStringLiteral("scott"));
    type(f.Pwd, QStringLiteral("typed"));
    ASSERT_FALSE(f.KeepPwd->isChecked());
    f.ConnectBtn->click();
    ASSERT_TRUE(CurrentConnection().connected);
    // Connecting with Auto Password off deletes the saved password and uses the typed one.
    EXPECT_TRUE(ReadStoredPassword(QStringLiteral("DESA"), QStringLiteral("scott"), {}).isEmpty())
        << "Auto Password off forgets the saved password";
    EXPECT_EQ(CurrentConnection().password, QStringLiteral("typed"));
    // The password box is emptied after a connection.
    EXPECT_TRUE(f.Pwd->text().isEmpty());
    EXPECT_EQ(LastUserOf(QStringLiteral("DESA")), QStringLiteral("scott"));

    // Kept: the typed password is saved and serves the next connection.
    f.KeepPwd->click();
    type(f.Pwd, QStringLiteral("tiger"));
    f.ConnectBtn->click();
    EXPECT_EQ(ReadStoredPassword(QStringLiteral("DESA"), QStringLiteral("scott"), {}), QStringLiteral("tiger"));
    // The kept password is readable through ReadStoredPassword, but its text does not appear in
    // the user settings file.
    EXPECT_FALSE(ReadBytes(UserSettingsFile()).contains("tiger"));
    Disconnect();
    // After disconnecting, an empty box is enough: the saved "tiger" is used.
    ASSERT_TRUE(f.Pwd->text().isEmpty());
    f.ConnectBtn->click();
    EXPECT_TRUE(CurrentConnection().connected);
    EXPECT_EQ(CurrentConnection().password, QStringLiteral("tiger"));

    // Closing without Auto Password forgets it too.
    f.KeepPwd->click();
    f.show();
    f.CloseCmd->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(ReadStoredPassword(QStringLiteral("DESA"), QStringLiteral("scott"), {}).isEmpty());
}

TEST_F(ConnectFormTest, FastConnectButtonsGroupsAndColours) {
    ConnectForm& f = load();
    useScripted();
    type(f.Pwd, QStringLiteral("tiger"));
    // Button 1 of start group 0 connects to PROD, and PROD moves to the head of the server list.
    f.FastConn[1]->click();
    ASSERT_TRUE(CurrentConnection().connected);
    EXPECT_EQ(CurrentConnection().server, QStringLiteral("PROD"));
    EXPECT_EQ(itemsOf(f.ServerCbo).first(), QStringLiteral("PROD"));

    // Ctrl+F7 in the window presses the third button of the group.
    type(f.Pwd, QStringLiteral("tiger"));
    press(f.Pwd, Qt::Key_F7, Qt::ControlModifier);
    EXPECT_EQ(CurrentConnection().server, QStringLiteral("TEST"));

    // Scrollbar value 2 selects group 2. Its label is 1-based ("3"), its default name is "Grupo
    // 3", and the choice is saved as Start Group.
    f.HScrollgroup->setValue(2);
    EXPECT_EQ(Registry().group, 2);
    EXPECT_EQ(f.LbGroup->text(), QStringLiteral("3"));
    EXPECT_EQ(f.GroupNameLb->text(), QStringLiteral("Grupo 3"));
    EXPECT_EQ(UserSettingsRead(kConnectionSection, QStringLiteral("Start Group")), QStringLiteral("2"));

    // Editing group 2's title and first script updates the button caption, the server text and
    // slot 10 (2 × 5 + 0), and marks the registry modified.
    type(f.GroupTitleTxt, QStringLiteral("http://srv.example"));
    type(f.FastConnTxt[0], QStringLiteral("ventas.php"));
    EXPECT_EQ(f.GroupNameLb->text(), QStringLiteral("http://srv.example"));
    EXPECT_EQ(f.FastConn[0]->text(), QStringLiteral(".../ventas.php"));
    EXPECT_EQ(f.ServerCbo->currentText(), QStringLiteral("http://srv.example/ventas.php"));
    EXPECT_EQ(Registry().table.slotList[10].server, QStringLiteral("http://srv.example/ventas.php"));
    EXPECT_TRUE(Registry().modified);

    // The scripted colour dialog answers with this value. Pressing FastLbColor[3] in group 2
    // stores it in slot 13 (2 × 5 + 3) and repaints both labels.
    dialogs.colours.push_back(0x00FF00);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.FastLbColor[3], &click);
    EXPECT_EQ(RgbOfStoredColour(Registry().table.slotList[13].colour), 0x00FF00);
    EXPECT_EQ(paintedRgb(f.FastConnColor[3]), 0x00FF00);
    EXPECT_EQ(paintedRgb(f.FastLbColor[3]), 0x00FF00);

    // Sincro of button 4 in group 2 is slot 14.
    f.FastConnSincro[4]->click();
    EXPECT_EQ(Registry().table.slotList[14].sincro, 1);
}

TEST_F(ConnectFormTest, OptionsThatDependOnEachOther) {
    ConnectForm& f = load();
    // Auto Reconnect and Initial Connection stay disabled until Auto Password is on.
    EXPECT_FALSE(f.Auto->isEnabled());
    EXPECT_FALSE(f.InitialConnection->isEnabled());
    f.KeepPwd->click();
    EXPECT_TRUE(f.Auto->isEnabled());
    EXPECT_TRUE(f.InitialConnection->isEnabled());

    EXPECT_TRUE(f.Provider->isEnabled());
    // ODBC disables the provider box and is stored in the registry.
    f.UseODBC->click();
    EXPECT_FALSE(f.Provider->isEnabled());
    EXPECT_TRUE(Registry().useOdbc);

    // Checking Initial Connection copies the current server caption and user into the auto-connect
    // fields.
    Registry().serverCaption = QStringLiteral("PROD");
    typeIn(f.UserCbo, QStringLiteral("hr"));
    f.InitialConnection->click();
    EXPECT_EQ(f.AutoConnServer->text(), QStringLiteral("PROD"));
    EXPECT_EQ(f.AutoConnUser->text(), QStringLiteral("hr"));
}

TEST_F(ConnectFormTest, EditServersOpensTheFileAndTheListComesBackOnActivation) {
    ConnectForm& f = load();
    Registry().servers = {QStringLiteral("DESA"), QStringLiteral("PROD")};
    Registry().serverText = QStringLiteral("DESA");
    f.refresh();
    f.show();
    // Edit Servers writes servers.dat, hands it to the editor and hides the window with the list
    // emptied.
    f.RemoveServerCmd->click();

    const QString file = dataPath(QStringLiteral("servers.dat"));
    EXPECT_EQ(edited, QStringList{file});
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(f.ServerCbo->count(), 0);
    EXPECT_FALSE(f.isVisible());

    // Showing the window again reads servers.dat back into the list.
    f.show();
    EXPECT_EQ(itemsOf(f.ServerCbo), QStringList({"DESA", "PROD"}));
    EXPECT_EQ(Registry().servers, QStringList({"DESA", "PROD"}));
}

TEST_F(ConnectFormTest, RemoveUserForgetsTheUserAndItsOldPasswords) {
    ConnectForm& f = load();
    Registry().users = {QStringLiteral("scott"), QStringLiteral("hr")};
    Registry().userText = QStringLiteral("hr");
    f.refresh();
    // A password saved in the user's "Password hr" section must go when the user is removed.
    UserSettingsSave(QStringLiteral("Password hr"), QStringLiteral("DESA"), QStringLiteral("0123"));

    // The scripted No leaves both users in place.
    dialogs.answers.push_back(MsgAnswer::No);
    f.RemoveUserCmd->click();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Remove User hr ?"));
    EXPECT_EQ(itemsOf(f.UserCbo).size(), 2);

    // Yes removes hr from the list, empties the combo's text and deletes the password section.
    dialogs.answers.push_back(MsgAnswer::Yes);
    f.RemoveUserCmd->click();
    EXPECT_EQ(itemsOf(f.UserCbo), QStringList{QStringLiteral("scott")});
    EXPECT_TRUE(f.UserCbo->currentText().isEmpty());
    EXPECT_TRUE(IniSectionKeys(QStringLiteral("Password hr"), UserSettingsFile()).isEmpty());
}

TEST_F(ConnectFormTest, TheWindowAndTheTableAreSavedAndComeBack) {
    ConnectForm& f = load();
    useScripted();
    // Every one of these choices has to come back after the form is recreated with an empty
    // registry.
    type(f.Provider, QStringLiteral("OraOLEDB.Oracle"));
    f.KeepPwd->click();
    f.Auto->click();
    typeIn(f.ServerCbo, QStringLiteral("PROD"));
    typeIn(f.UserCbo, QStringLiteral("hr"));
    type(f.Pwd, QStringLiteral("x"));
    f.HScrollgroup->setValue(4);
    type(f.GroupTitleTxt, QStringLiteral("Clientes"));
    f.ConnectBtn->click();
    ASSERT_TRUE(CurrentConnection().connected);
    // A successful connection saves the modified window, clearing the flag and writing group 4's
    // title.
    EXPECT_FALSE(Registry().modified) << "a connection saves a modified window";
    EXPECT_EQ(UserSettingsRead(kConnectionSection, QStringLiteral("FastConnGroup4")), QStringLiteral("Clientes"));
    f.Unload();

    form.reset();
    // Resetting the registry makes the new form rely only on what was saved.
    Registry() = ConnectState{};
    ConnectForm& again = load();
    EXPECT_EQ(again.Provider->text(), QStringLiteral("OraOLEDB.Oracle"));
    EXPECT_TRUE(again.KeepPwd->isChecked());
    EXPECT_TRUE(again.Auto->isChecked());
    EXPECT_EQ(again.ServerCbo->currentText(), QStringLiteral("PROD"));
    EXPECT_EQ(again.UserCbo->currentText(), QStringLiteral("hr"));
    EXPECT_EQ(again.Server->text(), QStringLiteral("PROD"));
    EXPECT_EQ(Registry().group, 4);
    EXPECT_EQ(again.GroupNameLb->text(), QStringLiteral("Clientes"));
}

TEST_F(ConnectFormTest, OpeningATaskConnects) {
    ConnectForm& f = load();
    useScripted();
    // Selects the task whose open is simulated.
    SelectTask(10000001);

    // No stored connection and nothing to connect with: the window is offered.
    ConnectWhenTaskOpens();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(CurrentConnection().connected);
    f.hide();

    // The initial connection with a saved password and Auto Reconnect.
    f.KeepPwd->click();
    f.Auto->click();
    Registry().initialConnection = true;
    Registry().autoConnServer = QStringLiteral("TEST");
    Registry().autoConnUser = QStringLiteral("scott");
    StorePassword(QStringLiteral("TEST"), QStringLiteral("scott"), QStringLiteral("tiger"));
    ConnectWhenTaskOpens();
    ASSERT_TRUE(CurrentConnection().connected);
    EXPECT_EQ(CurrentConnection().server, QStringLiteral("TEST"));
    // A message window announces the connection and is hidden once the connection is made.
    EXPECT_EQ(dialogs.last(QStringLiteral("messageWindow")).text, QStringLiteral("Connecting TEST as scott..."));
    EXPECT_FALSE(dialogs.messageWindowVisible);
    EXPECT_FALSE(f.isVisible());
    // The task stores its connection as provider;server;user;.
    const QString stored = ReadTaskKey(QStringLiteral("State"), QStringLiteral("Connection"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("MSDAORA.1;TEST;scott;")));

    // The task's own connection comes first.
    WriteTaskKey(QStringLiteral("State"), QStringLiteral("Connection"), QStringLiteral("MSDAORA.1;PROD;hr;"));
    Disconnect();
    // Marks the state as disconnected after Disconnect, so ConnectWhenTaskOpens starts from no
    // connection.
    SetDisconnected();
    ConnectWhenTaskOpens();
    EXPECT_EQ(CurrentConnection().server, QStringLiteral("PROD"));
    EXPECT_EQ(CurrentConnection().user, QStringLiteral("hr"));

    // A stored connection that cannot be opened (reported) falls back to the initial one.
    WriteTaskKey(QStringLiteral("State"), QStringLiteral("Connection"), QStringLiteral("TOLMA;http://127.0.0.1:1;hr;"));
    Disconnect();
    SetDisconnected();
    ConnectWhenTaskOpens();
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("TOLMA"))) << dialogs.last().text.toStdString();
    EXPECT_EQ(CurrentConnection().server, QStringLiteral("TEST"));
    EXPECT_EQ(CurrentConnection().user, QStringLiteral("scott"));
}

}  // namespace
