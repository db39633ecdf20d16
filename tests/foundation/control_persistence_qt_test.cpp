#include "foundation/control_persistence_qt.h"

#include "foundation/ini_store.h"
#include "foundation/tags.h"
#include "tests/test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QWidget>
#include <memory>

namespace {

QString T(const char* text) { return QString::fromUtf8(text).replace(QLatin1Char('|'), kTagDot); }

struct ConnectForm {
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    QComboBox* servers = new QComboBox(form.get());
    QLineEdit* host = new QLineEdit(form.get());
    QCheckBox* keep = new QCheckBox(QStringLiteral("&Keep Password"), form.get());
    QLineEdit* untagged = new QLineEdit(form.get());
    QMenu* menu = new QMenu(QStringLiteral("&Options"), form.get());
    QAction* linCol = menu->addAction(QStringLiteral("Show &Line&&Col"));

    ConnectForm() {
        form->setObjectName(QStringLiteral("Connect"));
        form->setProperty("tag", T("|Rsz=Default|"));
        servers->setEditable(true);
        servers->setProperty("tag", QStringLiteral("Name=Servers,Auto=Ini Save,Rsz=W"));
        host->setProperty("tag", T("|Name=Host||Rsz=N|"));
        keep->setProperty("tag", QStringLiteral("Auto=Ini"));
        linCol->setCheckable(true);
        linCol->setProperty("tag", QStringLiteral("Auto=ini"));
    }
};

class QtPersistenceTest : public DataFolderTest {
protected:
    void TearDown() override {
        SetSendToWindowHandler({});
        DataFolderTest::TearDown();
    }
    QString options() const { return dataPath("Options.ini"); }
    QString read(const QString& key) const { return IniRead("Connect Options", key, options()); }
};

TEST_F(QtPersistenceTest, AWindowAndItsControlsRoundTripThroughOptionsIni) {
    {
        ConnectForm saved;
        saved.form->setGeometry(100, 120, 400, 300);
        saved.servers->addItems({"alpha", "beta"});
        saved.servers->setEditText("beta");
        saved.host->setText("db01");
        saved.keep->setChecked(true);
        saved.linCol->setChecked(true);
        saved.untagged->setText("never stored");
        SaveWindowQt(saved.form.get(), "Connect Options", options());
        EXPECT_EQ(GetTagValue("Mod", saved.servers->property("tag").toString()), "0");
    }
    EXPECT_EQ(read("Pos"), "1500, 1800, 6000, 4500");
    EXPECT_EQ(read("Servers_1"), "beta");
    EXPECT_EQ(read("Servers_2"), "alpha");
    EXPECT_EQ(read("Host"), "db01");
    EXPECT_EQ(read("Keep Password"), "-1");
    EXPECT_EQ(read("Show LineCol"), "x");
    EXPECT_EQ(IniSectionKeys("Connect Options", options()).size(), 6);

    ConnectForm restored;
    QObject* commandedWindow = nullptr;
    QString command;
    SetSendToWindowHandler([&](WindowAdapter& window, const QString& verb) {
        commandedWindow = window.object();
        command = verb;
    });
    RestoreWindowQt(restored.form.get(), "Connect Options", options());

    EXPECT_EQ(restored.form->geometry(), QRect(100, 120, 400, 300));
    ASSERT_EQ(restored.servers->count(), 2);
    EXPECT_EQ(restored.servers->itemText(0), "beta");
    EXPECT_EQ(restored.servers->currentText(), "beta");
    EXPECT_EQ(restored.host->text(), "db01");
    EXPECT_TRUE(restored.keep->isChecked());
    EXPECT_TRUE(restored.linCol->isChecked());
    EXPECT_EQ(commandedWindow, restored.form.get());
    EXPECT_EQ(command, "Show LineCol");
}

TEST_F(QtPersistenceTest, AMaximizedWindowKeepsItsNormalGeometry) {
    {
        ConnectForm saved;
        saved.form->setGeometry(100, 120, 400, 300);
        saved.form->setWindowState(Qt::WindowMaximized);
        SaveWindowQt(saved.form.get(), "Connect Options", options());
    }
    EXPECT_EQ(read("Pos"), "1500, 1800, 6000, 4500, Max");

    ConnectForm restored;
    RestoreWindowQt(restored.form.get(), "Connect Options", options());
    EXPECT_TRUE(restored.form->isMaximized());
    EXPECT_EQ(restored.form->normalGeometry(), QRect(100, 120, 400, 300));
}

TEST_F(QtPersistenceTest, SingleControlsGoToTheWindowsOwnIniFile) {
    ConnectForm form;
    form.servers->addItem("gamma");
    form.servers->setEditText("delta");
    form.linCol->setChecked(true);
    SaveControlQt(form.servers);
    SaveControlQt(form.linCol);
    EXPECT_EQ(IniRead("Form Controls", "Servers_1", dataPath("Connect.ini")), "delta");
    EXPECT_EQ(IniRead("Form Controls", "Show LineCol", dataPath("Connect.ini")), "x");

    ConnectForm other;
    RestoreControlQt(other.servers);
    EXPECT_EQ(other.servers->currentText(), "delta");
    EXPECT_EQ(other.host->text(), "");
}

TEST_F(QtPersistenceTest, AChosenFontIsSavedAndApplied) {
    const QStringList families = QFontDatabase::families();
    if (families.isEmpty()) GTEST_SKIP() << "no fonts on this machine";
    const QString family = families.first();
    {
        ConnectForm saved;
        saved.host->setProperty("tag", T("|Name=Host||Auto=Font||FontMod=1|"));
        QFont font(family);
        font.setPointSizeF(12.5);
        font.setBold(true);
        saved.host->setFont(font);
        SaveWindowQt(saved.form.get(), "Connect Options", options());
    }
    EXPECT_EQ(read("Font"), family + ", 13, Bold");

    ConnectForm restored;
    restored.host->setProperty("tag", T("|Name=Host||Auto=Font|"));
    restored.host->setFont(QFont(family, 8, -1, true));
    RestoreWindowQt(restored.form.get(), "Connect Options", options());
    EXPECT_EQ(restored.host->font().family(), family);
    EXPECT_EQ(restored.host->font().pointSize(), 13);
    EXPECT_TRUE(restored.host->font().bold());
    EXPECT_FALSE(restored.host->font().italic());
}

// The box shows lines; its file keeps them in CR LF, the line end MacroText and every reader of
// the file expect, and reads back without blank lines between them.
TEST_F(QtPersistenceTest, AMultiLineBoxKeepsItsFileInCrLf) {
    {
        QWidget form;
        form.setObjectName(QStringLiteral("GenTextForm"));
        auto* box = new QPlainTextEdit(&form);
        box->setProperty("tag", T("|Auto=Font,Ini||File=macros.txt||Rsz=WH|"));
        box->setPlainText(QStringLiteral("a = 1\nb = 2\n"));
        SaveWindowQt(&form, "Macros", options());
    }
    EXPECT_EQ(ReadBytes(dataPath("macros.txt")), QByteArray("a = 1\r\nb = 2\r\n"));

    QWidget form;
    form.setObjectName(QStringLiteral("GenTextForm"));
    auto* box = new QPlainTextEdit(&form);
    box->setProperty("tag", T("|Auto=Font,Ini||File=macros.txt|"));
    RestoreWindowQt(&form, "Macros", options());
    EXPECT_EQ(box->blockCount(), 3);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("a = 1\nb = 2\n"));
}

}  // namespace
