// Recovery files of unsaved text: their format, which of them a task offers (only those of runs
// that are gone), and the thread that writes them.
#include "foundation/safe_save.h"
#include "tasks/text_recovery.h"
#include "tests/test_support.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

RecoveredText Sample(const QString& text) {
    RecoveredText r;
    r.tipo = QStringLiteral("DataForm");
    r.key = QStringLiteral("Queries-1.txt");
    r.caption = QStringLiteral("demo@SQLITE: - Queries-1");
    r.fileName = QStringLiteral("Queries-1.txt");
    r.fromServer = QStringLiteral("SQLITE:");
    r.saved = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    r.text = text;
    return r;
}

TEST(RecoveredTextFile, KeepsEveryTextWholeAndRefusesWhatIsNotOne) {
    const QString texts[] = {
        QString(),
        QStringLiteral("select 1\r\n--*--\r\n"),
        QStringLiteral("bare\nline ends\rmixed\r\n"),
        QStringLiteral("año ñ € \U0001D11E"),
        // Text that looks like a header must stay text.
        QStringLiteral("\n\nKelvora recovered text 1\nLength=3\n\nabc"),
    };
    for (const QString& text : texts) {
        const std::optional<RecoveredText> back = DecodeRecoveredText(EncodeRecoveredText(Sample(text)));
        ASSERT_TRUE(back) << text.toStdString();
        EXPECT_EQ(back->text, text);
        EXPECT_EQ(back->tipo, QStringLiteral("DataForm"));
        EXPECT_EQ(back->key, QStringLiteral("Queries-1.txt"));
        EXPECT_EQ(back->caption, QStringLiteral("demo@SQLITE: - Queries-1"));
        EXPECT_EQ(back->fromServer, QStringLiteral("SQLITE:"));
        EXPECT_EQ(back->saved, Sample(text).saved);
    }
    // A value with a line break or "=" stays one value.
    RecoveredText odd = Sample(QStringLiteral("x"));
    odd.caption = QStringLiteral("a=b\r\nc");
    odd.fileName = QStringLiteral("/tmp/a=b.sql");
    const std::optional<RecoveredText> back = DecodeRecoveredText(EncodeRecoveredText(odd));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->caption, QStringLiteral("a=b  c"));
    EXPECT_EQ(back->fileName, QStringLiteral("/tmp/a=b.sql"));

    const QByteArray whole = EncodeRecoveredText(Sample(QStringLiteral("select 1")));
    for (const QByteArray& bad : {QByteArray(), QByteArray("select 1\n"), whole.chopped(1), whole + "x",
                                  whole.left(whole.indexOf("\n\n"))})
        EXPECT_FALSE(DecodeRecoveredText(bad)) << bad.toStdString();
}

class RecoveryFolderTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        task_ = dataPath(QStringLiteral("Tasks/00000015"));
        QDir().mkpath(task_);
    }
    QString folder() const { return task_ + QLatin1Char('/') + kRecoveryFolder; }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
    // A file of a session as its writer leaves it.
    void keep(RecoverySession& session, int number, const QString& text, const QDateTime& saved) {
        RecoveredText r = Sample(text);
        r.saved = saved;
        QString why;
        ASSERT_TRUE(session.begin(&why)) << why.toStdString();
        ASSERT_TRUE(SaveFileSafely(session.pathFor(number), EncodeRecoveredText(r), &why)) << why.toStdString();
    }
    QString task_;
};

// A run that ended (its session object gone without end(), as a killed run leaves it) has its
// texts offered; a run that lives (a session held here) never has; a file that is not one is
// named, not offered.
TEST_F(RecoveryFolderTest, LeftBehindTextsAreThoseOfRunsThatAreGone) {
    const QDateTime now = QDateTime::currentDateTime().addSecs(-60);
    RecoverySession living(task_);
    keep(living, 1, QStringLiteral("still typing"), now);
    {
        RecoverySession killed(task_);
        keep(killed, 1, QStringLiteral("second"), now.addSecs(20));
        keep(killed, 2, QStringLiteral("first"), now.addSecs(10));
    }
    WriteBytes(folder() + QStringLiteral("/gone-7.txt"), EncodeRecoveredText(Sample(QStringLiteral("no lock at all"))));
    WriteBytes(folder() + QStringLiteral("/junk-1.txt"), "not a recovery file");

    RecoverySession own(task_);
    QStringList unreadable;
    const std::vector<RecoveredText> left = LeftBehindTexts(task_, own.id(), &unreadable);
    QStringList texts;
    for (const RecoveredText& r : left) {
        texts << r.text;
        EXPECT_TRUE(QFileInfo(r.path).isFile()) << r.path.toStdString();
    }
    EXPECT_EQ(texts, QStringList({QStringLiteral("no lock at all"), QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(unreadable, QStringList(folder() + QStringLiteral("/junk-1.txt")));
    // The own session is never offered to itself.
    EXPECT_EQ(LeftBehindTexts(task_, living.id()).size(), 3u);

    // Once their texts are dealt with, the dead sessions' locks go; the living one's stays.
    for (const RecoveredText& r : left) QFile::remove(r.path);
    RemoveDeadSessions(task_, own.id());
    QStringList locks = QDir(folder()).entryList({QStringLiteral("*.lock")}, QDir::Files);
    EXPECT_EQ(locks, QStringList(living.id() + QStringLiteral(".lock")));

    // A session ends only when none of its texts is left; then the folder goes when empty.
    living.end();
    EXPECT_FALSE(living.ended()) << "its window still holds unsaved text";
    QFile::remove(living.pathFor(1));
    QFile::remove(folder() + QStringLiteral("/junk-1.txt"));
    living.end();
    EXPECT_TRUE(living.ended());
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(RecoveryFolderTest, TheWriterKeepsTheNewestRequestOfAFileAndTellsWhyOneFailed) {
    std::vector<RecoveryWriter::Outcome> outcomes;
    std::mutex m;
    RecoveryWriter writer([&](const RecoveryWriter::Outcome& o) {
        const std::lock_guard<std::mutex> lock(m);
        outcomes.push_back(o);
    });
    auto session = std::make_shared<RecoverySession>(task_);
    const QString a = session->pathFor(1);
    const QString b = session->pathFor(2);

    // While the thread is busy, newer requests replace those still waiting for the same file.
    writer.hold(true);
    writer.write(session, a, Sample(QStringLiteral("v1")));
    writer.write(session, b, Sample(QStringLiteral("b")));
    writer.write(session, a, Sample(QStringLiteral("v2")));
    writer.remove(b);
    writer.flush();
    EXPECT_FALSE(QFileInfo::exists(a)) << "nothing is written while held";
    writer.hold(false);
    writer.flush();
    EXPECT_EQ(DecodeRecoveredText(ReadBytes(a))->text, QStringLiteral("v2"));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(writer.writesDone(), 1);

    // A full disk: the old file stays whole and the outcome says why.
    safe_save_testing::FailSave(1, ENOSPC);
    writer.write(session, a, Sample(QStringLiteral("v3")));
    writer.flush();
    safe_save_testing::FailSave(0, 0);
    EXPECT_EQ(DecodeRecoveredText(ReadBytes(a))->text, QStringLiteral("v2"));
    const std::lock_guard<std::mutex> lock(m);
    ASSERT_FALSE(outcomes.empty());
    EXPECT_FALSE(outcomes.back().ok);
    EXPECT_EQ(outcomes.back().reason, QStringLiteral("No space left on device"));
    EXPECT_EQ(outcomes.back().caption, QStringLiteral("demo@SQLITE: - Queries-1"));
}

}  // namespace
