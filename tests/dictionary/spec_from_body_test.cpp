// A package spec written from its body: which lines stay, how headers end.
#include "dictionary/spec_from_body.h"

#include "foundation/app_context.h"
#include "foundation/messages.h"
#include "tests/test_support.h"

namespace {

// Joins with CRLF and adds nothing after the last line, so {"a", "b"} gives "a\r\nb"; the spec's
// own ending is left to Spec.
QString CrLfLines(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

// The package spec of those lines: each line, then the two empty lines and END;.
QString Spec(const QStringList& lines) { return CrLfLines(lines) + QStringLiteral("\r\n\r\n\r\nEND;"); }

class SpecFromBodyTest : public ::testing::Test {
protected:
    // SpecFromBody also leaves its result as the prompt text, so the whole application context is
    // reset to keep that state out of the next test.
    void TearDown() override { App() = AppContext{}; }
};

// The expected spec shows the rules at work: PACKAGE BODY becomes PACKAGE, the blank lines and the
// g_count declaration go, the comments before the first subprogram stay while the later one goes,
// and each header keeps its lines with its closing " is" turned into ";". The bodies and END
// EMP_PKG; are dropped.
TEST_F(SpecFromBodyTest, HeadersOfThePackageAndItsSubprograms) {
    const QString body = CrLfLines({
        "",
        "PACKAGE BODY HR.EMP_PKG IS",
        "g_count number := 0;",
        "-- utilities",
        "  -- indented too",
        "PROCEDURE hire(p_id number) is",
        "begin",
        "  g_count := g_count + 1;",
        "end;",
        "-- not before the first subprogram any more",
        "FUNCTION total(p number)",
        "RETURN number IS",
        "begin",
        "  return g_count;",
        "end;",
        "END EMP_PKG;",
        "",
    });
    const QString expected = Spec({
        "PACKAGE HR.EMP_PKG IS",
        "-- utilities",
        "  -- indented too",
        "PROCEDURE hire(p_id number);",
        "FUNCTION total(p number)",
        "RETURN number;",
    });
    EXPECT_EQ(SpecFromBody(body), expected);
    // The same text is what PromptText returns afterwards.
    EXPECT_EQ(PromptText(), expected);
}

// The replacement of PACKAGE BODY ignores case and keeps the words before it. A header spread over
// several lines keeps all of them. A line that starts with the IS, even with a comment after it,
// becomes a bare ";" without its indent.
TEST_F(SpecFromBodyTest, AHeaderRunsUntilItsIs) {
    const QString body = CrLfLines({
        "create or replace package body p IS",
        "  procedure a(x number,",
        "              y number) is",
        "  begin null; end;",
        "  function b",
        "    return number",
        "is",
        "    v number;",
        "  begin return 1; end;",
        "  procedure c",
        "  IS -- the body follows",
        "  begin null; end;",
        "END p;",
    });
    EXPECT_EQ(SpecFromBody(body), Spec({
                                      "create or replace PACKAGE p IS",
                                      "  procedure a(x number,",
                                      "              y number);",
                                      "  function b",
                                      "    return number",
                                      ";",
                                      "  procedure c",
                                      ";",
                                  }));
}

// Only a line ending exactly in " is" closes a header: blanks after IS, or AS, keep it open and
// the body lines go into the package spec until the next such line.
TEST_F(SpecFromBodyTest, IsWithBlanksOrAsDoesNotCloseTheHeader) {
    const QString body = CrLfLines({
        "PACKAGE BODY p AS",
        "g number;",
        "PROCEDURE a IS   ",
        "  v number;",
        "begin null; end;",
        "FUNCTION f RETURN number AS",
        "BEGIN RETURN 1; END;",
        "PROCEDURE c is",
        "begin null; end;",
        "END p;",
    });
    EXPECT_EQ(SpecFromBody(body), Spec({
                                      "PACKAGE p AS",
                                      "g number;",
                                      "PROCEDURE a IS   ",
                                      "  v number;",
                                      "begin null; end;",
                                      "FUNCTION f RETURN number AS",
                                      "BEGIN RETURN 1; END;",
                                      "PROCEDURE c;",
                                  }));
}

// The comment naming a procedure opens a header, so "g number;" stays with it until "PROCEDURE a
// is". The body comment naming a function opens another header that no line closes, so everything
// after it stays, END p; included.
TEST_F(SpecFromBodyTest, TheWordsInCommentsCountToo) {
    const QString body = CrLfLines({
        "PACKAGE BODY p IS",
        "-- this procedure list is short",
        "g number;",
        "PROCEDURE a is",
        "begin",
        "  null; -- call function x later",
        "end;",
        "END p;",
    });
    EXPECT_EQ(SpecFromBody(body), Spec({
                                      "PACKAGE p IS",
                                      "-- this procedure list is short",
                                      "g number;",
                                      "PROCEDURE a;",
                                      "  null; -- call function x later",
                                      "end;",
                                      "END p;",
                                  }));
}

// A text that is no package body keeps every line; headers still get their ";".
TEST_F(SpecFromBodyTest, WithoutPackageBodyEveryLineStays) {
    EXPECT_EQ(SpecFromBody(CrLfLines({"procedure x is", "begin null; end;"})), Spec({"procedure x;", "begin null; end;"}));
    // An empty text gives no lines at all, so only "\r\n\r\nEND;" remains. That is one CRLF
    // shorter than Spec of any line list, which ends its last line first.
    EXPECT_EQ(SpecFromBody(QString()), QStringLiteral("\r\n\r\nEND;"));
}

}  // namespace
