/*
 * Sets up each window test against a fresh local SQLite activity database opened over ODBC, then
 * lets the subclass install its features before the main window opens the demo task. TearDown
 * undoes this in reverse order: window first, then connection, logger, app context and finally the
 * local database, so no window outlives the state it uses. Helpers make either the demo SQLite
 * database or a scripted connection current, type keys into a widget, settle the event loop and
 * count activity rows.
 */
#include "tests/task_window_fixture.h"
#include "connect/connection_open.h"
#include "connect/demo_database.h"
#include "db/current_connection.h"
#include "db/odbc_connection.h"
#include "db/scramble.h"
#include "db/scripted_connection.h"
#include "db/session.h"
#include "foundation/app_context.h"
#include "foundation/startup.h"
#include "tasks/activity_log.h"
#include "tasks/mdi_window.h"
#include "tasks/task_store.h"
#include "tasks/window_state.h"
#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

void TaskWindowTest::SetUp() {
    DataFolderTest::SetUp();
    local_ = db::CreateOdbcConnection();
    ASSERT_TRUE(local_->open(SqliteConnectionString(dataPath(QStringLiteral("local.db3"))), {}, {}));
    ASSERT_TRUE(local_->execute(QString::fromLatin1(kActivityTableSql)));
    // App() only borrows this pointer while local_ keeps ownership, which is why TearDown resets
    // App() before closing local_.
    App().localDb = local_.get();
    // Runs before openTask so the installed features are already in App() when the task windows
    // open.
    install();
    openTask();
}

void TaskWindowTest::TearDown() {
    // Destroyed first, while the connection and logger its windows may still use are alive.
    mdi.reset();
    Disconnect();
    DetachActivityLogger();
    App() = AppContext{};
    local_->close();
    DataFolderTest::TearDown();
}

void TaskWindowTest::openTask() {
    SelectTask(10000001);
    AttachActivityLogger(QStringLiteral("Demo"));
    // An existing window is reused, so openTask after closeTask reopens the task in the same main
    // window.
    if (!mdi) mdi = std::make_unique<MdiWindow>();
    mdi->resize(1000, 700);
    mdi->SetTaskName(QStringLiteral("Demo"));
    mdi->ShowMainWindow();
    mdi->OpenTaskWindows();
}

void TaskWindowTest::closeTask() {
    UnloadTask(*mdi);
    settle();
}

void TaskWindowTest::connectDemo() {
    const QString file = dataPath(QStringLiteral("demo.db3"));
    QString why;
    // why carries the creation failure into the assertion message.
    ASSERT_TRUE(CreateDemoDatabase(file, &why)) << qPrintable(why);
    ASSERT_TRUE(ConnectByDescriptor(QStringLiteral("SQLITE;") + DemoServerText(file) + QStringLiteral(";demo;") +
                                    Scramble(QStringLiteral("demo"))));
}

db::ScriptedConnection* TaskWindowTest::connectScripted(const QString& server, const QString& user) {
    auto connection = std::make_unique<db::ScriptedConnection>();
    // The raw pointer is taken before the move so the test can script the connection while
    // CurrentConnection() owns it.
    db::ScriptedConnection* scripted = connection.get();
    CurrentConnection().connection = std::move(connection);
    CurrentConnection().connected = true;
    CurrentConnection().server = server;
    // An empty user leaves whatever user the current connection already had.
    if (!user.isEmpty()) CurrentConnection().user = user;
    CurrentConnection().lastActivity = QDateTime::currentDateTime();
    return scripted;
}

void TaskWindowTest::type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // Carriage returns are dropped so CRLF text gives one Return per line break, not two.
        if (c == QLatin1Char('\r')) continue;
        const bool enter = c == QLatin1Char('\n');
        // Return carries "\r" as its text; any other character goes with key code 0 and itself as
        // text. Only presses are sent, synchronously, with no releases.
        QKeyEvent press(QEvent::KeyPress, enter ? Qt::Key_Return : 0, Qt::NoModifier, enter ? QStringLiteral("\r") : QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

void TaskWindowTest::settle() {
    // Several passes let events posted by handlers in an earlier pass run too; deferred deletes
    // are then flushed explicitly because processEvents does not deliver them.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

qlonglong TaskWindowTest::activityRows() {
    auto rs = local_->openRecordset(QStringLiteral("select count(*) from activity"));
    rs->moveFirst();
    return rs->value(0).toLongLong();
}
