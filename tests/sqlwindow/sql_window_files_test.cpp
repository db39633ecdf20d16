// Files opened into a SQL window and saved back from it: a file that is not text is refused,
// and a file the window did not create keeps its encoding and line ends.
#include "connect/demo_database.h"
#include "editor/sql_editor_widget.h"
#include "foundation/app_context.h"
#include "sqlwindow/sql_window.h"
#include "sqlwindow/sql_window_feature_qt.h"
#include "tasks/task_store.h"
#include "tasks/tasks_feature_qt.h"
#include "tests/test_support.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

class SqlWindowFilesTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        tasks.install(App());
        sql.install(App());
        SelectTask(10000001);
        window = std::make_unique<DataForm>();
        window->Init(QStringLiteral("Queries-1.txt"));
    }
    void TearDown() override {
        window.reset();
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
    // The File menu's entry as the user picks it, the dialog answering with path.
    void pick(const char* entry, const QString& path = {}) {
        if (!path.isEmpty()) dialogs.texts.push_back(path);
        window->Entry(QString::fromLatin1(entry))->trigger();
    }

    TasksFeature tasks;
    SqlWindowFeature sql;
    std::unique_ptr<DataForm> window;
};

TEST_F(SqlWindowFilesTest, ADatabaseFileIsRefusedAndLeftAsItWas) {
    const QString database = dataPath(QStringLiteral("mydata.db3"));
    QString why;
    ASSERT_TRUE(CreateDemoDatabase(database, &why)) << why.toStdString();
    const QByteArray before = ReadBytes(database);
    window->SetTexto(QStringLiteral("select 1\r\n--*--\r\n"));
    const QString fileBefore = window->FileName();

    pick("FileMenu(1)", database);  // &Load
    const auto box = dialogs.last();
    EXPECT_EQ(box.icon, MsgIcon::Critical);
    EXPECT_TRUE(box.text.contains(QStringLiteral("is not a text file"))) << box.text.toStdString();
    EXPECT_EQ(window->editor().text(), QStringLiteral("select 1\r\n--*--\r\n")) << "the window keeps its text";
    EXPECT_EQ(window->FileName(), fileBefore) << "and its file";

    pick("FileMenu(2)");  // &Save writes the window's own file, never the refused one
    EXPECT_EQ(ReadBytes(database), before);
    EXPECT_EQ(ReadBytes(TaskPath(QStringLiteral("Queries-1.txt"))), QByteArray("select 1\r\n--*--\r\n"));
}

TEST_F(SqlWindowFilesTest, AnOpenedFileIsSavedInItsOwnEncodingAndLineEnds) {
    const QString file = dataPath(QStringLiteral("ventas.sql"));
    WriteBytes(file, "select 'Facturaci\xF3n'\n--*--\n");
    pick("FileMenu(1)", file);
    ASSERT_EQ(window->FileName(), file);
    EXPECT_EQ(window->editor().text(), QStringLiteral("select 'Facturación'\r\n--*--\r\n"));

    window->AddMsgText(QStringLiteral("select 'año'"));
    pick("FileMenu(2)");  // &Save
    EXPECT_EQ(ReadBytes(file), QByteArray("select 'Facturaci\xF3n'\n--*--\nselect 'a\xF1o'"));
}

}  // namespace
