// The SQL Window Options window, offscreen: what it keeps in Options.ini, how its ticks reach
// the shared options, and the abbreviation help it hands to a SQL window.
#include "sqlwindow/sql_options_form.h"

#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "foundation/messages.h"
#include "sqlwindow/abbreviations.h"
#include "sqlwindow/sql_options.h"
#include "tasks/mdi_windows.h"
#include "tasks/window_kinds.h"
#include "tests/sqlwindow/recording_sql_window.h"
#include "tests/test_support.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <unistd.h>

namespace {

// INI section the options window reads and writes in Options.ini.
const QString kSection = QStringLiteral("SQL Options");

class SqlOptionsFormTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
    }
    void TearDown() override {
        App() = AppContext{};
        DataFolderTest::TearDown();
    }
    // Raw value of a key in that section of Options.ini, empty when the form never wrote it (see
    // MB).
    QString stored(const QString& key) const { return IniRead(kSection, key, App().optionsFile); }
};

TEST_F(SqlOptionsFormTest, TheTwoDisableBoxesAreKeptApart) {
    {
        // Scoped so the window is destroyed before the checks below. While it lives it is the
        // registered options window; afterwards the registry returns nullptr.
        SQLOptions window;
        EXPECT_EQ(SqlOptionsWindow(), &window);
        EXPECT_TRUE(window.AdjToData->isChecked());
        window.LogSessionDisableChk->setChecked(true);
        window.AdjBoth->setChecked(true);
        window.SkipConfirmRollback->setChecked(true);
        window.Unload();
    }
    EXPECT_EQ(SqlOptionsWindow(), nullptr);
    // Ticks are stored as "-1" for on and "0" for off.
    EXPECT_EQ(stored(QStringLiteral("Disable Log Session")), QStringLiteral("-1"));
    EXPECT_EQ(stored(QStringLiteral("Disable Abreviations")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("Skip Rollback Confirmation")), QStringLiteral("-1"));
    EXPECT_EQ(stored(QStringLiteral("Both")), QStringLiteral("-1"));
    EXPECT_TRUE(stored(QStringLiteral("MB")).isEmpty());

    // Resets the shared options to defaults, so only loading the form can put the stored values
    // back.
    SqlOptions() = SqlOptionsState{};
    SQLOptions restored;
    EXPECT_TRUE(restored.LogSessionDisableChk->isChecked());
    EXPECT_FALSE(restored.DisableAbrevChk->isChecked());
    EXPECT_TRUE(restored.AdjBoth->isChecked());
    // Loading puts the stored values in force.
    EXPECT_TRUE(SqlOptions().disableLogSession);
    EXPECT_TRUE(SqlOptions().skipConfirmRollback);
    EXPECT_FALSE(SqlOptions().disableAbbreviations);
    // The "Both" choice loads as width adjust 2.
    EXPECT_EQ(SqlOptions().colWidthAdjust, 2);
}

TEST_F(SqlOptionsFormTest, DisableTakesEffectAtOnceAndCloseTakesTheWidthChoice) {
    SQLOptions window;
    window.show();
    // The disable tick acts at once, with no OK needed: "* EMP" is no longer expanded.
    window.DisableAbrevChk->click();
    QString text = QStringLiteral("* EMP");
    ExpandAbbreviations(text);
    EXPECT_EQ(text, QStringLiteral("* EMP"));

    // A width choice is not applied on click; it stays 0 until OK, which applies AdjToCol as 1.
    window.AdjToCol->click();
    EXPECT_EQ(SqlOptions().colWidthAdjust, 0);
    window.CMdOk->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(SqlOptions().colWidthAdjust, 1);
}

TEST_F(SqlOptionsFormTest, AbbreviationHelpGoesToItsOwnSqlWindowColouredAndNotRun) {
    std::unique_ptr<RecordingDataForm> help;
    QStringList opened;
    // Registers a factory for SQL windows that records the requested file and builds a recording
    // window, so the help's text, verbs and runs can be inspected.
    Kinds().add(WindowKind{kTipoDataForm, [&](const QString& file) -> CommandWindow* {
                               opened << file;
                               help = std::make_unique<RecordingDataForm>();
                               help->Init(file);
                               return help.get();
                           },
                           {}});
    SQLOptions window;
    window.show();
    window.AbrevHelpCmd->click();

    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(opened, QStringList{QStringLiteral("AbrevHelp.txt")});
    ASSERT_TRUE(help);
    const QStringList lines = help->editor().text().split(QStringLiteral("\r\n"));
    // The header is 36 slashes, the title, then 35 slashes.
    EXPECT_EQ(lines.first(), QString(36, QLatin1Char('/')) + QStringLiteral(" Abreviaturas ") + QString(35, QLatin1Char('/')));
    EXPECT_TRUE(lines.contains(QStringLiteral("- gby incluye automáticamente los campos no agrupados del select.")));
    EXPECT_EQ(lines.count(QStringLiteral("--*--")), 6);
    // The help window is only coloured ("Colorate") and never run.
    EXPECT_EQ(help->verbs, QStringList{QStringLiteral("Colorate")});
    EXPECT_EQ(help->runs, 0);

    // Without a SQL window to show it in, the failure is shown and nothing else happens.
    help.reset();
    // With no SQL window kind registered, the help command shows a critical "not available" box.
    Kinds().remove(kTipoDataForm);
    window.AbrevHelpCmd->click();
    EXPECT_EQ(dialogs.last().icon, MsgIcon::Critical);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("not available")));
}


TEST(FetchMemoryLimit, MegabytesFromTheKeyElseHalfThePhysicalMemory) {
    // The pages are converted to qint64 before multiplying, so the product is computed in 64 bits.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const qint64 half = qint64(pages) * sysconf(_SC_PAGE_SIZE) / 2;
    ASSERT_GT(half, 0);
    // Empty, non-numeric or negative values fall back to half of physical memory. "0" stays 0, and
    // surrounding blanks are ignored. Megabytes are shifted left by 20, for example 512 →
    // 536870912 bytes.
    const struct {
        const char* value;
        qint64 bytes;
    } cases[] = {
        {"", half}, {"lots", half}, {"-5", half}, {"0", 0}, {" 512 ", 512LL << 20}, {"8192", 8192LL << 20},
    };
    for (const auto& c : cases) EXPECT_EQ(FetchMemoryLimitFrom(QString::fromLatin1(c.value)), c.bytes) << c.value;
}

TEST_F(SqlOptionsFormTest, TheFetchMemoryLimitIsReadFromOptionsIni) {
    // Written through the INI helper; 3 MB reads back as 3 × 1048576 = 3145728 bytes.
    IniWrite(kSection, kFetchMemoryLimitKey, QStringLiteral("3"), App().optionsFile);
    EXPECT_EQ(FetchMemoryLimit(), 3LL << 20);
}

}  // namespace
