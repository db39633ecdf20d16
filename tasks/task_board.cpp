#include "tasks/task_board.h"
#include "foundation/error.h"
#include "foundation/ini_store.h"
#include "foundation/paths.h"
#include "foundation/safe_save.h"
#include "foundation/tags.h"
#include "foundation/text_helpers.h"
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {
const QString kFileType = QStringLiteral("File");
const QString kImageList =
    QStringLiteral("PACKAGE BODY=Texto,PACKAGE=Compile,TABLE=Desc,VIEW=Data,TRIGGER=Texto,FUNCTION=Texto,"
                   "PROCEDURE=Texto,Objects=Norvane");
constexpr int kFileCopyError = 75;  // the old runtime's path/file access error

bool isFileType(const QString& type) { return type.trimmed().compare(kFileType, Qt::CaseInsensitive) == 0; }

int longestLine(QString text) {
    text.remove(QLatin1Char('\r'));
    int longest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) longest = std::max(longest, int(line.size()));
    return longest;
}

// Both paths name the same existing file or folder.
bool sameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}
}  // namespace

QString ItemCaption(const ItemRef& item) {
    QString caption = item.name + QStringLiteral(" (") + item.type;
    if (!item.location.isEmpty()) caption += QStringLiteral(", ") + item.location;
    return caption + QLatin1Char(')');
}

QString WithLineBreak(const QString& caption) {
    if (caption.contains(QLatin1Char('\n')) || caption.contains(QLatin1Char('\r'))) return caption;
    const qsizetype p = caption.lastIndexOf(QLatin1Char('('));
    if (p < 0) return caption;
    return caption.left(p) + QLatin1Char('\n') + caption.mid(p);
}

QString WithoutLineBreaks(const QString& caption) {
    QString plain = caption;
    plain.remove(QLatin1Char('\r'));
    plain.remove(QLatin1Char('\n'));
    return plain;
}

ItemRef ParseItemCaption(const QString& caption) {
    const QString plain = WithoutLineBreaks(caption);
    ItemRef item;
    QString inside;
    const qsizetype open = plain.lastIndexOf(QLatin1Char('('));
    if (open < 0) {
        item.name = plain.trimmed();
    } else {
        item.name = plain.left(open).trimmed();
        inside = plain.mid(open + 1);
        const qsizetype close = inside.lastIndexOf(QLatin1Char(')'));
        if (close >= 0) inside.truncate(close);
    }
    const qsizetype comma = inside.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        item.type = inside.left(comma).trimmed();
        item.location = inside.mid(comma + 1).trimmed();
    } else {
        item.type = inside.trimmed();
        if (!isFileType(item.type)) {
            item.location = item.type;
            item.type = kFileType;
        }
    }
    return item;
}

bool CaptionParses(const ItemRef& item) { return !item.name.isEmpty() || !item.type.isEmpty(); }

QString ItemFullPath(const ItemRef& item, const QString& taskFolder) {
    const QString& l = item.location;
    const bool isPath =
        l.contains(QLatin1Char(':')) || l.startsWith(QLatin1Char('/')) || l.startsWith(QLatin1Char('\\'));
    return isPath ? l : taskFolder;
}

QString ItemImageName(const QString& type) {
    if (isFileType(type)) return kFileType;
    const QString image = GetTagValue(type, kImageList);
    return image.isEmpty() ? kFileType : image;
}

ItemRef FileReference(const QString& path, const QString& taskFolder) {
    QString folder = NormalizeSeparators(path);
    const QString name = SplitPath(folder);
    const bool inTask = QFileInfo(folder).absoluteFilePath() == QFileInfo(taskFolder).absoluteFilePath() ||
                        sameFile(folder, taskFolder);
    return {name, kFileType, inTask ? QString() : folder};
}

ItemRef ExeDocReference(const QString& path) {
    const bool exe = FileExtension(path).startsWith(QStringLiteral("EXE"), Qt::CaseInsensitive);
    return {kFileType, exe ? QStringLiteral("Exe") : QStringLiteral("Doc"), path};
}

QString DropFileIntoTask(const QString& path, const QString& taskFolder) {
    QString source = NormalizeSeparators(path);
    const QString name = SplitPath(source);
    const QString target = PathJoin(taskFolder, name);
    if (!sameFile(path, target)) {
        if (!QFileInfo(path).isFile())
            throw RaisedError(kFileCopyError, QStringLiteral("Drop File"), QStringLiteral("File not found: ") + path);
        // A failed copy leaves the older copy in place.
        QString reason;
        if (!CopyFileSafely(path, target, &reason))
            throw RaisedError(kFileCopyError, QStringLiteral("Drop File"),
                              QStringLiteral("Cannot copy ") + path + QStringLiteral(" to ") + target +
                                  QStringLiteral(": ") + reason);
    }
    return ItemCaption({name, kFileType, QString()});
}

bool DragStarted(const QPoint& press, const QPoint& now) {
    return std::abs(now.x() - press.x()) > kDragThreshold || std::abs(now.y() - press.y()) > kDragThreshold;
}

TaskBoard::TaskBoard(CaptionWidth measure) : measure_(std::move(measure)) {
    if (!measure_) measure_ = [](const QString& caption) { return 100 * longestLine(caption); };
}

const BoardItem* TaskBoard::Item(int number) const {
    for (const BoardItem& item : items_)
        if (item.number == number) return &item;
    return nullptr;
}

BoardItem* TaskBoard::find(int number) { return const_cast<BoardItem*>(std::as_const(*this).Item(number)); }

int TaskBoard::FindCaption(const QString& caption) const {
    const QString wanted = WithLineBreak(caption);
    for (const BoardItem& item : items_)
        if (WithLineBreak(item.caption) == wanted) return item.number;
    return 0;
}

int TaskBoard::freeNumber() const {
    int expected = 1;
    for (const BoardItem& item : items_) {
        if (item.number != expected) break;
        ++expected;
    }
    return expected <= kMaxLiveItems ? expected : 0;
}

QSize TaskBoard::ItemSize(const QString& caption) const {
    return {measure_(WithLineBreak(caption)) + kItemExtraWidth, kItemHeight};
}

int TaskBoard::AddItemString(const QString& text, const QSize& board) {
    const QString caption = WithLineBreak(text);
    if (FindCaption(caption)) return 0;
    const int number = freeNumber();
    if (!number) return 0;
    const BoardItem item{number, QRect(QPoint(kNewItemLeft, kNewItemTop), ItemSize(caption)), caption};
    items_.insert(std::lower_bound(items_.begin(), items_.end(), number,
                                   [](const BoardItem& i, int n) { return i.number < n; }),
                  item);
    Place(number, board);
    return number;
}

bool TaskBoard::Remove(int number) {
    const auto it =
        std::find_if(items_.begin(), items_.end(), [number](const BoardItem& i) { return i.number == number; });
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
}

void TaskBoard::Clear() { items_.clear(); }

void TaskBoard::Move(int number, const QPoint& topLeft) {
    if (BoardItem* item = find(number)) item->rect.moveTopLeft(topLeft);
}

void TaskBoard::SetCaption(int number, const QString& text) {
    BoardItem* item = find(number);
    if (!item) return;
    item->caption = WithLineBreak(text);
    item->rect.setSize(ItemSize(item->caption));
}

const BoardItem* TaskBoard::blocker(int number, const QRect& rect) const {
    const QRect zone = rect.adjusted(-kPlaceMargin, -kPlaceMargin, kPlaceMargin, kPlaceMargin);
    for (const BoardItem& other : items_)
        if (other.number != number && zone.intersects(other.rect)) return &other;
    return nullptr;
}

QPoint TaskBoard::Place(int number, const QSize& board) {
    BoardItem* item = find(number);
    if (!item) return {};
    QRect candidate(QPoint(kPlaceLeft, kPlaceTop), item->rect.size());
    for (;;) {
        const BoardItem* inTheWay = blocker(number, candidate);
        if (!inTheWay || candidate.top() + candidate.height() > 2 * board.height()) break;
        candidate.translate(kPlaceStep, 0);
        if (candidate.left() + candidate.width() > board.width())
            candidate.moveTopLeft(QPoint(kPlaceLeft, inTheWay->rect.top() + inTheWay->rect.height() + kPlaceMargin));
    }
    item->rect = candidate;
    return candidate.topLeft();
}

void TaskBoard::Arrange(const QSize& board) {
    for (BoardItem& item : items_) item.rect.moveTop(kArrangeParkTop);
    for (const BoardItem& item : std::vector<BoardItem>(items_)) Place(item.number, board);
}

void TaskBoard::Load(const QString& contentsFile, const QSize& board) {
    items_.clear();
    for (int i = 1; i <= kMaxLiveItems; ++i) {
        const QString value = IniRead(kContentSection, QString::number(i), contentsFile);
        if (value.isEmpty()) break;
        BoardItem item = ParseContentValue(value);
        item.number = i;
        item.rect.moveLeft(std::min(item.rect.left(), board.width() - kLoadInset));
        item.rect.moveTop(std::min(item.rect.top(), board.height() - kLoadInset));
        item.caption = WithLineBreak(item.caption);
        item.rect.setSize(ItemSize(item.caption));
        items_.push_back(item);
    }
}

void TaskBoard::Save(const QString& contentsFile) const {
    const IniWriteBatch batch;
    IniWrite(kContentSection, QString(), QString(), contentsFile);
    int key = 0;
    for (const BoardItem& item : items_)
        IniWrite(kContentSection, QString::number(++key), ContentValue(item), contentsFile);
}

QString ContentValue(const BoardItem& item) {
    const QRect& r = item.rect;
    return QStringLiteral("%1,%2,%3,%4,").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height()) +
           WithoutLineBreaks(item.caption);
}

BoardItem ParseContentValue(const QString& value) {
    QString rest = value;
    int numbers[4] = {};
    for (int& n : numbers) n = int(LeadingNumber(TakeUntil(rest, QStringLiteral(",")).trimmed()));
    BoardItem item;
    item.rect = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
    item.caption = rest;
    return item;
}
