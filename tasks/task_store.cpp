#include "tasks/task_store.h"
#include "foundation/app_context.h"
#include "db/criteria.h"
#include "db/recordset.h"
#include "foundation/encoding.h"
#include "foundation/error.h"
#include "foundation/ini_store.h"
#include "foundation/paths.h"
#include "foundation/text_helpers.h"
#include "tasks/task_list_reader.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <sys/stat.h>

namespace {
constexpr int kPathFileAccessError = 75;
constexpr int kUcaseNameLimit = 400;

const QString& contentsName() {
    static const QString name = QStringLiteral("_contents.ini");
    return name;
}

// The leading number of a folder name read from its first character: "00000015" is 15,
// "15 old" is 15, "x15" and "" are 0. Values beyond a task identifier's range are 0 too.
long long folderNumber(const char* name) {
    long long value = 0;
    const char* p = name;
    if (*p < '0' || *p > '9') return 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > std::numeric_limits<int>::max()) return 0;
    }
    return value;
}

bool isFolder(DIR* parent, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
    struct stat st {};
    return ::fstatat(::dirfd(parent), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

QDateTime fromTimespec(const timespec& t) {
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

struct DirCloser {
    DIR* dir;
    ~DirCloser() {
        if (dir) ::closedir(dir);
    }
};
}  // namespace

TaskContext& CurrentTask() {
    return ContextPart(App().task);
}

int CurrentTaskId() { return CurrentTask().currentTaskId; }
QString TaskFolder() { return CurrentTask().taskFolder; }
QString TaskContentsFile() { return CurrentTask().taskContentsFile; }

QString TaskFolderName(qint64 taskId) {
    const QString digits = QString::number(taskId);
    if (digits.size() >= 8) return digits.right(8);
    return digits.rightJustified(8, QLatin1Char('0'));
}

QString TasksFolder() { return DataPath(QStringLiteral("Tasks")); }

bool SelectTask(int taskId) {
    TaskContext& task = CurrentTask();
    task.currentTaskId = taskId;
    task.taskFolder = PathJoin(TasksFolder(), TaskFolderName(taskId));
    task.taskContentsFile = PathJoin(task.taskFolder, contentsName());
    // A folder that cannot be made shows up as a missing _contents.ini; writes then fail
    // silently as the INI store's writes do.
    EnsureFolders(PathJoin(task.taskFolder, QStringLiteral("1.txt")));
    return QFileInfo(task.taskContentsFile).isFile();
}

QString TaskPath(const QString& fileName) {
    const QString path = PathJoin(TaskFolder(), fileName);
    // "..\Global SQLWindow-1.txt" resolves by text, so it works whatever exists on the way.
    return fileName.contains(QStringLiteral("..")) ? QDir::cleanPath(path) : path;
}

QString ReadTaskKey(const QString& section, const QString& key) { return IniRead(section, key, TaskContentsFile()); }

void WriteTaskKey(const QString& section, const QString& key, const QString& value) {
    IniWrite(section, key, value, TaskContentsFile());
}

void WriteTaskFile(const QString& name, const QString& text) {
    if (!WriteTextFile(TaskPath(name), text))
        throw RaisedError(5, QStringLiteral("WriteTaskFile"), QStringLiteral("Error writing file ") + name);
}

void ReadTaskFile(const QString& name, QString& text) {
    if (!ReadTextFile(TaskPath(name), text))
        throw RaisedError(5, QStringLiteral("ReadTaskFile"), QStringLiteral("Error reading file ") + name);
}

QString FoldAccents(const QString& text) {
    QString folded = text;
    for (QChar& c : folded) {
        switch (c.unicode()) {
        case u'á':
        case u'Á': c = u'a'; break;
        case u'é':
        case u'É': c = u'e'; break;
        case u'í':
        case u'Í': c = u'i'; break;
        case u'ó':
        case u'Ó': c = u'o'; break;
        case u'ú':
        case u'Ú': c = u'u'; break;
        default: break;
        }
    }
    return folded;
}

QString TaskFilterName(const QString& name) { return FoldAccents(name).trimmed().toUpper().left(kUcaseNameLimit); }

QString TaskDateText(const QDateTime& when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

std::vector<TaskListEntry> LoadTaskList(bool active) {
    TaskContext& task = CurrentTask();
    task.highestTaskId = kTaskIdFloor;
    std::vector<TaskListEntry> entries;

    const QString folder = TasksFolder();
    QString error;
    if (!EnsureFolders(PathJoin(folder, QStringLiteral("1.txt")), &error))
        throw RaisedError(kPathFileAccessError, QStringLiteral("LoadTaskList"), error);
    const QByteArray root = QFile::encodeName(folder);
    DirCloser dir{::opendir(root.constData())};
    if (!dir.dir)
        throw RaisedError(kPathFileAccessError, QStringLiteral("LoadTaskList"),
                          folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));

    // One pass, constant work per folder: the selector sorts, so no order is kept here.
    while (const dirent* entry = ::readdir(dir.dir)) {
        const long long id = folderNumber(entry->d_name);
        if (id <= 0 || !isFolder(dir.dir, entry)) continue;
        if (id > task.highestTaskId) task.highestTaskId = int(id);

        const TaskHeader header = ReadTaskHeaderAt(::dirfd(dir.dir), QByteArray(entry->d_name) + "/_contents.ini");
        const QDateTime archivedAt = header.archived.isEmpty() ? QDateTime() : db::ParseDateTimeText(header.archived);
        if (archivedAt.isValid() == active) continue;

        TaskListEntry row;
        row.id = int(id);
        row.name = header.name;
        row.ucaseName = TaskFilterName(header.name);
        row.archived = archivedAt;
        if (header.exists) row.lastUsed = fromTimespec(header.modified);
        entries.push_back(std::move(row));
    }
    return entries;
}

std::unique_ptr<db::Recordset> TaskListRecordset(const std::vector<TaskListEntry>& entries) {
    auto rs = std::make_unique<db::Recordset>();
    rs->appendField(QStringLiteral("ID"), db::Type::Integer);
    rs->appendField(QStringLiteral("Name"), db::Type::VarChar, kIniValueLimit);
    rs->appendField(QStringLiteral("LastUsed"), db::Type::Date);
    rs->appendField(QStringLiteral("FArchivada"), db::Type::Date);
    rs->appendField(QStringLiteral("UcaseName"), db::Type::VarChar, kUcaseNameLimit);
    for (int f = 0; f < rs->fieldCount(); ++f) rs->column(f).reserve(entries.size());

    const auto appendText = [](db::ColumnStore& column, const QString& text) {
        const QByteArray bytes = text.toUtf8();
        column.appendBytes(bytes.constData(), size_t(bytes.size()));
    };
    const auto appendDate = [](db::ColumnStore& column, const QDateTime& when) {
        if (when.isValid())
            column.appendInt(db::EncodeDateTime(when.date(), when.time()));
        else
            column.appendNull();
    };
    for (const TaskListEntry& e : entries) {
        rs->column(0).appendInt(e.id);
        appendText(rs->column(1), e.name);
        appendDate(rs->column(2), e.lastUsed);
        appendDate(rs->column(3), e.archived);
        appendText(rs->column(4), e.ucaseName);
    }
    rs->commitAppendedRows();
    rs->moveFirst();
    return rs;
}

int CreateTask(const QString& name) {
    TaskContext& task = CurrentTask();
    int id = task.highestTaskId + 1;
    // A folder made since the listing (another run, the command line) is a task already:
    // reusing its number would rename it.
    while (QFileInfo::exists(PathJoin(TasksFolder(), TaskFolderName(id)))) ++id;
    task.highestTaskId = id;
    SelectTask(id);
    WriteTaskKey(QStringLiteral("Task"), QStringLiteral("Name"), name);
    return id;
}

void ArchiveTask(int taskId) {
    SelectTask(taskId);
    WriteTaskKey(QStringLiteral("Task"), QStringLiteral("Archived"), TaskDateText(QDateTime::currentDateTime()));
}

void ReactivateTask(int taskId) {
    SelectTask(taskId);
    WriteTaskKey(QStringLiteral("Task"), QStringLiteral("Archived"), QString());
}

bool SelectCommandLineTask(int taskNumber, const QString& name) {
    if (SelectTask(taskNumber)) return false;
    WriteTaskKey(QStringLiteral("Task"), QStringLiteral("Name"),
                 QStringLiteral("RD ") + QString::number(taskNumber) + QLatin1Char(' ') + name);
    SelectTask(taskNumber);
    return true;
}
