#include "foundation/app_context.h"
#include "foundation/ini_store.h"
#include "tests/test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray B(const char* text) { return QByteArray(text); }

// Bytes of a literal, NULs included.
template <size_t N>
QByteArray Raw(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

struct stat StatOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

mode_t ModeOf(const QString& path) { return StatOf(path).st_mode & 07777; }

class IniStoreTest : public DataFolderTest {
protected:
    QString file() const { return dataPath(QStringLiteral("test.ini")); }
    void put(const QByteArray& bytes) const {
        WriteBytes(file(), bytes);
        IniForgetCache();
    }
    QByteArray bytes() const { return ReadBytes(file()); }
};

const char* const kReadFixture =
    "orphan=before any section\r\n"
    "; comment line\r\n"
    "[Main]\r\n"
    "Name=Kelvora\r\n"
    "padded=  \"  padded  \" \r\n"
    "single='quoted'\r\n"
    "mixed=\"abc'\r\n"
    "lonequote=\"\r\n"
    "emptyquotes=\"\"\r\n"
    "equation=a=b=c\r\n"
    "   spaced key   =   v   \r\n"
    ";hidden=1\r\n"
    "no equals sign here\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "empty=\r\n"
    "\r\n"
    "[broken header\r\n"
    "afterbroken=1\r\n"
    "[ other ]  ; trailing text\r\n"
    "k=other\r\n"
    "[MAIN]\r\n"
    "Name=second section\r\n"
    "extra=only in the duplicate\r\n";

TEST_F(IniStoreTest, ReadsValuesByTheFileRules) {
    put(kReadFixture);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Main", "Name", "Kelvora"},
        {"main", "name", "Kelvora"},
        {"  MAIN ", " NAME ", "Kelvora"},
        {"Main", "padded", "  padded  "},
        {"Main", "single", "quoted"},
        {"Main", "mixed", "\"abc'"},
        {"Main", "lonequote", "\""},
        {"Main", "emptyquotes", ""},
        {"Main", "equation", "a=b=c"},
        {"Main", "spaced key", "v"},
        {"Main", "hidden", ""},
        {"Main", ";hidden", ""},
        {"Main", "no equals sign here", ""},
        {"Main", "dup", "first"},
        {"Main", "empty", ""},
        {"Main", "missing", ""},
        {"Missing", "Name", ""},
        {"Main", "orphan", ""},
        {"Main", "extra", ""},  // only the first of two sections of one name is read
        // A "[" without "]" is no header: its keys stay in the section above.
        {"Main", "afterbroken", "1"},
        {"broken header", "afterbroken", ""},
        {"Other", "k", "other"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IniRead(c.section, c.key, file()), QString::fromUtf8(c.expected)) << c.section << "/" << c.key;

    EXPECT_EQ(IniSectionNames(file()), QStringList({"Main", "other"}));
    EXPECT_EQ(IniRead("Main", "Name", dataPath("missing.ini")), "");
}

TEST_F(IniStoreTest, ValuesAreCutAt511Characters) {
    const QByteArray longValue(600, 'v');
    put("[S]\r\nplain=" + longValue + "\r\nquoted=\"" + longValue + "\"\r\nfits=" + QByteArray(511, 'w') + "\r\n");
    EXPECT_EQ(IniRead("S", "plain", file()), QString(511, 'v'));
    EXPECT_EQ(IniRead("S", "quoted", file()), QString(511, 'v'));
    EXPECT_EQ(IniRead("S", "fits", file()), QString(511, 'w'));
}

TEST_F(IniStoreTest, KeyListIsNulSeparatedInFileOrder) {
    put("[A]\r\nb=1\r\n; note\r\nCamel=2\r\nnovalue=\r\n[B]\r\nx=1\r\n");
    EXPECT_EQ(IniRead("a", "", file()), QString::fromUtf8("b\0Camel\0novalue\0", 16));
    EXPECT_EQ(IniSectionKeys("A", file()), QStringList({"b", "Camel", "novalue"}));
    EXPECT_EQ(IniRead("none", "", file()), "");
    EXPECT_TRUE(IniSectionKeys("none", file()).isEmpty());
}

TEST_F(IniStoreTest, KeyListIsCutLikeAn8192CharacterBuffer) {
    // The names with their NULs and the closing NUL must fit in 8192 characters; otherwise
    // the text stops at 8190 characters, in the middle of a name.
    struct Case {
        int nameLength;
        int expectedSize;
    };
    for (const Case c : {Case{8190, 8191}, Case{8191, 8190}, Case{9000, 8190}}) {
        put("[S]\r\n" + QByteArray(c.nameLength, 'k') + "=1\r\n");
        EXPECT_EQ(IniRead("S", "", file()).size(), c.expectedSize) << c.nameLength;
    }

    QByteArray many = "[S]\r\n";
    for (int i = 0; i < 1000; ++i) many += "key_" + QByteArray::number(i).rightJustified(6, '0') + "=1\r\n";
    put(many);
    const QString list = IniRead("S", "", file());
    ASSERT_EQ(list.size(), 8190);
    EXPECT_TRUE(list.startsWith(QString::fromUtf8("key_000000\0key_000001\0", 22)));
    const QStringList names = IniSectionKeys("S", file());
    ASSERT_EQ(names.size(), 745);  // 744 whole names of 11 characters, then a cut one
    EXPECT_EQ(names.last(), "key_00");
}

struct WriteCase {
    const char* what;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

TEST_F(IniStoreTest, WritesChangeOnlyWhatTheyTouch) {
    const WriteCase cases[] = {
        {"replace keeps the key's spelling and every other line",
         "; top\r\n[A]\r\nName = old\r\n  other=1\r\n\r\n[B]\r\nx=1\r\n", "a", "NAME", "new",
         "; top\r\n[A]\r\nName=new\r\n  other=1\r\n\r\n[B]\r\nx=1\r\n"},
        {"new key after the last key, before blank lines and the next section",
         "[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=2\r\n", "A", "z", "3",
         "[A]\r\nx=1\r\nz=3\r\n\r\n; about B\r\n[B]\r\ny=2\r\n"},
        {"new key in a section without keys goes after its last non-blank line",
         "[A]\r\n; note\r\n\r\n[B]\r\n", "A", "k", "v", "[A]\r\n; note\r\nk=v\r\n\r\n[B]\r\n"},
        {"new section at the end of the file", "[A]\r\nx=1\r\n", "C", "k", "v", "[A]\r\nx=1\r\n[C]\r\nk=v\r\n"},
        {"empty value deletes the key", "[A]\r\nx=1\r\ny=2\r\n", "A", "X", "", "[A]\r\ny=2\r\n"},
        {"empty value deletes every copy of the key in the section", "[A]\r\nx=1\r\nX=2\r\ny=3\r\n", "A", "x", "",
         "[A]\r\ny=3\r\n"},
        {"empty key deletes the header and all lines of the section",
         "[A]\r\nx=1\r\n; c\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n", "A", "", "", "[B]\r\ny=2\r\n"},
        {"deleting what is not there changes nothing", "[A]\r\nx=1\r\n", "B", "", "", "[A]\r\nx=1\r\n"},
        {"writes go to the first of two sections of one name", "[A]\r\nx=1\r\n[A]\r\nx=2\r\n", "A", "x", "9",
         "[A]\r\nx=9\r\n[A]\r\nx=2\r\n"},
        {"bare LF file stays LF", "[A]\nx=1\n", "A", "y", "2", "[A]\nx=1\ny=2\n"},
        {"missing final line end stays missing", "[A]\r\nx=1", "A", "x", "2", "[A]\r\nx=2"},
        {"a value is one line: nothing after a line break reaches the file", "[A]\r\nx=1\r\n", "A", "x",
         "one\r\n[Evil]\r\nk=v", "[A]\r\nx=one\r\n"},
        {"so are the names", "[A]\r\nx=1\r\n", "A", "k\r\n[Evil]\r\nj", "v", "[A]\r\nx=1\r\nk=v\r\n"},
        {"a section name cut at its line break", "[A]\r\nx=1\r\n", "B\n[A", "k", "v",
         "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
        {"keys before any section stay where they are", "top=1\r\n[A]\r\nx=1\r\n", "A", "y", "2",
         "top=1\r\n[A]\r\nx=1\r\ny=2\r\n"},
        {"a header without ']' is kept as written", "[A]\r\n[broken\r\nx=1\r\n", "A", "x", "2",
         "[A]\r\n[broken\r\nx=2\r\n"},
    };
    for (const auto& c : cases) {
        put(c.before);
        IniRead(c.section, c.key, file());  // the parsed copy must follow the write too
        IniWrite(c.section, c.key, c.value, file());
        EXPECT_EQ(bytes(), B(c.after)) << c.what;
    }
}

TEST_F(IniStoreTest, ParsedCopyAgreesWithTheWrittenFile) {
    // Names that do not read back as written must not leave the copy out of step with the disk.
    struct Case {
        const char* section;
        const char* key;
        const char* readSection;
        const char* readKey;
        const char* value = "v";
        const char* before = "[A]\r\nfirst=1\r\n";
    };
    const Case cases[] = {
        {"A", "k=v", "A", "k"},
        {"A", ";k", "A", ";k"},
        {"A", "[X]", "X", "=v"},
        {"A", "[X]", "A", "[X]"},
        {"S]x", "k", "S", "k"},
        {"A", "plain", "a", "PLAIN"},
        // A new value can make a written key line read back as a header.
        {"A", "[k", "A", "[k", "v]", "[A]\r\n[k=1\r\n"},
        // Lines removed or added before the end: the first of a key's two lines is still read.
        {"A", "x", "A", "dup", "", "[A]\r\nx=1\r\ndup=first\r\ndup=second\r\n"},
        {"A", "new", "A", "dup", "v", "[A]\r\ndup=first\r\ndup=second\r\n\r\n; c\r\n"},
    };
    for (const auto& c : cases) {
        put(c.before);
        IniWrite(c.section, c.key, c.value, file());
        const QString cached = IniRead(c.readSection, c.readKey, file());
        const QStringList cachedKeys = IniSectionKeys(c.readSection, file());
        IniForgetCache();
        EXPECT_EQ(cached, IniRead(c.readSection, c.readKey, file())) << c.section << "/" << c.key;
        EXPECT_EQ(cachedKeys, IniSectionKeys(c.readSection, file())) << c.section << "/" << c.key;
    }
}

TEST_F(IniStoreTest, FileIsCreatedOnFirstWriteButNoFolderIs) {
    IniWrite("A", "x", "", file());
    IniWrite("A", "", "", file());
    EXPECT_FALSE(QFile::exists(file())) << "a delete must not create the file";

    IniWrite("Sección", "Name", "año", file());
    EXPECT_EQ(bytes(), B("[Secci\xC3\xB3n]\r\nName=a\xC3\xB1o\r\n"));
    EXPECT_EQ(IniRead("sección", "name", file()), "año");

    const QString nested = dataPath("no such folder/x.ini");
    IniWrite("A", "x", "1", nested);
    EXPECT_FALSE(QDir(dataPath("no such folder")).exists());
    EXPECT_EQ(IniRead("A", "x", nested), "");
}

TEST_F(IniStoreTest, ReplacesTheFileAtomicallyKeepingItsMode) {
    put("[A]\r\nx=1\r\n");
    ::chmod(QFile::encodeName(file()).constData(), 0640);
    // A second name for the old file: a rewrite in place would change it too.
    const QString oldVersion = dataPath("old-version");
    ASSERT_EQ(::link(QFile::encodeName(file()).constData(), QFile::encodeName(oldVersion).constData()), 0);
    for (int i = 0; i < 5; ++i) IniWrite("A", "k" + QString::number(i), "v", file());

    EXPECT_EQ(ReadBytes(oldVersion), B("[A]\r\nx=1\r\n"));
    EXPECT_EQ(IniRead("A", "k4", file()), "v");
    EXPECT_EQ(ModeOf(file()), 0640u);
    QFile::remove(oldVersion);
    EXPECT_EQ(QDir(dataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"test.ini"}));
}

TEST_F(IniStoreTest, BatchWritesEachFileOnceAtTheEnd) {
    put("[A]\r\nx=1\r\n");
    const QString other = dataPath("other.ini");
    {
        const IniWriteBatch batch;
        IniWrite("A", "x", "2", file());
        {
            const IniWriteBatch inner;
            IniWrite("A", "y", "3", file());
            IniWrite("B", "k", "v", other);
        }
        EXPECT_EQ(bytes(), B("[A]\r\nx=1\r\n")) << "nothing reaches the disk before the outer batch ends";
        EXPECT_FALSE(QFile::exists(other));
        EXPECT_EQ(IniRead("A", "x", file()), "2");
        EXPECT_EQ(IniRead("B", "k", other), "v");
        IniForgetCache();
        EXPECT_EQ(IniRead("A", "y", file()), "3") << "pending edits survive a cache flush";
    }
    EXPECT_EQ(bytes(), B("[A]\r\nx=2\r\ny=3\r\n"));
    EXPECT_EQ(ReadBytes(other), B("[B]\r\nk=v\r\n"));
}

TEST_F(IniStoreTest, UnwritableFolderKeepsTheOldContent) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    put("[A]\r\nx=1\r\n");
    ::chmod(QFile::encodeName(dataDir()).constData(), 0500);
    IniWrite("A", "x", "2", file());
    EXPECT_EQ(IniRead("A", "x", file()), "1");
    ::chmod(QFile::encodeName(dataDir()).constData(), 0700);
    EXPECT_EQ(bytes(), B("[A]\r\nx=1\r\n"));
}

TEST_F(IniStoreTest, FileChangedBehindTheCacheIsReadAgain) {
    put("[A]\r\nx=1\r\n");
    ASSERT_EQ(IniRead("A", "x", file()), "1");

    WriteBytes(file(), "[A]\r\nx=22\r\n");  // in place, another size
    EXPECT_EQ(IniRead("A", "x", file()), "22");

    // Replaced by rename with the same size: the inode tells.
    const QString other = dataPath("other.ini");
    WriteBytes(other, "[A]\r\nx=33\r\n");
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file()).constData()), 0);
    EXPECT_EQ(IniRead("A", "x", file()), "33");

    // A write starts from the disk's content, not from a stale copy.
    WriteBytes(file(), "[A]\r\nx=4444\r\ny=1\r\n");
    IniWrite("A", "z", "1", file());
    EXPECT_EQ(bytes(), B("[A]\r\nx=4444\r\ny=1\r\nz=1\r\n"));

    QFile::remove(file());
    EXPECT_EQ(IniRead("A", "x", file()), "");
}

TEST_F(IniStoreTest, Windows1252FileIsReadAndRewrittenAsUtf8) {
    put("[Espa\xF1" "a]\r\nNombre=Jos\xE9 \x80 \x93x\x94\r\nother=se\xF1or\r\n");
    EXPECT_EQ(IniRead("España", "Nombre", file()), QString::fromUtf8("José € “x”"));
    IniWrite("España", "nuevo", "sí", file());
    EXPECT_EQ(bytes(), B("[Espa\xC3\xB1" "a]\r\nNombre=Jos\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D\r\n"
                         "other=se\xC3\xB1or\r\nnuevo=s\xC3\xAD\r\n"));
}

TEST_F(IniStoreTest, Utf8ByteOrderMarkSurvivesARewrite) {
    put("\xEF\xBB\xBF[A]\r\nx=1\r\n");
    EXPECT_EQ(IniRead("A", "x", file()), "1");
    IniWrite("A", "x", "2", file());
    EXPECT_EQ(bytes(), B("\xEF\xBB\xBF[A]\r\nx=2\r\n"));
}

TEST_F(IniStoreTest, DamagedFilesReadWhatTheyCan) {
    QByteArray junk = Raw("\x00\x01\xFF\xFE garbage\x00=\x00\r\n");
    junk += QByteArray(3000, '\0');
    junk += Raw("\r\n[Good]\r\nkey=value\r\n\x00\x00[Bad\x00]\r\nafter=1\r\n");
    put(junk);
    EXPECT_EQ(IniRead("Good", "key", file()), "value");
    IniWrite("Good", "added", "1", file());
    EXPECT_EQ(IniRead("Good", "added", file()), "1");
    EXPECT_EQ(IniRead("Good", "key", file()), "value");

    // One 10 MB line among normal ones.
    QByteArray huge = "[A]\r\nbefore=1\r\nlong=";
    huge += QByteArray(10 * 1024 * 1024, 'z');
    huge += "\r\nafter=2\r\n";
    put(huge);
    EXPECT_EQ(IniRead("A", "long", file()), QString(511, 'z'));
    EXPECT_EQ(IniRead("A", "after", file()), "2");
    EXPECT_EQ(IniSectionKeys("A", file()), QStringList({"before", "long", "after"}));
    put("[A]\r\n" + QByteArray(10 * 1024 * 1024, 'q'));  // no "=" and no line end
    EXPECT_EQ(IniRead("A", "q", file()), "");
    EXPECT_TRUE(IniSectionKeys("A", file()).isEmpty());
}

TEST_F(IniStoreTest, FileOver64MBReadsEmptyAndIsNeverRewritten) {
    put("[A]\r\nx=1\r\n");
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(65LL * 1024 * 1024));  // sparse: cheap to make
    }
    EXPECT_EQ(IniRead("A", "x", file()), "");
    IniWrite("A", "x", "2", file());
    EXPECT_EQ(QFileInfo(file()).size(), 65LL * 1024 * 1024);
    EXPECT_TRUE(bytes().startsWith("[A]\r\nx=1\r\n"));
}

TEST_F(IniStoreTest, CurrentFileFallsBackToTheOptionsFile) {
    EXPECT_EQ(CurrentIniFile(), App().optionsFile);
    IniWriteCurrent("S", "k", "options");
    EXPECT_EQ(IniRead("S", "k", App().optionsFile), "options");

    SetCurrentIniFile(file());
    IniWriteCurrent("S", "k", "own");
    EXPECT_EQ(IniReadCurrent("S", "k"), "own");
    EXPECT_EQ(IniRead("S", "k", App().optionsFile), "options");

    ClearCurrentIniFile();
    App().optionsFile = dataPath("Other.ini");
    EXPECT_EQ(CurrentIniFile(), dataPath("Other.ini"));
    App().optionsFile = dataPath("Options.ini");
    EXPECT_EQ(CurrentIniFile(), dataPath("Other.ini")) << "once taken, the options file stays current";
}

TEST_F(IniStoreTest, YesNoValues) {
    SetCurrentIniFile(file());
    IniWriteYesNo("S", "on", true);
    IniWriteYesNo("S", "off", false);
    EXPECT_EQ(bytes(), B("[S]\r\non=si\r\noff=no\r\n"));

    struct Case {
        const char* stored;
        int expected;
    };
    const Case cases[] = {{"si", -1},   {"SI", -1},    {"Yes", -1}, {"X", -1},     {"ON", -1},  {"true", -1},
                          {"0", 0},     {"", 0},       {"no", 0},   {"false", 0},  {"off", 0},  {"2", 2},
                          {"-1", -1},   {"12abc", 12}, {"\"x\"", -1}, {"sí", 0}};
    for (const auto& c : cases) {
        IniWrite("S", "flag", c.stored, file());
        EXPECT_EQ(IniReadYesNo("s", "FLAG"), c.expected) << c.stored;
    }
}

TEST(LeadingNumber, ReadsTheLeadingNumberAsTheOldRuntimeDid) {
    struct Case {
        const char* text;
        long long expected;
    };
    const Case cases[] = {
        {"", 0},       {"abc", 0},      {"12abc", 12},   {"  42  ", 42},   {"1 2 3", 123},  {"\t7\n8", 78},
        {"-7x", -7},   {"+4", 4},       {"- 5", -5},     {"2.5", 2},       {"3.5", 4},      {"-2.5", -2},
        {".5", 0},     {"0.51", 1},     {"1e3", 1000},   {"1d2", 100},     {"1e", 1},       {"1e+2x", 100},
        {"&H10", 16},  {"&hff", 255},   {"&HFFFF", -1},  {"&H10000", 65536}, {"&O17", 15},  {"&H", 0},
        {"1e300", std::numeric_limits<long long>::max()}, {"--1", 0}, {"1,5", 1}, {"١٢", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(LeadingNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST_F(IniStoreTest, NumberedListsRoundTripAndShrink) {
    SetCurrentIniFile(file());
    IniWriteList("L", "Servers", {"one", "two", "three", "four", "five"});
    IniWriteList("L", "Servers", {"  padded ", "b", "'q'"});
    EXPECT_EQ(bytes(), B("[L]\r\nServers_1=\"  padded \"\r\nServers_2=\"b\"\r\nServers_3=\"'q'\"\r\n"));
    EXPECT_EQ(IniReadList("l", "servers"), QStringList({"  padded ", "b", "'q'"}));

    IniWriteList("L", "Servers", {});
    EXPECT_TRUE(IniReadList("L", "Servers").isEmpty());
    EXPECT_EQ(bytes(), B("[L]\r\n"));

    // Reading stops at the first gap; writing removes higher keys only while they follow on.
    put("[L]\r\nX_1=a\r\nX_2=b\r\nX_4=d\r\n");
    EXPECT_EQ(IniReadList("L", "X"), QStringList({"a", "b"}));
    IniWriteList("L", "X", {"z"});
    EXPECT_EQ(bytes(), B("[L]\r\nX_1=\"z\"\r\nX_4=d\r\n"));
}

TEST_F(IniStoreTest, UserSettingsArePrivateToTheUser) {
    const QString folder = configDir() + "/nested/Kelvora";
    qputenv("KELVORA_CONFIG", folder.toUtf8());
    const QString path = UserSettingsFile();
    EXPECT_EQ(path, folder + "/UserSettings.ini");

    UserSettingsSave("Apl", "", "");
    UserSettingsSave("Apl", "ConexionInestable", "");
    EXPECT_FALSE(QDir(folder).exists()) << "deleting creates nothing";

    UserSettingsSave("Apl", "ConexionInestable", "1");
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(configDir() + "/nested"), 0700u);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(UserSettingsRead("apl", "conexioninestable"), "1");

    ::chmod(QFile::encodeName(path).constData(), 0644);
    UserSettingsSave("Server", "user", "scott");
    EXPECT_EQ(ModeOf(path), 0600u);

    UserSettingsSave("Apl", "ConexionInestable", "");
    EXPECT_EQ(UserSettingsRead("Apl", "ConexionInestable"), "");
    EXPECT_EQ(UserSettingsRead("Server", "user"), "scott");
    UserSettingsSave("Server", "", "");
    EXPECT_EQ(UserSettingsRead("Server", "user"), "");
    EXPECT_EQ(ModeOf(path), 0600u);
}

}  // namespace
