// Saving files: never in place, a failed save leaves the old file and no litter, and each
// writer of user files tells the user which file failed and why.
#include "foundation/ini_store.h"
#include "foundation/safe_save.h"
#include "foundation/text_helpers.h"
#include "tests/test_support.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SafeSaveTest : public DataFolderTest {
protected:
    void TearDown() override {
        safe_save_testing::FailSave(0, 0);
        IniForgetCache();
        DataFolderTest::TearDown();
    }
    // The names in the folder of path, hidden ones too.
    static QStringList FolderNames(const QString& path) {
        return QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(SafeSaveTest, ReplacesTheFileAndNeverWritesIntoTheOldOne) {
    const QString path = dataPath(QStringLiteral("a.txt"));
    WriteBytes(path, "old content");
    ::chmod(QFile::encodeName(path).constData(), 0640);
    // A second name for the old file sees it unchanged when the save never writes into it.
    const QString otherName = dataPath(QStringLiteral("old-link"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(otherName).constData()), 0);

    QString reason;
    ASSERT_TRUE(SaveFileSafely(path, "new content", &reason)) << reason.toStdString();
    EXPECT_EQ(ReadBytes(path), "new content");
    EXPECT_EQ(ReadBytes(otherName), "old content");
    EXPECT_EQ(FileMode(path), 0640);
    EXPECT_EQ(FolderNames(path), QStringList({QStringLiteral("a.txt"), QStringLiteral("old-link")}));

    // Through a symbolic link the target is replaced and the link stays.
    const QString link = dataPath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(path, link));
    ASSERT_TRUE(SaveFileSafely(link, "via the link", &reason));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadBytes(path), "via the link");

    // An empty text is an empty file, and a forced mode is given.
    ASSERT_TRUE(SaveFileSafely(path, QByteArray(), &reason, 0600));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(ReadBytes(path), QByteArray());
    EXPECT_EQ(FileMode(path), 0600);
}

TEST_F(SafeSaveTest, AFailedSaveKeepsTheOldFileAndLeavesNoLitter) {
    const QString path = dataPath(QStringLiteral("b.txt"));
    const struct {
        int error;
        const char* reason;
    } cases[] = {
        {ENOSPC, "No space left on device"}, {EDQUOT, "Disk quota exceeded"}, {EIO, "Input/output error"},
        {EACCES, "Permission denied"},       {EROFS, "Read-only file system"},
    };
    for (const auto& c : cases) {
        WriteBytes(path, "old content");
        safe_save_testing::FailSave(1, c.error);
        QString reason;
        EXPECT_FALSE(SaveFileSafely(path, QByteArray(5000, 'x'), &reason)) << c.reason;
        EXPECT_EQ(reason, QString::fromLatin1(c.reason));
        EXPECT_EQ(ReadBytes(path), "old content") << c.reason;
        EXPECT_EQ(FolderNames(path), QStringList(QStringLiteral("b.txt"))) << c.reason;
        // Space back: the next save goes through.
        EXPECT_TRUE(SaveFileSafely(path, "new content", &reason)) << c.reason;
        EXPECT_EQ(ReadBytes(path), "new content");
    }

    // A streamed save that fails half way, as a result file does.
    WriteBytes(path, "old content");
    safe_save_testing::FailSave(1, ENOSPC);
    {
        SafeSaveFile file(path);
        ASSERT_TRUE(file.create());
        EXPECT_EQ(file.write(QByteArray(1 << 16, 'r')), -1);
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.reason(), QStringLiteral("No space left on device"));
    }
    EXPECT_EQ(ReadBytes(path), "old content");
    EXPECT_EQ(FolderNames(path), QStringList(QStringLiteral("b.txt")));

    // Real failures: a missing folder, a folder where the file should be.
    QString reason;
    EXPECT_FALSE(SaveFileSafely(dataPath(QStringLiteral("no/such/folder/c.txt")), "x", &reason));
    EXPECT_EQ(reason, QString::fromLocal8Bit(std::strerror(ENOENT)));
    QDir().mkpath(dataPath(QStringLiteral("d.txt")));
    EXPECT_FALSE(SaveFileSafely(dataPath(QStringLiteral("d.txt")), "x", &reason));
    EXPECT_TRUE(QFileInfo(dataPath(QStringLiteral("d.txt"))).isDir());
}

// What a run killed during a save leaves is cleared by a later save of the same file once old
// enough that no other instance can still be writing it.
TEST_F(SafeSaveTest, OldLitterOfAKilledSaveIsCleared) {
    const QString path = dataPath(QStringLiteral("e.ini"));
    const QString stale = dataPath(QStringLiteral(".e.ini.saving-AbC123"));
    const QString fresh = dataPath(QStringLiteral(".e.ini.saving-XyZ789"));
    const QString other = dataPath(QStringLiteral(".f.ini.saving-AbC123"));
    for (const QString& name : {stale, fresh, other}) WriteBytes(name, "half");
    for (const QString& name : {stale, other}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime);
    }
    QString reason;
    ASSERT_TRUE(SaveFileSafely(path, "x", &reason));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(SafeSaveTest, CopyReplacesWholeOrNotAtAll) {
    const QString from = dataPath(QStringLiteral("from.bin"));
    const QString to = dataPath(QStringLiteral("to.bin"));
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    WriteBytes(from, big);
    WriteBytes(to, "older copy");
    safe_save_testing::FailSave(1, ENOSPC);
    QString reason;
    EXPECT_FALSE(CopyFileSafely(from, to, &reason));
    EXPECT_EQ(reason, QStringLiteral("No space left on device"));
    EXPECT_EQ(ReadBytes(to), "older copy");
    ASSERT_TRUE(CopyFileSafely(from, to, &reason)) << reason.toStdString();
    EXPECT_EQ(ReadBytes(to), big);
    EXPECT_FALSE(CopyFileSafely(dataPath(QStringLiteral("missing")), to, &reason));
    EXPECT_EQ(ReadBytes(to), big);
}

// Each writer of the user's files under a full disk and a read-only folder: one box naming the
// file and the reason, the old content kept, and the next save after the trouble goes through.
TEST_F(SafeSaveTest, WritersTellTheUserAndKeepTheOldContent) {
    struct Writer {
        const char* name;
        QString path;
        std::function<void(const QString& value)> write;
        const char* written;  // what the file holds after writing "new" 
    };
    const QString text = dataPath(QStringLiteral("Notes.txt"));
    const QString ini = dataPath(QStringLiteral("_contents.ini"));
    const Writer writers[] = {
        {"text file", text, [&](const QString& v) { WriteTextFile(text, v); }, "new"},
        {"ini file", ini, [&](const QString& v) { IniWrite(QStringLiteral("Task"), QStringLiteral("Name"), v, ini); },
         "Name=new"},
        {"ini batch", ini,
         [&](const QString& v) {
             const IniWriteBatch batch;
             IniWrite(QStringLiteral("Task"), QStringLiteral("Name"), v, ini);
         },
         "Name=new"},
        {"user settings", UserSettingsFile(),
         [](const QString& v) { UserSettingsSave(QStringLiteral("Task"), QStringLiteral("Name"), v); },
         "Name=new"},
    };
    for (const Writer& w : writers) {
        for (const auto& [error, reason] : {std::pair{ENOSPC, "No space left on device"},
                                            std::pair{EROFS, "Read-only file system"}}) {
            w.write(QStringLiteral("old"));
            const QByteArray old = ReadBytes(w.path);
            ASSERT_FALSE(old.isEmpty()) << w.name;
            dialogs.shown.clear();
            safe_save_testing::FailSave(1, error);
            w.write(QStringLiteral("new"));
            ASSERT_EQ(dialogs.shown.size(), 1u) << w.name << " " << reason;
            EXPECT_EQ(dialogs.last().icon, MsgIcon::Critical) << w.name;
            EXPECT_TRUE(dialogs.last().text.contains(w.path)) << w.name << ": " << dialogs.last().text.toStdString();
            EXPECT_TRUE(dialogs.last().text.contains(QString::fromLatin1(reason)))
                << w.name << ": " << dialogs.last().text.toStdString();
            EXPECT_EQ(ReadBytes(w.path), old) << w.name << " " << reason;

            w.write(QStringLiteral("new"));
            EXPECT_EQ(dialogs.shown.size(), 1u) << w.name;
            EXPECT_TRUE(ReadBytes(w.path).contains(w.written)) << w.name;
        }
    }
}

// A settings file the store will not rewrite (too large to be one) is left as it is, and the
// user is told once, not at every write.
TEST_F(SafeSaveTest, AnIniFileLeftAloneIsToldOnce) {
    const QString ini = dataPath(QStringLiteral("huge.ini"));
    QByteArray big(kIniMaxFileSize + 1, ' ');
    big.prepend("[Task]\r\nName=kept\r\n");
    WriteBytes(ini, big);
    IniWrite(QStringLiteral("Task"), QStringLiteral("Name"), QStringLiteral("other"), ini);
    IniWrite(QStringLiteral("Task"), QStringLiteral("More"), QStringLiteral("other"), ini);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.last().text.contains(ini));
    EXPECT_EQ(QFileInfo(ini).size(), big.size());
}

}  // namespace
