#include "foundation/ini_line.h"
#include "foundation/ini_store.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(IniLine, ClassifiesEachLineByTheStoreRules) {
    using Kind = IniLine::Kind;
    const struct {
        const char* line;
        Kind kind;
        const char* name;
        const char* value;
    } cases[] = {
        {"[Task]", Kind::Header, "Task", ""},
        {"  [ Open Window 2 ]  ; trailing text", Kind::Header, "Open Window 2", ""},
        {"[X]=v", Kind::Header, "X", ""},
        {"[broken header", Kind::Other, "", ""},
        {"[a=b", Kind::Key, "[a", "b"},
        {"Name=Kelvora", Kind::Key, "Name", "Kelvora"},
        {"   spaced key   =   v   ", Kind::Key, "spaced key", "   v   "},
        {"equation=a=b=c", Kind::Key, "equation", "a=b=c"},
        {"empty=", Kind::Key, "empty", ""},
        {"; comment=1", Kind::Other, "", ""},
        {"   ;hidden=1", Kind::Other, "", ""},
        {"=no name", Kind::Other, "", ""},
        {"   =no name", Kind::Other, "", ""},
        {"no equals sign", Kind::Other, "", ""},
        {"", Kind::Other, "", ""},
        {"   ", Kind::Other, "", ""},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        const IniLine parsed = ParseIniLine(line);
        EXPECT_EQ(parsed.kind, c.kind) << c.line;
        EXPECT_EQ(parsed.name.toString(), QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(parsed.value.toString(), QString::fromUtf8(c.value)) << c.line;
    }
}

TEST(IniLine, SplitsTextAtLineFeedsWithOrWithoutCarriageReturn) {
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\r\ntwo\n\nthree", {"one", "two", "", "three"}},
        {"\r\n\r\n", {"", ""}},
        {"bare\rreturn\r\n", {"bare\rreturn"}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QStringList lines;
        qsizetype pos = 0;
        QStringView line;
        while (NextIniLine(text, pos, line)) lines << line.toString();
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(IniLine, ValuesAreTrimmedUnquotedOnceAndCut) {
    const QString longValue(kIniValueLimit + 20, QLatin1Char('v'));
    const struct {
        QString raw;
        QString value;
    } cases[] = {
        {"  plain  ", "plain"},
        {" \"  padded  \" ", "  padded  "},
        {"'single'", "single"},
        {"\"\"", ""},
        {"\"", "\""},
        {"\"mixed'", "\"mixed'"},
        {"\"\"twice\"\"", "\"twice\""},
        {longValue, longValue.left(kIniValueLimit)},
        {"\"" + longValue + "\"", longValue.left(kIniValueLimit)},
    };
    for (const auto& c : cases) EXPECT_EQ(IniValue(c.raw), c.value) << c.raw.left(40).toStdString();
}

}  // namespace
