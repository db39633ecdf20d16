// What the source window reads from its text (the object's header, the unit around the cursor)
// and the texts and files it builds from it.
#include "editor/source_header.h"

#include "foundation/encoding.h"
#include "foundation/safe_save.h"
#include "tests/test_support.h"
#include <cerrno>

#include <QDir>
#include <QFileInfo>

namespace {

// MatchHeaderLine reads a single line and is given the window's owner. Qualified names keep the
// owner written in the text, and the line passes through unchanged. Unqualified names get the
// given owner and a dot in front of the name in qualifiedLine. With an empty owner, as in "Package
// pk_x;", nothing is inserted and the line stays as typed.
TEST(SourceHeader, TheFirstKeywordInTableOrderNamesTheObject) {
    const struct {
        const char* line;
        const char* owner;
        const char* type;
        const char* foundOwner;
        const char* name;
        // owner is what the window passes in, while foundOwner is the owner the match reports.
        const char* compiled;  // the line as it goes into the compile text
    } cases[] = {
        // qualified: the owner comes from the text and the line stays
        {"CREATE OR REPLACE PROCEDURE hr.calc(a number) IS", "SCOTT", "PROCEDURE", "hr", "calc",
         "CREATE OR REPLACE PROCEDURE hr.calc(a number) IS"},
        // unqualified: the window's owner goes in front of the name
        {"PACKAGE BODY p IS", "HR", "PACKAGE BODY", "HR", "p", "PACKAGE BODY HR.p IS"},
        {"function   f_total return number", "HR", "FUNCTION", "HR", "f_total", "function HR.f_total return number"},
        {"create view V1 as", "demo", "VIEW", "demo", "V1", "create view demo.V1 as"},
        {"TRIGGER t_bi BEFORE INSERT ON x", "HR", "TRIGGER", "HR", "t_bi", "TRIGGER HR.t_bi BEFORE INSERT ON x"},
        {"Package pk_x;", "", "PACKAGE", "", "pk_x", "Package pk_x;"},
        // FUNCTION is tried before PACKAGE, wherever each stands in the line
        {"PACKAGE pk IS FUNCTION f,", "HR", "FUNCTION", "HR", "f", "PACKAGE pk IS FUNCTION HR.f,"},
        // a keyword without a name names nothing, and the line is left alone
        {"END PROCEDURE", "HR", "PROCEDURE", "HR", "", "END PROCEDURE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const SourceHeader h = MatchHeaderLine(QString::fromUtf8(c.line), QString::fromUtf8(c.owner));
        // found only says that a keyword was met. "END PROCEDURE" is found but has an empty name,
        // so callers must check name as well.
        EXPECT_TRUE(h.found);
        EXPECT_EQ(h.type, QString::fromUtf8(c.type));
        EXPECT_EQ(h.owner, QString::fromUtf8(c.foundOwner));
        EXPECT_EQ(h.name, QString::fromUtf8(c.name));
        EXPECT_EQ(h.qualifiedLine, QString::fromUtf8(c.compiled));
    }
    // With no keyword, qualifiedLine still holds the input, so a caller can use qualifiedLine
    // whether or not a header was found.
    const SourceHeader none = MatchHeaderLine(QStringLiteral("select 1 from dual"), QStringLiteral("HR"));
    EXPECT_FALSE(none.found);
    EXPECT_TRUE(none.name.isEmpty());
    EXPECT_EQ(none.qualifiedLine, QStringLiteral("select 1 from dual"));
}

TEST(SourceHeader, KeywordsCountAsWholeWordsOfCodeOnly) {
    const struct {
        const char* text;
        const char* type;
        const char* owner;
        const char* name;
        int line;
    } cases[] = {
        // inside names
        {"PACKAGE BODY HR.PKG_FUNCTIONS IS", "PACKAGE BODY", "HR", "PKG_FUNCTIONS", 0},
        {"VIEW HR.V_FUNCTION_X AS select 1 from dual", "VIEW", "HR", "V_FUNCTION_X", 0},
        {"CREATE OR REPLACE TRIGGER trg_package_log BEFORE INSERT ON t", "TRIGGER", "SCOTT", "trg_package_log", 0},
        // in comments, on their own lines, in front of the header and across lines
        {"-- copy of view V_SALES\r\nVIEW V_SALES_2 AS\r\nselect 1 from dual", "VIEW", "SCOTT", "V_SALES_2", 1},
        {"/* procedure old */ FUNCTION f RETURN number", "FUNCTION", "SCOTT", "f", 0},
        {"/* the package\r\n   body of x */\r\nPROCEDURE p IS", "PROCEDURE", "SCOTT", "p", 2},
        // in a literal or a quoted name
        {"TRIGGER t BEFORE INSERT ON x FOR EACH ROW WHEN (new.kind = 'VIEW')", "TRIGGER", "SCOTT", "t", 0},
        {"PROCEDURE \"BODY\" IS", "PROCEDURE", "SCOTT", "\"BODY\"", 0},
        // a member after a dot
        {"-- x\r\nIF rec.view THEN\r\nFUNCTION f", "FUNCTION", "SCOTT", "f", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const SourceHeader h = ParseHeader(QString::fromUtf8(c.text), QStringLiteral("SCOTT"));
        EXPECT_TRUE(h.found);
        EXPECT_EQ(h.type, QString::fromUtf8(c.type));
        EXPECT_EQ(h.owner, QString::fromUtf8(c.owner));
        // A quoted name keeps its double quotes in name.
        EXPECT_EQ(h.name, QString::fromUtf8(c.name));
        EXPECT_EQ(h.line, c.line);
    }
    // The name of a qualified header with a keyword in it stays as written.
    EXPECT_EQ(MatchHeaderLine(QStringLiteral("PACKAGE BODY HR.PKG_FUNCTIONS IS"), QStringLiteral("HR")).qualifiedLine,
              QStringLiteral("PACKAGE BODY HR.PKG_FUNCTIONS IS"));
    // Every keyword here sits in a comment or a literal, so nothing is found.
    EXPECT_FALSE(ParseHeader(QStringLiteral("-- view of sales\r\n/* procedure */ select 'FUNCTION x' from dual"),
                             QStringLiteral("SCOTT"))
                     .found);
}

// The word comes back in its own case, as "create" shows. It is empty when the text holds only
// blanks and comments. Words later in the text, even in a literal, never matter.
TEST(SourceHeader, FirstCodeWordSkipsCommentsAndBlanks) {
    const struct {
        const char* text;
        const char* word;
    } cases[] = {
        {"CREATE OR REPLACE VIEW v", "CREATE"},
        {"\r\n  \t-- CREATE a copy\r\n/* create\r\n */ create view v", "create"},
        {"-- made by CREATE scripts\r\nPROCEDURE p IS", "PROCEDURE"},
        {"PROCEDURE p IS BEGIN EXECUTE IMMEDIATE 'CREATE TABLE t (a number)'; END;", "PROCEDURE"},
        {"-- nothing but comments\r\n/* CREATE */", ""},
    };
    // The text goes into the failure message so a failing case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(FirstCodeWord(QString::fromUtf8(c.text)), QString::fromUtf8(c.word)) << c.text;
}

TEST(SourceHeader, ParseHeaderTakesTheFirstLineWithAKeyword) {
    const SourceHeader h = ParseHeader(
        QStringLiteral("-- invoices\r\n\r\nCREATE OR REPLACE PACKAGE BODY inv.pk_inv IS\r\n  PROCEDURE a;\r\nEND;"),
        QStringLiteral("HR"));
    EXPECT_TRUE(h.found);
    EXPECT_EQ(h.line, 2);
    EXPECT_EQ(h.type, QStringLiteral("PACKAGE BODY"));
    EXPECT_EQ(h.owner, QStringLiteral("inv"));
    EXPECT_EQ(h.name, QStringLiteral("pk_inv"));

    const SourceHeader none = ParseHeader(QStringLiteral("select 1\r\nfrom dual\r\n"), QStringLiteral("HR"));
    EXPECT_FALSE(none.found);
    EXPECT_TRUE(none.name.isEmpty());
    // When nothing is found, line is -1 rather than 0, so it cannot be mistaken for the first
    // line.
    EXPECT_EQ(none.line, -1);
}

// Units of a package, one commented out, and a separator before a plain statement.
const QString kPackage = QStringLiteral(
    "PACKAGE BODY p IS\r\n"
    "  PROCEDURE a IS BEGIN NULL; END;\r\n"
    "  -- FUNCTION old RETURN number;\r\n"
    "  function b RETURN number IS BEGIN RETURN 1; END;\r\n"
    "--*--\r\n"
    "select 1 from dual\r\n");

// This is the offset of the first occurrence of the fragment in kPackage, or -1 if it is absent.
// Each fragment used below occurs where the case names say.
int At(const char* what) { return int(kPackage.indexOf(QString::fromUtf8(what))); }

// FindUnitHeader looks back or forward from the cursor for the next unit keyword or the statement
// after a --*-- separator. It skips keywords in comments. Going forward it does not return a
// header at the cursor itself. When there is nothing further, it returns cursor - 1, as in the
// last case.
TEST(UnitHeader, FindUnitHeaderSkipsCommentedMatchesAndStopsAtSeparators) {
    const struct {
        const char* name;
        int cursor;
        bool backward;
        // The -4 cases begin the search four characters before the cursor. From PROCEDURE a that
        // reaches the package header at 0.
        int offset;
        int expected;
    } cases[] = {
        {"back from inside b", At("RETURN 1"), true, 0, At("function b")},
        {"back past the commented function", At("old RETURN"), true, 0, At("PROCEDURE a")},
        {"back from the statement after the separator", At("from dual"), true, 0, At("select 1")},
        {"back from the keyword itself, 4 before", At("PROCEDURE a"), true, -4, 0},
        {"back from the start", 2, true, -4, 0},
        {"forward from the top", 0, false, 0, At("PROCEDURE a")},
        {"forward past the commented function", At("PROCEDURE a"), false, 0, At("function b")},
        {"forward to the separator", At("function b"), false, 0, At("select 1")},
        {"forward with nothing left", At("from dual"), false, 0, At("from dual") - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindUnitHeader(kPackage, c.cursor, c.backward, c.offset), c.expected) << c.name;
}

// A keyword inside a longer word is no unit header: the dollar quotes of a PostgreSQL body
// ($function$) and names that contain the word.
TEST(UnitHeader, KeywordsInsideWordsAreNoHeaders) {
    // The $function$ quotes and my_function_rate contain the keyword only inside longer words.
    const QString text = QStringLiteral(
        "CREATE OR REPLACE FUNCTION public.area(r numeric)\r\n"
        " RETURNS numeric\r\n"
        " LANGUAGE plpgsql\r\n"
        "AS $function$\r\n"
        "begin\r\n"
        "  return my_function_rate * r * r;\r\n"
        "end;\r\n"
        "$function$\r\n");
    // indexOf is case-sensitive here, so this finds the uppercase FUNCTION on the first line, not
    // the lowercase $function$.
    const int header = int(text.indexOf(QStringLiteral("FUNCTION")));
    for (const char* inside : {"begin", "return my", "end;", "$function$\r\n"}) {
        // lastIndexOf picks the closing $function$ for the last fragment, so the cursor is at the
        // very end of the body.
        const int cursor = int(text.lastIndexOf(QString::fromUtf8(inside)));
        SCOPED_TRACE(inside);
        EXPECT_EQ(FindUnitHeader(text, cursor, true, 0), header);
        EXPECT_EQ(UnitHeaderLabel(CurrentUnitHeader(text, cursor)), QStringLiteral("FUNCTION public.area(r numeric) "));
    }
    // Because no later header exists, the forward search returns header - 1.
    EXPECT_EQ(FindUnitHeader(text, header, false, 0), header - 1) << "forward: no header past this one";
}

// CurrentUnitHeader finds the unit around the cursor. UnitHeaderLabel shortens it for display, and
// CodeCallText builds the call text for it.
TEST(UnitHeader, CurrentHeaderLabelAndCodeCall) {
    const QString text = QStringLiteral(
        "PACKAGE BODY pkg IS\r\n"
        "  PROCEDURE p_calc(a in number,\r\n"
        "                   b in varchar2) IS\r\n"
        "  BEGIN NULL; END;\r\n"
        "  FUNCTION f_total(x number) RETURN number is BEGIN RETURN x; END;\r\n"
        "END;");
    // Offset 5 lies inside the package's own header, yet an empty string comes back.
    EXPECT_TRUE(CurrentUnitHeader(text, 5).isEmpty()) << "no unit before the cursor";
    // Up to 10 characters after the cursor count: a cursor inside the keyword is in its unit.
    const int procedure = int(text.indexOf(QStringLiteral("PROCEDURE")));
    // From procedure - 2, the nine letters of PROCEDURE end 11 characters ahead, just past the
    // reach. From procedure + 1, they end 8 ahead, so that cursor is inside the unit.
    EXPECT_EQ(CurrentUnitHeader(text, procedure - 2), QString()) << "the keyword ends 11 characters after";
    const QString header = CurrentUnitHeader(text, procedure + 1);
    // At most 400 characters are taken from the keyword on. Here the rest of the text is shorter,
    // so the header runs to the end.
    EXPECT_EQ(header, text.mid(procedure, 400));
    // The label is the header's first line followed by one blank.
    EXPECT_EQ(UnitHeaderLabel(header), QStringLiteral("PROCEDURE p_calc(a in number, "));
    // Only 80 characters are kept, the 9 of "FUNCTION " plus 71 x's, followed by a blank.
    EXPECT_EQ(UnitHeaderLabel(QStringLiteral("FUNCTION ") + QString(100, QLatin1Char('x'))),
              QStringLiteral("FUNCTION ") + QString(71, QLatin1Char('x')) + QLatin1Char(' '));

    // A procedure becomes an anonymous block followed by ROLLBACK. The call is owner.package.name
    // with the parameter list up to its closing parenthesis. The line break inside that list turns
    // into a blank, and the indentation is kept.
    EXPECT_EQ(CodeCallText(header, QStringLiteral("HR"), QStringLiteral("PKG")),
              QStringLiteral("Begin\r\nHR.PKG.p_calc(a in number,                    b in varchar2);\r\n"
                             "ROLLBACK;\r\nEnd;\r\n"));
    // "RETURN x" is more than 10 characters past FUNCTION, so the header is found by looking back.
    const QString function = CurrentUnitHeader(text, int(text.indexOf(QStringLiteral("RETURN x"))));
    EXPECT_TRUE(function.startsWith(QStringLiteral("FUNCTION f_total")));
    // A function is called from a select on DUAL instead.
    EXPECT_EQ(CodeCallText(function, QStringLiteral("HR"), QStringLiteral("PKG")),
              QStringLiteral("Select HR.PKG.f_total(x number)\r\nFROM DUAL;\r\n"));
    // Without parentheses only the name is called, and the words after it are dropped.
    EXPECT_EQ(CodeCallText(QStringLiteral("procedure go as begin"), QStringLiteral("HR"), QStringLiteral("PKG")),
              QStringLiteral("Begin\r\nHR.PKG.go;\r\nROLLBACK;\r\nEnd;\r\n"));
    // No owner known: no leading dot.
    EXPECT_EQ(CodeCallText(function, QString(), QStringLiteral("PKG")),
              QStringLiteral("Select PKG.f_total(x number)\r\nFROM DUAL;\r\n"));
}

TEST(SourceFiles, SafeFileNameReplacesWhatFileNamesCannotHold) {
    const struct {
        const char* title;
        const char* safe;
    } cases[] = {
        {"DEV/ORCL-PACKAGE BODY HR.P.txt", "DEV-ORCL-PACKAGE BODY HR.P.txt"},
        {"HTTP://host:8080/dir-VIEW X.txt", "--host-8080-dir-VIEW X.txt"},
        {"File:C:\\tmp\\a \"b\"*?.sql", "File-C--tmp-a -b---.sql"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeFileName(QString::fromUtf8(c.title)), QString::fromUtf8(c.safe)) << c.title;
}

// The SQL*Plus form applies only when both flags are set. Then each empty line becomes "--", and a
// "/" line ends the text. A CR LF is added first when the text does not already end with one, as
// "\r\nEND;" shows.
TEST(SourceFiles, SqlPlusFormCommentsEmptyLinesAndEndsWithASlash) {
    const struct {
        const char* text;
        bool procedureMode, sqlplus;
        const char* written;
    } cases[] = {
        {"PACKAGE p IS\r\n\r\n\r\nx number;\r\nEND;\r\n", true, true, "PACKAGE p IS\r\n--\r\n--\r\nx number;\r\nEND;\r\n/\r\n"},
        {"\r\nEND;", true, true, "--\r\nEND;\r\n/\r\n"},
        {"PACKAGE p IS\r\n\r\nEND;", true, false, "PACKAGE p IS\r\n\r\nEND;"},
        {"notes\r\n\r\nmore", false, true, "notes\r\n\r\nmore"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SourceFileText(QString::fromUtf8(c.text), c.procedureMode, c.sqlplus), QString::fromUtf8(c.written))
            << c.text;
}

// Each test writes into a fresh "out" folder, so filesInOut sees only what WriteSourceFile leaves
// behind.
class WriteSourceFileTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        QDir(dataDir()).mkdir(QStringLiteral("out"));
    }
    QString out(const QString& name) const { return dataPath(QStringLiteral("out/") + name); }
    // Only files are listed, so the "taken" folder made below is not counted.
    QStringList filesInOut() const { return QDir(dataPath(QStringLiteral("out"))).entryList(QDir::Files); }
};

TEST_F(WriteSourceFileTest, WritesUtf8OverTheTargetAndLeavesNoTemporaryFile) {
    const QString target = out(QStringLiteral("1.sql"));
    // The old content of 500 bytes is longer than the new text. A leftover tail would show up in
    // the comparison below.
    WriteBytes(target, QByteArray(500, 'x'));
    ASSERT_TRUE(WriteSourceFile(target, QStringLiteral("PROCEDURE año IS\r\n\r\nBEGIN NULL; END;"), true, true));
    // The SQL*Plus form is applied, and decoding returns "año" intact.
    EXPECT_EQ(DecodeText(ReadBytes(target)), QStringLiteral("PROCEDURE año IS\r\n--\r\nBEGIN NULL; END;\r\n/\r\n"));
    EXPECT_EQ(filesInOut(), QStringList{QStringLiteral("1.sql")});
    // On success no dialog is shown, and the busy state is off again.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(dialogs.busy);
}

TEST_F(WriteSourceFileTest, AFailureShowsErrorSavingAndKeepsTheTemporaryFile) {
    const QString missing = out(QStringLiteral("no such folder/a.sql"));
    // A target in a folder that does not exist fails and shows exactly one dialog.
    EXPECT_FALSE(WriteSourceFile(missing, QStringLiteral("x"), false, false));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Error saving"));
    // The dialog text ends with a CR LF, then "saving " and the full target path.
    EXPECT_TRUE(dialogs.last().text.endsWith(QStringLiteral("\r\nsaving ") + missing)) << dialogs.last().text.toStdString();

    // The temporary file is written, the target cannot be: the text survives in the former.
    const QString folderTarget = out(QStringLiteral("taken"));
    QDir(dataPath(QStringLiteral("out"))).mkdir(QStringLiteral("taken"));
    // The target is a folder, so the write cannot replace it.
    EXPECT_FALSE(WriteSourceFile(folderTarget, QStringLiteral("END;"), false, false));
    EXPECT_EQ(dialogs.shown.size(), 2u);
    const QStringList left = filesInOut();
    ASSERT_EQ(left.size(), 1);
    // The temporary file, whose name starts with TMP, stays in the folder. It holds the text
    // exactly as given, since both flags are off.
    EXPECT_TRUE(left[0].startsWith(QStringLiteral("TMP"))) << left[0].toStdString();
    EXPECT_EQ(ReadBytes(out(left[0])), QByteArray("END;"));
    // The busy state is off after a failure too.
    EXPECT_FALSE(dialogs.busy);
}

// A full disk: the file on disk keeps its old text whole, and the box says why.
TEST_F(WriteSourceFileTest, AFullDiskLeavesTheOldFileWhole) {
    const QString target = out(QStringLiteral("2.sql"));
    WriteBytes(target, "old text\r\n");
    // The save is made to fail with ENOSPC, the errno for a full device. The reset comes before
    // any assertion, so a failing check cannot skip it.
    safe_save_testing::FailSave(1, ENOSPC);
    EXPECT_FALSE(WriteSourceFile(target, QStringLiteral("new text"), false, false));
    safe_save_testing::FailSave(0, 0);
    // The old bytes remain unchanged.
    EXPECT_EQ(ReadBytes(target), "old text\r\n");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // The dialog carries the system's message for ENOSPC, along with the path.
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("No space left on device"))) << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.endsWith(QStringLiteral("saving ") + target));
}

}  // namespace
