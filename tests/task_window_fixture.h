#pragma once
// The fixture of window tests that need an open task: the activity database, the main window
// showing task 10000001 ("Demo"), the features a test installs, and the two connections the
// windows run on: the demo SQLite database and the scripted server.
#include "tests/test_support.h"

#include <QString>
#include <memory>

class MdiWindow;
class QWidget;
namespace db {
class Connection;
class ScriptedConnection;
}  // namespace db

class TaskWindowTest : public DataFolderTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The features under test, installed into App() before the task opens.
    virtual void install() = 0;

    void openTask();
    // Closes the task's windows as switching tasks does.
    void closeTask();
    void connectDemo();
    // The scripted server as the current connection to a server, as a user.
    static db::ScriptedConnection* connectScripted(const QString& server = QStringLiteral("ORCL"),
                                                   const QString& user = QString());
    // Keys as the user types them; a line break is the Return key.
    static void type(QWidget* widget, const QString& text);
    static void settle();
    // Rows of the activity log, counted.
    qlonglong activityRows();

    std::unique_ptr<db::Connection> local_;
    std::unique_ptr<MdiWindow> mdi;
};
