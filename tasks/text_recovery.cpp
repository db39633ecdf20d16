#include "tasks/text_recovery.h"
#include "foundation/app_context.h"
#include "foundation/dialogs.h"
#include "foundation/safe_save.h"
#include "foundation/text_helpers.h"
#include "tasks/task_store.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <unistd.h>

namespace {
const QByteArray kMagic = "Kelvora recovered text 1";
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kLockSuffix = QStringLiteral(".lock");
const QString kTextSuffix = QStringLiteral(".txt");

// A header value stays on its line.
QByteArray headerValue(const QString& value) {
    QString line = value;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line.toUtf8();
}

QString folderOf(const QString& taskFolder) { return QDir(taskFolder).filePath(kRecoveryFolder); }

// The session a file of the folder belongs to: the name up to its last "-".
QString sessionOfFile(const QString& fileName) {
    const qsizetype dash = fileName.lastIndexOf(QLatin1Char('-'));
    return dash > 0 ? fileName.left(dash) : QString();
}

// Whether a session's lock is held by a run that lives. A missing lock file: nobody.
bool sessionAlive(const QString& lockPath) {
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // a lock taken here goes with the descriptor
    return held;
}

QString newSessionId() {
    return QStringLiteral("%1-%2")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")))
        .arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}
}  // namespace

QByteArray EncodeRecoveredText(const RecoveredText& recovered) {
    const QByteArray text = recovered.text.toUtf8();
    QByteArray bytes = kMagic + '\n';
    const auto line = [&bytes](const char* key, const QString& value) {
        bytes += key;
        bytes += '=';
        bytes += headerValue(value);
        bytes += '\n';
    };
    line("Tipo", recovered.tipo);
    line("Key", recovered.key);
    line("Caption", recovered.caption);
    line("FileName", recovered.fileName);
    line("FromServer", recovered.fromServer);
    line("Saved", recovered.saved.toString(kTimeFormat));
    line("Length", QString::number(text.size()));
    bytes += '\n';
    bytes += text;
    return bytes;
}

std::optional<RecoveredText> DecodeRecoveredText(const QByteArray& bytes) {
    if (!bytes.startsWith(kMagic + '\n')) return std::nullopt;
    const qsizetype end = bytes.indexOf("\n\n", kMagic.size());
    if (end < 0) return std::nullopt;
    RecoveredText recovered;
    qsizetype length = -1;
    for (const QByteArray& line : bytes.mid(kMagic.size() + 1, end - kMagic.size() - 1).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) return std::nullopt;
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        if (key == "Tipo") recovered.tipo = value;
        else if (key == "Key") recovered.key = value;
        else if (key == "Caption") recovered.caption = value;
        else if (key == "FileName") recovered.fileName = value;
        else if (key == "FromServer") recovered.fromServer = value;
        else if (key == "Saved") recovered.saved = QDateTime::fromString(value, kTimeFormat);
        else if (key == "Length") length = value.toLongLong();
    }
    const QByteArray text = bytes.mid(end + 2);
    if (length != text.size()) return std::nullopt;
    recovered.text = QString::fromUtf8(text);
    return recovered;
}

RecoverySession::RecoverySession(const QString& taskFolder) : taskFolder_(taskFolder), id_(newSessionId()) {}

RecoverySession::~RecoverySession() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString RecoverySession::pathFor(int number) const {
    return QDir(folderOf(taskFolder_)).filePath(id_ + QLatin1Char('-') + QString::number(number) + kTextSuffix);
}

QString RecoverySession::lockPath() const { return QDir(folderOf(taskFolder_)).filePath(id_ + kLockSuffix); }

bool RecoverySession::begin(QString* reason) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (lockFd_ >= 0) return true;
    const QString folder = folderOf(taskFolder_);
    if (!QDir().mkpath(folder)) {
        if (reason) *reason = QStringLiteral("The folder could not be made: ") + folder;
        return false;
    }
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        if (reason) *reason = lockPath() + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    lockFd_ = fd;
    return true;
}

void RecoverySession::end() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (lockFd_ < 0) return;
    const QDir folder(folderOf(taskFolder_));
    // A window that could not close keeps its text here: the session goes on.
    if (!folder.entryList({id_ + QStringLiteral("-*") + kTextSuffix}, QDir::Files).isEmpty()) return;
    QFile::remove(lockPath());
    ::close(lockFd_);
    lockFd_ = -1;
    QDir().rmdir(folder.path());
}

bool RecoverySession::ended() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return lockFd_ < 0;
}

std::vector<RecoveredText> LeftBehindTexts(const QString& taskFolder, const QString& ownSession,
                                           QStringList* unreadable) {
    std::vector<RecoveredText> texts;
    const QDir folder(folderOf(taskFolder));
    std::map<QString, bool> alive;
    for (const QString& name : folder.entryList({QStringLiteral("*") + kTextSuffix}, QDir::Files, QDir::Name)) {
        const QString session = sessionOfFile(name.chopped(kTextSuffix.size()));
        if (session.isEmpty() || session == ownSession) continue;
        auto it = alive.find(session);
        if (it == alive.end()) it = alive.emplace(session, sessionAlive(folder.filePath(session + kLockSuffix))).first;
        if (it->second) continue;
        const QString path = folder.filePath(name);
        QFile file(path);
        std::optional<RecoveredText> recovered;
        if (file.open(QIODevice::ReadOnly)) recovered = DecodeRecoveredText(file.readAll());
        if (!recovered) {
            if (unreadable) unreadable->append(path);
            continue;
        }
        recovered->path = path;
        texts.push_back(std::move(*recovered));
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [](const RecoveredText& a, const RecoveredText& b) { return a.saved < b.saved; });
    return texts;
}

void RemoveDeadSessions(const QString& taskFolder, const QString& ownSession) {
    const QDir folder(folderOf(taskFolder));
    if (!folder.exists()) return;
    for (const QString& name : folder.entryList({QStringLiteral("*") + kLockSuffix}, QDir::Files)) {
        const QString session = name.chopped(kLockSuffix.size());
        if (session == ownSession || sessionAlive(folder.filePath(name))) continue;
        if (folder.entryList({session + QStringLiteral("-*") + kTextSuffix}, QDir::Files).isEmpty())
            QFile::remove(folder.filePath(name));
    }
    QDir().rmdir(folder.path());
}

RecoveryWriter::RecoveryWriter(Report report) : report_(std::move(report)) {
    thread_ = std::thread([this] { run(); });
}

RecoveryWriter::~RecoveryWriter() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        held_ = false;
    }
    wake_.notify_all();
    thread_.join();
}

void RecoveryWriter::write(std::shared_ptr<RecoverySession> session, const QString& path, RecoveredText recovered) {
    Job job{path, false, std::move(session), std::move(recovered)};
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto waiting = std::find_if(queue_.begin(), queue_.end(), [&](const Job& j) { return j.path == path; });
        if (waiting != queue_.end()) *waiting = std::move(job);
        else queue_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void RecoveryWriter::remove(const QString& path) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto waiting = std::find_if(queue_.begin(), queue_.end(), [&](const Job& j) { return j.path == path; });
        if (waiting != queue_.end()) *waiting = Job{path, true, nullptr, {}};
        else queue_.push_back(Job{path, true, nullptr, {}});
    }
    wake_.notify_all();
}

void RecoveryWriter::flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return (queue_.empty() || held_) && !busy_; });
}

int RecoveryWriter::writesDone() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

void RecoveryWriter::hold(bool held) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_ = held;
    }
    wake_.notify_all();
    idle_.notify_all();
}

void RecoveryWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return (stop_ && !held_) || (!queue_.empty() && !held_); });
        if (queue_.empty()) {
            if (stop_) return;
            continue;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        const Outcome outcome = perform(job);
        if (report_) report_(outcome);
        lock.lock();
        busy_ = false;
        if (!outcome.removed && outcome.ok) ++writes_;
        if (queue_.empty()) idle_.notify_all();
    }
}

RecoveryWriter::Outcome RecoveryWriter::perform(Job& job) {
    Outcome outcome;
    outcome.path = job.path;
    outcome.removed = job.remove;
    outcome.caption = job.recovered.caption;
    if (job.remove) {
        if (QFileInfo::exists(job.path) && !QFile::remove(job.path)) {
            outcome.ok = false;
            outcome.reason = QStringLiteral("The file could not be removed");
        }
        return outcome;
    }
    if (job.session && !job.session->begin(&outcome.reason)) {
        outcome.ok = false;
        return outcome;
    }
    outcome.ok = SaveFileSafely(job.path, EncodeRecoveredText(job.recovered), &outcome.reason);
    return outcome;
}

TextRecoveryState::~TextRecoveryState() {
    // The thread finishes before the session it may be writing for goes.
    writer.reset();
}

TextRecoveryState& TextRecovery() { return ContextPart(App().textRecovery); }

std::shared_ptr<RecoverySession> CurrentRecoverySession() {
    TextRecoveryState& state = TextRecovery();
    const QString folder = TaskFolder();
    if (!state.session || state.session->taskFolder() != folder) state.session = std::make_shared<RecoverySession>(folder);
    return state.session;
}

namespace {
// Told once while writes fail, so that a full disk does not bring a box at every pause in typing.
void tell(const RecoveryWriter::Outcome& outcome) {
    bool& told = TextRecovery().failureTold;
    if (outcome.removed) return;
    if (outcome.ok) {
        told = false;
        return;
    }
    if (told) return;
    told = true;
    CurrentDialogs().message(QStringLiteral("Recovery"),
                             QStringLiteral("The unsaved text of ") + outcome.caption +
                                 QStringLiteral(" could not be kept in case the program ends unexpectedly:") + kCrLf +
                                 outcome.path + QStringLiteral(": ") + outcome.reason + kCrLf +
                                 QStringLiteral("Save it to keep it."),
                             MsgIcon::Warning);
}
}  // namespace

RecoveryWriter& RecoveryFiles() {
    TextRecoveryState& state = TextRecovery();
    if (!state.writer) {
        state.writer = std::make_unique<RecoveryWriter>([](const RecoveryWriter::Outcome& outcome) {
            // Boxes belong to the window thread.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [outcome] { tell(outcome); }, Qt::QueuedConnection);
        });
    }
    return *state.writer;
}

void EndTextRecovery() {
    TextRecoveryState& state = TextRecovery();
    if (state.writer) state.writer->flush();
    if (state.session) state.session->end();
}
