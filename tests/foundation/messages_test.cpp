/*
 * Tests the error and message routines through the fixture's scripted dialogs, which record every
 * box, text request, message window and busy-pointer change. Errors are pending state that report
 * routines format as "Pos: …\nSrc: …\nnumber - description" and that the check routines clear. A
 * prompt builder collects text for later boxes and the message window. Busy-pointer requests are
 * remembered while suppression is on. Each routine is noexcept and must absorb a dialog that
 * throws. `ErrorFromException` turns caught exceptions into error records.
 */
#include "foundation/messages.h"
#include "foundation/text_helpers.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace {

class MessagesTest : public DataFolderTest {
protected:
    // Busy, suppression and prompt state persist between calls, so each test starts with the
    // pointer allowed and off and an empty prompt.
    void SetUp() override {
        DataFolderTest::SetUp();
        BusyAllow();
        BusyOff();
        PromptSet({});
    }
};

// A dialog that fails on every call, as a box can when the display is gone.
class ThrowingDialogs : public ScriptedDialogs {
public:
    MsgAnswer message(const QString&, const QString&, MsgIcon, MsgButtons, std::optional<MsgAnswer>) override {
        throw RaisedError(1, "Dialogs", "no display");
    }
    bool askText(const QString&, const QString&, QString&, bool) override { throw std::runtime_error("gone"); }
    void showMessageWindow(const QString&) override { throw std::runtime_error("gone"); }
    void setBusyPointer(bool) override { throw std::runtime_error("gone"); }
};

TEST_F(MessagesTest, ReportErrorShowsPositionSourceAndNumberedDescription) {
    SetPendingError({5, "App", "Invalid procedure call"});
    // The text passed in becomes the "Pos:" line, and the pending error supplies the source,
    // number and description.
    ReportError("open task");

    ASSERT_EQ(dialogs.shown.size(), 1u);
    const auto box = dialogs.last();
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, MsgIcon::Critical);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
    EXPECT_EQ(box.text, "Pos: open task\nSrc: App\n5 - Invalid procedure call");
    // Reporting alone leaves the error for the caller to clear.
    EXPECT_TRUE(PendingError().isSet());
}

TEST_F(MessagesTest, ReportErrorWithExplicitErrorIgnoresThePendingOne) {
    SetPendingError({7, "Other", "pending"});
    ReportError("Ini", ErrorInfo{75, "IniWrite", "Path/File access error"});
    EXPECT_EQ(dialogs.last().text, "Pos: Ini\nSrc: IniWrite\n75 - Path/File access error");
    // The explicit error is the one shown, and the pending error keeps number 7 untouched.
    EXPECT_EQ(PendingError().number, 7);
}

// With nothing pending the call returns false and shows no box. After reporting it clears the
// error, so the next call shows nothing more.
TEST_F(MessagesTest, CheckErrorReportsAndClearsOnlyWhenAnErrorIsPending) {
    EXPECT_FALSE(CheckError("ToolsDo"));
    EXPECT_TRUE(dialogs.shown.empty());

    SetPendingError({13, "Tools", "Type mismatch"});
    EXPECT_TRUE(CheckError("ToolsDo"));
    EXPECT_EQ(dialogs.last().text, "Pos: ToolsDo\nSrc: Tools\n13 - Type mismatch");
    EXPECT_FALSE(PendingError().isSet());
    EXPECT_FALSE(CheckError("ToolsDo"));
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(MessagesTest, CheckFileErrorNamesTheLastFileUsed) {
    QString text;
    // Reading a missing file still returns true and records its path, and `CheckFileError` later
    // uses that path as the "File:" position.
    ASSERT_TRUE(ReadTextFile(dataPath("missing.txt"), text));
    EXPECT_FALSE(CheckFileError());

    SetPendingError({75, "Read", "Permission denied"});
    EXPECT_TRUE(CheckFileError());
    EXPECT_EQ(dialogs.last().text,
              "Pos: File: " + dataPath("missing.txt") + "\nSrc: Read\n75 - Permission denied");
    EXPECT_FALSE(PendingError().isSet());
}

TEST_F(MessagesTest, GeneralErrorBoxShowsSourceAndDescriptionAndClears) {
    SetPendingError({5, "Compile", "ORA-00942: table or view does not exist"});
    GeneralErrorBox();
    const auto box = dialogs.last();
    // An empty title and no error number: a fixed heading, a blank line, then "source:
    // description".
    EXPECT_EQ(box.title, "");
    EXPECT_EQ(box.icon, MsgIcon::Critical);
    EXPECT_EQ(box.text, "Ha ocurrido un error.\n\nCompile: ORA-00942: table or view does not exist");
    EXPECT_FALSE(PendingError().isSet());
}

// `PromptAddLine` adds a CRLF before its text and `PromptAddWord` adds a single blank, while
// `PromptSet` replaces everything.
TEST_F(MessagesTest, PromptBuilderJoinsLinesWithCrLfAndWordsWithABlank) {
    PromptSet("SELECT *");
    PromptAddLine("FROM dual");
    PromptAddWord("WHERE 1 = 1");
    EXPECT_EQ(PromptText(), "SELECT *\r\nFROM dual WHERE 1 = 1");
    PromptSet("new");
    EXPECT_EQ(PromptText(), "new");
}

TEST_F(MessagesTest, PromptAddIfCodeKeepsOnlyTheLineForTheHeadingCode) {
    // The heading sets the code to 3 and starts the text with "Error (3)". Only a line whose
    // leading number is exactly 3 is kept, so "31" does not match.
    PromptErrorHeading(3);
    PromptAddIfCode("2   File was not found.");
    PromptAddIfCode("3   Path was not found.");
    PromptAddIfCode("5   Access denied.");
    PromptAddIfCode("31  A general failure occurred.");
    EXPECT_EQ(PromptCode(), 3);
    EXPECT_EQ(PromptText(), "Error (3)\r\n3   Path was not found.");
}

TEST_F(MessagesTest, PromptShowIsAWarningWithTheGivenTitle) {
    PromptErrorHeading(2);
    PromptShow("Shell");
    const auto box = dialogs.last();
    EXPECT_EQ(box.title, "Shell");
    EXPECT_EQ(box.text, "Error (2)");
    EXPECT_EQ(box.icon, MsgIcon::Warning);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
}

TEST_F(MessagesTest, BusyPointerFollowsSuppression) {
    // A `BusyOn` while suppressed is remembered: `BusyAllow` then shows the busy pointer.
    BusySuppress();
    EXPECT_FALSE(dialogs.busy);
    BusyOn();
    EXPECT_FALSE(dialogs.busy);

    BusyAllow();
    EXPECT_TRUE(dialogs.busy);
    BusyOff();
    EXPECT_FALSE(dialogs.busy);
    BusyOn();
    EXPECT_TRUE(dialogs.busy);

    // Suppressed while busy: the default pointer shows and BusyOn/BusyOff no longer touch it.
    BusySuppress();
    EXPECT_FALSE(dialogs.busy);
    // Setting the recorder's flag by hand makes any call visible: it stays true, proving `BusyOff`
    // left the pointer alone.
    dialogs.busy = true;
    BusyOff();
    EXPECT_TRUE(dialogs.busy);
    BusyAllow();
}

TEST_F(MessagesTest, ShowMessageShowsPromptTextUntilHidden) {
    PromptSet("Connecting");
    PromptAddLine("scott@orcl");
    ShowMessage();
    EXPECT_TRUE(dialogs.messageWindowVisible);
    // The window receives the prompt text with its CRLF kept as built.
    EXPECT_EQ(dialogs.last("messageWindow").text, "Connecting\r\nscott@orcl");
    HideMessage();
    EXPECT_FALSE(dialogs.messageWindowVisible);
}

TEST_F(MessagesTest, AskTextChangesTheValueOnlyOnOk) {
    QString value = "old";
    // With no scripted text queued, the recorder answers as a cancel, so the value keeps "old".
    EXPECT_FALSE(AskText("CHECK-OUT", "Razon para check-out", value));
    EXPECT_EQ(value, "old");

    dialogs.texts.push_back("new reason");
    EXPECT_TRUE(AskText("CHECK-OUT", "Razon para check-out", value));
    EXPECT_EQ(value, "new reason");
    EXPECT_EQ(dialogs.last("askText").title, "CHECK-OUT");
    EXPECT_EQ(dialogs.last("askText").text, "Razon para check-out");
}

TEST_F(MessagesTest, FailingDialogsNeverEscapeTheRoutines) {
    // The routines are called from error paths and destructors: they promise not to throw, so a
    // dialog that throws inside them would end the program rather than fail here.
    static_assert(noexcept(ReportError(QString())) && noexcept(CheckError(QString())) && noexcept(GeneralErrorBox()) &&
                  noexcept(PromptShow(QString())) && noexcept(ShowMessage()) && noexcept(BusyOn()) &&
                  noexcept(BusySuppress()) && noexcept(BusyAllow()));
    // Every routine below must return normally. A report still leaves the error set, the check and
    // general-box routines still clear it, and the suppression flag still changes.
    ThrowingDialogs broken;
    SetDialogs(&broken);
    SetPendingError({5, "App", "Invalid procedure call"});
    ReportError("open task");
    EXPECT_TRUE(PendingError().isSet()) << "a failed report still leaves the error to its caller";
    EXPECT_TRUE(CheckError("open task"));
    EXPECT_FALSE(PendingError().isSet());
    SetPendingError({5, "App", "again"});
    GeneralErrorBox();
    EXPECT_FALSE(PendingError().isSet());
    PromptShow("t");
    ShowMessage();
    BusyOn();
    BusySuppress();
    EXPECT_TRUE(BusySuppressed()) << "the flag is set even though the pointer could not change";
    BusyAllow();
    EXPECT_FALSE(BusySuppressed());
    QString value = "kept";
    EXPECT_FALSE(AskText("t", "l", value));
    EXPECT_EQ(value, "kept");
    // Puts the recorder back so later calls reach a working dialog.
    SetDialogs(&dialogs);
}

TEST(ErrorFromException, ARaisedErrorKeepsItsOwnAndAnyOtherTakesTheCallersNumberAndSource) {
    // The raw bytes are the `what()` text, which is read as UTF-8.
    const RaisedError raised(429, "Main", "Cannot create the container");
    const std::runtime_error plain("fall\xC3\xB3 la tabla");  // what() is UTF-8 text
    const struct {
        const std::exception* caught;
        int number;
        ErrorInfo expected;
    } cases[] = {
        {&raised, 5, {429, "Main", "Cannot create the container"}},
        {&raised, -1, {429, "Main", "Cannot create the container"}},
        {&plain, 5, {5, "Tools", QString::fromUtf8("fall\xC3\xB3 la tabla")}},
        {&plain, -1, {-1, "Tools", QString::fromUtf8("fall\xC3\xB3 la tabla")}},
    };
    // A `RaisedError` keeps its own number and source whatever the caller passes. Any other
    // exception takes the caller's number and source, even -1, with `what()` as the description,
    // and `ExceptionText` returns that same description.
    for (const auto& c : cases) {
        const ErrorInfo error = ErrorFromException(*c.caught, "Tools", c.number);
        EXPECT_EQ(error.number, c.expected.number) << c.caught->what();
        EXPECT_EQ(error.source, c.expected.source) << c.caught->what();
        EXPECT_EQ(error.description, c.expected.description) << c.caught->what();
        EXPECT_EQ(ExceptionText(*c.caught), c.expected.description);
    }
    // With no number given, a plain exception gets 5.
    EXPECT_EQ(ErrorFromException(plain, "Tools").number, 5);
}

}  // namespace
