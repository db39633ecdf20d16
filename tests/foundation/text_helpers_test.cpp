#include "foundation/encoding.h"
#include "foundation/error.h"
#include "foundation/external_programs_qt.h"
#include "foundation/text_helpers.h"
#include "tests/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <random>

namespace {

// One call of a consuming routine: what it returns and what it leaves in the variable.
struct ConsumeCase {
    const char* input;
    const char* arg;
    const char* returned;
    const char* left;
};

void ExpectConsumes(QString (*take)(QString&, const QString&), const char* name,
                    std::initializer_list<ConsumeCase> cases) {
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.input);
        EXPECT_EQ(take(text, QString::fromUtf8(c.arg)), QString::fromUtf8(c.returned))
            << name << "(\"" << c.input << "\", \"" << c.arg << "\")";
        EXPECT_EQ(text, QString::fromUtf8(c.left)) << name << "(\"" << c.input << "\", \"" << c.arg << "\") left";
    }
}

void ExpectConsumes(QString (*take)(QString&), const char* name, std::initializer_list<ConsumeCase> cases) {
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.input);
        EXPECT_EQ(take(text), QString::fromUtf8(c.returned)) << name << "(\"" << c.input << "\")";
        EXPECT_EQ(text, QString::fromUtf8(c.left)) << name << "(\"" << c.input << "\") left";
    }
}

TEST(ConsumingStrings, TakeUntilAndTakeAfter) {
    ExpectConsumes(TakeUntil, "TakeUntil",
                   {
                       {"a,b,c", ",", "a", "b,c"},
                       {"abc", ",", "abc", ""},
                       {"", ",", "", ""},
                       {",b", ",", "", "b"},
                       {"a,", ",", "a", ""},
                       {"one AND two", " and ", "one", "two"},  // separators ignore case
                       {"abc", "", "abc", ""},                  // an empty separator never loops
                   });
    ExpectConsumes(TakeAfter, "TakeAfter",
                   {
                       {"Notes.txt", ".", "txt", "Notes"},
                       {"a.b.txt", ".", "txt", "a.b"},
                       {"Notes", ".", "", "Notes"},
                       {"x AS Y", " as ", "Y", "x"},
                   });
}

TEST(ConsumingStrings, TakeItemTakeWordNextToken) {
    ExpectConsumes(TakeItem, "TakeItem",
                   {
                       {" a , b,c", "", "a", " b,c"},
                       {"last ", "", "last", ""},
                   });
    ExpectConsumes(TakeWord, "TakeWord",
                   {
                       {"  select  * from", "", "select", "* from"},
                       {"\"My Table\"  rest", "", "My Table", "rest"},
                       {"\"open quote", "", "open quote", ""},
                       {"single", "", "single", ""},
                       {"   ", "", "", ""},
                   });
    ExpectConsumes(NextToken, "NextToken",
                   {
                       {"a b", "", "a", "b"},
                       {"  ;a;b", "", "a", "b"},
                       {"a, b", "", "a", "b"},
                       {"'x y', z", "", "'x y'", "z"},
                       {"'open end", "", "'open end", ""},
                       {"last ;, ", "", "last", ""},
                   });
}

TEST(ConsumingStrings, LoopingUntilEmptyVisitsEveryItem) {
    QString text = "a, b ,,c";
    QStringList items;
    while (!text.isEmpty()) items << TakeItem(text);
    EXPECT_EQ(items, QStringList({"a", "b", "", "c"}));

    QString tokens = "UPDATE t SET a = 'it is', b=2;";
    QStringList seen;
    while (!tokens.isEmpty()) seen << NextToken(tokens);
    EXPECT_EQ(seen, QStringList({"UPDATE", "t", "SET", "a", "=", "'it is'", "b=2"}));
}

TEST(Lists, ItemAndPosition) {
    EXPECT_EQ(ListItem(0, " a , b ,c"), "a");
    EXPECT_EQ(ListItem(2, " a , b ,c"), "c");
    EXPECT_EQ(ListItem(3, " a , b ,c"), "");
    EXPECT_EQ(ListItem(-1, "a"), "");
    EXPECT_EQ(ListPosition(" B ", "a, b ,c"), 1);
    EXPECT_EQ(ListPosition("c", "a,b,c"), 2);
    // Absent gives 0, the same as the first entry: callers that care test membership first.
    EXPECT_EQ(ListPosition("z", "a,b,c"), 0);
}

TEST(Joins, CommaBlankCaptionCapitalize) {
    EXPECT_EQ(JoinComma("a", "b"), "a, b");
    EXPECT_EQ(JoinComma("", "b"), "b");
    EXPECT_EQ(JoinComma("a", ""), "a");
    EXPECT_EQ(JoinComma("", ""), "");
    EXPECT_EQ(JoinBlank(" a ", " b "), "a b");
    EXPECT_EQ(JoinBlank("", " b"), "b");
    EXPECT_EQ(JoinBlank("a", ""), "a");
    EXPECT_EQ(JoinCaption("SQL", "Notes.txt"), "SQL - Notes.txt");
    EXPECT_EQ(JoinCaption("SQL", ""), "SQL");
    EXPECT_EQ(Capitalize("hELLO wORLD"), "Hello world");
    EXPECT_EQ(Capitalize("ñandú"), "Ñandú");
    EXPECT_EQ(Capitalize(""), "");
}

TEST(Joins, DoubleSingleQuotesDoublesEveryQuoteAndNothingElse) {
    const struct {
        const char* text;
        const char* doubled;
    } cases[] = {
        {"", ""}, {"plain", "plain"}, {"O'Brien", "O''Brien"}, {"'", "''"},
        {"''", "''''"}, {"a'b'c", "a''b''c"}, {"\"double\" `back`", "\"double\" `back`"},
    };
    for (const auto& c : cases) EXPECT_EQ(DoubleSingleQuotes(c.text), c.doubled) << c.text;
}

// The fast search answers as Qt's own case-insensitive search does, also where a character
// beyond ASCII folds to one of the word's letters.
TEST(CaselessSearch, FindsWhatQtFinds) {
    const struct {
        const char16_t* text;
        const char* word;
        qsizetype from;
    } cases[] = {
        {u"insert into t values(1)", "begin", 0},
        {u"BEGIN null; END", "begin", 0},
        {u"x begin y Begin", "begin", 3},
        {u"x begin", "begin", 99},
        {u"", "end", 0},
        {u"en", "end", 0},
        {u"añO bEgIn", "begin", 0},
        {u"baſſe", "basse", 0},  // long s folds to s
        {u"Key", "key", 0},           // the Kelvin sign folds to k
        {u"select NVL(a, 0), To_Char(d)", "to_char(", 0},
        {u"begin a; end; begin b; END x", "end", 0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QLatin1String word(c.word);
        EXPECT_EQ(IndexOfCaseless(text, word, c.from), text.indexOf(word, c.from, Qt::CaseInsensitive)) << c.word;
        EXPECT_EQ(LastIndexOfCaseless(text, word), text.lastIndexOf(word, -1, Qt::CaseInsensitive)) << c.word;
    }
}

TEST(Numbers, LowWordAndClamp) {
    EXPECT_EQ(LowWord(0x00010002), 2);
    EXPECT_EQ(LowWord(0x0000FFFF), -1);
    EXPECT_EQ(LowWord(0x12348000), -32768);
    EXPECT_EQ(LowWord(-1), -1);
    EXPECT_EQ(Clamp(5, 1, 3), 3);
    EXPECT_EQ(Clamp(-5, 1, 3), 1);
    EXPECT_EQ(Clamp(2, 1, 3), 2);
    EXPECT_EQ(Min(2, 1), 1);
    EXPECT_EQ(Max(2, 1), 2);
}

struct PathCase {
    const char* path;
    const char* name;
    const char* folder;
};

TEST(FileNames, SplitPathAcceptsBothSeparatorsAndKeepsRoots) {
    const PathCase cases[] = {
        {"/home/u/Kelvora/Notes.txt", "Notes.txt", "/home/u/Kelvora"},
        {"/Notes.txt", "Notes.txt", "/"},
        {"Tasks\\00000012\\Notes.txt", "Notes.txt", "Tasks\\00000012"},
        {"..\\Global SQLWindow-1.txt", "Global SQLWindow-1.txt", ".."},
        {"C:\\Notes.txt", "Notes.txt", "C:\\"},
        {"C:\\Kelvora\\Notes.txt", "Notes.txt", "C:\\Kelvora"},
        {"C:Notes.txt", "Notes.txt", "C:"},
        {"Notes.txt", "Notes.txt", ""},
        {"/home/u/", "", "/home/u"},
    };
    for (const auto& c : cases) {
        QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(SplitPath(path), QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(path, QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(FolderOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.folder)) << c.path;
    }
}

TEST(FileNames, TitleAndExtension) {
    EXPECT_EQ(FileTitle("/a/b/Notes.txt"), "Notes");
    EXPECT_EQ(FileTitle("Tasks\\Open Window 3.rst.dat"), "Open Window 3.rst");
    EXPECT_EQ(FileTitle("/a.d/README"), "README");

    const std::pair<const char*, const char*> extensions[] = {
        {"Notes.txt", "txt"}, {"query.sql", "sql"}, {"a.db", "db"}, {"x.c", "c"},
        {"page.html", ""},  // the dot is not among the last four characters
        {"README", ""},     {"name.", ""},          {"a.b.c", "c"},
    };
    for (const auto& [name, ext] : extensions) EXPECT_EQ(FileExtension(name), ext) << name;
}

TEST(FileNames, TempFileNameIsHundredthsSinceMidnightInTheFolder) {
    const QString name = TempFileName("/tmp/k", ".sql");
    const auto match = QRegularExpression("^/tmp/k/(\\d+)\\.sql$").match(name);
    ASSERT_TRUE(match.hasMatch()) << name.toStdString();
    EXPECT_LT(match.captured(1).toLongLong(), 24LL * 3600 * 100);
}

class ReplaceSameLengthTest : public DataFolderTest {};

TEST_F(ReplaceSameLengthTest, RefusesDifferentLengths) {
    QString text = "a.b.C";
    EXPECT_TRUE(ReplaceSameLength(text, "c", "x"));
    EXPECT_EQ(text, "a.b.x");
    EXPECT_TRUE(ReplaceSameLength(text, ".", "_"));
    EXPECT_EQ(text, "a_b_x");
    EXPECT_TRUE(dialogs.shown.empty());

    EXPECT_FALSE(ReplaceSameLength(text, "_", "--"));
    EXPECT_EQ(text, "a_b_x");
    EXPECT_EQ(dialogs.last().title, "ReplaceChar");
    EXPECT_EQ(dialogs.last().text, "Error");
}

class TextFileTest : public DataFolderTest {};

TEST_F(TextFileTest, MissingOrEmptyFileReadsAsEmptySuccess) {
    QString text = "stale";
    EXPECT_TRUE(ReadTextFile(dataPath("missing.txt"), text));
    EXPECT_EQ(text, "");
    WriteBytes(dataPath("empty.txt"), {});
    text = "stale";
    EXPECT_TRUE(ReadTextFile(dataPath("empty.txt"), text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(LastFilePath(), dataPath("empty.txt"));
}

TEST_F(TextFileTest, ReadsUtf8AndOldCodePageFilesUnchanged) {
    WriteBytes(dataPath("utf8.txt"), "a\xc3\xb1o\r\nl\xc3\xadnea 2\r\n");
    QString text;
    ASSERT_TRUE(ReadTextFile(dataPath("utf8.txt"), text));
    EXPECT_EQ(text, QString::fromUtf8("año\r\nlínea 2\r\n"));

    // Windows-1252: n tilde, i acute, euro sign.
    WriteBytes(dataPath("ansi.txt"), "a\xf1o l\xednea \x80");
    ASSERT_TRUE(ReadTextFile(dataPath("ansi.txt"), text));
    EXPECT_EQ(text, QString::fromUtf8("año línea €"));
}

TEST_F(TextFileTest, UnreadablePathReportsUnderItsNameAndFails) {
    ASSERT_TRUE(QDir(dataDir()).mkdir("folder.txt"));
    QString text = "stale";
    EXPECT_FALSE(ReadTextFile(dataPath("folder.txt"), text));
    EXPECT_EQ(text, "");
    const auto box = dialogs.last();
    EXPECT_EQ(box.title, "Error");
    EXPECT_TRUE(box.text.startsWith("Pos: File: " + dataPath("folder.txt") + "\n")) << box.text.toStdString();
    EXPECT_FALSE(PendingError().isSet());
}

TEST_F(TextFileTest, FileOverTheSizeLimitIsRefusedBeforeReading) {
    QFile big(dataPath("big.log"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(kMaxTextFileBytes + 1));  // sparse: costs no disk
    big.close();
    QString text;
    EXPECT_FALSE(ReadTextFile(dataPath("big.log"), text));
    EXPECT_TRUE(dialogs.last().text.contains("512 MB")) << dialogs.last().text.toStdString();
}

TEST_F(TextFileTest, WriteTextFileWritesExactlyTheTextAsUtf8) {
    const QString path = dataPath("Notes.txt");
    const QString text = QString::fromUtf8("línea 1\r\nlínea 2");
    ASSERT_TRUE(WriteTextFile(path, text));
    EXPECT_EQ(ReadBytes(path), QByteArray("l\xc3\xadnea 1\r\nl\xc3\xadnea 2"));

    // Saving what was read must not grow the file.
    QString read;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ReadTextFile(path, read));
        ASSERT_TRUE(WriteTextFile(path, read));
    }
    EXPECT_EQ(read, text);
    EXPECT_EQ(ReadBytes(path).size(), EncodeText(text).size());

    ASSERT_TRUE(WriteTextFile(path, "short"));
    EXPECT_EQ(ReadBytes(path), "short");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(TextFileTest, WriteFailureReportsAndKeepsNothingHalfWritten) {
    EXPECT_FALSE(WriteTextFile(dataPath("no such folder/Notes.txt"), "x"));
    EXPECT_TRUE(dialogs.last().text.startsWith("Pos: File: " + dataPath("no such folder/Notes.txt")));
    EXPECT_EQ(LastFilePath(), dataPath("no such folder/Notes.txt"));

    ASSERT_TRUE(QDir(dataDir()).mkdir("taken"));
    EXPECT_FALSE(WriteTextFile(dataPath("taken"), "x"));
    EXPECT_TRUE(QFileInfo(dataPath("taken")).isDir());
    EXPECT_EQ(QDir(dataDir()).entryList(QDir::Files), QStringList());
}

// A stand-in editor that records its arguments, one a line, so the test sees exactly what it got.
// Files the user brings: the fixtures a script or a document can be.
QByteArray SqliteHeaderPage() {
    // The first bytes of every SQLite database file, then a page of mostly zeros.
    QByteArray page("SQLite format 3\0", 16);
    page += QByteArray("\x10\x00\x01\x01\x00\x40\x20\x20", 8);
    page += QByteArray(4096 - page.size(), '\0');
    return page;
}

QByteArray RandomBytes(qsizetype size) {
    std::mt19937 generate(20240611u);
    QByteArray bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(generate() & 0xFF);
    return bytes;
}

TEST(TextFileFormat, DecidesTextEncodingAndLineEnds) {
    const struct {
        const char* what;
        QByteArray bytes;
        bool text;
        TextEncoding encoding;
        LineEnds lineEnds;
        const char* decoded;  // UTF-8; or a piece of the reason when not text
    } cases[] = {
        {"SQLite database", SqliteHeaderPage(), false, {}, {}, "NUL byte at offset 15"},
        {"random bytes", RandomBytes(200 * 1024), false, {}, {}, "it holds"},
        {"Windows-1252, CR LF", QByteArray("insert into t values('Facturaci\xF3n \x80')\r\n--*--\r\n"), true,
         TextEncoding::Windows1252, LineEnds::CrLf, "insert into t values('Facturación €')\r\n--*--\r\n"},
        {"UTF-8, LF", QByteArray("select 'a\xC3\xB1o'\n--*--\n"), true, TextEncoding::Utf8, LineEnds::Lf,
         "select 'año'\n--*--\n"},
        {"UTF-8 with BOM", QByteArray("\xEF\xBB\xBFselect 1\r\n"), true, TextEncoding::Utf8WithBom, LineEnds::CrLf,
         "select 1\r\n"},
        {"empty: the caller's line ends", QByteArray(), true, TextEncoding::Utf8, LineEnds::Lf, ""},
        {"one line: the caller's line ends", QByteArray("select 1"), true, TextEncoding::Utf8, LineEnds::Lf, "select 1"},
        {"any CR LF makes it CR LF", QByteArray("a\nb\r\nc\n"), true, TextEncoding::Utf8, LineEnds::CrLf, "a\nb\r\nc\n"},
        {"tab and form feed are text", QByteArray("a\tb\fc\n"), true, TextEncoding::Utf8, LineEnds::Lf, "a\tb\fc\n"},
        {"code 0x81 undefined in Windows-1252", QByteArray("caf\xE9 \x81\r\n"), false, {}, {}, "byte 0x81 at offset 5"},
        {"0x9D undefined in Windows-1252", QByteArray("\x9D"), false, {}, {}, "byte 0x9D at offset 0"},
        {"escape byte", QByteArray("select 1\x1B[0m\n"), false, {}, {}, "control byte 0x1B at offset 8"},
        {"NUL in valid UTF-8", QByteArray("a\0b", 3), false, {}, {}, "NUL byte at offset 1"},
        {"DEL after plain ASCII", QByteArray("select 1\n\x7F"), false, {}, {}, "control byte 0x7F at offset 9"},
        {"LF first", QByteArray("\nselect 1"), true, TextEncoding::Utf8, LineEnds::Lf, "\nselect 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedText d = DecodeTextFile(c.bytes, LineEnds::Lf);
        ASSERT_EQ(d.isText, c.text) << d.notTextReason.toStdString();
        if (!c.text) {
            EXPECT_TRUE(d.notTextReason.contains(QString::fromUtf8(c.decoded))) << d.notTextReason.toStdString();
            continue;
        }
        EXPECT_EQ(d.text, QString::fromUtf8(c.decoded));
        EXPECT_EQ(d.format.encoding, c.encoding);
        EXPECT_EQ(d.format.lineEnds, c.lineEnds);
    }
}

class TextDocumentTest : public DataFolderTest {};

// Read, held in the editor's CR LF form, a line added (as a script run adds one), written back:
// the file is its old bytes plus that line, in the file's own encoding and line ends.
TEST_F(TextDocumentTest, WrittenBackInKind) {
    const QString added = QString::fromUtf8("--Run #1 @SQLITE:x.db3 - OK, 1 Rows - año\r\n");
    const struct {
        const char* what;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"Windows-1252, CR LF", QByteArray("insert into t values('Facturaci\xF3n')\r\n--*--\r\n"),
         QByteArray("insert into t values('Facturaci\xF3n')\r\n--Run #1 @SQLITE:x.db3 - OK, 1 Rows - a\xF1o\r\n--*--\r\n")},
        {"UTF-8, LF", QByteArray("select 'a\xC3\xB1o'\n--*--\n"),
         QByteArray("select 'a\xC3\xB1o'\n--Run #1 @SQLITE:x.db3 - OK, 1 Rows - a\xC3\xB1o\n--*--\n")},
        {"UTF-8 with BOM, CR LF", QByteArray("\xEF\xBB\xBFselect 1\r\n--*--\r\n"),
         QByteArray("\xEF\xBB\xBFselect 1\r\n--Run #1 @SQLITE:x.db3 - OK, 1 Rows - a\xC3\xB1o\r\n--*--\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dataPath(QStringLiteral("script.sql"));
        WriteBytes(path, c.before);
        TextDocument document;
        ASSERT_TRUE(ReadTextDocument(path, document, LineEnds::Lf));
        ASSERT_TRUE(document.isText());
        QString held = document.text;
        held.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        held.insert(held.indexOf(QStringLiteral("--*--")), added);
        ASSERT_TRUE(WriteTextDocument(path, held, document.format));
        EXPECT_EQ(ReadBytes(path), c.after);

        // The same through the form that looks at the file on disk first.
        WriteBytes(path, c.before);
        ASSERT_TRUE(WriteTextDocumentInKind(path, held, LineEnds::CrLf));
        EXPECT_EQ(ReadBytes(path), c.after);
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(TextDocumentTest, NewAndEmptyFilesGetUtf8WithTheCallersLineEnds) {
    const QString text = QString::fromUtf8("select 'año'\r\n--*--\r\n");
    const QString missing = dataPath(QStringLiteral("new.sql"));
    ASSERT_TRUE(WriteTextDocumentInKind(missing, text, LineEnds::CrLf));
    EXPECT_EQ(ReadBytes(missing), QByteArray("select 'a\xC3\xB1o'\r\n--*--\r\n"));

    const QString empty = dataPath(QStringLiteral("empty.sql"));
    WriteBytes(empty, {});
    TextDocument document;
    ASSERT_TRUE(ReadTextDocument(empty, document, LineEnds::Lf));
    EXPECT_TRUE(document.isText());
    EXPECT_EQ(document.text, QString());
    ASSERT_TRUE(WriteTextDocument(empty, text, document.format));
    EXPECT_EQ(ReadBytes(empty), QByteArray("select 'a\xC3\xB1o'\n--*--\n"));
}

TEST_F(TextDocumentTest, FilesThatAreNotTextAreNeverWritten) {
    const QString path = dataPath(QStringLiteral("mydata.db3"));
    for (const QByteArray& bytes : {SqliteHeaderPage(), RandomBytes(200 * 1024)}) {
        WriteBytes(path, bytes);
        TextDocument document;
        ASSERT_TRUE(ReadTextDocument(path, document, LineEnds::CrLf));
        EXPECT_FALSE(document.isText());
        EXPECT_TRUE(document.text.isEmpty());

        dialogs.shown.clear();
        EXPECT_FALSE(WriteTextDocumentInKind(path, QStringLiteral("select 1\r\n"), LineEnds::CrLf));
        EXPECT_EQ(ReadBytes(path), bytes);
        EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("Not a text file"))) << dialogs.last().text.toStdString();
    }
}

// What Windows-1252 cannot hold is not lost: the file becomes UTF-8 instead.
TEST_F(TextDocumentTest, CharactersWindows1252LacksMakeTheFileUtf8) {
    const QString path = dataPath(QStringLiteral("ansi.sql"));
    TextFormat written;
    const TextFormat ansi{TextEncoding::Windows1252, LineEnds::CrLf};
    ASSERT_TRUE(WriteTextDocument(path, QString::fromUtf8("año → €\r\n"), ansi, &written));
    EXPECT_EQ(written.encoding, TextEncoding::Utf8);
    EXPECT_EQ(ReadBytes(path), QByteArray("a\xC3\xB1o \xE2\x86\x92 \xE2\x82\xAC\r\n"));
    ASSERT_TRUE(WriteTextDocument(path, QString::fromUtf8("año “€”\r\n"), ansi, &written));
    EXPECT_EQ(written, ansi);
    EXPECT_EQ(ReadBytes(path), QByteArray("a\xF1o \x93\x80\x94\r\n"));
}

class OpenInNotepadTest : public DataFolderTest {
protected:
    QString makeRecorder() {
        const QString script = dataPath("recorder.sh");
        WriteBytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.out\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }
    QByteArray waitForOutput(const QString& script) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            const QByteArray out = ReadBytes(script + ".out");
            if (out.endsWith('\n')) return out;
            QThread::msleep(20);
        }
        return {};
    }
};

TEST_F(OpenInNotepadTest, BareNameOpensFromTheDataFolderAsOneArgument) {
    const QString script = makeRecorder();
    ASSERT_TRUE(OpenInNotepad("my notes; $(rm -rf x).txt", script));
    EXPECT_EQ(waitForOutput(script), (dataPath("my notes; $(rm -rf x).txt") + "\n").toUtf8());
}

TEST_F(OpenInNotepadTest, NameWithAFolderIsUsedAsGiven) {
    const QString script = makeRecorder();
    ASSERT_TRUE(OpenInNotepad("/tmp/other folder/a.txt", script));
    EXPECT_EQ(waitForOutput(script), "/tmp/other folder/a.txt\n");
}

TEST_F(OpenInNotepadTest, MissingProgramIsReported) {
    EXPECT_FALSE(OpenInNotepad("a.txt", dataPath("no-such-editor")));
    EXPECT_EQ(dialogs.last().title, "Error");
    EXPECT_TRUE(dialogs.last().text.startsWith("Pos: Notepad\n"));
}

}  // namespace
