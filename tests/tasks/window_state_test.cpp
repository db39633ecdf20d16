/*
 * Tests how a task's open windows are written to "Open Window N" sections and result files, and
 * how they are rebuilt from them. FakeHost plays the main window, with tab 1 as the notes window.
 * FakeWindow saves and reads its own keys and appends to the shared events list, so tests can
 * check the order of saves, restores and unloads. The fixture opens a SQLite local database with
 * the activity table, selects task 10000001 named "windows", and registers test kinds whose
 * factories record each restore request and can be told to throw. Tests write sections, call the
 * load, close and result-row functions, then read back the INI file, tabs, activity rows and
 * dialogs.
 */
#include "db/connection.h"
#include "db/recordset.h"
#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "foundation/safe_save.h"
#include "foundation/startup.h"
#include "tasks/activity_log.h"
#include "tasks/task_store.h"
#include "tasks/window_kinds.h"
#include "tasks/window_state.h"
#include "tests/test_support.h"

#include <QFile>
#include <cerrno>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

// Test kinds: documents found again by their file, source windows under the cache-age rule,
// and kinds with no rule of their own.
const QString kTipoDoc = QStringLiteral("TestDoc");
const QString kTipoOtherDoc = QStringLiteral("TestOtherDoc");
const QString kTipoSource = QStringLiteral("TestSource");
const QString kTipoList = QStringLiteral("TestList");
const QString kTipoLocks = QStringLiteral("TestLocks");
const QString kTipoNoRestore = QStringLiteral("TestNoRestore");
// Listed so TearDown can remove every kind the fixture adds to the global registry, including the
// one that is never recreated.
const QString kTestKinds[] = {kTipoDoc, kTipoOtherDoc, kTipoSource, kTipoList, kTipoLocks, kTipoNoRestore};

// What the fakes saw, in order.
std::vector<QString> events;

// A window kind that saves one key of its own and remembers how it was restored.
class FakeWindow : public RestorableWindow {
public:
    FakeWindow(QString tipo, QString caption, QString text)
        : tipo_(std::move(tipo)), caption_(std::move(caption)), text_(std::move(text)) {}
    QString Tipo() const override { return tipo_; }
    QString Caption() const override { return caption_; }
    // Writes FileName as well as Texto, so a document window saved here still passes the FileName
    // rule when reopened. The event string lets tests check which section each window saved into.
    void SaveState(const QString& section) override {
        WriteTaskKey(section, QStringLiteral("Texto"), text_);
        WriteTaskKey(section, QStringLiteral("FileName"), fileName_);
        events.push_back(QStringLiteral("save ") + text_ + QStringLiteral(" in ") + section);
    }
    // Captures the restoring flag and the index before reading anything, so tests see the state
    // LoadTaskWindows sets up around each call. The throw comes after the keys are read, so a
    // window whose restore fails still carries its text into its tab.
    void RestoreState(const QString& section) override {
        restoredDuringRestore = RestoringWindows();
        indexAtRestore = TaskOpenWindowIndex();
        text_ = ReadTaskKey(section, QStringLiteral("Texto"));
        fileName_ = ReadTaskKey(section, QStringLiteral("FileName"));
        events.push_back(QStringLiteral("restore ") + text_ + QStringLiteral(" from ") + section);
        if (failRestore) throw std::runtime_error("restore failed");
    }
    QString text() const { return text_; }

    bool failRestore = false;
    bool restoredDuringRestore = false;
    // The section index seen during RestoreState, before RegisterTab renumbers the window by its
    // tab.
    int indexAtRestore = 0;

private:
    QString tipo_, caption_, text_;
    // A non-empty default FileName, so a document window opened with open() and saved at close is
    // not skipped on reopening for lack of a file.
    QString fileName_ = QStringLiteral("f.txt");
};

// The main window's side: tab 1 is the task notes window, which keeps no section.
class FakeHost : public WindowHost {
public:
    // Tab 1 is a null placeholder for the notes window. Positions are 1-based, so TabWindow and
    // UnloadTab subtract one, and restoredTexts skips the null entry.
    FakeHost() { tabs.push_back(nullptr); }
    void ShowMainWindow() override { events.push_back(QStringLiteral("show main")); }
    void RegisterTab(RestorableWindow& window) override {
        tabs.push_back(&window);
        // The index equals the new tab's 1-based position: the first window registered gets 2, the
        // next 3. This is the numbering UnloadTask later gives the sections.
        window.SetTaskOpenWindowIndex(int(tabs.size()));
    }
    int SelectedTabPosition() const override { return selected; }
    int TabCount() const override { return int(tabs.size()); }
    RestorableWindow* TabWindow(int position) const override { return tabs[size_t(position - 1)]; }
    void UnloadTab(int position) override {
        // As a real window's close handler does when the program unloads it.
        if (RestorableWindow* w = tabs[size_t(position - 1)]) WindowQueryUnload(*w, CloseReason::Program);
        events.push_back(QStringLiteral("unload tab %1").arg(position));
        // Erased only after unloading, so the positions of lower tabs stay valid while the tabs
        // are unloaded from the last back.
        tabs.erase(tabs.begin() + position - 1);
    }
    void UnloadRemainingWindows() override { events.push_back(QStringLiteral("unload rest")); }

    // A window opened by the user while the task is open.
    FakeWindow& open(const QString& tipo, const QString& text) {
        // The host owns these windows and tabs only points into owned, so the windows live until
        // the host is replaced.
        owned.push_back(std::make_unique<FakeWindow>(tipo, QStringLiteral("Caption of ") + text, text));
        RegisterTab(*owned.back());
        return *owned.back();
    }

    std::vector<RestorableWindow*> tabs;
    std::vector<std::unique_ptr<FakeWindow>> owned;
    // The position reported as selected; UnloadTask stores it under State, Selected Tab.
    int selected = 2;
};

class WindowStateTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        events.clear();
        // CurrentTask and ActivityLog are process-wide, so each test starts from empty state
        // instead of what the previous test left.
        CurrentTask() = TaskContext{};
        ActivityLog() = ActivityLogState{};
        db_ = db::CreateOdbcConnection();
        // A SQLite file in the test data folder. The activity table is created so logged discards
        // and closes can be counted.
        ASSERT_TRUE(db_->open(SqliteConnectionString(dataPath(QStringLiteral("local.db3"))), {}, {}));
        ASSERT_TRUE(db_->execute(QString::fromLatin1(kActivityTableSql)));
        App().localDb = db_.get();
        // The task id and the Name written next are the taskid and taskname the activity rows are
        // checked against.
        SelectTask(10000001);
        WriteTaskKey(QStringLiteral("Task"), QStringLiteral("Name"), QStringLiteral("windows"));
        AttachActivityLogger(QStringLiteral("windows"));
        for (const QString& tipo : {kTipoDoc, kTipoOtherDoc, kTipoSource, kTipoList, kTipoLocks}) {
            WindowKind kind;
            kind.tipo = tipo;
            // Each factory records the request before it may throw, so requests lists every index
            // that reached a factory, including the one that fails.
            kind.restore = [this, tipo](const WindowRestoreRequest& r) -> RestorableWindow* {
                requests.push_back(r);
                if (throwFor == r.index) throw std::runtime_error("cannot create");
                host.owned.push_back(std::make_unique<FakeWindow>(tipo, QString(), QString()));
                // Only the window built for failRestoreFor throws, from RestoreState; the factory
                // itself succeeds.
                host.owned.back()->failRestore = failRestoreFor == r.index;
                return host.owned.back().get();
            };
            // Only the two document kinds demand a FileName and only TestSource is under the
            // cache-age rule, so the other kinds show that these rules stay with the kinds that
            // asked for them.
            kind.restoredByFileName = tipo == kTipoDoc || tipo == kTipoOtherDoc;
            kind.cachedSource = tipo == kTipoSource;
            Kinds().add(std::move(kind));
        }
        // A kind that opens windows but is not recreated.
        Kinds().add(WindowKind{kTipoNoRestore, [](const QString&) -> CommandWindow* { return nullptr; }, {}});
    }
    void TearDown() override {
        // Kinds() outlives the fixture, and these factories capture this, so each test kind is
        // removed before the fixture goes.
        for (const QString& tipo : kTestKinds) Kinds().remove(tipo);
        App().localDb = nullptr;
        db_->close();
        DataFolderTest::TearDown();
    }

    void section(int index, const QString& tipo, const QString& text,
                 const QString& fileName = QStringLiteral("f.txt")) {
        // Writes the three keys a restored window is built from. An empty fileName makes a section
        // that the document kinds must skip.
        const QString s = OpenWindowSection(index);
        WriteTaskKey(s, QStringLiteral("Tipo"), tipo);
        WriteTaskKey(s, QStringLiteral("Texto"), text);
        WriteTaskKey(s, QStringLiteral("FileName"), fileName);
    }
    // The texts of the restored windows, in tab order.
    std::vector<QString> restoredTexts() const {
        std::vector<QString> out;
        for (RestorableWindow* w : host.tabs)
            if (w) out.push_back(static_cast<FakeWindow*>(w)->text());
        return out;
    }
    std::vector<int> sectionsOnDisk() const {
        // Drops the INI cache so the answer reflects the file itself, not sections still held in
        // memory.
        IniForgetCache();
        std::vector<int> out;
        for (const QString& name : IniSectionNames(TaskContentsFile()))
            if (name.startsWith(QStringLiteral("Open Window "))) out.push_back(name.mid(12).toInt());
        std::sort(out.begin(), out.end());
        return out;
    }
    qlonglong activityCount(const QString& where = QString()) {
        auto rs = db_->openRecordset(QStringLiteral("select count(*) from activity ") + where);
        EXPECT_TRUE(rs);
        rs->moveFirst();
        // Returns count(*) of the rows matching where, which is appended as raw SQL after the
        // table name.
        return rs->value(0).toLongLong();
    }

    std::unique_ptr<db::Connection> db_;
    FakeHost host;
    std::vector<WindowRestoreRequest> requests;
    // The section index whose factory throws; 0 matches none, since section indexes start at 1.
    int throwFor = 0;
    int failRestoreFor = 0;
};

TEST_F(WindowStateTest, GapsAreToleratedAmongTheFirstTenSectionsOnly) {
    // Each case lists the sections present and the texts expected in tab order. Gaps among 1 to 10
    // are skipped, but past 10 the scan stops at the first missing index: 12 is lost when 11 is
    // absent, while a lone 11 is still found.
    const struct {
        std::vector<int> present;
        std::vector<QString> restored;
    } cases[] = {
        {{1, 2, 5}, {QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w5")}},
        {{1, 12}, {QStringLiteral("w1")}},
        {{2, 10, 11, 12}, {QStringLiteral("w2"), QStringLiteral("w10"), QStringLiteral("w11"), QStringLiteral("w12")}},
        {{11}, {QStringLiteral("w11")}},
    };
    for (const auto& c : cases) {
        // Every case starts with no sections and a fresh host whose only tab is the notes
        // placeholder.
        for (int i = 1; i <= kMaxOpenWindows; ++i) ForgetWindowState(i);
        host = FakeHost{};
        for (int i : c.present) section(i, kTipoList, QStringLiteral("w%1").arg(i));
        LoadTaskWindows(host);
        // The number of sections labels which case failed.
        EXPECT_EQ(restoredTexts(), c.restored) << c.present.size();
    }
}

TEST_F(WindowStateTest, EachWindowIsRestoredFromItsSectionWhileRestoring) {
    section(1, kTipoList, QStringLiteral("list"));
    section(3, QStringLiteral("testLOCKS"), QStringLiteral("locks"));  // Tipo matched without regard to case
    LoadTaskWindows(host);
    EXPECT_FALSE(RestoringWindows());
    ASSERT_EQ(host.owned.size(), 2u);
    // During restore each window's index is its section number, gap included, not yet its tab
    // position.
    EXPECT_EQ(host.owned[0]->indexAtRestore, 1);
    EXPECT_EQ(host.owned[1]->indexAtRestore, 3);
    EXPECT_TRUE(host.owned[0]->restoredDuringRestore);
    // After restoring, the index follows the tab (tab 1 is the notes window).
    EXPECT_EQ(host.owned[0]->TaskOpenWindowIndex(), 2);
    EXPECT_EQ(host.owned[1]->TaskOpenWindowIndex(), 3);
    // The main window is shown before any window is restored.
    EXPECT_EQ(events.front(), QStringLiteral("show main"));
}

TEST_F(WindowStateTest, WindowsThatCannotBeRecreatedAreSkipped) {
    section(1, kTipoDoc, QStringLiteral("no file"), QString());  // nothing is created
    section(2, kTipoOtherDoc, QStringLiteral("no file either"), QString());
    section(3, QStringLiteral("Unknown"), QStringLiteral("unknown"));
    section(4, kTipoList, QStringLiteral("factory throws"));
    section(5, kTipoList, QStringLiteral("restore throws"));
    section(6, kTipoDoc, QStringLiteral("sql"), QStringLiteral("Queries-1.txt"));
    section(7, kTipoNoRestore, QStringLiteral("not recreated"));
    // The FileName rule belongs to the kinds that asked for it.
    section(8, kTipoList, QStringLiteral("list without file"), QString());
    // The factory for section 4 throws, so no window exists for it. The window for section 5 is
    // made but throws in RestoreState.
    throwFor = 4;
    failRestoreFor = 5;
    LoadTaskWindows(host);

    std::vector<int> asked;
    for (const WindowRestoreRequest& r : requests) asked.push_back(r.index);
    // Only 4, 5, 6 and 8 reach a factory: 1 and 2 lack the FileName their kind needs, 3 has no
    // registered kind, and 7's kind has no restore function.
    EXPECT_EQ(asked, (std::vector<int>{4, 5, 6, 8}));
    // requests[2] is section 6, and the request carries its FileName, section name and kind.
    EXPECT_EQ(requests[2].fileName, QStringLiteral("Queries-1.txt"));
    EXPECT_EQ(requests[2].section, QStringLiteral("Open Window 6"));
    EXPECT_EQ(requests[2].tipo, kTipoDoc);
    // The window whose restore failed exists, so it still gets its tab.
    EXPECT_EQ(restoredTexts(), (std::vector<QString>{QStringLiteral("restore throws"), QStringLiteral("sql"),
                                                     QStringLiteral("list without file")}));
    // The restoring flag is cleared even though a factory and a restore threw.
    EXPECT_FALSE(RestoringWindows());
}

TEST_F(WindowStateTest, RegisteringARecreationKeepsTheRulesOfTheKind) {
    std::vector<int> replaced;
    // The new factory is installed on the existing TestDoc kind, whose restoredByFileName flag
    // stays set.
    RegisterWindowKind(kTipoDoc, [this, &replaced](const WindowRestoreRequest& r) -> RestorableWindow* {
        replaced.push_back(r.index);
        host.owned.push_back(std::make_unique<FakeWindow>(kTipoDoc, QString(), QString()));
        return host.owned.back().get();
    });
    section(1, kTipoDoc, QStringLiteral("no file"), QString());
    section(2, kTipoDoc, QStringLiteral("sql"), QStringLiteral("Queries-1.txt"));
    LoadTaskWindows(host);
    // Section 1 is still skipped for its empty FileName, so only section 2 reaches the new
    // factory.
    EXPECT_EQ(replaced, std::vector<int>{2}) << "the FileName rule stays";
    EXPECT_TRUE(requests.empty()) << "the new factory replaced the old one";
    EXPECT_EQ(restoredTexts(), std::vector<QString>{QStringLiteral("sql")});

    // A new kind gets no rule; an empty factory removes the kind.
    RegisterWindowKind(QStringLiteral("TestNew"), [](const WindowRestoreRequest&) -> RestorableWindow* { return nullptr; });
    ASSERT_NE(Kinds().find(QStringLiteral("TestNew")), nullptr);
    EXPECT_FALSE(Kinds().find(QStringLiteral("TestNew"))->restoredByFileName);
    EXPECT_FALSE(Kinds().find(QStringLiteral("TestNew"))->cachedSource);
    // Passing nullptr removes the kind entirely rather than leaving it without a factory.
    RegisterWindowKind(QStringLiteral("TestNew"), nullptr);
    EXPECT_EQ(Kinds().find(QStringLiteral("TestNew")), nullptr);
}

TEST_F(WindowStateTest, SourceWindowsWithAStaleCacheAreDiscardedAndLogged) {
    const QDateTime now = QDateTime::currentDateTime();
    // Cases fill sections 1 to 4 in order. Eight days is past the default 7-day limit and is
    // discarded, and six days is within it. An empty or unparseable date keeps the window.
    const struct {
        QString loadFromDBDate;
        bool recreated;
    } cases[] = {
        {TaskDateText(now.addDays(-8)), false},
        {TaskDateText(now.addDays(-6)), true},
        {QString(), true},
        {QStringLiteral("yesterday-ish"), true},
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString s = OpenWindowSection(++i);
        WriteTaskKey(s, QStringLiteral("Tipo"), kTipoSource);
        WriteTaskKey(s, QStringLiteral("Texto"), QStringLiteral("source %1").arg(i));
        WriteTaskKey(s, QStringLiteral("LoadFromDBDate"), c.loadFromDBDate);
        // ObjName, FromServer and ActualTextFName are what the discard log copies into object,
        // server and filename.
        WriteTaskKey(s, QStringLiteral("ObjName"), QStringLiteral("PACKAGE BODY SCOTT.PK_%1").arg(i));
        WriteTaskKey(s, QStringLiteral("FromServer"), QStringLiteral("prod"));
        WriteTaskKey(s, QStringLiteral("ActualTextFName"), QStringLiteral("PK_%1.pkb").arg(i));
    }
    // The rule belongs to the kinds that asked for it.
    const QString other = OpenWindowSection(++i);
    WriteTaskKey(other, QStringLiteral("Tipo"), kTipoList);
    WriteTaskKey(other, QStringLiteral("Texto"), QStringLiteral("list"));
    // Thirty days old, but TestList has no cache rule, so this window is still restored.
    WriteTaskKey(other, QStringLiteral("LoadFromDBDate"), TaskDateText(now.addDays(-30)));
    LoadTaskWindows(host);
    EXPECT_EQ(restoredTexts(), (std::vector<QString>{QStringLiteral("source 2"), QStringLiteral("source 3"),
                                                     QStringLiteral("source 4"), QStringLiteral("list")}));

    auto rs = db_->openRecordset(QStringLiteral(
        "select action, object, result, server, filename, filenameprev, taskid, taskname from activity"));
    ASSERT_TRUE(rs);
    // Exactly one row: only section 1 was discarded, and restoring the others logged nothing.
    ASSERT_EQ(rs->recordCount(), 1);
    rs->moveFirst();
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("Cache discarded"));
    EXPECT_EQ(rs->value(1).toString(), QStringLiteral("PACKAGE BODY SCOTT.PK_1"));
    EXPECT_EQ(rs->value(2).toString(), QStringLiteral("Task cache too old"));
    EXPECT_EQ(rs->value(3).toString(), QStringLiteral("prod"));
    EXPECT_EQ(rs->value(4).toString(), QStringLiteral("PK_1.pkb"));
    // filenameprev stays empty for a discard.
    EXPECT_EQ(rs->value(5).toString(), QString());
    // The task id and name come from SelectTask and the Name key written in SetUp.
    EXPECT_EQ(rs->value(6).toLongLong(), 10000001);
    EXPECT_EQ(rs->value(7).toString(), QStringLiteral("windows"));
}

TEST_F(WindowStateTest, CacheAgeLimitIsAnOption) {
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* setting;
        double days;
    } cases[] = {{"", 7}, {"2", 2}, {"0.5", 0.5}, {"abc", 7}, {"0", 7}, {"-3", 7}};
    // The limit falls back to 7 days when the option is empty, not a number, zero or negative.
    // Positive values, fractions included, are taken as written.
    for (const auto& c : cases) {
        IniWrite(kCacheAgeSection, kCacheAgeKey, QString::fromLatin1(c.setting), App().optionsFile);
        EXPECT_DOUBLE_EQ(CacheAgeLimitDays(), c.days) << c.setting;
    }
    IniWrite(kCacheAgeSection, kCacheAgeKey, QStringLiteral("2"), App().optionsFile);
    // With a 2-day limit, a cache 3 days old is too old and one 1 day old is not.
    EXPECT_TRUE(SourceCacheTooOld(TaskDateText(now.addDays(-3)), now));
    EXPECT_FALSE(SourceCacheTooOld(TaskDateText(now.addDays(-1)), now));
}

TEST_F(WindowStateTest, UserCloseForgetsAndProgramCloseSaves) {
    // open registers these as tabs 2 and 3, so their sections are Open Window 2 and 3.
    FakeWindow& sql = host.open(kTipoDoc, QStringLiteral("sql"));
    FakeWindow& list = host.open(kTipoList, QStringLiteral("list"));
    // A program close saves each window's section with Tipo and Caption added to the keys the
    // window writes itself.
    WindowQueryUnload(sql, CloseReason::Program);
    WindowQueryUnload(list, CloseReason::Program);
    EXPECT_EQ(sectionsOnDisk(), (std::vector<int>{2, 3}));
    EXPECT_EQ(IniRead(QStringLiteral("Open Window 2"), QStringLiteral("Tipo"), TaskContentsFile()), kTipoDoc);
    EXPECT_EQ(IniRead(QStringLiteral("Open Window 2"), QStringLiteral("Caption"), TaskContentsFile()),
              QStringLiteral("Caption of sql"));
    EXPECT_EQ(IniRead(QStringLiteral("Open Window 3"), QStringLiteral("Texto"), TaskContentsFile()),
              QStringLiteral("list"));

    // The close box: the section goes at once, on disk.
    WindowQueryUnload(sql, CloseReason::User);
    // Only the closed window's section goes; section 3 stays.
    EXPECT_EQ(sectionsOnDisk(), (std::vector<int>{3}));
}

TEST_F(WindowStateTest, ClosingTheTaskRenumbersSectionsFromTabPositions) {
    // Left over from windows closed one by one, and from an older, longer session.
    section(2, kTipoList, QStringLiteral("a"));
    section(5, kTipoList, QStringLiteral("b"));
    section(9, kTipoDoc, QStringLiteral("c"), QStringLiteral("Queries-2.txt"));
    section(40, kTipoLocks, QStringLiteral("stale"));  // past the gap rule: never restored
    // Sections 2, 5 and 9 become tabs 2 to 4 in index order, and the new window d takes tab 5.
    LoadTaskWindows(host);
    host.open(kTipoLocks, QStringLiteral("d"));
    // Tab 3 is the position reported as selected when the task closes.
    host.selected = 3;

    UnloadTask(host);
    // Sections are rewritten to match tab positions 2 to 5. The old 9 and 40 are gone, and tab 1
    // has none.
    EXPECT_EQ(sectionsOnDisk(), (std::vector<int>{2, 3, 4, 5}));
    const struct {
        int index;
        const char* text;
        const QString& tipo;
    } expected[] = {{2, "a", kTipoList}, {3, "b", kTipoList}, {4, "c", kTipoDoc}, {5, "d", kTipoLocks}};
    for (const auto& e : expected) {
        EXPECT_EQ(IniRead(OpenWindowSection(e.index), QStringLiteral("Texto"), TaskContentsFile()),
                  QString::fromLatin1(e.text));
        EXPECT_EQ(IniRead(OpenWindowSection(e.index), QStringLiteral("Tipo"), TaskContentsFile()), e.tipo);
    }
    // The selected tab is saved as its position.
    EXPECT_EQ(ReadTaskKey(QStringLiteral("State"), QStringLiteral("Selected Tab")), QStringLiteral("3"));
    // Closing the task logs one Close row for it.
    EXPECT_EQ(activityCount(QStringLiteral("where action = 'Close' and taskid = 10000001")), 1);

    // Unloaded from the last tab to the first, each saving on the way out, then the rest.
    std::vector<QString> unloads;
    for (const QString& e : events)
        if (e.startsWith(QStringLiteral("unload")) || e.startsWith(QStringLiteral("save"))) unloads.push_back(e);
    // Each window saves into the section for its tab position just before its tab is unloaded; the
    // notes tab has no save.
    EXPECT_EQ(unloads, (std::vector<QString>{QStringLiteral("save d in Open Window 5"), QStringLiteral("unload tab 5"),
                                             QStringLiteral("save c in Open Window 4"), QStringLiteral("unload tab 4"),
                                             QStringLiteral("save b in Open Window 3"), QStringLiteral("unload tab 3"),
                                             QStringLiteral("save a in Open Window 2"), QStringLiteral("unload tab 2"),
                                             QStringLiteral("unload tab 1"), QStringLiteral("unload rest")}));

    // Reopening gives the same windows in the same order.
    events.clear();
    host = FakeHost{};
    // Reloading reads the renumbered sections, now with no gaps, and gives the same order.
    LoadTaskWindows(host);
    EXPECT_EQ(restoredTexts(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                     QStringLiteral("d")}));
}

TEST_F(WindowStateTest, ResultRowsGoToRstDatFiles) {
    // Two rows, the second with a null NAME, check that non-ASCII text and nulls survive the round
    // trip.
    db::Recordset rows;
    rows.appendField(QStringLiteral("ID"), db::Type::Integer);
    rows.appendField(QStringLiteral("NAME"), db::Type::VarChar, 30);
    for (int i = 1; i <= 2; ++i) {
        rows.addNew();
        rows.setValue(0, i);
        rows.setValue(1, i == 1 ? QVariant(QStringLiteral("año")) : QVariant());
        rows.update();
    }
    const QString s = OpenWindowSection(3);
    ASSERT_TRUE(SaveResultRows(s, &rows));
    // Data names the file as the section name plus .rst.dat, relative to the task folder.
    EXPECT_EQ(ReadTaskKey(s, QStringLiteral("Data")), QStringLiteral("Open Window 3.rst.dat"));
    const QString file = TaskPath(QStringLiteral("Open Window 3.rst.dat"));
    ASSERT_TRUE(QFileInfo::exists(file));

    const std::unique_ptr<db::Recordset> back = RestoreResultRows(s);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->recordCount(), 2);
    back->moveFirst();
    EXPECT_EQ(back->value(QStringLiteral("NAME")).toString(), QStringLiteral("año"));
    back->moveNext();
    EXPECT_EQ(back->value(0).toInt(), 2);
    // A null field comes back as an invalid QVariant, not as an empty string.
    EXPECT_FALSE(back->value(1).isValid());

    // No rows: no Data key, the old file stays, and nothing is restored.
    db::Recordset empty;
    empty.appendField(QStringLiteral("ID"), db::Type::Integer);
    // Saving no rows succeeds and drops the Data key from the file, but leaves the earlier
    // .rst.dat in place.
    ASSERT_TRUE(SaveResultRows(s, &empty));
    EXPECT_EQ(ReadTaskKey(s, QStringLiteral("Data")), QString());
    EXPECT_FALSE(ReadBytes(TaskContentsFile()).contains("Data="));
    EXPECT_TRUE(QFileInfo::exists(file));
    // Without Data, restore returns null.
    EXPECT_FALSE(RestoreResultRows(s));

    // A Data file that is gone or damaged restores nothing, with an error.
    WriteTaskKey(s, QStringLiteral("Data"), QStringLiteral("Open Window 3.rst.dat"));
    // Data now points at a file that exists but is not a result set, so restore fails and fills
    // error.description.
    WriteBytes(file, "not a result set");
    db::DbError error;
    EXPECT_FALSE(RestoreResultRows(s, &error));
    EXPECT_FALSE(error.description.isEmpty());
}

// A full disk at close: the rows saved before stay in their file and Data still names it, even
// when the window moved to another tab since; the user is told which file and why.
TEST_F(WindowStateTest, AFailedResultSaveKeepsTheRowsSavedBefore) {
    db::Recordset rows;
    rows.appendField(QStringLiteral("ID"), db::Type::Integer);
    rows.addNew();
    rows.setValue(0, 7);
    rows.update();
    // Saves from section 1 and restores once, so there is a file on disk and a recordset read from
    // it.
    ASSERT_TRUE(SaveResultRows(OpenWindowSection(1), &rows));
    const QString file = TaskPath(QStringLiteral("Open Window 1.rst.dat"));
    // The bytes that every failed save below must leave untouched.
    const QByteArray saved = ReadBytes(file);
    std::unique_ptr<db::Recordset> restored = RestoreResultRows(OpenWindowSection(1));
    ASSERT_TRUE(restored);
    const db::Recordset fresh = rows;  // rows of a new query: never saved

    // Each case clears Data in the target section and makes the next save fail. Data then names
    // the section 1 file when the rows were saved to it or restored from it, and stays empty for
    // rows never saved.
    struct Case {
        const char* name;
        const db::Recordset* rows;
        int section;         // where the window is saved now
        const char* kept;    // what Data names afterwards
    } cases[] = {
        {"same tab", &rows, 1, "Open Window 1.rst.dat"},
        {"moved tab, restored rows", restored.get(), 2, "Open Window 1.rst.dat"},
        {"moved tab, saved rows", &rows, 3, "Open Window 1.rst.dat"},
        {"moved tab, rows never saved", &fresh, 4, ""},
    };
    for (const Case& c : cases) {
        dialogs.shown.clear();
        WriteTaskKey(OpenWindowSection(c.section), QStringLiteral("Data"), QString());
        // Makes the save fail with ENOSPC, whose text "No space left on device" the dialog must
        // show.
        safe_save_testing::FailSave(1, ENOSPC);
        EXPECT_FALSE(SaveResultRows(OpenWindowSection(c.section), c.rows)) << c.name;
        EXPECT_EQ(ReadTaskKey(OpenWindowSection(c.section), QStringLiteral("Data")), QString::fromLatin1(c.kept)) << c.name;
        EXPECT_EQ(ReadBytes(file), saved) << c.name;
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.name;
        // The dialog names the file for the target section, not the one Data keeps.
        EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Open Window %1.rst.dat").arg(c.section))) << c.name;
        EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("No space left on device"))) << c.name;
    }
    // Turns the injected failure off so later tests save normally.
    safe_save_testing::FailSave(0, 0);
}

// A damaged result file at start: the window opens empty, the user is told, and the file is
// neither removed nor written over by the next save of a window without rows.
TEST_F(WindowStateTest, ADamagedResultFileIsToldAndLeftAlone) {
    const QString s = OpenWindowSection(2);
    const QString file = TaskPath(QStringLiteral("Open Window 2.rst.dat"));
    // Both a garbage file and an empty one count as damaged.
    for (const QByteArray& damaged : {QByteArray("not a result set"), QByteArray()}) {
        WriteBytes(file, damaged);
        WriteTaskKey(s, QStringLiteral("Data"), QStringLiteral("Open Window 2.rst.dat"));
        dialogs.shown.clear();
        EXPECT_FALSE(RestoreResultRows(s));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        // The dialog gives the file's full path.
        EXPECT_TRUE(dialogs.last().text.contains(file)) << dialogs.last().text.toStdString();
        db::Recordset none;
        none.appendField(QStringLiteral("ID"), db::Type::Integer);
        // A save without rows still succeeds, but must neither delete nor overwrite the damaged
        // file.
        EXPECT_TRUE(SaveResultRows(s, &none));
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(ReadBytes(file), damaged);
    }
}

}  // namespace
